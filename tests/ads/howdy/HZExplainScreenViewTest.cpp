// The explain screen: its size and turn for each orientation and device, the pop-in, the
// skip by a tap outside the box, the return from the store with or without the companion
// program, the check-in it then offers, and the client it reports to.

#include "HowdyTestSupport.hpp"

#include <ads/howdy/HowdySDK.hpp>
#include <foundation/NotificationCenter.hpp>
#include <support/PortraitScreen.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using ads::howdy::HowdySDK;
using ads::howdy::HZExplainScreenView;
using ui::InterfaceOrientation;

namespace {

// Records the appearance calls of the screen.
class RecordingSDK final : public HowdySDK {
public:
    // The overrides note the call and ignore the flag. They do not call the base class, so a list
    // of calls is exactly what the screen told its client, in order.
    void howdyWillAppear(bool) override { calls.push_back("willAppear"); }
    void howdyDidAppear(bool) override { calls.push_back("didAppear"); }
    void howdyWillDisappear(bool) override { calls.push_back("willDisappear"); }
    void howdyDidDisappear(bool) override { calls.push_back("didDisappear"); }

    std::vector<std::string> calls;

private:
    // The constructor is private, so instances come from base::make, which hands back a counted
    // reference the screen can share.
    friend base::Factory;
    RecordingSDK()
        : HowdySDK("42", std::string("quillaby://")) { }
};

// Starts a shared client with app id 42 before each test, then forgets the start event, so tests
// count just the events they cause themselves.
class HZExplainScreenViewTest : public test::HowdyTest {
protected:
    HZExplainScreenViewTest() {
        HowdySDK::startHowdyWithAppId("42");
        // A non-fatal check, because googletest's fatal ones return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(waitForEvents(1));
        service.clearRequests();
    }

    // The client has to be set before show(), which already reports willAppear to it. Without one
    // the screen still works: the check-in link then carries the id of the client started in the
    // constructor.
    base::Ref<HZExplainScreenView> showScreen(base::Ref<HowdySDK> sdk = nullptr) {
        auto screen = HZExplainScreenView::init();
        screen->setTag(HZExplainScreenView::Tag);
        screen->setSdk(std::move(sdk));
        screen->show();
        return screen;
    }
    // Posts what the application posts on becoming active, which stands for the player coming back
    // from the store.
    static void returnToGame() {
        foundation::NotificationCenter::defaultCenter().postNotification(
            ui::Application::DidBecomeActiveNotification);
    }
};

}

