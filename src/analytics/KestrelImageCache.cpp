/*
 * Keeps an index from image id to file name and a recency list, while the image data itself lives
 * in the file cache. Saving, reading and removing change both under one mutex through the Locked
 * helpers, so that each indexed id stands exactly once in the list, oldest first. When a new id
 * meets a full index, save first removes the entry at the front of the list. The index, list,
 * bound and timestamp are archived and rebuilt by initWithCoder; the file cache pointer is not,
 * and has to be attached afterwards.
 */
#include <analytics/KestrelImageCache.hpp>

#include <analytics/KestrelUtil.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace analytics {

namespace {

using Shared = base::SharedInstance<KestrelImageCache>;

// A bound read from an archive is taken only inside this range; anything else
// (none, negative, absurd) is the default.
constexpr int largestMaxImageCached = 100000;

// The cache the file cache archived, or a new one.
base::Ref<KestrelImageCache> loadOrMake(KestrelFileCache* fileCache) {
    // Registration comes before the read below, because a keyed archive finds the class by its
    // registered name.
    KestrelImageCache::registerCoding();
    base::Ref<KestrelImageCache> cache;
    // The archive is read from the shared file cache, which need not be the one passed in; the
    // argument is only what the resulting cache is attached to.
    if (auto shared = KestrelFileCache::instance())
        cache = shared->get<KestrelImageCache>(KestrelImageCache::archiveName);
    // initWithCoder builds the cache with a null file cache, so until this call a decoded cache
    // can neither store nor load an image.
    if (cache)
        cache->setFileCache(fileCache);
    else
        cache = KestrelImageCache::initWithFileCache(fileCache);
    return cache;
}

}

KestrelImageCache::KestrelImageCache(KestrelFileCache* fileCache)
    : fileCache_(fileCache) {
}

void KestrelImageCache::registerCoding() {
    // The once flag lets any entry point call this at any time: one call registers, and
    // simultaneous ones wait for it to finish.
    static std::once_flag registered;
    std::call_once(registered,
        [] { foundation::Coding::registerClass<KestrelImageCache>("KestrelImageCache"); });
}

base::Ref<KestrelImageCache> KestrelImageCache::createInstanceWithFileCache(
    KestrelFileCache* fileCache) {
    // The argument matters only when this call makes the instance; a later call with another file
    // cache does not reattach the existing one.
    return base::Ref<KestrelImageCache>(
        &Shared::get([fileCache] { return loadOrMake(fileCache); }));
}

base::Ref<KestrelImageCache> KestrelImageCache::recreateInstanceWithFileCache(
    KestrelFileCache* fileCache) {
    // The replacement is built completely before it is installed, so the shared slot is not
    // touched while the archive is being read.
    auto cache = loadOrMake(fileCache);
    Shared::install(cache);
    return cache;
}

base::Ref<KestrelImageCache> KestrelImageCache::instance() {
    return Shared::current();
}

void KestrelImageCache::resetInstance() {
    Shared::reset();
}

base::Ref<KestrelImageCache> KestrelImageCache::initWithFileCache(KestrelFileCache* fileCache) {
    registerCoding();
    return base::make<KestrelImageCache>(fileCache);
}

base::Ref<KestrelImageCache> KestrelImageCache::initWithCoder(foundation::KeyedUnarchiver& coder) {
    auto cache = base::make<KestrelImageCache>(nullptr);
    // The archive is outside input: only text ids and names are taken, every id of
    // the index has exactly one place in the recency list, and the list names
    // nothing the index lacks.
    if (auto* index = coder.decodeObjectForKey("index").dictionary()) {
        for (auto const& [imageId, name] : *index) {
            if (name.isString())
                cache->index_[imageId] = *name.string();
        }
    }
    std::set<std::string> placed;
    if (auto* lru = coder.decodeObjectForKey("lru").array()) {
        for (auto const& imageId : *lru) {
            auto* text = imageId.string();
            // insert answers false for an id already placed, so the first position of a repeated
            // id stands. With the index {a, b} and the list [b, x, b], only one b is taken: x is
            // not indexed and the second b is a repeat.
            if (text && cache->index_.contains(*text) && placed.insert(*text).second)
                cache->lru_.push_back(*text);
        }
    }
    // Indexed ids that the list left out go to the front, to be evicted first. In the example
    // above, a is put before b and gives [a, b]. An id without a place could never be picked for
    // eviction.
    for (auto const& entry : cache->index_) {
        if (!placed.contains(entry.first))
            cache->lru_.insert(cache->lru_.begin(), entry.first);
    }
    // Bounds of 0, -5 or 200000 all end as 100, while 1 and 100000 are still accepted.
    int bound = coder.decodeIntForKey("maxImageCached");
    cache->maxImageCached_
        = bound >= 1 && bound <= largestMaxImageCached ? bound : defaultMaxImageCached;
    cache->cacheUpdateTimestamp_ = coder.decodeInt64ForKey("cacheUpdateTimestamp");
    return cache;
}

void KestrelImageCache::encodeWithCoder(foundation::KeyedArchiver& coder) {
    KestrelUtil::debugLog("Kestrel: Encode KestrelImageCache");
    // Held throughout, so that the index and the recency list in the archive belong to the same
    // moment.
    std::lock_guard lock(mutex_);
    auto index = base::Dictionary::create();
    for (auto const& [imageId, name] : index_)
        index->setObject(imageId, name);
    auto lru = base::Array::create();
    for (auto const& imageId : lru_)
        lru->add(imageId);
    // The four keys and their types must match what initWithCoder reads; renaming one would leave
    // archives already written without that value.
    coder.encodeObject(base::Value(index), "index");
    coder.encodeInt(maxImageCached_, "maxImageCached");
    coder.encodeObject(base::Value(lru), "lru");
    coder.encodeInt64(cacheUpdateTimestamp_, "cacheUpdateTimestamp");
}

