/*
 * Maps a name, together with the current key and agent version, to one archive file, and writes,
 * reads or deletes that file. Saving and reading both go through the same path builder, so
 * changing the key or version redirects later calls to other files and leaves the old ones on
 * disk. The mutex guards just those two strings, not the file operations. File failures come back
 * as an empty result or false instead of an exception from the filesystem calls.
 */
#include <analytics/KestrelFileCache.hpp>

#include <analytics/KestrelUtil.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/AtomicFile.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Strings.hpp>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace analytics {

namespace {

using Shared = base::SharedInstance<KestrelFileCache>;

// The longest file name most file systems take.
constexpr std::size_t maximumFileNameLength = 255;

}

KestrelFileCache::KestrelFileCache(std::string apiKey, std::string agentVersion)
    : apiKey_(std::move(apiKey))
    , agentVersion_(std::move(agentVersion)) {
}

base::Ref<KestrelFileCache> KestrelFileCache::createInstanceWithApiKey(
    std::string apiKey, std::string agentVersion) {
    // The arguments are captured by reference and moved only if the factory actually runs, which
    // happens when no shared cache exists yet.
    return base::Ref<KestrelFileCache>(
        &Shared::get([&] { return initWithApiKey(std::move(apiKey), std::move(agentVersion)); }));
}

base::Ref<KestrelFileCache> KestrelFileCache::instance() {
    return Shared::current();
}

void KestrelFileCache::resetInstance() {
    Shared::reset();
}

base::Ref<KestrelFileCache> KestrelFileCache::initWithApiKey(
    std::string apiKey, std::string agentVersion) {
    return base::make<KestrelFileCache>(std::move(apiKey), std::move(agentVersion));
}

// The test sees single bytes, so "ad/1" becomes "ad%2F1" and a two-byte UTF-8 letter grows to six
// characters. Dots are escaped too, which rules out "..".
std::string KestrelFileCache::escapedFileNamePart(std::string_view text) {
    return foundation::addingPercentEscapesExcept(text, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
    });
}

// The path is returned even when the folder could not be created; the failure then shows up when a
// file is written.
std::string KestrelFileCache::createDirectoryPath() const {
    auto folder = foundation::Sandbox::cachesPath() + "/Kestrel";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::string KestrelFileCache::createFilePath(std::string_view name) const {
    // Key and version are read directly because the mutex is not recursive: calling apiKey() here
    // would lock it twice. Name "ads", key "K1" and version "2.0" give
    // "kestrelCache_ads_K1_2%2E0.archive".
    std::lock_guard lock(mutex_);
    return foundation::format("%@/kestrelCache_%@_%@_%@.archive",
        foundation::Sandbox::cachesPath() + "/Kestrel", escapedFileNamePart(name),
        escapedFileNamePart(apiKey_), escapedFileNamePart(agentVersion_));
}

std::optional<std::string> KestrelFileCache::saveData(std::optional<base::Bytes> const& data,
    std::string const& description, std::string_view name) const {
    createDirectoryPath();
    auto path = createFilePath(name);
    // The limit applies to the last path component after escaping. Its fixed text takes 23
    // characters, leaving 232 for the three escaped parts.
    bool fits = std::filesystem::path(path).filename().string().size() <= maximumFileNameLength;
    // The size limit matches the one used for reading, so nothing is stored that could not be read
    // back. The write comes last, so a refused save leaves an existing file untouched.
    if (!data || !fits || data->size() > maximumArchiveSize
        || !foundation::AtomicFile::write(path, *data)) {
        KestrelUtil::debugLog("Kestrel: object[%@] cannot be saved to disk", description);
        return std::nullopt;
    }
    KestrelUtil::debugLog("Kestrel: object[%@] saved to disk at path[%@]", description, path);
    return path;
}

std::optional<base::Bytes> KestrelFileCache::readArchive(std::string_view name) const {
    auto path = createFilePath(name);
    foundation::AtomicFile::ReadError error;
    auto data = foundation::AtomicFile::read(path, maximumArchiveSize, &error);
    if (data)
        KestrelUtil::debugLog("Kestrel: object[%@] retrieved from disk at path[%@]", name, path);
    return data;
}

base::Value KestrelFileCache::getValue(std::string_view name) const {
    auto data = readArchive(name);
    // A missing file and a stored null both come back as a null value.
    return data ? foundation::KeyedUnarchiver::unarchiveObjectWithData(*data) : base::Value();
}

bool KestrelFileCache::remove(std::string_view name) const {
    auto path = createFilePath(name);
    std::error_code error;
    // Removing a file that does not exist sets no error and returns false, so false does not
    // always mean a failure.
    bool removed = std::filesystem::remove(path, error);
    KestrelUtil::debugLog(
        "Kestrel: object at path[%@] removed from disk successful[%d]", path, removed);
    return removed;
}

bool KestrelFileCache::removeCache() const {
    auto folder = foundation::Sandbox::cachesPath() + "/Kestrel";
    std::error_code error;
    // On failure remove_all returns the largest unsigned value, which passes the first test, so
    // the error must be checked as well, and after the call. A missing folder counts 0 and gives
    // false. The folder is shared, so the files of all keys and versions go.
    bool removed = std::filesystem::remove_all(folder, error) > 0 && !error;
    KestrelUtil::debugLog(
        "Kestrel: object at path[%@] removed from disk successful[%d]", folder, removed);
    return removed;
}

std::string KestrelFileCache::apiKey() const {
    std::lock_guard lock(mutex_);
    return apiKey_;
}

void KestrelFileCache::setApiKey(std::string apiKey) {
    std::lock_guard lock(mutex_);
    apiKey_ = std::move(apiKey);
}

std::string KestrelFileCache::agentVersion() const {
    std::lock_guard lock(mutex_);
    return agentVersion_;
}

void KestrelFileCache::setAgentVersion(std::string agentVersion) {
    std::lock_guard lock(mutex_);
    agentVersion_ = std::move(agentVersion);
}

}
