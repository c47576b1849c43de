/*
 * Turns dates into text and text into dates by a pattern such as "yyyy-MM-dd HH:mm". The pattern
 * is split into tokens, each a run of one field letter or a stretch of literal text, and both
 * directions walk that list. Formatting breaks the date into components in the formatter's zone
 * and appends the text of one token after another. Parsing moves a cursor over the text and
 * gathers values in Fields; they are combined into a date only once the whole text has matched, so
 * fields may come in any order. Month and day names are English whatever the locale.
 */
#include <foundation/DateFormatter.hpp>
#include <foundation/Dates.hpp>
#include <foundation/Strings.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace foundation {

namespace {

// Full names and abbreviations must keep the same order: parsing searches both tables and uses
// only the index, so "March" and "Mar" both give 2, which becomes month 3.
constexpr std::array<std::string_view, 12> monthNames = {"January", "February", "March", "April",
    "May", "June", "July", "August", "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> monthAbbreviations
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because weekday components run from 1 for Sunday to 7 for Saturday; the index
// is weekday - 1.
constexpr std::array<std::string_view, 7> dayNames
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> dayAbbreviations
    = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> dayShortNames
    = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

// An unquoted letter outside this list is literal text, as the T in "yyyy-MM-ddTHH" is. A letter
// added here also needs a case in formatField and in parseField: without one it formats as nothing
// and makes every parse fail. If it reads digits, isNumericField must know it too.
constexpr std::string_view fieldLetters = "GyYuMLdDEecahHKkmsSAZOXxzvV";

// Compares ASCII ranges rather than calling std::isalpha, which depends on the locale and is
// undefined for negative char values. The bytes of a UTF-8 character in a pattern therefore stay
// literal.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Tells dateFromString which neighbouring fields would run together as digits. Months and the
// weekdays e and c are digits up to two letters and names from three on, so "ddMMMyyyy" has no
// touching numeric fields while "ddMMyyyy" has three.
bool isNumericField(char field, int count) {
    switch (field) {
    case 'y':
    case 'Y':
    case 'u':
    case 'd':
    case 'D':
    case 'h':
    case 'H':
    case 'K':
    case 'k':
    case 'm':
    case 's':
    case 'S':
    case 'A':
        return true;
    case 'M':
    case 'L':
    case 'e':
    case 'c':
        return count <= 2;
    default:
        return false;
    }
}

// The width is a minimum and doesn't count the sign: -5 at width 4 gives "-0005", and 2012 at
// width 1 stays "2012".
void appendPadded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    if (int(digits.size()) < width)
        out.append(std::size_t(width) - digits.size(), '0');
    out += digits;
}

// "+0800", "+08:00", "+08", with "Z" for zero where ISO 8601 allows it.
std::string offsetText(int offset, bool colon, bool hoursOnlyWhenWhole, bool withSeconds) {
    char sign = offset < 0 ? '-' : '+';
    // Splits the magnitude, since dividing a negative offset would give negative parts. For -12600
    // that is 3 hours and 210 % 60 = 30 minutes, written "-0330".
    int magnitude = offset < 0 ? -offset : offset;
    int hours = magnitude / 3600;
    int minutes = magnitude / 60 % 60;
    int seconds = magnitude % 60;
    std::string out(1, sign);
    appendPadded(out, hours, 2);
    // Returns before minutes and seconds, so +08:00 becomes "+08" while +05:30 still gives
    // "+0530".
    if (hoursOnlyWhenWhole && minutes == 0)
        return out;
    if (colon)
        out += ':';
    appendPadded(out, minutes, 2);
    if (withSeconds && seconds) {
        if (colon)
            out += ':';
        appendPadded(out, seconds, 2);
    }
    return out;
}

// The count picks the form: one letter gives "+08" or "+0530", two "+0800", three "+08:00". Four
// and five or more match two and three but add seconds when the offset has them. Only X writes "Z"
// for zero; a single x gives "+00".
std::string isoZone(char field, int count, int offset) {
    if (field == 'X' && offset == 0)
        return "Z";
    switch (count) {
    case 1:
        return offsetText(offset, false, true, false);
    case 2:
        return offsetText(offset, false, false, false);
    case 3:
        return offsetText(offset, true, false, false);
    case 4:
        return offsetText(offset, false, false, true);
    default:
        return offsetText(offset, true, false, true);
    }
}

// The calendar year that the week of a date belongs to, with weeks from Sunday to
// Saturday and week 1 the one holding 1 January.
std::int64_t weekBasedYear(DateComponents const& c) {
    std::int64_t days = daysFromCivil(c.year, c.month, c.day);
    // The Saturday that ends the week decides its year, because a week holding 1 January ends in
    // the new year. Sunday 31 December 2023 has weekday 1, so 6 days are added and 6 January 2024
    // makes the year 2024.
    std::int64_t saturday = days + (7 - c.weekday);
    std::int64_t year;
    int month;
    int day;
    civilFromDays(saturday, year, month, day);
    return year;
}

// Appends one field to out. The count selects padding or style, and date is needed only for the
// zone's abbreviation; the other fields come from the components.
void formatField(std::string& out, char field, int count, DateComponents const& c,
    TimeZone const& zone, base::Date date) {
    // Component years include a year 0, which the era count lacks: 0 is 1 BC and -43 is 44 BC.
    std::int64_t yearOfEra = c.year > 0 ? c.year : 1 - c.year;
    switch (field) {
    case 'G':
        out += c.year > 0 ? (count == 4 ? "Anno Domini"
                       : count == 5     ? "A"
                                        : "AD")
                          : (count == 4        ? "Before Christ"
                                  : count == 5 ? "B"
                                               : "BC");
        break;
    case 'y':
    case 'Y': {
        std::int64_t year = field == 'y' ? yearOfEra : weekBasedYear(c);
        // Exactly two letters keep the last two digits, so 2005 gives "05"; any other count is a
        // minimum width and drops nothing.
        if (count == 2)
            appendPadded(out, year % 100, 2);
        else
            appendPadded(out, year, count);
        break;
    }
    case 'u':
        appendPadded(out, c.year, count);
        break;
    case 'M':
    case 'L':
        if (count <= 2)
            appendPadded(out, c.month, count);
        else if (count == 3)
            out += monthAbbreviations[std::size_t(c.month - 1)];
        else if (count == 4)
            out += monthNames[std::size_t(c.month - 1)];
        else
            out += monthNames[std::size_t(c.month - 1)][0];
        break;
    case 'd':
        appendPadded(out, c.day, count);
        break;
    case 'D':
        appendPadded(out, c.dayOfYear, count);
        break;
    case 'e':
    case 'c':
        // One or two letters write the weekday as a number; longer runs fall through to the names
        // that E uses.
        if (count <= 2) {
            appendPadded(out, c.weekday, count);
            break;
        }
        [[fallthrough]];
    case 'E': {
        auto weekday = std::size_t(c.weekday - 1);
        if (count <= 3)
            out += dayAbbreviations[weekday];
        else if (count == 4)
            out += dayNames[weekday];
        else if (count == 5)
            out += dayNames[weekday][0];
        else
            out += dayShortNames[weekday];
        break;
    }
    case 'a':
        out += c.hour < 12 ? "AM" : "PM";
        break;
    case 'h':
        // On the twelve-hour clock both midnight and noon are 12: hour 0 gives 12 and hour 13
        // gives 1.
        appendPadded(out, c.hour % 12 == 0 ? 12 : c.hour % 12, count);
        break;
    case 'H':
        appendPadded(out, c.hour, count);
        break;
    case 'K':
        appendPadded(out, c.hour % 12, count);
        break;
    case 'k':
        // Here midnight is 24, the end of a clock that runs from 1 to 24.
        appendPadded(out, c.hour == 0 ? 24 : c.hour, count);
        break;
    case 'm':
        appendPadded(out, c.minute, count);
        break;
    case 's':
        appendPadded(out, c.second, count);
        break;
    case 'S': {
        std::string fraction;
        // Padding to six digits first keeps leading zeros: 4500 microseconds become "004500".
        // Three letters then cut that to "004", without rounding, and eight extend it to
        // "00450000".
        appendPadded(fraction, c.microsecond, 6);
        if (count <= 6)
            fraction.resize(std::size_t(count));
        else
            fraction.append(std::size_t(count - 6), '0');
        out += fraction;
        break;
    }
    case 'A':
        // Milliseconds since midnight by the wall clock, computed from the components:
        // 12:34:56.789 gives 45296789.
        appendPadded(out,
            (std::int64_t(c.hour) * 3600 + c.minute * 60 + c.second) * 1000 + c.microsecond / 1000,
            count);
        break;
    case 'Z':
        if (count <= 3)
            out += offsetText(c.secondsFromGMT, false, false, false);
        else if (count == 4)
            out += TimeZone::gmtName(c.secondsFromGMT, true);
        else
            out += c.secondsFromGMT == 0 ? "Z" : offsetText(c.secondsFromGMT, true, false, true);
        break;
    case 'O':
        out += TimeZone::gmtName(c.secondsFromGMT, count >= 4);
        break;
    case 'X':
    case 'x':
        out += isoZone(field, count, c.secondsFromGMT);
        break;
    case 'z':
    case 'v':
    case 'V':
        if (count >= 4)
            out += TimeZone::gmtName(c.secondsFromGMT, true);
        else
            out += zone.abbreviation(date);
        break;
    default:
        break;
    }
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length test comes first, since a shorter text would otherwise be compared with a prefix
    // it can't hold.
    return text.size() >= prefix.size()
        && caseInsensitiveCompare(text.substr(0, prefix.size()), prefix) == 0;
}

// What has been read from the text so far.
struct Fields {
    // Optional values keep "not in the text" apart from zero; dateFromString chooses the defaults
    // and which fields win. A field that occurs twice keeps its last value.
    std::optional<std::int64_t> year;
    bool yearIsTwoDigit {false};
    bool beforeChrist {false};
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> dayOfYear;
    std::optional<int> hour24; // from H, 0-23
    std::optional<int> hour12; // from h or K, 0-11
    std::optional<bool> pm;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<std::int64_t> millisecondsInDay;
    int microsecond {0};
    std::optional<int> zoneOffset;
};

// A cursor over the text being parsed. Each reader moves position_ past what it matched and leaves
// it alone on failure, which lets parseField try one form after another. It holds only a view, so
// the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text)
        : text_(text) { }

