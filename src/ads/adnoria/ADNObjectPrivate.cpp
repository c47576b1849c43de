/*
 * Takes an ad slot from request to loaded page. It fetches a script, runs it in a hidden web view
 * that answers with the ad's URL, downloads that URL and loads the HTML into the slot's own web
 * view. Control moves by callbacks: one pair of download methods serves both script and ad, and
 * the hidden page answers through the client's notification centre. state_ records the step and
 * keeps a second load from starting meanwhile. Failures go to the delegate manager, and the reload
 * timer feeds the last request in again.
 */
#include <ads/adnoria/ADNObjectPrivate.hpp>

#include <ads/adnoria/ADNBannerView.hpp>
#include <ads/adnoria/ADNConfiguration.hpp>
#include <ads/adnoria/ADNIdentifierUtilities.hpp>
#include <ads/adnoria/ADNNetworkUtilities.hpp>
#include <ads/adnoria/ADNNotificationCenter.hpp>
#include <ads/adnoria/ADNSignals.hpp>
#include <ads/adnoria/ADNStatistics.hpp>
#include <ads/adnoria/ADNStatisticsCore.hpp>
#include <ads/adnoria/ADNViewController.hpp>
#include <ads/adnoria/ADNWebViewDelegate.hpp>
#include <ads/adnoria/ADN_PJSON.hpp>

#include <base/Log.hpp>
#include <base/SharedValue.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Strings.hpp>
#include <foundation/UserDefaults.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>

#include <atomic>

namespace ads::adnoria {

namespace {

// One setting with three users: the registered default, the X-Anma-Interstitial-Timeout header
// that overwrites it, and the time-out of the URL-building page that reads it.
constexpr char const* ApplicationTimeoutKey = "applicationTimeout";
// The names are fixed, so the controllers share one expiry date for the script.
constexpr char const* ExpiryStore = "ADNObjectPrivate";
constexpr char const* ExpiryKey = "expireDate";

// Until this is set, an inactive application still counts as active in isAppActive, which lets ads
// load while the program is starting.
std::atomic<bool> launchFinishedFlag {false};

std::string scriptURL() {
    return "http://" + ADNConfiguration::current().scriptHost + ADNObjectPrivate::ScriptPath;
}

std::string adServerBaseURL() {
    return "http://" + ADNConfiguration::current().adHost;
}

double now() {
    return foundation::Clock::current().wallTime();
}

}

void ADNObjectPrivate::registerApplicationTimeoutDefault() {
    auto defaults = base::Dictionary::create();
    // Registered defaults are only a fallback: a time-out already stored from a reply header still
    // wins.
    defaults->setObject(ApplicationTimeoutKey, float(DefaultApplicationTimeout));
    foundation::UserDefaults::standardUserDefaults().registerDefaults(*defaults);
}

bool ADNObjectPrivate::launchFinished() {
    return launchFinishedFlag;
}

void ADNObjectPrivate::setLaunchFinished(bool finished) {
    launchFinishedFlag = finished;
    // The callback passes false and so does not list itself again.
    if (finished)
        base::listValueReset([] { setLaunchFinished(false); });
}

base::Ref<ADNObjectPrivate> ADNObjectPrivate::initWithFrame(graphics::Rect frame) {
    auto controller = base::make<ADNObjectPrivate>();
    controller->setUp(frame);
    return controller;
}

base::Ref<ADNObjectPrivate> ADNObjectPrivate::initWithView(ADNBannerView& view) {
    auto controller = initWithFrame(view.bounds());
    // With a banner set, the ad parameters report the banner's frame instead of the web view's.
    controller->adView_ = &view;
    view.addSubview(controller->webView_);
    return controller;
}

void ADNObjectPrivate::setUp(graphics::Rect frame) {
    registerApplicationTimeoutDefault();
    delegateManager_ = ADNDelegateManager::create();
    webView_ = ui::WebView::create(frame);
    webView_->setClipsToBounds(true);
    webView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    webView_->setOpaque(false);
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->setHidden(true);
    webView_->setDataDetectorTypes(ui::DataDetectorTypes::None);
    webViewDelegate_ = ADNBannerWebViewDelegate::initWithObjectPrivate(*this);

    auto& center = foundation::NotificationCenter::defaultCenter();
    auto on = [&](char const* name, void (ADNObjectPrivate::*action)()) {
        // The controller owns these observations and they own their closures, so a strong
        // reference here would be a cycle that keeps the controller alive for ever.
        base::WeakRef<ADNObjectPrivate> weak(this);
        appObservations_.push_back(center.observe(name, [weak, action](auto const&) {
            if (auto self = weak.strong())
                ((*self).*action)();
        }));
    };
    // Every controller follows the launch; the flag it sets is the process's.
    appObservations_.push_back(center.observe(ui::Application::DidFinishLaunchingNotification,
        [](auto const&) { setLaunchFinished(true); }));
    // From major version 4 the timer follows the move to and from the background; older systems
    // are followed by the loss and return of the active state.
    if (ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0)) {
        on(ui::Application::DidEnterBackgroundNotification,
            &ADNObjectPrivate::deactivateReloadTimer);
        on(ui::Application::WillEnterForegroundNotification,
            &ADNObjectPrivate::activateReloadTimer);
    } else {
        on(ui::Application::WillResignActiveNotification, &ADNObjectPrivate::deactivateReloadTimer);
        on(ui::Application::DidBecomeActiveNotification, &ADNObjectPrivate::activateReloadTimer);
    }
    // Full-screen presentation uses the same two methods as leaving and re-entering the
    // application, so the ad is not reloaded behind it.
    on(ADNViewController::WillPresentFullScreenNotification,
        &ADNObjectPrivate::deactivateReloadTimer);
    on(ADNViewController::DidRelinquishFullScreenNotification,
        &ADNObjectPrivate::activateReloadTimer);
}

