/*
 * Covers the scanner from raw bytes to values. setData detects the encoding and decodes the text,
 * or fails before any scanning; a scan call then reads one value from the current location and
 * fills either the value or a numbered LJSONError. The location left behind is part of what is
 * checked, since it shows how far a failed read rewinds. Most tests go through the scan helpers,
 * which load a text, read it and collect the outcome in a Scan.
 */
#include <toolkit/json/LJSONScanner.hpp>

#include "ValuePrinter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::Value;
using toolkit::json::LJSONError;
using toolkit::json::LJSONScanner;

namespace {

Value list(std::vector<Value> values) {
    return Value(base::Array::create(std::move(values)));
}

Value object(std::vector<base::Dictionary::Entry> entries) {
    return Value(base::Dictionary::create(std::move(entries)));
}

// Built from text, so the expected number is exact and never passes through a binary double.
Value decimal(char const* text) {
    return Value(base::Decimal::fromString(text));
}

base::Bytes bytes(std::string_view text) {
    return base::Bytes(text.begin(), text.end());
}

// ok is kept apart from value because a scan can succeed without producing one, as with an
// unmatched literal.
struct Scan {
    bool ok;
    Value value;
    LJSONError error;
    std::size_t location;
};

// Loads new text into a scanner that keeps its settings, so one scanner can serve several texts.
// The location is taken after failures as well.
Scan scan(base::Ref<LJSONScanner> const& scanner, std::string_view text) {
    Scan result {};
    EXPECT_TRUE(scanner->setData(bytes(text), &result.error)) << text;
    result.ok = scanner->scanJSONObject(&result.value, &result.error);
    result.location = scanner->scanLocation();
    return result;
}

Scan scan(std::string_view text) {
    return scan(LJSONScanner::scanner(), text);
}

}

