/*
 * Starts queued requests as slots come free and lets go of them when they end. addRequest, the end
 * of a load, a resume and a one-shot timer all lead to loadNextInQueue, which sends what may be
 * sent and arms the timer again while requests remain. The end of a load comes back as a
 * notification to responseDidLoad, which gives the slot back. A true entry in counted_ stands for
 * one slot in loadingCount_, so the two must change together. Delegate calls can re-enter the
 * queue, so loops that call out walk a copy of requests_.
 */
#include <toolkit/rest/RLRequestQueue.hpp>

#include <base/SharedInstance.hpp>
#include <toolkit/rest/RLApplication.hpp>
#include <toolkit/rest/RLClient.hpp>
#include <toolkit/rest/RLError.hpp>

#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>

#include <algorithm>

namespace toolkit::rest {

namespace {

// Monotonic, so a change of the wall clock neither expires waiting requests early nor keeps them
// longer.
double now() {
    return foundation::Clock::current().monotonic();
}

}

RLRequestQueue& RLRequestQueue::sharedQueue() {
    return base::SharedInstance<RLRequestQueue>::get();
}

base::Ref<RLRequestQueue> RLRequestQueue::makeShared() {
    auto queue = create();
    // create() gives a suspended queue, which would hold its requests until something resumed it.
    queue->setSuspended(false);
    return queue;
}

void RLRequestQueue::setSharedQueue(base::Ref<RLRequestQueue> queue) {
    base::SharedInstance<RLRequestQueue>::install(std::move(queue));
}

base::Ref<RLRequestQueue> RLRequestQueue::create() {
    return base::make<RLRequestQueue>();
}

RLRequestQueue::RLRequestQueue() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Serves both ends of a load; responseDidLoad tells them apart by the notification's name.
    auto handler
        = [this](foundation::Notification const& notification) { responseDidLoad(notification); };
    observations_.push_back(center.observe(RLResponseReceivedNotification, handler));
    observations_.push_back(center.observe(RLRequestFailedWithErrorNotification, handler));
    observations_.push_back(
        center.observe(RLApplication::DidEnterBackgroundNotification, [this](auto const&) {
            base::Ref<RLRequestQueue> keep(this);
            willTransitionToBackground();
        }));
    observations_.push_back(
        center.observe(RLApplication::WillEnterForegroundNotification, [this](auto const&) {
            base::Ref<RLRequestQueue> keep(this);
            willTransitionToForeground();
        }));
}

RLRequestQueue::~RLRequestQueue() {
    // The handlers and the timer's block hold a bare this, so both must be ended before the queue
    // is gone.
    observations_.clear();
    if (queueTimer_)
        queueTimer_->invalidate();
    queueTimer_ = nullptr;
}

// The delegate is told before suspended_ changes, so suspended() still gives it the old value, and
// it hears nothing when the value stays the same. Resuming a queue that already runs still looks
// for work at once.
void RLRequestQueue::setSuspended(bool suspended) {
    base::Ref<RLRequestQueue> keep(this);
    if (suspended != suspended_ && delegate_) {
        if (suspended)
            delegate_->requestQueueWasSuspended(*this);
        else
            delegate_->requestQueueWasUnsuspended(*this);
    }
    suspended_ = suspended;
    if (suspended_) {
        if (queueTimer_)
            queueTimer_->invalidate();
        queueTimer_ = nullptr;
    } else {
        loadNextInQueue();
    }
}

// Going from 0 to 1 begins loading, 1 to 2 is silent and 1 to 0 finishes it. The delegate is
// called before the new count is stored, so loadingCount() still returns the old one to it.
void RLRequestQueue::setLoadingCount(std::uint32_t count) {
    auto* application = RLApplication::shared();
    if (loadingCount_ == 0 && count > 0) {
        if (delegate_)
            delegate_->requestQueueDidBeginLoading(*this);
        if (showsIndicator_ && application)
            application->setNetworkActivityIndicatorVisible(true);
    } else if (loadingCount_ > 0 && count == 0) {
        if (delegate_)
            delegate_->requestQueueDidFinishLoading(*this);
        if (showsIndicator_ && application)
            application->setNetworkActivityIndicatorVisible(false);
    }
    loadingCount_ = count;
}

