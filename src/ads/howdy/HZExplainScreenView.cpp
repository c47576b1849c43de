/*
 * Builds, shows and tears down a pop-up that first offers an install button and later a check-in
 * button in the same spot. show() sizes the view, puts a tap catcher beneath it, starts a
 * three-step bounce and begins observing rotation and activation. Activation either swaps the
 * buttons or closes the screen. The closing paths run through dismiss() and end in
 * postDismissCleanup(), which undoes what show() attached. The recorded orientation_ links the
 * sizing, button placement, drawing and the check for whether a rotation needs work.
 */
#include <ads/howdy/HZExplainScreenView.hpp>

#include <ads/howdy/HowdySDK.hpp>
#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <graphics/Font.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Image.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cmath>

namespace ads::howdy {

namespace {

using ui::applicationFrame;
using ui::isLandscape;
using ui::statusBarOrientation;

// How long the status bar takes to turn.
constexpr double RotationDuration = 0.3;
constexpr float ButtonWidth = 250;
constexpr float ButtonHeight = 40;
constexpr float MessageBoxHeight = 93;

bool isPad() {
    return ui::Device::currentDevice().isPad();
}

// Falls back to the first window when none is key, and gives null when the application has no
// windows, in which case show() attaches nothing by this route.
ui::Window* hostWindow() {
    auto& application = ui::Application::sharedApplication();
    if (auto* window = application.keyWindow())
        return window;
    auto windows = application.windows();
    return windows.empty() ? nullptr : windows.front();
}

// Both offers share this look, so swapping them changes only the title and the action. A missing
// picture skips just its background and leaves a working button with its title.
base::Ref<ui::Button> offerButton(std::string title) {
    auto button = ui::Button::create({0, 0, ButtonWidth, ButtonHeight});
    button->setTitle(std::move(title), ui::ControlState::Normal);
    button->titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(19));
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Selected);
    for (auto [name, state] : {std::pair {"Howdy.bundle/btn-checkin.png", ui::ControlState::Normal},
             std::pair {"Howdy.bundle/btn-checkin-down.png", ui::ControlState::Highlighted}}) {
        if (auto image = ui::Image::imageNamed(name))
            button->setBackgroundImage(image->stretchableImageWithLeftCapWidth(5, 9), state);
    }
    button->setTitleShadowColor(ui::Color::colorWithBytes(61, 95, 14), ui::ControlState::Normal);
    button->titleLabel()->setShadowOffset({0, -1});
    return button;
}

}

base::Ref<HZExplainScreenView> HZExplainScreenView::init() {
    return base::make<HZExplainScreenView>();
}

// The frame starts empty because sizeToFitOrientation() gives the real one in show(). The button
// actions capture a bare this, which is sound as long as the buttons do not outlive the view that
// owns them.
HZExplainScreenView::HZExplainScreenView()
    : ui::View({0, 0, 0, 0}) {
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Redraws the contents when the bounds change; otherwise the old drawing would be stretched to
    // the new size.
    setContentMode(ui::ContentMode::Redraw);
    appIcon_ = HowdySDK::appImage();
    if (appName_.empty())
        appName_ = "this game";

    closeButton_ = ui::Button::create({0, 0, 40, 40});
    closeButton_->setImage(
        ui::Image::imageNamed("Howdy.bundle/btn-closex-white.png"), ui::ControlState::Normal);
    closeButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
    closeButton_->setAlpha(0.7f);
    closeButton_->setShowsTouchWhenHighlighted(true);
    closeButton_->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    closeButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { cancel(); }, ui::ControlEvents::TouchUpInside);
    addSubview(closeButton_);

    installButton_ = offerButton("Install Howdy Now");
    installButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { openURL(); }, ui::ControlEvents::TouchUpInside);
    addSubview(installButton_);

    checkinButton_ = offerButton("Check In");
    checkinButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { openCheckin(); },
        ui::ControlEvents::TouchUpInside);
    // Starts hidden since it takes the same frame as the install button; applicationBecameActive()
    // swaps the two.
    checkinButton_->setHidden(true);
    addSubview(checkinButton_);

    howdyInstalled_ = HowdySDK::canOpenHowdy();
}

