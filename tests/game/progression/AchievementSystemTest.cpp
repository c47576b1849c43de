/*
 * Drives the shared achievement book through progress updates, storage, the game service and the
 * banners on screen. A rise in progress is stored through DataManager and, when signed in and
 * online, sent to the scripted service; a first completion also queues a banner. The book is
 * created by the first book() call and reads the stored progress, so tests prepare storage, files
 * and the service script before that call, and use releaseAll() to get a fresh book. run() lets
 * requests and animations move on.
 */
#include "ProgressionFixture.hpp"

#include <game/progression/AchievementSystem.hpp>
#include <game/progression/GameCenter.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameCenterIDManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <graphics/Font.hpp>
#include <support/LogCapture.hpp>
#include <ui/Label.hpp>
#include <ui/View.hpp>
#include <ui/ViewController.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace test {
namespace {

using game::AchievementSystem;
using game::GameCenterIDManager;

class AchievementSystemTest : public ProgressionFixture {
protected:
    static AchievementSystem& book() { return AchievementSystem::sharedManager(); }
    // Goes from the number to the id and from there to the book's record. The -1 for a missing
    // record keeps it apart from an achievement that stands at 0.
    static float percentOf(int number) {
        auto* record = book().getAchievementWithID(GameCenterIDManager::getAchievementID(number));
        return record ? record->percent() : -1;
    }
    // Banners shown or waiting.
    static std::size_t banners() {
        // Without a parent every message waits in the queue; with one, the message being shown has
        // already left it. Adding both gives the same count either way.
        return book().achievementMessageQueue().size()
            + (book().isShowingAchievementMessage() ? 1 : 0);
    }
    // The numbers of the complete achievements.
    static std::set<int> completed() {
        std::set<int> numbers;
        for (int n = 0; n < GameCenterIDManager::achievementCount; ++n) {
            if (percentOf(n) >= 100)
                numbers.insert(n);
        }
        return numbers;
    }
    // A controller whose 480 x 320 view is in a window, to carry banners.
    base::Ref<ui::ViewController> makeParent() {
        // The window is kept in a member so that it outlives this call. Its size yields the
        // numbers in the banner tests: a centre at 240 across and a lower edge at 320.
        window = ui::Window::create({{0, 0}, {480, 320}});
        window->makeKeyAndVisible();
        auto parent = ui::ViewController::create();
        parent->view()->setFrame({{0, 0}, {480, 320}});
        window->addSubview(base::Ref<ui::View>(parent->view()));
        return parent;
    }
    // The banner's centre as drawn now.
    static float bannerY() { return book().achievementMessageView()->presentation().center.y; }