// On the game's screen, which stands in landscape already, the box stands upright in every
// orientation; on a portrait screen (320 x 480, the application frame (0, 20, 320, 460)) it is
// laid out on its side for a landscape orientation and turned.
TEST_F(HZExplainScreenViewTest, TheBoxFillsTheApplicationFrameLessAMarginTurnedToTheStatusBar) {
    constexpr float pi = std::numbers::pi_v<float>;
    // The size is that of the bounds before any turn. On a phone the margin is 10 points a side:
    // 480 x 300 gives 460 x 280, and the portrait frame of 320 x 460 gives 300 x 440, or 440 x 300
    // when laid out on its side.
    struct Case {
        bool portraitScreen;
        InterfaceOrientation orientation;
        bool pad;
        graphics::Size size;
        float angle;
    };
    // The application frame is (0, 20, 480, 300).
    Case const cases[] {
        {false, InterfaceOrientation::Portrait, false, {460, 280}, 0},
        {false, InterfaceOrientation::PortraitUpsideDown, false, {460, 280}, 0},
        {false, InterfaceOrientation::LandscapeRight, false, {460, 280}, 0},
        {false, InterfaceOrientation::LandscapeLeft, false, {460, 280}, 0},
        {false, InterfaceOrientation::Portrait, true, {268, 160}, 0},
        {true, InterfaceOrientation::Portrait, false, {300, 440}, 0},
        {true, InterfaceOrientation::PortraitUpsideDown, false, {300, 440}, -pi},
        {true, InterfaceOrientation::LandscapeRight, false, {440, 300}, pi / 2},
        {true, InterfaceOrientation::LandscapeLeft, false, {440, 300}, 3 * pi / 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.orientation))
            + (c.portraitScreen ? " on a portrait screen" : " on a landscape screen"));
        // Lives until the end of the iteration, so the portrait screen is in force while the box
        // is laid out and checked.
        std::optional<test::PortraitScreen> portrait;
        if (c.portraitScreen)
            portrait.emplace();
        // Orientation and idiom are set before the screen is shown, because its layout is made
        // from them.
        ui::Application::sharedApplication().setStatusBarOrientation(c.orientation);
        ui::Device::currentDevice().setUserInterfaceIdiom(
            c.pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        auto screen = showScreen();
        // Lets the pop-in finish; until then the transform also holds the animation's scale and
        // would not equal a plain rotation.
        advance(1);
        // The bounds are unaffected by the transform, unlike the frame. The centre is that of the
        // application frame, for instance (480 / 2, 20 + 300 / 2) = (240, 170).
        EXPECT_EQ(screen->bounds().size, c.size);
        EXPECT_EQ(screen->center(),
            (c.portraitScreen ? graphics::Point {160, 250} : graphics::Point {240, 170}));
        EXPECT_EQ(screen->transform(), graphics::AffineTransform::makeRotation(c.angle));
        EXPECT_EQ(screen->orientation(), int(c.orientation));
        // The close button near the top-right corner; the offer in the middle, lower
        // on a phone held sideways.
        auto bounds = screen->bounds();
        // For a width of 460 the button starts at 413.5 and ends at 453.5, which leaves 6.5 points
        // to the right edge.
        EXPECT_EQ(screen->closeButton()->frame(),
            (graphics::Rect {bounds.size.width - 46.5f, 8, 40, 40}));
        bool sideways = c.orientation == InterfaceOrientation::LandscapeRight
            || c.orientation == InterfaceOrientation::LandscapeLeft;
        // On a phone box of 460 x 280 the offer starts at x = 230 - 125 = 105, and at y = 140 + 30
        // = 170 sideways or 140 otherwise.
        float lower = !c.pad && sideways ? 30 : 0;
        EXPECT_EQ(screen->installButton()->frame(),
            (graphics::Rect {
                bounds.size.width / 2 - 125, bounds.size.height / 2 + lower, 250, 40}));
        // Takes this row's screen down before the next row changes the settings and shows another.
        screen->postDismissCleanup();
    }
}

// Checks the order of views, the course of the scale and the moments the client is told:
// willAppear on show, didAppear once the pop-in is over.
TEST_F(HZExplainScreenViewTest, ItPopsInOnTheKeyWindowOverATapCatcher) {
    auto sdk = base::make<RecordingSDK>();
    auto screen = showScreen(sdk);
    auto const& views = window->subviews();
    // Fatal, as both entries are read next. The catcher lies below the box, so it receives the
    // taps that miss the box.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->tag(), HZExplainScreenView::TouchViewTag);
    EXPECT_EQ(views[0]->frame(), (graphics::Rect {0, 20, 480, 300}));
    EXPECT_EQ(views[1].get(), screen.get());
    // Compared before any time passes, so didAppear must not have come yet.
    EXPECT_EQ(sdk->calls, std::vector<std::string> {"willAppear"});
    // Grows past its size, shrinks below it, then settles (the model values, which each
    // animation takes at its start).
    float largest = screen->transform().a;
    // Starts above any scale expected here, so the first value after the peak replaces it.
    float smallestAfter = 2;
    // Twenty steps of 0.05 cover one second. A peak near 1.1 is kept in largest, the dip near 0.9
    // then goes to smallestAfter, and the final 1 changes neither. Scales seen before the box has
    // passed its own size are left out by the test on largest.
    for (int step = 0; step < 20; ++step) {
        advance(0.05);
        float scale = screen->transform().a;
        if (scale > largest)
            largest = scale;
        else if (largest > 1)
            smallestAfter = std::min(smallestAfter, scale);
    }
    EXPECT_NEAR(largest, 1.1f, 0.02f);
    EXPECT_NEAR(smallestAfter, 0.9f, 0.02f);
    EXPECT_EQ(screen->transform(), graphics::AffineTransform::identity());
    EXPECT_EQ(sdk->calls, (std::vector<std::string> {"willAppear", "didAppear"}));
    // The companion is not installed, so the screen offers the installation and keeps the check-in
    // hidden.
    EXPECT_TRUE(screen->checkinButton()->isHidden());
    EXPECT_FALSE(screen->installButton()->isHidden());
}

