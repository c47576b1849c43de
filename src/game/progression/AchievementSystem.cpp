/*
 * Keeps the achievement book: it loads the entries, stores progress on the device, passes rises on
 * to Game Center and announces completed entries in a banner. Progress enters through
 * updateAchievementWithID(), which saves before it reports, so what is earned offline goes out
 * with a later full sync, such as the one after sign-in. The array and the dictionary share the
 * same records. Banner texts wait in a queue and are shown one at a time, and only while there is
 * a parent controller.
 */
#include <game/progression/AchievementSystem.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/PropertyList.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameCenterIDManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/Utilities.hpp>
#include <graphics/Font.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>
#include <ui/View.hpp>
#include <ui/ViewController.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

std::string localized(std::string_view key) {
    return foundation::Bundle::mainBundle().localizedString(key);
}

std::string stringOf(base::Dictionary const& entry, std::string_view key) {
    auto const* text = entry.objectForKey(key).string();
    return text ? *text : std::string();
}

}

AchievementSystem& AchievementSystem::sharedManager() {
    return base::SharedInstance<AchievementSystem>::get();
}

void AchievementSystem::releaseManager() {
    base::SharedInstance<AchievementSystem>::reset();
}

base::Ref<AchievementSystem> AchievementSystem::makeShared() {
    auto book = base::make<AchievementSystem>();
    // Runs on the finished object, since it registers the book as a delegate and may start a sync
    // of the loaded records.
    book->start();
    return book;
}

void AchievementSystem::tearDownShared(AchievementSystem& book) {
    GameCenter::removeDelegate(&book);
}

// The banner: clear, clipped, untouchable, with the top of the list's backdrop picture
// behind a white label that fills it.
AchievementSystem::AchievementSystem() {
    graphics::Rect frame {{0, 0}, {bannerWidth, bannerHeight}};
    achievementMessageView_ = ui::View::create(frame);
    achievementMessageView_->setBackgroundColor(ui::Color::clearColor());
    achievementMessageView_->setUserInteractionEnabled(false);
    // The backdrop is centred at half its own height, so its top edge meets the banner's; clipping
    // cuts off whatever hangs below.
    achievementMessageView_->setClipsToBounds(true);
    if (auto picture = ui::Image::imageNamed("Achievements_List.png")) {
        auto backdrop = ui::ImageView::imageViewWithImage(picture);
        // The picture's top rows (its dark title band) lie behind the white text.
        backdrop->setCenter({bannerWidth / 2, picture->size().height / 2});
        achievementMessageView_->addSubview(backdrop);
    }
    achievementMessageLabel_ = ui::Label::create(frame);
    achievementMessageLabel_->setTextAlignment(ui::TextAlignment::Center);
    auto font = graphics::Font::fontWithName("Arial-BoldMT", 14);
    achievementMessageLabel_->setFont(font ? font : graphics::Font::boldSystemFontOfSize(14));
    // A long title shrinks from 14 points towards the minimum of 10 set next.
    achievementMessageLabel_->setAdjustsFontSizeToFitWidth(true);
    achievementMessageLabel_->setMinimumFontSize(10);
    achievementMessageLabel_->setTextColor(ui::Color::whiteColor());
    achievementMessageLabel_->setBackgroundColor(ui::Color::clearColor());
    achievementMessageView_->addSubview(achievementMessageLabel_);
    loadAchievements();
}

AchievementSystem::~AchievementSystem() {
    if (bIsShowingAchievementMessage)
        achievementMessageView_->removeFromSuperview();
}

// The delegate is added before the connection is tested, so a sign-in later in the run still
// reaches the book. If the player is not signed in yet, the sync follows from
// localPlayerDidAuthenticateSuccess().
void AchievementSystem::start() {
    if (!GameCenter::isGameCenterAvailable())
        return;
    GameCenter::addDelegate(this);
    if (!Utilities::haveInternetConnection())
        return;
    if (GameCenter::sharedManager().isLocalPlayerAuthenticated())
        syncAllAchievementsWithGameCenter();
    else
        GameCenter::sharedManager().authenticateLocalPlayer();
}

