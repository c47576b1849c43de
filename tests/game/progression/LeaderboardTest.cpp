/*
 * Reports scores through the shared Leaderboard and checks both the requests made and the scores
 * the service keeps. The leaderboard remembers the last score sent for each board and sends only a
 * higher one; updateLeaderboard() feeds it from the totals in GameGlobals. Requests show up as
 * soon as they are made, but answers arrive in run(), so the place of run() in a test decides
 * whether it sees the state before or after the answer.
 */
#include "ProgressionFixture.hpp"

#include <game/progression/GameCenter.hpp>
#include <game/progression/Leaderboard.hpp>
#include <game/shell/GameGlobals.hpp>
#include <ui/Device.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace test {
namespace {

using game::Leaderboard;

class LeaderboardTest : public ProgressionFixture {
protected:
    // The first call in a test is not a plain read: creating the manager can itself start a
    // sign-in, which is why most tests call signIn() before it.
    static Leaderboard& board() { return Leaderboard::sharedManager(); }
    // Writes the totals without sending anything; they go out at the next update or sign-in.
    static void setTotals(int day, float satisfaction, int money) {
        auto& globals = game::GameGlobals::shared();
        globals.day = day;
        globals.satisfaction = satisfaction;
        globals.overallMoneyEarned = money;
    }
};

TEST_F(LeaderboardTest, OnlyAScoreAboveTheLastOneSentIsSent) {
    signIn();
    // 12 is sent, the second 12 and the 11 are not above it, 13 is sent, and 0 and -4 fall below
    // that.
    for (std::int64_t score : {12, 12, 11, 13, 0, -4})
        board().tryReportScore(score, "lb_challengecount");
    EXPECT_EQ(requestsStartingWith("score"),
        (std::vector<std::string> {"score lb_challengecount 12", "score lb_challengecount 13"}));
    // A board with nothing sent yet counts from 0, so neither 0 nor a negative score is ever a
    // first report.
    board().tryReportScore(0, "lb_shopdays");
    board().tryReportScore(-1, "lb_shopdays");
    EXPECT_EQ(requestsStartingWith("score lb_shopdays").size(), 0u);
    board().tryReportScore(std::numeric_limits<std::int64_t>::max(), "lb_overallmoney");
    run();
    EXPECT_EQ(service().bestScore("lb_challengecount"), 13);
    EXPECT_EQ(service().bestScore("lb_overallmoney"), std::numeric_limits<std::int64_t>::max());
}

TEST_F(LeaderboardTest, SatisfactionCountsTenfoldWithTheFractionDropped) {
    struct Case {
        float satisfaction;
        // The product is cut towards zero: 87.46 gives 874.6 and then 874, and -1.25 gives -12.5
        // and then -12. Values beyond the integer range stop at its limits, and NaN becomes 0.
        std::int64_t score;
    } const cases[] = {
        {87.46f, 874},
        {0, 0},
        {0.09f, 0},
        {999.99f, 9999},
        {-1.25f, -12},
        {NAN, 0},
        {1e30f, std::numeric_limits<std::int64_t>::max()},
        {-1e30f, std::numeric_limits<std::int64_t>::min()},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Leaderboard::satisfactionScore(c.satisfaction), c.score) << c.satisfaction;
}

TEST_F(LeaderboardTest, AnUpdateSendsTheDaySatisfactionAndMoneyInOrder) {
    signIn();
    setTotals(12, 87.46f, 5000);
    Leaderboard::updateLeaderboard();
    // Repeats the update with unchanged totals, which must add no request.
    Leaderboard::updateLeaderboard();
    EXPECT_EQ(requestsStartingWith("score"),
        (std::vector<std::string> {
            "score lb_shopdays 12", "score lb_happiness 874", "score lb_overallmoney 5000"}));
    setTotals(13, 87.46f, 5000);
    Leaderboard::updateLeaderboard();
    // Only the day has risen, so one request joins the first three.
    EXPECT_EQ(requestsStartingWith("score").size(), 4u);
    run();
    EXPECT_EQ(service().bestScore("lb_shopdays"), 13);
    EXPECT_EQ(service().bestScore("lb_happiness"), 874);
}

TEST_F(LeaderboardTest, OfflineSignedOutOrWithoutTheServiceAnUpdateSendsNothing) {
    setTotals(12, 50, 100);
    struct Case {
        char const* name;
        bool online;
        bool signedIn;
        char const* version;
    } const cases[] = {
        {"offline", false, true, "4.3"},
        {"signed out", true, false, "4.3"},
        {"old system", true, true, "4.0"},
    };
    for (auto const& c : cases) {
        releaseAll();
        setOnline(c.online);
        ui::Device::currentDevice().setSystemVersion(c.version);
        if (c.signedIn)
            signIn();
        // Set after signIn() so that it does not spoil the cases that need a player. It keeps the
        // signed-out case signed out when the update tries to sign in by itself.
        service().script().refuseAuthentications = 1;
        Leaderboard::updateLeaderboard();
        run();
        EXPECT_TRUE(requestsStartingWith("score").empty()) << c.name;
    }
}

TEST_F(LeaderboardTest, OnFirstUseItSignsInAndThenSendsTheTotals) {
    setTotals(3, 10, 700);
    board();
    EXPECT_EQ(requestsStartingWith("authenticate").size(), 1u);
    // The totals wait for the sign-in to be answered, which happens in the run() below.
    EXPECT_TRUE(requestsStartingWith("score").empty());
    run();
    EXPECT_EQ(requestsStartingWith("score").size(), 3u);
    EXPECT_EQ(service().bestScore("lb_overallmoney"), 700);
}

TEST_F(LeaderboardTest, AFailedReportIsSentAgainAtTheNextUpdate) {
    signIn();
    setTotals(5, 1, 10);
    // Fails just one report, the day's, as that is the first one an update sends.
    service().script().failScoreReports = 1;
    Leaderboard::updateLeaderboard();
    // The score is remembered when it is sent, before the answer is known; the failure then puts
    // it back to 0 so that 5 counts as new again.
    EXPECT_EQ(board().cachedScoreFor("lb_shopdays"), 5);
    run();
    EXPECT_EQ(board().cachedScoreFor("lb_shopdays"), 0);
    EXPECT_EQ(board().cachedScoreFor("lb_happiness"), 10);
    EXPECT_FALSE(service().bestScore("lb_shopdays"));
    Leaderboard::updateLeaderboard();
    run();
    EXPECT_EQ(requestsStartingWith("score lb_shopdays"),
        (std::vector<std::string> {"score lb_shopdays 5", "score lb_shopdays 5"}));
    EXPECT_EQ(requestsStartingWith("score lb_happiness").size(), 1u);
    EXPECT_EQ(service().bestScore("lb_shopdays"), 5);
}

TEST_F(LeaderboardTest, AFailureDoesNotForgetAHigherScoreSentSince) {
    signIn();
    service().script().failScoreReports = 1;
    board().tryReportScore(5, "lb_shopdays");
    // Both reports are under way before either is answered. The failure of 5 finds 6 remembered
    // and must leave it, or 6 would be sent a second time.
    board().tryReportScore(6, "lb_shopdays");
    run();
    EXPECT_EQ(board().cachedScoreFor("lb_shopdays"), 6);
    EXPECT_EQ(service().bestScore("lb_shopdays"), 6);
}

TEST_F(LeaderboardTest, ALogoutAndANewLoginSendTheSameScoresAgain) {
    signIn();
    setTotals(4, 2, 30);
    board();
    run();
    EXPECT_EQ(requestsStartingWith("score").size(), 3u);
    service().logout();
    run();
    // Logging out forgets the scores sent, so the same totals pass the check again after the next
    // login.
    EXPECT_EQ(board().cachedScoreFor("lb_shopdays"), 0);
    game::GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    EXPECT_EQ(requestsStartingWith("score").size(), 6u);
    service().changePlayer("G:7");
    run();
    Leaderboard::updateLeaderboard();
    run();
    // Three totals for each of three sign-ins. Whether the change of player or the update sends
    // the last three, they go out just once.
    EXPECT_EQ(requestsStartingWith("score").size(), 9u);
    EXPECT_EQ(service().playerID(), "G:7");
    EXPECT_EQ(service().bestScore("lb_overallmoney"), 30);
}

}
}
