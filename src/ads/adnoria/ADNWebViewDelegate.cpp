/*
 * Decides, for each navigation a web view asks about, whether the page may load or whether the
 * request is a command to carry out natively. The base class sorts requests by scheme and message
 * name, and the subclasses add their own steps around calls to it, so a change in the base reaches
 * the banner, the browser and the web app alike. Subclasses look up the controller they serve on
 * each callback and cope with its absence. Page timings go through the shared statistics object,
 * and the vibrate handler is one value for the whole process.
 */
#include <ads/adnoria/ADNWebViewDelegate.hpp>

#include <ads/adnoria/ADNBrowserController.hpp>
#include <ads/adnoria/ADNIdentifierUtilities.hpp>
#include <ads/adnoria/ADNNetworkUtilities.hpp>
#include <ads/adnoria/ADNNotification.hpp>
#include <ads/adnoria/ADNNotificationCenter.hpp>
#include <ads/adnoria/ADNObjectPrivate.hpp>
#include <ads/adnoria/ADNSignals.hpp>
#include <ads/adnoria/ADNStatistics.hpp>
#include <ads/adnoria/ADNViewController.hpp>
#include <ads/adnoria/ADNWebAppViewController.hpp>

#include <base/Log.hpp>
#include <base/SharedValue.hpp>
#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <ui/Orientation.hpp>

