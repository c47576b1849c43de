/*
 * Checks how a preferred language code and a time zone name are derived from environment
 * variables. Each language case builds a scoped object that clears and sets the variables, asks
 * for the code, and restores them before the next case. The time zone case changes TZ by hand and
 * puts it back at the end. The environment belongs to the whole process, so other threads would
 * see these changes too.
 */
#include <foundation/Locale.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets the locale's variables for one case and puts back what was there.
class ScopedLocaleEnvironment {
public:
    // All four variables are cleared first, because a leftover LC_ALL or LC_MESSAGES would outrank
    // the LANG a case sets. A null argument leaves its variable unset, while "" sets it to an
    // empty value.
    ScopedLocaleEnvironment(char const* language, char const* lang) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (char const* value = std::getenv(names[i]))
                saved_[i] = value;
            ::unsetenv(names[i]);
        }
        if (language)
            ::setenv("LANGUAGE", language, 1);
        if (lang)
            ::setenv("LANG", lang, 1);
    }
    // An empty optional means the variable was unset before, so it is removed again rather than
    // set to "".
    ~ScopedLocaleEnvironment() {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (saved_[i])
                ::setenv(names[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(names[i]);
        }
    }
    ScopedLocaleEnvironment(ScopedLocaleEnvironment const&) = delete;
    ScopedLocaleEnvironment& operator=(ScopedLocaleEnvironment const&) = delete;

private:
    static constexpr std::array<char const*, 4> names {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::array<std::optional<std::string>, 4> saved_;
};

}

TEST(Locale, ThePreferredLanguageIsTheFirstListedElseTheLocales) {
    struct Case {
        char const* language;
        char const* lang;
        std::optional<std::string> expected;
    };
    // The first entry decides: "de_DE:en" gives "de", while ":en" starts with an empty entry, so
    // LANG's "es" wins over "en". The "C" locale, or no variable at all, gives "en".
    Case const cases[] = {Case {"de_DE:en", "fr_FR.UTF-8", "de"}, Case {"pt-BR", nullptr, "pt"},
        Case {"it", "fr_FR.UTF-8", "it"}, Case {nullptr, "fr_CA.UTF-8@euro", "fr"},
        Case {"", "ja_JP.UTF-8", "ja"}, Case {":en", "es_ES", "es"}, Case {nullptr, "C", "en"},
        Case {nullptr, nullptr, "en"}};
    for (auto const& c : cases) {
        ScopedLocaleEnvironment environment(c.language, c.lang);
        EXPECT_EQ(foundation::preferredLanguageCode(), c.expected)
            << (c.language ? c.language : "(unset)") << " / " << (c.lang ? c.lang : "(unset)");
    }
}

TEST(Locale, TheTimeZonesNameIsTheVariablesElseTheSystemsElseItsOffset) {
    char const* saved = std::getenv("TZ");
    // Copied into a string of its own, since setenv and unsetenv may invalidate the pointer that
    // getenv returned.
    std::optional<std::string> const old = saved ? std::optional<std::string>(saved) : std::nullopt;
    // 2012-03-04 05:06:07 UTC.
    constexpr base::Date winter {352530367};
    struct Case {
        char const* variable;
        std::string expected;
    };
    Case const cases[] = {Case {"Asia/Tokyo", "Asia/Tokyo"}, Case {":Europe/Paris", "Europe/Paris"},
        Case {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0"}};
    // tzset makes the C library take up the new TZ. A leading colon is dropped from the name, and
    // a rule string comes back whole.
    for (auto const& c : cases) {
        ::setenv("TZ", c.variable, 1);
        ::tzset();
        EXPECT_EQ(foundation::localTimeZoneName(winter), c.expected) << c.variable;
    }
    // Without the variable the system's own zone names it, never an empty name.
    ::unsetenv("TZ");
    ::tzset();
    EXPECT_FALSE(foundation::localTimeZoneName(winter).empty());
    if (old)
        ::setenv("TZ", old->c_str(), 1);
    ::tzset();
}
