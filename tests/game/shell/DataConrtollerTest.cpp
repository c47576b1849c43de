#include "ShellFixture.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/server/GameServerConnection.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/ResourceLookup.hpp>
#include <serverkit/QBYConnect.hpp>
#include <support/BuildPaths.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LogCapture.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

using game::DataConrtoller;
using game::DataManager;
using game::GameGlobals;

namespace {

using Store = std::map<std::string, std::string>;

// Looked up on every call, because GameGlobals::reset replaces the object and a reference kept
// across it would name the old one.
GameGlobals& globals() {
    return GameGlobals::shared();
}

// What an empty store answers for all the same (the system's values, such as
// its languages); left out of the comparisons below.
std::set<std::string> systemKeys;

// The whole store as text, for comparing it before and after.
Store snapshot() {
    // description() turns every kind of value into text, so lists, flags and numbers take part in
    // the comparison as well.
    Store store;
    auto entries = DataManager::dictionaryRepresentation();
    for (auto const& [key, value] : *entries) {
        if (!systemKeys.contains(key))
            store[key] = value.description();
    }
    return store;
}

// The store's text entries only: what DataManager writes.
Store texts() {
    Store store;
    auto entries = DataManager::dictionaryRepresentation();
    for (auto const& [key, value] : *entries) {
        // An entry of another kind is dropped without a word. Tests that compare texts() therefore
        // also compare the size of snapshot(), where a value wrongly stored as a number would
        // still be counted.
        if (value.isString() && !systemKeys.contains(key))
            store[key] = *value.string();
    }
    return store;
}

// Lets one test run many table rows, each without the entries of the rows before it.
void clearStore() {
    DataManager::removeAllKey("");
}

class DataConrtollerTest : public test::ShellFixture {
protected:
    // Runs after the base fixture is set up and before the test writes anything, so the keys found
    // here are the ones the store answers by itself.
    DataConrtollerTest() {
        // The set is a global that outlives each test, so it is filled anew every time.
        systemKeys.clear();
        for (auto const& key : DataManager::dictionaryRepresentation()->keys())
            systemKeys.insert(key);
    }
};

}

// --- the save format ---

TEST_F(DataConrtollerTest, EverySaveOperationWritesItsKeysAsText) {
    // The function sets the globals it needs and then saves, so a row is complete in itself;
    // "stored" lists everything the store may hold afterwards.
    struct Case {
        char const* name;
        std::function<void()> save;
        Store stored;
    };
    // Whole numbers are written plainly, reals with six decimals (12.5 becomes "12.500000") and
    // flags as "1" or "0". On an empty store a save of day, level, money or satisfaction also
    // writes its maximum, and the first last-day value becomes the average unchanged.
    std::vector<Case> const cases = {
        {"saveDay",
            [] {
                globals().day = 7;
                DataConrtoller::saveDay();
            },
            {{"DATA_DAY", "7"}, {"DATA_MAX_DAY", "7"}}},
        {"saveShopLevel",
            [] {
                globals().shopLevel = 3;
                DataConrtoller::saveShopLevel();
            },
            {{"DATA_SHOPLEVEL", "3"}, {"DATA_MAX_SHOPLEVEL", "3"}}},
        {"saveMoney",
            [] {
                globals().money = 250;
                DataConrtoller::saveMoney();
            },
            {{"DATA_MONEY", "250"}, {"DATA_MAX_MONEY", "250"}}},
        {"saveSatisfaction",
            [] {
                globals().satisfaction = 12.5f;
                DataConrtoller::saveSatisfaction();
            },
            {{"DATA_SATISFACTION", "12.500000"}, {"DATA_MAX_SATISFACTION", "12.500000"}}},
        {"saveShopTime",
            [] {
                globals().shopTime = 75.25f;
                DataConrtoller::saveShopTime();
            },
            {{"DATA_SHOPTIME", "75.250000"}}},
        {"saveLastDayMoney",
            [] {
                globals().lastDayMoney = 1000;
                DataConrtoller::saveLastDayMoney();
            },
            {{"DATA_LASTDAYMONEY", "1000"}, {"DATA_AVG_DAILY_CASHFLOW", "1000.000000"}}},
        {"saveLastDaySatisfaction",
            [] {
                globals().lastDaySatisfaction = 40;
                DataConrtoller::saveLastDaySatisfaction();
            },
            {{"DATA_LASTDAYSATISFACTION", "40.000000"}, {"DATA_AVG_DAILY_SATCHANGE", "40.000000"}}},
        {"saveShopState", [] { DataConrtoller::saveShopState(3); }, {{"DATA_SHOPSTATE", "3"}}},
        {"saveFurnType", [] { DataConrtoller::saveFurnType(3, 4); }, {{"DATA_FURNTYPE3", "4"}}},
        {"saveFurnLevel", [] { DataConrtoller::saveFurnLevel(12, 2); },
            {{"DATA_FURNLEVEL12", "2"}}},
        {"saveFurnDurablity", [] { DataConrtoller::saveFurnDurablity(0, 80); },
            {{"DATA_FURNDURABLITY0", "80"}}},
        {"saveStaffEnable", [] { DataConrtoller::saveStaffEnable(2, true); },
            {{"DATA_STAFFENABLE2", "1"}}},
        {"saveStaffLevel", [] { DataConrtoller::saveStaffLevel(0, 3); },
            {{"DATA_STAFFLEVEL0", "3"}}},
        {"saveDeclinedVIPDay", [] { DataConrtoller::saveDeclinedVIPDay(true); },
            {{"DATA_DECLINEDVIPDAY", "1"}}},
        {"logChallengeComplete", [] { DataConrtoller::logChallengeComplete(); },
            {{"DATA_CHALLENGE_COMPLETED", "1"}, {"DATA_CHALLENGE_CONSECUTIVE", "1"}}},
        {"logChallengeFailed", [] { DataConrtoller::logChallengeFailed(); },
            {{"DATA_CHALLENGE_FAILED", "1"}, {"DATA_CHALLENGE_CONSECUTIVE", "0"}}},
        {"saveEmail", [] { DataConrtoller::saveEmail("a@b.example"); },
            {{"SYS_EMAIL", "a@b.example"}}},
        {"saveBgmEnable", [] { DataConrtoller::saveBgmEnable(false); }, {{"SYS_BGM", "0"}}},
        {"saveSfxEnable", [] { DataConrtoller::saveSfxEnable(false); }, {{"SYS_SFX", "0"}}},
        {"savePrize", [] { DataConrtoller::savePrize(2, 50); }, {{"SYS_PRIZE2", "50"}}},
        {"setDailyChallengeEnabled", [] { DataConrtoller::setDailyChallengeEnabled(false); },
            {{"SYS_CHALLENGE", "0"}}},
        {"savePetPoints",
            [] {
                // One call writes both the balance and the lifetime total, so both globals are set
                // to different numbers to show a mix-up.
                globals().petPoints = 30;
                globals().overallPetPoints = 80;
                DataConrtoller::savePetPoints();
            },
            {{"SYS_PETPOINTS", "30"}, {"SYS_OVERALLPETPOINTS", "80"}}},
        {"logPetPointsSpent", [] { DataConrtoller::logPetPointsSpent(5); },
            {{"SYS_PETPOINTS_SPENT", "5"}}},
        {"logPetPointsPurchased", [] { DataConrtoller::logPetPointsPurchased(100); },
            {{"SYS_PETPOINTS_PURCHASED", "100"}}},
        {"logPetPointsEarned", [] { DataConrtoller::logPetPointsEarned(7); },
            {{"SYS_PETPOINTS_EARNED", "7"}}},
    };
    for (auto const& c : cases) {
        // Needed for each row: a maximum or average left by an earlier row would change what the
        // next one writes.
        clearStore();
        c.save();
        // Catches extra keys of any kind, which the comparison of texts alone would miss.
        EXPECT_EQ(snapshot().size(), c.stored.size()) << c.name;
        EXPECT_EQ(texts(), c.stored) << c.name;
    }
}

