/*
 * Drives single salon characters through walking, service queues, patience, emotions, income
 * messages, tap bonuses and flame effects, and checks the values, HUD calls and scene nodes that
 * result. Two clocks matter: shopTime in GameGlobals decides when patience and services run out,
 * while the wall clock moved by wait() times taps, answers and income messages. Animations move on
 * only through frames(). The fixtures build on each other: the base one creates characters, the
 * service one adds a pet at a hair station, and the tap one puts a staff member to work on that
 * pet. Tests that need a furnished room call load() before creating a pet, because a pet's queue
 * is filled from the room at creation.
 */
#include "SalonDay.hpp"

#include <game/interface/CCIncomeDisplay.hpp>

#include <engine/ActionManager.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Label.hpp>
#include <game/interface/AnimatedSprite.hpp>
#include <game/salon/ComboTracker.hpp>
#include <game/shell/GameGlobals.hpp>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using game::CharacterSprite;
using game::GameGlobals;
using game::QBY_Character;
using game::QBY_Furniture;

// Leaves load() to each test instead of calling it in SetUp(), because some tests need a salon
// without furniture or build their own small room.
class QBY_CharacterTest : public test::SalonDayTest {
protected:
    // Copies the queue up to and including the first 1, the counter, which ends each visit. If no
    // 1 is found, the result holds all serviceQuerySize slots, so a caller that relies on the
    // ending has to check that the last element is 1.
    std::vector<int> queueOf(QBY_Character const& character) {
        std::vector<int> queue;
        for (int i = 0; i < QBY_Character::serviceQuerySize; ++i) {
            queue.push_back(character.serviceAt(i));
            if (queue.back() == 1)
                break;
        }
        return queue;
    }

    // The fixed spot (200, 200) is part of what later tests expect: a first bubble at (200, 250)
    // and an emotion at (215, 240) are both worked out from it.
    base::Ref<QBY_Character> pet() {
        return QBY_Character::createCharacter(
            "DOG001", 200, 200, layer.get(), QBY_Character::typePet);
    }

    base::Ref<QBY_Character> customer(float x = 200, float y = 200) {
        return QBY_Character::createCharacter(
            "CUS001", x, y, layer.get(), QBY_Character::typeCustomer);
    }

    // Returns the first match in slot order, so with two baths in the room it gives the one in the
    // lower slot. The result is null when the room has no such piece, and callers assert on it
    // before use.
    QBY_Furniture* pieceOfType(int type) const {
        for (int i = 0; i < game::Shop::furnitureSlots; ++i) {
            auto* piece = shop->getFurniture(i);
            if (piece && piece->furnType() == type)
                return piece;
        }
        return nullptr;
    }

    // Whether the node is still on the salon layer (an effect through its batch node).
    bool onLayer(engine::SceneNode const* node) const {
        return node && node->parent() == layer.get();
    }
    // An effect that has lost its manager counts as gone, so this gives false for it and never
    // follows a null manager.
    bool onLayer(game::AnimatedSprite const* effect) const {
        return effect && effect->manager() && onLayer(effect->manager());
    }

    // Moves the wall clock (the time of taps, answers and income messages).
    void wait(double seconds) { clock->advance(seconds); }
};