ADNObjectPrivate::~ADNObjectPrivate() {
    // Incoming calls are cut off before the members they use go away: first the notifications,
    // then the delayed calls, whose closures hold a bare this.
    appObservations_.clear();
    foundation::cancelPreviousPerformRequests(this);
    if (webView_) {
        // The delegate is taken off before the empty page is loaded, so that last load reports to
        // nobody. The files and trackers below lose their delegates for the same reason: others
        // may still hold them.
        webView_->setDelegate(nullptr);
        webView_->loadHTMLString("");
        webView_->removeFromSuperview();
    }
    webViewDelegate_ = nullptr;
    resetBuildAdWebView();
    if (buildAdJS_)
        buildAdJS_->setDelegate(nullptr);
    buildAdJS_ = nullptr;
    setAdHTML(nullptr);
    for (auto& tracker : trackers_) {
        tracker->setDelegate(nullptr);
        tracker->reset();
    }
    trackers_.clear();
    resetReloadTimer();
}

ui::ViewController* ADNObjectPrivate::rootViewController() const {
    return rootViewController_.get();
}

void ADNObjectPrivate::setRootViewController(ui::ViewController* controller) {
    rootViewController_ = controller;
}

std::optional<std::string> ADNObjectPrivate::adHTMLString() const {
    if (!adHTML_)
        return std::nullopt;
    return adHTML_->content();
}

std::string ADNObjectPrivate::adHTMLBaseURL() const {
    return adHTML_ ? adHTML_->httpDestinationURL() : std::string();
}

void ADNObjectPrivate::setAdHTML(base::Ref<ADNCachedFile> file) {
    // Setting the same file again neither restarts its download nor loses the tracking URLs
    // gathered for it.
    if (file == adHTML_)
        return;
    if (adHTML_) {
        adHTML_->setDelegate(nullptr);
        adHTML_->invalidate();
    }
    // The new file is stored and the URL lists are emptied before validate starts it, because the
    // download callbacks append to those lists and showAd reads adHTML_.
    adHTML_ = std::move(file);
    pendingTrackingURLs_.clear();
    pendingClickURLs_.clear();
    if (adHTML_)
        adHTML_->validate();
}

// Loading

