// Object loaders through the shared queue against loopback servers that serve the
// fixtures in data/rest.

#include "ObjectLoaderFixture.hpp"

#include <toolkit/rest/RLError.hpp>

#include <foundation/Perform.hpp>

#include <support/LogCapture.hpp>

using namespace toolkit::rest;
using test::Address;
using test::Booking;
using test::HttpResponse;
using test::LoopbackServer;
using test::ObjectLog;
using test::Owner;
using test::Pet;
using test::restFixture;

namespace {

class RLObjectLoaderTest : public test::ObjectLoaderTest { };

using Events = std::vector<std::string>;

// A loader that stores what it maps, as the managed-object loader does, in a store
// that refuses every save.
class RefusingStoreLoader final : public RLObjectLoader {
protected:
    // Maps first, on the thread the loader calls it on, then hops to the main thread to report the
    // save as failed. Only the size of the mapped list is kept, so the objects themselves are gone
    // before the report is made; the test needs the count alone, to show that mapping succeeded
    // and the error came after it.
    void processLoadModelsInBackground(RLResponse& response) override {
        mappedOnMainThread = foundation::Thread::isMainThread();
        mapped = mapObjectsFromResponse(response).size();
        foundation::performOnMainThread(
            [this] {
                // The domain given here is deliberately not RLErrorDomain. The test expects
                // RLErrorDomain with this same description, so it shows that the loader rewraps a
                // store's error instead of passing it through.
                informDelegateOfSaveError(foundation::URLError::withDomain(
                    "NSCocoaErrorDomain", 1570, "The store refused the objects."));
            },
            true);
    }

public:
    // Starts as true, the value the test rejects, so a loader that never reaches the mapping step
    // fails the check instead of passing by default. Both fields are atomic because the worker
    // writes them and the test reads them from its own thread.
    std::atomic<bool> mappedOnMainThread {true};
    std::atomic<std::size_t> mapped {0};

private:
    friend base::Factory;
    using RLObjectLoader::RLObjectLoader;
};

// 2011-03-04 in seconds since 2001-01-01 00:00:00 GMT.
constexpr double March4th2011 = 320889600;

// The cast is unchecked, so the caller must already know that the object was mapped to Owner, and
// the list it indexes must not be empty.
Owner& owner(base::Ref<RLObject> const& object) {
    return static_cast<Owner&>(*object);
}

}

// Follows one load from end to end: the mapping writes the booking's name on a worker, while the
// delegate calls and the notification arrive on the main thread.
TEST_F(RLObjectLoaderTest, MapsASuccessfulReplyOffTheMainThreadAndDeliversTheObjectsOnIt) {
    LoopbackServer server;
    server.route("GET", "/bookings/5", json(R"({"booking":{"id":5,"name":"Spa day"}})"));
    auto manager = ownerManager(server);
    ObjectLog log;
    // Has to come before the load, or early notifications could be missed. Logs that are not
    // passed to record hold delegate calls only, which is why other tests wait for "objects 1" as
    // the last event and not for ended().
    record(log);
    auto loader = manager->loadObjectsAtResourcePath("/bookings/5", &log);
    // The wait is asserted, so a reply that never arrives stops the test here, before anything
    // below looks at the results.
    ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    // A single object comes as a one-element list; no did-load notification.
    EXPECT_EQ(log.events, (Events {"load 200", "objects 1", "received"}));
    EXPECT_FALSE(log.offMainThread);
    ASSERT_EQ(log.objects.size(), 1u);
    auto& booking = static_cast<Booking&>(*log.objects[0]);
    EXPECT_EQ(booking.value("name"), "Spa day");
    // Counts main-thread writes of the name. Zero, together with the correct value above, shows
    // that the property was set on another thread.
    EXPECT_EQ(booking.nameWrittenOnMainThread, 0);
    EXPECT_TRUE(loader->isLoaded());
    EXPECT_FALSE(loader->isLoading());
    // By the time the last event is seen, the loader has already left the queue and given back its
    // loading slot. No further waiting is needed before these two checks.
    EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
    EXPECT_EQ(RLRequestQueue::sharedQueue().loadingCount(), 0u);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.get("Accept"), "application/json");
}

