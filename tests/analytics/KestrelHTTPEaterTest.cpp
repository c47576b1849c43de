/*
 * Runs an HTTP client against a loopback server and compares what the client returns with the
 * requests the server recorded. Ordinary calls block until the answer is there, so onWorker runs
 * them on a thread of their own and passes the response back. A transport failure is a response
 * with status 0 and an error, while an HTTP error status is a normal answer with its body. The
 * last three tests use the web view variant, which returns null; there the main run loop has to
 * turn while the test waits for the request.
 */
#include <analytics/KestrelHTTPEater.hpp>

#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>

#include <base/SharedInstance.hpp>
#include <base/WeakRef.hpp>

#include <foundation/RunLoop.hpp>

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <string>
#include <thread>

using analytics::KestrelHTTPEater;
using analytics::KestrelHTTPResponse;
using test::HttpRequest;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

std::string text(base::Bytes const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs the call on a worker thread of its own, as the uploads do, and waits for it.
template<typename F> auto onWorker(F call) {
    // The task carries the return value, or an exception, over to the future, where get() hands it
    // on to the test. The future must be taken before the task is moved into the thread.
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto result = task.get_future();
    std::thread worker(std::move(task));
    // Joining first means that the worker has ended before the locals captured by reference can go
    // out of scope.
    worker.join();
    return result.get();
}

}

// Status 307 requires the method and body to be repeated. The target is routed for POST only and
// echoes the body, so "got ab" shows that both survived the redirect.
TEST(KestrelHTTPEater, PostFromAWorkerFollowsARedirectAndReturnsStatusHeadersAndBody) {
    LoopbackServer server;
    server.route("POST", "/old", HttpResponse::redirect(307, "/aas.do"));
    server.route("POST", "/aas.do", [](HttpRequest const& request) {
        return HttpResponse::text("got " + request.body, 200).header("X-Reply", "yes");
    });
    foundation::HTTPHeaderFields fields {{"Content-Type", "application/octet-stream"}};
    auto response = onWorker([&] {
        return KestrelHTTPEater::post(server.url("/old"), base::Bytes {'a', 'b'}, fields);
    });
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_TRUE(response->isSuccess());
    EXPECT_EQ(text(response->body()), "got ab");
    EXPECT_EQ(response->headers()->objectForKey("X-Reply"), base::Value("yes"));
    EXPECT_FALSE(response->error());

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request is the one to the old path; the second shows what was sent after the
    // redirect, including the caller's header.
    EXPECT_EQ(requests[1].path, "/aas.do");
    EXPECT_EQ(requests[1].headers.get("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(requests[1].headers.has("Cookie"));
}

TEST(KestrelHTTPEater, GetSendsNoCookiesAndKeepsNone) {
    LoopbackServer server;
    server.route("GET", "/set", HttpResponse::text("set").header("Set-Cookie", "id=1; Path=/"));
    server.route("GET", "/check", HttpResponse::text("checked"));
    // This reply sets a cookie for the whole host, so a client that stored it would send it with
    // the next request.
    onWorker([&] { return KestrelHTTPEater::get(server.url("/set")); });
    auto response = onWorker([&] { return KestrelHTTPEater::get(server.url("/check")); });
    EXPECT_EQ(text(response->body()), "checked");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].headers.has("Cookie"));
}

TEST(KestrelHTTPEater, FailuresAreResponsesWithStatusZeroAndTheError) {
    struct Case {
        char const* name;
        HttpResponse reply;
        long code;
    };
    HttpResponse silent;
    // With an endless delay no reply comes, so only the client's own timeout can end this case.
    silent.delay = std::numeric_limits<double>::infinity();
    Case const cases[] = {
        {"dropped", HttpResponse::dropped(), foundation::URLError::NetworkConnectionLost},
        {"silent", silent, foundation::URLError::TimedOut},
    };
    for (auto const& c : cases) {
        // A server for each case keeps a dropped or hanging connection from affecting the next
        // one.
        LoopbackServer server;
        server.route("*", "/aas.do", c.reply);
        auto response = onWorker([&] {
            return KestrelHTTPEater::sendMethod(
                "POST", server.url("/aas.do"), base::Bytes {1}, {}, 1, false);
        });
        // Callers get an object even when the transfer fails, and must look at its status or error
        // rather than test for null.
        ASSERT_NE(response, nullptr) << c.name;
        EXPECT_EQ(response->statusCode(), 0) << c.name;
        EXPECT_FALSE(response->isSuccess()) << c.name;
        ASSERT_TRUE(response->error()) << c.name;
        EXPECT_EQ(response->error()->code, c.code) << c.name;
    }
}

