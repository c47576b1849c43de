/*
 * Shows an ad's landing page in a window of its own, offers further ads on it, and hands the user
 * over to the store. createCanvasWindow slides the window in and registers the controller as the
 * open canvas; cancel slides it out, and removeCanvasWindow gives the key window back. loadView
 * builds the page by mode and device, then viewDidLoad starts the web page, the confirmation or
 * the store hand-off. Ads are drawn under the page's parentName_ and released by that name in the
 * destructor. The window, the open controller and the saved key window are shared between
 * canvases.
 */
#include <ads/kestrel/KestrelAdCanvasViewController.hpp>

#include <ads/kestrel/KestrelAdAssignment.hpp>
#include <ads/kestrel/KestrelAdLoop.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdProperties.hpp>
#include <base/SharedInstance.hpp>

#include <analytics/KestrelUtil.hpp>

#include <graphics/Font.hpp>
#include <ui/Application.hpp>
#include <ui/BarButtonItem.hpp>
#include <ui/Button.hpp>
#include <ui/Color.hpp>
#include <ui/Label.hpp>
#include <ui/NavigationItem.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>

#include <base/Exception.hpp>

#include <cmath>
#include <cstdio>

namespace ads::kestrel {

using analytics::KestrelUtil;

namespace {

// The animation names tell the two slides apart: the stop handler set in cancel() removes the
// window just for closeAnimation.
constexpr char const* openAnimation = "canvasOpen";
constexpr char const* closeAnimation = "canvasClose";

using OpenController = base::SharedInstance<KestrelAdCanvasViewController>;
// The app window to make key again when the canvas closes. It is held weakly, so the canvas
// neither prolongs its life nor touches it once it is gone.
base::WeakRef<ui::Window> savedKeyWindow;
// Never defined: it just makes the shared window slot a type of its own, apart from other
// SharedInstance slots for ui::Window.
struct CanvasWindowTag;
using CanvasWindow = base::SharedInstance<ui::Window, CanvasWindowTag>;

ui::Color const pageColor = ui::Color::colorWithBytes(200, 202, 204);
ui::Color const tabletColor = ui::Color::colorWithBytes(213, 214, 215);

// Builds the hook name for a banner position, counted from 1: the loops pass i + 1. The format
// must take exactly one int, and a result over 47 characters is cut to fit the buffer.
std::string canvasHook(int number) {
    char name[48];
    std::snprintf(name, sizeof name, KestrelAdCanvasViewController::canvasHookFormat, number);
    return name;
}

// A missing ad or a missing price counts as not free, so the paid badge or button is chosen unless
// the price is known to be 0.
bool isFree(KestrelAd const* ad) {
    return ad && ad->appPrice() && *ad->appPrice() == 0;
}

// The text shrinks to fit its frame, so long titles need no layout change; lines is the upper
// limit of rows.
base::Ref<ui::Label> pageLabel(
    graphics::Rect frame, std::string const& text, char const* fontName, float size, int lines) {
    auto label = ui::Label::create(frame);
    label->setText(text);
    label->setFont(graphics::Font::fontWithName(fontName, size));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::blackColor());
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(lines);
    return label;
}

// The portrait rectangle comes before the landscape one. Both have the same type, so swapping them
// at a call compiles without complaint.
graphics::Rect byOrientation(
    bool landscape, graphics::Rect portrait, graphics::Rect landscapeRect) {
    return landscape ? landscapeRect : portrait;
}

}

// ---- the canvas banner

base::Ref<KestrelAdCanvasView> KestrelAdCanvasView::initWithAltColor(bool altColor,
    base::Ref<KestrelAd> ad, std::optional<std::string> hook, int xLoc, int yLoc,
    ui::Responder* parent, bool attachToView, std::optional<std::string> orientation,
    std::optional<std::string> canvasOrientation, bool autoRefresh,
    std::optional<std::string> rewardMessage) {
    auto view = base::make<KestrelAdCanvasView>(
        graphics::makeRect(float(xLoc), float(yLoc), bannerWidth, bannerHeight));
    // Set before init() because createViewElements reads it to choose the background pictures.
    view->altColor_ = altColor;
    view->init(std::move(ad), std::move(hook), parent, attachToView, std::move(orientation),
        std::move(canvasOrientation), autoRefresh, std::move(rewardMessage));
    return view;
}

