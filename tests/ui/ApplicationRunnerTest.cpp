/*
 * Plays small applications through ApplicationRunner::run and checks the exit status, the
 * screenshot, the delegate's calls and the moment at which things happen. Program is the usual
 * delegate: a repeating timer draws and presents, and the surface's count of presented frames is
 * the clock against which touches, replies and work from other threads are dated. A test sets its
 * hooks on the delegate before the run, and reads what was recorded once run has returned. The
 * main run loop is shared by all the tests, so the fixture resets it around each one.
 */
#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Timer.hpp>
#include <foundation/URLConnection.hpp>
#include <support/GLFixture.hpp>
#include <support/LoopbackServer.hpp>
#include <support/TempDir.hpp>
#include <ui/Application.hpp>
#include <ui/ApplicationRunner.hpp>
#include <ui/Screen.hpp>
#include <ui/Touch.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ui::ApplicationRunner;

namespace {

// Notes every touch phase with its location and the frames drawn by then.
class TouchView final : public ui::View {
public:
    using View::View;

    void touchesBegan(ui::TouchSet const& touches, ui::Event*) override { note("began", touches); }
    void touchesMoved(ui::TouchSet const& touches, ui::Event*) override { note("moved", touches); }
    void touchesEnded(ui::TouchSet const& touches, ui::Event*) override { note("ended", touches); }

    std::vector<std::string> heard;

private:
    // Coordinates are cut to whole numbers so that the notes compare exactly: a touch at (10, 20)
    // before the first present reads "began 10,20 after 0".
    void note(char const* phase, ui::TouchSet const& touches) {
        auto at = touches.anyObject()->locationInView(this);
        // The main screen has a surface during a run but none once run has returned, so this must
        // be called while the run is going on.
        auto frames = ui::Screen::mainScreen().surface()->presentedFrames();
        heard.push_back(std::string(phase) + " " + std::to_string(int(at.x)) + ","
            + std::to_string(int(at.y)) + " after " + std::to_string(frames));
    }

    friend base::Factory;
};

// An application that fills its screen with one colour and presents it 60 times a second
// (when asked to draw at all), and notes its life.
class Program final : public ui::ApplicationDelegate {
public:
    // When false, launching stops before the drawable and the timer are made, and timer_ stays
    // null.
    bool draws {true};
    // Zero means no Escape. Otherwise it is compared for equality with the frame count, which
    // matches after one present, so the key is pushed once.
    std::uint64_t escapeAfter {0};
    // Called after each frame is presented, with the frames drawn so far.
    std::function<void(std::uint64_t)> afterFrame;
    std::vector<std::string> life;
    // Made at launch and held here so that a test can still read what it heard after the run. It
    // stays null if the run stops before launching.
    base::Ref<TouchView> view;
    // This and terminatedAt are read from the current clock, which in a headless run is simulated,
    // so their difference is play time and not time spent waiting.
    double launchedAt {0};
    double terminatedAt {0};

    void applicationDidFinishLaunching(ui::Application&) override {
        life.push_back("launched");
        launchedAt = foundation::Clock::current().monotonic();
        auto bounds = ui::Screen::mainScreen().bounds();
        window_ = ui::Window::create(bounds);
        view = base::make<TouchView>(bounds);
        window_->addSubview(view);
        window_->makeKeyAndVisible();
        if (!draws)
            return;
        auto* surface = ui::Screen::mainScreen().surface();
        // Kept in a member because the timer goes on drawing long after this method has returned.
        drawable_ = test::makeDrawable(*surface);
        // The callback holds plain pointers to this delegate and to the surface, so the timer has
        // to be stopped before either goes away. applicationWillTerminate does that.
        timer_ = foundation::Timer::scheduledTimer(
            1.0 / 60,
            [this, surface](foundation::Timer&) {
                glClearColor(1, 0.5f, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                surface->present();
                // Checked after present, so the count includes the frame just shown: with
                // escapeAfter at 4 the key follows the fourth frame.
                if (escapeAfter && surface->presentedFrames() == escapeAfter)
                    surface->pushEvent(graphics::KeyEvent {true, graphics::KeyEvent::Escape});
                if (afterFrame)
                    afterFrame(surface->presentedFrames());
            },
            true);
    }
    void applicationDidBecomeActive(ui::Application&) override { life.push_back("active"); }
    void applicationWillResignActive(ui::Application&) override { life.push_back("resigning"); }
    void applicationWillTerminate(ui::Application&) override {
        life.push_back("terminating");
        terminatedAt = foundation::Clock::current().monotonic();
        // Null when the program was told not to draw.
        if (timer_)
            timer_->invalidate();
    }

private:
    // The application keeps its windows weakly, so this reference is what keeps the window alive
    // during the run.
    base::Ref<ui::Window> window_;
    test::Drawable drawable_;
    base::Ref<foundation::Timer> timer_;
};

// Resetting on both sides keeps what one test leaves on the main run loop from the next, even if a
// test stops early at a failed assertion.
class ApplicationRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() { foundation::RunLoop::main().reset(); }

