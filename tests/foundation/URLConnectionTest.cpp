#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/URLConnection.hpp>

#include <support/LoopbackServer.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using base::Ref;
using foundation::AwaitedWork;
using foundation::RunLoop;
using foundation::URLAuthenticationAnswer;
using foundation::URLAuthenticationChallenge;
using foundation::URLConnection;
using foundation::URLConnectionDelegate;
using foundation::URLCredential;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLResponse;
using test::Gate;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

// The deadline of the large loopback transfers below. On a busy machine a transfer takes the
// time the machine gives it: the tests judge what it did by its end, and bound their waits by
// its deadline (a little past it), never by a time of their own that a busy machine passes.
// The small ones end within their idle limit (a minute of silence by default), well within it.
constexpr double TransferDeadline = 120;
constexpr double TransferWait = TransferDeadline + 10;

URLRequest largeTransfer(std::string const& url) {
    URLRequest request(url);
    request.setDeadlineInterval(TransferDeadline);
    return request;
}

// Writes down every callback in order, and on which thread it came.
class Recorder : public URLConnectionDelegate {
public:
    std::vector<std::string> events;
    std::string body;
    std::vector<std::string> pieces;
    std::optional<URLResponse> response;
    std::optional<URLError> error;
    std::vector<URLAuthenticationChallenge> challenges;
    std::set<std::thread::id> threads;
    bool done {false};

    std::function<std::optional<URLRequest>(URLRequest, URLResponse const*)> onWillSend;
    std::function<URLAuthenticationAnswer(URLAuthenticationChallenge const&)> onChallenge;
    std::function<void(URLConnection&)> onData;

    std::optional<URLRequest> willSendRequest(
        URLConnection&, URLRequest request, URLResponse const* redirectResponse) override {
        note(redirectResponse ? "redirect " + std::to_string(redirectResponse->statusCode())
                              : "send");
        return onWillSend ? onWillSend(std::move(request), redirectResponse)
                          : std::optional(request);
    }
    URLAuthenticationAnswer didReceiveAuthenticationChallenge(
        URLConnection&, URLAuthenticationChallenge const& challenge) override {
        note("challenge " + std::to_string(challenge.previousFailureCount));
        challenges.push_back(challenge);
        return onChallenge ? onChallenge(challenge)
                           : URLAuthenticationAnswer::continueWithoutCredential();
    }
    void didReceiveResponse(URLConnection&, URLResponse const& received) override {
        note("response " + std::to_string(received.statusCode()));
        response = received;
    }
    void didReceiveData(URLConnection& connection, base::Bytes const& data) override {
        if (events.empty() || events.back() != "data")
            note("data");
        else
            threads.insert(std::this_thread::get_id());
        pieces.emplace_back(data.begin(), data.end());
        body.append(data.begin(), data.end());
        if (onData)
            onData(connection);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        note("finish");
        done = true;
    }
    void didFailWithError(URLConnection&, URLError const& failure) override {
        note("fail " + std::to_string(failure.code));
        error = failure;
        done = true;
    }

private:
    void note(std::string event) {
        events.push_back(std::move(event));
        threads.insert(std::this_thread::get_id());
    }
};

class URLConnectionTest : public ::testing::Test {
protected:
    URLConnectionTest() { RunLoop::main().reset(); }
    ~URLConnectionTest() override { RunLoop::main().reset(); }

    // Turns the main loop until the load ends; false when it has not after timeout seconds
    // (a load that never ends).
    static bool runUntilDone(Recorder& recorder, double timeout = 30) {
        return RunLoop::main().runUntil([&] { return recorder.done; }, timeout);
    }

    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    LoopbackServer server;
};

using Events = std::vector<std::string>;

}

TEST_F(URLConnectionTest, CallbacksComeInOrderOnTheStartingThread) {
    server.route("GET", "/page", HttpResponse::text("the page").header("X-Page", "1"));
    Recorder recorder;
    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/page")), &recorder);
    EXPECT_TRUE(connection->isLoading());

    ASSERT_TRUE(runUntilDone(recorder));

    EXPECT_EQ(recorder.events, (Events {"send", "response 200", "data", "finish"}));
    EXPECT_EQ(recorder.threads, std::set {std::this_thread::get_id()});
    EXPECT_EQ(recorder.body, "the page");
    EXPECT_EQ(recorder.response->valueForHeaderField("x-page"), "1");
    EXPECT_EQ(recorder.response->expectedContentLength(), 8);
    EXPECT_FALSE(connection->isLoading());
}

