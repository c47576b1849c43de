/*
 * Checks what staff upgrades cost and which currency they take, then the menu items and purchase
 * checks built on those answers. Prices come from fixed values for the lower staff types, the
 * bundle's character list or the staff list of the active level pack. A test therefore first
 * writes a list into a temporary bundle or puts a pack into levelCapData, and then asks. Small
 * builders make the nested dictionaries, tables of cases hold the expected answers, and the menu
 * tests create characters and furniture on the fixture's layer and read the returned dictionaries
 * key by key.
 */
#include "HudFixture.hpp"

#include <engine/StaticFileCache.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/Theme.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using game::GameGlobals;
using game::isStaffLevelPremium;
using game::noStaffLevelCost;
using game::staffLevelCost;
using game::staffLevelCount;

// Both fields are taken as base::Value rather than int and bool, so that a test can also store a
// price or a flag of the wrong kind, as level("300", "no") does below.
base::Ref<base::Dictionary> level(base::Value cost, base::Value premium) {
    auto entry = base::Dictionary::create();
    entry->setObject("cost", std::move(cost));
    entry->setObject("premium", std::move(premium));
    return entry;
}

// The character list and the pack's staffList both hold their levels under this key, so one
// builder serves both sources.
base::Ref<base::Dictionary> staff(base::Ref<base::Dictionary> levels) {
    auto entry = base::Dictionary::create();
    entry->setObject("levels", std::move(levels));
    return entry;
}

class StaffLevelsTest : public test::HudTest {
protected:
    // A bundle of its own whose character list has the given entries.
    void useCharacterList(base::Dictionary const& list) {
        // The order matters: the file must exist before lookups are pointed at its directory, and
        // the cache is cleared so that a characterList.plist loaded earlier is not served in place
        // of the new one.
        ASSERT_TRUE(foundation::PropertyList::writeToFile(
            base::Value(list.copy()), (bundle.path() / "characterList.plist").string()));
        foundation::Bundle::setMainBundlePath(bundle.path().string());
        engine::StaticFileCache::clearCache();
    }

    // A member rather than a local of useCharacterList, because the main bundle path still refers
    // to this directory when the lookups run after that helper has returned.
    test::TempDir bundle;
};

// The flag is checked apart from the cost, because a level that is not for sale still has an
// answer for its currency.
struct Case {
    int type;
    int level;
    int cost;
    bool premium;
};

// EXPECT rather than ASSERT keeps one wrong price from hiding the rows after it, and the trace
// names the row that failed.
void expectCases(std::initializer_list<Case> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " level " + std::to_string(c.level));
        EXPECT_EQ(staffLevelCost(c.type, c.level), c.cost);
        EXPECT_EQ(isStaffLevelPremium(c.type, c.level), c.premium);
    }
}

TEST_F(StaffLevelsTest, TheBundlesCharacterListAndTheFixedPrices) {
    expectCases({
        {0, 2, 5000, false}, // the first upgrade of type 0 is paid in money
        {0, 3, 100, true},
        {3, 2, 50, true},
        {3, 3, 100, true},
        {6, 2, 100, true},
        {6, 3, 200, true},
        {7, 2, 2500, false}, // from the list: types above 6 have no fixed price
        {7, 4, 20000, false},
        {7, 5, noStaffLevelCost, true}, // past its four levels
        {9, 2, 60, true},
        {10, 2, noStaffLevelCost, true},
    });
    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(staffLevelCost(type, 1), 0) << type;
    // Type 7 takes its count from the list, which is why level 4 above still has a price and level
    // 5 has none.
    EXPECT_EQ(staffLevelCount(7), 4);
    EXPECT_EQ(staffLevelCount(0), 3);
}

