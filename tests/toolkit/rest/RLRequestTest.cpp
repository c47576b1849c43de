// Requests through the client and the shared queue against loopback servers.

#include "RestFixture.hpp"

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLParams.hpp>

#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <fstream>

using namespace toolkit::rest;
using test::HttpResponse;
using test::LoopbackServer;
using test::RequestLog;

namespace {

class RLRequestTest : public test::RestTest { };

using Events = std::vector<std::string>;

// Builds a one-member JSON body; "a" and "b" give {"a":"b"}.
base::Ref<RLJSONSerialization> jsonBody(char const* key, char const* value) {
    auto dictionary = base::Dictionary::create();
    dictionary->setObject(key, value);
    return RLJSONSerialization::JSONSerializationWithObject(base::Value(dictionary));
}

}

// A 503 still counts as a loaded response. It differs from a 200 by one extra notification, which
// comes after the delegate's call and before the two notifications that both cases share.
TEST_F(RLRequestTest, ALoadedResponseTellsTheDelegateThenPostsInOrder) {
    LoopbackServer server;
    server.route("GET", "/items", HttpResponse::text("[1]", 200, "application/json"));
    server.route("GET", "/busy", HttpResponse::text("later", 503));
    for (auto path : {"/items", "/busy"}) {
        SCOPED_TRACE(path);
        RequestLog log;
        // Notifications go into the same log as the delegate's calls, so one comparison checks how
        // the two interleave.
        recordNotifications(log);
        auto client = RLClient::clientWithBaseURL(server.baseURL());
        auto request = client->get(path, &log);
        ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
        Events expected = {"start", RLRequestSentNotification};
        if (std::string(path) == "/items") {
            expected.insert(expected.end(), {"load 200"});
        } else {
            expected.insert(
                expected.end(), {"load 503", RLServiceDidBecomeUnavailableNotification});
        }
        expected.insert(
            expected.end(), {RLRequestDidLoadResponseNotification, RLResponseReceivedNotification});
        EXPECT_EQ(log.events, expected);
        EXPECT_TRUE(request->isLoaded());
        EXPECT_FALSE(request->isLoading());
        EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
        // The log ends with this pass, so its observers must go first; otherwise the second pass
        // would also write into a destroyed log.
        tokens.clear();
    }
}

TEST_F(RLRequestTest, AFailedConnectionTellsStartThenFailureThenTheNotification) {
    LoopbackServer server;
    server.route("GET", "/drop", HttpResponse::dropped());
    RequestLog log;
    recordNotifications(log);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    auto request = client->get("/drop", &log);
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0], "start");
    EXPECT_EQ(log.events[1], RLRequestSentNotification);
    // The code that follows is left open, since the test is about the order of events and not
    // about which network error a dropped connection gives.
    EXPECT_EQ(log.events[2].substr(0, 5), "fail ");
    EXPECT_EQ(log.events[3], RLRequestFailedWithErrorNotification);
    // A failed request has a response object too. It is marked as a failure, and the request does
    // not count as loaded.
    ASSERT_TRUE(request->response());
    EXPECT_TRUE(request->response()->isFailure());
    EXPECT_FALSE(request->isLoaded());
}

TEST_F(RLRequestTest, ABasicChallengeIsAnsweredOnceAndWithoutCredentialsWithNone) {
    struct Case {
        char const* name;
        LoopbackServer::Tls tls;
        std::optional<std::string> user;
        std::optional<std::string> password;
        int status;
        std::size_t requests;
    };
    // Two requests mean one challenge and one answer to it. A wrong password also stops at two, so
    // a refused credential is not tried again, and without credentials the first 401 is final.
    Case const cases[] = {
        {"right credentials", LoopbackServer::Tls::None, "tessa", "banjo", 200, 2},
        {"right credentials over HTTPS", LoopbackServer::Tls::Trusted, "tessa", "banjo", 200, 2},
        {"wrong password", LoopbackServer::Tls::None, "tessa", "wrong", 401, 2},
        {"no credentials", LoopbackServer::Tls::None, std::nullopt, std::nullopt, 401, 1},
        {"no credentials over HTTPS", LoopbackServer::Tls::Trusted, std::nullopt, std::nullopt, 401,
            1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that its list of requests starts empty.
        LoopbackServer server(c.tls);
        server.route("POST", "/secure",
            LoopbackServer::basicAuth("tessa", "banjo", HttpResponse::text("welcome", 201)));
        RequestLog log;
        auto client = RLClient::clientWithBaseURL(server.baseURL());
        client->setUsername(c.user);
        client->setPassword(c.password);
        client->post("/secure", jsonBody("a", "b"), &log);
        ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
        // The 200 in the table marks a case that gets in, but the route answers 201, so it is
        // translated here; 401 is compared as it is.
        EXPECT_EQ(log.events.back(), "load " + std::to_string(c.status == 200 ? 201 : c.status));
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), c.requests);
        for (auto const& request : requests) {
            auto authorization = request.headers.get("Authorization");
            // "(null):(null)" in Base64 begins "KG51bGwp".
            EXPECT_EQ(authorization.find("KG51bGwp"), std::string::npos);
            EXPECT_EQ(request.body, R"({"a":"b"})") << "the body went again with the credential";
        }
        if (!c.user) {
            EXPECT_FALSE(requests[0].headers.has("Authorization"));
        }
        // Clears the shared client between passes, so that no pass finds one tied to the server of
        // an earlier case.
        RLClient::setSharedClient(nullptr);
    }
}

