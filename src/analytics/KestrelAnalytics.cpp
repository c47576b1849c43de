/*
 * Gives the app one static entry point to usage analytics. Settings live in a single locked struct
 * and are copied onto each new session, while events, errors and page views go straight to the
 * current session and are dropped when there is none. startSession stores the key, makes the first
 * session and ties pause, resume and end to the application's notifications. Uploads run on
 * detached threads, and a background task covers the one begun at a pause. The app version has to
 * be set before the session starts.
 */
#include <analytics/KestrelAnalytics.hpp>

#include <analytics/KestrelDates.hpp>
#include <analytics/KestrelFileCache.hpp>
#include <analytics/KestrelHeartBeater.hpp>
#include <analytics/KestrelPageViewDelegate.hpp>
#include <analytics/KestrelProtocolData.hpp>
#include <analytics/KestrelSession.hpp>
#include <analytics/KestrelUtil.hpp>

#include <ui/AlertView.hpp>
#include <ui/Application.hpp>

#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>

#include <base/Exception.hpp>

#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

namespace analytics {

namespace {

// The facade's settings, one value each for the whole process. Upload threads
// read some of them, so they are behind one lock.
struct Settings {
    std::optional<std::string> apiKey;
    std::optional<std::string> appVersion;
    std::optional<std::string> userID;
    std::optional<std::string> gender;
    // Unlike the user id and gender, the age is handed to a new session even when it was never
    // set, as -1.
    int age {-1};
    bool sessionReportsOnClose {true};
    bool sessionReportsOnPause {true};
    bool eventLogging {true};
    int sessionContinueSeconds {KestrelAnalytics::defaultSessionContinueSeconds};
    bool adLoop {false};
    bool videoAds {false};
    bool adSpot {false};
    bool secureTransport {false};
    std::string reportHost;
    // When present, this wins over the address built from reportHost and secureTransport.
    std::optional<std::string> serverURL;
    std::optional<std::string> savedResponseURL;
    // Time of the latest pause; resumeSession compares it with the present time to choose between
    // continuing and starting afresh.
    std::optional<base::Date> pauseDate;
};

// Not recursive: a function given to readSetting or writeSetting must not call a facade method
// that takes this lock again.
std::mutex settingsMutex;
Settings settings;

// The one task that covers the pause upload, or the invalid id. Whoever exchanges the id out of
// here is the one to end the task.
std::atomic<ui::Application::BackgroundTaskIdentifier> backgroundTask {
    ui::Application::BackgroundTaskInvalid};

std::vector<foundation::ObservationToken>& observations() {
    static std::vector<foundation::ObservationToken> tokens;
    return tokens;
}

// The result is returned by value, so the caller works on a copy after the lock is released.
template<typename F> auto readSetting(F read) {
    std::lock_guard lock(settingsMutex);
    return read(settings);
}

template<typename F> void writeSetting(F write) {
    std::lock_guard lock(settingsMutex);
    write(settings);
}

// Runs an operation on the current session when usage may be sent and there is one.
template<typename F> void onCurrentSession(F operation) {
    KestrelUtil::guarded([&] {
        if (!KestrelAnalytics::sendUsageInfo())
            return;
        if (auto session = KestrelSession::currentSession())
            operation(*session);
    });
}

// Drops white space anywhere in the key, not just at its ends: " AB C " becomes "ABC".
std::string withoutSpaces(std::string const& key) {
    std::string trimmed;
    for (char c : key) {
        // std::isspace is undefined for negative values, which a plain char may hold for bytes
        // above 127; hence the cast.
        if (!std::isspace(static_cast<unsigned char>(c)))
            trimmed += c;
    }
    return trimmed;
}

}

// Lets the log show that a key was given, and its length, without showing the key: a key of 20
// characters logs as "<20 characters>".
std::string KestrelAnalytics::maskedKey(std::string const& apiKey) {
    return foundation::format("<%d characters>", int(apiKey.size()));
}

void KestrelAnalytics::startSession(std::string const& apiKey) {
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        KestrelUtil::debugLog(
            "KestrelAnalytics: Start session called with apiKey[%@]", maskedKey(apiKey));
        auto key = withoutSpaces(apiKey);
        // Stored before the session is made, because createAndSendSession reads the key back from
        // the settings.
        writeSetting([&](Settings& s) { s.apiKey = key; });
        KestrelUtil::debugLog(
            "KestrelAnalytics: Trim white space and use apiKey[%@]", maskedKey(key));
        KestrelHeartBeater::createAndStartInstance(1.0);
        KestrelFileCache::createInstanceWithApiKey(key, KestrelSession::getAgentVersion());
        createAndSendSession();

        auto& center = foundation::NotificationCenter::defaultCenter();
        auto& tokens = observations();
        // Drops the tokens of an earlier start, so that a second startSession does not leave two
        // sets and handle each pause or resume twice.
        tokens.clear();
        tokens.push_back(center.observe(
            ui::Application::WillTerminateNotification, [](auto const&) { endSession(); }));
        tokens.push_back(center.observe(
            ui::Application::WillResignActiveNotification, [](auto const&) { pauseSession(); }));
        tokens.push_back(center.observe(
            ui::Application::DidBecomeActiveNotification, [](auto const&) { resumeSession(); }));
        KestrelUtil::debugLog(
            "KestrelAnalytics: Finish starting session with apiKey[%@]", maskedKey(key));
    });
}

