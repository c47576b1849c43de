/*
 * Checks how FontFace turns font bytes into a face and what that face then reports: design
 * metrics, names, character mapping, advances, raw tables and a cairo face. The bytes come either
 * from a generated test font, whose spec also supplies expected values, or from the Liberation
 * Sans file installed on the machine. Refused input gives an empty reference, so a face is
 * asserted before it is used. The last test relies on state shared between faces: equal bytes lead
 * to one loaded font, while each face keeps the origin it was created with.
 */
#include <graphics/FontFace.hpp>

#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>
#include <support/TestFont.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using graphics::FontFace;

namespace {

// Passes the generated bytes straight to createWithData, so no file is involved. A default spec
// gives the plain font that other specs are compared with.
base::Ref<FontFace> faceOf(test::TestFontSpec const& spec) {
    return FontFace::createWithData(test::buildTestFont(spec), "test font");
}

// The tests that use this path need the font installed at exactly this place.
constexpr char liberationSans[]
    = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

}

// The expected values are those of a default spec. The descent is negative because it is measured
// upwards from the baseline, and 98 glyphs means ids 0 to 97.
TEST(FontFace, ReadsTheDesignMetricsAndNames) {
    auto face = faceOf({});
    ASSERT_TRUE(face);
    EXPECT_EQ(face->unitsPerEm(), 1000);
    EXPECT_EQ(face->ascent(), 800);
    EXPECT_EQ(face->descent(), -200);
    EXPECT_EQ(face->lineGap(), 0);
    EXPECT_EQ(face->capHeight(), 700);
    EXPECT_EQ(face->xHeight(), 500);
    EXPECT_EQ(face->numberOfGlyphs(), 98);
    EXPECT_EQ(face->familyName(), "Test Box");
    EXPECT_EQ(face->postScriptName(), "TestBox-Regular");
}

// With the OS/2 table the two heights are 700 and 500. Without it both must come from drawn
// glyphs, and here both equal the spec's inkTop.
TEST(FontFace, TakesCapAndXHeightFromTheOutlinesWithoutAnOS2Table) {
    test::TestFontSpec spec;
    spec.omitTables = {"OS/2"};
    auto face = faceOf(spec);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->capHeight(), spec.inkTop);
    EXPECT_EQ(face->xHeight(), spec.inkTop);
}

TEST(FontFace, MapsCharactersThroughItsUnicodeMap) {
    test::TestFontSpec spec;
    auto face = faceOf(spec);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->glyphForCharacter(U'A'), spec.glyphFor(U'A'));
    // A character without a glyph maps to 0, the id fonts reserve for the missing glyph.
    EXPECT_EQ(face->glyphForCharacter(U'\u00E9'), 0);
    // A basic-plane map has no character outside the plane; a format 12 map has.
    EXPECT_EQ(face->glyphForCharacter(U'\U0001F600'), 0);
    // Replaces the character map with one of platform 3, encoding 10, format 12, then loads a new
    // face because the first was built from the old bytes.
    spec.cmaps = {{3, 10, 12}};
    face = faceOf(spec);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->glyphForCharacter(U'\U0001F600'), spec.glyphFor(U'\U0001F600'));
}

TEST(FontFace, GivesAdvancesInFontUnitsAndZeroForGlyphsItLacks) {
    auto face = faceOf({});
    ASSERT_TRUE(face);
    // Glyph 97 is the last of the 98, so 98 lies just past the end and 5000 far beyond it.
    std::vector<graphics::GlyphId> glyphs {1, 34, 97, 98, 5000};
    // The array starts at -1 so that the zeros expected for absent glyphs must really have been
    // written.
    std::vector<int> advances(glyphs.size(), -1);
    face->glyphAdvances(glyphs, advances);
    EXPECT_EQ(advances, (std::vector<int> {500, 500, 500, 0, 0}));
}

TEST(FontFace, CopiesItsRawTables) {
    test::TestFontSpec spec;
    auto face = faceOf(spec);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->copyTable(FontFace::tag('c', 'm', 'a', 'p')), test::buildCmapTable(spec));
    EXPECT_EQ(face->copyTable(FontFace::tag('n', 'a', 'm', 'e')), test::buildNameTable(spec));
    // A table the font lacks gives no value at all.
    EXPECT_FALSE(face->copyTable(FontFace::tag('k', 'e', 'r', 'n')));
}

