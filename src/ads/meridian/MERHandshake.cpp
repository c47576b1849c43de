/*
 * Asks the ad server for its settings, applies the reply and arms a timer for the next request. At
 * launch a saved reply is applied first, and a request goes out only if the saved due time is
 * absent or past. Received bytes collect in one buffer until the connection finishes, then go
 * through takeReply to parseResponseAndSetupNextHandshake, which also handles the saved reply. The
 * checks on video timing compare stored dates with the settings applied last.
 */
#include <ads/meridian/MERHandshake.hpp>

#include <ads/meridian/MERConfiguration.hpp>
#include <ads/meridian/MERValues.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/Locale.hpp>
#include <foundation/Paths.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Strings.hpp>
#include <foundation/SystemInfo.hpp>
#include <foundation/URLRequest.hpp>
#include <foundation/UserDefaults.hpp>
#include <toolkit/json/PJsonParser.hpp>
#include <ui/AlertView.hpp>
#include <ui/Device.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace ads::meridian {

namespace {

base::Date now() {
    return {foundation::Clock::current().wallTime()};
}

// The name the reply's "adtypes" table uses for an ad type.
char const* adTypeName(int adType) {
    switch (adType) {
    case 2:
        return "MERBannerAdBottom";
    case 3:
        return "MERBannerAdRectangle";
    case 4:
        return "MERFullScreenAdLaunch";
    case 5:
        return "MERFullScreenAdTransition";
    default:
        // Types 0 and 1 and unknown numbers land here, so each int yields a table name.
        return "MERBannerAdTop";
    }
}

std::optional<base::Date> dateFrom(base::Dictionary const& state, std::string_view key) {
    if (auto const* date = state.objectForKey(key).date())
        return *date;
    return std::nullopt;
}

double secondsSince(base::Date date) {
    // With a stored date of 1000 and a clock set back to 400 this gives 600, not -600; a negative
    // age would hold the interval checks closed until the clock caught up.
    return std::fabs(now().seconds - date.seconds);
}

}

MERHandshake& MERHandshake::sharedHandshake() {
    return base::SharedInstance<MERHandshake>::get();
}

void MERHandshake::purgeSharedHandshake() {
    base::SharedInstance<MERHandshake>::reset();
}

MERHandshake::MERHandshake() {
    // Read first, because a request sent from this constructor puts apid_ in its query.
    if (auto apid = foundation::UserDefaults::standardUserDefaults().stringForKey(apidDefaultsKey))
        apid_ = *apid;

    if (!foundation::PropertyList::dictionaryWithContentsOfFile(statePath())) {
        requestConfiguration();
        return;
    }
    loadState();
    // Passing false applies the saved settings but leaves the dates alone. With true, each launch
    // would push the next handshake a full interval away, and an app started often might never
    // ask.
    parseResponseAndSetupNextHandshake(false);
    // A due time of 5000 read at 4400 arms the timer for 600 s; read at 5200 it sends the request
    // now.
    if (nextHandshakeToOccurAt_ && nextHandshakeToOccurAt_->seconds >= now().seconds)
        scheduleRequest(nextHandshakeToOccurAt_->seconds - now().seconds);
    else
        requestConfiguration();
}

// The connection was given this object as its delegate and the timer's closure captures a bare
// this, so both must be stopped before the object goes.
MERHandshake::~MERHandshake() {
    stopRequest();
    if (nextHandshakeTimer_)
        nextHandshakeTimer_->invalidate();
}

std::string MERHandshake::statePath() {
    return foundation::stringByAppendingPathComponent(meridianFolderPath(), "merhandshake.archive");
}

std::string MERHandshake::configurationPath() const {
    auto locale = foundation::currentLocaleCodes();
    // Each value is escaped before joining, so that a separator inside a value cannot split the
    // query.
    auto escaped
        = [](std::string_view value) { return foundation::addingStrictPercentEscapes(value); };
    return "appConfigServlet?apid=" + escaped(apid_) + "&merisdk=" + escaped(sdkVersion)
        + "&dv=" + escaped(ui::Device::currentDevice().systemVersion())
        + "&dm=" + escaped(foundation::hardwareMachineName())
        + "&auid=" + escaped(MERConfiguration::current().installationIdentifier) + "&language="
        + escaped(locale.language) + "&country=" + escaped(locale.country.value_or(""));
}

