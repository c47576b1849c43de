/*
 * Requests an ad over HTTP, collects the reply, hands it by content type to one of two stacked
 * inner views and reports the outcome to the delegate. A refresh timer repeats that path, and a
 * cached video that is ready is played in place of a request. Taps and links come back from the
 * inner views and either open an overlay or leave the program; a tap that opens an overlay stops
 * the timer, which starts again as the overlay goes. Delegate calls may release this view, so
 * several methods hold a reference to it while they run.
 */
#include <ads/meridian/MERGenericAdView.hpp>

#include <ads/meridian/MERConfiguration.hpp>
#include <ads/meridian/MERHandshake.hpp>
#include <ads/meridian/MEROverlayLinks.hpp>
#include <ads/meridian/MERValues.hpp>
#include <ads/meridian/MERVideoCache.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/Locale.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/SystemInfo.hpp>
#include <foundation/UserDefaults.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/LayerAnimation.hpp>
#include <ui/Orientation.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ads::meridian {

namespace {

struct CheckedKey {
    char const* key;
    std::vector<char const*> values;
};

// The targeting keys whose values the server takes only from a list.
std::array<CheckedKey, 4> const& checkedKeys() {
    static std::array<CheckedKey, 4> const keys {{
        {"gender", {"male", "female", "unknown"}},
        {"marital", {"single", "married", "divorced", "swinger", "relationship", "engaged"}},
        {"ethnicity",
            {"hispanic", "africanamerican", "asian", "indian", "middleeastern", "nativeamerican",
                "pacificislander", "white", "other"}},
        {"orientation", {"straight", "bisexual", "notsure", "gay"}},
    }};
    return keys;
}

std::string escaped(std::string_view text) {
    return foundation::addingStrictPercentEscapes(text);
}

// Compares dotted version numbers part by part as numbers ("3.10" is above "3.2").
bool versionBelow(std::string_view version, std::string_view than) {
    // Reads the leading digits of the text, then cuts the text after the next dot. A part without
    // digits counts as 0, and anything between the digits and the dot is skipped: "3.2b.1" gives
    // 3, 2 and 1.
    auto next = [](std::string_view& text) {
        long value = 0;
        std::size_t i = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // The cap is applied at each digit, so a very long run of digits cannot overflow the
            // number.
            value = std::min(value * 10 + (text[i] - '0'), 1000000L);
            ++i;
        }
        auto dot = text.find('.', i);
        text = dot == std::string_view::npos ? std::string_view {} : text.substr(dot + 1);
        return value;
    };
    // Runs until both texts are used up, and the shorter one yields zeros meanwhile: "3" and "3.0"
    // are equal, and "3" is below "3.0.1".
    while (!version.empty() || !than.empty()) {
        long a = next(version);
        long b = next(than);
        if (a != b)
            return a < b;
    }
    return false;
}

// A plain positive integer, white space around it allowed.
bool isPositiveInteger(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    auto last = text.find_last_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, last - first + 1);
    // At most 18 digits pass, a length that still fits a signed 64-bit number. A sign, a decimal
    // point or inner white space also refuses the text.
    if (text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Zero is not positive, so "0" and "000" are refused while "007" passes.
    return text.find_first_not_of('0') != std::string_view::npos;
}

std::string dimension(float value) {
    // Rounds to a whole number without a decimal point: 320.0f becomes "320". Even the largest
    // finite float needs only 39 digits, so the buffer holds every value.
    char text[64];
    std::snprintf(text, sizeof text, "%1.0f", double(value));
    return text;
}

bool isOutsideScheme(std::string const& scheme) {
    return scheme == "sms" || scheme == "tel" || scheme == "merbrowser";
}

// "merbrowser://" links name the page to open outside; the prefix goes.
std::string withoutBrowserPrefix(std::string url) {
    static constexpr std::string_view prefix = "merbrowser://";
    // Removes each occurrence, not only a leading one. The search resumes at the cut, and the text
    // shrinks with each pass, so the loop ends.
    for (auto at = url.find(prefix); at != std::string::npos; at = url.find(prefix, at))
        url.erase(at, prefix.size());
    return url;
}

// The answers of no ad at all (an inner view without a loaded ad): nothing shown
// beyond the page itself.
class NoAd final : public MERBasicAd {
public:
    std::string overlayTitle() override { return {}; }
    bool showTitlebar() override { return false; }
    bool showBottomBar() override { return false; }
    bool isBottomBarEnabled() override { return false; }

private:
    friend base::Factory;
    NoAd() = default;
};

using ui::statusBarOrientation;

}

// --- reading replies and targeting ---

