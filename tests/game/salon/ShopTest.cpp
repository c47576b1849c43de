/*
 * Tests the salon itself: loading the room and its saved state, themes and level art, the checkout
 * counter, offer actions and the start of a new day. Most cases prepare GameGlobals, the saved
 * data or the downloaded content first, then load the shop and compare its furniture, staff,
 * images and HUD calls. The counter tests create pairs of customer and pet, queue them and finish
 * the service, which moves money into the globals and sends the pair to the door. The last test
 * reads the saved file from disk to check that a new day is stored as a whole.
 */
#include "SalonDay.hpp"

#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/salon/PathFindingSystem.hpp>
#include <game/salon/SalonDayStart.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>

namespace {

using game::GameGlobals;
using game::QBY_Character;
using game::QBY_Furniture;
using game::Shop;

class ShopTest : public test::SalonDayTest {
protected:
    int furnitureCount() const {
        int count = 0;
        // Adds 1 for each slot that is not null, so empty places which still hold a piece are
        // counted as well.
        for (int i = 0; i < Shop::furnitureSlots; ++i)
            count += shop->getFurniture(i) != nullptr;
        return count;
    }

    // Slots and furniture ids are different numbers, so a piece with a given id has to be searched
    // for. The first match in slot order is returned, or null if there is none.
    QBY_Furniture* furnitureWithID(int id) const {
        for (int i = 0; i < Shop::furnitureSlots; ++i) {
            auto* piece = shop->getFurniture(i);
            if (piece && piece->nFurnID() == id)
                return piece;
        }
        return nullptr;
    }
};

// loading() does one phase per call and answers true on the fifth. The shop stays in state 0
// before the first call and is open, in state 2, after the last.
TEST_F(ShopTest, LoadsInFivePhasesAndOpensTheDay) {
    EXPECT_EQ(shop->getShopState(), 0);
    std::vector<bool> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(shop->loading());
    EXPECT_EQ(answers, (std::vector<bool> {false, false, false, false, true}));
    EXPECT_EQ(shop->getShopState(), 2);
    EXPECT_TRUE(shop->isShopOpen());
    // Every place of the room holds a piece; the counter is the place with id 4.
    EXPECT_EQ(furnitureCount(), 28);
    // The pointer must not be null before its id is read. Note that the counter has id 4 but type
    // 1.
    ASSERT_NE(shop->getCounterFurniture(), nullptr);
    EXPECT_EQ(shop->getCounterFurniture()->nFurnID(), 4);
    EXPECT_EQ(shop->getCounterFurniture()->furnType(), 1);
    for (int type : {0, 1, 2, 3, 4})
        EXPECT_TRUE(shop->isFurnTypeAvailable(type)) << type;
    EXPECT_FALSE(shop->isFurnTypeAvailable(5));
    EXPECT_EQ(shop->getFurnCount(0), 4);
    EXPECT_EQ(shop->getFurnCount(2), 2);
    for (int type = 0; type < Shop::staffSlots; ++type) {
        auto* staff = shop->getStaff(type);
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->staffType(), type);
        // Staff who are not hired are placed at their station too, so every slot has a valid
        // character and sprite.
        EXPECT_EQ(staff->pSprite()->position(), Shop::staffStationPoint(type));
        // Only the first staff member works for a new game.
        EXPECT_EQ(staff->bEnable(), type == 0) << type;
    }
}

TEST_F(ShopTest, RoomMapIsTheSalonMapWithSofaPathsCached) {
    load();
    auto& finder = *GameGlobals::shared().pathFinder;
    EXPECT_EQ(finder.getRoad(0, 25), 4);
    EXPECT_EQ(finder.getRoad(16, 25), 3);
    EXPECT_EQ(finder.getRoad(16, 24), 1);
    EXPECT_EQ(finder.getRoad(0, 24), 0);
    EXPECT_EQ(finder.getRoad(8, 1), 4);
    EXPECT_EQ(finder.getRoad(20, 31), 0);
    // Entrance to each sofa's two seats and back: four sofas, four paths each.
    EXPECT_EQ(finder.cachedPathCount(), 16u);
    // This path is one of the sixteen; looking it up confirms what is cached as well as how much.
    EXPECT_NE(finder.cachedPath(16, 19, 22, 19), nullptr);
}

