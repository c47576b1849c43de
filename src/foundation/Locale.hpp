#pragma once

#include <base/Value.hpp>

#include <optional>
#include <string>

namespace foundation {

// The user's locale as the environment names it: the first of LC_ALL, LC_MESSAGES
// and LANG that is set, without its encoding or modifier ("fr_CA" from
// "fr_CA.UTF-8@euro"). The C and POSIX locales read as "en_US".
std::string currentLocaleIdentifier();

// The current locale's language and country codes ("fr" and "CA"); a locale that
// names no country ("fr") has none.
struct LocaleCodes {
    std::string language;
    std::optional<std::string> country;
};
LocaleCodes currentLocaleCodes();

// The language the user prefers most: the first of the LANGUAGE list without its
// region ("de" from "de_DE:en"), else the current locale's language. None when
// neither names one.
std::optional<std::string> preferredLanguageCode();

// The name of the device's time zone: the TZ variable (without a leading ':'), else
// the zone of the system's database that its local time file links to, else the one
// /etc/timezone names, else the local offset's name at date ("GMT+1").
std::string localTimeZoneName(base::Date date);

}
