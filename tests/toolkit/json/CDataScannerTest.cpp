/*
 * Drives the byte scanner through short literal texts and checks whether a scan succeeded, what it
 * handed back and where the scanner stands afterwards. A successful scan moves past what it read,
 * and a refused one is expected to leave the location alone so that another can be tried from the
 * same byte. Several tests chain scans on one scanner, so a step depends on where the one before
 * it stopped. Broken comments and an out-of-range location raise instead of returning false.
 */
#include <toolkit/json/CDataScanner.hpp>

#include <base/Exception.hpp>

#include "ValuePrinter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using base::Value;
using toolkit::json::CDataScanner;

namespace {

base::Ref<CDataScanner> scannerOf(std::string_view text) {
    return CDataScanner::scannerWithData(base::Bytes(text.begin(), text.end()));
}

}

TEST(CDataScanner, ScansNumbersByTheirText) {
    struct Case {
        char const* text;
        Value number;
        std::size_t location;
    };
    // The location is the count of bytes consumed, which can differ from what the value suggests.
    // "012" is octal, 1 * 8 + 2 = 10, while "0x1F" stops before the x with 0. "1+2" gives 1 yet
    // moves past all three bytes. Integers beyond 64 bits clamp: twenty nines become the unsigned
    // maximum, and their negative form the signed minimum.
    Case const cases[] = {
        {"12.50,", Value(base::Decimal::fromString("12.5")), 5},
        {"-7]", Value(-7), 2},
        {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max()), 20},
        {"012", Value(std::uint64_t(10)), 3},
        {"42 ", Value(std::uint64_t(42)), 2},
        {"-99999999999999999999", Value(std::numeric_limits<std::int64_t>::min()), 21},
        {"0", Value(std::uint64_t(0)), 1},
        {"9999999999999999999,", Value(std::uint64_t(9999999999999999999u)), 19},
        {"99999999999999999999", Value(std::numeric_limits<std::uint64_t>::max()), 20},
        {"0x1F", Value(std::uint64_t(0)), 1},
        {"1+2", Value(std::uint64_t(1)), 3},
    };
    for (auto const& c : cases) {
        auto scanner = scannerOf(c.text);
        Value number;
        ASSERT_TRUE(scanner->scanNumber(&number)) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        // The kind matters apart from the amount: -7 must be signed, 42 unsigned and 12.50 a
        // decimal.
        EXPECT_EQ(number.kind(), c.number.kind()) << c.text;
        EXPECT_EQ(scanner->scanLocation(), c.location) << c.text;
    }
    auto scanner = scannerOf("x1");
    EXPECT_FALSE(scanner->scanNumber());
    EXPECT_EQ(scanner->scanLocation(), 0u);
    base::Decimal decimal;
    EXPECT_TRUE(scannerOf("0.25x")->scanDecimalNumber(&decimal));
    EXPECT_EQ(decimal.stringValue(), "0.25");
}

// A number with an exponent is read whole: its mantissa alone would be a wrong value.
TEST(CDataScanner, ReadsExponentsOrRefusesTheNumber) {
    struct Case {
        char const* text;
        char const* decimal; // nullptr: refused, and the scanner does not move
        std::size_t location;
    };
    // An exponent shifts the decimal point, so 2.5e-3 is 0.0025 and reading stops at the brace,
    // location 6. Too small a result becomes 0 (1e-999), but too large a one is refused (1e999). A
    // further e, point or sign after the exponent refuses the whole text: 1e5- does not fall back
    // to 100000.
    Case const cases[] = {
        {"1e5", "100000", 3},
        {"-2E3]", "-2000", 4},
        {"1E22", "10000000000000000000000", 4},
        {"1e+2,", "100", 4},
        {"+3e1", "30", 4},
        {"2.5e-3}", "0.0025", 6},
        {"-1.25E+2", "-125", 8},
        {"0e0", "0", 3},
        {"5.e1", "50", 4},
        {".5e1", "5", 4},
        {"1e-999", "0", 6},
        {"1e", nullptr, 0},
        {"1e+", nullptr, 0},
        {"e5", nullptr, 0},
        {"-e5", nullptr, 0},
        {".e1", nullptr, 0},
        {"1e5e3", nullptr, 0},
        {"1e5.5", nullptr, 0},
        {"1e5-", nullptr, 0},
        {"1.2.3e4", nullptr, 0},
        {"1-2e3", nullptr, 0},
        {"1e999", nullptr, 0},
    };
    for (auto const& c : cases) {
        auto scanner = scannerOf(c.text);
        Value number;
        bool scanned = scanner->scanNumber(&number);
        EXPECT_EQ(scanned, c.decimal != nullptr) << c.text;
        EXPECT_EQ(scanner->scanLocation(), c.location) << c.text;
        // A refused case has a null expected text, which must not reach the string comparison
        // below.
        if (!c.decimal || !scanned)
            continue;
        ASSERT_TRUE(number.isDecimal()) << c.text;
        EXPECT_EQ(number.decimal()->stringValue(), c.decimal) << c.text;
    }
}

