/*
 * Shows a horizontally scrolling strip of store entries and downloads new themes from the game
 * server. The list joins the bundled entries, the unpacked themes and a final update button;
 * updateItems() turns the part near the scroll offset into StoreItem nodes, while the touch
 * handlers change the offset and speed it works from. A tap leads to selectItem(), which opens the
 * shop dialog, puts a theme to use or starts the download. The download is two calls in a row,
 * list and then archive, after which the list is rebuilt and the nodes are made anew.
 */
#include <game/store/StoreDisplay.hpp>

#include <game/interface/CCTabBar.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/Utilities.hpp>
#include <game/store/StoreItem.hpp>

#include <engine/Sprite.hpp>
#include <engine/StaticFileCache.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/UserDefaults.hpp>
#include <serverkit/FetchArchive.hpp>
#include <serverkit/ListDLC.hpp>
#include <serverkit/QBYConnect.hpp>
#include <ui/Touch.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr char const* defaultTheme = "thm_000";

// The strip takes no touch above these layer heights: the band over them belongs to the tabs.
constexpr float phoneStripTop = 110;
constexpr float padStripTop = 478;

// Shared by every store for the life of the process.
int sScrollOffset = 0;
int sItemCountBeforeDownload = 0;

foundation::NotificationCenter& center() {
    return foundation::NotificationCenter::defaultCenter();
}

// The state is stored in the user defaults under the theme's uid, and a key never written reads as
// 0. selectItem() opens the shop dialog for 0 and uses the theme for 1; the constructor gives the
// default theme 2, for which a tap does nothing.
int themeState(base::Dictionary const& item) {
    auto uid = item.objectForKey("uid").stringValue();
    if (uid.empty())
        return 0;
    return int(foundation::UserDefaults::standardUserDefaults().integerForKey(uid));
}

base::Ref<base::Dictionary> updateButtonEntry() {
    auto entry = base::Dictionary::create();
    entry->setObject("type", StoreItem::updateButtonType);
    entry->setObject("uid", StoreDisplay::updateButtonUid);
    return entry;
}

// Whether a button of the interface drawn over the strip lies at the point (world
// coordinates): a tab of the shop's tab bar, which hangs over the top of the strip, or the
// Next Day button in its bottom-right corner. Each takes the touches of its whole picture,
// which reaches past the band and the corner the strip refuses.
bool onInterfaceButton(engine::Point world) {
    auto const& hud = GameGlobals::shared().interface;
    if (!hud)
        return false;
    if (auto* tabs = hud->tabBar(); tabs && tabs->tabAt(world) >= 0)
        return true;
    auto* nextDay = hud->nextDayButton();
    return nextDay && nextDay->visible() && GraphicEngine::isPointInSprite(nextDay, world, 0);
}

RootViewController* rootViewController() {
    auto& layer = GameGlobals::shared().mainLayer;
    return layer ? layer->pRootViewController() : nullptr;
}

}

base::Ref<StoreDisplay> StoreDisplay::node() {
    return base::make<StoreDisplay>();
}

int StoreDisplay::scrollOffset() {
    return sScrollOffset;
}

void StoreDisplay::setScrollOffset(int offset) {
    sScrollOffset = offset;
}

int StoreDisplay::itemPitch() {
    return Utilities::isiPad() ? 573 : 306;
}

// The layer stays put and the items move: the offset is 0 at the first item and negative further
// along. On the phone with offset -306, item 2 lies at x = 2 * 306 - 306 = 306; on the tablet with
// offset 0, item 1 lies at 573 + 50 = 623.
engine::Point StoreDisplay::itemPosition(int index) {
    bool pad = Utilities::isiPad();
    return {float(index * itemPitch() + sScrollOffset + (pad ? 50 : 0)), pad ? 230.0f : -10.0f};
}

