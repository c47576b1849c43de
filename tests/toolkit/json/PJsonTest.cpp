/*
 * Pins down what the PJSON parser accepts, what the writer produces and which errors each leaves
 * behind, then checks the PJSON object that offers both. A failed call answers nil or nullopt and
 * leaves an error trace with the innermost cause first and the enclosing constructs after it. Most
 * tests walk a table of cases, and trace reduces the errors to pairs of code and message that a
 * table can hold. Parsed numbers are compared with exact decimals made by number, and depth limits
 * are probed with bracket strings from nested.
 */
#include <toolkit/json/JSONEncoder.hpp>
#include <toolkit/json/PJSON.hpp>
#include <toolkit/json/PJsonParser.hpp>
#include <toolkit/json/PJsonWriter.hpp>

#include "ValuePrinter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::Value;
using namespace toolkit::json;

namespace {

Value list(std::vector<Value> values) {
    return Value(base::Array::create(std::move(values)));
}

Value object(std::vector<base::Dictionary::Entry> entries) {
    return Value(base::Dictionary::create(std::move(entries)));
}

// Parsed numbers are exact decimals, so the expected ones are made from text as well; a double
// could not hold 0.1 exactly.
Value number(char const* text) {
    return Value(base::Decimal::fromString(text));
}

// Keeps the order of the errors but drops their domain and underlying error, which
// ChainsEachErrorToThePreviousOne checks separately.
std::vector<std::pair<long, std::string>> trace(PJsonBase const& base) {
    std::vector<std::pair<long, std::string>> out;
    for (auto const& error : base.errorTrace())
        out.emplace_back(error.code, error.localizedDescription);
    return out;
}

// The depth equals the number of opening brackets, the innermost array being empty: nested(2) is
// [[]].
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}

TEST(PJsonParser, ParsesValues) {
    struct Case {
        char const* text;
        Value expected;
    };
    Case const cases[] = {
        {"[1 2]", list({number("1"), number("2")})},
        {"{\"a\":1 \"b\":2}", object({{"a", number("1")}, {"b", number("2")}})},
        {"{\"k\":1,\"k\":2}", object({{"k", number("2")}})},
        {" [ -0 , 0.5e+3 , 12.50 , 1E2 ] ",
            list({number("0"), number("500"), number("12.5"), number("100")})},
        {"[true,false,null]", list({true, false, Value::nullObject()})},
        {"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]", list({"\"/\\\b\f\n\r\t"})},
        {"[\"\\ud83d\\ude00\"]", list({"\xF0\x9F\x98\x80"})},
        {"[\"\\uD83D\\uDFFF\"]", list({"\xF0\x9F\x9F\xBF"})},
        {"[\"\\u00e9\"]", list({"\xC3\xA9"})},
        {"[0.1]", list({number("0.1")})},
        {"[12345678901234567890123456789012345678]",
            list({number("12345678901234567890123456789012345678")})},
    };
    for (auto const& c : cases) {
        auto parser = PJsonParser::parser();
        EXPECT_EQ(parser->objectWithString(c.text), c.expected) << c.text;
        EXPECT_TRUE(parser->errorTrace().empty()) << c.text;
    }
    // Numbers are exact: 0.1 is one tenth.
    auto tenth = PJsonParser::parser()->fragmentWithString("0.1");
    // Asserted, not merely expected, because the next lines dereference the decimal; 0.1 is held
    // as 1 times 10 to the power -1.
    ASSERT_TRUE(tenth.isDecimal());
    EXPECT_EQ(tenth.decimal()->mantissa(), 1u);
    EXPECT_EQ(tenth.decimal()->exponent(), -1);
}

