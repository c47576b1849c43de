/*
 * Builds, lays out and takes down the progress panel. Creation removes the panel shown before,
 * records the new one as current and starts the pop-in; the layout pass then sets the frames.
 * Removal, at once or after a fade, ends with the panel leaving its superview.
 */
#include <ads/meridian/MERActionView.hpp>

#include <base/SharedInstance.hpp>
#include <graphics/Font.hpp>

namespace ads::meridian {

// The panel shown now; it is kept by the view it is shown on.
using CurrentPanel = base::Installed<MERActionView>;

base::Ref<MERActionView> MERActionView::errorViewForView(ui::View& view, std::string const& text) {
    return initForView(view, text);
}

base::Ref<MERActionView> MERActionView::initForView(ui::View& view, std::string const& text) {
    // This has to come before the install below: removeCurrentView acts on whichever panel is
    // current, so afterwards it would take down the new one.
    if (CurrentPanel::current())
        removeCurrentView();
    auto panel = base::make<MERActionView>();
    CurrentPanel::install(panel.get());
    panel->setOpaque(false);
    panel->setBackgroundColor(ui::Color::colorWithWhite(0, 0.75f));
    panel->layer().setCornerRadius(10);
    panel->setUserInteractionEnabled(false);
    panel->spinner_ = MERProgress::initWithFrame({{20, 50}, {160, 40}});
    panel->addSubview(panel->spinner_);
    panel->textLabel().setText(text);
    panel->addSubview(base::Ref<ui::View>(&panel->textLabel()));
    view.addSubview(panel);
    panel->setCenter(view.center());
    // The starting state is set outside the animation block, so only the change back to full size
    // and opacity is animated.
    panel->setAlpha(0);
    panel->setTransform(graphics::AffineTransform::makeScale(3, 3));
    ui::View::beginAnimations();
    panel->setTransform({});
    panel->setAlpha(1);
    ui::View::commitAnimations();
    return panel;
}

MERActionView::MERActionView()
    : View(graphics::Rect {}) {
}

MERActionView::~MERActionView() {
    // A replaced panel can be destroyed after its successor is installed, so only the panel still
    // current may clear the pointer.
    if (CurrentPanel::current() == this)
        CurrentPanel::install(nullptr);
}

MERActionView* MERActionView::current() {
    return CurrentPanel::current();
}

void MERActionView::removeCurrentView() {
    MERActionView* panel = CurrentPanel::current();
    if (!panel)
        return;
    // Cleared first, because leaving the superview can drop the last reference and destroy the
    // panel.
    CurrentPanel::install(nullptr);
    panel->removeFromSuperview();
}

ui::Label& MERActionView::textLabel() {
    if (!textLabel_) {
        textLabel_ = ui::Label::create();
        textLabel_->setFont(graphics::Font::systemFontOfSize(17));
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextAlignment(ui::TextAlignment::Center);
        textLabel_->setTextColor(ui::Color::whiteColor());
        textLabel_->setBackgroundColor(ui::Color::clearColor());
    }
    return *textLabel_;
}

void MERActionView::layoutSubviews() {
    setFrame({{60, 96}, {200, 154}});
    if (superview())
        setCenter(superview()->center());
    textLabel().setFrame({{20, 87}, {160, 60}});
}

void MERActionView::removeView() {
    base::Ref<MERActionView> keep(this);
    ui::View::beginAnimations();
    ui::View::setAnimationDuration(0.5);
    ui::View::setAnimationDelegate(this);
    ui::View::setAnimationDidStopSelector([this](std::string const&, bool, void*) {
        // Another panel may have become current during the fade; that one must stay.
        if (CurrentPanel::current() == this)
            removeCurrentView();
        else
            removeFromSuperview();
    });
    setAlpha(0);
    ui::View::commitAnimations();
}

}
