// The server clock against a loopback game server: a Base64 date, an error page, a
// dropped connection and overlapping fetches, each ending on the main thread.

#include "shell/ShellFixture.hpp"

#include <foundation/DateFormatter.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>
#include <game/progression/Base64.hpp>
#include <game/progression/NetworkTime.hpp>
#include <game/shell/ServerConfig.hpp>
#include <support/LoopbackServer.hpp>

#include <cstdlib>
#include <thread>

using game::NetworkTime;

namespace {

class NetworkTimeTest : public test::ShellFixture {
protected:
    // Points the game at the loopback server before any fetch starts, then notes for each
    // announcement who sent it and on which thread it arrived. The server is a member, so it
    // already has its port when this body runs.
    NetworkTimeTest() {
        setenv(game::ServerConfig::gameServerHostVariable,
            ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        observation = foundation::NotificationCenter::defaultCenter().observe(
            NetworkTime::GetServerTimeDidFinishNotification,
            [this](foundation::Notification const& notification) {
                posts.push_back({notification.object() == &NetworkTime::sharedManager(),
                    std::this_thread::get_id() == mainThread});
            });
    }
    ~NetworkTimeTest() override {
        // Every fetch is let end, so no thread outlives the test.
        foundation::RunLoop::main().runUntil(
            [] { return NetworkTime::sharedManager().fetchesInFlight() == 0; }, 10);
        unsetenv(game::ServerConfig::gameServerHostVariable);
        foundation::RunLoop::main().reset();
    }

    // Runs the main loop until no fetch is in flight, and gives false after 10 seconds. The loop
    // has to run, because the fetches end on the main thread and a plain wait would block them.
    bool waitForEnds() {
        return foundation::RunLoop::main().runUntil(
            [] { return NetworkTime::sharedManager().fetchesInFlight() == 0; }, 10);
    }
    // Reads the text with the same pattern as the replies. The result is used without a check, so
    // the text must fit the pattern.
    static base::Date local(std::string_view text) {
        return *foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(text);
    }

    struct Post {
        bool fromTheSharedInstance;
        bool onTheMainThread;
    };

    test::LoopbackServer server;
    // Taken while the fixture is built, on the thread that runs the test and its main loop, and
    // compared with the thread of each announcement.
    std::thread::id mainThread = std::this_thread::get_id();
    foundation::ObservationToken observation;
    std::vector<Post> posts;
};

}

TEST_F(NetworkTimeTest, ABase64DateIsKeptInTheDevicesTimeZoneAndAnnouncedOnTheMainThread) {
    server.route("GET", "/time.php",
        test::HttpResponse::text(game::encodeBase64("2012-03-04 05:06:07"), 200, "text/html"));
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForEnds());
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].fromTheSharedInstance);
    EXPECT_TRUE(posts[0].onTheMainThread);
    ASSERT_TRUE(NetworkTime::cachedDate());
    EXPECT_EQ(*NetworkTime::cachedDate(), local("2012-03-04 05:06:07"));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/time.php");
}

// A good reply comes first so that there is a date to clear. Any reply, even an error page, counts
// as an answer: it is announced and replaces the date, here with none.
TEST_F(NetworkTimeTest, AnErrorPageClearsTheDateAndIsStillAnnounced) {
    server.route("GET", "/time.php",
        test::HttpResponse::text(game::encodeBase64("2012-03-04 05:06:07"), 200));
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForEnds());
    ASSERT_TRUE(NetworkTime::cachedDate());

    server.route("GET", "/time.php", test::HttpResponse::text("<html>Not here</html>", 500));
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForEnds());
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_FALSE(NetworkTime::cachedDate());
}

// A dropped connection is not an answer, unlike an error page. The date of the first fetch stays,
// and the single announcement is still that of the first fetch.
TEST_F(NetworkTimeTest, NoReplyChangesNothingAndAnnouncesNothing) {
    server.route("GET", "/time.php",
        test::HttpResponse::text(game::encodeBase64("2012-03-04 05:06:07"), 200));
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForEnds());

    server.route("GET", "/time.php", test::HttpResponse::dropped());
    NetworkTime::getServerTime();
    ASSERT_TRUE(waitForEnds());
    EXPECT_EQ(posts.size(), 1u);
    ASSERT_TRUE(NetworkTime::cachedDate());
    EXPECT_EQ(*NetworkTime::cachedDate(), local("2012-03-04 05:06:07"));
}