TEST(CDataScanner, ScansBytesTextsAndRuns) {
    auto scanner = scannerOf("ab  cd*/ef");
    EXPECT_EQ(scanner->currentCharacter(), std::uint8_t('a'));
    EXPECT_FALSE(scanner->scanCharacter(std::uint8_t('b')));
    EXPECT_TRUE(scanner->scanCharacter(std::uint8_t('a')));
    EXPECT_EQ(scanner->scanCharacter(), std::uint8_t('b'));
    scanner->skipWhitespace();
    std::string text;
    // The c matches but the x does not; the scanner must still stand on the c at 4 for the next
    // scans to work.
    EXPECT_FALSE(scanner->scanString("cx", &text));
    // A target found at once counts as success with empty text, unlike scanUpToCharactersFromSet
    // below, which returns false when its run is empty.
    EXPECT_TRUE(scanner->scanUpToString("cd", &text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(scanner->scanUpToString("*/", &text));
    EXPECT_EQ(text, "cd");
    EXPECT_FALSE(scanner->scanUpToString("zz", &text));
    EXPECT_TRUE(scanner->scanUTF8String("*/", &text));
    EXPECT_EQ(text, "*/");
    EXPECT_TRUE(scanner->scanCharactersFromSet([](char32_t c) { return c == 'e'; }, &text));
    EXPECT_EQ(text, "e");
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet([](char32_t c) { return c == 'f'; }));
    EXPECT_EQ(scanner->remainingString(), "f");
    base::Bytes bytes;
    EXPECT_FALSE(scanner->scanDataOfLength(2, &bytes));
    EXPECT_TRUE(scanner->scanDataOfLength(1, &bytes));
    EXPECT_EQ(bytes, base::Bytes {'f'});
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->currentCharacter(), std::nullopt);
    EXPECT_EQ(scanner->scanCharacter(), std::nullopt);
    EXPECT_FALSE(scanner->scanCharacter(std::uint8_t(0)));
    EXPECT_THROW(scanner->setScanLocation(11), base::Exception);
    scanner->setScanLocation(2);
    EXPECT_EQ(scanner->bytesRemaining(), 8u);
    // Byte values are character codes: 0x85 tests as U+0085.
    auto latin = scannerOf("\x85x");
    EXPECT_TRUE(latin->scanCharactersFromSet([](char32_t c) { return c == 0x85; }));
    EXPECT_EQ(latin->remainingData(), base::Bytes {'x'});
    EXPECT_EQ(scannerOf("\xFF")->remainingString(), std::nullopt);
}

TEST(CDataScanner, ScansCommentsAndRaisesOnBrokenOnes) {
    auto scanner = scannerOf("/* a */x");
    std::string text;
    EXPECT_TRUE(scanner->scanCStyleComment(&text));
    EXPECT_EQ(text, " a ");
    EXPECT_EQ(scanner->currentCharacter(), std::uint8_t('x'));
    EXPECT_FALSE(scanner->scanCStyleComment(&text));

    struct Case {
        char const* text;
        char const* reason;
    };
    Case const broken[] = {
        {"/* a /* b */", "C style comments should not be nested."},
        {"/* open", "Started to scan a C style comment but it wasn't terminated."},
    };
    for (auto const& c : broken) {
        try {
            scannerOf(c.text)->scanCStyleComment();
            ADD_FAILURE() << c.text;
        } catch (base::Exception const& e) {
            EXPECT_EQ(e.name(), base::GenericException);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }

    // The line ending, here two bytes, is consumed but left out of the text.
    scanner = scannerOf("// x\r\ny");
    EXPECT_TRUE(scanner->scanCPlusPlusStyleComment(&text));
    EXPECT_EQ(text, " x");
    EXPECT_EQ(scanner->currentCharacter(), std::uint8_t('y'));
    scanner = scannerOf("//end");
    EXPECT_TRUE(scanner->scanCPlusPlusStyleComment(&text));
    EXPECT_EQ(text, "end");
    EXPECT_TRUE(scanner->isAtEnd());
}

TEST(CDataScanner, ReportsItsPosition) {
    auto scanner = scannerOf("ab\ncd");
    scanner->setScanLocation(4);
    EXPECT_EQ(scanner->lineOfScanLocation(), 1u);
    auto info = scanner->userInfoForScanLocation();
    EXPECT_EQ(info->objectForKey("line"), Value(1));
    EXPECT_EQ(info->objectForKey("character"), Value(1));
    EXPECT_EQ(info->objectForKey("location"), Value(4));
    EXPECT_EQ(info->objectForKey("snippet"), Value("ab\nc!HERE>!d"));

    scanner = scannerOf("0123456789012345678901234567890123456789ABC");
    // The snippet shows up to 20 bytes on each side: 1 to 20 before the mark and 21 to 40, ending
    // in A, after it.
    scanner->setScanLocation(21);
    info = scanner->userInfoForScanLocation();
    EXPECT_EQ(info->objectForKey("character"), Value(21));
    EXPECT_EQ(
        info->objectForKey("snippet"), Value("12345678901234567890!HERE>!1234567890123456789A"));
    scanner = scannerOf("\r\n\xC3\xA9");
    scanner->setScanLocation(3);
    info = scanner->userInfoForScanLocation();
    EXPECT_EQ(info->objectForKey("line"), Value(2));
    EXPECT_EQ(info->objectForKey("snippet"), Value("(null)!HERE>!(null)"));
}
