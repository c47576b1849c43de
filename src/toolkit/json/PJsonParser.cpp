/*
 * Parses JSON text by recursive descent over a cursor, at_, that moves towards end_. The fragment
 * entry point resets the state, reads one value and insists that nothing but white space follows;
 * the object entry point adds a check on the kind of value. Scanners return false on failure after
 * adding an error, and their callers add broader ones on the way out, so the trace runs from the
 * exact cause to its context. No scanner backs up, so a failed parse is simply abandoned.
 */
#include <toolkit/json/PJsonParser.hpp>

#include <foundation/Hex.hpp>
#include <foundation/Strings.hpp>
#include <toolkit/json/JCUTF8.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <cstdio>
#include <cstring>

namespace toolkit::json {

namespace {

// The range from tab to carriage return also takes in vertical tab and form feed, which standard
// JSON does not count as white space.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string hexMessage(char const* format, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}

// The kind is checked only after the whole text has parsed, so "42" gives error 4 while "42 x"
// gives error 10 from the fragment parse.
base::Value PJsonParser::objectWithString(std::optional<std::string_view> text) {
    base::Value value = fragmentWithString(text);
    if (value.isNil())
        return {};
    if (!value.isArray() && !value.isDictionary()) {
        addErrorWithCode(4, "Valid fragment, but not JSON");
        return {};
    }
    return value;
}

base::Value PJsonParser::fragmentWithString(std::optional<std::string_view> text) {
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(12, "Input was 'nil'");
        return {};
    }
    // A failed parse returns without leaving the collections it had entered, so the count must
    // start again here.
    depth_ = 0;
    std::string_view input = *text;
    // Input ends at the first NUL byte; whatever follows it is ignored, not reported as garbage.
    if (auto nul = input.find('\0'); nul != std::string_view::npos)
        input = input.substr(0, nul);
    at_ = input.data();
    end_ = input.data() + input.size();
    base::Value value;
    if (!scanValue(value))
        return {};
    skipWhitespace();
    if (!atEnd()) {
        addErrorWithCode(10, "Garbage after JSON");
        return {};
    }
    return value;
}

void PJsonParser::skipWhitespace() {
    while (at_ < end_ && isSpace(*at_))
        ++at_;
}

bool PJsonParser::scanValue(base::Value& value) {
    skipWhitespace();
    if (atEnd()) {
        addErrorWithCode(11, "Unexpected end of string");
        return false;
    }
    // Strings and collections are entered with the cursor past their opening character, literals
    // and numbers with it still on their first one.
    switch (*at_) {
    case '"': {
        ++at_;
        std::string text;
        if (!scanString(text))
            return false;
        value = collections_.sharedText(std::move(text));
        return true;
    }
    case '{':
        ++at_;
        return scanDictionary(value);
    case '[':
        ++at_;
        return scanArray(value);
    case 't':
        return scanLiteral("rue", base::Value(true), "Expected 'true'", value);
    case 'f':
        return scanLiteral("alse", base::Value(false), "Expected 'false'", value);
    case 'n':
        return scanLiteral("ull", base::Value::nullObject(), "Expected 'null'", value);
    case '+':
        addErrorWithCode(2, "Leading + disallowed in number");
        return false;
    default:
        if (*at_ == '-' || isDigit(*at_))
            return scanNumber(value);
        addErrorWithCode(3, "Unrecognised leading character");
        return false;
    }
}

// rest lacks the first letter, which the caller has already matched. The length test comes first
// so that memcmp stays within the input. What follows the literal is left to the caller: a
// top-level "truex" reads as true and then fails with error 10.
bool PJsonParser::scanLiteral(
    char const* rest, base::Value literal, char const* message, base::Value& out) {
    ++at_;
    std::size_t length = std::strlen(rest);
    if (std::size_t(end_ - at_) < length || std::memcmp(at_, rest, length) != 0) {
        addErrorWithCode(3, message);
        return false;
    }
    at_ += length;
    out = std::move(literal);
    return true;
}

bool PJsonParser::scanArray(base::Value& value) {
    if (!enterCollection())
        return false;
    CollectionBuilder::Frame array(collections_);
    for (;;) {
        if (atEnd()) {
            addErrorWithCode(11, "End of input while parsing array");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *at_ == ']') {
            ++at_;
            leaveCollection();
            value = base::Value(array.makeArray());
            return true;
        }
        base::Value element;
        if (!scanValue(element)) {
            // Wraps the element's own error: "[@" leaves "Unrecognised leading character" first
            // and this one after it.
            addErrorWithCode(3, "Expected value while parsing array");
            return false;
        }
        array.add(std::move(element));
        skipWhitespace();
        if (!atEnd() && *at_ == ',') {
            ++at_;
            skipWhitespace();
            // This has to be caught here, because the next turn of the loop would take the bracket
            // as a normal close and accept "[1,]".
            if (!atEnd() && *at_ == ']') {
                addErrorWithCode(9, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
}

bool PJsonParser::scanDictionary(base::Value& value) {
    if (!enterCollection())
        return false;
    CollectionBuilder::Frame dictionary(collections_);
    for (;;) {
        if (atEnd()) {
            addErrorWithCode(11, "End of input while parsing object");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *at_ == '}') {
            ++at_;
            leaveCollection();
            value = base::Value(dictionary.makeDictionary());
            return true;
        }
        // scanString appends, and this buffer is reused for every key, so the last key's text must
        // go first.
        keyText_.clear();
        if (atEnd() || *at_ != '"') {
            addErrorWithCode(3, "Object key string expected");
            return false;
        }
        ++at_;
        if (!scanString(keyText_)) {
            addErrorWithCode(3, "Object key string expected");
            return false;
        }
        skipWhitespace();
        if (atEnd() || *at_ != ':') {
            addErrorWithCode(3, "Expected ':' separating key and value");
            return false;
        }
        ++at_;
        // Shared before the value is read, which may read keys of its own.
        auto key = collections_.sharedKey(keyText_);
        base::Value member;
        if (!scanValue(member)) {
            addErrorWithCode(3, "Object value expected for key: " + key);
            return false;
        }
        dictionary.add(std::move(key), std::move(member));
        skipWhitespace();
        if (!atEnd() && *at_ == ',') {
            ++at_;
            skipWhitespace();
            // As in arrays, the next turn would accept the brace after a comma as a normal close.
            if (!atEnd() && *at_ == '}') {
                addErrorWithCode(9, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
}

// Expects the cursor just past the opening quote and leaves it past the closing one. Plain text is
// copied in whole runs, broken only by an escape or an ill-formed sequence: for a\tb the run "a"
// is appended, then a tab, then the run "b".
bool PJsonParser::scanString(std::string& text) {
    for (;;) {
        char const* run = at_;
        for (;;) {
            while (at_ < end_ && *at_ != '"' && *at_ != '\\' && std::uint8_t(*at_) >= 0x20
                && std::uint8_t(*at_) < 0x80)
                ++at_;
            if (at_ == end_ || std::uint8_t(*at_) < 0x80)
                break;
            // A character beyond ASCII stays in the run when its bytes are well-formed
            // UTF-8; an ill-formed sequence becomes U+FFFD, so the text is always valid.
            auto bytes = reinterpret_cast<std::uint8_t const*>(at_);
            std::uint8_t const* next;
            std::uint32_t codePoint;
            // next must lie beyond at_ for ill-formed bytes too, or this loop would not end.
            bool wellFormed = JCIsWellFormedUTF8(
                bytes, reinterpret_cast<std::uint8_t const*>(end_), &next, &codePoint);
            if (!wellFormed) {
                // The good bytes before the bad sequence are saved first, and the new run starts
                // after it, so the bad bytes are never copied.
                text.append(run, std::size_t(at_ - run));
                foundation::appendUtf8(text, ReplacementCharacter);
                run = reinterpret_cast<char const*>(next);
            }
            at_ = reinterpret_cast<char const*>(next);
        }
        text.append(run, std::size_t(at_ - run));
        // Running out of input in plain text is reported as a control character of value zero, the
        // same code as a real one.
        if (atEnd()) {
            addErrorWithCode(5, "Unescaped control character '0x0'");
            return false;
        }
        char c = *at_;
        if (c == '"') {
            ++at_;
            return true;
        }
        if (c != '\\') {
            addErrorWithCode(5, hexMessage("Unescaped control character '0x%x'", std::uint8_t(c)));
            return false;
        }
        ++at_;
        // A backslash at the very end is looked up as the escape '\0', without reading past the
        // input.
        char escape = atEnd() ? '\0' : *at_;
        if (!atEnd())
            ++at_;
        if (auto character = JSONEscapes::unescapedCharacter(escape)) {
            text += *character;
        } else if (escape == 'u') {
            if (!scanUnicodeEscape(text)) {
                addErrorWithCode(6, "Broken unicode character");
                return false;
            }
        } else {
            addErrorWithCode(8, hexMessage("Illegal escape sequence '0x%x'", std::uint8_t(escape)));
            return false;
        }
        // Input that stops right after an escape gets error 11, whereas input that stops in plain
        // text gets error 5 above.
        if (atEnd()) {
            addErrorWithCode(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

// Each digit shifts the unit left by four bits: 00e9 goes 0, 0, 14, then 14 * 16 + 9 = 233. The
// cursor stops on the first character that is not a hex digit.
bool PJsonParser::scanHexQuad(char32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        char c = atEnd() ? '\0' : *at_;
        int digit = foundation::Hex::digitValue(c);
        if (digit < 0) {
            addErrorWithCode(6, "Missing hex digit in quad");
            addErrorWithCode(6, "Missing hex quad");
            return false;
        }
        unit = unit << 4 | char32_t(digit);
        ++at_;
    }
    return true;
}

bool PJsonParser::scanUnicodeEscape(std::string& text) {
    char32_t unit;
    if (!scanHexQuad(unit))
        return false;
    if (foundation::isLowSurrogate(unit)) {
        addErrorWithCode(6, "Invalid high character in surrogate pair");
        return false;
    }
    if (foundation::isHighSurrogate(unit)) {
        // Two characters must remain before either is looked at.
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
            addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        at_ += 2;
        char32_t low;
        if (!scanHexQuad(low))
            return false;
        if (!foundation::isLowSurrogate(low)) {
            addErrorWithCode(6, "Invalid low surrogate char");
            return false;
        }
        unit = foundation::combineSurrogates(unit, low);
    }
    foundation::appendUtf8(text, unit);
    return true;
}

// The caller has seen a minus or a digit, so the first read is within the input. Each part needs
// at least one digit: "-", "1." and "1e+" fail, and so does "01", while "-0.5e+3" passes. Scanning
// stops at the first character that does not fit, which the caller then judges.
bool PJsonParser::scanNumber(base::Value& value) {
    char const* start = at_;
    if (*at_ == '-')
        ++at_;
    if (!atEnd() && *at_ == '0') {
        ++at_;
        if (!atEnd() && isDigit(*at_)) {
            addErrorWithCode(2, "Leading 0 disallowed in number");
            return false;
        }
    } else if (!atEnd() && isDigit(*at_)) {
        while (!atEnd() && isDigit(*at_))
            ++at_;
    } else {
        addErrorWithCode(2, "No digits after initial minus");
        return false;
    }
    if (!atEnd() && *at_ == '.') {
        ++at_;
        if (atEnd() || !isDigit(*at_)) {
            addErrorWithCode(2, "No digits after decimal point");
            return false;
        }
        while (!atEnd() && isDigit(*at_))
            ++at_;
    }
    if (!atEnd() && (*at_ == 'e' || *at_ == 'E')) {
        ++at_;
        if (!atEnd() && (*at_ == '+' || *at_ == '-'))
            ++at_;
        if (atEnd() || !isDigit(*at_)) {
            addErrorWithCode(2, "No digits after exponent");
            return false;
        }
        while (!atEnd() && isDigit(*at_))
            ++at_;
    }
    // The digits are handed over exactly as written, with no detour through a binary
    // floating-point number that could round them.
    auto decimal = collections_.sharedDecimal(std::string_view(start, std::size_t(at_ - start)));
    if (decimal.isNil()) {
        addErrorWithCode(2, "Failed creating decimal instance");
        return false;
    }
    value = std::move(decimal);
    return true;
}

}
