#include <toolkit/json/JCArena.hpp>
#include <toolkit/json/JCArray.hpp>
#include <toolkit/json/JCDictionary.hpp>
#include <toolkit/json/JCTokenCache.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <base/Exception.hpp>

#include "ValuePrinter.hpp"

#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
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

Value decode(std::string_view text, unsigned options = 0, JCError* error = nullptr) {
    return JSONDecoder::decoderWithParseOptions(options)->objectWithString(text, error);
}

}

TEST(JSONDecoder, DecodesValuesOfEveryKind) {
    struct Case {
        char const* text;
        Value expected;
    };
    Case const cases[] = {
        {"[]", list({})},
        {"{}", object({})},
        {"[1,-2,3.5,\"x\",true,false,null]",
            list({1, -2, 3.5, "x", true, false, Value::nullObject()})},
        {" \t\r\n[ 1 , 2 ]\n", list({1, 2})},
        {"{\"a\":{\"b\":[{}]},\"c\":\"\"}",
            object({{"a", object({{"b", list({object({})})}})}, {"c", ""}})},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", list({"\"\\/\b\f\n\r\t"})},
        {"[\"\\u00e9\\u20AC\"]", list({"\xC3\xA9\xE2\x82\xAC"})},
        {"[\"\\ud83d\\ude00\"]", list({"\xF0\x9F\x98\x80"})},
        {"[\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]", list({"caf\xC3\xA9 \xF0\x9F\x98\x80"})},
        {"[0,1e2,1E-2,-0.5,2.5e+1]", list({0, 100.0, 0.01, -0.5, 25.0})},
        {"[18446744073709551615]", list({Value(std::uint64_t(18446744073709551615ull))})},
        {"[-9223372036854775808]", list({Value(std::numeric_limits<std::int64_t>::min())})},
        {"{\"k\":1,\"k\":2}", object({{"k", 2}})},
    };
    for (auto const& c : cases) {
        JCError error;
        auto value = decode(c.text, 0, &error);
        EXPECT_EQ(value, c.expected) << c.text << " -> " << error.localizedDescription;
    }
}

TEST(JSONDecoder, NumbersKeepTheirKind) {
    auto value = decode("[1,-1,1.0,18446744073709551615,-0]");
    auto& array = *value.array();
    EXPECT_EQ(array[0].kind(), Value::Kind::Integer);
    EXPECT_EQ(array[1].kind(), Value::Kind::Integer);
    EXPECT_EQ(array[2].kind(), Value::Kind::Real);
    EXPECT_EQ(array[3].kind(), Value::Kind::Unsigned);
    EXPECT_EQ(array[3].unsignedLongLongValue(), 18446744073709551615ull);
    // Minus zero is a negative-zero double.
    EXPECT_EQ(array[4].kind(), Value::Kind::Real);
    EXPECT_TRUE(std::signbit(array[4].doubleValue()));
}

// Reals are bit for bit what the C library's conversion gives, on both sides of the
// short-mantissa, small-exponent shortcut; integers keep their kind and value at the
// lengths where the digits stop fitting.
TEST(JSONDecoder, NumbersConvertExactly) {
    std::vector<std::string> reals = {"0.1", "0.2", "0.3", "-0.0", "0.0e5", "1.5", "123.456",
        "9007199254740992.0", "9007199254740993.0", "9007199254740991e1", "1e22", "1e23", "1e-22",
        "1e-23", "4.35e-3", "1234567890123456789.0", "12345678901234567890.5",
        "0.00000000000000000001", "2.2250738585072014e-308", "1.7976931348623157e308", "4.9e-324",
        "8.98846567431158e307", "17.25e-3", "99.25e-3", "5e+22", "-7.0E-22", "0.1e1",
        "100000000000000000000000e-2", "3.0000000000000004", "0.30000000000000004"};
    // Random digits and exponents, most of them inside the shortcut's range.
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int i = 0; i < 2000; ++i) {
        std::string digits = std::to_string(next() % 100000000) + std::to_string(next() % 100000);
        digits.resize(1 + next() % digits.size());
        if (digits.size() > 1 && digits[0] == '0')
            digits[0] = '7';
        std::string text = (i % 5 == 0 ? "-" : "") + digits;
        if (i % 3 != 0)
            text += "." + std::to_string(next() % 10000000);
        if (i % 2 == 0 || i % 3 == 0)
            text += "e" + std::to_string(int(next() % 60) - 30);
        reals.push_back(text);
    }
    for (auto const& text : reals) {
        auto value = decode("[" + text + "]");
        ASSERT_TRUE(value.isArray()) << text;
        auto const& number = (*value.array())[0];
        ASSERT_EQ(number.kind(), Value::Kind::Real) << text;
        double expected = std::strtod(text.c_str(), nullptr);
        double decoded = number.doubleValue();
        EXPECT_EQ(std::memcmp(&expected, &decoded, sizeof decoded), 0)
            << text << ": " << decoded << " != " << expected;
    }

    struct Integer {
        char const* text;
        Value expected;
    };
    Integer const integers[] = {
        {"0", 0},
        {"-1", -1},
        {"999999999999999999", Value(std::int64_t(999999999999999999))},
        {"-999999999999999999", Value(std::int64_t(-999999999999999999))},
        {"1000000000000000000", Value(std::int64_t(1000000000000000000))},
        {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
        {"9223372036854775808", Value(std::uint64_t(9223372036854775808ull))},
        {"-9223372036854775807", Value(std::int64_t(-9223372036854775807))},
        {"18446744073709551615", Value(std::uint64_t(18446744073709551615ull))},
    };
    for (auto const& c : integers) {
        auto value = decode(std::string("[") + c.text + "]");
        ASSERT_TRUE(value.isArray()) << c.text;
        auto const& number = (*value.array())[0];
        EXPECT_EQ(number.kind(), c.expected.kind()) << c.text;
        EXPECT_EQ(number, c.expected) << c.text;
    }
}

