/*
 * Runs queued calls one after another and merges their results into a shared store. callAPIMethod
 * appends a call and, when idle, enters loadNext, which starts the head of the queue; both
 * delegate callbacks meet in callEnded, which merges, notifies, removes the call and returns to
 * loadNext. mIsLoading stays true throughout, so calls added meanwhile only wait. Neither lock is
 * held while a call is started, cancelled or notified.
 */
#include <serverkit/QBYConnect.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>

#include <algorithm>

namespace serverkit {

using Shared = base::SharedInstance<QBYConnect>;

QBYConnect& QBYConnect::sharedManager() {
    return Shared::get();
}

void QBYConnect::resetSharedManager() {
    Shared::reset();
}

void QBYConnect::tearDownShared(QBYConnect& old) {
    old.dropped_ = true;
    std::vector<base::Ref<APICall>> queue;
    {
        std::lock_guard lock(old.queueLock_);
        // Swapping the queue out lets the calls be cancelled without the lock, which callEnded
        // also takes; a std::mutex must not be locked twice by one thread.
        queue.swap(old.mRequestQueue);
    }
    for (auto& call : queue)
        call->cancel();
    if (old.reachability_)
        old.reachability_->stopNotifier();
}

QBYConnect::QBYConnect()
    : mDataStore(base::Dictionary::create()) {
}

QBYConnect::~QBYConnect() {
    // The notifier's callback captures a bare this, so it is stopped before the object goes.
    if (reachability_)
        reachability_->stopNotifier();
}

void QBYConnect::setConfiguration(QBYConfiguration configuration) {
    configuration_ = std::move(configuration);
}

void QBYConnect::callAPIMethod(base::Ref<APICall> call) {
    if (!call)
        return;
    {
        std::lock_guard lock(queueLock_);
        mRequestQueue.push_back(std::move(call));
    }
    if (!mIsLoading)
        loadNext();
}

bool QBYConnect::isNetworkReachable() {
    if (!reachability_)
        reachability_ = foundation::Reachability::reachabilityForInternetConnection();
    auto flags = reachability_->flags();
    // A network that must first be connected counts as offline: Reachable together with
    // ConnectionRequired gives false.
    return flags && (*flags & foundation::ReachabilityFlags::Reachable)
        && !(*flags & foundation::ReachabilityFlags::ConnectionRequired);
}

// Calls left waiting offline go out when the network comes back, without waiting for
// another call to be queued.
void QBYConnect::watchReachability() {
    // The notifier keeps running after the network returns, so these checks stop a later report
    // from starting the head again while it is loading.
    reachability_->startNotifier([this](foundation::Reachability&) {
        if (!mIsLoading && queuedCallCount() > 0 && isNetworkReachable())
            loadNext();
    });
}

void QBYConnect::loadNext() {
    if (!isNetworkReachable()) {
        mIsLoading = false;
        if (queuedCallCount() > 0)
            watchReachability();
        return;
    }
    mIsLoading = true;
    base::Ref<APICall> head;
    {
        std::lock_guard lock(queueLock_);
        if (mRequestQueue.empty()) {
            mIsLoading = false;
            return;
        }
        // The head is copied, not removed, so queuedCallCount includes the call in flight until
        // callEnded erases it.
        head = mRequestQueue.front();
    }
    head->startWithDelegate(this);
}

std::size_t QBYConnect::queuedCallCount() {
    std::lock_guard lock(queueLock_);
    return mRequestQueue.size();
}

base::Value QBYConnect::objectForKey(std::string_view key) {
    std::lock_guard lock(storeLock_);
    auto const* found = mDataStore->find(key);
    if (!found)
        return {};
    if (key == QBYKeys::AuthDataStore) {
        auto const* entry = found->dictionary();
        auto const* expire = entry ? entry->objectForKey(QBYKeys::AuthExpire).date() : nullptr;
        // Expiry is checked on reading, and an entry without an expiry date is dropped too. The
        // limit itself is already too late: an expiry of 1000 has passed at a wall time of 1000.
        if (!expire || expire->seconds <= foundation::Clock::current().wallTime()) {
            foundation::log("The session token has expired");
            mDataStore->removeObjectForKey(key);
            return {};
        }
    }
    return *found;
}

void QBYConnect::setObject(base::Value value, std::string_view key) {
    std::lock_guard lock(storeLock_);
    if (value.isNull())
        mDataStore->removeObjectForKey(key);
    else
        mDataStore->setObject(key, std::move(value));
}

std::optional<std::string> QBYConnect::sessionToken() {
    auto entry = objectForKey(QBYKeys::AuthDataStore);
    auto const* dictionary = entry.dictionary();
    auto const* token
        = dictionary ? dictionary->objectForKey(QBYKeys::AuthSession).string() : nullptr;
    if (!token)
        return std::nullopt;
    return *token;
}

// The expiry check of objectForKey is not made here, so the copy can still hold an expired token.
base::Ref<base::Dictionary> QBYConnect::dataStore() {
    std::lock_guard lock(storeLock_);
    return mDataStore->copy();
}

void QBYConnect::QBYAPICallDidFailWithError(APICall& call, foundation::URLError const& error) {
    callEnded(call, &error);
}

void QBYConnect::QBYAPICallDidSucceedWithData(APICall& call, base::Bytes const*) {
    callEnded(call, nullptr);
}

void QBYConnect::callEnded(APICall& call, foundation::URLError const* error) {
    // The queue may hold the last reference to the call, and a reset during the notification may
    // drop this instance; these two keep both alive to the end.
    base::Ref<APICall> keep(&call);
    base::Ref<QBYConnect> self(this);
    if (error)
        foundation::log("%@ Failed with Error %@", call.apiMethod(),
            foundation::format(
                "%@ %d %@", error->domain, int(error->code), error->localizedDescription));
    // getDataStoreInfo runs before the lock is taken, since it may ask for sessionToken, which
    // takes the same lock. Merging comes before the notification so that observers see the new
    // values.
    if (auto info = call.getDataStoreInfo()) {
        std::lock_guard lock(storeLock_);
        for (auto const& [key, value] : *info) {
            if (value.isNullObject() || value.isNull())
                mDataStore->removeObjectForKey(key);
            else
                mDataStore->setObject(key, value);
        }
    }
    if (error)
        call.postFailNotification(*error);
    else
        call.postNotification(*dataStore());
    {
        std::lock_guard lock(queueLock_);
        // The call is looked up by identity because a reset during the notification empties the
        // queue; then nothing is found or erased.
        auto found = std::find_if(mRequestQueue.begin(), mRequestQueue.end(),
            [&](auto const& queued) { return queued.get() == &call; });
        if (found != mRequestQueue.end())
            mRequestQueue.erase(found);
    }
    // A reset during the notification leaves this instance behind: it starts nothing.
    if (!dropped_)
        loadNext();
}

}
