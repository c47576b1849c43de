/*
 * Runs an ad's landing page in an overlay, from loading and layout through the page's own script
 * answers to closing. A show call starts the load, then picks the full-screen or the modal path,
 * which builds the bars, places the web view and animates the overlay in. Each finished load sets
 * up the bottom bar, the background and the polling timers, and the polls feed back through
 * notifications that the overlay itself observes. Closing sets closed_, which later loads, bar
 * notifications and bounce steps check before acting. Timers and observers hold plain pointers to
 * the overlay, so they have to be ended before it is destroyed.
 */
#include <ads/meridian/MEROverlayView.hpp>

#include <ads/meridian/MEROverlayGeometry.hpp>
#include <ads/meridian/MEROverlayLinks.hpp>
#include <base/Log.hpp>
#include <base/Value.hpp>
#include <foundation/Base64.hpp>
#include <graphics/Font.hpp>
#include <ui/Application.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cmath>
#include <cstdio>

namespace ads::meridian {

namespace geometry = overlay_geometry;

namespace {

// The navigation bar's arrows, 30 x 30 RGBA pictures.
constexpr char const* backArrowBase64
    = "iVBORw0KGgoAAAANSUhEUgAAAB4AAAAeCAYAAAA7MK6iAAAAU0lEQVR42u3WwQkAIAwEwfTf9KlfHyJisgRuGlgQjYkw"
      "60YTEi0Na4NE08M6QKIpYV0qD34N60F5sHcYO2r8cqHPCR8g+MhEPwn8W0QXAXz1MVsGP2Jlt2oSfkQAAAAASUVORK5C"
      "YII=";
constexpr char const* forwardArrowBase64
    = "iVBORw0KGgoAAAANSUhEUgAAAB4AAAAeCAYAAAA7MK6iAAAATElEQVR42u3WwQ0AIAgEQfpv+vTtwxiDbgg3DSwPokSY"
      "ETRhYSSuBRb+FtcGFn4a1yEsnD6ALmDhlAFKhXssV48HpMcn0eMQ8AFo5QxsLGW3ElG8bwAAAABJRU5ErkJggg==";

using ui::statusBarOrientation;

// A page's yes-or-no answer: a leading "Y", "y", "T", "t" or non-zero digit is yes.
bool truthOf(std::string const& answer) {
    return base::Value::boolFromString(answer);
}

}

// Creates the overlay and subscribes it to the notifications that steer it. The handlers capture a
// plain pointer, so the subscription does not keep the overlay alive, and the destructor has to
// remove it.
base::Ref<MEROverlayView> MEROverlayView::initWithType(int type, MEROverlayDelegate* delegate) {
    auto overlay = base::make<MEROverlayView>();
    overlay->delegate_ = delegate;
    overlay->overlayType_ = type;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto* self = overlay.get();
    center.addObserver(
        self, bottomBarToBeShownNotification, [self](foundation::Notification const& n) {
            self->bottomBarToBeShown(n.userInfo().boolValue());
        });
    center.addObserver(
        self, bottomBarToBeEnabledNotification, [self](foundation::Notification const& n) {
            self->bottomBarToBeEnabled(n.userInfo().boolValue());
        });
    center.addObserver(
        self, closeNotification, [self](foundation::Notification const&) { self->close(); });
    // A modal panel takes 0.3 seconds as its base time instead of the default 0.5; bounce derives
    // its three step times from this value.
    if (type == modalType)
        overlay->transitionDuration = 0.3f;
    return overlay;
}

// Builds the parts both styles share, the web view and the spinner above it. Bars, title and close
// button wait for the show methods, since callers set the properties that control them after
// construction.
MEROverlayView::MEROverlayView()
    : View(graphics::Rect {}) {
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The modal border is drawn by drawRect to fit the current size, so a resize has to draw it
    // again rather than stretch the old picture.
    setContentMode(ui::ContentMode::Redraw);
    interfaceOrientation_ = statusBarOrientation();
    webView_ = ui::WebView::create({});
    webView_->setMediaPlaybackRequiresUserAction(false);
    webView_->setAllowsInlineMediaPlayback(true);
    webView_->setDelegate(this);
    webView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(webView_);
    spinner_ = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    // Four flexible margins keep the spinner in the middle when the overlay changes size.
    spinner_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin
        | ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin
        | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(spinner_);
}

// Undoes each registration that holds a plain pointer to this overlay: observers, accelerometer,
// timers and web view delegate. This also covers an overlay that is dropped without having been
// closed.
MEROverlayView::~MEROverlayView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    auto& accelerometer = services::Accelerometer::sharedAccelerometer();
    // The accelerometer is shared, so its delegate is cleared only while it is still this overlay;
    // another object may have taken it over since.
    if (accelerometer.delegate() == this)
        accelerometer.setDelegate(nullptr);
    stopCloseOverlayTimer();
    stopShowBottomBarTimer();
    stopEnableBottomBarTimer();
    if (webView_)
        webView_->setDelegate(nullptr);
}

