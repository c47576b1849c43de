// The intro movie's screen over a window under the manual clock: it starts half a second
// after it appears, a skip before that does nothing, and its finish callback runs once
// however the movie ends.

#include "ShellStates.hpp"

#include <foundation/AwaitedWork.hpp>
#include <game/shell/MoviePlayer.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/TestMovie.hpp>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class MoviePlayerTest : public test::ShellStateTest {
protected:
    MoviePlayerTest() {
        window = ui::Window::create(graphics::makeRect(0, 0, 480, 320));
        window->makeKeyAndVisible();
        root = ui::ViewController::create();
        window->setRootViewController(root);
    }
    ~MoviePlayerTest() override {
        root = nullptr;
        screen = nullptr;
    }

    // The screen presented; the movie it plays lasts that long (none: no movie at all).
    void present(double duration = 30) {
        if (duration > 0)
            test::writeMovie(bundlePath("Intro.mp4"), duration);
        screen = game::MoviePlayerViewController::create();
        screen->setMovieFinishedCallBack([this] {
            ++finished;
            // What comes next shows from here on: the Skip button must be gone by now.
            skipShownAfter = screen->skipButton() && !screen->skipButton()->isHidden();
        });
        root->presentViewController(screen, false);
    }

    // Frames as the program's runner steps them: each once the work under way for the main
    // thread (the movie's open on its worker) is in.
    static void playFrames(int count) {
        for (int i = 0; i < count; ++i) {
            foundation::AwaitedWork::waitForPending(30);
            frame();
        }
    }

    base::Ref<ui::ViewController> root;
    base::Ref<game::MoviePlayerViewController> screen;
    int finished {0};
    bool skipShownAfter {false};
};

TEST_F(MoviePlayerTest, ASkipBeforeTheMovieStartsDoesNothing) {
    present();
    screen->skipOnClick();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(root->presentedViewController(), screen.get());
    playFrames(40);
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight));
}

TEST_F(MoviePlayerTest, TheFinishCallbackRunsOnceAndTheScreenGoes) {
    present();
    playFrames(40);
    ASSERT_TRUE(screen->isPlaying());
    auto* player = game::MoviePlayer::sharedManager().player();
    ASSERT_TRUE(player);
    base::Ref<ui::MoviePlayerController> keep(player);
    screen->skipOnClick();
    screen->skipOnClick();
    keep->finishPlayback();
    playFrames(60);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(game::MoviePlayer::sharedManager().player())
        << "the player's view stays over the game";
    EXPECT_EQ(root->view()->window(), window.get()) << "the screen under the movie comes back";
}

TEST_F(MoviePlayerTest, AMovieThatPlaysToItsEndFinishesOnce) {
    present(1);
    playFrames(40);
    EXPECT_TRUE(screen->isPlaying());
    playFrames(200);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(root->presentedViewController());
}

// A decoding process started as the game loads for a movie that never opens (here: none in the
// bundle) is ended with the movie's player: none waits, and none is left unreaped.
TEST_F(MoviePlayerTest, TheDecodingProcessStartedForAMovieThatCannotBeOpenedIsEnded) {
    game::MoviePlayer::sharedManager().prepareDecodingProcess();
    // Made on the making thread.
    foundation::AwaitedWork::waitForPending(30);
    ASSERT_EQ(test::childProcesses().size(), 1u);
    present(0);
    playFrames(200);
    EXPECT_EQ(finished, 1);
    // The failed movie's process is let go on the making thread, and reaped by the thread that
    // waits on it, which a busy machine may keep from running for a while.
    foundation::AwaitedWork::waitForPending(30);
    EXPECT_EQ(media::MovieReader::processesRunning(), 0);
    for (int tries = 0; tries < 1000 && !test::childProcesses().empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(test::childProcesses().empty());
}

// The intro's player, its decoding process started as the game loads, is ended if the intro
// does not play after all: the player goes, and its process with it.
TEST_F(MoviePlayerTest, TheDecodingProcessOfAnIntroThatDoesNotPlayGoesWithItsPlayer) {
    game::MoviePlayer::sharedManager().prepareDecodingProcess();
    // Made on the making thread.
    foundation::AwaitedWork::waitForPending(30);
    ASSERT_EQ(test::childProcesses().size(), 1u);
    game::MoviePlayer::sharedManager().removePlayer();
    // The player's hold on the maker goes on the making thread, and the maker with it.
    foundation::AwaitedWork::waitForPending(30);
    EXPECT_EQ(media::MovieReader::processesRunning(), 0);
    EXPECT_TRUE(test::childProcesses().empty());
}

TEST_F(MoviePlayerTest, AMovieThatCannotBeOpenedFinishesOnce) {
    present(0);
    playFrames(200);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(root->presentedViewController());
}

}

