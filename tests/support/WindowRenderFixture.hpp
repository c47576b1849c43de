#pragma once

#include <support/GLFixture.hpp>

#include <base/Ref.hpp>
#include <engine/ViewRenderer.hpp>
#include <foundation/Clock.hpp>
#include <graphics/Geometry.hpp>
#include <ui/Window.hpp>

namespace test {

// The GL fixture with the view system over it, as the game's window draws: the application
// reset, a manual clock, a window over the whole framebuffer made key and visible, and the
// engine's view renderer. draw() clears to the background colour (white unless a derived
// fixture sets another) and draws the window's views over it.
//
// Order of set-up: the GL context, setUpBeforeWindow(), the window made, setUpWindow(window),
// the window made key and visible. Tear-down: the renderer's textures released, the window
// dropped, the main run loop emptied, tearDownAfterWindow(), the shared instances dropped
// while the GL context is current, the context gone.
class WindowRenderFixture : public GLFixture {
protected:
    explicit WindowRenderFixture(int width = 480, int height = 320)
        : GLFixture(width, height) { }

    void SetUp() override;
    void TearDown() override;

    // Hooks of the set-up and tear-down order above; empty by default.
    virtual void setUpBeforeWindow() { }
    virtual void setUpWindow(ui::Window&) { }
    virtual void tearDownAfterWindow() { }

    // The game underneath (the clear colour), then the window's views.
    void draw();
    // The pixel at (x, y) counted from the top-left, as views count.
    graphics::Rgba at(int x, int y) const { return pixel(x, height() - 1 - y); }
    graphics::Rgba at(graphics::Point point) const { return at(int(point.x), int(point.y)); }

    struct ClearColor {
        float red, green, blue;
    };
    ClearColor background {1, 1, 1};

    foundation::ScopedManualClock clock;
    engine::ViewRenderer renderer;
    base::Ref<ui::Window> window;
};

}
