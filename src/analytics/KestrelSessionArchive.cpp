// The archives the agent keeps in the Library folder, and the upload of reports
// with the hand-off of the service's reply to the ad parsers.
#include <analytics/KestrelSession.hpp>

#include <analytics/KestrelAnalytics.hpp>
#include <analytics/KestrelHTTPEater.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/AtomicFile.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Thread.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace analytics {

namespace {

// Guards fileKey alone. No other lock is taken while it is held, so the path functions can read
// the key even when their caller already holds the archive lock.
std::mutex keyMutex;
std::string fileKey;

// Atomic because the main thread may change the limit while another thread trims the saved list. A
// new value does not touch the stored list; it applies the next time removeOldSessionsIfNecessary
// runs.
std::atomic<int> maximumSessions {KestrelSession::defaultMaxSessions};

// The atomics protect just the pointers, not the parsers behind them. An upload loads a pointer
// and then calls through it, so a parser that has been replaced or cleared must stay alive until a
// running hand-off has finished.
std::atomic<KestrelReplyParser*> adLoopParser {nullptr};
std::atomic<KestrelReplyParser*> videoParser {nullptr};
std::atomic<KestrelReplyParser*> adSpotParser {nullptr};

// Recursive because addToSavedAdStateCallbacks and others hold it while calling
// savedAdStateCallbacks, which locks it again. Where the archive lock is needed too, this one is
// taken first; new code must keep that order or two threads can deadlock.
std::recursive_mutex callbacksMutex;
struct LoadedCallbacksTag;
using LoadedCallbacks = base::SharedInstance<base::Array, LoadedCallbacksTag>;

// The error_code overload does not throw for a file system error. A path that cannot be examined
// counts as missing.
bool exists(std::string const& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The older undotted name when such a file exists, else the dotted one.
std::string chooseName(std::string const& dotted, std::string const& older) {
    // The older file wins while it exists, for reading and for writing, so the stored data does
    // not split over two files. The choice is made afresh on each call; code that needs one name
    // for several steps should ask once and keep the path.
    return exists(older) ? older : dotted;
}

// The key must be set before a path is asked for, since its hash is part of every name. With the
// version in the name, as for the sessions and the sent marker, another agent version starts with
// files of its own. The first-use date and the ad-state callbacks leave it out and so carry over.
std::string libraryName(char const* pattern, bool withVersion) {
    auto library = foundation::Sandbox::libraryPath();
    int hash = KestrelSession::keyHash(KestrelSession::sessionKey());
    if (withVersion)
        return foundation::format(pattern, library, hash, KestrelSession::getAgentVersion());
    return foundation::format(pattern, library, hash);
}

// The root value of an archive file, read only up to a bounded size; null when the
// file is missing, too large or not an archive.
base::Value readArchiveValue(std::string const& path) {
    auto data = foundation::AtomicFile::read(path, KestrelSession::maximumArchiveSize);
    return data ? foundation::KeyedUnarchiver::unarchiveObjectWithData(*data) : base::Value();
}

// False means that either the encoding or the write failed. A value that cannot be encoded does
// not reach the write, so the file already there is left as it was.
bool writeArchiveValue(base::Value const& value, std::string const& path) {
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(value);
    return data && foundation::AtomicFile::write(path, *data);
}

}

// Recursive because addToSavedSessions and the clean-up after an upload hold it around
// savedSessions and setSavedSessions, which each lock it again. The local static is built on first
// use, so it is ready whatever the order of static initialisation.
std::recursive_mutex& KestrelSession::archiveLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::string KestrelSession::sessionKey() {
    std::lock_guard lock(keyMutex);
    return fileKey;
}

void KestrelSession::setSessionKey(std::string apiKey) {
    std::lock_guard lock(keyMutex);
    fileKey = std::move(apiKey);
}

// FNV-1a over the key's bytes: the same for a key in every run.
std::int32_t KestrelSession::keyHash(std::string_view key) {
    std::uint32_t hash = 2166136261u;
    for (char c : key) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    // The conversion to a signed number can make the value negative, and the file name then holds
    // a minus sign. The key "a" hashes to 0xE40C292C, which becomes -468965076, so its sent marker
    // is .kestrelSent-468965076_53.archive. Changing the hash or the signedness would make the
    // agent look for other file names and lose sight of the stored ones.
    return static_cast<std::int32_t>(hash);
}

std::string KestrelSession::sessionsFilePath() {
    return chooseName(libraryName("%@/.kestrelStored%d_%@.archive", true), oldSessionsFilePath());
}

std::string KestrelSession::currentSessionFilePath() {
    return chooseName(
        libraryName("%@/.kestrelCurrent%d_%@.archive", true), oldCurrentSessionFilePath());
}

std::string KestrelSession::sessionSentFilePath() {
    return chooseName(libraryName("%@/.kestrelSent%d_%@.archive", true), oldSessionSentFilePath());
}

std::string KestrelSession::initialTimestampFilePath() {
    return chooseName(
        libraryName("%@/.initialTimestamp%d.archive", false), oldInitialTimestampFilePath());
}

std::string KestrelSession::adStateCallbacksFilePath() {
    return chooseName(
        libraryName("%@/.kestrelAdStateCallbacks%d.archive", false), oldAdStateCallbacksFilePath());
}

std::string KestrelSession::oldSessionsFilePath() {
    return libraryName("%@/kestrelStored%d_%@.archive", true);
}

std::string KestrelSession::oldCurrentSessionFilePath() {
    return libraryName("%@/kestrelCurrent%d_%@.archive", true);
}

std::string KestrelSession::oldSessionSentFilePath() {
    return libraryName("%@/kestrelSent%d_%@.archive", true);
}

std::string KestrelSession::oldInitialTimestampFilePath() {
    return libraryName("%@/initialTimestamp%d.archive", false);
}

std::string KestrelSession::oldAdStateCallbacksFilePath() {
    return libraryName("%@/kestrelAdStateCallbacks%d.archive", false);
}

void KestrelSession::saveToDisk() {
    base::Ref<KestrelSession> self(this);
    // Encoding happens before the archive lock is taken, so other threads wait just for the choice
    // of the path and the write.
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(self);
    std::lock_guard lock(archiveLock());
    if (!data || !foundation::AtomicFile::write(currentSessionFilePath(), *data))
        KestrelUtil::debugLog("KestrelAnalytics: The current session could not be archived");
}

// ---- saved sessions

std::vector<base::Bytes> KestrelSession::savedSessions() {
    std::lock_guard lock(archiveLock());
    std::vector<base::Bytes> sessions;
    auto stored = readArchiveValue(sessionsFilePath());
    // A missing, oversized or unreadable file gives no array and therefore an empty list. Entries
    // that are not data are dropped and disappear from the file at the next write. The order is
    // kept, oldest first, because new records are added at the end.
    if (auto const* list = stored.array()) {
        for (auto const& record : *list) {
            if (auto const* bytes = record.data())
                sessions.push_back(*bytes);
        }
    }
    return sessions;
}

void KestrelSession::setSavedSessions(std::vector<base::Bytes> const& sessions) {
    auto list = base::Array::create();
    for (auto const& record : sessions)
        list->add(record);
    std::lock_guard lock(archiveLock());
    if (!writeArchiveValue(base::Value(list), sessionsFilePath()))
        KestrelUtil::debugLog("KestrelAnalytics: The saved sessions could not be archived");
}

void KestrelSession::addToSavedSessions(KestrelSession& session) {
    // The record carries the archive's format version.
    {
        // The scope ends before the archive lock is requested, so this method does not hold the
        // session's lock while it waits for the other one.
        std::lock_guard lock(session.mutex_);
        session.serializationVersion_ = 1;
    }
    KestrelUtil::debugLog("KestrelAnalytics: Add session with startTime[%@] to saved sessions",
        session.startTime() ? foundation::format("%f", session.startTime()->seconds) : "(null)");
    auto record = session.data();
    if (!record)
        return;
    // The lock spans the read, the append, the trim and the write. Without it, an upload removing
    // its sent records could run in between, and the later write would bring those records back or
    // lose the new one.
    std::lock_guard lock(archiveLock());
    auto sessions = savedSessions();
    sessions.push_back(std::move(*record));
    setSavedSessions(removeOldSessionsIfNecessary(std::move(sessions)));
}

std::vector<base::Bytes> KestrelSession::removeOldSessionsIfNecessary(
    std::vector<base::Bytes> sessions) {
    // A negative limit counts as 0, which empties the list; without the clamp the cast would turn
    // it into a huge number and nothing would be trimmed. With a limit of 50 and 53 records the
    // excess is 3, and the three at the front, the oldest, are erased.
    auto maximum = static_cast<std::size_t>(std::max(0, maximumSessions.load()));
    if (sessions.size() > maximum) {
        auto excess = sessions.size() - maximum;
        KestrelUtil::debugLog("KestrelAnalytics: Max sessions allowed[%d] exceeded", int(maximum));
        KestrelUtil::debugLog(
            "KestrelAnalytics: Removing [%d] sessions from saved sessions", int(excess));
        sessions.erase(sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(excess));
    }
    return sessions;
}

void KestrelSession::setMaxSessions(int maximum) {
    maximumSessions.store(maximum);
}

int KestrelSession::maxSessions() {
    return maximumSessions.load();
}

bool KestrelSession::sentSession() {
    // The existence of the file is the whole message; setSentSession writes it empty and its
    // contents are not read.
    bool sent = exists(sessionSentFilePath());
    KestrelUtil::debugLog("KestrelAnalytics: application sent session[%d]", int(sent));
    return sent;
}

void KestrelSession::setSentSession() {
    std::lock_guard lock(archiveLock());
    auto path = sessionSentFilePath();
    if (!exists(path))
        foundation::AtomicFile::write(path, base::Bytes());
}

base::Date KestrelSession::initialTimestamp() {
    // Held from the read to the write, so two threads asking for the first time cannot each store
    // a date of their own. The first call fixes the date: the current session's start, or the
    // present time without one. Later calls return the stored value.
    std::lock_guard lock(archiveLock());
    auto path = initialTimestampFilePath();
    auto stored = readArchiveValue(path);
    if (auto const* date = stored.date()) {
        KestrelUtil::debugLog(
            "KestrelAnalytics: Initial timestamp[%f] from saved source", date->seconds);
        return *date;
    }
    auto current = currentSession();
    auto start = current ? current->startTime() : std::nullopt;
    auto date = start.value_or(base::Date {foundation::Clock::current().wallTime()});
    writeArchiveValue(base::Value(date), path);
    KestrelUtil::debugLog(
        "KestrelAnalytics: Initial timestamp[%f] created and saved", date.seconds);
    return date;
}

// An upload holds this until it returns, which includes the calls into the ad parsers. The mutex
// is not recursive, so a parser must not start an upload from parseData on the same thread.
std::mutex& KestrelSession::getNetworkLock() {
    static std::mutex lock;
    return lock;
}

void KestrelSession::setAdLoopAdParser(KestrelReplyParser* parser) {
    adLoopParser.store(parser);
    KestrelUtil::debugLog("KestrelAnalytics: AdLoopAdParser set");
}

void KestrelSession::setVideoAdParser(KestrelReplyParser* parser) {
    videoParser.store(parser);
    KestrelUtil::debugLog("KestrelAnalytics: ClipsVideoAdParser set");
}

void KestrelSession::setAdSpotAdParser(KestrelReplyParser* parser) {
    adSpotParser.store(parser);
    KestrelUtil::debugLog("KestrelAnalytics: AdSpotAdParser set");
}

// ---- upload

void KestrelSession::sendSessionsToServerWithTimeout(bool shortTimeout, bool useWebView,
    bool requestAdLoopAds, bool requestVideoAds, bool requestAdSpotAds, bool sendCurrentSession) {
    std::unique_lock network(getNetworkLock(), std::try_to_lock);
    if (!network.owns_lock()) {
        KestrelUtil::debugLog("Could not acquire network lock. Skipping");
        return;
    }
    // The flag chooses more than the timeout. After a short upload the response is not examined:
    // the saved list stays as it is, the sent marker is not written and no ads are handed off.
    // Records sent that way go out again with the next report.
    int timeout = shortTimeout ? 5 : 20;
    KestrelUtil::debugLog("KestrelAnalytics: Sending sessions to server withTimeout[%d]", timeout);

    // This copy is kept apart from the report's items because the clean-up below compares against
    // it. The current session's record goes into the items alone, so it is not looked for in the
    // saved list.
    auto saved = savedSessions();
    std::vector<ReportItem> sessions(saved.begin(), saved.end());
    if (sendCurrentSession) {
        if (auto current = currentSession()) {
            if (auto record = current->data())
                sessions.emplace_back(std::move(*record));
        }
    }

    foundation::HTTPHeaderFields headers;
    headers.set("Content-Type", "application/octet-stream");
    base::Ref<KestrelHTTPResponse> response;
    // When a saved response URL is set, the response is read from there and no report is sent. The
    // steps below treat it like the server's answer, so a successful one also clears the saved
    // records.
    if (auto responseURL = KestrelAnalytics::savedResponseURL()) {
        response = KestrelHTTPResponse::readFromURL(*responseURL);
    } else if (auto url = KestrelAnalytics::serverURL(); url.empty()) {
        KestrelUtil::debugLog("KestrelAnalytics: No report host is configured; nothing sent");
    } else {
        auto body = dataForSessions(sessions, requestAdLoopAds, requestVideoAds, requestAdSpotAds);
        response = KestrelHTTPEater::sendMethod("POST", url, body, headers, timeout, useWebView);
        if (response && KestrelUtil::isDebugLogEnabled())
            response->saveToDisk();
    }

    if (!shortTimeout) {
        auto current = currentSession();
        if (response && response->isSuccess()) {
            if (current)
                current->setInternetAvailable(true);
            // Only the records this report carried leave the saved list: sessions
            // saved while it was on its way stay for the next one.
            {
                std::lock_guard lock(archiveLock());
                // The list is read again under the lock because it may have changed during the
                // request. If A and B were sent and C was saved meanwhile, A, B, C becomes C. Each
                // sent record removes one equal entry, so duplicates are matched one for one, and
                // a record already trimmed away is skipped.
                auto remaining = savedSessions();
                for (auto const& record : saved) {
                    auto sent = std::find(remaining.begin(), remaining.end(), record);
                    if (sent != remaining.end())
                        remaining.erase(sent);
                }
                setSavedSessions(remaining);
                setSentSession();
            }
            KestrelUtil::debugLog("KestrelAnalytics: Sent %d session(s).", int(sessions.size()));
        } else {
            // Reached for every outcome without a successful response, including the case where no
            // report host is configured.
            if (current)
                current->setInternetAvailable(false);
            KestrelUtil::debugLog("KestrelAnalytics: Could not connect to server.");
        }
        // The hand-off comes after the saved list has been updated and the archive lock released,
        // so a slow parser does not block threads that save sessions.
        bool anyAds = requestAdLoopAds || requestVideoAds || requestAdSpotAds;
        if (anyAds && response && response->isSuccess() && !response->body().empty())
            handOffToParsers(response->body());
    }
}

void KestrelSession::handOffToParsers(base::Bytes const& body) {
    auto const* base = body.data();
    std::size_t total = body.size();
    auto const* position = base;
    std::size_t remaining = total;
    KestrelUtil::debugLog(
        "KestrelAnalytics: about to invoke Parser(s). bufferLength [%d] remainingBufferLength [%d]",
        int(total), int(remaining));

    bool stop = false;
    while (!stop && remaining > 0) {
        if (remaining < 2) {
            KestrelUtil::debugLog("KestrelAnalytics: incomplete block tag; stopping");
            break;
        }
        // The tag is big-endian: the bytes 01 02 give 0x0102. The check above guarantees that both
        // bytes can be read.
        std::uint16_t tag = static_cast<std::uint16_t>((position[0] << 8) | position[1]);
        auto const* before = position;
        // Runs one parser; its answer counts only when it lies inside the reply.
        auto invoke = [&](KestrelReplyParser* parser, char const* name, std::uint8_t const* from) {
            KestrelUtil::debugLog("KestrelAnalytics: about to invoke %@ ad parser", name);
            if (!parser) {
                KestrelUtil::debugLog("KestrelAnalytics: %@ ad parser is not available.", name);
                stop = true;
                return;
            }
            auto const* result = parser->parseData(from, remaining);
            // An answer equal to base + total is accepted, as it means the reply was read to its
            // end; remaining then becomes 0 and the loop finishes. Null or a position outside the
            // reply leaves position unchanged and ends the loop after this pass.
            if (!result || result < base || result > base + total) {
                stop = true;
                return;
            }
            position = result;
            KestrelUtil::debugLog(
                "KestrelAnalytics: %@ ad parser finished. aggregate bytes scanned [%d]", name,
                int(position - base));
        };
        // One block can serve two parsers. A stop raised by the first does not keep the second
        // from running, and remaining is updated after both, so on the first pass each is offered
        // the whole reply. If both answer, the second one's position counts.
        if (tag == 0x0102) {
            if (KestrelAnalytics::adLoopEnabled())
                invoke(adLoopParser.load(), "AdLoop", base);
            if (KestrelAnalytics::videoAdsEnabled())
                invoke(videoParser.load(), "Clips", base);
        } else if (tag == 0x0201) {
            if (KestrelAnalytics::adSpotEnabled())
                invoke(adSpotParser.load(), "AdSpot", position);
        } else {
            KestrelUtil::debugLog("KestrelAnalytics: unrecognized block tag [%d].", int(tag));
            stop = true;
        }
        // Recomputed from position rather than reduced step by step, so it cannot drift. In a
        // reply of 100 bytes, a parser that stops 40 bytes in leaves 60.
        remaining = total - static_cast<std::size_t>(position - base);
        KestrelUtil::debugLog("KestrelAnalytics: buffer length [%d] remaining buffer length [%d].",
            int(total), int(remaining));
        // A pass that consumed nothing would read the same block again.
        if (position <= before)
            stop = true;
    }
}

void KestrelSession::sendSessionsToServerForAdLoop() {
    // Read once, so that the ads asked for in the report and the decision to send the callbacks
    // rest on the same values. The callbacks follow even when the upload failed or was skipped,
    // and by then the network lock is free again.
    bool adLoop = KestrelAnalytics::adLoopEnabled();
    bool video = KestrelAnalytics::videoAdsEnabled();
    bool adSpot = KestrelAnalytics::adSpotEnabled();
    sendSessionsToServerWithTimeout(false, false, adLoop, video, adSpot, false);
    if (adLoop || video || adSpot)
        sendSavedAdStateCallbacks();
}

void KestrelSession::sendSessionsToServerForSessionPause() {
    sendSessionsToServerWithTimeout(true, false, false, false, false, true);
    // The upload runs on the calling thread, so the background task is stopped after it has
    // returned, including when it was skipped because another upload held the network lock.
    KestrelAnalytics::stopBackgroundTask();
}

void KestrelSession::sendSessionsToServerForEndOfSession() {
    sendSessionsToServerWithTimeout(true, false, false, false, false, true);
}

void KestrelSession::sendSessionsToServerForAdditionalInfo() {
    sendSessionsToServerWithTimeout(true, true, false, false, false, false);
}

// ---- ad-state callbacks

base::Ref<base::Array> KestrelSession::savedAdStateCallbacks() {
    // The caller gets the shared array: addToSavedAdStateCallbacks changes the result in place and
    // installs nothing afterwards. Anyone who reads or changes the returned list must therefore
    // hold callbacksMutex meanwhile, as the callers here do.
    std::lock_guard lock(callbacksMutex);
    if (auto loaded = LoadedCallbacks::current())
        return loaded;
    auto loaded = base::Array::create();
    {
        std::lock_guard archive(archiveLock());
        auto stored = readArchiveValue(adStateCallbacksFilePath());
        if (auto const* list = stored.array()) {
            for (auto const& entry : *list) {
                if (entry.dictionary())
                    loaded->add(entry);
            }
        }
        loaded = removeOldAdStateCallbacksIfNecessary(loaded);
    }
    // Installed even when empty, so a missing file is not looked for on every call. From here on
    // the list in memory is the one that counts, and the file follows when
    // setSavedAdStateCallbacks is called.
    LoadedCallbacks::install(loaded);
    return loaded;
}

void KestrelSession::setSavedAdStateCallbacks(base::Ref<base::Array> const& callbacks) {
    std::lock_guard lock(callbacksMutex);
    std::lock_guard archive(archiveLock());
    if (!callbacks || !writeArchiveValue(base::Value(callbacks), adStateCallbacksFilePath()))
        KestrelUtil::debugLog("Kestrel: The ad state callbacks could not be archived");
}

void KestrelSession::addToSavedAdStateCallbacks(base::Value const& entry) {
    KestrelUtil::debugLog("Kestrel: Add ad state callback [%@] to saved callbacks", entry);
    std::lock_guard lock(callbacksMutex);
    auto list = savedAdStateCallbacks();
    list->add(entry);
    // The result can be ignored because the trim works on the array it is given. This changes the
    // list in memory; writing the file is left to the caller.
    removeOldAdStateCallbacksIfNecessary(list);
}

base::Ref<base::Array> KestrelSession::removeOldAdStateCallbacksIfNecessary(
    base::Ref<base::Array> callbacks) {
    if (callbacks && callbacks->size() > maxAdStateCallbacks) {
        auto excess = callbacks->size() - maxAdStateCallbacks;
        KestrelUtil::debugLog(
            "Kestrel: Max ad states allowed[%d] exceeded", int(maxAdStateCallbacks));
        KestrelUtil::debugLog("Kestrel: Removing [%d] callbacks from saved callbacks", int(excess));
        // Removes from the front, where the oldest entries are: of 103 callbacks the first three
        // go.
        for (std::size_t i = 0; i < excess; ++i)
            callbacks->removeAt(0);
    }
    return callbacks;
}

void KestrelSession::removeAdStateCallbackIfExists(base::Value const& entry) {
    std::lock_guard lock(callbacksMutex);
    auto list = savedAdStateCallbacks();
    // Walks backwards so that a removal does not shift entries still to be visited. Every equal
    // entry goes, not just the first.
    for (auto i = list->size(); i > 0; --i) {
        if (list->at(i - 1) == entry)
            list->removeAt(i - 1);
    }
}

void KestrelSession::asyncNotifyAdStateCompleted(std::string const& url) {
    auto entry = base::Dictionary::create({{"url", url}, {"attempts", 0}});
    // The lambda captures the reference by value, which keeps the entry alive on the new thread
    // after this call has returned.
    foundation::Thread::detach([entry] { sendAdStateCompleted(base::Value(entry)); });
}

void KestrelSession::sendAdStateCompleted(base::Value const& entry) {
    bool loaded;
    {
        std::lock_guard lock(callbacksMutex);
        // If the list has not been loaded yet, a failed callback is written to the file at once.
        // If it has, the retry is added in memory and reaches the file with the next
        // setSavedAdStateCallbacks. The lock is released before the request, so the network does
        // not hold up other users of the list.
        loaded = LoadedCallbacks::current() != nullptr;
    }
    sendAdStateCompleted(entry, !loaded);
}

void KestrelSession::sendAdStateCompleted(base::Value const& entry, bool saveData) {
    auto const* fields = entry.dictionary();
    if (!fields || !fields->objectForKey("url").isString())
        return;
    std::string url = *fields->objectForKey("url").string();
    auto response = KestrelHTTPEater::get(url, {});
    KestrelUtil::debugLog("Kestrel: HTTP Response for ad state notification [%@]",
        response ? response->description() : std::string("(null)"));
    if (response && response->isSuccess()) {
        KestrelUtil::debugLog("Kestrel: sent ad state completed to server at url[%@]", url);
        return;
    }
    KestrelUtil::debugLog("Kestrel: could not send ad state completed to server for url [%@]", url);
    // Counts the attempt that just failed. An entry starting at 0 is kept with 1, 2, 3 and 4 after
    // its first four failures; the fifth gives 5, which is not below maxAdStateAttempts, and it is
    // dropped.
    int attempts = fields->objectForKey("attempts").intValue() + 1;
    if (attempts < maxAdStateAttempts) {
        // The copy leaves the original entry unchanged. sendSavedAdStateCallbacks later finds that
        // original by equality and removes it, while the retry survives because its attempts value
        // differs.
        auto retry = fields->copy();
        retry->setObject("attempts", attempts);
        addToSavedAdStateCallbacks(base::Value(retry));
        if (saveData)
            setSavedAdStateCallbacks(savedAdStateCallbacks());
    } else {
        KestrelUtil::debugLog("Exceeded number of attempts for callback[%@]", entry);
    }
}

void KestrelSession::sendSavedAdStateCallbacks() {
    std::vector<base::Value> taken;
    {
        std::lock_guard lock(callbacksMutex);
        auto list = savedAdStateCallbacks();
        // The entries are copied out but stay in the list while they are sent, so the requests run
        // without the lock. With seven saved and two of the first five failing, the list grows to
        // nine and shrinks to four.
        for (std::size_t i = 0; i < list->size() && taken.size() < adStateCallbacksSentAtOnce; ++i)
            taken.push_back(list->at(i));
    }
    for (auto const& entry : taken) {
        KestrelUtil::debugLog("Attempting to send saved callback[%@]", entry);
        // False because the list is written once at the end, after the originals are gone; saving
        // here would store both an original and its retry.
        sendAdStateCompleted(entry, false);
    }
    std::lock_guard lock(callbacksMutex);
    KestrelUtil::debugLog("Discarded Items count[%d]", int(taken.size()));
    auto list = savedAdStateCallbacks();
    for (auto const& entry : taken) {
        auto at = list->indexOf(entry);
        // An entry may have vanished while the lock was free, for example when additions pushed
        // the list over its limit.
        if (at != base::Array::npos)
            list->removeAt(at);
    }
    setSavedAdStateCallbacks(list);
}

void KestrelSession::resetClassState() {
    setCurrentSession(nullptr);
    setSessionKey({});
    maximumSessions.store(defaultMaxSessions);
    adLoopParser.store(nullptr);
    videoParser.store(nullptr);
    adSpotParser.store(nullptr);
    {
        std::lock_guard lock(callbacksMutex);
        // The loaded list belongs to the key that was set when it was read. Dropping it makes the
        // next savedAdStateCallbacks read the file for the key in force by then.
        LoadedCallbacks::reset();
    }
    resetPageViewTime();
}

}
