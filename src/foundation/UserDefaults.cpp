/*
 * Serves lookups from dictionaries in memory and brings the application's own one to disk by
 * comparing two counters. A getter locks mutex_ and goes through find, which reads the file the
 * first time. A setter loads the file too, alters values_ and ends in changed, which raises
 * changes_ and sets a deadline for the autosave thread. That thread, like the destructor, calls
 * synchronize, which serialises a snapshot under mutex_, writes it with mutex_ released and then
 * raises savedChanges_. Where both locks are needed, writeMutex_ is taken before mutex_.
 */
#include <foundation/UserDefaults.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <foundation/AtomicFile.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>

namespace foundation {

namespace {

using Clock = std::chrono::steady_clock;

// A failed write is tried again after this long at the earliest, so that a full
// disk does not fill the log.
constexpr double retryDelay = 10.0;

// Both users lock this before they touch standardInstance, so the mutex is built first and, at
// exit, destroyed after the store.
std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<UserDefaults>& standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// Renames from to to unless something is at to already. 0 when it moved, EEXIST when
// the name is taken, another error number when the rename failed.
int moveWithoutReplacing(std::string const& from, std::string const& to) {
    // The kernel checks the name and renames in one step, so a file that appears at the last
    // moment is not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look first.
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as taken. So does a name
    // whose lookup fails for another reason than absence.
    if (std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found)
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The clock counts in whole ticks, so a fractional number of seconds needs an explicit cast, which
// cuts off what is smaller than a tick.
Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

// The languages of the environment's locale as the platform lists them: codes
// such as "fr", most preferred first, ending with "en".
base::Ref<base::Array> environmentLanguages() {
    std::vector<std::string> candidates;
    if (char const* list = std::getenv("LANGUAGE"); list && *list) {
        std::string text = list;
        std::size_t start = 0;
        // With "de:fr" the first pass takes "de" and moves start to 3, and the second finds no
        // colon, takes "fr" and stops. A trailing colon yields an empty piece, which the letter
        // check below drops.
        while (start <= text.size()) {
            auto colon = text.find(':', start);
            candidates.push_back(
                text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    // Only the first of these that is set and not empty counts, after the entries of LANGUAGE.
    for (auto name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (char const* value = std::getenv(name); value && *value) {
            candidates.push_back(value);
            break;
        }
    }
    auto languages = base::Array::create();
    for (auto const& candidate : candidates) {
        // "pt_BR.UTF-8" is cut to "pt". "C.UTF-8" becomes "C", which is too short to pass as a
        // language code.
        std::string code = candidate.substr(0, candidate.find_first_of("_.@-"));
        bool letters = code.size() >= 2 && code.size() <= 3;
        for (char c : code)
            letters = letters && c >= 'a' && c <= 'z';
        if (letters && !languages->contains(base::Value(code)))
            languages->add(code);
    }
    // An "en" that was already listed keeps its place: "en:fr" gives en, then fr.
    if (!languages->contains(base::Value("en")))
        languages->add("en");
    return languages;
}

// Arrays and dictionaries are held by reference, so handing one over as it is would share it
// between the store and the caller.
base::Value copied(base::Value const& value) {
    if (auto array = value.array())
        return array->deepCopy();
    if (auto dictionary = value.dictionary())
        return dictionary->deepCopy();
    return value;
}

}

UserDefaults& UserDefaults::standardUserDefaults() {
    // Held while the store is made, so that threads arriving together at first use get the same
    // one.
    std::lock_guard lock(standardMutex());
    auto& instance = standardInstance();
    if (!instance) {
        std::string file = Sandbox::preferencesPath() + "/"
            + Bundle::mainBundle().bundleIdentifier() + fileExtension;
        instance = std::make_unique<UserDefaults>(file);
    }
    return *instance;
}

void UserDefaults::resetStandardUserDefaults() {
    std::unique_ptr<UserDefaults> old;
    {
        std::lock_guard lock(standardMutex());
        old = std::move(standardInstance());
    }
    if (old) {
        std::lock_guard lock(old->mutex_);
        // With the counters equal, the destructor's synchronize finds nothing to write. The store
        // is destroyed at the end of the function, after this lock is released, because its
        // destructor takes mutex_ itself.
        old->savedChanges_ = old->changes_;
    }
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path))
    , values_(base::Dictionary::create())
    , global_(base::Dictionary::create())
    , registration_(base::Dictionary::create()) {
    global_->setObject("AppleLanguages", environmentLanguages());
}

UserDefaults::~UserDefaults() {
    // The thread uses the members, so it must have ended before they go. The synchronize after it
    // then writes what the autosave had not reached.
    stopAutosave();
    synchronize();
}

// The caller holds mutex_. This must run before values_ is read or changed, since a successful
// load replaces the whole dictionary.
void UserDefaults::loadIfNeeded() const {
    if (loaded_)
        return;
    // Set before the outcome is known: the file is read once, and a failure is not tried again.
    loaded_ = true;
    AtomicFile::removeStaleTemporaries(path_);
    AtomicFile::ReadError error;
    auto bytes = AtomicFile::read(path_, AtomicFile::defaultMaxSize, &error);
    if (!bytes) {
        if (error == AtomicFile::ReadError::Unreadable) {
            // The save may be whole and only out of reach for now: writing the
            // store's few new keys over it would lose it.
            refused_ = true;
            base::logLine("UserDefaults: " + path_
                + " is there but cannot be read; nothing will be saved over it");
        }
        return;
    }
    auto value = PropertyList::propertyListWithData(*bytes);
    if (auto dictionary = value.dictionaryRef()) {
        values_ = dictionary;
        return;
    }
    // Keep the unreadable file for a person to look at, beside the ones kept before;
    // the store starts empty.
    int moved = EEXIST;
    // Goes on only while the name is taken; any other error ends the search. If ".corrupt" and
    // ".corrupt.2" exist, the third pass tries ".corrupt.3".
    for (int number = 1; number <= maxSetAside && moved == EEXIST; ++number) {
        std::string aside = path_ + ".corrupt" + (number > 1 ? "." + std::to_string(number) : "");
        moved = moveWithoutReplacing(path_, aside);
        if (moved == 0) {
            base::logLine(
                "UserDefaults: " + path_ + " is not a readable dictionary; moved to " + aside);
            setAside_ = aside;
            return;
        }
    }
    // It stays where it is, and nothing is written over it.
    refused_ = true;
    base::logLine("UserDefaults: " + path_ + " is not a readable dictionary and could not be kept"
        + (moved == EEXIST ? " aside: every place for one is taken" : " aside")
        + "; nothing will be saved over it");
}

std::optional<std::string> UserDefaults::setAsidePath() const {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return setAside_;
}

std::uint64_t UserDefaults::failedSaves() const {
    std::lock_guard lock(mutex_);
    return failedSaves_;
}

// The caller holds mutex_, and the pointer is to be used only under that lock, so getters copy
// from it before they return. The first dictionary with the key decides, even if its value is of
// the wrong kind for the getter: a registered string does not show through a stored array.
base::Value const* UserDefaults::find(std::string_view key) const {
    loadIfNeeded();
    for (auto const* domain : {values_.get(), global_.get(), registration_.get()}) {
        if (auto value = domain->find(key))
            return value;
    }
    return nullptr;
}

base::Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value ? copied(*value) : base::Value();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    if (!value || !(value->isString() || value->isNumber() || value->isBoolean()))
        return std::nullopt;
    return value->stringValue();
}

base::Ref<base::Array> UserDefaults::arrayForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value && value->isArray() ? value->array()->deepCopy() : nullptr;
}

base::Ref<base::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value && value->isDictionary() ? value->dictionary()->deepCopy() : nullptr;
}

std::optional<base::Bytes> UserDefaults::dataForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    if (!value || !value->isData())
        return std::nullopt;
    return *value->data();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(
    std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    if (!value || !value->isArray())
        return std::nullopt;
    // An empty array gives an empty list, not nothing.
    std::vector<std::string> strings;
    for (auto const& element : *value->array()) {
        if (!element.isString())
            return std::nullopt;
        strings.push_back(*element.string());
    }
    return strings;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value ? value->longLongValue() : 0;
}

float UserDefaults::floatForKey(std::string_view key) const {
    // Takes no lock here: doubleForKey locks mutex_, which cannot be locked twice by one thread.
    return float(doubleForKey(key));
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value ? value->doubleValue() : 0.0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto value = find(key);
    return value ? value->boolValue() : false;
}

bool UserDefaults::setObject(base::Value const& value, std::string_view key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    std::string reason;
    // The value is tested inside a throwaway dictionary, in the form the file would hold it. This
    // comes before the copy, so a collection that contains itself never reaches deepCopy.
    auto entry = base::Dictionary::create();
    entry->setObject(key, value);
    if (!PropertyList::isValidPropertyList(entry, PropertyList::Format::Binary, &reason)) {
        base::logLine(
            "UserDefaults: refused the value for \"" + std::string(key) + "\": " + reason);
        return false;
    }
    auto copy = copied(value);
    std::lock_guard lock(mutex_);
    // Loading later would replace values_ with the file's dictionary and lose the new value.
    loadIfNeeded();
    values_->setObject(key, std::move(copy));
    changed();
    return true;
}

// This and the setters below drop setObject's answer, so a refusal shows only in the log.
void UserDefaults::setInteger(std::int64_t value, std::string_view key) {
    setObject(value, key);
}
void UserDefaults::setFloat(float value, std::string_view key) {
    setObject(value, key);
}
void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(value, key);
}
void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(value, key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // Removing an absent key is no change and causes no write. After a real removal, lookups fall
    // back to a global or registered value for the key.
    if (!values_->contains(key))
        return;
    values_->removeObjectForKey(key);
    changed();
}

