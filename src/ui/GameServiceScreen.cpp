/*
 * Builds a page with a title, a button and a column of rows, and fills the rows from what a
 * subclass returns. loadView makes the fixed parts and then calls showLines, which viewWillAppear
 * runs again so the rows follow the current data. showLines keeps the fetched lines in lines_ and
 * the labels made for them in rows_.
 */
#include <ui/GameServiceScreen.hpp>

#include <graphics/Font.hpp>
#include <ui/Button.hpp>
#include <ui/Label.hpp>
#include <ui/Screen.hpp>

namespace ui {

namespace {

constexpr float barHeight = 44;
constexpr float rowHeight = 24;
constexpr float margin = 12;

}

// Built for the landscape screen the game plays on; the list shows as many lines as
// fit under the bar.
void GameServiceScreen::loadView() {
    ViewController::loadView();
    auto* root = view();
    root->setBackgroundColor(Color::colorWithBytes(40, 44, 52));
    auto bounds = root->bounds();
    auto title = Label::create({{0, 0}, {bounds.size.width, barHeight}});
    title->setText(screenTitle());
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(graphics::Font::boldSystemFontOfSize(20));
    title->setTextColor(Color::whiteColor());
    title->setBackgroundColor(Color::colorWithBytes(20, 22, 26));
    root->addSubview(title);
    // The screen's view holds the button and the button holds this closure, so a strong reference
    // here would keep the screen alive in a cycle.
    base::WeakRef<GameServiceScreen> self(this);
    auto button
        = Button::create({{bounds.size.width - 80, 6}, {70, barHeight - 12}}, "Done", [self] {
              if (auto screen = self.strong())
                  screen->done();
          });
    root->addSubview(button);
    showLines();
}

std::vector<std::string> GameServiceScreen::lines() const {
    std::vector<std::string> texts;
    for (auto const& line : lines_)
        texts.push_back(line.value.empty() ? line.text : line.text + ": " + line.value);
    return texts;
}

void GameServiceScreen::viewWillAppear(bool) {
    showLines();
}

bool GameServiceScreen::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::LandscapeLeft
        || orientation == InterfaceOrientation::LandscapeRight;
}

void GameServiceScreen::showLines() {
    lines_ = currentLines();
    // lines_ is already fresh at this point, so lines() is right even before there is a view.
    if (!isViewLoaded())
        return;
    // Only the rows are taken down; the title and the button stay.
    for (auto& row : rows_)
        row->removeFromSuperview();
    rows_.clear();
    auto bounds = view()->bounds();
    float y = barHeight + margin;
    // White text on the screen's dark ground: a label's own white ground would hide it.
    auto addRow = [this](graphics::Rect frame, std::string const& text, TextAlignment alignment) {
        auto row = Label::create(frame);
        row->setText(text);
        row->setTextAlignment(alignment);
        row->setTextColor(Color::whiteColor());
        row->setBackgroundColor(Color::clearColor());
        row->setFont(graphics::Font::systemFontOfSize(16));
        view()->addSubview(row);
        rows_.push_back(row);
    };
    float width = bounds.size.width - 2 * margin;
    for (auto const& line : lines_) {
        // Only whole rows are shown: a height of 320 leaves room for 11, from y = 56 to 320.
        if (y + rowHeight > bounds.size.height)
            break;
        // The value keeps the right quarter of the line; the name takes the rest.
        float valueWidth = line.value.empty() ? 0 : width / 4;
        // On a 480-point width the line is 456 wide: the name gets 342 and the value 114, starting
        // at x = 354.
        addRow({{margin, y}, {width - valueWidth, rowHeight}}, line.text, TextAlignment::Left);
        if (!line.value.empty()) {
            addRow({{margin + width - valueWidth, y}, {valueWidth, rowHeight}}, line.value,
                TextAlignment::Right);
        }
        y += rowHeight;
    }
}

}
