#include <foundation/URLConnection.hpp>

#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/URLLoad.hpp>
#include <foundation/URLTransferEngine.hpp>

#include <base/Verify.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace foundation {

URLConnectionDelegate::~URLConnectionDelegate() {
    // Cancelling unregisters, so take the list first.
    auto connections = connections_;
    for (auto* connection : connections)
        connection->cancel();
}

std::optional<URLRequest> URLConnectionDelegate::willSendRequest(
    URLConnection&, URLRequest request, URLResponse const*) {
    return request;
}

URLAuthenticationAnswer URLConnectionDelegate::didReceiveAuthenticationChallenge(
    URLConnection&, URLAuthenticationChallenge const& challenge) {
    return defaultAnswer(challenge);
}

URLAuthenticationAnswer URLConnectionDelegate::defaultAnswer(
    URLAuthenticationChallenge const& challenge) {
    if (challenge.previousFailureCount == 0 && challenge.proposedCredential)
        return URLAuthenticationAnswer::useCredential(*challenge.proposedCredential);
    return URLAuthenticationAnswer::continueWithoutCredential();
}

void URLConnection::setCertificateAuthorityFile(std::string path) {
    URLLoad::setCertificateAuthorityFile(std::move(path));
}

void URLConnection::setUserAgent(std::string userAgent) {
    URLLoad::setUserAgent(std::move(userAgent));
}

namespace {

std::atomic<double> latencyOfMainThreadConnections {0};

}

void URLConnection::setMinimumLatency(double seconds) {
    latencyOfMainThreadConnections = seconds > 0 ? seconds : 0;
}

namespace {

// Collects a load for a thread that waits for its end.
class SynchronousClient final : public URLLoadClient {
public:
    void loadWillSendRequest(
        URLLoad& load, URLRequest const& request, URLResponse const*) override {
        load.proceed(request);
    }
    void loadDidReceiveChallenge(
        URLLoad& load, URLAuthenticationChallenge const& challenge) override {
        load.answerChallenge(URLConnectionDelegate::defaultAnswer(challenge));
    }
    void loadDidReceiveResponse(URLResponse const& response) override {
        result_.response = response;
        result_.data.clear();
    }
    void loadDidReceiveData(base::Bytes data) override {
        result_.data.insert(result_.data.end(), data.begin(), data.end());
    }
    void loadDidFinish() override { end(); }
    void loadDidFail(URLError const& error) override {
        result_.error = error;
        result_.data.clear();
        end();
    }

    URLConnection::SynchronousResult wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return done_; });
        return std::move(result_);
    }

private:
    void end() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ {false};
    URLConnection::SynchronousResult result_;
};

}

URLConnection::SynchronousResult URLConnection::sendSynchronousRequest(URLRequest const& request) {
    // The worker would wait for itself.
    VERIFY(!URLTransferEngine::shared().isWorkerThread());
    auto client = std::make_shared<SynchronousClient>();
    auto load = URLLoad::create(request, client);
    load->start();
    return client->wait();
}

