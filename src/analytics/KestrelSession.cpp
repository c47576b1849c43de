/*
 * Holds what is recorded during one session of the app and carries it from start to end. Creating
 * the active session first turns a leftover archive into a saved, crashed session, then installs a
 * new one as current. Recording calls change the fields under mutex_, and some of them then save
 * the session to disk. Ending stamps the end time, closes open timed events, optionally sends the
 * reports, and then moves the session from the current file to the saved ones. The archive file is
 * handled under a separate lock, and the page-view limiter is shared by all sessions of the
 * process.
 */
#include <analytics/KestrelSession.hpp>

#include <analytics/KestrelAnalytics.hpp>
#include <analytics/KestrelDates.hpp>
#include <analytics/KestrelProtocolData.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/DateFormatter.hpp>
#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>
#include <foundation/Locale.hpp>
#include <foundation/Thread.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace analytics {

namespace {

// The current session is installed, never made on demand.
using CurrentSession = base::SharedInstance<KestrelSession>;

// Guards lastPageViewTime. maybeIncrementPageView takes it before a session's mutex_, so code that
// needs both must keep that order.
std::mutex pageViewMutex;
// Monotonic seconds of the last counted page view, for the whole process.
std::optional<double> lastPageViewTime;

// A value that is not a string reads as empty, so a text field of the wrong type does not make
// decoding fail.
std::string stringOf(base::Value const& value) {
    auto const* text = value.string();
    return text ? *text : std::string();
}

// Log text for a date, in UTC whatever the device's own zone is.
std::string describe(std::optional<base::Date> date) {
    if (!date)
        return "(null)";
    return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss ZZZ", foundation::TimeZone::utc())
        .stringFromDate(*date);
}

std::string describe(base::Ref<base::Dictionary> const& parameters) {
    return parameters ? base::Value(parameters).description() : std::string("(null)");
}

}

// Decoded sessions are built here too; initWithCoder then overwrites the start time, locale and
// time zone set from the present moment.
KestrelSession::KestrelSession(std::string apiKey, std::string appVersion)
    : startTime_(KestrelDates::now())
    , apiKey_(std::move(apiKey))
    , appVersion_(std::move(appVersion))
    , locale_(foundation::currentLocaleIdentifier())
    , timeZone_(foundation::localTimeZoneName(KestrelDates::now())) {
}

std::string KestrelSession::getAgentVersion() {
    return std::to_string(agentVersion);
}

// Archives refer to classes by registered name, so this has to run before a session is archived or
// unarchived; both ways of creating a session call it first. KestrelEvent is registered along with
// it because the event log holds such objects. The once flag makes repeated calls harmless.
void KestrelSession::registerCoding() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        foundation::Coding::registerClass<KestrelSession>("KestrelSession");
        KestrelEvent::registerCoding();
    });
}

// Starts a fresh session and saves it before anything is recorded in it. It does not become the
// current session here; createActiveKestrelSession installs it.
base::Ref<KestrelSession> KestrelSession::initWithAPIKey(
    std::string apiKey, std::string appVersion) {
    registerCoding();
    auto session = base::make<KestrelSession>(std::move(apiKey), std::move(appVersion));
    session->saveToDisk();
    KestrelUtil::debugLog("KestrelAnalytics: Initialized session from scratch with startTime[%@]",
        describe(session->startTime()));
    return session;
}

base::Ref<KestrelSession> KestrelSession::currentSession() {
    return CurrentSession::current();
}

void KestrelSession::setCurrentSession(base::Ref<KestrelSession> session) {
    CurrentSession::install(std::move(session));
}

// ---- archiving

