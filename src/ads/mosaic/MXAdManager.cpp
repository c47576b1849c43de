/*
 * Fetches the ads of one banner view and shows them, one load at a time, guarded by isLoading_.
 * loadAdWithURL sends the request; the reply's headers decide whether the body is an HTML
 * creative, an adapter gets the ad or the banner stays empty. Success puts a view into the banner
 * and schedules the next refresh; failure leads to the reply's fail URL, a new request or a retry
 * timer. An ad action, such as the open browser, holds the refresh timer until it ends. Delegate
 * calls can release the manager, so methods that go on after them hold a reference to it.
 */
#include <ads/mosaic/MXAdManager.hpp>

#include <ads/mosaic/MXAdView.hpp>
#include <ads/mosaic/MXAdapterMap.hpp>
#include <ads/mosaic/MXConfiguration.hpp>
#include <ads/mosaic/MXDeviceHelpers.hpp>
#include <ads/mosaic/MXLogging.hpp>
#include <ads/mosaic/MXStore.hpp>
#include <foundation/Clock.hpp>
#include <foundation/DateFormatter.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLError.hpp>
#include <foundation/URLResponse.hpp>
#include <toolkit/json/LJSONDeserializer.hpp>
#include <ui/Application.hpp>
#include <ui/Orientation.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace ads::mosaic {