MERAdReplyHeaders MERAdReplyHeaders::read(foundation::HTTPHeaderFields const& fields) {
    MERAdReplyHeaders headers;
    // Read before the length check, so a reply without a usable Content-Length still keeps its
    // type, while the three flags below stay false.
    if (auto const* type = fields.find("Content-Type"))
        headers.mimeType = foundation::lowercase(*type);
    auto const* length = fields.find("Content-Length");
    if (!length || !isPositiveInteger(*length))
        return headers;
    // For the refresh and video headers presence alone counts, whatever their value.
    // X-Openinbrowser is different: its value is parsed, so it can also say no.
    headers.restartTimer = fields.contains("X-MER-Refresh");
    headers.videoAd = fields.contains("X-MER-Video") || fields.contains("X-Mm-Video");
    if (auto const* inBrowser = fields.find("X-Openinbrowser"))
        headers.openClickInBrowser = base::Value::boolFromString(*inBrowser);
    return headers;
}

MERTargeting MERTargeting::fromRequestData(MERRequestData const& data) {
    MERTargeting targeting;
    for (auto const& entry : data) {
        auto const& key = entry.first;
        auto const& value = entry.second;
        auto checked = std::find_if(checkedKeys().begin(), checkedKeys().end(),
            [&](CheckedKey const& checkedKey) { return key == checkedKey.key; });
        // A key outside the table passes with any value. A key in the table needs an exact match,
        // case included: "male" passes for gender and "Male" does not.
        if (checked != checkedKeys().end()
            && std::none_of(checked->values.begin(), checked->values.end(),
                [&](char const* allowed) { return value == allowed; })) {
            std::string allowed;
            for (auto const* one : checked->values)
                allowed += (allowed.empty() ? "" : ",") + std::string(one);
            targeting.invalid = foundation::format(
                "The key provided %@ must have one of the following value %@", key, allowed);
            // Entries before the refused one were already added. They are cleared so that a
            // refused result never carries half a query.
            targeting.query.clear();
            return targeting;
        }
        // Each entry brings its own leading "&", because the text is appended to a URL that
        // already has parameters: age with 30 adds "&age=30".
        targeting.query += "&" + escaped(key) + "=" + escaped(value);
    }
    return targeting;
}

// --- creation ---

MERGenericAdView::MERGenericAdView(
    graphics::Rect frame, std::string const& apid, int type, MERAdDelegate* delegate)
    : MERAdView(frame) {
    (void)meridianFolderPath();
    setAutoresizesSubviews(true);
    setBackgroundColor(ui::Color::clearColor());
    setClipsToBounds(true);
    // The inner views cover this view, so their frames start at its own origin and not at the
    // origin of the frame in its parent.
    graphics::Rect const inside {{0, 0}, frame.size};
    htmlAdView_ = MERHTMLAdView::initWithFrame(inside, this);
    addSubview(htmlAdView_);
    jsonAdView_ = MERJSONAdView::initWithFrame(inside, this);
    // Exactly one inner view is visible from the start. fadeAdView relies on this, as it swaps
    // only a hidden view with a shown one.
    jsonAdView_->setHidden(true);
    addSubview(jsonAdView_);
    enableManualAdRefresh_ = true;

    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers capture this without a reference, so their tokens are kept in observations_,
    // which the destructor empties before anything else.
    observations_.push_back(center.observe(
        showStatusBarNotification, [this](foundation::Notification const&) { showStatusBar(); }));
    observations_.push_back(center.observe(
        updateStatusBarNotification, [this](foundation::Notification const& notification) {
            isStatusBarHidden_ = flagOf(notification.userInfo());
        }));
    // Remembers whether the program itself had the status bar hidden, so that showStatusBar does
    // not bring back a bar that was hidden on purpose.
    isStatusBarHidden_ = ui::Application::sharedApplication().isStatusBarHidden();
    // While a video is being cached both timed and requested refreshes return early. No sender is
    // checked, so caching begun for one view holds back the others too.
    observations_.push_back(center.observe(cachingBeganNotification,
        [this](foundation::Notification const&) { enableManualAdRefresh_ = false; }));
    observations_.push_back(center.observe(cachingEndedNotification,
        [this](foundation::Notification const&) { enableManualAdRefresh_ = true; }));
    observations_.push_back(
        center.observe(resizeNotification, [this](foundation::Notification const& notification) {
            double height = floatOf(notification.userInfo());
            // The resize waits for the main run loop and does not run inside the notification. The
            // reference held by the closure keeps the view alive until then.
            foundation::RunLoop::main().perform([self = base::Ref<MERGenericAdView>(this), height] {
                self->resizeToHeight(height);
            });
        }));

    setDelegate(delegate);
    adType_ = type;
    setApid(apid);
    MERHandshake::sharedHandshake().setAdType(type);
}

