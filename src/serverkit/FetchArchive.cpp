/*
 * Fetches archives one at a time, with the head of mPendingList standing for the one in progress.
 * startWithDelegate() fills that list and sets the deadline, the connection callbacks collect the
 * body in archiveBytes_, and connectionDidFinishLoading() installs it, drops the head and either
 * starts the next download or calls finish(). A refused archive is only noted in refusal_ and
 * reported at the end, while a failed download or a passed deadline ends the call at once.
 * Installation moves the unpacked files and can take the moves back, so unpacked.plist is changed
 * only after they have all succeeded.
 */
#include <serverkit/FetchArchive.hpp>

#include <serverkit/QBYConnect.hpp>

#include <base/Verify.hpp>
#include <foundation/AtomicFile.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <toolkit/zip/ZipFile.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace serverkit {

namespace {

namespace fs = std::filesystem;

// One clearer serves every call. Being a local static, it is built on first use, so it can be set
// from other static initialisers whatever their order.
FetchArchive::CacheClearer& cacheClearer() {
    static FetchArchive::CacheClearer clearer;
    return clearer;
}

// The eight keys of an installed entry and the "dlc.plist" keys they come from.
constexpr std::array<std::pair<char const*, char const*>, 8> descriptionKeys {{
    {"uid", "dlc_id"},
    {"cost", "dlc_cost"},
    {"cost_type", "dlc_cost_type"},
    {"data", "dlc_data"},
    {"desc", "dlc_desc"},
    {"name", "dlc_name"},
    {"type", "dlc_type"},
    {"ver", "dlc_ver"},
}};

// Names an archive may not bring to the top of the data folder: the folder's own
// lists and working files.
constexpr std::array<char const*, 5> reservedNames {
    FetchArchive::UnpackedFileName,
    FetchArchive::ListFileName,
    FetchArchive::ArchiveFileName,
    FetchArchive::StagingFolderName,
    FetchArchive::BackupFolderName,
};

// Keeps what the unpacker reports, so that a refusal can say why.
class UnpackErrors final : public toolkit::zip::ZipFileDelegate {
public:
    // In the order reported; installArchive() quotes the last one as its reason.
    std::vector<std::string> messages;
    void ErrorMessage(std::string const& message) override { messages.push_back(message); }

private:
    friend base::Factory;
    UnpackErrors() = default;
};

// The server list and dlc.plist hold the bare uid, while unpacked.plist holds this key: a uid with
// the text "12" becomes "dlc_12". Add the prefix once only, since installed uids are compared with
// the result as they stand.
std::string entryKey(base::Value const& uid) {
    return "dlc_" + uid.stringValue();
}

// Whether anything under from would land on or pass through a symbolic link in to.
bool meetsLink(fs::path const& from, fs::path const& to) {
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(from, error)) {
        auto target = to / entry.path().filename();
        // symlink_status looks at the link itself; a call that follows links would report what it
        // points to, and the test below would miss it.
        auto targetStatus = fs::symlink_status(target, error);
        if (fs::is_symlink(targetStatus))
            return true;
        // Goes deeper only where both sides hold a real folder, because only those are merged.
        // Anything else at the target is replaced whole, so no staged file passes through it.
        if (entry.is_directory(error) && !entry.is_symlink(error) && fs::is_directory(targetStatus)
            && meetsLink(entry.path(), target))
            return true;
    }
    return false;
}

// Puts staged files into a folder as one change. Whatever an entry replaces (a file,
// or a folder where the archive brings a file, or the reverse) is first moved aside
// into a backup folder; when any move fails, what was placed is removed and what was
// moved aside goes back, so the folder is left as it was.
class Installation {
public:
    // The backup must be an existing, empty folder on the same file system as the target: rename
    // neither creates parent folders nor moves across file systems.
    explicit Installation(fs::path backup)
        : backup_(std::move(backup)) { }