// Makes a new session from the stored key and brings it in line with the stored settings. It
// serves both the first start and a return after a long pause, so choices made earlier carry over
// to the later session.
void KestrelAnalytics::createAndSendSession() {
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        auto key = readSetting([](Settings& s) { return s.apiKey.value_or(""); });
        KestrelSession::createActiveKestrelSession(key);
        // Takes a copy of all settings, since the setters below lock settingsMutex themselves and
        // would deadlock if called under it.
        auto current = readSetting([](Settings& s) { return s; });
        setSessionReportsOnCloseEnabled(current.sessionReportsOnClose);
        setSessionReportsOnPauseEnabled(current.sessionReportsOnPause);
        setEventLoggingEnabled(current.eventLogging);
        setAge(current.age);
        if (current.userID)
            setUserID(current.userID);
        if (current.gender)
            setGender(current.gender);
        // The upload runs on its own thread so that the caller does not wait. It has its own guard
        // because the one around this method does not reach into another thread.
        foundation::Thread::detach(
            [] { KestrelUtil::guarded([] { KestrelSession::sendSessionsToServerForAdLoop(); }); });
    });
}

void KestrelAnalytics::pauseSession() {
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        // Noted before the session check, so the time is recorded even when no session exists.
        writeSetting([](Settings& s) { s.pauseDate = KestrelDates::now(); });
        auto session = KestrelSession::currentSession();
        if (!session)
            return;
        session->pauseSession();
        session->endSessionAndSend(false, false);
        // With pause reports off, the session has still been paused and ended, but no background
        // task and no upload are started.
        if (!session->sessionReportsOnPauseEnabled())
            return;
        // Ends a task left from an earlier pause first; storing the new id over it would lose the
        // old one, and it could not be ended.
        stopBackgroundTask();
        KestrelUtil::debugLog("KestrelAnalytics: start background task");
        // The task is requested before the upload thread starts, so the upload has cover if the
        // app goes to the background. If time runs out, the handler ends the task.
        backgroundTask.store(
            ui::Application::sharedApplication().beginBackgroundTask([] { stopBackgroundTask(); }));
        foundation::Thread::detach([] {
            KestrelUtil::guarded([] { KestrelSession::sendSessionsToServerForSessionPause(); });
        });
    });
}

void KestrelAnalytics::stopBackgroundTask() {
    KestrelUtil::guarded([] {
        // The application belongs to the main thread; the pause upload ends its
        // task from its own thread through the main run loop.
        if (!foundation::Thread::isMainThread()) {
            foundation::RunLoop::main().perform([] { stopBackgroundTask(); });
            return;
        }
        // The id is taken and replaced in one step. The expiry handler, the upload and a later
        // pause may all ask for the stop, but only the first to get a valid id ends the task.
        auto task = backgroundTask.exchange(ui::Application::BackgroundTaskInvalid);
        if (task == ui::Application::BackgroundTaskInvalid)
            return;
        KestrelUtil::debugLog("KestrelAnalytics: stop background task");
        ui::Application::sharedApplication().endBackgroundTask(task);
    });
}

// Continues the old session after a short pause, or saves it and starts another after a long one.
// With no session and a short pause, nothing happens.
void KestrelAnalytics::resumeSession() {
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        auto [pauseDate, continueSeconds] = readSetting(
            [](Settings& s) { return std::pair(s.pauseDate, s.sessionContinueSeconds); });
        auto elapsed = KestrelProtocolData::timeIntervalFrom(pauseDate, KestrelDates::now());
        auto session = KestrelSession::currentSession();
        // The elapsed time is in milliseconds. With a limit of 10 seconds, 10000 still continues
        // the session and 10001 starts a new one. The product is widened to 64 bits because an int
        // would overflow above 2147483 seconds.
        if (elapsed > std::int64_t(continueSeconds) * 1000) {
            // The old session is saved before createAndSendSession makes the one that takes its
            // place.
            if (session)
                session->saveSession();
            createAndSendSession();
        } else if (session) {
            session->resumeSession();
        }
    });
}

