/*
 * Supplies the parts the offer screens are built from: a loading overlay, a tinted navigation bar,
 * a web page and a host view in the program's first window. The web page lays the overlay over its
 * web view, fades it in when a load starts and out when one finishes. Navigation to a configured
 * service host stays in the page; any other address goes to a short-lived connection, whose first
 * callback hands it on to be opened outside. A load that fails for a reason other than a cancel or
 * a refused navigation brings up an alert with Retry. The host view turns transparent when the
 * closed notification finds it without subviews.
 */
#include <ads/bountix/BTXViews.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/URLParts.hpp>
#include <graphics/Font.hpp>
#include <ui/ImageView.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <cctype>

namespace ads::bountix {

namespace {

// The same text as BTXVideoView::ViewClosedNotification. Observers are matched by name, so the two
// must change together or the host view stops hearing of closed videos.
constexpr char const* ViewClosedNotification = "BTX_VIEW_CLOSED_NOTIFICATION";

// Host names are compared without regard to case. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which a plain char can hold.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The host name of a configured root URL; empty when none is set or readable.
std::string hostOf(std::string const& root) {
    if (root.empty())
        return {};
    auto parts = foundation::URLParts::parse(root);
    return parts ? lowered(parts->host) : std::string();
}

}

// --- loading overlay ---

base::Ref<BTXLoadingViewController> BTXLoadingViewController::initWithFrame(graphics::Rect frame) {
    auto controller = base::make<BTXLoadingViewController>();
    controller->build(frame);
    return controller;
}

void BTXLoadingViewController::build(graphics::Rect frame) {
    // The rect only sizes the overlay; the box stays centred whatever it becomes.
    containerView_ = ui::View::create(frame);
    containerView_->setBackgroundColor(ui::Color::clearColor());
    containerView_->setOpaque(false);
    containerView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Touches are not taken by the overlay, which covers the whole page, so what lies beneath
    // stays usable while it shows.
    containerView_->setUserInteractionEnabled(false);

    // In a 320 by 480 frame the box starts at 100, 190. The four flexible margins set below share
    // out later size changes, which keeps it in the middle.
    graphics::Rect box {(frame.size.width - 120) / 2, (frame.size.height - 100) / 2, 120, 100};
    loadingBG_ = ui::View::create(box);
    loadingBG_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.7f));
    loadingBG_->setOpaque(false);
    loadingBG_->layer().setCornerRadius(BoxCornerRadius);
    loadingBG_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin
        | ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin
        | ui::Autoresizing::FlexibleBottomMargin);
    containerView_->addSubview(loadingBG_);

    activityIndicator_
        = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    // In the box's own coordinates: the middle of its 120 width, and above the label that starts
    // at 68.
    activityIndicator_->setCenter({60, 40});
    loadingBG_->addSubview(activityIndicator_);

    loadingLabel_ = ui::Label::create({0, 68, 120, 22});
    loadingLabel_->setText("Loading...");
    loadingLabel_->setTextColor(ui::Color::whiteColor());
    loadingLabel_->setBackgroundColor(ui::Color::clearColor());
    loadingLabel_->setFont(graphics::Font::boldSystemFontOfSize(15));
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingBG_->addSubview(loadingLabel_);

    setView(containerView_);
}

// Shows the overlay at once. Its alpha is the only record of whether it is shown, and fadeIn and
// fadeOut decide by it.
void BTXLoadingViewController::enable() {
    view()->setAlpha(1);
    activityIndicator_->startAnimating();
}

void BTXLoadingViewController::disable() {
    view()->setAlpha(0);
    activityIndicator_->stopAnimating();
}

// An overlay at full alpha is left alone, so several load starts in a row do not make it blink.
void BTXLoadingViewController::fadeIn() {
    if (view()->alpha() == 1.0f)
        return;
    view()->setAlpha(0);
    activityIndicator_->startAnimating();
    // The block holds the view and not this, so it does not depend on the controller still
    // existing when it runs.
    auto overlay = base::Ref<ui::View>(view());
    ui::View::animateWithDuration(FadeDuration, [overlay] { overlay->setAlpha(1); });
}

// The check for 0 matters because the next step sets alpha to 1: without it, a second call on a
// hidden overlay would flash it. Both a finished load and an address opened outside call this.
void BTXLoadingViewController::fadeOut() {
    if (view()->alpha() == 0.0f)
        return;
    view()->setAlpha(1);
    activityIndicator_->stopAnimating();
    auto overlay = base::Ref<ui::View>(view());
    ui::View::animateWithDuration(FadeDuration, [overlay] { overlay->setAlpha(0); });
}

// --- navigation bar ---

