/*
 * Shows the offer service's web page as one shared, reusable wall and steers what happens inside
 * it. A showing first stores the user id, currency pairs and parent controller on the wall, then
 * rebuilds the offers URL from them, and only then loads the page, because the URL is held in one
 * static string that loading simply reads. Links tapped in the page are sorted into video offers,
 * service pages and links opened outside. A failed load leads to a retry alert, whose answer may
 * load the last service page again. Closing runs the reverse animation, detaches the wall and
 * posts the two closing notifications.
 */
#include <ads/bountix/BTXOffers.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <base/SharedValue.hpp>
#include <base/Verify.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLParts.hpp>
#include <ui/Screen.hpp>

#include <cstdio>

namespace ads::bountix {

namespace {

constexpr char const* ViewClosedNotification = "BTX_VIEW_CLOSED_NOTIFICATION";
constexpr char const* ShowBoxNotification = "BTX_SHOW_BOX_NOTIFICATION";
constexpr char const* VideoScheme = "btxvideo://";

// Kept outside the wall object, so dropping the shared wall does not by itself empty it;
// resetShared and tearDownShared clear it explicitly.
std::string& offersURL() {
    static std::string url;
    return url;
}

BTXOffersWebView::VideoStarter& videoStarter() {
    static BTXOffersWebView::VideoStarter starter;
    return starter;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return foundation::lowercase(text).find(foundation::lowercase(part)) != std::string::npos;
}

// text with every occurrence of part removed.
std::string without(std::string_view text, std::string_view part) {
    std::string out(text);
    // The search resumes at the erased position because the tail has moved down into it. For
    // example "video_id=7" without "video_id=" becomes "7". An empty part would match forever, so
    // callers pass a non-empty one.
    for (auto at = out.find(part); at != std::string::npos; at = out.find(part, at))
        out.erase(at, part.size());
    return out;
}

// Runs before the callers read the controller's view bounds, so a null controller stops at this
// message and not at the dereference.
void requireController(ui::ViewController* controller) {
    VERIFY_MSG(
        controller != nullptr, "View Controller provided must not be nil or some other object");
}

}

// --- video links ---

BTXVideoLink BTXVideoLink::parse(std::string_view url) {
    BTXVideoLink link;
    auto const rest = without(url, VideoScheme);
    std::size_t start = 0;
    // The last piece ends at the string's size, so start becomes size + 1 and the loop stops. An
    // empty rest still makes one pass, with an empty piece that matches no key.
    while (start <= rest.size()) {
        auto end = rest.find('&', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string_view piece(rest.data() + start, end - start);
        // The key is looked for anywhere in the piece, so the order of these tests decides which
        // field takes a piece that holds two keys.
        if (piece.find("video_id=") != std::string_view::npos)
            link.offerID = without(piece, "video_id=");
        else if (piece.find("click_url=") != std::string_view::npos)
            link.clickURL = without(piece, "click_url=");
        else if (piece.find("amount=") != std::string_view::npos)
            link.amount = without(piece, "amount=");
        else if (piece.find("currency_name=") != std::string_view::npos)
            link.currencyName
                = foundation::replacingPercentEscapes(without(piece, "currency_name="));
        start = end + 1;
    }
    return link;
}

// --- the wall ---

void BTXOffersWebView::setVideoStarter(VideoStarter starter) {
    // The reset callback comes back here with nullptr; the check keeps that call from listing
    // another reset.
    if (starter)
        base::listValueReset([] { setVideoStarter(nullptr); });
    videoStarter() = std::move(starter);
}

BTXOffersWebView::BTXOffersWebView(graphics::Rect frame, bool enableNavBar)
    : BTXUIWebPageView(frame) {
    // Prepares the bar and a first URL but loads nothing. The user id is still empty here, so the
    // URL has to be rebuilt after setPublisherUserID, as show does.
    refreshWithFrame(frame, enableNavBar);
}

BTXOffersWebView::~BTXOffersWebView() {
    BTXLog::logWithLevel(BTXLog::Progress, "BTXOffersView Dealloc");
    // The delayed call made by backtoGameAction captures a raw this, so it must not remain pending
    // once the wall is gone.
    foundation::cancelPreviousPerformRequests(this);
}

BTXOffersWebView& BTXOffersWebView::sharedBTXOffersWebView() {
    return base::SharedInstance<BTXOffersWebView>::get();
}

BTXOffersWebView* BTXOffersWebView::sharedIfMade() {
    return base::SharedInstance<BTXOffersWebView>::current().get();
}

void BTXOffersWebView::resetShared() {
    base::SharedInstance<BTXOffersWebView>::reset();
    offersURL().clear();
}

base::Ref<BTXOffersWebView> BTXOffersWebView::makeShared() {
    return base::make<BTXOffersWebView>(ui::Screen::mainScreen().bounds(), true);
}

void BTXOffersWebView::tearDownShared(BTXOffersWebView& wall) {
    wall.removeFromSuperview();
    offersURL().clear();
}

std::string const& BTXOffersWebView::currentOffersURL() {
    return offersURL();
}

std::string BTXOffersWebView::setUpOffersURLWithServiceURL(std::string const& base) const {
    auto url = appendGenericParamsWithURL(base + WebpagePath + "?");
    url += "&publisher_user_id=" + publisherUserID_;
    // Both strings already hold a whole "key=value" pair, set by show, so only the separator is
    // added. An empty string leaves the pair out of the URL.
    if (!currencyID_.empty())
        url += "&" + currencyID_;
    if (!isSelectorVisible_.empty())
        url += "&" + isSelectorVisible_;
    auto cached = BTXVideoManager::sharedBTXVideoManager().getCachedVideoDictonary();
    if (cached && !cached->empty()) {
        std::string ids;
        // Every entry adds its id and a comma, so ids "7" and "9" give "7,9,", and dropping the
        // last character leaves "7,9". An entry without an id still adds its comma. The non-empty
        // check above guarantees there is a character for pop_back to remove.
        for (auto const& [key, value] : *cached) {
            auto* offer = value.dictionary();
            auto* id = offer ? offer->objectForKey(BTXVideoObjOfferID).string() : nullptr;
            ids += (id ? *id : std::string()) + ",";
        }
        ids.pop_back();
        url += "&video_offer_ids=" + ids;
    }
    return url;
}

// Must run before loadView, which loads the URL and reads the bar setting stored here. Call it
// again after changing the user id or currency pairs, since setting those does not touch the URL.
void BTXOffersWebView::refreshWithFrame(graphics::Rect frame, bool enableNavBar) {
    setFrame(frame);
    loadingViewCtrl_->view()->setFrame(frame);
    offersURL() = setUpOffersURLWithServiceURL(BTXConfiguration::current().primaryHost);
    cWebView_->setScalesPageToFit(true);
    cWebView_->setAutoresizesSubviews(true);
    // The page takes no touches until webViewDidFinishLoad, or until the retry alert is dismissed
    // without a retry.
    cWebView_->setUserInteractionEnabled(false);
    if (enableNavBar) {
        // The bar is made once and kept. Switching it off only detaches it, so a non-null navBar_
        // does not mean that a bar is showing; enableNavBar_ tells that.
        if (!navBar_) {
            navBar_ = BTXUINavigationBarView::initWithTitle("", frame, 0);
            navBar_->setNavBarLeftBtnWithTitle("Back");
            navBar_->addLeftButtonAction([this](ui::BarButtonItem&) { backtoGameAction(); });
        }
        addSubview(navBar_);
    } else if (navBar_) {
        navBar_->removeFromSuperview();
    }
    enableNavBar_ = enableNavBar;
}

void BTXOffersWebView::loadView() {
    // A parent controller's bounds win over the wall's own. The controller pointer is not owned,
    // so the controller must stay alive for as long as loadView can run, which includes a later
    // retry.
    auto const container = parentVController_ ? parentVController_->view()->bounds() : bounds();
    auto const width = container.size.width;
    auto const height = container.size.height;
    if (navBar_) {
        auto bar = navBar_->frame();
        navBar_->setFrame({bar.origin.x, bar.origin.y, width, bar.size.height});
    }
    // With the bar on, a 480 high container gives the page a top of Height and 480 - Height of
    // room; with it off the page gets all 480.
    float const top = enableNavBar_ ? BTXUINavigationBarView::Height : 0;
    cWebView_->setFrame({0, top, width, height - top});
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    loadURLRequest(offersURL(), PageTimeout);
}

void BTXOffersWebView::refreshWebView() {
    offersURL() = setUpOffersURLWithServiceURL(BTXConfiguration::current().primaryHost);
    loadURLRequest(offersURL(), PageTimeout);
}

void BTXOffersWebView::setCustomNavBarImage(base::Ref<ui::Image> image) {
    if (navBar_)
        navBar_->setCustomBackgroundImage(std::move(image));
}

// Returning false keeps the web view from following the link. The video test comes first, so a
// link containing "btxvideo" in any letter case never reaches the service host test.
bool BTXOffersWebView::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    auto const& url = request.URL();
    if (url.empty())
        return false;
    if (containsIgnoringCase(url, "btxvideo")) {
        startVideo(BTXVideoLink::parse(url));
        return false;
    }
    if (isServiceURL(url)) {
        // Only service pages are remembered, so a retry never goes to a video link or to one that
        // was opened outside.
        lastURL_ = url;
        return true;
    }
    openOutside(url);
    return false;
}

void BTXOffersWebView::startVideo(BTXVideoLink const& link) {
    // Both the id and the click URL are checked before anything starts, so an incomplete link
    // neither shows a video nor records a click.
    if (!link.offerID) {
        BTXLog::logWithLevel(BTXLog::Error, "Error: Video Offer ID not set");
        return;
    }
    if (!link.clickURL) {
        BTXLog::logWithLevel(BTXLog::Error, "Error: Video Offer click URL not set");
        return;
    }
    if (videoStarter())
        videoStarter()(*link.offerID);
    else
        BountixConnect::showVideoAdWithOfferID(*link.offerID);
    auto& videos = BTXVideoManager::sharedBTXVideoManager();
    videos.requestHandler().recordVideoClickWithURL(*link.clickURL);
    auto cached = videos.getCachedVideoDictonary();
    auto const* entry = cached ? cached->objectForKey(*link.offerID).dictionary() : nullptr;
    // The cached entry is copied and the copy stored back under the same id, which keeps its other
    // keys. With no entry a fresh dictionary is stored holding just the currency name and amount,
    // with "currency" and "some" filling in for values the link did not carry.
    auto offer = entry ? entry->copy() : base::Dictionary::create();
    offer->setObject(BTXVideoObjCurrencyName, base::Value(link.currencyName.value_or("currency")));
    offer->setObject(BTXVideoObjCurrencyAmount, base::Value(link.amount.value_or("some")));
    videos.setCachedVideoObjectDict(offer, *link.offerID);
}

void BTXOffersWebView::webViewDidStartLoad(ui::WebView&) {
    isViewVisible_ = true;
    loadingViewCtrl_->fadeIn();
    cWebView_->setUserInteractionEnabled(false);
}

void BTXOffersWebView::webViewDidFinishLoad(ui::WebView& webView) {
    webPageRendered_ = true;
    loadingViewCtrl_->fadeOut();
    cWebView_->setUserInteractionEnabled(true);
    if (!navBar_)
        return;
    auto* item = navBar_->navBarTitle();
    item->setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
    // The fade-in closure holds its own reference to the title view, so the view outlives any
    // change to the bar item meanwhile.
    if (auto titleView = base::Ref<ui::View>(item->titleView())) {
        titleView->setAlpha(0);
        ui::View::animateWithDuration(0.25, [titleView] { titleView->setAlpha(1); });
    }
}

void BTXOffersWebView::failed() {
    showRetryAlert();
    loadingViewCtrl_->fadeOut();
    cWebView_->setUserInteractionEnabled(false);
}

void BTXOffersWebView::didFailLoadWithError(ui::WebView&, foundation::URLError const& error) {
    // A silent error returns before the alert and leaves the overlay and touch setting as they
    // were.
    if (isSilentError(error))
        return;
    failed();
}

void BTXOffersWebView::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const&) {
    // A failure from an older connection must not drop a newer one that has taken its place, hence
    // the identity check. The retry alert is shown in both cases.
    if (connection_.get() == &connection)
        connection_ = nullptr;
    failed();
}