    ApplicationRunner::Options headless(std::uint64_t frames) {
        ApplicationRunner::Options options;
        options.headless = true;
        options.frames = frames;
        options.screenshot = folder / "shot.png";
        return options;
    }

    // The same, playing a script of that text.
    ApplicationRunner::Options scripted(std::uint64_t frames, std::string const& script) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // text is in the file before the run opens it.
        std::ofstream(folder / "script.txt") << script;
        auto options = headless(frames);
        options.script = folder / "script.txt";
        return options;
    }

    // Each test gets a fixture object of its own, and so a folder of its own: a screenshot found
    // here was written by that test's run.
    test::TempDir folder;
};

}

TEST_F(ApplicationRunnerTest, AHeadlessRunDrawsItsFramesOnSimulatedTimeAndKeepsTheLast) {
    Program program;
    testing::internal::CaptureStdout();
    int status = ApplicationRunner::run(headless(30), program);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.life,
        (std::vector<std::string> {"launched", "active", "resigning", "terminating"}));
    // Thirty frames at 60 a second are half a second of play. The tolerance of a microsecond can
    // be held because the clock is simulated.
    EXPECT_NEAR(program.terminatedAt - program.launchedAt, 30.0 / 60, 1e-6);
    // The manual clock was the run's own.
    EXPECT_EQ(dynamic_cast<foundation::ManualClock*>(&foundation::Clock::current()), nullptr);
    // The run undoes its setup: the surface is gone, and the shared application no longer points
    // at the delegate, which is a local of this test.
    EXPECT_EQ(ui::Screen::mainScreen().surface(), nullptr);
    EXPECT_EQ(ui::Application::sharedApplication().delegate(), nullptr);

    auto image = graphics::Image::decodeFile(folder / "shot.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 480);
    EXPECT_EQ(image->height(), 320);
    // The clear colour was (1, 0.5, 0): half of 255 is 127.5, which is stored as 128.
    EXPECT_EQ(image->pixel(10, 10), (graphics::Rgba {255, 128, 0, 255}));
}