    // Moves everything under from into to, merging folders that both hold; false at
    // the first move that fails (logged), with the moves before it still to undo.
    bool place(fs::path const& from, fs::path const& to) {
        std::error_code error;
        // Listed in full before the first move, because it is unspecified whether a directory
        // iterator notices entries that leave the folder while it walks.
        std::vector<fs::directory_entry> entries;
        for (auto const& entry : fs::directory_iterator(from, error))
            entries.push_back(entry);
        if (error) {
            foundation::log("FetchArchive: cannot read %@: %@", from.string(), error.message());
            return false;
        }
        // Name order, so that a failure always meets the same files already moved.
        std::sort(entries.begin(), entries.end(),
            [](auto const& a, auto const& b) { return a.path() < b.path(); });
        for (auto const& entry : entries) {
            auto target = to / entry.path().filename();
            auto targetStatus = fs::symlink_status(target, error);
            bool folder = entry.is_directory(error) && !entry.is_symlink(error);
            // Merging keeps installed files the archive does not bring. If the data folder has
            // img/a.png and img/b.png and the archive has img/b.png, only b.png is moved aside.
            // The emptied staged folder stays behind for removeTemporaries().
            if (folder && fs::is_directory(targetStatus)) {
                if (!place(entry.path(), target))
                    return false;
                continue;
            }
            Step step {target, std::nullopt, false};
            if (fs::exists(targetStatus)) {
                // The count of recorded steps names the backup, so equal file names from different
                // folders cannot collide: what the third step replaces becomes "2", whatever it
                // was called. The nested place() calls share steps_ and so share the numbering.
                auto aside = backup_ / std::to_string(steps_.size());
                error.clear();
                fs::rename(target, aside, error);
                if (error) {
                    foundation::log(
                        "FetchArchive: cannot move %@ aside: %@", target.string(), error.message());
                    return false;
                }
                step.aside = aside;
            }
            // Recorded between the two moves. If the second one fails, undo() still knows what to
            // put back, and placed being false tells it that there is nothing new to remove.
            steps_.push_back(step);
            error.clear();
            fs::rename(entry.path(), target, error);
            if (error) {
                foundation::log("FetchArchive: cannot move %@ into place: %@", target.string(),
                    error.message());
                return false;
            }
            steps_.back().placed = true;
        }
        return true;
    }

    // Takes back every move, the last first.
    void undo() {
        std::error_code error;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            // What was placed has to go first, since rename cannot put a file over a folder, or a
            // folder over a file or a folder that is not empty.
            if (step->placed)
                fs::remove_all(step->target, error);
            if (step->aside) {
                error.clear();
                fs::rename(*step->aside, step->target, error);
                if (error)
                    foundation::log("FetchArchive: cannot put %@ back: %@", step->target.string(),
                        error.message());
            }
        }
        // A second undo() then does nothing.
        steps_.clear();
    }

private:
    struct Step {
        fs::path target;
        // Empty when nothing stood at the target; undo() then only removes what was placed.
        std::optional<fs::path> aside;
        // Stays false until the staged entry has reached the target.
        bool placed;
    };
    fs::path backup_;
    std::vector<Step> steps_;
};

}

base::Ref<FetchArchive> FetchArchive::apicall() {
    return base::make<FetchArchive>(0, std::string());
}

base::Ref<FetchArchive> FetchArchive::apicallWithType(std::string type) {
    return base::make<FetchArchive>(1, std::move(type));
}

// The key includes the prefix: "dlc_12" picks the entry with uid 12, while a plain "12" matches
// nothing.
base::Ref<FetchArchive> FetchArchive::apicallWithID(std::string key) {
    return base::make<FetchArchive>(2, std::move(key));
}

// The lists start as empty arrays, not null, so pendingList() can be called before the call is
// started.
FetchArchive::FetchArchive(std::int32_t mode, std::string param)
    : mFetchMode(mode)
    , mDLCList(base::Array::create())
    , mUnpackList(base::Array::create())
    , mPendingList(base::Array::create()) {
    setApiMethod("fetcharchive");
    setParam(std::move(param));
}

void FetchArchive::setCacheClearer(CacheClearer clearer) {
    cacheClearer() = std::move(clearer);
}