TEST_F(ShopTest, FloorAndWallFollowTheLevelUpToEight) {
    struct Case {
        int level;
        char const* floor;
        char const* wall;
    };
    for (auto const& c : {Case {1, "qrn_ip_bg01.jpg", "qrn_ip_wall01.png"},
             Case {5, "qrn_ip_bg05.jpg", "qrn_ip_wall05.png"},
             Case {12, "qrn_ip_bg08.jpg", "qrn_ip_wall08.png"}}) {
        // loadShop is called repeatedly on the same shop, and each call has to replace the art of
        // the level before. The number in the file name is the level, held at 8: level 5 gives 05,
        // level 12 gives 08.
        shop->loadShop(c.level);
        EXPECT_EQ(shop->floorImageName(), c.floor);
        EXPECT_EQ(shop->wallImageName(), c.wall);
        ASSERT_NE(shop->pShopFloor(), nullptr);
        EXPECT_EQ(shop->pShopFloor()->parent(), layer.get());
        EXPECT_EQ(shop->pShopWall()->zOrder(), 1110);
    }
    EXPECT_EQ(shop->pShopDoor()->position(), (engine::Point {165, 214}));
    EXPECT_TRUE(shop->pShopDoor()->visible());
}

TEST_F(ShopTest, ThemeInUseReplacesTheArt) {
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The value 2 marks the theme in use. Its art does not depend on the level.
    defaults.setInteger(2, "thm_001");
    shop->loadShop(3);
    EXPECT_EQ(shop->floorImageName(), "qrn_theme_beach_bg.jpg");
    EXPECT_EQ(shop->wallImageName(), "qrn_theme_beach_wall.png");
    // The built-in theme brings back the level's art.
    defaults.setInteger(1, "thm_001");
    defaults.setInteger(2, "thm_000");
    shop->loadShop(3);
    EXPECT_EQ(shop->floorImageName(), "qrn_ip_bg03.jpg");
}

TEST_F(ShopTest, DownloadedThemeNamesStayInTheDataFolder) {
    // The three names and the door flag are placed as a downloaded item would hold them: type and
    // uid outside, the theme's own values in "data".
    auto entry = [](std::string uid, std::string wall, std::string bg, bool door) {
        auto data = base::Dictionary::create();
        data->setObject("wall", wall);
        data->setObject("bg", bg);
        data->setObject("door", door);
        auto item = base::Dictionary::create();
        item->setObject("type", "theme");
        item->setObject("uid", uid);
        item->setObject("data", data);
        return base::Value(item);
    };
    writeUnpacked(base::Array::create({entry("dlc_good", "walls/w.png", "f.jpg", false),
        entry("dlc_evil", "../../../etc/passwd", "/etc/shadow", true),
        entry("thm_evil", "../secret.png", "sub/dir.jpg", true)}));
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The folder which downloaded names are joined to. The expected paths are built from the
    // sandbox root, so they fit whatever directory the test runs in.
    auto folder
        = (std::filesystem::path(foundation::Sandbox::root()) / "Library/Marrowby").string();

    defaults.setInteger(2, "dlc_good");
    shop->loadShop(1);
    // A subfolder is accepted for a dlc_ theme, because walls/w.png still lies within the data
    // folder.
    EXPECT_EQ(shop->wallImageName(), folder + "/walls/w.png");
    EXPECT_EQ(shop->floorImageName(), folder + "/f.jpg");
    EXPECT_FALSE(shop->pShopDoor()->visible());

    // Names that lead out of their folder are refused: the built-in art is used.
    for (char const* uid : {"dlc_evil", "thm_evil"}) {
        // All three are switched off first, so that only the theme under test is in use. For
        // thm_evil even sub/dir.jpg is refused, although it does not climb out with "..".
        defaults.setInteger(0, "dlc_good");
        defaults.setInteger(0, "dlc_evil");
        defaults.setInteger(0, "thm_evil");
        defaults.setInteger(2, uid);
        shop->loadShop(1);
        EXPECT_EQ(shop->wallImageName(), "qrn_ip_wall01.png") << uid;
        EXPECT_EQ(shop->floorImageName(), "qrn_ip_bg01.jpg") << uid;
    }
}