// Rebuilds the banner from ad_ and theme_, either of which may be null: missing texts, styles or
// pictures are simply left unset. The old elements go first, so calling this again does not stack
// a second set.
void KestrelAdCanvasView::createViewElements() {
    removeViewElements();
    auto* theme = theme_.get();
    icon_ = ui::ImageView::create(portraitIconFrame());
    icon_->setImage(ad_ ? ad_->adImage() : nullptr);

    auto textLabel = [](graphics::Rect frame, std::optional<std::string> const& text,
                         KestrelAdTextStyle const* style) {
        auto label = ui::Label::create(frame);
        if (text)
            label->setText(*text);
        label->setTextAlignment(ui::TextAlignment::Left);
        if (style) {
            if (style->fontColor())
                label->setTextColor(*style->fontColor());
            // The font size is cut to a whole number: a style of 14.7 gives 14.
            if (style->font())
                label->setFont(graphics::Font::fontWithName(
                    *style->font(), float(int(style->fontSize().value_or(0)))));
        }
        label->setAdjustsFontSizeToFitWidth(false);
        label->setBackgroundColor(ui::Color::clearColor());
        return label;
    };
    appNameLabel_ = textLabel(portraitAppNameFrame(), ad_ ? ad_->adText() : std::nullopt,
        theme ? theme->portraitAppNameTextStyle().get() : nullptr);
    advertiserLabel_ = textLabel(portraitAdvertiserFrame(), ad_ ? ad_->advertiser() : std::nullopt,
        theme ? theme->portraitAdvertiserTextStyle().get() : nullptr);

    base::Ref<ui::Image> portrait = theme ? theme->portraitAdImage() : nullptr;
    base::Ref<ui::Image> landscape = theme ? theme->landscapeAdImage() : nullptr;
    // The alternative pictures replace the theme's one by one, and just where the parser has them,
    // so a missing picture leaves the theme's background in place.
    if (altColor_) {
        if (auto alt = KestrelAdParser::fastImageWithCode(altPortraitBackgroundCode))
            portrait = alt;
        if (auto alt = KestrelAdParser::fastImageWithCode(altLandscapeBackgroundCode))
            landscape = alt;
    }
    portraitBackground_ = ui::ImageView::create();
    landscapeBackground_ = ui::ImageView::create();
    portraitBackground_->setImage(portrait);
    landscapeBackground_->setImage(landscape);
    // Each background takes the size of its own picture; without a picture it keeps the frame it
    // was created with.
    for (auto* background : {portraitBackground_.get(), landscapeBackground_.get()}) {
        if (auto* picture = background->image())
            background->setFrame({{0, 0}, picture->size()});
    }
    // The banner starts out in its portrait form, matching the portrait frames used above; the
    // landscape background waits hidden.
    landscapeBackground_->setHidden(true);

    // Later subviews are drawn over earlier ones, so this order is the stacking: the icon lies
    // beneath both backgrounds, the labels and the badge above them.
    addSubview(icon_);
    addSubview(landscapeBackground_);
    addSubview(portraitBackground_);
    addSubview(appNameLabel_);
    addSubview(advertiserLabel_);
    // Without a badge picture no actionButton_ is made here, so code that uses it has to allow for
    // null.
    if (auto badge = KestrelAdParser::fastImageWithCode(
            isFree(ad_.get()) ? freeActionImageCode : paidActionImageCode)) {
        actionButton_ = ui::ImageView::create(portraitActionButtonFrame());
        actionButton_->setImage(badge);
        addSubview(actionButton_);
    }
    setBackgroundColor(ui::Color::grayColor());
}

graphics::Rect KestrelAdCanvasView::portraitActionButtonFrame() const {
    return graphics::makeRect(288, 43, 60, 25);
}

// Same size and height as in portrait, moved 70 to the right. That is the difference between the
// tablet page's column widths, 434 and 364, so the badge ends 16 before the column's edge both
// times: 434 - 418 and 364 - 348.
graphics::Rect KestrelAdCanvasView::landscapeActionButtonFrame() const {
    return graphics::makeRect(358, 43, 60, 25);
}

// ---- construction

KestrelAdCanvasViewController::KestrelAdCanvasViewController() {
    setTitle(infoTitle);
    // The key under which this page's ads are assigned. The destructor releases them by the same
    // string, so it must not change during the controller's life.
    parentName_ = KestrelAdView::descriptionOf(this, "ViewController");
}

base::Ref<KestrelAdCanvasViewController> KestrelAdCanvasViewController::init() {
    return base::make<KestrelAdCanvasViewController>();
}

// Fills in what loadView and viewDidLoad decide by, so it has to be done before the view is first
// asked for. The delegate is kept as a bare pointer and is not owned; it must outlive its use
// here.
base::Ref<KestrelAdCanvasViewController> KestrelAdCanvasViewController::initWithUrl(
    std::optional<std::string> webUrl, std::optional<std::string> appStoreUrl,
    base::Ref<KestrelAdImpression> adImpression, base::Ref<KestrelAd> ad,
    KestrelAdDelegate* adDelegate, std::optional<std::string> canvasOrientation,
    bool canvasAnimated, int clickAction) {
    auto controller = init();
    KestrelUtil::guarded([&] {
        controller->webUrl_ = std::move(webUrl);
        controller->appStoreUrl_ = std::move(appStoreUrl);
        controller->adImpression_ = std::move(adImpression);
        controller->ad_ = std::move(ad);
        controller->adDelegate_ = adDelegate;
        controller->canvasOrientation_ = std::move(canvasOrientation);
        controller->canvasAnimated_ = canvasAnimated;
        controller->clickAction_ = clickAction;
    });
    return controller;
}

KestrelAdCanvasViewController::~KestrelAdCanvasViewController() {
    // Releases the page's ads and cuts each link through which something that lives on could call
    // back into this object. instance() is used rather than createInstance(), so tearing down a
    // page does not bring an assignment table into being.
    KestrelUtil::guarded([&] {
        if (auto assignment = KestrelAdAssignment::instance())
            assignment->removeAdsOnParentName(parentName_);
        if (appStoreConnection_)
            appStoreConnection_->cancel();
        if (webView_)
            webView_->setDelegate(nullptr);
        // The alert may outlive the canvas; it must not call back into it.
        if (confirmation_)
            confirmation_->setDelegate(nullptr);
    });
}

// ---- class state

void KestrelAdCanvasViewController::setOpenCanvasController(
    base::Ref<KestrelAdCanvasViewController> controller) {
    OpenController::install(std::move(controller));
}

KestrelAdCanvasViewController* KestrelAdCanvasViewController::getOpenCanvasController() {
    return OpenController::current().get();
}

void KestrelAdCanvasViewController::freeOpenCanvasController() {
    OpenController::reset();
}

void KestrelAdCanvasViewController::tearDownShared(KestrelAdCanvasViewController& controller) {
    // The controller and the navigation controller of its window hold each other
    // until now.
    if (auto navigation = std::move(controller.navigationController_))
        navigation->setDelegate(nullptr);
    // Released after the navigation controller has let go of it, since setDelegate was given a
    // bare pointer to this object.
    controller.navigationDelegate_ = nullptr;
}

