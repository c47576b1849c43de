/*
 * Checks how a language code picks the folder that localized strings are read from. Each test
 * stores a preference, a list of system languages or both in the user defaults, runs the
 * initialization, and then looks at the selected bundle or at the strings it returns. The same key
 * has a different text in each folder, so the answer reveals which table supplied it. Preferences
 * must be stored before initPreferredLanguage, which reads them.
 */
#include <ttf/Language.hpp>

#include <foundation/ScopedSandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ttf::Language;

namespace {

// A bundle with an English and a French folder, and a default table at its top.
class LanguageTest : public ::testing::Test {
protected:
    LanguageTest()
        : sandbox(bundleFolder()) { }

    void SetUp() override {
        write("English.lproj/Localizable.strings", "\"HELLO\" = \"Hello\";\n");
        write("fr.lproj/Localizable.strings", "\"HELLO\" = \"Bonjour\";\n");
        write("Localizable.strings", "\"HELLO\" = \"Top\";\n\"ONLY_TOP\" = \"Top only\";\n");
    }

    // The static directory is created on first use and shared by the tests of one process; SetUp
    // writes the same files into it again each time.
    static std::string bundleFolder() {
        static test::TempDir dir;
        return (dir / "bundle").string();
    }
    static void write(std::string const& relative, std::string const& text) {
        auto path = std::filesystem::path(bundleFolder()) / relative;
        // Opening a stream does not create missing folders, so the .lproj folder has to exist
        // first.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static void setPreference(std::string const& value) {
        foundation::UserDefaults::standardUserDefaults().setObject(
            base::Value(value), "UserLangPreference");
    }
    static void setAppleLanguages(std::vector<std::string> const& codes) {
        auto array = base::make<base::Array>();
        for (auto const& code : codes)
            array->add(base::Value(code));
        foundation::UserDefaults::standardUserDefaults().setObject(
            base::Value(array), "AppleLanguages");
    }
    static std::string selectedFolder() {
        return std::filesystem::path(Language::selectedBundle()->bundlePath()).filename().string();
    }

    test::ScopedSandbox sandbox;
};

}

TEST_F(LanguageTest, EnglishSelectsTheFolderNamedEnglish) {
    setPreference("en");
    Language::initPreferredLanguage();
    // The code "en" is mapped to the folder English.lproj, unlike other codes, which name their
    // folder directly.
    EXPECT_EQ(selectedFolder(), "English.lproj");
    EXPECT_EQ(Language::get("HELLO", "fallback"), "Hello");
}

TEST_F(LanguageTest, AnyOtherCodeSelectsTheFolderOfThatName) {
    setPreference("fr");
    Language::initPreferredLanguage();
    EXPECT_EQ(selectedFolder(), "fr.lproj");
    EXPECT_EQ(Language::get("HELLO", ""), "Bonjour");
}

TEST_F(LanguageTest, ACodeWithoutAFolderLeavesTheApplicationBundle) {
    // The folder has no de.lproj, so neither the system language nor the preference can be met.
    setAppleLanguages({"de"});
    setPreference("de");
    Language::initPreferredLanguage();
    EXPECT_EQ(Language::selectedBundle().get(), &foundation::Bundle::mainBundle());
    // The bundle's default localization answers: English behind the missing German.
    EXPECT_EQ(Language::get("HELLO", ""), "Hello");
    // The English table lacks this key, so the answer comes from the table at the top of the
    // bundle. HELLO is in both, and there English wins over "Top".
    EXPECT_EQ(Language::get("ONLY_TOP", ""), "Top only");
}

TEST_F(LanguageTest, SystemDefaultFollowsTheFirstPreferredLanguage) {
    setAppleLanguages({"fr", "en"});
    // This value names no folder; it hands the choice to the system list, whose first entry is
    // "fr".
    setPreference("sys_default");
    Language::initPreferredLanguage();
    EXPECT_EQ(selectedFolder(), "fr.lproj");
}

TEST_F(LanguageTest, MissingKeysAnswerTheValueOrTheKey) {
    setPreference("en");
    Language::initPreferredLanguage();
    EXPECT_EQ(Language::get("NO_SUCH_KEY", "default"), "default");
    // An empty fallback counts as none, so the key itself comes back.
    EXPECT_EQ(Language::get("NO_SUCH_KEY", ""), "NO_SUCH_KEY");
}

TEST_F(LanguageTest, EachSelectionLogsALineAndTheFirstUseInitializes) {
    // The two settings differ so that the log can tell the steps apart: the first use selects "en"
    // from the system list, then the stored preference selects "fr".
    setAppleLanguages({"en"});
    setPreference("fr");
    test::LogCapture log;
    Language::initPreferredLanguage();
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "Setting Preferred Language: en", "Setting Preferred Language: fr"}));
    log.clear();
    Language::setLanguage(std::string("en"));
    // One line means that the explicit selection did not run the first-use initialization again.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(LanguageTest, NoStoredPreferenceSelectsTheApplicationBundle) {
    // The French folder exists and French comes first, yet it is not selected: without a stored
    // "sys_default" the system list does not decide.
    setAppleLanguages({"fr"});
    Language::initPreferredLanguage();
    EXPECT_EQ(Language::selectedBundle().get(), &foundation::Bundle::mainBundle());
}