MERGenericAdView::~MERGenericAdView() {
    // Everything that could still call this view is cut off here: the observers, the connection
    // and the timer, whose closure holds a bare pointer. The overlay and the inner views may be
    // held elsewhere and outlive this view, so they lose their delegate.
    observations_.clear();
    adMimeType_.reset();
    if (connection_)
        connection_->cancel();
    stopTimer();
    if (overlayView_)
        overlayView_->setDelegate(nullptr);
    htmlAdView_->setDelegate(nullptr);
    jsonAdView_->setDelegate(nullptr);
}

void MERGenericAdView::initAdWithTimer(bool startTimer, bool getAd) {
    // Set before the timer is started below, because startTimer does nothing while automatic
    // refresh is off.
    enableAdRefresh_ = startTimer;
    refreshTimerEnabled_ = startTimer;
    updateTimerDuration();
    // When the delegate has no data to give, the targeting data set earlier stays in use.
    if (delegate_) {
        if (auto data = delegate_->requestData())
            setRequestData(std::move(*data));
    }
    // An empty argument keeps the apid given to the constructor or falls back to the bundle and
    // the default; either way the result is written to the user defaults again.
    setApid({});
    if (startTimer)
        this->startTimer();
    if (getAd)
        connectOrPlayCache();
}

void MERGenericAdView::setApid(std::string const& apid) {
    if (!apid.empty()) {
        apid_ = apid;
    } else if (apid_.empty()) {
        auto fromBundle
            = textOf(foundation::Bundle::mainBundle().objectForInfoDictionaryKey("APID"));
        apid_ = fromBundle && !fromBundle->empty() ? *fromBundle : defaultApid;
    }
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setObject(base::Value(apid_), MERHandshake::apidDefaultsKey);
    defaults.synchronize();
}

void MERGenericAdView::setFrame(graphics::Rect frame) {
    graphics::Rect const inside {{0, 0}, frame.size};
    htmlAdView_->setFrame(inside);
    jsonAdView_->setFrame(inside);
    View::setFrame(frame);
}

bool MERGenericAdView::isAccelerometerEnabled() const {
    // Without a delegate, or with one that gives no answer, the accelerometer counts as enabled.
    if (!delegate_)
        return true;
    return delegate_->accelerometerEnabled().value_or(true);
}

void MERGenericAdView::showStatusBar() {
    if (!isStatusBarHidden_)
        ui::Application::sharedApplication().setStatusBarHidden(false);
}

// --- requests ---

void MERGenericAdView::connectOrPlayCache() {
    // Nothing is sent when the handshake forbids ad calls, and the delegate is not told in that
    // case. Otherwise a cached video named by the marker file goes first, and the ad server is
    // asked only when there is none to play.
    auto& handshake = MERHandshake::sharedHandshake();
    if (!handshake.isAdCallAllowed()) {
        foundation::log("MERSDK: Ad requests have been disabled.");
        return;
    }
    base::Ref<MERVideoCache> cache;
    if (auto marker
        = foundation::PropertyList::dictionaryWithContentsOfFile(MERVideoCache::markerPath())) {
        if (auto videoId = textOf(marker->objectForKey(MERVideoCache::markerKey)))
            cache = MERVideoCache::loadFromArchive(*videoId);
        // The marker goes as soon as its cache has loaded, even if the cache then proves expired,
        // so one marker offers its video once. A marker whose cache cannot be loaded stays on
        // disk.
        if (cache) {
            std::error_code ignored;
            std::filesystem::remove(MERVideoCache::markerPath(), ignored);
        }
    }
    // The null test must come first, since the last test reads the cache. A loaded cache is still
    // passed over when it has expired or the handshake's deferred timeout has.
    if (!cache || handshake.isDeferredTimeoutExpired() || cache->isCacheExpired()) {
        MERVideoCache::removeExpiredCaches();
        auto request = buildRequestUrl();
        // The delegate hears of the failure before connect is reached, so a request that is
        // already running is left alone.
        if (!request) {
            failRequest();
            return;
        }
        connect(std::move(*request));
        return;
    }
    jsonAdView_->playVideoAdWithCache(*cache);
}