// The observer callbacks capture a bare this, so they must be gone before the object is, even when
// the screen was never dismissed.
HZExplainScreenView::~HZExplainScreenView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Null when no client was set and no shared one is installed, so callers test the result.
HowdySDK* HZExplainScreenView::client() const {
    return sdk_ ? sdk_.get() : HowdySDK::sharedSDK();
}

void HZExplainScreenView::show() {
    // Keeps the view alive through the client's callbacks, and the animation blocks copy this
    // reference to hold it until they have run.
    base::Ref<HZExplainScreenView> keep(this);
    // No transform has been set yet, so the plain frame can be assigned without resetting one
    // first.
    sizeToFitOrientation(false);
    auto catcher = ui::Button::create(applicationFrame());
    catcher->setBackgroundColor(ui::Color::clearColor());
    catcher->setTag(TouchViewTag);
    catcher->addTarget(
        this, [this](ui::Control&, ui::Event*) { cancel(); }, ui::ControlEvents::TouchUpInside);
    touchView_ = catcher;
    // Appearance calls and hosting use only the client set on this screen; the shared fallback of
    // client() serves just the button actions and their analytics.
    if (sdk_)
        sdk_->howdyWillAppear(true);
    // The catcher goes in before the screen so that it lies underneath and gets only the taps that
    // miss the box. If the client refuses either view, both go to the window, which keeps them in
    // one superview and in this order.
    if (!sdk_ || !sdk_->addHowdyAsSubview(touchView_) || !sdk_->addHowdyAsSubview(keep)) {
        if (auto* window = hostWindow()) {
            window->addSubview(touchView_);
            window->addSubview(keep);
        }
    }
    // Pop-in: from nothing to a little too big, a little too small, then in place.
    setTransform(transformForOrientation().scaled(0.001f, 0.001f));
    // Each step scales the orientation's transform rather than the identity, so the box stays
    // turned the right way during the bounce. The steps last 0.2, 0.15 and 0.15 seconds, half a
    // second in all, each started by the completion of the one before.
    ui::View::animateWithDuration(
        0.2, [keep] { keep->setTransform(transformForOrientation().scaled(1.1f, 1.1f)); },
        [keep](bool) { keep->bounce1AnimationStopped(); });
    addObservers();
}

void HZExplainScreenView::bounce1AnimationStopped() {
    base::Ref<HZExplainScreenView> keep(this);
    ui::View::animateWithDuration(
        0.15, [keep] { keep->setTransform(transformForOrientation().scaled(0.9f, 0.9f)); },
        [keep](bool) { keep->bounce2AnimationStopped(); });
}

// The last step ends on the unscaled transform, and only its completion tells the client that the
// screen has appeared.
void HZExplainScreenView::bounce2AnimationStopped() {
    base::Ref<HZExplainScreenView> keep(this);
    ui::View::animateWithDuration(
        0.15, [keep] { keep->setTransform(transformForOrientation()); },
        [keep](bool) {
            if (keep->sdk_)
                keep->sdk_->howdyDidAppear(true);
        });
}

// Both callbacks are registered under this as the observer, which lets a single
// removeObserver(this) drop them together.
void HZExplainScreenView::addObservers() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        this, DeviceOrientationNotification, [this](auto const&) { deviceOrientationDidChange(); });
    center.addObserver(this, ui::Application::DidBecomeActiveNotification,
        [this](auto const&) { applicationBecameActive(); });
}

void HZExplainScreenView::removeObservers() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Both paths end in postDismissCleanup(): the animated one after a 0.3 second fade, the other
// before this method returns. The local reference is needed because the cleanup takes the view out
// of its superview, which may hold the last reference.
void HZExplainScreenView::dismiss(bool animated) {
    base::Ref<HZExplainScreenView> keep(this);
    // A copy of the reference, so the same client gets both the will and the did call even if sdk_
    // is changed in between.
    auto sdk = sdk_;
    if (sdk)
        sdk->howdyWillDisappear(true);
    if (animated) {
        ui::View::animateWithDuration(
            0.3, [keep] { keep->setAlpha(0); }, [keep](bool) { keep->postDismissCleanup(); });
    } else {
        postDismissCleanup();
    }
    // Told at once, before an animated fade has ended.
    if (sdk)
        sdk->howdyDidDisappear(true);
}