// Plain text of every length, with one byte or character that needs a look (an escape,
// characters of two to four bytes, a control byte, a broken sequence) at every place,
// after nothing or after an escape, and the input ending at every distance after the
// string: the text, the error and its offset, and the cache hash (seed x 33 + byte, byte
// by byte) are the same wherever it falls.
TEST(JSONDecoder, StringsDecodeAndHashTheSameAtEveryLengthAndPlace) {
    struct Special {
        std::string text;
        std::string decoded;
        char const* error;
        // Where the error stands, from the special text's start.
        std::size_t errorAt {0};
    };
    Special const specials[] = {
        {"", "", nullptr},
        {"\\n", "\n", nullptr},
        {"\xC3\xA9", "\xC3\xA9", nullptr},
        {"\xE6\x97\xA5", "\xE6\x97\xA5", nullptr},
        {"\xE0\xA4\x85", "\xE0\xA4\x85", nullptr},
        {"\xED\x9F\xBF", "\xED\x9F\xBF", nullptr},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD", nullptr},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", nullptr},
        {"\x01", "", "Invalid character < 0x20 found in string: 0x01."},
        {"\xC3", "", "Illegal UTF8 sequence found in \"\" string."},
        {"\xE6\x97", "", "Illegal UTF8 sequence found in \"\" string."},
        {"\xED\xA0\x80", "", "Illegal UTF8 sequence found in \"\" string."},
        {"\xEF\xBF\xBF", "", "Illegal UTF8 sequence found in \"\" string."},
        {"\xE6\x97\xA5\xD0\xA1\xE6\x97\xA5", "\xE6\x97\xA5\xD0\xA1\xE6\x97\xA5", nullptr},
        {"\\\"\\u00e9\\\\", "\"\xC3\xA9\\", nullptr},
        {"\xC3\xA9\xE6\x97", "", "Illegal UTF8 sequence found in \"\" string.", 2},
        {"\xF0\x9F\x98\x80\x1F", "", "Invalid character < 0x20 found in string: 0x1f.", 4},
    };
    struct Prefix {
        std::string text;
        std::string decoded;
    };
    Prefix const prefixes[] = {{"", ""}, {"\\t", "\t"}};
    for (auto const& prefix : prefixes) {
        // Up to past two blocks of the scanner's, so that every special stands at every
        // place in a block and across a block's end.
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (auto const& special : specials) {
                    std::string plain;
                    for (std::size_t i = 0; i < length; ++i)
                        plain += char('a' + (i * 7) % 26);
                    std::string text
                        = prefix.text + plain.substr(0, at) + special.text + plain.substr(at);
                    std::string expected
                        = prefix.decoded + plain.substr(0, at) + special.decoded + plain.substr(at);
                    for (std::size_t trailing = 0; trailing <= 9; ++trailing) {
                        auto decoder = JSONDecoder::decoder();
                        std::string input = "[\"" + text + "\"]" + std::string(trailing, ' ');
                        JCError error;
                        auto value = decoder->objectWithString(input, &error);
                        if (special.error) {
                            EXPECT_TRUE(value.isNil()) << input;
                            EXPECT_EQ(error.localizedDescription, special.error) << input;
                            EXPECT_EQ(error.atIndex, 2 + prefix.text.size() + at + special.errorAt)
                                << input;
                            continue;
                        }
                        ASSERT_TRUE(value.isArray()) << input;
                        EXPECT_EQ((*value.array())[0], Value(expected)) << input;
                        if (expected.empty())
                            continue;
                        std::uint32_t hash = 0x539C1505u;
                        for (unsigned char c : expected)
                            hash = hash * 33 + c;
                        auto const& item = decoder->cache().item(hash & (JCTokenCache::count - 1));
                        EXPECT_EQ(item.hash, hash) << input;
                        EXPECT_EQ(item.object, Value(expected)) << input;
                    }
                }
            }
        }
    }
}

