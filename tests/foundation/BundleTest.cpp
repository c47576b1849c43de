/*
 * Looks up resource paths, localized strings and info values through Bundle, mostly against a
 * fixture folder of test data. Each test makes its ScopedSandbox before it touches the main
 * bundle, then chooses the language by writing AppleLanguages to the standard user defaults. The
 * bundle follows that key from one lookup to the next, while the string tables it has read stay
 * cached until reloadLocalizations(). The main bundle and the defaults are reached through
 * process-wide accessors, so a test sets the languages it depends on before it asks.
 */
#include <foundation/Bundle.hpp>

#include "ScopedSandbox.hpp"
#include <foundation/AtomicFile.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/BuildPaths.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using base::Value;
using foundation::Bundle;
using foundation::UserDefaults;

namespace {

std::string const fixture = std::string(build_paths::testData()) + "/storage/bundle";

// Keeps the order of the list, which is the order of preference. The array replaces what an
// earlier call stored under the key.
void setLanguages(std::vector<std::string> const& languages) {
    auto array = base::Array::create();
    for (auto const& language : languages)
        array->add(language);
    UserDefaults::standardUserDefaults().setObject(array, "AppleLanguages");
}

}

TEST(Bundle, FindsResourcesAtTheTopThenInTheLanguageFolder) {
    test::ScopedSandbox sandbox(fixture);
    auto& bundle = Bundle::mainBundle();
    setLanguages({"fr"});
    struct Case {
        char const* name;
        char const* type;
        char const* directory;
        std::optional<std::string> expected;
    };
    // The extension may be part of the name or given as the type, with or without its dot, and a
    // folder may be part of the name or given apart. The search does not descend by itself:
    // "levels" is found in "data" and missed without it. "flag" is absent at the top and comes
    // from fr.lproj.
    std::vector<Case> const cases = {
        {"image", "png", "", fixture + "/image.png"},
        {"image.png", "", "", fixture + "/image.png"},
        {"image", ".png", "", fixture + "/image.png"},
        {"Sound", "caf", "", fixture + "/Sound.caf"},
        {"levels", "plist", "data", fixture + "/data/levels.plist"},
        {"data/levels", "plist", "", fixture + "/data/levels.plist"},
        {"flag", "png", "", fixture + "/fr.lproj/flag.png"},
        {"Info", "plist", "", fixture + "/Info.plist"},
        {"image", "jpg", "", std::nullopt},
        {"missing", "png", "", std::nullopt},
        {"levels", "plist", "", std::nullopt},
        {"", "png", "", std::nullopt},
        // Names that would lead out of the bundle, to files that exist there.
        {"../sample-xml", "plist", "", std::nullopt},
        {"sample-xml", "plist", "..", std::nullopt},
        {"levels", "plist", "data/../..", std::nullopt},
        {"/etc/hostname", "", "", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.directory), c.expected)
            << c.name << "." << c.type;
    EXPECT_EQ(bundle.pathForResource("image", "png"), fixture + "/image.png");
    setLanguages({"en"});
    // Only the language changed, and the French flag is gone: another language's folder does not
    // stand in for the chosen one.
    EXPECT_EQ(bundle.pathForResource("flag", "png"), std::nullopt);
}

TEST(Bundle, PicksTheLanguageFromAppleLanguages) {
    test::ScopedSandbox sandbox(fixture);
    auto& bundle = Bundle::mainBundle();
    struct Case {
        std::vector<std::string> languages;
        std::optional<std::string> folder;
        char const* hello;
    };
    // A region is dropped after a dash or an underscore, so "fr-CA" and "fr_FR" give "fr". Codes
    // and English names match both ways: "French" finds the folder "fr", and "ja" finds
    // "Japanese". The first entry with a folder wins, as "de" does after the unknown "xx". With no
    // match there is no preferred folder, yet the string still comes out in English.
    std::vector<Case> const cases = {
        {{"fr"}, "fr", "Bonjour"},
        {{"fr-CA"}, "fr", "Bonjour"},
        {{"fr_FR", "de"}, "fr", "Bonjour"},
        {{"French"}, "fr", "Bonjour"},
        {{"German"}, "de", "Hallo"},
        {{"ja"}, "Japanese", "\u3053\u3093\u306b\u3061\u306f"},
        {{"xx", "de", "fr"}, "de", "Hallo"},
        {{"en"}, "English", "Hello"},
        {{"en-GB"}, "English", "Hello"},
        {{"xx"}, std::nullopt, "Hello"},
        {{}, std::nullopt, "Hello"},
        {{"../fr"}, std::nullopt, "Hello"},
        // A language folder without the table falls back to English.
        {{"Empty"}, "Empty", "Hello"},
    };
    for (auto const& c : cases) {
        setLanguages(c.languages);
        EXPECT_EQ(bundle.preferredLocalization(), c.folder) << testing::PrintToString(c.languages);
        EXPECT_EQ(bundle.localizedString("HELLO"), c.hello) << testing::PrintToString(c.languages);
    }
}