void KestrelSession::encodeWithCoder(foundation::KeyedArchiver& coder) {
    // Held for the whole encoding, so the archive shows one consistent state. This is also why the
    // recording methods leave their locked block before they call saveToDisk. The settings for
    // event logging and for reports on close or pause are not archived.
    std::lock_guard lock(mutex_);
    serializationVersion_ = 1;
    coder.encodeInt(serializationVersion_, "serializationVersion");
    coder.encodeObject(KestrelDates::valueOf(startTime_), "startTime");
    coder.encodeObject(KestrelDates::valueOf(endTime_), "endTime");
    coder.encodeObject(KestrelDates::valueOf(pauseTime_), "pauseTime");
    coder.encodeInt64(totalPauseIntervalMillis_, "pauseIntervalMillis");
    // The pairs become a dictionary keyed by event name, which works because recordEvent keeps one
    // entry for each name.
    auto counts = base::Dictionary::create();
    for (auto const& [name, count] : eventCounts_)
        counts->setObject(name, count);
    coder.encodeObject(base::Value(counts), "eventCounts");
    coder.encodeObject(eventLog_, "eventLog");
    coder.encodeBool(eventLogComplete_, "eventLogComplete");
    auto errors = base::Array::create();
    // Each error is an array read back by position: date, id, message, exception text. Changing
    // this order would mix up the fields of archives already on disk; initWithCoder accepts
    // shorter arrays, so a new field belongs at the end.
    for (auto const& error : errors_) {
        errors->add(
            base::Array::create({error.date, error.errorId, error.message, error.exceptionText}));
    }
    coder.encodeObject(base::Value(errors), "errors");
    coder.encodeInt(totalErrorCount_, "totalErrorCount");
    auto blobs = [](std::vector<base::Bytes> const& log) {
        auto list = base::Array::create();
        for (auto const& blob : log)
            list->add(blob);
        return base::Value(list);
    };
    coder.encodeObject(blobs(adLog_), "adLog");
    coder.encodeObject(blobs(adSpotAdLog_), "adSpotAdLog");
    coder.encodeDouble(latitude_, "latitude");
    coder.encodeDouble(longitude_, "longitude");
    coder.encodeFloat(accuracy_, "accuracy");
    coder.encodeBool(crashed_, "crashed");
    coder.encodeObject(base::Value(apiKey_), "apiKey");
    coder.encodeObject(base::Value(appVersion_), "appVersion");
    // A missing user ID is stored as an empty value rather than an empty string, so decoding can
    // tell an unset ID from one set to "".
    coder.encodeObject(userID_ ? base::Value(*userID_) : base::Value(), "userID");
    coder.encodeInt(pageViewCount_, "pageViewCount");
    coder.encodeObject(base::Value(locale_), "locale");
    coder.encodeObject(base::Value(timeZone_), "timeZone");
    coder.encodeBool(internetAvailable_, "internetAvailable");
    coder.encodeObject(KestrelDates::valueOf(age_), "age");
    coder.encodeInt(gender_, "gender");
}