// Text with an escape every few bytes (as JSON carried inside a string is): every escape
// kind, surrogate pairs and multibyte characters between runs of zero to three plain
// bytes, starting at every place in a block, so that escapes stand at a block's last
// byte, straddle its end and start the next one. The text and its hash are the same
// however the escapes fall; a bad escape among them fails at its own offset.
TEST(JSONDecoder, EscapeDenseStringsDecodeTheSameWhereverTheEscapesFall) {
    struct Piece {
        std::string text;
        std::string decoded;
    };
    Piece const pieces[] = {
        {"\\\"", "\""},
        {"\\\\", "\\"},
        {"\\/", "/"},
        {"\\b", "\b"},
        {"\\f", "\f"},
        {"\\n", "\n"},
        {"\\r", "\r"},
        {"\\t", "\t"},
        {"\\u0041", "A"},
        {"\\u00e9", "\xC3\xA9"},
        {"\\u65E5", "\xE6\x97\xA5"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    std::size_t const pieceCount = std::size(pieces);
    auto hashOf = [](std::string const& text) {
        std::uint32_t hash = 0x539C1505u;
        for (unsigned char c : text)
            hash = hash * 33 + c;
        return hash;
    };
    for (std::size_t lead = 0; lead <= 20; ++lead) {
        for (std::size_t gap = 0; gap <= 3; ++gap) {
            for (std::size_t first = 0; first < pieceCount; ++first) {
                std::string text(lead, 'p');
                std::string expected = text;
                for (std::size_t i = 0; i < pieceCount + 3; ++i) {
                    auto const& piece = pieces[(first + i) % pieceCount];
                    std::string plain;
                    for (std::size_t k = 0; k < gap; ++k)
                        plain += char('a' + (i + k) % 26);
                    text += piece.text + plain;
                    expected += piece.decoded + plain;
                }
                auto decoder = JSONDecoder::decoder();
                std::string input = "{\"" + text + "\":\"" + text + "\"}";
                JCError error;
                auto value = decoder->objectWithString(input, &error);
                ASSERT_TRUE(value.isDictionary()) << input << " -> " << error.localizedDescription;
                EXPECT_EQ(value, object({{expected, expected}})) << input;
                auto hash = hashOf(expected);
                auto const& item = decoder->cache().item(hash & (JCTokenCache::count - 1));
                EXPECT_EQ(item.hash, hash) << input;
                EXPECT_EQ(item.object, Value(expected)) << input;
            }
        }
    }

    struct Bad {
        std::string text;
        char const* error;
        // Where the error stands, from the bad text's start.
        std::size_t errorAt;
    };
    Bad const bads[] = {
        {"\\x", "Invalid escape sequence found in \"\" string.", 1},
        {"\\U0041", "Invalid escape sequence found in \"\" string.", 1},
        {"\\'", "Invalid escape sequence found in \"\" string.", 1},
        {"\\u12g4",
            "Unexpected character found in \\u Unicode escape sequence.  Found 'g', "
            "expected [0-9a-fA-F].",
            4},
        {"\\ud83d\\n",
            "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
            "escape sequence.",
            6},
        {"\\ud83d\\u0041", "Illegal \\u Unicode escape sequence.", 12},
        {"\\ude00", "Illegal \\u Unicode escape sequence.", 6},
        {"\\u0000", "Illegal \\u Unicode escape sequence.", 6},
        {"\x01", "Invalid character < 0x20 found in string: 0x01.", 0},
        {"\xC3(", "Illegal UTF8 sequence found in \"\" string.", 0},
    };
    for (std::size_t lead = 0; lead <= 20; ++lead) {
        for (auto const& bad : bads) {
            // Escapes before the bad one, two plain bytes apart, then the bad one at
            // lead bytes into the string.
            std::string text;
            while (text.size() + 4 <= lead)
                text += "\\nab";
            text += std::string(lead - text.size(), 'q');
            std::string input = "[\"" + text + bad.text + "zz\\t\"]";
            JCError error;
            auto value = decode(input, 0, &error);
            EXPECT_TRUE(value.isNil()) << input;
            EXPECT_EQ(error.localizedDescription, bad.error) << input;
            EXPECT_EQ(error.atIndex, 2 + lead + bad.errorAt) << input;
        }
    }
    // A string whose input ends inside an escape, or right after the backslash.
    for (std::string const tail : {"\\", "\\u12", "\\ud83d\\u"}) {
        for (std::size_t lead = 0; lead <= 20; ++lead) {
            std::string text;
            while (text.size() + 4 <= lead)
                text += "\\nab";
            text += std::string(lead - text.size(), 'q');
            std::string input = "[\"" + text + tail;
            JCError error;
            auto value = decode(input, 0, &error);
            EXPECT_TRUE(value.isNil()) << input;
            EXPECT_EQ(error.localizedDescription, "Invalid string.") << input;
            EXPECT_EQ(error.atIndex, input.size()) << input;
        }
    }
}

namespace {

// What the C library makes of a number token: a real for a fraction, an exponent or
// minus zero; otherwise a signed integer, or an unsigned one past the signed range;
// nil for an integer out of both ranges.
Value expectedNumber(std::string const& text) {
    if (text.find_first_of(".eE") != std::string::npos || text == "-0")
        return Value(std::strtod(text.c_str(), nullptr));
    errno = 0;
    if (text[0] == '-') {
        auto n = std::strtoll(text.c_str(), nullptr, 10);
        return errno ? Value() : Value(std::int64_t(n));
    }
    auto n = std::strtoull(text.c_str(), nullptr, 10);
    if (errno)
        return Value();
    if (n <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return Value(std::int64_t(n));
    return Value(std::uint64_t(n));
}

// Where a number token may stand: first in an array, after a comma (straight after it,
// after a space, after a space and before the comma), between two elements, as an
// object's value, and with the input ending right after the array or well after it.
struct NumberPlace {
    char const* prefix;
    char const* suffix;
    std::size_t index; // the element's index, or npos for the object's "k"
};

constexpr std::size_t ObjectValue = std::size_t(-1);

NumberPlace const numberPlaces[] = {
    {"[", "]", 0},
    {"[0,", "]", 1},
    {"[0, ", "]", 1},
    {"[0 , ", "]", 1},
    {"[0,  ", "]", 1},
    {"[0,\n", "]", 1},
    {"[-1,2.5,", ",7]", 2},
    {"{\"k\":", "}", ObjectValue},
    {"[", "]                ", 0},
    {"[0,", "]                ", 1},
};

}

// Integers and reals of every length around the eight-digit steps (8, 16, 19 and 20
// digits), signs, exponents, the limits of both integer kinds, subnormals and minus zero
// decode to what the C library makes of them, bit for bit, wherever the token stands.
TEST(JSONDecoder, NumbersDecodeTheSameAtEveryLengthAndPlace) {
    std::vector<std::string> tokens = {"0", "7", "-7", "-0", "10", "1234567", "12345678",
        "-12345678", "123456789", "1234567812345678", "-1234567812345678", "12345678123456789",
        "999999999999999999", "-999999999999999999", "1000000000000000000", "1234567890123456789",
        "-1234567890123456789", "9999999999999999999", "12345678901234567890",
        "9223372036854775807", "9223372036854775808", "-9223372036854775807",
        "-9223372036854775808", "18446744073709551615", "0.5", "-0.0", "12345678.87654321",
        "-12345678.87654321", "0.12345678", "0.123456789", "1.2345678901234567890123",
        "1234567812345678.5", "9007199254740993.0", "0.00000001", "0.000000000000000000001",
        "12345678e-22", "12345678e22", "-1E22", "123.456e+2", "99999999.99999999e-8", "1e-320",
        "4.9e-324", "-4.9e-324", "2.2250738585072011e-308", "2.2250738585072014e-308",
        "1.7976931348623157e308", "-1.7976931348623157e308", "17.25e-3", "0e0", "0.0e-0"};
    // Every count of digits from 1 to 21, as an integer and as a fraction.
    std::string digits = "123456789012345678901";
    for (std::size_t n = 1; n <= digits.size(); ++n) {
        tokens.push_back(digits.substr(0, n));
        tokens.push_back("-" + digits.substr(0, n));
        tokens.push_back(digits.substr(0, n) + "." + digits.substr(digits.size() - n));
    }
    for (auto const& token : tokens) {
        auto const expected = expectedNumber(token);
        // Integers out of range are errors, tested below.
        if (expected.isNil())
            continue;
        for (auto const& place : numberPlaces) {
            std::string text = place.prefix + token + place.suffix;
            JCError error;
            auto tree = decode(text, 0, &error);
            ASSERT_FALSE(tree.isNil()) << text << ": " << error.localizedDescription;
            auto const& number = place.index == ObjectValue ? (*tree.dictionary())["k"]
                                                            : (*tree.array())[place.index];
            ASSERT_EQ(number.kind(), expected.kind()) << text;
            if (expected.kind() == Value::Kind::Real) {
                double want = expected.doubleValue(), got = number.doubleValue();
                EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << text << ": " << got;
            } else {
                EXPECT_EQ(number, expected) << text;
            }
        }
    }
}

// A malformed or out-of-range number gives the same error after a comma, with or without
// a space, as it does first in an array, at the same place in the token, with the
// input ending at the token or going on.
TEST(JSONDecoder, MalformedNumbersFailTheSameAfterAComma) {
    char const* tokens[]
        = {"-", "-x", "1.", "1.e5", "1.5e", "1e+", "1e-x", "1.x", "12345678.", "123456789e",
            "18446744073709551616", "-9223372036854775809", "123456789012345678901234567890",
            "-123456789012345678901234567890", "1e400", "-1e400", "1e-400"};
    // Whole numbers too, with nothing after them.
    char const* cutShort[] = {"12345678", "1", "-123456789", "0.25", "1e5"};
    std::vector<std::pair<std::string, char const*>> cases;
    for (std::string token : tokens) {
        cases.emplace_back(token, "]");
        cases.emplace_back(token, "");
    }
    for (std::string token : cutShort)
        cases.emplace_back(token, "");
    for (auto const& [token, end] : cases) {
        {
            JCError first;
            EXPECT_TRUE(decode("[" + token + end, 0, &first).isNil()) << token;
            for (std::string prefix : {"[0,", "[0, ", "[1.5,-2,"}) {
                JCError later;
                std::string text = prefix + token + end;
                EXPECT_TRUE(decode(text, 0, &later).isNil()) << text;
                EXPECT_EQ(later.localizedDescription, first.localizedDescription) << text;
                EXPECT_EQ(later.atIndex, *first.atIndex + prefix.size() - 1) << text;
            }
        }
    }
}

TEST(JSONDecoder, NullIsTheNullObjectAndStaysInDictionaries) {
    auto value = decode("{\"a\":null}");
    auto& dictionary = *value.dictionary();
    ASSERT_EQ(dictionary.size(), 1u);
    EXPECT_TRUE(dictionary["a"].isNullObject());
    EXPECT_EQ(dictionary.begin()->first, "a");
}

// Every message with the offset and line where the reader stood.
TEST(JSONDecoder, ReportsTheFirstErrorWithItsOffsetAndLine) {
    struct Case {
        std::string text;
        unsigned options;
        char const* message;
        unsigned long atIndex;
        unsigned long line;
    };
    std::string const unexpected = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', "
                                   "'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";
    Case const cases[] = {
        {"", 0, "Reached the end of the buffer.", 0, 1},
        {"   ", 0, unexpected.c_str(), 3, 1},
        {"\"top\" ", 0, "Expected either '[' or '{'.", 5, 1},
        {"1 ", 0, "Expected either '[' or '{'.", 1, 1},
        {"true ", 0, "Expected either '[' or '{'.", 4, 1},
        {"\xEF\xBB\xBF[]", 0, unexpected.c_str(), 0, 1},
        {"[1,]", 0, "Unexpected ']'.", 4, 1},
        {"[,1]", 0, "Unexpected ','.", 2, 1},
        {"[1 2]", 0, "Unexpected value.", 4, 1},
        {"[0123]", 0, "Unexpected value.", 5, 1},
        {"[1 :]", 0, "Expected a comma or a ']', not ':'", 4, 1},
        {"[:]", 0, "Expected a value or a ']', not ':'", 2, 1},
        {"[1,:]", 0, "Expected a value, not ':'", 4, 1},
        {"{\"a\" 1}", 0, "Expected ':'.", 6, 1},
        {"{\"a\":}", 0, "Expected a value or a '}', not '}'", 6, 1},
        {"{\"a\":1,\"b\":]}", 0, "Expected a value, not ']'", 12, 1},
        {"{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'", 2, 1},
        {"{\"a\":1 \"b\":2}", 0, "Unexpected string.", 10, 1},
        {"{\"a\":1,}", 0, "Unexpected '}'.", 8, 1},
        {"{,}", 0, "Unexpected ','.", 2, 1},
        {"[1,", 0, "Reached the end of the buffer.", 3, 1},
        {"[1", 0, "Invalid number.", 2, 1},
        {"[-]", 0, "Invalid number.", 2, 1},
        {"[1.]", 0, "Invalid number.", 3, 1},
        {"[1e+]", 0, "Invalid number.", 4, 1},
        {"[true", 0, unexpected.c_str(), 1, 1},
        {"[nul ]", 0, unexpected.c_str(), 1, 1},
        {"[\"abc", 0, "Invalid string.", 5, 1},
        {"[\"a\tb\"]", 0, "Invalid character < 0x20 found in string: 0x09.", 3, 1},
        {"[\"a\nb\"]", 0, "Invalid character < 0x20 found in string: 0x0a.", 3, 1},
        {"[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string.", 3, 1},
        {"[\"\\u12g4\"]", 0,
            "Unexpected character found in \\u Unicode escape sequence.  Found 'g', expected "
            "[0-9a-fA-F].",
            6, 1},
        {"[\"\\ud83d\"]", 0,
            "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
            "escape sequence.",
            8, 1},
        {"[\"\\ud83d\\u0041\"]", 0, "Illegal \\u Unicode escape sequence.", 14, 1},
        {"[\"\\ude00\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1},
        {"[\"\\u0000\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1},
        {"[\"\\ufffe\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1},
        {"[\"\\ufdd0\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1},
        {"[\"a\xC3\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 3, 1},
        {"[\"a\xC3", 0, "End of buffer reached while parsing UTF8 in \"\" string.", 3, 1},
        {"[\"\xEF\xBF\xBE\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
        {"[\"\xED\xA0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
        {"[18446744073709551616]", 0,
            "The value '18446744073709551616' exceeded the maximum value that could be "
            "represented: 18446744073709551615.",
            21, 1},
        {"[-9223372036854775809]", 0,
            "The value '-9223372036854775809' exceeded the minimum value that could be "
            "represented: -9223372036854775808.",
            21, 1},
        {"[1e400]", 0, "The value '1e400' could not be represented as a 'double' due to overflow.",
            6, 1},
        {"[1e-400]", 0,
            "The value '1e-400' could not be represented as a 'double' due to underflow.", 7, 1},
        {"[] x", 0,
            "A valid JSON object was parsed but there were additional non-white-space "
            "characters remaining.",
            3, 1},
        {"[]]", 0,
            "A valid JSON object was parsed but there were additional non-white-space "
            "characters remaining.",
            2, 1},
        {"[1,\n2,\r\n3,\r4 x]", 0, unexpected.c_str(), 13, 4},
        {"[1,\xE2\x80\xA8 x]", JCParseFlagUnicodeNewlines, unexpected.c_str(), 7, 2},
        {"[1,\xC2\x85\n x]", JCParseFlagUnicodeNewlines, unexpected.c_str(), 7, 3},
        {"[1,\xE2\x80\xA8 2]", 0, unexpected.c_str(), 3, 1},
        {"[1,/* \n */ x]", JCParseFlagAllowComments, unexpected.c_str(), 11, 2},
        {"[1, /* open", JCParseFlagAllowComments, unexpected.c_str(), 11, 1},
        {"[1,2 ", 0, unexpected.c_str(), 5, 1},
        {"[1,2 ] ]", 0,
            "A valid JSON object was parsed but there were additional non-white-space "
            "characters remaining.",
            7, 1},
        {"{\"a\":[1,2,{\"b\":[] }, 3 x ]}", 0, unexpected.c_str(), 23, 1},
        {"[1,// to the end\n x]", JCParseFlagAllowComments, unexpected.c_str(), 18, 2},
        {"[1,/x]", JCParseFlagAllowComments, unexpected.c_str(), 3, 1},
        {"[1,/* c */2]", 0, unexpected.c_str(), 3, 1},
    };
    for (auto const& c : cases) {
        JCError error;
        auto value = decode(c.text, c.options, &error);
        EXPECT_TRUE(value.isNil()) << c.text;
        EXPECT_EQ(error.domain, "JCErrorDomain");
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.localizedDescription, c.message) << c.text;
        EXPECT_EQ(error.atIndex, c.atIndex) << c.text;
        EXPECT_EQ(error.lineNumber, c.line) << c.text;
        auto info = error.userInfo();
        EXPECT_EQ((*info)["JCAtIndexKey"], Value(c.atIndex)) << c.text;
        EXPECT_EQ((*info)["JCLineNumberKey"], Value(c.line)) << c.text;
    }
}

TEST(JSONDecoder, OptionsRelaxWhatTheyName) {
    struct Case {
        char const* text;
        unsigned options;
        Value expected;
    };
    Case const cases[] = {
        {"/* a */[1, // b\n 2]// c", JCParseFlagAllowComments, list({1, 2})},
        {"[1,\xE2\x80\xA9\xC2\x85 2]", JCParseFlagUnicodeNewlines, list({1, 2})},
        {"[\"a\xC3\" ]", JCParseFlagLooseUnicode, list({"a\xEF\xBF\xBD"})},
        {"[\"\\ude00\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBD"})},
        {"[\"\\u0000\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBD"})},
        {"[\"\\ufffe\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBD"})},
        {"[\"\xEF\xBF\xBF!\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBD!"})},
        // The bytes after a lone high surrogate are read again as content.
        {"[\"\\ud83dx\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBDx"})},
        {"[\"\\ud83d\\u0041\"]", JCParseFlagLooseUnicode, list({"\xEF\xBF\xBD"})},
        {"[1] trailing {", JCParseFlagAllowTrailingText, list({1})},
        {"[1]  \n", 0, list({1})},
        {"[1] /* c */ // d", JCParseFlagAllowComments, list({1})},
    };
    for (auto const& c : cases) {
        JCError error;
        EXPECT_EQ(decode(c.text, c.options, &error), c.expected)
            << c.text << " -> " << error.localizedDescription;
    }
}

