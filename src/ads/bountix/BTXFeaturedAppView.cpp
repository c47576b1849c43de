/*
 * Shows one shared web view as a full-screen ad and steers what its links do. The facade at the
 * end reads the ad URL from the current model, the view host prepares itself, and the handler
 * sizes, loads and animates the view. After that the web view's callbacks take over: a link closes
 * the ad, opens the wall, loads in place or leaves the program, and a reported failure raises an
 * alert that can load again. The retry URL is kept in a static string outside the view, so whoever
 * drops the view must clear it too.
 */
#include <ads/bountix/BTXFeaturedAppView.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXFeaturedApp.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLParts.hpp>
#include <ui/Image.hpp>
#include <ui/Screen.hpp>

namespace ads::bountix {

namespace {

constexpr char const* ViewClosedNotification = "BTX_VIEW_CLOSED_NOTIFICATION";
constexpr char const* ShowBoxNotification = "BTX_SHOW_BOX_NOTIFICATION";

std::string& fullScreenAdURL() {
    static std::string url;
    return url;
}

// Both sides are lowercased, so the "showOffers" link word also matches "SHOWOFFERS". The whole
// URL is searched, query included, not just its path.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return foundation::lowercase(text).find(foundation::lowercase(part)) != std::string::npos;
}

// Uses the effect and delay set in the shared commons at this moment; backtoGameAction() undoes it
// with the reverse effect and the same delay source.
void bringIn(BTXFeaturedAppView& view) {
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        &view, commons.getCurrentTransitionEffect(), commons.getTransitionDelay());
}

}

// --- the view ---

BTXFeaturedAppView::BTXFeaturedAppView(graphics::Rect frame)
    : BTXUIWebPageView(frame) {
    // Runs before the button exists, which is why refreshWithFrame() tests closeButton_ before
    // touching it.
    refreshWithFrame(frame);
    loadingViewCtrl_->fadeIn();
    auto image = ui::Image::imageNamed(CloseButtonImageName);
    // The image may be missing, so its size is read only when there is one and is zero otherwise.
    graphics::Size const size = image ? image->size() : graphics::Size {};
    closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    closeButton_->setFrame({{0, 0}, size});
    closeButton_->setBackgroundColor(ui::Color::clearColor());
    closeButton_->setImage(image, ui::ControlState::Normal);
    closeButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin
        | ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin
        | ui::Autoresizing::FlexibleBottomMargin);
    // The handler captures a plain this, so the button, which the view itself owns, does not keep
    // the view alive through its own handler.
    closeButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { backtoGameAction(); },
        ui::ControlEvents::TouchUpInside);
    addSubview(closeButton_);
}

BTXFeaturedAppView::~BTXFeaturedAppView() {
    BTXLog::logWithLevel(BTXLog::Progress, "BTXOffersView Dealloc");
    // backtoGameAction() leaves a delayed call holding a plain this; it must not fire once the
    // view is gone.
    foundation::cancelPreviousPerformRequests(this);
}

BTXFeaturedAppView& BTXFeaturedAppView::sharedBTXFeaturedAppView() {
    return base::SharedInstance<BTXFeaturedAppView>::get();
}

BTXFeaturedAppView* BTXFeaturedAppView::sharedIfMade() {
    return base::SharedInstance<BTXFeaturedAppView>::current().get();
}

void BTXFeaturedAppView::resetShared() {
    base::SharedInstance<BTXFeaturedAppView>::reset();
    fullScreenAdURL().clear();
}

base::Ref<BTXFeaturedAppView> BTXFeaturedAppView::makeShared() {
    return base::make<BTXFeaturedAppView>(graphics::Rect {});
}

void BTXFeaturedAppView::tearDownShared(BTXFeaturedAppView& view) {
    view.removeFromSuperview();
    fullScreenAdURL().clear();
}

std::string const& BTXFeaturedAppView::currentFullScreenAdURL() {
    return fullScreenAdURL();
}

std::string BTXFeaturedAppView::setUpFeaturedAdURLWithServiceURL(std::string const& base) const {
    // The "?" goes in before the generic parameters, and the user id follows as a further "&"
    // parameter. A base of "B/" therefore starts the result with "B/get_offers/fullscreenad?".
    return appendGenericParamsWithURL(base + FullScreenAdPath + "?")
        + "&publisher_user_id=" + publisherUserID_;
}

void BTXFeaturedAppView::refreshWithFrame(graphics::Rect frame) {
    setFrame(frame);
    loadingViewCtrl_->view()->setFrame(frame);
    // Built from the publisher user id held right now: an id set later reaches this URL only at
    // the next refresh or at a retry that rebuilds it.
    fullScreenAdURL() = setUpFeaturedAdURLWithServiceURL(BTXConfiguration::current().primaryHost);
    // Touches stay off until webViewDidFinishLoad() turns them on, so a half-loaded page cannot be
    // tapped.
    cWebView_->setUserInteractionEnabled(false);
    cWebView_->setScalesPageToFit(true);
    cWebView_->setAutoresizesSubviews(true);
    layer().setBorderColor(ui::Color::darkGrayColor());
    layer().setBorderWidth(3);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The shared view is made empty, and growing from nothing spreads the button's
    // margins evenly: put it back in the top-left corner.
    if (closeButton_)
        closeButton_->setFrame({{0, 0}, closeButton_->frame().size});
}