TEST_F(ShopTest, LevelPackDataIsTakenAboveLevelTwenty) {
    // Builds a pack whose moneyReq serves as a mark: 1, 2 or 3 tells afterwards which of the packs
    // was chosen.
    auto pack = [](std::string uid, int cap, int moneyReq) {
        auto data = base::Dictionary::create();
        data->setObject("levelCap", cap);
        data->setObject("moneyReq", moneyReq);
        auto item = base::Dictionary::create();
        item->setObject("type", "level");
        item->setObject("uid", uid);
        item->setObject("data", data);
        return base::Value(item);
    };
    // Packs "b" and "c" share the cap 22, so for that level only the active flag separates them.
    // Pack "a" is active, but its cap of 21 does not match the level.
    writeUnpacked(base::Array::create({pack("a", 21, 1), pack("b", 22, 2), pack("c", 22, 3)}));
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(1, "level_a_active");
    defaults.setInteger(1, "level_b_active");
    auto& globals = GameGlobals::shared();
    globals.shopLevel = 22;
    game::DataConrtoller::saveShopLevel();
    // One phase is enough: the pack's data has to be in the globals after the first call.
    shop->loading();
    ASSERT_TRUE(globals.levelCapData);
    // The inactive pack "c" is left out.
    EXPECT_EQ(globals.levelCapData->objectForKey("moneyReq").intValue(), 2);
}

TEST_F(ShopTest, SaveMadeAfterHoursReopensAfterHours) {
    // State 3 is the time after closing. Loading such a save puts the clock at 150, the closing
    // time, and offers the next day instead of announcing a new one.
    game::DataConrtoller::saveShopState(3);
    services.banner = true;
    load();
    auto& globals = GameGlobals::shared();
    EXPECT_EQ(shop->getShopState(), 3);
    EXPECT_FLOAT_EQ(globals.shopTime, 150);
    auto& calls = hud->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "showNextDayButton"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "showNewDay"), calls.end());
    EXPECT_NE(std::find(services.events.begin(), services.events.end(), "showAdView"),
        services.events.end());
}

TEST_F(ShopTest, SaveMadeMidDayResumesAtItsClockWithoutBanner) {
    auto& globals = GameGlobals::shared();
    globals.day = 4;
    globals.shopTime = 42.5f;
    globals.lastDayMoney = 150;
    game::DataConrtoller::saveDay();
    game::DataConrtoller::saveShopTime();
    game::DataConrtoller::saveLastDayMoney();
    game::DataConrtoller::saveShopState(2);
    // The globals are reset after saving, so the values found after the load can only have come
    // from the save.
    globals.shopTime = 0;
    globals.lastDayMoney = 0;
    load();
    EXPECT_EQ(shop->getShopState(), 2);
    EXPECT_FLOAT_EQ(globals.shopTime, 42.5f);
    EXPECT_EQ(globals.lastDayMoney, 150);
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(hud->calls.empty()) << hud->calls.front();
    EXPECT_FALSE(shop->isPaused());
}

TEST_F(ShopTest, FreshDayShowsTheBannerAndTheFirstDayOpensTheHelpPaused) {
    struct Case {
        int day;
        bool pony;
        std::vector<std::string> calls;
        bool paused;
    };
    for (auto const& c :
        {Case {1, false, {"showNewDay", "showHelpMenu", "hiddenPauseButton"}, true},
            Case {2, false, {"showNewDay"}, false}, Case {2, true, {"showPonyNewDay"}, false}}) {
        // Each case needs a fresh HUD and fresh globals, since the full list of calls is compared,
        // including its order.
        TearDown();
        SetUp();
        auto& globals = GameGlobals::shared();
        globals.day = c.day;
        game::DataConrtoller::saveDay();
        // The enabled flag is used up by the load: the pony day becomes active and the flag is off
        // afterwards, so it applies to one day only.
        foundation::UserDefaults::standardUserDefaults().setBool(
            c.pony, serverkit::PonyDayDirectiveHandler::EnabledKey);
        load();
        EXPECT_EQ(hud->calls, c.calls) << c.day;
        EXPECT_EQ(shop->isPaused(), c.paused) << c.day;
        EXPECT_EQ(serverkit::PonyDayDirectiveHandler::isPonyModeActive(), c.pony);
        EXPECT_FALSE(serverkit::PonyDayDirectiveHandler::isPonyModeEnabled());
    }
}

