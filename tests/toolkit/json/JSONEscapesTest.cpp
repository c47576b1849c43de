/*
 * Pins the escape rules in both directions: quoting a string, writing one UTF-16 unit, and reading
 * the letter after a backslash. The writing calls append to a string owned by the caller, who also
 * picks the case of the hex digits and whether a solidus is escaped.
 */
#include <toolkit/json/JSONEscapes.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using foundation::HexCase;
using toolkit::json::JSONEscapes;
using toolkit::json::SolidusEscape;

TEST(JSONEscapes, QuotesTextWithTheWritersDigitsAndSolidus) {
    struct Case {
        std::string text;
        HexCase digits;
        SolidusEscape solidus;
        std::string quoted;
    };
    // The explicit length of 2 keeps the trailing zero byte, which a plain literal would lose.
    Case const cases[] = {
        {"", HexCase::Lower, SolidusEscape::Kept, "\"\""},
        {"plain text", HexCase::Lower, SolidusEscape::Kept, "\"plain text\""},
        {"a\"b\\c", HexCase::Lower, SolidusEscape::Kept, "\"a\\\"b\\\\c\""},
        {"\b\f\n\r\t", HexCase::Lower, SolidusEscape::Kept, "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x1f\x00", 2), HexCase::Lower, SolidusEscape::Kept, "\"\\u001f\\u0000\""},
        {"\x1f", HexCase::Upper, SolidusEscape::Kept, "\"\\u001F\""},
        {"</a>", HexCase::Lower, SolidusEscape::Kept, "\"</a>\""},
        {"</a>", HexCase::Upper, SolidusEscape::Escaped, "\"<\\/a>\""},
        // Bytes from 0x80 up are written as they are.
        {"\xc3\xa9\x7f", HexCase::Lower, SolidusEscape::Kept, "\"\xc3\xa9\x7f\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.quoted);
        // Starting from "x" shows that quoting appends and does not replace what is already there.
        std::string out = "x";
        JSONEscapes::appendQuotedString(out, c.text, c.digits, c.solidus);
        EXPECT_EQ(out, "x" + c.quoted);
    }
}

TEST(JSONEscapes, WritesAUnitAsFourDigits) {
    std::string out;
    JSONEscapes::appendUnicodeEscape(out, 0xD83D, HexCase::Lower);
    // Short units are padded to four digits, and the case applies to the digits alone: 0xAB gives
    // 00AB after a lower-case u.
    JSONEscapes::appendUnicodeEscape(out, 0x00aB, HexCase::Upper);
    EXPECT_EQ(out, "\\ud83d\\u00AB");
}

TEST(JSONEscapes, ReadsTheOneLetterEscapesOnly) {
    struct Case {
        char letter;
        std::optional<char> character;
    };
    // The letter u has no single character to return, as its meaning lies in the digits after it.
    // Matching is case-sensitive, so N is unknown although n is a newline.
    Case const cases[] = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'}, {'f', '\f'},
        {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'u', std::nullopt}, {'a', std::nullopt},
        {'N', std::nullopt}, {'\0', std::nullopt}, {'\'', std::nullopt}};
    for (auto const& c : cases)
        EXPECT_EQ(JSONEscapes::unescapedCharacter(c.letter), c.character) << int(c.letter);
}
