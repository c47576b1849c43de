/*
 * Runs one salon character (visitor, pet or staff) as a state machine that update advances frame
 * by frame. A visitor waits at the door for a sofa, its pet follows it there, then works through a
 * queue of services and ends with its owner at the counter, while staff turn a taken piece of
 * furniture into a served one. The parties meet through the furniture's state, its user counts and
 * its activePet and activeStaff pointers. Bubbles show the current request and carry the patience
 * clock; taps, fast presses and charge ratios add bonuses on the side.
 */
#include <game/salon/QBY_Character.hpp>

#include <engine/ActionManager.hpp>
#include <engine/CompositeAction.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/InstantAction.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/StaticFileCache.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/Random.hpp>
#include <game/interface/AnimatedSprite.hpp>
#include <game/interface/Interface.hpp>
#include <game/salon/ComboTracker.hpp>
#include <game/salon/PathFindingSystem.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/salon/ShopSupport.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Theme.hpp>
#include <game/shell/Utilities.hpp>
#include <ui/Device.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

namespace game {

namespace {

using shop_support::isPad;
using shop_support::scaled;

// The clock for waiting and serving. Taps, income messages and the fast-service window use now()
// instead, so times from the two must not be compared with each other.
float shopTime() {
    return GameGlobals::shared().shopTime;
}

void playSound(std::string const& name) {
    if (auto* engine = SoundEngine::sharedManager())
        engine->playSoundName(name);
}

// The pending income messages of every character: whichever character updates first
// shows the oldest, at most one a second.
struct IncomeMessage {
    int income;
    float satisfaction;
    engine::Point position;
};

struct IncomeQueue {
    std::mutex lock;
    std::deque<IncomeMessage> messages;
    // The messages' count, written under the lock and read without it: every character
    // looks at the queue every frame, and it is nearly always empty.
    std::atomic<std::size_t> pending {0};
    // Practically zero, so the first message passes the one-second test without a wait.
    double lastShown {1.1754943508222875e-38};
};

// One queue for all characters, built on the first call.
IncomeQueue& incomeQueue() {
    static IncomeQueue queue;
    return queue;
}

// The service order of a fresh queue.
constexpr int serviceOrder[5] = {4, 2, 5, 6, 8};

}

// Looks the whole key up in the theme's character list first. Failing that, it searches the
// unpacked list for an item whose char_id equals the part of the key after its last slash
// ("a/b/cat" looks for "cat"; a key without a slash is used whole). The loop does not stop at a
// match, so of several items with one id the last counts. The result is null when neither list
// knows the character, and callers have to cope with that.
base::Ref<base::Dictionary> QBY_Character::characterEntry(std::string const& key) {
    auto& cache = engine::StaticFileCache::sharedCache();
    if (auto path = cache.pathForResource(Theme::getThemeFile("characterList.plist"))) {
        if (auto list = cache.dictionaryWithContentsOfFile(*path)) {
            if (auto entry = list->objectForKey(key).dictionaryRef())
                return entry;
        }
    }
    auto slash = key.rfind('/');
    std::string id = slash == std::string::npos ? key : key.substr(slash + 1);
    base::Ref<base::Dictionary> found;
    if (auto list = cache.arrayWithContentsOfFile(shop_support::unpackedList())) {
        for (auto const& value : *list) {
            auto* item = value.dictionary();
            auto* data = item ? item->objectForKey("data").dictionary() : nullptr;
            if (data && data->objectForKey("char_id").stringValue() == id)
                found = data->copy();
        }
    }
    return found;
}

// Looks the entry up once and hands it to the constructor, which needs it for the sheet name and
// the offset before its body runs.
base::Ref<QBY_Character> QBY_Character::createCharacter(
    std::string const& key, float x, float y, engine::SceneNode* layer, int type) {
    return base::make<QBY_Character>(characterEntry(key), key, x, y, layer, type);
}

namespace {

// The sheet a character is drawn from: its entry's "ThemeName", else its key. The
// entry comes from the engine's file cache, which keeps the parsed list, since a busy
// day creates a character every few seconds.
std::string sheetName(base::Dictionary const* entry, std::string const& key) {
    auto const* name = entry ? entry->objectForKey("ThemeName").string() : nullptr;
    return name ? *name : key;
}

// Called from the constructor's initialiser list, where the entry may be null.
engine::Point entryOffset(base::Dictionary const* entry) {
    if (!entry)
        return {0, 0};
    return {
        entry->objectForKey("offsetX").floatValue(), entry->objectForKey("offsetY").floatValue()};
}

}

QBY_Character::QBY_Character(base::Ref<base::Dictionary> entry, std::string const& key, float x,
    float y, engine::SceneNode* layer, int type)
    : CharacterSprite(sheetName(entry.get(), key), x, y, layer, entryOffset(entry.get()))
    , layer_(layer)
    , charType_(type)
    , startPoint {x, y}
    , mCharFileName_(key) {
    // The group is named after this object's address, and a new character can be given the address
    // of one that is gone. Without the reset it would carry on that one's combo count.
    ComboTracker::sharedTracker().resetComboCountForGroup(comboGroup());
    pSprite()->setVisible(true);
    // The frame counts have to match the pictures getPicName can name: walking has 4 frames per
    // direction on the tablet and 9 on the phone, serving has 4 for staff and 1 for the others.
    int walkFrames = isPad() ? 4 : 9;
    int servingFrames = type == typeStaff ? 4 : 1;
    for (int direction = 0; direction < 4; ++direction) {
        addFrame(key, type, STAND, direction, 0);
        addFrame(key, type, SIT, direction, 0);
        for (int frame = 0; frame < walkFrames; ++frame)
            addFrame(key, type, WALK, direction, frame);
        for (int frame = 0; frame < servingFrames; ++frame)
            addFrame(key, type, SERVING, direction, frame);
    }
    setZPosOffset(type == typePet ? -1 : type == typeStaff ? 1 : 0);
    updateFrame();
    cleanWalkPath();
    // A speed the entry does not give keeps the member's default, which is why find is used and
    // tested here.
    if (entry) {
        if (auto const* walk = entry->find("walkSpeed"))
            fOriginalWalkSpeed = walk->floatValue();
        if (auto const* serving = entry->find("servingSpeed"))
            fOriginalServingSpeed = serving->floatValue();
    }
    initServiceQuery();
}

QBY_Character::~QBY_Character() {
    // Furniture points at its users without owning them.
    if (auto* shopNow = shop()) {
        for (int i = 0; i < Shop::furnitureSlots; ++i) {
            if (auto* piece = shopNow->getFurniture(i)) {
                if (piece->activePet == this)
                    piece->activePet = nullptr;
                if (piece->activeStaff == this)
                    piece->activeStaff = nullptr;
            }
        }
    }
    // A queued path request holds this character as a plain pointer, so it has to go before the
    // object does.
    if (auto* finder = GameGlobals::shared().pathFinder.get())
        finder->cancelRequests(this);
    // These sprites are children of the layer, not of the character, and would stay on screen
    // after it.
    if (auto* layer = layer_.get()) {
        if (pBubble_)
            layer->removeChild(pBubble_.get(), engine::Cleanup::Yes);
        if (spinningStar)
            layer->removeChild(spinningStar.get(), engine::Cleanup::Yes);
        if (speedLabel)
            layer->removeChild(speedLabel.get(), engine::Cleanup::Yes);
    }
    if (pEmotion_)
        pEmotion_->destroy();
    // The timers would have faded the flames out; with the character gone nobody
    // else would.
    for (auto* timer : {fireTimer.get(), fireStartTimer.get()}) {
        if (timer)
            timer->invalidate();
    }
    discardFire(fireVFX_.get());
    discardFire(fireStartVFX_.get());
}

Shop* QBY_Character::shop() {
    return GameGlobals::shared().shop.get();
}

// Wall time, used where the player's own pace counts (taps, quick presses) and to space the income
// messages.
double QBY_Character::now() {
    return foundation::Clock::current().wallTime();
}

// The object's address makes the name unique among living characters; the constructor deals with
// reused addresses.
std::string QBY_Character::comboGroup() const {
    return foundation::format("PET_COMBO_%p", static_cast<void const*>(this));
}

// Builds key + pose + facing letter + a frame number of at least three digits. For key "dog",
// walking left in frame 3 gives "dog001c003.png" and standing down gives "dog002e000.png". Left
// and right share the letter "c", and standing in any direction but down uses the first walking
// picture. Sitting ignores the direction, as does serving by anyone but staff.
std::string QBY_Character::getPicName(
    std::string const& key, int type, int action, int direction, int frame) {
    auto facing = [](int d) -> char const* {
        switch (d) {
        case UP:
            return "a";
        case RIGHT:
        case LEFT:
            return "c";
        default:
            return "e";
        }
    };
    char const* pose = "002";
    char const* face = "e";
    switch (action) {
    case STAND:
        pose = direction == DOWN ? "002" : "001";
        face = facing(direction);
        break;
    case WALK:
        pose = "001";
        face = facing(direction);
        break;
    case SIT:
        pose = type == typeCustomer || type == typeSpecial ? "004" : "002";
        break;
    case SERVING:
        if (type == typeStaff) {
            pose = "003";
            face = facing(direction);
        }
        break;
    default:
        break;
    }
    return key + pose + face + foundation::format("%.3d.png", frame);
}

void QBY_Character::addFrame(
    std::string const& key, int type, int action, int direction, int frame) {
    CharacterSprite::addFrame(getPicName(key, type, action, direction, frame), action, direction);
}

// --- per frame ---

void QBY_Character::update() {
    auto& globals = GameGlobals::shared();
    CharacterSprite::update(globals.deltaTime);
    {
        // Whichever character comes here first takes the message, so the one that draws it need
        // not be the one that earned it. The count is read without the lock, so emptiness is
        // tested again once the lock is held. The message is moved into a local and shown after
        // the lock is released, which keeps drawing out of the locked section.
        auto& queue = incomeQueue();
        std::optional<IncomeMessage> message;
        if (queue.pending.load(std::memory_order_acquire) > 0) {
            std::lock_guard lock(queue.lock);
            double time = now();
            if (!queue.messages.empty() && time - queue.lastShown > 1.0) {
                message = queue.messages.front();
                queue.messages.pop_front();
                queue.pending.store(queue.messages.size(), std::memory_order_release);
                queue.lastShown = time;
            }
        }
        if (message)
            showIncomeHelper(message->income, message->satisfaction, message->position);
    }
    // Staff of type 5 belong to the counter: when idle they walk back to it. goToFurniture changes
    // the state at once, so this does not repeat on the next frame.
    if (charType_ == typeStaff && staffType_ == 5 && bEnable_ && curAIState == stateIdle) {
        if (auto* shopNow = shop()) {
            if (auto* counter = shopNow->getCounterFurniture()) {
                goToFurniture(counter);
                shopNow->pressCounterCustomerBubble();
            }
        }
    }
    // goToPoint merely fills walkPath; the steps are started here. The comparison is exact: a
    // point counts as reached when the sprite stands precisely on it, and then the next one is
    // started or the character stands still. While a path request is waiting in the queue the path
    // is left alone.
    if (!walkPath.empty() && !bWaitingPathFind) {
        if (pSprite()->position() == walkPath.front()) {
            walkPath.pop_front();
            if (!walkPath.empty())
                walkTo(walkPath.front());
            else
                changeAction(STAND);
        } else if (getAction() != WALK) {
            walkTo(walkPath.front());
        }
    }
    // The state is advanced after the walking step, so a path that runs empty in this frame can
    // count as an arrival in the same frame.
    updateFireVFX();
    updateFireStartVFX();
    updateAIState();
    updateEmotionPosition();
}

// The bubble and the emotion are objects of their own beside the character's sprite, so their
// animations have to be paused and resumed separately.
void QBY_Character::pause() {
    CharacterSprite::pause();
    if (pBubble_)
        engine::ActionManager::sharedManager().pauseAllActionsForTarget(pBubble_.get());
    if (pEmotion_)
        pEmotion_->pause();
}

void QBY_Character::resume() {
    CharacterSprite::resume();
    if (pBubble_)
        engine::ActionManager::sharedManager().resumeAllActionsForTarget(pBubble_.get());
    if (pEmotion_)
        pEmotion_->resume();
}

// A visitor goes from entering over walking in to waiting at the door, then to its furniture, and
// at last to leaving and gone. A pet skips the wait at the door and alternates between
// stateAtFurniture and stateWaitingForService. That last state has no case here: the pet stays on
// its piece until something sends it on.
void QBY_Character::updateAIState() {
    // Comes first because it can send the character out in anger; the switch then already sees the
    // new state.
    updateBubbleState();
    auto* shopNow = shop();
    bool visitor = charType_ == typeCustomer || charType_ == typeSpecial;
    switch (curAIState) {
    case stateEntering:
        if (visitor) {
            curAIState = stateWalkingIn;
            goToPoint(scaled(160, 190));
        } else if (charType_ == typePet) {
            curAIState = stateWalkingIn;
            goToPoint(isPad() ? engine::Point {341.33334f, 466.00003f} : engine::Point {160, 200});
        }
        break;
    case stateWalkingIn:
        if (!isReachDest())
            break;
        if (visitor) {
            if (charType_ == typeSpecial && shopNow) {
                if (spCharType_ == 5)
                    shopNow->dlcSpecialCustomerAppearEvent(sCharName_);
                else
                    shopNow->specialCustomerAppearEvent(spCharType_);
            }
            curAIState = stateWaitingAtDoor;
        } else if (charType_ == typePet) {
            // The pet stays in this state until its owner has been given a piece of furniture,
            // then heads for the same one.
            if (auto* master = pMaster(); master && master->pTargetFurniture()) {
                curAIState = stateWalkingToFurniture;
                goToFurniture(master->pTargetFurniture());
            }
        }
        break;
    case stateWaitingAtDoor:
        if (!visitor)
            break;
        // Once the half second is over the bubble is shown a single time, as showBubble sets the
        // flag and restarts the clock. In the other frames the search for a free sofa is tried
        // again, so the visitor sits down as soon as one is free.
        if (shopTime() - startWaitingTime_ > 0.5f && !bShowBubble_)
            showBubble();
        else
            processCommand();
        break;
    case stateWalkingToFurniture:
        if (bShowBubble_)
            updateBubblePosition();
        if (isReachDest())
            arriveFurniture();
        break;
    case stateAtFurniture:
        updateAtFurniture();
        break;
    case stateLeaving:
        if (isReachDest()) {
            pSprite()->setVisible(false);
            curAIState = stateGone;
        }
        break;
    default:
        break;
    }
}

// Handles everyone who has arrived. The first part decides whether the character starts to use the
// piece; the rest follows a use in progress, for a pet by watching the piece's state and for staff
// by timing the service. Visitors have nothing to do here once they are using it.
void QBY_Character::updateAtFurniture() {
    auto* piece = pTargetFurniture();
    if (!piece)
        return;
    auto* shopNow = shop();
    int type = piece->furnType();
    if (!bUsingFurniture_) {
        if (charType_ != typeStaff) {
            useFurniture(piece);
            showBubble();
            return;
        }
        // Staff start only when there is somebody to serve: at the sofa both a pet and a visitor
        // must have arrived, at a service piece the pet, and at the counter the shop decides.
        // Otherwise they let go of the piece and become idle.
        bool use = false;
        switch (type) {
        case 0:
            use = piece->nNumOfPet >= 1 && piece->nNumOfCustomer >= 1
                && piece->curFurnState() == QBY_Furniture::stateTaken;
            break;
        case 1:
            use = shopNow && shopNow->canServeCounter();
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            use = piece->nNumOfPet >= 1 && piece->curFurnState() == QBY_Furniture::stateTaken;
            break;
        default:
            return;
        }
        if (use)
            useFurniture(piece);
        else
            leaveFurniture();
        return;
    }
    if (charType_ == typePet) {
        auto* master = pMaster();
        // With the owner seated, the leading sofa entry is dropped and the pet asks for its first
        // real service.
        if (master && master->bUsingFurniture() && type == 0) {
            nextService();
            curAIState = stateWaitingForService;
            showBubble();
        } else if (piece->curFurnState() == QBY_Furniture::stateInService && type != 1) {
            // The request is being served, so the bubble goes, and the patience clock with it.
            if (bShowBubble_)
                removeBubble();
        } else if (piece->curFurnState() == QBY_Furniture::stateServiceFinished && type != 1) {
            // The charge is scaled and the sum cut to whole coins: a ratio of 1.5 on a charge of
            // 15 adds 22.5, so 22.
            nTotalFee_ = int(float(nTotalFee_) + fChargeRatio_ * float(piece->getCharge()));
            // Order matters: nextService compares the new request with the piece the pet is still
            // on, and the state has to be set before processCommand, whose goToFurniture replaces
            // it. When the counter is next and has room the pet goes at once; otherwise it shows a
            // bubble and keeps its piece meanwhile.
            nextService();
            curAIState = stateWaitingForService;
            if (getService() == 1 && shopNow && shopNow->canAddCustomerToCounter())
                processCommand();
            else
                showBubble();
        }
        return;
    }
    if (charType_ == typeStaff) {
        auto* pet = dynamic_cast<QBY_Character*>(piece->activePet);
        // The pet sets how hard it is to serve; a multiplier at or near zero is taken as 1, since
        // it becomes a divisor below.
        slowPetMultiplier = pet ? pet->slowPetMultiplier : 1.0f;
        if (slowPetMultiplier <= 0.0001f)
            slowPetMultiplier = 1;
        // Worked out anew each frame, so that taps shorten a service already running. A serving
        // time of 6 with speed 1.5 and a tap bonus of 2 takes 6 / (1 * 1.5 * 2) = 2 seconds.
        float limit
            = piece->servingTime() / (slowPetMultiplier * fServingSpeed_ * tapSpeedBonusMult_);
        if (shopTime() - startServingTime > limit) {
            if (type == 1) {
                // When the shop does not report the counter as finished, the member of staff stays
                // there: clearing bUsingFurniture_ sends the next frame back to the
                // canServeCounter test.
                if (shopNow && shopNow->finishCounterService()) {
                    piece->setCurFurnState(QBY_Furniture::stateFree);
                    leaveFurniture();
                } else {
                    piece->setCurFurnState(QBY_Furniture::stateTaken);
                    bUsingFurniture_ = false;
                }
            } else {
                // The finished state has to outlast the staff's departure, because the pet reads
                // it in its own update to pay and move on. leaveFurniture does not free a piece
                // when staff leave it.
                piece->setCurFurnState(QBY_Furniture::stateServiceFinished);
                piece->removeVFX();
                leaveFurniture();
            }
        }
    }
}

// --- walking ---

void QBY_Character::goToPoint(engine::Point point) {
    stop();
    cleanWalkPath();
    auto position = pSprite()->position();
    // Turns a point into a grid tile of 10 points. The tablet factors undo the stretch of
    // pointForTile, since 480 / 1024 is 0.46875 and 320 / 768 about 0.41667: x = 352 becomes 165
    // and so tile 16.
    auto tile = [](engine::Point p, int& x, int& y) {
        if (isPad()) {
            x = int(std::floor(p.x * 0.46875f / 10));
            y = int(std::floor(p.y * 0.41666666f / 10));
        } else {
            x = int(p.x / 10);
            y = int(p.y / 10);
        }
    };
    int sx, sy, gx, gy;
    tile(position, sx, sy);
    tile(point, gx, gy);
    // Without a path finder the character walks in a straight line.
    if (auto* finder = GameGlobals::shared().pathFinder.get())
        finder->findPath(sx, sy, gx, gy, this);
    else
        insertWalkPath(point);
}

void QBY_Character::goToStartPoint() {
    goToPoint(startPoint);
}

void QBY_Character::insertWalkPath(engine::Point point) {
    walkPath.push_front(point);
}

void QBY_Character::addWalkPath(engine::Point point) {
    walkPath.push_back(point);
}

void QBY_Character::cleanWalkPath() {
    walkPath.clear();
}

// An empty path alone does not mean arrival, because a search may still be waiting in the queue
// and the sprite may still be on its way to the last point.
bool QBY_Character::isReachDest() const {
    if (bWaitingPathFind || !walkPath.empty())
        return false;
    return pSprite()->position() == getDestPoint();
}

// The street point is added after the searched part and is walked to in a straight line from the
// door. As the finder inserts at the front, it stays last whatever is inserted later.
void QBY_Character::walkOut(engine::Point door, engine::Point street) {
    goToPoint(door);
    addWalkPath(street);
}

// Sends visitor and pet out together, whichever of them is asked. Each side is told to go only if
// it is not leaving already, so a pair is not sent twice.
void QBY_Character::leaveShop() {
    auto* shopNow = shop();
    auto door = scaled(160, 250);
    engine::Point street = isPad() ? engine::Point {0, 600} : engine::Point {0, 250};
    // leaveFurniture resets the state to idle when there is a piece to leave, so stateLeaving has
    // to be set after it. A drag in progress is cancelled before the character moves.
    auto sendOut = [&](QBY_Character* character) {
        if (shopNow && shopNow->getDragCharacter() == character)
            shopNow->cancelDrag();
        character->leaveFurniture();
        character->curAIState = stateLeaving;
        character->walkOut(door, street);
    };
    if (charType_ == typeCustomer || charType_ == typeSpecial) {
        auto* target = pTargetFurniture();
        // A visitor standing in the counter queue is handed to the shop, which keeps that queue;
        // nothing more is done for it here.
        if (target && target->furnType() == 1 && shopNow
            && shopNow->getCounterCustomerIndex(this) >= 0) {
            shopNow->removeCustomerFromCounter(this);
            return;
        }
        leaveFurniture();
        curAIState = stateLeaving;
        walkOut(door, street);
        if (auto* pet = pPet(); pet && pet->curAIState != stateLeaving)
            sendOut(pet);
    } else if (charType_ == typePet) {
        sendOut(this);
        if (auto* master = pMaster(); master && master->curAIState != stateLeaving) {
            // An owner queued at the counter leaves the queue, which walks it out.
            if (shopNow && shopNow->getCounterCustomerIndex(master) >= 0)
                shopNow->removeCustomerFromCounter(master);
            else
                sendOut(master);
        }
    }
}

// Appends a fixed way out round the counter without a search: on the phone (100, 60), (160, 60),
// (160, 250) and (0, 250). It neither clears walkPath nor sets the state, so the points come after
// whatever is still to be walked.
void QBY_Character::leaveShopFromCounter() {
    float sx = isPad() ? ui::Device::tabletStretchX : 1.0f;
    float sy = isPad() ? ui::Device::tabletStretchY : 1.0f;
    addWalkPath({std::round(100 * sx), std::round(60 * sy)});
    addWalkPath({std::round(160 * sx), std::round(60 * sy)});
    addWalkPath({std::round(160 * sx), std::round(250 * sy)});
    addWalkPath({0, std::round(250 * sy)});
}

// --- bubbles ---

void QBY_Character::showBubble() {
    startWaitingTime_ = shopTime();
    curSatisfactionState_ = satisfactionCalm;
    changeBubble();
    if (pBubble_)
        pBubble_->setScale(0);
}

// Rebuilds the bubble from the state, the request and the mood. When there is nothing to ask for,
// no sprite is made but bShowBubble_ is left as it is; this is why other methods test the flag and
// the pointer separately.
void QBY_Character::changeBubble() {
    if (pBubble_) {
        if (auto* layer = layer_.get())
            layer->removeChild(pBubble_.get(), engine::Cleanup::Yes);
        pBubble_ = nullptr;
    }
    bubbleName_.clear();
    std::string name;
    auto* target = pTargetFurniture();
    switch (curAIState) {
    case stateWaitingAtDoor:
        name = "sofa";
        break;
    case stateWaitingForService:
        switch (getService()) {
        case 0:
            name = "sofa";
            break;
        case 1:
            name = "counter";
            break;
        case 2:
            name = "bath";
            break;
        case 3:
            name = "drying";
            break;
        case 4:
            name = "hair";
            break;
        case 5:
            name = "facial";
            break;
        case 6:
            name = "massage";
            break;
        case 8:
            name = "flea";
            break;
        case 11:
            name = "wildcard";
            break;
        default:
            break;
        }
        break;
    case stateAtFurniture:
        // No bubble on the sofa, for a pet at the counter, or on a piece whose service is finished
        // while its staff are still there.
        if (!target || target->furnType() == 0 || (charType_ == typePet && target->furnType() == 1)
            || (target->activeStaff
                && target->curFurnState() == QBY_Furniture::stateServiceFinished))
            break;
        name = target->furnType() == 1 ? "counter" : "service";
        break;
    default:
        break;
    }
    if (name.empty())
        return;
    // A calm pet waiting for service 2 gets "qrn_ip_icon_bath_normal.png", a hurried one
    // "qrn_ip_icon_bath_hurry.png".
    bubbleName_
        = foundation::format(curSatisfactionState_ == satisfactionCalm ? "qrn_ip_icon_%@_normal.png"
                                                                       : "qrn_ip_icon_%@_hurry.png",
            name);
    placeBubble();
}

void QBY_Character::placeBubble() {
    pBubble_ = engine::Sprite::spriteWithFile(bubbleName_);
    if (auto* layer = layer_.get())
        layer->addChild(pBubble_, getZPos() + 1);
    pBubble_->setOpacity(190);
    // Placed at once, shown or not before: a pet that asks for its first service waits
    // without moving, and nothing places its bubble again until the request changes.
    pBubble_->setPosition(bubbleSpot());
    // A hurried bubble beats faster, 0.4 seconds for a full beat against 0.6, and a big one
    // between 1.2 and 1.5 instead of 0.8 and 1. With 99999 repeats even the quick beat lasts for
    // about eleven hours.
    float duration = curSatisfactionState_ == satisfactionHurried ? 0.2f : 0.3f;
    float high = bBigBubble ? 1.5f : 1.0f;
    float low = bBigBubble ? 1.2f : 0.8f;
    pBubble_->setScale(low);
    pBubble_->runAction(engine::Repeat::actionWithAction(
        engine::Sequence::actionOne(engine::ScaleTo::actionWithDuration(duration, high),
            engine::ScaleTo::actionWithDuration(duration, low)),
        99999));
    pBubble_->setVisible(true);
    bShowBubble_ = true;
}

// The spot above the character's head. On the phone a visitor at (160, 190) has its bubble at
// (160, 270), a pet at the same place at (160, 240).
engine::Point QBY_Character::bubbleSpot() const {
    auto position = pSprite()->position();
    bool visitor = charType_ == typeCustomer || charType_ == typeSpecial;
    float dx = isPad() ? 5.0f : 0.0f;
    float dy = isPad() ? (visitor ? 150.0f : 100.0f) : (visitor ? 80.0f : 50.0f);
    return {position.x + dx, position.y + dy};
}

void QBY_Character::updateBubblePosition() {
    if (!bShowBubble_ || !pBubble_)
        return;
    pBubble_->setPosition(bubbleSpot());
    // The drawing order is renewed along with the position, so the bubble stays one above its
    // character while that walks.
    if (auto* layer = layer_.get())
        layer->reorderChild(pBubble_.get(), getZPos() + 1);
}

// The flag falls at once, which stops the patience clock, while the sprite is merely shrunk; it
// stays on the layer until the next bubble replaces it or the character is destroyed.
void QBY_Character::removeBubble() {
    if (!bShowBubble_)
        return;
    if (pBubble_) {
        pBubble_->stopAllActions();
        pBubble_->runAction(engine::ScaleTo::actionWithDuration(0.3f, 0));
    }
    bShowBubble_ = false;
    bBigBubble = false;
}

void QBY_Character::setBigBubble(bool big) {
    // Without this test repeated calls would rebuild the sprite and start its beat over.
    if (big == bBigBubble)
        return;
    bBigBubble = big;
    changeBubble();
}

// Gives the full patience back and calms the bubble. The satisfaction already lost to hurrying is
// not returned.
void QBY_Character::resetWaitingTime() {
    if (bShowBubble_ && curSatisfactionState_ == satisfactionHurried) {
        curSatisfactionState_ = satisfactionCalm;
        changeBubble();
    }
    startWaitingTime_ = shopTime();
}

// Patience runs while a bubble is shown: at 70 percent of the limit the mood turns to hurried, at
// the full limit the character leaves. At the door, with a factor of 1, that means 7 and 10
// seconds. A larger fTimeOutSpeed_ makes the limit longer.
void QBY_Character::updateBubbleState() {
    if (!bShowBubble_)
        return;
    float limit;
    if (curAIState == stateWaitingAtDoor) {
        limit = 10;
    } else if (curAIState == stateAtFurniture || curAIState == stateWaitingForService) {
        auto* target = pTargetFurniture();
        if (!target)
            return;
        limit = target->timeOutForWaiting();
    } else {
        // In other states, such as walking, waiting costs nothing.
        return;
    }
    limit *= fTimeOutSpeed_;
    float waited = shopTime() - startWaitingTime_;
    if (curSatisfactionState_ == satisfactionCalm && double(waited) >= 0.7 * double(limit)) {
        // Waiting for a sofa (request 0) is not counted as a hurry.
        if (serviceQuery[0] != 0)
            GameGlobals::shared().customerHurryCount += 1;
        curSatisfactionState_ = satisfactionHurried;
        // Redraws without touching startWaitingTime_, so the remaining 30 percent go on from here.
        changeBubble();
        fSatisfaction_ -= 0.1f;
    } else if (curSatisfactionState_ == satisfactionHurried && waited >= limit) {
        leaveAngry();
    }
}

void QBY_Character::leaveAngry() {
    auto& globals = GameGlobals::shared();
    if (auto* hud = globals.interface.get())
        hud->updateGameplaySatisfaction(-0.48f * fSatisfactionPunishmentRatio_);
    // Someone who gives up at the door lowers the rating but is not counted among the customers
    // who left.
    if (curAIState != stateWaitingAtDoor) {
        globals.customerLeaveToday += 1;
        globals.customerLeaveOverall += 1;
        globals.customerAngryCount += 1;
    }
    // leaveShop can take the character out of the shop's queue; the extra reference keeps it alive
    // for the lines that follow.
    base::Ref<QBY_Character> held(this);
    leaveShop();
    // The anger is shown on the owner, and the special-guest events go by the owner's type, even
    // when it was the pet whose patience ran out.
    QBY_Character* owner = charType_ == typePet ? pMaster() : this;
    if (!owner)
        return;
    owner->showEmotion(1);
    switch (owner->spCharType_) {
    case 1:
        SalonServices::shared().updateAchievement(31, 100);
        break;
    case 0:
        SalonServices::shared().updateAchievement(34, 100);
        break;
    case 5:
        if (auto* shopNow = shop())
            shopNow->dlcSpecialCustomerAngryEvent(owner->sCharName_);
        break;
    default:
        break;
    }
}

// Uses the bubble's sprite and flag for a hiring or upgrade icon, so the two replace each other.
// An idle character has no waiting limit in updateBubbleState, so there the icon does not run out
// of time.
void QBY_Character::showHireIcon(bool purchase) {
    if (pBubble_) {
        if (auto* layer = layer_.get())
            layer->removeChild(pBubble_.get(), engine::Cleanup::Yes);
    }
    bubbleName_ = purchase ? "qrn_ip_icon_purchase.png" : "qrn_ip_icon_upgrade.png";
    pBubble_ = engine::Sprite::spriteWithFile(bubbleName_);
    auto position = pSprite()->position();
    pBubble_->setPosition({position.x, position.y + (isPad() ? 140.0f : 50.0f)});
    if (auto* layer = layer_.get())
        layer->addChild(pBubble_, getZPos() + 1);
    pBubble_->setVisible(true);
    // Starting at 10 degrees, the turns of -20 and +20 swing the icon evenly between 10 and -10.
    pBubble_->setRotation(10);
    pBubble_->runAction(engine::Repeat::actionWithAction(
        engine::Sequence::actionOne(engine::RotateBy::actionWithDuration(0.4f, -20),
            engine::RotateBy::actionWithDuration(0.4f, 20)),
        99999));
    pBubble_->setScale(0);
    pBubble_->runAction(engine::ScaleTo::actionWithDuration(0.3f, 1.0f));
    bShowBubble_ = true;
}

// Answers a press on the bubble: it pops, the wait ends, and the speed of the press decides the
// bonus. A character without a visible bubble ignores the press, so one request is not rewarded
// twice.
void QBY_Character::pressBubble() {
    if (!bShowBubble_)
        return;
    if (pBubble_) {
        pBubble_->stopAllActions();
        pBubble_->runAction(
            engine::Sequence::actionOne(engine::ScaleTo::actionWithDuration(0.15f, 1.5f),
                engine::ScaleTo::actionWithDuration(0.3f, 0)));
    }
    bShowBubble_ = false;
    bBigBubble = false;
    double time = now();
    waitFurnStopTime = time;
    auto* target = pTargetFurniture();
    bool atCounter = target && target->furnType() == 1;
    auto& combos = ComboTracker::sharedTracker();
    // The window of 1.5 seconds runs from the last nextService. The fast bonus is kept for a plain
    // charge ratio; a slower press away from the counter breaks the fast streak.
    if (time - waitFurnStartTime_ < 1.5 && fChargeRatio_ == 1.0f) {
        showFastService();
    } else if (!atCounter && target) {
        // The streak belongs to the pet on the piece, whoever's bubble was pressed;
        // showFastService picks the group the same way.
        auto* pet = dynamic_cast<QBY_Character*>(target->activePet);
        combos.resetComboCountForGroup(pet ? pet->comboGroup() : comboGroup());
        // The scaled charge must gain at least one whole coin: 1.2 on a charge of 4 is cut to 4
        // and gives no bonus, 1.5 on 10 gives 5.
        if (fChargeRatio_ != 1.0f
            && int(fChargeRatio_ * float(target->getCharge())) - target->getCharge() > 0)
            showIncomeBonus();
    }
    if (!atCounter)
        GameGlobals::shared().customerService += 1;
    // Service pieces report their kind to the ordered combos; the sofa and the counter have no
    // event.
    if (target) {
        char const* event = nullptr;
        switch (target->furnType()) {
        case 2:
            event = "EVT_BATH";
            break;
        case 3:
            event = "EVT_DRYING";
            break;
        case 4:
            event = "EVT_HAIRCUT";
            break;
        case 5:
            event = "EVT_FACIAL";
            break;
        case 6:
            event = "EVT_MASSAGE";
            break;
        case 8:
            event = "EVT_FLEA";
            break;
        default:
            break;
        }
        if (event) {
            if (auto combo = combos.triggerOrderedComboEvent(event)) {
                if (auto* shopNow = shop())
                    shopNow->triggerCombo(*combo);
            }
        }
    }
    if (auto* shopNow = shop())
        shopNow->updateActiveQuests();
}

// --- emotions and messages ---

void QBY_Character::showEmotion(int emotion) {
    if (pEmotion_) {
        pEmotion_->destroy();
        pEmotion_ = nullptr;
    }
    char const* name = nullptr;
    if (emotion == 0) {
        GameGlobals::shared().customerHappyCount += 1;
        name = "Emotion_Happy";
    } else if (emotion == 1) {
        name = "Emotion_Angry";
    }
    if (!name)
        return;
    pEmotion_ = AnimatedSprite::init(name, 0, 0, layer_.get(), 0);
    if (pEmotion_) {
        pEmotion_->setOpacity(255);
        pEmotion_->setFPS(8);
        pEmotion_->setScale(0);
        pEmotion_->runAction(
            engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.2f, 1.0f),
                engine::DelayTime::actionWithDuration(1.5f),
                engine::ScaleTo::actionWithDuration(0.2f, 0)));
    }
    updateEmotionPosition();
    if (auto* shopNow = shop())
        shopNow->updateActiveQuests();
}