TEST_F(URLConnectionTest, StartingNeverBlocksTheStartingThread) {
    // The reply waits behind a gate that only this thread opens, after the start: a start
    // that waited for the reply would never return.
    auto gate = std::make_shared<Gate>();
    HttpResponse slow = HttpResponse::text("late");
    slow.pieces.front().gateBefore = gate;
    server.route("GET", "/slow", slow);
    Recorder recorder;
    int otherWork = 0;

    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/slow")), &recorder);
    RunLoop::main().perform([&] { ++otherWork; });

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return otherWork == 1; }, 5));
    EXPECT_FALSE(recorder.done);
    gate->open();
    ASSERT_TRUE(runUntilDone(recorder, 10));
    EXPECT_EQ(recorder.body, "late");
}

TEST_F(URLConnectionTest, BodyArrivesInPiecesAsTheServerSendsThem) {
    auto second = std::make_shared<Gate>();
    HttpResponse chunked;
    chunked.chunked = true;
    chunked.body("first");
    chunked.pieces.push_back({"second", 0, second});
    server.route("GET", "/stream", chunked);
    Recorder recorder;
    recorder.onData = [&](URLConnection&) { second->open(); };

    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/stream")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));

    EXPECT_EQ(recorder.pieces, (std::vector<std::string> {"first", "second"}));
    EXPECT_EQ(recorder.response->expectedContentLength(), URLResponse::UnknownLength);
    EXPECT_EQ(recorder.events.back(), "finish");
}

TEST_F(URLConnectionTest, RedirectsAreShownToTheDelegateWithTheirReply) {
    server.route("GET", "/old", HttpResponse::redirect(302, "/new").header("X-Why", "moved"));
    server.route("GET", "/new", HttpResponse::text("new home"));
    Recorder recorder;
    std::string redirectedTo;
    std::string why;
    recorder.onWillSend = [&](URLRequest request, URLResponse const* redirect) {
        if (redirect) {
            redirectedTo = request.URL();
            why = redirect->valueForHeaderField("X-Why");
            request.setValue("yes", "X-Followed");
        }
        return std::optional(request);
    };

    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/old")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));

    EXPECT_EQ(recorder.events, (Events {"send", "redirect 302", "response 200", "data", "finish"}));
    EXPECT_EQ(redirectedTo, server.url("/new"));
    EXPECT_EQ(why, "moved");
    EXPECT_EQ(recorder.response->URL(), server.url("/new"));
    EXPECT_EQ(connection->currentRequest().URL(), server.url("/new"));
    EXPECT_EQ(connection->originalRequest().URL(), server.url("/old"));
    EXPECT_EQ(server.requests().at(1).headers.get("X-Followed"), "yes");
}