// Sets the overlay and its web view together, because an opaque view at either level would hide
// what lies behind. webViewDidFinishLoad calls this after each load, so a value set earlier can be
// replaced there.
void MEROverlayView::setMakeOverlayTransparent(bool transparent) {
    makeOverlayTransparent_ = transparent;
    if (transparent) {
        setBackgroundColor(ui::Color::clearColor());
        setOpaque(false);
        webView_->setBackgroundColor(ui::Color::clearColor());
        webView_->setOpaque(false);
    } else {
        setBackgroundColor(ui::Color::whiteColor());
        setOpaque(true);
        // An opaque page area shows the page's default white (the page itself is not
        // drawn here).
        webView_->setBackgroundColor(ui::Color::whiteColor());
        webView_->setOpaque(true);
    }
}

// Prefers the key window and falls back to the application's first window. The result is null when
// there are no windows, so callers have to check it.
ui::Window* MEROverlayView::hostWindow() const {
    auto& application = ui::Application::sharedApplication();
    if (auto* key = application.keyWindow())
        return key;
    auto windows = application.windows();
    return windows.empty() ? nullptr : windows.front();
}

// The load starts before the show. If the overlay already has a superview the show does nothing,
// so a second call simply loads the new page into the visible overlay.
void MEROverlayView::showWithRequest(foundation::URLRequest request) {
    webView_->loadRequest(std::move(request));
    showOverlayForType(overlayType_);
}

void MEROverlayView::showWithHTML(std::string const& html) {
    webView_->loadHTMLString(html);
    showOverlayForType(overlayType_);
}

// Any type other than modalType is shown full screen, including values that match neither
// constant.
void MEROverlayView::showOverlayForType(int type) {
    if (type == modalType)
        showModalOverlay();
    else
        showFullScreenOverlay();
}

// Uses the size of the host window, or of the screen when there is no window, together with the
// current status bar orientation.
graphics::AffineTransform MEROverlayView::transformForOrientation() const {
    auto* window = hostWindow();
    auto area = window ? window->bounds().size : ui::Screen::mainScreen().bounds().size;
    return geometry::transformForOrientation(statusBarOrientation(), area);
}

// Gathers the screen, window and status bar state and lets the geometry code choose the frame. The
// old transform is cleared first so that the new frame is set on an unrotated view.
void MEROverlayView::sizeToFitOrientation() {
    interfaceOrientation_ = statusBarOrientation();
    setTransform(graphics::AffineTransform::identity());
    auto* window = hostWindow();
    auto& application = ui::Application::sharedApplication();
    geometry::FullScreenInput input;
    input.screenBounds = ui::Screen::mainScreen().bounds();
    input.windowFrame = window ? window->frame() : input.screenBounds;
    input.windowSubviews = window ? window->subviews().size() : 0;
    input.statusBarVisible = !application.isStatusBarHidden();
    input.interfaceOrientation = interfaceOrientation_;
    input.overlaySize = overlaySize;
    input.overlayOrientation = overlayOrientation;
    setFrame(geometry::fullScreenFrame(input));
}

// Places the modal panel. The order matters: the transform is reset before the frame is set, the
// rotation is put on afterwards, and a centred panel gets its centre last. Pass false when the
// caller applies the transform itself, as showModalOverlay does.
void MEROverlayView::modalSizeToFitOrientation(bool applyTransform) {
    if (applyTransform)
        setTransform(graphics::AffineTransform::identity());
    auto application = geometry::applicationFrame(ui::Screen::mainScreen().bounds(),
        !ui::Application::sharedApplication().isStatusBarHidden());
    interfaceOrientation_ = statusBarOrientation();
    auto panel = geometry::modalFrame(application, modalLocation, modalSize, interfaceOrientation_);
    setFrame(panel.frame);
    if (applyTransform)
        setTransform(transformForOrientation());
    if (panel.centred)
        setCenter(panel.centre);
}

// Matches the exact names only; anything else, including an empty name, gives no transition.
ui::AnimationTransition MEROverlayView::viewTransition(std::string_view name) {
    if (name == "CurlUp")
        return ui::AnimationTransition::CurlUp;
    if (name == "CurlDown")
        return ui::AnimationTransition::CurlDown;
    if (name == "FlipRight")
        return ui::AnimationTransition::FlipFromRight;
    if (name == "FlipLeft")
        return ui::AnimationTransition::FlipFromLeft;
    return ui::AnimationTransition::None;
}

// Maps the same transition setting to a style for modal presentation. It accepts more names than
// viewTransition: "Curl", "Flip" and "Dissolve" mean something only here. An unset or unknown name
// gives CoverVertical.
ui::ModalTransitionStyle MEROverlayView::transitionStyle() const {
    std::string_view name = transition ? std::string_view(*transition) : std::string_view {};
    if (name == "Curl" || name == "CurlUp" || name == "CurlDown")
        return ui::ModalTransitionStyle::PartialCurl;
    if (name == "Dissolve")
        return ui::ModalTransitionStyle::CrossDissolve;
    if (name == "Flip" || name == "FlipRight" || name == "FlipLeft")
        return ui::ModalTransitionStyle::FlipHorizontal;
    return ui::ModalTransitionStyle::CoverVertical;
}

