/*
 * Sends the connect and set-user-id requests to the offer service and hands the other calls to the
 * shared objects that do the work. A request starts in send(), which gives it a place in the
 * instance's list and starts a connection. The connection's callbacks end in finished(), which
 * either starts the same request again or marks it done and posts the result. The ids have to be
 * stored by requestBountixConnect() first, because genericParameters() reads them for the
 * parameters and the verifier. The switched base URL and the balance requester are held in
 * function statics, outside the instance, and are shared by all requests.
 */
#include <ads/bountix/BountixConnect.hpp>

#include <ads/bountix/BTXAdView.hpp>
#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXFeaturedApp.hpp>
#include <ads/bountix/BTXHardware.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXNetReachability.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXUserAccountManager.hpp>
#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <base/Log.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Dates.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Locale.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Random.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLConnection.hpp>
#include <ui/Device.hpp>

#include <cmath>
#include <cstdio>

namespace ads::bountix {

namespace {

// Empty until the first failure moves the connect requests to the fallback host.
std::string& switchedBaseURL() {
    static std::string url;
    return url;
}

// An empty function means the default, which requestBalance() resolves at the time of the call.
BountixConnect::BalanceRequester& balanceRequester() {
    static BountixConnect::BalanceRequester requester;
    return requester;
}

std::optional<std::string> countryCode() {
    return foundation::currentLocaleCodes().country;
}

std::optional<std::string> languageCode() {
    return foundation::preferredLanguageCode();
}

// A missing, non-text or empty version gives nullopt, so genericParameters() leaves out
// "app_version" instead of sending it blank.
std::optional<std::string> bundleVersion() {
    auto value = foundation::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");
    if (auto const* text = value.string(); text && !text->empty())
        return *text;
    return std::nullopt;
}

void requestBalance() {
    if (auto const& requester = balanceRequester())
        requester();
    else
        BountixConnect::getOfferPoints();
}

// The clock counts from the reference date, so the offset turns its reading into Unix seconds. The
// fraction is dropped: a sum of 1000.9 gives "1000".
std::string timeStampNow() {
    auto seconds = foundation::Clock::current().wallTime() + foundation::unixEpochToReferenceDate;
    return std::to_string(static_cast<long long>(std::floor(seconds)));
}

}

// One connect-type request: its path and parameters, and the attempt running for it.
// It stays in the instance's list until the next request is sent, so it never dies
// inside its own callback.
class BountixConnect::Request final : public foundation::URLConnectionDelegate {
public:
    // The parameters are kept by value because a second attempt sends them again unchanged, with
    // the same timestamp and the verifier computed over it.
    Request(BountixConnect& owner, std::string path, BTXParameters parameters)
        : owner_(owner)
        , path_(std::move(path))
        , parameters_(std::move(parameters)) { }

    // The connection reports to this object, so one that is still running is cancelled before the
    // object goes away.
    ~Request() override {
        if (connection_)
            connection_->cancel();
    }

    // Runs once per attempt. The count goes up before the connection exists, so finished() sees 1
    // after the first attempt and 2 after the second. The URL is rebuilt each time so that a
    // second attempt picks up the fallback host. The path has no leading slash, so the base URL
    // has to end in one.
    void start() {
        ++attempts_;
        statusCode_ = 0;
        auto url = currentBaseURL() + path_ + "?" + queryString(parameters_);
        auto request = foundation::URLRequest::requestWithURL(url,
            foundation::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
            BTXConfiguration::current().connectTimeout);
        connection_ = foundation::URLConnection::connectionWithRequest(std::move(request), this);
    }

    bool isDone() const { return done_; }
    int attempts() const { return attempts_; }
    // Dropping the connection leaves the destructor nothing to cancel. The object itself stays in
    // the owner's list until a later send() removes it.
    void setDone() {
        done_ = true;
        connection_ = nullptr;
    }

