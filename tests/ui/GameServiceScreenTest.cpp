#include "ControllerFixture.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <services/GKAchievement.hpp>
#include <services/GKScore.hpp>
#include <services/GameKit.hpp>
#include <support/TempDir.hpp>
#include <ui/Button.hpp>
#include <ui/GKAchievementViewController.hpp>
#include <ui/GKLeaderboardViewController.hpp>
#include <ui/GameServiceScreen.hpp>
#include <ui/Label.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace test {
namespace {

// Dismisses the screens it is told about, as their presenter's owner does.
class Closer final : public ui::GKLeaderboardViewControllerDelegate,
                     public ui::GKAchievementViewControllerDelegate {
public:
    void leaderboardViewControllerDidFinish(ui::GKLeaderboardViewController& screen) override {
        ++finished;
        screen.dismissModalViewController(false);
    }
    void achievementViewControllerDidFinish(ui::GKAchievementViewController& screen) override {
        ++finished;
        screen.dismissModalViewController(false);
    }
    int finished {0};
};

class GameServiceScreenTest : public ControllerTest {
protected:
    GameServiceScreenTest() {
        foundation::Sandbox::setRoot(sandbox.path().string());
        root = ui::ViewController::create();
        window->addSubview(base::Ref<ui::View>(root->view()));
    }
    ~GameServiceScreenTest() override {
        if (previousBundle_)
            foundation::Bundle::setMainBundlePath(*previousBundle_);
        foundation::Sandbox::setRoot({});
    }
    // Starts the service afresh over a bundle that holds only `titles` as `file`.
    void useBundleTitles(char const* file, base::Ref<base::Dictionary> const& titles) {
        auto bundle = sandbox.path() / "bundle";
        std::filesystem::create_directories(bundle);
        ASSERT_TRUE(
            foundation::PropertyList::writeToFile(base::Value(titles), (bundle / file).string()));
        if (!previousBundle_)
            previousBundle_ = foundation::Bundle::mainBundle().bundlePath();
        foundation::Bundle::setMainBundlePath(bundle.string());
        services::GameKit::reset();
    }
    // The rows of a shown screen, below its title bar, in order.
    static std::vector<ui::Label*> rowsOf(ui::ViewController& screen) {
        std::vector<ui::Label*> rows;
        for (auto const& view : screen.view()->subviews()) {
            auto* label = dynamic_cast<ui::Label*>(view.get());
            if (label && label->frame().origin.y > 0)
                rows.push_back(label);
        }
        return rows;
    }
    // The shown screen has exactly the `expected` lines, in any order, each its title at the
    // left and its value right-aligned at the right of the same row.
    static void expectTitlesWithValuesBeside(ui::GameServiceScreen& screen,
        std::vector<std::pair<std::string, std::string>> const& expected) {
        auto lines = screen.lines();
        auto rows = rowsOf(screen);
        ASSERT_EQ(lines.size(), expected.size());
        ASSERT_EQ(rows.size(), 2 * expected.size()) << "a title and a value on each line";
        for (auto const& [text, value] : expected) {
            SCOPED_TRACE(text);
            auto line = std::find(lines.begin(), lines.end(), text + ": " + value);
            ASSERT_NE(line, lines.end());
            auto index = std::size_t(line - lines.begin());
            auto* title = rows[2 * index];
            auto* number = rows[2 * index + 1];
            EXPECT_EQ(title->text(), text);
            EXPECT_EQ(number->text(), value);
            EXPECT_EQ(title->frame().origin.y, number->frame().origin.y) << "on one line";
            EXPECT_LE(
                title->frame().origin.x + title->frame().size.width, number->frame().origin.x);
            EXPECT_EQ(number->textAlignment(), ui::TextAlignment::Right);
            EXPECT_LE(number->frame().origin.x + number->frame().size.width,
                screen.view()->bounds().size.width);
        }
    }
    // The "Done" button of a loaded screen.
    static ui::Button* doneButton(ui::ViewController& screen) {
        for (auto const& view : screen.view()->subviews()) {
            if (auto* button = dynamic_cast<ui::Button*>(view.get()))
                return button;
        }
        return nullptr;
    }