    bool atEnd() const { return position_ == text_.size(); }

    bool literal(std::string_view expected) {
        if (text_.substr(position_, expected.size()) != expected)
            return false;
        position_ += expected.size();
        return true;
    }

    // Exactly width digits when width > 0, else one to maximum digits. A number past
    // what 64 bits hold (a pattern of twenty "S" or "y") is no field of a date.
    std::optional<std::int64_t> number(int width, int maximum, int* digitsRead = nullptr) {
        std::size_t start = position_;
        std::size_t limit = width > 0 ? std::size_t(width) : std::size_t(maximum);
        std::int64_t value = 0;
        while (position_ < text_.size() && position_ - start < limit && isDigit(text_[position_])) {
            int digit = text_[position_++] - '0';
            // Tested before multiplying, because signed overflow is undefined. The condition is
            // true exactly when value * 10 + digit would exceed the maximum.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
                position_ = start;
                return std::nullopt;
            }
            value = value * 10 + digit;
        }
        std::size_t read = position_ - start;
        // A fixed width has to be filled: at width 4, "201" fails and the cursor returns to where
        // the number began.
        if (read == 0 || (width > 0 && read != std::size_t(width))) {
            position_ = start;
            return std::nullopt;
        }
        // The digit count tells "05" from "5", which the value can't; fractions and two-digit
        // years depend on it.
        if (digitsRead)
            *digitsRead = int(read);
        return value;
    }

    // The index of the longest name that the text starts with, any case.
    template<std::size_t N>
    std::optional<int> name(
        std::array<std::string_view, N> const& a, std::array<std::string_view, N> const& b) {
        std::optional<int> best;
        std::size_t bestLength = 0;
        for (auto const* names : {&a, &b}) {
            for (std::size_t i = 0; i < N; ++i) {
                auto candidate = (*names)[i];
                // Only a longer match replaces the best one. Taking "Jun" from "June" would leave
                // an "e" behind for the next token to fail on.
                if (candidate.size() > bestLength
                    && hasPrefixIgnoringCase(text_.substr(position_), candidate)) {
                    best = int(i);
                    bestLength = candidate.size();
                }
            }
        }
        position_ += bestLength;
        return best;
    }

    bool word(std::string_view expected) {
        if (!hasPrefixIgnoringCase(text_.substr(position_), expected))
            return false;
        position_ += expected.size();
        return true;
    }

    // Any of the zone forms that the formatter writes, and US abbreviations.
    std::optional<int> zone() {
        std::size_t length = 0;
        auto zone = TimeZone::namedPrefix(text_.substr(position_), length);
        if (!zone)
            return std::nullopt;
        position_ += length;
        return zone->secondsFromGMT(base::Date {});
    }