TEST_F(URLConnectionTest, RefusedRedirectEndsWithTheRedirectReply) {
    server.route("GET", "/old", HttpResponse::redirect(301, "/new"));
    Recorder recorder;
    recorder.onWillSend = [](URLRequest request, URLResponse const* redirect) {
        return redirect ? std::nullopt : std::optional(request);
    };

    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/old")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));

    EXPECT_EQ(recorder.events, (Events {"send", "redirect 301", "response 301", "data", "finish"}));
    EXPECT_EQ(recorder.response->valueForHeaderField("Location"), "/new");
    EXPECT_EQ(recorder.body, "redirecting");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(URLConnectionTest, RefusedFirstRequestSendsNothingAndEndsQuietly) {
    Recorder recorder;
    recorder.onWillSend = [](URLRequest, URLResponse const*) { return std::nullopt; };
    auto connection = URLConnection::connectionWithRequest(URLRequest(server.url("/x")), &recorder);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !connection->isLoading(); }, 5));
    RunLoop::main().runUntil(nullptr, 0.1);
    EXPECT_EQ(recorder.events, (Events {"send"}));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(URLConnectionTest, SilentServerFailsWithTimedOutAfterTheInterval) {
    struct Case {
        char const* name;
        HttpResponse response;
        Events events;
    };
    HttpResponse silent;
    silent.delay = std::numeric_limits<double>::infinity();
    // Headers and a first piece, then nothing more.
    HttpResponse stalled = HttpResponse::text("start");
    stalled.pieces.push_back({"never", 0, std::make_shared<Gate>()});
    Case const cases[] = {
        {"silent", silent, {"send", "fail -1001"}},
        {"stalled", stalled, {"send", "response 200", "data", "fail -1001"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/quiet", c.response);
        Recorder recorder;
        URLRequest request(server.url("/quiet"));
        request.setTimeoutInterval(0.3);
        auto start = std::chrono::steady_clock::now();
        auto connection = URLConnection::connectionWithRequest(request, &recorder);
        // The server never answers whole: only the time-out ends the load, no sooner than it.
        ASSERT_TRUE(runUntilDone(recorder));
        EXPECT_GE(secondsSince(start), 0.25);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(recorder.error->domain, URLError::URLErrorDomain);
        EXPECT_EQ(recorder.error->failingURL, server.url("/quiet"));
    }
}

// A server that sends a byte every 0.2 s is never idle for the load's time-out, but
// the load's deadline ends it with TimedOut all the same, redirects included; a reply
// that comes whole before the deadline is untouched. The time-out is far past the
// deadline, so that only the deadline can end the load: the server's threads answer and
// trickle when the machine lets them run, and on a busy machine a time-out of half a
// second passed before the first hop was answered.
TEST_F(URLConnectionTest, ATricklingServerFailsWithTimedOutAtTheDeadline) {
    HttpResponse trickle;
    trickle.announcedLength = 100;
    for (int i = 0; i < 100; ++i)
        trickle.pieces.push_back({"x", 0.2, nullptr});
    server.route("GET", "/trickle", trickle);
    server.route("GET", "/hop", HttpResponse::redirect(302, "/trickle"));
    HttpResponse quick = HttpResponse::text("abc");
    quick.pieces.front().delayBefore = 0.3;
    server.route("GET", "/quick", quick);
    struct Case {
        char const* path;
        double deadline;
        bool fails;
    };
    Case const cases[] = {{"/trickle", 1.5, true}, {"/hop", 1.5, true}, {"/quick", 1.5, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder recorder;
        URLRequest request(server.url(c.path));
        request.setTimeoutInterval(10);
        request.setDeadlineInterval(c.deadline);
        auto start = std::chrono::steady_clock::now();
        auto connection = URLConnection::connectionWithRequest(request, &recorder);
        ASSERT_TRUE(runUntilDone(recorder));
        if (c.fails) {
            // Whole, the trickle takes twenty seconds: the deadline ended it, no sooner.
            EXPECT_GE(secondsSince(start), c.deadline - 0.05);
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->code, URLError::TimedOut);
            EXPECT_EQ(recorder.events.back(), "fail -1001");
        } else {
            EXPECT_FALSE(recorder.error);
            EXPECT_EQ(recorder.events.back(), "finish");
        }
    }
}

TEST_F(URLConnectionTest, DroppedConnectionFailsQuickly) {
    // Its failure is the lost connection, not the time-out of an hour that waiting on
    // would end in.
    server.route("GET", "/drop", HttpResponse::dropped());
    Recorder recorder;
    URLRequest request(server.url("/drop"));
    request.setTimeoutInterval(3600);
    auto connection = URLConnection::connectionWithRequest(request, &recorder);
    ASSERT_TRUE(runUntilDone(recorder));
    EXPECT_EQ(recorder.events, (Events {"send", "fail -1005"}));
}

TEST_F(URLConnectionTest, BasicChallengeIsRetriedWithARisingFailureCount) {
    server.route("GET", "/private",
        LoopbackServer::basicAuth("ann", "secret", HttpResponse::text("welcome"), "Back Office"));
    Recorder recorder;
    std::vector<std::string> passwords {"wrong", "still wrong", "secret"};
    recorder.onChallenge = [&](URLAuthenticationChallenge const& challenge) {
        return URLAuthenticationAnswer::useCredential(
            {"ann", passwords.at(std::size_t(challenge.previousFailureCount))});
    };

    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/private")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));

    EXPECT_EQ(recorder.events,
        (Events {"send", "challenge 0", "challenge 1", "challenge 2", "response 200", "data",
            "finish"}));
    EXPECT_EQ(recorder.body, "welcome");
    auto const& first = recorder.challenges.front();
    EXPECT_EQ(first.protectionSpace.realm, "Back Office");
    EXPECT_EQ(first.protectionSpace.host, "127.0.0.1");
    EXPECT_EQ(first.protectionSpace.port, server.port());
    EXPECT_EQ(first.protectionSpace.authenticationMethod,
        foundation::URLProtectionSpace::AuthenticationMethodHTTPBasic);
    EXPECT_EQ(first.failureResponse.statusCode(), 401);
    EXPECT_FALSE(first.proposedCredential);
    EXPECT_EQ(recorder.challenges[1].proposedCredential, (URLCredential {"ann", "wrong"}));
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(URLConnectionTest, DecliningAChallengeEndsWithTheServersRefusal) {
    for (auto answer :
        {URLAuthenticationAnswer::cancel(), URLAuthenticationAnswer::continueWithoutCredential()}) {
        server.route("GET", "/private",
            LoopbackServer::basicAuth("ann", "secret", HttpResponse::text("welcome")));
        Recorder recorder;
        recorder.onChallenge = [&](URLAuthenticationChallenge const&) { return answer; };
        auto connection
            = URLConnection::connectionWithRequest(URLRequest(server.url("/private")), &recorder);
        ASSERT_TRUE(runUntilDone(recorder));
        EXPECT_EQ(
            recorder.events, (Events {"send", "challenge 0", "response 401", "data", "finish"}));
        EXPECT_EQ(recorder.body, "authentication required");
    }
}

TEST_F(URLConnectionTest, CancelSilencesEvenNewsAlreadyQueued) {
    auto rest = std::make_shared<Gate>();
    HttpResponse response = HttpResponse::text("part one");
    response.pieces.push_back({"part two", 0, rest});
    server.route("GET", "/page", response);
    Recorder recorder;
    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.response.has_value(); }, 5));

    // Let the rest of the load reach this thread's queue without running it.
    rest->open();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (RunLoop::main().pendingWorkCount() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(RunLoop::main().pendingWorkCount(), 1u);
    auto before = recorder.events;

    connection->cancel();
    RunLoop::main().runUntil(nullptr, 0.2);

    EXPECT_EQ(recorder.events, before);
    EXPECT_FALSE(recorder.done);
    EXPECT_FALSE(connection->isLoading());
}

TEST_F(URLConnectionTest, CancelInsideACallbackStopsTheTransfer) {
    auto rest = std::make_shared<Gate>();
    HttpResponse response = HttpResponse::text("first");
    response.pieces.push_back({"second", 0, rest});
    server.route("GET", "/page", response);
    Recorder recorder;
    recorder.onData = [&](URLConnection& connection) {
        connection.cancel();
        rest->open();
    };
    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.pieces.empty(); }, 5));
    RunLoop::main().runUntil(nullptr, 0.3);
    EXPECT_EQ(recorder.events, (Events {"send", "response 200", "data"}));
    EXPECT_EQ(recorder.body, "first");
}

