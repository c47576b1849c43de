/*
 * Runs synchronous URL loads against an HTTP server on the loopback interface and judges them from
 * both ends: the result the caller gets back, and the requests the server recorded. A typical test
 * creates a server, registers its routes, sends through sendFromWorker, which blocks until the
 * load has ended, and only then reads the result and the server's records. Some tests also touch
 * state that the whole process shares: the cookie storage, the added certificate authority, the
 * proxy variables of the environment and whether libcurl is loaded. They clear or restore it, or
 * run in a process of their own, so that test order does not matter.
 */
#include <base/SharedInstance.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLConnection.hpp>
#include <foundation/URLLoad.hpp>
#include <foundation/URLParts.hpp>

#include <support/Child.hpp>
#include <support/LoopbackServer.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using foundation::URLConnection;
using foundation::URLError;
using foundation::URLRequest;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

// Copies by range rather than from a C string, so zero bytes inside a body are kept and an empty
// body gives an empty string.
std::string text(base::Bytes const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The policy std::launch::async forces a new thread; the default policy could run the send on the
// calling thread inside get(). Capturing the request by reference is sound because get() waits for
// the task to end, and it also rethrows whatever the task threw.
URLConnection::SynchronousResult sendFromWorker(URLRequest const& request) {
    return std::async(std::launch::async, [&] {
        return URLConnection::sendSynchronousRequest(request);
    }).get();
}

// The steady clock does not jump when the system time is adjusted, so the difference is real
// elapsed time in seconds, fractions included.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}

TEST(SynchronousRequest, ReturnsBodyResponseAndHeadersFromAWorkerThread) {
    LoopbackServer server;
    // The route is registered without a query, yet it has to answer "/hello?x=1": the server
    // matches on the path and records the query apart, as the last check shows.
    server.route("GET", "/hello", HttpResponse::text("hello there").header("X-Extra", "1"));

    auto result = sendFromWorker(URLRequest(server.url("/hello?x=1")));

    // The streamed message is evaluated only when the assertion fails, which is just when there is
    // an error to dereference.
    ASSERT_FALSE(result.error) << result.error->failureReason;
    EXPECT_EQ(text(result.data), "hello there");
    EXPECT_EQ(result.response.statusCode(), 200);
    EXPECT_EQ(result.response.URL(), server.url("/hello?x=1"));
    // The server sent "X-Extra"; asking in lower case checks that field names are compared without
    // regard to case.
    EXPECT_EQ(result.response.valueForHeaderField("x-extra"), "1");
    // "hello there" is 5 + 1 + 5 = 11 bytes, known here from the reply's header because the body
    // is not chunked.
    EXPECT_EQ(result.response.expectedContentLength(), 11);
    EXPECT_EQ(result.response.MIMEType(), "text/plain");
    EXPECT_EQ(result.response.textEncodingName(), "utf-8");
    // An ASSERT rather than an EXPECT, since the next line indexes the first request and must not
    // run on an empty list.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].query, "x=1");
}

TEST(SynchronousRequest, SendsMethodHeadersAndBody) {
    LoopbackServer server;
    server.route("PUT", "/items", HttpResponse::text("stored", 201));
    URLRequest request(server.url("/items"));
    request.setHTTPMethod("PUT");
    request.setValue("application/json", "Content-Type");
    request.setValue("abc", "X-Token");
    request.setHTTPBody(std::string_view("{\"a\":1}"));

    auto result = sendFromWorker(request);

    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response.statusCode(), 201);
    auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.body, "{\"a\":1}");
    EXPECT_EQ(received.headers.get("content-type"), "application/json");
    EXPECT_EQ(received.headers.get("X-Token"), "abc");
    // libcurl can add "Expect: 100-continue" to a request with a body by itself, and then holds
    // the body back while it waits for the server's consent. The load has to keep that field out.
    EXPECT_FALSE(received.headers.has("Expect"));
}