ui::Window* KestrelAdCanvasViewController::canvasWindow() {
    return CanvasWindow::current().get();
}

// ---- orientation and navigation

bool KestrelAdCanvasViewController::isCanvasMode() const {
    // True for click action 1 with a positive canvas id. A missing id counts as 0, so such an ad
    // gets the store page even with click action 1.
    return ad_ && ad_->canvasId().value_or(0) > 0 && clickAction_ == 1;
}

bool KestrelAdCanvasViewController::isLandscape() const {
    return KestrelUtil::canvasInLandscape(canvasOrientation_);
}

bool KestrelAdCanvasViewController::isLandscapeLeft() const {
    return KestrelUtil::canvasInLandscapeLeft(canvasOrientation_);
}

// The point where the window waits before sliding in and to which it slides out. If the device's
// own bounds are landscape it is below the screen; otherwise a canvas turned to landscape comes
// from a side edge. For a 320 by 480 screen: {320, 0} for landscape left, {-320, 0} for the other
// landscape, {0, 480} for portrait.
graphics::Point KestrelAdCanvasViewController::offScreenOrigin(graphics::Rect screen) const {
    if (ui::standsInLandscape(ui::Screen::mainScreen().bounds().size))
        return {0, screen.size.height};
    if (isLandscapeLeft())
        return {screen.size.width, 0};
    if (isLandscape())
        return {-screen.size.width, 0};
    return {0, screen.size.height};
}

KestrelAdNavigationDelegate* KestrelAdCanvasViewController::navigationDelegate() const {
    auto* navigation = navigationController();
    if (!navigation)
        return nullptr;
    // On a host's navigation the delegate may be of another class. The cast then gives null, and
    // navItems() falls back to the controller's own list.
    return dynamic_cast<KestrelAdNavigationDelegate*>(navigation->delegate());
}

// Returns a reference to the live list: changes made through it are kept, and pages on the same
// navigation delegate share it. Nothing shows until the list is passed to navBar_->setItems.
std::vector<base::Ref<ui::NavigationItem>>& KestrelAdCanvasViewController::navItems() {
    if (auto* delegate = navigationDelegate())
        return delegate->navItems();
    return ownNavItems_;
}

ui::Responder* KestrelAdCanvasViewController::bannerParent() {
    if (auto* navigation = navigationController())
        return navigation;
    return this;
}

// Moves a view down by the bar's height plus 20. With a 44 high bar, a frame that starts at -20
// ends up at 44, directly below the bar. navBar_ must exist by then, or just the 20 are added.
void KestrelAdCanvasViewController::adjustForStatusBar(ui::View* view) const {
    if (!view)
        return;
    float barHeight = navBar_ ? navBar_->frame().size.height : 0;
    auto frame = view->frame();
    frame.origin.y += barHeight + 20;
    view->setFrame(frame);
}

// ---- the window

void KestrelAdCanvasViewController::createCanvasWindow() {
    KestrelUtil::guarded([&] {
        if (adDelegate_)
            adDelegate_->canvasWillDisplay(adImpression_ ? adImpression_->hook() : std::nullopt);
        auto& application = ui::Application::sharedApplication();
        // When a canvas is opened from another canvas, the key window is the canvas window itself.
        // Saving it would lose the app's window, so the earlier value stays.
        if (auto* key = application.keyWindow(); key && key != canvasWindow())
            savedKeyWindow = key;
        // The navigation controller holds this controller and is held by it in turn. The cycle
        // keeps the page alive while it is open and is broken in removeCanvasWindow or
        // tearDownShared.
        navigationController_ = ui::NavigationController::create(base::Ref(this));
        navigationDelegate_ = KestrelAdNavigationDelegate::initWithNavigationController(
            navigationController_.get());
        navigationController_->setDelegate(navigationDelegate_.get());
        navigationController_->setNavigationBarHidden(true);
        auto* navigationView = navigationController_->view();
        navigationView->setFrame(KestrelUtil::screenBounds(canvasOrientation_));

        navigationView->setTransform(KestrelAdView::surfaceTransform(canvasOrientation_));

        // The previous canvas window is hidden before its slot is overwritten, so two canvases are
        // not on screen together.
        if (auto* window = canvasWindow())
            window->setHidden(true);
        auto screen = ui::Screen::mainScreen().bounds();
        CanvasWindow::install(ui::Window::create(screen));
        auto* theCanvasWindow = canvasWindow();
        theCanvasWindow->setBackgroundColor(ui::Color::whiteColor());
        theCanvasWindow->addSubview(base::Ref<ui::View>(navigationView));
        theCanvasWindow->makeKeyAndVisible();

        // The window is made at its final place, moved off screen without animation, and then
        // moved back inside the animation block; just that last move is seen as the slide.
        auto start = screen;
        start.origin = offScreenOrigin(screen);
        theCanvasWindow->setFrame(start);

        ui::View::beginAnimations(openAnimation);
        ui::View::setAnimationDuration(canvasAnimationDuration());
        ui::View::setAnimationDelegate(this);
        theCanvasWindow->setFrame(screen);
        ui::View::commitAnimations();

        // Registered last, once the window is complete. cancel() compares against this entry to
        // tell a canvas in its own window from one pushed on a host's navigation.
        setOpenCanvasController(base::Ref(this));
    });
}