BTXUINavigationBarView::BTXUINavigationBarView(graphics::Rect frame)
    : ui::NavigationBar(frame) {
}

// Only the width of frame is used; the bar starts at x 0 and y, with its own fixed height. The
// tint is read once here, so a colour set later does not reach a bar already made.
base::Ref<BTXUINavigationBarView> BTXUINavigationBarView::initWithTitle(
    std::string const& title, graphics::Rect frame, int y) {
    auto bar = base::make<BTXUINavigationBarView>(
        graphics::Rect {0, float(y), frame.size.width, Height});
    bar->navBarTitle_ = ui::NavigationItem::create(title);
    bar->setItems({bar->navBarTitle_});
    bar->tint_ = BTXViewCommons::sharedObject().getUserDefinedColor();
    bar->setBackgroundColor(bar->tint_);
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    return bar;
}

// The base class lays out first, then the labels found directly under the bar are cleared so that
// the tint or the background image shows through. This is repeated on each layout, which also
// covers labels added since the last one.
void BTXUINavigationBarView::layoutSubviews() {
    ui::NavigationBar::layoutSubviews();
    for (auto const& subview : subviews())
        if (auto* label = dynamic_cast<ui::Label*>(subview.get())) {
            label->setBackgroundColor(ui::Color::clearColor());
            label->setOpaque(false);
        }
}

void BTXUINavigationBarView::setCustomBackgroundImage(base::Ref<ui::Image> image) {
    auto imageView = ui::ImageView::create(bounds());
    imageView->setImage(std::move(image));
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(imageView);
    // Without this the image, added last, would cover the title and the buttons.
    sendSubviewToBack(imageView.get());
}

// The first call makes the button with an empty action; later calls only rename it, so an action
// set in between stays.
void BTXUINavigationBarView::setNavBarLeftBtnWithTitle(std::string const& title) {
    if (navBarLeftBtn_) {
        navBarLeftBtn_->setTitle(title);
        return;
    }
    navBarLeftBtn_ = ui::BarButtonItem::initWithTitle(title, ui::BarButtonItemStyle::Bordered, {});
    navBarTitle_->setLeftBarButtonItem(navBarLeftBtn_);
}

void BTXUINavigationBarView::setNavBarRightBtnWithTitle(std::string const& title) {
    if (navBarRightBtn_) {
        navBarRightBtn_->setTitle(title);
        return;
    }
    navBarRightBtn_ = ui::BarButtonItem::initWithTitle(title, ui::BarButtonItemStyle::Bordered, {});
    navBarTitle_->setRightBarButtonItem(navBarRightBtn_);
}

// The given item brings its own action. navBarLeftBtn_ is not changed, so the title and action
// calls do not reach this item.
void BTXUINavigationBarView::setNavBarLeftBtn(base::Ref<ui::BarButtonItem> item) {
    navBarTitle_->setLeftBarButtonItem(std::move(item));
}

void BTXUINavigationBarView::setNavBarRightBtn(base::Ref<ui::BarButtonItem> item) {
    navBarTitle_->setRightBarButtonItem(std::move(item));
}

// Has an effect only after setNavBarLeftBtnWithTitle has made the button; before that the action
// is dropped. The right side works the same way.
void BTXUINavigationBarView::addLeftButtonAction(ui::BarButtonItem::Action action) {
    if (navBarLeftBtn_)
        navBarLeftBtn_->setAction(std::move(action));
}

void BTXUINavigationBarView::addRightButtonAction(ui::BarButtonItem::Action action) {
    if (navBarRightBtn_)
        navBarRightBtn_->setAction(std::move(action));
}

// --- web page ---

BTXUIWebPageView::BTXUIWebPageView(graphics::Rect frame)
    : ui::View(frame) {
    cWebView_ = ui::WebView::create(graphics::Rect {0, 0, frame.size.width, frame.size.height});
    cWebView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    cWebView_->setDelegate(this);
    addSubview(cWebView_);
    loadingViewCtrl_
        = BTXLoadingViewController::initWithFrame({0, 0, frame.size.width, frame.size.height});
    insertSubviewAbove(base::Ref<ui::View>(loadingViewCtrl_->view()), cWebView_.get());
    // Hidden until the web view reports its first load start.
    loadingViewCtrl_->disable();
}

// The connection, the alert and the web view were all given this as delegate, so each is cut off
// before the members go. The web view's delegate is cleared before stopLoading, so that a cancel
// reported by the stop does not reach a page being destroyed.
BTXUIWebPageView::~BTXUIWebPageView() {
    BTXLog::logWithLevel(BTXLog::Progress, "BTXUIWebPageView Dealloc");
    if (connection_)
        connection_->cancel();
    forgetRetryAlert();
    cWebView_->setDelegate(nullptr);
    cWebView_->stopLoading();
}

