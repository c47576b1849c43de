// Screenshots of the offer wall's video player as the game's window draws it, on a phone
// and a tablet: the offer's movie playing (a red square crossing a blue ground), and the
// completion screen: the dark screen under its bar with Done, the white box with the
// offer's icon, and the row of Replay, the offer's two buttons and Back. The reward text
// lies in a web view that draws no HTML, so it does not appear.
#include "OfferVideo.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXVideoLayer.hpp>
#include <ads/bountix/BTXVideoView.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BTXViews.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <engine/ViewRenderer.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/BuildPaths.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/WindowRenderFixture.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ads::bountix;

namespace {

struct Screen {
    char const* name;
    int width;
    int height;
};

class BountixVideoRender : public test::WindowRenderFixture,
                           public ::testing::WithParamInterface<Screen> {
protected:
    BountixVideoRender()
        : WindowRenderFixture(GetParam().width, GetParam().height) {
        background = {0.2f, 0.5f, 0.3f};
    }

    void SetUp() override {
        previousRoot = foundation::Sandbox::root();
        foundation::Sandbox::setRoot(sandbox.path().string());
        foundation::UserDefaults::resetStandardUserDefaults();
        WindowRenderFixture::SetUp();
    }
    void setUpBeforeWindow() override {
        foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
        if (GetParam().width > 480)
            ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
        ui::Screen::mainScreen().setSurface(base::Ref<graphics::Surface>(&surface()));
        // No offer service: the video list is not asked for.
        BTXConfiguration::setUp({});
    }
    void TearDown() override { WindowRenderFixture::TearDown(); }
    void tearDownAfterWindow() override {
        foundation::Bundle::setMainBundlePath({});
        foundation::UserDefaults::resetStandardUserDefaults();
        foundation::Sandbox::setRoot(previousRoot);
    }

    // Moves the clock on in steps, each once the work under way for the main thread (the
    // movie's open on its worker) is in, as the program's runner does.
    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.05) {
            foundation::AwaitedWork::waitForPending(30);
            clock->advance(std::min(left, 0.05));
            foundation::RunLoop::main().runFor(0.001);
        }
    }

    test::TempDir sandbox;
    std::string previousRoot;
};

base::Value button(char const* label, char const* url) {
    return base::Value(
        base::Dictionary::create({{BTXVideoButtonLabelKey, label}, {BTXVideoButtonURLKey, url}}));
}

}

TEST_P(BountixVideoRender, TheCompletionScreenShowsTheOffersIconAndButtons) {
    auto const movie = (sandbox.path() / "offer.mp4").string();
    test::writeMovie(movie, 1);
    test::cacheOfferVideo(movie);
    BountixConnect::setTransitionEffect(-1);
    auto* shown = BountixConnect::showVideoAdWithFrame(window->bounds(), "o1");
    ASSERT_NE(shown, nullptr);
    auto& screen = *BTXVideoManager::sharedBTXVideoManager().videoView()->mainVideoLayer();
    advance(2);
    ASSERT_EQ(screen.videoCompleteView()->alpha(), 1.0f);
    draw();
    saveImage(std::string("bountix-video-complete-") + GetParam().name);

    auto centre = [&](ui::View* view, float dx = 0, float dy = 0) {
        auto frame = view->convertRectToView(view->bounds(), nullptr);
        return graphics::Point {frame.origin.x + frame.size.width / 2 + dx,
            frame.origin.y + frame.size.height / 2 + dy};
    };
    // The dark screen between the box and the row of buttons.
    auto const box
        = screen.messageView()->convertRectToView(screen.messageView()->bounds(), nullptr);
    auto dark = at({box.origin.x + 2, box.origin.y + box.size.height + 8});
    EXPECT_LT(dark.r, 60);
    // The white box, and the icon in it (the bundle's, as the offer has none).
    auto white = at({box.origin.x + box.size.width - 16, box.origin.y + box.size.height - 16});
    EXPECT_GT(white.r, 230);
    EXPECT_GT(white.b, 230);
    ASSERT_NE(screen.iconImageView()->image(), nullptr);
    auto iconPixel = at(centre(screen.iconImageView()));
    EXPECT_FALSE(iconPixel.r > 230 && iconPixel.g > 230 && iconPixel.b > 230) << "the icon draws";
    // Both offer buttons show; their faces are light against the dark screen.
    for (auto* b : {screen.customButton1(), screen.customButton2()}) {
        EXPECT_EQ(b->alpha(), 1.0f);
        EXPECT_GT(at(centre(b, -b->bounds().size.width / 2 + 4)).r, 150);
    }
}

TEST_P(BountixVideoRender, TheOffersMovieMovesOnTheScreen) {
    test::TestMovie spec;
    spec.seconds = 3;
    auto const movie = (sandbox.path() / "moving.mp4").string();
    ASSERT_EQ(spec.write(movie), "");
    BountixConnect::initVideoAdWithDelegate(nullptr);
    BTXVideoManager::sharedBTXVideoManager().setCachedVideoObjectDict(
        base::Dictionary::create({{BTXVideoObjDataLocation, movie},
            {BTXVideoObjButtons, base::Value(base::Array::create({button("Install", "x")}))},
            {BTXVideoObjCurrencyAmount, "25"}, {BTXVideoObjCurrencyName, "Vov Azavuz"},
            {BTXVideoObjName, "Salon Saga"}, {BTXVideoObjIconURL, "NO_ICON"}}),
        "o1");
    BountixConnect::setTransitionEffect(-1);
    ASSERT_NE(BountixConnect::showVideoAdWithFrame(window->bounds(), "o1"), nullptr);
    auto& screen = *BTXVideoManager::sharedBTXVideoManager().videoView()->mainVideoLayer();
    auto* picture = screen.videoFeed()->pictureView();
    // The square's left edge along the middle of the movie's view on the screen.
    auto squareLeft = [&] {
        draw();
        auto frame = picture->convertRectToView(picture->bounds(), nullptr);
        float const y = frame.origin.y + frame.size.height / 2;
        for (float x = frame.origin.x; x < frame.origin.x + frame.size.width; x += 1) {
            auto p = at({x, y});
            if (p.r > 150 && p.b < 100)
                return x - frame.origin.x;
        }
        return -1.0f;
    };
    advance(0.5);
    float const early = squareLeft();
    saveImage(std::string("bountix-video-playing-") + GetParam().name);
    advance(1.5);
    float const late = squareLeft();
    EXPECT_GE(early, 0) << "the movie's picture is on the screen";
    float const scale = picture->bounds().size.height / float(spec.height);
    EXPECT_NEAR(late - early, 1.5 * (spec.width - 16) / spec.seconds * scale, 4 * scale);
}

INSTANTIATE_TEST_SUITE_P(Screens, BountixVideoRender,
    ::testing::Values(Screen {"phone", 480, 320}, Screen {"tablet", 1024, 768}),
    [](auto const& screen) { return std::string(screen.param.name); });