TEST_F(QBY_CharacterTest, FrameNames) {
    struct Case {
        int type, action, direction, frame;
        char const* name;
    };
    // The name is the prefix, a three-digit sheet, a direction letter and a three-digit frame:
    // walking left at frame 7 gives K, 001, c and 007. Sitting depends on the type, as types 0 and
    // 3 use sheet 004 while type 1 falls back to 002e. The unknown action 9 falls back to the name
    // used for standing and facing down.
    Case const cases[] = {
        {0, CharacterSprite::STAND, CharacterSprite::DOWN, 0, "K002e000.png"},
        {0, CharacterSprite::STAND, CharacterSprite::UP, 0, "K001a000.png"},
        {0, CharacterSprite::WALK, CharacterSprite::LEFT, 7, "K001c007.png"},
        {0, CharacterSprite::SIT, CharacterSprite::RIGHT, 0, "K004e000.png"},
        {3, CharacterSprite::SIT, CharacterSprite::UP, 0, "K004e000.png"},
        {1, CharacterSprite::SIT, CharacterSprite::UP, 0, "K002e000.png"},
        {2, CharacterSprite::SERVING, CharacterSprite::RIGHT, 1, "K003c001.png"},
        {1, CharacterSprite::SERVING, CharacterSprite::RIGHT, 0, "K002e000.png"},
        {0, 9, CharacterSprite::UP, 0, "K002e000.png"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(QBY_Character::getPicName("K", c.type, c.action, c.direction, c.frame), c.name);
}

TEST_F(QBY_CharacterTest, LongWalkPathsAreNeverCut) {
    auto character = pet();
    // More points than the hundred a fixed path would hold, from both ends.
    for (int i = 0; i < 120; ++i)
        character->addWalkPath({float(i), 0});
    // Each insert goes in front of the one before it, so -30 ends up first. Index i then holds i -
    // 30: index 0 is -30, index 30 is the 0 added first, and index 149 is 119.
    for (int i = 1; i <= 30; ++i)
        character->insertWalkPath({float(-i), 0});
    ASSERT_EQ(character->walkPathLength(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(character->walkPathPoint(i), (engine::Point {float(i - 30), 0})) << i;
    character->cleanWalkPath();
    EXPECT_EQ(character->walkPathLength(), 0);
}

TEST_F(QBY_CharacterTest, WalksItsPathPointByPointAndStands) {
    load();
    auto character = pet();
    character->setWalkSpeed(600);
    std::vector<engine::Point> points {{210, 200}, {210, 230}, {250, 230}};
    for (auto point : points)
        character->addWalkPath(point);
    std::vector<engine::Point> reached;
    // A path that gets shorter during update() means a point was reached. The position is read
    // before the next frame can move the sprite on, so it has to equal that point exactly. The
    // limit of 120 passes keeps a character that never arrives from hanging the test.
    for (int i = 0; i < 120 && character->walkPathLength() > 0; ++i) {
        auto before = character->walkPathLength();
        character->update();
        if (character->walkPathLength() < before)
            reached.push_back(character->pSprite()->position());
        frames(1);
    }
    EXPECT_EQ(reached, points);
    EXPECT_EQ(character->getAction(), CharacterSprite::STAND);
    EXPECT_TRUE(character->isReachDest());
}

TEST_F(QBY_CharacterTest, ReachesItsDestinationOnlyStandingOnIt) {
    auto character = pet();
    EXPECT_TRUE(character->isReachDest());
    character->addWalkPath({210, 200});
    EXPECT_FALSE(character->isReachDest());
    // With a path search pending, an empty path doesn't mean arrival, because the points may still
    // be on their way.
    character->setBWaitingPathFind(true);
    character->cleanWalkPath();
    EXPECT_FALSE(character->isReachDest());
    character->setBWaitingPathFind(false);
    // Now the path is empty and no search is pending, so only the sprite's own position is left to
    // decide. Half a point off is enough to say no.
    character->pSprite()->setPosition({200.5f, 200});
    EXPECT_FALSE(character->isReachDest());
}

TEST_F(QBY_CharacterTest, QueuesFollowTheRoomInFixedOrder) {
    load();
    // The room: two baths, one dryer, one hair station.
    std::set<std::vector<int>> seen;
    // Queues are drawn at random, so many pets are made and the set drops the repeats. The final
    // comparison fails on a queue outside the three and also if one of the three never turns up.
    // In all three, 4 comes before 2, and 3 directly follows 2.
    for (int i = 0; i < 200; ++i) {
        auto queue = queueOf(*pet());
        seen.insert(queue);
        ASSERT_EQ(queue.front(), 0);
        ASSERT_EQ(queue.back(), 1);
    }
    EXPECT_EQ(seen, (std::set<std::vector<int>> {{0, 4, 1}, {0, 2, 3, 1}, {0, 4, 2, 3, 1}}));
}

TEST_F(QBY_CharacterTest, PresidentsPetTakesEveryServiceOfTheRoom) {
    load();
    auto president
        = QBY_Character::createCharacter("PREZ", 200, 200, layer.get(), QBY_Character::typeSpecial);
    president->setSpCharType(0);
    auto dog = pet();
    dog->setPMaster(president.get());
    // The queue was already filled when the pet was created, before it had a master. It has to be
    // drawn again after setPMaster() for the president's rule to take effect.
    dog->initServiceQuery();
    EXPECT_EQ(queueOf(*dog), (std::vector<int> {0, 4, 2, 3, 1}));
    // Three services lie between the opening 0 and the closing 1, at 0.05 each: 3 x 0.05 = 0.15.
    EXPECT_NEAR(dog->fSatisfaction(), 0.15f, 1e-6);
    // A customer's visit is worth 0.05 more at each end.
    EXPECT_NEAR(
        president->fSatisfaction() - 0.1f, 0.05f * float(queueOf(*president).size() - 2), 1e-6);
}

TEST_F(QBY_CharacterTest, RoomWithoutServiceFurnitureStillSendsPetsToTheCounter) {
    shop->addFurniture("sofa", 1, 220, 200, 0);
    shop->addFurniture("counter", 1, 60, 20, 4);
    // The counts have to be brought up to date before pet() runs, since the new pet's queue
    // depends on which services the room offers. Here it offers none, so only the sofa and the
    // counter remain.
    shop->updateFurnCount();
    auto dog = pet();
    EXPECT_EQ(queueOf(*dog), (std::vector<int> {0, 1}));
    dog->nextService();
    EXPECT_EQ(dog->getService(), 1);
}

TEST_F(QBY_CharacterTest, NextServiceSkipsTheServiceJustHadUnlessWildcard) {
    load();
    auto* bath = shop->getFurniture(11);
    ASSERT_EQ(bath->furnType(), 2);
    auto president
        = QBY_Character::createCharacter("PREZ", 200, 200, layer.get(), QBY_Character::typeSpecial);
    president->setSpCharType(0);
    // The president's pet gives a known queue of 0, 4, 2, 3, 1 in place of a random one. The first
    // nextService() brings 4 to the front. The second would bring 2, but the target piece is
    // itself of type 2, so a normal pet moves on to 3 while a wildcard pet keeps 2.
    for (bool wildcard : {false, true}) {
        auto dog = pet();
        dog->setPMaster(president.get());
        dog->initServiceQuery();
        dog->setWildcardMode(wildcard);
        // Hair, then the bath, standing at a bath: a bath is not asked for again.
        dog->setPTargetFurniture(bath);
        dog->nextService();
        EXPECT_EQ(dog->serviceAt(0), 4);
        dog->nextService();
        EXPECT_EQ(dog->serviceAt(0), wildcard ? 2 : 3) << wildcard;
        dog->setPTargetFurniture(nullptr);
    }
}

TEST_F(QBY_CharacterTest, WildcardModeAsksForAnyServiceButNotSofaOrCounter) {
    load();
    auto dog = pet();
    dog->setWildcardMode(true);
    EXPECT_EQ(dog->getService(), 0);
    dog->nextService();
    // The queue keeps the real service number, and only getService() replaces it with 11. The
    // opening 0 and the closing 1 are reported unchanged, so code that needs the actual service
    // has to read serviceAt(0).
    EXPECT_EQ(dog->getService(), dog->serviceAt(0) == 1 ? 1 : 11);
}

TEST_F(QBY_CharacterTest, StaffLevelSetsServingAndWalkingSpeed) {
    load();
    auto* staff = shop->getStaff(0);
    ASSERT_NE(staff, nullptr);
    staff->setLevel(3);
    EXPECT_FLOAT_EQ(staff->fServingSpeed(), 1.4f);
    EXPECT_FLOAT_EQ(staff->fWalkSpeed(), 1.4f);
    // The walking speed in points scales with the level's factor: 140 x 1.4 = 196.
    EXPECT_EQ(staff->walkSpeed(), 196);
    staff->finishNow();
    // The service is ended by moving its start far into the past, so that the time elapsed since
    // then exceeds the serving time whatever shopTime is.
    EXPECT_LT(staff->servingStartTime(), -2e9f);
    staff->restoreSpeedSettings();
    EXPECT_EQ(staff->getLevel(), 3);
}

TEST_F(QBY_CharacterTest, CounterClerkWorksOnlyAtTheCounter) {
    load();
    auto* clerk = shop->getStaff(5);
    clerk->enableStaff(true);
    auto* groomer = shop->getStaff(0);
    // Type 1 is the counter, the one piece the clerk accepts. The groomer accepts the whole list,
    // counter included, but still refuses 0 and 12 below.
    for (int type : {1, 2, 3, 4, 5, 6, 8}) {
        EXPECT_EQ(clerk->getCanWorkInFurniture(type), type == 1) << type;
        EXPECT_TRUE(groomer->getCanWorkInFurniture(type)) << type;
    }
    EXPECT_FALSE(groomer->getCanWorkInFurniture(0));
    EXPECT_FALSE(groomer->getCanWorkInFurniture(12));
}

}

namespace {

// --- patience ---

class PatienceTest : public QBY_CharacterTest { };

TEST_F(PatienceTest, CustomerAtTheDoorHurriesThenLeavesAngryWithoutCountingAsLeft) {
    load();
    struct Case {
        float timeOutSpeed, punishment;
    };
    // A door wait lasts 10 times the time-out speed, and the hurry starts at 70 percent of that.
    // The first guest hurries at 7 and leaves at 10; the second hurries at 14 and leaves at 20.
    // Each limit is tested 0.05 before it and exactly on it, so reaching the limit already counts.
    for (auto c : {Case {1, 1}, Case {2, 0.5f}}) {
        auto& globals = GameGlobals::shared();
        // The wait is measured from the shopTime at which it begins, so the clock goes back to 0
        // before the guest is made. The HUD's list is cleared for the same reason, as it would
        // otherwise still hold the first guest's loss.
        globals.shopTime = 0;
        hud->satisfactionChanges.clear();
        auto guest = customer();
        guest->setFTimeOutSpeed(c.timeOutSpeed);
        guest->setFSatisfactionPunishmentRatio(c.punishment);
        guest->changeAIState(QBY_Character::stateWaitingAtDoor);
        guest->showBubble();
        ASSERT_EQ(guest->bubbleName(), "qrn_ip_icon_sofa_normal.png");
        float limit = 10 * c.timeOutSpeed;
        float worth = guest->fSatisfaction();

        globals.shopTime = 0.7f * limit - 0.05f;
        guest->updateBubbleState();
        EXPECT_EQ(guest->curSatisfactionState(), 0);
        globals.shopTime = 0.7f * limit;
        guest->updateBubbleState();
        EXPECT_EQ(guest->curSatisfactionState(), 1);
        EXPECT_EQ(guest->bubbleName(), "qrn_ip_icon_sofa_hurry.png");
        EXPECT_NEAR(guest->fSatisfaction(), worth - 0.1f, 1e-6);
        // Waiting for a seat is not a hurried service.
        EXPECT_EQ(globals.customerHurryCount, 0);

        globals.shopTime = limit - 0.05f;
        guest->updateBubbleState();
        EXPECT_EQ(guest->getAIState(), QBY_Character::stateWaitingAtDoor);
        globals.shopTime = limit;
        guest->updateBubbleState();
        EXPECT_EQ(guest->getAIState(), QBY_Character::stateLeaving) << c.timeOutSpeed;
        ASSERT_EQ(hud->satisfactionChanges.size(), 1u);
        // The punishment ratio scales the loss: 0.48 for the first guest and 0.24 for the second.
        EXPECT_FLOAT_EQ(hud->satisfactionChanges[0], -0.48f * c.punishment);
        // A guest who leaves from the door was never seated, so neither the leave counters nor the
        // angry counter move. The test for a waiting pet below shows the case where all three do.
        EXPECT_EQ(globals.customerLeaveToday, 0);
        EXPECT_EQ(globals.customerLeaveOverall, 0);
        EXPECT_EQ(globals.customerAngryCount, 0);
        ASSERT_NE(guest->pEmotion(), nullptr);
        EXPECT_EQ(globals.customerHappyCount, 0);
    }
}

TEST_F(PatienceTest, PetWaitingForAServiceCountsTheHurryAndItsOwnerLeavesAngry) {
    load();
    auto* hair = pieceOfType(4);
    ASSERT_NE(hair, nullptr);
    // At a piece of furniture the patience comes from the piece itself, not from the fixed 10 used
    // at the door.
    float limit = hair->timeOutForWaiting();
    ASSERT_GT(limit, 0);
    struct Case {
        int spCharType;
        // The achievements complete so far.
        std::set<int> achieved;
    };
    // Achievements add up over the loop because the same player goes through all the cases. Type 0
    // earns 34, and type 1 then adds 31 to it, so the order of the cases matters.
    Case const cases[] = {
        {-1, {}},
        {0, {34}},
        {1, {31, 34}},
    };
    int left = 0;
    for (auto const& c : cases) {
        auto& globals = GameGlobals::shared();
        globals.shopTime = 100;
        services.events.clear();
        auto owner = customer(150, 150);
        owner->setSpCharType(c.spCharType);
        auto dog = pet();
        // Pet and owner are linked both ways. The pet is the one that runs out of patience, and
        // its owner has to leave with it and show the anger.
        dog->setPMaster(owner.get());
        owner->setPPet(dog.get());
        dog->initServiceQuery();
        dog->nextService();
        dog->goToFurniture(hair);
        dog->changeAIState(QBY_Character::stateWaitingForService);
        dog->showBubble();
        ASSERT_TRUE(dog->bShowBubble());
        // The shop-wide counters are not reset between cases, so the hurry is checked against the
        // value before this pet, and the leave counters against the running total in left.
        int hurried = globals.customerHurryCount;

        globals.shopTime = 100 + 0.7f * limit;
        dog->updateBubbleState();
        EXPECT_EQ(dog->curSatisfactionState(), 1);
        EXPECT_EQ(globals.customerHurryCount, hurried + 1);
        EXPECT_NE(dog->bubbleName().find("_hurry.png"), std::string::npos) << dog->bubbleName();

        globals.shopTime = 100 + limit;
        dog->updateBubbleState();
        ++left;
        EXPECT_EQ(dog->getAIState(), QBY_Character::stateLeaving);
        EXPECT_EQ(owner->getAIState(), QBY_Character::stateLeaving);
        EXPECT_EQ(globals.customerLeaveToday, left);
        EXPECT_EQ(globals.customerLeaveOverall, left);
        EXPECT_EQ(globals.customerAngryCount, left);
        // The owner shows the anger.
        EXPECT_NE(owner->pEmotion(), nullptr);
        EXPECT_EQ(dog->pEmotion(), nullptr);
        EXPECT_TRUE(services.events.empty()) << c.spCharType;
        EXPECT_EQ(achievedNumbers(), c.achieved) << c.spCharType;
        // A pet that leaves has to give up its piece, or the station would stay taken by a pet
        // that is gone.
        EXPECT_EQ(hair->activePet, nullptr);
    }
}

TEST_F(PatienceTest, ResetWaitingTimeCalmsAHurriedCustomer) {
    load();
    auto& globals = GameGlobals::shared();
    globals.shopTime = 0;
    auto guest = customer();
    guest->changeAIState(QBY_Character::stateWaitingAtDoor);
    guest->showBubble();
    globals.shopTime = 8;
    guest->updateBubbleState();
    ASSERT_EQ(guest->curSatisfactionState(), 1);
    guest->resetWaitingTime();
    EXPECT_EQ(guest->curSatisfactionState(), 0);
    EXPECT_EQ(guest->bubbleName(), "qrn_ip_icon_sofa_normal.png");
    EXPECT_EQ(guest->startWaitingTime(), 8);
    // The patience counts again from the reset.
    globals.shopTime = 14.9f;
    // Only 6.9 has passed since the reset at 8, just short of the 7 at which a hurry begins.
    // Counted from the original start, 14.9 would be past the limit of 10 and the guest would have
    // left.
    guest->updateBubbleState();
    EXPECT_EQ(guest->curSatisfactionState(), 0);
}

// A bubble stands above its character from the moment it first shows: a pet seated with its
// owner asks for its first service without moving, so nothing else would place it.
TEST_F(PatienceTest, AFirstBubbleStandsAboveItsCharacter) {
    load();
    auto* hair = pieceOfType(4);
    ASSERT_NE(hair, nullptr);
    auto guest = customer(150, 120);
    guest->changeAIState(QBY_Character::stateWaitingAtDoor);
    auto dog = pet();
    dog->setPMaster(guest.get());
    guest->setPPet(dog.get());
    dog->initServiceQuery();
    dog->nextService();
    dog->goToFurniture(hair);
    dog->changeAIState(QBY_Character::stateWaitingForService);
    struct Case {
        QBY_Character* who;
        engine::Point spot;
    };
    // The height depends on the kind of character: the customer's bubble sits 80 above its
    // position (120 to 200), the pet's 50 above (200 to 250).
    for (auto c : {Case {guest.get(), {150, 200}}, Case {dog.get(), {200, 250}}}) {
        ASSERT_FALSE(c.who->bShowBubble());
        c.who->showBubble();
        ASSERT_NE(c.who->pBubble(), nullptr);
        EXPECT_EQ(c.who->pBubble()->position(), c.spot) << c.who->bubbleName();
        // The hurried bubble that replaces it stands there too.
        GameGlobals::shared().shopTime += 1000;
        // Although 1000 is far beyond the whole patience, a single update goes only as far as the
        // hurry. Leaving would take another update, which is why the replaced bubble can still be
        // examined here.
        c.who->updateBubbleState();
        ASSERT_EQ(c.who->curSatisfactionState(), 1);
        EXPECT_EQ(c.who->pBubble()->position(), c.spot) << c.who->bubbleName();
    }
}

TEST_F(PatienceTest, NoBubbleNoImpatience) {
    load();
    auto& globals = GameGlobals::shared();
    auto guest = customer();
    guest->changeAIState(QBY_Character::stateWaitingAtDoor);
    // The door limit is 10, so this wait is a hundred times too long. Patience is judged only
    // while a bubble is showing, so the guest stays calm and stays put.
    globals.shopTime = 1000;
    guest->updateBubbleState();
    EXPECT_EQ(guest->curSatisfactionState(), 0);
    EXPECT_EQ(guest->getAIState(), QBY_Character::stateWaitingAtDoor);
}

// --- emotions ---

TEST_F(QBY_CharacterTest, EmotionsShowAboveTheCharacterAndHideWhenDone) {
    load();
    auto guest = customer(100, 120);
    auto dog = pet();
    guest->showEmotion(0);
    EXPECT_EQ(GameGlobals::shared().customerHappyCount, 1);
    auto* happy = guest->pEmotion();
    ASSERT_NE(happy, nullptr);
    EXPECT_EQ(happy->opacity(), 255);
    EXPECT_EQ(happy->fps(), 8);
    EXPECT_EQ(happy->scale(), 0);
    // The offset is 15 to the right and 70 up for a customer. For the pet below it is 15 and 40,
    // from (200, 200) to (215, 240).
    EXPECT_EQ(happy->position(), (engine::Point {115, 190}));
    EXPECT_TRUE(onLayer(happy));
    EXPECT_EQ(happy->getZPos(), guest->getZPos() + 1);
    dog->showEmotion(1);
    // The pet's emotion 1 leaves the count at the 1 that the customer's emotion 0 gave it.
    EXPECT_EQ(GameGlobals::shared().customerHappyCount, 1);
    ASSERT_NE(dog->pEmotion(), nullptr);
    EXPECT_EQ(dog->pEmotion()->position(), (engine::Point {215, 240}));

    // It grows, stays and shrinks (1.9 s), following its character, then hides.
    guest->pSprite()->setPosition({130, 120});
    // The emotion doesn't follow by itself. It has to be placed again by updateEmotionPosition()
    // each frame, which is what moves it from x 115 to 145 once the guest stands at 130.
    for (int i = 0; i < 30; ++i) {
        frames(1);
        guest->updateEmotionPosition();
    }
    EXPECT_EQ(happy->scale(), 1.0f);
    EXPECT_EQ(happy->position(), (engine::Point {145, 190}));
    for (int i = 0; i < 90 && happy->visible(); ++i) {
        frames(1);
        guest->updateEmotionPosition();
    }
    EXPECT_FALSE(happy->visible());

    // Another value shows nothing and takes the old emotion away.
    base::Ref<game::AnimatedSprite> old(dog->pEmotion());
    // The extra reference keeps the sprite alive after the character drops it, so that its removal
    // from the layer can still be checked.
    dog->showEmotion(2);
    EXPECT_EQ(dog->pEmotion(), nullptr);
    EXPECT_FALSE(onLayer(old.get()));
}

// --- income messages ---

TEST_F(QBY_CharacterTest, TwoPaymentsInOneFrameShowOneSecondApartWhereEachPaid) {
    load();
    auto first = customer(100, 60);
    auto second = customer(300, 150);
    first->showIncome(30, 0.2f);
    second->showIncome(45, 0.1f);
    // The waiting list belongs to the class, not to one character. That is why messages from two
    // characters queue behind each other and why either one's update() can show the next.
    EXPECT_EQ(QBY_Character::pendingIncomeMessages(), 2u);
    // Where they stood when they paid counts, not where they are now.
    first->pSprite()->setPosition({10, 10});
    second->pSprite()->setPosition({20, 20});

    // Whichever character updates first shows the oldest message.
    second->update();
    first->update();
    EXPECT_EQ(hud->incomeShown, (std::vector<int> {30}));
    // Exactly one second is not yet enough, as the gap has to be longer than that. The further
    // 0.01 lets the second message through.
    wait(1.0);
    first->update();
    second->update();
    EXPECT_EQ(hud->incomeShown.size(), 1u);
    wait(0.01);
    first->update();
    second->update();
    EXPECT_EQ(hud->incomeShown, (std::vector<int> {30, 45}));
    EXPECT_EQ(hud->incomeShownAt,
        (std::vector<engine::Point> {engine::Point {100, 60}, engine::Point {300, 150}}));
    EXPECT_EQ(QBY_Character::pendingIncomeMessages(), 0u);
    // The markers float on the salon layer, 70 points above where each paid.
    std::vector<game::CCIncomeDisplay*> markers;
    for (auto const& child : layer->children()) {
        if (auto* marker = dynamic_cast<game::CCIncomeDisplay*>(child.get()))
            markers.push_back(marker);
    }
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->zOrder(), 30000);
    EXPECT_EQ(markers[0]->position(), (engine::Point {100, 130}));
    EXPECT_EQ(markers[1]->position(), (engine::Point {300, 220}));
    // The income is written as a whole number and the satisfaction with two decimals, so 0.1
    // becomes 0.10.
    EXPECT_EQ(markers[1]->incomeMsgLabel()->getText(), "45");
    EXPECT_EQ(markers[1]->satMsgLabel()->getText(), "0.10");
}

// --- star messages ---

TEST_F(QBY_CharacterTest, StarMessageShowsTextAndAStarBesideItThenFades) {
    load();
    auto guest = customer(450, 100);
    guest->showStarMessage("Fast service! +$5");
    auto* label = guest->speedLabelNode();
    auto* star = guest->spinningStarNode();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(onLayer(label));
    EXPECT_TRUE(onLayer(star));
    // Kept on the screen: x at most 400.
    EXPECT_EQ(label->position(), (engine::Point {400, 170}));
    EXPECT_EQ(label->zOrder(), guest->getZPos() + 1);
    EXPECT_EQ(star->zOrder(), guest->getZPos() + 1);
    EXPECT_EQ(star->position().y, 170);
    // The star follows the text: a longer text pushes it further right, and it never
    // lands half a screen away.
    float shortGap = star->position().x - 410;
    EXPECT_GT(shortGap, 20);
    EXPECT_LT(shortGap, 120);

    // Holding the old label keeps it valid after the new message replaces it, so the test can see
    // that it has left the layer.
    base::Ref<engine::Label> oldLabel(label);
    guest->showStarMessage("Fast service! +$5 and a much longer text");
    EXPECT_FALSE(onLayer(oldLabel.get()));
    EXPECT_GT(guest->spinningStarNode()->position().x - 410, shortGap + 40);

    // Both fade out and stay until the next message.
    frames(150);
    // Fading out changes only the opacity. Label and star stay on the layer as the character's
    // current nodes, and the next showStarMessage() takes them away.
    EXPECT_EQ(guest->speedLabelNode()->opacity(), 0);
    EXPECT_EQ(guest->spinningStarNode()->opacity(), 0);
    EXPECT_TRUE(onLayer(guest->speedLabelNode()));

    // A staff member not hired shows none.
    auto* staff = shop->getStaff(1);
    staff->enableStaff(false);
    staff->showStarMessage("Speedy work! +$3");
    EXPECT_EQ(staff->speedLabelNode(), nullptr);
}

// --- pausing ---

TEST_F(QBY_CharacterTest, PauseHoldsTheBubbleAndTheEmotionUntilResumed) {
    load();
    auto guest = customer();
    guest->changeAIState(QBY_Character::stateWaitingAtDoor);
    guest->showBubble();
    guest->showEmotion(0);
    // A few frames get both animations under way. Pausing at the very start would not show whether
    // a half-grown scale is held and then carried on.
    frames(3);
    auto* bubble = guest->pBubble();
    auto* emotion = guest->pEmotion();
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(emotion, nullptr);
    guest->pause();
    float bubbleScale = bubble->scale();
    float emotionScale = emotion->scale();
    frames(10);
    EXPECT_EQ(bubble->scale(), bubbleScale);
    EXPECT_EQ(emotion->scale(), emotionScale);
    guest->resume();
    frames(3);
    EXPECT_NE(bubble->scale(), bubbleScale);
    EXPECT_NE(emotion->scale(), emotionScale);
}

TEST_F(QBY_CharacterTest, PauseWithoutBubbleOrEmotionPausesTheBody) {
    auto guest = customer();
    // Without a pause, ten frames of this move would carry the sprite about 10 points, so an x
    // still at 200 shows that the body's own action was stopped.
    guest->pSprite()->runAction(engine::MoveBy::actionWithDuration(1, {60, 0}));
    guest->pause();
    frames(10);
    EXPECT_EQ(guest->pSprite()->position().x, 200);
    guest->resume();
    frames(10);
    EXPECT_GT(guest->pSprite()->position().x, 200);
}

// --- services: answers, streaks and bonuses ---

class ServiceBonusTest : public QBY_CharacterTest {
protected:
    void SetUp() override {
        QBY_CharacterTest::SetUp();
        load();
        hair = pieceOfType(4);
        ASSERT_NE(hair, nullptr);
        // A charge of at least 2 keeps the derived bonuses from vanishing: half of it, cut to a
        // whole number, is still 1, and a charge ratio of 1.5 still yields an extra of 1.
        ASSERT_GE(hair->getCharge(), 2);
        dog = pet();
        dog->goToFurniture(hair);
    }

    // The pet's next request comes up; after `after` seconds the player answers it.
    void answerAfter(double after) {
        // The request time is taken when the bubble comes up, so the wait has to lie between
        // showBubble() and pressBubble(). Pressing also hides the bubble, so each answer needs a
        // new request first.
        dog->nextService();
        dog->changeAIState(QBY_Character::stateWaitingForService);
        dog->showBubble();
        ASSERT_TRUE(dog->bShowBubble());
        wait(after);
        dog->pressBubble();
    }

    QBY_Furniture* hair {nullptr};
    base::Ref<QBY_Character> dog;
};

TEST_F(ServiceBonusTest, QuickAnswersBuildAStreakThatASlowAnswerEnds) {
    auto& globals = GameGlobals::shared();
    struct Step {
        double after;
        int bonus;
    };
    // Answered within 1.5 s of the request: 5, 10, 15 ...; at 1.5 s or later, no
    // bonus, and the streak starts again.
    Step const steps[] = {{1.0, 5}, {0.2, 10}, {1.49, 15}, {1.5, 0}, {0.1, 5}, {3.0, 0}, {0, 5}};
    int fee = 0;
    int fast = 0;
    int served = 0;
    // The fee adds up to 5, 15, 30, 30, 35, 35 and 40. Five of the seven answers are fast, but all
    // seven count as served.
    for (auto const& step : steps) {
        answerAfter(step.after);
        fee += step.bonus;
        fast += step.bonus > 0;
        ++served;
        EXPECT_EQ(dog->nTotalFee(), fee) << step.after;
        EXPECT_FALSE(dog->bShowBubble());
        if (step.bonus > 0) {
            EXPECT_EQ(
                dog->speedLabelNode()->getText(), "Fast service! +$" + std::to_string(step.bonus));
        }
    }
    EXPECT_EQ(globals.customerFastService, fast);
    EXPECT_EQ(globals.customerService, served);
    // The slow answer at 3.0 ended the streak, and the last quick one started it again, so the
    // count is 1 and not 5.
    EXPECT_EQ(game::ComboTracker::sharedTracker().getComboCountForGroup(dog->comboGroup()), 1);
}

TEST_F(ServiceBonusTest, AnswerWithoutABubbleDoesNothing) {
    dog->nextService();
    dog->pressBubble();
    EXPECT_EQ(dog->nTotalFee(), 0);
    EXPECT_EQ(GameGlobals::shared().customerService, 0);
}

TEST_F(ServiceBonusTest, IncomePowerUpGivesTheIncomeBonusInsteadOfTheFastOne) {
    dog->setFChargeRatio(1.5f);
    float worth = dog->fSatisfaction();
    answerAfter(0.2);
    // An answer after 0.2 s would normally earn 5. With a charge ratio above 1 that bonus is left
    // out, and neither the fee nor the fast counter moves; the gain is 0.1 of satisfaction and a
    // marker on the layer.
    EXPECT_EQ(dog->nTotalFee(), 0);
    EXPECT_EQ(GameGlobals::shared().customerFastService, 0);
    EXPECT_NEAR(dog->fSatisfaction(), worth + 0.1f, 1e-6);
    ASSERT_EQ(hud->bonusShown.size(), 1u);
    auto position = dog->pSprite()->position();
    EXPECT_EQ(hud->bonusShown[0].at, (engine::Point {position.x, position.y + 70}));
    EXPECT_EQ(hud->bonusShown[0].z, dog->getZPos() + 1);
    EXPECT_EQ(hud->bonusShown[0].layer, layer.get());
    int markers = 0;
    for (auto const& child : layer->children()) {
        if (dynamic_cast<game::CCIncomeBonusDisplay*>(child.get())) {
            ++markers;
            EXPECT_EQ(child->zOrder(), dog->getZPos() + 1);
        }
    }
    EXPECT_EQ(markers, 1);
}

TEST_F(ServiceBonusTest, IncomeBonusNeedsAnExtraOfAtLeastOneAndAnEnabledCharacter) {
    struct Case {
        float ratio;
        bool enabled;
        float x;
        bool shown;
        float shownX;
    };
    // This ratio is chosen so that the extra is always half a coin. With a charge of 10 it is
    // 1.05, giving 10.5 and an extra of 0.5, which is below the 1 needed for a marker.
    float small = 1.0f + 0.5f / float(hair->getCharge());
    Case const cases[] = {
        {1.0f, true, 200, false, 0},
        {small, true, 200, false, 0},
        {2.0f, false, 200, false, 0},
        {2.0f, true, 200, true, 200},
        // Kept on the screen: x at most 430.
        {2.0f, true, 470, true, 430},
    };
    for (auto const& c : cases) {
        hud->bonusShown.clear();
        auto character = pet();
        character->goToFurniture(hair);
        character->pSprite()->setPosition({c.x, 100});
        character->setFChargeRatio(c.ratio);
        if (!c.enabled)
            character->enableStaff(false);
        character->showIncomeBonus();
        ASSERT_EQ(hud->bonusShown.size(), c.shown ? 1u : 0u) << c.ratio << " " << c.x;
        if (c.shown) {
            EXPECT_EQ(hud->bonusShown[0].at, (engine::Point {c.shownX, 170}));
        }
    }
}

// --- taps ---

class TapTest : public ServiceBonusTest {
protected:
    // Sets up what a tap needs in order to count: a target piece, the state of standing at it, and
    // a pet on it. TapsCountOnlyAtAPieceWithAPet removes these one at a time.
    void SetUp() override {
        ServiceBonusTest::SetUp();
        staff = shop->getStaff(0);
        staff->enableStaff(true);
        staff->setPTargetFurniture(hair);
        staff->changeAIState(QBY_Character::stateAtFurniture);
        hair->activePet = dog.get();
    }

    void tapAfter(double seconds) {
        wait(seconds);
        staff->tap();
    }

    QBY_Character* staff {nullptr};
};

TEST_F(TapTest, QuickTapsSpeedTheServiceInStepsUpToTheSpeedBonusAndTheFlames) {
    struct Case {
        int level;
        std::vector<float> factors;
        int lastStep;
    };
    // The first tap only starts the count; from level 7 two steps, else four.
    Case const cases[] = {
        {3, {1, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.25f}, 6},
        {7, {1, 1.5f, 2.0f, 2.5f, 2.5f}, 4},
    };
    for (auto const& c : cases) {
        // Both levels use the same staff member, so he first leaves the piece and loses his
        // flames. Flames left over from level 3 would break the check that none burn before the
        // third tap.
        staff->leaveFurniture();
        staff->killFireStartVFX();
        staff->killFireVFX();
        staff->setPTargetFurniture(hair);
        staff->changeAIState(QBY_Character::stateAtFurniture);
        staff->setLevel(c.level);
        staff->useFurniture(hair);
        dog->setNTotalFee(0);
        // Half the charge, cut to a whole number: a charge of 15 gives 7.
        int bonus = int(float(hair->getCharge()) * 0.5f);
        tapAfter(5);
        // At level 3 each counted tap adds 0.25, reaching 2.25 on the sixth; at level 7 it adds
        // 0.5, reaching 2.5 on the fourth. Each list has one tap more than that, to show that the
        // factor stays at its top value.
        for (std::size_t tap = 0; tap < c.factors.size(); ++tap) {
            if (tap > 0)
                tapAfter(0.3);
            EXPECT_FLOAT_EQ(staff->tapSpeedBonusMult(), c.factors[tap])
                << "level " << c.level << " tap " << tap + 1;
            // The flames start on the third tap.
            EXPECT_EQ(staff->fireStartVFX() != nullptr, tap >= 2) << tap + 1;
            // The bonus is paid once, on the tap that reaches the last step. The extra tap adds
            // nothing to the fee and doesn't raise tapcount() either.
            bool done = int(tap) + 1 >= c.lastStep;
            EXPECT_EQ(dog->nTotalFee(), done ? bonus : 0) << tap + 1;
            EXPECT_EQ(staff->fireVFX() != nullptr, done) << tap + 1;
        }
        EXPECT_EQ(staff->speedLabelNode()->getText(), "Speedy work! +$" + std::to_string(bonus));
        EXPECT_EQ(staff->tapcount(), c.lastStep);
    }
}

TEST_F(TapTest, ASlowTapOnlyRestartsTheClock) {
    staff->setLevel(3);
    tapAfter(5);
    tapAfter(0.5);
    EXPECT_FLOAT_EQ(staff->tapSpeedBonusMult(), 1.25f);
    // A gap of more than one second puts the count back to 1 but keeps the speed already earned,
    // so the factor stays at 1.25. A gap of exactly one second, tried next, still continues the
    // count.
    tapAfter(1.01);
    EXPECT_EQ(staff->tapcount(), 1);
    EXPECT_FLOAT_EQ(staff->tapSpeedBonusMult(), 1.25f);
    tapAfter(1.0);
    EXPECT_EQ(staff->tapcount(), 2);
}

TEST_F(TapTest, TapsCountOnlyAtAPieceWithAPet) {
    struct Case {
        int state;
        bool withPet;
    };
    // The first case has a pet but the staff member is still walking; the second has him at the
    // piece with no pet on it. Either one alone is enough to ignore the taps.
    for (auto c : {Case {QBY_Character::stateWalkingToFurniture, true},
             Case {QBY_Character::stateAtFurniture, false}}) {
        staff->changeAIState(c.state);
        hair->activePet = c.withPet ? dog.get() : nullptr;
        for (int i = 0; i < 4; ++i)
            tapAfter(0.2);
        EXPECT_EQ(staff->tapcount(), 0) << c.state;
        EXPECT_EQ(staff->tapSpeedBonusMult(), 1) << c.state;
    }
}

TEST_F(TapTest, ServiceEndsSoonerByTheTapFactorAndTheCountRestartsAfterIt) {
    auto& globals = GameGlobals::shared();
    globals.shopTime = 50;
    staff->setLevel(1);
    hair->nNumOfPet = 1;
    // The piece has to be taken, with a pet on it, before useFurniture() can move it into service,
    // which the assertion below confirms.
    hair->setCurFurnState(QBY_Furniture::stateTaken);
    staff->useFurniture(hair);
    ASSERT_EQ(hair->curFurnState(), QBY_Furniture::stateInService);
    // Taps advance the wall clock only. The service runs on shopTime, which stays at 50, so the
    // six taps shorten the service without using up any of it.
    for (int i = 0; i < 6; ++i)
        tapAfter(0.2);
    ASSERT_FLOAT_EQ(staff->tapSpeedBonusMult(), 2.25f);
    // The tap factor multiplies the serving speed. With a serving time of 9 and a speed of 1, the
    // service would take 9 / 2.25 = 4. The checks then sit 0.01 on either side of that moment.
    float shortened = hair->servingTime() / (staff->fServingSpeed() * 2.25f);
    globals.shopTime = 50 + shortened - 0.01f;
    staff->updateAIState();
    EXPECT_EQ(hair->curFurnState(), QBY_Furniture::stateInService);
    globals.shopTime = 50 + shortened + 0.01f;
    staff->updateAIState();
    EXPECT_EQ(hair->curFurnState(), QBY_Furniture::stateServiceFinished);
    EXPECT_EQ(staff->tapcount(), 0);
    EXPECT_EQ(staff->pTargetFurniture(), nullptr);
}

// --- the flames ---

TEST_F(TapTest, FlamesFollowTheStaffMemberAndFadeAwayAfterTheirTime) {
    staff->pSprite()->setPosition({120, 100});
    staff->showFireStartVFX();
    base::Ref<game::AnimatedSprite> start(staff->fireStartVFX());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->tag(), 112);
    EXPECT_EQ(start->fps(), 12);
    EXPECT_EQ(start->opacity(), 0);
    EXPECT_EQ(start->position(), (engine::Point {140, 100}));
    EXPECT_TRUE(onLayer(start.get()));
    EXPECT_EQ(start->getZPos(), 10 * 320 - 10 * 110);
    frames(7);
    EXPECT_EQ(start->opacity(), 255);

    // Each frame they follow the staff member, at its depth.
    staff->pSprite()->setPosition({150, 80});
    staff->updateFireStartVFX();
    EXPECT_EQ(start->position(), (engine::Point {170, 80}));
    EXPECT_EQ(start->getZPos(), 10 * 320 - 10 * 90);

    // After 1.5 s they fade out over 0.1 s and go.
    frames(80);
    EXPECT_EQ(staff->fireStartVFX(), start.get());
    // 87 frames had passed before this, just under the 90 that make 1.5 s. These twelve bring it
    // to 99, beyond the 0.1 s fade as well.
    frames(12);
    EXPECT_EQ(staff->fireStartVFX(), nullptr);
    EXPECT_FALSE(onLayer(start.get()));

    // The last step's flames take the first ones' place.
    staff->showFireStartVFX();
    base::Ref<game::AnimatedSprite> first(staff->fireStartVFX());
    staff->showFireVFX();
    base::Ref<game::AnimatedSprite> fire(staff->fireVFX());
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->tag(), 111);
    EXPECT_EQ(fire->position(), (engine::Point {150, 80}));
    frames(12);
    EXPECT_EQ(staff->fireStartVFX(), nullptr);
    EXPECT_FALSE(onLayer(first.get()));
    staff->updateFireVFX();
    // The last flames start exactly at the staff member's position. Their first update moves them
    // 7 to the right, where the earlier flames stand 20 to the right.
    EXPECT_EQ(fire->position(), (engine::Point {157, 80}));
    frames(90);
    // By now 102 frames have passed since these flames were shown, and they are still held. They
    // are gone by frame 122.
    EXPECT_EQ(staff->fireVFX(), fire.get());
    frames(20);
    EXPECT_EQ(staff->fireVFX(), nullptr);
    EXPECT_FALSE(onLayer(fire.get()));
}

TEST_F(TapTest, NewFlamesAreNotCutShortByTheTimerOfEarlierOnes) {
    staff->showFireVFX();
    frames(60);
    staff->showFireVFX();
    base::Ref<game::AnimatedSprite> second(staff->fireVFX());
    // The first flames' 1.5 s end here; the second ones' half a second later.
    frames(40);
    // Comparing the pointer shows that the first timer didn't remove the new flames, and the full
    // opacity below shows that it didn't start fading them either.
    EXPECT_EQ(staff->fireVFX(), second.get());
    EXPECT_EQ(second->opacity(), 255);
    frames(70);
    EXPECT_EQ(staff->fireVFX(), nullptr);
}

TEST_F(QBY_CharacterTest, FlamesGoWithTheirCharacter) {
    load();
    auto worker
        = QBY_Character::createCharacter("NPC001", 100, 100, layer.get(), QBY_Character::typeStaff);
    worker->showFireStartVFX();
    worker->showFireVFX();
    base::Ref<game::AnimatedSprite> start(worker->fireStartVFX());
    base::Ref<game::AnimatedSprite> fire(worker->fireVFX());
    ASSERT_NE(fire, nullptr);
    // Drops the test's reference to a worker it made itself, since the shop's own staff would live
    // on. The two effect references keep the sprites alive, so their removal from the layer can be
    // checked afterwards.
    worker = nullptr;
    EXPECT_FALSE(onLayer(fire.get()));
    EXPECT_FALSE(onLayer(start.get()));
    // The timers of the gone character do nothing.
    frames(120);
}

}