void BTXOffersWebView::connectionDidFinishLoading(foundation::URLConnection& connection) {
    // isViewVisible_ is false before the first page load starts and after giveBackNotification, so
    // a connection that finishes then is cancelled.
    if (!isViewVisible_)
        connection.cancel();
}

void BTXOffersWebView::clickedButtonAtIndex(ui::AlertView&, int index) {
    forgetRetryAlert();
    // Any other button leaves the page as it stands and makes it usable again, undoing the touch
    // block set by failed.
    if (index != RetryButtonIndex) {
        loadingViewCtrl_->fadeOut();
        cWebView_->setUserInteractionEnabled(true);
        return;
    }
    loadingViewCtrl_->fadeIn();
    cWebView_->stopLoading();
    // Retry returns to the last service page if its URL still parses, and otherwise starts over
    // from a freshly built offers URL.
    if (lastURL_ && foundation::URLParts::parse(*lastURL_)) {
        offersURL() = *lastURL_;
        char line[256];
        std::snprintf(line, sizeof line, "%s: %d; %s; Retry URL:", __FILE__, __LINE__, __func__);
        BTXLog::logWithLevel(BTXLog::Progress, line + *lastURL_);
    } else {
        offersURL() = setUpOffersURLWithServiceURL(BTXConfiguration::current().primaryHost);
    }
    // Cleared before loadView, so a link that the new load stores is not wiped.
    lastURL_.reset();
    loadView();
}

