/*
 * Tests how the box lays itself out for the status bar's orientation, turns when the device does,
 * and stops listening when it is closed. The fixture supplies a key window for show() to put the
 * box in and a manual clock, so that animations move only when advance() is called. Tests about
 * turning put up a portrait screen first, since the box stays upright on the landscape one.
 * Orientation, window and notification center are shared state, and turning takes two steps: set
 * the status bar's orientation, then post the device notification.
 */
#include <ads/bountix/BTXAutoOrientView.hpp>

#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <support/PortraitScreen.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using ads::bountix::BTXAutoOrientView;
using ui::InterfaceOrientation;

namespace {

// The main screen here is 480 x 320 points; with the status bar the application frame
// is (0, 20, 480, 300).
class BTXAutoOrientViewTest : public ::testing::Test {
protected:
    BTXAutoOrientViewTest() {
        window = ui::Window::create({0, 0, 480, 320});
        window->makeKeyAndVisible();
    }
    ~BTXAutoOrientViewTest() override { window = nullptr; }

    // Moving the clock alone runs nothing; the run loop then gets a short turn, with a condition
    // that is never met, to handle what has become due.
    void advance(double seconds) {
        clock->advance(seconds);
        foundation::RunLoop::main().runUntil([] { return false; }, 0.001);
    }
    static void turnTo(InterfaceOrientation orientation) {
        ui::Application::sharedApplication().setStatusBarOrientation(orientation);
    }
    // Kept apart from turnTo(), so that a test can also announce a turn when the orientation has
    // not changed.
    static void deviceTurned() {
        foundation::NotificationCenter::defaultCenter().postNotification(
            BTXAutoOrientView::DeviceOrientationNotification);
    }

    foundation::ScopedManualClock clock;
    base::Ref<ui::Window> window;
};

// On the game's screen, which stands in landscape already, the box fills the application
// frame upright whatever the status bar says; on a portrait screen (320 x 480, the application
// frame (0, 20, 320, 460)) it is laid out on its side for a landscape orientation and turned.
TEST_F(BTXAutoOrientViewTest, ShowingLaysTheBoxOutForTheStatusBarAndTurnsIt) {
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        bool portraitScreen;
        InterfaceOrientation orientation;
        graphics::Size bounds;
        float angle;
    };
    Case const cases[] {
        {false, InterfaceOrientation::Portrait, {480, 300}, 0},
        {false, InterfaceOrientation::PortraitUpsideDown, {480, 300}, 0},
        {false, InterfaceOrientation::LandscapeRight, {480, 300}, 0},
        {false, InterfaceOrientation::LandscapeLeft, {480, 300}, 0},
        {true, InterfaceOrientation::Portrait, {320, 460}, 0},
        {true, InterfaceOrientation::PortraitUpsideDown, {320, 460}, -pi},
        {true, InterfaceOrientation::LandscapeRight, {460, 320}, pi / 2},
        {true, InterfaceOrientation::LandscapeLeft, {460, 320}, -pi / 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.orientation))
            + (c.portraitScreen ? " on a portrait screen" : " on a landscape screen"));
        // The portrait screen must be up before the box is made and shown; the optional takes it
        // down again at the end of each case.
        std::optional<test::PortraitScreen> screen;
        if (c.portraitScreen)
            screen.emplace();
        turnTo(c.orientation);
        auto box = BTXAutoOrientView::init();
        // This is the frame the box starts with; show() replaces it with a layout taken from the
        // application frame.
        EXPECT_EQ(box->frame(), (graphics::Rect {0, 0, 321, 481}));
        box->show();
        EXPECT_EQ(box->superview(), window.get());
        EXPECT_EQ(box->orientation(), int(c.orientation));
        // On a portrait screen in landscape the sides are swapped: bounds of 460 x 320, turned by
        // a quarter, cover the frame of 320 x 460.
        EXPECT_EQ(box->bounds().size, c.bounds);
        // The center is that of the application frame whatever the angle: (320 / 2, 20 + 460 / 2)
        // = (160, 250) on the portrait screen and (480 / 2, 20 + 300 / 2) = (240, 170) on the
        // landscape one.
        EXPECT_EQ(box->center(),
            (c.portraitScreen ? graphics::Point {160, 250} : graphics::Point {240, 170}));
        EXPECT_EQ(box->transform(), graphics::AffineTransform::makeRotation(c.angle));
        box->postDismissCleanup();
        EXPECT_EQ(box->superview(), nullptr);
    }
}