TEST(JSONDecoder, RefusesOptionsAboveFifteen) {
    EXPECT_NO_THROW(JSONDecoder::decoderWithParseOptions(15));
    try {
        JSONDecoder::decoderWithParseOptions(16);
        FAIL();
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_EQ(e.reason(), "Invalid parse options.");
    }
    EXPECT_THROW(objectFromJSONString("[]", 0x10), base::Exception);
}

TEST(JSONDecoder, RefusesANullStringWithALength) {
    try {
        JSONDecoder::decoder()->objectWithUTF8String(nullptr, 3);
        FAIL();
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.reason(), "The string argument is NULL.");
    }
}

TEST(JSONDecoder, DeepNestingEndsInTheDepthError) {
    std::string deep(100000, '[');
    JCError error;
    EXPECT_TRUE(decode(deep, 0, &error).isNil());
    EXPECT_EQ(error.localizedDescription, "Arrays and objects are nested deeper than 512 levels.");
    EXPECT_EQ(error.atIndex, 513u);

    std::string objects;
    for (int i = 0; i < 1000; ++i)
        objects += "{\"a\":";
    EXPECT_TRUE(decode(objects, 0, &error).isNil());
    EXPECT_EQ(error.localizedDescription, "Arrays and objects are nested deeper than 512 levels.");

    // 512 levels are fine.
    std::string fine = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(decode(fine).isArray());
}