// Rebuilds a session from an archive, or returns null when the version is unknown, an event count
// is not a number, or an error entry is not an array. Other text fields of the wrong type become
// empty instead. The new object is not yet shared, so its fields are set without taking mutex_.
base::Ref<KestrelSession> KestrelSession::initWithCoder(foundation::KeyedUnarchiver& coder) {
    int version = coder.decodeIntForKey("serializationVersion");
    // Refuses version 2 and above; 1 passes, and so does 0 or less.
    if (version > 0 && version != 1)
        return nullptr;
    auto session = base::make<KestrelSession>(stringOf(coder.decodeObjectForKey("apiKey")),
        stringOf(coder.decodeObjectForKey("appVersion")));
    auto& s = *session;
    s.serializationVersion_ = version;
    s.startTime_ = KestrelDates::dateOf(coder.decodeObjectForKey("startTime"));
    s.endTime_ = KestrelDates::dateOf(coder.decodeObjectForKey("endTime"));
    s.pauseTime_ = KestrelDates::dateOf(coder.decodeObjectForKey("pauseTime"));
    s.totalPauseIntervalMillis_ = coder.decodeInt64ForKey("pauseIntervalMillis");
    s.eventLogComplete_ = coder.decodeBoolForKey("eventLogComplete");
    // The archive is outside input: it is held to the limits that recording keeps,
    // so every count of the record fits its field; what is cut marks the log
    // incomplete.
    auto countsValue = coder.decodeObjectForKey("eventCounts");
    if (auto const* counts = countsValue.dictionary()) {
        for (auto const& [name, count] : *counts) {
            // Tested before the limit, so a bad count refuses the archive even when it stands
            // behind the last name that would be kept.
            if (!count.isNumber())
                return nullptr;
            if (s.eventCounts_.size() < maxEventNames)
                s.eventCounts_.emplace_back(name, count.intValue());
            else
                s.eventLogComplete_ = false;
        }
    }
    for (auto& event : coder.decodeObjectsForKey<KestrelEvent>("eventLog")) {
        // An event without parameters fits, and one with exactly maxEventParameters still does. A
        // larger one is dropped whole, not trimmed.
        bool fits = !event->parameters() || event->parameters()->size() <= maxEventParameters;
        if (fits && s.eventLog_.size() < maxLoggedEvents)
            s.eventLog_.push_back(std::move(event));
        else
            s.eventLogComplete_ = false;
    }
    auto errorsValue = coder.decodeObjectForKey("errors");
    if (auto const* errors = errorsValue.array()) {
        for (auto const& entry : *errors) {
            auto const* fields = entry.array();
            if (!fields)
                return nullptr;
            // Skips the entry instead of leaving the loop, so the later entries still have to be
            // arrays.
            if (s.errors_.size() >= maxErrors)
                continue;
            // Fields that a short array lacks keep their defaults, and a missing or unreadable
            // date becomes a default Date.
            ErrorEntry error;
            if (fields->size() > 0)
                error.date = KestrelDates::dateOf(fields->at(0)).value_or(base::Date {});
            if (fields->size() > 1)
                error.errorId = stringOf(fields->at(1));
            if (fields->size() > 2)
                error.message = stringOf(fields->at(2));
            if (fields->size() > 3)
                error.exceptionText = stringOf(fields->at(3));
            s.errors_.push_back(std::move(error));
        }
    }
    // Read separately from the list, since the total also counts errors that the list had no room
    // for.
    s.totalErrorCount_ = coder.decodeIntForKey("totalErrorCount");
    // Entries that are not bytes, and those past maxAdImpressions, are left out without failing
    // the decode.
    auto blobs = [](base::Value const& value, std::vector<base::Bytes>& log) {
        if (auto const* list = value.array()) {
            for (auto const& blob : *list) {
                if (auto const* bytes = blob.data(); bytes && log.size() < maxAdImpressions)
                    log.push_back(*bytes);
            }
        }
    };
    blobs(coder.decodeObjectForKey("adLog"), s.adLog_);
    blobs(coder.decodeObjectForKey("adSpotAdLog"), s.adSpotAdLog_);
    s.latitude_ = coder.decodeDoubleForKey("latitude");
    s.longitude_ = coder.decodeDoubleForKey("longitude");
    s.accuracy_ = coder.decodeFloatForKey("accuracy");
    s.crashed_ = coder.decodeBoolForKey("crashed");
    auto userID = coder.decodeObjectForKey("userID");
    if (userID.isString())
        s.userID_ = *userID.string();
    s.pageViewCount_ = coder.decodeIntForKey("pageViewCount");
    s.locale_ = stringOf(coder.decodeObjectForKey("locale"));
    s.timeZone_ = stringOf(coder.decodeObjectForKey("timeZone"));
    s.internetAvailable_ = coder.decodeBoolForKey("internetAvailable");
    s.age_ = KestrelDates::dateOf(coder.decodeObjectForKey("age"));
    s.gender_ = coder.decodeIntForKey("gender");
    return session;
}

// ---- lifecycle