// Shows the overlay over the whole area. Without a parent controller it also adds itself to the
// window and slides in; with one, it is only laid out here and not added to any window.
void MEROverlayView::showFullScreenOverlay() {
    if (superview())
        return;
    auto* window = hostWindow();
    // A missing window is acceptable only with a parent controller, because the animated branch
    // below uses the window without checking it again.
    if (!window && !parentViewController_) {
        base::logLine("Meridian overlay: no window to show in");
        return;
    }
    // Comes after the early returns, so the delegate hears of an appearance only when one really
    // follows.
    if (delegate_)
        delegate_->overlayWillAppear(*this);
    if (window)
        window->setOpaque(true);
    // The page a video ad opens covers the whole window upright: the window is already as
    // wide as the landscape screen.
    bool const overVideo = ui::isLandscape(overlayOrientation) && shownFromVideo && window;
    if (parentViewController_ && window)
        setFrame(window->frame());
    else
        sizeToFitOrientation();
    // Replaces the frame chosen above with the window's own bounds, whose origin is in the
    // coordinates a subview of the window uses.
    if (overVideo)
        setFrame(window->bounds());
    auto size = frame().size;
    auto layout = geometry::fullScreenLayout(size, showTitlebar, showBottomBar);
    // The web view first fills the overlay, and the spinner is centred on that full area. Each bar
    // below then shrinks the web view to the layout computed for both bars, so either bar alone is
    // enough to apply it.
    webView_->setFrame({{0, 0}, size});
    spinner_->sizeToFit();
    spinner_->startAnimating();
    spinner_->setCenter(webView_->center());
    if (showTitlebar) {
        titleBar_ = createTitlebarWithFrame(layout.titleBar, titlebarColor, headerTitle);
        webView_->setFrame(layout.webView);
        addSubview(titleBar_);
    }
    if (showBottomBar) {
        webView_->setFrame(layout.webView);
        // The bar gets a close button only when there is no title bar, which already carries one.
        bottomBar_ = createBottombarWithFrame(
            layout.bottomBar, !showTitlebar, enableBottomBar, titlebarColor);
        addSubview(bottomBar_);
    }
    if (!parentViewController_) {
        std::string name = transition.value_or("");
        // The overlay is first put at its final place plus this offset, and the animation takes
        // the offset off again. With an offset of {0, 480}, a frame due at y 0 starts at y 480 and
        // slides back to 0.
        auto offset = geometry::slideOffset(name, size);
        auto start = frame();
        start.origin.x += offset.x;
        start.origin.y += offset.y;
        setFrame(start);
        auto& application = ui::Application::sharedApplication();
        // Posted before the video branch hides the status bar, so observers receive the state from
        // before the overlay changed it.
        foundation::NotificationCenter::defaultCenter().postNotification(
            updateStatusBarNotification, nullptr, base::Value(application.isStatusBarHidden()));
        if (overVideo) {
            // It slides in from the left edge.
            setFrame({{-size.width, 0}, size});
            application.setStatusBarHidden(true);
            // Setting the start frame before the animation block makes the jump off screen
            // immediate; only the change inside the block is animated. For a width of 480 the
            // overlay starts at x -480 and moves to 0.
            ui::View::setAnimationsEnabled(true);
            ui::View::beginAnimations("ShowVideoAdOverlayView");
            ui::View::setAnimationDuration(transitionDuration);
            ui::View::setAnimationTransition(ui::AnimationTransition::None, window, true);
            window->addSubview(base::Ref<View>(this));
            auto moved = frame();
            moved.origin.x += moved.size.width;
            setFrame(moved);
            ui::View::commitAnimations();
        } else {
            ui::View::setAnimationsEnabled(true);
            ui::View::beginAnimations("ShowAdOverlayView");
            ui::View::setAnimationDuration(transitionDuration);
            ui::View* container = window;
            // With fewer than two subviews the overlay goes into the window's single content view,
            // or into the window if it is empty. With more, it goes straight into the window and
            // has to apply the orientation transform itself.
            if (window->subviews().size() < 2) {
                // A window without content takes the overlay itself.
                if (!window->subviews().empty())
                    container = window->subviews().front().get();
                ui::View::setAnimationTransition(viewTransition(name), container, true);
            } else {
                setTransform(transformForOrientation());
                ui::View::setAnimationTransition(viewTransition(name), window, true);
            }
            container->addSubview(base::Ref<View>(this));
            auto back = frame();
            back.origin.x -= offset.x;
            back.origin.y -= offset.y;
            setFrame(back);
            ui::View::commitAnimations();
        }
    }
    // Reported once the animation has been committed, without waiting for it to stop.
    if (delegate_)
        delegate_->overlayDidAppear(*this);
}