void QBY_Character::updateEmotionPosition() {
    if (!pEmotion_ || !pEmotion_->visible())
        return;
    // When the sequence has run out the picture is hidden, and the visibility test above then
    // skips it. The object stays until the next emotion or the destructor.
    if (pEmotion_->numberOfRunningActions() == 0) {
        pEmotion_->setVisible(false);
        return;
    }
    pEmotion_->update(GameGlobals::shared().deltaTime);
    auto position = pSprite()->position();
    engine::Point offset = isPad() ? engine::Point {35, 120}
        : charType_ == typePet     ? engine::Point {15, 40}
                                   : engine::Point {15, 70};
    pEmotion_->setPosition({position.x + offset.x, position.y + offset.y});
    pEmotion_->updateZPos(getZPos() + 1);
}

// Queues the message instead of drawing it, since several characters may earn at the same moment.
// The position is stored now because the character may have walked on or be gone when its turn
// comes.
void QBY_Character::showIncome(int income, float satisfaction) {
    auto& queue = incomeQueue();
    std::lock_guard lock(queue.lock);
    queue.messages.push_back({income, satisfaction, pSprite()->position()});
    queue.pending.store(queue.messages.size(), std::memory_order_release);
}

std::size_t QBY_Character::pendingIncomeMessages() {
    auto& queue = incomeQueue();
    std::lock_guard lock(queue.lock);
    return queue.messages.size();
}