// Closes the page. A running store hand-off is stopped first in either case; the slide-out follows
// just for the canvas that owns the window, and the clean-up waits for the end of that slide.
void KestrelAdCanvasViewController::cancel() {
    KestrelUtil::guarded([&] {
        KestrelUtil::debugLog("Kestrel: Cancel to app window[%@]",
            savedKeyWindow ? KestrelAdView::descriptionOf(savedKeyWindow.get(), "Window")
                           : std::string("(null)"));
        endHandOff();
        auto* theCanvasWindow = canvasWindow();
        if (!theCanvasWindow || getOpenCanvasController() != this) {
            // Pushed on a host navigation: leaving it is the host's to decide.
            return;
        }
        auto screen = theCanvasWindow->frame();
        auto end = screen;
        end.origin = offScreenOrigin(screen);
        // The stop handler holds this strong reference, so the controller survives until the slide
        // has ended, even if its other owners let go meanwhile.
        base::Ref<KestrelAdCanvasViewController> self(this);
        ui::View::beginAnimations(closeAnimation);
        ui::View::setAnimationDuration(canvasAnimationDuration());
        ui::View::setAnimationDelegate(this);
        ui::View::setAnimationDidStopSelector([self](std::string const& name, bool, void*) {
            if (name == closeAnimation)
                self->removeCanvasWindow();
        });
        theCanvasWindow->setFrame(end);
        ui::View::commitAnimations();
    });
}

void KestrelAdCanvasViewController::removeCanvasWindow() {
    KestrelUtil::guarded([&] {
        // Keeps this controller alive until the end, whoever else lets it go.
        base::Ref<KestrelAdCanvasViewController> self(this);
        // Moved to a local first, so the member is already empty while the navigation is taken
        // apart, and the cycle between the two ends with this function.
        auto navigation = std::move(navigationController_);
        navigationController_ = nullptr;
        if (navigation) {
            navigation->setDelegate(nullptr);
            // Asking for the view of a navigation that never loaded one could build it just to
            // remove it, hence the check.
            if (navigation->isViewLoaded())
                navigation->view()->removeFromSuperview();
        }
        navigationDelegate_ = nullptr;
        // The app's window becomes key before the canvas window is hidden, so the app is not left
        // without a key window in between.
        if (auto* saved = savedKeyWindow.get())
            saved->makeKeyAndVisible();
        if (auto* window = canvasWindow())
            window->setHidden(true);
        if (adDelegate_)
            adDelegate_->canvasWillClose();
        // If another canvas has been registered in the meantime, its entry stays.
        if (getOpenCanvasController() == this)
            freeOpenCanvasController();
    });
}

// ---- building the page

void KestrelAdCanvasViewController::loadView() {
    KestrelUtil::guarded([&] {
        if (isCanvasMode())
            createViewElements();
        else
            createViewElementsForAppStore();
    });
    // If building failed before setView, the base class supplies a view, so the controller is not
    // left without one.
    if (!isViewLoaded())
        ui::ViewController::loadView();
}

// Makes the parts that both page kinds share. It has to run before anything that calls
// adjustForStatusBar or reads the bar's frame. The bar is created here but joins the view in
// addVeilAndSpinner, on top of the rest.
void KestrelAdCanvasViewController::createCommonElements(char const* backTitle) {
    auto screen = KestrelUtil::screenBounds(canvasOrientation_);
    setView(ui::View::create(screen));
    backView_ = ui::View::create(screen);
    backView_->setBackgroundColor(pageColor);
    view()->addSubview(backView_);

    base::WeakRef<KestrelAdCanvasViewController> weak(this);
    // The controller owns this item, so the handler holds it weakly; a strong reference would keep
    // both alive for good.
    rightItem_ = ui::BarButtonItem::initWithBarButtonSystemItem(
        ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (weak)
                weak->cancel();
        });
    backItem_ = ui::BarButtonItem::initWithTitle(backTitle, ui::BarButtonItemStyle::Bordered, {});
    navigationItem()->setRightBarButtonItem(rightItem_);
    navigationItem()->setBackBarButtonItem(backItem_);

    // The bar is 32 high on a phone in landscape and 44 otherwise.
    float barHeight = isLandscape() && !KestrelUtil::isIPad() ? 32 : 44;
    navBar_ = ui::NavigationBar::create(graphics::makeRect(0, 0, screen.size.width, barHeight));
    auto& items = navItems();
    // After a memory warning the view is built a second time. _loaded is set by then, so the
    // page's item is not added to the list twice.
    if (!_loaded)
        items.push_back(base::Ref<ui::NavigationItem>(navigationItem()));
    navBar_->setItems(items);
    navBar_->setDelegate(navigationDelegate());
}

// Adds the veil, the spinner and then the bar, in that stacking order. The veil starts hidden and
// covers the page but not the bar, so Cancel can still be reached while showAppStore has the page
// blocked.
void KestrelAdCanvasViewController::addVeilAndSpinner() {
    auto screen = view()->bounds();
    transparentView_ = ui::View::create(screen);
    transparentView_->setBackgroundColor(ui::Color::whiteColor());
    transparentView_->setAlpha(0.5f);
    transparentView_->setHidden(true);
    view()->addSubview(transparentView_);

    loadingView_ = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray);
    loadingView_->setFrame(graphics::makeRect(0, 0, 30, 30));
    loadingView_->setCenter({screen.midX(), screen.midY()});
    loadingView_->setHidesWhenStopped(true);
    loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin
        | ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin
        | ui::Autoresizing::FlexibleBottomMargin);
    view()->addSubview(loadingView_);
    view()->addSubview(navBar_);
}

void KestrelAdCanvasViewController::createViewElementsForAppStore() {
    createCommonElements("Cancel");
    auto screen = KestrelUtil::screenBounds(canvasOrientation_);
    auto frame = screen;
    frame.origin.y -= 20;
    frame.size.height += 20;
    webView_ = ui::WebView::create(frame);
    adjustForStatusBar(webView_.get());
    webView_->setBackgroundColor(pageColor);
    webView_->setScalesPageToFit(true);
    // Transparent until a load finishes; webViewDidFinishLoad makes it visible, so a half-loaded
    // page is not seen.
    webView_->setAlpha(0);
    webView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    webView_->setDelegate(this);
    backView_->addSubview(webView_);
    addVeilAndSpinner();
}