void ADNObjectPrivate::loadRequest(ADNRequest* request) {
    base::Ref<ADNRequestPrivate> given;
    // A request of another class becomes null in the cast, and loadPrivateRequest puts a default
    // one in place of a request stored earlier.
    if (request)
        given = base::Ref<ADNRequestPrivate>(dynamic_cast<ADNRequestPrivate*>(request));
    else
        given = ADNRequest::request();
    loadPrivateRequest(given.get(), false);
}

void ADNObjectPrivate::loadInterstitialRequest(ADNRequest* request) {
    base::Ref<ADNRequestPrivate> given;
    if (request)
        given = base::Ref<ADNRequestPrivate>(dynamic_cast<ADNRequestPrivate*>(request));
    else
        given = ADNRequest::request();
    // The mark must be set before loadPrivateRequest, which copies the request; it is set on the
    // caller's object and carried over into the copy.
    if (given)
        given->setInterstitialAd(true);
    loadPrivateRequest(given.get(), false);
}

void ADNObjectPrivate::loadPrivateRequest(ADNRequestPrivate* request, bool autoRefresh) {
    // Delegate calls further down may release the last outside reference, so the controller holds
    // itself until the method returns.
    base::Ref<ADNObjectPrivate> keep(this);
    // A load asked for while another runs, or while the application is inactive, is dropped
    // without a report.
    if (isMakingRequest() || !isAppActive())
        return;
    if (!supportsMinimumRequirementsForRequest(request))
        return;
    hasAutoRefreshed_ = autoRefresh;
    // The copy shields the load from later changes by the caller. A reload passes request_ itself
    // and keeps that same object.
    if (request != request_.get())
        request_ = request ? request->copy() : ADNRequest::request();
    auto& statistics = ADNStatistics::sharedStatistics();
    // Started only when missing, so reloads do not restart the measurement.
    if (!statistics.timingNamed("ptime"))
        statistics.startTimingNamed("ptime");
    statistics.incrementAdRequestCount();
    // Read after the increment, so the number includes this request.
    if (request_)
        request_->setCounter(int(statistics.adRequestCount()));
    // This state already counts as making a request, so a load started from within the steps below
    // is turned away.
    changeState(BuildingURL);
    ensureSupportFiles();
}

void ADNObjectPrivate::reloadCurrentRequest() {
    base::Ref<ADNObjectPrivate> keep(this);
    // The timer is spent; a reload that cannot start now waits one more interval.
    reloadTimer_ = nullptr;
    if (isMakingRequest() || !isAppActive()) {
        scheduleReloadTimer(reloadSeconds_);
        return;
    }
    // The true marks the load as an automatic refresh.
    loadPrivateRequest(request_.get(), true);
}

void ADNObjectPrivate::cancelPendingActions() {
    // This also cancels the time-out of a URL-building page and any tracker clean-up still
    // waiting; state_ is not touched.
    foundation::cancelPreviousPerformRequests(this);
    resetReloadTimer();
}

bool ADNObjectPrivate::isMakingRequest() const {
    // AdLoading belongs here as well: a new load has to wait until the state moves on from showing
    // the last one.
    return state_ == FetchingScript || state_ == BuildingURL || state_ == FetchingAd
        || state_ == AdLoading;
}

bool ADNObjectPrivate::isAppActive() const {
    if (!ui::Application::sharedApplication().isActive())
        return !launchFinishedFlag;
    return true;
}

bool ADNObjectPrivate::supportsMinimumRequirementsForRequest(ADNRequestPrivate* request) {
    if (ADNRequestPrivate::deviceAtLeastMinimumOSMajorVersion(3, 0))
        return true;
    // The refusal comes before the request is stored, so request_ still holds the earlier one.
    report(ADNRequestError::OSVersionTooLow, request);
    changeState(Failed);
    return false;
}

void ADNObjectPrivate::changeState(int state) {
    state_ = state;
}

