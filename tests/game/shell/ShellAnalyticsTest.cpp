// The game's own services hand its events to the analytics agent: a run logs
// events through the shell's and the salon's seams, ends with the application,
// and the next launch uploads them to the collector the test starts.
#include <analytics/AgentFixture.hpp>

#include <base/Exception.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/shell/GameSettingManager.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/ShellServices.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LoopbackServer.hpp>

#include <cstdlib>

namespace {

class ShellAnalyticsTest : public test::AgentTest {
protected:
    ShellAnalyticsTest() {
        // As a member, the server is built before this body runs, so its port is already known.
        // setenv copies the text, so the temporary string may end with the statement.
        setenv(game::ServerConfig::analyticsHostVariable,
            ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        server.route("POST", "/aas.do", test::HttpResponse::text("", 200));
    }
    // This runs before the server member is destroyed, so the variable never names a collector
    // that is gone.
    ~ShellAnalyticsTest() override { unsetenv(game::ServerConfig::analyticsHostVariable); }

    test::LoopbackServer server;
};

TEST_F(ShellAnalyticsTest, EventsOfOneRunAreUploadedByTheNextLaunch) {
    auto& shell = game::ShellServices::shared();
    shell.startSession(game::GameSettingManager::getKestrelID());
    settle();
    ASSERT_EQ(server.requestCount(), 1u) << "the start upload";

    // Logged after the start upload has gone out, so these two events and the error can reach the
    // collector only with a later upload.
    shell.logEvent("Download DLC", base::Dictionary::create({{"Item", "pony pack"}}));
    game::SalonServices::shared().logEvent("PonyDay_Finish", nullptr);
    shell.logError("Uncaught", "broken");
    // The end upload goes to a collector that answers with an error, so the
    // session waits for the next launch.
    server.route("POST", "/aas.do", test::HttpResponse::text("", 500));
    ui::Application::sharedApplication().terminate();
    settle();
    ASSERT_EQ(saved().size(), 1u);

    // Resetting the agent stands in for a new process: what the next start uploads has to come
    // from the saved session. The route must accept again before that start, and clearing the
    // requests makes the count below cover the second launch alone.
    analytics::KestrelAnalytics::reset();
    server.route("POST", "/aas.do", test::HttpResponse::text("", 200));
    server.clearRequests();
    shell.startSession(game::GameSettingManager::getKestrelID());
    settle();
    ASSERT_EQ(server.requestCount(), 1u);
    auto body = server.requests()[0].body;
    test::ReportReader reader(base::Bytes(body.begin(), body.end()));
    auto report = reader.report();
    EXPECT_EQ(report.apiKey, game::GameSettingManager::getKestrelID());
    EXPECT_EQ(report.deviceId, "IPHONE" + game::Utilities::getUDID());
    ASSERT_EQ(report.sessions.size(), 1u);
    auto const& session = report.sessions[0];
    ASSERT_EQ(session.events.size(), 2u);
    EXPECT_EQ(session.events[0].name, "Download DLC");
    // Only the first event was logged with parameters; the second passed a null dictionary, so
    // just its name is checked.
    EXPECT_EQ(session.events[0].parameters,
        (std::vector<std::pair<std::string, std::string>> {{"Item", "pony pack"}}));
    EXPECT_EQ(session.events[1].name, "PonyDay_Finish");
    ASSERT_EQ(session.errors.size(), 1u);
    // Fields 1 and 2 of an error are the two arguments of logError, in that order.
    EXPECT_EQ(session.errors[0][1], "Uncaught");
    EXPECT_EQ(session.errors[0][2], "broken");
    // Once the collector has answered 200, the session is no longer kept for another upload.
    EXPECT_TRUE(saved().empty());
}

// The report of an exception that nothing caught carries the exception's text beside the
// stack, as the next launch uploads it.
TEST_F(ShellAnalyticsTest, AnUncaughtExceptionsReportCarriesItsText) {
    struct Case {
        std::exception_ptr exception;
        std::string text;
    };
    // One case for each way the text is formed: a standard exception gets the fixed prefix
    // "std::exception", a base::Exception gives its own name, and a thrown value of another type,
    // here the int 42, has neither name nor reason.
    std::vector<Case> const cases {
        {std::make_exception_ptr(std::runtime_error("the salon's clock ran backwards")),
            "std::exception: the salon's clock ran backwards"},
        {std::make_exception_ptr(base::Exception("NSRangeException", "index 7 beyond bounds")),
            "NSRangeException: index 7 beyond bounds"},
        {std::make_exception_ptr(42), "unknown: (no reason)"},
    };
    auto& shell = game::ShellServices::shared();
    shell.startSession(game::GameSettingManager::getKestrelID());
    settle();
    // The handler returns to its caller, so a single session collects all three errors, in the
    // order of the cases.
    for (auto const& c : cases)
        game::QuillabyAppDelegate::handleUncaughtException(c.exception);
    server.route("POST", "/aas.do", test::HttpResponse::text("", 500));
    ui::Application::sharedApplication().terminate();
    settle();

    analytics::KestrelAnalytics::reset();
    server.route("POST", "/aas.do", test::HttpResponse::text("", 200));
    server.clearRequests();
    shell.startSession(game::GameSettingManager::getKestrelID());
    settle();
    ASSERT_EQ(server.requestCount(), 1u);
    auto body = server.requests()[0].body;
    test::ReportReader reader(base::Bytes(body.begin(), body.end()));
    auto report = reader.report();
    ASSERT_EQ(report.sessions.size(), 1u);
    auto const& errors = report.sessions[0].errors;
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(errors.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(errors[i][1], "Uncaught");
        // Here field 2 holds the call stack, recognised by its line breaks, and the exception's
        // text moves to field 3. An error logged through logError has its message in field 2.
        EXPECT_NE(errors[i][2].find('\n'), std::string::npos) << "the call stack: " << errors[i][2];
        EXPECT_EQ(errors[i][3], cases[i].text);
    }
}

TEST_F(ShellAnalyticsTest, WithoutAConfiguredHostTheGameSendsNothing) {
    // The fixture's constructor has set the variable, so it must go before the session starts.
    unsetenv(game::ServerConfig::analyticsHostVariable);
    game::ShellServices::shared().startSession(game::GameSettingManager::getKestrelID());
    game::ShellServices::shared().logEvent("Hire Staff", nullptr);
    analytics::KestrelAnalytics::endSession();
    settle();
    EXPECT_EQ(server.requestCount(), 0u);
    // Having no host stops the sending, not the recording: the ended session is still saved.
    EXPECT_EQ(saved().size(), 1u);
}

}