// A null request is ignored; one already held is not added twice and keeps its arrival time. The
// request may start before this returns, so its delegate and settings must be in place first.
void RLRequestQueue::addRequest(base::Ref<RLRequest> request) {
    if (!request)
        return;
    if (containsRequest(*request)) {
        // A request sent again while held (cancelled in the background to be queued
        // anew) waits for a slot again instead of keeping its old one.
        if (counted_[request.get()] && !request->isLoading()) {
            counted_[request.get()] = false;
            setLoadingCount(loadingCount_ - 1);
        }
    } else {
        requests_.push_back(request);
        arrived_[request.get()] = now();
        counted_[request.get()] = false;
    }
    loadNextInQueue();
}

bool RLRequestQueue::containsRequest(RLRequest const& request) const {
    return std::any_of(requests_.begin(), requests_.end(),
        [&](auto const& held) { return held.get() == &request; });
}

// Leaves loadingCount_ alone: callers read counted_ first, because the entry is gone afterwards,
// and give the slot back themselves.
void RLRequestQueue::forget(RLRequest const& request) {
    std::erase_if(requests_, [&](auto const& held) { return held.get() == &request; });
    arrived_.erase(&request);
    counted_.erase(&request);
}

void RLRequestQueue::loadNextInQueueDelayed() {
    // One pending timer is enough; a further call does not move its due time.
    if (queueTimer_ && queueTimer_->isValid())
        return;
    queueTimer_ = foundation::Timer::scheduledTimer(
        retryInterval,
        [this](foundation::Timer&) {
            base::Ref<RLRequestQueue> keep(this);
            queueTimer_ = nullptr;
            loadNextInQueue();
        },
        false);
}

void RLRequestQueue::loadNextInQueue() {
    base::Ref<RLRequestQueue> keep(this);
    auto client = RLClient::sharedClient();
    auto* observer = client ? client->baseURLReachabilityObserver().get() : nullptr;
    // A missing client or observer counts as unknown. Any status but RLNetworkStatusNotDetermined
    // lets requests go.
    bool statusUnknown = !observer || observer->networkStatus() == RLNetworkStatusNotDetermined;
    if (statusUnknown || suspended_) {
        if (queueTimer_)
            queueTimer_->invalidate();
        queueTimer_ = nullptr;
        if (statusUnknown && !suspended_)
            failExpiredRequests();
        loadNextInQueueDelayed();
        return;
    }
    if (queueTimer_)
        queueTimer_->invalidate();
    queueTimer_ = nullptr;
    // The delegate and sendAsynchronously can add or drop requests meanwhile, hence the copy and
    // the containsRequest check on each one.
    auto snapshot = requests_;
    for (auto const& request : snapshot) {
        if (request->isLoading() || request->isLoaded() || !containsRequest(*request))
            continue;
        // With a limit of 5 and 7 waiting requests, five start and the sixth ends the loop, as
        // long as none ends at once; the rest wait for a freed slot or the next timer.
        if (loadingCount_ >= concurrentRequestsLimit_)
            break;
        if (delegate_)
            delegate_->requestQueueWillSendRequest(*this, *request);
        // Counted before it is sent: should the load fail within the call, responseDidLoad finds a
        // slot to give back.
        counted_[request.get()] = true;
        setLoadingCount(loadingCount_ + 1);
        request->sendAsynchronously();
        if (delegate_)
            delegate_->requestQueueDidSendRequest(*this, *request);
    }
    if (!requests_.empty() && !suspended_)
        loadNextInQueueDelayed();
}