void ADNObjectPrivate::report(int code, ADNRequestPrivate* request) {
    // The delegate may let go of the controller during the call; the local reference keeps the
    // manager alive until it returns.
    base::Ref<ADNDelegateManager> manager = delegateManager_;
    manager->didFailToReceiveAdWithError(ADNRequestError::errorWithCode(code, request));
}

// Support files

void ADNObjectPrivate::ensureSupportFiles() {
    // The script file is made once and kept for later loads of this controller.
    if (!buildAdJS_) {
        changeState(FetchingScript);
        buildAdJS_ = ADNCachedFile::initWithDelegate(this, scriptURL());
    }
    auto store = ADNStatisticsCore::initWithIdentifier(ExpiryStore);
    auto expiry = store->dateForKey(ExpiryKey);
    auto content = buildAdJS_->content();
    // Stored text is used without a download as long as it is not empty and its date has not
    // passed; a date equal to now still counts. Calling the download callback directly sends both
    // cases down the same path.
    if (expiry.date() && content && !content->empty() && expiry.date()->seconds >= now()) {
        cachedFileDownloadDidEnd(*buildAdJS_);
        return;
    }
    // The date is written before the download starts. It never makes the script count as fresh by
    // itself, since the test above also asks for content.
    store->setDate(base::Value(base::Date {now() + ScriptLifetime}), ExpiryKey);
    store->synchronize();
    changeState(FetchingScript);
    // Callbacks during validate could drop the member, so a local reference holds the file for the
    // length of the call.
    base::Ref<ADNCachedFile> script = buildAdJS_;
    script->validate();
}

void ADNObjectPrivate::failedToDownloadJavaScriptWithError() {
    changeState(ScriptFailed);
    // An expired copy of the script is better than no ad, so building goes on with it. Without one
    // the state stays ScriptFailed, which does not block the next load.
    if (buildAdJS_ && buildAdJS_->hasContent()) {
        buildAdUrl();
        return;
    }
    report(ADNRequestError::NetworkError, request_.get());
}

// The URL-building page

std::string ADNObjectPrivate::buildPageText(std::string const& script, std::string const& json) {
    // The script gets an element of its own ahead of the call, so the build function is defined by
    // the time the second element runs it with the JSON as its argument.
    std::string page = "<html><head><script>";
    page += script;
    page += "</script>";
    page += foundation::format("<script>%@(%@);</script>", BuildFunction, json);
    page += "</head><body></body></html>";
    return page;
}

void ADNObjectPrivate::addAdditionalParameters(base::Dictionary& parameters) const {
    if (!adUnitID_.empty())
        parameters.setObject("slotname", adUnitID_);
    // An interstitial sends its format in place of a frame and skips the rest.
    if (request_ && request_->isInterstitialAd()) {
        parameters.setObject("format", "interstitial_mb");
        return;
    }
    // The web view fills the banner, so its own origin would say nothing about where the ad sits;
    // the banner's frame does.
    auto frame = adView_ ? adView_->frame() : webView_->frame();
    auto adFrame = base::Dictionary::create();
    adFrame->setObject("x", double(frame.origin.x));
    adFrame->setObject("y", double(frame.origin.y));
    adFrame->setObject("w", double(frame.size.width));
    adFrame->setObject("h", double(frame.size.height));
    parameters.setObject("ad_frame", adFrame);
}

void ADNObjectPrivate::buildAdUrl() {
    changeState(BuildingURL);
    // A copy, so that the slot name and frame added next do not end up in the stored request and
    // its reloads.
    auto parameters = request_ ? request_->parameters()->copy() : base::Dictionary::create();
    addAdditionalParameters(*parameters);
    auto json = ADNMacros::jsonify(base::Value(parameters)).value_or("{}");
    // The observers must be in place before the page loads, or an early answer would be lost.
    setupBuildAdWebView();
    auto script = buildAdJS_ ? buildAdJS_->content().value_or(std::string()) : std::string();
    // An answer resets buildAdWebView_; this reference keeps the view alive until the load call
    // returns.
    base::Ref<ui::WebView> page = buildAdWebView_;
    page->loadHTMLString(buildPageText(script, json), adServerBaseURL());
    // Nothing in the page may ever answer (a web view that runs no script, a script
    // that fails): the load ends with a time-out instead of waiting for ever.
    double timeout
        = foundation::UserDefaults::standardUserDefaults().doubleForKey(ApplicationTimeoutKey);
    // Written as a negated test so that NaN is caught along with zero and negative values. A
    // stored 0 gives the default time-out.
    if (!(timeout > 0))
        timeout = DefaultApplicationTimeout;
    // resetBuildAdWebView cancels this call by the same target and name, so the name must match
    // there.
    foundation::performAfterDelay(
        this, "buildTimedOut", nullptr, [this] { buildTimedOut(); }, timeout);
}

