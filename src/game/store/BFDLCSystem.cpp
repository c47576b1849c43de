/*
 * Sorts packages into installed, available and out-of-date ones by setting the server's list
 * against the package manager's records, and downloads and installs one package at a time.
 * checkForDLC sends the list call, and checkForDLCDidFinish does the work when the answer's
 * notification arrives, so the lists change there and not when checkForDLC returns. A download
 * runs through the URLConnection callbacks, which gather the body in received_data, and a finished
 * one leads back to checkForDLC. conn marks the current download, and each callback first compares
 * its connection with it.
 */
#include <game/store/BFDLCSystem.hpp>

#include <game/store/BFExtensionSystem.hpp>
#include <game/store/BFPackageManager.hpp>
#include <game/store/QBYAPI2ListDLC.hpp>

#include <foundation/AtomicFile.hpp>
#include <foundation/Format.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <serverkit/QBYConnect.hpp>

#include <algorithm>
#include <filesystem>

namespace game {

base::Ref<BFDLCSystem> BFDLCSystem::initWithPackageManager(
    BFPackageManager& manager, BFExtensionSystem& extensions) {
    return base::make<BFDLCSystem>(manager, extensions);
}

BFDLCSystem::BFDLCSystem(BFPackageManager& manager, BFExtensionSystem& extensions)
    : package_mgr(&manager)
    , extension_sys(&extensions) {
}

// The observer's lambda holds a bare this, and conn has this object as its delegate, so both ties
// are cut before the members go.
BFDLCSystem::~BFDLCSystem() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (conn)
        conn->cancel();
}

void BFDLCSystem::post(char const* name) {
    foundation::NotificationCenter::defaultCenter().postNotification(name, this);
}

void BFDLCSystem::checkForDLC() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Dropping the earlier registration keeps a single one however often this is called; otherwise
    // one answer would run the refresh several times.
    center.removeObserver(this);
    center.addObserver(this, serverkit::QBYNotifications::ListDLC,
        [this](
            foundation::Notification const& notification) { checkForDLCDidFinish(notification); });
    // The observer is in place by now, so even an answer that came at once would be seen.
    serverkit::QBYConnect::sharedManager().callAPIMethod(QBYAPI2ListDLC::apicall());
}

// Compares each entry with each installed package by id. With a package installed at version 3, an
// entry with version_code 5 puts it in update, since 3 < 5, while an entry with 3 or less does
// not. A package whose entry is both newer and deprecated goes into both lists.
BFDLCSystem::Sorting BFDLCSystem::sortServerList(
    base::Value const& list, std::vector<base::Ref<UPKPackage>> const& installed) {
    Sorting sorting;
    auto const* entries = list.array();
    if (!entries)
        return sorting;
    for (auto const& entry : *entries) {
        auto const* fields = entry.dictionary();
        auto const* id = fields ? fields->objectForKey("package_id").string() : nullptr;
        bool matched = false;
        for (auto const& package : installed) {
            // id is null when the entry is no dictionary or has no string id. Each package is then
            // skipped here, so a null fields is not dereferenced below.
            if (!id || package->packageID != *id)
                continue;
            matched = true;
            if (package->versionCode < fields->objectForKey("version_code").longLongValue())
                sorting.update.push_back(package);
            if (fields->objectForKey("deprecated").boolValue())
                sorting.deprecated.push_back(package->packageID);
        }
        if (!matched)
            sorting.available.push_back(entry);
    }
    return sorting;
}

void BFDLCSystem::checkForDLCDidFinish(foundation::Notification const&) {
    // An observer of the ready notification may drop the last outside reference to this object;
    // keep holds it until the method returns.
    base::Ref<BFDLCSystem> keep(this);
    installed_list.clear();
    available_list.clear();
    update_list.clear();
    dlc_list = {};

    auto caches = BFPackageManager::cachesDirectory();
    auto records = package_mgr->allFileRecordsForAsset(StatusFileKey);
    // A failed lookup counts as an empty list, so the refresh goes on with nothing installed.
    for (auto const& record : records.value_or(BFPackageManager::FileRecords {})) {
        auto package = record->ParentUPK;
        if (!package)
            continue;
        installed_list.push_back(package);
        auto path = foundation::Sandbox::safeJoin(caches, record->fileOnDisk);
        auto status
            = path ? foundation::PropertyList::dictionaryWithContentsOfFile(*path) : nullptr;
        // A package without a readable status file stays in the installed list and keeps the
        // active flag it had.
        if (!status)
            continue;
        bool active = status->objectForKey("active").boolValue();
        // The manager takes the flag by id, so the package object already in hand is set
        // separately to agree with it.
        package_mgr->setPackage(package->packageID, active);
        package->active = active;
    }

    auto list
        = serverkit::QBYConnect::sharedManager().objectForKey(serverkit::QBYKeys::ListDLCDataStore);
    if (list.array()) {
        dlc_list = list;
        auto sorting = sortServerList(list, installed_list);
        update_list = std::move(sorting.update);
        available_list = std::move(sorting.available);
        bool removed = false;
        for (auto const& id : sorting.deprecated)
            if (package_mgr->removeUPKWithID(id))
                removed = true;
            else
                foundation::log("Deprecated package %@ cannot be removed", id);
        // The lists still name the removed packages at this point, so nothing is announced; the
        // refresh that follows the new call builds them afresh.
        if (removed) {
            checkForDLC();
            return;
        }
        // update_list holds the same references as installed_list, which is how the packages are
        // found. This has to follow the sorting, which needs the full installed list.
        std::erase_if(installed_list, [&](auto const& package) {
            return std::find(update_list.begin(), update_list.end(), package) != update_list.end();
        });
    }
    post(ListReadyNotification);
    extension_sys->scanForExtensionPackages();
}