// Shows the overlay as a panel that pops up from almost nothing. This path needs a window even
// when a parent controller is set.
void MEROverlayView::showModalOverlay() {
    if (superview())
        return;
    auto* window = hostWindow();
    if (!window) {
        base::logLine("Meridian overlay: no window to show in");
        return;
    }
    if (delegate_)
        delegate_->overlayWillAppear(*this);
    // No transform yet: the contents are laid out in the upright panel first, and the rotation
    // comes in with the scaling at the end.
    modalSizeToFitOrientation(false);
    auto size = frame().size;
    if (showTitlebar) {
        modalCloseButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        modalCloseButton_->setTitle("X", ui::ControlState::Normal);
        modalCloseButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
        modalCloseButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
        if (auto* label = modalCloseButton_->titleLabel())
            label->setFont(graphics::Font::boldSystemFontOfSize(12));
        modalCloseButton_->setShowsTouchWhenHighlighted(true);
        modalCloseButton_->setAutoresizingMask(
            ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
        modalCloseButton_->addTarget(
            this, [this](ui::Control&, ui::Event*) { close(); }, ui::ControlEvents::TouchUpInside);
        addSubview(modalCloseButton_);
        modalTitleLabel_ = ui::Label::create();
        modalTitleLabel_->setText(headerTitle);
        modalTitleLabel_->setBackgroundColor(ui::Color::clearColor());
        modalTitleLabel_->setTextColor(ui::Color::whiteColor());
        modalTitleLabel_->setFont(graphics::Font::boldSystemFontOfSize(14));
        modalTitleLabel_->setAutoresizingMask(
            ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleBottomMargin);
        addSubview(modalTitleLabel_);
        // Both controls are sized to their text before the layout, because the title's height
        // decides how much room is left for the web view.
        modalCloseButton_->sizeToFit();
        modalTitleLabel_->sizeToFit();
        auto layout = geometry::modalLayout(size, true, modalTitleLabel_->frame().size.height);
        modalTitleLabel_->setFrame(layout.titleLabel);
        modalCloseButton_->setFrame(layout.closeButton);
        webView_->setFrame(layout.webView);
    } else {
        webView_->setFrame(geometry::modalLayout(size, false, 0).webView);
    }
    spinner_->sizeToFit();
    spinner_->startAnimating();
    spinner_->setCenter(webView_->center());
    window->addSubview(base::Ref<View>(this));
    // The panel starts at a thousandth of its size, already turned to the orientation. The scale
    // is not zero, which would give a matrix that cannot be inverted.
    auto turn = transformForOrientation();
    setTransform(turn.scaled(0.001f, 0.001f));
    bounce(0);
    if (delegate_)
        delegate_->overlayDidAppear(*this);
}

// Plays one step of the pop-up and chains the next when it stops. With the modal 0.3 seconds the
// panel grows to 1.1 in 0.2 seconds, shrinks to 0.9 in 0.15 and settles at full size in 0.15, half
// a second in all.
void MEROverlayView::bounce(int step) {
    // The stop callback can arrive after a close; returning here ends the chain so that it does
    // not animate a panel that is going away.
    if (closed_)
        return;
    // Worked out again at each step, so a rotation during the bounce is picked up by the next
    // step.
    auto turn = transformForOrientation();
    ui::View::beginAnimations();
    ui::View::setAnimationDelegate(this);
    if (step == 0) {
        ui::View::setAnimationDuration(transitionDuration / 1.5);
        setTransform(turn.scaled(1.1f, 1.1f));
    } else if (step == 1) {
        ui::View::setAnimationDuration(transitionDuration * 0.5);
        setTransform(turn.scaled(0.9f, 0.9f));
    } else {
        ui::View::setAnimationDuration(transitionDuration * 0.5);
        setTransform(turn);
    }
    // Steps 0 and 1 schedule a successor; step 2 restores the plain orientation transform and ends
    // the chain.
    if (step < 2) {
        ui::View::setAnimationDidStopSelector(
            [this, step](std::string const&, bool, void*) { bounce(step + 1); });
    }
    ui::View::commitAnimations();
}

// Ends the overlay's life on screen: tells the delegate and observers, stops the callbacks, then
// leaves by the route it came, through the parent controller, by a fade, or at once.
void MEROverlayView::closeWithAnimation(bool animated) {
    // Closed once: a later close (another "CloseMMOverlay", a late failure) would
    // report the disappearance again to an owner that has let the overlay go.
    if (closed_)
        return;
    // The delegate or an observer may release the last outside reference during this call. The
    // local reference keeps the overlay alive to the end, and the copy in the fade's completion
    // keeps it until it has left its superview.
    auto keep = base::Ref<MEROverlayView>(this);
    if (delegate_)
        delegate_->overlayWillDisappear(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(willCloseNotification);
    closed_ = true;
    // Readings are stopped here instead of at destruction, since the owner may hold on to a closed
    // overlay for a while.
    if (isAccelerometerEnabled) {
        auto& accelerometer = services::Accelerometer::sharedAccelerometer();
        if (accelerometer.delegate() == this)
            accelerometer.setDelegate(nullptr);
    }
    stopCloseOverlayTimer();
    stopShowBottomBarTimer();
    stopEnableBottomBarTimer();
    if (parentViewController_) {
        parentViewController_->dismissModalViewController(animated);
    } else if (animated) {
        ui::View::animateWithDuration(
            fadeDuration, [this] { setAlpha(0); }, [keep](bool) { keep->postDismissCleanup(); });
    } else {
        postDismissCleanup();
    }
    // Called as soon as the dismissal has begun, so with animation the view may still be fading
    // when the delegate hears this.
    if (delegate_)
        delegate_->overlayDidDisappear(*this);
}

void MEROverlayView::loadingDone() {
    spinner_->stopAnimating();
}

// Builds the bar with the title between two flexible spaces and a Stop item at the right end. The
// title item has no handler, so tapping it does nothing.
base::Ref<ui::Toolbar> MEROverlayView::createTitlebarWithFrame(
    graphics::Rect frame, std::optional<ui::Color> tintColor, std::string const& title) {
    auto bar = ui::Toolbar::create(frame);
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    if (tintColor)
        bar->setBackgroundColor(*tintColor);
    else
        bar->setBarStyle(ui::BarStyle::Black);
    // Makes a new item at each call, because the bar needs two separate spaces.
    auto space = [] {
        return ui::BarButtonItem::initWithBarButtonSystemItem(
            ui::BarButtonSystemItem::FlexibleSpace, nullptr);
    };
    bar->setItems({space(),
        ui::BarButtonItem::initWithTitle(title, ui::BarButtonItemStyle::Plain, nullptr), space(),
        ui::BarButtonItem::initWithBarButtonSystemItem(
            ui::BarButtonSystemItem::Stop, [this](ui::BarButtonItem&) { closeButtonClicked(); })});
    return bar;
}

// Builds a new navigation bar and points backArrow_, forwardArrow_ and closeButton_ at its items.
// Callers still have to add the bar to the overlay.
base::Ref<ui::Toolbar> MEROverlayView::createBottombarWithFrame(graphics::Rect frame,
    bool showCloseButton, bool enableCloseButton, std::optional<ui::Color> tintColor) {
    auto bar = ui::Toolbar::create(frame);
    bar->setBarStyle(ui::BarStyle::Default);
    bar->setBackgroundColor(tintColor.value_or(ui::Color::blackColor()));
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    auto arrow = [this](char const* base64, bool isBack) {
        auto button = ui::Button::create({{0, 0}, {30, 30}});
        // If the picture cannot be decoded the button stays without an image but keeps its action.
        if (auto image = imageWithBase64EncodedString(base64))
            button->setImage(image, ui::ControlState::Normal);
        button->addTarget(
            this,
            [this, isBack](ui::Control&, ui::Event*) {
                if (isBack)
                    back();
                else
                    forward();
            },
            ui::ControlEvents::TouchUpInside);
        auto item = ui::BarButtonItem::initWithCustomView(button);
        item->setStyle(ui::BarButtonItemStyle::Plain);
        // Both arrows start disabled, the item and its inner button alike. enableBarItems turns
        // them on once the web view has history to move through.
        item->setEnabled(false);
        button->setEnabled(false);
        return item;
    };
    backArrow_ = arrow(backArrowBase64, true);
    forwardArrow_ = arrow(forwardArrowBase64, false);
    auto space = ui::BarButtonItem::initWithBarButtonSystemItem(
        ui::BarButtonSystemItem::FlexibleSpace, nullptr);
    // With a close button the arrows sit together on the left and Stop is on the right; without
    // one, the arrows take opposite ends.
    if (showCloseButton) {
        closeButton_ = ui::BarButtonItem::initWithBarButtonSystemItem(
            ui::BarButtonSystemItem::Stop, [this](ui::BarButtonItem&) { closeButtonClicked(); });
        closeButton_->setEnabled(enableCloseButton);
        bar->setItems({backArrow_, forwardArrow_, space, closeButton_});
    } else {
        // Drops any button left from an earlier bar, so that enableBarItems skips it.
        closeButton_ = nullptr;
        bar->setItems({backArrow_, space, forwardArrow_});
    }
    return bar;
}

// Filters the text before decoding, so wrapped or padded input works: "TW Fu" followed by a line
// break reaches the decoder as "TWFu". Other characters are passed on for the decoder to judge.
std::optional<base::Bytes> MEROverlayView::decodeBase64(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        kept.push_back(c);
    }
    return foundation::Base64::decode(kept);
}

// Gives null when the text does not decode, so callers have to test the result.
base::Ref<ui::Image> MEROverlayView::imageWithBase64EncodedString(std::string_view text) {
    auto bytes = decodeBase64(text);
    if (!bytes)
        return nullptr;
    return ui::Image::imageWithData(*bytes);
}

// Draws the modal panel's border, title strip and the line round the page; a full-screen overlay
// draws nothing. The rectangle passed in is taken as the whole panel.
void MEROverlayView::drawRect(ui::GraphicsContext& context, graphics::Rect rect) {
    if (overlayType_ != modalType)
        return;
    // Fills nothing without a colour and a plain rectangle for radius 0. Otherwise it pulls the
    // shape in: a 300 by 400 panel at the origin arrives as {-0.5, -0.5} and is filled from 0.5 to
    // 299.5 across, half a point inside each edge.
    auto fillRounded = [&context](graphics::Rect r, std::optional<ui::Color> color, float radius) {
        if (!color)
            return;
        context.setFillColor(*color);
        if (radius == 0) {
            context.fillRect(r);
            return;
        }
        r = {{r.origin.x + 0.5f + 0.5f, r.origin.y + 0.5f + 0.5f},
            {r.size.width - 1, r.size.height - 1}};
        context.fillRoundedRect(r, radius);
    };
    auto strokeLines = [&context](graphics::Rect r, ui::Color color) {
        float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
        context.setStrokeColor(color);
        context.setLineWidth(2);
        // The points are read in pairs, one line per pair: top, bottom, right, left. The
        // half-point shifts place the lines relative to the rectangle's edges.
        context.strokeLineSegments({{x + 0.5f, y - 0.5f}, {x + w, y - 0.5f},
            {x + 0.5f, y + h - 0.5f}, {x + w - 0.5f, y + h - 0.5f}, {x + w - 0.5f, y},
            {x + w - 0.5f, y + h}, {x + 0.5f, y}, {x + 0.5f, y + h}});
    };
    std::optional<ui::Color> border;
    // A two-component colour is grey plus alpha and has no separate red, green and blue, so a
    // fixed translucent dark grey stands in. Other colours keep their red, green and blue but take
    // their opacity from alphaForModalBorder, whose default of 0 makes the border invisible.
    if (modalBorderColor) {
        border = modalBorderColor->numberOfComponents() == 2
            ? ui::Color::colorWithRed(0.3f, 0.3f, 0.3f, 0.8f)
            : ui::Color::colorWithRed(modalBorderColor->red(), modalBorderColor->green(),
                modalBorderColor->blue(), alphaForModalBorder);
    }
    graphics::Rect outer = {{rect.origin.x - 0.5f, rect.origin.y - 0.5f}, rect.size};
    fillRounded(outer, border, 5);
    float t = modalTitleLabel_ ? modalTitleLabel_->frame().size.height : 0;
    // The strip is inset 10 points on each side: for a panel 300 wide at x 0 it starts at 10 and
    // is 280 wide. Without a title label its height is 0.
    graphics::Rect strip = {
        {std::ceil(rect.origin.x + 10), std::ceil(rect.origin.y + 10)}, {rect.size.width - 20, t}};
    auto frameLine = ui::Color::colorWithRed(0.3f, 0.3f, 0.3f, 1.0f);
    float webHeight = webView_->frame().size.height;
    if (showTitlebar) {
        auto fill = ui::Color::blackColor();
        // An unset or two-component title colour leaves the strip black; any other is used at full
        // opacity.
        if (titlebarColor && titlebarColor->numberOfComponents() != 2) {
            fill = ui::Color::colorWithRed(
                titlebarColor->red(), titlebarColor->green(), titlebarColor->blue(), 1);
        }
        fillRounded(strip, fill, 0);
        strokeLines(strip, fill);
        strokeLines(
            {{strip.origin.x, strip.origin.y + t}, {strip.size.width, webHeight + 1}}, frameLine);
    } else {
        strokeLines({strip.origin, {strip.size.width, webHeight + 1}}, frameLine);
    }
}

// --- the page bridge ---

std::string MEROverlayView::ask(std::string const& script) {
    return webView_ ? webView_->stringByEvaluatingJavaScriptFromString(script) : std::string {};
}

void MEROverlayView::back() {
    if (webView_)
        webView_->goBack();
}

void MEROverlayView::forward() {
    if (webView_)
        webView_->goForward();
}

void MEROverlayView::openOutside(std::string const& url) {
    if (delegate_)
        delegate_->overlayWantsToTerminateAppToOpenURL(*this, url);
}

// Decides whether the web view may follow a link. Returning false cancels the load, and the routed
// address, which need not be the requested one, goes to the delegate instead.
bool MEROverlayView::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    spinner_->startAnimating();
    spinner_->setHidden(false);
    lastURL_ = request.URL();
    auto link = routeOverlayLink(request.URL(), MEROverlayHosts::fromConfiguration());
    if (link.kind == MEROverlayLink::Kind::LoadInside) {
        lastURL_.reset();
        return true;
    }
    openOutside(link.url);
    return false;
}