// Clears the count together with the list, as update trusts the count before it takes the lock.
// The reset time lets the next message appear without a wait.
void QBY_Character::resetIncomeMessages() {
    auto& queue = incomeQueue();
    std::lock_guard lock(queue.lock);
    queue.messages.clear();
    queue.pending.store(0, std::memory_order_release);
    queue.lastShown = 1.1754943508222875e-38;
}

void QBY_Character::showIncomeHelper(int income, float satisfaction, engine::Point position) {
    if (auto* hud = GameGlobals::shared().interface.get())
        hud->showIncomeDisplay(income, satisfaction, position, layer_.get());
}

// Shows a text with a spinning star beside it, in place of any earlier pair. Both stay where the
// character stood when they were made.
void QBY_Character::showStarMessage(std::string const& text) {
    if (!bEnable_)
        return;
    auto* layer = layer_.get();
    if (!layer)
        return;
    if (speedLabel) {
        speedLabel->stopAllActions();
        layer->removeChild(speedLabel.get(), engine::Cleanup::Yes);
    }
    if (spinningStar) {
        spinningStar->stopAllActions();
        layer->removeChild(spinningStar.get(), engine::Cleanup::Yes);
    }
    auto position = pSprite()->position();
    // Limits how far right the text is placed, for a character near the edge of the screen.
    float x = std::min(position.x, isPad() ? 960.0f : 400.0f);
    float y = position.y + 70;
    int z = getZPos() + 1;
    speedLabel = GraphicEngine::createLabel(text, x, y, layer, float(z), isPad() ? 24 : 14);
    speedLabel->setVisible(true);
    // Text and star run side by side for 2 seconds: the text for 0.1 + 1.4 + 0.5, the star for 0.1
    // + 1.8 + 0.1. The star's scaling ends after 1.8, just as it starts to fade, and its 1080
    // degrees are three full turns.
    speedLabel->runAction(engine::Sequence::actions(engine::FadeIn::actionWithDuration(0.1f),
        engine::DelayTime::actionWithDuration(1.4f), engine::FadeOut::actionWithDuration(0.5f)));
    // The star follows the text, not the label's box, which is as wide as the screen.
    float halfWidth = speedLabel->getTextSize().width / 2;
    spinningStar
        = GraphicEngine::createSprite("Gameplay_Star.png", x + halfWidth + 10, y, layer, float(z));
    spinningStar->setVisible(true);
    spinningStar->runAction(engine::Sequence::actions(engine::FadeIn::actionWithDuration(0.1f),
        engine::DelayTime::actionWithDuration(1.8f), engine::FadeOut::actionWithDuration(0.1f)));
    spinningStar->runAction(
        engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.2f, 1.5f),
            engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
            engine::ScaleTo::actionWithDuration(0.1f, 1.0f),
            engine::DelayTime::actionWithDuration(1.1f),
            engine::ScaleTo::actionWithDuration(0.3f, 0.01f)));
    spinningStar->runAction(engine::RotateBy::actionWithDuration(2.0f, 1080));
}