namespace {

// The platform's reading of header texts: a boolean is true when its first non-blank
// character is Y, y, T, t or a digit 1 to 9; numbers are their leading number, else 0.
bool boolValue(std::string const& text) {
    auto at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return false;
    char const c = text[at];
    // A sign counts only when a plus comes right before a digit 1 to 9: "+1" is true, "-1" and
    // "+0" are false. Only the first digit is read, so "01" is false too.
    if (c == '+' || c == '-')
        return at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' && c == '+';
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double doubleValue(std::string const& text) {
    return std::strtod(text.c_str(), nullptr);
}

int intValue(std::string const& text) {
    long const value = std::strtol(text.c_str(), nullptr, 10);
    // A number beyond the range of int is held at its limit instead of wrapping: "99999999999"
    // gives 2147483647. Text with no leading number gives 0.
    return int(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::string timeZoneText() {
    static std::mutex mutex;
    static foundation::DateFormatter const formatter("Z");
    // The formatter is shared by all callers, so they take turns.
    std::lock_guard lock(mutex);
    return formatter.stringFromDate(base::Date {foundation::Clock::current().wallTime()});
}

}

MXAdResponseHeaders MXAdResponseHeaders::parse(foundation::HTTPHeaderFields const& headers) {
    MXAdResponseHeaders reply;
    reply.clickURL = headers.valueForKey("X-Clickthrough");
    reply.interceptURL = headers.valueForKey("X-Launchpage");
    reply.failURL = headers.valueForKey("X-Failurl");
    reply.impTrackerURL = headers.valueForKey("X-Imptracker");
    // The optional fields are set only when their header is there, so the caller can tell a
    // missing value from a false or zero one.
    if (auto const* value = headers.find("X-Interceptlinks"))
        reply.interceptLinks = boolValue(*value);
    if (auto const* value = headers.find("X-Scrollable"))
        reply.scrollable = boolValue(*value);
    auto const* width = headers.find("X-Width");
    auto const* height = headers.find("X-Height");
    if (width && height) {
        // A size no frame can have (infinite, not a number, below zero) is no size.
        float const w = float(doubleValue(*width));
        float const h = float(doubleValue(*height));
        if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0)
            reply.creativeSize = graphics::makeSize(w, h);
    }
    if (auto const* value = headers.find("X-Refreshtime")) {
        double interval = doubleValue(*value);
        // Written as a negated test because a comparison with not-a-number is false: such a value
        // gets the minimum, like one that is too small.
        if (!(interval >= MXAdManager::minimumRefreshInterval))
            interval = MXAdManager::minimumRefreshInterval;
        reply.refreshInterval = interval;
    }
    if (auto const* value = headers.find("X-Animation"))
        reply.animationType = intValue(*value);
    reply.networkType = headers.valueForKey("X-Networktype");
    if (auto const* value = headers.find("X-Adtype"))
        reply.adType = *value;
    return reply;
}

base::Ref<MXAdManager> MXAdManager::initWithAdView(MXAdView& view) {
    return base::make<MXAdManager>(view);
}

MXAdManager::MXAdManager(MXAdView& view)
    : adView_(&view)
    , adUnitId_(view.adUnitId())
    , timerTarget_(MXTimerTarget::initWithNotificationName(autorefreshNotification))
    , ignoresAutorefresh_(view.ignoresAutorefresh())
    , store_(&MXStore::sharedStore()) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Only notifications posted by this manager's own timerTarget_ count; those of another
    // banner's manager carry the same name.
    observations_.push_back(center.observe(
        autorefreshNotification, [this](auto const&) { forceRefreshAd(); }, timerTarget_.get()));
    observations_.push_back(center.observe(ui::Application::DidEnterBackgroundNotification,
        [this](auto const&) { applicationDidEnterBackground(); }));
    observations_.push_back(center.observe(ui::Application::WillEnterForegroundNotification,
        [this](auto const&) { applicationWillEnterForeground(); }));
}

MXAdManager::~MXAdManager() {
    // The observers hold a bare this, so they go first. The browser, web views, adapters and
    // connection, which could still report back, then lose their link to the manager before its
    // members are destroyed.
    observations_.clear();
    cancelCreativeTimeout();
    if (auto browser = browser_.strong())
        browser->setDelegate(nullptr);
    destroyWebviewPool();
    if (previousAdapter_)
        previousAdapter_->unregisterDelegate();
    if (currentAdapter_)
        currentAdapter_->unregisterDelegate();
    cancelConnection();
    if (autorefreshTimer_)
        autorefreshTimer_->invalidate();
}

void MXAdManager::cancelConnection() {
    if (conn_) {
        // conn_ doubles as the mark of the present request: with it null, late responses and data
        // fail their check against it.
        conn_->cancel();
        conn_ = nullptr;
    }
}

std::optional<std::string> MXAdManager::serverRequestURL() const {
    auto const& host = MXConfiguration::current().adServerHost;
    if (host.empty())
        return std::nullopt;
    // A missing keyword text is written as the platform writes a missing string.
    std::optional<std::string> const q
        = keywords_ ? std::optional(URLEncodedString(*keywords_)) : std::nullopt;
    std::string url = foundation::format("http://%@/m/ad?v=6&udid=%@&q=%@&id=%@", host,
        MXHashedDeviceIdentifier(), q, URLEncodedString(adUnitId_));
    auto const orientation = ui::Application::sharedApplication().statusBarOrientation();
    bool const portrait = orientation == ui::InterfaceOrientation::Portrait
        || orientation == ui::InterfaceOrientation::PortraitUpsideDown;
    // With a portrait status bar and a scale of 2 the URL goes on with "&o=p&sc=2.0&z=" and the
    // time zone. The location pair follows only when the view has one.
    url += foundation::format("&o=%@", portrait ? "p" : "l");
    url += foundation::format("&sc=%.1f", double(MXMainScreenScale()));
    url += "&z=" + timeZoneText();
    if (adView_ && adView_->locationDescriptionPair()) {
        auto const& pair = *adView_->locationDescriptionPair();
        url += foundation::format("&ll=%@,%@", pair[0], pair[1]);
    }
    return url;
}

void MXAdManager::loadAdWithURL(std::optional<std::string> url) {
    // One load at a time: a caller that wants to start another on purpose has to clear isLoading_
    // first, else the call ends here.
    if (isLoading_) {
        MXLogWarnMessage(
            "Ad view (%p) already loading an ad. Wait for previous load to finish.", adView_);
        return;
    }
    // None and an empty text both mean a fresh request to the ad server.
    if (!url || url->empty())
        url = serverRequestURL();
    if (!url) {
        MXLogErrorMessage("Ad view (%p) has no ad server to ask for an ad.", adView_);
        isLoading_ = true;
        failAndRetry();
        return;
    }
    url_ = *url;
    // A creative still to report has no more say over whether this manager loads.
    cancelCreativeTimeout();
    MXLogDebugMessage("Ad view (%p) loading ad with Mosaic server URL: %@", adView_, url_);

    foundation::URLRequest request(url_);
    request.setTimeoutInterval(10);
    request.setValue(MXBrowserUserAgent(), "User-Agent");
    // A connection still running would feed its reply into this one's buffer.
    cancelConnection();
    data_.clear();
    conn_ = foundation::URLConnection::create(request, this);
    isLoading_ = true;
    MXLogInfoMessage("Ad manager (%p) fired initial ad request.", this);
}

void MXAdManager::refreshAd() {
    cancelPendingAutorefreshTimer();
    loadAdWithURL(std::nullopt);
}

// Unlike refreshAd, which gives way to a load in progress, this one drops it: isLoading_ has to be
// false, or loadAdWithURL would refuse.
void MXAdManager::forceRefreshAd() {
    cancelConnection();
    isLoading_ = false;
    cancelPendingAutorefreshTimer();
    loadAdWithURL(std::nullopt);
}

base::Ref<MXTimer> MXAdManager::makeRefreshTimer(double interval) {
    // The closure holds the target and not the manager, so a timer cannot keep the manager alive.
    // Its tick travels as a notification from the target to the observer set up in the
    // constructor, which calls forceRefreshAd. The timer does not run until it is scheduled.
    base::Ref<MXTimerTarget> target = timerTarget_;
    return MXTimer::timerWithTimeInterval(
        interval, [target] { target->postNotification(); }, {}, false);
}

void MXAdManager::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    if (&connection != conn_.get())
        return;
    // A 404 fails here, while a 200 goes on to the headers. The error carries the status code and
    // names the ad server's host as its domain.
    if (response.statusCode() > 399) {
        cancelConnection();
        auto const message
            = foundation::format("Server returned status code %d", response.statusCode());
        didFailWithError(connection,
            foundation::URLError::withDomain(
                MXConfiguration::current().adServerHost, response.statusCode(), message));
        return;
    }
    MXLogInfoMessage("Ad view (%p) received valid response from Mosaic server.", adView_);
    data_.clear();
    auto const& headers = response.allHeaderFields();
    // Kept alive through the delegate calls, which may let go of the banner.
    base::Ref<MXAdManager> self(this);
    if (!adView_)
        return;