TEST(JSONDecoder, MutableResultsAreMutableAllTheWayDown) {
    auto decoder = JSONDecoder::decoder();
    auto value = decoder->mutableObjectWithString("{\"a\":[{\"b\":[]}],\"s\":\"x\"}");
    auto outer = dynamic_cast<JCMutableDictionary*>(value.dictionary());
    ASSERT_TRUE(outer);
    auto inner = dynamic_cast<JCMutableArray*>((*outer)["a"].array());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(dynamic_cast<JCMutableDictionary*>((*inner)[0].dictionary()));
    EXPECT_TRUE((*outer)["s"].sharedString());

    auto frozen = decoder->objectWithString("{\"a\":[]}");
    EXPECT_FALSE(dynamic_cast<JCMutableDictionary*>(frozen.dictionary()));
    EXPECT_TRUE(dynamic_cast<JCDictionary*>(frozen.dictionary()));
    EXPECT_FALSE(dynamic_cast<JCMutableArray*>((*frozen.dictionary())["a"].array()));
}

// Documents beyond the 1024 working slots and the 2048-byte string buffer.
TEST(JSONDecoder, LargeDocumentsOutgrowTheWorkingStorage) {
    std::string text = "[";
    base::Ref<base::Array> expected = base::Array::create();
    for (int i = 0; i < 5000; ++i) {
        text += (i ? "," : "") + std::string("{\"n\":") + std::to_string(i) + ",\"s\":[\"v"
            + std::to_string(i) + "\"]}";
        expected->add(object({{"n", i}, {"s", list({"v" + std::to_string(i)})}}));
    }
    std::string escaped(5000, 'e');
    text += ",\"" + escaped + "\\n" + escaped + "\"]";
    expected->add(escaped + "\n" + escaped);
    auto decoder = JSONDecoder::decoder();
    EXPECT_EQ(decoder->objectWithString(text), Value(expected));
    // The decoder is ready again afterwards.
    EXPECT_EQ(decoder->objectWithString("[1]"), list({1}));
}

// The containers of a long document share one arena, which lives while any of them
// does: parts of a tree kept after the tree is dropped stay whole and mutable, on
// another thread too, and a failed parse gives its containers back.
TEST(JSONDecoder, PartsOfATreeOutliveItsArenaHold) {
    auto recordsText = [](int count, char const* extra) {
        std::string text = "[";
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string("{\"n\":") + std::to_string(i) + ",\"tags\":[\"t"
                + std::to_string(i) + "\",{\"deep\":[" + std::to_string(i) + "]}]}";
        return text + extra;
    };
    std::string const text = recordsText(400, "]");
    ASSERT_GT(text.size(), JCArena::MinimumDocument);
    auto decoder = JSONDecoder::decoder();
    base::Ref<base::Dictionary> keptRecord;
    base::Ref<base::Array> keptTags;
    {
        auto tree = decoder->mutableObjectWithString(text);
        ASSERT_TRUE(tree.isArray());
        keptRecord = (*tree.array())[123].dictionaryRef();
        keptTags = (*tree.array())[399].dictionary()->objectForKey("tags").arrayRef();
    }
    // Another document and a failed one, so that freed memory is taken again.
    EXPECT_TRUE(decoder->objectWithString(recordsText(400, "]")).isArray());
    EXPECT_TRUE(decoder->objectWithString(recordsText(400, ",{\"bad\":")).isNil());
    ASSERT_TRUE(keptRecord && keptTags);
    EXPECT_EQ((*keptRecord)["n"], Value(123));
    auto deep = (*keptRecord)["tags"].array()->at(1).dictionary()->objectForKey("deep");
    EXPECT_EQ(deep, list({123}));
    // The kept mutable parts still change and grow off the arena.
    keptRecord->setObject("added", Value("yes"));
    for (int i = 0; i < 40; ++i)
        dynamic_cast<JCMutableArray&>(*keptTags).insertObject(Value(i), 0);
    EXPECT_EQ((*keptRecord)["added"], Value("yes"));
    EXPECT_EQ(keptTags->size(), 42u);
    EXPECT_EQ(keptTags->at(40), Value("t399"));
    // The last part goes on another thread.
    keptRecord = nullptr;
    std::thread([tags = std::move(keptTags)]() mutable { tags = nullptr; }).join();
}

// The memory of an arena whose containers are all gone serves the next documents of
// the thread that let it go; a tree still alive keeps its own, wherever it was made.
TEST(JSONDecoder, ArenaMemoryServesAgainOnlyOnceItsTreeIsGone) {
    std::string text = "[";
    for (int i = 0; i < 300; ++i)
        text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"seat\":{\"x\":"
            + std::to_string(i % 13) + "},\"tags\":[\"a\",[" + std::to_string(i) + "]]}";
    text += "]";
    ASSERT_GT(text.size(), JCArena::MinimumDocument);
    auto const expected = decode(text);
    auto kept = decode(text);
    for (int round = 0; round < 20; ++round) {
        auto other = JSONDecoder::decoder()->mutableObjectWithString(text);
        ASSERT_TRUE(other.isArray());
        (*other.array())[round].dictionary()->setObject("id", Value("changed"));
    }
    EXPECT_EQ(kept, expected);

    // A tree made on a thread that has ended, dropped here; then its memory serves here.
    Value fromThread;
    std::thread([&] { fromThread = decode(text); }).join();
    EXPECT_EQ(fromThread, expected);
    fromThread = Value();
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(decode(text), expected);
    EXPECT_EQ(kept, expected);
}

// Strings and keys of every length (empty, within and past 15 bytes, escaped, non-ASCII)
// stay whole after their tree, its arena and the decoder are gone, while other threads
// read and drop copies of them and this thread decodes other documents over their memory.
TEST(JSONDecoder, TextsOutliveTheirTreeAndDecoderOnAnyThread) {
    std::vector<std::string> const texts = {"", "k", std::string(15, 'f'), std::string(16, 's'),
        std::string(200, 'l'), "tab\there \"quoted\"", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"};
    auto escaped = [](std::string const& text) {
        std::string out;
        for (char c : text)
            out += c == '\t' ? std::string("\\t")
                : c == '"'   ? std::string("\\\"")
                             : std::string(1, c);
        return out;
    };
    std::string document = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        document += (i ? "," : "") + std::string("{\"") + escaped(texts[i]) + "\":\""
            + escaped(texts[i]) + "\",\"pad\":\"" + std::string(700, char('a' + i)) + "\"}";
    document += "]";
    ASSERT_GT(document.size(), JCArena::MinimumDocument);

    std::vector<Value> values;
    std::vector<base::DictionaryKey> keys;
    {
        auto decoder = JSONDecoder::decoder();
        auto tree = decoder->objectWithString(document);
        ASSERT_TRUE(tree.isArray());
        for (auto const& record : *tree.array()) {
            // Each record's other pair, whichever place its table gives it.
            for (auto const& [key, value] : *record.dictionary()) {
                if (key == "pad")
                    continue;
                keys.push_back(key);
                values.push_back(value);
            }
        }
    }
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(decode(document).isArray());
    ASSERT_EQ(values.size(), texts.size());
    std::vector<std::thread> readers;
    std::atomic<int> wrong {0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&wrong, &texts, values, keys] {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                auto const* text = values[i].string();
                if (!text || *text != texts[i] || text->c_str()[text->size()] != '\0'
                    || keys[i].str() != texts[i] || keys[i].c_str()[keys[i].size()] != '\0')
                    ++wrong;
            }
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(values[i].isString());
        EXPECT_EQ(*values[i].string(), texts[i]);
        EXPECT_EQ(keys[i].str(), texts[i]);
    }
}