// Brings the overlay in line with the page that has just loaded: polls, bottom bar, background and
// accelerometer. It runs for each finished load, so every step here has to stand being repeated.
void MEROverlayView::webViewDidFinishLoad(ui::WebView& webView) {
    // A load can finish after the close; going on would start the polls again on an overlay that
    // has gone.
    if (closed_)
        return;
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    // A poll ends itself when a page gives no answer, so it is started afresh for each page.
    startCloseOverlayTimer();
    // Once there is history the user needs the arrows, so the bar is shown and enabled and its
    // polls stop, leaving the page unable to take it away. Without history the page's own answers
    // decide.
    if (webView.canGoBack() || webView.canGoForward()) {
        stopEnableBottomBarTimer();
        enableBottomBar = true;
        stopShowBottomBarTimer();
        if (!bottomBar_)
            setBottomBarVisible(true);
    } else {
        // An empty answer keeps the value the owner configured; only a real answer replaces it.
        auto enable = ask("shouldEnableBottomBar()");
        if (!enable.empty())
            enableBottomBar = truthOf(enable);
        // showBottomBar is left as it was here. The next poll reports the same answer, and
        // bottomBarToBeShown then updates the flag and asks for a state the bar may already have.
        auto show = ask("shouldShowBottomBar()");
        if (!show.empty() && truthOf(show) != showBottomBar)
            setBottomBarVisible(truthOf(show));
        startEnableBottomBarTimer();
        startBottomBarTimer();
    }
    if (bottomBar_)
        enableBarItems(enableBottomBar);
    // Read before the lines below may overwrite the page's background with transparent.
    backgroundColor_ = ask("document.body.style.backgroundColor");
    // Loading a further page turns makeOverlayTransparent_ off, so overlayStartedTransparent_
    // remembers the first state. Going back to the first page, where canGoBack is false, makes the
    // overlay transparent again.
    if ((makeOverlayTransparent_ || overlayStartedTransparent_) && !webView.canGoBack()) {
        overlayStartedTransparent_ = true;
        setMakeOverlayTransparent(true);
        ask("document.body.style.backgroundColor='transparent'");
    } else {
        setMakeOverlayTransparent(false);
        // The page's own text goes back between quotes: one that would end them is
        // not sent back.
        if (backgroundColor_.find_first_of("'\\\n\r") == std::string::npos)
            ask("document.body.style.backgroundColor='" + backgroundColor_ + "'");
    }
    if (isAccelerometerEnabled) {
        auto& accelerometer = services::Accelerometer::sharedAccelerometer();
        // Asks for 60 readings a second; each is dropped in didAccelerate until the page has said
        // it wants them.
        accelerometer.setUpdateInterval(1.0 / 60);
        accelerometer.setDelegate(this);
    }
    shouldAccelerate();
}