// Sends the mapper's conversions through a real reply. The typed values are checked in a table,
// then the to-one and to-many relationships by hand, since those come back as lists of objects.
TEST_F(RLObjectLoaderTest, ConvertsTheValuesAndRelationshipsOfAServedFixture) {
    LoopbackServer server;
    server.route("GET", "/owners/7", json(restFixture("owner.json")));
    auto manager = ownerManager(server);
    // Pins the local zone so that the expected dates do not depend on the machine running the
    // test.
    manager->mapper().setLocalTimeZone(foundation::TimeZone::utc());
    ObjectLog log;
    manager->loadObjectsAtResourcePath("/owners/7", &log);
    ASSERT_TRUE(runUntil([&] { return !log.objects.empty(); }));
    auto& ann = owner(log.objects[0]);
    struct Case {
        char const* property;
        base::Value expected;
    };
    // The expected date adds 36000 seconds to midnight, which is 10 hours of 3600 seconds. The
    // last row expects nil for a property that gets no value from the reply.
    Case const cases[] = {
        {"ownerID", 7},
        {"name", "Ann"},
        {"visits", 42.5},
        {"balance", base::Decimal::fromString("42.5")},
        {"since", base::Date {March4th2011 + 36000}},
        {"homepage", "https://example.com/ann"},
        {"nicknames", base::Array::create({"Annie"})},
        {"note", base::Value()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(ann.value(c.property), c.expected) << ann.value(c.property).description();
        // The kind is compared as well as the value, so a double 42.5 where a decimal 42.5 is
        // declared fails even if the two compare equal.
        EXPECT_EQ(ann.value(c.property).kind(), c.expected.kind());
    }
    auto address = ann.related("address");
    // A to-one relationship is also held as a list, here of exactly one object. The pointer is
    // tested first because related() can come back empty, and the next line dereferences it.
    ASSERT_TRUE(address && address->size() == 1);
    EXPECT_EQ(static_cast<Address&>(*address->front()).value("city"), "Leeds");
    auto pets = ann.related("pets");
    ASSERT_TRUE(pets && pets->size() == 2);
    EXPECT_EQ(static_cast<Pet&>(*(*pets)[0]).value("name"), "Rex");
    EXPECT_EQ(static_cast<Pet&>(*(*pets)[1]).value("species"), "cat");
}

TEST_F(RLObjectLoaderTest, MapsToTheGivenClassAtTheKeyPathWithTheQuery) {
    LoopbackServer server;
    server.route("GET", "/owners", json(restFixture("owners.json")));
    auto manager = ownerManager(server);
    manager->mapper().setLocalTimeZone(foundation::TimeZone::utc());
    ObjectLog log;
    auto query = base::Dictionary::create();
    query->setObject("town", "Leeds");
    // Only builds the loader, so that its class and key path can still be set. Both must be in
    // place before send(), because the reply is mapped with whatever the loader holds.
    auto loader = manager->objectLoaderWithResourcePath(
        RLResourcePathWithQueryParams("/owners", *query), &log);
    loader->setObjectClass(&Owner::describedClass());
    loader->setKeyPath("data.owners");
    loader->send();
    ASSERT_TRUE(runUntil([&] { return !log.events.empty() && log.events.back() == "objects 2"; }));
    // This owner's date carries no time of day, so it is midnight exactly, without the 36000
    // seconds seen in the single-owner fixture.
    EXPECT_EQ(owner(log.objects[0]).value("since"), base::Date {March4th2011});
    // The boolean rows show that a numeric property keeps true and false as such.
    EXPECT_EQ(owner(log.objects[0]).value("visits"), true);
    EXPECT_EQ(owner(log.objects[1]).value("visits"), false);
    EXPECT_EQ(owner(log.objects[1]).value("name"), "Bea");
    EXPECT_EQ(server.requests().at(0).query, "town=Leeds");

    // The loading calls with a class send at once, with the query in the path.
    ObjectLog second;
    // Unlike the first load, this one has no key path, so mapping starts at the top of the payload
    // and yields one owner instead of two.
    manager->loadObjectsAtResourcePath("/owners", *query, Owner::describedClass(), &second);
    ASSERT_TRUE(
        runUntil([&] { return !second.events.empty() && second.events.back() == "objects 1"; }));
    // The payload's one dictionary has no registered element, so the whole of it is
    // mapped into the class.
    EXPECT_EQ(owner(second.objects[0]).value("name"), base::Value());
    EXPECT_EQ(server.requests().at(1).target, "/owners?town=Leeds");
}

// The mapper returns nothing at all for a payload without a registered element. The loader turns
// that into an empty list and still counts the load as a success, ending in "received" and not in
// "failed".
TEST_F(RLObjectLoaderTest, APayloadThatMapsToNothingIsDeliveredAsAnEmptyList) {
    LoopbackServer server;
    server.route("GET", "/nobody", json(R"({"nobody":{"name":"Ann"}})"));
    auto manager = ownerManager(server);
    ObjectLog log;
    record(log);
    manager->loadObjectsAtResourcePath("/nobody", &log);
    ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.events, (Events {"load 200", "objects 0", "received"}));
}