// --- services ---

void QBY_Character::initServiceQuery() {
    auto* shopNow = shop();
    bool presidentsPet = pMaster() && pMaster()->spCharType_ == 0;
    bool visitor = charType_ == typeCustomer || charType_ == typeSpecial;
    fSatisfaction_ = 0;
    serviceQuery[0] = 0;
    std::size_t next = 1;
    if (visitor)
        fSatisfaction_ += 0.05f;
    int n = 0;
    if (shopNow) {
        for (int type : serviceOrder)
            n += shopNow->getFurnCount(type);
    }
    // A bath (2) brings drying (3) along when the shop offers it; drying is not drawn by itself.
    // The shop pointer is not tested here because append is reached only when n > 0, which needs a
    // shop.
    auto append = [&](int type) {
        serviceQuery[next++] = type;
        fSatisfaction_ += 0.05f;
        if (type == 2 && shopNow->isFurnTypeAvailable(3)) {
            serviceQuery[next++] = 3;
            fSatisfaction_ += 0.05f;
        }
    };
    if (n > 0) {
        double weights[5];
        // Each kind weighs as much as its share of the pieces, so services with more furniture are
        // asked for more often.
        for (int i = 0; i < 5; ++i)
            weights[i] = double(shopNow->getFurnCount(serviceOrder[i])) / double(n);
        // A pet whose owner has special type 0 wants every service on offer, in the fixed order.
        if (presidentsPet) {
            for (int type : serviceOrder) {
                if (shopNow->isFurnTypeAvailable(type))
                    append(type);
            }
        } else {
            auto& random = foundation::Rand48::shared();
            // One to four draws. Each looks only at the kinds after the last one picked, so the
            // services keep the fixed order without repeats, and a late pick leaves little for the
            // next draw. With one hair piece, two baths and one facial the weights are 0.25, 0.5
            // and 0.25: r = 0.6 passes 0.25, stops at 0.75 and picks the bath. Of the rest the
            // facial then has the full share, and a third draw finds a sum of 0 and adds nothing.
            long draws = random.lrand48() % 4 + 1;
            int start = 0;
            for (long draw = 0; draw < draws && start < 5; ++draw) {
                double sum = 0;
                for (int i = start; i < 5; ++i)
                    sum += weights[i];
                double r = random.drand48();
                double total = 0;
                for (int i = start; i < 5 && sum > 0; ++i) {
                    total += weights[i] / sum;
                    // A kind the room lacks is never drawn, even by a draw of exactly 0.
                    if (r <= total && weights[i] > 0) {
                        append(serviceOrder[i]);
                        start = i + 1;
                        break;
                    }
                }
            }
        }
    }
    // Every queue ends at the counter, even in a room without service furniture, so
    // that every pet is paid for and leaves.
    serviceQuery[next] = 1;
    if (visitor)
        fSatisfaction_ += 0.05f;
}