// The order counts: the manager is asked about the player only after the service is known to be
// available.
bool AchievementSystem::canReport() {
    return GameCenter::isGameCenterAvailable() && Utilities::haveInternetConnection()
        && GameCenter::sharedManager().isLocalPlayerAuthenticated();
}

// Entries that are not dictionaries are skipped, and values that are not text read as
// empty; an entry without an identifier is listed but cannot be found by one.
void AchievementSystem::loadAchievements() {
    // Emptied before the file is read, so a missing or unreadable list leaves an empty book, not a
    // stale one.
    achievementsArray.clear();
    achievementsDictionary.clear();
    auto path = Utilities::getPathForResource("Achievements.plist");
    auto list = path ? foundation::PropertyList::arrayWithContentsOfFile(*path) : nullptr;
    if (!list)
        return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        auto entry = list->at(i).dictionaryRef();
        if (!entry)
            continue;
        auto record = Achievement::init();
        record->setAchId(stringOf(*entry, "ID"));
        record->setPicName(stringOf(*entry, "Pic"));
        record->setTitle(stringOf(*entry, "Title"));
        record->setDesc(stringOf(*entry, "Desc"));
        if (!record->achId().empty())
            record->setPercent(DataManager::getFloatForKey(record->achId(), 0));
        achievementsArray.push_back(record);
        // When two entries share an identifier, both stay in the array but lookups find the later
        // one.
        if (!record->achId().empty())
            achievementsDictionary.insert_or_assign(record->achId(), record);
    }
}

// The pointer is borrowed from the book; loadAchievements() drops the records, so it must not be
// kept across a reload.
Achievement* AchievementSystem::getAchievementWithID(std::string_view identifier) const {
    auto found = achievementsDictionary.find(identifier);
    return found == achievementsDictionary.end() ? nullptr : found->second.get();
}

// Progress only rises, and true is returned just for the call that reaches 100. From a stored 40,
// an update to 30 changes nothing, 60 is saved and returns false, and 150 is cut to 100, queues
// the banner and returns true. Another 100 then returns false.
bool AchievementSystem::updateAchievementWithID(std::string_view identifier, float percent) {
    auto* record = getAchievementWithID(identifier);
    if (!record) {
        foundation::log("Achievement ID Not Found: %@", identifier);
        return false;
    }
    // Not a number never passes the rise test below.
    float value = std::clamp(percent, 0.0f, 100.0f);
    if (!(value > record->percent()))
        return false;
    record->setPercent(value);
    DataManager::setFloat(value, record->achId());
    if (canReport())
        record->syncWithGameCenter();
    // An exact comparison works because the clamp yields exactly 100 for anything at or above it.
    if (value == 100) {
        addAchievementUnlockedMessage(identifier);
        return true;
    }
    return false;
}

// Tests each condition afresh on every call. Achievements already at 100 are turned away by the
// rise test, so calling this often brings no second banner.
void AchievementSystem::checkUpdateAchievementsFromCurrentGame() {
    auto const& globals = GameGlobals::shared();
    auto earn = [this](int number) {
        updateAchievementWithID(GameCenterIDManager::getAchievementID(number), 100);
    };
    if (globals.petPoints > 0)
        earn(0);
    // Every threshold reached is earned, not just the highest: day 120 earns numbers 1 and 2 but
    // not 3.
    int const days[] = {50, 100, 200};
    for (int i = 0; i < 3; ++i) {
        if (globals.day >= days[i])
            earn(1 + i);
    }
    float const happiness[] = {100, 500, 999};
    for (int i = 0; i < 3; ++i) {
        if (globals.satisfaction >= happiness[i])
            earn(4 + i);
    }
    int const customers[] = {2500, 5000, 10000};
    for (int i = 0; i < 3; ++i) {
        if (globals.customerOverall >= customers[i])
            earn(7 + i);
    }
    if (globals.shopLevel >= 5)
        earn(10);
    // The cap counts only above 20: a levelCap of 15 still asks for shop level 20, while a cap of
    // 30 asks for 30.
    if (globals.shopLevel >= std::max(globals.levelCap, 20))
        earn(11);
    if (globals.prezVisitCount > 0 || globals.richLadyVisitCount > 0)
        earn(15);
}