void BTXOffersWebView::backtoGameAction() {
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        this, commons.getReverseTransitionEffect(), commons.getTransitionDelay());
    // Waits as long as the reverse animation runs, so the wall is detached only after it has moved
    // out.
    foundation::performAfterDelay(
        this, [this] { giveBackNotification(); }, commons.getTransitionDelay());
}

void BTXOffersWebView::giveBackNotification() {
    // Detaching the wall, or an observer of the notifications calling resetShared, could release
    // the last other reference; this one keeps the object alive to the end of the method.
    base::Ref<BTXOffersWebView> keep(this);
    isViewVisible_ = false;
    removeFromSuperview();
    // Clears the transform the closing animation may have left, so the next showing of this same
    // wall starts from a plain position.
    setTransform(graphics::AffineTransform::identity());
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.postNotification(ViewClosedNotification);
    center.postNotification(ShowBoxNotification);
}

// --- placing the wall ---

BTXOffersWebView& BTXOffersViewHandler::show(graphics::Rect frame, ui::ViewController* controller,
    bool navBar, std::optional<Currency> const& currency) {
    auto& wall = BTXOffersWebView::sharedBTXOffersWebView();
    base::Ref<BTXOffersWebView> keep(&wall);
    // The wall may still sit in the view of an earlier showing, so it is detached before being set
    // up again.
    wall.removeFromSuperview();
    if (currency) {
        // For id "gold" with the selector on, the stored pairs are "currency_id=gold" and
        // "currency_selector=1".
        wall.setCurrencyID("currency_id=" + currency->id);
        wall.setIsSelectorVisible(
            std::string("currency_selector=") + (currency->selector ? "1" : "0"));
    }
    wall.setPublisherUserID(BountixConnect::getUserID());
    // Set even when null, so a showing in a frame does not measure itself against the controller
    // of an earlier one.
    wall.setParentVController(controller);
    wall.refreshWithFrame(frame, navBar);
    wall.loadView();
    // Without a controller the wall is left with no superview, and the caller has to add the
    // returned view.
    if (controller)
        controller->view()->addSubview(keep);
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        &wall, commons.getCurrentTransitionEffect(), commons.getTransitionDelay());
    return wall;
}