void HZExplainScreenView::cancel() {
    base::Ref<HZExplainScreenView> keep(this);
    if (auto* sdk = client())
        sdk->logAnalyticsEvent("skip-button-clicked");
    dismiss(true);
}

void HZExplainScreenView::openURL() {
    if (auto* sdk = client())
        sdk->logAnalyticsEvent("install-button-clicked");
    HowdySDK::openAppStore();
}

// Closes without a fade, as the player is leaving for the other program. An absent message becomes
// an empty one, and checkinURLWithMessage() leaves both out of the link, so the result is the
// same.
void HZExplainScreenView::openCheckin() {
    base::Ref<HZExplainScreenView> keep(this);
    if (!message_)
        message_ = std::string();
    if (auto* sdk = client()) {
        sdk->logAnalyticsEvent("post-install-checkin-clicked");
        sdk->openHowdyWithMessage(message_);
    }
    dismiss(false);
}

// Observers go first so that no notification reaches a screen already taken down. The catcher sits
// beside this view, not inside it, and has to be removed separately or it would go on swallowing
// taps over the game.
void HZExplainScreenView::postDismissCleanup() {
    base::Ref<HZExplainScreenView> keep(this);
    removeObservers();
    if (touchView_)
        touchView_->removeFromSuperview();
    removeFromSuperview();
}

// Compares the status bar's orientation, not the device's, with the one last laid out. A
// notification that leaves the status bar as it was therefore starts no animation.
void HZExplainScreenView::deviceOrientationDidChange() {
    if (!shouldRotateToOrientation(statusBarOrientation()))
        return;
    base::Ref<HZExplainScreenView> keep(this);
    ui::View::animateWithDuration(RotationDuration, [keep] { keep->sizeToFitOrientation(true); });
}

// Runs on each activation while the screen is up. Installation is asked again here because the
// player may have just returned from the store.
void HZExplainScreenView::applicationBecameActive() {
    base::Ref<HZExplainScreenView> keep(this);
    howdyInstalled_ = HowdySDK::canOpenHowdy();
    if (!howdyInstalled_) {
        dismiss(false);
        return;
    }
    installButton_->setHidden(true);
    checkinButton_->setHidden(false);
    // The message and its icon are painted by drawRect() according to howdyInstalled_, so swapping
    // the buttons alone would leave the old text.
    setNeedsDisplay();
    if (auto* sdk = client())
        sdk->logAnalyticsEvent("post-install-dialog-seen");
}

// Accepts only the four interface orientations, 1 to 4, and only a change. With orientation_ at 1,
// a value of 3 passes, while 1, 0 and 5 do not. orientation_ starts at 0, so before the first
// layout each of the four counts as a change.
bool HZExplainScreenView::shouldRotateToOrientation(int orientation) const {
    return orientation != orientation_ && orientation >= 1 && orientation <= 4;
}

graphics::AffineTransform HZExplainScreenView::transformForOrientation() {
    return ui::transformForOrientationIn(ui::Screen::mainScreen().bounds().size,
        ui::InterfaceOrientation(statusBarOrientation()),
        ui::LandscapeLeftAngle::ThreeQuarterTurns);
}