TEST_F(URLConnectionTest, ARunningConnectionKeepsItselfAlive) {
    server.route("GET", "/page", HttpResponse::text("still here"));
    Recorder recorder;
    URLConnection::connectionWithRequest(URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));
    EXPECT_EQ(recorder.body, "still here");
}

TEST_F(URLConnectionTest, ADyingDelegateCancelsItsConnections) {
    server.route("GET", "/page", HttpResponse::text("nobody listens"));
    std::vector<std::string> events;
    {
        Recorder recorder;
        URLConnection::connectionWithRequest(URLRequest(server.url("/page")), &recorder);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.events.empty(); }, 5));
        events = recorder.events;
    }
    // Under the address sanitizer, a call to the dead delegate would be caught here.
    RunLoop::main().runUntil(nullptr, 0.3);
    EXPECT_EQ(events, (Events {"send"}));
}

TEST_F(URLConnectionTest, NotStartedUntilToldAndThenOnTheStartingThreadsLoop) {
    server.route("GET", "/page", HttpResponse::text("worker"));
    Recorder recorder;
    auto connection = URLConnection::create(URLRequest(server.url("/page")), &recorder, false);
    EXPECT_FALSE(connection->isLoading());
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        connection->start();
        RunLoop::current().runUntil([&] { return recorder.done; }, 5);
    });
    worker.join();
    EXPECT_EQ(recorder.events, (Events {"send", "response 200", "data", "finish"}));
    EXPECT_EQ(recorder.threads, std::set {workerId});
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(URLConnectionTest, ReportsTheBodyAsItIsSent) {
    server.route("POST", "/upload", HttpResponse::text("ok"));
    struct Uploader : Recorder {
        std::int64_t total {0};
        std::int64_t expected {0};
        void didSendBodyData(
            URLConnection&, std::int64_t, std::int64_t written, std::int64_t toWrite) override {
            total = written;
            expected = toWrite;
        }
    } recorder;
    URLRequest request(server.url("/upload"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(std::string(100000, 'x'));
    auto connection = URLConnection::connectionWithRequest(request, &recorder);
    ASSERT_TRUE(runUntilDone(recorder));
    EXPECT_EQ(recorder.total, 100000);
    EXPECT_EQ(recorder.expected, 100000);
    EXPECT_EQ(server.requests().at(0).body.size(), 100000u);
}

TEST_F(URLConnectionTest, ManyConnectionsShareTheWorker) {
    server.route("GET", "/n",
        [](test::HttpRequest const& request) { return HttpResponse::text(request.query); });
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 12; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        URLConnection::connectionWithRequest(
            URLRequest(server.url("/n?" + std::to_string(i))), recorders.back().get());
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return std::all_of(
                recorders.begin(), recorders.end(), [](auto const& r) { return r->done; });
        },
        10));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(recorders[std::size_t(i)]->body, std::to_string(i));
}