// The texts of a decoded document lie in its arena and the arena counts their holders:
// its immutable containers hold them without a count each, the decoder's cache holds the
// arena of every text it keeps, and a copy taken out of a tree holds the arena. Every
// case keeps some part of a tree past what held it before and reads it later, after
// other documents were decoded over freed memory; a text read after its memory went, or
// memory freed twice, shows under the sanitizers, and a wrong text in the comparisons.
TEST(JSONDecoder, TextsOfADocumentLiveAsLongAsAnythingHoldsThem) {
    // Records with repeated keys and values, distinct names, and a long text each.
    auto records = [](std::string const& tag, int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":\""
                + tag + "-" + std::to_string(i) + "\",\"kind\":\"k" + std::to_string(i % 3)
                + "\",\"" + tag + "\":[\"t" + std::to_string(i % 5) + "\",\"" + std::string(40, 'L')
                + tag + "\"]}";
        return text + "]";
    };
    // A fresh decoder's tree, made after the case's decoders: the expected contents.
    auto expected = [&](std::string const& tag, int count) {
        return JSONDecoder::decoder()->objectWithString(records(tag, count));
    };
    // Documents of other texts decoded over whatever memory was freed.
    auto churn = [&] {
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(JSONDecoder::decoder()->objectWithString(records("churn", 300)).isArray());
    };
    std::string const big = records("A", 200);
    ASSERT_GT(big.size(), JCArena::MinimumDocument);

    struct Case {
        char const* name;
        std::function<void()> run;
    };
    Case const cases[] = {
        {"a string and a key kept after the tree, read and dropped on another thread",
            [&] {
                auto decoder = JSONDecoder::decoder();
                Value name;
                base::DictionaryKey key;
                {
                    auto tree = decoder->objectWithString(big);
                    auto& record = *(*tree.array())[7].dictionary();
                    name = record["name"];
                    for (auto const& entry : record)
                        if (entry.first == "A")
                            key = entry.first;
                }
                decoder->objectWithString(records("B", 200));
                decoder = nullptr;
                churn();
                std::thread([name = std::move(name), key = std::move(key)]() mutable {
                    EXPECT_EQ(*name.string(), "A-7");
                    EXPECT_EQ(key.str(), "A");
                    name = Value();
                    key = base::DictionaryKey();
                }).join();
            }},
        {"a subtree kept after its tree and its decoder",
            [&] {
                base::Ref<base::Dictionary> kept;
                {
                    auto decoder = JSONDecoder::decoder();
                    kept = (*decoder->objectWithString(big).array())[150].dictionaryRef();
                    decoder->clearCache();
                }
                churn();
                EXPECT_EQ(Value(kept), (*expected("A", 200).array())[150]);
            }},
        {"two documents sharing cached texts, the first dropped before the second is read",
            [&] {
                auto decoder = JSONDecoder::decoder();
                decoder->objectWithString(big);
                auto second = decoder->objectWithString(records("A", 150));
                decoder->clearCache();
                churn();
                auto third = decoder->objectWithString(big);
                decoder = nullptr;
                churn();
                EXPECT_EQ(second, expected("A", 150));
                EXPECT_EQ(third, expected("A", 200));
                // Texts of the first document's arena that the second took from the cache.
                auto& record = *(*second.array())[149].dictionary();
                EXPECT_EQ(record["kind"], Value("k2"));
                EXPECT_EQ(record["A"], list({"t4", std::string(40, 'L') + "A"}));
            }},
        {"a mutable result grown and edited after its decoder",
            [&] {
                Value tree;
                {
                    auto decoder = JSONDecoder::decoder();
                    auto immutable = decoder->objectWithString(big);
                    tree = decoder->mutableObjectWithString(big);
                    // A string of the immutable tree, copied into the mutable one.
                    (*tree.array())[0].dictionary()->setObject(
                        "copied", (*immutable.array())[1].dictionary()->objectForKey("name"));
                }
                churn();
                auto& array = dynamic_cast<JCMutableArray&>(*tree.array());
                auto& first = *array.at(0).dictionary();
                first.setObject("name", Value("renamed"));
                first.removeObjectForKey("kind");
                for (int i = 0; i < 40; ++i)
                    first.setObject("added" + std::to_string(i), array.at(std::size_t(i) + 1));
                auto const last = array.at(199);
                for (int i = 0; i < 40; ++i)
                    array.insertObject(last, 0);
                array.removeObjectAtIndex(239);
                churn();
                EXPECT_EQ(first["copied"], Value("A-1"));
                EXPECT_EQ(first["name"], Value("renamed"));
                EXPECT_FALSE(first.contains("kind"));
                auto const fresh = expected("A", 200);
                EXPECT_EQ(first["added39"], (*fresh.array())[40]);
                EXPECT_EQ(array.at(0), (*fresh.array())[199]);
                EXPECT_EQ(array.size(), 239u);
                EXPECT_EQ(array.at(238), (*fresh.array())[198]);
            }},
        {"the tree dropped on another thread than its decoder's, the decoder reading on",
            [&] {
                auto decoder = JSONDecoder::decoder();
                auto tree = decoder->objectWithString(big);
                Value name = (*tree.array())[3].dictionary()->objectForKey("name");
                std::thread([tree = std::move(tree), &big]() mutable {
                    EXPECT_EQ(tree, JSONDecoder::decoder()->objectWithString(big));
                    tree = Value();
                }).join();
                auto again = decoder->objectWithString(big);
                std::thread([decoder = std::move(decoder)]() mutable { decoder = nullptr; }).join();
                churn();
                EXPECT_EQ(again, expected("A", 200));
                EXPECT_EQ(name, Value("A-3"));
            }},
    };
    for (auto const& [name, run] : cases) {
        SCOPED_TRACE(name);
        run();
    }
}