void BTXFeaturedAppView::loadViewWithURL(std::string const& url) {
    setBackgroundColor(ui::Color::whiteColor());
    loadURLRequest(url, PageTimeout);
}

void BTXFeaturedAppView::handleWebViewUI() {
    foundation::cancelPreviousPerformRequests(this);
}

void BTXFeaturedAppView::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
    cWebView_->stringByEvaluatingJavaScriptFromString(OrientationChangeScript);
}

// The order of the tests decides. The two link words come before the host test, so a page on the
// service's own host whose URL holds "dismiss" closes the ad instead of loading, and a URL holding
// both words closes it too. Only a true answer lets the web view go on with the load.
bool BTXFeaturedAppView::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    auto const& url = request.URL();
    if (url.empty())
        return false;
    if (containsIgnoringCase(url, "dismiss")) {
        backtoGameAction();
        return false;
    }
    if (containsIgnoringCase(url, "showOffers")) {
        // A currency id, when one was set, picks the wall for that currency; otherwise the plain
        // wall is shown. Both take the ad's current frame.
        base::Ref<ui::View> wall(currencyID_
                ? &BTXOffersViewHandler::showOffersWithCurrencyID(*currencyID_, frame(), false)
                : &BTXOffersViewHandler::showOffersWithFrame(frame()));
        addSubview(wall);
        return false;
    }
    if (isServiceURL(url)) {
        // Remembered so that a retry returns to the page the user was heading for rather than to
        // the first ad page.
        lastURL_ = url;
        return true;
    }
    openOutside(url);
    return false;
}

// Each load that starts covers the page again and blocks touches, also when the user follows a
// link inside the ad.
void BTXFeaturedAppView::webViewDidStartLoad(ui::WebView&) {
    loadingViewCtrl_->fadeIn();
    cWebView_->setUserInteractionEnabled(false);
}

void BTXFeaturedAppView::webViewDidFinishLoad(ui::WebView&) {
    webPageRendered_ = true;
    loadingViewCtrl_->fadeOut();
    cWebView_->setUserInteractionEnabled(true);
}

// Shared end of both failure callbacks. Touches stay off while the alert is up;
// clickedButtonAtIndex() turns them on again or starts a new load.
void BTXFeaturedAppView::failed() {
    showRetryAlert();
    loadingViewCtrl_->fadeOut();
    cWebView_->setUserInteractionEnabled(false);
}

void BTXFeaturedAppView::didFailLoadWithError(ui::WebView&, foundation::URLError const& error) {
    // Silent errors change nothing: no alert, and the overlay and touch state stay as they were.
    if (isSilentError(error))
        return;
    failed();
}

void BTXFeaturedAppView::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const&) {
    // Only the connection still held is dropped, so a late failure of an earlier one does not
    // clear its successor.
    if (connection_.get() == &connection)
        connection_ = nullptr;
    failed();
}

void BTXFeaturedAppView::clickedButtonAtIndex(ui::AlertView&, int index) {
    forgetRetryAlert();
    // Any button but retry keeps whatever the page shows and makes it usable again.
    if (index != RetryButtonIndex) {
        loadingViewCtrl_->fadeOut();
        cWebView_->setUserInteractionEnabled(true);
        return;
    }
    loadingViewCtrl_->fadeIn();
    cWebView_->stopLoading();
    // The remembered link wins if it still parses; with none, or an unreadable one, the ad URL is
    // rebuilt on the primary host.
    if (lastURL_ && foundation::URLParts::parse(*lastURL_))
        fullScreenAdURL() = *lastURL_;
    else
        fullScreenAdURL()
            = setUpFeaturedAdURLWithServiceURL(BTXConfiguration::current().primaryHost);
    // Each remembered link serves one retry. If that load fails before another service link is
    // accepted, the next retry falls back to the primary host.
    lastURL_.reset();
    loadViewWithURL(fullScreenAdURL());
}

void BTXFeaturedAppView::externalURLWillOpen(std::string const& url) {
    // Leaving the superview or an observer of the closing notifications may drop the last other
    // reference; this one keeps the view alive to the end of the method.
    base::Ref<BTXFeaturedAppView> keep(this);
    BTXLog::logWithLevel(BTXLog::Progress, "OPENING EXTERNAL URL NOW ::::::" + url);
    loadingViewCtrl_->fadeOut();
    removeFromSuperview();
    postClosed();
    ui::Application::sharedApplication().openExternalURL(url);
}