// Builds a new array at each call, so callers can append the update button without touching the
// cached lists. A list that cannot be found or read adds nothing, and from the unpacked list just
// the entries of type "theme" are taken.
base::Ref<base::Array> StoreDisplay::storeItems() {
    auto& cache = engine::StaticFileCache::sharedCache();
    auto items = base::Array::create();
    if (auto path = cache.pathForResource("StoreItemList.plist")) {
        if (auto list = cache.arrayWithContentsOfFile(*path)) {
            for (auto const& entry : *list)
                items->add(entry);
        }
    }
    if (auto path = Utilities::getPathForSavedData(serverkit::FetchArchive::UnpackedFileName)) {
        if (auto unpacked = cache.arrayWithContentsOfFile(*path)) {
            for (auto const& entry : *unpacked) {
                auto* item = entry.dictionary();
                if (item && item->objectForKey("type").stringValue() == "theme")
                    items->add(entry);
            }
        }
    }
    return items;
}

StoreDisplay::StoreDisplay() {
    mStoreBG = GraphicEngine::createSprite("shopBG.png", 0, 0, this, 0);
    mStoreBG->setVisible(true);
    // The background covers what the strip takes: it ends where the strip's refused top
    // band begins (the tabs are there), so the player sees where the strip stops.
    float half = mStoreBG->contentSize().height * 0.5f;
    if (Utilities::isiPad()) {
        mStoreBG->setScale(4);
        // The scale of 4 does not change contentSize(), so the half height is multiplied to match.
        fitBackgroundBelow(padStripTop, half * 4);
    } else {
        fitBackgroundBelow(phoneStripTop, half);
    }
    mInventoryList = storeItems();
    mInventoryList->add(updateButtonEntry());
    schedule(&StoreDisplay::updateItems);
    setIsTouchEnabled(true);
    mTouchSession = false;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Written only while the value is 0, so a state saved earlier survives a new store.
    if (defaults.integerForKey(defaultTheme) == 0)
        defaults.setInteger(2, defaultTheme);
}

// Expects the picture centred on the layer's origin, and squeezes it so that its bottom edge stays
// and its top edge lands on top. With halfHeight 160 and top 110 the vertical scale becomes 270 /
// 320 of what it was and the centre moves to -25, so the picture spans -160 to 110. A top outside
// the picture changes nothing.
void StoreDisplay::fitBackgroundBelow(float top, float halfHeight) {
    float bottom = -halfHeight;
    if (top <= bottom || top >= halfHeight)
        return;
    mStoreBG->setScaleY(mStoreBG->scaleY() * (top - bottom) / (2 * halfHeight));
    mStoreBG->setPosition({0, (top + bottom) * 0.5f});
}

StoreDisplay::~StoreDisplay() {
    // The observer callbacks capture this, so none may remain once the object is gone.
    center().removeObserver(this);
}

void StoreDisplay::cleanup() {
    // A store taken off the screen while it waits for the server ends the wait: it
    // starts no fetch and leaves no overlay over the game.
    bool waiting = listCall_ || fetchCall_;
    // Both stop calls clear the pointers that tell whether a wait is on, which is why waiting is
    // worked out before them.
    stopObservingList();
    stopObservingFetch();
    if (waiting)
        hideLoading();
    Layer::cleanup();
}

int StoreDisplay::itemCount() const {
    return mInventoryList ? int(mInventoryList->size()) : 0;
}

