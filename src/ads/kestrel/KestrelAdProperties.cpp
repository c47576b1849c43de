/*
 * Keeps six optional ad settings in one file-level struct behind one mutex. Setters store what
 * they are given, including none, which brings the default back; getters copy the value or its
 * default under the lock and release it before logging. Every setter also registers reset, which
 * clears all the settings together.
 */
#include <ads/kestrel/KestrelAdProperties.hpp>

#include <ads/kestrel/KestrelAdCoding.hpp>

#include <analytics/KestrelUtil.hpp>
#include <base/SharedValue.hpp>

#include <mutex>

namespace ads::kestrel {

using analytics::KestrelUtil;

namespace {

// An empty field means not set, which differs from a stored zero: only the empty one makes a
// getter use its default.
struct Values {
    std::optional<std::uint32_t> bannerRefresh;
    std::optional<std::int64_t> cacheUpdateTimestamp;
    std::optional<std::int8_t> portraitMaxShown;
    std::optional<std::int8_t> landscapeMaxShown;
    std::optional<double> portraitShownAtStart;
    std::optional<double> landscapeShownAtStart;
};

// Guards values. It is not recursive, so no code holding it may call a getter, a setter or reset.
std::mutex mutex;
Values values;

// Log text for the two settings held as doubles.
std::string describe(std::optional<double> const& value) {
    return value ? foundation::format("%@", *value) : std::string("(null)");
}

}

void KestrelAdProperties::setBannerRefreshInSeconds(std::optional<std::uint32_t> seconds) {
    // Logged before the lock is taken, so the mutex is not held while the message is written.
    KestrelUtil::debugLog("Kestrel: Set BannerRefreshInSeconds[%@]", describeNumber(seconds));
    std::lock_guard lock(mutex);
    values.bannerRefresh = seconds;
    // reset takes this same mutex, so it can only run once the setter has let go of it.
    base::listValueReset(&KestrelAdProperties::reset);
}

unsigned KestrelAdProperties::getBannerRefreshInSeconds() {
    std::unique_lock lock(mutex);
    // The default replaces only a missing value: a stored 0 is returned as 0, not 20.
    unsigned result = values.bannerRefresh.value_or(20);
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get BannerRefreshInSeconds[%d]", result);
    return result;
}

void KestrelAdProperties::setCacheUpdateTimestamp(std::optional<std::int64_t> timestamp) {
    KestrelUtil::debugLog("Kestrel: Set CacheUpdateTimestamp[%@]", describeNumber(timestamp));
    std::lock_guard lock(mutex);
    values.cacheUpdateTimestamp = timestamp;
    base::listValueReset(&KestrelAdProperties::reset);
}

std::int64_t KestrelAdProperties::getCacheUpdateTimestamp() {
    std::unique_lock lock(mutex);
    std::int64_t result = values.cacheUpdateTimestamp.value_or(0);
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get CacheUpdateTimestamp[%lld]", result);
    return result;
}

void KestrelAdProperties::setPortraitAdsMaxShown(std::optional<std::int8_t> count) {
    KestrelUtil::debugLog("Kestrel: Set PortraitAdsMaxShown[%@]", describeNumber(count));
    std::lock_guard lock(mutex);
    values.portraitMaxShown = count;
    base::listValueReset(&KestrelAdProperties::reset);
}

int KestrelAdProperties::getPortraitAdsMaxShown() {
    std::unique_lock lock(mutex);
    // The stored value is a signed byte and is passed on unchecked, so a stored -1 comes back as
    // -1.
    int result = values.portraitMaxShown.value_or(5);
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get PortraitAdsMaxShown[%d]", result);
    return result;
}

void KestrelAdProperties::setLandscapeAdsMaxShown(std::optional<std::int8_t> count) {
    KestrelUtil::debugLog("Kestrel: Set LandscapeAdsMaxShown[%@]", describeNumber(count));
    std::lock_guard lock(mutex);
    values.landscapeMaxShown = count;
    base::listValueReset(&KestrelAdProperties::reset);
}

int KestrelAdProperties::getLandscapeAdsMaxShown() {
    std::unique_lock lock(mutex);
    int result = values.landscapeMaxShown.value_or(3);
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get LandscapeAdsMaxShown[%d]", result);
    return result;
}

void KestrelAdProperties::setPortraitAdsShownAtStart(std::optional<double> count) {
    KestrelUtil::debugLog("Kestrel: Set PortraitAdsShownAtStart[%@]", describe(count));
    std::lock_guard lock(mutex);
    values.portraitShownAtStart = count;
    base::listValueReset(&KestrelAdProperties::reset);
}

float KestrelAdProperties::getPortraitAdsShownAtStart() {
    std::unique_lock lock(mutex);
    // Stored as a double and narrowed here. The default 2.5 survives exactly, while a value such
    // as 0.1 becomes the nearest float.
    float result = float(values.portraitShownAtStart.value_or(2.5));
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get PortraitAdsShownAtStart[%f]", result);
    return result;
}

void KestrelAdProperties::setLandscapeAdsShownAtStart(std::optional<double> count) {
    KestrelUtil::debugLog("Kestrel: Set LandscapeAdsShownAtStart[%@]", describe(count));
    std::lock_guard lock(mutex);
    values.landscapeShownAtStart = count;
    base::listValueReset(&KestrelAdProperties::reset);
}

float KestrelAdProperties::getLandscapeAdsShownAtStart() {
    std::unique_lock lock(mutex);
    float result = float(values.landscapeShownAtStart.value_or(0.75));
    lock.unlock();
    KestrelUtil::debugLog("Kestrel: Get LandscapeAdsShownAtStart[%f]", result);
    return result;
}

void KestrelAdProperties::reset() {
    std::lock_guard lock(mutex);
    // Replaces the whole struct under one lock, so no setter can slip in between fields and later
    // reads give the defaults.
    values = Values {};
}

}