TEST_F(DataConrtollerTest, CountingRecordWritesNineteenCountersUnderTheirKeys) {
    // Pairs each key with a pointer to its member, so the same table sets the counters, builds the
    // expected store and checks the load.
    std::vector<std::pair<char const*, int GameGlobals::*>> const record = {
        {"DATA_CUSTOMER_TODAY", &GameGlobals::customerToday},
        {"DATA_CUSTOMER_OVERALL", &GameGlobals::customerOverall},
        {"DATA_CUSTOMERLEAVE_TODAY", &GameGlobals::customerLeaveToday},
        {"DATA_CUSTOMERLEAVE_OVERALL", &GameGlobals::customerLeaveOverall},
        {"DATA_OVERALLMONEYEARNED", &GameGlobals::overallMoneyEarned},
        {"DATA_RICHLADYVISITCOUNT", &GameGlobals::richLadyVisitCount},
        {"DATA_PREZVISITCOUNT", &GameGlobals::prezVisitCount},
        {"DATA_SUPERVISITCOUNT", &GameGlobals::superVisitCount},
        {"DATA_MUSIC_PLAYCOUNT_TODAY", &GameGlobals::musicPlayCountToday},
        {"DATA_CUSTOMER_HAPPYCOUNT", &GameGlobals::customerHappyCount},
        {"DATA_CUSTOMER_HAPPYCOUNT_P", &GameGlobals::customerHappyCountP},
        {"DATA_CUSTOMER_ANGRYCOUNT", &GameGlobals::customerAngryCount},
        {"DATA_CUSTOMER_ANGRYCOUNT_P", &GameGlobals::customerAngryCountP},
        {"DATA_CUSTOMER_HURRYCOUNT", &GameGlobals::customerHurryCount},
        {"DATA_CUSTOMER_HURRYCOUNT_P", &GameGlobals::customerHurryCountP},
        {"DATA_CUSTOMER_INCOME", &GameGlobals::customerIncome},
        {"DATA_CUSTOMER_INCOME_P", &GameGlobals::customerIncomeP},
        {"DATA_CUSTOMER_SERVICE", &GameGlobals::customerService},
        {"DATA_CUSTOMER_SERVICE_P", &GameGlobals::customerServiceP},
    };
    Store expected;
    for (std::size_t i = 0; i < record.size(); ++i) {
        // The counters get 100 to 118, all different, so two swapped keys would show.
        globals().*record[i].second = int(100 + i);
        expected[record[i].first] = std::to_string(100 + i);
    }
    // These two counters have no key. They are given values so that the size check below would
    // notice them being written.
    globals().customerFastService = 55;
    globals().customerFastServiceP = 56;

    DataConrtoller::saveCountingRecord();
    EXPECT_EQ(snapshot().size(), 19u);
    EXPECT_EQ(texts(), expected);

    // Clears the memory, so what is read below can only come from the store.
    GameGlobals::reset();
    DataConrtoller::loadCountingRecord();
    for (std::size_t i = 0; i < record.size(); ++i)
        EXPECT_EQ(globals().*record[i].second, int(100 + i)) << record[i].first;
    // Still 0 after the load, although 55 was set before the save.
    EXPECT_EQ(globals().customerFastService, 0);
}

// Nothing is saved before the reset, so the "5" entries show that resetCountingRecord writes the
// whole record itself: eight counters as "0" and eleven with the values they had.
TEST_F(DataConrtollerTest, ResettingTheRecordKeepsSuperheroAndChallengeCounters) {
    auto& g = globals();
    for (int* counter : {&g.customerToday, &g.customerOverall, &g.customerLeaveToday,
             &g.customerLeaveOverall, &g.overallMoneyEarned, &g.richLadyVisitCount,
             &g.prezVisitCount, &g.superVisitCount, &g.musicPlayCountToday, &g.customerHappyCount,
             &g.customerHappyCountP, &g.customerAngryCount, &g.customerAngryCountP,
             &g.customerHurryCount, &g.customerHurryCountP, &g.customerIncome, &g.customerIncomeP,
             &g.customerService, &g.customerServiceP})
        *counter = 5;
    DataConrtoller::resetCountingRecord();

    for (char const* key : {"DATA_CUSTOMER_TODAY", "DATA_CUSTOMER_OVERALL",
             "DATA_CUSTOMERLEAVE_TODAY", "DATA_CUSTOMERLEAVE_OVERALL", "DATA_OVERALLMONEYEARNED",
             "DATA_RICHLADYVISITCOUNT", "DATA_PREZVISITCOUNT", "DATA_MUSIC_PLAYCOUNT_TODAY"})
        EXPECT_EQ(DataManager::getStringForKey(key), "0") << key;
    for (char const* key : {"DATA_SUPERVISITCOUNT", "DATA_CUSTOMER_HAPPYCOUNT",
             "DATA_CUSTOMER_HAPPYCOUNT_P", "DATA_CUSTOMER_ANGRYCOUNT", "DATA_CUSTOMER_ANGRYCOUNT_P",
             "DATA_CUSTOMER_HURRYCOUNT", "DATA_CUSTOMER_HURRYCOUNT_P", "DATA_CUSTOMER_INCOME",
             "DATA_CUSTOMER_INCOME_P", "DATA_CUSTOMER_SERVICE", "DATA_CUSTOMER_SERVICE_P"})
        EXPECT_EQ(DataManager::getStringForKey(key), "5") << key;
    // The globals have to follow the store, or the next save of the record would bring the old
    // numbers back.
    EXPECT_EQ(g.customerToday, 0);
    EXPECT_EQ(g.superVisitCount, 5);
}

// --- reading ---