    std::optional<foundation::URLRequest> willSendRequest(foundation::URLConnection&,
        foundation::URLRequest request, foundation::URLResponse const* redirectResponse) override {
        // A redirect is the service's answer; it is not followed.
        if (redirectResponse)
            return std::nullopt;
        // Without a redirect response this is the request's own first sending, which goes out
        // unchanged.
        return request;
    }
    void didReceiveResponse(
        foundation::URLConnection&, foundation::URLResponse const& response) override {
        // Kept for connectionDidFinishLoading(), which is not given the response.
        statusCode_ = response.statusCode();
    }
    // The body is not read: only the status tells how the request ended.
    void connectionDidFinishLoading(foundation::URLConnection&) override {
        // Any status counts as an answer here, even 500, so a refusal by the service is not tried
        // again on the fallback host.
        owner_.finished(*this, true, statusCode_);
    }
    void didFailWithError(foundation::URLConnection&, foundation::URLError const& error) override {
        // Only the path is put in the message, not the URL, because the query carries the
        // verifier.
        BTXLog::logWithLevel(BTXLog::Error,
            "Connect request to " + path_ + " failed: " + error.localizedDescription);
        owner_.finished(*this, false, 0);
    }

private:
    // A plain reference is enough, since the owner holds this request in its own list.
    BountixConnect& owner_;
    std::string path_;
    BTXParameters parameters_;
    base::Ref<foundation::URLConnection> connection_;
    int attempts_ {0};
    // Stays 0 until a response arrives. Loading that finishes without one therefore counts as
    // failed, as 0 lies below 200.
    int statusCode_ {0};
    bool done_ {false};
};

// Defined here, where Request is a complete type, because destroying the list of
// unique_ptr<Request> needs it. The header only declares the class.
BountixConnect::~BountixConnect() = default;

BountixConnect& BountixConnect::sharedBountixConnect() {
    return base::SharedInstance<BountixConnect>::get();
}

void BountixConnect::resetShared() {
    base::SharedInstance<BountixConnect>::reset();
    // These two statics outlive the instance, so without clearing them the next instance would
    // start on the old host and requester.
    switchedBaseURL().clear();
    balanceRequester() = nullptr;
}

void BountixConnect::tearDownShared(BountixConnect&) {
    switchedBaseURL().clear();
    balanceRequester() = nullptr;
}

// Both "udid" and the hashed text take the identifier from here, so the two agree in letter case.
std::string BountixConnect::installationIdentifier() {
    return foundation::lowercase(BTXConfiguration::current().installationIdentifier);
}

// The order matters: genericParameters() reads the ids and the multiplier, so both are stored
// before it runs. A multiplier or user id set earlier is overwritten. The initial flag makes the
// next deviceNotificationReceived() skip its connect, since one is sent here. The balance is asked
// for without waiting for the connect to be answered.
BountixConnect& BountixConnect::requestBountixConnect(std::string appID, std::string secretKey) {
    auto& connect = sharedBountixConnect();
    connect.initConnectWithAppID(std::move(appID), std::move(secretKey));
    connect.currencyMultiplier_ = 1.0f;
    connect.userID_ = installationIdentifier();
    connect.isInitialConnect_ = true;
    connect.connectWithParam(connect.genericParameters());
    requestBalance();
    return connect;
}

BountixConnect& BountixConnect::actionComplete(std::string const& actionID) {
    auto& connect = sharedBountixConnect();
    auto parameters = connect.genericParameters();
    // Replaced only after genericParameters() has computed the verifier, which is why the hash
    // still covers the stored application id.
    parameters.set("app_id", actionID);
    connect.connectWithParam(std::move(parameters));
    return connect;
}

std::string BountixConnect::getAppID() {
    return sharedBountixConnect().appID_.value_or("");
}

std::string BountixConnect::getSecretKey() {
    return sharedBountixConnect().secretKey_.value_or("");
}

// The first call without a user id stores the installation's identifier, and later calls return
// that stored value.
std::string BountixConnect::getUserID() {
    auto& connect = sharedBountixConnect();
    if (!connect.userID_)
        connect.userID_ = installationIdentifier();
    return *connect.userID_;
}

// Sends a request at once. requestBountixConnect() puts the installation's identifier back, so a
// custom id has to be set after it.
void BountixConnect::setUserID(std::string userID) {
    auto& connect = sharedBountixConnect();
    connect.userID_ = std::move(userID);
    connect.setUserIDWithParam(connect.genericParameters());
}

// Takes effect with the next parameter set that is built; requests already started keep the value
// they were made with.
void BountixConnect::setCurrencyMultiplier(float multiplier) {
    sharedBountixConnect().currencyMultiplier_ = multiplier;
}

float BountixConnect::getCurrencyMultiplier() {
    return sharedBountixConnect().currencyMultiplier_;
}

// Only a missing set is replaced by the generic one. A set that is present but empty gives an
// empty string.
std::string BountixConnect::createQueryStringFromDict(
    std::optional<BTXParameters> const& parameters) {
    if (!parameters) {
        BTXLog::logWithLevel(BTXLog::Progress, "Sending Nil Getting Generic Dictionary Now");
        return queryString(sharedBountixConnect().genericParameters());
    }
    return queryString(*parameters);
}

void BountixConnect::deviceNotificationReceived() {
    auto& connect = sharedBountixConnect();
    if (connect.isInitialConnect_)
        connect.isInitialConnect_ = false;
    else
        connect.connectWithParam(connect.genericParameters());
    // sharedIfMade() may return null, and a wall that is not visible is left as it is.
    if (auto* wall = BTXOffersWebView::sharedIfMade(); wall && wall->isViewVisible())
        wall->refreshWebView();
    requestBalance();
}

// From here to setVideoCacheCount() the functions keep no state and check no ranges. They pass
// their arguments on, so the rules for valid values lie with the receiving object.
void BountixConnect::getOfferPoints() {
    BTXUserAccountManager::sharedBTXUserAccountManager().getOfferPoints();
}

void BountixConnect::spendOfferPoints(int amount) {
    BTXUserAccountManager::sharedBTXUserAccountManager().spendOfferPoints(amount);
}

void BountixConnect::awardOfferPoints(int amount) {
    BTXUserAccountManager::sharedBTXUserAccountManager().awardOfferPoints(amount);
}

void BountixConnect::getFeaturedApp() {
    BTXFeaturedAppManager::sharedBTXFeaturedAppManager().getFeaturedApp();
}

void BountixConnect::getFeaturedAppWithCurrencyID(std::string const& currencyID) {
    BTXFeaturedAppManager::sharedBTXFeaturedAppManager().getFeaturedAppWithCurrencyID(currencyID);
}

void BountixConnect::setFeaturedAppDisplayCount(int count) {
    BTXFeaturedAppManager::sharedBTXFeaturedAppManager().setFeaturedAppDisplayCount(count);
}

void BountixConnect::setTransitionEffect(int effect) {
    BTXViewCommons::sharedObject().setTransitionEffect(effect);
}

void BountixConnect::setUserdefinedColorWithIntValue(int value) {
    BTXViewCommons::sharedObject().setUserdefinedColorWithIntValue(value);
}

void BountixConnect::setUserDefinedColorWithRed(int red, int green, int blue) {
    BTXViewCommons::sharedObject().setUserDefinedColorWithRed(red, green, blue);
}

// The number is cast without a check, so it has to be a value of ui::InterfaceOrientation.
void BountixConnect::updateViewsWithOrientation(int orientation) {
    BTXCallsWrapper::sharedBTXCallsWrapper().updateViewsWithOrientation(
        ui::InterfaceOrientation(orientation));
}

void BountixConnect::animateBTXView(ui::View* view, int effect, float duration) {
    BTXViewCommons::animateBTXView(view, effect, duration);
}

float BountixConnect::getTransitionDelay() {
    return BTXViewCommons::sharedObject().getTransitionDelay();
}

int BountixConnect::getCurrentTransitionEffect() {
    return BTXViewCommons::sharedObject().getCurrentTransitionEffect();
}

int BountixConnect::getReverseTransitionEffect() {
    return BTXViewCommons::sharedObject().getReverseTransitionEffect();
}

BTXOffersWebView& BountixConnect::showOffersWithFrame(graphics::Rect frame) {
    return BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithFrame(frame);
}

BTXOffersWebView& BountixConnect::showOffers() {
    return BTXCallsWrapper::sharedBTXCallsWrapper().showOffers();
}

void BountixConnect::showOffersWithViewController(ui::ViewController* controller) {
    BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithViewController(controller);
}

void BountixConnect::showOffersWithViewController(ui::ViewController* controller, bool navBar) {
    BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithViewController(controller, navBar);
}

BTXOffersWebView& BountixConnect::showOffersWithCurrencyID(
    std::string const& currencyID, graphics::Rect frame, bool selector) {
    return BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithCurrencyID(
        currencyID, frame, selector);
}

BTXOffersWebView& BountixConnect::showOffersWithCurrencyID(
    std::string const& currencyID, bool selector) {
    return BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithCurrencyID(currencyID, selector);
}

void BountixConnect::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool selector) {
    BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithCurrencyID(
        currencyID, controller, selector);
}