// The box is the application frame, or 0.6 of it on a pad, less 20 points each way. A 320 by 460
// frame gives 300 by 440; on a pad 768 by 1004 gives floor(460.8) - 20 = 440 by floor(602.4) - 20
// = 582.
void HZExplainScreenView::sizeToFitOrientation(bool withTransform) {
    // A view's frame is not meaningful under a transform that turns it, so the transform is
    // cleared before the frame is set and put back afterwards.
    if (withTransform)
        setTransform(graphics::AffineTransform::identity());
    auto const app = applicationFrame();
    float const scale = isPad() ? 0.6f : 1.0f;
    float width = std::floor(scale * app.size.width) - 20;
    float height = std::floor(scale * app.size.height) - 20;
    // Must be stored before placeButtons() below, which reads it, and it is also what
    // shouldRotateToOrientation() compares against next time.
    orientation_ = statusBarOrientation();
    // The frame is set in unturned coordinates and the transform turns it later, so a sideways
    // layout needs its width and height exchanged first.
    if (ui::liesOnItsSide(orientation_, ui::Screen::mainScreen().bounds().size))
        std::swap(width, height);
    // The origin of 10, 10 is provisional: setCenter() moves the box to the middle. An application
    // frame of 320 by 460 starting at y 20 puts the centre at 160, 250.
    setFrame({10, 10, width, height});
    setCenter({app.origin.x + std::ceil(app.size.width / 2),
        app.origin.y + std::ceil(app.size.height / 2)});
    if (withTransform)
        setTransform(transformForOrientation());
    placeButtons();
}

// Covers bounds changes that do not come from sizeToFitOrientation(), such as autoresizing with
// the superview.
void HZExplainScreenView::layoutSubviews() {
    placeButtons();
}

// For phone bounds of 300 by 440 at the origin this gives x 20, y 55, width 260, height 93, which
// is 10 points below the title strip that ends at 45. On a pad 440 wide it gives x 40, y 75, width
// 360.
graphics::Rect HZExplainScreenView::messageBox() const {
    auto const rect = bounds();
    bool const pad = isPad();
    float const top = std::ceil(rect.origin.y) + 10;
    return {std::ceil(rect.origin.x + (pad ? 40 : 20)), std::ceil(top + (pad ? 65 : 45)),
        std::ceil(rect.size.width - (pad ? 80 : 40)), MessageBoxHeight};
}

void HZExplainScreenView::placeButtons() {
    auto const rect = bounds();
    closeButton_->setFrame({rect.origin.x + rect.size.width - 46.5f, rect.origin.y + 8, 40, 40});
    // On a phone in landscape the middle is too high for the button: with bounds of 460 by 280 it
    // lies at 140, while the message box reaches down to 55 + 93 = 148. The extra 30 puts the
    // button at 170, clear of the box.
    float const lower = !isPad() && isLandscape(orientation_) ? 30 : 0;
    // Half of the 250 point width is taken off the middle, so bounds 300 wide leave 25 points on
    // either side. A change of ButtonWidth needs the 125 changed with it.
    graphics::Rect const offer {rect.origin.x + rect.size.width / 2 - 125,
        rect.origin.y + rect.size.height / 2 + lower, ButtonWidth, ButtonHeight};
    installButton_->setFrame(offer);
    checkinButton_->setFrame(offer);
}

// Saving and restoring the graphics state keeps the fill colour from leaking into whatever is
// drawn next.
void HZExplainScreenView::drawRect(
    ui::GraphicsContext& context, graphics::Rect rect, ui::Color fill, float radius) {
    context.saveGState();
    context.setFillColor(fill);
    addRoundedRectToPath(context, rect, radius);
    context.fillPath();
    context.restoreGState();
}

void HZExplainScreenView::addRoundedRectToPath(
    ui::GraphicsContext& context, graphics::Rect rect, float radius) {
    context.beginPath();
    if (radius <= 0)
        context.addRect(rect);
    else
        context.addRoundedRect(rect, radius);
    context.closePath();
}

void HZExplainScreenView::strokeLines(
    ui::GraphicsContext& context, graphics::Rect rect, ui::Color stroke) {
    context.saveGState();
    context.setStrokeColor(stroke);
    context.setLineWidth(2);
    context.strokeRect(rect);
    context.restoreGState();
}