// Each row gives a reply that the loader must not hand to the mapper, because of its status, its
// MIME type or a mismatch with the manager's format. The log shows "load" with the status, then
// the specific calls, then the failure notification, and never an "objects" or "error" event.
TEST_F(RLObjectLoaderTest, RepliesThatAreNotMappedEndWithTheirOwnCallsAndTheFailureNotification) {
    struct Case {
        char const* name;
        HttpResponse reply;
        std::int32_t format;
        Events events;
        // Null where the row makes no claim about the log.
        char const* logLine;
    };
    // Format 1 is JSON and 0 is XML, so the same JSON reply that maps under 1 is unexpected under
    // 0. A 503 differs from a 404 in one extra call: "unavailable" comes before "unexpected".
    Case const cases[] = {
        {"a JSON reply as HTML", HttpResponse::text(restFixture("owner.json"), 200, "text/html"), 1,
            {"load 200", "unexpected", "failed"},
            "Encountered unexpected response code: 200 (MIME Type: text/html)"},
        {"a redirection status", json("{}", 300), 1, {"load 300", "unexpected", "failed"},
            "Encountered unexpected response code: 300 (MIME Type: application/json)"},
        {"a format with no payload type", json(restFixture("owner.json")), 2,
            {"load 200", "unexpected", "failed"},
            "Encountered unexpected response code: 200 (MIME Type: application/json)"},
        {"an XML manager and a JSON reply", json(restFixture("owner.json")), 0,
            {"load 200", "unexpected", "failed"},
            "Encountered unexpected response code: 200 (MIME Type: application/json)"},
        {"a 503 page", HttpResponse::text(restFixture("unavailable.html"), 503, "text/html"), 1,
            {"load 503", "unavailable", "unexpected", "failed"}, nullptr},
        {"a 404 page", HttpResponse::text("missing", 404, "text/html"), 1,
            {"load 404", "unexpected", "failed"}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.route("GET", "/owners/7", c.reply);
        auto manager = ownerManager(server);
        manager->setFormat(c.format);
        ObjectLog log;
        record(log);
        // Must exist before the load starts, since the message is written while the reply is
        // handled.
        test::LogCapture lines;
        auto loader = manager->loadObjectsAtResourcePath("/owners/7", &log);
        ASSERT_TRUE(runUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.events, c.events);
        if (c.logLine) {
            EXPECT_TRUE(lines.contains(c.logLine));
        }
        EXPECT_FALSE(loader->isLoaded());
        EXPECT_FALSE(loader->isLoading());
        EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
        // Ends this round's observers while the log they write to still exists; it goes out of
        // scope with the loop body. The shared manager and client are cleared as well, because the
        // first manager made stays shared until replaced, and this one points at a server that is
        // about to close.
        tokens.clear();
        RLObjectManager::setSharedManager(nullptr);
        RLClient::setSharedClient(nullptr);
    }
}

// A 422 with a JSON body is an error reply, so its messages become the description of one error:
// "a" and "b" joined with the mapper's default ", " give "a, b". With format 0 the error body
// cannot be parsed, and the text of that parsing failure becomes the description instead. Both
// rows end in the same events.
TEST_F(RLObjectLoaderTest, AJSONErrorReplyGivesTheJoinedMessagesAsAnError) {
    struct Case {
        char const* name;
        std::int32_t format;
        char const* description;
    };
    Case const cases[] = {
        {"JSON manager", 1, "a, b"},
        // A mapper with no parser for its format still reports the error reply.
        {"XML manager", 0,
            "Unable to find an appropriate parser.: The object mapper attempted "
            "to process a payload via the 'RLXMLParser' parser, but it was not "
            "found."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.route("POST", "/owners", json(restFixture("errors.json"), 422));
        auto manager = ownerManager(server);
        manager->setFormat(c.format);
        ObjectLog log;
        record(log);
        manager->loadObjectsAtResourcePathAsPost("/owners", Owner::describedClass(), &log);
        ASSERT_TRUE(runUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.events, (Events {"load 422", "error 1", "failed"}));
        EXPECT_EQ(log.error.domain, RLErrorDomain);
        EXPECT_EQ(log.error.localizedDescription, c.description);
        EXPECT_EQ(server.requests().at(0).method, "POST");
        EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
        tokens.clear();
        RLObjectManager::setSharedManager(nullptr);
        RLClient::setSharedClient(nullptr);
    }
}

// The mapper raises on the worker thread, where nobody above could catch it. Each row checks that
// the loader turns the exception into an error for the delegate, logs it, and still leaves the
// queue. Without that last step, five such replies would use up every loading slot.
TEST_F(RLObjectLoaderTest, AMappingFailureOnTheWorkerReachesTheDelegateAsAnErrorAndFreesTheSlot) {
    struct Case {
        char const* name;
        std::string body;
        std::string keyPath;
        bool withTarget;
        // Start of the expected description, which is the exception's name and reason joined by ":
        // ".
        char const* failure;
    };
    // The rows fail at different depths: converting one property, finding text where the key path
    // leads, finding no class for an element, and getting a list when a single target object has
    // to be updated.
    Case const cases[] = {
        {"a number for a string property", restFixture("bad-name.json"), "", false,
            "NoElementValueConversionMethod: Don't know how to convert 42 (NSNumber) to NSString"},
        {"text at the key path", R"({"a":"text"})", "a", false,
            "Unable to map from requested string: The object was deserialized into a NSString."},
        {"an unregistered element", R"([{"stranger":{}}])", "", false,
            "NSInternalInconsistencyException: Unable to perform object mapping without a "
            "destination class"},
        {"a list for a target", "[1]", "", true,
            "Unable to map from requested string: The object was serialized into a NSArray."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.route("GET", "/owners/7", json(c.body));
        auto manager = ownerManager(server);
        ObjectLog log;
        record(log);
        test::LogCapture lines;
        auto loader = manager->objectLoaderWithResourcePath("/owners/7", &log);
        // Rows without a key path pass an empty string, which leaves the mapping at the top of the
        // payload.
        loader->setKeyPath(c.keyPath);
        if (c.withTarget)
            loader->setTargetObject(Owner::create());
        loader->send();
        ASSERT_TRUE(runUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.events, (Events {"load 200", "error 1", "failed"}));
        EXPECT_FALSE(log.offMainThread);
        EXPECT_EQ(log.error.domain, RLErrorDomain);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means "begins with" and anything else gives npos.
        EXPECT_EQ(log.error.localizedDescription.rfind(c.failure, 0), 0u)
            << log.error.localizedDescription;
        EXPECT_TRUE(lines.contains("[RestLink] RLObjectLoader: Failed to map the reply of"));
        EXPECT_FALSE(loader->isLoaded());
        EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
        EXPECT_EQ(RLRequestQueue::sharedQueue().loadingCount(), 0u);
        tokens.clear();
        RLObjectManager::setSharedManager(nullptr);
        RLClient::setSharedClient(nullptr);
    }
}

// No reply arrives, so there is no "load" event. The request failure comes first, then the
// loader's own error call, then the notification.
TEST_F(RLObjectLoaderTest, AFailedConnectionTellsTheRequestThenTheLoaderDelegate) {
    LoopbackServer server;
    server.route("GET", "/drop", HttpResponse::dropped());
    auto manager = ownerManager(server);
    ObjectLog log;
    record(log);
    auto loader = manager->loadObjectsAtResourcePath("/drop", &log);
    ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    // Asserted because the next three lines index the events.
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0], "request fail");
    // Only the prefix is fixed; the rest of the event is left open. The domain below stays
    // URLErrorDomain, so a connection error is passed on as it is, unlike a failed mapping or
    // save.
    EXPECT_EQ(log.events[1].rfind("error ", 0), 0u);
    EXPECT_EQ(log.events[2], "failed");
    EXPECT_EQ(log.error.domain, foundation::URLError::URLErrorDomain);
    EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
}

// Mixes every kind of ending in one queue. If any of them kept its slot, the later loaders would
// wait for ever and the count would not reach 0.
TEST_F(RLObjectLoaderTest, LoadersOfEveryEndFreeTheirPlacesForTheNextOnes) {
    LoopbackServer server;
    server.route("GET", "/ok", json(restFixture("owner.json")));
    server.route("GET", "/html", HttpResponse::text("<p>hi</p>", 200, "text/html"));
    server.route("GET", "/invalid", json(restFixture("errors.json"), 422));
    server.route(
        "GET", "/busy", HttpResponse::text(restFixture("unavailable.html"), 503, "text/html"));
    server.route("GET", "/bad", json(restFixture("bad-name.json")));
    auto manager = ownerManager(server);
    // "/ok" appears three times and is the only path that yields an object, hence the 3 expected
    // at the end. The failing paths sit among the first five, so the waiting loaders depend on
    // slots released by failures too.
    char const* const paths[] = {"/ok", "/html", "/invalid", "/busy", "/bad", "/ok", "/bad", "/ok"};
    std::vector<std::unique_ptr<ObjectLog>> logs;
    for (auto const* path : paths) {
        // Each log is allocated on its own because the loaders keep its address as their delegate.
        // Stored directly in the vector, the logs would move when it grows.
        logs.push_back(std::make_unique<ObjectLog>());
        record(*logs.back());
        manager->loadObjectsAtResourcePath(path, logs.back().get());
    }
    // Eight loaders with at most five at a time: the last three start only when
    // earlier ones give up their places.
    EXPECT_EQ(RLRequestQueue::sharedQueue().concurrentRequestsLimit(), 5u);
    // An empty queue alone is not enough: each log must also have heard something, so that a
    // loader dropped without a word is noticed.
    ASSERT_TRUE(runUntil([&] {
        return RLRequestQueue::sharedQueue().count() == 0
            && std::all_of(
                logs.begin(), logs.end(), [](auto const& log) { return !log->events.empty(); });
    }));
    EXPECT_EQ(RLRequestQueue::sharedQueue().loadingCount(), 0u);
    // Eight requests for eight loaders: none was skipped and none was sent twice.
    EXPECT_EQ(server.requestCount(), 8u);
    // Lets the detached workers finish before the logs and the server they may still depend on are
    // destroyed.
    ASSERT_TRUE(foundation::Thread::waitForDetachedThreads(10));
    std::size_t delivered = 0;
    for (auto const& log : logs) {
        for (auto const& event : log->events)
            delivered += event == "objects 1" ? 1 : 0;
    }
    EXPECT_EQ(delivered, 3u);
}

// Sends one booking by all four methods and has every reply mapped back into that same instance.
// The write counts then show which properties the mapper really touched.
TEST_F(RLObjectLoaderTest, ALoaderForAnObjectUpdatesItAsTheTargetWritingOnlyChangedValues) {
    LoopbackServer server;
    // The "*" route answers whatever the method, so the four steps share one reply.
    server.route(
        "*", "/bookings/5", json(R"({"booking":{"id":5,"name":"Spa day","time":"10:00"}})"));
    auto router = RLDynamicRouter::create();
    router->routeClass(Booking::describedClass(), "/bookings/(bookingID)");
    auto manager = RLObjectManager::objectManagerWithBaseURL(
        server.baseURL(), RLObjectMapper::create(), router);
    manager->registerClass(Booking::describedClass(), "booking");
    auto booking = Booking::create();
    // Filling the values directly is not counted as a write. That is why writes("name") can still
    // be 0 at the end, although the name is set here.
    booking->values["bookingID"] = 5;
    booking->values["name"] = "Spa day";

    struct Step {
        char const* method;
        // A pointer to member function, so that the four sending calls, which share one signature,
        // can run through the same checks.
        base::Ref<RLObjectLoader> (RLObjectManager::*send)(RLObject&, RLRequestDelegate*);
    };
    Step const steps[]
        = {{"PUT", &RLObjectManager::putObject}, {"GET", &RLObjectManager::getObject},
            {"POST", &RLObjectManager::postObject}, {"DELETE", &RLObjectManager::deleteObject}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].method);
        ObjectLog log;
        auto loader = ((*manager).*steps[i].send)(*booking, &log);
        // The loader aims at the caller's own object, and the delegate gets that very instance
        // back below, not a copy.
        EXPECT_EQ(loader->targetObject().get(), booking.get());
        EXPECT_EQ(loader->objectClass(), &Booking::describedClass());
        ASSERT_TRUE(
            runUntil([&] { return !log.events.empty() && log.events.back() == "objects 1"; }));
        EXPECT_EQ(log.objects[0].get(), booking.get());
        // The server keeps its requests over all the steps, so step i finds its own at index i.
        auto request = server.requests().at(i);
        EXPECT_EQ(request.method, steps[i].method);
        EXPECT_EQ(request.path, "/bookings/5");
        // The router's parameters travel as the body of every method but GET.
        EXPECT_EQ(request.body.find("name=Spa%20day") != std::string::npos
                || request.body.find("name=Spa+day") != std::string::npos,
            std::string(steps[i].method) != "GET")
            << request.body;
        // The object is told exactly once for each send.
        EXPECT_EQ(booking->toldBeforeSending.size(), i + 1);
    }
    // The recorded numbers are the method codes in the order of the steps: PUT 2, GET 0, POST 1,
    // DELETE 3.
    EXPECT_EQ(booking->toldBeforeSending, (std::vector<std::int32_t> {2, 0, 1, 3}));
    // The name came back unchanged each time and was never written; the time was
    // written once.
    EXPECT_EQ(booking->writes("name"), 0);
    // The first reply, to the PUT, brings "10:00" to a booking without a time. The three later
    // replies carry the same value and change nothing.
    EXPECT_EQ(booking->writes("time"), 1);
    EXPECT_EQ(booking->value("time"), "10:00");
}