// Ill-formed UTF-8 in a string or key becomes U+FFFD, one for each maximal ill-formed
// piece, so what is read is valid text that the JSON core's encoder writes back.
TEST(PJsonParser, ReplacesIllFormedUTF8InStrings) {
    struct Case {
        std::string text;
        std::string expected;
    };
    std::string const r = "\xEF\xBF\xBD";
    // The first literal is split after \xFF because the following b would otherwise be read as
    // another hex digit. A truncated E2 82 gives one replacement, two stray continuation bytes
    // give two. The overlong C0 80, the encoded surrogate ED A0 80 and F4 90 80 80, which lies
    // above U+10FFFF, are each replaced as a whole by one. EF BF BE is U+FFFE, a noncharacter but
    // well formed, so it stays.
    Case const cases[] = {
        {"[\"a\xFF"
         "b\"]",
            "a" + r + "b"},
        {"[\"\xC3\"]", r},
        {"[\"\xC3\xA9\"]", "\xC3\xA9"},
        {"[\"\xE2\x82\"]", r},
        {"[\"\xE2\x82\xAC\xE2\"]", "\xE2\x82\xAC" + r},
        {"[\"\xC0\x80\"]", r},
        {"[\"\xED\xA0\x80x\"]", r + "x"},
        {"[\"\xF4\x90\x80\x80\"]", r},
        {"[\"\xF0\x9F\x98\x80\"]", "\xF0\x9F\x98\x80"},
        {"[\"\x80\x80\"]", r + r},
        {"[\"\xEF\xBF\xBE\"]", "\xEF\xBF\xBE"},
        {"[\"ab\xFE\\n\xC3\xA9\"]", "ab" + r + "\n\xC3\xA9"},
    };
    for (auto const& c : cases) {
        auto parser = PJsonParser::parser();
        auto value = parser->objectWithString(c.text);
        EXPECT_TRUE(parser->errorTrace().empty()) << c.text;
        EXPECT_EQ(value, list({Value(c.expected)})) << c.text;
    }
    // Keys too; and the result is written back without an error.
    auto parser = PJsonParser::parser();
    auto value = parser->objectWithString("{\"k\xFF\":\"\xC3\"}");
    // Stops the test here if parsing failed, since the dictionary is dereferenced below.
    ASSERT_TRUE(value.isDictionary());
    EXPECT_EQ(value, object({{"k" + r, Value(r)}}));
    auto written = JSONString(*value.dictionary());
    EXPECT_EQ(written, "{\"k" + r + "\":\"" + r + "\"}");
    // A string that ends inside a sequence is still refused for its missing quote.
    auto cut = PJsonParser::parser();
    EXPECT_TRUE(cut->objectWithString("[\"\xE2\x82").isNil());
    EXPECT_FALSE(cut->errorTrace().empty());
}