void KestrelAdCanvasViewController::createViewElements() {
    createCommonElements("Back");
    if (KestrelUtil::isIPad()) {
        createTabletPage();
    } else {
        auto screen = KestrelUtil::screenBounds(canvasOrientation_);
        auto frame = screen;
        frame.origin.y -= 20;
        // Leaves room below the page for the ad panel. On a 480 high screen with a 44 high bar the
        // height is 480 + 20 - 189 = 311; after adjustForStatusBar the view runs from 44 to 355.
        frame.size.height += 20 - (navBar_->frame().size.height + 145);
        webView_ = ui::WebView::create(frame);
        adjustForStatusBar(webView_.get());
        webView_->setBackgroundColor(pageColor);
        webView_->setScalesPageToFit(false);
        webView_->setAlpha(0);
        webView_->setAutoresizingMask(
            ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        webView_->setDelegate(this);
        backView_->addSubview(webView_);
    }
    addVeilAndSpinner();
}

// Lays the page out from fixed frames, with no web view. Its own ad fills the upper part, and up
// to four banners stand below in two rows of two.
void KestrelAdCanvasViewController::createTabletPage() {
    backView_->setBackgroundColor(tabletColor);
    backView_->addSubview(pageLabel(
        sellMessageFrame(), "If you like this app, then try:", "HelveticaNeue-Bold", 24, 1));
    auto icon = ui::ImageView::create(appIconFrame());
    icon->setImage(ad_ ? ad_->adImage() : nullptr);
    backView_->addSubview(icon);
    if (auto mask = KestrelAdParser::fastImageWithCode(17)) {
        auto maskView = ui::ImageView::create(appIconMaskFrame());
        maskView->setImage(mask);
        backView_->addSubview(maskView);
    }
    auto storeButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    storeButton->setFrame(appStoreButtonFrame());
    if (auto image = KestrelAdParser::fastImageWithCode(isFree(ad_.get()) ? 12 : 13))
        storeButton->setBackgroundImage(image, ui::ControlState::Normal);
    storeButton->setTitle(" ", ui::ControlState::Normal);
    storeButton->addTarget(
        this, [this](ui::Control&, ui::Event*) { showAppStore(); },
        ui::ControlEvents::TouchUpInside);
    backView_->addSubview(storeButton);
    auto text = [](std::optional<std::string> const& value) { return value.value_or(""); };
    backView_->addSubview(pageLabel(
        appTitleFrame(), text(ad_ ? ad_->adText() : std::nullopt), "HelveticaNeue-Bold", 26, 1));
    backView_->addSubview(pageLabel(
        appPublisherFrame(), text(ad_ ? ad_->advertiser() : std::nullopt), "Arial", 20, 1));
    backView_->addSubview(pageLabel(
        appDescriptionFrame(), text(ad_ ? ad_->appDescription() : std::nullopt), "Arial", 24, 10));
    auto sellMessage = pageLabel(
        canvasBannerSellMessageFrame(), "Other Apps You Might Like:", "HelveticaNeue-Bold", 24, 1);
    bannerSellMessage_ = sellMessage;
    backView_->addSubview(sellMessage);

    // There is no page load to wait for on the tablet, so the impression is recorded as soon as
    // the page is built.
    recordCanvasShown();
    // The page's own ad is assigned under parentName_ before the banners draw theirs under the
    // same name.
    if (ad_)
        KestrelAdAssignment::createInstance()->assignAd(ad_, parentName_);

    // The grid starts one unit beside the table's left edge and 32 below its top: {70, 490}
    // against {69, 458} in landscape, {20, 654} against {21, 622} in portrait. Change these
    // together with canvasBannersTableFrame.
    bool landscape = isLandscape();
    float x0 = landscape ? 70 : 20;
    float y0 = landscape ? 490 : 654;
    float columnWidth = landscape ? 434 : 364;
    // Views wait here until the table picture has been added; added earlier, they would lie
    // underneath it.
    std::vector<base::Ref<ui::View>> placed;
    banners_.clear();
    filler_ = nullptr;
    // Positions run row by row: i = 3 is column 1 of row 1, in landscape at x = 70 + 434 = 504.
    // Drawing stops at the first hook without an ad, so later hooks are not tried.
    for (int i = 0; i < 4; ++i) {
        int column = i % 2;
        int row = i / 2;
        float x = x0 + float(column) * columnWidth;
        float y = y0 + float(row) * tabletRowHeight;
        auto hook = canvasHook(i + 1);
        auto ad = KestrelAdParser::fastAdWithHook(hook, parentName_);
        if (!ad) {
            // A gap beside a banner gets a filler, a gap at the start of a row does not. With one
            // ad the loop stops at i = 1 and uses picture 20; with three it stops at i = 3 and
            // uses 22; with two it stops at i = 2 and adds nothing.
            if (column == 1) {
                if (auto image = KestrelAdParser::fastImageWithCode(row == 0 ? 20 : 22)) {
                    auto size = canvasBannerFillerFrame().size;
                    filler_
                        = ui::ImageView::create(graphics::makeRect(x, y, size.width, size.height));
                    filler_->setImage(image);
                    placed.push_back(filler_);
                }
            }
            break;
        }
        auto banner = KestrelAdCanvasView::initWithAltColor(row == 1, ad, hook, int(x), int(y),
            bannerParent(), false, landscape ? "landscape" : "portrait", canvasOrientation_, false,
            std::nullopt);
        banner->setAdDelegate(adDelegate_);
        banner->setCanvasAnimated(canvasAnimated_);
        banners_.push_back(banner);
        placed.push_back(banner);
    }
    auto table = canvasBannersTableFrame();
    // Up to two banners fit in the first row, so the table loses the height of the second one.
    if (banners_.size() < 3)
        table.size.height -= tabletRowHeight;
    bannersTable_ = ui::ImageView::create(table);
    bannersTable_->setImage(KestrelAdParser::fastImageWithCode(14));
    // With no banners the heading and the table would frame an empty area, so both are hidden.
    if (banners_.empty()) {
        bannersTable_->setHidden(true);
        sellMessage->setHidden(true);
    }
    backView_->addSubview(bannersTable_);
    for (auto const& view : placed)
        backView_->addSubview(view);
}

// The canvas content counts as shown once, however often its page finishes loading.
void KestrelAdCanvasViewController::recordCanvasShown() {
    if (canvasShownRecorded_ || !adImpression_)
        return;
    canvasShownRecorded_ = true;
    adImpression_->updateWithResult(
        KestrelAdImpression::stateCanvasShown, nullptr, nullptr, nullptr);
}

// ---- after loading

void KestrelAdCanvasViewController::viewDidLoad() {
    // Starts what the page is for: the web page in canvas mode, a question first for click action
    // 2, the store at once for the rest. The tablet page has no web view, so nothing is loaded
    // there.
    KestrelUtil::guarded([&] {
        if (isCanvasMode()) {
            if (webView_ && webUrl_)
                webView_->loadRequest(foundation::URLRequest::requestWithURL(*webUrl_));
        } else if (clickAction_ == 2) {
            if (adImpression_)
                adImpression_->updateWithResult(
                    KestrelAdImpression::stateStoreConfirmation, nullptr, nullptr, nullptr);
            confirmation_
                = ui::AlertView::create("", confirmationMessage, this, "Don't Allow", {"OK"});
            confirmation_->show();
        } else {
            showAppStore();
        }
        _loaded = true;
    });
}

void KestrelAdCanvasViewController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    KestrelUtil::guarded([&] {
        // Index 0 is "Don't Allow". Declining leaves the page as it is, and the user goes back
        // with the bar's Cancel.
        if (buttonIndex != 0)
            showAppStore();
    });
}