TEST_F(ShopTest, SavedFurnitureComesBackAsItWas) {
    // Place 14 (an empty place for a dryer) bought at level 1, the bath of place 11
    // upgraded to level 2.
    game::DataConrtoller::saveFurnType(11, 2);
    // The first argument is the id of the place, the second the level. The type has to be saved
    // with it, as for place 14, which is empty in a new game.
    game::DataConrtoller::saveFurnLevel(11, 2);
    game::DataConrtoller::saveFurnType(14, 3);
    game::DataConrtoller::saveFurnLevel(14, 1);
    load();
    EXPECT_EQ(furnitureWithID(11)->nLevel(), 2);
    EXPECT_EQ(furnitureWithID(11)->furnType(), 2);
    EXPECT_EQ(furnitureWithID(14)->nLevel(), 1);
    EXPECT_EQ(furnitureWithID(14)->furnType(), 3);
    // The piece bought for place 14 is counted together with the one dryer the room already has.
    EXPECT_EQ(shop->getFurnCount(3), 2);
    // A saved level of 0 keeps the empty place it was given, with its purchase data.
    auto* place = furnitureWithID(9);
    EXPECT_EQ(place->furnType(), -1);
    // An empty place has type -1 but keeps what is needed to buy something for it, here the
    // required shop level 3.
    EXPECT_EQ(place->nReqShopLevel(), 3);
    EXPECT_EQ(furnitureWithID(-1)->furnType(), -1);
}

// The rows agree with this rule: both satisfactions are added and cut to one decimal, and half of
// that sum raises the fee. In the first row 3.46 + 2.0 becomes 5.4, so 100 * 15 * (1 + 2.7) =
// 5550. On day 30 the same pair pays 2220, which is 0.4 of it. Fractions are dropped: 30 * 1.05 =
// 31.5 pays 31. A negative sum counts as 0, so the last row pays the plain 40 and loses no
// satisfaction.
TEST_F(ShopTest, CheckoutArithmetic) {
    struct Case {
        float customerSatisfaction;
        float petSatisfaction;
        int fee;
        float feeRatio;
        int day;
        int income;
        float satisfactionGain;
    };
    Case const cases[] = {
        {3.46f, 2.0f, 100, 15, 1, 5550, 5.4f},
        {3.46f, 2.0f, 100, 15, 30, 2220, 5.4f},
        {0.1f, 0.05f, 30, 1, 1, 31, 0.1f},
        {0.1f, 0.2f, 30, 1, 1, 34, 0.3f},
        {0.0f, 0.0f, 40, 1.5f, 1, 60, 0},
        {-0.2f, 0.1f, 40, 1, 1, 40, 0},
    };
    load();
    auto& globals = GameGlobals::shared();
    for (auto const& c : cases) {
        // The day, money and satisfaction are set anew for each row, after the load. The customer
        // count and the overall earnings are left alone, because they are checked as totals after
        // the loop.
        globals.day = c.day;
        globals.money = 1000;
        globals.satisfaction = 10;
        auto pair = makePair();
        pair.customer->setFSatisfaction(c.customerSatisfaction);
        pair.pet->setFSatisfaction(c.petSatisfaction);
        pair.pet->setNTotalFee(c.fee);
        pair.customer->setFFeeRatio(c.feeRatio);
        ASSERT_TRUE(shop->addCustomerToCounter(pair.customer.get()));
        shop->finishCounterService();
        EXPECT_EQ(globals.money, 1000 + c.income) << c.fee << " " << c.day;
        EXPECT_NEAR(globals.satisfaction, 10 + c.satisfactionGain, 1e-4) << c.fee;
        // The counter must be empty again, or the next row's customer would queue behind this one
        // and not be the one served.
        EXPECT_EQ(shop->getCounterCustomer(0), nullptr);
        EXPECT_EQ(pair.customer->getAIState(), QBY_Character::stateLeaving);
        EXPECT_EQ(pair.pet->getAIState(), QBY_Character::stateLeaving);
    }
    EXPECT_EQ(globals.customerToday, 6);
    EXPECT_EQ(globals.overallMoneyEarned, 5550 + 2220 + 31 + 34 + 60 + 40);
}

// A fee ratio from outside (a pony day's multiplier from the server) can make a payment
// that int cannot hold: it pays the most an int holds instead.
TEST_F(ShopTest, CheckoutOfAnUnpayableFeeStopsAtTheLimitOfInt) {
    load();
    auto& globals = GameGlobals::shared();
    // Starting from 0, the balance afterwards is the payment itself.
    globals.money = 0;
    auto pair = makePair();
    pair.pet->setNTotalFee(100);
    // 100 * 1e12 is far above 2147483647. Converting such a value to int is undefined in C++, so
    // the payment has to be limited before the conversion.
    pair.customer->setFFeeRatio(1e12f);
    ASSERT_TRUE(shop->addCustomerToCounter(pair.customer.get()));
    shop->finishCounterService();
    EXPECT_EQ(globals.money, std::numeric_limits<int>::max());
    EXPECT_EQ(globals.overallMoneyEarned, std::numeric_limits<int>::max());
}

