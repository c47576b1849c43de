/*
 * Checks how text is broken into lines and placed, and how a label measures, shrinks and draws it.
 * Expected widths are measured with the same font the layout uses rather than written as numbers,
 * so they follow whichever system font is present. The drawing tests render a label into a bitmap
 * of its own size and look at the box around its inked pixels, or at their colours. They clear the
 * label's background first, since a filled one would count as ink.
 */
#include <graphics/Font.hpp>
#include <graphics/StringDrawing.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Label.hpp>
#include <ui/ViewTextLayout.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using graphics::makeRect;
using graphics::Rect;
using ui::Label;
using ui::LineBreakMode;
using ui::ViewTextLayout;

namespace {

// The size matches a new label's default of 17, which lets widths measured with this font be
// compared with a label's own.
base::Ref<graphics::Font> systemFont() {
    return graphics::Font::systemFontOfSize(17);
}

float measure(std::string const& text) {
    return graphics::sizeWithFont(text, *systemFont()).width;
}

// The box around every pixel with ink (alpha above a trace), or an empty rect.
struct Ink {
    // The smallest values start huge and the largest at -1, so the first inked pixel replaces all
    // of them. Until then the box is inside out, so check any() before using it.
    int minX {1 << 30}, minY {1 << 30}, maxX {-1}, maxY {-1};
    int count {0};
    bool any() const { return count > 0; }
};

// A pixel counts when its alpha is strictly above the threshold. The low default takes in the soft
// edges of glyphs; a high one such as 200 keeps only their solid parts.
Ink inkOf(graphics::Image const& image, int threshold = 8) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y).a > threshold) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
                ++ink.count;
            }
        }
    }
    return ink;
}

// Calls drawRect directly, with no window or run loop. The bitmap starts at the label's origin, so
// its pixels can be compared with rects in the label's bounds.
graphics::Image draw(Label& label) {
    ui::GraphicsContext context(label.bounds().size);
    label.drawRect(context, label.bounds());
    return context.makeImage();
}

}

// A limit of 0, for the width, the count or the height, means no limit.
TEST(ViewTextLayout, ViewsLimitTheLinesByCountHeightAndWidth) {
    auto font = systemFont();
    ASSERT_TRUE(font);
    float leading = font->lineHeight();
    struct Case {
        char const* what;
        std::string text;
        float width;
        int maxLines;
        float maxHeight;
        std::vector<std::string> lines;
    };
    // Exactly two line heights hold two lines, so the height limit includes its edge. A limit of
    // one line differs from the others: it joins the text with spaces instead of dropping what
    // follows the first newline. The extra point of width keeps rounding from breaking the line
    // before "beta".
    Case const cases[] = {
        {"no limits", "one\ntwo\nthree", 0, 0, 0, {"one", "two", "three"}},
        {"a count of lines", "one\ntwo\nthree", 0, 2, 0, {"one", "two"}},
        {"a height", "one\ntwo\nthree", 0, 0, leading * 2, {"one", "two"}},
        {"one line turns newlines into spaces", "one\ntwo", 0, 1, 0, {"one two"}},
        {"a width wraps words", "alpha beta gamma", measure("alpha beta") + 1, 0, 0,
            {"alpha beta", "gamma"}},
    };
    for (auto const& c : cases) {
        auto layout = ViewTextLayout::layout(c.text, font.get(), c.width, LineBreakMode::WordWrap,
            ui::TextAlignment::Left, c.maxLines, c.maxHeight);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < layout.lines().size(); ++i)
            lines.push_back(layout.lineText(i));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    // Without a font there is nothing to measure with, and the layout comes back empty instead of
    // failing.
    EXPECT_TRUE(
        ViewTextLayout::layout("text", nullptr, 100, LineBreakMode::WordWrap).lines().empty());
}

TEST(ViewTextLayout, AlignsAcrossTheWidthAndMarksATruncatedLine) {
    auto font = systemFont();
    // The spare 40 points are shared between the two sides, so the first glyph starts about 20
    // from the left.
    float width = measure("Hi") + 40;
    auto centred = ViewTextLayout::layout(
        "Hi", font.get(), width, LineBreakMode::Clip, ui::TextAlignment::Center, 1);
    ASSERT_EQ(centred.lines().size(), 1u);
    auto const& line = centred.lines()[0];
    EXPECT_NEAR(line.positions.front().x, (width - line.width) / 2, 1e-3);
    // A glyph's y is its baseline, which for the first line lies one ascender below the top.
    EXPECT_NEAR(line.positions.front().y, font->ascender(), 1e-3);

    // The width has room for "A rather" alone, so the ellipsis must take the place of some of
    // those letters: the finished line, with its mark, may be no wider than the limit.
    auto cut = ViewTextLayout::layout("A rather long line of text", font.get(), measure("A rather"),
        LineBreakMode::TailTruncation, ui::TextAlignment::Left, 1);
    ASSERT_EQ(cut.lines().size(), 1u);
    EXPECT_TRUE(cut.lines()[0].ellipsis);
    EXPECT_LE(cut.size().width, measure("A rather"));
    EXPECT_FLOAT_EQ(std::ceil(cut.size().height), std::ceil(font->lineHeight()));
}