// A failed load closes the overlay, except for code 204, which only stops the spinner, and except
// when it is already closed.
void MEROverlayView::didFailLoadWithError(ui::WebView&, foundation::URLError const& error) {
    spinner_->stopAnimating();
    if (error.code != 204 && !closed_)
        close();
}

// Arrows need both the flag and history in their direction, while the close button follows the
// flag alone. On a first page with the flag on, Stop works and both arrows stay grey.
void MEROverlayView::enableBarItems(bool enable) {
    auto set = [](ui::BarButtonItem* item, bool on) {
        if (!item)
            return;
        item->setEnabled(on);
        // The arrows are buttons inside bar items, and each level has its own enabled state, so
        // both are set.
        if (auto* control = dynamic_cast<ui::Control*>(item->customView()))
            control->setEnabled(on);
    };
    set(backArrow_.get(), enable && webView_->canGoBack());
    set(forwardArrow_.get(), enable && webView_->canGoForward());
    set(closeButton_.get(), enable);
}

// For an overlay 480 high without a title bar, showing the bar cuts the web view to 436 and puts
// the bar at y 436; hiding it restores 480.
void MEROverlayView::setBottomBarVisible(bool visible) {
    // The web view gives up or takes back the bar's 44 points only when the bar comes
    // or goes: the load's answer and the polls may both ask for the same state.
    auto web = webView_->frame();
    if (!visible) {
        if (bottomBar_) {
            web.size.height += geometry::barHeight;
            webView_->setFrame(web);
            bottomBar_->removeFromSuperview();
            bottomBar_ = nullptr;
        }
        return;
    }
    // A bar that is already there is replaced by a new one with the current settings, and the web
    // view keeps its height.
    if (bottomBar_) {
        bottomBar_->removeFromSuperview();
    } else {
        web.size.height -= geometry::barHeight;
        webView_->setFrame(web);
    }
    // The web view's height is measured from below the title bar, so that bar's height is added to
    // reach the bottom: 392 + 44 gives 436.
    float y = web.size.height + (showTitlebar ? geometry::barHeight : 0);
    bottomBar_ = createBottombarWithFrame({{0, y}, {web.size.width, geometry::barHeight}},
        !showTitlebar, enableBottomBar, titlebarColor);
    addSubview(bottomBar_);
}