// The screenshot is read back and written a band of rows at a time: it is the same file
// as the whole last frame read at once and written as an opaque picture, for a frame whose
// every row differs (bands cut through its stripes) and whose halves differ.
TEST_F(ApplicationRunnerTest, TheScreenshotIsTheLastFrameReadWholeAndWrittenOpaque) {
    // Filled when the third frame is read back. It stays empty if that frame never comes, and the
    // assertion after the run reports it.
    std::optional<std::vector<std::uint8_t>> expected;
    std::uint64_t const frames = 3;
    base::Ref<foundation::Timer> timer;
    test::Drawable drawable;
    // Forwards to functions set below, so that the drawing code can capture the test's locals.
    struct Striped final : ui::ApplicationDelegate {
        std::function<void()> launched;
        std::function<void()> terminating;
        void applicationDidFinishLaunching(ui::Application&) override { launched(); }
        void applicationWillTerminate(ui::Application&) override { terminating(); }
    } striped;
    striped.launched = [&] {
        auto* surface = ui::Screen::mainScreen().surface();
        drawable = test::makeDrawable(*surface);
        timer = foundation::Timer::scheduledTimer(
            1.0 / 60,
            [&, surface](foundation::Timer&) {
                int const width = surface->pixelWidth(), height = surface->pixelHeight();
                // The scissor box limits glClear to one row, or half a row, so stripes can be
                // painted without any shaders.
                glEnable(GL_SCISSOR_TEST);
                for (int y = 0; y < height; ++y) {
                    // Rows from the bottom, each its own colour; the left half differs.
                    glScissor(0, y, width, 1);
                    // For the top row, y = 319, in the third frame: red is 319 mod 256 = 63, green
                    // is 2233 mod 256 = 185, and blue is 2 * 40 = 80, since two frames have been
                    // presented so far.
                    glClearColor(float(y % 256) / 255, float((y * 7) % 256) / 255,
                        float(surface->presentedFrames() * 40 % 256) / 255, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                    glScissor(0, y, width / 2, 1);
                    glClearColor(float((y * 3) % 256) / 255, 1, 0, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
                // Left on, the test would confine later clears to the last box set, the left half
                // of the top row.
                glDisable(GL_SCISSOR_TEST);
                surface->present();
                if (surface->presentedFrames() == frames) {
                    auto frame = surface->readPixels();
                    // A failure here leaves the callback and not the test, so expected stays empty
                    // and is asserted again after the run.
                    ASSERT_TRUE(frame);
                    // Read into locals first: the order in which call arguments are evaluated is
                    // unspecified, so takePixels could otherwise run before the size is asked for.
                    int const frameWidth = frame->width(), frameHeight = frame->height();
                    expected
                        = graphics::Image(frameWidth, frameHeight, graphics::Image::Format::RGBA8,
                            graphics::AlphaInfo::NoneSkipLast, frame->takePixels())
                              .encodePNG();
                }
            },
            true);
    };
    // The timer's callback refers to locals of this test, so it must stop before they go out of
    // scope.
    striped.terminating = [&] { timer->invalidate(); };
    testing::internal::CaptureStdout();
    int status = ApplicationRunner::run(headless(frames), striped);
    auto said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("(480 x 320 pixels)"), std::string::npos) << said;
    ASSERT_TRUE(expected);
    std::ifstream file(folder / "shot.png", std::ios::binary);
    std::vector<std::uint8_t> written(std::istreambuf_iterator<char>(file), {});
    // The files are compared byte for byte, so the encoding has to agree and not just the pixels.
    EXPECT_EQ(written, *expected);
    auto image = graphics::Image::decodeFile(folder / "shot.png");
    ASSERT_TRUE(image);
    // The top row is the frame's last from the bottom, row 319, cleared in the third frame.
    EXPECT_EQ(image->pixel(479, 0), (graphics::Rgba {63, 185, 80, 255}));
    // The left half's red is 319 * 3 = 957, and 957 mod 256 = 189.
    EXPECT_EQ(image->pixel(0, 0), (graphics::Rgba {189, 255, 0, 255}));
    // The screenshot is the one entry: writing it in bands leaves no partial file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(ApplicationRunnerTest, ScriptedTouchesReachTheKeyWindowOnceTheirFramesAreDrawn) {
    Program program;
    testing::internal::CaptureStdout();
    // The script's lines are out of order on purpose. Each starts with a frame count, and the
    // touches arrive sorted by it: 0, 2, then 3.
    EXPECT_EQ(
        ApplicationRunner::run(scripted(5, "3 up 30 40\n0 down 10 20\n2 move 30 40\n"), program),
        0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(program.view->heard,
        (std::vector<std::string> {
            "began 10,20 after 0", "moved 30,40 after 2", "ended 30,40 after 3"}));
}

TEST_F(ApplicationRunnerTest, EscapeEndsTheRunEarly) {
    Program program;
    program.escapeAfter = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ApplicationRunner::run(headless(1000), program), 0);
    testing::internal::GetCapturedStdout();
    // The limit is 1000 frames, but Escape after the fourth ends the run at 4/60 of a second,
    // still through applicationWillTerminate.
    EXPECT_NEAR(program.terminatedAt - program.launchedAt, 4.0 / 60, 1e-6);
}

TEST_F(ApplicationRunnerTest, ARunThatDrawsNothingGivesUpAfterTenSecondsOfPlay) {
    Program program;
    program.draws = false;
    testing::internal::CaptureStderr();
    int status = ApplicationRunner::run(headless(3), program);
    auto printed = testing::internal::GetCapturedStderr();
    // There is no frame to keep either.
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("nothing was drawn for 10 seconds of play"), std::string::npos)
        << printed;
    // Simulated time moves on without any frames, so the limit is reached at exactly ten seconds
    // of play, and the delegate is still told of the end.
    EXPECT_NEAR(program.terminatedAt - program.launchedAt, 10, 1e-6);
    EXPECT_FALSE(std::filesystem::exists(folder / "shot.png"));
}

TEST_F(ApplicationRunnerTest, ABadScriptStopsTheRunBeforeItStarts) {
    Program program;
    testing::internal::CaptureStderr();
    // The touch lacks its second coordinate. Status 2 marks a script that can't be read, apart
    // from the 1 of a run without frames, and the delegate hears nothing.
    EXPECT_EQ(ApplicationRunner::run(scripted(5, "1 down 1\n"), program), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("line 1"), std::string::npos);
    EXPECT_TRUE(program.life.empty());
}

TEST_F(ApplicationRunnerTest, WorkAnotherThreadDoesForTheMainThreadComesBeforeTheClockMovesOn) {
    Program program;
    std::vector<std::uint64_t> arrivedAfter;
    program.afterFrame = [&arrivedAfter](std::uint64_t frames) {
        if (frames != 2)
            return;
        // A slow reply: real time passes on the worker while the run could draw many frames.
        std::thread([&arrivedAfter, awaited = foundation::AwaitedWork()]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Queued before finish is called: the other way round, the run could see nothing
            // awaited and draw on before this work was in the queue.
            foundation::RunLoop::main().perform([&arrivedAfter] {
                arrivedAfter.push_back(ui::Screen::mainScreen().surface()->presentedFrames());
            });
            awaited.finish();
        }).detach();
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(ApplicationRunner::run(headless(30), program), 0);
    testing::internal::GetCapturedStdout();
    // The worker sleeps for 50 ms, as long as three frames at 60 a second, yet the work still
    // lands after frame 2.
    EXPECT_EQ(arrivedAfter, (std::vector<std::uint64_t> {2}));
    EXPECT_EQ(foundation::AwaitedWork::pending(), 0u);
}

// A reply from the network comes at the same frame however long the server takes: the run
// waits for it, and hands it over half a second of play after its request.
TEST_F(ApplicationRunnerTest, ANetworkReplyComesHalfASecondOfPlayAfterItsRequest) {
    struct Listener final : foundation::URLConnectionDelegate {
        // Stays empty if the connection doesn't finish, which the assertion after the run catches.
        std::optional<std::uint64_t> finishedAfter;
        void connectionDidFinishLoading(foundation::URLConnection&) override {
            finishedAfter = ui::Screen::mainScreen().surface()->presentedFrames();
        }
    };
    std::vector<std::optional<std::uint64_t>> finishes;
    for (double serverDelay : {0.0, 0.3}) {
        SCOPED_TRACE(serverDelay);
        test::LoopbackServer server;
        auto reply = test::HttpResponse::text("ok");
        reply.delay = serverDelay;
        server.route("GET", "/ping", reply);
        Program program;
        Listener listener;
        // Held outside the callback so that it outlasts the frame that makes it. Declared after
        // the listener, it is released before the listener is destroyed.
        base::Ref<foundation::URLConnection> connection;
        program.afterFrame = [&](std::uint64_t frames) {
            if (frames == 2)
                connection = foundation::URLConnection::connectionWithRequest(
                    foundation::URLRequest(server.url("/ping")), &listener);
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(ApplicationRunner::run(headless(60), program), 0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(listener.finishedAfter);
        // Half a second is 30 frames, and the request follows frame 2, so the reply is due after
        // frame 32. Two frames of slack are allowed.
        EXPECT_GE(*listener.finishedAfter, 2u + 30u);
        EXPECT_LE(*listener.finishedAfter, 2u + 32u);
        finishes.push_back(listener.finishedAfter);
    }
    // Stricter than the range above: both server delays must give the very same frame.
    EXPECT_EQ(finishes.front(), finishes.back());
}