// The server did answer, so the status is kept and the body stays readable, although the response
// counts as an error.
TEST(KestrelHTTPEater, HttpErrorStatusIsAnAnswerThatIsNoSuccess) {
    LoopbackServer server;
    server.route("GET", "/missing", HttpResponse::text("no", 404));
    auto response = onWorker([&] { return KestrelHTTPEater::get(server.url("/missing")); });
    EXPECT_EQ(response->statusCode(), 404);
    EXPECT_TRUE(response->isError());
    EXPECT_EQ(text(response->body()), "no");
}

TEST(KestrelHTTPEater, StoredCredentialIsProposedOnceAndAWrongOneDoesNotLoop) {
    LoopbackServer server;
    server.route("GET", "/private",
        LoopbackServer::basicAuth("user", "secret", HttpResponse::text("inside")));
    auto base = server.baseURL();
    // Places the credential between scheme and host, the user-information part of a URL, by
    // cutting the scheme off the base URL and building it anew.
    auto withCredential = [&](std::string credential) {
        return "http://" + credential + "@" + base.substr(std::string("http://").size())
            + "/private";
    };
    auto good = onWorker([&] { return KestrelHTTPEater::get(withCredential("user:secret")); });
    EXPECT_EQ(good->statusCode(), 200);
    EXPECT_EQ(text(good->body()), "inside");
    // The server refuses again after the one attempt. The call must then return that 401, where
    // offering the same credential repeatedly would never finish.
    auto bad = onWorker([&] { return KestrelHTTPEater::get(withCredential("user:wrong")); });
    EXPECT_EQ(bad->statusCode(), 401);
}

TEST(KestrelHTTPEater, WebViewVariantHandsTheLoadToTheMainThreadAndAnswersNone) {
    LoopbackServer server;
    server.route("GET", "/state", HttpResponse::text("<html></html>", 200, "text/html"));
    // Called straight from the test's thread, since this variant does not wait for an answer. The
    // last argument selects the web view.
    auto response = KestrelHTTPEater::sendMethod("GET", server.url("/state"), {}, {}, 5, true);
    // Null is the normal result here and does not mean failure.
    EXPECT_EQ(response, nullptr);
    // With no response to wait for, the request's arrival at the server is the sign that the load
    // began. The loop gives up after 10 seconds, and the count below then fails.
    foundation::RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10);
    EXPECT_EQ(server.requestCount(), 1u);
}

// The web views still loading are a program-wide value: the reset between tests lets go of one
// whose reply never came.
TEST(KestrelHTTPEater, ResetLetsGoOfAWebViewStillLoading) {
    LoopbackServer server;
    HttpResponse silent;
    silent.delay = std::numeric_limits<double>::infinity();
    server.route("GET", "/state", silent);
    // A weak reference watches the view without keeping it alive, so it empties as soon as the
    // last owner lets go.
    base::WeakRef<ui::WebView> made;
    ui::WebView::setFactory([&](graphics::Rect frame) {
        auto view = test::ScriptedWebView::create(frame);
        made = view.get();
        return base::Ref<ui::WebView>(view);
    });
    KestrelHTTPEater::sendMethod("GET", server.url("/state"), {}, {}, 5, true);
    // The load must really be under way, and the view alive and loading, before the reset;
    // otherwise an empty reference at the end would prove nothing.
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isLoading());
    base::resetSharedInstances();
    EXPECT_FALSE(made);
}

TEST(KestrelHTTPEater, AProgramThatExitsWhileAWebViewLoadIsInFlightEndsCleanly) {
    // Exit is for the whole process: it runs in a child of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child instead of continuing from a
    // bare fork, which matters once other threads have run. std::exit destroys static objects but
    // not the block's locals, so the server and the pending load still exist during shutdown. Code
    // 0 needs both a request that was sent and an orderly end: an unsent request gives 1, and a
    // crash on the way out is no normal exit.
    EXPECT_EXIT(
        {
            LoopbackServer server;
            HttpResponse silent;
            silent.delay = std::numeric_limits<double>::infinity();
            server.route("GET", "/state", silent);
            KestrelHTTPEater::sendMethod("GET", server.url("/state"), {}, {}, 5, true);
            // The request is out and its reply never comes: the load is in flight at exit.
            bool const sent = foundation::RunLoop::main().runUntil(
                [&] { return server.requestCount() == 1; }, 10);
            std::exit(sent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