// What the character asks for to the eye. In wildcard mode a real service reads as 11, while the
// sofa (0) and the counter (1) stay themselves.
int QBY_Character::getService() const {
    int service = serviceQuery[0];
    if (bWildcardMode && service != 0 && service != 1)
        return 11;
    return service;
}

// Drops the front request. Shifting stops once the counter's 1 has been copied, so 0, 2, 1 becomes
// 2, 1, 1 and then 1, 1, 1: a queue that has reached the counter stays there however often it is
// advanced.
void QBY_Character::nextService() {
    auto advance = [this] {
        for (int i = 0; i < serviceQuerySize - 1; ++i) {
            serviceQuery[std::size_t(i)] = serviceQuery[std::size_t(i + 1)];
            if (serviceQuery[std::size_t(i)] == 1)
                break;
        }
    };
    advance();
    // Skips a request for the kind of piece the pet is already on. With 4, 2, 3, 1 on a bath, 4 is
    // dropped, then 2, and the pet asks for 3. In wildcard mode this step is put off until
    // setWildcardMode turns the mode off.
    if (auto* target = pTargetFurniture();
        target && target->furnType() == serviceQuery[0] && !bWildcardMode)
        advance();
    // Opens the window for the fast bonus in pressBubble.
    waitFurnStartTime_ = now();
}