void KestrelAnalytics::endSession() {
    onCurrentSession([](KestrelSession& session) { session.endSession(); });
}

void KestrelAnalytics::logEvent(std::string const& name) {
    logEvent(name, nullptr, false);
}

void KestrelAnalytics::logEvent(std::string const& name, base::Ref<base::Dictionary> parameters) {
    logEvent(name, std::move(parameters), false);
}

void KestrelAnalytics::logEvent(std::string const& name, bool timed) {
    logEvent(name, nullptr, timed);
}

// The shorter overloads end here, with null parameters and an untimed event as their defaults.
void KestrelAnalytics::logEvent(
    std::string const& name, base::Ref<base::Dictionary> parameters, bool timed) {
    onCurrentSession(
        [&](KestrelSession& session) { session.recordEvent(name, parameters, timed); });
}

void KestrelAnalytics::endTimedEvent(
    std::string const& name, base::Ref<base::Dictionary> parameters) {
    onCurrentSession([&](KestrelSession& session) { session.endTimedEvent(name, parameters); });
}

// Turns the exception into text by rethrowing it and seeing which handler takes it. A
// base::Exception gives "name: reason", a standard exception its what() after a fixed prefix, and
// anything else a fixed text; a null pointer leaves the text unset.
void KestrelAnalytics::logError(
    std::string const& errorId, std::string const& message, std::exception_ptr exception) {
    std::optional<std::string> text;
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (base::Exception const& caught) {
            text = caught.name() + ": " + caught.reason();
        } catch (std::exception const& caught) {
            text = std::string("std::exception: ") + caught.what();
        } catch (...) {
            text = "unknown: (no reason)";
        }
    }
    // The argument is an optional string, so this picks the other overload and does not call
    // itself.
    logError(errorId, message, text);
}

void KestrelAnalytics::logError(std::string const& errorId, std::string const& message,
    std::optional<std::string> exceptionText) {
    onCurrentSession(
        [&](KestrelSession& session) { session.recordError(errorId, message, exceptionText); });
}

void KestrelAnalytics::logPageView() {
    onCurrentSession([](KestrelSession& session) { session.maybeIncrementPageView(); });
}

void KestrelAnalytics::logAllPageViews(ui::ViewController* controller) {
    KestrelUtil::guarded([&] {
        if (sendUsageInfo())
            KestrelPageViewDelegate::createDelegateOnTarget(controller);
    });
}

// The position goes to the current session only. It is not kept in the settings, so
// createAndSendSession does not pass it to a later session.
void KestrelAnalytics::setLatitude(
    double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy) {
    onCurrentSession([&](KestrelSession& session) {
        session.setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
    });
}

// Applied to the running session and also stored, so it can be set before startSession and is
// passed on to later sessions. An empty optional clears the stored value, and later sessions are
// then given no id.
void KestrelAnalytics::setUserID(std::optional<std::string> userID) {
    onCurrentSession([&](KestrelSession& session) { session.setUserID(userID); });
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        writeSetting([&](Settings& s) { s.userID = userID; });
        KestrelUtil::debugLog("KestrelAnalytics: setUserID[%@]", userID.value_or("(null)"));
    });
}

void KestrelAnalytics::setGender(std::optional<std::string> gender) {
    onCurrentSession([&](KestrelSession& session) { session.setGender(gender); });
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        writeSetting([&](Settings& s) { s.gender = gender; });
        KestrelUtil::debugLog("KestrelAnalytics: setGender[%@]", gender.value_or("(null)"));
    });
}

// createAndSendSession also calls this with the stored age; the write then changes nothing and
// only the session is updated.
void KestrelAnalytics::setAge(int age) {
    KestrelUtil::guarded([&] {
        if (sendUsageInfo())
            writeSetting([&](Settings& s) { s.age = age; });
    });
    onCurrentSession([&](KestrelSession& session) { session.setAge(age); });
}

// Stored without needing a session, so a choice made before startSession takes effect when the
// session is made. The two report switches below work the same way.
void KestrelAnalytics::setEventLoggingEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.eventLogging = enabled; });
    onCurrentSession([&](KestrelSession& session) { session.setEventLoggingEnabled(enabled); });
}

void KestrelAnalytics::setSessionReportsOnCloseEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.sessionReportsOnClose = enabled; });
    onCurrentSession(
        [&](KestrelSession& session) { session.setSessionReportsOnCloseEnabled(enabled); });
}

void KestrelAnalytics::setSessionReportsOnPauseEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.sessionReportsOnPause = enabled; });
    onCurrentSession(
        [&](KestrelSession& session) { session.setSessionReportsOnPauseEnabled(enabled); });
}