// Puts a new navigation item with this page's buttons at the end of the list, in place of the one
// that stood there, or as the first entry of an empty list.
void KestrelAdCanvasViewController::viewWillAppear(bool) {
    KestrelUtil::guarded([&] {
        _hidden = false;
        auto title = clickAction_ == 1 ? "Info" : "Loading App Store";
        auto item = ui::NavigationItem::create(title);
        item->setRightBarButtonItem(rightItem_);
        item->setBackBarButtonItem(backItem_);
        auto& items = navItems();
        if (items.empty())
            items.push_back(item);
        else
            items.back() = item;
        // With [A, B] in the list, B has just been replaced; A now gives way to a new item with
        // A's title and the buttons of the bar's current back item. Those must be read before
        // setItems below hands the bar its new items.
        if (items.size() >= 2 && navBar_) {
            auto& previous = items[items.size() - 2];
            auto replacement = ui::NavigationItem::create(previous->title());
            if (auto* back = navBar_->backItem()) {
                replacement->setRightBarButtonItem(base::Ref(back->rightBarButtonItem()));
                replacement->setBackBarButtonItem(base::Ref(back->backBarButtonItem()));
            }
            previous = replacement;
        }
        if (navBar_)
            navBar_->setItems(items);
    });
}

void KestrelAdCanvasViewController::viewWillDisappear(bool) {
    _hidden = true;
}

void KestrelAdCanvasViewController::didReceiveMemoryWarning() {
    // Just a page that is out of sight gives up its views. The pointers are set to null as well,
    // which is why the loading and hand-off methods test them before use.
    if (_hidden && isViewLoaded()) {
        view()->removeFromSuperview();
        for (auto* element :
            {static_cast<ui::View*>(loadingView_.get()), static_cast<ui::View*>(webView_.get()),
                static_cast<ui::View*>(navBar_.get()), backView_.get()}) {
            if (element)
                element->removeFromSuperview();
        }
        // The web view may live on elsewhere for a while, so it loses its pointer to this
        // controller before it is let go.
        if (webView_)
            webView_->setDelegate(nullptr);
        loadingView_ = nullptr;
        webView_ = nullptr;
        navBar_ = nullptr;
        backView_ = nullptr;
    }
    ui::ViewController::didReceiveMemoryWarning();
}

// ---- the web view

bool KestrelAdCanvasViewController::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    auto store = KestrelAdLoop::appStoreURL();
    // An empty store address is ruled out because every string starts with the empty one, and each
    // load would be turned into a hand-off. On a match the link itself is not followed:
    // showAppStore opens appStoreUrl_ instead.
    if (store && !store->empty() && request.URL().starts_with(*store)) {
        showAppStore();
        return false;
    }
    return true;
}