BTXOffersWebView& BTXOffersViewHandler::showOffersWithFrame(graphics::Rect frame) {
    return show(frame, nullptr, true, std::nullopt);
}

BTXOffersWebView& BTXOffersViewHandler::showOffers() {
    return showOffersWithFrame(ui::Screen::mainScreen().bounds());
}

// In this overload family a lone bool after the controller means the bar, whereas in the currency
// overloads it means the selector.
void BTXOffersViewHandler::showOffersWithViewController(ui::ViewController* controller) {
    showOffersWithViewController(controller, true);
}

void BTXOffersViewHandler::showOffersWithViewController(
    ui::ViewController* controller, bool navBar) {
    requireController(controller);
    show(controller->view()->bounds(), controller, navBar, std::nullopt);
}

BTXOffersWebView& BTXOffersViewHandler::showOffersWithCurrencyID(
    std::string const& currencyID, graphics::Rect frame, bool selector) {
    return show(frame, nullptr, true, Currency {currencyID, selector});
}

BTXOffersWebView& BTXOffersViewHandler::showOffersWithCurrencyID(
    std::string const& currencyID, bool selector) {
    return showOffersWithCurrencyID(currencyID, ui::Screen::mainScreen().bounds(), selector);
}

void BTXOffersViewHandler::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool selector) {
    showOffersWithCurrencyID(currencyID, controller, true, selector);
}