private:
    std::string_view text_;
    std::size_t position_ {0};
};

// The largest number of digits a free-standing field reads.
int maximumDigits(char field) {
    switch (field) {
    case 'y':
    case 'Y':
    case 'u':
        return 9;
    case 'S':
        return 9;
    case 'A':
        return 8;
    case 'D':
        return 3;
    default:
        return 2;
    }
}

// Reads one field into f and returns false when the text doesn't fit, which ends the whole parse.
// Fields touching another numeric field take exactly count digits; the rest take as many as
// maximumDigits or the case allows, so "d" reads both "4" and "14".
bool parseField(Parser& p, char field, int count, bool abutting, Fields& f) {
    int width = abutting ? count : 0;
    int digits = 0;
    switch (field) {
    case 'G':
        if (p.word("AD") || p.word("Anno Domini"))
            return true;
        if (p.word("BC") || p.word("Before Christ")) {
            f.beforeChrist = true;
            return true;
        }
        return false;
    case 'y':
    case 'Y':
    case 'u': {
        auto year = p.number(width, maximumDigits(field), &digits);
        if (!year)
            return false;
        f.year = *year;
        // Needs both a short pattern and two digits in the text: with "yy", "12" is expanded to a
        // full year but "2012" is taken as written, and with "yyyy", "0012" is the year 12.
        f.yearIsTwoDigit = field != 'u' && count <= 2 && digits == 2;
        return true;
    }
    case 'M':
    case 'L':
        if (count <= 2) {
            auto month = p.number(width, 2);
            if (!month)
                return false;
            f.month = int(*month);
        } else {
            auto month = p.name(monthNames, monthAbbreviations);
            if (!month)
                return false;
            f.month = *month + 1;
        }
        return true;
    case 'd':
        if (auto day = p.number(width, 2)) {
            f.day = int(*day);
            return true;
        }
        return false;
    case 'D':
        if (auto day = p.number(width, 3)) {
            f.dayOfYear = int(*day);
            return true;
        }
        return false;
    case 'e':
    case 'c':
        if (count <= 2)
            return p.number(width, 1).has_value();
        [[fallthrough]];
    case 'E':
        // The weekday is read and checked for form only; the date comes from the
        // other fields, as the platform's does.
        if (p.name(dayNames, dayAbbreviations))
            return true;
        return p.name(dayShortNames, dayShortNames).has_value();
    case 'a':
        if (p.word("AM")) {
            f.pm = false;
            return true;
        }
        if (p.word("PM")) {
            f.pm = true;
            return true;
        }
        return false;
    case 'h':
    case 'H':
    case 'K':
    case 'k': {
        auto hour = p.number(width, 2);
        if (!hour)
            return false;
        int h = int(*hour);
        // Each letter accepts only its own range, then both clocks are brought to start at 0: 24
        // under k becomes 0, and 12 under h becomes 0, so that adding 12 for PM gives noon.
        if (field == 'H' && h <= 23)
            f.hour24 = h;
        else if (field == 'k' && h >= 1 && h <= 24)
            f.hour24 = h % 24;
        else if (field == 'h' && h >= 1 && h <= 12)
            f.hour12 = h % 12;
        else if (field == 'K' && h <= 11)
            f.hour12 = h;
        else
            return false;
        return true;
    }
    case 'm':
    case 's': {
        auto value = p.number(width, 2);
        // A leap second written as 60 is refused too.
        if (!value || *value > 59)
            return false;
        (field == 'm' ? f.minute : f.second) = int(*value);
        return true;
    }
    case 'S': {
        auto value = p.number(width, maximumDigits(field), &digits);
        if (!value)
            return false;
        std::int64_t micro = *value;
        // Scales the digits to microseconds: "5" is multiplied up to 500000, and "1234567" is
        // divided down to 123456, cutting off the rest.
        for (int i = digits; i < 6; ++i)
            micro *= 10;
        for (int i = 6; i < digits; ++i)
            micro /= 10;
        f.microsecond = int(micro);
        return true;
    }
    case 'A':
        f.millisecondsInDay = p.number(width, maximumDigits(field));
        return f.millisecondsInDay && *f.millisecondsInDay < 86400000;
    case 'Z':
    case 'O':
    case 'X':
    case 'x':
    case 'z':
    case 'v':
    case 'V':
        // The bare "Z" is tried first for X, with no zone lookup; it must be a capital.
        if (field == 'X' && p.literal("Z")) {
            f.zoneOffset = 0;
            return true;
        }
        f.zoneOffset = p.zone();
        return f.zoneOffset.has_value();
    default:
        return false;
    }
}