base::Ref<KestrelSession> KestrelSession::createActiveKestrelSession(std::string const& apiKey) {
    registerCoding();
    // The screen size is captured only when the caller is on the main thread; on another thread
    // this step is skipped.
    if (foundation::Thread::isMainThread())
        captureScreenSize();
    setSessionKey(apiKey);
    {
        // Held from reading the old archive until it is removed, so other code that takes this
        // lock cannot act on the file halfway through.
        std::lock_guard lock(archiveLock());
        if (auto previous = foundation::KeyedUnarchiver::unarchiveObjectWithFile<KestrelSession>(
                currentSessionFilePath())) {
            // saveSession removes the current file, so an archive still found here belongs to a
            // session that never got that far. It is marked before being added to the saved
            // sessions, so that the mark is part of what is saved.
            previous->setCrashed(true);
            addToSavedSessions(*previous);
            KestrelUtil::debugLog("KestrelAnalytics: Add crashed former session");
        }
        std::error_code error;
        // Removed even when nothing could be decoded, so an unreadable archive is not met again at
        // the next start. The error_code overload keeps a missing file from throwing.
        std::filesystem::remove(currentSessionFilePath(), error);
    }

    std::string version;
    // A version set through KestrelAnalytics wins over the one in the bundle.
    if (auto override = KestrelAnalytics::appVersion())
        version = *override;
    else
        version = foundation::Bundle::mainBundle()
                      .objectForInfoDictionaryKey("CFBundleVersion")
                      .stringValue();
    auto created = initWithAPIKey(apiKey, version);
    setCurrentSession(created);
    KestrelUtil::debugLog("KestrelAnalytics: Created active session with API[%@]",
        KestrelAnalytics::maskedKey(apiKey));
    return created;
}

// Only stamps the time; the length of the pause is added by resumeSession. A second pause without
// a resume replaces the stamp: paused at 10 s and again at 12 s, then resumed at 15 s, adds 3000
// ms and not 5000.
void KestrelSession::pauseSession() {
    {
        std::lock_guard lock(mutex_);
        pauseTime_ = KestrelDates::now();
    }
    saveToDisk();
    KestrelUtil::debugLog(
        "KestrelAnalytics: Pause session with pauseTime[%@]", describe(pauseTime()));
}

void KestrelSession::resumeSession() {
    std::optional<base::Date> resumed;
    {
        std::lock_guard lock(mutex_);
        // Without a pending pause there is nothing to add, and the session is not saved either.
        if (!pauseTime_)
            return;
        resumed = KestrelDates::now();
        // Has to come before the reset below, which clears the start of the pause. Pauses add up:
        // one of 2.5 s and one of 1 s make 3500.
        totalPauseIntervalMillis_ += KestrelProtocolData::timeIntervalFrom(pauseTime_, resumed);
        pauseTime_.reset();
    }
    saveToDisk();
    KestrelUtil::debugLog(
        "KestrelAnalytics: Resume session with resumeTime[%@]", describe(resumed));
}

// Hands the session over from current to saved. It is added to the saved sessions first and loses
// its current file after that; finally it gives up its place as current session.
void KestrelSession::saveSession() {
    addToSavedSessions(*this);
    {
        std::lock_guard lock(archiveLock());
        std::error_code error;
        std::filesystem::remove(currentSessionFilePath(), error);
    }
    CurrentSession::resetIfCurrent(this);
}

void KestrelSession::endSession() {
    endSessionAndSend(true, true);
}

void KestrelSession::endSessionAndSend(bool send, bool removeCurrentSession) {
    // Giving up the place as current session may drop the last reference, yet the final log line
    // still reads endTime() from this object.
    base::Ref<KestrelSession> keep(this);
    {
        std::lock_guard lock(mutex_);
        // Set before endTimedEvents runs, because that method stamps the open events with
        // endTime_.
        endTime_ = KestrelDates::now();
    }
    KestrelUtil::debugLog("KestrelAnalytics: Ending session with endTime[%@]", describe(endTime()));
    endTimedEvents();
    // Needs both the session's own setting and the caller's consent. It follows endTimedEvents, so
    // the timed events already have their end when the sessions are sent.
    if (sessionReportsOnCloseEnabled() && send)
        sendSessionsToServerForEndOfSession();
    // When false, the session stays current and keeps its file. It can then be ended again, which
    // moves endTime_ forward.
    if (removeCurrentSession)
        saveSession();
    KestrelUtil::debugLog(
        "KestrelAnalytics: Ending session with endTime[%@] complete", describe(endTime()));
}