std::optional<foundation::URLRequest> MERGenericAdView::buildRequestUrl() {
    auto const& base = MERConfiguration::current().adServerBaseURL;
    if (base.empty()) {
        foundation::log("MERSDK: no ad server is configured; the ad request is not sent");
        return std::nullopt;
    }
    // Done before the URL is put together because it may ask the delegate for fresh data, and
    // refused data must stop the whole request.
    auto targeting = extraParams();
    if (!targeting)
        return std::nullopt;
    auto const& device = ui::Device::currentDevice();
    std::string const userAgentText
        = std::string(device.isPad() ? "iPad" : "iPhone") + " " + device.systemVersion();
    auto const size = frame().size;
    // The path follows the base directly, so the configured base must end in a slash. Free text is
    // escaped piece by piece, and the targeting text comes last as it is, since escaping it again
    // would spoil its separators. A view of 320 by 53 points adds "&hswd=320&hsht=53".
    std::string url = base + requestPath + "?medialets=false&sdkapid=" + escaped(apid_)
        + "&auid=" + escaped(MERConfiguration::current().installationIdentifier)
        + "&merisdk=" + escaped(MERHandshake::sdkVersion) + "&ua=" + escaped(userAgentText)
        + "&dv=" + escaped(device.systemVersion())
        + "&dm=" + escaped(foundation::hardwareMachineName()) + "&adtype=" + escaped(adType())
        + "&hswd=" + dimension(size.width) + "&hsht=" + dimension(size.height)
        + "&accelerometer=" + (isAccelerometerEnabled() ? "true" : "false") + *targeting;
    foundation::log("AD URL: %@", url);
    foundation::URLRequest request(url);
    request.setHTTPMethod("GET");
    // The header names the client, under both spellings, while the "ua" parameter above describes
    // the device and its system version.
    request.setValue(userAgent, "User-Agent");
    request.setValue(userAgent, "User_Agent");
    request.setMaximumBodySize(maximumReplyBytes);
    return request;
}

std::optional<std::string> MERGenericAdView::extraParams() {
    // Asked again for every request, so the host can change its targeting between refreshes. No
    // answer keeps the data from last time.
    if (delegate_) {
        if (auto data = delegate_->requestData())
            setRequestData(std::move(*data));
    }
    auto targeting = MERTargeting::fromRequestData(additionalRequestParameters_);
    if (targeting.invalid) {
        foundation::log("MERSDK: Invalid Meta Data: %@", *targeting.invalid);
        return std::nullopt;
    }
    auto& handshake = MERHandshake::sharedHandshake();
    auto locale = foundation::currentLocaleCodes();
    // The query starts with the host's own entries, if any. An unknown country is sent as an empty
    // value. System "3.1.3" gives cachedvideo=false, while "3.2" and "3.10" give true.
    return targeting.query + "&video=" + (handshake.isVideoAdRequestAllowed() ? "true" : "false")
        + "&language=" + escaped(locale.language)
        + "&country=" + escaped(locale.country.value_or("")) + "&cachedvideo="
        + (versionBelow(ui::Device::currentDevice().systemVersion(), "3.2") ? "false" : "true");
}

void MERGenericAdView::connect(foundation::URLRequest request) {
    // The old connection is cancelled before it is replaced. The callbacks compare their
    // connection with connection_, so one that still arrives from the old request is ignored.
    if (connection_) {
        connection_->cancel();
        connection_ = nullptr;
    }
    // The state of the previous reply goes before the new connection exists, so no bytes or
    // refusal from it can mix with the next reply.
    adData_.clear();
    replyRefused_ = false;
    connection_ = foundation::URLConnection::create(std::move(request), this);
}

void MERGenericAdView::failRequest() {
    if (delegate_)
        delegate_->adRequestFailed(*this);
}

void MERGenericAdView::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    if (&connection != connection_.get())
        return;
    openClickInBrowser_ = false;
    // Each reply names its own type: one without Content-Type is HTML, whatever the
    // reply before it was.
    adMimeType_.reset();
    auto const headers = MERAdReplyHeaders::read(response.allHeaderFields());
    adMimeType_ = headers.mimeType;
    // Restarts the wait from the moment the headers arrive. It has no effect beyond stopping a
    // running timer when automatic refresh is off.
    if (headers.restartTimer)
        startTimer();
    if (headers.videoAd)
        MERHandshake::sharedHandshake().setLastVideoPlayedAt(
            {foundation::Clock::current().wallTime()});
    openClickInBrowser_ = headers.openClickInBrowser;
    // Judged last, so the headers above take effect even on a refused reply. Only 200 to 299 is
    // accepted: the body of a 404 is discarded, and the request ends as a failure once loading
    // finishes.
    replyRefused_ = response.statusCode() < 200 || response.statusCode() > 299;
}

void MERGenericAdView::didReceiveData(
    foundation::URLConnection& connection, base::Bytes const& data) {
    if (&connection != connection_.get() || replyRefused_)
        return;
    adData_.insert(adData_.end(), data.begin(), data.end());
}