// Records without progress are skipped here, and those already sent at their present percent are
// skipped by syncWithGameCenter().
void AchievementSystem::syncAllAchievementsWithGameCenter() {
    if (!canReport())
        return;
    for (auto& record : achievementsArray) {
        if (record->percent() > 0)
            record->syncWithGameCenter();
    }
}

// Puts each remembered percent back to -1, so the next full sync sends all progress above 0 again.
void AchievementSystem::cleanAllAchievementsCache() {
    for (auto& record : achievementsArray)
        record->cleanCachedPercent();
}

void AchievementSystem::addAchievementUnlockedMessage(std::string_view identifier) {
    auto* record = getAchievementWithID(identifier);
    if (!record) {
        foundation::log("Achievement ID Not Found: %@", identifier);
        return;
    }
    // The table's text is the format and the title its only argument, so a stray
    // conversion in a translation cannot read past the arguments.
    achievementMessages.push_back(
        foundation::format(localized("ACH_UNLOCKED"), localized(record->title())));
    // While a banner is up the text just waits; finishAchievementMessage() fetches it. Without a
    // parent it waits until one is set.
    if (!bIsShowingAchievementMessage)
        showAchievementMessage();
}

// Slides the banner up from below the parent's view, holds it, slides it back out,
// then shows the next text. The steps follow each other through the animations'
// completions, which run whether or not an animation was cut short, so the queue
// never stalls.
void AchievementSystem::showAchievementMessage() {
    // The parent is held weakly, so it may be gone by now; the strong reference keeps it alive
    // while the banner is attached.
    auto parent = parentViewController_.strong();
    if (bIsShowingAchievementMessage || achievementMessages.empty() || !parent)
        return;
    achievementMessageLabel_->setText(achievementMessages.front());
    achievementMessages.pop_front();
    auto* host = parent->view();
    float width = host->bounds().size.width;
    float height = host->bounds().size.height;
    // Starts with the banner's top edge on the host's bottom edge: in a host 480 high, the centre
    // lies half a banner below 480. The first animation then lifts it by one banner height.
    achievementMessageView_->setCenter({width / 2, height + bannerHeight / 2});
    host->addSubview(achievementMessageView_);
    bIsShowingAchievementMessage = true;
    // Captured by the completions, so the book stays alive until the banner has gone, even if
    // releaseManager() is called meanwhile.
    base::Ref<AchievementSystem> self(this);
    base::Ref<ui::View> banner = achievementMessageView_;
    ui::View::animateWithDuration(
        bannerSlideTime,
        [banner, width, height] {
            banner->setCenter({width / 2, height - bannerHeight / 2});
        },
        [self, banner, width, height](bool) {
            // The time the banner stands still is the delay of this second animation, not a
            // separate timer.
            ui::View::animateWithDuration(
                bannerSlideTime, bannerStillTime, 0,
                [banner, width, height] {
                    banner->setCenter({width / 2, height + bannerHeight / 2});
                },
                [self](bool) { self->finishAchievementMessage(); });
        });
}

void AchievementSystem::finishAchievementMessage() {
    achievementMessageView_->removeFromSuperview();
    // Must be cleared before the next call, because showAchievementMessage() returns at once while
    // the flag is set.
    bIsShowingAchievementMessage = false;
    if (!achievementMessages.empty())
        showAchievementMessage();
}

void AchievementSystem::setParentViewControllerForAchievementMessage(
    ui::ViewController* controller) {
    // A banner already on screen finishes in its old host; the next text goes to the new parent.
    // Passing null holds the queue back.
    parentViewController_ = controller;
    if (!bIsShowingAchievementMessage)
        showAchievementMessage();
}

void AchievementSystem::localPlayerDidAuthenticateSuccess() {
    syncAllAchievementsWithGameCenter();
}

// What was sent for one player says nothing about the next, so it is forgotten. Nothing is sent
// here; that is left to the next sync or rise.
void AchievementSystem::localPlayerDidChange() {
    cleanAllAchievementsCache();
}

void AchievementSystem::localPlayerDidLogout() {
    cleanAllAchievementsCache();
}

}
