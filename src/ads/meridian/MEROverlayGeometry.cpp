/*
 * Computes frames and offsets for full-screen and modal ad overlays from plain numbers, with no
 * state and no view touched. The frame functions place the overlay or panel within the screen,
 * window or application area, swapping width and height when liesOnItsSide says so. The layout
 * functions then divide a given size among bars, title, close button and web view.
 */
#include <ads/meridian/MEROverlayGeometry.hpp>

#include <cmath>
#include <string_view>

namespace ads::meridian::overlay_geometry {

using ui::liesOnItsSide;

graphics::AffineTransform transformForOrientation(int statusBarOrientation, graphics::Size area) {
    return ui::transformForOrientationIn(area, ui::InterfaceOrientation(statusBarOrientation),
        ui::LandscapeLeftAngle::ThreeQuarterTurns);
}

graphics::Rect fullScreenFrame(FullScreenInput const& input) {
    // One non-zero side is enough to take the given size as it is, at the origin and without room
    // for the status bar.
    bool explicitSize = input.overlaySize.width != 0 || input.overlaySize.height != 0;
    if (explicitSize)
        return {{0, 0}, input.overlaySize};
    auto const& b = input.screenBounds.size;
    // With fewer than two subviews the screen and the interface orientation decide; otherwise the
    // window and the overlay's own orientation do. For a bar of height s, a 320 x 480 screen on
    // its side gives a frame at (0, s) of 480 x (320 - s).
    if (input.windowSubviews < 2) {
        float s = input.statusBarVisible ? statusBarHeight : 0;
        if (liesOnItsSide(input.interfaceOrientation, b))
            return {{0, s}, {b.height, b.width - s}};
        return {{0, s}, {b.width, b.height - s}};
    }
    auto const& f = input.windowFrame.size;
    bool landscape = liesOnItsSide(input.overlayOrientation, f);
    // The status bar's strip is left when the window is as tall as a landscape screen (for a
    // landscape window, or an overlay on its side) or a portrait one.
    bool landscapeHeight = landscape || ui::standsInLandscape(f);
    // The heights are compared exactly, so a window already shortened is not cut again: an upright
    // 320 x 480 window loses the bar's height, a 320 x 460 one does not.
    bool allowance = input.statusBarVisible
        && (landscapeHeight ? (f.height == 320 || f.height == 768)
                            : (f.height == 480 || f.height == 1024));
    float y = allowance ? statusBarHeight : 0;
    float h = allowance ? f.height - statusBarHeight : f.height;
    if (landscape)
        return {{0, y}, {h, f.width}};
    return {{0, y}, {f.width, h}};
}

graphics::Rect applicationFrame(graphics::Rect screenBounds, bool statusBarVisible) {
    if (!statusBarVisible)
        return screenBounds;
    return {{screenBounds.origin.x, screenBounds.origin.y + statusBarHeight},
        {screenBounds.size.width, screenBounds.size.height - statusBarHeight}};
}

// A location of (0, 0) means centred, and a size with a zero side means the area less 20 each way.
// For an area at (0, 20) of 320 x 460 with both left at zero, upright, the centre is (160, 250)
// and the panel is 300 x 440 at (10, 30).
ModalFrame modalFrame(graphics::Rect applicationFrame, graphics::Point modalLocation,
    graphics::Size modalSize, int interfaceOrientation) {
    auto const& a = applicationFrame;
    ModalFrame result;
    result.centre = {
        a.origin.x + std::ceil(a.size.width * 0.5f), a.origin.y + std::ceil(a.size.height * 0.5f)};
    result.centred = modalLocation.x == 0 && modalLocation.y == 0;
    graphics::Point o = result.centred ? graphics::Point {10, 10} : modalLocation;
    graphics::Size s = (modalSize.width == 0 || modalSize.height == 0)
        ? graphics::Size {a.size.width - 20, a.size.height - 20}
        : modalSize;
    if (liesOnItsSide(interfaceOrientation, a.size))
        result.frame = {{o.y, o.x}, {s.height, s.width}};
    else
        result.frame = {o, s};
    // Runs after the swap because the origin has to come from the final width and height; it
    // replaces the provisional (10, 10).
    if (result.centred) {
        result.frame.origin = {result.centre.x - result.frame.size.width / 2,
            result.centre.y - result.frame.size.height / 2};
    }
    return result;
}

ModalLayout modalLayout(graphics::Size panel, bool titlebar, float labelHeight) {
    float w = panel.width;
    float h = panel.height;
    ModalLayout layout;
    if (!titlebar) {
        layout.webView = {{11, 10}, {w - 22, h - 21}};
        return layout;
    }
    // The close button is a square as high as the title. In a 300 x 440 panel with labelHeight 18
    // that height is 26, so the web view starts at y 36, is 393 high and ends 11 above the panel's
    // bottom.
    layout.titleLabel = {{26, 10}, {w - 22 - (labelHeight + 16), labelHeight + 8}};
    float t = layout.titleLabel.size.height;
    layout.closeButton = {{w - (t + 10), 10}, {t, t}};
    layout.webView = {{11, t + 10}, {w - 22, h - t - 21}};
    return layout;
}

FullScreenLayout fullScreenLayout(graphics::Size overlay, bool titlebar, bool bottomBar) {
    FullScreenLayout layout;
    layout.webView = {{0, 0}, overlay};
    if (titlebar) {
        layout.titleBar = {{0, 0}, {overlay.width, barHeight}};
        layout.webView = {{0, barHeight}, {overlay.width, overlay.height - barHeight}};
    }
    if (bottomBar) {
        // The web view has already lost the title bar's height here. An overlay 480 high with both
        // bars leaves it 436, then 392, and the bottom bar starts at 392 + 44 = 436.
        layout.webView.size.height -= barHeight;
        layout.bottomBar = {{0, layout.webView.size.height + (titlebar ? barHeight : 0)},
            {layout.webView.size.width, barHeight}};
    }
    return layout;
}

// The offset points against the movement, with y growing downwards: "SlideRight" starts one full
// width to the left. Names must match exactly.
graphics::Point slideOffset(std::string_view transition, graphics::Size size) {
    if (transition == "SlideUp")
        return {0, size.height};
    if (transition == "SlideDown")
        return {0, -size.height};
    if (transition == "SlideRight")
        return {-size.width, 0};
    if (transition == "SlideLeft")
        return {size.width, 0};
    return {};
}

}