// Needs dataFolder_, which startWithDelegate() sets. That method stops when the folder is empty,
// so the steps after it do not build a path at the root of the file system.
std::string FetchArchive::dataPath(char const* name) const {
    return dataFolder_ + "/" + name;
}

base::Ref<base::Array> FetchArchive::pendingEntries(
    base::Value const& list, base::Value const& installed, int mode, std::string const& param) {
    auto pending = base::Array::create();
    auto const* entries = list.array();
    if (!entries)
        return pending;
    auto const* installedEntries = installed.array();
    for (auto const& value : *entries) {
        auto const* entry = value.dictionary();
        if (!entry)
            continue;
        auto key = entryKey(entry->objectForKey("uid"));
        if (mode == 2 && key != param)
            continue;
        if (mode == 1 && entry->objectForKey("type").stringValue() != param)
            continue;
        // Versions are compared as text and only for equality: with "3" installed and "2" listed,
        // the entry is fetched, so the server can also go back to an older version.
        auto version = entry->objectForKey("ver").stringValue();
        bool sameVersion = false;
        if (installedEntries) {
            for (auto const& installedValue : *installedEntries) {
                auto const* installedEntry = installedValue.dictionary();
                // The installed uid already carries the prefix, hence the comparison with key and
                // not with the bare uid.
                if (installedEntry && installedEntry->objectForKey("uid").stringValue() == key
                    && installedEntry->objectForKey("ver").stringValue() == version) {
                    sameVersion = true;
                    break;
                }
            }
        }
        if (sameVersion)
            continue;
        // Only accepted entries count towards the limit. Of seven entries that need fetching, the
        // second without a web link, the first, third, fourth, fifth and sixth are taken; the
        // seventh is left for a later call.
        if (pending->size() >= std::size_t(MaxPending))
            continue;
        // Only web addresses: a link may not read the device's own files.
        auto link = entry->objectForKey("link").stringValue();
        if (!link.starts_with("http://") && !link.starts_with("https://")) {
            foundation::log("FetchArchive: %@ has no web link and is not fetched", key);
            continue;
        }
        pending->add(value);
    }
    return pending;
}

base::Ref<base::Dictionary> FetchArchive::unpackedEntry(base::Value const& description) {
    auto const* entry = description.dictionary();
    if (!entry) {
        foundation::log("FetchArchive: a dlc.plist entry is not a dictionary; skipped");
        return nullptr;
    }
    auto made = base::Dictionary::create();
    for (auto const& [key, from] : descriptionKeys) {
        auto const* value = entry->find(from);
        // A key that is present but holds either kind of null counts as missing, and one missing
        // key drops the whole entry.
        if (!value || value->isNull() || value->isNullObject()) {
            foundation::log("FetchArchive: a dlc.plist entry has no %@; skipped", from);
            return nullptr;
        }
        // Compared through string_view, because comparing two char pointers would compare
        // addresses and not text.
        if (std::string_view(key) == "uid")
            made->setObject(key, entryKey(*value));
        else
            made->setObject(key, *value);
    }
    return made;
}

void FetchArchive::mergeDescriptions(base::Array& installed, base::Value const& descriptions) {
    auto const* entries = descriptions.array();
    if (!entries)
        return;
    for (auto const& description : *entries) {
        auto made = unpackedEntry(description);
        if (!made)
            continue;
        // Every entry replaces its installed namesake, so an update of an archive
        // describing several entries leaves no duplicates behind.
        auto uid = made->objectForKey("uid").stringValue();
        // Runs from the end so that a removal shifts only items already looked at. The index is
        // unsigned, so it is tested before it is lowered: a size of 3 visits 2, 1, 0 and stops.
        for (std::size_t i = installed.size(); i-- > 0;) {
            auto const* old = installed[i].dictionary();
            if (old && old->objectForKey("uid").stringValue() == uid)
                installed.removeAt(i);
        }
        // The new entry goes to the end, so when two descriptions share a uid the later one wins.
        installed.add(made);
    }
}