    auto const reply = MXAdResponseHeaders::parse(headers);
    clickURL_ = reply.clickURL;
    interceptURL_ = reply.interceptURL;
    failURL_ = reply.failURL;
    impTrackerURL_ = reply.impTrackerURL;
    if (reply.interceptLinks)
        shouldInterceptLinks_ = *reply.interceptLinks;
    if (reply.scrollable)
        adView_->setScrollable(*reply.scrollable);
    // Without a usable size the banner goes back to its original one, so the size of the last ad
    // does not linger.
    adView_->setCreativeSize(reply.creativeSize.value_or(adView_->originalSize()));
    if (reply.refreshInterval) {
        if (autorefreshTimer_)
            autorefreshTimer_->invalidate();
        // Only made, not started: it is scheduled once this load has ended. A reply that names no
        // interval leaves the timer of an earlier one in place.
        autorefreshTimer_ = makeRefreshTimer(*reply.refreshInterval);
    }
    if (reply.animationType)
        adView_->setAnimationType(*reply.animationType);
    if (!reply.networkType.empty())
        MXLogInfoMessage("Fetching Ad Network Type: %@", reply.networkType);

    // The delegate hears the headers once this reply's fail URL is known, so that a
    // failure it reports goes to that URL. When it starts another request (or lets go of
    // the banner), this reply is done.
    if (adView_->delegate())
        adView_->delegate()->adViewDidReceiveResponseParams(*adView_, headers);
    if (!adView_ || conn_.get() != &connection)
        return;

    auto const& adType = reply.adType;
    // For HTML the connection goes on: its body is gathered in data_, and isLoading_ stays true
    // until the creative reports. The other kinds need no body, so they cancel the connection.
    if (!adType || *adType == "html") {
        replaceCurrentAdapterWithAdapter(nullptr);
        return;
    }
    if (*adType == "clear") {
        replaceCurrentAdapterWithAdapter(nullptr);
        MXLogInfoMessage("*** CLEAR ***");
        cancelConnection();
        isLoading_ = false;
        adView_->backFillWithNothing();
        scheduleAutorefreshTimerIfEnabled();
        return;
    }
    if (auto factory = MXAdapterMap::sharedAdapterMap().classForAdapterType(*adType)) {
        auto adapter = factory(this);
        // The adapter is installed before it is asked for an ad, so that a result it reports
        // during the call meets the right current adapter. isLoading_ stays true until it reports.
        replaceCurrentAdapterWithAdapter(adapter);
        cancelConnection();
        if (adapter)
            adapter->getAdWithParams(headers);
        return;
    }
    replaceCurrentAdapterWithAdapter(nullptr);
    cancelConnection();
    // Has to be false here, or loadAdWithURL at the end would ignore the fail URL.
    isLoading_ = false;
    if (failURL_.empty()) {
        // Asking again at once would loop as fast as a server can repeat the answer.
        MXLogErrorMessage(
            "Ad view (%p) received an unknown ad type \"%@\" and no fail URL.", adView_, *adType);
        isLoading_ = true;
        failAndRetry();
        return;
    }
    loadAdWithURL(failURL_);
}

