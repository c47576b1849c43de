/*
 * Starts a check-in client, builds its links and sends its analytics. The start methods install
 * one shared instance that buttons and screens fall back on. A check-in is logged, then goes
 * straight to the companion program if its link can be opened, or else to the explain screen,
 * which later calls openHowdyWithMessage() on the same client. Store page, device id and web
 * service come from HowdyConfiguration; without a store host or web endpoint the matching action
 * only writes a log line.
 */
#include <ads/howdy/HowdySDK.hpp>

#include <ads/howdy/HZExplainScreenView.hpp>
#include <base/SharedInstance.hpp>
#include <base/SharedValue.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLRequest.hpp>
#include <ui/AlertView.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>

#include <charconv>
#include <vector>

namespace ads::howdy {

namespace {

// Set by the program at start (and by tests); the default until then.
using Configuration = base::SharedValue<HowdyConfiguration>;

// The numbers of a dotted version ("4.3.1" -> 4, 3, 1); a part that is no number
// counts as 0.
std::vector<long> versionParts(std::string_view version) {
    // An empty part gives 0, so "4..1" becomes 4, 0, 1 and an empty version becomes a single 0.
    // Parsing stops at the first character that is no digit, so "3b" counts as 3.
    std::vector<long> parts;
    while (true) {
        auto dot = version.find('.');
        auto part = version.substr(0, dot);
        long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos)
            return parts;
        version.remove_prefix(dot + 1);
    }
}

// Compares two dotted versions part by part, missing parts as 0.
int compareVersions(std::string_view a, std::string_view b) {
    // Comparing numbers rather than text puts "10.0" above "4.0", and filling with zeros makes "4"
    // equal to "4.0".
    auto x = versionParts(a);
    auto y = versionParts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        long p = i < x.size() ? x[i] : 0;
        long q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

// Gives null for a value that is no array, an empty array or a first element that is no string.
// The pointer refers into the value passed in, so callers keep that value in a local while they
// use the result.
base::Text const* firstString(base::Value const& value) {
    if (auto const* array = value.array(); array && array->size() > 0)
        return array->at(0).string();
    return nullptr;
}

}

void HowdyConfiguration::setUp(HowdyConfiguration value) {
    Configuration::set(std::move(value));
}

HowdyConfiguration const& HowdyConfiguration::current() {
    return Configuration::get();
}

void HowdyConfiguration::reset() {
    Configuration::reset();
}

HowdySDK::HowdySDK(std::string appId, std::optional<std::string> appURL)
    : appId_(std::move(appId))
    , appURL_(std::move(appURL)) {
}

// The raw pointer is taken before the move, since sdk must not be read after it. The reference
// must not be null, as the start event is logged through it.
HowdySDK* HowdySDK::install(base::Ref<HowdySDK> sdk) {
    auto* installed = sdk.get();
    base::SharedInstance<HowdySDK>::install(std::move(sdk));
    installed->logAnalyticsEvent("howdy-start");
    return installed;
}

HowdySDK* HowdySDK::startHowdyWithAppId(std::string const& appId) {
    return install(base::make<HowdySDK>(appId, appURLSchema()));
}

HowdySDK* HowdySDK::startHowdyWithAppId(
    std::string const& appId, std::optional<std::string> const& appURL) {
    return install(base::make<HowdySDK>(appId, appURL));
}

HowdySDK* HowdySDK::sharedSDK() {
    return base::SharedInstance<HowdySDK>::current().get();
}

void HowdySDK::resetSharedSDK() {
    base::SharedInstance<HowdySDK>::reset();
}

// Version "4.0" itself passes; "3.2" compares as -1 and does not.
bool HowdySDK::isSupported() {
    return compareVersions(ui::Device::currentDevice().systemVersion(), "4.0") >= 0;
}

bool HowdySDK::canOpenHowdy() {
    return ui::Application::sharedApplication().canOpenURL(CheckinURL);
}

void HowdySDK::openAppStore() {
    auto const& host = HowdyConfiguration::current().appStoreHost;
    if (host.empty()) {
        foundation::log("Howdy: no store host configured; the store page is not opened");
        return;
    }
    ui::Application::sharedApplication().openExternalURL(
        foundation::format("https://%@/us/app/howdy/id000000000?mt=8", host));
}

std::optional<std::string> HowdySDK::appURLSchema() {
    auto types = foundation::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleURLTypes");
    auto const* array = types.array();
    if (!array)
        return std::nullopt;
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto const* type = array->at(i).dictionary();
        if (!type)
            continue;
        auto const& schemes = type->objectForKey("CFBundleURLSchemes");
        if (!schemes.array())
            continue;
        if (auto const* scheme = firstString(schemes))
            return foundation::format("%@://", *scheme);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string HowdySDK::deviceId() {
    return HowdyConfiguration::current().deviceId;
}

std::string HowdySDK::defaultAppName() {
    return foundation::Bundle::mainBundle()
        .objectForInfoDictionaryKey("CFBundleName")
        .stringValue();
}

// The list of icon files wins over the single icon entry, which is read only when the list has no
// first string. Null when neither names a file, and the explain screen then draws no icon.
base::Ref<ui::Image> HowdySDK::appImage() {
    auto& bundle = foundation::Bundle::mainBundle();
    auto const files = bundle.objectForInfoDictionaryKey("CFBundleIconFiles");
    auto const file = bundle.objectForInfoDictionaryKey("CFBundleIconFile");
    std::string name;
    if (auto const* first = firstString(files))
        name = *first;
    else if (auto const* single = file.string())
        name = *single;
    if (name.empty())
        return nullptr;
    return ui::Image::imageNamed(name);
}

void HowdySDK::checkin() {
    // An empty message is left out of the link, so this opens the same link as no message at all.
    checkinWithMessage(std::string());
}

void HowdySDK::checkinWithMessage(std::optional<std::string> const& message) {
    // Keeps the client alive if the shared instance is replaced while the check-in is under way.
    base::Ref<HowdySDK> keep(this);
    logAnalyticsEvent("checkin-button-clicked");
    if (canOpenHowdy())
        openHowdyWithMessage(message);
    else
        openExplainModalWithMessage(message);
}

// App id 12 with no app URL and the message hi ends in "?app_store_id=12&next=&message=hi". The
// next field is present even when empty, while message appears only when it has text. Values are
// escaped so that their own characters do not break up the query.
std::string HowdySDK::checkinURLWithMessage(std::optional<std::string> const& message) const {
    auto url = foundation::format("%@?app_store_id=%@&next=%@", CheckinURL,
        foundation::addingStrictPercentEscapes(appId_),
        foundation::addingStrictPercentEscapes(appURL_.value_or("")));
    if (message && !message->empty())
        url += "&message=" + foundation::addingStrictPercentEscapes(*message);
    return url;
}

void HowdySDK::openHowdyWithMessage(std::optional<std::string> const& message) {
    ui::Application::sharedApplication().openExternalURL(checkinURLWithMessage(message));
}

void HowdySDK::openExplainModalWithMessage(std::optional<std::string> const& message) {
    // Checked before the screen is built, so an older system gets only the alert.
    if (!isSupported()) {
        ui::AlertView::create("You need to upgrade!",
            "Your version of iOS is out of date. To use Howdy, you will first need to upgrade "
            "iOS. Plug your device into your computer and start iTunes.",
            nullptr, "OK")
            ->show();
        return;
    }
    auto screen = HZExplainScreenView::init();
    // Picks the first name that is not empty: the one set on the client, then the bundle's, then a
    // neutral phrase that still reads well in the screen's sentences.
    if (appName_ && !appName_->empty())
        screen->setAppName(*appName_);
    else if (auto name = defaultAppName(); !name.empty())
        screen->setAppName(name);
    else
        screen->setAppName("this game");
    screen->setTag(HZExplainScreenView::Tag);
    // The screen retains this client, so its later actions use it even if another becomes the
    // shared one.
    screen->setSdk(base::Ref<HowdySDK>(this));
    if (message)
        screen->setMessage(*message);
    // Comes last because show() lays out and attaches the screen, which should have its name,
    // client and message by then.
    screen->show();
}

void HowdySDK::logAnalyticsEvent(std::string const& event) {
    requestURL("track_sdk_event",
        *base::Dictionary::create({{"device_id", deviceId()}, {"for_game_store_id", appId_},
            {"type", event}, {"platform", "iphone"}}));
}

void HowdySDK::requestURL(std::string const& path, base::Dictionary const& params) {
    auto const& endpoint = HowdyConfiguration::current().webEndpoint;
    // Without an endpoint nothing is sent, and callers are not told, so analytics can be logged
    // freely before the service is configured.
    if (endpoint.empty()) {
        foundation::log("Howdy: no check-in service configured; %@ is not sent", path);
        return;
    }
    std::string query;
    for (auto const& key : params.keys()) {
        // Parameters whose value is no string are dropped from the query, key included.
        auto const* value = params.objectForKey(key).string();
        if (!value)
            continue;
        query += (query.empty() ? "" : "&") + foundation::addingStrictPercentEscapes(key) + "="
            + foundation::addingStrictPercentEscapes(*value);
    }
    auto url = endpoint;
    // Trims every trailing slash so that the path is joined by exactly one: "base//" becomes
    // "base/mobile/track_sdk_event".
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    url += "/mobile/" + path;
    if (!query.empty())
        url += "?" + query;
    foundation::URLConnection::connectionWithRequest(
        foundation::URLRequest::requestWithURL(url), this);
}

}
