/*
 * Runs the end of the salon's working day and checks what it leaves behind. The tests which play a
 * day save its number and level, load the shop, set money and satisfaction, and call
 * startNonWorkingHour. They then read the results from GameGlobals, the stored user defaults and
 * the calls recorded by the HUD. All of these are shared state, so a test with several cases calls
 * TearDown and SetUp between them. Level packs and stored flags have to be written before the
 * load.
 */
#include "SalonDay.hpp"
#include "progression/RecordingEffect.hpp"

#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>
#include <serverkit/QBYConnect.hpp>
#include <support/GameServerStandIn.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <gtest/gtest.h>

namespace {

using game::GameGlobals;
using game::Shop;

class ShopEndOfDayTest : public test::SalonDayTest {
protected:
    // Day and level are saved before load() so that the shop opens with them. Money and
    // satisfaction are assigned after it, which replaces whatever loading put there, and they
    // stand for the totals at closing time.
    void openDay(int day, int level, int money, float satisfaction) {
        auto& globals = GameGlobals::shared();
        globals.day = day;
        globals.shopLevel = level;
        game::DataConrtoller::saveDay();
        game::DataConrtoller::saveShopLevel();
        load();
        globals.money = money;
        globals.satisfaction = satisfaction;
    }

    static base::Value levelPack(std::string const& uid, int cap, std::optional<int> moneyReq) {
        auto data = base::Dictionary::create();
        data->setObject("levelCap", cap);
        // Without a price the key is left out altogether rather than set to 0, because a pack with
        // no price is a case of its own below.
        if (moneyReq)
            data->setObject("moneyReq", *moneyReq);
        auto item = base::Dictionary::create();
        item->setObject("type", "level");
        item->setObject("uid", uid);
        item->setObject("data", data);
        return base::Value(item);
    }

    foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
};

TEST_F(ShopEndOfDayTest, RequirementsByLevel) {
    struct Case {
        int level;
        long long money;
        float satisfaction;
    } const cases[] = {
        {0, 0, 0},
        {1, 500, 3},
        {2, 2000, 20},
        {8, 200000, 1000},
        {11, 2000000, 5000},
        {12, 2800000, 6500},
        {19, 8417500, 18050},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Shop::moneyRequirement(c.level), c.money) << c.level;
        // The second argument is the highest level that can be reached. The levels in the table
        // stay below 20, so the ordinary rule applies to each row.
        EXPECT_FLOAT_EQ(Shop::satisfactionRequirement(c.level, 20), c.satisfaction) << c.level;
    }
    // At the cap, nothing can be reached; below a pack's cap the rule goes on.
    EXPECT_FLOAT_EQ(Shop::satisfactionRequirement(20, 20), 1000000);
    // Same level, different cap: with 20 the answer is 1000000, with 22 it is 19700.
    EXPECT_FLOAT_EQ(Shop::satisfactionRequirement(20, 22), 19700);
    // This is the largest 32-bit int. moneyRequirement takes no cap, so at level 20 it answers
    // with a sum that the 2000000000 used in the tests below does not reach.
    EXPECT_EQ(Shop::moneyRequirement(20), 2147483647);
}

// Both requirements are inclusive and both must hold: at level 1, 500 money with 3 satisfaction
// gives level 2, while 499 money or 2.9 satisfaction changes nothing. One closing can climb
// several levels, as 2000 money and 20 satisfaction also meet the requirement of level 2 and end
// at level 3.
TEST_F(ShopEndOfDayTest, LevelUpAtTheBoundaries) {
    struct Case {
        int level, money;
        float satisfaction;
        int expected;
    } const cases[] = {
        {1, 499, 100, 1},
        {1, 500, 2.9f, 1},
        {1, 500, 3, 2},
        {1, 2000, 20, 3},
        {12, 2800000, 6500, 13},
        {12, 2799999, 6500, 12},
        {19, 8417500, 18050, 20},
        {20, 2000000000, 900000, 20},
    };
    for (auto const& c : cases) {
        // The framework has already run SetUp for this test, so each case first closes the
        // preceding fixture. The last case is closed by the framework.
        TearDown();
        SetUp();
        openDay(2, c.level, c.money, c.satisfaction);
        shop->startNonWorkingHour();
        EXPECT_EQ(GameGlobals::shared().shopLevel, c.expected) << c.level << " " << c.money;
        EXPECT_EQ(game::DataConrtoller::getShopLevel(), c.expected);
        // Two levels gained at once still count as one level-up for the report.
        bool levelUp = c.expected > c.level;
        // The next-day button waits for the player's tap on the report.
        EXPECT_EQ(std::count(hud->calls.begin(), hud->calls.end(), "showNextDayButton"), 0);
        EXPECT_TRUE(
            std::find(hud->calls.begin(), hud->calls.end(), levelUp ? "report levelUp" : "report")
            != hud->calls.end());
        EXPECT_EQ(shop->getShopState(), 3);
    }
}

