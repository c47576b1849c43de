/*
 * Tests GameCenter, the manager between the game and the platform's game service. Requests go out
 * at once, but their answers arrive only when the run loop runs, so a test first calls, then runs,
 * then checks what the service stored, what was logged or what the delegates heard. The scripted
 * service can be told to fail a given number of coming requests. Manager, device and service are
 * shared state, so the order of the steps in a test matters.
 */
#include "ProgressionFixture.hpp"

#include <game/progression/GameCenter.hpp>
#include <support/LogCapture.hpp>
#include <ui/Device.hpp>
#include <ui/ViewController.hpp>

#include <gtest/gtest.h>

namespace test {
namespace {

using game::GameCenter;

// Writes down every operation it hears.
class RecordingDelegate final : public game::GameCenterDelegate {
public:
    void localPlayerDidAuthenticateSuccess() override { calls.push_back("success"); }
    void localPlayerDidAuthenticateError(services::GKError const& error) override {
        calls.push_back("error " + std::to_string(int(error.code)));
    }
    void localPlayerDidChange() override { calls.push_back("change"); }
    void localPlayerDidLogout() override { calls.push_back("logout"); }
    void achievementsDidLoad(std::vector<base::Ref<services::GKAchievement>> const& list) override {
        // Joins the whole list into one line, such as "load ach_50days=100 ach_firstpp=30", so
        // that one comparison covers content and order. An empty list leaves just "load", and the
        // cast cuts fractions off the percentages.
        std::string line = "load";
        for (auto const& achievement : list)
            line += " " + achievement->identifier() + "="
                + std::to_string(int(achievement->percentComplete()));
        calls.push_back(line);
    }
    void achievementsDidReset() override { calls.push_back("reset"); }

