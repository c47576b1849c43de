#include "ControllerFixture.hpp"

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
