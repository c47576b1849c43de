/*
 * Walks an array or dictionary tree depth first and appends its JSON text to one growing string.
 * addValue picks the form by kind and, through addCollection, goes back into addArray and
 * addDictionary, which call it for their elements. The state made for each encode call carries the
 * text, the first error, the depth and a table of strings already written. A false return means an
 * error is stored; it passes straight up to encode, which drops the partial text.
 */
#include <toolkit/json/JSONEncoder.hpp>

#include <toolkit/json/JCUTF8.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace toolkit::json {

namespace {

// Must stay a power of two, since cacheSlot masks with CacheSlots - 1 to get an index.
constexpr std::size_t CacheSlots = 1024;

// Remembers where a string's finished text, both quotes included, stands in the output. A null
// object marks an unused slot. Identity is the address alone, so the strings of the tree must stay
// alive and unchanged during the walk.
struct JCEncodeCache {
    void const* object {nullptr};
    std::uint32_t offset {0};
    std::uint32_t length {0};
};

struct JCEncodeState {
    std::string out;
    unsigned optionFlags {0};
    std::optional<JCError> error;
    std::size_t depth {0};
    JCEncodeCache cache[CacheSlots];

    // Keeps the first message and ignores later ones. It returns false so that a writer can record
    // the error and stop in one statement.
    bool fail(std::string message) {
        if (!error) {
            JCError e;
            e.localizedDescription = std::move(message);
            error = std::move(e);
        }
        return false;
    }
};

// Mixes several ranges of address bits, leaving out the lowest four, so that neighbouring objects
// spread over the table. For example, address 0x1000 gives 0 ^ 8, plus 256, so slot 264, and
// 0x1010 gives slot 265.
std::size_t cacheSlot(void const* object) {
    auto a = reinterpret_cast<std::uintptr_t>(object);
    return (((a >> 21) ^ (a >> 9)) + (a >> 4)) & (CacheSlots - 1);
}

void appendEscape(std::string& out, std::uint32_t unit) {
    JSONEscapes::appendUnicodeEscape(out, unit, foundation::HexCase::Lower);
}

// Stops a plain run also at bytes from 0x80 up, because addString has to check or convert those
// sequences before they reach the output.
bool needsEscape(std::uint8_t c) {
    return JSONEscapes::needsEscape(c) || c >= 0x80;
}

// Writes text quoted and escaped, or repeats its earlier output. Two strings that share a slot
// simply replace each other, which costs a second escaping but never wrong text, as the full
// address is compared.
bool addString(JCEncodeState& state, base::Text const& text) {
    auto& out = state.out;
    auto& slot = state.cache[cacheSlot(&text)];
    if (slot.object == &text) {
        // The stored range still holds: the output only grows, except when a failing string is cut
        // back to its own start, which lies after every stored range.
        out.append(out, slot.offset, slot.length);
        return true;
    }
    std::size_t start = out.size();
    auto bytes = reinterpret_cast<std::uint8_t const*>(text.data());
    auto end = bytes + text.size();
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    auto p = bytes;
    while (p < end) {
        // Runs of plain bytes go in one piece.
        auto run = p;
        while (run < end && !needsEscape(*run))
            ++run;
        if (run > p) {
            out.append(reinterpret_cast<char const*>(p), std::size_t(run - p));
            p = run;
            continue;
        }
        if (*p < 0x80) {
            JSONEscapes::appendEscapedByte(out, *p++, foundation::HexCase::Lower);
            continue;
        }
        std::uint8_t const* next;
        std::uint32_t codePoint;
        if (state.optionFlags & JCSerializeFlagEscapeUnicode) {
            if (ConvertSingleCodePointInUTF8(p, end, &next, &codePoint) != conversionOK) {
                // Takes back the opening quote and whatever was written of this string. The slot
                // is filled only after the closing quote, so it never points at text removed here.
                out.resize(start);
                return state.fail("Error converting UTF8.");
            }
            if (codePoint >= 0x10000) {
                // Splits a code point above U+FFFF into a surrogate pair. 0xD7C0 is 0xD800 less
                // 0x40, which takes off the 0x10000 offset in the same addition: U+1F600 gives
                // 0xD7C0 + 0x7D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
                appendEscape(out, 0xD7C0 + (codePoint >> 10));
                appendEscape(out, 0xDC00 + (codePoint & 0x3FF));
            } else {
                appendEscape(out, codePoint);
            }
        } else {
            if (!JCIsWellFormedUTF8(p, end, &next, &codePoint)) {
                out.resize(start);
                return state.fail(
                    "An error occurred converting the contents of a NSString to UTF8.");
            }
            out.append(reinterpret_cast<char const*>(p), std::size_t(next - p));
        }
        // Both branches have set next just past the sequence they read, so the loop goes on at the
        // following character.
        p = next;
    }
    out.push_back('"');
    slot.object = &text;
    slot.offset = std::uint32_t(start);
    slot.length = std::uint32_t(out.size() - start);
    return true;
}

void addUnsigned(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 bytes are enough. Digits are filled in from
    // the end, lowest first.
    char digits[24];
    char* p = digits + sizeof digits;
    // The body runs before the test so that zero still gives one digit.
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    out.append(p, std::size_t(digits + sizeof digits - p));
}

bool addValue(JCEncodeState& state, base::Value const& value);

bool addArray(JCEncodeState& state, base::Array const& array) {
    auto& out = state.out;
    out.push_back('[');
    bool first = true;
    for (auto const& element : array) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!addValue(state, element))
            return false;
    }
    out.push_back(']');
    return true;
}