// Holds the reply back until the manager is gone, then lets it through. The mapping must therefore
// work from what the loader itself keeps alive.
TEST_F(RLObjectLoaderTest, ALoaderOutlivingItsManagerStillMapsItsReply) {
    LoopbackServer server;
    auto gate = std::make_shared<test::Gate>();
    // Made only for its status and headers; the body is replaced by one piece that waits at the
    // gate.
    auto reply = json("");
    reply.pieces.clear();
    reply.pieces.push_back({R"({"booking":{"name":"Late"}})", 0, gate});
    server.route("GET", "/late", reply);
    ObjectLog log;
    // Declared outside the block so that it survives the manager made inside.
    base::Ref<RLObjectLoader> loader;
    {
        auto manager = ownerManager(server);
        loader = manager->loadObjectsAtResourcePath("/late", &log);
        // Makes sure the request is under way before the manager is dropped; otherwise the test
        // might cover a loader that had not started yet.
        ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1; }));
        // The shared slot is a second reference beside the local one, and both have to go for the
        // manager to be destroyed at the closing brace.
        RLObjectManager::setSharedManager(nullptr);
    }
    // Both come back empty instead of dangling, so code that runs late in a load has to check them
    // before use.
    EXPECT_FALSE(loader->objectManager());
    EXPECT_FALSE(loader->client());
    gate->open();
    ASSERT_TRUE(runUntil([&] { return !log.events.empty() && log.events.back() == "objects 1"; }));
    EXPECT_EQ(static_cast<Booking&>(*log.objects[0]).value("name"), "Late");
}