void FetchArchive::startWithDelegate(QBYAPICallDelegate* delegate) {
    VERIFY_MSG(delegate, "QBYKIT::FetchArchive - QBYAPICallDelegate is mandatory");
    dataFolder_ = QBYConnect::sharedManager().configuration().dataFolder;
    // Clears what an earlier start of the same object may have left, so an old refusal cannot fail
    // this run.
    mPendingList = base::Array::create();
    refusal_.reset();
    auto list = dataFolder_.empty()
        ? nullptr
        : foundation::PropertyList::arrayWithContentsOfFile(dataPath(ListFileName));
    // Having no folder or no saved list is answered as success without data, just like having
    // nothing to fetch. The base class has not been started yet, so the delegate is told directly.
    if (!list) {
        foundation::log("WARNING - dlclist is not available on disk. Aborting FetchArchive.");
        delegate->QBYAPICallDidSucceedWithData(*this, nullptr);
        return;
    }
    mDLCList = list;
    // A missing file means nothing is installed yet; the empty array gives mergeDescriptions()
    // something to add to.
    auto unpacked = foundation::PropertyList::arrayWithContentsOfFile(dataPath(UnpackedFileName));
    mUnpackList = unpacked ? unpacked : base::Array::create();
    mPendingList = pendingEntries(mDLCList, mUnpackList, mFetchMode, param());
    if (mPendingList->empty()) {
        delegate->QBYAPICallDidSucceedWithData(*this, nullptr);
        return;
    }
    // Every download of this call, and the unpacking between them, shares the call's
    // one deadline: the calls go one at a time, so a slow archive server would
    // otherwise hold every later game-server call behind it.
    deadline_ = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(deadlineInterval()));
    // The base class keeps the delegate when the first download starts.
    setRequestURLStr(mPendingList->at(0).dictionary()->objectForKey("link").stringValue());
    archiveBytes_.clear();
    APICall::startWithDelegate(delegate);
}

// Read from the steady clock, so setting the device's time neither shortens nor extends the call.
double FetchArchive::secondsLeft() const {
    return std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
}

// Needs a pending list that is not empty, as it reads the first entry on both paths.
void FetchArchive::startNextDownload() {
    if (secondsLeft() <= MinimumDownloadSeconds) {
        // The time-out ends the call without going through finish(), so it takes the place of a
        // refusal noted earlier.
        fail(foundation::URLError::make(foundation::URLError::TimedOut,
            mPendingList->at(0).dictionary()->objectForKey("link").stringValue(),
            "the fetch passed its deadline"));
        return;
    }
    // Set before the start, because buildRequest() takes its address from here.
    setRequestURLStr(mPendingList->at(0).dictionary()->objectForKey("link").stringValue());
    archiveBytes_.clear();
    // Passes on the delegate the base class kept from the first download.
    APICall::startWithDelegate(delegate());
}

foundation::URLRequest FetchArchive::buildRequest() {
    auto request = foundation::URLRequest::requestWithURL(requestURLStr());
    // A server gone quiet fails the download as it fails any other call; the
    // download, its redirects and retries included, ends when the call's deadline
    // passes however steadily bytes come.
    request.setTimeoutInterval(TimeoutInterval);
    // Each download gets what is left of the call's time, not a fresh allowance: 12.5 seconds left
    // gives 12.5. The lower bound keeps the interval above zero if the deadline passes after it
    // was last checked.
    request.setDeadlineInterval(std::max(secondsLeft(), MinimumDownloadSeconds));
    request.setMaximumBodySize(maximumArchiveSize_);
    return request;
}

void FetchArchive::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    // A new response starts a new body; bytes kept from an earlier one would end up in front of it
    // and spoil the digest.
    archiveBytes_.clear();
    APICall::didReceiveResponse(connection, response);
}

