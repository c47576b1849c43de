#include <services/GKAchievement.hpp>
#include <services/GKLocalPlayer.hpp>
#include <services/GKScore.hpp>
#include <services/GameKit.hpp>

#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace services {
namespace {

// A fresh sandbox, run loop and notification centre and no service yet, under a
// manual clock.
class GameKitTest : public ::testing::Test {
protected:
    GameKitTest() {
        foundation::Sandbox::setRoot(sandbox.path().string());
        foundation::RunLoop::main().reset();
        changes = foundation::NotificationCenter::defaultCenter().observe(
            GKPlayerAuthenticationDidChangeNotificationName, [this](auto const&) {
                // Asks the service for its state at the moment of the notification, so the journal
                // shows what a listener would find then.
                journal.push_back(GameKit::shared().isAuthenticated() ? "in" : "out");
            });
    }
    ~GameKitTest() override {
        // Completions made by note() hold this fixture, so the loop is reset before the journal
        // they write to is destroyed.
        foundation::RunLoop::main().reset();
        foundation::Sandbox::setRoot({});
    }

    static GameKit& service() { return GameKit::shared(); }
    static void run(double seconds = 0) {
        auto& loop = foundation::RunLoop::main();
        if (seconds > 0)
            loop.runFor(seconds);
        // An answer may queue more work, so passes repeat until one finds nothing to run. The
        // limit of 100 keeps work that requeues itself from hanging the test.
        for (int pass = 0; pass < 100 && loop.runPending(); ++pass) { }
    }
    // A completion that writes "ok" or the error's code into the journal.
    GameKit::Completion note(std::string what) {
        // The label is copied because the completion runs after note() has returned. A null error
        // means success: "auth ok" against "auth 2" for an error with code 2.
        return [this, what](GKError const* error) {
            journal.push_back(what + (error ? " " + std::to_string(int(error->code)) : " ok"));
        };
    }
    // Leaves "in" and then "auth ok" in the journal when it succeeds, but only "auth" with a code
    // when it is refused.
    void signIn() {
        GKLocalPlayer::localPlayer().authenticateWithCompletionHandler(note("auth"));
        run();
    }