void ADNObjectPrivate::setupBuildAdWebView() {
    // Clears the page, observers and time-out of an earlier build, leaving one building page at a
    // time.
    resetBuildAdWebView();
    buildAdWebViewDelegate_ = ADNWebViewDelegate::create();
    buildAdWebView_ = ui::WebView::create(graphics::Rect {{0, 0}, {1, 1}});
    buildAdWebView_->setHidden(true);
    buildAdWebView_->setDelegate(buildAdWebViewDelegate_.get());
    auto& center = ADNNotificationCenter::defaultCenter();
    // Controllers listen on one shared centre. Filtering by this view keeps the answer of another
    // controller's page from being taken for this one's.
    void const* sender = buildAdWebView_.get();
    base::WeakRef<ADNObjectPrivate> weak(this);
    buildObservations_.push_back(center.observe(
        "loadAdURL",
        [weak](auto const& notification) {
            if (auto self = weak.strong())
                self->loadAdURL(notification);
        },
        sender));
    buildObservations_.push_back(center.observe(
        "invalidRequest",
        [weak](auto const& notification) {
            if (auto self = weak.strong())
                self->scriptRefused(notification, "<Adnoria> Invalid Request: %@");
        },
        sender));
    buildObservations_.push_back(center.observe(
        "unableToServe",
        [weak](auto const& notification) {
            if (auto self = weak.strong())
                self->scriptRefused(notification, "<Adnoria> Unable to serve: %@");
        },
        sender));
}

void ADNObjectPrivate::resetBuildAdWebView() {
    // Can be called with nothing set up. The time-out and observers go first and the delegate
    // before stopLoading, so stopping the page causes no further callbacks here.
    foundation::cancelPreviousPerformRequests(this, "buildTimedOut", nullptr);
    buildObservations_.clear();
    if (buildAdWebView_) {
        buildAdWebView_->setDelegate(nullptr);
        buildAdWebView_->stopLoading();
    }
    buildAdWebView_ = nullptr;
    buildAdWebViewDelegate_ = nullptr;
}

void ADNObjectPrivate::buildTimedOut() {
    base::Ref<ADNObjectPrivate> keep(this);
    // No page means that an answer came first, even one that arrived before the time-out was
    // scheduled.
    if (!buildAdWebView_)
        return;
    resetBuildAdWebView();
    // The state leaves the building step before the report, so the delegate can start a new load
    // from inside its callback.
    changeState(Failed);
    report(ADNRequestError::Timeout, request_.get());
}

void ADNObjectPrivate::loadAdURL(foundation::Notification const& notification) {
    base::Ref<ADNObjectPrivate> keep(this);
    // The page has done its work once it answers; with its observers gone, a second message from
    // it has no effect.
    resetBuildAdWebView();
    changeState(FetchingAd);
    // A message without a dictionary gives an empty URL and type rather than stopping here.
    auto const* info = notification.userInfo().dictionary();
    auto url = info ? info->objectForKey("url").stringValue() : std::string();
    auto type = info ? info->objectForKey("type").stringValue() : std::string();
    int requestType = ADNRequestPrivate::requestTypeFromString(type);
    ADNSignals::adLoadEntry(requestType, ADNRequest::sdkVersion());
    if (request_) {
        auto signals = request_->spamSignals();
        // Signals go on the URL the script built, not into the script's parameters: "/ad?x=1" with
        // a signal k of v becomes "/ad?x=1&k=v".
        if (signals && !signals->empty())
            url = ADNNetworkUtilities::appendQueryParameters(*signals, url);
    }
    ADNStatistics::sharedStatistics().startTimingNamed("prl");
    loadHTMLFromURL(url);
}

