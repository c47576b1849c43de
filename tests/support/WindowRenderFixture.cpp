/*
 * Gives each test a shown window to draw with GL, with hooks before the window is made, before it
 * is shown and after it is let go.
 */
#include <support/WindowRenderFixture.hpp>

#include <foundation/RunLoop.hpp>
#include <graphics/GLES.hpp>

namespace test {

void WindowRenderFixture::SetUp() {
    GLFixture::SetUp();
    setUpBeforeWindow();
    window = ui::Window::create({{0, 0}, {float(width()), float(height())}});
    setUpWindow(*window);
    window->makeKeyAndVisible();
}

void WindowRenderFixture::TearDown() {
    // The textures go before the GL fixture does, since deleting them needs a context.
    renderer.releaseTextures();
    window = nullptr;
    foundation::RunLoop::main().reset();
    tearDownAfterWindow();
    GLFixture::TearDown();
}

void WindowRenderFixture::draw() {
    glClearColor(background.red, background.green, background.blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(*window);
}

}