void RLRequestQueue::failExpiredRequests() {
    // With a timeout of 300 and a clock at 1000 the deadline is 700: a request that arrived at 700
    // fails, one from 701 waits on. Time spent suspended counts too, since arrival times are not
    // reset.
    auto deadline = now() - double(requestTimeout_);
    auto snapshot = requests_;
    for (auto const& request : snapshot) {
        if (request->isLoading() || !containsRequest(*request))
            continue;
        auto arrived = arrived_.find(request.get());
        if (arrived == arrived_.end() || arrived->second > deadline)
            continue;
        // Taken out first, so that its failure notification finds nothing to free.
        bool counted = counted_[request.get()];
        forget(*request);
        if (counted)
            setLoadingCount(loadingCount_ - 1);
        auto error = RLUnreachableResourceError(
            request->URL() ? request->URL()->absoluteString() : std::string());
        foundation::log("No network status came within %@ seconds; the request to %@ fails",
            requestTimeout_, error.failingURL.empty() ? "(none)" : error.failingURL);
        // The request has left the queue, so responseDidLoad passes over its failure notification
        // and the queue's delegate is told below instead.
        request->didFailLoadWithError(error);
        if (delegate_)
            delegate_->requestQueueDidFailRequest(*this, *request, error);
    }
}

void RLRequestQueue::responseDidLoad(foundation::Notification const& notification) {
    base::Ref<RLRequestQueue> keep(this);
    base::Ref<RLRequest> request;
    bool isResponse = notification.name() == RLResponseReceivedNotification;
    for (auto const& held : requests_) {
        // A response notification carries the response, a failure the request itself. A request
        // the queue does not hold, such as one sent directly, matches nothing and is ignored.
        if (isResponse ? (held->response() && held->response().get() == notification.object())
                       : held.get() == notification.object()) {
            request = held;
            break;
        }
    }
    if (!request)
        return;
    // False for a held request that was started other than by loadNextInQueue; it took no slot, so
    // none is given back.
    bool counted = counted_[request.get()];
    forget(*request);
    if (counted)
        setLoadingCount(loadingCount_ - 1);
    if (delegate_) {
        if (isResponse)
            delegate_->requestQueueDidLoadResponse(*this, *request->response());
        else
            delegate_->requestQueueDidFailRequest(
                *this, *request, RLErrorFromUserInfo(notification.userInfo()));
    }
    loadNextInQueue();
}

// A waiting request is just dropped and its own delegate hears nothing; a loading one is really
// cancelled. A request that is not held is left alone. loadNext matters only for a loading
// request.
void RLRequestQueue::cancelRequest(RLRequest& request, bool loadNext) {
    base::Ref<RLRequestQueue> keep(this);
    base::Ref<RLRequest> held(&request);
    if (!request.isLoading()) {
        if (!containsRequest(request))
            return;
        bool counted = counted_[&request];
        forget(request);
        if (counted)
            setLoadingCount(loadingCount_ - 1);
        request.setDelegate(nullptr);
        if (delegate_)
            delegate_->requestQueueDidCancelRequest(*this, request);
    } else if (containsRequest(request) && !request.isLoaded()) {
        // Must come before the delegate is cleared, or the delegate would not hear of the
        // cancellation.
        request.cancel();
        request.setDelegate(nullptr);
        if (delegate_)
            delegate_->requestQueueDidCancelRequest(*this, request);
        // If a callback above has already removed the request, this lookup yields false and the
        // slot is not given back twice; forget then erases the entry the lookup made.
        bool counted = counted_[&request];
        forget(request);
        if (counted)
            setLoadingCount(loadingCount_ - 1);
        if (loadNext)
            loadNextInQueue();
    }
}

// A null delegate matches nothing. Each cancelled load may let a later request of the same
// delegate start; the loop cancels that one when it reaches it.
void RLRequestQueue::cancelRequestsWithDelegate(RLRequestDelegate* delegate) {
    auto snapshot = requests_;
    for (auto const& request : snapshot) {
        if (request->delegate() && request->delegate() == delegate)
            cancelRequest(*request);
    }
}

void RLRequestQueue::cancelAllRequests() {
    auto snapshot = requests_;
    // Passes false so that a freed slot does not start a waiting request that is about to be
    // cancelled as well.
    for (auto const& request : snapshot)
        cancelRequest(*request, false);
}

}