void BFDLCSystem::downloadDLCPackageFromURL(std::string const& url) {
    received_data.reset();
    if (conn) {
        conn->cancel();
        conn = nullptr;
    }
    auto request = foundation::URLRequest::requestWithURL(url);
    request.setMaximumBodySize(maximumDownloadSize_);
    conn = foundation::URLConnection::create(std::move(request), this, false);
    // conn is set before the post, so an observer already sees isDownloading as true and can
    // cancel.
    post(DownloadStartNotification);
    // An observer of the start may have cancelled it already.
    if (conn)
        conn->start();
}

void BFDLCSystem::cancelActiveDownload() {
    if (conn)
        conn->cancel();
    conn = nullptr;
    received_data.reset();
}

// Cancels before it posts, so an observer sees no running download and can start another at once.
void BFDLCSystem::failDownload() {
    cancelActiveDownload();
    post(DownloadFailNotification);
}

void BFDLCSystem::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    if (&connection != conn.get())
        return;
    if (response.statusCode() != 200) {
        foundation::log("Package download answered %d", response.statusCode());
        failDownload();
        return;
    }
    auto announced = response.expectedContentLength();
    // A length of zero or below counts as not announced. The sign is tested before the cast
    // because -1 would turn into the largest 64-bit number and be refused.
    if (announced > 0 && std::uint64_t(announced) > maximumDownloadSize_) {
        foundation::log("Package download of %@ bytes is too large", std::to_string(announced));
        failDownload();
        return;
    }
    // An empty buffer, unlike no buffer, means that a 200 answer was accepted; until then
    // didReceiveData drops what it gets.
    received_data = base::Bytes {};
}

void BFDLCSystem::didReceiveData(foundation::URLConnection& connection, base::Bytes const& data) {
    if (&connection != conn.get() || !received_data)
        return;
    // Tested before the insert, so a block that would pass the limit is not copied. A body of
    // exactly the limit is still taken.
    if (received_data->size() + data.size() > maximumDownloadSize_) {
        foundation::log("Package download is too large");
        failDownload();
        return;
    }
    received_data->insert(received_data->end(), data.begin(), data.end());
}

void BFDLCSystem::connectionDidFinishLoading(foundation::URLConnection& connection) {
    if (&connection != conn.get())
        return;
    base::Ref<BFDLCSystem> keep(this);
    conn = nullptr;
    if (!received_data)
        return;
    auto bytes = std::move(*received_data);
    // Moving the bytes out leaves the optional holding an emptied value, so it is reset as well.
    received_data.reset();
    auto path = foundation::Sandbox::temporaryPath() + "/" + DownloadFileName;
    bool installed
        = foundation::AtomicFile::write(path, bytes) && package_mgr->loadUPKFromPath(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // A package that arrived but was not installed (refused by the unpacker or the
    // manager) is a failed download to whoever waits for it; the lists are asked
    // for again either way.
    if (!installed)
        post(DownloadFailNotification);
    checkForDLC();
}

void BFDLCSystem::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const& error) {
    if (&connection != conn.get()) {
        received_data.reset();
        return;
    }
    foundation::log("Package download failed: %@", error.localizedDescription);
    failDownload();
}

void BFDLCSystem::removeDLCPackageWithID(std::string const& packageID) {
    package_mgr->removeUPKWithID(packageID);
}

bool BFDLCSystem::isDLCPackageActive(std::string const& packageID) {
    return package_mgr->isPackageEnabled(packageID);
}

bool BFDLCSystem::isDLCPackageInstalled(std::string const& packageID) {
    return bool(package_mgr->getUPKPackageForID(packageID));
}

// For a package with a readable "dlc.plist", the next refresh writes that file's flag over the one
// set here.
void BFDLCSystem::setDLCPackageWithID(std::string const& packageID, bool active) {
    package_mgr->setPackage(packageID, active);
    extension_sys->scanForExtensionPackages();
}

}
