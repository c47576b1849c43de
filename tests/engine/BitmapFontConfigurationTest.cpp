/*
 * Runs a parser for the text form of bitmap font descriptions, both on strings and through a file
 * cache. Many tests change one field of a valid sample, or append a line to it, and parse the
 * result with a shared helper, so a failure points at that one change. A refused font comes back
 * as a null reference along with a log line, so the refusal tests open a log capture before they
 * parse. The cache outlives a single call, which is why the tests that use it purge or reset it
 * themselves.
 */
#include <base/SharedInstance.hpp>
#include <engine/BitmapFontConfiguration.hpp>

#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <fstream>

using engine::BitmapFontConfiguration;
using engine::Rect;

namespace {

// Character and kerning lines mix single spaces with runs of spaces, so both kinds of gap are
// covered. Other tests search this text for pieces such as pages=1 or xadvance=17 page=0 chnl=0
// and edit the first match, so those pieces must stay present and unique.
constexpr char sample[] = R"(info face="Test" size=32 bold=0 italic=0 charset="" unicode=0
common lineHeight=32 base=26 scaleW=256 scaleH=128 pages=1 packed=0
page id=0 file="sheet.png"
chars count=3
char id=65   x=10    y=20    width=18    height=20    xoffset=1     yoffset=4    xadvance=18    page=0  chnl=0
char id=66 x=30 y=20 width=16 height=22 xoffset=-2 yoffset=3 xadvance=17 page=0 chnl=0
char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=0
kernings count=2
kerning first=65 second=66 amount=-2
kerning first=66  second=65  amount=1
)";

base::Ref<BitmapFontConfiguration> parse(std::string const& text) {
    return BitmapFontConfiguration::configurationWithText(text, "test.fnt");
}

// The sample ends with a line break, so the added text forms a line of its own and is read after
// everything else.
std::string withLine(std::string const& line) {
    return std::string(sample) + line + "\n";
}

}

TEST(BitmapFontConfiguration, ParsesCharactersLineHeightAndKerning) {
    auto font = parse(sample);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->commonHeight(), 32u);
    auto const& a = font->definition('A');
    EXPECT_EQ(a.charID, 'A');
    EXPECT_EQ(a.rect, (Rect {{10, 20}, {18, 20}}));
    EXPECT_EQ(a.xOffset, 1);
    EXPECT_EQ(a.yOffset, 4);
    EXPECT_EQ(a.xAdvance, 18);
    EXPECT_EQ(font->definition('B').xOffset, -2);
    EXPECT_EQ(font->definition(' ').xAdvance, 8);
    EXPECT_EQ(font->definition('C').xAdvance, 0) << "undefined entries stay zero";
    EXPECT_TRUE(font->hasKerningDictionary());
    EXPECT_EQ(font->kerningAmount('A', 'B'), -2);
    EXPECT_EQ(font->kerningAmount('B', 'A'), 1);
    // A pair that is not in the table yields 0, here with the largest 16-bit code as its first
    // half.
    EXPECT_EQ(font->kerningAmount(65535, 'A'), 0);
}

TEST(BitmapFontConfiguration, RefusesTheOtherFormsOfTheFormatWithALogLine) {
    struct Case {
        char const* what;
        std::string text;
        char const* logged;
    };
    // The binary case passes its length of 9 because its header holds zero bytes. Built from the
    // literal alone, the string would stop at the first of them, after six bytes.
    Case const cases[] = {
        {"XML",
            "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"Test\" size=\"32\"/>\n"
            "  <common lineHeight=\"32\" base=\"26\" pages=\"1\"/>\n</font>\n",
            "an XML bitmap font"},
        {"XML after a byte-order mark and blanks", "\xEF\xBB\xBF\n  <font></font>",
            "an XML bitmap font"},
        {"JSON", "{\"info\": {\"face\": \"Test\"}, \"common\": {\"lineHeight\": 32}}",
            "a JSON bitmap font"},
        {"binary", std::string("BMF\x03\x01\x0e\x00\x00\x00", 9), "a binary bitmap font"},
    };
    for (auto const& c : cases) {
        // A new capture for each case keeps the message of an earlier one from satisfying the
        // check.
        test::LogCapture log;
        EXPECT_FALSE(parse(c.text)) << c.what;
        EXPECT_TRUE(log.contains(
            std::string("test.fnt is refused: ") + c.logged + "; only the text form is read"))
            << c.what;
    }
    test::LogCapture log;
    EXPECT_TRUE(parse("\xEF\xBB\xBF" + std::string(sample)))
        << "a text font after a byte-order mark";
}