TEST(LJSONScanner, ScansValuesLeniently) {
    struct Case {
        char const* text;
        Value expected;
    };
    // The scanner accepts more than strict JSON: commas before a closing bracket, raw tabs in
    // strings, and further text after the first value. A repeated key keeps its last value, an
    // unknown escape yields the character itself, and a high surrogate without its partner becomes
    // U+FFFD. A leading zero makes the digits octal, so 012 is 1 * 8 + 2 = 10.
    Case const cases[] = {
        {"{\"a\":[1,-2,2.5,\"x\",true,false,null]}",
            object({{"a", list({1, -2, decimal("2.5"), "x", true, false, Value::nullObject()})}})},
        {" [ 1 , 2 , ] ", list({1, 2})},
        {"{\"a\":1,}", object({{"a", 1}})},
        {"{\"k\":1,\"k\":2}", object({{"k", 2}})},
        {"[null,null,null]", list({Value::nullObject(), Value::nullObject(), Value::nullObject()})},
        {"[1] [2]", list({1})},
        {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
        {"\"\\u00e9\\u00E9\"", "\xC3\xA9\xC3\xA9"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud83d\"", "\xEF\xBF\xBD"},
        {"\"\\q\"", "q"},
        {"\"\\\xC3\xA9\"", "\xC3\xA9"},
        {"\"raw\ttab\"", "raw\ttab"},
        {"012", Value(std::uint64_t(10))},
        {"{}", object({})},
        {"[]", list({})},
    };
    for (auto const& c : cases) {
        auto result = scan(c.text);
        ASSERT_TRUE(result.ok) << c.text << ": " << result.error.localizedDescription();
        EXPECT_EQ(result.value, c.expected) << c.text;
    }
}

// A number with an exponent is read whole, never as its mantissa alone; one whose
// exponent is broken fails as an unscannable number.
TEST(LJSONScanner, ReadsExponentsOrRefusesTheNumber) {
    struct Case {
        char const* text;
        Value expected;
    };
    // The exponent moves the decimal point exactly: 3.2e2 is 320 and 2.5e-3 is 0.0025. 1E22 lies
    // beyond any 64-bit integer, so it has to be held as a decimal.
    Case const read[] = {
        {"1e5", decimal("100000")},
        {"-2E3", decimal("-2000")},
        {"[1E22]", list({decimal("10000000000000000000000")})},
        {"{\"w\":3.2e2,\"h\":5E+1}", object({{"w", decimal("320")}, {"h", decimal("50")}})},
        {"[2.5e-3, 7]", list({decimal("0.0025"), 7})},
    };
    for (auto const& c : read) {
        auto result = scan(c.text);
        ASSERT_TRUE(result.ok) << c.text << ": " << result.error.localizedDescription();
        EXPECT_EQ(result.value, c.expected) << c.text;
    }
    // The sizes of a banner's native parameters come out whole.
    auto sizes = scan("{\"width\":3.2e2,\"height\":5e1}");
    ASSERT_TRUE(sizes.ok);
    EXPECT_EQ(sizes.value.dictionary()->objectForKey("width").intValue(), 320);
    EXPECT_EQ(sizes.value.dictionary()->objectForKey("height").intValue(), 50);

    struct Refused {
        char const* text;
        long code;
        std::size_t location;
    };
    // A number at the top reports -401 and its own start, which is 1 after a leading blank. Inside
    // a collection the collection's code replaces it and the location returns to 0. In 2e5e3 the
    // second exponent breaks the number, and 1e999 is well formed but still refused.
    Refused const refused[] = {
        {"1e", -401, 0},
        {" -2E+", -401, 1},
        {"[1e]", -202, 0},
        {"[1, 2e5e3]", -202, 0},
        {"{\"a\":1e999}", -104, 0},
    };
    for (auto const& c : refused) {
        auto result = scan(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error.code, c.code) << c.text;
        EXPECT_EQ(result.location, c.location) << c.text;
    }
}

TEST(LJSONScanner, DetectsTheEncodingFromTheFirstFourBytes) {
    struct Case {
        base::Bytes data;
        Value expected;
    };
    // The position of the zero bytes around an ASCII opening character gives the width and byte
    // order: one after it means UTF-16 little-endian, one before it big-endian, and three mean
    // UTF-32. In the sixth case 3D D8 00 DE reads as D83D DE00, the pair for U+1F600. Data shorter
    // than four bytes has to work too, as the single digit shows.
    Case const cases[] = {
        {{'{', 0, '}', 0}, object({})},
        {{0, '{', 0, '}'}, object({})},
        {{'[', 0, 0, 0, ']', 0, 0, 0}, list({})},
        {{0, 0, 0, '[', 0, 0, 0, ']'}, list({})},
        {{'"', 0, 0xE9, 0, '"', 0}, "\xC3\xA9"},
        {{'[', 0, '"', 0, 0x3D, 0xD8, 0x00, 0xDE, '"', 0, ']', 0}, list({"\xF0\x9F\x98\x80"})},
        {{'1'}, Value(std::uint64_t(1))},
    };
    for (auto const& c : cases) {
        auto scanner = LJSONScanner::scanner();
        ASSERT_TRUE(scanner->setData(c.data));
        Value value;
        ASSERT_TRUE(scanner->scanJSONObject(&value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(LJSONScanner, RefusesDataItCannotDecode) {
    // In turn: a byte that UTF-8 never uses, a two-byte sequence cut short, the low surrogate DC00
    // without a high one before it, and 0x110000, the first number past the Unicode range.
    std::vector<base::Bytes> const undecodable = {
        {'[', '"', 0xFF, '"', ']'},
        {'"', 0xC3},
        {'{', 0, 0x00, 0xDC, '}', 0},
        {0, 0, 0, '[', 0, 0x11, 0, 0},
    };
    for (auto const& data : undecodable) {
        auto scanner = LJSONScanner::scanner();
        LJSONError error;
        EXPECT_FALSE(scanner->setData(data, &error));
        EXPECT_EQ(error.domain, "kJSONScannerErrorDomain");
        EXPECT_EQ(error.code, -12);
        EXPECT_EQ(
            error.localizedDescription(), "Could not scan data. Data wasn't encoded properly?");
    }
    // A second encoding is tried when the detected one fails.
    auto scanner = LJSONScanner::scanner();
    // A lone E9 is not valid UTF-8, but in Latin-1 it is é, so the fallback turns it into C3 A9.
    scanner->setAllowedEncoding(toolkit::json::LJSONISOLatin1StringEncoding);
    ASSERT_TRUE(scanner->setData({'[', '"', 0xE9, '"', ']'}));
    Value value;
    ASSERT_TRUE(scanner->scanJSONObject(&value));
    EXPECT_EQ(value, list({"\xC3\xA9"}));
}

TEST(LJSONScanner, ReportsNumberedErrorsWithThePosition) {
    struct Case {
        char const* text;
        long code;
        char const* message;
        std::size_t location;
    };
    // The hundreds of a code name the reader that failed: 1 for dictionaries, 2 for arrays, 3 for
    // strings. Dictionaries mostly rewind to where they began, even before a leading blank, as "
    // {"a" 1}" gives 0. A missing value in an array leaves the location at 1, and an unterminated
    // string leaves it at the end of the text. A broken literal yields no value and no error of
    // its own, so "tru" surfaces as -105 in a dictionary and -203 in an array.
    Case const cases[] = {
        {"]", -15, "Could not scan object. Character not a valid JSON character.", 0},
        {"  ", -15, "Could not scan object. Character not a valid JSON character.", 2},
        {"{1:2}", -102, "Could not scan dictionary. Failed to scan a key.", 0},
        {" {\"a\" 1}", -103,
            "Could not scan dictionary. Key was not terminated with a ':' character.", 0},
        {"{\"a\":]}", -104, "Could not scan dictionary. Failed to scan a value.", 0},
        {"{\"a\":tru}", -105,
            "Could not scan dictionary. Key value pairs not delimited with a ',' character.", 0},
        {"{\"a\":1", -105,
            "Could not scan dictionary. Key value pairs not delimited with a ',' character.", 0},
        {"[1,[2,}]", -202, "Could not scan array. Could not scan a value.", 0},
        {"[tru]", -203, "Could not scan array. Value is NULL.", 1},
        {"[1 2]", -204, "Could not scan array. Array not terminated by a ']' character.", 0},
        {"'x'", -301, "Could not scan string constant. String not started by a '\"' character.", 0},
        {"\"\\u00ex\"", -302,
            "Could not scan string constant. Unicode character could not be decoded.", 0},
        {"\"abc", -304, "Could not scan string constant. No terminating double quote character.",
            4},
        {"\"ab\\", -304, "Could not scan string constant. No terminating double quote character.",
            4},
    };
    for (auto const& c : cases) {
        auto result = scan(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error.domain, "kJSONScannerErrorDomain") << c.text;
        EXPECT_EQ(result.error.code, c.code) << c.text;
        EXPECT_EQ(result.error.localizedDescription(), c.message) << c.text;
        EXPECT_EQ(result.location, c.location) << c.text;
        // Has to be an assertion, since the next lines dereference userInfo. The location stored
        // there must agree with the scanner's own after any rewinding.
        ASSERT_TRUE(result.error.userInfo);
        EXPECT_EQ(result.error.userInfo->objectForKey("location"), Value(c.location)) << c.text;
        EXPECT_TRUE(result.error.userInfo->objectForKey("snippet").isString());
    }
    // The kind-specific reads refuse other kinds.
    auto scanner = LJSONScanner::scanner();
    LJSONError error;
    Value value;
    scanner->setData(bytes("[]"));
    EXPECT_FALSE(scanner->scanJSONDictionary(&value, &error));
    EXPECT_EQ(error.code, -101);
    scanner->setData(bytes("{}"));
    EXPECT_FALSE(scanner->scanJSONArray(&value, &error));
    EXPECT_EQ(error.code, -201);
    scanner->setData(bytes(" x"));
    EXPECT_FALSE(scanner->scanJSONNumberConstant(&value, &error));
    EXPECT_EQ(error.code, -401);
    EXPECT_EQ(error.localizedDescription(), "Could not scan number constant.");
}

TEST(LJSONScanner, AnUnmatchedLiteralGivesNoValueAndNoError) {
    auto scanner = LJSONScanner::scanner();
    scanner->setData(bytes("tru"));
    // The preset shows that the output is left alone. A true result therefore does not prove that
    // a value was read, and a caller has to know what the variable held before.
    Value value = "untouched";
    LJSONError error;
    EXPECT_TRUE(scanner->scanJSONObject(&value, &error));
    EXPECT_EQ(value, Value("untouched"));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(scanner->scanLocation(), 0u);
}

TEST(LJSONScanner, StrictEscapesRefuseUndefinedOnes) {
    auto scanner = LJSONScanner::scanner();
    // By default the same escape is read as a plain q; strict mode makes it an error and rewinds
    // to 0, before the two blanks.
    scanner->setStrictEscapeCodes(true);
    auto result = scan(scanner, "  \"\\q\"");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.code, -303);
    EXPECT_EQ(result.error.localizedDescription(),
        "Could not scan string constant. Unknown escape code.");
    EXPECT_EQ(result.location, 0u);
}

TEST(LJSONScanner, ANilNullObjectDropsNulls) {
    auto scanner = LJSONScanner::scanner();
    // With nil, an array closes up over its nulls and a dictionary loses the key altogether.
    // Another value, such as the string set further down, takes the place of each null instead.
    scanner->setNullObject(Value());
    auto result = scan(scanner, "[null,null,null]");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value, list({}));
    result = scan(scanner, "{\"a\":null,\"b\":1}");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value, object({{"b", 1}}));
    scanner->setNullObject("NULL");
    result = scan(scanner, "[null]");
    EXPECT_EQ(result.value, list({"NULL"}));
}

TEST(LJSONScanner, DeepNestingFailsInsteadOfExhaustingTheStack) {
    auto nested
        = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself must still pass, and one level more must fail.
    auto result = scan(nested(LJSONScanner::LJSONMaximumNestingDepth));
    EXPECT_TRUE(result.ok);
    result = scan(nested(100000));
    EXPECT_FALSE(result.ok);
    // Every enclosing array reports that it could not scan a value, so what reaches the caller is
    // the ordinary -202 rather than a code for nesting.
    EXPECT_EQ(result.error.code, -202);
    result = scan(std::string(LJSONScanner::LJSONMaximumNestingDepth + 1, '['));
    EXPECT_FALSE(result.ok);
    auto scanner = LJSONScanner::scanner();
    scanner->setData(bytes(nested(LJSONScanner::LJSONMaximumNestingDepth + 1)));
    Value value;
    LJSONError error;
    // The innermost failure is the nesting one; the outermost array reports its own.
    EXPECT_FALSE(scanner->scanJSONArray(&value, &error));
    EXPECT_EQ(error.code, -202);
    // A scanner that failed deep down starts the next text at depth 0.
    EXPECT_TRUE(scan(scanner, nested(LJSONScanner::LJSONMaximumNestingDepth)).ok);
}