TEST_F(RLRequestTest,
    TheBodysContentTypeReplacesADefaultHeaderOfAnyCaseAndTheSharedHeadersReachUnsentRequests) {
    LoopbackServer server;
    server.route("POST", "/install", HttpResponse::text("", 201));
    RequestLog log;
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    // Spelt with a small t on purpose: header names ignore case, so the body's type must replace
    // this value and not be sent beside it.
    client->setValue("text/plain", "Content-type");
    client->setValue("1", "X-Early");
    auto request = client->requestWithResourcePath("/install", &log);
    request->setMethod(RLRequest::POST);
    request->setParams(jsonBody("user", "u"));
    // Changed after the request was made, before it is sent.
    client->setValue("2", "X-Early");
    client->setValue("yes", "X-Late");
    // Default headers are taken over here and not when the request is made, which is why X-Early
    // arrives as 2 and the newly added X-Late arrives at all.
    request->send();
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    // Asks for all values of the header, because a second Content-Type line would go unnoticed if
    // a single value were read.
    EXPECT_EQ(
        received[0].headers.all("Content-Type"), std::vector<std::string>({"application/json"}));
    EXPECT_EQ(received[0].headers.get("X-Early"), "2");
    EXPECT_EQ(received[0].headers.get("X-Late"), "yes");
}

TEST_F(RLRequestTest, AGetWithABodySendsNoBodyButItsContentType) {
    LoopbackServer server;
    server.route("GET", "/find", HttpResponse::text("ok"));
    RequestLog log;
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    // The body object still supplies its content type for a GET, though none of its bytes are
    // sent.
    client->load("/find", RLRequest::GET, jsonBody("k", "v"), &log);
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_TRUE(received[0].body.empty());
    EXPECT_EQ(received[0].headers.get("Content-Type"), "application/json");
}

