/*
 * Checks the rules that turn a listed entry, the array of unpacked entries and the integer records
 * in user defaults into one button for a shop slot. The tests build both kinds of dictionary with
 * the fixture's helpers, pass them to the static functions of DLCRowRules and then read the
 * records back, because choosing a cell can also write them: free content is switched on and token
 * packs are credited. The records live in the process-wide standard defaults, so they are reset
 * around each test and before each case of the button table; otherwise one case's records would
 * decide the next.
 */
#include <game/store/DLCRowRules.hpp>

#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using game::DLCRowRules;
using Cell = DLCRowRules::Cell;

// Fresh user defaults in a sandbox of their own.
class DLCRowRulesTest : public ::testing::Test {
protected:
    // As a data member, home is constructed before this body runs, so its path is valid here
    // although it is declared last.
    DLCRowRulesTest() {
        foundation::Sandbox::setRoot(home.path().string());
        foundation::UserDefaults::resetStandardUserDefaults();
    }
    // Members are destroyed after this body, so the defaults are reset and the root is cleared
    // while the temporary folder still exists.
    ~DLCRowRulesTest() override {
        foundation::UserDefaults::resetStandardUserDefaults();
        foundation::Sandbox::setRoot({});
    }

    // Passing nullopt for ver leaves the key out altogether, which is a different case from an
    // empty version.
    static base::Ref<base::Dictionary> listed(std::string const& uid, std::string const& type,
        int cost, std::optional<std::string> ver = "1") {
        auto entry = base::Dictionary::create();
        entry->setObject("uid", uid);
        entry->setObject("type", type);
        entry->setObject("cost", cost);
        if (ver)
            entry->setObject("ver", *ver);
        return entry;
    }
    // The uid gets its "dlc_" prefix here while listed() stores it bare, so listed "7" pairs with
    // unpacked "dlc_7". A token pack's amount sits one level down, under "data" and "amt".
    static base::Ref<base::Dictionary> unpacked(
        std::string const& uid, std::optional<std::string> ver = "1", int amount = 0) {
        auto entry = base::Dictionary::create();
        entry->setObject("uid", "dlc_" + uid);
        if (ver)
            entry->setObject("ver", *ver);
        auto data = base::Dictionary::create();
        data->setObject("amt", amount);
        entry->setObject("data", data);
        return entry;
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    static std::int64_t record(std::string const& key) { return defaults().integerForKey(key); }

    test::TempDir home;
};

}

TEST_F(DLCRowRulesTest, EachSlotGetsOneActionFromTheListsAndTheRecords) {
    struct Case {
        char const* name;
        std::string type;
        int cost;
        std::optional<std::string> listedVer;
        bool downloaded;
        std::optional<std::string> unpackedVer;
        int bought;
        int active;
        Cell cell;
        // What the records must hold after the call. They differ from bought and active only in
        // some of the free cases, since paid content is never switched by drawing it.
        int boughtAfter;
        int activeAfter;
    };
    // Versions are compared for difference, not for order: listed "1" against unpacked "2" gives
    // Update just as "2" against "1" does. Update also wins over the active record, and a missing
    // download wins over a purchase.
    std::vector<Case> cases {
        {"not downloaded", "level", 5, "1", false, "1", 0, 0, Cell::Download, 0, 0},
        {"not downloaded though bought", "vip", 5, "1", false, "1", 1, 1, Cell::Download, 1, 1},
        {"paid, not bought", "vip", 5, "1", true, "1", 0, 0, Cell::Buy, 0, 0},
        {"paid, bought, newer listed", "vip", 5, "2", true, "1", 1, 1, Cell::Update, 1, 1},
        {"paid, bought, older listed", "vip", 5, "1", true, "2", 1, 0, Cell::Update, 1, 0},
        {"paid, bought, no listed ver", "vip", 5, std::nullopt, true, "1", 1, 1, Cell::Update, 1,
            1},
        {"paid, bought, active", "vip", 5, "1", true, "1", 1, 1, Cell::Deactivate, 1, 1},
        {"paid, bought, inactive", "vip", 5, "1", true, "1", 1, 0, Cell::Activate, 1, 0},
        {"paid level follows the paid rules", "level", 5, "1", true, "1", 1, 0, Cell::Activate, 1,
            0},
        {"free, first listed: switched on", "vip", 0, "1", true, "1", 0, 0, Cell::Deactivate, 1, 1},
        {"free, switched off later", "vip", 0, "1", true, "1", 1, 0, Cell::Activate, 1, 0},
        {"free, update", "vip", 0, "3", true, "1", 1, 0, Cell::Update, 1, 0},
        {"free level is always on", "level", 0, "1", true, "1", 1, 0, Cell::DisabledDeactivate, 1,
            1},
        {"free level to update", "level", 0, "2", true, "1", 0, 0, Cell::Update, 1, 1},
    };
    for (auto const& c : cases) {
        // Every case uses uid 7, so without this reset the vip cases would share
        // "vip_dlc_7_bought" and "vip_dlc_7_active".
        foundation::UserDefaults::resetStandardUserDefaults();
        auto entry = listed("7", c.type, c.cost, c.listedVer);
        auto list = base::Array::create();
        // An unrelated entry is present in every case, so a list that merely isn't empty can't
        // pass for a download of uid 7.
        list->add(unpacked("3"));
        if (c.downloaded)
            list->add(unpacked("7", c.unpackedVer));
        auto bought = DLCRowRules::recordKey(*entry, "bought");
        auto active = DLCRowRules::recordKey(*entry, "active");
        EXPECT_EQ(bought, c.type + "_dlc_7_bought");
        defaults().setInteger(c.bought, bought);
        defaults().setInteger(c.active, active);
        EXPECT_EQ(DLCRowRules::cellFor(*entry, *list), c.cell) << c.name;
        EXPECT_EQ(record(bought), c.boughtAfter) << c.name;
        EXPECT_EQ(record(active), c.activeAfter) << c.name;
    }
}