// The error is kept for loads that could not be completed. A reply with status 404 is a complete
// load, so its status and body are delivered like those of a 200.
TEST(SynchronousRequest, HttpErrorStatusIsAResponseNotAnError) {
    LoopbackServer server;
    server.route("GET", "/missing", HttpResponse::text("nothing here", 404));
    auto result = sendFromWorker(URLRequest(server.url("/missing")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response.statusCode(), 404);
    EXPECT_EQ(text(result.data), "nothing here");
}

TEST(SynchronousRequest, SilentServerTimesOutAfterTheIdleInterval) {
    LoopbackServer server;
    HttpResponse silent;
    // An infinite delay keeps the reply back for good, so the client has a connection but receives
    // no header.
    silent.delay = std::numeric_limits<double>::infinity();
    server.route("GET", "/silent", silent);
    URLRequest request(server.url("/silent"));
    request.setTimeoutInterval(0.3);

    // Taken before the worker thread starts, so the measured time can only be longer than the load
    // itself. Only a lower bound is checked, 0.25 against an interval of 0.3 seconds, so a slow
    // machine does not fail the test.
    auto start = std::chrono::steady_clock::now();
    auto result = sendFromWorker(request);

    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::TimedOut);
    EXPECT_EQ(result.error->domain, URLError::URLErrorDomain);
    // Status 0 stands for a response whose header did not arrive. Compare BodyCutShortIsAnError,
    // where the header came and the status survives the error.
    EXPECT_EQ(result.response.statusCode(), 0);
    EXPECT_TRUE(result.data.empty());
    // The server never answers: only the time-out ended the request, no sooner than it.
    EXPECT_GE(secondsSince(start), 0.25);
}

// Here the connection is made and then broken, which must be told apart from one that could not be
// made at all, the case of the next test.
TEST(SynchronousRequest, DroppedConnectionIsReportedAsLost) {
    LoopbackServer server;
    server.route("GET", "/drop", HttpResponse::dropped());
    auto result = sendFromWorker(URLRequest(server.url("/drop")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::NetworkConnectionLost);
}

TEST(SynchronousRequest, ClosedPortCannotConnect) {
    // Declared outside the block so that the number outlives the server. The server is destroyed
    // at the closing brace, before the request goes, and its port then has no listener.
    int port;
    {
        LoopbackServer server;
        port = server.port();
    }
    URLRequest request("http://127.0.0.1:" + std::to_string(port) + "/");
    // Bounds the wait if the connection attempt should hang instead of being refused.
    request.setTimeoutInterval(2);
    auto result = sendFromWorker(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::CannotConnectToHost);
}

TEST(SynchronousRequest, FollowsRedirectsChangingPostToGetAsBrowsersDo) {
    // What the second request must look like after a POST was redirected with this status: its
    // method, and whether "payload" is sent again.
    struct Case {
        int status;
        char const* methodAfter;
        bool bodyKept;
    };
    Case const cases[] = {
        {301, "GET", false},
        {302, "GET", false},
        {303, "GET", false},
        {307, "POST", true},
        {308, "POST", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        // A new server for each case starts with an empty record, so index 0 is the request to
        // /old and index 1 the one to /new.
        LoopbackServer server;
        server.route("POST", "/old", HttpResponse::redirect(c.status, "/new"));
        // The wildcard lets /new answer both GET and POST, so a wrong method shows up in the
        // recorded request rather than as a reply for a missing route.
        server.route("*", "/new", HttpResponse::text("arrived"));
        URLRequest request(server.url("/old"));
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::string_view("payload"));

        auto result = sendFromWorker(request);

        ASSERT_FALSE(result.error);
        EXPECT_EQ(text(result.data), "arrived");
        EXPECT_EQ(result.response.URL(), server.url("/new"));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, c.methodAfter);
        EXPECT_EQ(requests[1].body, c.bodyKept ? "payload" : "");
    }
}