void MERHandshake::requestConfiguration() {
    auto const& base = MERConfiguration::current().adServerBaseURL;
    if (base.empty()) {
        logError("no ad server is configured; the handshake is not sent");
        return;
    }
    // Cancelling the earlier connection and emptying the buffer keeps the bytes of two replies
    // from mixing.
    stopRequest();
    connectionData_.clear();
    connection_ = foundation::URLConnection::create(
        foundation::URLRequest(base + configurationPath()), this);
}

void MERHandshake::stopRequest() {
    if (connection_) {
        connection_->cancel();
        connection_ = nullptr;
    }
}

void MERHandshake::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    connectionData_.insert(connectionData_.end(), data.begin(), data.end());
}

void MERHandshake::connectionDidFinishLoading(foundation::URLConnection&) {
    connection_ = nullptr;
    // A completed load ends the run of failures even if its body is then rejected; the next
    // network error waits 10 s again.
    failures_ = 0;
    std::string text(connectionData_.begin(), connectionData_.end());
    connectionData_.clear();
    takeReply(text, true);
}

void MERHandshake::takeReply(std::string_view body, bool schedule) {
    // Bytes that are not UTF-8 make no text, so no reply.
    handshakeResponse_ = foundation::isValidUtf8(body)
        ? toolkit::json::PJsonParser::parser()->objectWithString(body)
        : base::Value();
    parseResponseAndSetupNextHandshake(schedule);
}

void MERHandshake::didFailWithError(foundation::URLConnection&, foundation::URLError const& error) {
    connection_ = nullptr;
    connectionData_.clear();
    // Asked again, later each time while the network stays down; the last good
    // reply's settings stay in force meanwhile.
    auto delay = retryDelays[std::min<std::size_t>(failures_, std::size(retryDelays) - 1)];
    ++failures_;
    foundation::log(
        "MERSDK: handshake failed (%@); asking again in %.0f s", error.localizedDescription, delay);
    scheduleRequest(delay);
}

void MERHandshake::scheduleRequest(double seconds) {
    if (nextHandshakeTimer_)
        nextHandshakeTimer_->invalidate();
    nextHandshakeTimer_ = foundation::Timer::scheduledTimer(
        seconds, [this](foundation::Timer&) { requestConfiguration(); }, false);
}

void MERHandshake::parseResponseAndSetupNextHandshake(bool schedule) {
    auto const* reply = handshakeResponse_.dictionary();
    if (!reply) {
        logError("Invalid Response - No handshake");
        return;
    }
    auto const* shake = reply->objectForKey("merishake").dictionary();
    if (!shake) {
        logError("Invalid Response - No merishake");
        return;
    }
    // An empty array counts as no error. Otherwise each dictionary entry is reported and the
    // reply's settings are ignored, so this check must stay above the assignments.
    if (auto const* errors = shake->objectForKey("errors").array(); errors && errors->size() > 0) {
        for (auto const& entry : errors->values()) {
            auto const* error = entry.dictionary();
            if (!error)
                continue;
            auto const* message = error->objectForKey("message").string();
            auto const* type = error->objectForKey("type").string();
            showError(message ? *message : std::string(), type ? *type : std::string_view());
        }
        return;
    }
    deferredviewtimeout_ = shake->objectForKey("deferredviewtimeout").floatValue();
    isAdCallAllowed_ = !shake->objectForKey("kill").boolValue();
    handshakeCallbackDuration_ = shake->objectForKey("handshakecallback").floatValue();
    adTypes_ = shake->objectForKey("adtypes");
    if (schedule) {
        // The dates must be set before the file is written; in the other order a relaunch would
        // read the previous due time and ask again too early.
        setupNextHandshake();
        saveState();
    }
}

void MERHandshake::setupNextHandshake() {
    // A missing or tiny interval would ask again at once, and again after that.
    double interval = std::max<double>(handshakeCallbackDuration_, minimumCallbackDuration);
    // At time 1000 a callback of 5 becomes an interval of 60 and a due time of 1060. The due time
    // is kept as a date so that a relaunch can work out the remainder.
    lastHandshakeMadeAt_ = now();
    nextHandshakeToOccurAt_ = base::Date {lastHandshakeMadeAt_->seconds + interval};
    scheduleRequest(interval);
}