// The turns below are those of a portrait screen: on the game's landscape one nothing turns.
TEST_F(BTXAutoOrientViewTest, OnlyARealNewOrientationTurnsTheBoxWithinTheStatusBarsTime) {
    test::PortraitScreen screen;
    auto box = BTXAutoOrientView::initWithFrame({0, 0, 100, 100});
    box->show();
    ASSERT_EQ(box->bounds().size, (graphics::Size {320, 460}));
    // The value 1 is the orientation the box already has; the other three are refused as well,
    // whereas 3, landscape right, is accepted.
    for (int value : {0, 1, 5, -1}) {
        EXPECT_FALSE(box->shouldReactToOrientation(value)) << value;
    }
    EXPECT_TRUE(box->shouldReactToOrientation(3));

    deviceTurned();
    advance(0.5);
    EXPECT_TRUE(box->transform().isIdentity()) << "the same orientation changes nothing";

    turnTo(InterfaceOrientation::LandscapeRight);
    deviceTurned();
    EXPECT_EQ(box->bounds().size, (graphics::Size {460, 320})) << "the model value at once";
    EXPECT_EQ(box->orientation(), 3);
    // For a rotation, b is the sine of the angle and a the cosine. At 0.15 seconds b lies between
    // its start at 0 and its end at 1; at 0.35 seconds the quarter turn is complete, with b at 1
    // and a at 0. The presentation is read because the box's own values jump to the end at once.
    advance(0.15);
    auto const half = box->presentation().transform;
    EXPECT_GT(half.b, 0.1f) << "turning on screen";
    EXPECT_LT(half.b, 0.99f);
    advance(0.2);
    auto const end = box->presentation().transform;
    EXPECT_NEAR(end.b, 1, 1e-4);
    EXPECT_NEAR(end.a, 0, 1e-4);
}

TEST_F(BTXAutoOrientViewTest, TheCloseNotificationRemovesTheBoxAndBothObservations) {
    test::PortraitScreen screen;
    auto box = BTXAutoOrientView::init();
    box->show();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Despite its name, this notification takes a shown box away.
    center.postNotification(BTXAutoOrientView::ShowBoxNotification);
    EXPECT_EQ(box->superview(), nullptr);

    // Neither notification reaches it any more: it is neither shown again nor turned.
    window->addSubview(box);
    center.postNotification(BTXAutoOrientView::ShowBoxNotification);
    EXPECT_EQ(box->superview(), window.get());
    turnTo(InterfaceOrientation::LandscapeLeft);
    deviceTurned();
    // The box still has the upright transform and the orientation 1 it was shown with, although
    // both the status bar and the device have turned.
    EXPECT_TRUE(box->transform().isIdentity());
    EXPECT_EQ(box->orientation(), 1);
}

TEST_F(BTXAutoOrientViewTest, DismissingKeepsHearingTheCloseNotificationOnly) {
    test::PortraitScreen screen;
    auto box = BTXAutoOrientView::init();
    box->show();
    box->postDismissCleanup();
    // The box is put back by hand, so that the close notification has something to remove.
    window->addSubview(box);
    turnTo(InterfaceOrientation::LandscapeLeft);
    deviceTurned();
    EXPECT_TRUE(box->transform().isIdentity()) << "rotations are no longer heard";
    foundation::NotificationCenter::defaultCenter().postNotification(
        BTXAutoOrientView::ShowBoxNotification);
    EXPECT_EQ(box->superview(), nullptr);
}

TEST_F(BTXAutoOrientViewTest, ABoxThatGoesLeavesNoObserverBehind) {
    {
        auto box = BTXAutoOrientView::init();
        box->show();
        box->removeFromSuperview();
    }
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.postNotification(BTXAutoOrientView::ShowBoxNotification);
    center.postNotification(BTXAutoOrientView::DeviceOrientationNotification);
}

TEST_F(BTXAutoOrientViewTest, TheRoundedPathKeepsItsCornersClear) {
    struct Case {
        float radius;
        bool cornerFilled;
    };
    // With a radius of 10 the corner's circle is centered on (10, 10). The middle of pixel (1, 1)
    // is 8.5 away in each direction, about 12 in all, so it lies outside and stays clear. Pixel
    // (20, 1) is on the straight part of the edge, between 10 and 30. With radius 0 the corner is
    // square and filled.
    for (auto const& c : {Case {10, false}, Case {0, true}}) {
        SCOPED_TRACE(c.radius);
        ui::GraphicsContext context({40, 40});
        BTXAutoOrientView::drawRect(
            context, {0, 0, 40, 40}, ui::Color::colorWithRed(1, 0, 0), c.radius);
        auto const pixels = context.makeImage();
        EXPECT_EQ(pixels.pixel(1, 1).a > 128, c.cornerFilled);
        EXPECT_GT(pixels.pixel(20, 20).a, 250);
        EXPECT_GT(pixels.pixel(20, 1).a, 128) << "the edges stay filled";
    }
    // Without a color nothing is painted, not even the middle.
    ui::GraphicsContext none({10, 10});
    BTXAutoOrientView::drawRect(none, {0, 0, 10, 10}, std::nullopt, 10);
    EXPECT_EQ(none.makeImage().pixel(5, 5).a, 0);
}

}
