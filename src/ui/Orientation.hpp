#pragma once

#include <graphics/Geometry.hpp>
#include <ui/Application.hpp>

#include <optional>

namespace ui {

// The status bar's height in points, while it shows.
inline constexpr float statusBarHeight = 20;

// The application's status-bar orientation, as the platform numbers it.
int statusBarOrientation();
// Whether an orientation, as the platform numbers it, is one of the two landscape ones.
bool isLandscape(int orientation);
// The main screen less the status bar across its top while the bar shows.
graphics::Rect applicationFrame();

// The angle a view turns by in landscape left. The ad clients that stand their views
// upright agree on every other orientation; for this one some turn by -pi/2 and others by
// 3 * pi / 2, which give the same picture but transforms that differ in the last bits.
enum class LandscapeLeftAngle { MinusQuarterTurn, ThreeQuarterTurns };

// The rotation that stands a view upright in a status-bar orientation: by -pi upside down,
// by pi/2 in landscape right, by the given angle in landscape left, and none in portrait
// (or for any number that names no orientation).
graphics::AffineTransform transformForOrientation(
    InterfaceOrientation orientation, LandscapeLeftAngle landscapeLeft);

// Whether an area (a window's or the screen's bounds) already stands as the player sees the
// landscape screen: wider than tall. Such an area is the game's window, on the phone and on the
// tablet; a view laid out for the status bar's orientation takes it as it is, its sides
// unswapped and unturned. Only in a portrait area, the screen of a device held on its side, is
// a landscape view laid out on its side and turned upright.
bool standsInLandscape(graphics::Size area);

// Whether a view laid out for an orientation, as the platform numbers it, lies on its side in
// that area: a landscape orientation in a portrait area.
bool liesOnItsSide(int orientation, graphics::Size area);

// The rotation that stands a view upright in an area: none in a landscape area, where the
// area's own axes are what the player sees; else that of transformForOrientation.
graphics::AffineTransform transformForOrientationIn(
    graphics::Size area, InterfaceOrientation orientation, LandscapeLeftAngle landscapeLeft);

// The angle a web page reads as its window's orientation: 0 upright, 180 upside down, 90
// in landscape right, -90 in landscape left; none for a number that names no orientation.
std::optional<int> orientationDegrees(InterfaceOrientation orientation);

}