void ADNObjectPrivate::scriptRefused(
    foundation::Notification const& notification, char const* logFormat) {
    base::Ref<ADNObjectPrivate> keep(this);
    resetBuildAdWebView();
    // The format has one "%@", filled with the whole user info. Both kinds of refusal differ only
    // in this text and reach the delegate as InvalidRequest.
    base::logLine(foundation::format(logFormat, notification.userInfo().description()));
    changeState(Failed);
    report(ADNRequestError::InvalidRequest, request_.get());
}

void ADNObjectPrivate::loadHTMLFromURL(std::string const& url) {
    // Setting the file also starts its download, and the reply comes back through the two download
    // callbacks.
    setAdHTML(ADNCachedFile::initWithDelegate(this, url));
}

// Replies

void ADNObjectPrivate::createOrReuseArray(
    std::vector<std::string>& urls, std::string const& header) {
    // Adds to the list without clearing it, so URLs from redirects and from the final reply pile
    // up. Doubled spaces give empty pieces, which are skipped: "a  b" adds "a" and "b".
    for (auto const& piece : foundation::componentsSeparatedBy(header, " ")) {
        auto url = foundation::trimmed(piece);
        if (!url.empty())
            urls.push_back(std::move(url));
    }
}

void ADNObjectPrivate::processHTTPHeaders(ADNCachedFile& file) {
    auto const& headers = file.httpHeaders();
    createOrReuseArray(pendingTrackingURLs_, headers.valueForKey("X-Anma-Tracking-Urls"));
    createOrReuseArray(pendingClickURLs_, headers.valueForKey("X-Anma-Click-Tracking-Urls"));
    // Unlike the URL lists, the orientation is replaced by each reply, also when the header is
    // absent.
    supportedOrientations_
        = ADNViewController::orientationFromString(headers.valueForKey("X-Anma-Orientation"));
    // The value goes into the user defaults, so it outlives this ad and sets the time-out of later
    // URL-building pages.
    auto timeout = headers.valueForKey("X-Anma-Interstitial-Timeout");
    if (!timeout.empty())
        foundation::UserDefaults::standardUserDefaults().setFloat(
            float(base::Value::doubleFromString(timeout)), ApplicationTimeoutKey);
}

void ADNObjectPrivate::showAd() {
    auto baseURL = adHTML_->httpDestinationURL();
    // A reply of nothing but white space counts as empty and ends as NoFill.
    auto html = foundation::trimmed(adHTML_->content().value_or(std::string()));
    // Scheduled before the content is judged, so a slot that got no ad also tries again later.
    addReloadInformationFromHeaders();
    if (!html.empty()) {
        changeState(AdLoading);
        base::Ref<ui::WebView> view = webView_;
        view->loadHTMLString(html, baseURL);
        return;
    }
    changeState(Failed);
    report(ADNRequestError::NoFill, request_.get());
}

void ADNObjectPrivate::failedAdRequestWithError(ADNCachedFile& file) {
    changeState(Failed);
    // The status picks the error: 400 gives InvalidRequest, 404 or 503 gives ServerError, and
    // anything below 400 stays NetworkError.
    int status = file.httpStatusCode();
    int code = ADNRequestError::NetworkError;
    if (status == 400) {
        base::logLine("<Adnoria> Server rejected ad parameters.  Typically this is because the "
                      "ad unit ID is incorrect.");
        code = ADNRequestError::InvalidRequest;
    } else if (status >= 400) {
        code = ADNRequestError::ServerError;
    }
    report(code, request_.get());
    // A failed reply may carry a refresh rate too; without one the last interval is used again.
    addReloadInformationFromHeaders();
}