void BTXOffersViewHandler::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool navBar, bool selector) {
    requireController(controller);
    show(controller->view()->bounds(), controller, navBar, Currency {currencyID, selector});
}

// --- through the view host ---

BTXOffersWebView& BTXCallsWrapper::showOffersWithFrame(graphics::Rect frame) {
    // The host view is raised and made opaque because it will hold the wall itself; show has left
    // the wall unattached, since no controller was passed.
    moveViewToFront();
    view()->setAlpha(1);
    auto& wall = BTXOffersViewHandler::showOffersWithFrame(frame);
    view()->addSubview(base::Ref<ui::View>(&wall));
    return wall;
}

BTXOffersWebView& BTXCallsWrapper::showOffers() {
    return showOffersWithFrame(view()->bounds());
}

BTXOffersWebView& BTXCallsWrapper::showOffersWithCurrencyID(
    std::string const& currencyID, graphics::Rect frame, bool selector) {
    moveViewToFront();
    view()->setAlpha(1);
    auto& wall = BTXOffersViewHandler::showOffersWithCurrencyID(currencyID, frame, selector);
    view()->addSubview(base::Ref<ui::View>(&wall));
    return wall;
}

BTXOffersWebView& BTXCallsWrapper::showOffersWithCurrencyID(
    std::string const& currencyID, bool selector) {
    return showOffersWithCurrencyID(currencyID, view()->bounds(), selector);
}

void BTXCallsWrapper::showOffersWithViewController(ui::ViewController* controller) {
    // Here the wall goes into the controller's view, so the host view is made fully transparent
    // and does not cover it.
    view()->setAlpha(0);
    BTXOffersViewHandler::showOffersWithViewController(controller);
}

void BTXCallsWrapper::showOffersWithViewController(ui::ViewController* controller, bool navBar) {
    view()->setAlpha(0);
    BTXOffersViewHandler::showOffersWithViewController(controller, navBar);
}

void BTXCallsWrapper::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool selector) {
    view()->setAlpha(0);
    BTXOffersViewHandler::showOffersWithCurrencyID(currencyID, controller, selector);
}

void BTXCallsWrapper::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool navBar, bool selector) {
    view()->setAlpha(0);
    BTXOffersViewHandler::showOffersWithCurrencyID(currencyID, controller, navBar, selector);
}

}