TEST_F(StaffLevelsTest, FixedPricesWinOverTheListAndAMissingListLevelIsNotForSale) {
    auto list = base::Dictionary::create();
    auto levels = base::Dictionary::create();
    levels->setObject("1", level(0, false));
    // The price of 999 must not come back: type 3 has fixed prices of 50 and 100 for levels 2 and
    // 3. The flag beside it does count, so levels that are premium with the bundle's own list are
    // not premium here.
    levels->setObject("2", level(999, false));
    levels->setObject("3", level(999, false));
    // The number in the key is the type plus one: type 3 reads NPC004, type 7 NPC008 and type 9
    // NPC010.
    list->setObject("NPC004", staff(levels));
    auto gappy = base::Dictionary::create();
    gappy->setObject("1", level(0, false));
    gappy->setObject("2", level(700, true));
    // Three entries make a count of 3, whatever their keys say. Level 3 is then within the count
    // but has no entry, and level 4 is past it.
    gappy->setObject("5", level(900, false));
    list->setObject("NPC008", staff(gappy));
    auto unpriced = base::Dictionary::create();
    auto withoutCost = base::Dictionary::create();
    // A missing price and a price of 0 must stay apart: level 2 has a flag but no cost and cannot
    // be bought, while level 3 is listed at 0 and is free.
    withoutCost->setObject("premium", false);
    unpriced->setObject("1", level(0, false));
    unpriced->setObject("2", withoutCost);
    unpriced->setObject("3", level(0, false));
    list->setObject("NPC010", staff(unpriced));
    useCharacterList(*list);
    expectCases({
        {3, 2, 50, false}, // fixed price, the list's currency
        {3, 3, 100, false}, {7, 2, 700, true},
        // Three levels listed, level 3 missing: not for sale (never free), no flag.
        {7, 3, noStaffLevelCost, true}, {7, 4, noStaffLevelCost, true},
        {9, 2, noStaffLevelCost, false}, // listed without a price
        {9, 3, 0, false}, // listed at a price of 0
    });
}

TEST_F(StaffLevelsTest, WithoutListOrPackThreeLevelsAllPremium) {
    // With no entry to read, type 8 gets the defaults: three levels, the first at 0, the others
    // without a price, and the flag true. Fixed prices need no data, and type 0's level 2 stays a
    // money price even though the default flag is true.
    useCharacterList(*base::Dictionary::create());
    EXPECT_EQ(staffLevelCount(8), 3);
    expectCases({
        {8, 1, 0, true},
        {8, 2, noStaffLevelCost, true},
        {8, 3, noStaffLevelCost, true},
        {8, 4, noStaffLevelCost, true},
        {2, 2, 50, true},
        {0, 2, 5000, false},
    });
}

TEST_F(StaffLevelsTest, ThePacksLevelsWithValuesOfTheWrongKindCountingAsMissing) {
    // The list has to be emptied first, because an entry in it would be used before the pack's.
    useCharacterList(*base::Dictionary::create());
    auto packLevels = base::Dictionary::create();
    packLevels->setObject("1", level(0, false));
    packLevels->setObject("2", level(300, false));
    packLevels->setObject("3", level("300", "no"));
    packLevels->setObject("4", level(10, true));
    auto withoutFlag = base::Dictionary::create();
    withoutFlag->setObject("cost", 40);
    packLevels->setObject("5", withoutFlag);
    packLevels->setObject("6", level(-500, false)); // would pay the player
    // 4294967301 is 2^32 + 5. Cut down to 32 bits it would turn into a price of 5, so the row for
    // level 7 expects no price at all.
    packLevels->setObject("7", level(4294967301LL, false)); // past the integers
    // A fraction is cut off, not rounded: 12.75 becomes 12.
    packLevels->setObject("8", level(12.75, false));
    auto staffList = base::Array::create();
    // The place in staffList is the type, so eight empty entries fill 0 to 7 before type 8 is
    // added. An entry without levels counts as none, so type 6 keeps its fixed price for level 2.
    for (int type = 0; type < 8; ++type)
        staffList->add(base::Dictionary::create());
    staffList->add(staff(packLevels)); // type 8
    staffList->add("not a staff entry"); // type 9
    auto pack = base::Dictionary::create();
    pack->setObject("staffList", staffList);
    GameGlobals::shared().levelCapData = pack;

    EXPECT_EQ(staffLevelCount(8), 8);
    EXPECT_EQ(staffLevelCount(9), 3);
    expectCases({
        {8, 2, 300, false},
        {8, 3, noStaffLevelCost, false}, // a text is no price, nor a flag
        {8, 4, 10, true},
        {8, 5, 40, false},
        {8, 6, noStaffLevelCost, false},
        {8, 7, noStaffLevelCost, false},
        {8, 8, 12, false},
        {8, 9, noStaffLevelCost, true},
        {9, 2, noStaffLevelCost, true},
        {6, 2, 100, true}, // an entry without levels: fixed price
        {6, 4, noStaffLevelCost, true},
    });

    // A list that is not an array, and a type past the list's end.
    auto shortList = base::Array::create();
    // The pack is still the active one, so replacing its staffList takes effect at the next
    // question. The eight levels now belong to type 0, whose level 5 has no fixed price and costs
    // the pack's 40. Type 8 lies past the end of the array and falls back to three levels.
    shortList->add(staff(packLevels));
    pack->setObject("staffList", shortList);
    EXPECT_EQ(staffLevelCount(0), 8);
    EXPECT_EQ(staffLevelCost(0, 5), 40);
    EXPECT_EQ(staffLevelCount(8), 3);
    EXPECT_EQ(staffLevelCost(8, 2), noStaffLevelCost);
    pack->setObject("staffList", base::Dictionary::create());
    EXPECT_EQ(staffLevelCount(0), 3);
    EXPECT_EQ(staffLevelCost(0, 5), noStaffLevelCost);
}

