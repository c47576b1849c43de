/*
 * Keeps one Ticker in a function-local static reference, builds it on first request and drops it
 * on reset.
 */
#include <ads/Ticker.hpp>

namespace ads {

namespace {

base::Ref<Ticker>& sharedSlot() {
    static base::Ref<Ticker> slot;
    return slot;
}

}

Ticker& Ticker::sharedTicker() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = base::make<Ticker>();
    return *slot;
}

void Ticker::resetShared() {
    sharedSlot() = nullptr;
}

}