// ---- recording

void KestrelSession::recordEvent(std::string const& name, base::Ref<base::Dictionary> parameters) {
    recordEvent(name, std::move(parameters), false);
}

// Counts the event by name and, where there is room, also logs it with its parameters. The two
// have separate limits, so an event may be counted without being logged. Nothing is saved to disk
// here, unlike with errors and impressions.
void KestrelSession::recordEvent(
    std::string const& name, base::Ref<base::Dictionary> parameters, bool timed) {
    auto shown = describe(parameters);
    KestrelUtil::debugLog(
        "KestrelAnalytics: Recording event eventName[%@] with parameters[%@]", name, shown);
    {
        std::lock_guard lock(mutex_);
        // Such an event is neither counted nor logged; only the incomplete mark shows that
        // something was left out. Exactly maxEventParameters parameters are still accepted.
        if (name.empty() || (parameters && parameters->size() > maxEventParameters)) {
            eventLogComplete_ = false;
            KestrelUtil::debugLog(
                "KestrelAnalytics: Event eventName[%@] with parameters[%@] not recorded", name,
                shown);
        } else {
            auto counted = std::find_if(eventCounts_.begin(), eventCounts_.end(),
                [&](auto const& entry) { return entry.first == name; });
            // A full table stops only new names; names already in it go on counting.
            bool countable = counted != eventCounts_.end() || eventCounts_.size() < maxEventNames;
            if (countable) {
                if (counted == eventCounts_.end()) {
                    eventCounts_.emplace_back(name, 0);
                    // Adding an element may move the vector's storage, which would leave the
                    // iterator from the search dangling, so it is taken anew.
                    counted = eventCounts_.end() - 1;
                }
                counted->second += 1;
                KestrelUtil::debugLog(
                    "KestrelAnalytics: Event count for eventName[%@] updated to count[%d]", name,
                    counted->second);
            }
            // Each of the three reasons for not logging marks the log incomplete, including
            // logging being switched off.
            if (countable && eventLog_.size() < maxLoggedEvents && eventLoggingEnabled_) {
                // The log keeps its own copy, so later changes to the caller's dictionary do not
                // reach the recorded event.
                eventLog_.push_back(KestrelEvent::initWithName(
                    name, timed, parameters ? parameters->copy() : nullptr));
                KestrelUtil::debugLog(
                    "KestrelAnalytics: Event log for eventName[%@] updated", name);
            } else {
                eventLogComplete_ = false;
            }
        }
    }
    KestrelUtil::debugLog(
        "KestrelAnalytics: Recording event eventName[%@] with parameters[%@] complete", name,
        shown);
}

void KestrelSession::endTimedEvent(
    std::string const& name, base::Ref<base::Dictionary> parameters) {
    std::lock_guard lock(mutex_);
    auto ended = KestrelDates::now();
    // Goes through the whole log without stopping at a match: if two events of this name are open,
    // both end, and with the same time.
    for (auto const& event : eventLog_) {
        if (!event->isUnterminated() || event->name() != name)
            continue;
        event->setEnded(ended);
        // Given parameters replace those recorded at the start; null leaves them as they were.
        if (parameters)
            event->setParameters(parameters->copy());
        KestrelUtil::debugLog(
            "KestrelAnalytics: event named[%@] ended at %@", name, describe(std::optional(ended)));
    }
}