void StoreDisplay::updateItems(float) {
    if (!mInventoryList)
        return;
    bool pad = Utilities::isiPad();
    float k = pad ? 0.4f : 0.2f;
    int pitch = itemPitch();
    int count = itemCount();
    int& offset = sScrollOffset;

    if (mTouchSession) {
        // Blends the old speed with the distance of the last drag move, so the strip glides on at
        // about the finger's pace when it is released.
        mScrollSpeed = mScrollSpeed * 0.5f + float(offset - mPrevScrollPosXStep) * 0.5f;
    } else {
        // Past the first item the speed is pulled back in proportion to the overshoot, down to -10
        // at most. On the phone, offset 20 at rest gives 0 - 0.2 * 20 = -4, damped to -3.72 and
        // rounded to -4, so the offset becomes 16.
        if (offset > 0)
            mScrollSpeed = std::max(mScrollSpeed - k * float(offset), -10.0f);
        int last = (count - 1) * pitch;
        // The strip is past its last item. With three items on the phone last is 612; offset -642
        // overshoots by 30, so a strip at rest gets speed 0.2 * 30 = 6, damped to 5.58, and the
        // offset becomes -636.
        if (last < -offset) {
            // The tablet stops at the last item at once; the phone springs back.
            if (pad)
                offset = -last;
            mScrollSpeed = std::min(mScrollSpeed + k * float(-(offset + last)), 10.0f);
        }
        // Takes 7% off the speed at each step. Once it is below half a unit it rounds to 0 and the
        // offset rests.
        mScrollSpeed = mScrollSpeed - 0.07f * mScrollSpeed;
        if (mScrollSpeed != 0)
            offset = int(float(offset) + std::round(mScrollSpeed));
    }

    // Starts one item before the leftmost one, so an item sliding out on the left keeps its node.
    // Phone offset -700 gives 700 / 306 = 2, less 1, so nodes start at item 1; a positive offset
    // is clamped to item 0.
    int first = -offset / pitch - 1;
    int start = std::max(first, 0);
    int last = std::min(start + maxVisibleItems - 1, count - 1);

    // Walks a copy, because removeVisibleItem() erases from mVisibleItems.
    for (auto const& item : std::vector(mVisibleItems)) {
        if (item->itemID() < start || item->itemID() > last)
            removeVisibleItem(item.get());
    }
    for (int j = start; j <= last; ++j) {
        auto* entry = mInventoryList->at(std::size_t(j)).dictionary();
        if (!entry)
            continue;
        // A node already made for this index is reused; its state is read again at each step, so a
        // theme whose stored state changes is shown right without rebuilding the list.
        auto found = std::find_if(mVisibleItems.begin(), mVisibleItems.end(),
            [j](auto const& item) { return item->itemID() == j; });
        if (found != mVisibleItems.end()) {
            (*found)->setPosition(itemPosition(j));
            (*found)->setItemState(themeState(*entry));
            continue;
        }
        auto item = StoreItem::initWithID(j, *entry);
        addChild(item, 1);
        item->setVisible(true);
        item->setItemState(themeState(*entry));
        mVisibleItems.push_back(item);
        item->setPosition(itemPosition(j));
    }
}

void StoreDisplay::removeVisibleItem(StoreItem* item) {
    // Holds the node until the end of the method, since removing it from the layer and from
    // mVisibleItems may drop the last other references.
    base::Ref<StoreItem> kept(item);
    removeChild(item, engine::Cleanup::Yes);
    std::erase_if(mVisibleItems, [item](auto const& visible) { return visible.get() == item; });
}

bool StoreDisplay::ccTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    if (!touch)
        return false;
    auto point = convertTouchToNodeSpace(touch);
    // Both ends start at the same point, so a touch that never moves counts as zero travel in
    // ccTouchesEnded().
    mTouchStartPt = point;
    mTouchEndPt = point;
    // The strip leaves the top and a bottom-right corner to the widgets there.
    bool refused = Utilities::isiPad()
        ? point.y > padStripTop || (point.y < -78 && point.x > 435)
        : point.y > phoneStripTop || (point.y < -135 && point.x > 143);
    // The limits above are in the layer's own coordinates, while the buttons are tested in world
    // coordinates.
    if (refused || onInterfaceButton(convertToWorldSpace(point)))
        return false;
    // Touching the strip stops a glide, and the offset at this moment becomes the base the drag is
    // measured from.
    mScrollSpeed = 0;
    mPrevScrollPosX = sScrollOffset;
    mPrevScrollPosXStep = sScrollOffset;
    mTouchSession = true;
    return true;
}

