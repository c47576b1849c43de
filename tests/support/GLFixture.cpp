/*
 * Gives each test its own headless OpenGL ES context and framebuffer, with helpers to read the
 * result back. SetUp makes the surface, lets makeDrawable build the buffers on it and then sets
 * the matrices, so a test body can draw at once. TearDown goes the other way: it saves the picture
 * of a failed test, deletes the GL names while their context is current and lets the surface go
 * last.
 */
#include <support/GLFixture.hpp>

#include <base/SharedInstance.hpp>

#include <cstdlib>
#include <iostream>

namespace test {

::testing::AssertionResult colorNear(
    graphics::Rgba actual, graphics::Rgba expected, int tolerance, Alpha alpha) {
    // The limit itself passes: 250 against 255 is close at a tolerance of 5 but not at 4.
    auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b)
        && (alpha == Alpha::Ignored || close(actual.a, expected.a)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << actual << " is not " << expected << " within " << tolerance;
}

std::array<float, 16> modelViewMatrix() {
    std::array<float, 16> m {};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

Drawable makeDrawable(graphics::Surface& surface) {
    Drawable drawable;
    glGenRenderbuffersOES(1, &drawable.renderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, drawable.renderbuffer);
    // The storage goes to the bound renderbuffer, hence the bind above. EXPECT is used because
    // gtest's ASSERT macros do not work in a function that returns a value; SetUp looks at
    // HasFailure instead.
    EXPECT_TRUE(surface.context().renderbufferStorage(GL_RENDERBUFFER_OES, surface));
    glGenFramebuffersOES(1, &drawable.framebuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, drawable.framebuffer);
    glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, drawable.renderbuffer);
    EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    glViewport(0, 0, surface.pixelWidth(), surface.pixelHeight());
    return drawable;
}

GLFixture::GLFixture(int width, int height, graphics::ColorFormat format)
    : width_(width)
    , height_(height)
    , format_(format) {
}

void GLFixture::SetUp() {
    surface_ = graphics::Surface::createHeadless({width_, height_, 1, "test"});
    ASSERT_TRUE(surface_) << "no headless OpenGL ES 1.1 context";
    surface_->setDrawableFormat(format_);
    auto drawable = makeDrawable(*surface_);
    renderbuffer_ = drawable.renderbuffer;
    framebuffer_ = drawable.framebuffer;
    ASSERT_FALSE(HasFailure());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, GLfloat(width_), 0, GLfloat(height_), -1, 1);
    // Model-view stays selected, so a test's own matrix calls leave the projection alone.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

void GLFixture::TearDown() {
    // gtest calls TearDown after a failed SetUp too; without a surface there is nothing to
    // release.
    if (!surface_)
        return;
    // The test may have left another context current or another framebuffer bound, so both are put
    // back before reading.
    if (HasFailure() && graphics::GLContext::setCurrentContext(&surface_->context())) {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // The slashes of a parameterised name would be taken as folders: Sizes/Draw.Fills/0
        // becomes Sizes_Draw.Fills_0.
        for (auto& c : name) {
            if (c == '/')
                c = '_';
        }
        auto path = saveImage(name);
        if (!path.empty())
            std::cout << "The framebuffer was saved to " << path.string() << "\n";
    }
    if (graphics::GLContext::setCurrentContext(&surface_->context())) {
        // The shared instances hold names of this context (textures, the director's
        // buffers): they go while it is current, not after the test as the test main
        // drops them.
        base::resetSharedInstances();
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        glDeleteFramebuffersOES(1, &framebuffer_);
        glDeleteRenderbuffersOES(1, &renderbuffer_);
    }
    surface_ = nullptr;
}

graphics::Rgba GLFixture::pixel(int x, int y) const {
    auto image = surface_->readPixels(x, y, 1, 1);
    // A failed read gives a default colour, not a test failure.
    return image ? image->pixel(0, 0) : graphics::Rgba {};
}

graphics::Image GLFixture::image() const {
    auto image = surface_->readPixels();
    return image ? *image : graphics::Image();
}

std::filesystem::path GLFixture::saveImage(std::string const& name) const {
    auto const* configured = std::getenv("QUILLABY_TEST_OUTPUT");
    std::filesystem::path folder = configured && *configured ? configured : "test-output";
    // The error_code overloads do not throw on a file problem; a folder that could not be made
    // shows up as a failed writePNG and an empty path.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto path = std::filesystem::absolute(folder / (name + ".png"), error);
    auto frame = image();
    if (frame.isEmpty() || !frame.writePNG(path))
        return {};
    return path;
}

}