void KestrelSession::endTimedEvents() {
    std::lock_guard lock(mutex_);
    KestrelUtil::debugLog(
        "KestrelAnalytics: ending all unterminated timed events with _endTime[%@]...",
        describe(endTime_));
    for (auto const& event : eventLog_) {
        // Events closed here earlier are stamped again, so when a session is ended twice they
        // carry the later end time. Events that endTimedEvent closed keep their own time.
        if (event->isUnterminated() || event->automaticallyEnded()) {
            event->setEnded(endTime_);
            event->setAutomaticallyEnded(true);
            KestrelUtil::debugLog(
                "KestrelAnalytics: forcefully terminated event named[%@]", event->name());
        }
    }
    KestrelUtil::debugLog("KestrelAnalytics: ...finished ending un-ended timed events.");
}

// A missing exception is recorded as the text "nil", whereas a direct call to recordErrorString
// stores it as empty.
void KestrelSession::recordError(std::optional<std::string> errorId,
    std::optional<std::string> message, std::optional<std::string> exceptionText) {
    auto text = exceptionText.value_or("nil");
    KestrelUtil::debugLog(
        "KestrelAnalytics: Recording error id[%@] with message[%@] and exception[%@]",
        errorId.value_or(""), message.value_or(""), text);
    recordErrorString(errorId, message, text);
    KestrelUtil::debugLog(
        "KestrelAnalytics: Recording error id[%@] with message[%@] and exception[%@] complete",
        errorId.value_or(""), message.value_or(""), text);
}

void KestrelSession::recordErrorString(std::optional<std::string> errorId,
    std::optional<std::string> message, std::optional<std::string> exceptionString) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the limit is tested, so the total can exceed the number of errors kept.
        totalErrorCount_ += 1;
        if (errors_.size() < maxErrors) {
            errors_.push_back({KestrelDates::now(), errorId.value_or(""), message.value_or(""),
                exceptionString.value_or("")});
            KestrelUtil::debugLog("KestrelAnalytics: Error id[%@] updated", errorId.value_or(""));
        } else {
            KestrelUtil::debugLog(
                "KestrelAnalytics: Error id[%@] not recorded", errorId.value_or(""));
        }
    }
    saveToDisk();
}

// Shared by both ad logs. The caller passes one of this session's own vectors, whose contents are
// read and changed only under mutex_ here. The session is saved even when the impression was not
// taken.
void KestrelSession::recordImpression(
    std::vector<base::Bytes>& log, base::Bytes const& impression) {
    {
        std::lock_guard lock(mutex_);
        // Tested before the search, so once the log is full even an impression already in it is
        // reported as not recorded.
        if (log.size() < maxAdImpressions) {
            // Impressions are compared byte for byte, so repeating one takes up no second place in
            // the log.
            auto same = std::find(log.begin(), log.end(), impression);
            if (same != log.end()) {
                KestrelUtil::debugLog("KestrelAnalytics: Replacing ad impression [%p]",
                    static_cast<void const*>(&*same));
                *same = impression;
            } else {
                log.push_back(impression);
                KestrelUtil::debugLog("KestrelAnalytics: Recording ad impression [%p]",
                    static_cast<void const*>(&log.back()));
            }
        } else {
            KestrelUtil::debugLog(
                "KestrelAnalytics: Impression not recorded because max impression is reached");
        }
    }
    saveToDisk();
    KestrelUtil::debugLog("KestrelAnalytics: Recording ad impression complete");
}

void KestrelSession::recordAdImpression(base::Bytes const& impression) {
    recordImpression(adLog_, impression);
}

void KestrelSession::recordAdSpotAdImpression(base::Bytes const& impression) {
    recordImpression(adSpotAdLog_, impression);
}

void KestrelSession::setLatitude(
    double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy) {
    // Cuts to three decimals by way of a 32-bit integer: 12.34567 becomes 12345 and then 12.345.
    // Multiplied by 1000, the limit of 2e6 used below gives 2e9, which is still under the
    // integer's maximum of 2147483647.
    auto reduce
        = [](double x) { return static_cast<double>(static_cast<std::int32_t>(x * 1000)) / 1000; };
    {
        std::lock_guard lock(mutex_);
        latitude_ = latitude;
        longitude_ = longitude;
        // Signs are dropped before averaging, so 10 and -5.5 give 7.75 and not 2.25.
        double mean
            = (std::fabs(double(horizontalAccuracy)) + std::fabs(double(verticalAccuracy))) / 2;
        // Out-of-range values would not fit the integer the three decimals pass through.
        accuracy_ = std::isfinite(mean) && mean < 2e6 ? float(reduce(mean)) : 0.0f;
        KestrelUtil::debugLog(
            "KestrelAnalytics: New location set with lat[%f] long[%f] accuracy[%f]", latitude_,
            longitude_, double(accuracy_));
    }
    saveToDisk();
}