// Read at the time of resuming, so a change made during a pause already applies to that pause.
void KestrelAnalytics::setSessionContinueSeconds(int seconds) {
    writeSetting([&](Settings& s) { s.sessionContinueSeconds = seconds; });
}

void KestrelAnalytics::setMaxSessionsSaved(int maximum) {
    KestrelSession::setMaxSessions(maximum);
}

void KestrelAnalytics::setAppVersion(std::string version) {
    KestrelUtil::guarded([&] {
        if (!sendUsageInfo())
            return;
        // Once a session exists the new version is refused: an alert tells the developer, and the
        // stored version stays as it was.
        if (KestrelSession::currentSession()) {
            ui::AlertView::create("",
                "KestrelAnalytics: Please call setAppVersion before startSession.", nullptr,
                "Cancel")
                ->show();
            return;
        }
        KestrelUtil::debugLog("KestrelAnalytics: setAppVersion[%@]", version);
        writeSetting([&](Settings& s) { s.appVersion = std::move(version); });
    });
}

void KestrelAnalytics::setReportHost(std::string host) {
    writeSetting([&](Settings& s) { s.reportHost = std::move(host); });
}

void KestrelAnalytics::setServerURL(std::string url) {
    writeSetting([&](Settings& s) { s.serverURL = std::move(url); });
}

void KestrelAnalytics::setSavedResponseURL(std::optional<std::string> url) {
    writeSetting([&](Settings& s) { s.savedResponseURL = std::move(url); });
}

// Also drops an address given through setServerURL, whichever way the switch is set, so that the
// next one is built with the matching scheme. To use an explicit address, call setServerURL after
// this.
void KestrelAnalytics::setSecureTransportEnabled(bool enabled) {
    writeSetting([&](Settings& s) {
        s.secureTransport = enabled;
        s.serverURL.reset();
    });
}

void KestrelAnalytics::setAdLoopEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.adLoop = enabled; });
}

void KestrelAnalytics::setVideoAdsEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.videoAds = enabled; });
}

void KestrelAnalytics::setAdSpotEnabled(bool enabled) {
    writeSetting([&](Settings& s) { s.adSpot = enabled; });
}

void KestrelAnalytics::setDebugLogEnabled(bool enabled) {
    KestrelUtil::setDebugLogEnabled(enabled);
}

void KestrelAnalytics::setShowErrorInLogEnabled(bool enabled) {
    KestrelUtil::setShowErrorInLogEnabled(enabled);
}

void KestrelAnalytics::setDeviceIdentifier(std::string identifier) {
    KestrelSession::setDeviceIdentifier(std::move(identifier));
}

bool KestrelAnalytics::adLoopEnabled() {
    return readSetting([](Settings& s) { return s.adLoop; });
}

bool KestrelAnalytics::videoAdsEnabled() {
    return readSetting([](Settings& s) { return s.videoAds; });
}

bool KestrelAnalytics::adSpotEnabled() {
    return readSetting([](Settings& s) { return s.adSpot; });
}

// The device identifier goes out as itself; it is the installation's own.
bool KestrelAnalytics::udidEnabled() {
    return true;
}

std::string KestrelAnalytics::serverURL() {
    return readSetting([](Settings& s) {
        if (s.serverURL)
            return *s.serverURL;
        if (s.reportHost.empty())
            return std::string();
        return std::string(s.secureTransport ? "https://" : "http://") + s.reportHost + reportPath;
    });
}

std::optional<std::string> KestrelAnalytics::savedResponseURL() {
    return readSetting([](Settings& s) { return s.savedResponseURL; });
}

std::optional<std::string> KestrelAnalytics::appVersion() {
    return readSetting([](Settings& s) { return s.appVersion; });
}

std::string KestrelAnalytics::getKestrelAgentVersion() {
    return KestrelSession::getAgentVersion();
}

int KestrelAnalytics::sessionContinueSeconds() {
    return readSetting([](Settings& s) { return s.sessionContinueSeconds; });
}

// The one switch that the session and logging calls check before doing anything; it is constantly
// on, so those checks pass.
bool KestrelAnalytics::sendUsageInfo() {
    return true;
}

// Returns the facade to its initial state. The observers go first, so no application notification
// can reach a half-reset state. Call it on the main thread: the background task is ended directly
// here, without the hop that stopBackgroundTask makes.
void KestrelAnalytics::reset() {
    observations().clear();
    writeSetting([](Settings& s) { s = Settings {}; });
    auto task = backgroundTask.exchange(ui::Application::BackgroundTaskInvalid);
    if (task != ui::Application::BackgroundTaskInvalid)
        ui::Application::sharedApplication().endBackgroundTask(task);
    KestrelHeartBeater::resetInstance();
    KestrelSession::resetClassState();
    KestrelSession::setDeviceIdentifier({});
}

}