void BountixConnect::showOffersWithCurrencyID(
    std::string const& currencyID, ui::ViewController* controller, bool navBar, bool selector) {
    BTXCallsWrapper::sharedBTXCallsWrapper().showOffersWithCurrencyID(
        currencyID, controller, navBar, selector);
}

void BountixConnect::setOffersNavBarImage(base::Ref<ui::Image> image) {
    BTXOffersWebView::sharedBTXOffersWebView().setCustomNavBarImage(std::move(image));
}

BTXAdView& BountixConnect::getDisplayAdWithDelegate(
    BTXAdDelegate* delegate, std::optional<std::string> const& currencyID) {
    return BTXAdView::sharedBTXAdView().getAdWithDelegate(delegate, currencyID);
}

void BountixConnect::refreshDisplayAd() {
    BTXAdView::sharedBTXAdView().refreshAd();
}

void BountixConnect::refreshDisplayAdWithCurrencyID(std::string const& currencyID) {
    BTXAdView::sharedBTXAdView().refreshAdWithCurrencyID(currencyID);
}

bool BountixConnect::isDisplayAdLoaded() {
    return BTXAdView::sharedBTXAdView().isAdLoaded();
}

BTXAdView& BountixConnect::getDisplayAdView() {
    return BTXAdView::sharedBTXAdView();
}