TEST_F(ShopTest, CheckoutWithNobodyAtTheCounterPaysNothing) {
    load();
    int money = GameGlobals::shared().money;
    // The call still answers true with an empty counter, but nobody is counted and no money moves.
    EXPECT_TRUE(shop->finishCounterService());
    EXPECT_EQ(GameGlobals::shared().money, money);
    EXPECT_EQ(GameGlobals::shared().customerToday, 0);
}

TEST_F(ShopTest, CounterQueueHoldsFourAndClosesGaps) {
    load();
    // The vector keeps every pair alive for the whole test, as the queue is compared through plain
    // pointers.
    std::vector<Pair> pairs;
    for (int i = 0; i < 5; ++i)
        pairs.push_back(makePair());
    for (int i = 0; i < 4; ++i) {
        // Asked before each of the four additions, so the queue must report room up to and
        // including the last place.
        EXPECT_TRUE(shop->canAddCustomerToCounter());
        EXPECT_TRUE(shop->addCustomerToCounter(pairs[std::size_t(i)].customer.get()));
    }
    // Already queued: yes, and no second place.
    EXPECT_TRUE(shop->addCustomerToCounter(pairs[1].customer.get()));
    EXPECT_FALSE(shop->canAddCustomerToCounter());
    EXPECT_FALSE(shop->addCustomerToCounter(pairs[4].customer.get()));
    // -1 is the answer for a customer who has no place in the queue.
    EXPECT_EQ(shop->getCounterCustomerIndex(pairs[4].customer.get()), -1);

    // The customer in place 2 leaves angry; place 3 moves up, place 0 stays served.
    shop->removeCustomerFromCounter(pairs[2].customer.get());
    // From 0, 1, 2, 3 with the third removed the queue becomes 0, 1, 3 and an empty last place.
    // Order is kept, and nobody is moved past another.
    EXPECT_EQ(shop->getCounterCustomer(0), pairs[0].customer.get());
    EXPECT_EQ(shop->getCounterCustomer(1), pairs[1].customer.get());
    EXPECT_EQ(shop->getCounterCustomer(2), pairs[3].customer.get());
    EXPECT_EQ(shop->getCounterCustomer(3), nullptr);
    EXPECT_EQ(pairs[2].customer->getAIState(), QBY_Character::stateLeaving);
    // It walks to the door and out; the one served does not.
    int length = pairs[2].customer->walkPathLength();
    // Guards the two indexes below, which count back from the end of the path.
    ASSERT_GE(length, 2);
    EXPECT_EQ(pairs[2].customer->walkPathPoint(length - 1), (engine::Point {0, 250}));
    EXPECT_EQ(pairs[2].customer->walkPathPoint(length - 2), (engine::Point {160, 250}));
    EXPECT_EQ(pairs[0].customer->getAIState(), QBY_Character::stateIdle);
    // Removing someone who is not queued changes nothing.
    shop->removeCustomerFromCounter(pairs[4].customer.get());
    EXPECT_EQ(shop->getCounterCustomer(2), pairs[3].customer.get());
}

// Owners queued at the counter stand one above another, 20 points a place, each pet 20 points
// above its owner's place too, so that their bubbles do not stack.
TEST_F(ShopTest, OwnersQueuedAtTheCounterStandOneAboveAnother) {
    load();
    auto* counter = shop->getCounterFurniture();
    ASSERT_NE(counter, nullptr);
    std::vector<Pair> pairs;
    for (int i = 0; i < 3; ++i) {
        auto pair = makePair();
        pair.customer->pSprite()->setPosition({160, 190});
        pair.pet->pSprite()->setPosition({170, 190});
        // The place is fixed by the order of the additions, and it is taken before the pair is
        // sent to the counter, since the standing position depends on it.
        ASSERT_TRUE(shop->addCustomerToCounter(pair.customer.get()));
        pair.customer->goToFurniture(counter);
        pair.pet->goToFurniture(counter);
        pairs.push_back(pair);
    }
    // Gives all three pairs 1200 frames to finish walking. The characters are updated by hand
    // after each frame.
    for (int step = 0; step < 60 * 20; ++step) {
        frame();
        for (auto& pair : pairs) {
            pair.customer->update();
            pair.pet->update();
        }
    }
    for (int place = 0; place < 3; ++place) {
        auto const& pair = pairs[std::size_t(place)];
        auto owner = counter->getCustomerPos();
        auto pet = counter->getPetPos();
        // An exact comparison: a walk has to end on its target and not merely near it. The third
        // owner, in place 2, stands 40 points above the first.
        EXPECT_EQ(pair.customer->pSprite()->position(),
            (engine::Point {owner.x, owner.y + 20.0f * float(place)}))
            << place;
        EXPECT_EQ(
            pair.pet->pSprite()->position(), (engine::Point {pet.x, pet.y + 20.0f * float(place)}))
            << place;
    }
}

