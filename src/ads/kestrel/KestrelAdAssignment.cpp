/*
 * Keeps two tables under one mutex, both keyed by parent name: the ad ids already given out, and
 * the banner held for each hook. An ad goes through assignAd before it is shown, and its id blocks
 * repeats on that parent until removeAd or removeAdsOnParentName frees it. Banners follow the same
 * cycle through assignBanner and unassignBanner, and clearing a parent's ads leaves its banners
 * alone.
 */
#include <ads/kestrel/KestrelAdAssignment.hpp>

#include <ads/kestrel/KestrelAdCoding.hpp>
#include <base/SharedInstance.hpp>

#include <analytics/KestrelUtil.hpp>

#include <utility>

namespace ads::kestrel {

using analytics::KestrelUtil;

using Shared = base::SharedInstance<KestrelAdAssignment>;

base::Ref<KestrelAdAssignment> KestrelAdAssignment::createInstance() {
    return base::Ref<KestrelAdAssignment>(&Shared::get());
}

base::Ref<KestrelAdAssignment> KestrelAdAssignment::instance() {
    return Shared::current();
}

base::Ref<KestrelAdAssignment> KestrelAdAssignment::recreateInstance() {
    // The reset has to come first, since createInstance hands out the shared object and would
    // otherwise return the one with the old records.
    resetInstance();
    return createInstance();
}

void KestrelAdAssignment::resetInstance() {
    Shared::reset();
}

// If ad 7 is assigned to a parent twice, the first call returns the ad and stores 7, and the
// second returns null. Another parent has its own set and can still take ad 7. A null result
// therefore means either no ad or a repeat.
base::Ref<KestrelAd> KestrelAdAssignment::assignAd(
    base::Ref<KestrelAd> const& ad, std::optional<std::string> const& parentName) {
    if (!parentName)
        return ad;
    if (!ad)
        return nullptr;
    std::lock_guard lock(mutex_);
    // Indexing creates an empty set for a parent seen for the first time, so the count logged
    // below is then 0.
    auto& ids = _adAssignmentMap[*parentName];
    KestrelUtil::debugLog(
        "Kestrel: Num of assigned ads[%d] found for parent[%@]", int(ids.size()), *parentName);
    auto adId = ad->adId();
    // An ad without an id cannot be told apart from another: it is always assigned.
    if (adId && ids.contains(*adId)) {
        KestrelUtil::debugLog(
            "Kestrel: Cannot assign ad[%@] to parent[%@]", describeNumber(adId), *parentName);
        return nullptr;
    }
    if (adId)
        ids.insert(*adId);
    KestrelUtil::debugLog(
        "Kestrel: Assign ad[%@] to parent[%@]", describeNumber(adId), *parentName);
    return ad;
}

void KestrelAdAssignment::removeAd(
    KestrelAd const* ad, std::optional<std::string> const& parentName) {
    // An ad without an id was never recorded by assignAd, so there is nothing to take back.
    if (!parentName || !ad || !ad->adId())
        return;
    std::lock_guard lock(mutex_);
    auto found = _adAssignmentMap.find(*parentName);
    if (found == _adAssignmentMap.end())
        return;
    found->second.erase(*ad->adId());
    KestrelUtil::debugLog(
        "Kestrel: Remove assigned ad[%@] on parent[%@]", describeNumber(ad->adId()), *parentName);
}

void KestrelAdAssignment::removeAdsOnParentName(std::optional<std::string> const& parentName) {
    if (!parentName)
        return;
    std::lock_guard lock(mutex_);
    // Empties the set but keeps the parent's entry, and adds an empty one for an unknown parent;
    // assignedAdIds gives an empty set either way.
    _adAssignmentMap[*parentName].clear();
    KestrelUtil::debugLog("Kestrel: Remove assigned ads on parent[%@]", *parentName);
}

void KestrelAdAssignment::assignBanner(base::Ref<ui::View> const& banner,
    std::optional<std::string> const& hook, std::optional<std::string> const& parentName) {
    if (!parentName || !hook)
        return;
    std::lock_guard lock(mutex_);
    auto& banners = _bannerAssignmentMap[*parentName];
    KestrelUtil::debugLog("Kestrel: Num of assigned banners[%d] found for parent[%@]",
        int(banners.size()), *parentName);
    auto existing = banners.find(*hook);
    // Only a non-null banner holds its hook. An entry stored with a null banner can be
    // overwritten, while replacing a real one takes unassignBanner first.
    if (existing != banners.end() && existing->second)
        return;
    // The map holds a reference to the banner until the hook is unassigned.
    banners[*hook] = banner;
    KestrelUtil::debugLog("Kestrel: Assign banner[%p] to hook[%@] and parent[%@]",
        static_cast<void const*>(banner.get()), *hook, *parentName);
}

base::Ref<ui::View> KestrelAdAssignment::assignedBanner(
    std::optional<std::string> const& hook, std::optional<std::string> const& parentName) {
    if (!parentName || !hook)
        return nullptr;
    std::lock_guard lock(mutex_);
    // Uses find at both levels, so asking about an unknown parent or hook adds no entries.
    auto parent = _bannerAssignmentMap.find(*parentName);
    if (parent == _bannerAssignmentMap.end())
        return nullptr;
    auto banner = parent->second.find(*hook);
    return banner == parent->second.end() ? nullptr : banner->second;
}

void KestrelAdAssignment::unassignBanner(
    std::optional<std::string> const& hook, std::optional<std::string> const& parentName) {
    if (!parentName || !hook)
        return;
    std::lock_guard lock(mutex_);
    auto parent = _bannerAssignmentMap.find(*parentName);
    if (parent != _bannerAssignmentMap.end())
        parent->second.erase(*hook);
}

std::set<std::int64_t> KestrelAdAssignment::assignedAdIds(std::string const& parentName) const {
    // The set is copied while the lock is held, so the caller can read it without locking and does
    // not see later assignments.
    std::lock_guard lock(mutex_);
    auto found = _adAssignmentMap.find(parentName);
    return found == _adAssignmentMap.end() ? std::set<std::int64_t> {} : found->second;
}

}