namespace ads::adnoria {

namespace {

// Keeping the handler in a function-local static builds it on first use, so it can be set or read
// at any point of start-up.
ADNWebViewDelegate::VibrateHandler& vibrateHandler() {
    static ADNWebViewDelegate::VibrateHandler handler;
    return handler;
}

// The web view is the sender, so an observer can tell which page acted. The dictionary holds the
// URL under "u" and, for a parsed bridge message, its name under "a".
void postWebAction(ui::WebView& webView, base::Ref<base::Dictionary> userInfo) {
    ADNNotificationCenter::defaultCenter().postNotification(
        ADNWebViewDelegate::DidReceiveWebActionNotification, &webView, base::Value(userInfo));
}

}

base::Ref<ADNWebViewDelegate> ADNWebViewDelegate::create() {
    return base::make<ADNWebViewDelegate>();
}

ADNWebViewDelegate::ADNWebViewDelegate()
    : opener_(ADNOpener::create()) {
}

ADNWebViewDelegate::~ADNWebViewDelegate() {
    if (tracker_) {
        // The delegate is cleared before the reset, so nothing the reset does can call back into
        // an object that is being destroyed.
        tracker_->setDelegate(nullptr);
        tracker_->reset();
    }
}

void ADNWebViewDelegate::setVibrateHandler(VibrateHandler handler) {
    // The registered lambda passes an empty handler, which skips this branch; running it therefore
    // clears the handler without registering another reset. The test must come before the move
    // below, which empties the argument.
    if (handler)
        base::listValueReset([] { setVibrateHandler(nullptr); });
    vibrateHandler() = std::move(handler);
}

std::string ADNWebViewDelegate::orientationScript(ui::InterfaceOrientation orientation) {
    auto const angle = ui::orientationDegrees(orientation);
    if (!angle)
        return {};
    // The getter is installed before the page's own handler is called, so a handler that reads
    // window.orientation sees the new angle. For 90 degrees the getter returns 90.
    return foundation::format("window.__defineGetter__('orientation',function(){return "
                              "%i;});window.onorientationchange();",
        *angle);
}

void ADNWebViewDelegate::notifyWebViewOfOrientationChange(
    ui::WebView& webView, ui::InterfaceOrientation orientation) {
    auto script = orientationScript(orientation);
    if (!script.empty())
        webView.stringByEvaluatingJavaScriptFromString(script);
}

// Each loaded page has a fresh window object without the orientation getter, so the script is run
// again after every load.
void ADNWebViewDelegate::webViewDidFinishLoad(ui::WebView& webView) {
    notifyWebViewOfOrientationChange(
        webView, ui::Application::sharedApplication().statusBarOrientation());
}

int ADNWebViewDelegate::intForKey(std::string_view key, base::Dictionary const& dictionary) {
    auto const* value = dictionary.find(key);
    // A stored -1 and a missing key look the same to the caller. processTouchSignals relies on
    // this to pass on a touch even when a coordinate is absent.
    return value ? value->intValue() : -1;
}

void ADNWebViewDelegate::processTouchSignals(base::Dictionary const& parameters) {
    ADNSignals::touchEntry(
        intForKey("tx", parameters), intForKey("ty", parameters), intForKey("td", parameters));
}

// With appendSpamSignals set, a URL that has an "ai" parameter gets the signal computed from that
// parameter's value, added as a query key with no value. Without "ai", or when no signal can be
// made, the URL is pinged unchanged.
void ADNWebViewDelegate::trackURLString(std::string const& url, bool appendSpamSignals) {
    // An empty text makes no URL: nothing to ping.
    if (url.empty())
        return;
    // The tracker is made on the first ping, so tracker() is null until then and the destructor
    // has to check for it.
    if (!tracker_)
        tracker_ = ADNClickTracker::create();
    auto target = url;
    if (appendSpamSignals) {
        if (auto key = ADNNetworkUtilities::parameterValueForKey("ai", target)) {
            std::string signal;
            if (ADNSignals::clickSignalText(*key, &signal) && !signal.empty())
                target = ADNNetworkUtilities::appendQueryKey(signal, std::nullopt, target);
        }
    }
    tracker_->trackURL(target);
}

void ADNWebViewDelegate::processCanOpenURLs(
    std::vector<std::string> const& urls, ui::WebView& webView) {
    auto result = ADNIdentifierUtilities::sharedInstance().canOpenURLs(urls);
    ADNNotificationCenter::postJSNotification("openableURLs", result, webView);
}

// Returning true lets the web view load the request, false cancels it. The order of tests matters:
// bridge messages are recognised before the ordinary schemes, and whatever is neither a web
// address nor mail goes to openApp at the end.
bool ADNWebViewDelegate::shouldStartLoadWithRequest(
    ui::WebView& webView, foundation::URLRequest const& request, ui::WebViewNavigationType type) {
    // A handler run below, such as the one for "close", may drop the last outside reference to
    // this delegate; this one keeps it alive until the method returns.
    base::Ref<ADNWebViewDelegate> keep(this);
    auto const& url = request.URL();
    auto parts = ADNURLComponents::split(url);
    // Schemes are case-insensitive, so "HTTP" has to match "http" in the comparisons below.
    auto scheme = foundation::lowercase(parts.scheme);
    auto userAgent = request.valueForHTTPHeaderField("User-Agent");
    if (!userAgent.empty())
        ADNNetworkUtilities::setUserAgentString(userAgent);
    // The view controller is held weakly and can change or vanish between navigations, so the
    // opener is given the current one each time, possibly null.
    opener_->setViewController(viewController());
    if (scheme == "file")
        return false;
    if (scheme == "about")
        return true;
    auto userInfo = base::Dictionary::create();
    userInfo->setObject("u", url);
    if (ADNNotification::isNotificationURL(url)) {
        auto notification = ADNNotification::notificationFromURL(url);
        // The URL has the form of a bridge message but could not be parsed. It is announced with
        // "u" alone, and the load is still refused because there is no page behind it.
        if (!notification) {
            postWebAction(webView, userInfo);
            return false;
        }
        auto const& name = notification->name();
        userInfo->setObject("a", name);
        // Observers are told before the action runs, so they hear of a "close" while the
        // controller still has the screen.
        postWebAction(webView, userInfo);
        // A message without parameters gets an empty dictionary, so the branches below can look up
        // keys without a null check.
        auto parameters
            = notification->parameters() ? notification->parameters() : base::Dictionary::create();
        if (name == "click") {
            trackURLString(parameters->objectForKey("u").stringValue(), true);
        } else if (name == "httpTrack") {
            trackURLString(parameters->objectForKey("u").stringValue(), false);
        } else if (name == "close") {
            // The cast also gives null when there is no view controller or it is of another class;
            // "close" then does nothing.
            if (auto* controller = dynamic_cast<ADNViewController*>(viewController()))
                controller->relinquishScreen();
        } else if (name == "log") {
            base::logLine(
                foundation::format("%@", parameters->objectForKey("string").stringValue()));
        } else if (name == "open") {
            opener_->openNotification(*notification);
        } else if (name == "touch") {
            processTouchSignals(*parameters);
        } else if (name == "vibrate") {
            if (auto const& handler = vibrateHandler())
                handler();
        } else if (name == "canOpenURLs") {
            processCanOpenURLs(foundation::componentsSeparatedBy(
                                   parameters->objectForKey("urls").stringValue(), ","),
                webView);
        } else if (name == "evalInOpener") {
            // A page (possibly a landing page far from the ad) would run script in the
            // ad's own page: refused.
            base::logLine("<Adnoria> Refused to run script in the opening web view.");
        } else {
            ADNNotificationCenter::postNotificationFromURL(url, &webView, 0);
        }
        return false;
    }
    // A load of type Other whose path is empty or a single character, such as "/", is not
    // announced. A clicked link to the same address is, and so is an Other load with a longer
    // path.
    if (!(type == ui::WebViewNavigationType::Other && parts.path.size() <= 1))
        postWebAction(webView, userInfo);
    if (scheme == "mailto") {
        opener_->openEmailComposer(url);
        return false;
    }
    if (scheme == "http" || scheme == "https")
        return true;
    opener_->openApp(url);
    return false;
}

// The banner's delegate

base::Ref<ADNBannerWebViewDelegate> ADNBannerWebViewDelegate::initWithObjectPrivate(
    ADNObjectPrivate& controller) {
    auto delegate = base::make<ADNBannerWebViewDelegate>();
    // The controller is stored before the delegate is attached to the view, so a callback finds
    // private_ already set.
    delegate->private_ = &controller;
    if (auto* view = controller.webView())
        view->setDelegate(delegate.get());
    return delegate;
}

ADNBannerWebViewDelegate::~ADNBannerWebViewDelegate() {
    // The view may have been given another delegate since; only a link that still points here is
    // cut.
    if (private_ && private_->webView() && private_->webView()->delegate() == this)
        private_->webView()->setDelegate(nullptr);
}

void ADNBannerWebViewDelegate::webViewDidFinishLoad(ui::WebView& webView) {
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    // Only the load that completes the loading state counts. A later finish in the same view must
    // not report the ad or ping its impressions again.
    if (!private_ || private_->state() != ADNObjectPrivate::AdLoading)
        return;
    // The receiver of didReceiveAd may release the controller, which is still used further down.
    // The state changes before that call so that the receiver already sees a ready ad.
    base::Ref<ADNObjectPrivate> keep(private_);
    private_->changeState(ADNObjectPrivate::AdReady);
    webView.setHidden(false);
    private_->delegateManager().didReceiveAd();
    // An interstitial's impression is counted when it is shown (its presentation pings
    // the same URLs); pinging on load too would count every shown interstitial twice
    // and count the ones never shown.
    bool interstitial = private_->request() && private_->request()->isInterstitialAd();
    if (!interstitial)
        private_->trackURLs(private_->pendingTrackingURLs());
    auto& statistics = ADNStatistics::sharedStatistics();
    statistics.endTimingNamed("prl");
    statistics.startTimingNamed("ppcl");
}

void ADNBannerWebViewDelegate::didFailLoadWithError(
    ui::WebView& webView, foundation::URLError const& error) {
    ADNWebViewDelegate::didFailLoadWithError(webView, error);
    // An error after the ad became ready leaves it ready: the ad has already been reported as
    // received.
    if (!private_ || private_->state() == ADNObjectPrivate::AdReady)
        return;
    base::Ref<ADNObjectPrivate> keep(private_);
    private_->changeState(ADNObjectPrivate::Failed);
    private_->delegateManager().didFailToReceiveAdWithError(
        ADNRequestError::errorWithCode(ADNRequestError::NetworkError, private_->request()));
}

bool ADNBannerWebViewDelegate::shouldStartLoadWithRequest(
    ui::WebView& webView, foundation::URLRequest const& request, ui::WebViewNavigationType type) {
    if (!private_)
        return ADNWebViewDelegate::shouldStartLoadWithRequest(webView, request, type);
    base::Ref<ADNObjectPrivate> keep(private_);
    // This must precede the base call, which copies viewController() into the opener and would
    // otherwise overwrite it with an outdated controller.
    setViewController(private_->rootViewController());
    opener().setDelegateManager(base::Ref<ADNDelegateManager>(&private_->delegateManager()));
    opener().setViewController(private_->rootViewController());
    // Until the ad is ready, requests belong to its own loading and follow the base rules, without
    // click pings.
    if (private_->state() != ADNObjectPrivate::AdReady)
        return ADNWebViewDelegate::shouldStartLoadWithRequest(webView, request, type);
    auto url = ADNStatistics::sharedStatistics().urlForClick(request.URL());
    // Read before the list is handed to trackURLs, so the choice between web app and browser does
    // not depend on what that call leaves in it.
    bool hadClickURLs = !private_->pendingClickURLs().empty();
    private_->trackURLs(private_->pendingClickURLs());
    // False means the base has dealt with the request already, for example as a bridge message or
    // a mail address, so nothing more is opened.
    if (!ADNWebViewDelegate::shouldStartLoadWithRequest(webView, request, type))
        return false;
    opener().setReferringURL(webView.request().URL());
    // An "about" address passes the base call but has nothing to open, so it stops here. The
    // prefix test covers both "http" and "https".
    if (!foundation::lowercase(ADNURLComponents::split(url).scheme).starts_with("http"))
        return false;
    // Ads that track their clicks open as web apps; the others in the browser. The
    // ad itself never navigates away.
    if (hadClickURLs)
        opener().openWebApp(url, private_->supportedOrientations());
    else
        opener().openBrowserToURL(url, private_->supportedOrientations());
    return false;
}

// The browser's delegate

namespace {

void startPageTiming() {
    auto& statistics = ADNStatistics::sharedStatistics();
    // An existing "plpl" timing is kept, so a second load start does not move the starting point.
    if (!statistics.timingNamed("plpl"))
        statistics.startTimingNamed("plpl");
}

void endPageTiming() {
    auto& statistics = ADNStatistics::sharedStatistics();
    // The presence of "plpd" marks that a page has already finished; later finishes leave both
    // timings alone.
    if (!statistics.timingNamed("plpd")) {
        statistics.endTimingNamed("plpl");
        statistics.startTimingNamed("plpd");
    }
}

}

base::Ref<ADNBrowserWebViewDelegate> ADNBrowserWebViewDelegate::initWithBrowserController(
    ADNBrowserController& controller) {
    auto delegate = base::make<ADNBrowserWebViewDelegate>();
    delegate->browserController_ = &controller;
    return delegate;
}

bool ADNBrowserWebViewDelegate::shouldStartLoadWithRequest(
    ui::WebView& webView, foundation::URLRequest const& request, ui::WebViewNavigationType type) {
    // Only steps the user takes are counted; reloads, history moves and loads the page starts
    // itself carry other types.
    if (type == ui::WebViewNavigationType::LinkClicked
        || type == ui::WebViewNavigationType::FormSubmitted) {
        auto scheme = foundation::lowercase(ADNURLComponents::split(request.URL()).scheme);
        if (scheme == "http")
            ADNStatistics::sharedStatistics().incrementPageNavigationCount();
        else if (scheme == "https")
            ADNStatistics::sharedStatistics().incrementSSLPageNavigationCount();
    }
    return ADNWebViewDelegate::shouldStartLoadWithRequest(webView, request, type);
}

void ADNBrowserWebViewDelegate::webViewDidStartLoad(ui::WebView& webView) {
    startPageTiming();
    ADNWebViewDelegate::webViewDidStartLoad(webView);
    // The browser may be gone while its web view still reports progress, so the weak reference is
    // turned into a strong one for the length of the call.
    if (auto controller = browserController_.strong())
        controller->refreshToolbar();
}

void ADNBrowserWebViewDelegate::webViewDidFinishLoad(ui::WebView& webView) {
    endPageTiming();
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    if (auto controller = browserController_.strong())
        controller->refreshToolbar();
}

void ADNBrowserWebViewDelegate::didFailLoadWithError(
    ui::WebView& webView, foundation::URLError const& error) {
    ADNWebViewDelegate::didFailLoadWithError(webView, error);
    if (auto controller = browserController_.strong())
        controller->refreshToolbar();
}

// The web app's delegate

base::Ref<ADNWebAppWebViewDelegate> ADNWebAppWebViewDelegate::initWithWebApp(
    ADNWebAppViewController& controller) {
    auto delegate = base::make<ADNWebAppWebViewDelegate>();
    delegate->webApp_ = &controller;
    return delegate;
}

void ADNWebAppWebViewDelegate::setPendingOnShow(bool pending) {
    pendingOnShow_ = pending;
    auto controller = webApp_.strong();
    // If the page is already loaded, no further finish callback is due, so the event is sent from
    // here. Otherwise webViewDidFinishLoad sends it.
    if (controller && controller->webView() && !controller->webView()->isLoading())
        postOnShowEvent();
}

void ADNWebAppWebViewDelegate::postOnShowEvent() {
    if (!pendingOnShow_ || calledOnShow_)
        return;
    auto controller = webApp_.strong();
    // Returning here leaves both flags untouched, so the event stays pending for a later attempt.
    if (!controller || !controller->webView())
        return;
    auto info = base::Dictionary::create();
    info->setObject("version", ADNRequest::sdkVersion());
    // The "device" entry is left out when the submodel is unknown.
    if (auto const& submodel = ADNIdentifierUtilities::sharedInstance().deviceSubmodel())
        info->setObject("device", *submodel);
    ADNNotificationCenter::postJSNotification("onshow", info, *controller->webView());
    pendingOnShow_ = false;
    calledOnShow_ = true;
}

void ADNWebAppWebViewDelegate::webViewDidStartLoad(ui::WebView& webView) {
    startPageTiming();
    ADNWebViewDelegate::webViewDidStartLoad(webView);
}

void ADNWebAppWebViewDelegate::webViewDidFinishLoad(ui::WebView& webView) {
    endPageTiming();
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    auto controller = webApp_.strong();
    if (controller && !controller->loaded())
        controller->markLoaded();
    // Called after each load; the flags make it do nothing unless the event is pending and unsent.
    postOnShowEvent();
}

}
