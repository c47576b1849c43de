/*
 * Turns UTF-8 text into positioned glyph lines through graphics::TextLayout, then replays them
 * when drawing. layout() fills a value holding the lines, their size and the font, so draw() needs
 * no new layout.
 */
#include <foundation/Strings.hpp>
#include <graphics/StringDrawing.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/ViewTextLayout.hpp>

#include <cfloat>
#include <cmath>

namespace ui {

ViewTextLayout ViewTextLayout::layout(std::string_view text, graphics::Font const* font,
    float width, LineBreakMode mode, TextAlignment alignment, int maxLines, float maxHeight) {
    ViewTextLayout result;
    if (!font)
        return result;
    // Holds the font for as long as the layout, because draw() uses it later.
    result.font_ = base::Ref<graphics::Font const>(font);
    graphics::Size box {width > 0 ? width : FLT_MAX, maxHeight > 0 ? maxHeight : FLT_MAX};
    // The tighter limit wins: 2 lines of height 20 with maxHeight 30 give min(30, 40) = 30.
    if (maxLines > 0)
        box.height = std::fmin(box.height, float(maxLines) * font->lineHeight());
    // Without a width, lines are not aligned against anything.
    auto align = width > 0 ? alignment : TextAlignment::Left;
    result.size_ = graphics::TextLayout::layout(foundation::utf8ToUtf16(text),
        graphics::FontGlyphs(*font), box, mode, align, maxLines == 1,
        [&](graphics::TextLayout::Line const& line) { result.lines_.push_back(line); });
    return result;
}

std::string ViewTextLayout::lineText(std::size_t i) const {
    // An index past the end gives an empty string.
    return i < lines_.size() ? foundation::utf16ToUtf8(lines_[i].text) : std::string();
}

void ViewTextLayout::draw(GraphicsContext& context, graphics::Point origin) const {
    if (!font_)
        return;
    for (auto const& line : lines_)
        context.showGlyphs(*font_, line.glyphs, line.positions, origin);
}

}
