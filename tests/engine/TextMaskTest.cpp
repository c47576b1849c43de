/*
 * Checks how text is measured, drawn into alpha masks and thickened for outlines. The test fonts
 * have box glyphs of known advance, so sizes and inked areas can be stated as exact numbers. Fonts
 * are sought through the font manager's locator first and among the platform's registered fonts
 * after that. The outline tests need no font: they run the thickening on tiny masks whose bytes
 * can be worked out by hand.
 */
#include <engine/TextMask.hpp>

#include <graphics/Font.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>
#include <support/TestFont.hpp>
#include <ttf/FontManager.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using engine::Size;
using engine::TextMask;
using graphics::Image;
using graphics::TextAlignment;

namespace {

// "Box" is a TrueType font of the bundle; "PlatformBox" only a platform font with the same
// glyphs but twice the advance.
class TextMaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestFont(dir / "Box.ttf");
        test::TestFontSpec wide;
        // Gives 20 points per letter at size 20, against 10 for "Box", so a measured width tells
        // which of the two fonts was used.
        wide.advance = 1000;
        test::writeTestFont(dir / "wide.ttf", wide);
        // The file is called wide.ttf so that the locator below finds nothing under "PlatformBox"
        // and the lookup has to go on to the platform font.
        ASSERT_TRUE(graphics::Font::registerFontFile("PlatformBox", dir / "wide.ttf"));
        ttf::FontManager::sharedManager().setResourceLocator(
            [this](std::string const& name, std::string const& type) -> std::optional<std::string> {
                // An empty type means the name already carries its extension, so no dot is added.
                auto path = dir / (type.empty() ? name : name + "." + type);
                if (std::filesystem::exists(path))
                    return path.string();
                return std::nullopt;
            });
    }
    // Registered fonts belong to the whole process and would otherwise reach later tests.
    void TearDown() override { graphics::Font::removeRegisteredFonts(); }

    test::TempDir dir;
};

Image maskOf(Image::Pixels pixels, int width) {
    // The pixel count must be a multiple of the width, as the division drops any remainder: 25
    // pixels at width 5 give 5 rows.
    int height = int(pixels.size()) / width;
    return Image(width, height, Image::Format::A8, graphics::AlphaInfo::Only, std::move(pixels));
}

}

TEST_F(TextMaskTest, MeasuresWithTheBundleFontThenThePlatformFont) {
    EXPECT_EQ(TextMask::measure("hello", "Box", 20), (Size {50, 20}));
    EXPECT_EQ(TextMask::measure("hello", "PlatformBox", 20), (Size {100, 20}));
    // Empty text has no height either, not the height of one line.
    EXPECT_EQ(TextMask::measure("", "Box", 20), (Size {0, 0}));
}

TEST_F(TextMaskTest, AnUnknownFontNameFallsBackToTheSystemFontOnce) {
    test::LogCapture log;
    Size size = TextMask::measure("Hello", "No Such Face", 20);
    // The system font differs between machines, so only lower bounds are checked.
    EXPECT_GT(size.width, 20);
    EXPECT_GT(size.height, 15);
    TextMask::measure("Hello", "No Such Face", 20);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("No Such Face"));
}

TEST_F(TextMaskTest, RendersTheStringAlignedInTheBoxFromTheTop) {
    // "ab" is 20 wide, so centring in the 60-wide box starts it at (60 - 20) / 2 = 20. Centring in
    // the 64-wide mask would have given 22.
    auto mask = TextMask::render("ab", {60, 30}, TextAlignment::Center, "Box", 20, 64, 32);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width(), 64);
    EXPECT_EQ(mask->height(), 32);
    EXPECT_EQ(mask->format(), Image::Format::A8);
    // Centred: "ab" from x 20; the baseline 16 below the top.
    EXPECT_TRUE(test::inkExactlyIn(*mask, {{21, 2, 29, 16}, {31, 2, 39, 16}}));
}

// The whole text needs 50 points and the box has 30, so it breaks at the space. The second line
// has the same ink 20 pixels lower: 2 to 16 becomes 22 to 36.
TEST_F(TextMaskTest, WrapsByWordsInTheBox) {
    auto mask = TextMask::render("ab cd", {30, 40}, TextAlignment::Left, "Box", 20, 32, 64);
    ASSERT_TRUE(mask);
    EXPECT_TRUE(test::inkExactlyIn(
        *mask, {{1, 2, 9, 16}, {11, 2, 19, 16}, {1, 22, 9, 36}, {11, 22, 19, 36}}));
}