void UserDefaults::registerDefaults(base::Dictionary const& defaults) {
    // Neither loads the file nor calls changed, because these values stay apart from the saved
    // ones.
    auto copy = defaults.deepCopy();
    std::lock_guard lock(mutex_);
    registration_->addEntriesFrom(*copy);
}

base::Ref<base::Dictionary> UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    auto all = base::Dictionary::create();
    // The reverse of find's order, so that later entries overwrite weaker ones: a key registered
    // as 1 and stored as 2 ends up as 2.
    for (auto const* domain : {registration_.get(), global_.get(), values_.get()}) {
        for (auto const& [key, value] : *domain)
            all->setObject(key, copied(value));
    }
    return all;
}

// The caller holds mutex_ and has already altered values_. On a refused store the change stays in
// memory and counts as a failed save.
void UserDefaults::changed() {
    ++changes_;
    if (refused_) {
        ++failedSaves_;
        return;
    }
    // A deadline already set is kept, so steady changes cannot put off the save: with a delay of
    // 1.0, changes at 0.0, 0.4 and 0.8 seconds are written together at about 1.0. After a failed
    // write it also keeps new changes from cutting the retry delay short.
    if (!autosaveDue_)
        autosaveDue_ = Clock::now() + seconds(autosaveDelay_);
    // The thread starts with the first change, so a store that is only read has none.
    if (!autosaveThread_.joinable() && !stopping_)
        autosaveThread_ = std::thread([this] { autosaveLoop(); });
    autosaveWake_.notify_all();
}