TEST_F(RLRequestTest, VerbHelpersSendTheirMethodsAndQueryParams) {
    LoopbackServer server;
    for (auto method : {"GET", "POST", "PUT", "DELETE"})
        server.route(method, "/thing", HttpResponse::text(method));
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    RequestLog log;
    auto query = base::Dictionary::create();
    query->setObject("q", "a b");
    // The same dictionary goes out twice, as the query of the GET and as the form body of the
    // POST, and must read q=a%20b in both places.
    client->get("/thing", *query, &log);
    client->post("/thing", RLFormSerialization::formWithDictionary(query), &log);
    client->put("/thing", nullptr, &log);
    client->deleteResource("/thing", &log);
    // The four requests share one log, so its count of ended requests has to reach four.
    ASSERT_TRUE(runUntil([&] { return log.ended == 4; }));
    auto received = server.requests();
    ASSERT_EQ(received.size(), 4u);
    // The requests run at the same time and may reach the server in any order, so they are looked
    // up by method. With four received, a repeated method would leave another one empty and fail
    // its check below.
    std::map<std::string, test::HttpRequest> byMethod;
    for (auto const& request : received)
        byMethod[request.method] = request;
    EXPECT_EQ(byMethod["GET"].target, "/thing?q=a%20b");
    EXPECT_EQ(byMethod["POST"].body, "q=a%20b");
    EXPECT_EQ(byMethod["POST"].headers.get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(byMethod["PUT"].target, "/thing");
    EXPECT_EQ(byMethod["DELETE"].target, "/thing");
}

TEST_F(RLRequestTest, AMultipartBodyStreamsWithItsDeclaredLength) {
    test::TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so all 200000 bytes are
    // on disk before the file is added to the parameters.
    std::ofstream(dir / "photo.png", std::ios::binary) << std::string(200000, 'p');
    LoopbackServer server;
    server.route("POST", "/upload", HttpResponse::text("stored", 201));
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    auto params = RLParams::params();
    params->setValue("ann", "name");
    params->setFile((dir / "photo.png").string(), "photo");
    RequestLog log;
    client->post("/upload", params, &log);
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    EXPECT_EQ(log.events.back(), "load 201");
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    // The length is declared before the body is streamed, so it has to be worked out in advance.
    // The header, the bytes that arrived and length() must agree; a difference would leave the
    // server waiting or cut the body short.
    EXPECT_EQ(received[0].headers.get("Content-Length"), std::to_string(received[0].body.size()));
    EXPECT_EQ(received[0].body.size(), params->length());
    EXPECT_EQ(
        received[0].headers.get("Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    // The closing boundary arrives last, which shows that the stream was sent to its very end.
    EXPECT_TRUE(received[0].body.ends_with("--0xKhTmLbOuNdArY--\r\n"));
}

TEST_F(RLRequestTest, ABodyThatCannotBeSentWholeFailsBeforeAnythingIsSent) {
    test::TempDir dir;
    // A directory with the name of an image: the path exists, but no file content can be read from
    // it.
    std::filesystem::create_directory(dir / "folder.png");
    LoopbackServer server;
    server.route("POST", "/upload", HttpResponse::text("stored", 201));
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    auto params = RLParams::params();
    params->setFile((dir / "folder.png").string(), "photo");
    RequestLog log;
    client->post("/upload", params, &log);
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    // There is no "start", as the failure comes before the request goes out. The delegate still
    // hears of it, and the queue must give back both the entry and the slot.
    EXPECT_EQ(log.events,
        Events({"fail " + std::to_string(foundation::URLError::RequestBodyStreamExhausted)}));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
    EXPECT_EQ(RLRequestQueue::sharedQueue().loadingCount(), 0u);
}

TEST_F(RLRequestTest, AServiceUnavailableAnswerShowsTheAlertOnlyWhenEnabled) {
    LoopbackServer server;
    server.route("GET", "/busy", HttpResponse::text("later", 503));
    test::FakeApplication application;
    RLApplication::setShared(&application);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    // The alerts add up over both passes, so the disabled pass has to come first: it leaves 0 and
    // the enabled one makes it 1.
    for (bool enabled : {false, true}) {
        client->setServiceUnavailableAlertEnabled(enabled);
        RequestLog log;
        client->get("/busy", &log);
        ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
        EXPECT_EQ(application.alerts.size(), enabled ? 1u : 0u);
    }
    EXPECT_EQ(application.alerts.at(0),
        "Service Unavailable|The remote resource is unavailable. Please try again later.|OK");
}

TEST_F(RLRequestTest, ASynchronousRequestReturnsItsResponseWithCredentials) {
    LoopbackServer server;
    server.route("GET", "/sync",
        LoopbackServer::basicAuth("tessa", "b@n:jo", HttpResponse::text("done", 200)));
    // The password contains a colon and an at sign. Basic authentication separates the name from
    // the password at the first colon, so "tessa:b@n:jo" still yields the whole password.
    auto client = RLClient::clientWithBaseURL(server.baseURL(), "tessa", "b@n:jo");
    RequestLog log;
    recordNotifications(log);
    auto request = client->requestWithResourcePath("/sync", &log);
    auto response = request->sendSynchronously();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->bodyAsString(), "done");
    // Sent synchronously, the request posts its sent notification before the delegate hears
    // "start"; sent through the queue, it is the other way round. The challenge leaves no trace in
    // the log, as only the final answer is reported.
    EXPECT_EQ(log.events,
        Events({RLRequestSentNotification, "start", "load 200",
            RLRequestDidLoadResponseNotification, RLResponseReceivedNotification}));

    // A reply without a body is a loaded response too, whatever its status.
    server.route("DELETE", "/gone", HttpResponse::text("", 204));
    RequestLog emptyLog;
    auto emptyRequest = client->requestWithResourcePath("/gone", &emptyLog);
    emptyRequest->setMethod(RLRequest::DELETE);
    auto empty = emptyRequest->sendSynchronously();
    EXPECT_EQ(empty->statusCode(), 204);
    EXPECT_FALSE(empty->isFailure());
    // The notifications are recorded in the first log, so this one holds the delegate's calls
    // alone.
    EXPECT_EQ(emptyLog.events, Events({"start", "load 204"}));
    EXPECT_TRUE(emptyRequest->isLoaded());
}

TEST_F(RLRequestTest, WithoutASharedClientARequestIsSentWithoutAReachabilityTest) {
    LoopbackServer server;
    server.route("GET", "/x", HttpResponse::text("x"));
    EXPECT_FALSE(RLClient::sharedClient());
    auto url = RLURL::URLWithString(server.url("/x"));
    RequestLog log;
    auto request = RLRequest::requestWithURL(url, &log);
    // With no shared client there is no reachability observer to ask, and the request may go out.
    // The queue, by contrast, holds an unsent request in the same situation.
    EXPECT_TRUE(request->shouldDispatchRequest());
    auto response = request->sendSynchronously();
    EXPECT_EQ(response->statusCode(), 200);
}

TEST_F(RLRequestTest, AnUnreachableNetworkFailsWithTheCodeTwoErrorAndSendsNothing) {
    LoopbackServer server;
    server.route("GET", "/x", HttpResponse::text("x"));
    // No flags at all is a known status, unreachable, and not an undetermined one. The request
    // therefore fails at once instead of waiting in the queue for a report.
    foundation::Reachability::setForcedFlags(0u);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    RequestLog log;
    client->get("/x", &log);
    ASSERT_TRUE(runUntil([&] { return log.ended > 0; }));
    // Without "start", as the check comes before sending. The code and domain are those of a
    // request that times out in the queue.
    EXPECT_EQ(log.events, Events({"fail 2"}));
    EXPECT_EQ(log.lastError.domain, RLErrorDomain);
    EXPECT_EQ(log.lastError.localizedDescription,
        "The client is unable to contact the resource at " + server.url("/x"));
    EXPECT_EQ(server.requestCount(), 0u);
}

// Three requests to one held path are running when the application goes to the background, each
// with another policy. The shared gate keeps them unfinished until the test has looked at what
// each policy did.
TEST_F(RLRequestTest, BackgroundPoliciesCancelRequeueOrRunUnderATask) {
    LoopbackServer server;
    auto gate = std::make_shared<test::Gate>();
    HttpResponse held = HttpResponse::text("");
    held.pieces = {{"late", 0, gate}};
    server.route("GET", "/slow", held);
    test::FakeApplication application;
    RLApplication::setShared(&application);
    auto client = RLClient::clientWithBaseURL(server.baseURL());
    auto& center = foundation::NotificationCenter::defaultCenter();

    RequestLog cancelled;
    auto one = client->requestWithResourcePath("/slow", &cancelled);
    one->setBackgroundPolicy(RLRequest::BackgroundPolicyCancel);
    RequestLog requeued;
    auto three = client->requestWithResourcePath("/slow", &requeued);
    three->setBackgroundPolicy(RLRequest::BackgroundPolicyRequeue);
    RequestLog tasked;
    auto two = client->requestWithResourcePath("/slow", &tasked);
    two->setBackgroundPolicy(RLRequest::BackgroundPolicyContinue);
    one->send();
    three->send();
    two->send();
    ASSERT_TRUE(runUntil([&] { return server.requestCount() == 3; }));
    // Only the request that is to continue asks for a background task; the other two do without
    // one.
    EXPECT_EQ(application.tasks.size(), 1u);
    EXPECT_NE(two->backgroundTaskIdentifier(), RLApplication::BackgroundTaskInvalid);

    center.postNotification(RLApplication::DidEnterBackgroundNotification);
    // The cancelled request tells its delegate. The requeued one is stopped silently and goes back
    // into the queue, which is suspended by then and so does not start it again.
    EXPECT_EQ(cancelled.events, Events({"start", "cancel"}));
    EXPECT_EQ(requeued.events, Events({"start"})) << "the requeued request heard of its cancel";
    EXPECT_TRUE(RLRequestQueue::sharedQueue().suspended());
    EXPECT_TRUE(RLRequestQueue::sharedQueue().containsRequest(*three));

    // The task's time runs out.
    auto handler = application.tasks.begin()->second;
    handler();
    EXPECT_EQ(tasked.events, Events({"start", "timeout"}));
    EXPECT_TRUE(application.tasks.empty());

    // Back in the foreground the requeued request runs again and completes.
    center.postNotification(RLApplication::WillEnterForegroundNotification);
    // Opened after the return to the foreground, so the requeued request is started again while
    // the answer is still held.
    gate->open();
    ASSERT_TRUE(runUntil([&] { return requeued.ended > 0; }));
    // The delegate hears "start" once for each run and the load once, with nothing between them
    // about the interruption.
    EXPECT_EQ(requeued.events, Events({"start", "start", "load 200"}));
    EXPECT_EQ(requeued.lastBody, "late");
    // The requests that ended themselves left the queue: none starts again, and no
    // slot stays taken.
    loop().runFor(1);
    EXPECT_EQ(cancelled.events, Events({"start", "cancel"}));
    EXPECT_EQ(tasked.events, Events({"start", "timeout"}));
    EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
    EXPECT_EQ(RLRequestQueue::sharedQueue().loadingCount(), 0u);
}