void BTXFeaturedAppView::backtoGameAction() {
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        this, commons.getReverseTransitionEffect(), commons.getTransitionDelay());
    // Waits as long as the animation's delay, so the view is not pulled out of its superview while
    // the reverse effect is still to play.
    foundation::performAfterDelay(
        this, [this] { giveBackNotification(); }, commons.getTransitionDelay());
}

void BTXFeaturedAppView::giveBackNotification() {
    base::Ref<BTXFeaturedAppView> keep(this);
    removeFromSuperview();
    // The same view is shown again later, so no transform from an effect may carry over into the
    // next refresh, which sets the frame.
    setTransform(graphics::AffineTransform::identity());
    postClosed();
}

void BTXFeaturedAppView::postClosed() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.postNotification(ViewClosedNotification);
    center.postNotification(ShowBoxNotification);
}

// --- placing the view ---

BTXFeaturedAppView& BTXFeaturedAppViewHandler::showFullScreenAdWithURL(std::string const& url) {
    return showFullScreenAdWithURL(url, ui::Screen::mainScreen().bounds());
}

BTXFeaturedAppView& BTXFeaturedAppViewHandler::showFullScreenAdWithURL(
    std::string const& url, graphics::Rect frame) {
    auto& view = BTXFeaturedAppView::sharedBTXFeaturedAppView();
    view.refreshWithFrame(frame);
    // The first load uses the caller's URL, not the one refreshWithFrame() has just built; that
    // one is for retries.
    view.loadViewWithURL(url);
    bringIn(view);
    return view;
}

void BTXFeaturedAppViewHandler::showFullScreenAdWithURL(
    std::string const& url, ui::ViewController* controller) {
    VERIFY_MSG(
        controller != nullptr, "View Controller provided must not be nil or some other object");
    auto& view = BTXFeaturedAppView::sharedBTXFeaturedAppView();
    base::Ref<ui::View> keep(&view);
    // Bounds rather than frame, because the ad becomes a subview and is placed in the coordinates
    // of the controller's view.
    view.refreshWithFrame(controller->view()->bounds());
    view.loadViewWithURL(url);
    controller->view()->addSubview(keep);
    bringIn(view);
}

// --- through the view host ---

BTXFeaturedAppView& BTXCallsWrapper::showFeaturedAppFullScreenAdWithURL(std::string const& url) {
    return showFeaturedAppFullScreenAd(url, view()->bounds());
}

BTXFeaturedAppView& BTXCallsWrapper::showFeaturedAppFullScreenAd(
    std::string const& url, graphics::Rect frame) {
    moveViewToFront();
    // Undoes the zero alpha that the view controller variant leaves on the host; without it the ad
    // added below would be invisible.
    view()->setAlpha(1);
    auto& featured = BTXFeaturedAppViewHandler::showFullScreenAdWithURL(url, frame);
    view()->addSubview(base::Ref<ui::View>(&featured));
    return featured;
}

void BTXCallsWrapper::showFeaturedAppFullScreenAd(
    std::string const& url, ui::ViewController* controller) {
    // Here the ad lives in the controller's view, so the host is made transparent instead of being
    // brought to the front.
    view()->setAlpha(0);
    BTXFeaturedAppViewHandler::showFullScreenAdWithURL(url, controller);
}

void BTXCallsWrapper::updateViewsWithOrientation(ui::InterfaceOrientation orientation) {
    BTXFeaturedAppView::sharedBTXFeaturedAppView().didRotateFromInterfaceOrientation(orientation);
}

// --- the facade ---

namespace {

// The current model's full-screen ad URL; logs and answers nothing without a model.
std::optional<std::string> featuredAdURL() {
    auto* model = BTXFeaturedAppManager::sharedBTXFeaturedAppManager().featuredAppModelObj();
    if (!model) {
        BTXLog::logWithLevel(BTXLog::Error,
            "There was an error getting the full screen ad URL. Was getFeaturedApp called?");
        return std::nullopt;
    }
    return model->fullScreenAdURL;
}

}

// Null means there was no model; the host and the shared view are then left untouched.
BTXFeaturedAppView* BountixConnect::showFeaturedAppFullScreenAd() {
    auto url = featuredAdURL();
    return url ? &BTXCallsWrapper::sharedBTXCallsWrapper().showFeaturedAppFullScreenAdWithURL(*url)
               : nullptr;
}

BTXFeaturedAppView* BountixConnect::showFeaturedAppFullScreenAdWithFrame(graphics::Rect frame) {
    auto url = featuredAdURL();
    return url ? &BTXCallsWrapper::sharedBTXCallsWrapper().showFeaturedAppFullScreenAd(*url, frame)
               : nullptr;
}

void BountixConnect::showFeaturedAppFullScreenAdWithViewController(ui::ViewController* controller) {
    if (auto url = featuredAdURL())
        BTXCallsWrapper::sharedBTXCallsWrapper().showFeaturedAppFullScreenAd(*url, controller);
}

}
