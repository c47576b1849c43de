/*
 * Checks how the shared font manager finds, caches and refuses fonts. The fixture points the
 * manager at a temporary folder through a locator that records every name it is asked for, so a
 * test can tell a cached answer from a new search by comparing the recorded list. Damaged files
 * are built by cutting a good font short or by spoiling its cmap table, and the refusals are read
 * from the captured log. The last test stays outside the fixture to exercise the lookup without a
 * custom locator.
 */
#include <ttf/FontManager.hpp>

#include <foundation/ScopedSandbox.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>
#include <support/TestFont.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ttf::FontManager;

namespace {

// A bundle folder whose lookups are counted: one search asks for "<name>.ttf" and then for
// the bare name.
class FontManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is recorded before the file is checked, so failed lookups count too. A call
        // with "Box" and "ttf" records "Box.ttf", while an empty type records the bare name;
        // nullopt reports that nothing was found.
        manager().setResourceLocator([this](std::string const& name, std::string const& type) {
            lookups.push_back(type.empty() ? name : name + "." + type);
            auto path = bundle / (type.empty() ? name : name + "." + type);
            return std::filesystem::exists(path) ? std::optional(path.string()) : std::nullopt;
        });
        test::writeTestFont(bundle / "Box.ttf");
        test::writeTestFont(bundle / "Other.otf");
    }

    static FontManager& manager() { return FontManager::sharedManager(); }

    test::TempDir bundle;
    std::vector<std::string> lookups;
};

}

TEST_F(FontManagerTest, IsOneSharedInstance) {
    EXPECT_EQ(&FontManager::sharedManager(), &FontManager::sharedManager());
}

TEST_F(FontManagerTest, LoadsAFontOfTheBundleOnceAndWrapsItInTheSize) {
    auto font = manager().ttFontWithName("Box", 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 20);
    EXPECT_EQ(font->leading(), 20);
    auto again = manager().ttFontWithName("Box", 12);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cgFont(), font->cgFont());
    // A single entry proves that the request at size 12 reused the face loaded for size 20; only
    // the wrapper differs.
    EXPECT_EQ(lookups, std::vector<std::string> {"Box.ttf"});
    EXPECT_EQ(manager().lastFontName(), "Box");
    EXPECT_EQ(manager().lastFontPath(), (bundle / "Box.ttf").string());
}

TEST_F(FontManagerTest, AMissingNameAskedTwiceInARowIsSearchedOnce) {
    EXPECT_FALSE(manager().ttFontWithName("Helvetica", 12));
    EXPECT_FALSE(manager().ttFontWithName("Helvetica", 12));
    // The two entries are the two steps of one search. A second search would have made four.
    EXPECT_EQ(lookups, (std::vector<std::string> {"Helvetica.ttf", "Helvetica"}));
    EXPECT_EQ(manager().lastFontPath(), std::nullopt);
}

TEST_F(FontManagerTest, AMissingNameIsSearchedAgainAfterAnotherName) {
    manager().fontWithName("A");
    manager().fontWithName("B");
    manager().fontWithName("A");
    // Asking for B in between makes the manager forget that A was missing, so A costs two more
    // lookups.
    EXPECT_EQ(lookups, (std::vector<std::string> {"A.ttf", "A", "B.ttf", "B", "A.ttf", "A"}));
}

TEST_F(FontManagerTest, ANameWithItsOwnExtensionIsFoundBySecondSearch) {
    EXPECT_TRUE(manager().loadFont("Other.otf"));
    // The extension is appended even to a name that already has one, so the first step misses and
    // the bare name hits.
    EXPECT_EQ(lookups, (std::vector<std::string> {"Other.otf.ttf", "Other.otf"}));
    EXPECT_EQ(manager().copyAllFonts().size(), 1u);
}

TEST_F(FontManagerTest, KeepsEveryLoadedFontInNameOrder) {
    // Loaded in the reverse of name order, so that the checks below can tell sorting from load
    // order.
    auto other = manager().fontWithName("Other.otf");
    auto box = manager().fontWithName("Box");
    auto all = manager().copyAllFonts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], box);
    EXPECT_EQ(all[1], other);
}

TEST_F(FontManagerTest, RefusesADamagedFontFileOnceWithALoggedLine) {
    auto bytes = test::buildTestFont({});
    bytes.resize(bytes.size() / 2);
    std::ofstream(bundle / "Cut.ttf", std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    test::LogCapture log;
    EXPECT_FALSE(manager().ttFontWithName("Cut", 12));
    EXPECT_TRUE(log.contains("Cut.ttf for \"Cut\" is refused"));
    // Emptied so that the last check sees only what the second request logs, which must be
    // nothing.
    log.clear();
    EXPECT_FALSE(manager().ttFontWithName("Cut", 12));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FontManagerTest, RefusesAFontWithoutOrWithADamagedCharacterMap) {
    test::TestFontSpec none;
    none.omitTables = {"cmap"};
    test::writeTestFont(bundle / "NoMap.ttf", none);
    test::TestFontSpec damaged;
    auto cmap = test::buildCmapTable(damaged);
    // The subtable starts at 12, after a 4-byte header and one 8-byte record, and its segCountX2
    // is at offset 6. A high byte of 0x7F claims at least 32512 bytes per segment array, far more
    // than the table holds.
    cmap[12 + 6] = 0x7F;
    damaged.replaceTables["cmap"] = cmap;
    test::writeTestFont(bundle / "BadMap.ttf", damaged);
    test::LogCapture log;
    EXPECT_FALSE(manager().loadFont("NoMap"));
    EXPECT_FALSE(manager().loadFont("BadMap"));
    EXPECT_TRUE(log.contains("NoMap.ttf for \"NoMap\" is refused"));
    EXPECT_TRUE(log.contains("BadMap.ttf for \"BadMap\" is refused"));
    EXPECT_TRUE(manager().copyAllFonts().empty());
}

TEST(FontManagerBundle, FindsFontsInTheMainBundleByDefault) {
    test::TempDir bundle;
    test::ScopedSandbox sandbox(bundle.path().string());
    test::writeTestFont(bundle / "Helvetica.ttf");
    // Drops any manager that still carries a locator from elsewhere, so the next call builds one
    // with the default lookup.
    FontManager::purgeSharedManager();
    auto font = FontManager::sharedManager().ttFontWithName("Helvetica", 12);
    ASSERT_TRUE(font);
    // The family name comes from the font data, not from the file name it was found under.
    EXPECT_EQ(font->familyName(), "Test Box");
    EXPECT_FALSE(FontManager::sharedManager().ttFontWithName("Verdana", 12));
}