TEST_F(DataConrtollerTest, FirstLaunchReadsTheDefaults) {
    // Runs every load against an empty store; the defaults asked for below are those of a first
    // launch.
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
    DataConrtoller::loadPetPoints();
    EXPECT_EQ(globals().day, 1);
    EXPECT_EQ(globals().shopLevel, 1);
    EXPECT_EQ(globals().money, 0);
    EXPECT_EQ(globals().satisfaction, 0.0f);
    EXPECT_EQ(globals().petPoints, 0);
    EXPECT_EQ(globals().overallPetPoints, 0);
    EXPECT_EQ(DataConrtoller::getShopLevel(), 1);
    // A shop state that was never saved reads as 2, not 0.
    EXPECT_EQ(DataConrtoller::getShopState(), 2);
    for (int slot = 0; slot < 40; ++slot) {
        // An unsaved slot answers -1 for type and level but 0 for durability, so callers cannot
        // use one test for all three.
        EXPECT_EQ(DataConrtoller::getFurnType(slot), -1);
        EXPECT_EQ(DataConrtoller::getFurnLevel(slot), -1);
        EXPECT_EQ(DataConrtoller::getFurnDurablity(slot), 0);
    }
    for (int member = 0; member < 5; ++member) {
        EXPECT_FALSE(DataConrtoller::getStaffEnable(member));
        // The level of a staff member is 1 even while that member is not enabled.
        EXPECT_EQ(DataConrtoller::getStaffLevel(member), 1);
    }
    // Sound, effects and the daily challenge are on until the player turns them off, so an absent
    // key must read as true here, unlike the flag below.
    EXPECT_TRUE(DataConrtoller::getBgmEnable());
    EXPECT_TRUE(DataConrtoller::getSfxEnable());
    EXPECT_TRUE(DataConrtoller::getDailyChallengeEnabled());
    EXPECT_FALSE(DataConrtoller::loadDeclinedVIPDay());
    // No address is told apart from an empty one.
    EXPECT_EQ(DataConrtoller::getEmail(), std::nullopt);
    EXPECT_EQ(DataConrtoller::getPrize(0), 0);
    EXPECT_EQ(DataConrtoller::getChallengeCompleteCount(), 0);
    EXPECT_FALSE(DataConrtoller::haveResumeData());
    // Reading may not write a default back: a stored DATA_ key would make a fresh install look
    // like a saved game.
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(DataConrtollerTest, LoadsGiveBackWhatWasSaved) {
    auto& g = globals();
    // None of these equals a default, so a load that did nothing would show. The fractions are
    // halves and quarters, which six decimals of text keep exactly.
    g.day = 12;
    g.shopLevel = 4;
    g.money = 3456;
    g.satisfaction = 78.5f;
    g.shopTime = 99.75f;
    g.lastDayMoney = 3000;
    g.lastDaySatisfaction = 70.25f;
    DataConrtoller::saveDay();
    DataConrtoller::saveShopLevel();
    DataConrtoller::saveMoney();
    DataConrtoller::saveSatisfaction();
    DataConrtoller::saveShopTime();
    DataConrtoller::saveLastDayMoney();
    DataConrtoller::saveLastDaySatisfaction();

    // Without the reset the globals would still hold the values just saved, and the checks below
    // would pass with loads that do nothing.
    GameGlobals::reset();
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
    DataConrtoller::loadShopTime();
    DataConrtoller::loadLastDayMoney();
    DataConrtoller::loadLastDaySatisfaction();
    // The reset made new globals: the loads fill those.
    auto& loaded = globals();
    EXPECT_EQ(loaded.day, 12);
    EXPECT_EQ(loaded.shopLevel, 4);
    EXPECT_EQ(loaded.money, 3456);
    EXPECT_FLOAT_EQ(loaded.satisfaction, 78.5f);
    EXPECT_FLOAT_EQ(loaded.shopTime, 99.75f);
    EXPECT_EQ(loaded.lastDayMoney, 3000);
    EXPECT_FLOAT_EQ(loaded.lastDaySatisfaction, 70.25f);
    EXPECT_EQ(DataConrtoller::getShopLevel(), 4);
}

// Slots 1 and 11 are chosen because the key DATA_FURNTYPE1 is the beginning of DATA_FURNTYPE11; a
// lookup by part of a key would mix them up.
TEST_F(DataConrtollerTest, PerSlotValuesStayInTheirSlots) {
    DataConrtoller::saveFurnType(1, 5);
    DataConrtoller::saveFurnType(11, 6);
    DataConrtoller::saveStaffEnable(1, true);
    DataConrtoller::saveStaffLevel(3, 2);
    EXPECT_EQ(DataConrtoller::getFurnType(1), 5);
    EXPECT_EQ(DataConrtoller::getFurnType(11), 6);
    EXPECT_EQ(DataConrtoller::getFurnType(2), -1);
    EXPECT_TRUE(DataConrtoller::getStaffEnable(1));
    EXPECT_FALSE(DataConrtoller::getStaffEnable(2));
    EXPECT_EQ(DataConrtoller::getStaffLevel(3), 2);
    EXPECT_EQ(DataConrtoller::getStaffLevel(1), 1);
}

// --- maxima and averages ---

TEST_F(DataConrtollerTest, MaximaRiseOnlyForHigherValues) {
    // An empty optional means that the key is absent, before the save or after it.
    struct Case {
        char const* name;
        std::function<void()> save;
        char const* maxKey;
        std::optional<std::string> storedMax;
        std::optional<std::string> expectedMax;
    };
    // A maximum changes only when the new value is higher. With none stored, level 2 writes "2"
    // but level 1 writes nothing, so an absent level maximum is not beaten by the starting level;
    // money of 0 leaves its maximum absent in the same way. The check on satisfaction compares
    // 50.5 with 50 and so needs the fraction.
    std::vector<Case> const cases = {
        {"money below",
            [] {
                globals().money = 500;
                DataConrtoller::saveMoney();
            },
            "DATA_MAX_MONEY", "800", "800"},
        {"money above",
            [] {
                globals().money = 900;
                DataConrtoller::saveMoney();
            },
            "DATA_MAX_MONEY", "800", "900"},
        {"money equal",
            [] {
                globals().money = 800;
                DataConrtoller::saveMoney();
            },
            "DATA_MAX_MONEY", "800", "800"},
        {"day above",
            [] {
                globals().day = 31;
                DataConrtoller::saveDay();
            },
            "DATA_MAX_DAY", "30", "31"},
        {"day below",
            [] {
                globals().day = 2;
                DataConrtoller::saveDay();
            },
            "DATA_MAX_DAY", "30", "30"},
        {"level 1 without maximum",
            [] {
                globals().shopLevel = 1;
                DataConrtoller::saveShopLevel();
            },
            "DATA_MAX_SHOPLEVEL", std::nullopt, std::nullopt},
        {"level 2 without maximum",
            [] {
                globals().shopLevel = 2;
                DataConrtoller::saveShopLevel();
            },
            "DATA_MAX_SHOPLEVEL", std::nullopt, "2"},
        {"satisfaction above",
            [] {
                globals().satisfaction = 50.5f;
                DataConrtoller::saveSatisfaction();
            },
            "DATA_MAX_SATISFACTION", "50.000000", "50.500000"},
        {"satisfaction below",
            [] {
                globals().satisfaction = 10;
                DataConrtoller::saveSatisfaction();
            },
            "DATA_MAX_SATISFACTION", "50.000000", "50.000000"},
        {"money 0 without maximum",
            [] {
                globals().money = 0;
                DataConrtoller::saveMoney();
            },
            "DATA_MAX_MONEY", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        clearStore();
        // Put in the store as text, the form in which a save leaves it.
        if (c.storedMax)
            DataManager::setString(*c.storedMax, c.maxKey);
        c.save();
        // Compares optionals, so a maximum written as "0" would not pass for one that is absent.
        EXPECT_EQ(DataManager::getStringForKey(c.maxKey), c.expectedMax) << c.name;
    }
}

// The new average is the old one plus the new value, halved: (1000 + 500) / 2 = 750. It is not the
// mean of all days, since recent days weigh more: a third day of 100 would give 425, where the
// mean would be about 533.
TEST_F(DataConrtollerTest, DailyAveragesTakeHalfOfEachNewValue) {
    globals().lastDayMoney = 1000;
    DataConrtoller::saveLastDayMoney();
    EXPECT_EQ(DataManager::getStringForKey("DATA_AVG_DAILY_CASHFLOW"), "1000.000000");
    globals().lastDayMoney = 500;
    DataConrtoller::saveLastDayMoney();
    EXPECT_EQ(DataManager::getStringForKey("DATA_AVG_DAILY_CASHFLOW"), "750.000000");

    // The second average follows the same rule under its own key: (20 + 30) / 2 = 25.
    globals().lastDaySatisfaction = 20;
    DataConrtoller::saveLastDaySatisfaction();
    globals().lastDaySatisfaction = 30;
    DataConrtoller::saveLastDaySatisfaction();
    EXPECT_EQ(DataManager::getStringForKey("DATA_AVG_DAILY_SATCHANGE"), "25.000000");
}

// If the 0 were averaged in, the result would be 320. Taking it as no average gives the full 640,
// the same as on the first day.
TEST_F(DataConrtollerTest, AStoredAverageOfZeroCountsAsNoAverage) {
    DataManager::setString("0.000000", "DATA_AVG_DAILY_CASHFLOW");
    globals().lastDayMoney = 640;
    DataConrtoller::saveLastDayMoney();
    EXPECT_EQ(DataManager::getStringForKey("DATA_AVG_DAILY_CASHFLOW"), "640.000000");
}

// --- counts and settings ---

TEST_F(DataConrtollerTest, ChallengeCountsAndStreak) {
    // The streak goes 1, 2, back to 0 at the failure and then to 1, while the totals keep counting
    // to 3 and 1.
    DataConrtoller::logChallengeComplete();
    DataConrtoller::logChallengeComplete();
    EXPECT_EQ(DataConrtoller::getChallengeCompleteStreak(), 2);
    DataConrtoller::logChallengeFailed();
    DataConrtoller::logChallengeComplete();
    EXPECT_EQ(DataConrtoller::getChallengeCompleteCount(), 3);
    EXPECT_EQ(DataConrtoller::getChallengeFailCount(), 1);
    EXPECT_EQ(DataConrtoller::getChallengeCompleteStreak(), 1);
}

// Each call adds to the number in the store rather than replacing it: 30 + 12 = 42 and 5 + 5 = 10.
// The three totals have separate keys and do not touch the balance.
TEST_F(DataConrtollerTest, PetPointTotalsAddUp) {
    DataConrtoller::logPetPointsSpent(30);
    DataConrtoller::logPetPointsSpent(12);
    DataConrtoller::logPetPointsPurchased(460);
    DataConrtoller::logPetPointsEarned(5);
    DataConrtoller::logPetPointsEarned(5);
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS_SPENT"), 42);
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS_PURCHASED"), 460);
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS_EARNED"), 10);
}

// A store that holds a balance but no lifetime total takes the balance for both, here 40. Once the
// total has its own key, the stored 90 wins.
TEST_F(DataConrtollerTest, LifetimePetPointsDefaultToTheCurrentBalance) {
    DataManager::setInt(40, "SYS_PETPOINTS");
    DataConrtoller::loadPetPoints();
    EXPECT_EQ(globals().petPoints, 40);
    EXPECT_EQ(globals().overallPetPoints, 40);
    EXPECT_TRUE(globals().petPointsChanged);

    DataManager::setInt(90, "SYS_OVERALLPETPOINTS");
    DataConrtoller::loadPetPoints();
    EXPECT_EQ(globals().overallPetPoints, 90);

    // Cleared first because the loads have already set it; otherwise the check could not tell that
    // the save sets it too.
    globals().petPointsChanged = false;
    DataConrtoller::savePetPoints();
    EXPECT_TRUE(globals().petPointsChanged);
}

// One erasePrize call removes the prizes of slots 0, 4 and 17, so no range of slots needs to be
// known. SYS_BGM shares only the beginning "SYS_" with the erased keys and stays.
TEST_F(DataConrtollerTest, ErasingRemovesBySubstring) {
    DataConrtoller::saveEmail("a@b.example");
    DataConrtoller::savePrize(0, 3);
    DataConrtoller::savePrize(4, 9);
    DataConrtoller::savePrize(17, 1);
    DataConrtoller::saveBgmEnable(false);
    DataConrtoller::eraseEmail();
    DataConrtoller::erasePrize();
    EXPECT_EQ(DataConrtoller::getEmail(), std::nullopt);
    EXPECT_EQ(texts(), (Store {{"SYS_BGM", "0"}}));
}

// --- new game ---

namespace {

// With no uid the key is left out altogether, which gives the tests an item that a reader of the
// list has to pass over.
base::Value storeItem(char const* type, std::optional<char const*> uid) {
    auto item = base::Dictionary::create({{"type", type}, {"name", "item"}});
    if (uid)
        item->setObject("uid", *uid);
    return item;
}

}

TEST_F(DataConrtollerTest, NewGameRemovesProgressAndKeepsSettingsAndOwnedThemes) {
    // Besides three themes the list holds a staff item, a theme without a uid and an entry that is
    // no dictionary. None of these may stop the walk or be changed by it.
    bundle.add("StoreItemList.plist",
        base::Array::create({storeItem("theme", "thm_000"), storeItem("theme", "thm_001"),
            storeItem("theme", "thm_002"), storeItem("staff", "stf_001"),
            storeItem("theme", std::nullopt), base::Value("not an item")}));
    globals().money = 500;
    DataConrtoller::saveMoney();
    // A list and a flag stand beside the text entries, so the removal is shown to go by key and
    // not by kind of value.
    DataManager::setObject(base::Array::create({"q1", "q2"}), "DATA_ACTIVE_QUESTS");
    DataManager::setObject(true, "DATA_CCTAB_FIRSTRUN");
    DataManager::setInt(77, "SYS_PETPOINTS");
    DataManager::setString("a@b.example", "SYS_EMAIL");
    // The number under a theme tells its state: 2 is in use and 1 is owned. The player starts here
    // with thm_001 in use.
    DataManager::setObject(1, "thm_000");
    DataManager::setObject(2, "thm_001");
    DataManager::setObject(1, "thm_002");
    DataManager::setObject(2, "stf_001");

    // Every owned theme goes back to 1 and then the default thm_000 to 2, so exactly one theme is
    // in use afterwards. The staff item keeps its 2 because only themes are switched.
    DataConrtoller::resetData();

    EXPECT_FALSE(DataConrtoller::haveResumeData());
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS"), 77);
    EXPECT_EQ(DataConrtoller::getEmail(), "a@b.example");
    EXPECT_EQ(DataManager::objectForKey("thm_000"), base::Value(2));
    EXPECT_EQ(DataManager::objectForKey("thm_001"), base::Value(1));
    EXPECT_EQ(DataManager::objectForKey("thm_002"), base::Value(1));
    // Theme states are stored as numbers, unlike the text that the save operations write.
    EXPECT_TRUE(DataManager::objectForKey("thm_000").isNumber());
    EXPECT_EQ(DataManager::objectForKey("stf_001"), base::Value(2));
}

// No list is added to the bundle and no theme is in the store, yet thm_000 ends at 2: the default
// does not depend on finding it in the list.
TEST_F(DataConrtollerTest, NewGameWithoutTheStoreListStillPutsTheDefaultThemeInUse) {
    DataManager::setInt(3, "DATA_DAY");
    DataConrtoller::resetData();
    EXPECT_FALSE(DataConrtoller::haveResumeData());
    EXPECT_EQ(DataManager::getIntForKey("thm_000"), 2);
}

TEST_F(DataConrtollerTest, NewGameSequenceStartsWithTwoHundredCoins) {
    // Leaves an advanced game behind, so that day 40 or the 900 customers would show if any of it
    // survived.
    globals().day = 40;
    DataConrtoller::saveDay();
    globals().customerOverall = 900;
    DataConrtoller::saveCountingRecord();

    // What the main menu does to start a new game.
    DataConrtoller::resetData();
    // The loads come before the first saves, so that the globals hold the defaults and the old
    // game's values are not written back into the emptied store.
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
    // The defaults give 0 coins, so the starting money is set by hand and has to be saved to last.
    globals().money = 200;
    DataConrtoller::saveMoney();
    // The starting coins also count as the last day's money. With no average stored this becomes
    // the first one, 200.
    globals().lastDayMoney = globals().money;
    DataConrtoller::saveLastDayMoney();
    globals().lastDaySatisfaction = globals().satisfaction;
    DataConrtoller::saveLastDaySatisfaction();
    // Writes the counters as "0" rather than leaving them absent, as the check of
    // DATA_CUSTOMER_OVERALL shows.
    DataConrtoller::resetCountingRecord();

    EXPECT_EQ(globals().day, 1);
    EXPECT_EQ(globals().shopLevel, 1);
    EXPECT_EQ(globals().satisfaction, 0.0f);
    EXPECT_EQ(DataManager::getStringForKey("DATA_MONEY"), "200");
    EXPECT_EQ(DataManager::getStringForKey("DATA_MAX_MONEY"), "200");
    // The sequence loads the day but never saves it, so no maximum is written for it.
    EXPECT_EQ(DataManager::getStringForKey("DATA_MAX_DAY"), std::nullopt);
    EXPECT_EQ(DataManager::getStringForKey("DATA_AVG_DAILY_CASHFLOW"), "200.000000");
    EXPECT_EQ(DataManager::getStringForKey("DATA_CUSTOMER_OVERALL"), "0");
    EXPECT_TRUE(DataConrtoller::haveResumeData());
}

// The presence of a key decides, not its value: even an empty list counts. A setting such as
// SYS_BGM does not, or changing the sound before the first game would offer a game to resume.
TEST_F(DataConrtollerTest, AnyDataKeyMeansASavedGame) {
    EXPECT_FALSE(DataConrtoller::haveResumeData());
    DataManager::setInt(1, "SYS_BGM");
    EXPECT_FALSE(DataConrtoller::haveResumeData());
    DataManager::setObject(base::Array::create(), "DATA_ACTIVE_QUESTS");
    EXPECT_TRUE(DataConrtoller::haveResumeData());
}

// --- export and import ---

namespace {

// Mixes everything an export has to sort out: progress as text, as a list and as a flag, together
// with pet points, an address and a theme, which do not belong to the save. Callers compare
// against these numbers, such as money 1500 and day 9.
void fillDevice() {
    globals().day = 9;
    globals().shopLevel = 3;
    globals().money = 1500;
    globals().satisfaction = 33.5f;
    DataConrtoller::saveDay();
    DataConrtoller::saveShopLevel();
    DataConrtoller::saveMoney();
    DataConrtoller::saveSatisfaction();
    DataConrtoller::saveFurnType(3, 2);
    DataConrtoller::saveStaffEnable(1, true);
    DataManager::setObject(base::Array::create({"q7", "q9"}), "DATA_ACTIVE_QUESTS");
    DataManager::setObject(true, "DATA_CCTAB_FIRSTRUN");
    DataManager::setInt(250, "SYS_PETPOINTS");
    DataManager::setString("first@device.example", "SYS_EMAIL");
    DataManager::setObject(2, "thm_001");
}

}

// Twelve keys are expected: the four saves write a value and a maximum each, which makes eight,
// and the furniture, staff, quest and first-run entries make four.
TEST_F(DataConrtollerTest, ExportHoldsEveryDataKeyAndNothingElse) {
    fillDevice();
    auto save = DataConrtoller::exportSaveData();
    std::set<std::string> keys;
    for (auto const& [key, value] : *save)
        keys.insert(key);
    EXPECT_EQ(keys,
        (std::set<std::string> {"DATA_DAY", "DATA_MAX_DAY", "DATA_SHOPLEVEL", "DATA_MAX_SHOPLEVEL",
            "DATA_MONEY", "DATA_MAX_MONEY", "DATA_SATISFACTION", "DATA_MAX_SATISFACTION",
            "DATA_FURNTYPE3", "DATA_STAFFENABLE1", "DATA_ACTIVE_QUESTS", "DATA_CCTAB_FIRSTRUN"}));
    // Values keep their kind: money is still text and the flag still a flag.
    EXPECT_EQ(save->objectForKey("DATA_MONEY"), base::Value("1500"));
    EXPECT_EQ(save->objectForKey("DATA_CCTAB_FIRSTRUN"), base::Value(true));
}

TEST_F(DataConrtollerTest, ExportIsACopyThatLaterSavesDoNotChange) {
    fillDevice();
    auto save = DataConrtoller::exportSaveData();
    // Changes one text and replaces one list after the export; the two checks below would see 1
    // and one quest if the export looked into the live store.
    globals().money = 1;
    DataConrtoller::saveMoney();
    DataManager::setObject(base::Array::create({"q1"}), "DATA_ACTIVE_QUESTS");
    EXPECT_EQ(save->objectForKey("DATA_MONEY"), base::Value("1500"));
    EXPECT_EQ(save->objectForKey("DATA_ACTIVE_QUESTS").array()->size(), 2u);
}

// The export is written into a store that already has its own content, which shows that an import
// merges: it overwrites the keys the save holds and leaves the others.
TEST_F(DataConrtollerTest, ImportOnAnotherDeviceReproducesTheSaveAndKeepsItsSettings) {
    fillDevice();
    auto save = DataConrtoller::exportSaveData();
    // Taken while the store still holds the first device, since the same store plays the second
    // one below.
    auto exported = snapshot();

    // The other device: its own settings and a progress key the save lacks.
    clearStore();
    // The globals have to be filled by the import itself; without this they would still hold the
    // first device's values.
    GameGlobals::reset();
    DataManager::setInt(5, "SYS_PETPOINTS");
    DataManager::setString("second@device.example", "SYS_EMAIL");
    DataManager::setInt(4, "DATA_FURNTYPE7");

    EXPECT_TRUE(DataConrtoller::importSaveData(save.get()));

    auto imported = snapshot();
    for (auto const& [key, value] : exported) {
        if (key.find("DATA_") != std::string::npos) {
            // A key that was not imported gets an empty text from the map's operator and fails
            // here, so no separate check for its presence is needed.
            EXPECT_EQ(imported[key], value) << key;
        }
    }
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS"), 5);
    EXPECT_EQ(DataConrtoller::getEmail(), "second@device.example");
    // Progress that the save does not mention stays as it was.
    EXPECT_EQ(DataManager::getIntForKey("DATA_FURNTYPE7"), 4);
    // The theme was in the first device's store but not in its export, so it may not appear here.
    EXPECT_FALSE(DataManager::checkHaveKey("thm_001"));
    EXPECT_EQ(globals().day, 9);
    EXPECT_EQ(globals().shopLevel, 3);
    EXPECT_EQ(globals().money, 1500);
    EXPECT_FLOAT_EQ(globals().satisfaction, 33.5f);
}

// Foreign keys are skipped and named in the log, yet the import succeeds and takes the rest. That
// differs from a DATA_ key with an unreadable value, which makes the whole import fail.
TEST_F(DataConrtollerTest, ImportLeavesOutKeysThatAreNotSaveData) {
    DataManager::setInt(5, "SYS_PETPOINTS");
    auto save = base::Dictionary::create(
        {{"SYS_PETPOINTS", "99999"}, {"thm_003", 2}, {"DATA_MONEY", "75"}});
    test::LogCapture log;
    EXPECT_TRUE(DataConrtoller::importSaveData(save.get()));
    EXPECT_EQ(DataManager::getIntForKey("SYS_PETPOINTS"), 5);
    EXPECT_FALSE(DataManager::checkHaveKey("thm_003"));
    EXPECT_EQ(globals().money, 75);
    EXPECT_TRUE(log.contains("SYS_PETPOINTS"));
    EXPECT_TRUE(log.contains("thm_003"));
}

TEST_F(DataConrtollerTest, ImportTakesEveryKindTheGameReads) {
    // Progress may arrive as text, whole numbers, reals, flags, lists of texts and unsigned 64-bit
    // numbers. The loads have to read each of them, although the game's own saves write numbers as
    // text.
    auto save = base::Dictionary::create({{"DATA_MONEY", "75"}, {"DATA_DAY", 4},
        {"DATA_SATISFACTION", 12.5}, {"DATA_CCTAB_FIRSTRUN", true},
        {"DATA_ACTIVE_QUESTS", base::Array::create({"q1", "q2"})},
        {"DATA_MAX_MONEY", base::Value(std::uint64_t(80))}});
    EXPECT_TRUE(DataConrtoller::importSaveData(save.get()));
    EXPECT_EQ(globals().money, 75);
    EXPECT_EQ(globals().day, 4);
    EXPECT_FLOAT_EQ(globals().satisfaction, 12.5f);
    EXPECT_TRUE(DataManager::getBoolForKey("DATA_CCTAB_FIRSTRUN"));
    EXPECT_EQ(DataManager::objectForKey("DATA_ACTIVE_QUESTS"),
        base::Value(base::Array::create({"q1", "q2"})));
    EXPECT_EQ(DataManager::getIntForKey("DATA_MAX_MONEY"), 80);
}

// A number and the same number as text have to load alike. Beyond the range of an int both stop at
// its end instead of wrapping.
TEST_F(DataConrtollerTest, ImportedNumbersBeyondAnIntSaturateAsTheirTextDoes) {
    constexpr int highest = std::numeric_limits<int>::max();
    constexpr int lowest = std::numeric_limits<int>::min();
    // "text" is the decimal form of "number" and "money" is what both have to load as.
    struct Case {
        char const* name;
        base::Value number;
        std::string text;
        int money;
    };
    // Cutting 2^32 + 5 to 32 bits would give 5, a believable amount, where the largest int is
    // wanted; -2^32 - 5 would give -5 in the same way. The rows at exactly the largest and
    // smallest int show that the ends themselves are allowed. A real inside the range loses its
    // fraction towards zero, so -12.75 becomes -12.
    std::vector<Case> const cases = {
        {"largest int", base::Value(2147483647), "2147483647", highest},
        {"2^31", base::Value(std::int64_t(1) << 31), "2147483648", highest},
        {"2^32 + 5", base::Value((std::int64_t(1) << 32) + 5), "4294967301", highest},
        {"largest 64-bit", base::Value(std::numeric_limits<std::int64_t>::max()),
            "9223372036854775807", highest},
        {"largest unsigned", base::Value(std::numeric_limits<std::uint64_t>::max()),
            "18446744073709551615", highest},
        {"1e300", base::Value(1e300), "1" + std::string(300, '0'), highest},
        {"2^31 as a real", base::Value(2147483648.0), "2147483648", highest},
        {"smallest int", base::Value(lowest), "-2147483648", lowest},
        {"-2^31 - 1", base::Value(-(std::int64_t(1) << 31) - 1), "-2147483649", lowest},
        {"-2^32 - 5", base::Value(-(std::int64_t(1) << 32) - 5), "-4294967301", lowest},
        {"-1e300", base::Value(-1e300), "-1" + std::string(300, '0'), lowest},
        {"a real inside the range", base::Value(-12.75), "-12", -12},
    };
    for (auto const& c : cases) {
        // The text is wrapped in a base::Value so that both pairs have the same type, which the
        // braced list needs.
        for (auto const& [form, value] :
            {std::pair {"number", c.number}, std::pair {"text", base::Value(c.text)}}) {
            // Keeps the second form from passing on the value that the first one loaded.
            GameGlobals::reset();
            // One value goes under a money, a day and a flag key, because each is read by a load
            // of its own.
            auto save = base::Dictionary::create(
                {{"DATA_MONEY", value}, {"DATA_DAY", value}, {"DATA_DECLINEDVIPDAY", value}});
            ASSERT_TRUE(DataConrtoller::importSaveData(save.get())) << c.name << " as " << form;
            EXPECT_EQ(globals().money, c.money) << c.name << " as " << form;
            EXPECT_EQ(globals().day, c.money) << c.name << " as " << form;
            // A flag is set by any number but 0: a large one never wraps to 0.
            EXPECT_TRUE(DataConrtoller::loadDeclinedVIPDay()) << c.name << " as " << form;
        }
    }
}

// An import is all or nothing. One value that the game cannot read refuses the whole save, and
// neither the store nor the globals may change.
TEST_F(DataConrtollerTest, ImportWithAnUnreadableValueIsRefusedWithoutTouchingTheSave) {
    struct Case {
        char const* name;
        std::string key;
        base::Value value;
    };
    // Lists may hold texts only, so a list of numbers and a nested list are both refused. A real
    // has to be finite. The bytes FF and FE never occur in UTF-8, so text or a key that contains
    // them is broken.
    std::vector<Case> const cases = {
        {"dictionary", "DATA_DAY", base::Dictionary::create({{"day", 3}})},
        {"data", "DATA_DAY", base::Value(base::Bytes {1, 2, 3})},
        {"date", "DATA_DAY", base::Value(base::Date {1000})},
        {"list of numbers", "DATA_ACTIVE_QUESTS", base::Array::create({1, 2})},
        {"nested list", "DATA_ACTIVE_QUESTS", base::Array::create({base::Array::create({"q1"})})},
        {"not a number", "DATA_SATISFACTION", std::numeric_limits<double>::quiet_NaN()},
        {"infinite", "DATA_SATISFACTION", std::numeric_limits<double>::infinity()},
        {"broken text", "DATA_EMAIL", base::Value(std::string("a\xff\xfe"))},
        {"broken key", std::string("DATA_\xff"), base::Value("1")},
    };
    for (auto const& c : cases) {
        clearStore();
        GameGlobals::reset();
        // Comes after the reset because it fills the globals as well as the store; the 1500
        // checked below is its money.
        fillDevice();
        auto before = snapshot();
        // Good values and foreign keys beside the bad one change nothing either.
        auto save = base::Dictionary::create({{"DATA_MONEY", "1"}, {"SYS_PETPOINTS", "99999"},
            {c.key, c.value}, {"DATA_FURNTYPE9", "3"}});
        test::LogCapture log;
        EXPECT_FALSE(DataConrtoller::importSaveData(save.get())) << c.name;
        // Compares the whole store, so a good key written before the bad one was reached would
        // show.
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_EQ(globals().money, 1500) << c.name;
        // The refusal has to leave a trace in the log, since the caller gets no more than false.
        EXPECT_TRUE(log.contains("refused")) << c.name;
    }
}

// A null save and an empty one both count as success. The globals are loaded from the store even
// then.
TEST_F(DataConrtollerTest, ImportOfNothingChangesNothingAndReloads) {
    fillDevice();
    auto before = snapshot();
    // Emptied so that the 1500 below can only come from the reload and not from fillDevice.
    GameGlobals::reset();
    EXPECT_TRUE(DataConrtoller::importSaveData(nullptr));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(globals().money, 1500);

    GameGlobals::reset();
    auto empty = base::Dictionary::create();
    EXPECT_TRUE(DataConrtoller::importSaveData(empty.get()));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(globals().day, 9);
}

// Arrays are held by reference, so storing the sender's list as it stands would let the sender's
// later add() change the saved game. The import has to keep a list of its own, which still has one
// quest.
TEST_F(DataConrtollerTest, ImportedListsAreNotSharedWithTheSender) {
    auto quests = base::Array::create({"q1"});
    auto save = base::Dictionary::create({{"DATA_ACTIVE_QUESTS", quests}});
    DataConrtoller::importSaveData(save.get());
    quests->add("q2");
    EXPECT_EQ(DataManager::objectForKey("DATA_ACTIVE_QUESTS").array()->size(), 1u);
}

// --- saves of many keys ---

TEST_F(DataConrtollerTest, ASaveOfManyKeysReachesTheFileOnlyWhenItsBatchCloses) {
    auto path = foundation::UserDefaults::standardUserDefaults().path();
    // Puts the autosave far out of reach, so the file changes only when the test calls
    // synchronize().
    foundation::UserDefaults::standardUserDefaults().setAutosaveDelay(3600);
    // Reads the file itself on each call, past the store's memory, and answers an empty text when
    // there is no file.
    auto savedText = [&](char const* key) {
        auto saved = foundation::PropertyList::dictionaryWithContentsOfFile(path);
        return saved ? saved->objectForKey(key).stringValue() : std::string();
    };
    // A first complete save, day 3 and money 30, is put on disk; every read inside the batch has
    // to find exactly this.
    globals().day = 3;
    globals().money = 30;
    DataConrtoller::saveDay();
    DataConrtoller::saveMoney();
    ASSERT_TRUE(DataManager::synchronize());
    {
        // While a batch is open its changes are held back from the file. Day and maximum day are
        // written by separate calls, and a file that held only one of them would be a save that
        // never existed.
        DataManager::Batch save;
        globals().day = 4;
        globals().money = 40;
        DataConrtoller::saveDay();
        // A write in the middle of the save holds the save before it, whole.
        ASSERT_TRUE(DataManager::synchronize());
        EXPECT_EQ(savedText("DATA_DAY"), "3");
        // The maximum is checked with the day, as the two have to change on disk together.
        EXPECT_EQ(savedText("DATA_MAX_DAY"), "3");
        {
            // Closing an inner batch may not release the changes: only the end of the outermost
            // one does. That lets a save built from other saves stay whole.
            DataManager::Batch nested;
            DataConrtoller::saveMoney();
        }
        ASSERT_TRUE(DataManager::synchronize());
        // Still 30, although the inner batch that saved 40 has closed.
        EXPECT_EQ(savedText("DATA_MONEY"), "30");
        // The running game reads its own changes meanwhile.
        EXPECT_EQ(DataManager::getIntForKey("DATA_MONEY"), 40);
    }
    // The outer batch closed at the brace above, so this write takes everything saved within it at
    // once.
    ASSERT_TRUE(DataManager::synchronize());
    EXPECT_EQ(savedText("DATA_DAY"), "4");
    EXPECT_EQ(savedText("DATA_MAX_DAY"), "4");
    EXPECT_EQ(savedText("DATA_MONEY"), "40");
    EXPECT_EQ(savedText("DATA_MAX_MONEY"), "40");
}

// Unlike the test above, nothing here calls synchronize(), so only the autosave can have written
// the file.
TEST_F(DataConrtollerTest, TheAutosaveWritesABatchOnceItCloses) {
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The delay of 0 makes the autosave due while the batch is still open, which is the case in
    // question: the write has to happen after the close and not be lost.
    defaults.setAutosaveDelay(0);
    {
        DataManager::Batch save;
        globals().day = 8;
        DataConrtoller::saveDay();
    }
    // Waits for the writing to end before the file is read; 30 is only the limit.
    ASSERT_TRUE(defaults.waitUntilSaved(30));
    auto saved = foundation::PropertyList::dictionaryWithContentsOfFile(defaults.path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->objectForKey("DATA_DAY").stringValue(), "8");
    EXPECT_EQ(saved->objectForKey("DATA_MAX_DAY").stringValue(), "8");
}

// --- statistics ---

namespace {

// The statistics go through the game's real server connection to the stand-in game
// server, which the test reads.
class StatisticsTest : public DataConrtollerTest {
protected:
    // The status is forced before the connection is set up, so that sending does not depend on the
    // machine's own network.
    StatisticsTest() {
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        connection.setUp({gameServer.host(), "udid", sandboxPath("data"), "", ""});
    }
    // The "eventdata" of every "events" call that reached the server.
    std::vector<base::Ref<base::Dictionary>> events() {
        // The requests need the run loop to go out. Reading the calls before the connection is
        // idle could miss an event that is still on its way.
        foundation::RunLoop::main().runUntil(
            [] { return !serverkit::QBYConnect::sharedManager().isLoading(); }, 20);
        std::vector<base::Ref<base::Dictionary>> found;
        for (auto const& call : gameServer.calls()) {
            // The list holds every call the server received, and others are passed over.
            if (call.method != "events")
                continue;
            EXPECT_FALSE(call.sig) << "statistics are not signed";
            // The request body is JSON text with the values in an object under "eventdata".
            auto request = toolkit::json::objectFromJSONString(call.data);
            // The reference keeps the inner dictionary alive after the decoded request around it
            // is gone at the end of this round.
            found.push_back(request.dictionary()->objectForKey("eventdata").dictionaryRef());
        }
        return found;
    }

    // Declared before the connection and so destroyed after it: the server is still there while
    // the connection is taken down.
    test::GameServerStandIn gameServer;
    game::GameServerConnection connection;
};

}

// Ten values are stored and nine expected: the current balance, SYS_PETPOINTS with 999, is not
// part of the statistics and may not be sent.
TEST_F(StatisticsTest, StatisticsEventCarriesNineValuesAsText) {
    DataManager::setFloat(750, "DATA_AVG_DAILY_CASHFLOW");
    DataManager::setFloat(12.5f, "DATA_AVG_DAILY_SATCHANGE");
    DataManager::setInt(31, "DATA_MAX_DAY");
    DataManager::setInt(9000, "DATA_MAX_MONEY");
    DataManager::setFloat(88.25f, "DATA_MAX_SATISFACTION");
    DataManager::setInt(6, "DATA_MAX_SHOPLEVEL");
    DataManager::setInt(460, "SYS_PETPOINTS_PURCHASED");
    DataManager::setInt(15, "SYS_PETPOINTS_EARNED");
    DataManager::setInt(300, "SYS_PETPOINTS_SPENT");
    DataManager::setInt(999, "SYS_PETPOINTS");

    DataConrtoller::reportStatistics();

    auto sent = events();
    // One report is one event that carries all values, not one event for each.
    ASSERT_EQ(sent.size(), 1u);
    auto const& event = *sent[0];
    std::vector<std::pair<std::string, base::Value>> const expected = {
        {"DATA_AVG_DAILY_CASHFLOW", "750.000000"},
        {"DATA_AVG_DAILY_SATCHANGE", "12.500000"},
        {"DATA_MAX_DAY", "31"},
        {"DATA_MAX_MONEY", "9000"},
        {"DATA_MAX_SATISFACTION", "88.250000"},
        {"DATA_MAX_SHOPLEVEL", "6"},
        {"SYS_PETPOINTS_PURCHASED", "460"},
        {"SYS_PETPOINTS_EARNED", "15"},
        {"SYS_PETPOINTS_SPENT", "300"},
    };
    // The decoded object walks in its own table order; the keys and values count.
    std::vector<std::pair<std::string, base::Value>> got(event.begin(), event.end());
    // Comparing the keys is enough, since a dictionary holds each of them once.
    auto byKey = [](auto const& x, auto const& y) { return x.first < y.first; };
    std::sort(got.begin(), got.end(), byKey);
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(), byKey);
    EXPECT_EQ(got, sortedExpected);
}

// Absent values are sent as zeros rather than left out, so the event still has nine entries.
// Averages keep their real form "0.000000" and counts are "0"; the shop level is reported as "0"
// too, although loading an absent level gives 1.
TEST_F(StatisticsTest, StatisticsOfAFreshGameAreZeros) {
    DataConrtoller::reportStatistics();
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    auto const& event = *sent[0];
    EXPECT_EQ(event.size(), 9u);
    EXPECT_EQ(event.objectForKey("DATA_AVG_DAILY_CASHFLOW"), base::Value("0.000000"));
    EXPECT_EQ(event.objectForKey("DATA_MAX_SHOPLEVEL"), base::Value("0"));
    EXPECT_EQ(event.objectForKey("SYS_PETPOINTS_SPENT"), base::Value("0"));
}

TEST_F(StatisticsTest, StatisticsWithoutAServerConnectionAreLoggedAndDropped) {
    // Takes away the queue that the report is handed to. The server is still running, so the empty
    // list below shows that nothing was sent by another way.
    game::ServerEventQueue::setShared(nullptr);
    test::LogCapture log;
    DataConrtoller::reportStatistics();
    EXPECT_TRUE(events().empty());
    // The report has no return value, so the log is the one place where the loss can be seen.
    EXPECT_TRUE(log.contains("Statistics not sent"));
}

TEST_F(DataConrtollerTest, NewGameReadsTheThemesOfTheShippedStoreList) {
    // Drops the lookup set up for the tests, so that the list comes from the bundle in the build
    // directory instead of a made-up one.
    game::ResourceLookup::setShared(nullptr);
    foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
    // thm_002 is marked as in use. It can only fall back to 1 if the list in that bundle names it
    // as a theme, so this ties the uids in the data to the code.
    DataManager::setObject(2, "thm_002");
    DataManager::setObject(1, "thm_000");
    DataConrtoller::resetData();
    EXPECT_EQ(DataManager::objectForKey("thm_002"), base::Value(1));
    EXPECT_EQ(DataManager::objectForKey("thm_000"), base::Value(2));
}

// The test never calls synchronize(), so the import has to write the file before it returns. A
// transferred game would otherwise be lost if the program ended right afterwards.
TEST_F(DataConrtollerTest, ImportedSaveIsOnDiskAtOnce) {
    auto save = base::Dictionary::create({{"DATA_DAY", "12"}, {"DATA_MONEY", "3400"}});
    ASSERT_TRUE(DataConrtoller::importSaveData(save.get()));
    // A new store reads only what reached the file.
    foundation::UserDefaults::resetStandardUserDefaults();
    // The numbers come from the file alone: the store that took the import is gone, and the
    // globals are not asked.
    EXPECT_EQ(DataManager::getIntForKey("DATA_DAY"), 12);
    EXPECT_EQ(DataManager::getIntForKey("DATA_MONEY"), 3400);
}