// Carries a load's news to the run loop of the thread that started the
// connection. The posted work reaches the connection only while connection_ is
// set; it is cleared, on that same thread, when the connection ends or is
// cancelled, which is what silences news already queued.
//
// A connection of the main thread is marked as awaited work (AwaitedWork) while
// the worker has the load in hand: from the start, and from each answer the main
// thread gives, until the load's next question (the request to send, a
// challenge) or its end has been posted to the main loop. A run on simulated time
// then gets every reply at the same frame however loaded the machine is. With a
// minimum latency, what comes back waits on the connection's thread until the clock
// has reached the start plus the latency, and then comes in the order it was posted.
// A load paused for its delegate to take the body waits for the main thread, not the
// other way round: its mark ends at the pause, and the main thread marks it again as its
// delivery resumes it, before the resume is posted, so that the worker's next question,
// pause or end takes that mark.
class URLConnection::Bridge final : public URLLoadClient,
                                    public std::enable_shared_from_this<Bridge> {
public:
    using Post = std::function<void(std::function<void()>)>;

    Bridge(URLConnection* connection, Post post, bool awaited, double heldUntil)
        : connection_(connection)
        , post_(std::move(post))
        , awaited_(awaited)
        , heldUntil_(heldUntil) { }

    URLConnection* connection_;

    // The worker has the load in hand again (it started, or the main thread answered it).
    void markBusy() {
        if (!awaited_)
            return;
        std::lock_guard lock(markMutex_);
        // Once the end is posted nothing more is awaited, even a resume that came too late.
        if (!over_)
            mark_.emplace();
    }
    // The connection has ended on its thread: nothing more is awaited.
    void release() { takeMark(); }

    void loadWillSendRequest(
        URLLoad&, URLRequest const& request, URLResponse const* redirectResponse) override {
        std::optional<URLResponse> redirect;
        if (redirectResponse)
            redirect = *redirectResponse;
        // The load waits for the answer: the mark ends once the question is posted.
        auto mark = takeMark();
        deliver(
            [request, redirect](URLConnection& connection) {
                connection.deliverWillSendRequest(request, redirect);
            },
            true);
    }
    void loadDidReceiveChallenge(URLLoad&, URLAuthenticationChallenge const& challenge) override {
        auto mark = takeMark();
        deliver([challenge](URLConnection& connection) { connection.deliverChallenge(challenge); },
            true);
    }
    void loadDidReceiveResponse(URLResponse const& response) override {
        deliver([response](URLConnection& connection) { connection.deliverResponse(response); });
    }
    void loadDidReceiveData(base::Bytes data) override {
        deliver(
            [data = std::move(data)](URLConnection& connection) { connection.deliverData(data); });
    }
    void loadDidSendBodyData(
        std::int64_t written, std::int64_t total, std::int64_t expected) override {
        deliver([=](URLConnection& connection) {
            connection.deliverSentBodyData(written, total, expected);
        });
    }
    // The load waits for the main thread now: its mark ends here, its news already posted.
    void loadDidPause() override { takeMark(); }
    void loadDidFinish() override {
        auto mark = takeMark(true);
        deliver([](URLConnection& connection) { connection.deliverFinish(); });
    }
    void loadDidFail(URLError const& error) override {
        auto mark = takeMark(true);
        deliver([error](URLConnection& connection) { connection.deliverFailure(error); });
    }

private:
    // The mark, if any, for the caller to end once the news it covers has been posted;
    // the main thread may mark the load anew as soon as that news reaches it.
    // last: the load's end.
    std::optional<AwaitedWork> takeMark(bool last = false) {
        std::lock_guard lock(markMutex_);
        over_ = over_ || last;
        return std::exchange(mark_, std::nullopt);
    }

    // A question (the request to send, a challenge) is answered at once unless news is
    // held before it: a request goes out when it is made, and only what comes back waits.
    template<typename Work> void deliver(Work work, bool question = false) {
        post_([self = shared_from_this(), work = std::move(work), question]() mutable {
            if (question && self->held_.empty()) {
                if (!self->connection_)
                    return;
                base::Ref<URLConnection> keep(self->connection_);
                work(*keep);
                return;
            }
            self->held_.push_back([self, work = std::move(work)]() mutable {
                if (!self->connection_)
                    return;
                // The delegate may cancel and drop the connection inside the call.
                base::Ref<URLConnection> keep(self->connection_);
                work(*keep);
            });
            self->handOver();
        });
    }

    // On the connection's thread: runs the held news in order once the clock allows.
    void handOver() {
        double now = Clock::current().monotonic();
        if (now < heldUntil_) {
            if (!handOverScheduled_) {
                handOverScheduled_ = true;
                RunLoop::current().performAfterDelay(
                    nullptr,
                    [self = shared_from_this()] {
                        self->handOverScheduled_ = false;
                        self->handOver();
                    },
                    heldUntil_ - now);
            }
            return;
        }
        while (!held_.empty()) {
            auto next = std::move(held_.front());
            held_.pop_front();
            next();
        }
    }

    Post post_;
    bool const awaited_;
    // The clock's time before which no news reaches the connection.
    double const heldUntil_;
    // The connection's thread's alone.
    std::deque<std::function<void()>> held_;
    bool handOverScheduled_ {false};
    std::mutex markMutex_;
    std::optional<AwaitedWork> mark_;
    bool over_ {false};
};

base::Ref<URLConnection> URLConnection::create(
    URLRequest request, URLConnectionDelegate* delegate, bool startImmediately) {
    base::Ref<URLConnection> connection = base::make<URLConnection>(std::move(request), delegate);
    if (startImmediately)
        connection->start();
    return connection;
}