// While a document is decoded, its arena counts its objects and the holders of its
// texts apart from the count that other threads see, and joins the two when the
// decoding ends. Containers dropped during the decoding (the earlier value of a
// repeated key, the parts of a failed parse) and texts counted by a mutable tree must
// leave the arena to what is kept: a part taken out of the tree is read and dropped on
// another thread after the tree has gone there and other documents were decoded over
// freed memory.
TEST(JSONDecoder, ContainersDroppedWhileDecodingLeaveTheArenaToWhatIsKept) {
    auto records = [](char const* tag, char const* tail) {
        std::string text = "[";
        for (int i = 0; i < 60; ++i)
            text += (i ? "," : "") + std::string("{\"k\":[\"") + tag + std::to_string(i)
                + "\",{\"x\":1}],\"k\":{\"v\":[\"" + tag + std::to_string(i) + "\"]},\"n\":\"" + tag
                + "\"}";
        return text + tail;
    };
    // Each record's "k" is the later of its two values.
    auto expectedRecord = [](char const* tag, int i) {
        auto text = tag + std::to_string(i);
        return object({{"k", object({{"v", list({text})}})}, {"n", tag}});
    };
    struct Case {
        char const* name;
        bool mutableTree;
        bool failFirst;
    };
    Case const cases[] = {
        {"immutable, repeated keys", false, false},
        {"mutable, repeated keys", true, false},
        {"after a failed parse of the same decoder", false, true},
        {"mutable, after a failed parse", true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = JSONDecoder::decoder();
        if (c.failFirst) {
            // Its containers and texts are dropped before the parse gives up.
            EXPECT_TRUE(decoder->objectWithString(records("F", ",{\"k\":[")).isNil());
        }
        std::string const text = records("A", "]");
        ASSERT_GT(text.size(), JCArena::MinimumDocument);
        Value tree = c.mutableTree ? decoder->mutableObjectWithString(text)
                                   : decoder->objectWithString(text);
        ASSERT_TRUE(tree.isArray());
        ASSERT_EQ(tree.array()->size(), 60u);
        EXPECT_EQ(tree.array()->at(59), expectedRecord("A", 59));
        Value kept = tree.array()->at(17).dictionary()->objectForKey("k");
        Value keptText = tree.array()->at(33).dictionary()->objectForKey("n");
        std::thread([tree = std::move(tree)]() mutable { tree = Value(); }).join();
        decoder = nullptr;
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(JSONDecoder::decoder()->objectWithString(records("C", "]")).isArray());
        std::thread([&] {
            EXPECT_EQ(kept, expectedRecord("A", 17).dictionary()->objectForKey("k"));
            EXPECT_EQ(keptText, Value("A"));
            kept = Value();
            keptText = Value();
        }).join();
    }
}

// An object of an open arena dropped while a nested scope has another arena open
// counts on the outer arena's shared count, not its plain one: the outer arena lives on
// for the objects and texts made in it afterwards, and its memory goes with the last.
// Documents of the same length decoded afterwards would take its memory again, and
// write their texts over what is kept, had it gone early.
TEST(JCArena, AnObjectDroppedUnderANestedScopeLeavesTheOuterArenaOpen) {
    std::string churn = "[";
    for (int i = 0; i < 30; ++i)
        churn += (i ? ",\"" : "\"") + std::string(12, char('a' + i % 26)) + "\"";
    churn += "]";
    ASSERT_GT(churn.size(), JCArena::MinimumDocument);
    Value kept;
    Value keptText;
    {
        JCArena::Scope outer(churn.size());
        ASSERT_NE(JCArena::open(), nullptr);
        auto first = JCArrayCreate(nullptr, 0, false);
        {
            // Of another size, so that its memory does not serve the documents below.
            JCArena::Scope inner(churn.size() * 4);
            ASSERT_NE(JCArena::open(), nullptr);
            first = nullptr;
        }
        // Made in the outer arena after its only object went.
        Value text(JCArena::text("made after"));
        Value element[] = {text};
        kept = Value(base::Ref<base::Array>(JCArrayCreate(element, 1, false)));
        keptText = text;
    }
    for (int round = 0; round < 3; ++round) {
        auto other = JSONDecoder::decoder()->objectWithString(churn);
        ASSERT_TRUE(other.isArray());
        EXPECT_EQ(kept, list({"made after"}));
    }
    std::thread([&] {
        EXPECT_EQ(kept, list({"made after"}));
        kept = Value();
    }).join();
    EXPECT_EQ(keptText, Value("made after"));
}

// Texts held in an owner's memory are the arena's alone: nothing else can make the key
// that making an owner takes.
static_assert(!std::is_default_constructible_v<base::TextOwner::Key>);

// A text in a document's arena counts its holders on the arena: a lent string holds no
// count, every copy of one (through a string, a value, a key, a dictionary's copy)
// holds one, and the arena goes with the last holder once the decoding has ended, on
// whichever thread. Lent strings and values, moved and dropped, leave the count alone.
// Had a count been dropped too often, the arena would go while a holder is left, and
// the documents of its length decoded next would write their texts over that holder's;
// had one never been dropped, the leak checker reports the arena.
TEST(JCArena, TextsCountTheirHoldersOnTheArena) {
    std::string churn = "[";
    for (int i = 0; i < 30; ++i)
        churn += (i ? ",\"" : "\"") + std::string(12, char('a' + i % 26)) + "\"";
    churn += "]";
    ASSERT_GT(churn.size(), JCArena::MinimumDocument);
    using Reader = std::function<std::string()>;
    std::vector<Reader> holders;
    {
        JCArena::Scope scope(churn.size());
        ASSERT_NE(JCArena::open(), nullptr);
        auto lent = JCArena::text("arena text");
        ASSERT_TRUE(JCArena::isLent(lent));
        EXPECT_EQ(*lent, "arena text");
        EXPECT_EQ(lent->c_str()[lent->size()], '\0');
        EXPECT_EQ(lent.useCount(), 0);
        EXPECT_FALSE(JCArena::isLent(base::SharedString::make("counted")));

        struct Case {
            char const* name;
            std::function<Reader(base::SharedString const&)> hold;
        };
        Case const cases[] = {
            {"a copy",
                [](auto const& text) {
                    auto copy = std::make_shared<base::SharedString>(text);
                    EXPECT_FALSE(JCArena::isLent(*copy));
                    return [copy] { return (*copy)->str(); };
                }},
            {"an assigned copy",
                [](auto const& text) {
                    auto copy = std::make_shared<base::SharedString>();
                    *copy = text;
                    EXPECT_FALSE(JCArena::isLent(*copy));
                    return [copy] { return (*copy)->str(); };
                }},
            {"a value",
                [](auto const& text) {
                    auto value = std::make_shared<Value>(text);
                    return [value] { return value->string()->str(); };
                }},
            {"a copy of a value holding it lent",
                [](auto const& text) {
                    Value borrowed(JCArena::lend(text));
                    auto copy = std::make_shared<Value>(borrowed);
                    EXPECT_FALSE(JCArena::isLent(*copy->sharedString()));
                    EXPECT_EQ(*copy, borrowed);
                    return [copy] { return copy->string()->str(); };
                }},
            {"a key's dictionary",
                [](auto const& text) {
                    base::DictionaryKey key(text);
                    auto dictionary = base::Dictionary::create({{key, Value(1)}});
                    return [dictionary] { return dictionary->begin()->first.str().str(); };
                }},
        };
        for (auto const& [name, hold] : cases) {
            SCOPED_TRACE(name);
            holders.push_back(hold(lent));
            EXPECT_EQ(holders.back()(), "arena text");
        }
        // Lent strings and values, moved and dropped, hold nothing to give back.
        for (int round = 0; round < 3; ++round) {
            auto again = JCArena::lend(lent);
            Value value(std::move(again));
            Value moved(std::move(value));
            EXPECT_EQ(moved.sharedString()->get(), lent.get());
            EXPECT_TRUE(*moved.sharedString() == lent);
        }
    }
    // The decoding has ended: the holders alone keep the arena, the last one alone too.
    for (auto const& read : holders)
        EXPECT_EQ(read(), "arena text");
    auto last = std::move(holders.back());
    holders.clear();
    for (int round = 0; round < 3; ++round) {
        auto other = JSONDecoder::decoder()->objectWithString(churn);
        ASSERT_TRUE(other.isArray());
        EXPECT_EQ(last(), "arena text");
    }
    std::thread([last = std::move(last)]() mutable {
        EXPECT_EQ(last(), "arena text");
        last = nullptr;
    }).join();
}

TEST(JSONDecoder, DecodingTwiceGivesEqualTreesFromTheCache) {
    auto decoder = JSONDecoder::decoder();
    char const* text = "{\"name\":\"Pony\",\"items\":[\"Pony\",1,2.5]}";
    auto first = decoder->objectWithString(text);
    auto second = decoder->objectWithString(text);
    EXPECT_EQ(first, second);
    auto& a = *first.dictionary();
    auto& b = *second.dictionary();
    // One string object for equal texts, within a tree and across trees.
    EXPECT_EQ(a["name"].string(), b["name"].string());
    EXPECT_EQ(a["name"].string(), (*a["items"].array())[0].string());
}

TEST(JSONDecoder, AFailedParseLeavesTheDecoderUsable) {
    auto decoder = JSONDecoder::decoder();
    JCError error;
    EXPECT_TRUE(decoder->objectWithString("[1,{\"a\":[2,3,", &error).isNil());
    EXPECT_EQ(decoder->objectWithString("[4]"), list({4}));
    // A success leaves the caller's error untouched.
    EXPECT_EQ(error.localizedDescription, "Reached the end of the buffer.");
}

TEST(JSONDecoder, ConveniencesDecodeStringsAndData) {
    EXPECT_EQ(objectFromJSONString("[1]"), list({1}));
    base::Bytes data {'{', '}'};
    EXPECT_EQ(objectFromJSONData(data), object({}));
    EXPECT_TRUE(dynamic_cast<JCMutableArray*>(mutableObjectFromJSONString("[]").array()));
    EXPECT_TRUE(dynamic_cast<JCMutableDictionary*>(mutableObjectFromJSONData(data).dictionary()));
    JCError error;
    EXPECT_TRUE(objectFromJSONString("[1] x", 0, &error).isNil());
    EXPECT_EQ(error.atIndex, 4u);
    EXPECT_EQ(objectFromJSONString("[1] x", JCParseFlagAllowTrailingText), list({1}));
}

namespace {

// A JSON array of numbers at least size bytes long: integers, negatives and reals in
// turn, as a server's table of figures holds them. Gives the count too.
std::string numberArray(std::size_t size, std::size_t& count) {
    std::mt19937 random(5);
    std::string text = "[";
    count = 0;
    while (text.size() < size) {
        if (count)
            text += ",";
        switch (count % 4) {
        case 0:
            text += std::to_string(random());
            break;
        case 1:
            text += std::to_string(-int(random() % 100000));
            break;
        case 2:
            text += std::to_string(random() % 1000) + "." + std::to_string(random() % 1000);
            break;
        default:
            text += std::to_string(random() % 100) + ".25e-3";
        }
        ++count;
    }
    text += "]";
    return text;
}

}

// A decoded tree and the work of decoding it stay within eight times the text: a 16 MB
// array of numbers is decoded whole, its elements checked, at a peak of under 128 MB.
TEST(JSONDecoder, ALargeArrayDecodesWithinEightTimesItsText) {
    std::size_t count = 0;
    auto const text = numberArray(std::size_t(16) << 20, count);
    auto check = [&] {
        auto tree = JSONDecoder::decoder()->objectWithString(text);
        auto array = tree.array();
        return array && array->size() == count && array->at(0).isNumber()
            && array->at(1).longLongValue() < 0 && array->at(count - 1).isNumber();
    };
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's red zones and quarantine would be counted as the decoder's.
    EXPECT_TRUE(check());
    GTEST_SKIP() << "memory is not measured under the address sanitizer";
#else
    auto growth = test::peakMemoryGrowth(check);
    ASSERT_TRUE(growth) << "the array was not decoded whole";
    RecordProperty("peak_megabytes", int(*growth >> 20));
    EXPECT_LE(*growth, 8 * text.size())
        << *growth / 1024 / 1024 << " MB for " << text.size() / 1024 / 1024 << " MB of text";
#endif
}

// A list of records that repeat their keys (a name, numbers, booleans, a short array, a
// nested object and a null each), as a server's listing holds them: the tree held on
// the heap stays within eight times the text. The heap is read with the trees of a few
// decodings alive, one decoding made before so that the decoder's thread-wide spares
// count neither way.
TEST(JSONDecoder, ATreeOfRecordsHoldsAtMostEightTimesItsText) {
    std::string text = "[";
    std::size_t count = 0;
    while (text.size() < (std::size_t(1) << 20)) {
        auto n = std::to_string(count);
        if (count)
            text += ",";
        text += "{\"id\":" + n + ",\"name\":\"customer " + n + "\",\"level\":"
            + std::to_string(count % 50) + ",\"score\":" + n + ".5" + ",\"active\":"
            + (count % 3 ? "true" : "false") + ",\"style\":\"" + (count % 2 ? "curly" : "straight")
            + "\",\"tags\":[\"regular\",\"vip\"],\"seat\":{\"x\":" + std::to_string(count % 13)
            + ",\"y\":" + std::to_string(count % 7) + "},\"note\":null}";
        ++count;
    }
    text += "]";
    auto decode = [&] {
        auto tree = JSONDecoder::decoder()->objectWithString(text);
        EXPECT_TRUE(tree.isArray() && tree.array()->size() == count);
        return tree;
    };
#if defined(__SANITIZE_ADDRESS__)
    decode();
    GTEST_SKIP() << "memory is not measured under the address sanitizer";
#else
    auto heapInUse = [] {
        auto info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    decode();
    std::vector<Value> trees;
    std::size_t const before = heapInUse();
    for (int i = 0; i < 4; ++i)
        trees.push_back(decode());
    std::size_t const perTree = (heapInUse() - before) / trees.size();
    RecordProperty("tree_x_text_percent", int(perTree * 100 / text.size()));
    EXPECT_LE(perTree, 8 * text.size()) << perTree << " bytes for " << text.size();
    auto const& last = *(*trees.back().array())[count - 1].dictionary();
    EXPECT_EQ(last["name"], Value("customer " + std::to_string(count - 1)));
    EXPECT_EQ(last["seat"].dictionary()->objectForKey("y"), Value(int((count - 1) % 7)));
#endif
}

// Arrays longer than the decoder's working slots hold at once keep every element in
// order, at the exact capacity, in their mutable form too; a long array that fails
// halfway gives the error and nothing else.
TEST(JSONDecoder, LongArraysKeepEveryElementInOrder) {
    for (std::size_t count : {16383, 16384, 16385, 32768, 50001}) {
        for (bool mutableResult : {false, true}) {
            std::string text = "[";
            for (std::size_t i = 0; i < count; ++i) {
                if (i)
                    text += ",";
                text += i % 3 == 0 ? std::to_string(i)
                    : i % 3 == 1   ? "\"s" + std::to_string(i) + "\""
                                   : "[" + std::to_string(i) + "]";
            }
            text += "]";
            auto decoder = JSONDecoder::decoder();
            auto tree = mutableResult ? decoder->mutableObjectWithString(text)
                                      : decoder->objectWithString(text);
            auto array = dynamic_cast<JCArray*>(tree.array());
            ASSERT_TRUE(array) << count;
            EXPECT_STREQ(array->className(), mutableResult ? "JCMutableArray" : "JCArray");
            ASSERT_EQ(array->count(), count);
            EXPECT_EQ(array->capacity(), count);
            for (std::size_t i = 0; i < count; ++i) {
                auto const& element = array->objectAtIndex(i);
                bool same = i % 3 == 0 ? element == Value(i)
                    : i % 3 == 1       ? element == Value("s" + std::to_string(i))
                                       : element.isArray() && element.array()->at(0) == Value(i);
                if (!same) {
                    ADD_FAILURE() << "element " << i << " of " << count;
                    break;
                }
            }
        }
    }
    std::string broken = "[";
    for (int i = 0; i < 40000; ++i)
        broken += "\"x" + std::to_string(i) + "\",";
    broken += "}";
    // The same error, at the same place after the '}', as a short array gives.
    JCError shortError;
    EXPECT_TRUE(decode("[\"x\",}", 0, &shortError).isNil());
    EXPECT_EQ(shortError.atIndex, 6u);
    JCError error;
    EXPECT_TRUE(decode(broken, 0, &error).isNil());
    EXPECT_EQ(error.localizedDescription, shortError.localizedDescription);
    EXPECT_EQ(error.atIndex, broken.size());
}