TEST_F(HZExplainScreenViewTest, ATapOutsideTheBoxIsASkipWithAFade) {
    auto sdk = base::make<RecordingSDK>();
    auto screen = showScreen(sdk);
    advance(1);
    // touchView() hands out a plain view; the cast reaches the control behind it so that a tap can
    // be sent.
    auto* catcher = static_cast<ui::Control*>(screen->touchView());
    catcher->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(sdk->calls,
        (std::vector<std::string> {"willAppear", "didAppear", "willDisappear", "didDisappear"}))
        << "told at once, before the fade ends";
    EXPECT_EQ(screen->superview(), window.get()) << "still fading";
    // Long enough for the fade to end, after which both the box and the catcher must be gone from
    // the window.
    advance(0.5);
    EXPECT_EQ(screen->superview(), nullptr);
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_EQ(events(1), std::vector<std::string> {"skip-button-clicked"});
}

TEST_F(HZExplainScreenViewTest, ReturningWithoutTheCompanionClosesTheScreenAtOnce) {
    auto screen = showScreen();
    advance(1);
    // No time is advanced before the next check, so a closing that fades would fail it.
    returnToGame();
    EXPECT_EQ(screen->superview(), nullptr) << "no fade";
    EXPECT_TRUE(window->subviews().empty());
    // A second return finds the screen closed. The count of zero below spans both returns, so
    // closing this way reports no skip either; the half second gives a stray event time to arrive.
    returnToGame();
    advance(0.5);
    EXPECT_EQ(service.requestCount(), 0u) << "no longer listening";
}

// Follows the whole way through the store: the offer opens the store page and leaves the screen
// up, the return notices the companion and swaps the buttons, and the check-in opens the companion
// and closes the screen.
TEST_F(HZExplainScreenViewTest, ReturningWithTheCompanionOffersTheCheckinWhichClosesTheScreen) {
    auto screen = showScreen();
    screen->setMessage(std::nullopt);
    advance(1);
    screen->installButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(
        opened(), std::vector<std::string> {"https://store.example/us/app/howdy/id000000000?mt=8"});
    EXPECT_EQ(screen->superview(), window.get()) << "the screen stays for the return";
    // Changed while the player is away; the screen notices it when the application becomes active
    // again.
    installCompanion(true);
    returnToGame();
    EXPECT_TRUE(screen->howdyInstalled());
    EXPECT_TRUE(screen->installButton()->isHidden());
    EXPECT_FALSE(screen->checkinButton()->isHidden());
    EXPECT_EQ(screen->superview(), window.get());
    screen->checkinButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(opened().back(), "howdy://checkin?app_store_id=42&next=quillaby%3A%2F%2F");
    EXPECT_EQ(screen->message(), std::optional<std::string>(""));
    EXPECT_EQ(screen->superview(), nullptr);
    // The names are listed alphabetically, not in the order they happened: the dialog is seen
    // before its check-in is tapped.
    EXPECT_EQ(events(3),
        (std::vector<std::string> {
            "install-button-clicked", "post-install-checkin-clicked", "post-install-dialog-seen"}));
}

// The turn is that of a portrait screen: on the game's landscape one nothing turns.
TEST_F(HZExplainScreenViewTest, TheScreenFollowsTheStatusBarWhenTheDeviceTurns) {
    test::PortraitScreen portrait;
    auto screen = showScreen();
    advance(1);
    // The status bar has to change before the notification is posted, because the screen takes its
    // new orientation from there.
    ui::Application::sharedApplication().setStatusBarOrientation(
        InterfaceOrientation::LandscapeRight);
    foundation::NotificationCenter::defaultCenter().postNotification(
        HZExplainScreenView::DeviceOrientationNotification);
    advance(0.5);
    EXPECT_EQ(screen->bounds().size, (graphics::Size {440, 300}));
    EXPECT_EQ(screen->transform(),
        graphics::AffineTransform::makeRotation(std::numbers::pi_v<float> / 2));
    // The screen already stands this way, so there is nothing to turn to; 0 and 5 are refused
    // because they are not orientations it accepts.
    EXPECT_FALSE(screen->shouldRotateToOrientation(int(InterfaceOrientation::LandscapeRight)));
    EXPECT_FALSE(screen->shouldRotateToOrientation(0));
    EXPECT_FALSE(screen->shouldRotateToOrientation(5));
    EXPECT_TRUE(screen->shouldRotateToOrientation(int(InterfaceOrientation::Portrait)));
    screen->postDismissCleanup();
}