// A pack opens only the level directly above the current one. From level 20 a cap of 21 leads to
// 21, but a lone pack with cap 22 leaves the level at 20, although the same money and satisfaction
// are at hand.
TEST_F(ShopEndOfDayTest, LevelPacksChainFromTwentyOne) {
    for (int first : {21, 22}) {
        TearDown();
        SetUp();
        writeUnpacked(base::Array::create({levelPack("a", first, 3000000)}));
        // The flag's key is built from the pack's uid, here "a", and it must be 1 before the shop
        // loads.
        defaults().setInteger(1, "level_a_active");
        openDay(2, 20, 2000000000, 900000);
        shop->startNonWorkingHour();
        EXPECT_EQ(GameGlobals::shared().shopLevel, first == 21 ? 21 : 20) << first;
    }
    // A pack without its price opens nothing.
    TearDown();
    SetUp();
    writeUnpacked(base::Array::create({levelPack("a", 21, std::nullopt)}));
    defaults().setInteger(1, "level_a_active");
    openDay(2, 20, 2000000000, 900000);
    shop->startNonWorkingHour();
    EXPECT_EQ(GameGlobals::shared().shopLevel, 20);
}

TEST_F(ShopEndOfDayTest, EveryTenthDayUploadsTheSave) {
    // The game's own upload, through the server kit to the stand-in game server.
    test::GameServerStandIn server;
    // Forces the network status so that the upload does not depend on the machine running the
    // test.
    foundation::Reachability::setForcedStatus(
        foundation::Reachability::NetworkStatus::ReachableViaWiFi);
    for (int day : {9, 10, 11, 20}) {
        TearDown();
        SetUp();
        // A new manager for each day carries no request over from the day before. It has to be
        // given the test server's host again after the reset.
        serverkit::QBYConnect::resetSharedManager();
        serverkit::QBYConnect::sharedManager().setConfiguration(
            {server.host(), "udid", "", "", ""});
        // The server outlives the loop and its list keeps growing, so a day's uploads are the
        // difference from this count.
        auto before = server.uploads().size();
        openDay(day, 1, 0, 0);
        shop->startNonWorkingHour();
        // Waits for the request to finish, with a limit of 20. On days 9 and 11 nothing is sent
        // and the wait has nothing to hold it.
        foundation::RunLoop::main().runUntil(
            [] { return !serverkit::QBYConnect::sharedManager().isLoading(); }, 20);
        auto uploads = server.uploads();
        // An ASSERT, because uploads.back() below needs an entry: days 10 and 20 give one upload,
        // days 9 and 11 none.
        ASSERT_EQ(uploads.size() - before, day % 10 == 0 ? 1u : 0u) << day;
        if (day % 10 == 0) {
            auto request = toolkit::json::objectFromJSONString(uploads.back());
            auto const* save = request.dictionary()->objectForKey("savedata").dictionary();
            ASSERT_TRUE(save);
            EXPECT_TRUE(save->contains("DATA_DAY"));
        }
    }
    // Drops the manager that still points at the local server before that server goes out of
    // scope.
    serverkit::QBYConnect::resetSharedManager();
}