base::Ref<BTXUIWebPageView> BTXUIWebPageView::initWithFrame(graphics::Rect frame) {
    return base::make<BTXUIWebPageView>(frame);
}

base::Ref<BTXUIWebPageView> BTXUIWebPageView::initWithFrame(
    graphics::Rect frame, foundation::URLRequest request) {
    auto page = base::make<BTXUIWebPageView>(frame);
    // Retry loads this stored request. The copy must come before the move on the next line, which
    // gives the original away.
    page->lastClickedURL_ = request;
    page->loadWebRequest(std::move(request));
    return page;
}

bool BTXUIWebPageView::isServiceURL(std::string_view url) {
    auto parts = foundation::URLParts::parse(url);
    if (!parts || parts->host.empty())
        return false;
    auto const host = lowered(parts->host);
    auto const& configuration = BTXConfiguration::current();
    for (auto const* root :
        {&configuration.primaryHost, &configuration.fallbackHost, &configuration.affiliateHost}) {
        auto const service = hostOf(*root);
        if (service.empty())
            continue;
        if (host == service)
            return true;
        // A name under the service's ("www.service") is the service's too; a name
        // that merely holds it ("evil-service") is not.
        if (host.size() > service.size() + 1 && host.ends_with(service)
            && host[host.size() - service.size() - 1] == '.')
            return true;
    }
    return false;
}

void BTXUIWebPageView::loadWebRequest(foundation::URLRequest request) {
    cWebView_->loadRequest(std::move(request));
}

void BTXUIWebPageView::loadURLRequest(std::string const& url) {
    cWebView_->loadRequest(foundation::URLRequest::requestWithURL(url));
}

void BTXUIWebPageView::loadURLRequest(std::string const& url, double timeoutSeconds) {
    BTXLog::logWithLevel(BTXLog::Progress, "Request URL: " + url);
    cWebView_->loadRequest(foundation::URLRequest::requestWithURL(
        url, foundation::URLRequestCachePolicy::UseProtocolCachePolicy, timeoutSeconds));
}

std::string BTXUIWebPageView::appendGenericParamsWithURL(std::string const& url) {
    // The query string is joined on as it comes, with no separator added here.
    return url + BountixConnect::createQueryStringFromDict(std::nullopt);
}

// Answering false drops the navigation, so the current page stays on screen while openOutside
// takes the address over.
bool BTXUIWebPageView::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    if (isServiceURL(request.URL()))
        return true;
    openOutside(request.URL());
    return false;
}

// The connection is not there to fetch content: willSendRequest ends it at its first call. A link
// followed while one is still waiting replaces it, so only the later address opens.
void BTXUIWebPageView::openOutside(std::string const& url) {
    if (connection_)
        connection_->cancel();
    connection_ = foundation::URLConnection::connectionWithRequest(
        foundation::URLRequest::requestWithURL(url), this);
}

std::optional<foundation::URLRequest> BTXUIWebPageView::willSendRequest(
    foundation::URLConnection& connection, foundation::URLRequest request,
    foundation::URLResponse const*) {
    // Holds the page until the method ends, in case opening the address leads to its last other
    // reference being dropped.
    base::Ref<BTXUIWebPageView> keep(this);
    connection.cancel();
    // Clearing connection_ may destroy the connection, so cancel comes first and the reference is
    // not used afterwards. The comparison keeps a late call from an older connection from clearing
    // a newer one.
    if (connection_.get() == &connection)
        connection_ = nullptr;
    externalURLWillOpen(request.URL());
    return std::nullopt;
}

void BTXUIWebPageView::externalURLWillOpen(std::string const& url) {
    BTXLog::logWithLevel(BTXLog::Progress, "OPENING EXTERNAL URL NOW ::::::" + url);
    loadingViewCtrl_->fadeOut();
    ui::Application::sharedApplication().openExternalURL(url);
}

void BTXUIWebPageView::webViewDidStartLoad(ui::WebView&) {
    loadingViewCtrl_->fadeIn();
}

void BTXUIWebPageView::webViewDidFinishLoad(ui::WebView& webView) {
    loadingViewCtrl_->fadeOut();
    // Set after each finished load, since a new document brings a new body without the attribute.
    webView.stringByEvaluatingJavaScriptFromString(
        "document.body.setAttribute('orientation', 90);");
}

bool BTXUIWebPageView::isSilentError(foundation::URLError const& error) {
    return error.code == foundation::URLError::Cancelled
        || error.code == ui::WebView::FrameLoadInterruptedByPolicyChange;
}

