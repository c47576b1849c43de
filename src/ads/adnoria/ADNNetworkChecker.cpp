/*
 * Follows reachability reports and keeps the latest one as a network type. Starting installs a
 * notifier whose reports pass through the flag mapping; stopping removes it and forgets the type.
 * The held reachability object doubles as the enabled flag.
 */
#include <ads/adnoria/ADNNetworkChecker.hpp>

#include <base/SharedInstance.hpp>

namespace ads::adnoria {

namespace { }

ADNNetworkChecker& ADNNetworkChecker::sharedChecker() {
    return base::SharedInstance<ADNNetworkChecker>::get();
}

void ADNNetworkChecker::releaseSharedChecker() {
    base::SharedInstance<ADNNetworkChecker>::reset();
}

// The shared checker is already watching when handed out; one from create() waits for setEnabled.
base::Ref<ADNNetworkChecker> ADNNetworkChecker::makeShared() {
    auto checker = create();
    checker->setEnabled(true);
    return checker;
}

ADNNetworkChecker::~ADNNetworkChecker() {
    // The notifier's callback holds a bare this, so it must be stopped before the object goes.
    stopNetworkChecking();
}

void ADNNetworkChecker::setEnabled(bool enabled) {
    if (enabled == isEnabled())
        return;
    if (enabled)
        startNetworkChecking();
    else
        stopNetworkChecking();
}

std::optional<std::string> ADNNetworkChecker::networkTypeString() const {
    if (networkType_ == Reachable)
        return "wi";
    if (networkType_ == ReachableViaWWAN)
        return "ed";
    return std::nullopt;
}

void ADNNetworkChecker::startNetworkChecking() {
    networkType_ = Unknown;
    if (networkRef_)
        return;
    auto reachability = foundation::Reachability::reachabilityForInternetConnection();
    // Without a reachability object the checker stays disabled, so a later setEnabled(true) tries
    // again.
    if (!reachability)
        return;
    reachability->startNotifier([this](foundation::Reachability& changed) {
        // Missing flags count as 0, which maps to not reachable.
        setNetworkTypeFromFlags(changed.flags().value_or(0));
    });
    networkRef_ = std::move(reachability);
}

void ADNNetworkChecker::stopNetworkChecking() {
    if (networkRef_) {
        networkRef_->stopNotifier();
        networkRef_ = nullptr;
    }
    networkType_ = Unknown;
}

void ADNNetworkChecker::setNetworkTypeFromFlags(std::uint32_t flags) {
    // Counts reports, including those that leave the type unchanged; stopping does not reset it.
    ++changeCount_;
    if (flags & foundation::ReachabilityFlags::Reachable)
        networkType_ = flags & foundation::ReachabilityFlags::IsWWAN ? ReachableViaWWAN : Reachable;
    else
        networkType_ = NotReachable;
}

}