TEST_F(NetworkTimeTest, WithoutAGameServerNothingIsSent) {
    unsetenv(game::ServerConfig::gameServerHostVariable);
    NetworkTime::getServerTime();
    // Checked straight after the call: without a host no fetch is even started. The short run of
    // the loop then gives a stray request or announcement time to show.
    EXPECT_EQ(NetworkTime::sharedManager().fetchesInFlight(), 0);
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(posts.empty());
}

TEST_F(NetworkTimeTest, OverlappingFetchesEachEndOnTheMainThread) {
    // The first reply is held back until the second fetch has been answered.
    auto gate = std::make_shared<test::Gate>();
    // Atomic because the handler need not run on the thread of the test, and two requests can
    // overlap.
    std::atomic<int> served {0};
    server.route("GET", "/time.php", [&](test::HttpRequest const&) {
        if (served++ == 0) {
            test::HttpResponse held;
            held.pieces.push_back({game::encodeBase64("2012-03-04 05:06:07"), 0, gate});
            return held;
        }
        return test::HttpResponse::text(game::encodeBase64("2013-01-02 03:04:05"));
    });
    NetworkTime::getServerTime();
    // The first request must have reached the server before the second fetch starts. Otherwise the
    // second could arrive first and become the one that is held back.
    ASSERT_TRUE(server.waitForRequests(1, 10));
    NetworkTime::getServerTime();
    // Waits for one announcement and not for waitForEnds(), which could not succeed while the gate
    // keeps the first fetch in flight.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return posts.size() == 1; }, 10));
    EXPECT_EQ(*NetworkTime::cachedDate(), local("2013-01-02 03:04:05"));
    gate->open();
    ASSERT_TRUE(waitForEnds());
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].onTheMainThread && posts[1].onTheMainThread);
    // The later reply is the one kept.
    EXPECT_EQ(*NetworkTime::cachedDate(), local("2012-03-04 05:06:07"));
}

TEST_F(NetworkTimeTest, AFetchRunsOnADetachedThreadThatEndsWithItsReply) {
    auto gate = std::make_shared<test::Gate>();
    server.route("GET", "/time.php", [&](test::HttpRequest const&) {
        test::HttpResponse held;
        held.pieces.push_back({game::encodeBase64("2012-03-04 05:06:07"), 0, gate});
        return held;
    });
    // The count is compared with its value before the fetch, so threads that were already running
    // do not disturb the check.
    std::size_t const before = foundation::Thread::detachedThreadCount();
    NetworkTime::getServerTime();
    ASSERT_TRUE(server.waitForRequests(1, 10));
    // The fetch waits for its reply on a thread the process counts and can wait for.
    EXPECT_EQ(foundation::Thread::detachedThreadCount(), before + 1);
    // With the gate shut the thread cannot end, so this short wait must run out and give false.
    // The same call succeeds once the gate is open.
    EXPECT_FALSE(foundation::Thread::waitForDetachedThreads(0.05));
    gate->open();
    ASSERT_TRUE(waitForEnds());
    EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(10));
    EXPECT_EQ(posts.size(), 1u);
}

// The reader is strict: the whole body must be valid Base64 and the decoded text must fit the
// whole date pattern. A full date has 19 characters and becomes 28 in Base64, so without its two
// padding signs it has 26, which is no multiple of 4.
TEST(NetworkTimeReply, ReadsOnlyBase64OfTheWholePattern) {
    struct Case {
        char const* body;
        char const* date; // null: no date
    };
    Case const cases[] = {
        {"MjAxMi0wMy0wNCAwNTowNjowNw==", "2012-03-04 05:06:07"},
        {"MjAxMi0wMy0wNCAwNTowNjowNw", nullptr}, // padding left out: the length is wrong
        {"MjAxMi0wMy0wNCAwNTowNjowNw==\n", nullptr}, {"", nullptr},
        {"MjAxMi0wMy0wNA==", nullptr}, // a date without the time
        {"MjAxMi0xMy0wNCAwNTowNjowNw==", nullptr}, // month 13
    };
    for (auto const& c : cases) {
        auto date = NetworkTime::dateFromReply(c.body);
        // A case without a date ends here, since the comparison below needs a date on both sides.
        if (!c.date) {
            EXPECT_FALSE(date) << c.body;
            continue;
        }
        ASSERT_TRUE(date) << c.body;
        EXPECT_EQ(*date, *foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(c.date))
            << c.body;
    }
}