URLConnection::URLConnection(URLRequest request, URLConnectionDelegate* delegate)
    : originalRequest_(request)
    , currentRequest_(std::move(request))
    , delegate_(delegate) {
}

URLConnection::~URLConnection() {
    if (bridge_) {
        bridge_->connection_ = nullptr;
        bridge_->release();
    }
    if (load_)
        load_->cancel();
    if (delegate_)
        std::erase(delegate_->connections_, this);
}

void URLConnection::start() {
    if (state_ != State::Ready)
        return;
    state_ = State::Loading;
    auto& loop = RunLoop::current();
    Bridge::Post post = [loop = base::Ref<RunLoop>(&loop)](
                            std::function<void()> work) { loop->perform(std::move(work)); };
    bool mainThread = &loop == &RunLoop::main();
    double latency = mainThread ? latencyOfMainThreadConnections.load() : 0;
    bridge_ = std::make_shared<Bridge>(this, std::move(post), mainThread,
        latency > 0 ? Clock::current().monotonic() + latency : 0);
    if (delegate_)
        delegate_->connections_.push_back(this);
    keepAlive_ = base::Ref<URLConnection>(this);
    load_ = URLLoad::create(currentRequest_, bridge_, MaximumUnreadBody);
    bridge_->markBusy();
    load_->start();
}

std::uint64_t URLConnection::unreadBody() const {
    return load_ ? load_->unreadBody() : 0;
}

std::uint64_t URLConnection::mostUnreadBody() const {
    return load_ ? load_->mostUnreadBody() : 0;
}

void URLConnection::cancel() {
    if (state_ == State::Ended)
        return;
    bool started = state_ == State::Loading;
    if (load_)
        load_->cancel();
    if (started)
        end();
    else
        state_ = State::Ended;
}

// Ends the connection on its thread: no further news reaches it, the delegate
// forgets it, and it stops keeping itself alive (it may die on return).
void URLConnection::end() {
    state_ = State::Ended;
    if (bridge_) {
        bridge_->connection_ = nullptr;
        bridge_->release();
    }
    if (delegate_)
        std::erase(delegate_->connections_, this);
    delegate_ = nullptr;
    base::Ref<URLConnection> last = std::move(keepAlive_);
}

void URLConnection::deliverWillSendRequest(
    URLRequest request, std::optional<URLResponse> redirectResponse) {
    std::optional<URLRequest> answer = std::move(request);
    if (delegate_)
        answer = delegate_->willSendRequest(
            *this, std::move(*answer), redirectResponse ? &*redirectResponse : nullptr);
    if (state_ != State::Loading)
        return;
    if (answer)
        currentRequest_ = *answer;
    bool refusedFirst = !answer && !redirectResponse;
    // Refusing a redirect still leaves the load to deliver the redirect reply.
    if (!refusedFirst)
        bridge_->markBusy();
    load_->proceed(std::move(answer));
    if (refusedFirst)
        end();
}

void URLConnection::deliverChallenge(URLAuthenticationChallenge const& challenge) {
    auto answer = delegate_ ? delegate_->didReceiveAuthenticationChallenge(*this, challenge)
                            : URLConnectionDelegate::defaultAnswer(challenge);
    if (state_ == State::Loading) {
        bridge_->markBusy();
        load_->answerChallenge(std::move(answer));
    }
}

void URLConnection::deliverResponse(URLResponse const& response) {
    if (delegate_)
        delegate_->didReceiveResponse(*this, response);
}

void URLConnection::deliverData(base::Bytes const& data) {
    if (delegate_)
        delegate_->didReceiveData(*this, data);
    // The delegate has had it: a load paused for it goes on once less than the bound is
    // unread.
    if (state_ == State::Loading && load_->bodyTaken(data.size())) {
        bridge_->markBusy();
        load_->resume();
    }
}

void URLConnection::deliverSentBodyData(
    std::int64_t written, std::int64_t total, std::int64_t expected) {
    if (delegate_)
        delegate_->didSendBodyData(*this, written, total, expected);
}

void URLConnection::deliverFinish() {
    auto* delegate = delegate_;
    end();
    if (delegate)
        delegate->connectionDidFinishLoading(*this);
}

void URLConnection::deliverFailure(URLError const& error) {
    auto* delegate = delegate_;
    end();
    if (delegate)
        delegate->didFailWithError(*this, error);
}

}