    base::Ref<ui::Window> window;
};

TEST_F(AchievementSystemTest, LoadsTheListInOrderWithTheStoredProgress) {
    // This has to be stored before the first book() call, because the book picks up stored
    // progress when it is created.
    game::DataManager::setFloat(37.5f, "ach_100days");
    auto all = book().getAllAchievements();
    ASSERT_EQ(all.size(), 42u);
    EXPECT_EQ(all[0]->achId(), "ach_firstpp");
    EXPECT_EQ(all[0]->title(), "T_ach_firstpp");
    EXPECT_EQ(all[0]->desc(), "D_ach_firstpp");
    EXPECT_EQ(all[0]->picName(), "ach_firstpp.png");
    EXPECT_EQ(all[41]->achId(), "ach_challenge100");
    // Position in the list and achievement number agree: number 2 is ach_100days, which got the
    // 37.5. Its cached percent concerns what the service was sent, and -1 means nothing yet.
    EXPECT_FLOAT_EQ(percentOf(2), 37.5f);
    EXPECT_FLOAT_EQ(all[2]->cachedPercent(), -1);
    EXPECT_EQ(book().getAchievementWithID("ach_nothing"), nullptr);
}

TEST_F(AchievementSystemTest, ProgressOnlyRisesAndACompletionShowsOneBanner) {
    // The answer is true only for the step that completes the achievement, so reaching 100 a
    // second time gives false.
    struct Step {
        char const* id;
        float percent;
        bool answer;
    };
    // The last two fields describe the state after all steps. Values above 100 are capped, and a
    // lower, negative or NaN value leaves the record as it was.
    struct Case {
        char const* name;
        std::vector<Step> steps;
        float stored;
        std::size_t banners;
    } const cases[] = {
        {"50 then 40 keeps 50", {{"ach_50days", 50, false}, {"ach_50days", 40, false}}, 50, 0},
        {"150 stores 100", {{"ach_50days", 150, true}}, 100, 1},
        {"100 twice", {{"ach_50days", 100, true}, {"ach_50days", 100, false}}, 100, 1},
        {"-5 stores nothing", {{"ach_50days", -5, false}}, 0, 0},
        {"not a number", {{"ach_50days", NAN, false}}, 0, 0},
        {"unknown id", {{"ach_nothing", 100, false}}, 0, 0},
        {"rises to 100", {{"ach_50days", 20, false}, {"ach_50days", 100, true}}, 100, 1},
    };
    for (auto const& c : cases) {
        // Both steps are needed: a book kept alive would still hold the last case's progress, and
        // a store left full would hand it to the new book.
        releaseAll();
        game::DataManager::removeAllKey("ach_");
        // One capture for each case, so a message logged by an earlier case cannot satisfy the
        // check for the unknown id.
        LogCapture log;
        for (auto const& step : c.steps)
            EXPECT_EQ(book().updateAchievementWithID(step.id, step.percent), step.answer) << c.name;
        EXPECT_FLOAT_EQ(percentOf(1), c.stored) << c.name;
        EXPECT_EQ(banners(), c.banners) << c.name;
        // The store keeps it as text; a new book reads it back.
        releaseAll();
        EXPECT_FLOAT_EQ(percentOf(1), c.stored) << c.name;
        if (std::string(c.name) == "unknown id") {
            EXPECT_TRUE(log.contains("Achievement ID Not Found: ach_nothing"));
            EXPECT_FALSE(game::DataManager::checkHaveKey("ach_"));
        }
    }
    // The last case ended at 100 and releasing the book does not clear the store, so the text
    // form, with six decimals, can still be read here.
    EXPECT_EQ(game::DataManager::getStringForKey("ach_50days"), "100.000000");
}

TEST_F(AchievementSystemTest, TheLastLevelNeedsTheCapOrTwentyWhicheverIsHigher) {
    struct Case {
        int cap;
        int level;
        bool earned;
    } const cases[] = {
        {15, 19, false},
        {15, 20, true},
        {25, 24, false},
        {25, 25, true},
        {0, 20, true},
        {20, 19, false},
    };
    // The level to reach is the larger of the cap and 20. A cap of 15 gives 20, so 19 fails and 20
    // passes; a cap of 25 gives 25, so 24 is not enough; a cap of 0 still gives 20.
    for (auto const& c : cases) {
        releaseAll();
        game::DataManager::removeAllKey("ach_");
        auto& globals = game::GameGlobals::shared();
        globals.levelCap = c.cap;
        globals.shopLevel = c.level;
        book().checkUpdateAchievementsFromCurrentGame();
        EXPECT_EQ(percentOf(11) == 100, c.earned) << c.cap << " " << c.level;
    }
}

TEST_F(AchievementSystemTest, ThePeriodicCheckEarnsWhatTheRunningTotalsReach) {
    // The whole set of completed numbers is compared, so an achievement earned by mistake fails
    // the row as well as one that is missing.
    struct Case {
        char const* name;
        void (*set)(game::GameGlobals&);
        std::set<int> earned;
    } const cases[] = {
        {"nothing yet", [](auto&) {}, {}},
        {"a Vov Azavuz", [](auto& g) { g.petPoints = 1; }, {0}},
        {"day 49", [](auto& g) { g.day = 49; }, {}},
        {"day 50", [](auto& g) { g.day = 50; }, {1}},
        {"day 200", [](auto& g) { g.day = 200; }, {1, 2, 3}},
        {"satisfaction 99.9", [](auto& g) { g.satisfaction = 99.9f; }, {}},
        {"satisfaction 500", [](auto& g) { g.satisfaction = 500; }, {4, 5}},
        {"satisfaction 999", [](auto& g) { g.satisfaction = 999; }, {4, 5, 6}},
        {"2500 customers", [](auto& g) { g.customerOverall = 2500; }, {7}},
        {"10000 customers", [](auto& g) { g.customerOverall = 10000; }, {7, 8, 9}},
        {"level 5", [](auto& g) { g.shopLevel = 5; }, {10}},
        {"level 20", [](auto& g) { g.shopLevel = 20; }, {10, 11}},
        {"the president came", [](auto& g) { g.prezVisitCount = 1; }, {15}},
        {"the rich lady came", [](auto& g) { g.richLadyVisitCount = 1; }, {15}},
        {"end-of-day totals are not periodic",
            [](auto& g) {
                g.customerToday = 100;
                g.customerIncome = 20000;
                g.money = 100000;
            },
            {}},
    };
    for (auto const& c : cases) {
        releaseAll();
        game::DataManager::removeAllKey("ach_");
        // The totals go back to their starting values, so that the day or level of one row cannot
        // earn anything in the next. The setter then gets the object as it is after the reset.
        game::GameGlobals::reset();
        c.set(game::GameGlobals::shared());
        book().checkUpdateAchievementsFromCurrentGame();
        EXPECT_EQ(completed(), c.earned) << c.name;
    }
}

TEST_F(AchievementSystemTest, ARefusedThenGrantedSignInSyncsEveryAchievementBegun) {
    game::DataManager::setFloat(100, "ach_50days");
    game::DataManager::setFloat(40, "ach_firstpp");
    // The refusal must be scripted before the book exists, because creating the book already
    // starts a sign-in. It covers one attempt, so the later call to authenticateLocalPlayer()
    // succeeds.
    service().script().refuseAuthentications = 1;
    book();
    run();
    EXPECT_FALSE(service().isAuthenticated());
    EXPECT_TRUE(requestsStartingWith("achievement").empty());
    game::GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    // The requests follow the order of the list, not the order of storing, and achievements still
    // at 0 are not sent.
    EXPECT_EQ(requestsStartingWith("achievement"),
        (std::vector<std::string> {"achievement ach_firstpp 40", "achievement ach_50days 100"}));
    EXPECT_DOUBLE_EQ(service().achievementPercent("ach_50days"), 100);
    EXPECT_DOUBLE_EQ(service().achievementPercent("ach_firstpp"), 40);
    // The cache now holds them: another sync sends nothing.
    book().syncAllAchievementsWithGameCenter();
    EXPECT_EQ(requestsStartingWith("achievement").size(), 2u);
}

TEST_F(AchievementSystemTest, ALogoutAndANewLoginSendEverythingAgain) {
    signIn();
    book().updateAchievementWithID("ach_firstpp", 100);
    book().updateAchievementWithID("ach_50days", 30);
    run();
    EXPECT_EQ(requestsStartingWith("achievement").size(), 2u);
    service().logout();
    run();
    // The logout forgets what was sent but not the progress itself, which is why everything begun
    // goes out again to the next player.
    EXPECT_FLOAT_EQ(book().getAchievementWithID("ach_firstpp")->cachedPercent(), -1);
    // Offline or signed out, progress stays on the device only.
    book().updateAchievementWithID("ach_50days", 60);
    EXPECT_EQ(requestsStartingWith("achievement").size(), 2u);
    service().changePlayer("G:2");
    run();
    game::GameCenter::sharedManager().authenticateLocalPlayer();
    run();
    // Signed in as G:2 already: the next sign-in request is not needed, so sync by hand
    // as the book does after a successful one.
    book().syncAllAchievementsWithGameCenter();
    run();
    // The requests of the whole test add up here: two for the first player, then two for G:2. The
    // last one carries 60, the progress made while signed out, not the 30 sent before.
    EXPECT_EQ(requestsStartingWith("achievement"),
        (std::vector<std::string> {"achievement ach_firstpp 100", "achievement ach_50days 30",
            "achievement ach_firstpp 100", "achievement ach_50days 60"}));
    EXPECT_DOUBLE_EQ(service().achievementPercent("ach_50days"), 60);
}

TEST_F(AchievementSystemTest, ARisingAchievementIsReportedOnlyWhenSignedInAndOnline) {
    setOnline(false);
    signIn();
    book().updateAchievementWithID("ach_50days", 30);
    EXPECT_TRUE(requestsStartingWith("achievement").empty());
    setOnline(true);
    book().updateAchievementWithID("ach_50days", 50);
    run();
    // The 30 reached while offline is never sent by itself; the next rise online sends the current
    // value.
    EXPECT_EQ(requestsStartingWith("achievement"),
        (std::vector<std::string> {"achievement ach_50days 50"}));
    service().script().present = false;
    book().updateAchievementWithID("ach_50days", 70);
    EXPECT_EQ(requestsStartingWith("achievement").size(), 1u);
}

TEST_F(AchievementSystemTest, TheBannerTextTakesTheTitleAsAnArgumentNeverAsAFormat) {
    // No parent is set, so no banner starts and all three texts stay in the queue in the order of
    // completion.
    book().updateAchievementWithID("ach_firstpp", 100);
    book().updateAchievementWithID("ach_50days", 100);
    book().updateAchievementWithID("ach_theme", 100);
    // The title is a key whose text is looked up for the banner. Percent signs in that text must
    // come out unchanged, and an empty text leaves only the prefix.
    EXPECT_EQ(book().achievementMessageQueue(),
        (std::deque<std::string> {
            "Unlocked: First Treasure", "Unlocked: Fifty %d%n %s days", "Unlocked: "}));
}

TEST_F(AchievementSystemTest, ThreeBannersRunOneAfterAnotherInTwoAndAHalfSecondsEach) {
    auto parent = makeParent();
    book().setParentViewControllerForAchievementMessage(parent.get());
    auto* banner = book().achievementMessageView();
    EXPECT_EQ(banner->bounds().size.width, 380);
    EXPECT_EQ(banner->bounds().size.height, 27);
    EXPECT_FALSE(banner->isUserInteractionEnabled());
    EXPECT_TRUE(banner->clipsToBounds());
    EXPECT_EQ(book().achievementMessageLabel()->font()->pointSize(), 14);
    EXPECT_EQ(book().achievementMessageLabel()->minimumFontSize(), 10);

    // The parent is already set, so the first message is shown at once and the other two wait.
    book().updateAchievementWithID("ach_firstpp", 100);
    book().updateAchievementWithID("ach_50days", 100);
    book().updateAchievementWithID("ach_100days", 100);
    ASSERT_TRUE(book().isShowingAchievementMessage());
    EXPECT_EQ(book().achievementMessageQueue().size(), 2u);
    char const* texts[]
        = {"Unlocked: First Treasure", "Unlocked: Fifty %d%n %s days", "Unlocked: T_ach_100days"};
    // 13.5 is half the banner's height of 27. A centre at 333.5 puts it just below the lower edge
    // of the view, and one at 306.5 makes it rest on that edge.
    float const below = 320 + 13.5f;
    float const shown = 320 - 13.5f;
    for (auto const* text : texts) {
        EXPECT_EQ(banner->superview(), parent->view()) << text;
        EXPECT_EQ(book().achievementMessageLabel()->text(), text);
        EXPECT_FLOAT_EQ(banner->center().x, 240);
        // The drawn position is needed here, since an animated view's own centre may already hold
        // the end value while it is still moving.
        EXPECT_NEAR(bannerY(), below, 0.1) << text;
        run(0.24);
        EXPECT_LT(bannerY(), below - 1) << text;
        EXPECT_GT(bannerY(), shown + 1) << text;
        run(0.3);
        EXPECT_NEAR(bannerY(), shown, 0.1) << text;
        // The waits of one turn add up to 0.24 + 0.3 + 1.9 + 0.3 + 0.27 = 3.01 s. The checks fall
        // halfway up, at rest, still at rest after 2.44 s and on the way down at 2.74 s.
        run(1.9);
        EXPECT_NEAR(bannerY(), shown, 0.1) << text << " still";
        run(0.3);
        EXPECT_GT(bannerY(), shown + 1) << text << " leaving";
        // 3 s after it came (and a little): the next one starts from below.
        run(0.27);
    }
    EXPECT_FALSE(book().isShowingAchievementMessage());
    EXPECT_EQ(banner->superview(), nullptr);
}

TEST_F(AchievementSystemTest, BannersQueuedBeforeTheParentShowOnceItIsSet) {
    book().updateAchievementWithID("ach_firstpp", 100);
    EXPECT_FALSE(book().isShowingAchievementMessage());
    EXPECT_EQ(book().achievementMessageQueue().size(), 1u);
    auto parent = makeParent();
    // Setting the parent is itself what starts the waiting banner; no further update is needed.
    book().setParentViewControllerForAchievementMessage(parent.get());
    EXPECT_TRUE(book().isShowingAchievementMessage());
    EXPECT_EQ(book().achievementMessageView()->superview(), parent->view());
    EXPECT_EQ(book().achievementMessageLabel()->text(), "Unlocked: First Treasure");
    run(3.1);
    EXPECT_FALSE(book().isShowingAchievementMessage());
    EXPECT_TRUE(book().achievementMessageQueue().empty());
}

TEST_F(AchievementSystemTest, AParentThatGoesAwayKeepsTheRestWaiting) {
    auto parent = makeParent();
    book().setParentViewControllerForAchievementMessage(parent.get());
    book().updateAchievementWithID("ach_firstpp", 100);
    book().updateAchievementWithID("ach_50days", 100);
    // The window also holds the view, so it is taken out before the controller is let go.
    parent->view()->removeFromSuperview();
    parent = nullptr;
    // Long enough for the banner on screen to finish. The second one cannot start without a
    // parent, so it stays queued and is not lost.
    run(3.1);
    EXPECT_FALSE(book().isShowingAchievementMessage());
    EXPECT_EQ(book().achievementMessageQueue().size(), 1u);
}

TEST_F(AchievementSystemTest, WithoutItsListTheBookIsEmptyAndSaysSo) {
    // The file has to go before the first book() call, which is when the list is loaded.
    std::filesystem::remove(sandbox / "bundle/Achievements.plist");
    LogCapture log;
    EXPECT_TRUE(book().getAllAchievements().empty());
    EXPECT_FALSE(book().updateAchievementWithID("ach_firstpp", 100));
    // Asking for a banner directly must not queue one either when the id has no record.
    book().addAchievementUnlockedMessage("ach_firstpp");
    EXPECT_EQ(banners(), 0u);
    EXPECT_TRUE(log.contains("Achievement ID Not Found: ach_firstpp"));
}

TEST_F(AchievementSystemTest, TheBookLeavesTheGameServiceWhenReleased) {
    book();
    // The book registers itself as a delegate when it is created and must take itself out on
    // release, or the service would keep calling a book that is gone.
    EXPECT_EQ(game::GameCenter::sharedManager().delegateCount(), 1u);
    AchievementSystem::releaseManager();
    EXPECT_EQ(game::GameCenter::sharedManager().delegateCount(), 0u);
    // Where the service is not present, a new book does not register at all, so the count stays at
    // 0.
    service().script().present = false;
    book();
    EXPECT_EQ(game::GameCenter::sharedManager().delegateCount(), 0u);
}

}
}
