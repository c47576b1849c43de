/*
 * Lays out a strip of icons and text readouts along the top of the screen and changes the texts on
 * request. The constructor settles the device form once, makes the nodes and then calls layout,
 * which places them all relative to bar_position, the strip's top left corner. Changes in money
 * and score float away from their readouts on labels made at first use. _bgBar doubles as the sign
 * that the strip is in place: cleanup clears it, and layout and hitTest do nothing without it.
 */
#include <game/interface/CCStatusBar.hpp>

#include <engine/IntervalAction.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

namespace {

constexpr engine::Color3B white {255, 255, 255};
constexpr engine::Color3B gain {17, 116, 0};
constexpr engine::Color3B loss {119, 0, 0};

// The tablet's offsets are the phone's scaled to the tablet's width, added in double.
float padOffset(float base, double phone) {
    // The sum is narrowed to float once, at the end, so rounding happens a single time.
    return float(double(base) + phone * Utilities::padWidthScale);
}

}

base::Ref<CCStatusBar> CCStatusBar::init() {
    return base::make<CCStatusBar>();
}

// The sprite has no place of its own yet; layout gives it one.
base::Ref<engine::Sprite> CCStatusBar::makeSprite(char const* file, int z) {
    auto sprite = engine::Sprite::spriteWithFile(file);
    addChild(sprite, z);
    return sprite;
}

base::Ref<engine::Label> CCStatusBar::makeReadout(
    char const* text, float phoneSize, float padSize, int z) {
    auto label = engine::Label::labelWithString(
        text, {250, 50}, engine::TextAlignment::Left, "Helvetica", _iPadMode ? padSize : phoneSize);
    label->setColor(white);
    label->setStrokeColor(white);
    // Anchored at the left middle, so a readout's x is where its text begins and longer values
    // grow to the right.
    label->setAnchorPoint({0, 0.5f});
    label->setVisible(true);
    addChild(label, z);
    return label;
}

// bar_position is chosen from _iPadMode, so the flag has to stay declared before it in the class.
// The y axis points up, which makes 768 and 320 the top edges. The z values rise in the order of
// creation, and the texts given here stand until the setters replace them.
CCStatusBar::CCStatusBar()
    : _iPadMode(Utilities::isiPad())
    , bar_position(_iPadMode ? engine::Point {0, 768} : engine::Point {0, 320}) {
    _bgBar = makeSprite("statusbar_gamebar.png", 0);
    _levelIcon = makeSprite("statusbar_level.png", 1);
    _levelText = makeReadout("99", 15, 32, 2);
    _scoreIcon = makeSprite("statusbar_happiness.png", 3);
    _scoreText = makeReadout("9999.9%", 15, 32, 4);
    _moneyIcon = makeSprite("statusbar_income.png", 5);
    _moneyText = makeReadout("99999999", 15, 32, 6);
    _dayBG = makeSprite("statusbar_day.png", 7);
    _dayText = makeReadout("9999", 11, 24, 8);
    _timeBG = makeSprite("statusbar_time.png", 9);
    _timeText = makeReadout("00:00", 11, 24, 10);
    // Has to come last, because it reads the sizes of the nodes made above.
    layout();
}

// cleanup takes the label off the strip but leaves this pointer set, so a later call only changes
// a label that is no longer shown.
void CCStatusBar::setLevelText(std::string const& text) {
    if (_levelText)
        _levelText->setString(text);
}

void CCStatusBar::setScoreText(std::string const& text) {
    if (_scoreText)
        _scoreText->setString(text);
}

void CCStatusBar::setMoneyText(std::string const& text) {
    if (_moneyText)
        _moneyText->setString(text);
}

void CCStatusBar::setDayText(std::string const& text) {
    if (_dayText)
        _dayText->setString(text);
}

void CCStatusBar::setTimeText(std::string const& text) {
    if (_timeText)
        _timeText->fastSetString(text);
}

void CCStatusBar::showChangeMoneyText(std::string const& text, bool positive) {
    if (_moneyText)
        showChange(_changeMoneyText, *_moneyText, text, positive);
}

void CCStatusBar::showChangeScoreText(std::string const& text, bool positive) {
    if (_scoreText)
        showChange(_changeScoreText, *_scoreText, text, positive);
}

// The label is taken by reference to the member itself, so the one made at the first change is
// stored there and used again. Each readout thus has one floating label, and a new change replaces
// the one still in flight.
void CCStatusBar::showChange(base::Ref<engine::Label>& change, engine::Label& readout,
    std::string const& text, bool positive) {
    if (!change) {
        change = engine::Label::labelWithString(
            text, {150, 50}, engine::TextAlignment::Left, "Helvetica", _iPadMode ? 32 : 15);
        change->setAnchorPoint({0, 0.5f});
        addChild(change, 20);
    }
    change->setString(text);
    // The old movement and fade have to stop before opacity and position are reset, or they would
    // go on altering the new text.
    change->stopAllActions();
    change->setOpacity(255);
    change->setPosition(readout.position());
    change->setColor(positive ? gain : loss);
    // The move is relative to the readout's position set above: from y 290 a gain ends at 298 and
    // a loss at 282. The label stays a child afterwards, ready for the next change.
    change->runAction(engine::MoveBy::actionWithDuration(2, {0, positive ? 8.0f : -8.0f}));
    GraphicEngine::fadeOutLabel(change.get(), 2);
}