void MXAdManager::didReceiveData(foundation::URLConnection& connection, base::Bytes const& data) {
    if (&connection == conn_.get())
        data_.insert(data_.end(), data.begin(), data.end());
}

void MXAdManager::connectionDidFinishLoading(foundation::URLConnection& connection) {
    if (&connection != conn_.get() || !adView_)
        return;
    // The request is over, but isLoading_ stays true: the banner counts as loading until the
    // creative sends finishLoad or failLoad, or the timeout strikes.
    conn_ = nullptr;
    auto const size = adView_->creativeSize();
    auto webView = adWebViewWithFrame(graphics::makeRect(0, 0, size.width, size.height));
    webView->setDelegate(this);
    // The pool owns the web view while it is not yet in the banner; loadingWebView_ is only a bare
    // pointer to it.
    webviewPool_.push_back(webView);
    // The test spares building a string of the whole body when it would not be logged.
    if (MXLogThreshold() <= MXLogLevelTrace)
        MXLogTraceMessage("Ad view (%p) loaded HTML content: %@", adView_,
            std::string(data_.begin(), data_.end()));
    webView->loadData(data_, "text/html", "utf-8", url_);

    // The creative reports when it has loaded; one that never does must not keep the
    // banner loading for good.
    cancelCreativeTimeout();
    loadingWebView_ = webView.get();
    creativeTimeout_ = foundation::Timer::scheduledTimer(
        creativeLoadTimeout, [this](foundation::Timer&) { creativeTimedOut(); }, false);
}

void MXAdManager::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const& error) {
    // A failure of a replaced connection is ignored. With conn_ null the call still counts, as
    // didReceiveResponse cancels the connection before it reports a bad status.
    if (conn_ && &connection != conn_.get())
        return;
    conn_ = nullptr;
    MXLogErrorMessage("Ad view (%p) failed to get a valid response from Mosaic server. Error: %@",
        this, error.localizedDescription);
    failAndRetry();
}

void MXAdManager::failAndRetry() {
    isLoading_ = false;
    base::Ref<MXAdManager> self(this);
    if (adView_)
        adView_->backFillWithNothing();
    // A timer made from the server's refresh interval is kept while it is valid; otherwise one
    // with retryInterval takes its place, so the banner asks again even after a request that got
    // no reply.
    if (!(autorefreshTimer_ && autorefreshTimer_->isValid()))
        autorefreshTimer_ = makeRefreshTimer(retryInterval);
    // The retry is owed even while refreshes are ignored; it only waits for an ad action.
    scheduleAutorefreshTimer();
}

void MXAdManager::replaceCurrentAdapterWithAdapter(base::Ref<MXBaseAdapter> adapter) {
    // The adapter being replaced stays registered as previousAdapter_ for one more round. With A
    // current, putting in B makes A the previous one; putting in C then unregisters A and makes B
    // the previous one. An HTML or clear reply puts in null, which moves the chain on too.
    if (previousAdapter_)
        previousAdapter_->unregisterDelegate();
    previousAdapter_ = std::move(currentAdapter_);
    currentAdapter_ = std::move(adapter);
}

void MXAdManager::scheduleAutorefreshTimerIfEnabled() {
    if (!ignoresAutorefresh_)
        scheduleAutorefreshTimer();
}

void MXAdManager::scheduleAutorefreshTimer() {
    // A tick during an ad action would replace the ad the user is busy with, so the wish is only
    // noted; resumeRefreshAfterAdAction carries it out.
    if (adActionInProgress_) {
        MXLogDebugMessage("Ad action in progress: MXTimer will be scheduled after action ends.");
        autorefreshTimerNeedsScheduling_ = true;
        return;
    }
    if (autorefreshTimer_ && autorefreshTimer_->isScheduled())
        MXLogDebugMessage("Tried to schedule the autorefresh timer, but it was already scheduled.");
    else if (!autorefreshTimer_)
        MXLogDebugMessage("Tried to schedule the autorefresh timer, but it was nil.");
    else
        autorefreshTimer_->scheduleNow();
}

void MXAdManager::cancelPendingAutorefreshTimer() {
    if (autorefreshTimer_)
        autorefreshTimer_->invalidate();
}