// Two digits name the year within 80 years before and 20 after the present.
std::int64_t expandTwoDigitYear(std::int64_t twoDigits) {
    auto today = componentsOfDate(now(), TimeZone::utc());
    // The hundred years starting 80 years ago hold each two-digit ending once. In 2024 the window
    // starts at 1944: 44 gives 1944, while 43 gives 1943, which lies before the window and becomes
    // 2043.
    std::int64_t startYear = (today ? today->year : 2001) - 80;
    std::int64_t year = startYear / 100 * 100 + twoDigits;
    return year < startYear ? year + 100 : year;
}

}

DateFormatter::DateFormatter()
    : zone_(TimeZone::local()) {
}

DateFormatter::DateFormatter(std::string_view pattern, TimeZone zone)
    : pattern_(pattern)
    , tokens_(tokenize(pattern))
    , zone_(zone) {
}

void DateFormatter::setDateFormat(std::string_view pattern) {
    pattern_ = std::string(pattern);
    tokens_ = tokenize(pattern);
}

// Splits a pattern into fields, with their letter and run length, and literals, marked by field 0.
// A change of letter starts a new field, so "yyyyMMdd" gives three tokens with nothing between
// them.
std::vector<DateFormatter::Token> DateFormatter::tokenize(std::string_view pattern) {
    std::vector<Token> tokens;
    auto addLiteral = [&](std::string_view text) {
        // Neighbouring literal pieces join into one token: "h 'o''clock'" gives the field h and
        // the single literal " o'clock".
        if (tokens.empty() || tokens.back().field != 0)
            tokens.push_back(Token {});
        tokens.back().literal += text;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            // Outside quoted text, a doubled quote stands for one quote character and opens
            // nothing.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            // Quoted text runs to the next lone quote; '' inside it is a quote.
            ++i;
            std::string quoted;
            // Without a closing quote, the rest of the pattern is literal.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        quoted += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            addLiteral(quoted);
            continue;
        }
        if (isLetter(c) && fieldLetters.find(c) != std::string_view::npos) {
            std::size_t start = i;
            while (i < pattern.size() && pattern[i] == c)
                ++i;
            tokens.push_back(Token {c, int(i - start), {}});
            continue;
        }
        addLiteral(pattern.substr(i, 1));
        ++i;
    }
    return tokens;
}