TEST(SynchronousRequest, EndlessRedirectsFailWithTooManyRedirects) {
    LoopbackServer server;
    server.route("GET", "/loop", HttpResponse::redirect(302, "/loop"));
    auto result = sendFromWorker(URLRequest(server.url("/loop")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::HTTPTooManyRedirects);
    // The first request is not a redirect, hence the one more. With a maximum of 3 the server
    // would see 4 requests: the original and three followed redirects; the fourth redirect reply
    // ends the load without another request.
    EXPECT_EQ(server.requestCount(), std::size_t(foundation::URLLoad::MaximumRedirects + 1));
}

TEST(SynchronousRequest, StreamedBodyIsSentChunkedAndAgainAfterA307) {
    LoopbackServer server;
    server.route("POST", "/upload", HttpResponse::redirect(307, "/upload2"));
    server.route("POST", "/upload2", HttpResponse::text("got it"));
    // The pieces are shared by every copy of the reader below, while the position is held by each
    // copy for itself.
    auto pieces = std::make_shared<std::vector<std::string>>(
        std::vector<std::string> {"one-", "two-", "three"});
    URLRequest request(server.url("/upload"));
    request.setHTTPMethod("POST");
    // A reader fills the buffer and returns the number of bytes written, 0 at the end of the body,
    // or a negative number on failure. The 307 makes the load send the body twice, so the second
    // sending has to begin with a reader whose position is still 0; going on with the used one
    // would send an empty body.
    request.setHTTPBodyStream(
        [pieces, next = std::size_t(0)](std::uint8_t* buffer, std::size_t) mutable {
            if (next == pieces->size())
                return std::ptrdiff_t(0);
            auto const& piece = (*pieces)[next++];
            std::copy(piece.begin(), piece.end(), buffer);
            return std::ptrdiff_t(piece.size());
        });

    auto result = sendFromWorker(request);

    ASSERT_FALSE(result.error);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests must carry the whole body, and both are chunked because no length was declared
    // for the stream.
    for (auto const& received : requests) {
        EXPECT_EQ(received.body, "one-two-three");
        EXPECT_EQ(received.headers.get("Transfer-Encoding"), "chunked");
    }
}

TEST(SynchronousRequest, StreamedBodyWithDeclaredLengthIsNotChunked) {
    LoopbackServer server;
    server.route("POST", "/upload", HttpResponse::text("ok"));
    URLRequest request(server.url("/upload"));
    request.setHTTPMethod("POST");
    // The declared length must equal what the stream delivers, here the five bytes of "hello".
    // With it the load has no need of chunked encoding, which is how a body of unknown length is
    // sent over HTTP/1.1.
    request.setValue("5", "Content-Length");
    // The flag belongs to the reader: the first call delivers the five bytes and the second
    // reports the end.
    request.setHTTPBodyStream([sent = false](std::uint8_t* buffer, std::size_t) mutable {
        if (sent)
            return std::ptrdiff_t(0);
        sent = true;
        std::copy_n("hello", 5, buffer);
        return std::ptrdiff_t(5);
    });
    auto result = sendFromWorker(request);
    ASSERT_FALSE(result.error);
    auto received = server.requests().at(0);
    EXPECT_EQ(received.body, "hello");
    EXPECT_EQ(received.headers.get("Content-Length"), "5");
    EXPECT_FALSE(received.headers.has("Transfer-Encoding"));
}

TEST(SynchronousRequest, FailingBodyStreamFailsTheLoad) {
    LoopbackServer server;
    server.route("POST", "/upload", HttpResponse::text("ok"));
    URLRequest request(server.url("/upload"));
    request.setHTTPMethod("POST");
    // A negative count is the reader's way to report failure. It must end the load with an error
    // of its own, even though the route would have answered the request.
    request.setHTTPBodyStream([](std::uint8_t*, std::size_t) { return std::ptrdiff_t(-1); });
    auto result = sendFromWorker(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::RequestBodyStreamExhausted);
}

TEST(SynchronousRequest, ChunkedBodyArrivesWholeWithUnknownLength) {
    LoopbackServer server;
    HttpResponse chunked;
    chunked.chunked = true;
    chunked.body("first,").body("second,").body("third");
    server.route("GET", "/chunks", chunked);
    auto result = sendFromWorker(URLRequest(server.url("/chunks")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(text(result.data), "first,second,third");
    // A chunked reply carries no Content-Length, so the length stays unknown even after all 18
    // bytes have arrived.
    EXPECT_EQ(result.response.expectedContentLength(), foundation::URLResponse::UnknownLength);
}

TEST(SynchronousRequest, BodyCutShortIsAnError) {
    LoopbackServer server;
    HttpResponse cut = HttpResponse::text("only part");
    // The reply announces 1000 bytes but delivers the 9 of "only part", so the connection ends
    // with 991 still owed.
    cut.announcedLength = 1000;
    server.route("GET", "/cut", cut);
    auto result = sendFromWorker(URLRequest(server.url("/cut")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::NetworkConnectionLost);
    // The bytes that did arrive are withheld, so a caller cannot take a partial body for a whole
    // one, while the response is kept because its header was complete.
    EXPECT_TRUE(result.data.empty());
    EXPECT_EQ(result.response.statusCode(), 200);
}

TEST(SynchronousRequest, RangeRequestsGetPartialContent) {
    struct Case {
        char const* range;
        int status;
        char const* body;
        char const* contentRange;
    };
    // Both ends of a range are inclusive and count from 0, so "bytes=4-" on ten bytes gives
    // offsets 4 to 9, six bytes. "bytes=-3" asks for the last three, offsets 7 to 9. Offset 20
    // lies past the end, so the reply is a 416 that names only the total size.
    Case const cases[] = {
        {"bytes=4-", 206, "456789", "bytes 4-9/10"},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=20-", 416, "", "bytes */10"},
        {"", 200, "0123456789", ""},
    };
    LoopbackServer server;
    server.route("GET", "/file", LoopbackServer::ranged("0123456789"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.range);
        URLRequest request(server.url("/file"));
        // An empty range means that no Range field is sent at all. The reply is then a plain 200
        // without Content-Range, which reads back as an empty string.
        if (*c.range)
            request.setValue(c.range, "Range");
        auto result = sendFromWorker(request);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.response.statusCode(), c.status);
        EXPECT_EQ(text(result.data), c.body);
        EXPECT_EQ(result.response.valueForHeaderField("Content-Range"), c.contentRange);
    }
}

TEST(SynchronousRequest, BasicChallengeIsAnsweredWithTheURLCredentialOnce) {
    LoopbackServer server;
    server.route("GET", "/private",
        LoopbackServer::basicAuth("ann", "secret", HttpResponse::text("welcome")));

    std::string base = server.baseURL();
    auto withCredential = [&](char const* user) {
        return "http://" + std::string(user) + "@" + base.substr(std::string("http://").size())
            + "/private";
    };

    auto accepted = sendFromWorker(URLRequest(withCredential("ann:secret")));
    ASSERT_FALSE(accepted.error);
    EXPECT_EQ(accepted.response.statusCode(), 200);
    EXPECT_EQ(text(accepted.data), "welcome");
    // The reported URL is the one without the user part, so the password does not travel on with
    // the response.
    EXPECT_EQ(accepted.response.URL(), server.url("/private"));

    // Clearing the record lets the counts below start from zero for this load alone.
    server.clearRequests();
    auto refused = sendFromWorker(URLRequest(withCredential("ann:wrong")));
    ASSERT_FALSE(refused.error);
    EXPECT_EQ(refused.response.statusCode(), 401);
    EXPECT_EQ(text(refused.data), "authentication required");
    // One request without the credential, answered with 401, and one with it. After the second 401
    // the load gives up and hands that reply to the caller instead of trying the same credential
    // again.
    EXPECT_EQ(server.requestCount(), 2u);

    server.clearRequests();
    auto none = sendFromWorker(URLRequest(server.url("/private")));
    EXPECT_EQ(none.response.statusCode(), 401);
    // Without a credential in the URL there is nothing to answer the challenge with, so the first
    // 401 is final.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(SynchronousRequest, HttpsWithTheTrustedTestAuthoritySucceeds) {
    LoopbackServer server(LoopbackServer::Tls::Trusted);
    server.route("GET", "/secure", HttpResponse::text("encrypted"));
    URLConnection::setCertificateAuthorityFile(LoopbackServer::caFile());
    auto result = sendFromWorker(URLRequest(server.url("/secure")));
    // The authority file is a setting of the whole process. It is reset before the assertion
    // because a failing ASSERT returns from the test at once and would leave the setting to later
    // tests.
    URLConnection::setCertificateAuthorityFile({});
    ASSERT_FALSE(result.error) << result.error->failureReason;
    EXPECT_EQ(text(result.data), "encrypted");
}

TEST(SynchronousRequest, HttpsRefusesCertificatesNoAuthorityVouchesFor) {
    enum class Authority { Added, NotAdded, ForgottenByTheReset };
    struct Case {
        LoopbackServer::Tls tls;
        Authority authority;
    };
    // The trusted server's certificate fails too while the test authority is not added,
    // and once the shared instances' reset has forgotten it.
    Case const cases[] = {{LoopbackServer::Tls::Untrusted, Authority::Added},
        {LoopbackServer::Tls::Trusted, Authority::NotAdded},
        {LoopbackServer::Tls::Trusted, Authority::ForgottenByTheReset}};
    for (auto const& c : cases) {
        LoopbackServer server(c.tls);
        server.route("GET", "/secure", HttpResponse::text("encrypted"));
        URLConnection::setCertificateAuthorityFile(
            c.authority != Authority::NotAdded ? LoopbackServer::caFile() : "");
        // The reset must come after the file has been set, since the case checks that the setting
        // does not survive it.
        if (c.authority == Authority::ForgottenByTheReset)
            base::resetSharedInstances();
        auto result = sendFromWorker(URLRequest(server.url("/secure")));
        URLConnection::setCertificateAuthorityFile({});
        ASSERT_TRUE(result.error);
        // Either code is accepted, as both say that the chain does not lead to a known authority.
        EXPECT_TRUE(result.error->code == URLError::ServerCertificateUntrusted
            || result.error->code == URLError::ServerCertificateHasUnknownRoot)
            << result.error->code << " " << result.error->failureReason;
        // The certificate is checked during the TLS handshake, before any HTTP request is written,
        // so the server must have recorded none.
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST(SynchronousRequest, UnsupportedAndBadURLsFailAtOnce) {
    struct Case {
        char const* url;
        long code;
    };
    // The ftp URL can be read but has a scheme the loader does not handle, while the other two
    // cannot be read as URLs; callers can tell the two kinds apart by the code. No server runs
    // here, as none of these loads should get as far as a connection.
    Case const cases[] = {
        {"ftp://127.0.0.1/file", URLError::UnsupportedURL},
        {"not a url", URLError::BadURL},
        {"", URLError::BadURL},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = sendFromWorker(URLRequest(c.url));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, c.code);
    }
}

namespace {

// RTLD_NOLOAD returns a handle only if the library is already in the process and does not load it
// otherwise, so asking does not change the answer.
bool libcurlIsOpen() {
    return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

}

// libcurl is opened for the first transfer: loads of URLs that cannot be read, such as
// those of a server whose address is not configured, end without it, and a later load
// opens it and runs as any other. In a fresh process of its own, where no earlier test has
// opened it.
TEST(SynchronousRequest, LoadsThatEndBeforeATransferDoNotOpenLibcurl) {
    // The parent run only starts the child and checks its exit status, showing the child's output
    // on failure. The child finds itself in a fresh process and goes on to the checks below.
    if (!test::inAFreshProcess()) {
        auto const run = test::runThisTestInAFreshProcess();
        EXPECT_EQ(run.status, 0) << run.output;
        return;
    }
    ASSERT_FALSE(libcurlIsOpen()) << "the program opened libcurl before any load";
    for (auto url : {"connect?udid=a:b", "?q=1", "", "//127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        auto result = sendFromWorker(URLRequest(url));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, URLError::BadURL);
    }
    EXPECT_FALSE(libcurlIsOpen());

    // The second half shows that the failed loads did not spoil anything: an ordinary load now
    // opens the library and succeeds.
    LoopbackServer server;
    server.route("GET", "/after", HttpResponse::text("opened"));
    auto result = sendFromWorker(URLRequest(server.url("/after")));
    ASSERT_FALSE(result.error) << result.error->failureReason;
    EXPECT_EQ(text(result.data), "opened");
    EXPECT_TRUE(libcurlIsOpen());
}

TEST(SynchronousRequest, CacheOnlyPolicyFailsSinceThereIsNoCache) {
    LoopbackServer server;
    auto request = URLRequest::requestWithURL(
        server.url("/"), foundation::URLRequestCachePolicy::ReturnCacheDataDontLoad, 5);
    auto result = sendFromWorker(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::ResourceUnavailable);
    // The policy is decided before any connection, so the server sees nothing.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(SynchronousRequest, CookiesSetByRepliesAreStoredAndSentOnlyWhenHandled) {
    // This storage is shared by the whole process, so it is emptied at the start, against cookies
    // from earlier tests, and again at the end.
    auto& storage = foundation::HTTPCookieStorage::sharedHTTPCookieStorage();
    storage.removeAllCookies();
    LoopbackServer server;
    server.route("GET", "/login",
        HttpResponse::redirect(302, "/home")
            .header("Set-Cookie", "session=abc123; Path=/")
            .header("Set-Cookie", "theme=dark; Path=/settings"));
    server.route("GET", "/home", HttpResponse::text("home"));
    server.route("GET", "/settings/page", HttpResponse::text("settings"));

    ASSERT_FALSE(sendFromWorker(URLRequest(server.url("/login"))).error);
    ASSERT_FALSE(sendFromWorker(URLRequest(server.url("/settings/page"))).error);
    URLRequest withoutCookies(server.url("/settings/page"));
    withoutCookies.setHTTPShouldHandleCookies(false);
    ASSERT_FALSE(sendFromWorker(withoutCookies).error);

    auto requests = server.requests();
    // Three loads make four requests, because /login is redirected: 0 is /login, 1 is /home, 2 is
    // /settings/page with cookies, and 3 is the same page with cookie handling turned off.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[0].headers.has("Cookie"));
    // The cookie set by the redirect reply already goes with the redirected request.
    EXPECT_EQ(requests[1].headers.get("Cookie"), "session=abc123");
    // Both cookies match this path. The one with the longer path, /settings, goes before the one
    // for /, although it was stored later.
    EXPECT_EQ(requests[2].headers.get("Cookie"), "theme=dark; session=abc123");
    EXPECT_FALSE(requests[3].headers.has("Cookie"));
    // Only the session cookie matches "/"; theme is limited to /settings.
    EXPECT_EQ(storage.cookiesForURL(server.url("/")).size(), 1u);
    storage.removeAllCookies();
}

// Replies that each set more and larger cookies than the jar keeps for a host: the
// requests after them still go, with a Cookie field within its bound.
TEST(SynchronousRequest, CookiesOfManyRepliesKeepTheRequestFieldBounded) {
    auto& storage = foundation::HTTPCookieStorage::sharedHTTPCookieStorage();
    storage.removeAllCookies();
    LoopbackServer server;
    // The names carry the reply and the index, such as "r2-10", so the 180 cookies are all
    // distinct and none replaces another; what is left at the end shows which ones were dropped.
    for (int reply = 0; reply < 3; ++reply) {
        auto response = HttpResponse::text("ok");
        for (int i = 0; i < 60; ++i)
            response.header("Set-Cookie",
                "r" + std::to_string(reply) + "-" + std::to_string(i) + "="
                    + std::string(1000, 'v'));
        server.route("GET", "/set" + std::to_string(reply), response);
    }
    server.route("GET", "/next", HttpResponse::text("next"));

    for (int reply = 0; reply < 3; ++reply)
        ASSERT_FALSE(sendFromWorker(URLRequest(server.url("/set" + std::to_string(reply)))).error);
    auto result = sendFromWorker(URLRequest(server.url("/next")));
    ASSERT_FALSE(result.error) << result.error->failureReason;

    EXPECT_EQ(storage.cookiesForURL(server.url("/")).size(),
        foundation::HTTPCookieStorage::MaximumCookiesPerDomain);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    auto field = requests[3].headers.get("Cookie");
    EXPECT_LE(field.size(), foundation::HTTPCookie::MaximumRequestFieldSize);
    // The jar keeps the last fifty cookies of the last reply, and the oldest go first.
    EXPECT_EQ(field.rfind("r2-10=", 0), 0u) << field.substr(0, 40);
    storage.removeAllCookies();
}

namespace {

// While it lives, libcurl takes proxy for every http:// URL, through the environment
// (http_proxy), so that a request to any host name reaches a loopback server, which reads
// the whole URL as the request's path and the name in its Host field; libcurl looks no
// name up. The other proxy variables are unset meanwhile, and all are put back after.
class ScopedHTTPProxy {
public:
    // Changes the environment of the whole process, so no other thread may be reading or changing
    // it meanwhile; the tests' loads run strictly inside this object's lifetime.
    explicit ScopedHTTPProxy(std::string const& proxy) {
        for (auto const* name : Names) {
            char const* value = std::getenv(name);
            // An empty optional marks a variable that was not set, as distinct from one set to an
            // empty string. The value is copied because the pointer from getenv may not be used
            // after unsetenv.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // Comes after the loop, which unsets http_proxy along with the rest once its old value is
        // saved.
        setenv("http_proxy", proxy.c_str(), 1);
    }
    ~ScopedHTTPProxy() {
        for (auto const& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    // A copy would restore the environment a second time, possibly while the original still needs
    // the proxy.
    ScopedHTTPProxy(ScopedHTTPProxy const&) = delete;
    ScopedHTTPProxy& operator=(ScopedHTTPProxy const&) = delete;

private:
    // A no_proxy entry could make libcurl go around the proxy for some hosts. HTTP_PROXY in
    // capitals is not listed because libcurl reads that variable in lower case only.
    static constexpr char const* Names[]
        = {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
    std::vector<std::pair<char const*, std::optional<std::string>>> saved_;
};

}

// Replies over URL loading set cookies the jar refuses, then requests to other hosts go; the
// names reach the loopback server through it as the proxy, the addresses too. A reply from
// "evil.s3.amazonaws.com", a name in the public suffix "s3.amazonaws.com" and so a site of
// its own, sets a cookie for "amazonaws.com", above that site; replies from names that end
// in a number, which a resolver or a proxy may answer ("a.127.0.0.1", "a.0.0.1",
// "a.1.0.1"), set Domain cookies for the addresses that end like them, and an address sets
// one for its own. No request carries a cookie its host did not set or lie in; the cookies
// of the host's own site, of a name written in punycode and in UTF-8, and of an address
// for itself still go.
TEST(SynchronousRequest, CookiesAReplyMayNotSetAreNotSent) {
    struct Reply {
        char const* url;
        std::vector<char const*> setCookies;
    };
    // The exact Cookie field expected with a request; an empty string means that the field is
    // absent.
    struct Request {
        char const* url;
        char const* carried;
    };
    struct Case {
        char const* what;
        std::vector<Reply> replies;
        std::vector<Request> requests;
        std::size_t stored;
    };
    // In the first case three cookies are offered and two are stored: own and name, whose UTF-8
    // domain in capitals has to match the punycode host. In the second case seven are offered and
    // three stored: own, which has no Domain and so stays with its host, ip and six.
    Case const cases[] = {
        {"a Domain above the host's site",
            {{"http://evil.s3.amazonaws.com/set",
                 {"tossed=1; Domain=amazonaws.com", "own=1; Domain=evil.s3.amazonaws.com"}},
                {"http://www.xn--mnchen-3ya.de/set", {"name=1; Domain=MÜNCHEN.DE"}}},
            {{"http://victim.s3.amazonaws.com/", ""},
                {"http://victim.y.compute.amazonaws.com/", ""}, {"http://www.amazonaws.com/", ""},
                {"http://www.evil.s3.amazonaws.com/", "own=1"},
                {"http://shop.xn--mnchen-3ya.de/", "name=1"}},
            2},
        {"names that end in a number, and addresses",
            {{"http://a.127.0.0.1/set", {"sid=evil; Domain=127.0.0.1", "own=1"}},
                {"http://a.0.0.1/set", {"t=evil; Domain=0.0.1"}},
                {"http://a.1.0.1/set", {"v=evil; Domain=0.1"}},
                {"http://127.0.0.1/set", {"ip=1; Domain=127.0.0.1"}},
                {"http://[::1]/set", {"six=1; Domain=::1", "z=evil; Domain=1"}}},
            {{"http://127.0.0.1/", "ip=1"}, {"http://10.0.0.1/", ""}, {"http://10.1.0.1/", ""},
                {"http://a.127.0.0.1/", "own=1"}, {"http://[::1]/", "six=1"},
                {"http://[::ffff:10.0.0.1]/", ""}},
            3},
    };
    auto& storage = foundation::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        storage.removeAllCookies();
        LoopbackServer server;
        // Declared after the server and so destroyed before it: the environment is restored while
        // the server still exists.
        ScopedHTTPProxy proxy(server.baseURL());
        // First a name that never resolves (RFC 6761): were the proxy not taken, no name
        // that the test uses would be looked up or reached outside this machine.
        server.route("GET", "http://probe.invalid/", HttpResponse::text("probe"));
        auto probe = sendFromWorker(URLRequest("http://probe.invalid/"));
        ASSERT_FALSE(probe.error) << probe.error->failureReason;
        ASSERT_EQ(server.requestCount(), 1u);
        ASSERT_EQ(server.requests()[0].headers.get("Host"), "probe.invalid");

        // The proxy receives the whole URL as the path, so the routes are registered under whole
        // URLs.
        for (auto const& reply : c.replies) {
            auto response = HttpResponse::text("set");
            for (auto const* line : reply.setCookies)
                response.header("Set-Cookie", line);
            server.route("GET", reply.url, response);
        }
        for (auto const& request : c.requests)
            server.route("GET", request.url, HttpResponse::text("ok"));
        // All replies are loaded before the first of the checked requests, so each of those meets
        // the jar in its final state.
        for (auto const& reply : c.replies)
            ASSERT_FALSE(sendFromWorker(URLRequest(reply.url)).error) << reply.url;
        for (auto const& request : c.requests)
            ASSERT_FALSE(sendFromWorker(URLRequest(request.url)).error) << request.url;

        auto requests = server.requests();
        // The one is the probe. The first case gives 1 + 2 + 5 = 8 requests and the second 1 + 5 +
        // 6 = 12, in the order in which they were sent.
        ASSERT_EQ(requests.size(), 1u + c.replies.size() + c.requests.size());
        // Each reply came from its own name, the one in its Host field.
        for (std::size_t i = 0; i < c.replies.size(); ++i) {
            EXPECT_EQ(requests[1 + i].path, c.replies[i].url);
            auto host = requests[1 + i].headers.get("Host");
            // The Host field writes an IPv6 address in brackets while the parsed host has none, so
            // "[::1]" is cut down to "::1" before the comparison.
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            EXPECT_EQ(host, foundation::URLParts::parse(c.replies[i].url)->host);
        }
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            auto const& request = requests[1 + c.replies.size() + i];
            SCOPED_TRACE(request.target);
            EXPECT_EQ(request.path, c.requests[i].url);
            EXPECT_EQ(request.headers.get("Cookie"), c.requests[i].carried);
        }
        // Counts the whole jar rather than the cookies for one URL, so a refused cookie that was
        // stored under some other domain would show up here.
        EXPECT_EQ(storage.cookies().size(), c.stored);
    }
    storage.removeAllCookies();
}

TEST(SynchronousRequest, RequestWithoutCookieHandlingStoresNothing) {
    auto& storage = foundation::HTTPCookieStorage::sharedHTTPCookieStorage();
    storage.removeAllCookies();
    LoopbackServer server;
    server.route("GET", "/set", HttpResponse::text("ok").header("Set-Cookie", "a=1"));
    URLRequest request(server.url("/set"));
    request.setHTTPShouldHandleCookies(false);
    ASSERT_FALSE(sendFromWorker(request).error);
    // Turning cookie handling off works in both directions: an earlier test shows that no cookies
    // are sent, this one that none are taken from the reply.
    EXPECT_TRUE(storage.cookies().empty());
}

TEST(SynchronousRequest, ABodyLongerThanTheRequestAllowsFailsTheLoad) {
    LoopbackServer server;
    HttpResponse chunked;
    chunked.chunked = true;
    // Two pieces of 600 bytes with no length announced: each fits a limit of 1000 by itself, so
    // the load has to add up what it receives.
    chunked.body(std::string(600, 'a')).body(std::string(600, 'b'));
    server.route("GET", "/chunked", chunked);
    server.route("GET", "/announced", HttpResponse::text(std::string(1200, 'x')));
    server.route("GET", "/fits", HttpResponse::text(std::string(1000, 'y')));
    // The limit applies to the body of a redirect as well.
    server.route("GET", "/redirect", [](test::HttpRequest const&) {
        auto reply = HttpResponse::redirect(302, "/fits");
        reply.body(std::string(1200, 'r'));
        return reply;
    });
    // A body exactly as long as the limit is accepted: 1200 bytes pass at 1200 and fail at 1199.
    // The redirect case fails at 1000 although its target would fit, because the redirect's own
    // body has 1200 bytes.
    struct Case {
        char const* path;
        std::uint64_t maximum;
        bool fails;
    } const cases[] = {
        {"/chunked", 1000, true}, {"/announced", 1000, true}, {"/announced", 1199, true},
        {"/announced", 1200, false}, {"/fits", 1000, false}, {"/redirect", 1000, true},
        {"/chunked", 0, false}, // zero: the default, 64 MB
    };
    for (auto const& c : cases) {
        URLRequest request(server.url(c.path));
        request.setMaximumBodySize(c.maximum);
        auto result = sendFromWorker(request);
        EXPECT_EQ(result.error.has_value(), c.fails) << c.path << " at most " << c.maximum;
        if (result.error) {
            EXPECT_EQ(result.error->code, URLError::DataLengthExceedsMaximum) << c.path;
            EXPECT_EQ(result.error->localizedDescription,
                "The body of the reply is larger than the request allows.");
            // As with a body cut short, the part received before the failure is not handed out.
            EXPECT_TRUE(result.data.empty());
        }
    }
    // A request that sets no limit reports 64 × 1,048,576 = 67,108,864 bytes. The URL is only a
    // placeholder and is not loaded.
    EXPECT_EQ(URLRequest("http://h/").maximumBodySize(), std::uint64_t(64) << 20);
}

TEST(SynchronousRequest, URLsThatWouldReadAsAnotherAreRefusedUnsent) {
    LoopbackServer server;
    server.route("*", "/a", HttpResponse::text("a"));
    auto base = server.baseURL();
    for (auto url : {base + std::string("/a\0/../b", 9), std::string("http:///a"),
             std::string("http:/127.0.0.1/a")}) {
        auto result = sendFromWorker(URLRequest(url));
        ASSERT_TRUE(result.error) << url;
        EXPECT_EQ(result.error->code, URLError::BadURL) << url;
    }
    // The route for /a would have answered any method, so a count of zero shows that the URLs were
    // refused before sending rather than turned away by the server.
    EXPECT_EQ(server.requestCount(), 0u);
}