// Handles the notification, whether it comes from this overlay's poll or elsewhere. The poll
// repeats its answer every second, so an unchanged state returns early and the bar is not rebuilt
// each time.
void MEROverlayView::bottomBarToBeShown(bool show) {
    if (show == showBottomBar || closed_)
        return;
    showBottomBar = show;
    setBottomBarVisible(show);
}

// The first such notification settles the question for this page, so polling stops even when there
// is no bar to update.
void MEROverlayView::bottomBarToBeEnabled(bool enable) {
    if (bottomBar_)
        enableBarItems(enable);
    stopEnableBottomBarTimer();
}

// Runs the given method once per pollInterval until the timer is stopped. The timer's callback
// holds a plain pointer to the overlay, so each timer has to be stopped before the overlay is
// destroyed.
base::Ref<foundation::Timer> MEROverlayView::poll(void (MEROverlayView::*step)()) {
    return foundation::Timer::scheduledTimer(
        pollInterval, [this, step](foundation::Timer&) { (this->*step)(); }, true);
}

// Invalidating ends the schedule, and clearing the reference makes the polling accessors report
// false. Calling it with no timer does nothing.
void MEROverlayView::stop(base::Ref<foundation::Timer>& timer) {
    if (timer) {
        timer->invalidate();
        timer = nullptr;
    }
}