// Sends the character to furniture for its front request, if there is a place; otherwise nothing
// changes and the caller may try again. It reads serviceQuery directly, as the wildcard's 11 is no
// kind of furniture.
void QBY_Character::processCommand() {
    auto* shopNow = shop();
    if (!shopNow)
        return;
    int wanted = serviceQuery[0];
    for (int i = 0; i < Shop::furnitureSlots; ++i) {
        auto* piece = shopNow->getFurniture(i);
        if (!piece || piece->furnType() != wanted)
            continue;
        if (wanted == 1 && charType_ == typePet) {
            base::Ref<QBY_Character> master(pMaster());
            // The owner must be in the counter queue before either walks, because goToFurniture
            // takes the place in line from it. When the queue takes no one, both stay where they
            // are. Pet and owner each leave the old piece before they are given the new one, since
            // leaveFurniture clears the target.
            if (master && shopNow->addCustomerToCounter(master.get())) {
                leaveFurniture();
                goToFurniture(piece);
                master->nextService();
                master->leaveFurniture();
                master->goToFurniture(piece);
            }
            return;
        }
        if (piece->curFurnState() == QBY_Furniture::stateFree) {
            leaveFurniture();
            goToFurniture(piece);
            return;
        }
    }
}

// Claims the piece and starts the walk. A free piece becomes taken on departure, not on arrival,
// so that nobody else is sent there meanwhile; staff do not claim it.
void QBY_Character::goToFurniture(QBY_Furniture* furniture) {
    if (!furniture)
        return;
    auto* shopNow = shop();
    float step = isPad() ? 48.0f : 20.0f;
    engine::Point spot;
    if (charType_ == typePet) {
        spot = furniture->getPetPos();
        furniture->activePet = this;
        if (furniture->furnType() == 1 && shopNow)
            spot.y += float(std::max(0, shopNow->getCounterCustomerIndex(pMaster()))) * step;
        if (furniture->curFurnState() == QBY_Furniture::stateFree)
            furniture->setCurFurnState(QBY_Furniture::stateTaken);
    } else if (charType_ == typeStaff) {
        spot = furniture->getStaffPos();
    } else {
        spot = furniture->getCustomerPos();
        if (furniture->furnType() == 1 && shopNow)
            spot.y += float(std::max(0, shopNow->getCounterCustomerIndex(this))) * step;
        if (furniture->curFurnState() == QBY_Furniture::stateFree)
            furniture->setCurFurnState(QBY_Furniture::stateTaken);
    }
    curAIState = stateWalkingToFurniture;
    setPTargetFurniture(furniture);
    goToPoint(spot);
}