TEST_F(URLConnectionTest, UntrustedCertificateFailsTheConnection) {
    LoopbackServer secure(LoopbackServer::Tls::Untrusted);
    secure.route("GET", "/", HttpResponse::text("secret"));
    URLConnection::setCertificateAuthorityFile(LoopbackServer::caFile());
    Recorder recorder;
    auto connection = URLConnection::connectionWithRequest(URLRequest(secure.url("/")), &recorder);
    ASSERT_TRUE(runUntilDone(recorder));
    URLConnection::setCertificateAuthorityFile({});
    ASSERT_TRUE(recorder.error);
    EXPECT_FALSE(recorder.response);
    EXPECT_EQ(recorder.error->code, URLError::ServerCertificateUntrusted)
        << recorder.error->failureReason;
}

// The transport sends a request once more when a kept-alive connection it reused is
// closed before any answer; the server may have acted on the first, so a request
// marked not idempotent goes out on a connection of its own and is sent once,
// whatever its method. Others may still be resent.
TEST_F(URLConnectionTest, ARequestMarkedNotIdempotentIsNeverResentOnADroppedReusedConnection) {
    struct Case {
        char const* method;
        bool idempotent;
        std::size_t sent;
    };
    Case const cases[] = {
        {"GET", false, 1},
        {"POST", false, 1},
        {"PUT", false, 1},
        {"GET", true, 2},
        {"POST", true, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.idempotent ? " idempotent" : " not idempotent"));
        // A server of its own, so the connection kept alive is the one made here.
        LoopbackServer shop;
        shop.route("GET", "/warm", HttpResponse::text("ready"));
        shop.route(c.method, "/spend", HttpResponse::dropped());
        Recorder warm;
        auto first = URLConnection::connectionWithRequest(URLRequest(shop.url("/warm")), &warm);
        ASSERT_TRUE(runUntilDone(warm));
        ASSERT_EQ(warm.body, "ready");

        URLRequest request(shop.url("/spend?points=15"));
        request.setHTTPMethod(c.method);
        if (std::string(c.method) != "GET")
            request.setHTTPBody(std::string_view("points=15"));
        request.setIdempotent(c.idempotent);
        EXPECT_EQ(request.isIdempotent(), c.idempotent);
        Recorder spender;
        auto second = URLConnection::connectionWithRequest(request, &spender);
        ASSERT_TRUE(runUntilDone(spender));
        EXPECT_EQ(spender.events, (Events {"send", "fail -1005"}));

        std::vector<test::HttpRequest> spends;
        for (auto const& received : shop.requests())
            if (received.path == "/spend")
                spends.push_back(received);
        ASSERT_EQ(spends.size(), c.sent);
        auto warmConnection = shop.requests().front().connection;
        EXPECT_EQ(spends.front().connection != warmConnection, !c.idempotent)
            << "a request that must not be resent rode the kept-alive connection";
        for (auto const& spend : spends)
            EXPECT_EQ(spend.method, c.method);
    }
}