TEST_F(DLCRowRulesTest, AFreeTokenPackCreditsItsAmountOnceAndOnlyWhileActive) {
    auto pack = listed("9", "free_dbtoken", 0);
    auto list = base::Array::create();
    list->add(unpacked("9", "1", 25));
    defaults().setInteger(4, "credit");
    // Switched off: drawing credits nothing, and switches it on (it is always on).
    defaults().setInteger(1, "free_dbtoken_dlc_9_bought");
    defaults().setInteger(0, "free_dbtoken_dlc_9_active");
    EXPECT_EQ(DLCRowRules::cellFor(*pack, *list), Cell::DisabledDeactivate);
    // The credit depends on the active record as it stood before this drawing, so the balance
    // stays 4 although the same call sets active to 1.
    EXPECT_EQ(record("credit"), 4);
    EXPECT_EQ(record("free_dbtoken_dlc_9_redeemed"), 0);
    EXPECT_EQ(record("free_dbtoken_dlc_9_active"), 1);
    // Active: the next drawing credits, and no later one again.
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_EQ(DLCRowRules::cellFor(*pack, *list), Cell::DisabledDeactivate);
    // 4 + 25 = 29. Only the first of the five drawings adds the amount; if each did, the balance
    // would be 4 + 5 * 25 = 129.
    EXPECT_EQ(record("credit"), 29);
    EXPECT_EQ(record("free_dbtoken_dlc_9_redeemed"), 1);

    // A new pack, first listed, is switched on and credited at once; an absent
    // "credit" counts as 0, and a second unpacked entry of the same uid adds nothing.
    auto other = listed("10", "free_dbtoken", 0);
    list->add(unpacked("10", "1", 7));
    list->add(unpacked("10", "1", 100));
    // The empty value removes the 29 left from above, so the expected balance is 7 and not 36.
    // Counting the second entry too would give 107.
    defaults().setObject(base::Value(), "credit");
    EXPECT_EQ(DLCRowRules::cellFor(*other, *list), Cell::DisabledDeactivate);
    EXPECT_EQ(record("credit"), 7);
}

TEST_F(DLCRowRulesTest, OnlyTheFirstUnpackedEntryOfAUidDecidesAnUpdate) {
    auto entry = listed("4", "vip", 5, "2");
    auto list = base::Array::create();
    // The first entry matches the listed "2" and the second does not, so looking past the first
    // would wrongly report an update.
    list->add(unpacked("4", "2"));
    list->add(unpacked("4", "1"));
    EXPECT_TRUE(DLCRowRules::isDownloaded(*entry, *list));
    EXPECT_FALSE(DLCRowRules::isUpdateAvailable(*entry, *list));
    auto missing = base::Array::create();
    // An unpacked entry without a version counts as different from the listed "2", so an update is
    // offered.
    missing->add(unpacked("4", std::nullopt));
    EXPECT_TRUE(DLCRowRules::isUpdateAvailable(*entry, *missing));
    // Not downloaded: no update; a uid is matched whole, with its prefix.
    auto others = base::Array::create();
    // "dlc_44" starts with "dlc_4", the bare "4" lacks the prefix, and the string is no
    // dictionary: none of the three may match uid 4.
    others->add(unpacked("44"));
    auto plain = base::Dictionary::create();
    plain->setObject("uid", "4");
    others->add(plain);
    others->add("not a dictionary");
    EXPECT_FALSE(DLCRowRules::isDownloaded(*entry, *others));
    EXPECT_FALSE(DLCRowRules::isUpdateAvailable(*entry, *others));
}

TEST_F(DLCRowRulesTest, ThemesAreLeftOutAndRowsHoldOneOrTwoEntries) {
    auto list = base::Array::create();
    list->add(listed("1", "level", 0));
    list->add(listed("2", "theme", 5));
    list->add(listed("3", "vip", 5));
    list->add("junk");
    auto shown = DLCRowRules::listedEntries(base::Value(list));
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ(shown->at(1).dictionary()->objectForKey("uid").stringValue(), "3");
    // A value that is no array gives an empty array rather than null, so callers can ask for its
    // size directly.
    EXPECT_EQ(DLCRowRules::listedEntries(base::Value("not a list"))->size(), 0u);

    struct Case {
        // While the list is unknown there are no rows, whatever the count. A known but empty list
        // still gives one row, and the tablet rounds pairs up: 3 entries make 2 rows, 4 also make
        // 2.
        bool known;
        std::size_t count;
        bool pad;
        std::size_t rows;
    };
    for (auto c : std::vector<Case> {{false, 0, false, 0}, {false, 3, true, 0}, {true, 0, false, 1},
             {true, 0, true, 1}, {true, 3, false, 3}, {true, 3, true, 2}, {true, 4, true, 2},
             {true, 1, true, 1}})
        EXPECT_EQ(DLCRowRules::rowCount(c.known, c.count, c.pad), c.rows)
            << c.known << " " << c.count << " " << c.pad;
}