void ADNObjectPrivate::cachedFileDownloadDidEnd(ADNCachedFile& file) {
    base::Ref<ADNObjectPrivate> keep(this);
    // Script and ad share this callback and are told apart by identity. ensureSupportFiles also
    // calls it for a script that needs no download.
    if (&file == buildAdJS_.get()) {
        buildAdUrl();
        return;
    }
    processHTTPHeaders(file);
    showAd();
}

void ADNObjectPrivate::cachedFileDownloadDidFail(
    ADNCachedFile& file, std::optional<foundation::URLError>) {
    base::Ref<ADNObjectPrivate> keep(this);
    // A failed script may still be replaced by its old copy; a failed ad ends the load.
    if (&file == buildAdJS_.get()) {
        failedToDownloadJavaScriptWithError();
        return;
    }
    failedAdRequestWithError(file);
}

std::optional<foundation::URLError> ADNObjectPrivate::cachedFileShouldRedirectToURL(
    ADNCachedFile& file, std::string const&) {
    // Replies along a redirect chain can carry tracking headers of their own, so they are gathered
    // here before the final reply. The script's redirects are left out of the ad's lists.
    if (&file != buildAdJS_.get())
        processHTTPHeaders(file);
    return std::nullopt;
}

// The reload timer

void ADNObjectPrivate::addReloadInformationFromHeaders() {
    // A rate of "30" reloads after 30 seconds, "0" sets no timer, and a missing header repeats the
    // last interval that was used.
    auto rate = adHTML_ ? adHTML_->httpHeaders().valueForKey("X-Anma-Refresh-Rate") : std::string();
    if (!rate.empty())
        scheduleReloadTimer(base::Value::doubleFromString(rate));
    else
        scheduleReloadTimer(reloadSeconds_);
}

void ADNObjectPrivate::scheduleReloadTimer(double seconds) {
    // The old timer goes first, so at most one is running and a zero interval also ends the
    // current one.
    resetReloadTimer();
    if (seconds == 0)
        return;
    // Stops negative values and NaN. Neither these nor zero reach reloadSeconds_, which keeps the
    // last interval that started a timer.
    if (!(seconds > 0))
        return;
    // The controller owns the timer, so the closure holds it weakly to avoid a cycle. The timer
    // fires once; the next load schedules another.
    base::WeakRef<ADNObjectPrivate> weak(this);
    reloadTimer_ = foundation::Timer::scheduledTimer(
        seconds,
        [weak](foundation::Timer&) {
            if (auto self = weak.strong())
                self->reloadCurrentRequest();
        },
        false);
    reloadSeconds_ = seconds;
}

void ADNObjectPrivate::resetReloadTimer() {
    if (reloadTimer_)
        reloadTimer_->invalidate();
    reloadTimer_ = nullptr;
}

// Pings

void ADNObjectPrivate::trackURLs(std::vector<std::string> const& urls) {
    for (auto const& url : urls) {
        // Each URL gets its own tracker, kept in trackers_ before it starts so that it lives until
        // its result arrives.
        auto tracker = ADNClickTracker::create();
        tracker->setDelegate(this);
        trackers_.push_back(tracker);
        tracker->trackURL(url);
    }
}

void ADNObjectPrivate::trackerDidRedirect(ADNClickTracker&, std::string const&) {
    // The calling tracker is still running, and erasing it now could destroy it inside its own
    // method. The delay of 0 puts the clean-up after this call.
    foundation::performAfterDelay(
        this, "cleanupTrackers", nullptr, [this] { cleanupTrackers(); }, 0);
}

void ADNObjectPrivate::trackerDidFailWithError(
    ADNClickTracker&, std::optional<foundation::URLError> const&) {
    // Failure ends a ping just as a redirect does, and the clean-up is put off for the same
    // reason.
    foundation::performAfterDelay(
        this, "cleanupTrackers", nullptr, [this] { cleanupTrackers(); }, 0);
}

void ADNObjectPrivate::cleanupTrackers() {
    // Removes only those that are done, so one result does not cut off pings still under way.
    std::erase_if(trackers_, [](auto const& tracker) { return tracker->hasTracked(); });
}

}