void MXAdManager::setIgnoresAutorefresh(bool ignores) {
    // While refreshes are ignored a failure still schedules its retry, because failAndRetry goes
    // past this flag.
    ignoresAutorefresh_ = ignores;
    if (ignores)
        cancelPendingAutorefreshTimer();
    else
        scheduleAutorefreshTimerIfEnabled();
}

void MXAdManager::resumeRefreshAfterAdAction() {
    // A schedule asked for during the action is carried out now; otherwise a timer that was paused
    // when the action began goes on.
    if (autorefreshTimerNeedsScheduling_) {
        if (autorefreshTimer_)
            autorefreshTimer_->scheduleNow();
        autorefreshTimerNeedsScheduling_ = false;
    } else if (autorefreshTimer_ && autorefreshTimer_->isScheduled()) {
        autorefreshTimer_->resume();
    }
}

void MXAdManager::applicationDidEnterBackground() {
    if (autorefreshTimer_)
        autorefreshTimer_->pause();
}

void MXAdManager::applicationWillEnterForeground() {
    // Unless refreshes are ignored, a new ad is asked for on return, so a schedule still owed from
    // before is dropped.
    autorefreshTimerNeedsScheduling_ = false;
    if (!ignoresAutorefresh_)
        forceRefreshAd();
}

void MXAdManager::rotateToOrientation(ui::InterfaceOrientation orientation) {
    // An adapter gets the news itself; a page shown without one has to be told by script, and
    // content that is no web view is left alone.
    if (currentAdapter_)
        currentAdapter_->rotateToOrientation(orientation);
    else if (auto* webView
        = adView_ ? dynamic_cast<ui::WebView*>(adView_->adContentView()) : nullptr)
        fireOrientationChangedEventInWebview(*webView);
}

void MXAdManager::ping(std::string const& url) {
    if (url.empty())
        return;
    // Nobody listens; the connection keeps itself alive until the reply ends.
    foundation::URLConnection::create(foundation::URLRequest(url), nullptr);
}

void MXAdManager::trackImpression() {
    MXLogDebugMessage("Ad view (%p) tracking impression %@", adView_, impTrackerURL_);
    ping(impTrackerURL_);
}

void MXAdManager::trackClick() {
    MXLogDebugMessage("Ad view (%p) tracking click %@", adView_, clickURL_);
    ping(clickURL_);
}

void MXAdManager::setAdContentView(base::Ref<ui::View> view) {
    if (adView_)
        adView_->setAdContentView(std::move(view));
}

void MXAdManager::customEventDidLoadAd() {
    // Leaves the banner's content and the refresh timer as they are: it ends the load and counts
    // the impression.
    isLoading_ = false;
    trackImpression();
}

void MXAdManager::customEventDidFailToLoadAd() {
    // Cleared first, since loadFailURL may start a load at once and loadAdWithURL refuses while
    // one runs.
    isLoading_ = false;
    loadFailURL();
}

void MXAdManager::loadFailURL() {
    if (!failURL_.empty()) {
        loadAdWithURL(failURL_);
        return;
    }
    // Without a fail URL, asking again at once would loop as fast as the server can
    // name an ad that fails; the next request waits for the retry timer instead.
    MXLogErrorMessage("Ad view (%p) has no fail URL to try after a failed ad.", adView_);
    failAndRetry();
}

graphics::Size MXAdManager::maximumAdSize() {
    return adView_ ? adView_->adContentViewSize() : graphics::Size {};
}

ui::ViewController* MXAdManager::viewControllerForPresentingModalView() {
    return adView_ && adView_->delegate()
        ? adView_->delegate()->viewControllerForPresentingModalView()
        : nullptr;
}

int MXAdManager::allowedNativeAdsOrientation() {
    return adView_ ? adView_->allowedNativeAdsOrientation() : 0;
}

void MXAdManager::adapterDidFinishLoadingAd(
    MXBaseAdapter*, base::Ref<ui::View> view, bool shouldTrackImpression) {
    base::Ref<MXAdManager> self(this);
    isLoading_ = false;
    setAdContentView(std::move(view));
    if (shouldTrackImpression)
        trackImpression();
    scheduleAutorefreshTimerIfEnabled();
    if (adView_ && adView_->delegate())
        adView_->delegate()->adViewDidLoadAd(*adView_);
}

