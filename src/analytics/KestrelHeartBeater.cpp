/*
 * Posts a notification at a steady interval while the shared beater lives. createAndStartInstance
 * builds and starts the beater in one step, the repeating timer reaches heartBeat through a weak
 * reference, and heartBeat posts to the default center. The destructor, tearDownShared and a
 * renewed start each invalidate the timer.
 */
#include <analytics/KestrelHeartBeater.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/NotificationCenter.hpp>

#include <base/WeakRef.hpp>

#include <mutex>

namespace analytics {

using Shared = base::SharedInstance<KestrelHeartBeater>;

base::Ref<KestrelHeartBeater> KestrelHeartBeater::createAndStartInstance(double interval) {
    // The interval counts only when this call makes the instance; a later call with another value
    // leaves the running timer as it is.
    return base::Ref<KestrelHeartBeater>(&Shared::get([interval] {
        auto beater = base::make<KestrelHeartBeater>();
        beater->start(interval);
        return beater;
    }));
}

base::Ref<KestrelHeartBeater> KestrelHeartBeater::instance() {
    return Shared::current();
}

void KestrelHeartBeater::resetInstance() {
    Shared::reset();
}

void KestrelHeartBeater::tearDownShared(KestrelHeartBeater& beater) {
    if (beater.timer_)
        beater.timer_->invalidate();
}

void KestrelHeartBeater::start(double interval) {
    // Starting again replaces the timer, so one beater never beats from two timers at once.
    if (timer_)
        timer_->invalidate();
    // The timer holds the beater weakly, so the instance's end stops it.
    base::WeakRef<KestrelHeartBeater> weak(this);
    timer_ = foundation::Timer::scheduledTimer(
        interval,
        [weak](foundation::Timer&) {
            if (auto beater = weak.strong())
                beater->heartBeat();
        },
        true);
}

void KestrelHeartBeater::heartBeat() {
    foundation::NotificationCenter::defaultCenter().postNotification(notificationName);
}

KestrelHeartBeater::~KestrelHeartBeater() {
    if (timer_)
        timer_->invalidate();
}

}