bool UserDefaults::synchronize() {
    std::lock_guard writeLock(writeMutex_);
    std::optional<base::Bytes> bytes;
    std::uint64_t snapshot;
    {
        std::lock_guard lock(mutex_);
        // Every change loads the file first, so without changes there is nothing
        // to read. Inside a batch, the values from before it.
        snapshot = batchDepth_ > 0 ? batchBaseChanges_ : changes_;
        // If a batch opened at count 5, the file holds 5 and changes_ is now 8, this answers true
        // without writing.
        if (snapshot <= savedChanges_)
            return true;
        if (refused_) {
            base::logLine("UserDefaults: not saved, so as not to replace the unreadable " + path_);
            return false;
        }
        // Serialised under mutex_, so the bytes show one moment. Changes made during the write
        // below have a higher count than snapshot and remain unsaved.
        bytes = PropertyList::dataWithPropertyList(
            batchDepth_ > 0 ? batchBase_ : values_, PropertyList::Format::Binary);
    }
    bool written = bytes && AtomicFile::write(path_, *bytes);
    std::lock_guard lock(mutex_);
    if (written) {
        if (snapshot > savedChanges_)
            savedChanges_ = snapshot;
        saved_.notify_all();
    } else {
        ++failedSaves_;
        base::logLine("UserDefaults: the changes are not saved yet");
        // Replaces any earlier deadline. With the default delay of 1.0 the retry comes after 10
        // seconds; with a delay of 30 it comes after 30.
        autosaveDue_ = Clock::now() + seconds(std::max(autosaveDelay_, retryDelay));
        autosaveWake_.notify_all();
    }
    return written;
}

void UserDefaults::beginBatch() {
    std::lock_guard lock(mutex_);
    // Without this, a batch opened at first use would take an empty dictionary as its base, and a
    // write inside it would empty the file.
    loadIfNeeded();
    if (batchDepth_++ == 0) {
        batchBase_ = values_->copy();
        batchBaseChanges_ = changes_;
    }
}

void UserDefaults::endBatch() {
    std::lock_guard lock(mutex_);
    VERIFY(batchDepth_ > 0);
    // An inner batch only counts down; its changes stay held back until the outermost one ends.
    if (--batchDepth_ > 0)
        return;
    batchBase_ = nullptr;
    // An autosave that ran inside the batch wrote the values from before it and
    // is no longer due: make it due again for the batch's changes.
    if (changes_ > savedChanges_ && !refused_ && !autosaveDue_) {
        autosaveDue_ = Clock::now() + seconds(autosaveDelay_);
        autosaveWake_.notify_all();
    }
}

void UserDefaults::setAutosaveDelay(double seconds) {
    std::lock_guard lock(mutex_);
    // Counts from the next deadline that is set; one already pending stays as it is.
    autosaveDelay_ = seconds;
}

bool UserDefaults::waitUntilSaved(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so a store without unsaved changes answers at once.
    // A refused store with changes waits out the time and answers false.
    return saved_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
        [this] { return savedChanges_ == changes_; });
}

void UserDefaults::autosaveLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!autosaveDue_) {
            autosaveWake_.wait(lock);
            continue;
        }
        if (Clock::now() < *autosaveDue_) {
            // A wake-up proves nothing by itself: the loop goes back to test stopping_ and the
            // deadline again, which may have moved meanwhile.
            autosaveWake_.wait_until(lock, *autosaveDue_);
            continue;
        }
        // Cleared before the write, so that a change arriving during it sets a new deadline that
        // is not lost.
        autosaveDue_.reset();
        // synchronize locks mutex_ itself, so holding it here would deadlock.
        lock.unlock();
        synchronize();
        lock.lock();
    }
}

void UserDefaults::stopAutosave() {
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_, so the loop cannot miss it between its test and its wait. The join
        // comes after the lock is released, because the loop needs mutex_ to finish.
        stopping_ = true;
        autosaveWake_.notify_all();
    }
    if (autosaveThread_.joinable())
        autosaveThread_.join();
}

}