void MXAdManager::adapterDidFailToLoadAdWithError(
    MXBaseAdapter* adapter, std::string const& error) {
    // A late report from the ad before is no news about this one.
    if (adapter && adapter == previousAdapter_.get())
        return;
    isLoading_ = false;
    MXLogErrorMessage("Adapter (%p) failed to load ad. Error: %@", adapter, error);
    if (currentAdapter_) {
        // Unregistered before it is released, so that an adapter something else keeps alive cannot
        // report again.
        currentAdapter_->unregisterDelegate();
        currentAdapter_ = nullptr;
    }
    // During an ad action no new ad is fetched: the schedule becomes a note for the end of the
    // action, unless refreshes are ignored. Otherwise the fail URL is tried at once.
    if (adActionInProgress_)
        scheduleAutorefreshTimerIfEnabled();
    else
        loadFailURL();
}

void MXAdManager::userActionWillBeginForAdapter(MXBaseAdapter*) {
    adActionInProgress_ = true;
    trackClick();
    if (autorefreshTimer_ && autorefreshTimer_->isScheduled())
        autorefreshTimer_->pause();
    if (adView_ && adView_->delegate())
        adView_->delegate()->willPresentModalViewForAd(*adView_);
}

void MXAdManager::userActionDidEndForAdapter(MXBaseAdapter*) {
    adActionInProgress_ = false;
    resumeRefreshAfterAdAction();
    if (adView_ && adView_->delegate())
        adView_->delegate()->didDismissModalViewForAd(*adView_);
}

base::Ref<ui::WebView> MXAdManager::adWebViewWithFrame(graphics::Rect frame) {
    auto webView = ui::WebView::create(frame);
    // The clear background and the view not being opaque let what lies behind show through where
    // the page paints nothing.
    webView->setBackgroundColor(ui::Color::clearColor());
    webView->setOpaque(false);
    return webView;
}

void MXAdManager::removeWebviewFromPool(ui::WebView* webView) {
    std::erase_if(webviewPool_, [&](auto const& pooled) { return pooled.get() == webView; });
}

void MXAdManager::destroyWebviewPool() {
    // The pool is emptied before its views are stopped, and each view loses its delegate first, so
    // stopping one cannot bring a callback to the manager.
    auto pool = std::move(webviewPool_);
    for (auto const& webView : pool) {
        webView->setDelegate(nullptr);
        webView->stopLoading();
    }
}

// --- HTML creatives ---

namespace {

struct CommandParts {
    std::string scheme;
    std::string host;
    std::string query;
};

// The scheme (lower case), host and query of url, as far as it has them.
CommandParts commandParts(std::string_view url) {
    CommandParts parts;
    auto const colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return parts;
    for (std::size_t i = 0; i < colon; ++i) {
        auto const c = static_cast<unsigned char>(url[i]);
        if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))))
            return parts;
        parts.scheme += char(std::tolower(c));
    }
    auto rest = url.substr(colon + 1);
    // The fragment is cut before the query is sought, so a "?" behind "#" is not taken for one.
    // From an authority of "name@inapp:80" the user name and the port are dropped, which leaves
    // "inapp". The host keeps its case, and runCommand compares it as it is.
    rest = rest.substr(0, rest.find('#'));
    if (auto const question = rest.find('?'); question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        auto authority = rest.substr(2);
        authority = authority.substr(0, authority.find('/'));
        if (auto const at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        parts.host = authority.substr(0, authority.find(':'));
    }
    return parts;
}

std::string unescaped(std::string_view text) {
    // Text the decoder gives no result for is kept as it stands.
    return foundation::replacingPercentEscapes(text).value_or(std::string(text));
}

}

std::map<std::string, std::string> MXAdManager::dictionaryFromQueryString(
    std::string const& query) {
    std::map<std::string, std::string> result;
    std::string_view rest(query);
    while (true) {
        auto const amp = rest.find('&');
        auto const piece = rest.substr(0, amp);
        // The text is split before it is decoded, so an escaped "&" or "=" stays inside its value.
        // "a=1&&a=2&b&c=x=y" gives a its last value 2, b its own name as value, and c "x=y"; the
        // empty piece is skipped.
        if (!piece.empty()) {
            auto const equals = piece.find('=');
            if (equals == std::string_view::npos) {
                auto const text = unescaped(piece);
                result.insert_or_assign(text, text);
            } else {
                result.insert_or_assign(
                    unescaped(piece.substr(0, equals)), unescaped(piece.substr(equals + 1)));
            }
        }
        if (amp == std::string_view::npos)
            break;
        rest = rest.substr(amp + 1);
    }
    return result;
}