// The counts cover those who have arrived, unlike activePet, which is set on departure. Staff rely
// on the counts to know that there is someone to serve.
void QBY_Character::arriveFurniture() {
    auto* piece = pTargetFurniture();
    if (!piece)
        return;
    if (charType_ == typePet)
        piece->nNumOfPet += 1;
    else if (charType_ == typeStaff)
        piece->nNumOfStaff += 1;
    else
        piece->nNumOfCustomer += 1;
    curAIState = stateAtFurniture;
}

// Starts the service time that updateAtFurniture measures; the state tells the pet to take its
// bubble down.
void QBY_Character::serveAtFurniture(QBY_Furniture* furniture) {
    changeAction(SERVING);
    startServingTime = shopTime();
    furniture->setCurFurnState(QBY_Furniture::stateInService);
}

// Starts the use of a piece. The direction makes staff face the work at each kind, and on the sofa
// merely the time is noted. A tap bonus from an earlier service is dropped here.
void QBY_Character::useFurniture(QBY_Furniture* furniture) {
    tapSpeedBonusMult_ = 1;
    int type = furniture->furnType();
    if (charType_ == typeStaff) {
        switch (type) {
        case 0:
            startServingTime = shopTime();
            break;
        case 1:
            changeDirection(UP);
            serveAtFurniture(furniture);
            break;
        case 4:
            changeDirection(RIGHT);
            serveAtFurniture(furniture);
            furniture->showVFX();
            break;
        case 5:
            changeDirection(LEFT);
            serveAtFurniture(furniture);
            furniture->showVFX();
            break;
        case 2:
        case 3:
        case 6:
        case 8:
            changeDirection(DOWN);
            serveAtFurniture(furniture);
            furniture->showVFX();
            break;
        default:
            changeDirection(DOWN);
            changeAction(STAND);
            break;
        }
    } else {
        changeDirection(DOWN);
        // Of the non-staff, visitors sit on the sofa and pets stand beside it.
        bool sits = type == 0 && charType_ != typePet;
        changeAction(sits ? SIT : STAND);
    }
    // From the next frame on updateAtFurniture follows the use instead of starting it.
    bUsingFurniture_ = true;
    if (charType_ == typeStaff) {
        furniture->activeStaff = this;
        char const* sound = nullptr;
        switch (type) {
        case 2:
            sound = "FurnBath";
            break;
        case 3:
            sound = "FurnDying";
            break;
        case 4:
            sound = "FurnHairCut";
            break;
        case 5:
            sound = "FurnFacial";
            break;
        case 6:
            sound = "FurnMassage";
            break;
        case 8:
            sound = "FurnFlea";
            break;
        default:
            break;
        }
        if (sound)
            playSound(sound);
    }
}

// Lets go of the target piece and leaves the character idle, so callers set a new state or target
// afterwards. Without a target just the bubble and the tap count are cleared.
void QBY_Character::leaveFurniture() {
    if (auto* piece = pTargetFurniture()) {
        bUsingFurniture_ = false;
        if (charType_ == typePet) {
            piece->nNumOfPet -= 1;
        } else if (charType_ == typeStaff) {
            piece->nNumOfStaff -= 1;
            if (piece->activeStaff == this)
                piece->activeStaff = nullptr;
        } else {
            piece->nNumOfCustomer -= 1;
        }
        // Someone who turns away before arriving was not counted yet, and the decrement would give
        // -1.
        piece->nNumOfPet = std::max(0, piece->nNumOfPet);
        piece->nNumOfStaff = std::max(0, piece->nNumOfStaff);
        piece->nNumOfCustomer = std::max(0, piece->nNumOfCustomer);
        // The last visitor or pet to go frees the piece. Staff do not, as the pet still has to
        // read the finished state.
        if (charType_ != typeStaff && piece->nNumOfCustomer < 1 && piece->nNumOfPet < 1)
            piece->setCurFurnState(QBY_Furniture::stateFree);
        if (charType_ == typePet)
            piece->activePet = nullptr;
        setPTargetFurniture(nullptr);
        curAIState = stateIdle;
        changeAction(STAND);
        changeDirection(DOWN);
    }
    tapcount_ = 0;
    removeBubble();
}

// Breaks a service off: the piece is not marked as finished, so this adds no fee.
void QBY_Character::stopService() {
    startServingTime = 0;
    if (auto* piece = pTargetFurniture()) {
        piece->removeVFX();
        leaveFurniture();
    }
    tapcount_ = 0;
}

// Rewards quick presses in a row: the count is read before it is raised, so the bonuses go 5, 10,
// 15 until a slow press resets the group.
void QBY_Character::showFastService() {
    auto& globals = GameGlobals::shared();
    globals.customerFastService += 1;
    auto* target = pTargetFurniture();
    auto* pet = target ? dynamic_cast<QBY_Character*>(target->activePet) : nullptr;
    auto group = pet ? pet->comboGroup() : comboGroup();
    auto& combos = ComboTracker::sharedTracker();
    int count = combos.getComboCountForGroup(group);
    int bonus = count == 0 ? 5 : 5 * count + 5;
    combos.addComboCount(1, group);
    auto text = foundation::Bundle::mainBundle().localizedString("FAST_BONUS");
    showStarMessage(foundation::format(foundation::FormatText(text), bonus));
    nTotalFee_ += bonus;
}

// Half of the scaled charge as a reward for tapping: with a ratio of 1, a charge of 15 gives 7.
// Staff collect no fee themselves, so their bonus goes to the pet on the piece, while the text
// appears over the one who was tapped.
void QBY_Character::showSpeedMessage() {
    auto* target = pTargetFurniture();
    if (!target)
        return;
    int bonus = int(fChargeRatio_ * float(target->getCharge()) * 0.5f);
    if (bonus < 1)
        return;
    QBY_Character* credited = this;
    if (charType_ == typeStaff)
        credited = dynamic_cast<QBY_Character*>(target->activePet);
    if (credited)
        credited->nTotalFee_ += bonus;
    auto text = foundation::Bundle::mainBundle().localizedString("SPEED_BONUS");
    showStarMessage(foundation::format(foundation::FormatText(text), bonus));
}

void QBY_Character::showIncomeBonus() {
    if (!bEnable_ || fChargeRatio_ == 1.0f)
        return;
    if (auto* engine = SoundEngine::sharedManager())
        engine->playSoundEffect("token_jangle03.wav");
    auto* target = pTargetFurniture();
    int charge = target ? target->getCharge() : 0;
    // The same whole-coin rule as in pressBubble, repeated because the target may be missing,
    // which counts as a charge of 0.
    int extra = int(fChargeRatio_ * float(charge)) - charge;
    if (extra < 1)
        return;
    fSatisfaction_ += 0.1f;
    auto position = pSprite()->position();
    engine::Point at {std::min(position.x, isPad() ? 990.0f : 430.0f), position.y + 70};
    if (auto* hud = GameGlobals::shared().interface.get())
        hud->showIncomeBonusDisplay(at, getZPos() + 1, layer_.get());
}

// The flag is set first because nextService reads it. On leaving the mode, a request for the kind
// of piece the pet is on is dropped now, which nextService had put off; the bubble is then
// redrawn, as its icon depends on the mode.
void QBY_Character::setWildcardMode(bool on) {
    bWildcardMode = on;
    auto* target = pTargetFurniture();
    if (!on && curAIState == stateWaitingForService && target
        && serviceQuery[0] == target->furnType())
        nextService();
    changeBubble();
}