bool addDictionary(JCEncodeState& state, base::Dictionary const& dictionary) {
    auto& out = state.out;
    out.push_back('{');
    bool first = true;
    for (auto const& [key, element] : dictionary) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!addString(state, key))
            return false;
        out.push_back(':');
        if (!addValue(state, element))
            return false;
    }
    out.push_back('}');
    return true;
}

// Counts the open containers around the recursion. The outermost one enters at depth 0, so 512
// levels are written and the 513th fails before anything of it is.
bool addCollection(JCEncodeState& state, base::Value const& value) {
    if (state.depth >= JCMaximumEncodeDepth)
        return state.fail("Arrays and objects are nested deeper than 512 levels.");
    ++state.depth;
    bool written = value.isArray() ? addArray(state, *value.array())
                                   : addDictionary(state, *value.dictionary());
    --state.depth;
    return written;
}

bool addValue(JCEncodeState& state, base::Value const& value) {
    auto& out = state.out;
    switch (value.kind()) {
    case base::Value::Kind::String:
        return addString(state, *value.string());
    case base::Value::Kind::Integer: {
        std::int64_t n = value.longLongValue();
        if (n < 0) {
            out.push_back('-');
            // Negates in unsigned arithmetic, because the lowest 64-bit integer has no positive
            // signed counterpart: it becomes 9223372036854775808 here without overflow.
            addUnsigned(out, 0 - std::uint64_t(n));
        } else {
            addUnsigned(out, std::uint64_t(n));
        }
        return true;
    }
    case base::Value::Kind::Unsigned:
        addUnsigned(out, value.unsignedLongLongValue());
        return true;
    case base::Value::Kind::Real: {
        double d = value.doubleValue();
        // Has to come before to_chars, which would write "nan" or "inf", and neither is JSON.
        if (!std::isfinite(d))
            return state.fail(
                "Floating point values must be finite.  JSON does not support NaN or Infinity.");
        char text[40];
        // Seventeen significant digits bring back the same double when read: 0.1 becomes
        // 0.10000000000000001. A whole number carries no point, so 1.0 becomes 1. The longest
        // result, with sign, point and a three-digit exponent, is 24 characters, well within the
        // buffer. The output doesn't depend on the locale.
        auto result = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17);
        out.append(text, std::size_t(result.ptr - text));
        return true;
    }
    case base::Value::Kind::Decimal: {
        // Written exactly as the digits it holds.
        auto decimal = *value.decimal();
        if (decimal.isNaN())
            return state.fail(
                "Floating point values must be finite.  JSON does not support NaN or Infinity.");
        out.append(decimal.stringValue());
        return true;
    }
    case base::Value::Kind::Boolean:
        if (value.boolValue())
            out.append("true", 4);
        else
            out.append("false", 5);
        return true;
    case base::Value::Kind::Null:
        out.append("null", 4);
        return true;
    case base::Value::Kind::Array:
    case base::Value::Kind::Dictionary:
        return addCollection(state, value);
    case base::Value::Kind::Data:
        return state.fail("Unable to serialize object class NSData.");
    case base::Value::Kind::Date:
        return state.fail("Unable to serialize object class NSDate.");
    }
    return state.fail("Unable to serialize object class (unknown).");
}

// Runs one encoding; the text, or nothing with the error stored.
std::optional<std::string> encode(base::Value const& object, unsigned options, JCError* error) {
    // Lives on the heap because the slot table alone takes 16 KiB with 64-bit pointers.
    auto state = std::make_unique<JCEncodeState>();
    state->optionFlags = options;
    state->out.reserve(4096);
    if (addValue(*state, object))
        return std::move(state->out);
    if (error)
        *error = *state->error;
    return std::nullopt;
}

// Wraps the caller's array in a Value so that encode has one entry for both container types. The
// cast only serves to form the Ref; the walk reads through const references.
base::Value holding(base::Array const& array) {
    return base::Value(base::Ref<base::Array>(const_cast<base::Array*>(&array)));
}

base::Value holding(base::Dictionary const& dictionary) {
    return base::Value(base::Ref<base::Dictionary>(const_cast<base::Dictionary*>(&dictionary)));
}

// Passes an empty result on as empty, so a failed encoding stays distinct from a text of no bytes.
std::optional<base::Bytes> asBytes(std::optional<std::string> text) {
    if (!text)
        return std::nullopt;
    return base::Bytes(text->begin(), text->end());
}

}

std::optional<base::Bytes> JSONData(base::Array const& array, unsigned options, JCError* error) {
    return asBytes(encode(holding(array), options, error));
}

std::optional<base::Bytes> JSONData(
    base::Dictionary const& dictionary, unsigned options, JCError* error) {
    return asBytes(encode(holding(dictionary), options, error));
}

std::optional<std::string> JSONString(base::Array const& array, unsigned options, JCError* error) {
    return encode(holding(array), options, error);
}

std::optional<std::string> JSONString(
    base::Dictionary const& dictionary, unsigned options, JCError* error) {
    return encode(holding(dictionary), options, error);
}

}