bool StoreDisplay::ccTouchesMoved(ui::TouchSet& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    if (!mTouchSession || !touch)
        return false;
    auto now = touch->locationInView(touch->view());
    auto before = touch->previousLocationInView(touch->view());
    mScrollSpeed = mScrollSpeed * 0.5f + (now.x - before.x) * 0.5f;
    mTouchEndPt = convertTouchToNodeSpace(touch);
    // Saved before the new offset is set, so updateItems() can take the difference as the distance
    // of this move.
    mPrevScrollPosXStep = sScrollOffset;
    // The offset is the starting one plus the whole travel, not a sum of steps, so truncating to
    // int does not add up over a drag.
    int offset = mPrevScrollPosX + int(mTouchEndPt.x - mTouchStartPt.x);
    // A drag stops at the ends; only a glide can run past them. Three items on the phone allow
    // -612 to 0, and an empty list pins the offset to 0.
    sScrollOffset = std::max(std::min(offset, 0), -(std::max(itemCount(), 1) - 1) * itemPitch());
    return true;
}

bool StoreDisplay::ccTouchesEnded(ui::TouchSet& touches, ui::Event*) {
    if (!mTouchSession)
        return false;
    mTouchSession = false;
    auto* touch = touches.anyObject();
    // Only a single tap without sideways travel selects. After a drag the speed is left as it is,
    // and updateItems() carries the glide on.
    if (!touch || touch->tapCount() != 1 || std::fabs(mTouchStartPt.x - mTouchEndPt.x) >= 0.1f)
        return true;
    auto point = GraphicEngine::convertTouchPoint(touch->locationInView(touch->view()));
    // Selecting may change the visible nodes (a new list after a download), so the
    // test runs over the nodes as they stood at the tap.
    for (auto const& item : std::vector(mVisibleItems)) {
        if (GraphicEngine::isPointInSprite(item->getTestSprite(), point, 0))
            selectItem(*item);
    }
    return true;
}

void StoreDisplay::selectItem(StoreItem& item) {
    // A node's id is an index into mInventoryList, which may have been replaced since the tap
    // began, so it is checked against the present list.
    if (item.itemID() < 0 || item.itemID() >= itemCount())
        return;
    // Holds the entry by reference count, since the list it came from can be replaced while the
    // entry is in use.
    auto entry = mInventoryList->at(std::size_t(item.itemID())).dictionaryRef();
    if (!entry)
        return;
    auto type = entry->objectForKey("type").stringValue();
    if (type == StoreItem::updateButtonType) {
        DLCOnClick();
        return;
    }
    if (type != "theme")
        return;
    auto& globals = GameGlobals::shared();
    switch (item.getItemState()) {
    case 0:
        if (globals.interface)
            globals.interface->showShopDialog(entry);
        break;
    case 1:
        if (auto shop = globals.shop) {
            // The item has to be set first, because useCurrentItem() takes no argument and works
            // on the shop's current one.
            shop->setCurrentItem(entry.get());
            interface_support::playSound("Click");
            shop->useCurrentItem();
        }
        break;
    default:
        break;
    }
}

// --- new themes from the game server ---

void StoreDisplay::showLoading() {
    if (auto* root = rootViewController())
        root->showDLCLoading();
}

void StoreDisplay::hideLoading() {
    if (auto* root = rootViewController())
        root->hideDLCLoading();
}

void StoreDisplay::DLCOnClick() {
    showLoading();
    auto call = serverkit::ListDLC::apicall();
    // Ends the observation of an earlier call while listCall_ still names it; after the assignment
    // its observers could not be found by sender.
    stopObservingList();
    listCall_ = call;
    // Observed before queueing: a call that cannot be sent fails at once.
    center().addObserver(
        this, serverkit::QBYNotifications::ListDLC,
        [this](auto const& notification) { listDLCDidFinish(notification); }, call.get());
    center().addObserver(
        this, serverkit::QBYNotifications::ListDLCFail,
        [this](auto const& notification) { listDLCDidFail(notification); }, call.get());
    serverkit::QBYConnect::sharedManager().callAPIMethod(call);
    if (!Utilities::haveInternetConnection()) {
        hideLoading();
        AlertPresenter::shared().showAlert("Download Fail", "No Internet Connected.", "OK");
    }
}