// The archive is kept here only; the base class's reply buffer stays empty.
void FetchArchive::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    // The request carries the bound already; a body past it is never kept.
    if (data.size() > maximumArchiveSize_
            - std::min<std::uint64_t>(archiveBytes_.size(), maximumArchiveSize_)) {
        // Reached when the piece is larger than the room left: with a bound of 100 and 90 bytes
        // kept, 10 more are taken and 11 are refused. Subtracting avoids the overflow a sum could
        // have, and the min keeps the room from wrapping below zero if the bound was lowered
        // during the download.
        foundation::log("FetchArchive: the archive at %@ is larger than %llu bytes",
            requestURLStr(), static_cast<unsigned long long>(maximumArchiveSize_));
        archiveBytes_.clear();
        fail(foundation::URLError::make(foundation::URLError::DataLengthExceedsMaximum,
            requestURLStr(), "the archive is larger than its bound"));
        return;
    }
    archiveBytes_.insert(archiveBytes_.end(), data.begin(), data.end());
}

void FetchArchive::connectionDidFinishLoading(foundation::URLConnection&) {
    // Keeps this object alive to the end of the method, even if code run by the notification or
    // the delegate lets go of the last other reference.
    base::Ref<FetchArchive> self(this);
    if (mPendingList->empty())
        return;
    auto entry = mPendingList->at(0).dictionaryRef();
    std::string refused;
    if (installArchive(*entry, refused)) {
        auto info = base::Dictionary::create();
        info->setObject("complete", false);
        foundation::NotificationCenter::defaultCenter().postNotification(
            QBYNotifications::Fetch, this, info);
    } else if (!refusal_) {
        // The fetch goes on with the next archive; the call then ends as failed.
        refusal_ = foundation::URLError::withDomain(ErrorDomain, RefusedArchiveCode,
            "The archive of " + entryKey(entry->objectForKey("uid"))
                + " was not installed: " + refused);
    }
    // Runs after success and refusal alike, which is why installArchive() can return early without
    // tidying up.
    removeTemporaries();
    archiveBytes_.clear();
    // The entry leaves the list whether or not it was installed, so a refused archive is not tried
    // again within this call.
    if (!mPendingList->empty())
        mPendingList->removeAt(0);
    if (!mPendingList->empty())
        startNextDownload();
    else
        finish();
}

void FetchArchive::finish() {
    if (refusal_) {
        // Copied out before the reset, so that fail() gets an error that still exists and the
        // refusal is reported once.
        auto error = *refusal_;
        refusal_.reset();
        fail(error);
        return;
    }
    if (auto* target = delegate())
        target->QBYAPICallDidSucceedWithData(*this, nullptr);
}

void FetchArchive::removeTemporaries() {
    // Errors are ignored because some of these may not exist, depending on how far the
    // installation got.
    std::error_code ignored;
    fs::remove(dataPath(ArchiveFileName), ignored);
    // This is a dlc.plist at the top of the data folder; the archive's own copy is read and
    // removed in staging.
    fs::remove(dataPath(DescriptionFileName), ignored);
    fs::remove_all(dataPath(StagingFolderName), ignored);
    fs::remove_all(dataPath(BackupFolderName), ignored);
}