// Tests against the background picture alone, in this node's space. On the phone a picture of 480
// by 40 is centred at (240, 300), so the strip covers y from 280 to 320.
bool CCStatusBar::hitTest(engine::Point worldPoint) {
    if (!_bgBar)
        return false;
    auto point = convertToNodeSpace(worldPoint);
    auto size = _bgBar->contentSize();
    engine::Rect strip {
        {_bgBar->position().x - size.width / 2, _bgBar->position().y - size.height / 2}, size};
    return strip.contains(point);
}

void CCStatusBar::layout() {
    if (!_bgBar)
        return;
    auto bar = bar_position;
    auto bgSize = _bgBar->contentSize();
    // Half the picture's size right of and below bar_position, so that its top left corner lies on
    // that point.
    _bgBar->setPosition({bar.x + bgSize.width / 2, bar.y - bgSize.height / 2});

    // Each text starts 2 points right of its icon; the day and time texts 10 points
    // left of their backgrounds' centres.
    auto besideIcon = [](engine::Sprite& icon, float y) {
        return engine::Point {icon.position().x + icon.contentSize().width / 2 + 2, y};
    };
    // Only the horizontal offsets are scaled for the tablet; the vertical ones are set by hand. In
    // both branches an icon or background is placed before its text, which reads the position
    // back.
    if (_iPadMode) {
        _levelIcon->setPosition({padOffset(bar.x, 10), bar.y - 30});
        _levelText->setPosition(besideIcon(*_levelIcon, bar.y - 35));
        _scoreIcon->setPosition({padOffset(bar.x, 50), bar.y - 30});
        _scoreText->setPosition(besideIcon(*_scoreIcon, bar.y - 35));
        _moneyIcon->setPosition({padOffset(bar.x, 135), bar.y - 30});
        _moneyText->setPosition(besideIcon(*_moneyIcon, bar.y - 35));
        _dayBG->setPosition(
            {float(double(bar.x) + 245 * Utilities::padWidthScale - 10), bar.y - 30});
        _dayText->setPosition({_dayBG->position().x - 10, bar.y - 40});
        // The 10 points taken off the day background are not taken off here, so the two centres
        // lie the day's width plus 12 apart.
        _timeBG->setPosition({float(double(bar.x) + 245 * Utilities::padWidthScale
                                  + double(_dayBG->contentSize().width) + 2),
            bar.y - 30});
        _timeText->setPosition({_timeBG->position().x - 10, bar.y - 40});
    } else {
        _levelIcon->setPosition({bar.x + 10, bar.y - 15});
        // With an icon 20 points wide centred at x 10, the text starts at 10 + 10 + 2 = 22.
        _levelText->setPosition(besideIcon(*_levelIcon, bar.y - 30));
        _scoreIcon->setPosition({bar.x + 50, bar.y - 15});
        _scoreText->setPosition(besideIcon(*_scoreIcon, bar.y - 30));
        _moneyIcon->setPosition({bar.x + 135, bar.y - 15});
        _moneyText->setPosition(besideIcon(*_moneyIcon, bar.y - 30));
        _dayBG->setPosition({bar.x + 245, bar.y - 15});
        _dayText->setPosition({_dayBG->position().x - 10, bar.y - 33});
        // For a day background 60 points wide, the centres are at 245 and 307, counted from the
        // strip's left edge.
        _timeBG->setPosition({bar.x + 245 + _dayBG->contentSize().width + 2, bar.y - 15});
        _timeText->setPosition({_timeBG->position().x - 10, bar.y - 33});
    }
}

void CCStatusBar::cleanup() {
    if (_bgBar) {
        for (engine::SceneNode* node :
            std::initializer_list<engine::SceneNode*> {_bgBar.get(), _levelIcon.get(),
                _levelText.get(), _scoreIcon.get(), _scoreText.get(), _moneyIcon.get(),
                _moneyText.get(), _dayBG.get(), _dayText.get(), _timeBG.get(), _timeText.get()})
            removeChild(node, engine::Cleanup::Yes);
        // Clearing this pointer makes a second cleanup skip the removal.
        _bgBar = nullptr;
    }
    // Null when no change of money was ever shown, so it is checked apart from the fixed nodes.
    if (_changeMoneyText) {
        removeChild(_changeMoneyText.get(), engine::Cleanup::Yes);
        _changeMoneyText = nullptr;
    }
    if (_changeScoreText) {
        removeChild(_changeScoreText.get(), engine::Cleanup::Yes);
        _changeScoreText = nullptr;
    }
    Layer::cleanup();
}

}