    std::vector<std::string> calls;

private:
    friend base::Factory;
    RecordingDelegate() = default;
};

// Answers the sign-out only.
class LogoutOnly final : public game::GameCenterDelegate {
public:
    // The other call-backs are left to the base class, which shows that a delegate may answer only
    // some of them.
    void localPlayerDidLogout() override { ++logouts; }
    int logouts {0};

private:
    friend base::Factory;
    LogoutOnly() = default;
};

using GameCenterTest = ProgressionFixture;

TEST_F(GameCenterTest, AvailableFromSystemFourPointOneComparedNumberByNumber) {
    struct Case {
        char const* version;
        bool available;
    } const cases[] = {
        {"4.0", false},
        {"4.1", true},
        {"4.10", true},
        {"4.0.9", false},
        {"3.2.1", false},
        {"4.1.0", true},
        {"5", true},
        {"4", false},
        {"", false},
    };
    // The parts are compared as numbers from the left: "4.0.9" fails because 0 is less than 1,
    // whatever follows, and "5" passes on its first number. "4" has no second number and falls
    // short of 4.1.
    for (auto const& c : cases) {
        ui::Device::currentDevice().setSystemVersion(c.version);
        EXPECT_EQ(GameCenter::isGameCenterAvailable(), c.available) << c.version;
    }
    ui::Device::currentDevice().setSystemVersion("5.0");
    // The version is now high enough, so this shows that the service itself has to be present as
    // well.
    service().script().present = false;
    EXPECT_FALSE(GameCenter::isGameCenterAvailable());
}

TEST_F(GameCenterTest, ReportsReachTheServiceClampedIntoZeroToAHundredAndOnlyLater) {
    signIn();
    struct Case {
        char const* id;
        float percent;
        double stored;
    } const cases[] = {
        {"ach_50days", 120, 100},
        {"ach_firstpp", -3, 0},
        {"ach_shoplv5", 42.5f, 42.5},
    };
    auto& center = GameCenter::sharedManager();
    for (auto const& c : cases)
        center.reportAchievementIdentifier(c.id, c.percent);
    // The three requests are already with the service here, but its stored percentages change only
    // after the run below.
    EXPECT_EQ(requestsStartingWith("achievement").size(), 3u);
    EXPECT_EQ(service().achievementPercent("ach_50days"), 0) << "answered inside the call";
    // Capturing starts before the run, because the success lines are written when the answers
    // arrive.
    LogCapture log;
    run();
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(service().achievementPercent(c.id), c.stored) << c.id;
    // The log carries the 120 that the caller passed, while the service got it cut to 100.
    EXPECT_TRUE(log.contains("Report Achievement Success: ach_50days, 120.000000"));
    // An identifier the service refuses to make is skipped.
    center.reportAchievementIdentifier("", 50);
    // Still three requests, so the empty identifier was dropped before anything was sent.
    EXPECT_EQ(requestsStartingWith("achievement").size(), 3u);
}

TEST_F(GameCenterTest, AFailedReportIsLoggedWithTheValueGiven) {
    signIn();
    // Each counter makes one coming report of its kind fail, so both calls below are turned down.
    service().script().failAchievementReports = 1;
    service().script().failScoreReports = 1;
    LogCapture log;
    GameCenter::sharedManager().reportAchievementIdentifier("ach_50days", 150);
    GameCenter::sharedManager().reportScore(7, "lb_shopdays");
    run();
    // As with a success, the value logged is the 150 given and not the clamped 100.
    EXPECT_TRUE(log.contains("Report Achievement Fail: ach_50days, 150.000000"));
    EXPECT_TRUE(log.contains("Report Score Fail: lb_shopdays, 7"));
    EXPECT_EQ(service().achievementPercent("ach_50days"), 0);
    EXPECT_FALSE(service().bestScore("lb_shopdays"));
}

TEST_F(GameCenterTest, ADelegateIsHeldOnceAndRemovedOnce) {
    auto delegate = base::make<RecordingDelegate>();
    GameCenter::addDelegate(delegate.get());
    // The second add of the same object changes nothing, so a single removal is enough to bring
    // the count back to 0.
    GameCenter::addDelegate(delegate.get());
    EXPECT_EQ(GameCenter::sharedManager().delegateCount(), 1u);
    GameCenter::removeDelegate(delegate.get());
    EXPECT_EQ(GameCenter::sharedManager().delegateCount(), 0u);
    // A sign-in would normally be told to the delegates; the empty list proves that the removed
    // one is no longer reached.
    GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(GameCenterTest, SignInChangeAndLogoutReachEveryDelegateThatAnswersThem) {
    auto recorder = base::make<RecordingDelegate>();
    auto logoutOnly = base::make<LogoutOnly>();
    GameCenter::addDelegate(recorder.get());
    GameCenter::addDelegate(logoutOnly.get());
    auto& center = GameCenter::sharedManager();
    center.authenticateLocalPlayer();
    EXPECT_TRUE(recorder->calls.empty()) << "answered inside the call";
    run();
    EXPECT_TRUE(center.isLocalPlayerAuthenticated());
    // Already signed in: nothing is asked.
    center.authenticateLocalPlayer();
    // Changes the player while one is signed in, which is told as a change without a new success.
    service().changePlayer("G:2");
    run();
    service().logout();
    run();
    // The first "change" and "success" both come from the one sign-in, in that order. The player
    // switch adds the second "change" and the sign-out adds "logout".
    EXPECT_EQ(
        recorder->calls, (std::vector<std::string> {"change", "success", "change", "logout"}));
    EXPECT_EQ(logoutOnly->logouts, 1);
    // The manager was asked twice but the service only once, since the second call found a player
    // signed in.
    EXPECT_EQ(requestsStartingWith("authenticate").size(), 1u);
}

TEST_F(GameCenterTest, ARefusedSignInTellsTheErrorAndAnotherRequestMaySucceed) {
    auto recorder = base::make<RecordingDelegate>();
    GameCenter::addDelegate(recorder.get());
    // Only the next sign-in is refused, so the second attempt goes through without further setup.
    service().script().refuseAuthentications = 1;
    GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    EXPECT_FALSE(GameCenter::sharedManager().isLocalPlayerAuthenticated());
    GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    // The refused attempt leaves just its error code and no "change", because no player came in.
    EXPECT_EQ(recorder->calls, (std::vector<std::string> {"error 2", "change", "success"}));
}

TEST_F(GameCenterTest, LoadsAndResetsTellTheDelegatesOnlyWhenTheyWork) {
    signIn();
    // The recorder is added after the sign-in, so its list starts with the loads and not with
    // "change" and "success".
    auto recorder = base::make<RecordingDelegate>();
    GameCenter::addDelegate(recorder.get());
    auto& center = GameCenter::sharedManager();
    center.reportAchievementIdentifier("ach_50days", 100);
    center.reportAchievementIdentifier("ach_firstpp", 30);
    run();
    LogCapture log;
    // A failed load is only logged. If delegates were told of it too, the list at the end would
    // start with an extra entry.
    service().script().failLoads = 1;
    center.loadAchievements();
    run();
    EXPECT_TRUE(log.contains("Load Achievement Fail"));
    center.loadAchievements();
    run();
    service().script().failResets = 1;
    center.resetAchievements();
    run();
    EXPECT_TRUE(log.contains("Reset Achievement Fail"));
    center.resetAchievements();
    run();
    center.loadAchievements();
    run();
    // Two of the five requests failed and left no entry. The last "load" has no items because the
    // reset before it cleared the reported percentages.
    EXPECT_EQ(recorder->calls,
        (std::vector<std::string> {"load ach_50days=100 ach_firstpp=30", "reset", "load"}));
}

TEST_F(GameCenterTest, ADelegateMayLeaveWhileTheOthersAreTold) {
    auto first = base::make<RecordingDelegate>();
    auto second = base::make<RecordingDelegate>();

    // Takes the second delegate out when it hears the sign-in.
    class Leaver final : public game::GameCenterDelegate {
    public:
        // Changes the manager's list of delegates while the manager is in the middle of telling
        // them about the sign-in.
        void localPlayerDidAuthenticateSuccess() override { GameCenter::removeDelegate(other); }
        game::GameCenterDelegate* other {nullptr};

    private:
        friend base::Factory;
        Leaver() = default;
    };
    auto leaver = base::make<Leaver>();
    // A plain pointer that owns nothing; the test's own reference keeps the second delegate alive.
    leaver->other = second.get();
    // The order of adding matters: the leaver has to hear the success before the second delegate
    // does, or there would be nothing left to prevent.
    GameCenter::addDelegate(first.get());
    GameCenter::addDelegate(leaver.get());
    GameCenter::addDelegate(second.get());
    GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    EXPECT_EQ(first->calls, (std::vector<std::string> {"change", "success"}));
    // The second delegate heard "change", told before the removal, but not the "success" during
    // which it was taken out.
    EXPECT_EQ(second->calls, (std::vector<std::string> {"change"}));
}

TEST_F(GameCenterTest, TheServiceScreensShowOnlyWithTheServiceAndCloseThemselves) {
    auto presenter = ui::ViewController::create();
    auto& center = GameCenter::sharedManager();
    ui::Device::currentDevice().setSystemVersion("4.0");
    center.showLeaderboardWithViewController(*presenter);
    center.showAchievementsWithViewController(*presenter);
    // Under 4.0 both calls return without presenting anything, and the caller gets no error.
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    ui::Device::currentDevice().setSystemVersion("4.1");
    center.showLeaderboardWithViewController(*presenter);
    auto* board
        = dynamic_cast<ui::GKLeaderboardViewController*>(presenter->presentedViewController());
    ASSERT_NE(board, nullptr);
    // The manager makes itself the screen's delegate, which is how it learns that the player is
    // done and can dismiss the screen.
    EXPECT_EQ(board->leaderboardDelegate(), &center);
    board->done();
    run(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    center.showAchievementsWithViewController(*presenter);
    auto* list
        = dynamic_cast<ui::GKAchievementViewController*>(presenter->presentedViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->achievementDelegate(), &center);
    // Holds the screen past its dismissal, so that its delegate pointer can still be read
    // afterwards.
    base::Ref<ui::GKAchievementViewController> keep(list);
    list->done();
    run(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(keep->achievementDelegate(), nullptr);

    // A screen still up when the manager goes no longer points at it.
    center.showLeaderboardWithViewController(*presenter);
    base::Ref<ui::GKLeaderboardViewController> open(
        dynamic_cast<ui::GKLeaderboardViewController*>(presenter->presentedViewController()));
    ASSERT_TRUE(open);
    // The center reference refers to the released manager and must not be used from here on.
    GameCenter::releaseManager();
    EXPECT_EQ(open->leaderboardDelegate(), nullptr);
    // The player may still close the screen after the manager has gone, so done() has to cope with
    // having no delegate.
    open->done();
}

}
}