void MERGenericAdView::connectionDidFinishLoading(foundation::URLConnection& connection) {
    if (&connection != connection_.get())
        return;
    // The calls below reach the delegate, which may let go of the view. This reference keeps it
    // alive until the method returns.
    base::Ref<MERGenericAdView> keep(this);
    // The connection and the buffer are given up before anyone is told, so a delegate that starts
    // a new request from its callback does not have it overwritten here.
    connection_ = nullptr;
    std::string body(adData_.begin(), adData_.end());
    adData_ = {};
    if (body.empty() || replyRefused_) {
        failRequest();
        return;
    }
    if (!adMimeType_)
        adMimeType_ = "text/html";
    // Only this exact type selects the JSON view; every other type, known or not, goes to the HTML
    // view.
    if (*adMimeType_ == "application/json")
        jsonAdView_->loadWithAdContents(body);
    else
        htmlAdView_->loadWithAdContents(body);
}

void MERGenericAdView::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const&) {
    if (&connection != connection_.get())
        return;
    base::Ref<MERGenericAdView> keep(this);
    connection_ = nullptr;
    adData_ = {};
    failRequest();
}

// --- refresh ---

void MERGenericAdView::updateTimerDuration() {
    // The handshake's interval wins when it is above zero. It is capped at 86400 seconds and loses
    // its fraction, so 0.5 becomes 0, which startTimer raises to 1.
    auto const configuration = MERHandshake::sharedHandshake().adConfig();
    if (configuration.adRefresh > 0) {
        refreshAdTime_ = int(std::min(configuration.adRefresh, 86400.0f));
        return;
    }
    if (delegate_) {
        if (auto seconds = delegate_->adRefreshDuration()) {
            // The delegate's wish is held between 15 and 60 seconds: 10 becomes 15, 45 stays, and
            // 90 becomes 60.
            refreshAdTime_ = *seconds > 14 ? std::min(*seconds, 60) : 15;
            return;
        }
    }
    refreshAdTime_ = 60;
}

void MERGenericAdView::startTimer() {
    // Stopping first means two timers never run side by side, and it leaves no timer at all when
    // automatic refresh is off.
    stopTimer();
    if (!enableAdRefresh_)
        return;
    // Worked out at each start, so a change in the handshake's or the delegate's interval is
    // picked up without further calls.
    updateTimerDuration();
    refreshAdTimer_ = foundation::Timer::scheduledTimer(
        std::max(refreshAdTime_, 1), [this](foundation::Timer&) { timerRefreshAd(); }, true);
}

void MERGenericAdView::stopTimer() {
    if (refreshAdTimer_) {
        refreshAdTimer_->invalidate();
        refreshAdTimer_ = nullptr;
    }
}

void MERGenericAdView::timerRefreshAd() {
    // A tick during video caching is dropped, not put off; the timer itself is left as it is.
    if (!enableManualAdRefresh_)
        return;
    base::Ref<MERGenericAdView> keep(this);
    if (delegate_)
        delegate_->adDidRefresh(*this);
    connectOrPlayCache();
}

void MERGenericAdView::refreshAd() {
    if (!enableManualAdRefresh_)
        return;
    base::Ref<MERGenericAdView> keep(this);
    // With a timer running, it is stopped and started around the refresh, so the next timed
    // refresh is a full interval away and does not follow closely on this one. Without one, the
    // refresh happens once and starts no timer here.
    if (refreshAdTimer_) {
        stopTimer();
        timerRefreshAd();
        startTimer();
        return;
    }
    if (delegate_)
        delegate_->adDidRefresh(*this);
    connectOrPlayCache();
}

void MERGenericAdView::setRefreshTimerEnabled(bool enabled) {
    refreshTimerEnabled_ = enabled;
    enableAdRefresh_ = enabled;
    if (enabled)
        startTimer();
    else
        stopTimer();
}

void MERGenericAdView::resizeToHeight(double height) {
    // Heights below 54 all end at 53, the resting height, where refreshing resumes. From 54 up the
    // view counts as expanded and the timer stops, so the ad is not replaced while open: 53.9
    // gives 53, 200 gives 200, and anything above 100000 is cut to it.
    float target = 53;
    if (height >= 54) {
        stopTimer();
        target = float(std::min(height, 100000.0));
    } else {
        startTimer();
    }
    setBackgroundColor(ui::Color::whiteColor());
    if (auto* parent = superview())
        parent->bringSubviewToFront(this);
    auto const current = frame();
    ui::View::beginAnimations();
    ui::View::setAnimationDelay(0);
    ui::View::setAnimationDuration(resizeDuration);
    ui::View::setAnimationDelegate(this);
    // Set between begin and commit so that the change is animated. This class's own setFrame also
    // resizes both inner views, so they grow together with the outer frame.
    setFrame({current.origin, {current.size.width, target}});
    ui::View::commitAnimations();
}

// --- taps and overlays ---