// Speeds up the service by tapping. A tap more than a second after the last one just starts the
// rhythm and is not counted, though earlier taps keep their worth. Up to level 6 there are 4
// steps: counted taps give 1.25, 1.5, 1.75, 2 and 2.25, the second lights the small flame and the
// fifth the big one with the bonus. Above level 6 there are 2 steps, so 1.5, 2 and 2.5.
void QBY_Character::tap() {
    auto* target = pTargetFurniture();
    if (curAIState != stateAtFurniture || !target || !target->activePet)
        return;
    double time = now();
    if (time - lastTapTime > 1.0) {
        lastTapTime = time;
        return;
    }
    int steps = nLevel <= 6 ? 4 : 2;
    if (tapcount_ == 1)
        showFireStartVFX();
    if (tapcount_ <= steps) {
        tapcount_ += 1;
        tapSpeedBonusMult_ = float(1.0 + double(tapcount_) / double(steps));
    }
    if (tapcount_ == steps + 1) {
        // Moves the count past both tests, so the bonus comes once until leaveFurniture or
        // stopService resets the count.
        tapcount_ += 1;
        showSpeedMessage();
        showFireVFX();
    }
    lastTapTime = time;
}

// --- the flames ---

int QBY_Character::fireZ(float y) {
    double height = engine::DirectorServices::current().winSize().height;
    return int(10.0 * height - 10.0 * (double(y) + 10.0));
}

// Stopping the actions also drops a fade-out under way. Its last step would call a kill operation,
// which acts on whatever effect the member holds by then, and so could remove the new flame. The
// member itself is left for the caller to replace.
void QBY_Character::discardFire(AnimatedSprite* effect) {
    if (!effect)
        return;
    effect->stopAllActions();
    effect->setOpacity(0);
    effect->destroy();
}

base::Ref<AnimatedSprite> QBY_Character::makeFire(
    std::string const& sheet, float x, float y, int tag) {
    auto effect = AnimatedSprite::init(sheet, x, y, layer_.get(), float(fireZ(y)));
    // The effect can be missing, so the update, hide and kill methods each accept a null flame.
    if (!effect)
        return nullptr;
    effect->setTag(tag);
    effect->setVisible(true);
    effect->setOpacity(0);
    effect->setFPS(12);
    GraphicEngine::fadeInAtlasSprite(effect.get(), 0.1f);
    return effect;
}

base::Ref<foundation::Timer> QBY_Character::afterDelay(
    double seconds, void (QBY_Character::*operation)()) {
    // The weak reference keeps a running timer from holding the character alive, and makes it do
    // nothing once the character is gone.
    base::WeakRef<QBY_Character> self(this);
    return foundation::Timer::scheduledTimer(
        seconds,
        [self, operation](foundation::Timer&) {
            if (auto* character = self.get())
                (character->*operation)();
        },
        false);
}

void QBY_Character::showFireStartVFX() {
    discardFire(fireStartVFX_.get());
    auto position = pSprite()->position();
    fireStartVFX_ = makeFire("fs", position.x + 20, position.y, 112);
    playSound("fire");
    // The timer of an earlier flame would otherwise put this one out too soon.
    if (fireStartTimer)
        fireStartTimer->invalidate();
    fireStartTimer = afterDelay(1.5, &QBY_Character::hideFireStartVFX);
}

// The small flame fades as the big one starts. Its own timer may still fire later, which does
// nothing once that flame has been cleared.
void QBY_Character::showFireVFX() {
    hideFireStartVFX();
    discardFire(fireVFX_.get());
    auto position = pSprite()->position();
    fireVFX_ = makeFire("wh", position.x, position.y, 111);
    if (fireTimer)
        fireTimer->invalidate();
    fireTimer = afterDelay(1.5, &QBY_Character::hideFireVFX);
}

// Keeps the flame on the character and in its drawing order; its frames advance with the game's
// delta time.
void QBY_Character::updateFireVFX() {
    if (!fireVFX_)
        return;
    auto position = pSprite()->position();
    fireVFX_->setPosition({position.x + 7, position.y});
    fireVFX_->update(GameGlobals::shared().deltaTime);
    fireVFX_->updateZPos(fireZ(position.y));
}

void QBY_Character::updateFireStartVFX() {
    if (!fireStartVFX_)
        return;
    auto position = pSprite()->position();
    fireStartVFX_->setPosition({position.x + 20, position.y});
    fireStartVFX_->update(GameGlobals::shared().deltaTime);
    fireStartVFX_->updateZPos(fireZ(position.y));
}

namespace {

// Fades the effect out and then calls the kill operation. The callback holds the
// effect, not the character, so a character that goes meanwhile is not kept alive.
void fadeOutThen(
    AnimatedSprite* effect, float time, QBY_Character* character, void (QBY_Character::*kill)()) {
    base::WeakRef<QBY_Character> self(character);
    effect->stopAllActions();
    effect->runAction(engine::Sequence::actions(engine::FadeOut::actionWithDuration(time),
        engine::CallFunc::actionWithTarget(effect, [self, kill] {
            if (auto* owner = self.get())
                (owner->*kill)();
        })));
}

}

// Runs from the timer. The member keeps the effect during the fade and is cleared by the kill
// operation at its end, so updateFireVFX still moves it meanwhile.
void QBY_Character::hideFireVFX() {
    if (fireVFX_)
        fadeOutThen(fireVFX_.get(), 0.25f, this, &QBY_Character::killFireVFX);
}

void QBY_Character::hideFireStartVFX() {
    if (fireStartVFX_)
        fadeOutThen(fireStartVFX_.get(), 0.1f, this, &QBY_Character::killFireStartVFX);
}

void QBY_Character::killFireVFX() {
    if (!fireVFX_)
        return;
    fireVFX_->setVisible(false);
    fireVFX_->destroy();
    fireVFX_ = nullptr;
}

void QBY_Character::killFireStartVFX() {
    if (!fireStartVFX_)
        return;
    fireStartVFX_->setVisible(false);
    fireStartVFX_->destroy();
    fireStartVFX_ = nullptr;
}

// --- staff ---

void QBY_Character::enableStaff(bool enable) {
    bEnable_ = enable;
    pSprite()->setVisible(enable);
    bCanWorkInFurn[1] = enable;
    for (int type : {2, 3, 4, 5, 6, 8})
        bCanWorkInFurn[std::size_t(type)] = staffType_ == 5 ? false : enable;
}

// Kinds run from 0 to 11. Others are ignored here and read as false in getCanWorkInFurniture.
void QBY_Character::setCanWorkInFurniture(int type, bool can) {
    if (type >= 0 && type < 12)
        bCanWorkInFurn[std::size_t(type)] = can;
}

bool QBY_Character::getCanWorkInFurniture(int type) const {
    return type >= 0 && type < 12 && bCanWorkInFurn[std::size_t(type)];
}

// Each level adds 20 percent to the base speeds: level 1 gives a factor of 1, level 3 gives 1.4,
// level 6 gives 2.
void QBY_Character::setLevel(int level) {
    nLevel = level;
    double factor = 1 + double(level - 1) * 0.2;
    // Has to stay above the lookup below, which replaces the factor for walking alone. The base
    // counts as at least 1, so 0.8 at level 3 still gives 1.4.
    fServingSpeed_ = float(double(std::max(1.0f, fOriginalServingSpeed)) * factor);
    // A "speed" listed for this level replaces the formula; a missing entry, list or value keeps
    // it.
    if (auto entry = characterEntry(mCharFileName_)) {
        if (auto* levels = entry->objectForKey("levels").dictionary()) {
            if (auto* data = levels->objectForKey(std::to_string(level)).dictionary()) {
                if (auto const* speed = data->find("speed"))
                    factor = speed->floatValue();
            }
        }
    }
    fWalkSpeed_ = float(double(fOriginalWalkSpeed) * factor);
    // Movement and frame rate grow by the same factor, so the steps keep pace with the ground
    // covered: on the phone a walk speed of 1.5 gives 210 and 21.
    setWalkSpeed(fWalkSpeed_ * (isPad() ? 298.0f : 140.0f));
    setFPS(fWalkSpeed_ * (isPad() ? 7.0f : 14.0f));
}

}