namespace {

// The bundle's own intro: the phone's movie the build generated.
class IntroMovieTest : public MoviePlayerTest {
protected:
    IntroMovieTest() {
        std::filesystem::copy_file(
            std::filesystem::path(build_paths::buildDir()) / "bundle/Intro.mp4",
            bundlePath("Intro.mp4"), std::filesystem::copy_options::overwrite_existing);
    }
    static ui::MoviePictureView* picture() {
        auto* player = game::MoviePlayer::sharedManager().player();
        return player ? player->pictureView() : nullptr;
    }
};

TEST_F(IntroMovieTest, TheIntroPlaysToItsEndThenItsCallbackRuns) {
    present(0);
    playFrames(30 + 60);
    ASSERT_TRUE(screen->isPlaying());
    auto* player = game::MoviePlayer::sharedManager().player();
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 4, 0.1);
    EXPECT_EQ(player->naturalSize(), (graphics::Size {480, 320}));
    ASSERT_TRUE(picture());
    auto const& shown = picture()->picture();
    ASSERT_EQ(shown.width(), 480);
    // A second in, the salon has faded in: the middle of the picture is not black.
    auto middle = shown.pixel(240, 160);
    EXPECT_GT(int(middle.r) + middle.g + middle.b, 120);
    // The player lies under the screen, whose Skip button shows in the lower right.
    ASSERT_TRUE(screen->skipButton());
    auto button = screen->skipButton()->convertRectToView(screen->skipButton()->bounds(), nullptr);
    EXPECT_GT(button.origin.x, 300);
    EXPECT_GT(button.origin.y, 240);
    EXPECT_EQ(finished, 0);
    playFrames(60 * 3 + 30);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(skipShownAfter) << "the Skip button stays over what follows the movie";
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(root->view()->window(), window.get());
}

// The decoding process started as the game loads is the one that plays the intro: the only
// process the game has started while the intro plays, and none waits beside it.
TEST_F(IntroMovieTest, TheIntroPlaysInTheDecodingProcessStartedAhead) {
    game::MoviePlayer::sharedManager().prepareDecodingProcess();
    // Made on the making thread.
    foundation::AwaitedWork::waitForPending(30);
    auto const ahead = test::childProcesses();
    ASSERT_EQ(ahead.size(), 1u);
    auto const started = media::MovieReader::processesStarted();
    present(0);
    playFrames(30 + 60);
    ASSERT_TRUE(screen->isPlaying());
    EXPECT_EQ(media::MovieReader::processesStarted(), started);
    EXPECT_EQ(test::childProcesses(), ahead);
}

TEST_F(IntroMovieTest, TheSkipButtonEndsTheIntroEarly) {
    present(0);
    playFrames(30 + 30);
    ASSERT_TRUE(screen->isPlaying());
    screen->skipButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(skipShownAfter) << "the Skip button stays over what follows the movie";
    playFrames(60);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(game::MoviePlayer::sharedManager().player()) << "the decoder goes with it";
    EXPECT_EQ(root->view()->window(), window.get());
}

TEST(IntroMovieRequest, OnlyTheIntroFlagAsksForTheIntro) {
    game::IntroMovieRequest::setRequested(false);
    EXPECT_FALSE(game::IntroMovieRequest::parseArgument("--intro=1"));
    EXPECT_FALSE(game::IntroMovieRequest::parseArgument(nullptr));
    EXPECT_FALSE(game::IntroMovieRequest::isRequested());
    EXPECT_TRUE(game::IntroMovieRequest::parseArgument("--intro"));
    EXPECT_TRUE(game::IntroMovieRequest::isRequested());
    game::IntroMovieRequest::setRequested(false);
}

}