int MERGenericAdView::tapOrientation(bool jsonView) const {
    // Zero stands for no orientation set by the host. Taps in the JSON view pass over the host's
    // choice and follow the status bar.
    if (!jsonView && overlayOrientation_ != 0)
        return overlayOrientation_;
    return statusBarOrientation();
}

void MERGenericAdView::routeTap(MERBasicAd* ad, std::string const& url, bool jsonView) {
    base::Ref<MERGenericAdView> keep(this);
    if (delegate_)
        delegate_->adWasTapped(*this);
    auto const scheme = schemeOf(url);
    // The overlay is used only when the last reply did not ask for outside opening and the scheme
    // is not sms, tel or merbrowser. Either condition alone sends the link out of the program.
    if (!openClickInBrowser_ && !isOutsideScheme(scheme)) {
        showOverlayWithAd(
            ad, foundation::URLRequest(url), tapOrientation(jsonView), true, true, false);
        if (ad)
            ad->startCloseOverlayTimer();
        // No refresh may replace the ad under an open overlay. The timer starts again in
        // overlayWillDisappear.
        stopTimer();
        return;
    }
    openURL(scheme == "merbrowser" ? withoutBrowserPrefix(url) : url);
    stopTimer();
}

void MERGenericAdView::routeURL(MERBasicAd* ad, std::string const& url) {
    // Differs from routeTap in three ways: the delegate is not told of a tap, openClickInBrowser_
    // is not consulted, and a link that leaves the program does not stop the timer.
    base::Ref<MERGenericAdView> keep(this);
    auto const scheme = schemeOf(url);
    if (!isOutsideScheme(scheme)) {
        showOverlayWithAd(
            ad, foundation::URLRequest(url), tapOrientation(false), true, true, false);
        if (ad)
            ad->startCloseOverlayTimer();
        stopTimer();
        return;
    }
    openURL(scheme == "merbrowser" ? withoutBrowserPrefix(url) : url);
}

void MERGenericAdView::openURL(std::string const& url) {
    if (delegate_)
        delegate_->applicationWillTerminateFromAd();
    ui::Application::sharedApplication().openExternalURL(url);
}

void MERGenericAdView::showOverlayWithAd(MERBasicAd* ad,
    std::variant<foundation::URLRequest, std::string> const& content, int orientation,
    bool notifyOpenDelegates, bool notifyCloseDelegates, bool shownFromVideo) {
    if (overlayView_) {
        // The overlay that was open goes for good: it must not call this view back.
        overlayView_->setDelegate(nullptr);
        overlayView_->removeFromSuperview();
        overlayView_ = nullptr;
    }
    // Holds the ad while its answers are read, and puts NoAd in place of a null ad so that every
    // question below has an answer.
    base::Ref<MERBasicAd> answers(ad);
    if (!answers)
        answers = base::make<NoAd>();
    bool const modal = answers->shouldShowModal();
    auto overlay = MEROverlayView::initWithType(
        modal ? MEROverlayView::modalType : MEROverlayView::fullScreenType, this);
    // These flags travel with the overlay because its callbacks arrive later; they are read back
    // there to decide whether the delegate is told.
    overlay->notifyOpenDelegates = notifyOpenDelegates;
    overlay->notifyCloseDelegates = notifyCloseDelegates;
    overlay->shownFromVideo = shownFromVideo;
    overlay->modalSize = answers->modalSize();
    overlay->modalLocation = answers->modalLocation();
    overlay->modalBorderColor = answers->modalBorderColor();
    overlay->overlayFrame = overlayFrame_;
    overlay->overlaySize = overlaySize_;
    overlay->overlayOrientation = orientation;
    overlay->setMakeOverlayTransparent(answers->shouldMakeOverlayTransparent());
    overlay->transition = answers->overlayTransition();
    overlay->transitionDuration = answers->transitionDuration();
    overlay->showTitlebar = answers->showTitlebar();
    overlay->showBottomBar = answers->showBottomBar();
    overlay->headerTitle = answers->overlayTitle();
    overlay->titlebarColor = answers->titlebarColor();
    overlay->enableBottomBar = answers->isBottomBarEnabled();
    // Stored before anything is shown, so a callback made during showing already finds the overlay
    // in its place.
    overlayView_ = overlay;

    ui::ViewController* parent = nullptr;
    base::Ref<MEROverlayViewController> controller;
    // Only an opaque, full-screen overlay that does not come from a video is presented through a
    // view controller. The others, and those for which no parent controller is found, are shown
    // without one.
    if (!modal && !shownFromVideo && !overlay->makeOverlayTransparent()) {
        auto& application = ui::Application::sharedApplication();
        ui::Window* window = application.keyWindow();
        // With no key window the first window serves instead. The parent controller is then looked
        // up from that window's first subview.
        if (!window && !application.windows().empty())
            window = application.windows().front();
        if (window && !window->subviews().empty())
            parent = firstAvailableUIViewController(*window->subviews().front());
        if (parent) {
            controller = MEROverlayViewController::init();
            overlay->setParentViewController(parent);
            controller->setView(overlay);
        }
    }

    if (auto const* request = std::get_if<foundation::URLRequest>(&content))
        overlay->showWithRequest(*request);
    else
        overlay->showWithHTML(std::get<std::string>(content));

    if (parent && controller) {
        controller->setModalTransitionStyle(overlay->transitionStyle());
        parent->presentModalViewController(controller, true);
    }
}