TEST(PJsonParser, ReportsErrorTraces) {
    using Trace = std::vector<std::pair<long, std::string>>;
    struct Case {
        // An absent text stands for nil input, which has its own error: nullopt gives code 12,
        // while the empty string gives code 11.
        std::optional<std::string_view> text;
        Trace expected;
    };
    // One level more than the parser's default limit of 512.
    std::string const tooDeep = nested(513);
    // Each trace reads from the inside out. In [0123] the number fails with code 2, then the array
    // adds code 3 for its missing value; a bad hex digit passes through digit, quad, character and
    // array and so leaves four errors. An unclosed string normally meets the end as control
    // character 0x0, but when the text stops right after an escape the error is code 11 instead.
    // The input 1e400 is well-formed as a number, yet no decimal can be made from it.
    Case const cases[] = {
        {"[1,2,]", {{9, "Trailing comma disallowed in array"}}},
        {"{\"a\":1,}", {{9, "Trailing comma disallowed in object"}}},
        {"[0123]",
            {{2, "Leading 0 disallowed in number"}, {3, "Expected value while parsing array"}}},
        {"[+1]",
            {{2, "Leading + disallowed in number"}, {3, "Expected value while parsing array"}}},
        {"[-x]", {{2, "No digits after initial minus"}, {3, "Expected value while parsing array"}}},
        {"[1.]", {{2, "No digits after decimal point"}, {3, "Expected value while parsing array"}}},
        {"[1e]", {{2, "No digits after exponent"}, {3, "Expected value while parsing array"}}},
        {"[1e400]",
            {{2, "Failed creating decimal instance"}, {3, "Expected value while parsing array"}}},
        {"[x]", {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"[tru]", {{3, "Expected 'true'"}, {3, "Expected value while parsing array"}}},
        {"[fals]", {{3, "Expected 'false'"}, {3, "Expected value while parsing array"}}},
        {"[nul]", {{3, "Expected 'null'"}, {3, "Expected value while parsing array"}}},
        {"{1:2}", {{3, "Object key string expected"}}},
        {"{\"a\" 1}", {{3, "Expected ':' separating key and value"}}},
        {"{\"a\":}",
            {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
        {"\"x\"", {{4, "Valid fragment, but not JSON"}}},
        {"[\"a\tb\"]",
            {{5, "Unescaped control character '0x9'"}, {3, "Expected value while parsing array"}}},
        {"[\"ab",
            {{5, "Unescaped control character '0x0'"}, {3, "Expected value while parsing array"}}},
        {"[\"ab\\n",
            {{11, "Unexpected EOF while parsing string"},
                {3, "Expected value while parsing array"}}},
        {"[\"\\q\"]",
            {{8, "Illegal escape sequence '0x71'"}, {3, "Expected value while parsing array"}}},
        {"[\"\\u12x4\"]",
            {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"},
                {6, "Broken unicode character"}, {3, "Expected value while parsing array"}}},
        {"[\"\\ude00\"]",
            {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"},
                {3, "Expected value while parsing array"}}},
        {"[\"\\ud83dx\"]",
            {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"},
                {3, "Expected value while parsing array"}}},
        {"[\"\\ud83d\\u0041\"]",
            {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"},
                {3, "Expected value while parsing array"}}},
        {"[1] x", {{10, "Garbage after JSON"}}},
        {"[1", {{11, "End of input while parsing array"}}},
        {"{\"a\":1", {{11, "End of input while parsing object"}}},
        {"", {{11, "Unexpected end of string"}}},
        {std::nullopt, {{12, "Input was 'nil'"}}},
        {tooDeep, {{7, "Nested too deep"}}},
    };
    for (auto const& c : cases) {
        auto parser = PJsonParser::parser();
        EXPECT_TRUE(parser->objectWithString(c.text).isNil()) << c.text.value_or("nil");
        auto got = trace(*parser);
        // Arrays around the one that went too deep may add errors of their own, so only the first
        // error is compared for the depth case. Every other case keeps its full trace, so an extra
        // error there still fails the test.
        if (got.size() > 1 && c.expected.size() == 1 && c.expected[0].first == 7)
            got.resize(1);
        EXPECT_EQ(got, c.expected) << c.text.value_or("nil");
    }
}

TEST(PJsonParser, ChainsEachErrorToThePreviousOne) {
    auto parser = PJsonParser::parser();
    std::vector<std::string> announced;
    parser->setChangeObserver([&](std::string_view key) { announced.emplace_back(key); });
    parser->objectWithString("[tru]");
    auto errors = parser->errorTrace();
    // The size must hold before the two errors are indexed below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].domain, PJsonError::PJsonErrorDomain);
    EXPECT_FALSE(errors[0].underlyingError);
    // The array's error carries the failed literal as its underlying error, while the literal's
    // error, being the root cause, carries none.
    ASSERT_TRUE(errors[1].underlyingError);
    EXPECT_EQ(errors[1].underlyingError->localizedDescription, "Expected 'true'");
    // One announcement for the clearing at the start and one per error.
    EXPECT_EQ(announced, std::vector<std::string>({"errorTrace", "errorTrace", "errorTrace"}));
    parser->clearErrorTrace();
    EXPECT_TRUE(parser->errorTrace().empty());
    // Clearing by hand is announced too, which brings the three earlier announcements to four.
    EXPECT_EQ(announced.size(), 4u);
}

TEST(PJsonParser, LimitsNestingAlwaysWithAHardCap) {
    auto parser = PJsonParser::parser();
    EXPECT_EQ(parser->maxDepth(), 512u);
    EXPECT_TRUE(parser->objectWithString(nested(512)).isArray());
    EXPECT_TRUE(parser->objectWithString(nested(513)).isNil());
    EXPECT_EQ(parser->errorTrace().front().localizedDescription, "Nested too deep");
    // Zero lifts the adjustable limit but not PJsonHardMaximumDepth: nesting of exactly that depth
    // still parses, and a million levels fail with the same code 7 as the ordinary limit.
    parser->setMaxDepth(0);
    EXPECT_TRUE(parser->objectWithString(nested(2000)).isArray());
    EXPECT_TRUE(parser->objectWithString(nested(PJsonBase::PJsonHardMaximumDepth)).isArray());
    EXPECT_TRUE(parser->objectWithString(nested(1000000)).isNil());
    EXPECT_EQ(parser->errorTrace().front().code, 7);
    // The next call starts at depth 0 again.
    parser->setMaxDepth(2);
    // Two arrays just fit a limit of 2; the three dictionaries on the next line do not, so
    // dictionaries count towards the depth like arrays.
    EXPECT_TRUE(parser->objectWithString("[[1]]").isArray());
    EXPECT_TRUE(parser->objectWithString("{\"a\":{\"b\":{}}}").isNil());
}

TEST(PJsonParser, FragmentsAreAnyValueAndTheInputEndsAtANul) {
    auto parser = PJsonParser::parser();
    EXPECT_EQ(parser->fragmentWithString(" \"x\" "), Value("x"));
    EXPECT_EQ(parser->fragmentWithString("true"), Value(true));
    // The length 11 is given explicitly (three characters, the NUL and seven more) because a view
    // made from the bare literal would end at the NUL and the garbage would never reach the
    // parser.
    EXPECT_EQ(
        parser->fragmentWithString(std::string_view("[1]\0garbage", 11)), list({number("1")}));
    EXPECT_EQ(JSONFragmentValue("7"), number("7"));
    // JSONValue wants an array or dictionary at the top, so the number that JSONFragmentValue
    // accepts is nil here.
    EXPECT_TRUE(JSONValue("7").isNil());
    EXPECT_EQ(JSONValue("[7]"), list({number("7")}));
}

TEST(PJsonWriter, WritesCompactAndHumanReadableText) {
    auto value = object({{"b", 1}, {"a", list({})}});
    // One writer serves the following checks and keeps its settings, so the keys are still sorted
    // once human-readable output is turned on. Without sorting, entries keep their given order.
    // Empty containers stay on one line even in the human-readable form.
    auto writer = PJsonWriter::writer();
    EXPECT_EQ(writer->stringWithObject(value), "{\"b\":1,\"a\":[]}");
    writer->setSortKeys(true);
    EXPECT_EQ(writer->stringWithObject(value), "{\"a\":[],\"b\":1}");
    writer->setHumanReadable(true);
    EXPECT_EQ(writer->stringWithObject(value), "{\n  \"a\" : [],\n  \"b\" : 1\n}");
    EXPECT_EQ(writer->stringWithObject(list({1, list({2})})), "[\n  1,\n  [\n    2\n  ]\n]");
    EXPECT_EQ(writer->stringWithObject(object({})), "{}");

    struct Case {
        Value value;
        char const* json;
    };
    // This writer leaves a slash unescaped, unlike LJSONSerializer, which writes \/. UTF-8 text is
    // copied as it is.
    Case const cases[] = {
        {"\"\x01", "\"\\\"\\u0001\""},
        {"\b\t\n\f\r\\/\xC3\xA9", "\"\\b\\t\\n\\f\\r\\\\/\xC3\xA9\""},
        {true, "true"},
        {false, "false"},
        {-3, "-3"},
        {0.25, "0.25"},
        {number("12.50"), "12.5"},
        {Value::nullObject(), "null"},
    };
    // The cases are single values, not containers, so they go through stringWithFragment;
    // stringWithObject refuses such values.
    auto compact = PJsonWriter::writer();
    for (auto const& c : cases)
        EXPECT_EQ(compact->stringWithFragment(c.value), c.json) << c.json;
}

TEST(PJsonWriter, ReportsWhatItCannotWrite) {
    using Trace = std::vector<std::pair<long, std::string>>;
    auto writer = PJsonWriter::writer();
    EXPECT_EQ(writer->stringWithObject("x"), std::nullopt);
    EXPECT_EQ(trace(*writer), Trace({{4, "Not valid type for JSON"}}));
    // The trace checked next begins with the date's error and no longer holds the earlier code 4,
    // so each call starts from an empty trace.
    EXPECT_EQ(writer->stringWithObject(object({{"when", Value(base::Date {})}})), std::nullopt);
    EXPECT_EQ(trace(*writer),
        Trace({{1, "JSON serialisation not supported for NSDate"},
            {1, "Unsupported value for key when in object"}}));
    EXPECT_EQ(
        writer->stringWithFragment(Value(std::numeric_limits<double>::infinity())), std::nullopt);
    // The loop wraps the empty list 600 times, giving 601 nested arrays, enough to pass the
    // writer's depth limit.
    auto deep = list({});
    for (int i = 0; i < 600; ++i)
        deep = list({deep});
    EXPECT_EQ(writer->stringWithObject(deep), std::nullopt);
    EXPECT_EQ(writer->errorTrace().front().localizedDescription, "Nested too deep");
    // The free functions draw the same line as the writer's methods: a bare string is refused as a
    // whole document but written as a fragment.
    EXPECT_EQ(JSONRepresentation("x"), std::nullopt);
    EXPECT_EQ(JSONFragment("x"), "\"x\"");
}

TEST(PJSON, BundlesAParserAndAWriter) {
    auto json = PJSON::create();
    EXPECT_EQ(json->maxDepth(), 512u);
    json->setMaxDepth(3);
    EXPECT_EQ(json->maxDepth(), 3u);
    // Reused by several calls below; each failing call overwrites it, so a check must follow its
    // own call directly.
    PJsonError error;
    EXPECT_TRUE(json->objectWithString(nested(4), &error).isNil());
    // The error out holds the last (outermost) error; the trace starts with the cause.
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(trace(*json).front().second, "Nested too deep");
    // A lone number parses but is not a whole document, hence code 4; fragmentWithString accepts
    // the same text.
    EXPECT_TRUE(json->objectWithString("1", &error).isNil());
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(json->fragmentWithString("1"), number("1"));
    json->setSortKeys(true);
    json->setHumanReadable(true);
    EXPECT_TRUE(json->sortKeys());
    EXPECT_TRUE(json->humanReadable());
    EXPECT_EQ(
        json->stringWithObject(object({{"b", 1}, {"a", 2}})), "{\n  \"a\" : 2,\n  \"b\" : 1\n}");
    EXPECT_EQ(json->stringWithObject(Value(1), &error), std::nullopt);
    EXPECT_EQ(error.localizedDescription, "Not valid type for JSON");
    EXPECT_EQ(json->stringWithFragment(Value(1)), "1");
}
