// Uploads against a loopback collector the tests start: what a reply does to the
// saved sessions, the network lock, the saved-list bound, a session ended during a
// slow start upload, and the hand-off of the reply to the ad parsers.
#include "AgentFixture.hpp"
#include "KestrelAdParser.hpp"

#include <support/LogCapture.hpp>
#include <support/LoopbackServer.hpp>

#include <foundation/AtomicFile.hpp>

#include <filesystem>
#include <memory>

using analytics::KestrelAnalytics;
using analytics::KestrelSession;
using test::HttpRequest;
using test::HttpResponse;
using test::LoopbackServer;

namespace {

// Points the agent at a server on this machine and gives the tests ways to make saved records, set
// a current session and decode what arrived. The server is a member, so it is already listening
// when the constructor asks for its port.
class KestrelUploadTest : public test::AgentTest {
protected:
    KestrelUploadTest() {
        KestrelSession::setSessionKey("KEY");
        KestrelSession::setDeviceIdentifier("abc");
        KestrelAnalytics::setReportHost("127.0.0.1:" + std::to_string(server.port()));
    }

    // Records of n ended sessions, a second apart.
    std::vector<base::Bytes> records(int n) {
        std::vector<base::Bytes> made;
        for (int i = 0; i < n; ++i) {
            auto session = KestrelSession::initWithAPIKey("KEY", "1.0");
            session->recordEvent("session " + std::to_string(i), nullptr);
            // Makes each session one second long and lets the next one start a second later, so no
            // two records are equal.
            clock->advance(1);
            session->setEndTime(base::Date {foundation::Clock::current().wallTime()});
            session->saveToDisk();
            made.push_back(*session->data());
        }
        // saveToDisk leaves the last session in the file for the current one. It is removed so
        // that the returned records are all that remains of these sessions.
        std::filesystem::remove(KestrelSession::currentSessionFilePath());
        return made;
    }

    // Call this after records(), so that the session starts later than the saved ones.
    void makeCurrent() {
        current = KestrelSession::initWithAPIKey("KEY", "1.0");
        KestrelSession::setCurrentSession(current);
    }

    // The body arrives as text and is copied into bytes first; the zero bytes in it are ordinary
    // content.
    static test::ReportReader::Report decodeBody(HttpRequest const& request) {
        test::ReportReader reader(base::Bytes(request.body.begin(), request.body.end()));
        return reader.report();
    }

