#include "ControllerFixture.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <services/GKScore.hpp>
#include <services/GameKit.hpp>
#include <support/TempDir.hpp>
#include <ui/Button.hpp>
#include <ui/GKAchievementViewController.hpp>
#include <ui/GKLeaderboardViewController.hpp>
#include <ui/Label.hpp>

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
    ~GameServiceScreenTest() override { foundation::Sandbox::setRoot({}); }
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

}
}

namespace test {
namespace {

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
        std::vector<ui::Label*> rows;
        for (auto const& view : screen->view()->subviews()) {
            auto* label = dynamic_cast<ui::Label*>(view.get());
            if (label && label->frame().origin.y > 0)
                rows.push_back(label);
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->text(), signedIn ? "No scores yet" : "Not signed in");
        EXPECT_EQ(rows[0]->backgroundColor(), ui::Color::clearColor());
        EXPECT_EQ(rows[0]->textColor(), ui::Color::whiteColor());
        screen->dismissModalViewController(false);
        run(0.1);
    }
}

}
}

namespace test {
namespace {

// Each leaderboard reads by the title the bundle gives it, its best score at the right of
// the same line; an identifier without a usable title shows as itself.
TEST_F(GameServiceScreenTest, TheLeaderboardShowsEachTitleWithTheScoreBesideIt) {
    auto bundle = sandbox.path() / "bundle";
    std::filesystem::create_directories(bundle);
    auto titles = base::Dictionary::create();
    titles->setObject("lb_shopdays", "Days in Business");
    titles->setObject("lb_happiness", ""); // empty: the identifier shows
    titles->setObject("lb_overallmoney", 7LL); // not text: the identifier shows
    ASSERT_TRUE(foundation::PropertyList::writeToFile(
        base::Value(titles), (bundle / "GameKitLeaderboards.plist").string()));
    auto previous = foundation::Bundle::mainBundle().bundlePath();
    foundation::Bundle::setMainBundlePath(bundle.string());
    services::GameKit::reset();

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
    std::vector<ui::Label*> rows;
    for (auto const& view : screen->view()->subviews()) {
        auto* label = dynamic_cast<ui::Label*>(view.get());
        if (label && label->frame().origin.y > 0)
            rows.push_back(label);
    }
    foundation::Bundle::setMainBundlePath(previous);

    auto lines = screen->lines();
    ASSERT_EQ(lines.size(), cases.size());
    ASSERT_EQ(rows.size(), 2 * cases.size()) << "a title and a score on each line";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.category);
        auto expected = std::string(c.title) + ": " + std::to_string(c.score);
        auto line = std::find(lines.begin(), lines.end(), expected);
        ASSERT_NE(line, lines.end());
        auto index = std::size_t(line - lines.begin());
        auto* title = rows[2 * index];
        auto* value = rows[2 * index + 1];
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(value->text(), std::to_string(c.score));
        EXPECT_EQ(title->frame().origin.y, value->frame().origin.y) << "on one line";
        EXPECT_LE(title->frame().origin.x + title->frame().size.width, value->frame().origin.x);
        EXPECT_EQ(value->textAlignment(), ui::TextAlignment::Right);
        EXPECT_LE(value->frame().origin.x + value->frame().size.width,
            screen->view()->bounds().size.width);
    }
}

}
}