// Stops a running timer first, so repeated loads never leave two polls going; the two start
// methods below do the same.
void MEROverlayView::startCloseOverlayTimer() {
    stop(shouldCloseOverlayTimer_);
    shouldCloseOverlayTimer_ = poll(&MEROverlayView::shouldCloseOverlay);
}

void MEROverlayView::stopCloseOverlayTimer() {
    stop(shouldCloseOverlayTimer_);
}

void MEROverlayView::startBottomBarTimer() {
    stop(shouldShowBottomBarTimer_);
    shouldShowBottomBarTimer_ = poll(&MEROverlayView::shouldShowBottomBar);
}

void MEROverlayView::stopShowBottomBarTimer() {
    stop(shouldShowBottomBarTimer_);
}

void MEROverlayView::startEnableBottomBarTimer() {
    stop(shouldEnableBottomBarTimer_);
    shouldEnableBottomBarTimer_ = poll(&MEROverlayView::shouldEnableBottomBar);
}

void MEROverlayView::stopEnableBottomBarTimer() {
    stop(shouldEnableBottomBarTimer_);
}

// No answer ends the poll until the next load, no keeps it running, and yes closes the overlay,
// which stops this timer from within its own callback.
void MEROverlayView::shouldCloseOverlay() {
    auto answer = ask("shouldCloseOverlay()");
    if (answer.empty()) {
        stopCloseOverlayTimer();
        return;
    }
    if (truthOf(answer))
        close();
}

// Passes the answer on as a notification rather than calling the handler directly, so other
// observers can follow the bar's state too.
void MEROverlayView::shouldShowBottomBar() {
    auto answer = ask("shouldShowBottomBar()");
    if (answer.empty()) {
        stopShowBottomBarTimer();
        return;
    }
    foundation::NotificationCenter::defaultCenter().postNotification(
        bottomBarToBeShownNotification, nullptr, base::Value(truthOf(answer)));
}

// Skips this tick while a page is loading but keeps the timer, because an empty answer from a
// half-loaded page would end the poll too early.
void MEROverlayView::shouldEnableBottomBar() {
    if (webView_->isLoading())
        return;
    auto answer = ask("shouldEnableBottomBar()");
    if (answer.empty()) {
        stopEnableBottomBarTimer();
        return;
    }
    // Only a yes is announced. It comes back through bottomBarToBeEnabled, which enables the items
    // and stops this poll; after a no, the page is asked again a second later.
    if (truthOf(answer)) {
        foundation::NotificationCenter::defaultCenter().postNotification(
            bottomBarToBeEnabledNotification, nullptr, base::Value(true));
    }
}

// A yes is remembered for the rest of the overlay's life, also for later pages; after a no, the
// next finished load asks again.
bool MEROverlayView::shouldAccelerate() {
    if (!webView_)
        return false;
    if (shouldAccelerate_)
        return true;
    shouldAccelerate_ = truthOf(ask("shouldAccelerate()"));
    return shouldAccelerate_;
}

void MEROverlayView::accelerometerDidAccelerate(double x, double y, double z, double) {
    didAccelerate(x, y, z);
}

// Smooths the readings and passes them to the page. Each new reading counts for a tenth: a steady
// x of 1 starting from 0 gives 0.1, then 0.19, then 0.271, so sudden jolts are damped.
void MEROverlayView::didAccelerate(double x, double y, double z) {
    if (!webView_ || !shouldAccelerate_ || !isAccelerometerEnabled)
        return;
    accelX_ = x * 0.1 + accelX_ * 0.9;
    accelY_ = y * 0.1 + accelY_ * 0.9;
    accelZ_ = z * 0.1 + accelZ_ * 0.9;
    char script[160];
    // The size limit makes snprintf cut off an overlong script instead of writing past the buffer.
    // A first reading of 1, 0, 0 gives didAccelerate(0.100000,0.000000,0.000000).
    std::snprintf(script, sizeof script, "didAccelerate(%f,%f,%f)", accelX_, accelY_, accelZ_);
    ask(script);
}

base::Ref<MEROverlayViewController> MEROverlayViewController::init() {
    return base::make<MEROverlayViewController>();
}

// Climbs from the view's next responder, passing through parent views until it meets a controller.
// A responder that is neither a view nor a controller ends the search with null, as does the end
// of the chain.
ui::ViewController* firstAvailableUIViewController(ui::View const& view) {
    ui::Responder* next = view.nextResponder();
    while (next) {
        if (auto* controller = dynamic_cast<ui::ViewController*>(next))
            return controller;
        auto* asView = dynamic_cast<ui::View*>(next);
        if (!asView)
            return nullptr;
        next = asView->nextResponder();
    }
    return nullptr;
}

}
