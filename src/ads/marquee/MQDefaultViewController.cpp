/*
 * Shows a page, its dimming background and a loading view in the key window and takes them out
 * again. One page is current at a time: page_ and viewIsVisible_ are set on display and cleared
 * when a dismissal starts, but the page leaves the window only when its closing animation ends in
 * animationDidStop. The page's Dismissing state connects those two steps. The loading view has its
 * own flag and background, and pages that arrive while it is up are placed beneath it.
 */
#include <ads/marquee/MQDefaultViewController.hpp>

#include <base/SharedInstance.hpp>
#include <ui/Application.hpp>
#include <ui/LayerAnimation.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

namespace ads::marquee {

namespace {

ui::Window* keyWindow() {
    return ui::Application::sharedApplication().keyWindow();
}

graphics::Rect keyWindowFrame() {
    auto* window = keyWindow();
    return window ? window->frame() : graphics::Rect {};
}

// The area the views stand in: the key window's bounds, else the screen's.
graphics::Size keyWindowArea() {
    auto* window = keyWindow();
    return window ? window->bounds().size : ui::Screen::mainScreen().bounds().size;
}

graphics::Point keyWindowCenter() {
    auto* window = keyWindow();
    return window ? window->center() : graphics::Point {};
}

base::Ref<ui::BasicAnimation> timed(std::string keyPath) {
    auto animation = ui::BasicAnimation::animationWithKeyPath(std::move(keyPath));
    animation->setDuration(MQDefaultViewController::AnimationDuration);
    return animation;
}

}

MQDefaultViewController& MQDefaultViewController::sharedController() {
    return base::SharedInstance<MQDefaultViewController>::get();
}

void MQDefaultViewController::purgeSharedController() {
    base::SharedInstance<MQDefaultViewController>::reset();
}

// Removes the views at once, without animation. page_ is already null for a page whose dismissal
// has begun; that one is left to its closing animation.
void MQDefaultViewController::tearDownShared(MQDefaultViewController& controller) {
    controller.dismissLoadingView();
    controller.backgroundView_->removeFromSuperview();
    controller.reversedBackgroundView_->removeFromSuperview();
    if (controller.page_)
        controller.page_->removeFromSuperview();
}

MQDefaultViewController::MQDefaultViewController()
    : backgroundView_(MQDefaultBackgroundView::initWithFrame({}))
    , reversedBackgroundView_(MQDefaultBackgroundView::initWithFrame({})) {
    reversedBackgroundView_->setGradientReversed(true);
    for (auto* view : {backgroundView_.get(), reversedBackgroundView_.get()}) {
        // Both backgrounds start out invisible twice over, so the display methods have to undo the
        // alpha as well as the hidden flag.
        view->setAlpha(0);
        view->setHidden(true);
    }
}

void MQDefaultViewController::orientView(ui::View& view) {
    auto frame = view.frame();
    graphics::Point centre {
        frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    auto turn = ui::statusBarOrientation();
    auto area = keyWindowArea();
    // The turn is cleared first so that the new size is set on an upright view. The new turn
    // follows, and the saved centre goes in last because setting the frame moved the view to the
    // origin.
    view.setTransform(graphics::AffineTransform::identity());
    // On its side the view swaps width and height: 320 by 480 becomes 480 by 320, which covers 320
    // by 480 again after a quarter turn.
    if (ui::liesOnItsSide(turn, area))
        view.setFrame({{0, 0}, {frame.size.height, frame.size.width}});
    else
        view.setFrame({{0, 0}, frame.size});
    view.setTransform(ui::transformForOrientationIn(
        area, ui::InterfaceOrientation(turn), ui::LandscapeLeftAngle::MinusQuarterTurn));
    view.setCenter(centre);
}

void MQDefaultViewController::addAtPageLevel(base::Ref<ui::View> view) {
    auto* window = keyWindow();
    if (!window)
        return;
    // The flag alone is not enough: displayLoadingView sets it even without a key window, and the
    // key window may have changed since. The reversed background can serve as a marker only if it
    // is in this very window.
    if (loadingViewIsVisible_ && reversedBackgroundView_->superview() == window)
        window->insertSubviewBelow(std::move(view), reversedBackgroundView_.get());
    else
        window->addSubview(std::move(view));
}

void MQDefaultViewController::displayInterstitial(MQView& page) {
    // While one page is up, another is ignored; it is not queued for later.
    if (viewIsVisible_)
        return;
    orientView(page);
    viewIsVisible_ = true;
    page_ = base::Ref<MQView>(&page);

    backgroundView_->setHidden(false);
    backgroundView_->setFrame(keyWindowFrame());
    backgroundView_->setCenter(keyWindowCenter());
    // The final value is set right away and the animation only plays the way to it, so the
    // background stays visible once the fade ends.
    backgroundView_->setAlpha(1);
    addAtPageLevel(backgroundView_);
    auto fade = timed("opacity");
    fade->setFromValue(0.0f);
    fade->setToValue(1.0f);
    backgroundView_->layer().addAnimation(*fade, "opacity");

    // Added after the background so that the page stands in front of it, whether both go on top or
    // both go below the loading view's background.
    addAtPageLevel(page_);
    // The scales are applied on top of the turn that orientView set; animating a bare scale would
    // show a turned page upright during the pop.
    auto turned = page.transform();
    auto pop = ui::KeyframeAnimation::animationWithKeyPath("transform");
    pop->setDuration(AnimationDuration);
    std::vector<ui::AnimatedValue> values;
    for (float scale : {0.6f, 1.1f, 0.9f, 1.0f})
        values.emplace_back(turned.scaled(scale, scale));
    pop->setValues(std::move(values));
    // One time for each of the four scales, as fractions of the duration: the page grows from 0.6
    // to 1.1 by 60%, shrinks to 0.9 by 80% and settles at 1.0.
    pop->setKeyTimes({0, 0.6f, 0.8f, 1.0f});
    page.layer().addAnimation(*pop, "transform.scale");
}

// The centre of the page when it is moved one page length away from rest. For an unturned 320 by
// 480 page in orientation 1, rest is (160, 240) and the result is (160, 720). The resting centre
// comes from the frame, the distance from the bounds, which a turn leaves alone.
graphics::Point MQDefaultViewController::offScreenPoint(MQView& page) const {
    auto frame = page.frame();
    graphics::Point centre {frame.size.width / 2, frame.size.height / 2};
    auto size = page.bounds().size;
    // A window area that is itself in landscape needs no choice by orientation; the page then
    // moves along y.
    if (ui::standsInLandscape(keyWindowArea()))
        return {centre.x, centre.y + size.height};
    switch (ui::statusBarOrientation()) {
    case 1:
        return {centre.x, centre.y + size.height};
    case 2:
        return {centre.x, centre.y - size.height};
    case 3:
        return {centre.x - size.width, centre.y};
    case 4:
        return {centre.x + size.width, centre.y};
    // Any other orientation gives the resting point itself, so the page appears or goes without
    // sliding.
    default:
        return centre;
    }
}

void MQDefaultViewController::displayMoreAppsView(MQView& page) {
    if (viewIsVisible_)
        return;
    orientView(page);
    viewIsVisible_ = true;
    page_ = base::Ref<MQView>(&page);
    // Must come before the resting point and offScreenPoint are worked out, as both read the
    // page's frame.
    page.setFrame(keyWindowFrame());
    auto frame = page.frame();
    graphics::Point resting {frame.size.width / 2, frame.size.height / 2};
    addAtPageLevel(page_);
    auto slide = timed("position");
    slide->setFromValue(offScreenPoint(page));
    slide->setToValue(resting);
    page.layer().addAnimation(*slide, "position");
}

void MQDefaultViewController::dismissInterstitial(MQView& page) {
    viewIsVisible_ = false;
    // The stop callbacks hold the controller and the page, so both last until the animations end
    // even if every other owner lets go.
    base::Ref<MQDefaultViewController> self(this);
    auto fade = timed("opacity");
    fade->setFromValue(1.0f);
    fade->setToValue(0.0f);
    // The type held by the context tells animationDidStop what ended: a string for the background,
    // a reference for a page.
    MQAnimationContext hide = std::string(HideBackgroundContext);
    fade->setDidStop([self, hide](ui::LayerAnimation const&, bool finished) {
        self->animationDidStop(hide, finished);
    });
    backgroundView_->layer().addAnimation(*fade, "opacity");

    base::Ref<MQView> held(&page);
    auto turned = page.transform();
    auto shrink = ui::BasicAnimation::animationWithKeyPath("transform");
    shrink->setDuration(AnimationDuration);
    shrink->setFromValue(turned);
    // Shrinks from the turned transform, so the page keeps its orientation while it vanishes.
    shrink->setToValue(turned.scaled(0, 0));
    MQAnimationContext context = held;
    shrink->setDidStop([self, context](ui::LayerAnimation const&, bool finished) {
        self->animationDidStop(context, finished);
    });
    // Dismissing a page that is not the current one leaves page_ as it is.
    if (page_ == held)
        page_ = nullptr;
    // Set before the animation is added, since animationDidStop removes a page only in this state.
    page.setState(MQView::Dismissing);
    page.layer().addAnimation(*shrink, "transform.scale");
}

void MQDefaultViewController::dismissMoreAppsView(MQView& page) {
    viewIsVisible_ = false;
    base::Ref<MQDefaultViewController> self(this);
    base::Ref<MQView> held(&page);
    auto frame = page.frame();
    auto slide = timed("position");
    slide->setFromValue(graphics::Point {frame.size.width / 2, frame.size.height / 2});
    // Worked out afresh, so the page leaves in the direction that fits the orientation now, not
    // the one it was displayed in. There is no background to fade, as displayMoreAppsView adds
    // none.
    slide->setToValue(offScreenPoint(page));
    MQAnimationContext context = held;
    slide->setDidStop([self, context](ui::LayerAnimation const&, bool finished) {
        self->animationDidStop(context, finished);
    });
    page.layer().addAnimation(*slide, "position");
    if (page_ == held)
        page_ = nullptr;
    page.setState(MQView::Dismissing);
}

void MQDefaultViewController::animationDidStop(MQAnimationContext const& context, bool finished) {
    if (!finished)
        return;
    if (auto const* page = std::get_if<base::Ref<MQView>>(&context)) {
        // A page whose state has changed since its dismissal stays where it is. Going back to
        // Loaded also makes a second stop for the same page do nothing.
        if (*page && (*page)->state() == MQView::Dismissing) {
            (*page)->setState(MQView::Loaded);
            (*page)->removeFromSuperview();
        }
    } else if (std::get<std::string>(context) == HideBackgroundContext) {
        // Hidden and out of the window: the game's window keeps nothing of a page gone.
        backgroundView_->setHidden(true);
        backgroundView_->removeFromSuperview();
    }
}

void MQDefaultViewController::displayLoadingView() {
    loadingView_ = MQLoadingView::initWithFrame(keyWindowFrame());
    orientView(*loadingView_);
    reversedBackgroundView_->setHidden(false);
    reversedBackgroundView_->setFrame(keyWindowFrame());
    reversedBackgroundView_->setCenter(keyWindowCenter());
    reversedBackgroundView_->setAlpha(1);
    auto fade = timed("opacity");
    fade->setFromValue(0.0f);
    fade->setToValue(1.0f);
    if (auto* window = keyWindow()) {
        // The background goes in first so that the loading view stands in front of it. Pages added
        // later go below this background and so below both.
        window->addSubview(reversedBackgroundView_);
        reversedBackgroundView_->layer().addAnimation(*fade, "opacity");
        window->addSubview(loadingView_);
        loadingView_->layer().addAnimation(*fade, "opacity");
    }
    loadingViewIsVisible_ = true;
}

// Works without animation and also with no loading view present, as tearDownShared calls it in
// either case.
void MQDefaultViewController::dismissLoadingView() {
    reversedBackgroundView_->setHidden(true);
    reversedBackgroundView_->removeFromSuperview();
    if (loadingView_)
        loadingView_->removeFromSuperview();
    loadingView_ = nullptr;
    loadingViewIsVisible_ = false;
}

}