void BountixConnect::initVideoAdWithDelegate(BTXVideoAdDelegate* delegate) {
    BTXVideoManager::sharedBTXVideoManager().initVideoAdsWithDelegate(delegate);
}

void BountixConnect::setVideoCacheCount(int count) {
    BTXVideoManager::sharedBTXVideoManager().setVideoCacheCount(count);
}

std::string BountixConnect::BTXSHA256WithString(std::string const& text) {
    return foundation::Digest::hashHex(foundation::Digest::Algorithm::SHA256, text);
}

// A missing id or key becomes an empty part while its colons stay. With id "app", identifier "u1",
// timestamp "100" and key "k" the hashed text is "app:u1:100:k". The timestamp has to be the one
// sent along with the hash.
std::string BountixConnect::BTXSHA256CommonParamsWithTimeStamp(std::string const& timeStamp) {
    auto& connect = sharedBountixConnect();
    return BTXSHA256WithString(connect.appID_.value_or("") + ":" + installationIdentifier() + ":"
        + timeStamp + ":" + connect.secretKey_.value_or(""));
}

// The amount and guid follow the secret key, so amount 5 and guid "g1" add ":5:g1" to the text of
// the shorter form.
std::string BountixConnect::BTXSHA256CommonParamsWithTimeStamp(
    std::string const& timeStamp, int offerPointsAmount, std::string const& guid) {
    auto& connect = sharedBountixConnect();
    return BTXSHA256WithString(connect.appID_.value_or("") + ":" + installationIdentifier() + ":"
        + timeStamp + ":" + connect.secretKey_.value_or("") + ":"
        + std::to_string(offerPointsAmount) + ":" + guid);
}

std::string BountixConnect::generateUUID() {
    auto& random = foundation::Arc4Random::shared();
    std::array<std::uint8_t, 16> bytes {};
    // Each byte keeps the low eight bits of one random number.
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random.next());
    // The high half of byte 6 becomes the version digit 4, so 0xAB turns into 0x4B. The top two
    // bits of byte 8 become 10, so 0xFF turns into 0xBF and that group starts with 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        // Two hex digits and the terminating null.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

std::string BountixConnect::currentBaseURL() {
    if (!switchedBaseURL().empty())
        return switchedBaseURL();
    return BTXConfiguration::current().primaryHost;
}

// Stored outside the instance, so it can be installed before the shared instance exists;
// resetShared() drops it.
void BountixConnect::setBalanceRequester(BalanceRequester requester) {
    balanceRequester() = std::move(requester);
}

