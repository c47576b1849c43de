/*
 * Draws a string in a box, working out font size and layout afresh each time. The setters store a
 * value and ask for a redraw, so nothing is measured until drawing. drawRect hands the bounds to
 * drawTextInRect, which lays the text out through layoutForRect, and that takes its font from
 * fontForWidth. Measuring for drawing and for textRectForBounds shares that font choice, while
 * sizeThatFits uses the label's own font.
 */
#include <graphics/StringDrawing.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Label.hpp>

#include <cfloat>
#include <cmath>

namespace ui {

namespace {

// The smallest size a label shrinks to when no minimum is set.
constexpr float smallestFontSize = 4;

}

base::Ref<Label> Label::create(graphics::Rect frame) {
    return base::make<Label>(frame);
}

Label::Label(graphics::Rect frame)
    : View(frame)
    , font_(graphics::Font::systemFontOfSize(17)) {
    setUserInteractionEnabled(false);
    setBackgroundColor(Color::whiteColor());
    // The text's place depends on the bounds, so a resize must draw again rather than stretch the
    // old picture.
    setContentMode(ContentMode::Redraw);
}

void Label::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        setNeedsDisplay();
    }
}

void Label::setFont(base::Ref<graphics::Font> font) {
    font_ = font ? std::move(font) : graphics::Font::systemFontOfSize(17);
    setNeedsDisplay();
}

void Label::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(Color color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
}

void Label::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        setNeedsDisplay();
    }
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // A negative count is stored as 0, which sets no limit on the lines.
    numberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSizeToFitWidth_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(float size) {
    // 0 stands for no minimum; fontForWidth then uses smallestFontSize.
    minimumFontSize_ = size < 0 ? 0 : size;
    setNeedsDisplay();
}

void Label::setShadowColor(Color color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(graphics::Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

base::Ref<graphics::Font> Label::fontForWidth(float width) const {
    if (!font_ || !adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || width <= 0 || text_.empty())
        return font_;
    float floor = minimumFontSize_ > 0 ? minimumFontSize_ : smallestFontSize;
    // A font already at or under the floor is kept, since the fmax below would otherwise enlarge
    // it: 3 points would become 4.
    if (font_->pointSize() <= floor)
        return font_;
    float full = graphics::sizeWithFont(text_, *font_).width;
    if (full <= width)
        return font_;
    // Start near the size that fits, then step down until the line fits.
    float size = std::fmax(floor, std::floor(font_->pointSize() * width / full * 2) / 2);
    // At 17 points, a text 200 wide in a box of 150 gives 12.75, rounded down to the half point:
    // 12.5.
    auto font = font_->fontWithSize(size);
    // Width does not shrink exactly with size, hence the measuring. At the floor the loop ends
    // even if the line is still too wide, and the layout cuts it.
    while (font && size > floor && graphics::sizeWithFont(text_, *font).width > width) {
        size = std::fmax(floor, size - 0.5f);
        font = font_->fontWithSize(size);
    }
    return font ? font : font_;
}

ViewTextLayout Label::layoutForRect(graphics::Rect rect) const {
    return ViewTextLayout::layout(text_, fontForWidth(rect.size.width).get(), rect.size.width,
        lineBreakMode_, alignment_, numberOfLines_, rect.size.height);
}

graphics::Rect Label::textRectForBounds(graphics::Rect bounds, int numberOfLines) const {
    // Laid out left whatever the label's alignment, because only the size is used; the line count
    // is the caller's, not numberOfLines_.
    auto layout = ViewTextLayout::layout(text_, fontForWidth(bounds.size.width).get(),
        bounds.size.width, lineBreakMode_, TextAlignment::Left, numberOfLines, bounds.size.height);
    auto size = layout.size();
    size.width = std::fmin(size.width, bounds.size.width);
    return {{bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2}, size};
}

void Label::drawTextInRect(GraphicsContext& context, graphics::Rect rect) {
    if (text_.empty())
        return;
    auto layout = layoutForRect(rect);
    Color color = textColor_;
    if (highlighted_ && !highlightedTextColor_.isClear())
        color = highlightedTextColor_;
    // Tested last, so disabled wins over highlighted; the grey keeps the alpha of the colour
    // chosen above.
    if (!enabled_)
        color = Color::colorWithWhite(0.56f, color.alpha());
    // Saved and restored so that the shadow and fill colour do not carry over into later drawing.
    context.saveGState();
    if (!shadowColor_.isClear())
        context.setShadow(shadowOffset_, 0, shadowColor_);
    context.setFillColor(color);
    // Text 20 high in a rect 50 high starts 15 below its top.
    layout.draw(
        context, {rect.origin.x, rect.origin.y + (rect.size.height - layout.size().height) / 2});
    context.restoreGState();
}

graphics::Size Label::sizeThatFits(graphics::Size size) const {
    if (text_.empty() || !font_)
        return {0, 0};
    // A single line is measured whole; more lines wrap within the width given.
    if (numberOfLines_ == 1)
        return graphics::sizeWithFont(text_, *font_);
    // A width of 0 or less means unbounded. Three lines of height 20 give a box 60 high.
    graphics::Size box {size.width > 0 ? size.width : FLT_MAX,
        numberOfLines_ > 0 ? float(numberOfLines_) * font_->lineHeight() : FLT_MAX};
    return graphics::sizeWithFont(text_, *font_, box, lineBreakMode_);
}

void Label::drawRect(GraphicsContext& context, graphics::Rect) {
    // The whole bounds are passed, not the rect asked for, because the text is centred on them.
    drawTextInRect(context, bounds());
}

}
