#include <support/WindowRenderFixture.hpp>

#include <foundation/RunLoop.hpp>
#include <graphics/GLES.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>

namespace test {

void WindowRenderFixture::SetUp() {
    GLFixture::SetUp();
    ui::Application::reset();
    setUpBeforeWindow();
    window = ui::Window::create({{0, 0}, {float(width()), float(height())}});
    setUpWindow(*window);
    window->makeKeyAndVisible();
}

void WindowRenderFixture::TearDown() {
    renderer.releaseTextures();
    window = nullptr;
    ui::Animator::reset();
    foundation::RunLoop::main().reset();
    ui::Application::reset();
    tearDownAfterWindow();
    GLFixture::TearDown();
}

void WindowRenderFixture::draw() {
    glClearColor(background.red, background.green, background.blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(*window);
}

}