void KestrelSession::setUserID(std::optional<std::string> userID) {
    // No value clears the ID. The change reaches the disk only with a later save.
    std::lock_guard lock(mutex_);
    userID_ = std::move(userID);
    KestrelUtil::debugLog("KestrelAnalytics: Set userID[%@]", userID_.value_or("(null)"));
}

// Returns an empty string both for an unset ID and for one set to "".
std::string KestrelSession::userID() const {
    std::lock_guard lock(mutex_);
    return userID_.value_or("");
}

void KestrelSession::setGender(std::optional<std::string> gender) {
    std::lock_guard lock(mutex_);
    // The match is exact, so "M", an empty string and no value all give -1.
    gender_ = gender == "m" ? 1 : gender == "f" ? 0 : -1;
    KestrelUtil::debugLog("given gender [%@], _gender = [%d]", gender.value_or("(null)"), gender_);
}

// Stores a date instead of the number: the present year less the age, parsed as a year alone. In
// the year 2000 an age of 30 gives 1970. An age outside 1 to 150, or a year that cannot be parsed,
// leaves the earlier value in place.
void KestrelSession::setAge(int age) {
    if (age < 1 || age > 150)
        return;
    foundation::DateFormatter year("yyyy");
    int current = std::atoi(year.stringFromDate(KestrelDates::now()).c_str());
    auto born = year.dateFromString(std::to_string(current - age));
    if (!born)
        return;
    std::lock_guard lock(mutex_);
    age_ = born;
    KestrelUtil::debugLog("KestrelAnalytics: set age to [%@]", describe(age_));
}

// Affects later calls of recordEvent only: events already logged stay, and names go on being
// counted while logging is off.
void KestrelSession::setEventLoggingEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    eventLoggingEnabled_ = enabled;
    KestrelUtil::debugLog("KestrelAnalytics: Event logging enabled[%d]", int(enabled));
}

// Counts a page view unless the last counted one was too recent. If the interval were one second,
// calls at 0, 0.6 and 1.2 would count the first and the third, because a refused call does not
// move the stored time. The limit spans sessions, so a view counted on one can hold back a view on
// another.
void KestrelSession::maybeIncrementPageView() {
    // A monotonic clock keeps changes of the device's date and time from affecting the interval.
    double current = foundation::Clock::current().monotonic();
    std::lock_guard lock(pageViewMutex);
    // A gap of exactly the minimum interval is still refused.
    if (lastPageViewTime && current - *lastPageViewTime <= minimumPageViewInterval)
        return;
    {
        std::lock_guard sessionLock(mutex_);
        pageViewCount_ += 1;
    }
    lastPageViewTime = current;
}

// After this the next page view counts whatever the time since the last one; the sessions' counts
// are untouched.
void KestrelSession::resetPageViewTime() {
    std::lock_guard lock(pageViewMutex);
    lastPageViewTime.reset();
}

// ---- accessors

#define KESTREL_GETTER(type, name, field)                                                          \
    type KestrelSession::name() const {                                                            \
        std::lock_guard lock(mutex_);                                                              \
        return field;                                                                              \
    }