    test::TempDir sandbox;
    foundation::ScopedManualClock clock;
    foundation::ObservationToken changes;
    std::vector<std::string> journal;
};

TEST_F(GameKitTest, EveryAnswerComesLaterOnTheMainRunLoop) {
    GKLocalPlayer::localPlayer().authenticateWithCompletionHandler(note("auth"));
    EXPECT_FALSE(GKLocalPlayer::localPlayer().isAuthenticated());
    EXPECT_TRUE(journal.empty());
    run();
    EXPECT_TRUE(GKLocalPlayer::localPlayer().isAuthenticated());
    EXPECT_EQ(GKLocalPlayer::localPlayer().playerID(), "G:1000000001");
    auto achievement = GKAchievement::initWithIdentifier("ach_a");
    achievement->setPercentComplete(40);
    achievement->reportAchievementWithCompletionHandler(note("achievement"));
    auto score = GKScore::initWithCategory("lb_a");
    // A negative first score has to be kept as the best, which a best that started from 0 would
    // not allow.
    score->setValue(-7);
    score->reportScoreWithCompletionHandler(note("score"));
    // Both reports have been made by now, yet the journal and the stored percentage are unchanged
    // until the loop runs.
    EXPECT_EQ(journal, (std::vector<std::string> {"in", "auth ok"}));
    EXPECT_EQ(service().achievementPercent("ach_a"), 0);
    run();
    EXPECT_EQ(journal, (std::vector<std::string> {"in", "auth ok", "achievement ok", "score ok"}));
    EXPECT_EQ(service().achievementPercent("ach_a"), 40);
    EXPECT_EQ(service().bestScore("lb_a"), -7);
}

TEST_F(GameKitTest, AScriptedDelayHoldsTheAnswerThatLong) {
    service().script().delay = 1.5;
    GKLocalPlayer::localPlayer().authenticateWithCompletionHandler(note("auth"));
    run(1.4);
    EXPECT_TRUE(journal.empty());
    // 1.4 seconds fell short of the delay of 1.5; another 0.2 makes 1.6 and passes it.
    run(0.2);
    EXPECT_EQ(journal, (std::vector<std::string> {"in", "auth ok"}));
}

TEST_F(GameKitTest, ScriptedFailuresAndRefusalsEachCountDown) {
    // Covers one attempt: the first sign-in uses it up and the second goes through.
    service().script().refuseAuthentications = 1;
    signIn();
    EXPECT_FALSE(service().isAuthenticated());
    auto achievement = GKAchievement::initWithIdentifier("ach_a");
    achievement->setPercentComplete(10);
    achievement->reportAchievementWithCompletionHandler(note("signed out"));
    run();
    signIn();
    service().script().failAchievementReports = 1;
    service().script().failScoreReports = 1;
    // Two reports against one scripted failure: the first gets the error and uses up the count,
    // the second succeeds. The same object can be reported again.
    achievement->reportAchievementWithCompletionHandler(note("achievement"));
    achievement->reportAchievementWithCompletionHandler(note("achievement"));
    auto score = GKScore::initWithCategory("lb_a");
    score->setValue(3);
    score->reportScoreWithCompletionHandler(note("score"));
    score->reportScoreWithCompletionHandler(note("score"));
    run();
    // Code 2 is the refused sign-in, 6 a report made while signed out and 3 a scripted failure.
    // The refused sign-in leaves no "in" or "out", as the state did not change.
    EXPECT_EQ(journal,
        (std::vector<std::string> {"auth 2", "signed out 6", "in", "auth ok", "achievement 3",
            "achievement ok", "score 3", "score ok"}));
    EXPECT_EQ(GameKit::classExists("GKLocalPlayer"), true);
    EXPECT_EQ(GameKit::classExists("GKNothing"), false);
    // With the service absent, even a class name that was found a moment ago is no longer found.
    service().script().present = false;
    EXPECT_EQ(GameKit::classExists("GKLocalPlayer"), false);
}

TEST_F(GameKitTest, ProgressAndScoresKeepTheBestAndLoadAndResetByPlayer) {
    signIn();
    auto report = [](char const* id, double percent) {
        auto achievement = GKAchievement::initWithIdentifier(id);
        achievement->setPercentComplete(percent);
        achievement->reportAchievementWithCompletionHandler({});
    };
    report("ach_a", 60);
    // A lower report does not take progress back, so ach_a stays at 60. The 250 below is capped at
    // 100, which also makes ach_b load as completed.
    report("ach_a", 30);
    report("ach_b", 250);
    // The best value stands in the middle, so keeping the first or the last one would fail the
    // check for 9.
    for (std::int64_t value : {5, 9, 2}) {
        auto score = GKScore::initWithCategory("lb_a");
        score->setValue(value);
        score->reportScoreWithCompletionHandler({});
    }
    EXPECT_EQ(GKAchievement::initWithIdentifier(""), nullptr);
    run();
    EXPECT_EQ(service().achievementPercent("ach_a"), 60);
    EXPECT_EQ(service().achievementPercent("ach_b"), 100);
    EXPECT_EQ(service().bestScore("lb_a"), 9);
    std::vector<std::string> loaded;
    GKAchievement::loadAchievementsWithCompletionHandler(
        [&loaded](auto const& list, GKError const* error) {
            // A failed assertion here leaves only the lambda; the test itself goes on, and the
            // comparison of the loaded names then fails too.
            ASSERT_EQ(error, nullptr);
            ASSERT_TRUE(list);
            for (auto const& achievement : *list)
                loaded.push_back(
                    achievement->identifier() + (achievement->isCompleted() ? " done" : ""));
        });
    run();
    EXPECT_EQ(loaded, (std::vector<std::string> {"ach_a", "ach_b done"}));

    // Another player starts with nothing; the first one's progress stays theirs.
    service().changePlayer("G:2");
    // A change of player also takes effect through the loop, and each one adds an "in" to the
    // journal with no "out" before it.
    run();
    EXPECT_EQ(service().achievementPercent("ach_a"), 0);
    // Made as G:2, so the 60 percent of the first player must still be there after switching back.
    GKAchievement::resetAchievementsWithCompletionHandler(note("reset"));
    run();
    service().changePlayer("G:1000000001");
    run();
    EXPECT_EQ(service().achievementPercent("ach_a"), 60);
    GKAchievement::resetAchievementsWithCompletionHandler(note("reset"));
    run();
    EXPECT_EQ(service().achievementPercent("ach_a"), 0);
    // Resetting achievements leaves the same player's scores alone.
    EXPECT_EQ(service().bestScore("lb_a"), 9);
    EXPECT_EQ(
        journal, (std::vector<std::string> {"in", "auth ok", "in", "reset ok", "in", "reset ok"}));
}

TEST_F(GameKitTest, ALogoutIsPostedAndReportsFailUntilTheNextSignIn) {
    signIn();
    service().logout();
    // The logout is only queued at this point, so the player still counts as signed in until the
    // loop runs.
    EXPECT_TRUE(service().isAuthenticated());
    run();
    EXPECT_FALSE(service().isAuthenticated());
    auto score = GKScore::initWithCategory("lb_a");
    score->setValue(4);
    score->reportScoreWithCompletionHandler(note("score"));
    run();
    signIn();
    EXPECT_EQ(
        journal, (std::vector<std::string> {"in", "auth ok", "out", "score 6", "in", "auth ok"}));
    EXPECT_EQ(service().playerID(), "G:1000000001");
}

TEST_F(GameKitTest, TheFileKeepsWhatItWasToldForTheNextRun) {
    signIn();
    auto achievement = GKAchievement::initWithIdentifier("ach_a");
    achievement->setPercentComplete(75);
    achievement->reportAchievementWithCompletionHandler({});
    auto score = GKScore::initWithCategory("lb_a");
    // Too large for 32 bits, so narrowing it on the way to the file or back would show.
    score->setValue(1234567890123);
    score->reportScoreWithCompletionHandler({});
    run();
    ASSERT_TRUE(std::filesystem::exists(GameKit::storePath()));
    // Needs the run() above, since the reports are carried out on the loop. The player and the
    // progress come back from the file, but the authentication does not.
    GameKit::reset();
    EXPECT_FALSE(service().isAuthenticated()) << "each run signs in again";
    EXPECT_EQ(service().playerID(), "G:1000000001");
    EXPECT_EQ(service().achievementPercent("ach_a"), 75);
    EXPECT_EQ(service().bestScore("lb_a"), 1234567890123);
}

TEST_F(GameKitTest, ADamagedFileCostsOnlyItsDamagedEntries) {
    // The file is planted before this test first asks the service for anything, so the folder has
    // to be made by hand.
    std::filesystem::create_directories(std::filesystem::path(GameKit::storePath()).parent_path());
    auto achievements = base::Dictionary::create();
    achievements->setObject("ach_a", 50);
    achievements->setObject("ach_text", "lots");
    // A number out of range is capped and not dropped, so this reads as 100, whereas the text
    // above reads as 0.
    achievements->setObject("ach_huge", 1e9);
    auto scores = base::Dictionary::create();
    scores->setObject("lb_a", 12);
    // Scores are whole numbers: 1.5 is not rounded, and its category has no best score.
    scores->setObject("lb_real", 1.5);
    auto player = base::Dictionary::create();
    player->setObject("Achievements", achievements);
    player->setObject("Scores", scores);
    auto players = base::Dictionary::create();
    players->setObject("G:5", player);
    // A record of the wrong type beside a good one must not keep G:5 from loading.
    players->setObject("G:6", "not a record");
    auto root = base::Dictionary::create();
    root->setObject("Player", "G:5");
    root->setObject("Players", players);
    ASSERT_TRUE(foundation::PropertyList::writeToFile(base::Value(root), GameKit::storePath()));
    EXPECT_EQ(service().playerID(), "G:5");
    EXPECT_EQ(service().achievementPercent("ach_a"), 50);
    EXPECT_EQ(service().achievementPercent("ach_text"), 0);
    EXPECT_EQ(service().achievementPercent("ach_huge"), 100);
    EXPECT_EQ(service().bestScore("lb_a"), 12);
    EXPECT_FALSE(service().bestScore("lb_real"));

    GameKit::reset();
    // Here the file as a whole is cut off inside a tag. Nothing is recovered, so the player id is
    // empty, but signing in still works.
    std::ofstream(GameKit::storePath()) << "<plist><dict><key>Player";
    EXPECT_EQ(service().playerID(), "");
    signIn();
    EXPECT_TRUE(service().isAuthenticated());
}

}
}