// Walks the tokens in pattern order, and returns an empty string when the date can't be broken
// into components.
std::string DateFormatter::stringFromDate(base::Date date) const {
    auto components = componentsOfDate(date, zone_);
    if (!components)
        return {};
    std::string out;
    for (auto const& token : tokens_) {
        if (token.field)
            formatField(out, token.field, token.count, *components, zone_, date);
        else
            out += token.literal;
    }
    return out;
}

// Works in two stages: it first reads the text token by token, then settles defaults and conflicts
// between fields. The split is needed because a later field can change an earlier one, as PM does
// the hour in "h:mm a".
std::optional<base::Date> DateFormatter::dateFromString(std::string_view text) const {
    Parser parser(text);
    Fields f;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        auto const& token = tokens_[i];
        if (!token.field) {
            if (!parser.literal(token.literal))
                return std::nullopt;
            continue;
        }
        // Numeric fields that touch each other read exactly their width, so that
        // "yyyyMMdd" can split "20120304".
        auto numericAt = [&](std::size_t k) {
            return k < tokens_.size() && tokens_[k].field
                && isNumericField(tokens_[k].field, tokens_[k].count);
        };
        // A single numeric neighbour on either side is enough. In "HHmm" both fields read two
        // digits; in "HH:mm" the literal parts them, and each may read one or two.
        bool abutting = numericAt(i) && ((i > 0 && numericAt(i - 1)) || numericAt(i + 1));
        if (!parseField(parser, token.field, token.count, abutting, f))
            return std::nullopt;
    }
    // Text left over after the last token is an error, not ignored.
    if (!parser.atEnd())
        return std::nullopt;

    // Parts missing from the text default to midnight on 1 January 2000. As 2000 is a leap year,
    // 29 February is accepted when no year is given.
    std::int64_t year = f.year.value_or(2000);
    if (f.yearIsTwoDigit)
        year = expandTwoDigitYear(year);
    // Reverses the era count used in formatting: 44 BC becomes -43, and 1 BC becomes 0.
    if (f.beforeChrist)
        year = 1 - year;
    int month = f.month.value_or(1);
    int day = f.day.value_or(1);
    // The day of the year counts only when neither month nor day was read; otherwise it is
    // ignored. Month stays 1 here, so the check against the days of a month must be skipped.
    if (f.dayOfYear && !f.month && !f.day) {
        // Day 32 of January is 1 February: the calendar carries it over.
        if (*f.dayOfYear < 1 || *f.dayOfYear > (isLeapYear(year) ? 366 : 365))
            return std::nullopt;
        day = *f.dayOfYear;
    } else if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }

    std::int64_t hour = 0;
    // A 24-hour field wins over a 12-hour one and ignores AM or PM. A 12-hour value without a
    // marker is taken as morning, and a marker alone gives midnight or noon.
    if (f.hour24)
        hour = *f.hour24;
    else if (f.hour12)
        hour = *f.hour12 + (f.pm.value_or(false) ? 12 : 0);
    else if (f.pm)
        hour = *f.pm ? 12 : 0;
    std::int64_t minute = f.minute.value_or(0);
    std::int64_t second = f.second.value_or(0);
    double fraction = f.microsecond / 1e6;
    // Milliseconds of the day are used only when no hour, minute or second was read. 45296789
    // becomes 45296 seconds after midnight plus 0.789, replacing any fraction read by S.
    if (f.millisecondsInDay && !f.hour24 && !f.hour12 && !f.minute && !f.second) {
        second = *f.millisecondsInDay / 1000;
        fraction = double(*f.millisecondsInDay % 1000) / 1000.0;
    }
    // An offset found in the text takes precedence over the formatter's own zone.
    TimeZone zone = f.zoneOffset ? TimeZone::fixed(*f.zoneOffset) : zone_;
    base::Date date = dateFromComponents(year, month, day, hour, minute, second, zone);
    // Added last, because the components passed above carry whole seconds only.
    date.seconds += fraction;
    return date;
}

}