// The two rows use the same reply, which has no name, and a fresh owner called "Ann". Ignoring
// keeps "Ann" with no write; setting nil clears it with one write.
TEST_F(RLObjectLoaderTest, AnElementAbsentFromTheReplyIsLeftAloneOrClearedByThePolicy) {
    using Policy = RLObjectMapper::MissingElementMappingPolicy;
    struct Case {
        Policy policy;
        base::Value name;
        int nameWrites;
    };
    Case const cases[] = {
        {Policy::IgnoreMissingElement, "Ann", 0},
        {Policy::SetNilForMissingElement, base::Value(), 1},
    };
    LoopbackServer server;
    server.route("GET", "/owners/7", json(restFixture("owner-without-name.json")));
    auto manager = ownerManager(server);
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.policy));
        // The manager is shared by both rows, so the policy has to be set anew in each round
        // before the loader is sent.
        manager->mapper().setMissingElementMappingPolicy(c.policy);
        auto ann = Owner::create();
        ann->values["name"] = "Ann";
        ObjectLog log;
        auto loader = manager->objectLoaderWithResourcePath("/owners/7", &log);
        loader->setTargetObject(ann);
        loader->send();
        ASSERT_TRUE(
            runUntil([&] { return !log.events.empty() && log.events.back() == "objects 1"; }));
        EXPECT_EQ(log.objects[0].get(), ann.get());
        EXPECT_EQ(ann->value("name"), c.name);
        EXPECT_EQ(ann->writes("name"), c.nameWrites);
        // The element that is present is mapped under either policy.
        EXPECT_EQ(ann->value("visits"), 3);
    }
}