void KestrelAdCanvasViewController::webViewDidStartLoad(ui::WebView&) {
    if (loadingView_) {
        loadingView_->setHidden(false);
        loadingView_->startAnimating();
    }
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void KestrelAdCanvasViewController::webViewDidFinishLoad(ui::WebView&) {
    KestrelUtil::guarded([&] {
        recordCanvasShown();
        if (webView_)
            webView_->setAlpha(1);
        if (loadingView_) {
            loadingView_->setHidden(true);
            loadingView_->stopAnimating();
        }
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
        buildPanel();
    });
}

// Every finished load builds the panel anew; the previous one (and its banners) goes,
// so pages that load more than once never stack panels.
void KestrelAdCanvasViewController::buildPanel() {
    if (!webView_ || !backView_)
        return;
    if (adListView_) {
        adListView_->removeFromSuperview();
        adListView_ = nullptr;
    }
    // The old banners are let go before new ads are drawn for the same hooks.
    banners_.clear();
    bool landscape = isLandscape();
    int maxCount = landscape ? KestrelAdProperties::getLandscapeAdsMaxShown()
                             : KestrelAdProperties::getPortraitAdsMaxShown();
    // Kept as a float, so that a value such as 1.5 opens the panel by one and a half rows.
    float startCount = landscape ? KestrelAdProperties::getLandscapeAdsShownAtStart()
                                 : KestrelAdProperties::getPortraitAdsShownAtStart();
    auto screen = KestrelUtil::screenBounds(canvasOrientation_);
    float y = std::floor(webView_->frame().size.height - 40);
    auto panel = KestrelAdListView::create(graphics::makeRect(
        0, y, screen.size.width, float(maxCount) * panelRowHeight + panelHandleHeight));
    // The limits are y positions, so the lower one is the larger number. At the lower limit just
    // the handle shows at the screen's bottom; at the upper one there is room for maxCount rows.
    int lower = int(std::floor(screen.size.height - panelHandleHeight));
    panel->setLowerLocationLimit(lower);
    panel->setUpperLocationLimit(lower - int(float(maxCount) * panelRowHeight));
    panel->setBackgroundColor(ui::Color::clearColor());
    panel->setWebView(webView_.get());
    adjustForStatusBar(panel.get());

    if (ad_)
        KestrelAdAssignment::createInstance()->assignAd(ad_, parentName_);
    auto handle = ui::ImageView::create();
    auto handleImage = KestrelAdParser::fastImageWithCode(1);
    if (handleImage) {
        handle->setImage(handleImage);
        handle->setFrame({{0, 0}, handleImage->size()});
    }
    for (int i = 0; i < maxCount; ++i) {
        auto hook = canvasHook(i + 1);
        auto ad = KestrelAdParser::fastAdWithHook(hook, parentName_);
        // The first hook without an ad ends the list, so the rows have no gaps between them.
        if (!ad)
            break;
        auto banner = KestrelAdCanvasView::initWithAltColor(false, ad, hook, 0,
            int(float(i) * panelRowHeight + panelHandleHeight), bannerParent(), false,
            landscape ? "landscape" : "portrait", canvasOrientation_, false, std::nullopt);
        banner->setAdDelegate(adDelegate_);
        banner->setCanvasAnimated(canvasAnimated_);
        panel->addSubview(banner);
        banners_.push_back(banner);
    }
    // Without banners there is nothing to show, and without the handle picture nothing to pull the
    // panel by; in both cases it is hidden, moved away and made deaf to touches.
    if (banners_.empty() || !handleImage) {
        panel->setHidden(true);
        panel->dragByYDisplacement(500);
        panel->setUserInteractionEnabled(false);
    } else {
        int count = int(banners_.size());
        // Lowers the upper limit by the rows that stayed empty. With maxCount 4 and two banners it
        // goes from four rows above the lower limit to two, so the panel cannot be pulled up past
        // its last banner.
        panel->setUpperLocationLimit(
            panel->upperLocationLimit() + (maxCount - count) * int(panelRowHeight));
        // With more banners than the start count the panel opens just that far and the rest can be
        // pulled up; otherwise it opens fully.
        if (float(count) > startCount)
            panel->dragToYPosition(float(lower) - startCount * panelRowHeight);
        else
            panel->dragToYPosition(float(panel->upperLocationLimit()));
    }
    // Added after the banners, so the handle lies on top of them.
    panel->addSubview(handle);
    backView_->addSubview(panel);
    adListView_ = panel;
}

// Reports the error and stops the spinner in every case; the message is shown just if the view is
// loaded. It offers a Cancel button of its own.
void KestrelAdCanvasViewController::didFailLoadWithError(
    ui::WebView&, foundation::URLError const& error) {
    KestrelUtil::guarded([&] {
        KestrelUtil::debugLog(
            "Kestrel: fail to load canvas screen description[%@] code[%d] domain[%@] "
            "userInfo[%@]",
            error.localizedDescription, int(error.code), error.domain,
            KestrelAdView::withoutQuery(error.failingURL));
        KestrelUtil::handleException(
            std::make_exception_ptr(base::Exception(error.domain, error.localizedDescription)));
        if (loadingView_) {
            loadingView_->setHidden(true);
            loadingView_->stopAnimating();
        }
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
        if (!isViewLoaded())
            return;
        auto screen = KestrelUtil::screenBounds(canvasOrientation_);
        // Repeated failures replace the message instead of piling up copies.
        if (failureView_)
            failureView_->removeFromSuperview();
        failureView_ = ui::View::create(screen);
        failureView_->setBackgroundColor(pageColor);
        auto centre = graphics::Point {screen.midX(), screen.midY()};
        // The label ends at the screen's centre line and the button starts there. On a 320 by 480
        // screen they span 190 to 240 and 240 to 290; with a 44 high bar both then move down by
        // 64, so they stay together.
        auto label = ui::Label::create(graphics::makeRect(centre.x - 100, centre.y - 50, 200, 50));
        adjustForStatusBar(label.get());
        label->setText("Internet unavailable");
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::blackColor());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setBackgroundColor(ui::Color::clearColor());
        failureView_->addSubview(label);
        auto button = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
        button->setFrame(graphics::makeRect(centre.x - 50, centre.y, 100, 50));
        adjustForStatusBar(button.get());
        button->setTitle("Cancel", ui::ControlState::Normal);
        base::WeakRef<KestrelAdCanvasViewController> weak(this);
        button->addTarget(
            this,
            [weak](ui::Control&, ui::Event*) {
                if (weak)
                    weak->cancel();
            },
            ui::ControlEvents::TouchUpInside);
        failureView_->addSubview(button);
        view()->addSubview(failureView_);
        // The failure view covers the whole screen, so the bar is brought back above it to stay
        // usable.
        if (navBar_)
            view()->bringSubviewToFront(navBar_.get());
    });
}