TEST_F(ShopEndOfDayTest, PetPointBonuses) {
    // Each fresh start makes new globals: they are read through the accessor, never kept.
    auto globals = []() -> GameGlobals& { return GameGlobals::shared(); };
    // The first day's end, once.
    openDay(1, 1, 0, 0);
    shop->startNonWorkingHour();
    EXPECT_EQ(globals().petPoints, 10);
    shop->startNonWorkingHour();
    EXPECT_EQ(globals().petPoints, 10);
    // The first level-up with the key unset: 5.
    TearDown();
    SetUp();
    openDay(2, 1, 500, 3);
    shop->startNonWorkingHour();
    EXPECT_EQ(globals().shopLevel, 2);
    EXPECT_EQ(globals().petPoints, 5);
    // The key remembers the level up to which the bonus has been paid.
    EXPECT_EQ(defaults().integerForKey("PPBONUS_EOL_BONUS"), 2);
    // From 3 to 5 with the key at 3: 10.
    TearDown();
    SetUp();
    defaults().setInteger(3, "PPBONUS_EOL_BONUS");
    // 20000 money and 90 satisfaction carry the shop from level 3 to 5 in one closing. The two
    // levels gained pay 10, against 5 for the single level above.
    openDay(2, 3, 20000, 90);
    shop->startNonWorkingHour();
    EXPECT_EQ(globals().shopLevel, 5);
    EXPECT_EQ(globals().petPoints, 10);
    EXPECT_TRUE(
        std::find(hud->calls.begin(), hud->calls.end(), "showEOLBonus") != hud->calls.end());
}

TEST_F(ShopEndOfDayTest, AchievementsOfTheDay) {
    openDay(2, 7, 0, 0);
    auto& globals = GameGlobals::shared();
    // The start-of-day values are set to 0, so the day's gain is the full 16000 money and 16
    // satisfaction.
    globals.lastDayMoney = 0;
    globals.money = 16000;
    globals.lastDaySatisfaction = 0;
    globals.satisfaction = 16;
    globals.customerToday = 45;
    globals.customerLeaveToday = 0;
    globals.musicPlayCountToday = 0;
    // One power-up running and one still to come when the day ends.
    std::vector<std::string> calls;
    std::string challenge = "q01_first_steps";
    shop->questController()->addToCurrentQuestsById(challenge);
    auto* timeline = shop->itemEffectCtrl();
    timeline->scheduleEffect(test::RecordingEffect::create("running", calls, 100), 0);
    timeline->scheduleEffect(test::RecordingEffect::create("later", calls, 100), 200);
    // Brings the timeline to 3: the effect scheduled at 0 is running, the one at 200 has not
    // begun. The calls made so far are cleared, which leaves only those caused by closing.
    timeline->update(3);
    calls.clear();
    shop->startNonWorkingHour();
    for (int n : {27, 33, 16, 17, 18, 20, 21, 24, 28})
        EXPECT_TRUE(achieved(n)) << n;
    for (int n : {30, 35, 32, 19, 22, 23, 25, 26})
        EXPECT_FALSE(achieved(n)) << n;
    EXPECT_TRUE(timeline->timeline().empty());
    // The running effect is ended early and its cooldown is ended too. The later effect is dropped
    // without a call, since it never started.
    EXPECT_EQ(calls, (std::vector<std::string> {"running end 3", "running endCooldown"}));
    // The day's challenge is settled and reported.
    ASSERT_EQ(shop->questController()->getActiveQuests().size(), 1u);
    EXPECT_TRUE(shop->questController()->getActiveQuests().front()->marked());
    // The quest report has to be the last HUD call of the closing.
    EXPECT_EQ(hud->calls.back(), "questReport " + challenge);
}

TEST_F(ShopEndOfDayTest, PonyDayAndOfferActionsEndWithTheDay) {
    serverkit::PonyDayDirectiveHandler::setPonyModeActive(true);
    // 200000 money and 1000 satisfaction are exactly what level 8 requires, so the day ends at
    // level 9.
    openDay(2, 8, 200000, 1000);
    shop->startNonWorkingHour();
    EXPECT_EQ(GameGlobals::shared().shopLevel, 9);
    EXPECT_FALSE(serverkit::PonyDayDirectiveHandler::isPonyModeActive());
    EXPECT_TRUE(
        std::find(hud->calls.begin(), hud->calls.end(), "showPonyDayPopup") != hud->calls.end());
    // The built-in ids of slots 3 and 4 are the application's: only the level-9 action.
    EXPECT_EQ(services.reported, (std::vector<std::string> {"5 BTX_LVL10_ACTION"}));
}

}