    LoopbackServer server;
    // Stays empty until makeCurrent() is called. Tests that use startSession ask KestrelSession
    // for the session instead.
    base::Ref<KestrelSession> current;
};

struct StatusCase {
    char const* name;
    int status;
    // The server breaks the connection without replying, in which case status is not used.
    bool drop;
    // Whether the upload counts as delivered. The saved list, the sent flag, the network flag and
    // the log lines all have to agree with it.
    bool success;
};

class KestrelUploadStatusTest : public KestrelUploadTest,
                                public ::testing::WithParamInterface<StatusCase> { };

TEST_P(KestrelUploadStatusTest, TheStartUploadClearsTheSavedSessionsOnlyOnSuccess) {
    auto const& c = GetParam();
    auto saved3 = records(3);
    KestrelSession::setSavedSessions(saved3);
    makeCurrent();
    // The route must be in place before the upload, which runs within the call below and has
    // finished when that call returns.
    server.route(
        "POST", "/aas.do", c.drop ? HttpResponse::dropped() : HttpResponse::text("", c.status));
    // The two messages checked at the end depend on the debug log being on.
    KestrelAnalytics::setDebugLogEnabled(true);
    test::LogCapture captured;

    KestrelSession::sendSessionsToServerForAdLoop();

    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/aas.do");
    EXPECT_EQ(request.headers.get("Content-Type"), "application/octet-stream");
    auto report = decodeBody(request);
    ASSERT_EQ(report.sessions.size(), 3u) << "the current session is not sent at start";
    // The records go out in the order of the saved list, oldest first.
    EXPECT_EQ(report.sessions[2].events[0].name, "session 2");
    EXPECT_EQ(report.deviceId, "IPHONEabc");

    // A failed upload must leave the list whole, or the three sessions would be lost for good.
    EXPECT_EQ(saved().size(), c.success ? 0u : 3u);
    EXPECT_EQ(KestrelSession::sentSession(), c.success);
    EXPECT_EQ(current->internetAvailable(), c.success);
    EXPECT_EQ(captured.contains("KestrelAnalytics: Sent 3 session(s)."), c.success);
    EXPECT_EQ(captured.contains("KestrelAnalytics: Could not connect to server."), !c.success);
}

// Statuses from 200 to 399 count as success. 199 and 400 are their nearest neighbours outside, and
// a dropped connection is treated like a refused report.
INSTANTIATE_TEST_SUITE_P(Statuses, KestrelUploadStatusTest,
    ::testing::Values(StatusCase {"Status199", 199, false, false},
        StatusCase {"Status200", 200, false, true}, StatusCase {"Status399", 399, false, true},
        StatusCase {"Status400", 400, false, false}, StatusCase {"Dropped", 0, true, false}),
    [](auto const& testCase) { return std::string(testCase.param.name); });

TEST_F(KestrelUploadTest, APauseUploadSendsTheCurrentSessionTooAndKeepsTheSavedOnes) {
    KestrelSession::setSavedSessions(records(3));
    makeCurrent();
    server.route("POST", "/aas.do", HttpResponse::text("", 200));
    KestrelSession::sendSessionsToServerForSessionPause();
    ASSERT_EQ(server.requestCount(), 1u);
    // Three saved sessions and the current one.
    EXPECT_EQ(decodeBody(server.requests()[0]).sessions.size(), 4u);
    // The saved ones are sent but not cleared, even though the reply was 200. Clearing is left to
    // the start upload, which will send them again.
    EXPECT_EQ(saved().size(), 3u);
    EXPECT_FALSE(KestrelSession::sentSession());
    EXPECT_TRUE(current->internetAvailable()) << "a short upload does not judge the network";
}

TEST_F(KestrelUploadTest, AnUploadWhileTheLockIsHeldIsSkipped) {
    makeCurrent();
    KestrelAnalytics::setDebugLogEnabled(true);
    test::LogCapture captured;
    {
        // This thread holds the lock itself, so an upload that waited for it without a limit would
        // never return. Skipping is what lets the app close while another upload is still running.
        std::lock_guard held(KestrelSession::getNetworkLock());
        KestrelSession::sendSessionsToServerForEndOfSession();
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(captured.contains("Could not acquire network lock. Skipping"));
}

TEST_F(KestrelUploadTest, WithoutAReportHostNothingIsSent) {
    // Takes back the host set by the constructor. The key is then given anew.
    KestrelAnalytics::reset();
    KestrelSession::setSessionKey("KEY");
    KestrelSession::setSavedSessions(records(1));
    makeCurrent();
    EXPECT_EQ(KestrelAnalytics::serverURL(), "");
    KestrelSession::sendSessionsToServerForAdLoop();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(saved().size(), 1u);
    // Having no address to send to is judged like a failed upload: the list stays and the network
    // counts as unavailable.
    EXPECT_FALSE(current->internetAvailable());
}

TEST_F(KestrelUploadTest, SecureTransportSwitchesTheSchemeOfTheConfiguredHost) {
    auto host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(KestrelAnalytics::serverURL(), "http://" + host + "/aas.do");
    // A full URL takes the place of the one built from the host.
    KestrelAnalytics::setServerURL("http://elsewhere/aas.do");
    EXPECT_EQ(KestrelAnalytics::serverURL(), "http://elsewhere/aas.do");
    // Turning on secure transport builds the URL from the configured host again, so the URL set
    // just before no longer applies.
    KestrelAnalytics::setSecureTransportEnabled(true);
    EXPECT_EQ(KestrelAnalytics::serverURL(), "https://" + host + "/aas.do");
}

TEST_F(KestrelUploadTest, TheFiftyFirstSavedSessionTrimsTheOldest) {
    auto made = records(51);
    // Fills the list exactly to its limit of 50; the next addition has to push one out.
    KestrelSession::setSavedSessions(std::vector<base::Bytes>(made.begin(), made.begin() + 50));
    auto last = KestrelSession::initWithAPIKey("KEY", "1.0");
    KestrelSession::addToSavedSessions(*last);
    auto list = saved();
    ASSERT_EQ(list.size(), 50u);
    // made[0], the oldest, has gone, and the new record stands at the end.
    EXPECT_EQ(list.front(), made[1]);
    EXPECT_EQ(list.back(), *last->data());
    // The list is cut down when the next session is added. It goes from 50 straight to 2, so one
    // addition can drop many old records.
    KestrelAnalytics::setMaxSessionsSaved(2);
    KestrelSession::addToSavedSessions(*last);
    EXPECT_EQ(saved().size(), 2u);
}

TEST_F(KestrelUploadTest, ASessionEndedDuringASlowStartUploadSurvivesIt) {
    auto older = records(1);
    KestrelSession::setSavedSessions(older);
    // Shared between the test and the handler, which keeps its own reference, so the gate lives as
    // long as either still needs it.
    auto gate = std::make_shared<test::Gate>();
    server.route("POST", "/aas.do", [gate](HttpRequest const&) {
        HttpResponse response;
        // This piece of the reply waits for the gate, so the upload stays unfinished for as long
        // as the test wants.
        response.pieces.push_back({"ok", 0, gate});
        return response;
    });
    KestrelAnalytics::startSession("KEY");
    // The upload runs beside the test. Once its request has arrived the report is fixed, so
    // whatever is recorded from here on cannot be in it.
    ASSERT_TRUE(server.waitForRequests(1, 30));
    auto ended = KestrelSession::currentSession();
    ended->recordEvent("Download DLC", nullptr);

    // The end upload finds the lock held and is skipped; the session is saved.
    KestrelAnalytics::endSession();
    EXPECT_EQ(server.requestCount(), 1u);
    // The older session, whose upload is not yet confirmed, and the one just ended.
    EXPECT_EQ(saved().size(), 2u);

    // Lets the reply through; settle() then waits until the upload has dealt with it. Without the
    // wait the saved list could be read too early.
    gate->open();
    settle();
    auto list = saved();
    // The list grew while the upload was running, so clearing it whole on success would have lost
    // the new session.
    ASSERT_EQ(list.size(), 1u) << "only what the report carried leaves the list";
    EXPECT_EQ(test::decodeRecord(list[0]).events[0].name, "Download DLC");

    // The next start sends it.
    server.route("POST", "/aas.do", HttpResponse::text("", 200));
    KestrelAnalytics::startSession("KEY");
    settle();
    // Two requests in all: the slow start upload and this one. The skipped end upload was not made
    // up for separately.
    ASSERT_EQ(server.requestCount(), 2u);
    auto report = decodeBody(server.requests()[1]);
    ASSERT_EQ(report.sessions.size(), 1u);
    EXPECT_EQ(report.sessions[0].events[0].name, "Download DLC");
    EXPECT_TRUE(saved().empty());
}

TEST_F(KestrelUploadTest, WithReportsOnCloseOffTheEndSendsNothingButSaves) {
    server.route("POST", "/aas.do", HttpResponse::text("", 200));
    KestrelAnalytics::setSessionReportsOnCloseEnabled(false);
    KestrelAnalytics::startSession("KEY");
    settle();
    // The start upload has settled by now, so a higher count after endSession() could come only
    // from the end.
    auto sent = server.requestCount();
    KestrelAnalytics::endSession();
    EXPECT_EQ(server.requestCount(), sent);
    EXPECT_EQ(saved().size(), 1u);
}

TEST_F(KestrelUploadTest, TheEndUploadCarriesTheEndedSession) {
    server.route("POST", "/aas.do", HttpResponse::text("", 200));
    KestrelAnalytics::startSession("KEY");
    // The start upload has to be over first. If it still held the network lock, the end upload
    // would be skipped and the count below would stay at 1.
    settle();
    KestrelAnalytics::logEvent("PonyDay_Finish");
    clock->advance(2);
    KestrelAnalytics::endSession();
    ASSERT_EQ(server.requestCount(), 2u);
    // Request 0 belongs to the start, request 1 to the end.
    auto report = decodeBody(server.requests()[1]);
    ASSERT_EQ(report.sessions.size(), 1u);
    EXPECT_EQ(report.sessions[0].length, 2000);
    EXPECT_EQ(report.sessions[0].events[0].name, "PonyDay_Finish");
    EXPECT_EQ(saved().size(), 1u) << "kept until a start upload succeeds";
}

TEST_F(KestrelUploadTest, AnOlderUndottedFileKeepsBeingUsed) {
    auto dotted = KestrelSession::sessionsFilePath();
    EXPECT_NE(dotted.find("/.kestrelStored"), std::string::npos);
    // An empty file is enough, since the choice of path depends on the file being there and not on
    // what it holds.
    ASSERT_TRUE(
        foundation::AtomicFile::write(KestrelSession::oldSessionsFilePath(), base::Bytes {}));
    EXPECT_EQ(KestrelSession::sessionsFilePath(), KestrelSession::oldSessionsFilePath());
    KestrelSession::setSavedSessions(records(2));
    EXPECT_EQ(saved().size(), 2u);
    // The list was written and read under the old name alone. With two files, sessions could be
    // split between them.
    EXPECT_FALSE(std::filesystem::exists(dotted));
}

TEST_F(KestrelUploadTest, TheStartUploadHandsTheReplyToTheParsersWhenAdsAreOn) {
    test::KestrelAdParser adSpot;
    // Registered by address, so the parser must live until the upload has handed over its reply.
    KestrelSession::setAdSpotAdParser(&adSpot);
    KestrelAnalytics::setAdSpotEnabled(true);
    makeCurrent();
    // A block starts with a two-byte tag, high byte first, here 0x0201 for adSpot. Ten bytes of
    // filler make it 12 bytes long.
    std::string reply = "\x02\x01" + std::string(10, 'x');
    server.route("POST", "/aas.do", HttpResponse::text(reply, 200));
    KestrelSession::sendSessionsToServerForAdLoop();
    ASSERT_EQ(adSpot.calls.size(), 1u);
    // The parser receives the block with its tag, hence 12 and not 10.
    EXPECT_EQ(adSpot.calls[0].bufferLength, 12u);
    EXPECT_EQ(adSpot.delegateCalls, std::vector<std::string>({"dataAvailable"}));
}

// ---- the hand-off

struct HandOffCase {
    char const* name;
    std::vector<std::uint8_t> reply;
    bool adLoop;
    bool video;
    bool adSpot;
    // When false, a kind can be enabled although no parser is there to take its blocks.
    bool registerParsers;
    // How many bytes the test parsers claim for each block. The hand-off moves on by what a parser
    // reports, not by a length in the reply.
    std::size_t consume;
    // The expected number of calls for each parser; a kind that is switched off or comes after a
    // stop expects 0.
    std::size_t adLoopCalls;
    std::size_t videoCalls;
    std::size_t adSpotCalls;
};

class KestrelHandOffTest : public test::AgentTest,
                           public ::testing::WithParamInterface<HandOffCase> { };

// Writes each tag high byte first and fills its block with 0xAA to the given size: 0x0201 with
// size 12 becomes 02 01 and ten filler bytes. The size must be at least 2, because the subtraction
// is unsigned and would wrap around.
std::vector<std::uint8_t> blocks(std::initializer_list<std::uint16_t> tags, std::size_t each) {
    std::vector<std::uint8_t> bytes;
    for (auto tag : tags) {
        bytes.push_back(std::uint8_t(tag >> 8));
        bytes.push_back(std::uint8_t(tag));
        bytes.insert(bytes.end(), each - 2, 0xAA);
    }
    return bytes;
}

TEST_P(KestrelHandOffTest, TheHandOffStopsWhereItMust) {
    auto const& c = GetParam();
    test::KestrelAdParser adLoop;
    test::KestrelAdParser video;
    test::KestrelAdParser adSpot;
    // All three parsers claim the same size, so a case describes the reply with one number.
    adLoop.consume = video.consume = adSpot.consume = c.consume;
    if (c.registerParsers) {
        KestrelSession::setAdLoopAdParser(&adLoop);
        KestrelSession::setVideoAdParser(&video);
        KestrelSession::setAdSpotAdParser(&adSpot);
    }
    KestrelAnalytics::setAdLoopEnabled(c.adLoop);
    KestrelAnalytics::setVideoAdsEnabled(c.video);
    KestrelAnalytics::setAdSpotEnabled(c.adSpot);
    // The parsers are given pointers into this buffer, so it has to outlive the calls and must not
    // be changed in between.
    base::Bytes reply(c.reply.begin(), c.reply.end());
    KestrelSession::handOffToParsers(reply);
    EXPECT_EQ(adLoop.calls.size(), c.adLoopCalls);
    EXPECT_EQ(video.calls.size(), c.videoCalls);
    EXPECT_EQ(adSpot.calls.size(), c.adSpotCalls);
    // Each block passed on must lie wholly within the reply, from its first byte to the end of the
    // stated length.
    for (auto const& call : adSpot.calls) {
        EXPECT_GE(call.data, reply.data());
        EXPECT_LE(call.data + call.bufferLength, reply.data() + reply.size());
    }
}

// A second block is reached only if the first was consumed: AdLoopThenAdSpot moves on 12 bytes and
// finds 0x0201 there. A parser that consumes nothing is called once, since another round would
// meet the same tag for ever. An unknown tag stops everything, as its length is not known.
// ShortBlockParsesNothing still calls the parser, with 8 bytes. With adLoop and video both on, one
// 12-byte block gives each a call, so video starts at the beginning and not after what adLoop
// consumed.
INSTANTIATE_TEST_SUITE_P(Replies, KestrelHandOffTest,
    ::testing::Values(HandOffCase {"OneByteHasNoTag", {0x02}, true, true, true, true, 12, 0, 0, 0},
        HandOffCase {
            "UnknownTagStops", blocks({0x0333, 0x0201}, 12), true, true, true, true, 12, 0, 0, 0},
        HandOffCase {"AdSpotBlocksOneAfterTheOther", blocks({0x0201, 0x0201}, 12), false, false,
            true, true, 12, 0, 0, 2},
        HandOffCase {"AdLoopBlockDisabledConsumesNothing", blocks({0x0102}, 12), false, false, true,
            true, 12, 0, 0, 0},
        HandOffCase {"ParserConsumingNothingStops", blocks({0x0201, 0x0201}, 12), false, false,
            true, true, 0, 0, 0, 1},
        HandOffCase {
            "MissingParserStops", blocks({0x0201}, 12), false, false, true, false, 12, 0, 0, 0},
        HandOffCase {
            "ShortBlockParsesNothing", blocks({0x0201}, 8), false, false, true, true, 12, 0, 0, 1},
        HandOffCase {
            "AdLoopThenAdSpot", blocks({0x0102, 0x0201}, 12), true, false, true, true, 12, 1, 0, 1},
        HandOffCase {"AdLoopAndVideoReadFromTheStart", blocks({0x0102}, 12), true, true, false,
            true, 12, 1, 1, 0}),
    [](auto const& testCase) { return std::string(testCase.param.name); });

TEST_F(KestrelUploadTest, AParserAnsweringOutsideTheReplyStopsTheHandOff) {
    test::KestrelAdParser adSpot;
    // The second block is there to be missed: a hand-off that carried on would call the parser
    // twice.
    base::Bytes reply = blocks({0x0201, 0x0201}, 12);
    static std::uint8_t elsewhere[4];
    // A valid address, but not one within the reply. Following it would mean reading memory that
    // does not belong to the reply.
    adSpot.answer = elsewhere;
    KestrelSession::setAdSpotAdParser(&adSpot);
    KestrelAnalytics::setAdSpotEnabled(true);
    KestrelSession::handOffToParsers(reply);
    EXPECT_EQ(adSpot.calls.size(), 1u);
}

// ---- ad-state callbacks

TEST_F(KestrelUploadTest, AFailedCallbackIsRetriedUntilItsFifthFailure) {
    server.route("GET", "/state", HttpResponse::text("", 500));
    KestrelAnalytics::setDebugLogEnabled(true);
    test::LogCapture captured;
    // Starting at three failed attempts puts the callback two failures away from being given up.
    auto entry = base::Dictionary::create({{"url", server.url("/state")}, {"attempts", 3}});
    KestrelSession::sendAdStateCompleted(base::Value(entry), false);
    auto list = KestrelSession::savedAdStateCallbacks();
    ASSERT_EQ(list->size(), 1u);
    // The fourth failure is counted and the entry goes to the saved list for another try.
    EXPECT_EQ(list->at(0).dictionary()->objectForKey("attempts").intValue(), 4);

    // Sends the saved entry again. The server still answers 500, so the count reaches five and the
    // entry is discarded, not saved.
    KestrelSession::sendSavedAdStateCallbacks();
    EXPECT_TRUE(KestrelSession::savedAdStateCallbacks()->empty());
    EXPECT_TRUE(captured.contains("Exceeded number of attempts for callback["));
    EXPECT_TRUE(captured.contains("Discarded Items count[1]"));
}

TEST_F(KestrelUploadTest, SavedCallbacksGoFiveAtATimeAndSucceededOnesLeave) {
    server.route("GET", "/state", HttpResponse::text("", 200));
    for (int i = 0; i < 7; ++i) {
        // The number in the query tells the callbacks apart; all of them reach the same route.
        KestrelSession::addToSavedAdStateCallbacks(base::Value(base::Dictionary::create(
            {{"url", server.url("/state") + "?n=" + std::to_string(i)}, {"attempts", 0}})));
    }
    KestrelSession::sendSavedAdStateCallbacks();
    // One call sends five of the seven. The two others were not tried and wait for the next call.
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(KestrelSession::savedAdStateCallbacks()->size(), 2u);
    // Forgets the list held in memory, so the two entries found below must have been read from the
    // archive.
    KestrelSession::resetClassState();
    KestrelSession::setSessionKey("KEY");
    EXPECT_EQ(KestrelSession::savedAdStateCallbacks()->size(), 2u) << "the list was archived";
}

TEST_F(KestrelUploadTest, AtMostAHundredCallbacksAreKept) {
    for (int i = 0; i < 105; ++i) {
        KestrelSession::addToSavedAdStateCallbacks(
            base::Value(base::Dictionary::create({{"url", std::to_string(i)}, {"attempts", 0}})));
    }
    auto list = KestrelSession::savedAdStateCallbacks();
    ASSERT_EQ(list->size(), 100u);
    // 105 were added, so the five oldest, 0 to 4, made room and the list now begins with 5.
    EXPECT_EQ(list->at(0).dictionary()->objectForKey("url").stringValue(), "5");
}

}