// The order of the steps matters: digest, unpacking and checks touch only the working files, so
// every return before place() leaves nothing to undo. Each failing path sets refused, which the
// caller puts into the error text.
bool FetchArchive::installArchive(base::Dictionary const& entry, std::string& refused) {
    auto key = entryKey(entry.objectForKey("uid"));
    auto digest = hexStringWithNSData(foundation::Digest::md5(archiveBytes_));
    // An exact text comparison, letter case included, over the complete download.
    if (digest != entry.objectForKey("md5").stringValue()) {
        foundation::log("FetchArchive: the archive of %@ does not match its MD5; dropped", key);
        refused = "it does not match its MD5";
        return false;
    }
    // ZipFile opens an archive by path, so the bytes have to be on disk first.
    auto archivePath = dataPath(ArchiveFileName);
    if (!foundation::AtomicFile::write(archivePath, archiveBytes_)) {
        refused = "it cannot be written";
        return false;
    }

    auto staging = dataPath(StagingFolderName);
    std::error_code error;
    // create_directory accepts a folder that already exists, so files left by an interrupted run
    // would be installed along with this archive if they were not removed first.
    fs::remove_all(staging, error);
    fs::create_directory(staging, error);
    if (error) {
        foundation::log("FetchArchive: cannot make %@: %@", staging, error.message());
        refused = "no staging folder";
        return false;
    }
    auto zip = toolkit::zip::ZipFile::create();
    auto heard = base::make<UnpackErrors>();
    zip->setDelegate(heard);
    if (!zip->UnzipOpenFile(archivePath)) {
        foundation::log("FetchArchive: the archive of %@ cannot be opened; dropped", key);
        refused = "it cannot be opened";
        return false;
    }
    bool unpacked = zip->UnzipFileTo(staging, true);
    // Closed before the result is tested, so that both outcomes close the archive.
    zip->UnzipCloseFile();
    if (!unpacked) {
        foundation::log("FetchArchive: the archive of %@ cannot be unpacked; dropped", key);
        refused = heard->messages.empty() ? "it cannot be unpacked" : heard->messages.back();
        return false;
    }
    for (auto const* name : reservedNames) {
        // Looks at the name itself without following links, so a link that points nowhere is found
        // too. Only the top level is tested: a file of the same name in a subfolder does not touch
        // the data folder's own lists.
        if (fs::exists(fs::symlink_status(fs::path(staging) / name, error))) {
            foundation::log("FetchArchive: the archive of %@ carries %@; dropped", key, name);
            refused = std::string("it carries ") + name;
            return false;
        }
    }

    auto descriptionPath = fs::path(staging) / DescriptionFileName;
    auto descriptions
        = foundation::PropertyList::propertyListWithContentsOfFile(descriptionPath.string());
    // Not a refusal: the files are still installed, but nothing is recorded for them, so a later
    // fetch still sees the listed version as missing.
    if (descriptions.isNull())
        foundation::log("FetchArchive: the archive of %@ has no readable dlc.plist", key);
    // Removed once it has been read, or place() would move it into the data folder with the
    // content.
    fs::remove(descriptionPath, error);
    // Has to come before the moves, because place() would set a link aside like an ordinary file.
    if (meetsLink(staging, dataFolder_)) {
        foundation::log(
            "FetchArchive: the archive of %@ would replace a symbolic link; dropped", key);
        refused = "it would replace a symbolic link in the data folder";
        return false;
    }
    auto backup = dataPath(BackupFolderName);
    // Backups are named by number from "0", so leftovers of an earlier run could stand in the way
    // of new ones.
    fs::remove_all(backup, error);
    fs::create_directory(backup, error);
    if (error) {
        foundation::log("FetchArchive: cannot make %@: %@", backup, error.message());
        refused = "no folder for the files it replaces";
        return false;
    }
    Installation installation(backup);
    if (!installation.place(staging, dataFolder_)) {
        // place() calls itself for nested folders, so taking back is left to this outermost
        // caller, which undoes the steps of all levels together.
        installation.undo();
        foundation::log("FetchArchive: the archive of %@ is not installed", key);
        refused = "its files cannot be moved into place";
        return false;
    }

    // Done only after the files are in place, so a dropped archive is not recorded.
    mergeDescriptions(*mUnpackList, descriptions);
    // A failed write is logged and the archive still counts as installed in this call. The next
    // start reads the file again and would fetch the archive once more.
    if (!foundation::PropertyList::writeToFile(mUnpackList, dataPath(UnpackedFileName)))
        foundation::log("FetchArchive: unpacked.plist cannot be written");
    // Calling an empty std::function throws, so the step is skipped while no clearer is set.
    if (auto const& clear = cacheClearer())
        clear();
    return true;
}

// The argument is not needed: the flag alone tells the end of the call from the per-archive
// notifications, which carry false.
void FetchArchive::postNotification(base::Dictionary const&) {
    auto info = base::Dictionary::create();
    info->setObject("complete", true);
    foundation::NotificationCenter::defaultCenter().postNotification(
        QBYNotifications::Fetch, this, info);
}

void FetchArchive::postFailNotification(foundation::URLError const& error) {
    auto info = base::Dictionary::create();
    info->setObject("error", errorValue(error));
    foundation::NotificationCenter::defaultCenter().postNotification(
        QBYNotifications::FetchFail, this, info);
}

}