void MERGenericAdView::fadeAdView(ui::View& adView) {
    ui::View* other = nullptr;
    if (&adView == htmlAdView_.get())
        other = jsonAdView_.get();
    else if (&adView == jsonAdView_.get())
        other = htmlAdView_.get();
    // Goes on only when adView is one of the two inner views, is hidden, and the other is showing.
    // Repeated requests for the visible view therefore do nothing.
    if (!other || !adView.isHidden() || other->isHidden())
        return;
    auto fade = ui::Transition::animation();
    fade->setType(ui::Transition::Type::Fade);
    fade->setTimingFunction(ui::TimingFunction::easeInEaseOut());
    fade->setDuration(fadeDuration);
    fade->setDelegate(this);
    // Added before the hidden flags change, so that the fade covers the swap.
    layer().addAnimation(*fade, fadeKey);
    other->setHidden(true);
    adView.setHidden(false);
}

void MERGenericAdView::keepAliveForTransition() {
    // The view holds itself, one reference for each transition begun. Each beginning must be
    // matched by a transitionEnded call, or the view is never released.
    transitionHolds_.push_back(base::Ref<MERGenericAdView>(this));
}

void MERGenericAdView::transitionEnded(ui::View& adView) {
    fadeAdView(adView);
    if (transitionHolds_.empty())
        return;
    // The hold goes once the inner view's callback has returned: the inner view
    // belongs to this view and is still inside its own code.
    auto hold = std::move(transitionHolds_.back());
    transitionHolds_.pop_back();
    // The empty closure exists only to own the reference; the reference is dropped when the run
    // loop is done with the closure.
    foundation::RunLoop::main().perform([hold = std::move(hold)] {});
}

// --- what the inner views report ---

void MERGenericAdView::htmlAdViewRequestFailed(MERHTMLAdView&) {
    failRequest();
}

bool MERGenericAdView::isVideoAdOver() const {
    return showsVideoAd_ && !jsonAdView_->videoAdView().player();
}

void MERGenericAdView::htmlAdViewRequestSucceeded(MERHTMLAdView& view) {
    showsVideoAd_ = false;
    // The ad model gets a way back to this view, from which it can ask its questions.
    if (auto* ad = view.getAd())
        ad->setAdView(this);
    if (delegate_)
        delegate_->adRequestSucceeded(*this);
}

void MERGenericAdView::htmlAdViewWasTapped(
    MERHTMLAdView& view, foundation::URLRequest const& request) {
    routeTap(view.getAd(), request.URL(), false);
}

void MERGenericAdView::htmlAdViewWantsToOpenURL(MERHTMLAdView& view, std::string const& url) {
    routeURL(view.getAd(), url);
}

void MERGenericAdView::htmlAdViewTransitionAnimationWillBegin(MERHTMLAdView&) {
    keepAliveForTransition();
}

void MERGenericAdView::htmlAdViewTransitionAnimationDidEnd(MERHTMLAdView& view) {
    transitionEnded(view);
}

void MERGenericAdView::jsonAdViewRequestFailed(MERJSONAdView&) {
    failRequest();
}

void MERGenericAdView::jsonAdViewRequestSucceeded(MERJSONAdView&) {
    showsVideoAd_ = false;
    if (delegate_)
        delegate_->adRequestSucceeded(*this);
}

void MERGenericAdView::jsonAdViewVideoAdSucceeded(MERJSONAdView&) {
    showsVideoAd_ = true;
    if (delegate_)
        delegate_->adRequestSucceeded(*this);
}

void MERGenericAdView::jsonAdViewVideoAdFailed(MERJSONAdView&) {
    // Two delegate calls follow, and the first may release the view. The delegate is also tested
    // again before the second, as it may have been cleared in between.
    base::Ref<MERGenericAdView> keep(this);
    failRequest();
    if (delegate_)
        delegate_->adRequestIsCaching(*this);
}

void MERGenericAdView::jsonAdViewVideoAdFinishedPlaying(MERJSONAdView&, bool startTimer) {
    if (startTimer)
        this->startTimer();
}