// Each getter returns a copy made under the lock, so the caller gets a snapshot that later
// recording does not alter. The copied event log is the exception in depth: its references lead to
// the same KestrelEvent objects, which may still be ended or given new parameters. Methods that
// already hold mutex_ read the fields directly instead of calling these.
KESTREL_GETTER(bool, sessionReportsOnCloseEnabled, sessionReportsOnCloseEnabled_)
KESTREL_GETTER(bool, sessionReportsOnPauseEnabled, sessionReportsOnPauseEnabled_)
KESTREL_GETTER(std::optional<base::Date>, startTime, startTime_)
KESTREL_GETTER(std::string, apiKey, apiKey_)
KESTREL_GETTER(std::optional<base::Date>, endTime, endTime_)
KESTREL_GETTER(std::optional<base::Date>, pauseTime, pauseTime_)
KESTREL_GETTER(std::int64_t, totalPauseIntervalMillis, totalPauseIntervalMillis_)
KESTREL_GETTER(std::string, appVersion, appVersion_)
KESTREL_GETTER(int, pageViewCount, pageViewCount_)
KESTREL_GETTER(bool, internetAvailable, internetAvailable_)
KESTREL_GETTER(bool, crashed, crashed_)
KESTREL_GETTER(bool, eventLoggingEnabled, eventLoggingEnabled_)
KESTREL_GETTER(bool, eventLogComplete, eventLogComplete_)
KESTREL_GETTER(int, totalErrorCount, totalErrorCount_)
KESTREL_GETTER(std::vector<KestrelSession::ErrorEntry>, errors, errors_)
KESTREL_GETTER(KestrelSession::EventCounts, eventCounts, eventCounts_)
KESTREL_GETTER(std::vector<base::Ref<KestrelEvent>>, eventLog, eventLog_)
KESTREL_GETTER(std::vector<base::Bytes>, adLog, adLog_)
KESTREL_GETTER(std::vector<base::Bytes>, adSpotAdLog, adSpotAdLog_)
KESTREL_GETTER(double, latitude, latitude_)
KESTREL_GETTER(double, longitude, longitude_)
KESTREL_GETTER(float, accuracy, accuracy_)
KESTREL_GETTER(int, gender, gender_)
KESTREL_GETTER(std::optional<base::Date>, age, age_)
KESTREL_GETTER(std::string, locale, locale_)
KESTREL_GETTER(std::string, timeZone, timeZone_)
KESTREL_GETTER(int, serializationVersion, serializationVersion_)

#undef KESTREL_GETTER

#define KESTREL_SETTER(type, name, field)                                                          \
    void KestrelSession::name(type value) {                                                        \
        std::lock_guard lock(mutex_);                                                              \
        field = std::move(value);                                                                  \
    }

KESTREL_SETTER(bool, setSessionReportsOnCloseEnabled, sessionReportsOnCloseEnabled_)
KESTREL_SETTER(bool, setSessionReportsOnPauseEnabled, sessionReportsOnPauseEnabled_)
KESTREL_SETTER(std::optional<base::Date>, setEndTime, endTime_)
KESTREL_SETTER(std::string, setAppVersion, appVersion_)
KESTREL_SETTER(int, setPageViewCount, pageViewCount_)
KESTREL_SETTER(bool, setInternetAvailable, internetAvailable_)
KESTREL_SETTER(bool, setCrashed, crashed_)

#undef KESTREL_SETTER

std::int64_t KestrelSession::sessionLength() const {
    std::lock_guard lock(mutex_);
    // -1 marks a session that has not ended, as 0 can be a real length. Paused time is not
    // subtracted: a start at 100 s and an end at 160.5 s give 60500, whatever
    // totalPauseIntervalMillis_ holds.
    if (!endTime_)
        return -1;
    return KestrelProtocolData::timeIntervalFrom(startTime_, endTime_);
}

// Milliseconds from the start to the date: negative for a date before the start, and 0 when either
// is missing.
std::int64_t KestrelSession::timeIntervalSinceSessionStart(std::optional<base::Date> date) const {
    std::lock_guard lock(mutex_);
    return KestrelProtocolData::timeIntervalFrom(startTime_, date);
}

std::string KestrelSession::description() const {
    return foundation::format("<KestrelSession: %p>", static_cast<void const*>(this));
}

}