// A missing application id is only logged. The set is still built, without "app_id" and
// "verifier".
BTXParameters BountixConnect::genericParameters() const {
    if (!appID_)
        base::logLine("requestBountixConnect:secretKey: must be called before any other Bountix "
                      "methods!");
    BTXParameters parameters;
    auto put = [&](char const* key, std::optional<std::string> value) {
        if (value)
            parameters.set(key, std::move(*value));
    };
    auto const& device = ui::Device::currentDevice();
    auto udid = installationIdentifier();
    put("udid", udid.empty() ? std::nullopt : std::optional(udid));
    put("device_type", device.isPad() ? "iPad" : "iPhone");
    put("os_version", device.systemVersion());
    put("app_id", appID_);
    put("app_version", bundleVersion());
    put("library_version", BTXLibraryVersion);
    put("country_code", countryCode());
    put("language_code", languageCode());
    // Taken once and used for both the parameter and the verifier. Two readings could fall in
    // different seconds, and the hash would not match the timestamp sent.
    auto timeStamp = timeStampNow();
    put("timestamp", timeStamp);
    if (appID_ && secretKey_)
        put("verifier", BTXSHA256CommonParamsWithTimeStamp(timeStamp));
    // "%f" writes six decimals, so 1 becomes "1.000000". Even the largest finite float needs fewer
    // than 50 characters, so 64 are enough.
    char multiplier[64];
    std::snprintf(multiplier, sizeof multiplier, "%f", static_cast<double>(currencyMultiplier_));
    put("display_multiplier", multiplier);
    put("platform", "iOS");
    put("device_name", BTXHardware::platform());
    put("connection_type", BTXNetReachability::getReachibilityType());
    return parameters;
}

// Escaping the values keeps their own "&" and "=" apart from the separators: a = "1" and b = "x&y"
// give "a=1&b=x%26y". An empty set gives an empty string.
std::string BountixConnect::queryString(BTXParameters const& parameters) {
    std::string out;
    for (auto const& [key, value] : parameters.entries()) {
        if (!out.empty())
            out += '&';
        out += key + "=" + foundation::addingStrictPercentEscapes(value);
    }
    return out;
}

void BountixConnect::connectWithParam(BTXParameters parameters) {
    send("connect", std::move(parameters));
}

void BountixConnect::setUserIDWithParam(BTXParameters parameters) {
    send("set_publisher_user_id", std::move(parameters));
}

// Restarts the attempt count but leaves running requests and a switched base URL as they are.
void BountixConnect::initConnectWithAppID(std::string appID, std::string secretKey) {
    appID_ = std::move(appID);
    secretKey_ = std::move(secretKey);
    connectAttempts_ = 0;
}

// Finished requests can still be in the list, so its size would count too many.
std::size_t BountixConnect::runningRequests() const {
    std::size_t count = 0;
    for (auto const& request : requests_)
        count += request->isDone() ? 0 : 1;
    return count;
}

// Requests that are already done are removed first, so the list does not grow with each call. The
// unique_ptr keeps a request at a fixed address when the vector grows, which the connection relies
// on because it holds a pointer to it.
void BountixConnect::send(std::string path, BTXParameters parameters) {
    std::erase_if(requests_, [](auto const& request) { return request->isDone(); });
    auto request = std::make_unique<Request>(*this, std::move(path), std::move(parameters));
    // Taken before the move, which leaves the local pointer null.
    auto& started = *request;
    requests_.push_back(std::move(request));
    ++connectAttempts_;
    started.start();
}

// Called at the end of each attempt. A first attempt without an answer has a count of 1 and is
// started again; a second has 2 and falls through to the failed notification. A request that began
// on the fallback host also gets its second attempt there.
void BountixConnect::finished(Request& request, bool answered, int statusCode) {
    if (!answered && request.attempts() < 2) {
        // The one move to the fallback host; this request tries there once.
        if (switchedBaseURL().empty())
            switchedBaseURL() = BTXConfiguration::current().fallbackHost;
        ++connectAttempts_;
        request.start();
        return;
    }
    // Marked before the notification is posted, so runningRequests() no longer counts this request
    // when an observer asks.
    request.setDone();
    bool success = answered && statusCode >= 200 && statusCode < 400;
    // A failure without an answer was already logged in didFailWithError(), so only refused
    // statuses such as 404 are logged here.
    if (!success && answered)
        BTXLog::logWithLevel(
            BTXLog::Error, "Connect request refused with status " + std::to_string(statusCode));
    foundation::NotificationCenter::defaultCenter().postNotification(
        success ? BTXConnectSuccessNotification : BTXConnectFailedNotification);
}

}