// The second match is no failure: the load still delivers one object, and the log names the
// element and class that won.
TEST_F(RLObjectLoaderTest, AReplyWithTwoRegisteredElementsMapsTheFirstRegisteredWithAWarning) {
    LoopbackServer server;
    server.route("GET", "/both", json(restFixture("owner-and-booking.json")));
    auto manager = ownerManager(server);
    ObjectLog log;
    test::LogCapture lines;
    manager->loadObjectsAtResourcePath("/both", &log);
    ASSERT_TRUE(runUntil([&] { return !log.events.empty() && log.events.back() == "objects 1"; }));
    // "owner" was registered before "booking", though the reply lists it second.
    EXPECT_EQ(log.objects[0]->objectClass().name, "Owner");
    EXPECT_EQ(owner(log.objects[0]).value("name"), "Ann");
    EXPECT_TRUE(lines.contains("WARNING: Multiple mapping targets match in dictionary, using the "
                               "first match: 'owner' => [Owner class]."));
}

TEST_F(RLObjectLoaderTest, AStoringLoaderReportsAFailedSaveAsAnErrorOfTheToolkit) {
    LoopbackServer server;
    server.route("GET", "/owners/7", json(restFixture("owner.json")));
    auto manager = ownerManager(server);
    // A registered loader class is used only while the manager has a store, so without this line
    // the ordinary loader would be made and the cast below would fail.
    manager->setObjectStore(test::scratchObjectStore());
    RLObjectLoader::registerLoaderClass("RLManagedObjectLoader",
        [](std::string const& path, RLObjectManager& objectManager, RLRequestDelegate* delegate) {
            auto loader = base::make<RefusingStoreLoader>(
                objectManager.client()->URLForResourcePath(path), objectManager, delegate);
            // This loader is really sent, so the creator function has to let the client prepare
            // it. The creator in the manager tests can leave this out because its loaders are only
            // inspected.
            objectManager.client()->setupRequest(*loader);
            return base::Ref<RLObjectLoader>(loader);
        });
    ObjectLog log;
    record(log);
    test::LogCapture lines;
    auto loader = manager->loadObjectsAtResourcePath("/owners/7", &log);
    // The registry is shared by all tests. The entry is removed as soon as the loader exists and
    // before the first assertion, so a failure here cannot leave it behind for later tests.
    RLObjectLoader::registerLoaderClass("RLManagedObjectLoader", nullptr);
    auto* storing = dynamic_cast<RefusingStoreLoader*>(loader.get());
    ASSERT_TRUE(storing);
    ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.events, (Events {"load 200", "error 1", "failed"}));
    EXPECT_FALSE(storing->mappedOnMainThread);
    // One object was mapped, so the error that follows comes from the save and not from the
    // mapping.
    EXPECT_EQ(storing->mapped, 1u);
    EXPECT_EQ(log.error.domain, RLErrorDomain);
    EXPECT_EQ(log.error.localizedDescription, "The store refused the objects.");
    EXPECT_TRUE(lines.contains("[RestLink] RLObjectLoader: Error saving managed object context: "
                               "error=The store refused the objects. userInfo="));
    EXPECT_EQ(RLRequestQueue::sharedQueue().count(), 0u);
}