// A run on simulated time waits for the awaited work before it moves its clock on, then runs
// what reached the main loop. A connection of the main thread is awaited while the worker has
// it in hand, so that each of its questions and its end are on the main loop's queue by the
// time the wait ends, however long the server takes.
TEST_F(URLConnectionTest, AMainThreadConnectionIsAwaitedUntilItsNextNewsIsQueued) {
    struct Case {
        char const* name;
        char const* path;
        Events events;
    };
    HttpResponse slow = HttpResponse::text("late");
    slow.delay = 0.2;
    HttpResponse slowPieces = HttpResponse::text("one");
    slowPieces.pieces.push_back({"two", 0.2, nullptr});
    HttpResponse slowDrop = HttpResponse::dropped();
    slowDrop.delay = 0.2;
    server.route("GET", "/slow", slow);
    server.route("GET", "/pieces", slowPieces);
    server.route("GET", "/moved", HttpResponse::redirect(302, "/slow"));
    server.route("GET", "/private", LoopbackServer::basicAuth("ann", "secret", slow));
    server.route("GET", "/drop", slowDrop);
    Case const cases[] = {
        {"a slow reply", "/slow", {"send", "response 200", "data", "finish"}},
        {"a body in slow pieces", "/pieces", {"send", "response 200", "data", "finish"}},
        {"a redirect to a slow reply", "/moved",
            {"send", "redirect 302", "response 200", "data", "finish"}},
        {"a challenge before a slow reply", "/private",
            {"send", "challenge 0", "response 200", "data", "finish"}},
        {"a slow drop", "/drop", {"send", "fail -1005"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.onChallenge = [](URLAuthenticationChallenge const&) {
            return URLAuthenticationAnswer::useCredential({"ann", "secret"});
        };
        auto connection
            = URLConnection::connectionWithRequest(URLRequest(server.url(c.path)), &recorder);
        for (int step = 0; !recorder.done && step < 50; ++step) {
            ASSERT_TRUE(AwaitedWork::waitForPending(TransferWait));
            ASSERT_GE(RunLoop::main().pendingWorkCount(), 1u)
                << "the wait ended with nothing on the main loop after " << recorder.events.size()
                << " calls";
            RunLoop::main().runPending();
        }
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(AwaitedWork::pending(), 0u);
    }
}

// Nothing is awaited for a connection that was cancelled, nor for one of another thread:
// the main thread does not wait for what will not come back to it.
TEST_F(URLConnectionTest, ACancelledConnectionOrOneOfAnotherThreadIsNotAwaited) {
    auto gate = std::make_shared<Gate>();
    HttpResponse held = HttpResponse::text("");
    held.pieces.front() = {"held", 0, gate};
    server.route("GET", "/held", held);

    Recorder recorder;
    auto connection
        = URLConnection::connectionWithRequest(URLRequest(server.url("/held")), &recorder);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 5));
    EXPECT_EQ(AwaitedWork::pending(), 1u);
    connection->cancel();
    EXPECT_EQ(AwaitedWork::pending(), 0u);

    Recorder elsewhere;
    std::optional<std::size_t> pendingWhileHeld;
    std::thread worker([&] {
        auto own
            = URLConnection::connectionWithRequest(URLRequest(server.url("/held")), &elsewhere);
        RunLoop::current().runUntil([&] { return server.requestCount() == 2; }, 5);
        pendingWhileHeld = AwaitedWork::pending();
        gate->open();
        RunLoop::current().runUntil([&] { return elsewhere.done; }, 5);
    });
    worker.join();
    EXPECT_EQ(pendingWhileHeld, 0u);
    EXPECT_EQ(elsewhere.body, "held");
}

// On simulated time with a minimum latency, the request goes out at once and what comes back
// reaches the delegate once the clock has passed the start plus the latency; without a
// latency it comes as soon as it is there.
TEST_F(URLConnectionTest, WithAMinimumLatencyTheReplyComesThatLongAfterTheStartOnTheClock) {
    struct Case {
        double latency;
        double earliest; // seconds after the start
        double latest;
    };
    Case const cases[] = {{0, 0, 0.1}, {0.5, 0.5, 0.6}, {2, 2, 2.1}};
    server.route("GET", "/page", HttpResponse::text("the page"));
    server.route("GET", "/moved", HttpResponse::redirect(302, "/page"));
    for (auto const& c : cases) {
        for (char const* path : {"/page", "/moved"}) {
            SCOPED_TRACE(std::to_string(c.latency) + " s, " + path);
            foundation::ScopedManualClock clock;
            URLConnection::setMinimumLatency(c.latency);
            struct Restore {
                ~Restore() { URLConnection::setMinimumLatency(0); }
            } restore;
            auto& now = foundation::Clock::current();
            double start = now.monotonic();
            std::vector<double> heardAt;
            Recorder recorder;
            recorder.onWillSend = [&](URLRequest request, URLResponse const*) {
                heardAt.push_back(now.monotonic() - start);
                return std::optional(request);
            };
            std::size_t requestsBefore = server.requestCount();
            auto connection
                = URLConnection::connectionWithRequest(URLRequest(server.url(path)), &recorder);
            std::optional<double> sentAt;
            std::optional<double> finishedAt;
            for (int frame = 0; frame < 600 && !recorder.done; ++frame) {
                ASSERT_TRUE(AwaitedWork::waitForPending(TransferWait));
                RunLoop::main().runFor(1.0 / 60);
                if (!sentAt && server.requestCount() > requestsBefore)
                    sentAt = now.monotonic() - start;
                if (recorder.done)
                    finishedAt = now.monotonic() - start;
            }
            EXPECT_EQ(recorder.body, "the page");
            ASSERT_TRUE(finishedAt);
            EXPECT_GE(*finishedAt, c.earliest);
            EXPECT_LE(*finishedAt, c.latest);
            // The request went out at once: only the answer waited.
            ASSERT_FALSE(heardAt.empty());
            EXPECT_LE(heardAt.front(), 1.0 / 60);
            ASSERT_TRUE(sentAt);
            EXPECT_LE(*sentAt, 3.0 / 60);
        }
    }
}