TEST(Label, StartsAsThePlatformsLabelsDo) {
    auto label = Label::create(makeRect(0, 0, 100, 20));
    EXPECT_EQ(label->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(label->textColor(), ui::Color::blackColor());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::TailTruncation);
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Left);
    EXPECT_FALSE(label->isUserInteractionEnabled());
    ASSERT_NE(label->font(), nullptr);
    EXPECT_EQ(label->font()->pointSize(), 17);
    label->setFont(graphics::Font::fontWithName("Verdana", 30));
    EXPECT_EQ(label->font()->pointSize(), 30);
    // A null font brings back the default, so a label has one to measure and draw with.
    label->setFont(nullptr);
    EXPECT_EQ(label->font()->pointSize(), 17);
}

TEST(Label, SizeThatFitsMeasuresOneLineOrWrapsWithinTheWidth) {
    auto label = Label::create();
    label->setText("Vov Azavuz");
    // On a single line the offered size does not limit the answer: even a zero size gets the
    // text's full width.
    EXPECT_EQ(label->sizeThatFits({}), graphics::sizeWithFont("Vov Azavuz", *label->font()));
    // Zero lines means as many as the text needs. The width holds "Azavuz" but not both words,
    // which makes two lines.
    label->setNumberOfLines(0);
    auto narrow = label->sizeThatFits({measure("Azavuz") + 1, 0});
    // The total is rounded up once, not line by line: with lines of 19.4 the height would be 39,
    // not 40.
    EXPECT_FLOAT_EQ(narrow.height, std::ceil(label->font()->lineHeight() * 2));
    label->setText("");
    EXPECT_EQ(label->sizeThatFits({100, 100}), (graphics::Size {0, 0}));
}

// The fitted font is the largest that fits in steps of a point: its text is within 100, and one
// point more is too wide. Without the setting the font keeps its 17 points, however long the text.
TEST(Label, AdjustingTheFontShrinksOneLineToFitButNotBelowTheMinimum) {
    auto label = Label::create(makeRect(0, 0, 100, 30));
    label->setText("A rather long title for such a box");
    EXPECT_EQ(label->fontForWidth(100)->pointSize(), 17);
    label->setAdjustsFontSizeToFitWidth(true);
    auto fitted = label->fontForWidth(100);
    EXPECT_LT(fitted->pointSize(), 17);
    EXPECT_LE(graphics::sizeWithFont(label->text(), *fitted).width, 100);
    auto larger = fitted->fontWithSize(fitted->pointSize() + 1);
    EXPECT_GT(graphics::sizeWithFont(label->text(), *larger).width, 100);
    // The minimum is a floor on the size, so the search ends at 14 instead of going on down until
    // the text fits.
    label->setMinimumFontSize(14);
    EXPECT_EQ(label->fontForWidth(100)->pointSize(), 14);
    // Several lines are never shrunk.
    label->setNumberOfLines(2);
    EXPECT_EQ(label->fontForWidth(100)->pointSize(), 17);
}

TEST(Label, TextIsCentredDownTheBoxAndDrawnOnlyInIt) {
    auto label = Label::create(makeRect(0, 0, 200, 60));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("Hello");
    auto rect = label->textRectForBounds(label->bounds(), 1);
    // The box is 60 high, so text centred down it has its middle at 30.
    EXPECT_FLOAT_EQ(rect.midY(), 30);
    EXPECT_NEAR(rect.size.width, measure("Hello"), 1);

    auto ink = inkOf(draw(*label));
    ASSERT_TRUE(ink.any());
    // A pixel of slack on these edges allows for soft glyph edges and for the fractions that the
    // conversion to int drops.
    EXPECT_GE(ink.minY, int(rect.minY()) - 1);
    EXPECT_LE(ink.maxY, int(rect.maxY()) + 1);
    EXPECT_LE(ink.maxX, int(rect.maxX()) + 1);
    EXPECT_LT(ink.minX, 4);

    label->setTextAlignment(ui::TextAlignment::Right);
    auto right = inkOf(draw(*label));
    // Right-aligned text starts at about 200 less its own width, and its last ink falls within the
    // final five columns, 195 to 199.
    EXPECT_GE(right.minX, int(200 - measure("Hello")) - 1);
    EXPECT_GE(right.maxX, 195);
}

TEST(Label, ShadowAndStateColourTheText) {
    auto label = Label::create(makeRect(0, 0, 120, 40));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("IIII");
    label->setFont(graphics::Font::boldSystemFontOfSize(24));
    label->setTextColor(ui::Color::blueColor());
    label->setShadowColor(ui::Color::redColor());
    // Moving the shadow only vertically, by 6 points, leaves part of it clear of the letters, so
    // both colours can be seen. The large bold capitals give enough solid pixels to count.
    label->setShadowOffset({0, 6});
    auto image = draw(*label);
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            auto p = image.pixel(x, y);
            // Each test adds 1 or 0. The limits leave out soft edges and places where red and blue
            // blend, so only nearly pure pixels count.
            red += p.a > 200 && p.r > 200 && p.b < 50;
            blue += p.a > 200 && p.b > 200 && p.r < 50;
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);

    // A clear shadow leaves the text's own colour as the only ink to examine.
    label->setShadowColor(ui::Color::clearColor());
    label->setEnabled(false);
    auto grey = draw(*label);
    auto ink = inkOf(grey, 200);
    ASSERT_TRUE(ink.any());
    auto p = grey.pixel((ink.minX + ink.maxX) / 2, (ink.minY + ink.maxY) / 2);
    EXPECT_EQ(p.r, p.b);
}