void MERGenericAdView::jsonAdViewWantsToMoveToTheFront(MERJSONAdView& view) {
    fadeAdView(view);
}

void MERGenericAdView::jsonAdViewWantToShowOverlayWithRequest(MERJSONAdView& view,
    MERJSONVideoAdView&, foundation::URLRequest const& request, int orientation,
    bool notifyOpenDelegates, bool notifyCloseDelegates) {
    // An overlay that is already open wins over a request from a video, unlike a tap, which
    // replaces it.
    if (overlayView_)
        return;
    auto* ad = view.getAd();
    showOverlayWithAd(ad, request, orientation, notifyOpenDelegates, notifyCloseDelegates, true);
    if (ad)
        ad->startCloseOverlayTimer();
    stopTimer();
}

void MERGenericAdView::jsonAdViewWantToShowOverlayWithHTML(MERJSONAdView& view, MERJSONVideoAdView&,
    std::string const& html, int orientation, bool notifyOpenDelegates, bool notifyCloseDelegates) {
    // The same rule as for a request: HTML from a video never replaces an open overlay.
    if (overlayView_)
        return;
    auto* ad = view.getAd();
    showOverlayWithAd(ad, html, orientation, notifyOpenDelegates, notifyCloseDelegates, true);
    if (ad)
        ad->startCloseOverlayTimer();
    stopTimer();
}

void MERGenericAdView::jsonAdViewVideoAdWillAppear(MERJSONAdView&) {
    if (delegate_)
        delegate_->adModalWillAppear();
}

void MERGenericAdView::jsonAdViewVideoAdDidAppear(MERJSONAdView&) {
    if (delegate_)
        delegate_->adModalDidAppear();
}

void MERGenericAdView::jsonAdViewVideoAdWillDisappear(MERJSONAdView&) {
    if (delegate_)
        delegate_->adModalWasDismissed();
}

void MERGenericAdView::jsonAdViewWasTapped(
    MERJSONAdView& view, foundation::URLRequest const& request) {
    routeTap(view.getAd(), request.URL(), true);
}

void MERGenericAdView::jsonAdViewWantsToOpenURL(MERJSONAdView& view, std::string const& url) {
    routeURL(view.getAd(), url);
}

void MERGenericAdView::jsonAdViewTransitionAnimationWillBegin(MERJSONAdView&) {
    keepAliveForTransition();
}

void MERGenericAdView::jsonAdViewTransitionAnimationDidEnd(MERJSONAdView& view) {
    transitionEnded(view);
}

// --- what the overlay reports ---

void MERGenericAdView::overlayWillAppear(MEROverlayView& overlay) {
    if (overlay.notifyOpenDelegates && delegate_)
        delegate_->adModalWillAppear();
}

void MERGenericAdView::overlayDidAppear(MEROverlayView& overlay) {
    if (overlay.notifyOpenDelegates && delegate_)
        delegate_->adModalDidAppear();
}

void MERGenericAdView::overlayDidDisappear(MEROverlayView& overlay) {
    base::Ref<MERGenericAdView> keep(this);
    // Clearing overlayView_ below may drop this view's reference to the overlay, so it is held
    // until the method ends.
    base::Ref<MEROverlayView> closing(&overlay);
    if (overlay.notifyCloseDelegates) {
        if (delegate_)
            delegate_->adModalWasDismissed();
        // The plain notification reaches showStatusBar in the views that observe it, this one
        // included. An overlay opened from a video posts the other name, which these views do not
        // observe.
        foundation::NotificationCenter::defaultCenter().postNotification(overlay.shownFromVideo
                ? showStatusBarFromVideoNotification
                : showStatusBarNotification);
    }
    // An overlay with a parent controller is that controller's view, so it is not pulled out of
    // the view tree here.
    if (!overlay.parentViewController())
        overlay.removeFromSuperview();
    // The delegate may have opened another overlay during the calls above. The comparison keeps
    // that newer one from being dropped.
    if (overlayView_.get() == &overlay)
        overlayView_ = nullptr;
}

void MERGenericAdView::overlayWantsToTerminateAppToOpenURL(
    MEROverlayView& overlay, std::string const& url) {
    auto& loop = foundation::RunLoop::main();
    // The overlay begins to close after 0.5 seconds and the link opens at 0.7, which leaves 0.2
    // seconds between the two. The closure holds the overlay until it has run.
    loop.performAfterDelay(
        &overlay,
        [overlay = base::Ref<MEROverlayView>(&overlay)] { overlay->closeWithAnimation(false); },
        0.5);
    // The address is copied into the closure because the reference passed in need not last beyond
    // this call.
    loop.performAfterDelay(
        this, [this, url] { openURL(url); }, 0.7);
}

}
