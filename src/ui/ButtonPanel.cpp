/*
 * Runs the life of a panel of buttons from presentation to dismissal, calling the panel's hooks at
 * each stage. present lists the panel in ShownPanels, builds its buttons and starts a transition;
 * a tap or cancel leads to dismissWithClickedButtonIndex, whose transition ends in
 * finishDismissal. visible_ guards each entry, and is set or cleared before the hooks run so that
 * they can call back into the panel.
 */
#include <base/Log.hpp>
#include <base/SharedValue.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/ButtonPanel.hpp>
#include <ui/Window.hpp>

#include <algorithm>

namespace ui {

namespace {

// The panels on the screen, each kept alive until it has gone. The shared instances'
// reset lets go of them.
using ShownPanels = base::SharedValue<std::vector<base::Ref<ButtonPanel>>, ButtonPanel>;

}

ButtonPanel::ButtonPanel()
    : box_(View::create()) {
    addSubview(box_);
}

ButtonPanel::~ButtonPanel() = default;

// Stores just the title; present makes the button, so a title added while the panel is up has no
// button yet.
int ButtonPanel::addButtonWithTitle(std::string title) {
    titles_.push_back(std::move(title));
    return int(titles_.size()) - 1;
}

std::string ButtonPanel::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return {};
    return titles_[std::size_t(index)];
}

// Null before present and after finishDismissal, even where buttonTitleAtIndex has a title.
View* ButtonPanel::buttonAtIndex(int index) const {
    if (index < 0 || std::size_t(index) >= buttons_.size())
        return nullptr;
    return buttons_[std::size_t(index)].get();
}

Window* ButtonPanel::defaultWindow() {
    auto& application = Application::sharedApplication();
    if (auto window = application.keyWindow())
        return window;
    auto windows = application.windows();
    return windows.empty() ? nullptr : windows.front();
}

void ButtonPanel::present(Window* window) {
    if (visible_)
        return;
    base::Ref<ButtonPanel> keep(this);
    visible_ = true;
    ShownPanels::edit().emplace_back(this);
    panelWillPresent();
    // panelWillPresent may have dismissed the panel already.
    if (!visible_)
        return;

    for (auto const& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        // The panel owns the button and the button owns this action, so a strong reference here
        // would be a cycle.
        auto button = Button::create(
            {}, titles_[i], [panel = base::WeakRef<ButtonPanel>(this), index = int(i)] {
                if (auto strong = panel.strong())
                    strong->buttonTapped(index);
            });
        styleButton(*button, int(i));
        buttons_.push_back(button);
        box_->addSubview(buttons_.back());
    }
    if (window) {
        setFrame(window->bounds());
        window->addSubview(keep);
    } else {
        base::logLine("ButtonPanel: no window to show the panel in");
    }
    // Places the box and buttons now, before the transition starts.
    setNeedsLayout();
    layoutIfNeeded();
    // The step lives in the panel's own transition and dies with the panel.
    transition_.start(TransitionTimer::StandardDuration, [this] {
        base::Ref<ButtonPanel> self(this);
        panelDidPresent();
    });
}

void ButtonPanel::layoutSubviews() {
    layoutBox(bounds().size, *box_, buttons_);
}

void ButtonPanel::buttonTapped(int index) {
    if (!visible_)
        return;
    base::Ref<ButtonPanel> keep(this);
    // If this hook dismisses the panel itself, the call below finds visible_ false and returns.
    panelClickedButton(index);
    dismissWithClickedButtonIndex(index, true);
}

// Reports the cancel button's index without panelClickedButton, and dismisses without animation.
void ButtonPanel::cancel() {
    if (!visible_)
        return;
    base::Ref<ButtonPanel> keep(this);
    panelCancel();
    dismissWithClickedButtonIndex(cancelButtonIndex_, false);
}

void ButtonPanel::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_)
        return;
    base::Ref<ButtonPanel> keep(this);
    transition_.finishNow();
    // Finishing a presentation still under way can run panelDidPresent, which may itself dismiss
    // the panel.
    if (!visible_)
        return;
    visible_ = false;
    panelWillDismiss(index);
    transition_.start(animated ? TransitionTimer::StandardDuration : 0,
        [this, index] { finishDismissal(index); });
}

void ButtonPanel::finishDismissal(int index) {
    // Erasing the panel from ShownPanels may drop its last other reference, and panelDidDismiss
    // still has to run.
    base::Ref<ButtonPanel> keep(this);
    removeFromSuperview();
    for (auto const& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    auto& panels = ShownPanels::edit();
    if (auto it = std::find(panels.begin(), panels.end(), this); it != panels.end())
        panels.erase(it);
    panelDidDismiss(index);
}

}
