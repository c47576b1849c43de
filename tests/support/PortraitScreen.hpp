#pragma once

#include <graphics/Surface.hpp>
#include <ui/Screen.hpp>

namespace test {

// The main screen of a device that stands upright (320 x 480 points, 768 x 1024 on a tablet),
// as long as this lives; without it the screen is the game's, which stands in landscape.
class PortraitScreen {
public:
    explicit PortraitScreen(bool pad = false) {
        graphics::SurfaceOptions options;
        options.widthPoints = pad ? 768 : 320;
        options.heightPoints = pad ? 1024 : 480;
        ui::Screen::mainScreen().setSurface(graphics::Surface::createHeadless(options));
    }
    ~PortraitScreen() { ui::Screen::mainScreen().setSurface(nullptr); }
    PortraitScreen(PortraitScreen const&) = delete;
    PortraitScreen& operator=(PortraitScreen const&) = delete;
};

}