TEST_F(StaffLevelsTest, TheListGoesBeforeThePack) {
    auto list = base::Dictionary::create();
    auto levels = base::Dictionary::create();
    // The only entry is for level 2, which makes a count of 1, so level 2 lies past the count and
    // its 77 is not used. The flag does not depend on the count and is still read from this entry.
    levels->setObject("2", level(77, false));
    list->setObject("NPC010", staff(levels));
    useCharacterList(*list);
    auto packLevels = base::Dictionary::create();
    packLevels->setObject("1", level(0, false));
    packLevels->setObject("2", level(5, true));
    packLevels->setObject("3", level(6, true));
    auto staffList = base::Array::create();
    for (int type = 0; type < 10; ++type)
        staffList->add(staff(packLevels));
    auto pack = base::Dictionary::create();
    pack->setObject("staffList", staffList);
    GameGlobals::shared().levelCapData = pack;
    // The sources are not merged: the pack offers type 9 three levels, yet the list's entry alone
    // decides. Type 8 is not in the list, so its level 3 costs the pack's 6.
    EXPECT_EQ(staffLevelCount(9), 1);
    EXPECT_EQ(staffLevelCost(9, 2), noStaffLevelCost) << "past the list's one level";
    EXPECT_FALSE(isStaffLevelPremium(9, 2));
    EXPECT_EQ(staffLevelCost(8, 3), 6);
}

// The menus' items on the bundle's characters and furniture.
class MenuItemTest : public StaffLevelsTest {
protected:
    // The id is NPC00 plus one digit, so type must be 0 to 8; type 0 gives NPC001. Name and hire
    // price are set here so that the expected texts and costs do not depend on the bundle.
    base::Ref<game::QBY_Character> member(int type) {
        auto character = game::QBY_Character::createCharacter("NPC00" + std::to_string(type + 1),
            100, 100, layer.get(), game::QBY_Character::typeStaff);
        character->setStaffType(type);
        character->setSCharName("Mo");
        character->setNHireCost(120);
        return character;
    }
};

