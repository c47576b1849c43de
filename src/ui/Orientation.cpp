/*
 * Answers how the screen stands and which rotation sets a view upright in it. The orientation and
 * the area are judged apart: isLandscape looks at the number, standsInLandscape at the sides.
 * liesOnItsSide and transformForOrientationIn combine the two, so that a view is turned only in an
 * area that is not wider than tall.
 */
#include <ui/Orientation.hpp>

#include <ui/Screen.hpp>

#include <numbers>

namespace ui {

int statusBarOrientation() {
    return int(Application::sharedApplication().statusBarOrientation());
}

bool isLandscape(int orientation) {
    return orientation == int(InterfaceOrientation::LandscapeRight)
        || orientation == int(InterfaceOrientation::LandscapeLeft);
}

graphics::Rect applicationFrame() {
    auto frame = Screen::mainScreen().bounds();
    if (!Application::sharedApplication().isStatusBarHidden()) {
        // A 320 by 480 screen gives {0, 20, 320, 460}: the height shrinks by as much as the top
        // moves down, so the bottom edge stays in place.
        frame.origin.y += statusBarHeight;
        frame.size.height -= statusBarHeight;
    }
    return frame;
}

graphics::AffineTransform transformForOrientation(
    InterfaceOrientation orientation, LandscapeLeftAngle landscapeLeft) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        return graphics::AffineTransform::makeRotation(-pi);
    case InterfaceOrientation::LandscapeRight:
        return graphics::AffineTransform::makeRotation(pi / 2);
    case InterfaceOrientation::LandscapeLeft:
        return graphics::AffineTransform::makeRotation(
            landscapeLeft == LandscapeLeftAngle::MinusQuarterTurn ? -pi / 2 : 3 * pi / 2);
    default:
        return graphics::AffineTransform::identity();
    }
}

bool standsInLandscape(graphics::Size area) {
    // A square area counts as portrait, so a landscape view in it is turned.
    return area.width > area.height;
}

bool liesOnItsSide(int orientation, graphics::Size area) {
    // Landscape left or right lies on its side in 320 by 480, but not in 480 by 320.
    return isLandscape(orientation) && !standsInLandscape(area);
}

graphics::AffineTransform transformForOrientationIn(
    graphics::Size area, InterfaceOrientation orientation, LandscapeLeftAngle landscapeLeft) {
    if (standsInLandscape(area))
        return graphics::AffineTransform::identity();
    return transformForOrientation(orientation, landscapeLeft);
}

std::optional<int> orientationDegrees(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::Portrait:
        return 0;
    case InterfaceOrientation::PortraitUpsideDown:
        return 180;
    case InterfaceOrientation::LandscapeRight:
        return 90;
    case InterfaceOrientation::LandscapeLeft:
        return -90;
    }
    // Reached only by a value that matches none of the four enumerators, such as one cast from a
    // number.
    return std::nullopt;
}

}