// ---- the store hand-off

void KestrelAdCanvasViewController::showAppStore() {
    showAppStore(appStoreUrl_);
}

// Blocks the page behind the veil and starts a hand-off for the given address. Interaction is
// switched off on backView_ alone; the bar is its sibling, so Cancel keeps working. An earlier
// connection is cancelled, so just one is kept at a time.
void KestrelAdCanvasViewController::showAppStore(std::optional<std::string> const& url) {
    KestrelUtil::guarded([&] {
        if (loadingView_) {
            loadingView_->setHidden(false);
            loadingView_->startAnimating();
        }
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
        if (transparentView_)
            transparentView_->setHidden(false);
        if (backView_)
            backView_->setUserInteractionEnabled(false);
        if (appStoreConnection_)
            appStoreConnection_->cancel();
        appStoreDelegate_ = KestrelAdAppStoreConnectionDelegate::create();
        appStoreDelegate_->setAdImpression(adImpression_);
        // The controller owns the delegate, and the delegate keeps the handler; a strong reference
        // in the handler would close a cycle.
        base::WeakRef<KestrelAdCanvasViewController> weak(this);
        // A hand-off that ends without reaching the store takes the spinner and the veil
        // away, so the page can be used (or cancelled) again.
        appStoreDelegate_->setEndedHandler([weak](bool opened) {
            // The indicator belongs to the whole application, so it is switched off even when the
            // controller is already gone.
            ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
            if (!weak)
                return;
            weak->appStoreConnection_ = nullptr;
            // On success the spinner and the veil stay, and the page remains blocked.
            if (opened)
                return;
            if (weak->loadingView_) {
                weak->loadingView_->stopAnimating();
                weak->loadingView_->setHidden(true);
            }
            if (weak->transparentView_)
                weak->transparentView_->setHidden(true);
            if (weak->backView_)
                weak->backView_->setUserInteractionEnabled(true);
        });
        appStoreConnection_ = appStoreDelegate_->openReferralURL(url);
    });
}

void KestrelAdCanvasViewController::endHandOff() {
    // With no hand-off running the indicator is left alone, since a page load may still be using
    // it.
    if (!appStoreConnection_)
        return;
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // The member is emptied before cancel() runs, so whatever cancel() calls back finds no
    // connection left to end again.
    auto connection = std::move(appStoreConnection_);
    appStoreConnection_ = nullptr;
    connection->cancel();
}

// ---- the tablet page's frames

graphics::Rect KestrelAdCanvasViewController::sellMessageFrame() const {
    return byOrientation(
        isLandscape(), graphics::makeRect(19, 76, 335, 28), graphics::makeRect(28, 62, 335, 28));
}

graphics::Rect KestrelAdCanvasViewController::appIconFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(40, 132, 112, 112),
        graphics::makeRect(68, 107, 112, 112));
}

// The mask reaches 8 to 10 beyond the icon on each side: in portrait it spans 30 to 161 across,
// around an icon from 40 to 152. Move both frames together.
graphics::Rect KestrelAdCanvasViewController::appIconMaskFrame() const {
    return byOrientation(
        isLandscape(), graphics::makeRect(30, 123, 131, 130), graphics::makeRect(59, 99, 131, 130));
}

// The title stands below the publisher line, not above it: 168 against 135 in portrait, 154
// against 122 in landscape. Both start to the right of the icon.
graphics::Rect KestrelAdCanvasViewController::appTitleFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(171, 168, 386, 26),
        graphics::makeRect(200, 154, 386, 26));
}

graphics::Rect KestrelAdCanvasViewController::appPublisherFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(171, 135, 386, 25),
        graphics::makeRect(200, 122, 386, 25));
}

graphics::Rect KestrelAdCanvasViewController::appStoreButtonFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(576, 132, 153, 122),
        graphics::makeRect(783, 106, 153, 122));
}

// Sits between the icon and the banner heading. In portrait it ends at 276 + 286 = 562, above the
// heading at 573; in landscape it is wide and low and ends at 386, above 417.
graphics::Rect KestrelAdCanvasViewController::appDescriptionFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(171, 276, 542, 286),
        graphics::makeRect(70, 241, 859, 145));
}

graphics::Rect KestrelAdCanvasViewController::canvasBannerSellMessageFrame() const {
    return byOrientation(
        isLandscape(), graphics::makeRect(19, 573, 335, 28), graphics::makeRect(28, 417, 335, 28));
}

// Two columns wide: 2 * 364 = 728 in portrait and 2 * 434 = 868 in landscape. The height is for
// two rows; createTabletPage takes one off when there are fewer than three banners.
graphics::Rect KestrelAdCanvasViewController::canvasBannersTableFrame() const {
    return byOrientation(isLandscape(), graphics::makeRect(21, 622, 728, 276),
        graphics::makeRect(69, 458, 868, 276));
}

// Just the size is used, since createTabletPage supplies the position. The width equals the column
// width of the same orientation.
graphics::Rect KestrelAdCanvasViewController::canvasBannerFillerFrame() const {
    return byOrientation(
        isLandscape(), graphics::makeRect(0, 0, 364, 106), graphics::makeRect(0, 0, 434, 106));
}

}