bool MXAdManager::shouldStartLoadWithRequest(ui::WebView& webView,
    foundation::URLRequest const& request, ui::WebViewNavigationType navigationType) {
    auto const& url = request.URL();
    auto const parts = commandParts(url);
    // Commands of the creative are taken out first, whatever caused the navigation, and are not
    // loaded, not even unknown ones.
    if (parts.scheme == commandScheme) {
        runCommand(webView, parts.host, parts.query);
        return false;
    }
    switch (navigationType) {
    case ui::WebViewNavigationType::Other:
        // The page's own loads pass, except one that begins with interceptURL_, which counts as a
        // click. The test for empty matters, as every text begins with the empty one.
        if (shouldInterceptLinks_ && !interceptURL_.empty() && url.starts_with(interceptURL_)) {
            adLinkClicked(url);
            return false;
        }
        return true;
    case ui::WebViewNavigationType::LinkClicked:
        if (shouldInterceptLinks_) {
            adLinkClicked(url);
            return false;
        }
        return true;
    default:
        return true;
    }
}

void MXAdManager::runCommand(
    ui::WebView& webView, std::string const& command, std::string const& query) {
    // A command may let go of the banner, and of the web view that sent it.
    base::Ref<MXAdManager> self(this);
    base::Ref<ui::WebView> keep(&webView);
    if (command == "close") {
        if (adView_)
            adView_->didCloseAd();
    } else if (command == "finishLoad") {
        creativeDidFinishLoad(webView);
    } else if (command == "failLoad") {
        creativeDidFailLoad(webView);
    } else if (command == "inapp") {
        trackClick();
        auto const arguments = dictionaryFromQueryString(query);
        auto const id = arguments.find("id");
        auto const num = arguments.find("num");
        // A missing id goes on as an empty text and a missing num as 0.
        MXStore::sharedStore().initiatePurchaseForProductIdentifier(
            id == arguments.end() ? std::string() : id->second,
            num == arguments.end() ? 0 : intValue(num->second));
    } else if (command == "custom") {
        trackClick();
        auto const arguments = dictionaryFromQueryString(query);
        auto const fnc = arguments.find("fnc");
        auto const data = arguments.find("data");
        customLinkClickedForSelectorString(
            fnc == arguments.end() ? std::nullopt : std::optional(fnc->second),
            data == arguments.end() ? std::nullopt : std::optional(data->second));
    }
}

void MXAdManager::creativeDidFinishLoad(ui::WebView& webView) {
    isLoading_ = false;
    // An older creative may report while a newer one loads; the timeout belongs to the newer one
    // then and keeps running.
    if (&webView == loadingWebView_)
        cancelCreativeTimeout();
    setAdContentView(base::Ref<ui::View>(&webView));
    scheduleAutorefreshTimerIfEnabled();
    if (adView_ && adView_->delegate())
        adView_->delegate()->adViewDidLoadAd(*adView_);
}

void MXAdManager::creativeDidFailLoad(ui::WebView& webView) {
    isLoading_ = false;
    if (&webView == loadingWebView_)
        cancelCreativeTimeout();
    webView.setDelegate(nullptr);
    webView.stopLoading();
    // Leaving the pool may release the web view, so this comes after its last use here.
    removeWebviewFromPool(&webView);
    loadAdWithURL(failURL_.empty() ? std::nullopt : std::optional(failURL_));
}

void MXAdManager::creativeTimedOut() {
    auto* webView = loadingWebView_;
    loadingWebView_ = nullptr;
    creativeTimeout_ = nullptr;
    // The bare pointer is looked up in the pool before it is used: a web view that has left the
    // pool may be gone.
    bool const pooled = std::any_of(webviewPool_.begin(), webviewPool_.end(),
        [&](auto const& pooledView) { return pooledView.get() == webView; });
    if (!webView || !pooled)
        return;
    MXLogErrorMessage("Ad view (%p) creative reported no load within %.0f seconds.", adView_,
        creativeLoadTimeout);
    base::Ref<MXAdManager> self(this);
    creativeDidFailLoad(*webView);
}

void MXAdManager::cancelCreativeTimeout() {
    loadingWebView_ = nullptr;
    if (creativeTimeout_) {
        creativeTimeout_->invalidate();
        creativeTimeout_ = nullptr;
    }
}