// Paints from back to front, so the order of the blocks matters: the message box is translucent
// and has to come after the swirl it may overlap. Positions come from bounds(), not from the area
// passed in, so each call paints the whole box.
void HZExplainScreenView::drawRect(ui::GraphicsContext& context, graphics::Rect) {
    auto const rect = bounds();
    bool const pad = isPad();
    bool const landscape = isLandscape(orientation_);
    // The grey frame, then the panel inside it with its dark title strip.
    drawRect(context,
        {rect.origin.x - 0.5f, rect.origin.y - 0.5f, rect.size.width, rect.size.height},
        ui::Color::colorWithRed(0.3f, 0.3f, 0.3f, 0.8f), 10);
    graphics::Rect const panel {std::ceil(rect.origin.x + 10), std::ceil(rect.origin.y + 10),
        rect.size.width - 20, rect.size.height - 20};
    drawRect(context, panel, ui::Color::colorWithRed(0.6235f, 0.8353f, 0.9098f, 1), 0);
    drawRect(context, {panel.origin.x, panel.origin.y, panel.size.width, 35},
        ui::Color::colorWithRed(0, 0, 0.1961f, 1), 0);
    if (auto logo = ui::Image::imageNamed("Howdy.bundle/howdy-logo.png")) {
        auto size = logo->size();
        context.drawImage(*logo,
            {rect.origin.x + (rect.size.width - size.width) / 2, rect.origin.y + 15, size.width,
                size.height});
    }
    if (auto swirl = ui::Image::imageNamed(landscape ? "Howdy.bundle/bkg-swirl-planet-horz.png"
                                                     : "Howdy.bundle/bkg-swirl-planet-btm.png")) {
        auto size = swirl->size();
        // Scales the picture to the panel's width and keeps its proportions: a 560 by 100 picture
        // on a 280 wide panel becomes 50 high. The test avoids dividing by a zero width.
        float const height = size.width > 0 ? panel.size.width * size.height / size.width : 0;
        // The panel ends 10 points above the bottom of the bounds, so subtracting 10 and the
        // height rests the picture on the panel's lower edge.
        context.drawImage(*swirl,
            {panel.origin.x, rect.origin.y + rect.size.height - 10 - height, panel.size.width,
                height});
    }
    auto const box = messageBox();
    drawRect(context, box, ui::Color::colorWithRed(1, 1, 1, 0.32f), 0);
    strokeLines(context, box, ui::Color::colorWithRed(0.5686f, 0.7294f, 0.8078f, 1));

    context.saveGState();
    context.setFillColor(ui::Color::colorWithRed(0.298f, 0.337f, 0.424f, 1));
    // The shadow applies to both the icon and the text below, and lasts until restoreGState() at
    // the end.
    context.setShadow({0, 1}, 0, ui::Color::colorWithWhite(1, 0.44f));
    graphics::Rect const iconRect {box.origin.x + 7, box.origin.y + 7, 57, 57};
    // The icon takes 7 to 64 across the box, and the text starts at 70 and stops 7 short of the
    // right edge. A box 260 wide leaves 183 for the text.
    graphics::Rect const textRect {
        box.origin.x + 70, box.origin.y, box.size.width - 77, MessageBoxHeight};
    if (!howdyInstalled_) {
        if (appIcon_)
            context.drawImage(*appIcon_, iconRect);
        auto font = graphics::Font::systemFontOfSize(13);
        context.drawText(foundation::format("Install Howdy to check in to %@, share games with "
                                            "friends, find friends and see discussions! It's "
                                            "free and easy!",
                             appName_),
            {textRect.origin.x, textRect.origin.y + 7, textRect.size.width,
                textRect.size.height - 7},
            font.get(), ui::LineBreakMode::WordWrap);
    } else {
        if (auto accept = ui::Image::imageNamed("Howdy.bundle/btn-accept.png"))
            context.drawImage(*accept, iconRect);
        // The larger size is used where the box is wide, on a pad or in landscape; a phone in
        // portrait gets 15 so that the sentence has a better chance of fitting before it is
        // truncated.
        auto font = graphics::Font::boldSystemFontOfSize(pad || landscape ? 20 : 15);
        context.drawText(
            foundation::format(
                "Congratulations on getting Howdy! Now, try checking in to %@.", appName_),
            {textRect.origin.x, textRect.origin.y + 9, textRect.size.width,
                textRect.size.height - 9},
            font.get(), ui::LineBreakMode::TailTruncation);
    }
    context.restoreGState();
}

}