TEST_F(TextMaskTest, RendersWithThePlatformFontWhenTheBundleHasNone) {
    auto mask = TextMask::render("a", {40, 20}, TextAlignment::Left, "PlatformBox", 20, 64, 32);
    ASSERT_TRUE(mask);
    // Advance 20 points, ink from 1 to 9.
    EXPECT_TRUE(test::inkExactlyIn(*mask, {{1, 2, 9, 16}}));
}

TEST_F(TextMaskTest, RefusesSidesOutOfRange) {
    test::LogCapture log;
    EXPECT_FALSE(TextMask::render("a", {1, 1}, TextAlignment::Left, "Box", 20, 0, 16));
    EXPECT_FALSE(TextMask::render("a", {1, 1}, TextAlignment::Left, "Box", 20, 16384, 16));
    EXPECT_EQ(log.lines().size(), 2u);
    auto empty = TextMask::render("", {1, 1}, TextAlignment::Left, "Box", 20, 2, 2);
    ASSERT_TRUE(empty);
    // The rectangle is empty, so every pixel counts as outside and the 0 means a blank mask.
    EXPECT_EQ(test::inkAround(*empty, 0, 0, 0, 0).outside, 0);
}

// Fractions are cut off, not rounded. Negative, NaN and infinite sides must be caught before the
// conversion, which C++ leaves undefined for them.
TEST_F(TextMaskTest, TakesBoxSidesAsWholePixels) {
    EXPECT_EQ(TextMask::wholePixels(100.7f), 100u);
    EXPECT_EQ(TextMask::wholePixels(-3), 0u);
    EXPECT_EQ(TextMask::wholePixels(NAN), 0u);
    EXPECT_EQ(TextMask::wholePixels(INFINITY), 0u);
}

// Across, each pixel becomes the sum of itself and its two neighbours, so the dot turns into three
// pixels of 255. Down, it becomes the average of three rows: 255 / 3 = 85.
TEST(TextMaskOutline, OnePassWidensSidewaysAndAveragesVertically) {
    auto mask = maskOf(
        {
            0, 0, 0, 0, 0, //
            0, 0, 0, 0, 0, //
            0, 0, 255, 0, 0, //
            0, 0, 0, 0, 0, //
            0, 0, 0, 0, 0, //
        },
        5);
    TextMask::thicken(mask, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(mask.pixels().begin(), mask.pixels().end()),
        (std::vector<std::uint8_t> {
            0, 0, 0, 0, 0, //
            0, 85, 85, 85, 0, //
            0, 85, 85, 85, 0, //
            0, 85, 85, 85, 0, //
            0, 0, 0, 0, 0, //
        }));
}

TEST(TextMaskOutline, EdgesRepeatAndSumsStopAt255) {
    auto mask = maskOf({200, 200, 0}, 3);
    TextMask::thicken(mask, 1);
    // Across: 255 (200 + 200 + 200 capped), 255, 200; down: the one row three times, / 3.
    EXPECT_EQ(std::vector<std::uint8_t>(mask.pixels().begin(), mask.pixels().end()),
        (std::vector<std::uint8_t> {255, 255, 200}));
}

// The number of passes is the stroke size rounded up, so 2.01 runs three; zero and negative sizes
// leave the mask alone.
TEST(TextMaskOutline, RunsOnePassPerStartedUnitOfStrokeSize) {
    struct Case {
        float strokeSize;
        int passes;
    };
    auto afterPasses = [](int passes) {
        auto mask = maskOf(Image::Pixels(81, 0), 9);
        // Index 40 is the centre of the 9 x 9 mask, four pixels from each edge, so three passes do
        // not reach the border.
        mask.pixels()[40] = 255;
        for (int i = 0; i < passes; ++i)
            TextMask::thicken(mask, 1);
        return std::vector<std::uint8_t>(mask.pixels().begin(), mask.pixels().end());
    };
    for (auto c : {Case {0, 0}, Case {-1, 0}, Case {0.5f, 1}, Case {1, 1}, Case {1.5f, 2},
             Case {2, 2}, Case {2.01f, 3}}) {
        auto mask = maskOf(Image::Pixels(81, 0), 9);
        mask.pixels()[40] = 255;
        TextMask::thicken(mask, c.strokeSize);
        EXPECT_EQ(std::vector<std::uint8_t>(mask.pixels().begin(), mask.pixels().end()),
            afterPasses(c.passes))
            << c.strokeSize;
    }
}
