/*
 * Checks drawing into a texture, reading it back, saving it as an image and showing it in a scene.
 * Most tests share one picture, blue over red, whose two halves reveal a vertical flip at any
 * stage. Drawing goes between begin() and end(), and the results are read as pixels from the
 * target, from decoded files or from the fixture's framebuffer. OpenGL state is shared by all of
 * this, so the tests check what the target puts back and restore the colour mask themselves before
 * going on.
 */
#include "EffectsFixture.hpp"

#include <effects/RenderTexture.hpp>

#include <engine/Layer.hpp>
#include <engine/Sprite.hpp>
#include <engine/Texture2D.hpp>
#include <foundation/Sandbox.hpp>
#include <support/TempDir.hpp>

#include <cstdlib>
#include <fstream>

using namespace effects;
using engine::Color4B;
using engine::ColorLayer;

namespace {

using RenderTextureTest = test::EffectsTest;

// Compares red, green and blue separately and ignores alpha. The tolerance is the largest
// difference allowed in each channel.
bool near(graphics::Rgba p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance
        && std::abs(p.b - b) <= tolerance;
}

// Red below, blue in the top half of a 64 x 32 texture, drawn under a 2D projection of the
// texture's own size.
void drawHalves(RenderTexture& target) {
    // Saved because the viewport set below has the texture's size and would otherwise remain in
    // force for later drawing.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    target.begin();
    glViewport(0, 0, 64, 32);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit equals one pixel, with y growing upwards, so the layer placed at y = 16 fills rows
    // 16 to 31, the upper half.
    glOrthof(0, 64, 0, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}, 64, 16)->visit();
    auto top = ColorLayer::layerWithColor(Color4B {0, 0, 255, 255}, 64, 16);
    top->setPosition({0, 16});
    top->visit();
    glPopMatrix();
    // Push and pop act on the stack of the current matrix mode, so the projection has to be
    // selected again before its pop. The mode is then left at modelview.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    target.end();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}

TEST_F(RenderTextureTest, TheTextureIsAPowerOfTwoOfAtLeastEight) {
    struct Case {
        int w, h;
        unsigned side;
    };
    // The longer side decides, rounded up to a power of two, and both sides get it: 9 needs 16,
    // and 1 x 100 becomes 128 x 128. The content size keeps what was asked for.
    for (auto c : {Case {480, 320, 512}, Case {5, 5, 8}, Case {8, 9, 16}, Case {1, 100, 128}}) {
        auto target = RenderTexture::renderTextureWithWidth(c.w, c.h);
        EXPECT_EQ(target->texture()->pixelsWide(), c.side) << c.w << "x" << c.h;
        EXPECT_EQ(target->texture()->pixelsHigh(), c.side);
        EXPECT_EQ(target->texture()->contentSize(), (engine::Size {float(c.w), float(c.h)}));
        // OpenGL stores the bottom row first, so the sprite is mirrored vertically to show the
        // picture upright.
        EXPECT_EQ(target->sprite()->scaleY(), -1);
        EXPECT_EQ(target->sprite()->parent(), target.get());
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    // Creating a target binds its own framebuffer for a while; the fixture's must be bound again
    // afterwards.
    EXPECT_EQ(GLuint(bound), framebuffer());
}

TEST_F(RenderTextureTest, DrawingBetweenBeginAndEndGoesIntoTheTextureReadBackUpright) {
    auto target = RenderTexture::renderTextureWithWidth(64, 32);
    // Chosen to differ from the green passed to clear(): a leaked clear colour would read 1 in the
    // second component instead of 0.5.
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    target->clear(0, 1, 0, 1);
    // The clear colour of the frame is put back.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 0.5f);
    EXPECT_EQ(clear[3], 1.0f);
    auto cleared = target->getUIImageFromBuffer();
    ASSERT_EQ(cleared.width(), 64);
    // The texture is 64 x 64, but the image covers just the 32 rows requested.
    ASSERT_EQ(cleared.height(), 32);
    EXPECT_TRUE(near(cleared.pixel(10, 10), 0, 255, 0));

    drawHalves(*target);
    auto image = target->getUIImageFromBuffer();
    // The top of the drawing is the image's top row.
    EXPECT_TRUE(near(image.pixel(5, 2), 0, 0, 255)) << image.pixel(5, 2);
    EXPECT_TRUE(near(image.pixel(5, 29), 255, 0, 0)) << image.pixel(5, 29);
    // The screen's framebuffer was not drawn on.
    EXPECT_TRUE(near(pixel(5, 5), 0, 0, 0));
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // By now alpha writing is switched off, and that outlasts end(). The full mask is set again so
    // that later drawing can write alpha.
    EXPECT_FALSE(mask[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(RenderTextureTest, SavesAPNGAndAJPEGIntoTheDocumentsFolderAndRefusesNamesLeavingIt) {
    test::TempDir home;
    std::string previousRoot = foundation::Sandbox::root();
    // Points the Documents folder into the temporary directory. The root is shared by the process,
    // hence the saved value put back at the end.
    foundation::Sandbox::setRoot(home.path().string());
    auto target = RenderTexture::renderTextureWithWidth(64, 32);
    target->clear(0, 0, 0, 1);
    drawHalves(*target);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    std::string documents = foundation::Sandbox::documentsPath();
    ASSERT_TRUE(target->saveBuffer("shot.png", ImageFormatPNG));
    ASSERT_TRUE(target->saveBuffer("shot.jpg"));
    // The format decides, whatever the name says.
    ASSERT_TRUE(target->saveBuffer("named.png", ImageFormatJPG));
    for (auto const& name : {"shot.png", "shot.jpg", "named.png"}) {
        auto decoded = graphics::Image::decodeFile(documents + "/" + name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(decoded->width(), 64);
        EXPECT_EQ(decoded->height(), 32);
        // PNG is lossless and must match exactly, while JPEG may shift colours slightly.
        // "named.png" gets the wider tolerance too, as it holds JPEG data.
        int tolerance = std::string(name) == "shot.png" ? 0 : 8;
        EXPECT_TRUE(near(decoded->pixel(10, 4), 0, 0, 255, tolerance))
            << name << decoded->pixel(10, 4);
        EXPECT_TRUE(near(decoded->pixel(10, 27), 255, 0, 0, tolerance))
            << name << decoded->pixel(10, 27);
    }
    std::ifstream jpeg(documents + "/named.png", std::ios::binary);
    char magic[2] {};
    jpeg.read(magic, 2);
    // A JPEG stream begins with the bytes FF D8, which proves the encoding independently of the
    // decoder.
    EXPECT_EQ(std::uint8_t(magic[0]), 0xFF);
    EXPECT_EQ(std::uint8_t(magic[1]), 0xD8);

    // An absolute name outside Documents, in this test's own folder.
    auto const absolute = (home.path() / "absolute.png").string();
    // The names climb out directly, are absolute, are empty, or enter a folder first and then
    // climb out past it. Looking only at the start of a name would miss the last kind.
    for (auto const& name :
        {std::string("../escape.png"), absolute, std::string(), std::string("a/../../b.png")})
        EXPECT_FALSE(target->saveBuffer(name, ImageFormatPNG)) << name;
    // A false result alone could still leave a file behind, so the places where two of these names
    // would lead are checked as well.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    foundation::Sandbox::setRoot(previousRoot);
}

TEST_F(RenderTextureTest, TheNodeShowsItsTextureUprightThroughItsSprite) {
    auto target = RenderTexture::renderTextureWithWidth(64, 32);
    target->clear(0, 0, 0, 1);
    drawHalves(*target);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    auto root = engine::SceneNode::node();
    // Centred here, the 64 x 32 sprite spans y from 84 to 116, so the samples at 110 and 90 fall
    // well inside its two halves.
    target->setPosition({100, 100});
    root->addChild(target);
    drawFrame(*root);
    // The sprite is centred on the node: blue above the centre line, red below.
    EXPECT_TRUE(near(pixel(100, 110), 0, 0, 255)) << pixel(100, 110);
    EXPECT_TRUE(near(pixel(100, 90), 255, 0, 0)) << pixel(100, 90);
}