void MERHandshake::saveState() const {
    auto state = base::Dictionary::create();
    // Nulls are stripped because a property list cannot hold them, while JSON can.
    if (!handshakeResponse_.isNull())
        state->setObject("handshakeResponse", withoutNulls(handshakeResponse_));
    auto putDate = [&](char const* key, std::optional<base::Date> const& date) {
        if (date)
            state->setObject(key, *date);
    };
    putDate("lastHandshakeMadeAt", lastHandshakeMadeAt_);
    putDate("nextHandshakeToOccurAt", nextHandshakeToOccurAt_);
    putDate("lastVideoPlayedAt", lastVideoPlayedAt_);
    putDate("lastVideoRequestMadeAt", lastVideoRequestMadeAt_);
    foundation::PropertyList::writeToFile(state, statePath());
}

void MERHandshake::loadState() {
    auto state = foundation::PropertyList::dictionaryWithContentsOfFile(statePath());
    if (!state)
        return;
    // This restores the reply only as data; the settings change once
    // parseResponseAndSetupNextHandshake has run.
    handshakeResponse_ = state->objectForKey("handshakeResponse");
    lastHandshakeMadeAt_ = dateFrom(*state, "lastHandshakeMadeAt");
    nextHandshakeToOccurAt_ = dateFrom(*state, "nextHandshakeToOccurAt");
    lastVideoPlayedAt_ = dateFrom(*state, "lastVideoPlayedAt");
    lastVideoRequestMadeAt_ = dateFrom(*state, "lastVideoRequestMadeAt");
}

void MERHandshake::setLastVideoPlayedAt(base::Date date) {
    lastVideoPlayedAt_ = date;
    saveState();
}

void MERHandshake::setLastVideoRequestMadeAt(base::Date date) {
    lastVideoRequestMadeAt_ = date;
    saveState();
}

bool MERHandshake::isDeferredTimeoutExpired() const {
    return lastVideoRequestMadeAt_
        && secondsSince(*lastVideoRequestMadeAt_) >= deferredviewtimeout_;
}

bool MERHandshake::isVideoAdRequestAllowed() const {
    // An unset videoInterval is -1, which any elapsed time passes. With 300, a video played 200 s
    // ago still blocks the request.
    return !lastVideoPlayedAt_ || secondsSince(*lastVideoPlayedAt_) >= adConfig().videoInterval;
}

MERAdTypeConfiguration MERHandshake::configurationFromDictionary(base::Value const& entry) {
    MERAdTypeConfiguration configuration;
    auto const* table = entry.dictionary();
    if (!table)
        return configuration;
    auto const& refresh = table->objectForKey("adrefresh");
    auto const* refreshText = refresh.string();
    // The text "sdk", zero and negative numbers all leave adRefresh at -1.
    if (!(refreshText && *refreshText == "sdk") && refresh.floatValue() > 0)
        configuration.adRefresh = refresh.floatValue();
    if (auto const& interval = table->objectForKey("videointerval"); interval.floatValue() > 0)
        configuration.videoInterval = interval.floatValue();
    return configuration;
}

MERAdTypeConfiguration MERHandshake::configurationForAdType(int adType) const {
    MERAdTypeConfiguration configuration;
    if (auto const* table = adTypes_.dictionary())
        configuration = configurationFromDictionary(table->objectForKey(adTypeName(adType)));
    // Set after the lookup, whose result carries adType 0 and would overwrite it.
    configuration.adType = adType;
    return configuration;
}

MERAdTypeConfiguration MERHandshake::adConfig() const {
    // Type 0 is caught here because adTypeName would map it to the top banner's entry.
    return adType_ != 0 ? configurationForAdType(adType_) : MERAdTypeConfiguration {};
}

void MERHandshake::showError(std::string const& message, std::string_view type) {
    if (type == "prompt") {
        ui::AlertView::create("Handshake Error", message, nullptr, "OK")->show();
        return;
    }
    foundation::log("MERSDK: %@", message);
}

void MERHandshake::logError(std::string const& message) {
    showError(message, "log");
}

}