TEST(FontFace, RefusesWhatIsNoFontWithALoggedLine) {
    test::TempDir dir;
    auto font = test::buildTestFont({});
    std::vector<std::uint8_t> half(font.begin(), font.begin() + std::ptrdiff_t(font.size() / 2));
    // Twelve bytes hold the font header without one entry of the table directory it announces.
    std::vector<std::uint8_t> header(font.begin(), font.begin() + 12);
    std::vector<std::uint8_t> garbage(4096, 0x5A);
    for (auto const& bytes : {std::vector<std::uint8_t> {}, header, half, garbage}) {
        // A new capture for each input, so that a line logged for an earlier one cannot satisfy
        // the check.
        test::LogCapture log;
        EXPECT_FALSE(FontFace::createWithData(bytes, "damaged")) << bytes.size();
        EXPECT_TRUE(log.contains("damaged")) << bytes.size();
    }
    test::LogCapture log;
    EXPECT_FALSE(FontFace::createWithFile(dir / "missing.ttf"));
    // A directory exists but cannot be read as a font; like the missing file it must add one line
    // to the log.
    EXPECT_FALSE(FontFace::createWithFile(dir.path()));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(FontFace, RefusesATruncatedCopyOfARealFont) {
    std::ifstream in(liberationSans, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A missing file would read as no bytes and be refused for the wrong reason, so the size is
    // checked first.
    ASSERT_GT(bytes.size(), 1000u);
    // The table directory at the front survives this cut, while tables it points to now lie past
    // the end.
    bytes.resize(bytes.size() / 3);
    test::LogCapture log;
    EXPECT_FALSE(FontFace::createWithData(bytes, "truncated"));
}

TEST(FontFace, LoadsAnInstalledFont) {
    auto face = FontFace::createWithFile(liberationSans);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->familyName(), "Liberation Sans");
    EXPECT_EQ(face->unitsPerEm(), 2048);
    EXPECT_GT(face->capHeight(), face->xHeight());
    EXPECT_GT(face->xHeight(), 0);
    EXPECT_NE(face->glyphForCharacter(U'A'), 0);
    EXPECT_TRUE(face->cairoFace());
}

TEST(FontFace, RefusesATableDirectoryThatPointsOutsideTheFile) {
    // The header takes 12 bytes and a directory entry holds tag, checksum, offset and length, four
    // bytes each, so the first length is at 12 + 12 = 24. It becomes 0x7F7F7F7F, far more than the
    // file holds.
    auto bytes = test::buildTestFont({});
    // The length of the first table in the directory.
    for (std::size_t i = 24; i < 28; ++i)
        bytes[i] = 0x7F;
    test::LogCapture log;
    EXPECT_FALSE(FontFace::createWithData(bytes, "forged"));
    EXPECT_TRUE(log.contains("forged is damaged"));
}

TEST(FontFace, FacesOfTheSameBytesShareOneLoadedFontAndKeepTheirOrigins) {
    // The bundle's copy of a system font under another name, as the game's Helvetica is.
    test::TempDir dir;
    std::filesystem::copy_file(liberationSans, dir / "Helvetica.ttf");
    auto system = FontFace::createWithFile(liberationSans);
    auto copy = FontFace::createWithFile(dir / "Helvetica.ttf");
    ASSERT_TRUE(system && copy);
    // Two separate face objects, although the cairo face compared below is one and the same.
    EXPECT_NE(system, copy);
    EXPECT_EQ(copy->origin(), (dir / "Helvetica.ttf").string());
    EXPECT_EQ(system->origin(), liberationSans);
    EXPECT_EQ(copy->familyName(), "Liberation Sans");
    ASSERT_TRUE(system->cairoFace());
    EXPECT_EQ(copy->cairoFace(), system->cairoFace());

    // Bytes of the same length that differ anywhere load a font of their own.
    struct Case {
        char const* name;
        test::TestFontSpec spec;
    };
    test::TestFontSpec taller;
    taller.ascent = 810;
    test::TestFontSpec wider;
    wider.advance = 510;
    auto plain = faceOf({});
    ASSERT_TRUE(plain);
    for (auto const& [name, spec] : {Case {"taller", taller}, Case {"wider", wider}}) {
        auto bytes = test::buildTestFont(spec);
        // Equal sizes make sure the fonts are told apart by their content and not by their length.
        ASSERT_EQ(bytes.size(), test::buildTestFont({}).size()) << name;
        auto other = FontFace::createWithData(bytes, name);
        ASSERT_TRUE(other) << name;
        EXPECT_NE(other->cairoFace(), plain->cairoFace()) << name;
        EXPECT_EQ(other->ascent(), spec.ascent) << name;
        EXPECT_EQ(other->glyphAdvance(34), spec.advance) << name;
        // Loading the variant must leave the face of the plain font as it was.
        EXPECT_EQ(plain->ascent(), 800) << name;
        EXPECT_EQ(plain->glyphAdvance(34), 500) << name;
    }

    // Once every face of a font is gone, the same bytes load again.
    system = nullptr;
    // Both references have to go, since either face would keep the shared font loaded.
    copy = nullptr;
    auto again = FontFace::createWithFile(liberationSans);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unitsPerEm(), 2048);
    EXPECT_NE(again->glyphForCharacter(U'A'), 0);
    EXPECT_TRUE(again->cairoFace());
}