TEST(BitmapFontConfiguration, ReadsFilesWithWindowsLineEnds) {
    std::string text;
    for (char c : std::string(sample)) {
        // Puts a carriage return before each line feed. The last value of a line, such as
        // amount=-2, is then followed by that extra character and must still read as -2.
        if (c == '\n')
            text += '\r';
        text += c;
    }
    auto font = parse(text);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kerningAmount('A', 'B'), -2);
}

TEST(BitmapFontConfiguration, KerningCountMinusOneMeansNoTable) {
    std::string text = sample;
    // 16 is the length of the replaced text. The two kerning lines stay in place, so the amount of
    // 0 below shows that they have no effect once the count is -1.
    text.replace(text.find("kernings count=2"), 16, "kernings count=-1");
    auto font = parse(text);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->hasKerningDictionary());
    EXPECT_EQ(font->kerningAmount('A', 'B'), 0);
}

TEST(BitmapFontConfiguration, CharacterCodesBeyondTheTableArePassedOver) {
    test::LogCapture log;
    auto font = parse(
        withLine(
            "char id=321 x=99 y=99 width=5 height=5 xoffset=0 yoffset=0 xadvance=99 page=0 chnl=0")
        + "char id=-1 x=99 y=99 width=5 height=5 xoffset=0 yoffset=0 xadvance=99\n");
    ASSERT_TRUE(font);
    // 321 is 65 in its low byte: 'A' must keep its own definition.
    EXPECT_EQ(font->definition('A').xAdvance, 18);
    // Cut to eight bits, -1 would be 255, so this entry shows that the negative code was not
    // stored there.
    EXPECT_EQ(font->definition(255).xAdvance, 0);
    // One line for each rejected code, 321 and -1; the font itself is still accepted.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(BitmapFontConfiguration, RefusesDamagedFiles) {
    struct Case {
        char const* name;
        std::string text;
        char const* why;
    };
    std::string text = sample;
    // Works on a copy, so each case damages an otherwise whole sample. The searched text has to
    // occur in it: find would otherwise return npos, and replace would throw std::out_of_range.
    auto replaced = [&](std::string const& from, std::string const& to) {
        std::string copy = text;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    for (auto const& c : {
             // The cut cases end a line on a key without a value (scaleH, xadvance, second), so a
             // missing field must refuse the font, not count as zero. The second kerning count is
             // an error because the sample has already given one.
             Case {"sheet too wide", replaced("scaleW=256", "scaleW=2048"), "1024x1024"},
             Case {"two pages", replaced("pages=1", "pages=2"), "only supports 1 page"},
             Case {"cut common line", replaced("scaleH=128 pages=1 packed=0", "scaleH"),
                 "common line"},
             Case {"cut char line", replaced("xadvance=17 page=0 chnl=0", "xadvance"), "char line"},
             Case {"second kerning count", withLine("kernings count=5"),
                 "dictionary already initialized"},
             Case {"cut kerning", withLine("kerning first=1 second"), "kerning line"},
         }) {
        test::LogCapture log;
        EXPECT_FALSE(parse(c.text)) << c.name;
        EXPECT_TRUE(log.contains(c.why)) << c.name;
    }
}

TEST(BitmapFontConfiguration, ReadsNumbersAsThePlatformDoes) {
    // Blanks and a plus sign are skipped and reading stops at the first character that does not
    // fit: "  +40junk" gives 40 and "abc" gives 0. The text also has no info, page or chars line,
    // and its char line stops after xadvance, yet it is accepted.
    auto font = parse(
        "common lineHeight=  +40junk base=1 scaleW=1 scaleH=1 pages=1\n"
        "char id=66 x=99999999999 y=abc width=3 height=4 xoffset=-7 yoffset=0 xadvance=5\n");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->commonHeight(), 40u);
    // Too large a number is held at the 32-bit maximum and does not wrap. A float cannot hold
    // 2147483647, so both sides round to 2147483648 and the exact comparison works.
    EXPECT_EQ(font->definition('B').rect.origin.x, 2147483647.0f);
    EXPECT_EQ(font->definition('B').rect.origin.y, 0);
    EXPECT_EQ(font->definition('B').xOffset, -7);
}