    TempDir sandbox;
    base::Ref<ui::ViewController> root;
    Closer closer;

private:
    std::optional<std::string> previousBundle_;
};

TEST_F(GameServiceScreenTest, TheLeaderboardListsTheBestScoresAndDoneTellsTheDelegate) {
    auto screen = ui::GKLeaderboardViewController::create();
    EXPECT_EQ(screen->lines(), std::vector<std::string>());
    services::GameKit::shared().authenticate({});
    run(0.1);
    auto score = services::GKScore::initWithCategory("lb_shopdays");
    score->setValue(12);
    score->reportScoreWithCompletionHandler({});
    run(0.1);
    screen->setLeaderboardDelegate(&closer);
    root->presentModalViewController(screen, false);
    // Without titles in the bundle a leaderboard shows by its identifier.
    EXPECT_EQ(screen->lines(), (std::vector<std::string> {"lb_shopdays: 12"}));
    auto* done = doneButton(*screen);
    ASSERT_NE(done, nullptr);
    tap(done);
    run(0.1);
    EXPECT_EQ(closer.finished, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GameServiceScreenTest, TheAchievementScreenSaysWhenNobodyIsSignedIn) {
    auto screen = ui::GKAchievementViewController::create();
    screen->setAchievementDelegate(&closer);
    root->presentModalViewController(screen, false);
    EXPECT_EQ(screen->lines(), (std::vector<std::string> {"Not signed in"}));
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    // Without a delegate the button does nothing.
    screen->setAchievementDelegate(nullptr);
    screen->done();
    EXPECT_EQ(root->presentedViewController(), screen.get());
}

// The lines are white on the screen's dark background: a row must not paint a box of its
// own under its text, or the text cannot be read.
TEST_F(GameServiceScreenTest, EachLineIsWhiteTextOnTheScreensOwnBackground) {
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        if (signedIn) {
            services::GameKit::shared().authenticate({});
            run(0.1);
        }
        auto screen = ui::GKLeaderboardViewController::create();
        root->presentModalViewController(screen, false);
        auto rows = rowsOf(*screen);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->text(), signedIn ? "No scores yet" : "Not signed in");
        EXPECT_EQ(rows[0]->backgroundColor(), ui::Color::clearColor());
        EXPECT_EQ(rows[0]->textColor(), ui::Color::whiteColor());
        screen->dismissModalViewController(false);
        run(0.1);
    }
}

// Each leaderboard reads by the title the bundle gives it, its best score at the right of
// the same line; an identifier without a usable title shows as itself.
TEST_F(GameServiceScreenTest, TheLeaderboardShowsEachTitleWithTheScoreBesideIt) {
    auto titles = base::Dictionary::create();
    titles->setObject("lb_shopdays", "Days in Business");
    titles->setObject("lb_happiness", ""); // empty: the identifier shows
    titles->setObject("lb_overallmoney", 7LL); // not text: the identifier shows
    useBundleTitles("GameKitLeaderboards.plist", titles);

    services::GameKit::shared().authenticate({});
    run(0.1);
    struct Case {
        char const* category;
        long long score;
        char const* title;
    };
    std::vector<Case> const cases = {{"lb_shopdays", 1, "Days in Business"},
        {"lb_happiness", 45, "lb_happiness"}, {"lb_overallmoney", 1200, "lb_overallmoney"},
        {"lb_challengecount", 3, "lb_challengecount"}};
    for (auto const& c : cases) {
        auto score = services::GKScore::initWithCategory(c.category);
        score->setValue(c.score);
        score->reportScoreWithCompletionHandler({});
    }
    run(0.1);
    auto screen = ui::GKLeaderboardViewController::create();
    root->presentModalViewController(screen, false);
    std::vector<std::pair<std::string, std::string>> expected;
    for (auto const& c : cases)
        expected.emplace_back(c.title, std::to_string(c.score));
    expectTitlesWithValuesBeside(*screen, expected);
}

// Each achievement reads by the title the bundle gives it, how far the player got at the
// right of the same line; an identifier without a usable title shows as itself.
TEST_F(GameServiceScreenTest, TheAchievementScreenShowsEachTitleWithThePercentBesideIt) {
    auto titles = base::Dictionary::create();
    titles->setObject("ach_firstpp", "First Treasure");
    titles->setObject("ach_50days", "Regulars Welcome");
    titles->setObject("ach_silence", ""); // empty: the identifier shows
    titles->setObject("ach_prez", 7LL); // not text: the identifier shows
    useBundleTitles("GameKitAchievements.plist", titles);

    services::GameKit::shared().authenticate({});
    run(0.1);
    struct Case {
        char const* identifier;
        double percent;
        char const* title;
        char const* value;
    };
    std::vector<Case> const cases = {{"ach_firstpp", 100, "First Treasure", "100%"},
        {"ach_50days", 40, "Regulars Welcome", "40%"}, {"ach_silence", 100, "ach_silence", "100%"},
        {"ach_prez", 100, "ach_prez", "100%"}, {"ach_mvp", 100, "ach_mvp", "100%"}};
    for (auto const& c : cases) {
        auto achievement = services::GKAchievement::initWithIdentifier(c.identifier);
        achievement->setPercentComplete(c.percent);
        achievement->reportAchievementWithCompletionHandler({});
    }
    run(0.1);
    auto screen = ui::GKAchievementViewController::create();
    root->presentModalViewController(screen, false);
    std::vector<std::pair<std::string, std::string>> expected;
    for (auto const& c : cases)
        expected.emplace_back(c.title, c.value);
    expectTitlesWithValuesBeside(*screen, expected);
}

}
}