TEST_F(ShopTest, ServedCustomerLeavesThroughTheCounter) {
    load();
    auto pair = makePair();
    shop->addCustomerToCounter(pair.customer.get());
    // Queueing is not enough for service; the customer must also be using the counter.
    EXPECT_FALSE(shop->canServeCounter());
    pair.customer->setBUsingFurniture(true);
    EXPECT_TRUE(shop->canServeCounter());
    shop->finishCounterService();
    std::vector<engine::Point> path;
    for (int i = 0; i < pair.customer->walkPathLength(); ++i)
        path.push_back(pair.customer->walkPathPoint(i));
    // The path begins at the counter, goes across to the door's column at 160, up to the door and
    // out to the left edge.
    EXPECT_EQ(path, (std::vector<engine::Point> {{100, 60}, {160, 60}, {160, 250}, {0, 250}}));
    // The income is not shown at checkout. It waits as a pending message, which is why one is
    // counted below.
    EXPECT_EQ(hud->incomeShown.size(), 0u);
    EXPECT_EQ(QBY_Character::pendingIncomeMessages(), 1u);
}

TEST_F(ShopTest, FifthCustomerOfALevelOneDayReportsTheOfferActionOnce) {
    load();
    auto& globals = GameGlobals::shared();
    for (int i = 0; i < 4; ++i) {
        auto pair = makePair();
        shop->addCustomerToCounter(pair.customer.get());
        shop->finishCounterService();
    }
    EXPECT_TRUE(services.reported.empty());
    // These are customers five, six and seven. The fifth sends the action, and the other two must
    // not send it again.
    for (int i = 0; i < 3; ++i) {
        auto pair = makePair();
        shop->addCustomerToCounter(pair.customer.get());
        shop->finishCounterService();
    }
    EXPECT_EQ(services.reported, (std::vector<std::string> {"0 BTX_5_CUST_ACTION"}));
    // The flag stored under the action's name is what stops a repeat.
    EXPECT_EQ(
        foundation::UserDefaults::standardUserDefaults().integerForKey("BTX_5_CUST_ACTION"), 1);
    EXPECT_EQ(globals.customerToday, 7);
}

TEST_F(ShopTest, OfferActionWaitsForTheNetworkAndRetriesAfterAReset) {
    services.reachable = false;
    Shop::reportPayPerAction(2, "BTX_DAY2_ACTION");
    // Nothing is sent without a network, and the flag must stay unset too. Otherwise the next call
    // would take the action for already reported.
    EXPECT_TRUE(services.reported.empty());
    services.reachable = true;
    Shop::reportPayPerAction(2, "BTX_DAY2_ACTION");
    Shop::reportPayPerAction(2, "BTX_DAY2_ACTION");
    EXPECT_EQ(services.reported.size(), 1u);
    // A failed offer-wall connection puts the flag back; the action is sent again.
    foundation::UserDefaults::standardUserDefaults().setInteger(0, "BTX_DAY2_ACTION");
    Shop::reportPayPerAction(2, "BTX_DAY2_ACTION");
    EXPECT_EQ(services.reported.size(), 2u);
}

}