// A cancel follows from a stopped or replaced load and is not even logged. The policy change is
// the echo of shouldStartLoadWithRequest answering false; it is logged, but retrying would not
// help, so neither brings up the alert.
void BTXUIWebPageView::didFailLoadWithError(ui::WebView&, foundation::URLError const& error) {
    if (error.code == foundation::URLError::Cancelled)
        return;
    BTXLog::logWithLevel(BTXLog::Progress, "ERROR TEXT IS " + error.localizedDescription);
    if (error.code == ui::WebView::FrameLoadInterruptedByPolicyChange)
        return;
    showRetryAlert();
}

void BTXUIWebPageView::showRetryAlert() {
    // An earlier alert loses its delegate first, so a late click on it cannot reach the page and
    // start a second retry.
    forgetRetryAlert();
    alert_ = ui::AlertView::create(
        "", alertErrorMessage_.value_or(DefaultAlertMessage), this, "Cancel", {"Retry"});
    alert_->show();
}

void BTXUIWebPageView::forgetRetryAlert() {
    if (alert_)
        alert_->setDelegate(nullptr);
    alert_ = nullptr;
}

void BTXUIWebPageView::clickedButtonAtIndex(ui::AlertView&, int index) {
    BTXLog::logWithLevel(
        BTXLog::Progress, "BTX CUSTOM WEB Page View Alert Click Called (Net Error Case)");
    // The alert has done its work whichever button was clicked, so it is let go before the index
    // is looked at. Cancel then leaves the page as it is.
    forgetRetryAlert();
    if (index != RetryButtonIndex)
        return;
    // Ends a load still under way, so that it does not run against the retry; the cancel this may
    // report is ignored by didFailLoadWithError.
    cWebView_->stopLoading();
    cWebView_->loadRequest(lastClickedURL_);
}

// --- view host ---

namespace {

// The program's first window; stops the program when there is none.
ui::Window& firstWindow() {
    auto windows = ui::Application::sharedApplication().windows();
    if (windows.empty() || !windows.front()) {
        BTXLog::logWithLevel(1, "There must be a UIWindow in the project");
        VERIFY_MSG(false, BTXCallsWrapper::NoWindowMessage);
    }
    return *windows.front();
}

}

BTXCallsWrapper& BTXCallsWrapper::sharedBTXCallsWrapper() {
    return base::SharedInstance<BTXCallsWrapper>::get();
}

base::Ref<BTXCallsWrapper> BTXCallsWrapper::makeShared() {
    auto wrapper = base::make<BTXCallsWrapper>();
    wrapper->attachToFirstWindow();
    return wrapper;
}

// The first use of view() loads it and runs viewDidLoad, which paints it black, so the clear
// colour has to be set after that. Alpha 0 keeps the host from showing over the program until it
// is needed.
void BTXCallsWrapper::attachToFirstWindow() {
    auto& window = firstWindow();
    view()->setAlpha(0);
    view()->setBackgroundColor(ui::Color::clearColor());
    window.addSubview(base::Ref<ui::View>(view()));
}

void BTXCallsWrapper::resetShared() {
    base::SharedInstance<BTXCallsWrapper>::reset();
}

void BTXCallsWrapper::tearDownShared(BTXCallsWrapper& wrapper) {
    // Asking for view() on a host that never loaded it would create the view only to remove it.
    if (wrapper.isViewLoaded())
        wrapper.view()->removeFromSuperview();
}

BTXCallsWrapper::~BTXCallsWrapper() {
    // The observer registered in viewDidLoad captures this, so it must not outlive the host.
    foundation::NotificationCenter::defaultCenter().removeObserver(this, ViewClosedNotification);
}

void BTXCallsWrapper::viewDidLoad() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ViewClosedNotification, [this](auto const&) { showBoxCloseNotification(); });
    view()->setBackgroundColor(ui::Color::blackColor());
    view()->setFrame(firstWindow().bounds());
}

// Subviews still present mean another screen is showing in the host, so it stays visible until a
// closed notification finds it empty.
void BTXCallsWrapper::showBoxCloseNotification() {
    if (view()->subviews().empty())
        view()->setAlpha(0);
}

// Allows just the orientation the status bar already has, so the host does not turn the screen by
// itself.
bool BTXCallsWrapper::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::Application::sharedApplication().statusBarOrientation();
}

void BTXCallsWrapper::didRotateFromInterfaceOrientation(ui::InterfaceOrientation orientation) {
    updateViewsWithOrientation(orientation);
}

// The host is added to the window once, so views the window gets later lie above it until this is
// called.
void BTXCallsWrapper::moveViewToFront() {
    firstWindow().bringSubviewToFront(view());
}

}