TEST(BitmapFontConfiguration, NamesItsSheetFromThePageLine) {
    EXPECT_EQ(BitmapFontConfiguration::sheetNameFromText(sample, "test.fnt"), "sheet.png");
    // The lines in turn have a page id other than 0, a name without quotes, a path with parent
    // steps, an absolute path, an empty name and no name. Each gives no name and exactly one log
    // line.
    for (auto const& line : {"page id=1 file=\"sheet.png\"", "page id=0 file=sheet.png",
             "page id=0 file=\"../../secret.png\"", "page id=0 file=\"/etc/passwd\"",
             "page id=0 file=\"\"", "page id=0"}) {
        test::LogCapture log;
        EXPECT_EQ(BitmapFontConfiguration::sheetNameFromText(
                      std::string("info face=\"x\"\n") + line + "\n", "test.fnt"),
            std::nullopt)
            << line;
        EXPECT_EQ(log.lines().size(), 1u) << line;
    }
    EXPECT_EQ(BitmapFontConfiguration::sheetNameFromText("info\n", "test.fnt"), std::nullopt);
}

TEST(BitmapFontConfiguration, CacheParsesEachFileOnceAndKeepsNoRefusals) {
    test::TempDir dir;
    auto good = (dir / "good.fnt").string();
    auto bad = (dir / "bad.fnt").string();
    // The stream is a temporary that dies at the end of the statement, so the file is flushed and
    // closed before the cache opens it.
    std::ofstream(good) << sample;
    std::ofstream(bad) << "common lineHeight=1 base=1 scaleW=1 scaleH=1 pages=7\n";
    engine::purgeCachedFontConfigurations();
    auto first = engine::CachedFontConfiguration(good);
    ASSERT_TRUE(first);
    EXPECT_EQ(engine::CachedFontConfiguration(good), first);
    test::LogCapture log;
    EXPECT_FALSE(engine::CachedFontConfiguration(bad));
    EXPECT_FALSE(engine::CachedFontConfiguration(bad));
    // Two calls leave two log lines, so a refusal is worked out again each time and not
    // remembered.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_FALSE(engine::CachedFontConfiguration((dir / "missing.fnt").string()));
    engine::purgeCachedFontConfigurations();
}

TEST(BitmapFontConfiguration, ResetBetweenTestsForgetsTheCache) {
    test::TempDir dir;
    auto path = (dir / "font.fnt").string();
    std::ofstream(path) << sample;
    auto first = engine::CachedFontConfiguration(path);
    ASSERT_TRUE(first);
    // Drops the cached font along with the shared instances, so the next call has to read the file
    // again.
    base::resetSharedInstances();
    auto again = engine::CachedFontConfiguration(path);
    ASSERT_TRUE(again);
    // Both fonts come from the same file, so the references are compared by identity, not by
    // content. The first is still held here, which keeps its address from being reused for the
    // second.
    EXPECT_NE(again, first);
    EXPECT_EQ(engine::CachedFontConfiguration(path), again);
}