TEST_F(MenuItemTest, HireItemsByStateAndType) {
    struct HireCase {
        int type;
        bool hired;
        int level;
        int cost;
        char const* costType;
        char const* desc;
    };
    // Someone not yet hired costs the 120 set in member(); a hired one costs the price of the next
    // level. Type 5 at level 2 is offered level 3 for 200. Type 7 at level 4 has no next level, so
    // the cost is noStaffLevelCost and the default flag gives "pp".
    HireCase const cases[] = {
        {1, false, 1, 120, "gc", "Hire Mo to help around the salon?"},
        {2, false, 1, 120, "pp", "Hire Mo to help around the salon?"},
        {5, false, 1, 120, "pp", "Hire Mo, the robot cashier? It runs the counter all by itself."},
        {6, false, 1, 120, "pp", "Hire Mo, the star groomer? The fastest paws in town!"},
        {0, true, 1, 5000, "gc", "Train Mo to level 2? Works and walks faster."},
        {5, true, 2, 200, "pp", "Train Mo to level 3? Checkout gets even faster."},
        {7, true, 4, noStaffLevelCost, "pp", "Train Mo to level 5? Works and walks faster."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto character = member(c.type);
        character->enableStaff(c.hired);
        character->setLevel(c.level);
        auto item = game::hireMenuItem(*character);
        EXPECT_EQ(item->objectForKey("uid"), base::Value("HIRE_"));
        EXPECT_EQ(item->objectForKey("name"), base::Value(""));
        EXPECT_EQ(item->objectForKey("type"), base::Value("staff"));
        EXPECT_EQ(item->objectForKey("cost"), base::Value(c.cost));
        EXPECT_EQ(item->objectForKey("cost_type"), base::Value(c.costType));
        EXPECT_EQ(item->objectForKey("desc"), base::Value(c.desc));
        auto const* data = item->objectForKey("data").dictionary();
        ASSERT_TRUE(data);
        // The expected picture goes through the same theme lookup, so the check holds whichever
        // theme is active.
        auto themed = game::Theme::getThemeCharacter("NPC00" + std::to_string(c.type + 1));
        EXPECT_EQ(data->objectForKey("thumb"), base::Value(themed + "_HireIcon.png"));
    }
}

TEST_F(MenuItemTest, UpgradeItemsNameDescriptionAndPrice) {
    // The lambda returns a value, so ASSERT_TRUE, which leaves with a plain return, cannot be used
    // inside. A piece that could not be made gives null, and each caller asserts on the result
    // before reading it.
    auto check = [&](char const* kind, int lv, bool purchase) {
        auto piece = game::QBY_Furniture::createFurniture(kind, lv, 200, 100, layer.get());
        EXPECT_TRUE(piece) << kind;
        if (piece)
            piece->setUpgradeData(piece->furnType());
        return piece ? game::upgradeMenuItem(*piece, purchase) : nullptr;
    };

    auto bath = check("bath", 1, false);
    ASSERT_TRUE(bath);
    EXPECT_EQ(bath->objectForKey("name"), base::Value("Bathtub Lv 2"));
    EXPECT_EQ(bath->objectForKey("uid"), base::Value("HIRE_Bathtub Lv 2"));
    EXPECT_EQ(bath->objectForKey("type"), base::Value("device"));
    auto const* data = bath->objectForKey("data").dictionary();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->objectForKey("purchase"), base::Value(false));
    EXPECT_EQ(data->objectForKey("thumb"), base::Value(*game::QBY_Furniture::getPicName(2, 2)));
    // The amounts depend on the bundle's list, so only the start of the text is compared; rfind
    // with position 0 can match nowhere but at the beginning.
    auto desc = bath->objectForKey("desc").stringValue();
    EXPECT_EQ(desc.rfind("The fee rises from $", 0), 0u) << desc;

    // The second argument ends up as the purchase flag in data and also picks the text: false
    // tells how the fee would rise, true what a treatment earns.
    auto bought = check("bath", 1, true);
    ASSERT_TRUE(bought);
    EXPECT_EQ(
        bought->objectForKey("desc").stringValue().rfind("Every treatment here earns $", 0), 0u);
    EXPECT_EQ(
        bought->objectForKey("data").dictionary()->objectForKey("purchase"), base::Value(true));

    auto sofa = check("sofa", 1, false);
    ASSERT_TRUE(sofa);
    EXPECT_EQ(sofa->objectForKey("name"), base::Value("Sofa Lv 2"));
    EXPECT_EQ(sofa->objectForKey("desc"),
        base::Value("A comfier seat: pets wait longer before they grow restless."));

    auto music = check("musicplayer", 1, false);
    ASSERT_TRUE(music);
    auto musicDesc = music->objectForKey("desc").stringValue();
    EXPECT_EQ(musicDesc.rfind("Tap it for happy music", 0), 0u) << musicDesc;
    EXPECT_TRUE(musicDesc.ends_with(" times a day.") || musicDesc.ends_with(" time a day."))
        << musicDesc;
}

TEST_F(MenuItemTest, UpgradeItemsOfPiecesWithoutCharge) {
    // The bundle's furniture list, changed through an active level pack.
    auto& cache = engine::StaticFileCache::sharedCache();
    auto path = cache.pathForResource("furnitureList.plist");
    ASSERT_TRUE(path);
    auto bundled = cache.dictionaryWithContentsOfFile(*path);
    ASSERT_TRUE(bundled);
    // A deep copy is needed because the edits below reach into nested level dictionaries, which
    // must stay unchanged in the dictionary the cache returned.
    auto list = bundled->deepCopy();
    auto levelOf = [&](char const* kind, char const* lv) {
        return list->objectForKey(kind)
            .dictionary()
            ->objectForKey("level")
            .dictionary()
            ->objectForKey(lv)
            .dictionary();
    };
    // The bath is at level 1, and a charge of 0 there leaves its description empty. The price and
    // currency come from the level the upgrade leads to, so they are changed in the entry for
    // level 2.
    levelOf("bath", "1")->setObject("charge", 0);
    levelOf("bath", "2")->setObject("cost", 30);
    levelOf("bath", "2")->setObject("cost_type", "pp");
    levelOf("musicplayer", "2")->setObject("durability", 1);
    auto deco = list->objectForKey("sofa").dictionary()->copy();
    // Only this top-level key differs from the sofa, so the sofa's own entry keeps its type.
    deco->setObject("type", 11);
    list->setObject("deco", deco);
    auto pack = base::Dictionary::create();
    pack->setObject("furnitureList", list);
    GameGlobals::shared().levelCapData = pack;

    struct UpgradeCase {
        char const* kind;
        char const* name;
        char const* desc;
        int cost;
        char const* costType;
    };
    UpgradeCase const cases[] = {
        {"bath", "Bathtub Lv 2", "", 30, "pp"},
        {"musicplayer", "Music Player Lv 2",
            "Tap it for happy music: nobody loses patience while it plays. Works 1 time a day.",
            4000, "gc"},
        {"doorblock", "Door Block Lv 2",
            "Tap it to close the door when the salon is packed. Tap again to open.", -1, "gc"},
        {"deco", "  Lv 2", "", -1, "gc"}, // one space for the name
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        auto piece = game::QBY_Furniture::createFurniture(c.kind, 1, 200, 100, layer.get());
        ASSERT_TRUE(piece);
        auto upgrade = game::upgradeMenuItem(*piece, false);
        EXPECT_EQ(upgrade->objectForKey("name"), base::Value(c.name));
        EXPECT_EQ(upgrade->objectForKey("desc"), base::Value(c.desc));
        // A cost of -1 in the table means that the price is not checked for that row.
        if (c.cost >= 0) {
            EXPECT_EQ(upgrade->objectForKey("cost"), base::Value(c.cost));
        }
        EXPECT_EQ(upgrade->objectForKey("cost_type"), base::Value(c.costType));
    }
}