namespace {

// A body whose every byte depends on its place, so that a piece lost, repeated or out of
// order shows.
std::string patternedBody(std::size_t size) {
    std::string body(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : body) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return body;
}

// Waits in real time, without turning the main loop, until ready(); false after `seconds` (by
// default past the transfers' deadline).
bool waitWithoutTheLoop(std::function<bool()> const& ready, double seconds = TransferWait) {
    auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::size_t largestPiece(Recorder const& recorder) {
    std::size_t largest = 0;
    for (auto const& piece : recorder.pieces)
        largest = std::max(largest, piece.size());
    return largest;
}

constexpr std::uint64_t Bound = URLConnection::MaximumUnreadBody;

}

// A fast server and a delegate that takes the body only when the test turns the loop: the
// transfer stops each time the bound is unread, and the whole body still comes in order.
TEST_F(URLConnectionTest, ABodyTheDelegateHasNotHadIsBoundedAndComesWhole) {
    std::string const content = patternedBody(12 << 20);
    server.route("GET", "/video", HttpResponse::text(content, 200, "video/mp4"));
    Recorder recorder;
    auto connection
        = URLConnection::connectionWithRequest(largeTransfer(server.url("/video")), &recorder);

    int passes = 0;
    while (recorder.body.size() < content.size() && !recorder.done) {
        // The transfer runs until it stops for the delegate, or has handed everything over,
        // before each pass of the loop.
        ASSERT_TRUE(waitWithoutTheLoop([&] {
            return connection->unreadBody() >= Bound
                || recorder.body.size() + connection->unreadBody() >= content.size()
                || (recorder.events.empty() && RunLoop::main().pendingWorkCount() > 0);
        })) << "stuck at "
            << recorder.body.size() << " bytes, " << connection->unreadBody() << " unread";
        RunLoop::main().runPending();
        ++passes;
    }
    ASSERT_TRUE(runUntilDone(recorder, TransferWait));

    EXPECT_EQ(recorder.events, (Events {"send", "response 200", "data", "finish"}));
    ASSERT_EQ(recorder.body.size(), content.size());
    EXPECT_TRUE(recorder.body == content) << "the body differs from what the server sent";
    EXPECT_GE(connection->mostUnreadBody(), Bound);
    EXPECT_LE(connection->mostUnreadBody(), Bound + largestPiece(recorder));
    EXPECT_EQ(connection->unreadBody(), 0u);
    // Each pass took at most the bound and a piece.
    EXPECT_GE(passes, int(content.size() / (Bound + largestPiece(recorder))));
}

namespace {

// Whether the transfer has paused for the delegate: the bound is unread and the main thread no
// longer awaits the worker.
bool pausedForTheDelegate(URLConnection const& connection) {
    return connection.unreadBody() >= Bound && AwaitedWork::pending() == 0;
}

// Turns the loop until the delegate has the response (or the load ended); then, without the
// loop, waits until the transfer has paused for the delegate. Each wait lasts at most `seconds`.
bool reachThePause(URLConnection const& connection, Recorder& recorder, double seconds) {
    return RunLoop::main().runUntil(
               [&] { return recorder.response.has_value() || recorder.done; }, seconds)
        && !recorder.done
        && waitWithoutTheLoop([&] { return pausedForTheDelegate(connection); }, seconds);
}

// Starts a connection to a body far larger than the bound and waits until its transfer has
// paused for the delegate.
Ref<URLConnection> startAndWaitForThePause(URLRequest request, Recorder& recorder) {
    auto connection = URLConnection::connectionWithRequest(std::move(request), &recorder);
    EXPECT_TRUE(reachThePause(*connection, recorder, TransferWait))
        << connection->unreadBody() << " unread";
    return connection;
}

}

// A connection that ends while its transfer waits for the delegate frees the transfer and
// says nothing more, however it ends; the address sanitizer checks what is freed and when.
TEST_F(URLConnectionTest, AConnectionCancelledWhileItsTransferIsPausedEndsCleanly) {
    std::string const content = patternedBody(8 << 20);
    server.route("GET", "/video", HttpResponse::text(content, 200, "video/mp4"));
    enum class End { ByItsOwner, ByItsDelegateInsideACall, ByItsDelegatesDeath };
    struct Case {
        char const* name;
        End end;
        std::size_t morePieces;
    };
    Case const cases[] = {
        {"cancelled by its owner", End::ByItsOwner, 0},
        {"cancelled by its delegate as it takes a piece", End::ByItsDelegateInsideACall, 1},
        {"cancelled by its delegate's death", End::ByItsDelegatesDeath, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_optional<Recorder>();
        auto connection = startAndWaitForThePause(largeTransfer(server.url("/video")), *recorder);
        ASSERT_TRUE(connection->isLoading());
        std::size_t pieces = recorder->pieces.size();
        switch (c.end) {
        case End::ByItsOwner:
            connection->cancel();
            break;
        case End::ByItsDelegateInsideACall:
            recorder->onData = [](URLConnection& cancelled) { cancelled.cancel(); };
            break;
        case End::ByItsDelegatesDeath:
            recorder.reset();
            break;
        }
        RunLoop::main().runUntil(nullptr, 0.3);

        EXPECT_FALSE(connection->isLoading());
        EXPECT_EQ(AwaitedWork::pending(), 0u);
        if (recorder) {
            // Neither the rest of the body nor an end.
            EXPECT_EQ(recorder->pieces.size(), pieces + c.morePieces);
            EXPECT_FALSE(recorder->done);
        }
    }
}

// While the transfer waits for the delegate, the server is not silent: the request's idle
// time-out does not run, and the transfer goes on afterwards. Its deadline still does. The pause
// outlasts the idle limit twice over, so the limit is short; the transfer must reach its pause
// within it, and within the deadline. Where the machine is too busy for that (the loopback
// server's first bytes, or the transfer's first megabyte, came later than the limit), or the
// transfer, resumed, then waited longer than the limit for the rest, the arrangement did not hold:
// the case is tried again with limits twice as long, and judged once it held.
TEST_F(URLConnectionTest, ATransferPausedForItsDelegateIsNotIdleButKeepsItsDeadline) {
    std::string const content = patternedBody(4 << 20);
    server.route("GET", "/video", HttpResponse::text(content, 200, "video/mp4"));
    struct Case {
        char const* name;
        bool deadline;
        char const* last;
    };
    Case const cases[] = {
        {"without a deadline", false, "finish"},
        {"with a deadline that passes while it waits", true, "fail -1001"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bool judged = false;
        for (double idle = 2; idle <= 32 && !judged; idle *= 2) {
            SCOPED_TRACE(std::to_string(idle) + " s of idle limit");
            Recorder recorder;
            URLRequest request(server.url("/video"));
            request.setTimeoutInterval(idle);
            // A deadline passes during the pause, which lasts more than twice the idle limit.
            request.setDeadlineInterval(c.deadline ? 1.5 * idle : 1e9);
            auto connection = URLConnection::connectionWithRequest(request, &recorder);
            if (!reachThePause(*connection, recorder, idle)) {
                connection->cancel();
                continue;
            }
            // What the delegate had or may take when the pause began.
            auto const had = recorder.body.size() + connection->unreadBody();
            std::this_thread::sleep_for(std::chrono::duration<double>(2.25 * idle));
            ASSERT_TRUE(runUntilDone(recorder, TransferWait));
            if (!c.deadline && recorder.error && recorder.body.size() > had)
                continue;
            judged = true;
            EXPECT_EQ(recorder.events.back(), c.last);
            if (!recorder.error) {
                EXPECT_TRUE(recorder.body == content) << recorder.body.size() << " bytes came";
            }
        }
        EXPECT_TRUE(judged) << "the transfer never paused within its idle limit and deadline";
    }
}

// A run on simulated time waits for the awaited work before each frame. A transfer paused for
// the delegate waits for the main thread in turn, so it is not awaited until the delegate's
// frame has resumed it: the run goes on frame after frame, with or without a latency.
TEST_F(URLConnectionTest, AConnectionPausedForItsDelegateDoesNotHoldUpASimulatedRun) {
    std::string const content = patternedBody(8 << 20);
    server.route("GET", "/video", HttpResponse::text(content, 200, "video/mp4"));
    for (double latency : {0.0, 0.5}) {
        SCOPED_TRACE(std::to_string(latency) + " s of latency");
        foundation::ScopedManualClock clock;
        URLConnection::setMinimumLatency(latency);
        struct Restore {
            ~Restore() { URLConnection::setMinimumLatency(0); }
        } restore;
        Recorder recorder;
        auto connection
            = URLConnection::connectionWithRequest(largeTransfer(server.url("/video")), &recorder);
        for (int frame = 0; frame < 2000 && !recorder.done; ++frame) {
            ASSERT_TRUE(AwaitedWork::waitForPending(TransferWait))
                << "the run gave up waiting with " << recorder.body.size() << " bytes had and "
                << connection->unreadBody() << " unread";
            RunLoop::main().runFor(1.0 / 60);
        }

        EXPECT_EQ(recorder.events, (Events {"send", "response 200", "data", "finish"}));
        EXPECT_TRUE(recorder.body == content) << recorder.body.size() << " bytes came";
        // The run waited for the transfer until it paused, then for the delegate's frame.
        EXPECT_GE(connection->mostUnreadBody(), Bound);
        EXPECT_LE(connection->mostUnreadBody(), Bound + largestPiece(recorder));
        EXPECT_EQ(AwaitedWork::pending(), 0u);
    }
}
