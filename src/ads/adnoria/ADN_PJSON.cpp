/*
 * Converts JSON text to base::Value trees and back. Reading moves one cursor, c_, towards end_:
 * scanValue looks at the first character and hands over to the scanner for that kind, which leaves
 * the cursor just past what it consumed. Writing walks the tree and appends to a single string.
 * Both directions use depth_ to limit nesting, and a failure travels up as a false result with an
 * error, often wrapped by the callers on the way. Since cursor and depth are members, calls on one
 * instance must not overlap.
 */
#include <ads/adnoria/ADN_PJSON.hpp>

#include <base/Decimal.hpp>
#include <foundation/Hex.hpp>
#include <foundation/Strings.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <algorithm>
#include <cstdio>

namespace ads::adnoria {

namespace {

// The underlying error is taken by value, so a caller can pass the very pointer it is about to
// overwrite and the inner error survives inside the new one.
std::shared_ptr<ADN_PJSONError> makeError(
    int code, std::string message, std::shared_ptr<ADN_PJSONError> underlying = nullptr) {
    auto error = std::make_shared<ADN_PJSONError>();
    error->code = code;
    error->localizedDescription = std::move(message);
    error->underlyingError = std::move(underlying);
    return error;
}

// Gives the shortest form without padding: a line feed, 10, becomes "0xa".
std::string hexByte(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isStopByte(char c) {
    // Where char is signed, bytes of a multi-byte UTF-8 character are negative and would pass as
    // below 32. The cast keeps them ordinary text.
    auto byte = static_cast<unsigned char>(c);
    return c == '"' || c == '\\' || byte < 32;
}

}

unsigned ADN_PJSON::depthLimit() const {
    // Zero means no limit of its own and falls back to the hard maximum, which a larger setting
    // cannot exceed either.
    return maxDepth_ == 0 || maxDepth_ > HardMaximumDepth ? HardMaximumDepth : maxDepth_;
}

// The top level must be an array or an object; a lone scalar such as 5 gives error 4. Use
// fragmentWithString to accept it.
base::Value ADN_PJSON::objectWithString(
    std::optional<std::string_view> text, ADN_PJSONError* error) {
    return read(text, false, error);
}

base::Value ADN_PJSON::fragmentWithString(
    std::optional<std::string_view> text, ADN_PJSONError* error) {
    return read(text, true, error);
}

std::optional<std::string> ADN_PJSON::stringWithObject(
    base::Value const& value, ADN_PJSONError* error) {
    return write(value, false, error);
}

// Differs from stringWithObject only in that a scalar is accepted at the top level.
std::optional<std::string> ADN_PJSON::stringWithFragment(
    base::Value const& value, ADN_PJSONError* error) {
    return write(value, true, error);
}

base::Value ADN_PJSON::read(
    std::optional<std::string_view> text, bool allowScalar, ADN_PJSONError* error) {
    ErrorPtr failure;
    base::Value result;
    if (!text) {
        failure = makeError(12, "Input was 'nil'");
    } else {
        // A failed read leaves the depth where it stopped, so each read starts again from zero.
        depth_ = 0;
        c_ = text->data();
        end_ = text->data() + text->size();
        if (scanValue(result, failure)) {
            skipWhitespace();
            // The scanners stop right after one complete value, so leftovers show up here: "12abc"
            // scans as 12 and then fails with code 10.
            if (!atEnd())
                failure = makeError(10, "Garbage after JSON");
            else if (!allowScalar && !result.isArray() && !result.isDictionary())
                failure = makeError(4, "Valid fragment, but not JSON");
        }
    }
    // The pointers refer to the caller's text, which may not outlive this call, so they are
    // dropped on success and failure alike.
    c_ = end_ = nullptr;
    if (failure) {
        if (error)
            *error = *failure;
        // A value scanned before the failure is discarded: "[1] x" returns an empty value, not the
        // array. The caller's error is written only on failure.
        return {};
    }
    return result;
}

void ADN_PJSON::skipWhitespace() {
    while (!atEnd() && isSpace(*c_))
        ++c_;
}

// On false, error is set and the cursor stays where scanning stopped; nothing backtracks, so the
// whole read is over. Arrays and objects come back here for their elements, which is how nesting
// arises.
bool ADN_PJSON::scanValue(base::Value& out, ErrorPtr& error) {
    skipWhitespace();
    if (atEnd()) {
        error = makeError(11, "Unexpected end of string");
        return false;
    }
    char ch = *c_;
    auto literal = [&](std::string_view rest, base::Value value, char const* message) {
        ++c_;
        // The length is checked first so that the comparison cannot read past the end. For "tru"
        // two characters remain after the "t" where three are needed, giving code 3.
        if (std::size_t(end_ - c_) < rest.size() || std::string_view(c_, rest.size()) != rest) {
            error = makeError(3, message);
            return false;
        }
        c_ += rest.size();
        out = std::move(value);
        return true;
    };
    switch (ch) {
    case '"': {
        ++c_;
        std::string text;
        if (!scanRestOfString(text, error))
            return false;
        out = base::Value(std::move(text));
        return true;
    }
    case '+':
        error = makeError(2, "Leading + disallowed in number");
        return false;
    case '[':
        ++c_;
        return scanArray(out, error);
    case '{':
        ++c_;
        return scanDictionary(out, error);
    case 't':
        return literal("rue", base::Value(true), "Expected 'true'");
    case 'f':
        return literal("alse", base::Value(false), "Expected 'false'");
    case 'n':
        return literal("ull", base::Value::nullObject(), "Expected 'null'");
    default:
        if (ch == '-' || isDigit(ch))
            return scanNumber(out, error);
        error = makeError(3, "Unrecognised leading character");
        return false;
    }
}

bool ADN_PJSON::scanDictionary(base::Value& out, ErrorPtr& error) {
    // The opening brace is already consumed. With a limit of 1, an object holding a number is
    // accepted, but one holding another object fails with code 7. Only the successful exit lowers
    // the depth again, as any failure ends the read.
    if (++depth_ > depthLimit()) {
        error = makeError(7, "Nested too deep");
        return false;
    }
    auto dictionary = base::Dictionary::create();
    for (;;) {
        if (atEnd()) {
            error = makeError(11, "End of input while parsing object");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *c_ == '}') {
            ++c_;
            --depth_;
            out = base::Value(dictionary);
            return true;
        }
        std::string key;
        if (atEnd() || *c_ != '"') {
            error = makeError(3, "Object key string expected");
            return false;
        }
        ++c_;
        if (!scanRestOfString(key, error)) {
            // The string scanner's error is kept beneath a general one. Since each level wraps
            // this way, the first cause is at the end of the underlyingError chain, not at its
            // top.
            error = makeError(3, "Object key string expected", error);
            return false;
        }
        skipWhitespace();
        if (atEnd() || *c_ != ':') {
            error = makeError(3, "Expected ':' separating key and value");
            return false;
        }
        ++c_;
        base::Value value;
        if (!scanValue(value, error)) {
            error = makeError(3, "Object value expected for key: " + key, error);
            return false;
        }
        dictionary->setObject(key, std::move(value));
        skipWhitespace();
        if (!atEnd() && *c_ == ',') {
            ++c_;
            skipWhitespace();
            // This has to be checked right after the comma: the top of the loop would take the
            // brace for a normal end of the object.
            if (!atEnd() && *c_ == '}') {
                error = makeError(9, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
}

// Entered with the cursor past the opening bracket. It shares the depth count with scanDictionary,
// so arrays and objects nested in each other add up towards one limit.
bool ADN_PJSON::scanArray(base::Value& out, ErrorPtr& error) {
    if (++depth_ > depthLimit()) {
        error = makeError(7, "Nested too deep");
        return false;
    }
    auto array = base::Array::create();
    for (;;) {
        if (atEnd()) {
            error = makeError(11, "End of input while parsing array");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *c_ == ']') {
            ++c_;
            --depth_;
            out = base::Value(array);
            return true;
        }
        base::Value value;
        if (!scanValue(value, error)) {
            error = makeError(3, "Expected value while parsing array", error);
            return false;
        }
        array->add(std::move(value));
        skipWhitespace();
        if (!atEnd() && *c_ == ',') {
            ++c_;
            skipWhitespace();
            if (!atEnd() && *c_ == ']') {
                error = makeError(9, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
}

// Starts after the opening quote and consumes the closing one. Plain stretches are copied in one
// piece; only quotes, backslashes and control bytes are looked at singly. Object keys are read by
// this method too.
bool ADN_PJSON::scanRestOfString(std::string& out, ErrorPtr& error) {
    for (;;) {
        char const* run = c_;
        while (c_ < end_ && !isStopByte(*c_))
            ++c_;
        out.append(run, std::size_t(c_ - run));
        // Text that ends inside a plain stretch is reported as a zero control character with code
        // 5, while an end right after a complete escape gives code 11 below.
        if (atEnd()) {
            error = makeError(5, "Unescaped control character '0x0'");
            return false;
        }
        char ch = *c_;
        if (ch == '"') {
            ++c_;
            return true;
        }
        if (ch != '\\') {
            error = makeError(
                5, "Unescaped control character '" + hexByte(static_cast<unsigned char>(ch)) + "'");
            return false;
        }
        ++c_;
        char escape = atEnd() ? '\0' : *c_;
        if (auto plain = toolkit::json::JSONEscapes::unescapedCharacter(escape)) {
            out.push_back(*plain);
            ++c_;
        } else if (escape == 'u') {
            ++c_;
            char32_t character = 0;
            if (!scanUnicodeChar(character, error)) {
                error = makeError(6, "Broken unicode character", error);
                return false;
            }
            // The escape becomes UTF-8 in the result, matching the raw bytes copied around it.
            foundation::appendUtf8(out, character);
        } else {
            error = makeError(
                8, "Illegal escape sequence '" + hexByte(static_cast<unsigned char>(escape)) + "'");
            return false;
        }
        if (atEnd()) {
            error = makeError(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

bool ADN_PJSON::scanHexQuad(std::uint32_t& out, ErrorPtr& error) {
    // Checked once for all four digits, so the loop can advance without testing for the end.
    if (end_ - c_ < 4) {
        error = makeError(6, "Missing hex quad");
        return false;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char ch = *c_++;
        int digit = foundation::Hex::digitValue(ch);
        if (digit < 0) {
            error = makeError(6, "Missing hex digit in quad");
            return false;
        }
        // Each digit shifts the earlier ones up by four bits: "00e9" runs through 0, 0, 14 and 14
        // * 16 + 9 = 233, which is U+00E9.
        value = value * 16 + std::uint32_t(digit);
    }
    out = value;
    return true;
}

bool ADN_PJSON::scanUnicodeChar(char32_t& out, ErrorPtr& error) {
    std::uint32_t high = 0;
    if (!scanHexQuad(high, error))
        return false;
    // Values outside the surrogate range are complete characters. From here on a second escape is
    // needed, and a low surrogate in first place is refused.
    if (high < 0xD800 || high > 0xDFFF) {
        out = high;
        return true;
    }
    if (high >= 0xDC00) {
        error = makeError(6, "Invalid high character in surrogate pair");
        return false;
    }
    if (end_ - c_ < 2 || c_[0] != '\\' || c_[1] != 'u') {
        error = makeError(6, "Missing low character in surrogate pair");
        return false;
    }
    c_ += 2;
    std::uint32_t low = 0;
    if (!scanHexQuad(low, error)) {
        error = makeError(6, "Missing low character in surrogate pair", error);
        return false;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
        error = makeError(6, "Invalid low surrogate char");
        return false;
    }
    // Both halves are now known to be in range. The pair D83D and DE00 gives 0x10000 + 0x3D *
    // 0x400 + 0x200 = 0x1F600.
    out = foundation::combineSurrogates(high, low);
    return true;
}

// The scan only checks the grammar and finds the end; the conversion uses the untouched text from
// start, sign included. "-0.5e+3" passes, whereas "01", "1." and "2e" each fail with code 2.
bool ADN_PJSON::scanNumber(base::Value& out, ErrorPtr& error) {
    char const* start = c_;
    if (*c_ == '-')
        ++c_;
    if (!atEnd() && *c_ == '0') {
        ++c_;
        if (!atEnd() && isDigit(*c_)) {
            error = makeError(2, "Leading 0 disallowed in number");
            return false;
        }
    } else if (!atEnd() && isDigit(*c_)) {
        while (!atEnd() && isDigit(*c_))
            ++c_;
    } else {
        error = makeError(2, "No digits after initial minus");
        return false;
    }
    if (!atEnd() && *c_ == '.') {
        ++c_;
        if (atEnd() || !isDigit(*c_)) {
            error = makeError(2, "No digits after decimal point");
            return false;
        }
        while (!atEnd() && isDigit(*c_))
            ++c_;
    }
    if (!atEnd() && (*c_ == 'e' || *c_ == 'E')) {
        ++c_;
        if (!atEnd() && (*c_ == '+' || *c_ == '-'))
            ++c_;
        if (atEnd() || !isDigit(*c_)) {
            error = makeError(2, "No digits after exponent");
            return false;
        }
        while (!atEnd() && isDigit(*c_))
            ++c_;
    }
    // The value is built as a decimal instead of a binary double, so a fraction such as 0.1 does
    // not have to be rounded to base two.
    auto decimal = base::Decimal::fromString(std::string_view(start, std::size_t(c_ - start)));
    if (decimal.isNaN()) {
        error = makeError(2, "Failed creating decimal instance");
        return false;
    }
    out = base::Value(decimal);
    return true;
}

std::optional<std::string> ADN_PJSON::write(
    base::Value const& value, bool allowScalar, ADN_PJSONError* error) {
    // An earlier write that failed may have left the depth raised, which would shift the
    // indentation and use up part of the nesting limit.
    depth_ = 0;
    ErrorPtr failure;
    std::string out;
    out.reserve(128);
    if (!allowScalar && !value.isArray() && !value.isDictionary())
        failure = makeError(4, "Not valid type for JSON");
    else
        writeValue(value, out, failure);
    // The result of writeValue is not needed, because it sets the error whenever it returns false.
    // Text written up to that point is thrown away.
    if (failure) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return out;
}

void ADN_PJSON::indent(std::string& out) const {
    out.push_back('\n');
    // Two spaces for each open level: an entry two levels deep starts on a new line after four
    // spaces.
    out.append(std::size_t(depth_) * 2, ' ');
}

bool ADN_PJSON::writeValue(base::Value const& value, std::string& out, ErrorPtr& error) {
    if (auto* dictionary = value.dictionary()) {
        // Writing checks against the hard maximum and ignores maxDepth_. Testing before the
        // increment admits exactly as many levels as that maximum.
        if (depth_ >= HardMaximumDepth) {
            error = makeError(7, "Nested too deep");
            return false;
        }
        out.push_back('{');
        ++depth_;
        auto keys = dictionary->keys();
        if (sortKeys_)
            std::sort(keys.begin(), keys.end(), [](std::string const& a, std::string const& b) {
                return foundation::compare(a, b) < 0;
            });
        bool first = true;
        for (auto const& key : keys) {
            if (!first)
                out.push_back(',');
            first = false;
            if (humanReadable_)
                indent(out);
            writeString(key, out);
            out += humanReadable_ ? " : " : ":";
            if (!writeValue(dictionary->objectForKey(key), out, error)) {
                // Objects add a layer naming the key, while arrays pass the inner error on as it
                // is. A nil inside an array under "a" therefore reports key a, with the nil error
                // directly beneath.
                error = makeError(1, "Unsupported value for key " + key + " in object", error);
                return false;
            }
        }
        // Lowered before the closing brace is indented, so the brace lines up with the level that
        // holds the object. An empty object stays "{}" on one line.
        --depth_;
        if (humanReadable_ && !keys.empty())
            indent(out);
        out.push_back('}');
        return true;
    }
    if (auto* array = value.array()) {
        if (depth_ >= HardMaximumDepth) {
            error = makeError(7, "Nested too deep");
            return false;
        }
        out.push_back('[');
        ++depth_;
        bool first = true;
        for (auto const& element : *array) {
            if (!first)
                out.push_back(',');
            first = false;
            if (humanReadable_)
                indent(out);
            if (!writeValue(element, out, error))
                return false;
        }
        --depth_;
        if (humanReadable_ && !array->empty())
            indent(out);
        out.push_back(']');
        return true;
    }
    if (auto* text = value.string()) {
        writeString(*text, out);
        return true;
    }
    // Tested before the number case, so a value that answers to both is written as true or false.
    if (value.isBoolean()) {
        out += value.boolValue() ? "true" : "false";
        return true;
    }
    if (value.isNumber()) {
        out += value.stringValue();
        return true;
    }
    if (value.isNullObject()) {
        out += "null";
        return true;
    }
    // Nil means no value at all and is an error, unlike the null object above, which is written as
    // null.
    if (value.isNil()) {
        error = makeError(1, "JSON serialisation not supported for (null)");
        return false;
    }
    // Dates and data are written as their description.
    writeString(value.description(), out);
    return true;
}

void ADN_PJSON::writeString(std::string_view text, std::string& out) {
    toolkit::json::JSONEscapes::appendQuotedString(out, text, foundation::HexCase::Lower);
}

// Tells two failures apart: nil gives no string, while a value that cannot be written gives an
// empty one. A bare number falls in the second group, because stringWithObject refuses scalars.
std::optional<std::string> ADNMacros::jsonify(base::Value const& value) {
    if (value.isNil())
        return std::nullopt;
    auto writer = ADN_PJSON::create();
    auto text = writer->stringWithObject(value);
    return text ? *text : std::string();
}

}