void MXAdManager::adLinkClicked(std::string const& url) {
    auto* presenter = viewControllerForPresentingModalView();
    if (!presenter) {
        // With nothing to present from, an action would begin that nothing ends.
        MXLogErrorMessage("Ad view (%p) has no view controller to open %@ from.", adView_, url);
        return;
    }
    base::Ref<MXAdManager> self(this);
    // Set before the delegate hears of the action, so a refresh scheduled from there is put off
    // until the browser closes.
    adActionInProgress_ = true;
    // Without a click-through URL to count the click, the browser goes to the link itself.
    std::string const browserURL
        = clickURL_.empty() ? url : foundation::format("%@&r=%@", clickURL_, URLEncodedString(url));
    if (adView_ && adView_->delegate())
        adView_->delegate()->willPresentModalViewForAd(*adView_);
    if (autorefreshTimer_ && autorefreshTimer_->isScheduled())
        autorefreshTimer_->pause();
    auto browser = MXAdBrowserController::initWithURL(browserURL, this);
    browser_ = browser;
    // Asked again because the delegate was called in between and may have changed its view
    // controller, or the banner may have lost its delegate.
    presenter = viewControllerForPresentingModalView();
    if (presenter)
        presenter->presentModalViewController(browser, true);
}

void MXAdManager::dismissBrowserController(MXAdBrowserController& browser) {
    dismissBrowserController(browser, true);
}

void MXAdManager::dismissBrowserController(MXAdBrowserController& browser, bool animated) {
    base::Ref<MXAdManager> self(this);
    base::Ref<MXAdBrowserController> keep(&browser);
    adActionInProgress_ = false;
    // With its delegate gone the browser cannot ask to be dismissed again while it is on its way
    // out.
    browser.setDelegate(nullptr);
    if (auto* presenting = browser.presentingViewController())
        presenting->dismissModalViewController(animated);
    if (adView_ && adView_->delegate())
        adView_->delegate()->didDismissModalViewForAd(*adView_);
    resumeRefreshAfterAdAction();
}

void MXAdManager::customLinkClickedForSelectorString(
    std::optional<std::string> const& name, std::optional<std::string> const& data) {
    if (!name || name->empty())
        MXLogErrorMessage("Custom selector requested, but no custom selector string was provided.");
    auto* delegate = adView_ ? adView_->delegate() : nullptr;
    std::string const plain = name.value_or("(null)");
    std::string const withColon = plain + ":";
    if (delegate && name && !name->empty()) {
        auto const allowed = delegate->allowedCustomSelectors();
        auto const offers = [&](std::string const& selector) {
            return std::find(allowed.begin(), allowed.end(), selector) != allowed.end();
        };
        // The plain name wins over the one with a colon. For "buy", a delegate that offers "buy"
        // is called with an empty value; one that offers only "buy:" gets the data read as a JSON
        // dictionary. Data that is missing or is no dictionary arrives as an empty value. A name
        // that is not offered is only logged.
        if (offers(plain)) {
            delegate->performCustomSelector(plain, base::Value());
            return;
        }
        if (offers(withColon)) {
            base::Value dictionary;
            if (data) {
                auto deserializer = toolkit::json::LJSONDeserializer::deserializer();
                dictionary = deserializer->deserializeAsDictionary(
                    base::Bytes(data->begin(), data->end()));
                if (!dictionary.isDictionary())
                    dictionary = base::Value();
            }
            delegate->performCustomSelector(withColon, dictionary);
            return;
        }
    }
    MXLogErrorMessage(
        "Ad view delegate does not implement custom selectors %@ or %@.", plain, withColon);
}

void MXAdManager::fireOrientationChangedEventInWebview(ui::WebView& webView) {
    auto const angle
        = ui::orientationDegrees(ui::Application::sharedApplication().statusBarOrientation());
    // An orientation without an angle leaves the page as it is.
    if (!angle)
        return;
    // The getter for window.orientation is put in place before the event is sent, so that
    // listeners in the page read the new angle.
    webView.stringByEvaluatingJavaScriptFromString(foundation::format(
        "window.__defineGetter__('orientation',function(){return %d;});(function(){ var evt = "
        "document.createEvent('Events');evt.initEvent('orientationchange', true, true); "
        "window.dispatchEvent(evt);})();",
        *angle));
    // For a web view 320 wide the viewport's content becomes "width=320.000000;".
    webView.stringByEvaluatingJavaScriptFromString(
        foundation::format("document.querySelector('meta[name=viewport]').setAttribute('content', "
                           "'width=%f;', false);",
            double(webView.frame().size.width)));
}

}