// The call is both the sender the observers were registered for and the sign that an answer is
// awaited, so it is cleared last.
void StoreDisplay::stopObservingList() {
    if (!listCall_)
        return;
    center().removeObserver(this, serverkit::QBYNotifications::ListDLC, listCall_.get());
    center().removeObserver(this, serverkit::QBYNotifications::ListDLCFail, listCall_.get());
    listCall_ = nullptr;
}

void StoreDisplay::stopObservingFetch() {
    if (!fetchCall_)
        return;
    center().removeObserver(this, serverkit::QBYNotifications::Fetch, fetchCall_.get());
    center().removeObserver(this, serverkit::QBYNotifications::FetchFail, fetchCall_.get());
    fetchCall_ = nullptr;
}

// The list in the notification is not read: its arrival is just the signal to start the archive
// fetch.
void StoreDisplay::listDLCDidFinish(foundation::Notification const&) {
    stopObservingList();
    archivesDownloadReady();
}

void StoreDisplay::listDLCDidFail(foundation::Notification const& notification) {
    stopObservingList();
    // The code stays 0 when the notification carries no error dictionary.
    int code = 0;
    if (auto* info = notification.userInfo().dictionary()) {
        if (auto* error = info->objectForKey("listdlc_error").dictionary())
            code = error->objectForKey("code").intValue();
    }
    archivesDownloadDidFailWithCode(code);
}

void StoreDisplay::archivesDownloadReady() {
    auto call = serverkit::FetchArchive::apicallWithType("theme");
    stopObservingFetch();
    fetchCall_ = call;
    center().addObserver(
        this, serverkit::QBYNotifications::Fetch,
        [this](auto const& notification) { fetchArchiveDidFinish(notification); }, call.get());
    center().addObserver(
        this, serverkit::QBYNotifications::FetchFail,
        [this](auto const& notification) { fetchArchiveDidFail(notification); }, call.get());
    // Counted before the call is queued, so themes it unpacks cannot slip into the count. The
    // update button is not part of storeItems(), here or in the later comparison.
    sItemCountBeforeDownload = int(storeItems()->size());
    serverkit::QBYConnect::sharedManager().callAPIMethod(call);
}

void StoreDisplay::fetchArchiveDidFinish(foundation::Notification const& notification) {
    bool complete = false;
    if (auto* info = notification.userInfo().dictionary())
        complete = info->objectForKey("complete").boolValue();
    // A notification without complete set keeps the observers, so further ones from the same fetch
    // still arrive. On completion the cache is cleared first, because storeItems() reads through
    // it and could otherwise get the old list.
    if (complete) {
        engine::StaticFileCache::clearCache();
        stopObservingFetch();
    }
    archivesDownloadDidFinish(complete);
}

void StoreDisplay::fetchArchiveDidFail(foundation::Notification const& notification) {
    stopObservingFetch();
    int code = 0;
    if (auto* info = notification.userInfo().dictionary()) {
        if (auto* error = info->objectForKey("error").dictionary())
            code = error->objectForKey("code").intValue();
    }
    archivesDownloadDidFailWithCode(code);
}

void StoreDisplay::archivesDownloadDidFinish(bool complete) {
    auto list = storeItems();
    // Compared before the update button is added, as the earlier count was taken without it: 12
    // entries before and 12 after mean that nothing new came.
    if (complete && int(list->size()) == sItemCountBeforeDownload)
        AlertPresenter::shared().showAlert("No new themes",
            "There are no new themes available at this time. Please check again later.", "OK");
    list->add(updateButtonEntry());
    mInventoryList = list;
    // The nodes' ids are indexes into the old list, so the nodes are dropped and updateItems()
    // makes them again from the new one.
    for (auto const& item : std::vector(mVisibleItems))
        removeVisibleItem(item.get());
    // The overlay stays up while the fetch has more to deliver.
    if (complete)
        hideLoading();
}

void StoreDisplay::archivesDownloadDidFailWithCode(int) {
    // The list and the nodes stay as they were, so the player can go on with the old strip or tap
    // the update button again.
    hideLoading();
}

}
