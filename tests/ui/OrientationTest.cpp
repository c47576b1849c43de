/*
 * Checks the functions that turn an orientation number into a rotation, an angle in degrees or a
 * yes-or-no answer, mostly with tables of cases. The numbers run from 0 to 5 so that the values on
 * both sides of the four orientations are covered too. One test goes through the shared
 * application object, whose status bar settings outlive the test; the others pass in what they
 * need.
 */
#include <ui/Orientation.hpp>

#include <ui/Screen.hpp>

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>

using graphics::AffineTransform;
using ui::InterfaceOrientation;
using ui::LandscapeLeftAngle;

TEST(Orientation, TurnsEachOrientationUpright) {
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        int orientation;
        LandscapeLeftAngle landscapeLeft;
        AffineTransform transform;
    };
    // The second column matters for orientation 4 alone: it becomes -pi/2 or 3 * pi/2, which are a
    // full turn apart and so end in the same position. Orientation 3 gives pi/2 with either
    // setting.
    Case const cases[] = {
        {1, LandscapeLeftAngle::MinusQuarterTurn, AffineTransform::identity()},
        {2, LandscapeLeftAngle::MinusQuarterTurn, AffineTransform::makeRotation(-pi)},
        {3, LandscapeLeftAngle::MinusQuarterTurn, AffineTransform::makeRotation(pi / 2)},
        {4, LandscapeLeftAngle::MinusQuarterTurn, AffineTransform::makeRotation(-pi / 2)},
        {4, LandscapeLeftAngle::ThreeQuarterTurns, AffineTransform::makeRotation(3 * pi / 2)},
        {3, LandscapeLeftAngle::ThreeQuarterTurns, AffineTransform::makeRotation(pi / 2)},
        // Numbers that name no orientation (the device's face up and down) turn nothing.
        {0, LandscapeLeftAngle::ThreeQuarterTurns, AffineTransform::identity()},
        {5, LandscapeLeftAngle::MinusQuarterTurn, AffineTransform::identity()},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ui::transformForOrientation(InterfaceOrientation(c.orientation), c.landscapeLeft),
            c.transform)
            << c.orientation;
    }
}

TEST(Orientation, TellsTheLandscapeOrientationsByNumber) {
    for (int orientation = 0; orientation <= 5; ++orientation)
        EXPECT_EQ(ui::isLandscape(orientation), orientation == 3 || orientation == 4)
            << orientation;
}

TEST(Orientation, ReadsTheStatusBarAndLeavesItsHeightOutOfTheScreen) {
    auto& application = ui::Application::sharedApplication();
    // The application is shared, so the test sets the orientation and the bar's visibility itself
    // before it reads anything that depends on them.
    application.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::statusBarOrientation(), 4);
    application.setStatusBarHidden(false);
    // A visible bar takes 20 points off the top: the frame starts at y = 20 and is 320 - 20 = 300
    // high. Hidden, it takes nothing.
    EXPECT_EQ(ui::applicationFrame(), graphics::makeRect(0, 20, 480, 300));
    application.setStatusBarHidden(true);
    EXPECT_EQ(ui::applicationFrame(), graphics::makeRect(0, 0, 480, 320));
}

TEST(Orientation, GivesEachOrientationTheAngleAWebPageReads) {
    struct Case {
        int orientation;
        std::optional<int> degrees;
    };
    // An upright device gives 0 degrees, while a number that names no orientation gives no value
    // at all, so callers can tell the two apart. The two landscape orientations differ in sign: 3
    // is 90 and 4 is -90.
    for (Case const c : {Case {1, 0}, Case {2, 180}, Case {3, 90}, Case {4, -90},
             Case {0, std::nullopt}, Case {5, std::nullopt}}) {
        EXPECT_EQ(ui::orientationDegrees(InterfaceOrientation(c.orientation)), c.degrees)
            << c.orientation;
    }
}

// The game's window is landscape already, on the phone and the tablet: nothing turns in it.
// A portrait area (a device held on its side) turns a view upright as the status bar says.
TEST(Orientation, TurnsAViewOnlyInAPortraitArea) {
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        graphics::Size area;
        int orientation;
        bool onItsSide;
        AffineTransform transform;
    };
    // Two conditions meet here. In an area wider than high nothing turns, not even orientation 2.
    // In the other areas the orientation decides, and lying on the side is narrower than being
    // turned: 320x480 with orientation 2 turns by -pi but does not count as on its side.
    Case const cases[] = {
        {{480, 320}, 3, false, AffineTransform::identity()},
        {{480, 320}, 4, false, AffineTransform::identity()},
        {{1024, 768}, 3, false, AffineTransform::identity()},
        {{1024, 768}, 4, false, AffineTransform::identity()},
        {{480, 320}, 2, false, AffineTransform::identity()},
        {{480, 320}, 1, false, AffineTransform::identity()},
        {{320, 480}, 3, true, AffineTransform::makeRotation(pi / 2)},
        {{768, 1024}, 4, true, AffineTransform::makeRotation(-pi / 2)},
        {{320, 480}, 2, false, AffineTransform::makeRotation(-pi)},
        {{320, 480}, 1, false, AffineTransform::identity()},
        // A square area is no landscape screen.
        {{400, 400}, 3, true, AffineTransform::makeRotation(pi / 2)},
    };
    for (auto const& c : cases) {
        std::string what = std::to_string(int(c.area.width)) + "x"
            + std::to_string(int(c.area.height)) + " in " + std::to_string(c.orientation);
        // The comparison is strict, so 400x400 is not landscape and orientation 3 turns a view in
        // it by pi/2.
        EXPECT_EQ(ui::standsInLandscape(c.area), c.area.width > c.area.height) << what;
        EXPECT_EQ(ui::liesOnItsSide(c.orientation, c.area), c.onItsSide) << what;
        EXPECT_EQ(ui::transformForOrientationIn(c.area, InterfaceOrientation(c.orientation),
                      LandscapeLeftAngle::MinusQuarterTurn),
            c.transform)
            << what;
    }
}