namespace {

// The flag may stand alone or carry a level after "=". That text must be a number as a whole, so
// "8x" and an empty one are refused, and 0 and 100 are out of range. A null argument is simply not
// taken.
TEST(SalonDayStart, ReadsTheFlagAndItsLevel) {
    struct Case {
        char const* argument;
        bool taken;
        std::optional<int> level;
    };
    Case const cases[] = {
        {"--salon-day", true, std::nullopt},
        {"--salon-day=8", true, 8},
        {"--salon-day=1", true, 1},
        {"--salon-day=0", false, std::nullopt},
        {"--salon-day=100", false, std::nullopt},
        {"--salon-day=8x", false, std::nullopt},
        {"--salon-day=", false, std::nullopt},
        {"--salon-days", false, std::nullopt},
        {"--headless", false, std::nullopt},
        {nullptr, false, std::nullopt},
    };
    for (auto const& c : cases) {
        // Created empty for each case, so that a refused argument is also seen to leave the level
        // unset.
        std::optional<int> level;
        EXPECT_EQ(game::SalonDayStart::parseArgument(c.argument, level), c.taken)
            << (c.argument ? c.argument : "null");
        EXPECT_EQ(level, c.level) << (c.argument ? c.argument : "null");
    }
}

TEST_F(ShopTest, SalonDayStartAsksForTheSalonWithASavedWorkingDay) {
    // start() prepares the save and asks for the salon's program state; the shop is loaded
    // separately. Its day is 2, so neither the help menu nor its pause gets in the way.
    game::SalonDayStart::start(6);
    auto& globals = GameGlobals::shared();
    EXPECT_EQ(globals.nextProgramState, game::ProgramStateShop);
    EXPECT_EQ(game::DataConrtoller::getShopLevel(), 6);
    EXPECT_EQ(game::DataConrtoller::getShopState(), 2);
    load();
    EXPECT_EQ(globals.shopLevel, 6);
    EXPECT_EQ(globals.day, 2);
    EXPECT_FALSE(shop->isPaused());
    EXPECT_EQ(shop->floorImageName(), "qrn_ip_bg06.jpg");
}

}

namespace {

// The day, clock and start-of-day money of the saved file as it is on disk.
struct OnDisk {
    int day;
    float shopTime;
    int lastDayMoney;
    int shopState;

    // Compares all four fields, so a file holding some values of one day and some of another
    // equals neither day.
    bool operator==(OnDisk const&) const = default;
};

// Reads the file itself instead of asking UserDefaults, whose values in memory may be newer than
// those on disk. If the file cannot be read, all fields are 0.
OnDisk onDisk() {
    auto saved = foundation::PropertyList::dictionaryWithContentsOfFile(
        foundation::UserDefaults::standardUserDefaults().path());
    if (!saved)
        return {};
    auto number = [&](char const* key) { return saved->objectForKey(key).doubleValue(); };
    return {int(number("DATA_DAY")), float(number("DATA_SHOPTIME")),
        int(number("DATA_LASTDAYMONEY")), int(number("DATA_SHOPSTATE"))};
}

// Lets the test framework print readable values when a comparison fails. It has to be in the same
// namespace as OnDisk to be found.
std::ostream& operator<<(std::ostream& out, OnDisk const& disk) {
    return out << "day " << disk.day << " at " << disk.shopTime << ", start money "
               << disk.lastDayMoney << ", state " << disk.shopState;
}

}

TEST_F(ShopTest, TheNextDaysSaveReachesTheDiskAsOneBatch) {
    load();
    auto& globals = GameGlobals::shared();
    // Day 4 ended at its closing time with $900 earned from $300; the report is done.
    globals.day = 4;
    globals.shopTime = 150;
    globals.money = 1200;
    globals.lastDayMoney = 300;
    globals.shopState = 1;
    shop->saveGame();
    // Writes the old day to disk first, so that the check inside the new day has a known file to
    // compare with.
    ASSERT_TRUE(game::DataManager::synchronize());
    OnDisk const before {4, 150, 300, 1};
    ASSERT_EQ(onDisk(), before);

    // A save to disk while the next day begins (as the autosave may make at any instant)
    // holds the old day whole.
    std::vector<OnDisk> written;
    // Runs in the middle of update(), when the HUD is told of the new day. A synchronize at this
    // point must not write any of the new values: day 5 beside the old start money of 300 would be
    // a mixed save.
    hud->onNewDay = [&] {
        EXPECT_TRUE(game::DataManager::synchronize());
        written.push_back(onDisk());
    };
    shop->update();
    // Makes sure that the hook ran exactly once before its result is read.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], before);
    ASSERT_TRUE(game::DataManager::synchronize());
    // After the update the whole new day is stored: day 5, clock at 0, open in state 2, and the
    // 1200 money in hand as the new start-of-day money.
    EXPECT_EQ(onDisk(), (OnDisk {5, 0, 1200, 2}));
}
