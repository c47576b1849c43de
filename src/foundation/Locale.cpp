/*
 * Works out the user's locale, language and time zone from environment variables first, falling
 * back to system files for the zone and to fixed or computed values at the end. The language
 * lookup builds on the locale codes, which are split from the locale identifier. Nothing is
 * cached, so each call reads the environment again.
 */
#include <foundation/Locale.hpp>
#include <foundation/TimeZone.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace foundation {

std::string currentLocaleIdentifier() {
    for (char const* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        char const* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (!value || !*value)
            continue;
        std::string text(value);
        text = text.substr(0, text.find_first_of(".@"));
        // Stops the search instead of trying the next variable: LC_ALL=C.UTF-8 gives en_US even
        // when LANG is fr_FR.
        if (text == "C" || text == "POSIX" || text.empty())
            break;
        return text;
    }
    return "en_US";
}

LocaleCodes currentLocaleCodes() {
    auto identifier = currentLocaleIdentifier();
    auto separator = identifier.find_first_of("_-");
    LocaleCodes codes {identifier.substr(0, separator), std::nullopt};
    // The size test keeps a trailing separator, as in "fr_", from giving an empty country.
    if (separator != std::string::npos && separator + 1 < identifier.size())
        codes.country = identifier.substr(separator + 1);
    return codes;
}

std::optional<std::string> preferredLanguageCode() {
    if (char const* languages = std::getenv("LANGUAGE"); languages && *languages) {
        std::string first(languages);
        first = first.substr(0, first.find(':'));
        first = first.substr(0, first.find_first_of("_-"));
        if (!first.empty())
            return first;
    }
    auto language = currentLocaleCodes().language;
    if (language.empty())
        return std::nullopt;
    return language;
}

std::string localTimeZoneName(base::Date date) {
    if (char const* zone = std::getenv("TZ"); zone && *zone)
        return zone[0] == ':' ? std::string(zone + 1) : std::string(zone);
    std::error_code error;
    // The error_code overload does not throw when the path is missing or is not a link.
    auto target = std::filesystem::read_symlink("/etc/localtime", error).string();
    // The 9 is the length of "zoneinfo/": in "/usr/share/zoneinfo/Europe/Paris" the match is at
    // 11, so the name starts at 20.
    if (auto at = target.find("zoneinfo/"); !error && at != std::string::npos)
        return target.substr(at + 9);
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty())
        return name;
    return TimeZone::gmtName(TimeZone::local().secondsFromGMT(date), false);
}

}