TEST(Bundle, LocalizedStringFallsBackToEnglishThenTheTopThenTheKey) {
    test::ScopedSandbox sandbox(fixture);
    auto& bundle = Bundle::mainBundle();
    setLanguages({"fr"});
    struct Case {
        char const* key;
        char const* value;
        char const* table;
        char const* expected;
    };
    // A miss returns the key, or the caller's value where one is given: "HELP_PG1" becomes "Help".
    // The fallback stays within the table asked for, so "BUTTON_OK" is not found in "Menu"
    // although Localizable has it. A table name with a path in it finds nothing, even where it
    // would lead to the real French "Menu".
    std::vector<Case> const cases = {
        {"BUTTON_OK", "", "", "D'accord"},
        {"BUTTON_OK", "", "Localizable", "D'accord"},
        {"ONLY_ENGLISH", "", "", "Only in English"},
        {"ROOT_ONLY", "", "", "From the top"},
        {"HELP_PG1", "", "", "HELP_PG1"},
        {"HELP_PG1", "Help", "", "Help"},
        {"TITLE", "", "Menu", "Menu principal"},
        {"BUTTON_OK", "", "Menu", "BUTTON_OK"},
        {"TITLE", "", "NoSuchTable", "TITLE"},
        {"TITLE", "", "../fr.lproj/Menu", "TITLE"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected)
            << c.key << " in " << c.table;
}

TEST(Bundle, FollowsAChangeOfAppleLanguagesWithoutAReload) {
    test::ScopedSandbox sandbox(fixture);
    auto& bundle = Bundle::mainBundle();
    setLanguages({"fr"});
    EXPECT_EQ(bundle.localizedString("HELLO"), "Bonjour");
    // No reload in between: the French answer just given must not stick to the key.
    setLanguages({"de"});
    EXPECT_EQ(bundle.localizedString("HELLO"), "Hallo");
    UserDefaults::standardUserDefaults().removeObjectForKey("AppleLanguages");
    bundle.reloadLocalizations();
    // Which language applies without the key is left open here; the test just requires that German
    // no longer does.
    EXPECT_NE(bundle.localizedString("HELLO"), "Hallo");
}

TEST(Bundle, ReadsTablesOnceAndKeepsAMalformedOneQuiet) {
    // No fixture this time, since the test rewrites its tables. The main bundle then reads from
    // "bundle" inside the sandbox.
    test::ScopedSandbox sandbox;
    auto root = sandbox / "bundle";
    std::filesystem::create_directories(root + "/en.lproj");
    ASSERT_TRUE(
        foundation::AtomicFile::write(root + "/en.lproj/Localizable.strings", "\"A\" = \"1\";"));
    // The first entry lacks its semicolon and the second its value. The table is refused whole, so
    // even "A" comes back as its key below.
    ASSERT_TRUE(foundation::AtomicFile::write(
        root + "/en.lproj/Broken.strings", "\"A\" = \"1\"\n\"B\" = "));
    auto& bundle = Bundle::mainBundle();
    setLanguages({"en"});
    EXPECT_EQ(bundle.localizedString("A"), "1");
    // The table is cached: a change on disk shows only after a reload.
    ASSERT_TRUE(
        foundation::AtomicFile::write(root + "/en.lproj/Localizable.strings", "\"A\" = \"2\";"));
    EXPECT_EQ(bundle.localizedString("A"), "1");
    bundle.reloadLocalizations();
    EXPECT_EQ(bundle.localizedString("A"), "2");
    // Capturing starts after the lookups in the good table, so the two lines counted belong to the
    // broken one.
    test::LogCapture log;
    EXPECT_EQ(bundle.localizedString("A", "", "Broken"), "A");
    EXPECT_EQ(bundle.localizedString("B", "", "Broken"), "B");
    EXPECT_EQ(log.lines().size(), 2u) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("Broken.strings"));
}

TEST(Bundle, ReadsItsInfoDictionary) {
    test::ScopedSandbox sandbox(fixture);
    auto& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.bundlePath(), fixture);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.fixture");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), Value("1.0"));
    // Changing the dictionary handed out must not reach the bundle's own values, as the next
    // lookup shows.
    bundle.infoDictionary()->setObject("CFBundleVersion", "changed");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), Value("1.0"));
    // Folder names without ".lproj", in byte order, which puts capitals before small letters. The
    // comparison is exact, so the order in which the disk lists the folders must not show through.
    EXPECT_EQ(bundle.localizations(),
        (std::vector<std::string> {"Empty", "English", "Japanese", "de", "fr"}));

    // A path where nothing exists still gives a usable bundle, with the default identifier and
    // empty collections, so callers need no null check for this case.
    auto bare = Bundle::bundleWithPath(sandbox / "nothing-here");
    EXPECT_EQ(bare->bundleIdentifier(), Bundle::defaultBundleIdentifier);
    EXPECT_TRUE(bare->infoDictionary()->empty());
    EXPECT_TRUE(bare->localizations().empty());
}

TEST(Bundle, MainBundleDefaultsToTheFolderBesideTheExecutable) {
    test::ScopedSandbox sandbox(fixture);
    char const* saved = std::getenv("QUILLABY_BUNDLE");
    // Copied at once, because the pointer from getenv() may no longer be valid after the setenv()
    // and unsetenv() calls below.
    std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("QUILLABY_BUNDLE");
    Bundle::setMainBundlePath("");
    // On Linux this link names the running executable, so the expected folder follows the test
    // binary wherever it was built.
    auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Bundle::mainBundle().bundlePath(), (executable.parent_path() / "bundle").string());
    ::setenv("QUILLABY_BUNDLE", fixture.c_str(), 1);
    // Repeated after the variable changes and before the path is asked for again; this time the
    // variable decides, not the executable's folder.
    Bundle::setMainBundlePath("");
    EXPECT_EQ(Bundle::mainBundle().bundlePath(), fixture);
    // The environment is shared by the whole process, so it is put back as found, including the
    // case where the variable was not set at all.
    if (old)
        ::setenv("QUILLABY_BUNDLE", old->c_str(), 1);
    else
        ::unsetenv("QUILLABY_BUNDLE");
}