std::string KestrelImageCache::imageIdToFileName(std::string_view imageId) {
    return "kestrelImage" + std::string(imageId);
}

// Expects the lock to be held. Erasing before appending keeps the id from standing twice: touching
// a in [a, b, c] gives [b, c, a].
void KestrelImageCache::touchLocked(std::string const& imageId) {
    std::erase(lru_, imageId);
    lru_.push_back(imageId);
}

// Expects the lock to be held. Index and list lose the id together, or the list would name an
// image that the index lacks.
void KestrelImageCache::forgetLocked(std::string const& imageId) {
    index_.erase(imageId);
    std::erase(lru_, imageId);
}

void KestrelImageCache::save(base::Value const& image, std::optional<std::string_view> imageId) {
    KestrelUtil::debugLog("Kestrel: Image cache saving imageId[%@]", imageId);
    if (image.isNull() || !imageId)
        return;
    std::string id(*imageId);
    std::lock_guard lock(mutex_);
    // Saving over an id already indexed does not grow the index, so it evicts nothing. With the
    // bound at 100 and 100 entries, a new id first has the front of the list removed.
    if (!index_.contains(id) && index_.size() >= std::size_t(maxImageCached_) && !lru_.empty()) {
        // This has to be a copy: forgetLocked erases this very element from the list, and a
        // reference to it would dangle during the removal.
        std::string oldest = lru_.front();
        KestrelUtil::debugLog("Kestrel: Image cache full, remove oldest entry[%@]", oldest);
        removeLocked(oldest);
    }
    if (!fileCache_)
        return;
    auto name = imageIdToFileName(id);
    // The id is entered only after the file cache reports success, so a failed save of a new image
    // leaves no entry without a file.
    if (fileCache_->save(image, name)) {
        index_[id] = name;
        touchLocked(id);
    }
}

base::Value KestrelImageCache::get(std::optional<std::string_view> imageId) {
    KestrelUtil::debugLog("Kestrel: Image cache retrieving imageId[%@]", imageId);
    if (!imageId)
        return {};
    std::string id(*imageId);
    std::lock_guard lock(mutex_);
    auto entry = index_.find(id);
    if (entry == index_.end())
        return {};
    // Only the recency list changes here, so the iterator into the index stays valid for the read
    // below.
    touchLocked(id);
    base::Value image = fileCache_ ? fileCache_->getValue(entry->second) : base::Value();
    // The value is also null when no file cache is attached, so the id is forgotten in that case
    // too.
    if (image.isNull())
        forgetLocked(id);
    return image;
}

bool KestrelImageCache::removeLocked(std::string const& imageId) {
    auto entry = index_.find(imageId);
    if (entry == index_.end())
        return false;
    bool removed = fileCache_ && fileCache_->remove(entry->second);
    // A file that is already gone leaves nothing to keep: the id goes too, so a
    // full cache can always make room.
    bool gone = removed
        || (fileCache_ && !std::filesystem::exists(fileCache_->createFilePath(entry->second)));
    // This must come last, since entry points into the index. The answer can be false although the
    // id is forgotten, when the file was already missing; a file that exists but could not be
    // deleted keeps its id.
    if (gone)
        forgetLocked(imageId);
    return removed;
}

bool KestrelImageCache::remove(std::optional<std::string_view> imageId) {
    KestrelUtil::debugLog("Kestrel: Image cache removing imageId[%@]", imageId);
    if (!imageId)
        return false;
    std::lock_guard lock(mutex_);
    return removeLocked(std::string(*imageId));
}

void KestrelImageCache::setAsMostRecentlyUsed(std::optional<std::string_view> imageId) {
    if (!imageId)
        return;
    KestrelUtil::debugLog(
        "Kestrel: Image cache setting imageId[%@] as most recently used", imageId);
    std::lock_guard lock(mutex_);
    // Only stored ids have a place in the recency list.
    std::string id(*imageId);
    if (index_.contains(id))
        touchLocked(id);
}

std::vector<std::string> KestrelImageCache::storedIds() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    // The ids come in the map's key order, not by recency; lru() gives the latter.
    for (auto const& entry : index_)
        ids.push_back(entry.first);
    return ids;
}

std::int64_t KestrelImageCache::cacheUpdateTimestamp() const {
    std::lock_guard lock(mutex_);
    return cacheUpdateTimestamp_;
}

void KestrelImageCache::setCacheUpdateTimestamp(std::int64_t timestamp) {
    std::lock_guard lock(mutex_);
    cacheUpdateTimestamp_ = timestamp;
}

KestrelFileCache* KestrelImageCache::fileCache() const {
    std::lock_guard lock(mutex_);
    return fileCache_;
}

// The pointer is not owned, so a file cache that is going away has to be replaced or cleared here
// first.
void KestrelImageCache::setFileCache(KestrelFileCache* fileCache) {
    std::lock_guard lock(mutex_);
    fileCache_ = fileCache;
}

int KestrelImageCache::maxImageCached() const {
    std::lock_guard lock(mutex_);
    return maxImageCached_;
}

// Answers a copy made under the lock, so the caller can walk through it while other threads change
// the cache.
std::vector<std::string> KestrelImageCache::lru() const {
    std::lock_guard lock(mutex_);
    return lru_;
}

std::string KestrelImageCache::description() const {
    return foundation::format("<KestrelImageCache: %p>", static_cast<void const*>(this));
}

}
