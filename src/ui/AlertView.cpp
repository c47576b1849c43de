/*
 * Builds a centred alert box on top of ButtonPanel, which calls back into the overrides here to
 * place, style and report on the buttons. The labels are created once and styled in the
 * constructor, and layoutBox fills in the current texts, measures them and sizes the box to fit.
 * The cancel button is tracked by index, which decides its place and its font. Panel events go on
 * to the delegate when one is set.
 */
#include <ui/AlertView.hpp>
#include <ui/Button.hpp>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

float const boxWidth = 284;
float const padding = 16;
float const lineHeight = 20;
float const buttonHeight = 43;
float const buttonGap = 8;

// The height a label's text takes over the label's width in its font: as many lines as the
// words need, at least one.
float textHeight(Label const& label, float width) {
    // Empty text takes no height at all; the minimum of one line applies only when there is
    // something to show.
    if (label.text().empty())
        return 0;
    return std::max(lineHeight, std::ceil(label.sizeThatFits({width, 0}).height));
}

}

// Treats a system cancel as a click on the cancel button, unless the delegate overrides it.
void AlertViewDelegate::alertViewCancel(AlertView& alertView) {
    clickedButtonAtIndex(alertView, alertView.cancelButtonIndex());
}

base::Ref<AlertView> AlertView::create(std::string title, std::string message,
    AlertViewDelegate* delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles) {
    auto alert = base::make<AlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = delegate;
    // Added first, so the cancel button has index 0 and the others follow from 1. Without a cancel
    // title the others start at 0, and empty titles among them take no index.
    if (!cancelButtonTitle.empty())
        alert->setCancelButtonIndex(alert->addButtonWithTitle(std::move(cancelButtonTitle)));
    for (auto& other : otherButtonTitles) {
        if (!other.empty())
            alert->addButtonWithTitle(std::move(other));
    }
    return alert;
}

AlertView::AlertView()
    : titleLabel_(Label::create())
    , messageLabel_(Label::create()) {
    // The platform's deep blue rounded box, white text on it.
    box()->setBackgroundColor(panelColor());
    box()->layer().setCornerRadius(10);
    box()->layer().setBorderWidth(2);
    box()->layer().setBorderColor(Color::colorWithWhite(1, 0.8f));
    // The list holds copies of the references, not of the labels, so the styling reaches the two
    // members themselves.
    for (auto const& label : {titleLabel_, messageLabel_}) {
        label->setBackgroundColor(Color::clearColor());
        label->setOpaque(false);
        label->setTextColor(Color::whiteColor());
        label->setTextAlignment(TextAlignment::Center);
    }
    titleLabel_->setFont(graphics::Font::boldSystemFontOfSize(18));
    // Zero means no limit on lines, as on the platform, so long titles and messages wrap.
    titleLabel_->setNumberOfLines(0);
    messageLabel_->setFont(graphics::Font::systemFontOfSize(16));
    messageLabel_->setNumberOfLines(0);
    box()->addSubview(titleLabel_);
    box()->addSubview(messageLabel_);
}

// Gives 1 when the cancel button is 0 and others follow, 0 when there is no cancel button, and -1
// when no other button exists.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelButtonIndex())
            return i;
    }
    return -1;
}

void AlertView::show() {
    present(defaultWindow());
}

// Works downwards in y from the top padding. With a title and a message of 20 points each and two
// buttons, y goes 16, 44, 72 and 115, and the bottom padding makes the box 131 high.
void AlertView::layoutBox(
    graphics::Size size, View& box, std::vector<base::Ref<View>> const& buttons) {
    // Leaves 11 points on each side: 284 - 22 = 262.
    float inner = boxWidth - 2 * 11;
    float y = padding;
    // The title and the message take the lines their words need in their fonts, so that no
    // line is cut.
    titleLabel_->setText(title_);
    // Measured after the text is set, since the height depends on the text and font the label
    // holds.
    float titleHeight = textHeight(*titleLabel_, inner);
    titleLabel_->setFrame({{11, y}, {inner, titleHeight}});
    // A missing title adds neither height nor gap, so the message moves up into its place.
    if (!title_.empty())
        y += titleHeight + buttonGap;
    messageLabel_->setText(message_);
    float messageHeight = textHeight(*messageLabel_, inner);
    messageLabel_->setFrame({{11, y}, {inner, messageHeight}});
    if (!message_.empty())
        y += messageHeight + buttonGap;
    // Each button is (262 - 8) / 2 = 127 wide; the left one starts at 11 and the right one at 146,
    // ending at 273, 11 short of the box's edge.
    if (buttons.size() == 2) {
        // Side by side, the cancel button on the left.
        float width = (inner - buttonGap) / 2;
        // Only a cancel button at index 1 swaps the pair; with it at 0, or with none, button 0
        // stays on the left.
        int left = cancelButtonIndex() == 1 ? 1 : 0;
        buttons[std::size_t(left)]->setFrame({{11, y}, {width, buttonHeight}});
        buttons[std::size_t(1 - left)]->setFrame(
            {{11 + width + buttonGap, y}, {width, buttonHeight}});
        y += buttonHeight;
    } else {
        // Any other number of buttons is stacked at full width with the cancel button moved to the
        // end, so cancel index 0 among three gives the order 1, 2, 0.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (int(i) != cancelButtonIndex())
                order.push_back(i);
        }
        // An index that is negative or past the end adds nothing, which keeps the lookups below in
        // range.
        if (cancelButtonIndex() >= 0 && std::size_t(cancelButtonIndex()) < buttons.size())
            order.push_back(std::size_t(cancelButtonIndex()));
        for (std::size_t k = 0; k < order.size(); ++k) {
            // The gap goes only between buttons, so the last one is followed by the padding alone.
            if (k > 0)
                y += buttonGap;
            buttons[order[k]]->setFrame({{11, y}, {inner, buttonHeight}});
            y += buttonHeight;
        }
    }
    float height = y + padding;
    // Centres the box in the given size; in a width of 320 its left edge is at (320 - 284) / 2 =
    // 18.
    box.setFrame({{(size.width - boxWidth) / 2, (size.height - height) / 2}, {boxWidth, height}});
}

Color AlertView::panelColor() {
    return Color::colorWithBytes(25, 45, 110);
}

Color AlertView::buttonColor() {
    return Color::colorWithBytes(75, 95, 160);
}

// All buttons share one colour scheme, and the cancel button differs only by its bold font.
void AlertView::styleButton(Button& button, int index) {
    button.setBackgroundColor(buttonColor());
    button.layer().setCornerRadius(6);
    button.setTitleColor(Color::whiteColor(), ControlState::Normal);
    if (index == cancelButtonIndex())
        button.titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(16));
}

// This hook and those below do nothing without a delegate, so an alert can be shown without one.
void AlertView::panelWillPresent() {
    if (delegate_)
        delegate_->willPresentAlertView(*this);
}

void AlertView::panelDidPresent() {
    if (delegate_)
        delegate_->didPresentAlertView(*this);
}

void AlertView::panelClickedButton(int index) {
    if (delegate_)
        delegate_->clickedButtonAtIndex(*this, index);
}

// Kept apart from panelClickedButton so that the delegate can handle a system cancel differently
// from a tap.
void AlertView::panelCancel() {
    if (delegate_)
        delegate_->alertViewCancel(*this);
}

void AlertView::panelWillDismiss(int index) {
    if (delegate_)
        delegate_->willDismissWithButtonIndex(*this, index);
}

void AlertView::panelDidDismiss(int index) {
    if (delegate_)
        delegate_->didDismissWithButtonIndex(*this, index);
}

}