TEST_F(MenuItemTest, APurchaseNeedsTheBalanceOfItsCurrencyAndTheShopLevel) {
    auto& globals = GameGlobals::shared();
    // The rows sit on the border: a balance equal to the price is enough, one less is not, and
    // plenty of the other currency does not help. The last row holds nearly the largest int of
    // both currencies and is still refused, because the level does not exist.
    struct StaffCase {
        int type;
        bool hired;
        int level;
        int petPoints;
        int money;
        int shopLevel;
        bool can;
    };
    // Hire price 120; type 0's level 2 costs 5000 in money, type 3's level 3 100 in
    // Vov Azavuz, type 7 has no level 5.
    StaffCase const cases[] = {
        {1, false, 1, 0, 120, 2, true},
        {1, false, 1, 500, 119, 2, false},
        {2, false, 1, 120, 0, 2, true},
        {2, false, 1, 119, 500, 2, false},
        {2, false, 1, 120, 0, 1, false}, // below the required shop level 2
        {0, true, 1, 0, 5000, 2, true},
        {0, true, 1, 9999, 4999, 2, false},
        {3, true, 2, 100, 0, 2, true},
        {3, true, 2, 99, 9999, 2, false},
        {7, true, 4, 2147483646, 2147483646, 30, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " hired " + std::to_string(c.hired) + " pp "
            + std::to_string(c.petPoints) + " money " + std::to_string(c.money));
        auto character = member(c.type);
        character->enableStaff(c.hired);
        character->setLevel(c.level);
        character->setNReqShopLevel(2);
        globals.petPoints = c.petPoints;
        globals.money = c.money;
        globals.shopLevel = c.shopLevel;
        EXPECT_EQ(game::canPurchaseStaff(*character), c.can);
    }

    // The bath's next level, priced in money by the bundle's list.
    auto bath = game::QBY_Furniture::createFurniture("bath", 1, 200, 100, layer.get());
    ASSERT_TRUE(bath);
    // Money and shop level start at their exact minimum and are then lowered by 1 in turn. The
    // money is restored before the shop level drops, so each refusal has a single cause. The large
    // petPoints balance shows that it cannot pay a price in money.
    globals.petPoints = 100000;
    globals.shopLevel = bath->nReqShopLevel();
    globals.money = bath->nUpgradeCost();
    EXPECT_TRUE(game::canPurchaseFurniture(*bath));
    globals.money = bath->nUpgradeCost() - 1;
    EXPECT_FALSE(game::canPurchaseFurniture(*bath));
    globals.money = bath->nUpgradeCost();
    globals.shopLevel = bath->nReqShopLevel() - 1;
    EXPECT_FALSE(game::canPurchaseFurniture(*bath));
    // The last level has no upgrade price: never bought, however rich.
    auto top = game::QBY_Furniture::createFurniture("bath", 3, 200, 100, layer.get());
    ASSERT_TRUE(top);
    // The missing price is -1, so comparing the balance with it alone would allow the purchase; it
    // has to be refused separately.
    EXPECT_EQ(top->nUpgradeCost(), -1);
    globals.money = 100000;
    globals.shopLevel = 30;
    EXPECT_FALSE(game::canPurchaseFurniture(*top));
}

}
