/*
 * Draws textures into a framebuffer and reads the pixels back, to check formats, padding,
 * filtering, alpha and compressed files. Textures come from static factory functions, some of
 * which depend on settings shared by the whole class: the default alpha format, the image padding
 * and the alias flag. Tests therefore set these before making a texture. The draw helpers then
 * switch on the GL state a draw needs, and rgb reads one pixel with y counted from the bottom,
 * while image rows count from the top.
 */
#include "TextureRenderFixture.hpp"

#include <engine/PVRTexture.hpp>
#include <engine/Texture2D.hpp>

#include <base/Exception.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace engine;
using graphics::Rgba;
namespace pvr = test::pvr;

namespace {

// The helpers leave the blend function and the current colour as they find them, so a test that
// needs others sets them before it draws.
class Texture2DTest : public test::TextureRenderTest {
protected:
    // Draws the texture at the point with the default blend and white colour.
    void draw(Texture2D const& texture, Point at = {0, 0}) {
        // Drawing takes positions and texture coordinates from client arrays, so both arrays and
        // texturing have to be on before the call. They are switched off again so that no later GL
        // call inherits them.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        texture.drawAtPoint(at);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Waits until GL has carried out the draw, before the test reads pixels.
        glFinish();
    }

    // Stretches the texture's content over the rectangle, while draw keeps its natural size.
    // Enlarged texels let a test sample well inside one, away from its edges.
    void drawIn(Texture2D const& texture, Rect rect) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        texture.drawInRect(rect);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glFinish();
    }
};

// An n-bit channel as GL widens it to 8 bits.
int widen(unsigned value, int bits) {
    // Scales so that the largest n-bit value becomes 255: 31 in five bits gives 255, and 16 gives
    // 131.6, rounded to 132.
    return int(std::lround(value * 255.0 / ((1 << bits) - 1)));
}

TEST_F(Texture2DTest, SixteenBitFormatsKeepTheTruncatedColours) {
    Rgba const colours[] = {{255, 128, 0, 255}, {17, 34, 51, 255}, {200, 100, 50, 255}};
    graphics::Image image(3, 1);
    for (int x = 0; x < 3; ++x)
        image.setPixel(x, 0, colours[x]);
    // bits and shifts give the width and position of red, green and blue in the 16-bit value.
    // Alpha is left out, as the colours are opaque.
    struct Case {
        Texture2DPixelFormat format;
        int bits[3];
        int shifts[3];
        std::uint16_t (*convert)(Rgba);
    } const cases[] = {
        {Texture2DPixelFormat::RGB565, {5, 6, 5}, {11, 5, 0}, convertToRGB565},
        {Texture2DPixelFormat::RGBA4444, {4, 4, 4}, {12, 8, 4}, convertToRGBA4444},
        {Texture2DPixelFormat::RGB5A1, {5, 5, 5}, {11, 6, 1}, convertToRGB5A1},
    };
    for (auto const& c : cases) {
        clear();
        // The format is fixed when the texture is made, so the setting has to come first.
        Texture2D::setDefaultAlphaPixelFormat(c.format);
        auto texture = Texture2D::initWithImage(image);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        // One pixel of the texture becomes 8 x 8 on screen.
        texture->setAliasTexParameters();
        drawIn(*texture, makeRect(0, 0, 24, 8));
        for (int x = 0; x < 3; ++x) {
            // Packs the colour with the engine's own conversion, then takes the channels apart and
            // widens them as GL does. For {255, 128, 0} in RGB565 green is 32 of 63, which shows
            // as 130 and not as 128.
            std::uint16_t value = c.convert(colours[x]);
            Rgba expected {
                std::uint8_t(widen((value >> c.shifts[0]) & ((1u << c.bits[0]) - 1), c.bits[0])),
                std::uint8_t(widen((value >> c.shifts[1]) & ((1u << c.bits[1]) - 1), c.bits[1])),
                std::uint8_t(widen((value >> c.shifts[2]) & ((1u << c.bits[2]) - 1), c.bits[2])),
                255};
            // Samples the middle of each 8-pixel block, at x 4, 12 and 20.
            EXPECT_TRUE(near(rgb(x * 8 + 4, 4), expected)) << int(c.format) << " colour " << x;
        }
    }
    // The known colour of the three formats, read back from GL: 0xFC00, 0xF80F, 0xFC01.
    EXPECT_EQ(widen(0xFC00 >> 5 & 63, 6), 130);
}

TEST_F(Texture2DTest, ImagesArePaddedToTheSidesTheContextTakes) {
    // llvmpipe takes any side; a driver without GL_OES_texture_npot gets powers of two.
    bool anySide = graphics::gles::hasExtension("GL_OES_texture_npot")
        || graphics::gles::hasExtension("GL_ARB_texture_non_power_of_two");
    EXPECT_TRUE(anySide) << "the tests' driver was expected to take any side";
    // PowerOfTwo rounds each side up to a power of two. Automatic leaves such a side alone and
    // gives another just one extra texel where the driver allows it: 300 becomes 301 and 5 becomes
    // 6, while 1024 and 2 stay. A width of 3 gives 4 either way.
    struct Case {
        ImagePadding padding;
        int width, height;
        unsigned pixelsWide, pixelsHigh;
    } const cases[] = {
        {ImagePadding::PowerOfTwo, 1, 1, 1, 1},
        {ImagePadding::PowerOfTwo, 300, 200, 512, 256},
        {ImagePadding::PowerOfTwo, 3, 5, 4, 8},
        {ImagePadding::PowerOfTwo, 1024, 2, 1024, 2},
        {ImagePadding::PowerOfTwo, 64, 64, 64, 64},
        {ImagePadding::Automatic, 1, 1, 1, 1},
        {ImagePadding::Automatic, 300, 200, anySide ? 301u : 512u, anySide ? 201u : 256u},
        {ImagePadding::Automatic, 3, 5, 4, anySide ? 6u : 8u},
        {ImagePadding::Automatic, 1024, 2, 1024, 2},
        {ImagePadding::Automatic, 402, 412, anySide ? 403u : 512u, anySide ? 413u : 512u},
    };
    for (auto const& c : cases) {
        Texture2D::setImagePadding(c.padding);
        auto texture
            = Texture2D::initWithImage(test::solidImage(c.width, c.height, {255, 255, 255, 255}));
        ASSERT_TRUE(texture) << c.width << "x" << c.height;
        EXPECT_EQ(texture->pixelsWide(), c.pixelsWide) << c.width << "x" << c.height;
        EXPECT_EQ(texture->pixelsHigh(), c.pixelsHigh) << c.width << "x" << c.height;
        EXPECT_EQ(texture->contentSize(), (Size {float(c.width), float(c.height)}));
        // The content ends at this fraction of the texture, so the padding stays out of the
        // coordinates: 300 / 512 is about 0.586, but 300 / 301 is nearly 1.
        EXPECT_FLOAT_EQ(texture->maxS(), float(c.width) / float(c.pixelsWide));
        EXPECT_FLOAT_EQ(texture->maxT(), float(c.height) / float(c.pixelsHigh));
        EXPECT_NE(texture->name(), 0u);
    }
}

// The one transparent texel does for filtering what the power-of-two padding did: an
// image drawn enlarged, shifted by part of a pixel and filtered, its right and bottom
// edges fading out, gives the same picture either way.
TEST_F(Texture2DTest, BothPaddingsShowTheSamePicture) {
    // The colours change from pixel to pixel and the last column is translucent, so a shift or a
    // wrong edge changes the picture.
    graphics::Image image(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.setPixel(x, y,
                {std::uint8_t(50 * x), std::uint8_t(255 - 60 * y), std::uint8_t(90 + 30 * x),
                    std::uint8_t(x == 4 ? 160 : 255)});
        }
    }
    // Draws the image twice, enlarged in the rectangle and at its natural size at height 100.25,
    // which is above both rectangles used below. The fractions in the positions make filtering mix
    // neighbouring texels.
    auto picture = [&](ImagePadding padding, Rect rect) {
        Texture2D::setImagePadding(padding);
        auto texture = Texture2D::initWithImage(image);
        EXPECT_TRUE(texture);
        clear();
        // The check above does not stop the test, because ASSERT macros cannot be used in a
        // function that returns a value. This test keeps a failed texture from being dereferenced.
        if (texture) {
            drawIn(*texture, rect);
            draw(*texture, {rect.origin.x, 100.25f});
        }
        std::vector<graphics::Rgba> pixels;
        // Stored row by row from the bottom, so pixel (x, y) is at y * 128 + x, which the edge
        // check below relies on.
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x)
                pixels.push_back(rgb(x, y));
        }
        return pixels;
    };
    for (auto rect : {makeRect(3.5f, 7.25f, 41, 23), makeRect(0, 0, 128, 77)}) {
        auto powerOfTwo = picture(ImagePadding::PowerOfTwo, rect);
        auto anySide = picture(ImagePadding::Automatic, rect);
        int differing = 0;
        // Filtering with slightly different coordinates may round differently, so a difference of
        // 1 is allowed.
        for (std::size_t i = 0; i < powerOfTwo.size(); ++i)
            differing += near(anySide[i], powerOfTwo[i], 1) ? 0 : 1;
        EXPECT_EQ(differing, 0) << rect.size.width << "x" << rect.size.height;
        // The right edge fades to the black behind it rather than keeping the image's
        // last column.
        int right = int(rect.origin.x + rect.size.width) - 1;
        int row = int(rect.origin.y) + 10;
        // Blue is highest in the last column, 90 + 30 * 4 = 210, so without a fade it would not
        // fall towards the right. For the first rectangle this compares x 43 with x 37 in row 17.
        EXPECT_LT(int(anySide[std::size_t(row) * 128 + std::size_t(right)].b),
            int(anySide[std::size_t(row) * 128 + std::size_t(right - 6)].b) - 20);
    }
}

// A texture uploaded on first use is the texture initWithImage makes of the same image:
// the same sides, format and coordinates before its upload, the same picture after it.
TEST_F(Texture2DTest, ATextureUploadedOnFirstUseIsTheImagesTexture) {
    graphics::Image gradient(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            gradient.setPixel(x, y,
                {std::uint8_t(50 * x), std::uint8_t(255 - 60 * y), std::uint8_t(90 + 30 * x),
                    std::uint8_t(x == 4 ? 160 : 255)});
        }
    }
    // Opaque with four bits per component is the combination that gives RGB565, whatever the
    // default alpha format is.
    auto fourBit = test::opaqueImage(3, 2, {200, 100, 50, 255});
    fourBit.setBitsPerComponent(4);
    graphics::Image mask(6, 2, graphics::Image::Format::A8);
    for (int x = 0; x < 6; ++x)
        mask.setPixel(x, 1, {0, 0, 0, std::uint8_t(40 * x)});
    // The alias flag is part of the case because a deferred upload has to remember the filtering
    // asked for when the texture was made.
    struct Case {
        char const* name;
        graphics::Image image;
        Texture2DPixelFormat defaultFormat;
        bool alias;
    } const cases[] = {
        {"translucent RGBA4444", gradient, Texture2DPixelFormat::RGBA4444, false},
        {"translucent RGBA8888", gradient, Texture2DPixelFormat::RGBA8888, false},
        {"opaque RGB565", fourBit, Texture2DPixelFormat::RGBA4444, false},
        {"mask A8", mask, Texture2DPixelFormat::RGBA4444, true},
    };
    auto picture = [&](Texture2D const& texture) {
        clear();
        // A mask takes its colour from the current GL colour, so both pictures are drawn in white.
        glColor4f(1, 1, 1, 1);
        drawIn(texture, makeRect(3.5f, 7.25f, 41, 23));
        std::vector<graphics::Rgba> pixels;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x)
                pixels.push_back(rgb(x, y));
        }
        return pixels;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D::setDefaultAlphaPixelFormat(c.defaultFormat);
        Texture2D::setAliasNextInit(c.alias);
        auto now = Texture2D::initWithImage(c.image);
        // Making a texture uses up the flag, so it is set again for the second one; otherwise the
        // two would be filtered differently.
        Texture2D::setAliasNextInit(c.alias);
        int reloads = 0;
        // The image given here settles the sides and the format, while the pixels uploaded come
        // from the callback. It captures by reference, so the first use has to happen within this
        // round of the loop.
        auto later = Texture2D::initWithImageUploadedOnFirstUse(c.image, [&] {
            ++reloads;
            return std::optional<graphics::Image>(c.image);
        });
        // Settings changed after the texture was made do not change what it uploads.
        Texture2D::setDefaultAlphaPixelFormat(Texture2DPixelFormat::RGB5A1);
        ASSERT_TRUE(now && later);
        // Has to be checked before name() is called, as that starts the upload.
        EXPECT_TRUE(later->uploadIsPending());
        EXPECT_EQ(later->pixelFormat(), now->pixelFormat());
        EXPECT_EQ(later->pixelsWide(), now->pixelsWide());
        EXPECT_EQ(later->pixelsHigh(), now->pixelsHigh());
        EXPECT_EQ(later->contentSize(), now->contentSize());
        EXPECT_EQ(later->maxS(), now->maxS());
        EXPECT_EQ(later->maxT(), now->maxT());
        EXPECT_EQ(later->hasPremultipliedAlpha(), now->hasPremultipliedAlpha());
        // None of the questions above may start the upload, so a caller can lay out a scene
        // without loading its pixels.
        EXPECT_EQ(reloads, 0);

        // Asking for the name uploads, once, and leaves the binding in force alone.
        glBindTexture(GL_TEXTURE_2D, now->name());
        GLuint name = later->name();
        EXPECT_NE(name, 0u);
        EXPECT_NE(name, now->name());
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), now->name());
        EXPECT_FALSE(later->uploadIsPending());
        // The second call gives the same name without another reload, as the count of 1 confirms.
        EXPECT_EQ(later->name(), name);
        EXPECT_EQ(reloads, 1);
        // The pictures must match exactly, without the tolerance that near allows.
        EXPECT_EQ(picture(*later), picture(*now));
    }
}

// Drawing is a first use too, and a reload that fails leaves a transparent texture,
// not one without pixels, which would draw its quads in their colour.
TEST_F(Texture2DTest, ATextureUploadedOnFirstDrawShowsItsImageOrNothing) {
    auto red = test::solidImage(4, 4, {255, 0, 0, 255});
    // The second and third cases fail in the reload: one gives no image, the other a 4 x 5 image
    // for a 4 x 4 texture. Both let the black background show and both are logged.
    struct Case {
        char const* name;
        std::optional<graphics::Image> reloaded;
        graphics::Rgba shown;
        bool logged;
    } const cases[] = {
        {"the same image", red, {255, 0, 0, 255}, false},
        {"no image", std::nullopt, {0, 0, 0, 255}, true},
        {"an image of other sides", test::solidImage(4, 5, {0, 255, 0, 255}), {0, 0, 0, 255}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = Texture2D::initWithImageUploadedOnFirstUse(red, [&] { return c.reloaded; });
        ASSERT_TRUE(texture);
        // Starts after the texture is made, so it holds only what the upload logs.
        test::LogCapture log;
        clear();
        glColor4f(1, 1, 1, 1);
        // The image covers 8 to 12 in both directions, so the pixel at (10, 10) lies inside it.
        draw(*texture, {8, 8});
        EXPECT_FALSE(texture->uploadIsPending());
        EXPECT_TRUE(near(rgb(10, 10), c.shown));
        EXPECT_EQ(log.contains("could not be read again"), c.logged);
    }
    // An image initWithImage refuses is refused here too, without a reload.
    test::LogCapture log;
    // Too large a side is found when the texture is made, from the image at hand. The caller gets
    // nothing then, instead of a texture that fails when first drawn.
    bool reloaded = false;
    EXPECT_FALSE(Texture2D::initWithImageUploadedOnFirstUse(
        test::solidImage(1025, 1, {255, 0, 0, 255}), [&] {
            reloaded = true;
            return std::optional<graphics::Image>();
        }));
    EXPECT_FALSE(reloaded);
    EXPECT_TRUE(log.contains("Image is bigger"));
}

// One image is too wide and the other too high, since each side is held to the limit of 1024 on
// its own. The caller gets no texture and has to check for that.
TEST_F(Texture2DTest, ImagesBeyondTheLargestTextureAreRefusedNotFatal) {
    test::LogCapture log;
    EXPECT_FALSE(Texture2D::initWithImage(test::solidImage(1025, 1, {255, 0, 0, 255})));
    EXPECT_FALSE(Texture2D::initWithImage(test::solidImage(1, 2000, {255, 0, 0, 255})));
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {"Image is bigger than the supported 1024 x 1024",
            "Image is bigger than the supported 1024 x 1024"}));
}

// A null pointer and an empty image are treated alike, so callers can pass on the result of a
// failed load.
TEST_F(Texture2DTest, NoImageIsLoggedAndGivesNoTexture) {
    test::LogCapture log;
    EXPECT_FALSE(Texture2D::initWithImage(nullptr));
    EXPECT_FALSE(Texture2D::initWithImage(graphics::Image()));
    EXPECT_EQ(log.lines(), (std::vector<std::string> {"Image is Null", "Image is Null"}));
}

// A mask stays A8. An image without alpha becomes RGB565 only when its components have fewer than
// eight bits here; the others take the default format.
TEST_F(Texture2DTest, TheFormatFollowsTheImagesAlphaAndDepth) {
    Texture2D::setDefaultAlphaPixelFormat(Texture2DPixelFormat::RGBA4444);
    auto opaque = test::opaqueImage(2, 2, {10, 20, 30, 255});
    // Eight bits per component take the default format even without alpha.
    EXPECT_EQ(Texture2D::initWithImage(opaque)->pixelFormat(), Texture2DPixelFormat::RGBA4444);
    opaque.setBitsPerComponent(4);
    EXPECT_EQ(Texture2D::initWithImage(opaque)->pixelFormat(), Texture2DPixelFormat::RGB565);
    auto translucent = test::solidImage(2, 2, {10, 20, 30, 40});
    translucent.setBitsPerComponent(4);
    // Four bits alone do not lead to RGB565, as that would lose the alpha.
    EXPECT_EQ(Texture2D::initWithImage(translucent)->pixelFormat(), Texture2DPixelFormat::RGBA4444);
    graphics::Image mask(2, 2, graphics::Image::Format::A8);
    EXPECT_EQ(Texture2D::initWithImage(mask)->pixelFormat(), Texture2DPixelFormat::A8);
}

TEST_F(Texture2DTest, ColoursAreStoredPremultipliedForImagesWithAlpha) {
    // Straight alpha, as the decoder gives it: half-transparent white.
    graphics::Image::Pixels pixels = {255, 255, 255, 128};
    graphics::Image straight(
        1, 1, graphics::Image::Format::RGBA8, graphics::AlphaInfo::Last, pixels);
    auto texture = Texture2D::initWithImage(straight);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    drawIn(*texture, makeRect(0, 0, 8, 8));
    // Over black with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA): the premultiplied colour.
    EXPECT_TRUE(near(rgb(4, 4), {128, 128, 128, 255}));

    auto opaque = Texture2D::initWithImage(test::opaqueImage(1, 1, {1, 2, 3, 255}));
    // The flag lets a caller choose the blend function, so it must stay off where nothing was
    // multiplied.
    EXPECT_FALSE(opaque->hasPremultipliedAlpha());
}

TEST_F(Texture2DTest, TheImageIsDrawnUprightFromItsFirstRows) {
    // Top row red, bottom row blue, in a 3 x 2 image padded to 4 x 2.
    graphics::Image image(3, 2);
    for (int x = 0; x < 3; ++x) {
        image.setPixel(x, 0, {255, 0, 0, 255});
        image.setPixel(x, 1, {0, 0, 255, 255});
    }
    auto texture = Texture2D::initWithImage(image);
    ASSERT_TRUE(texture);
    // The two rows cover y 20 and 21. The image's first row is its top, so red is expected at 21
    // and blue at 20.
    draw(*texture, {10, 20});
    EXPECT_TRUE(near(rgb(11, 21), {255, 0, 0, 255}));
    EXPECT_TRUE(near(rgb(11, 20), {0, 0, 255, 255}));
    // Only the content is drawn: three pixels wide, not four.
    EXPECT_TRUE(near(rgb(12, 20), {0, 0, 255, 255}));
    // The column at x 13 would come from the padding texel, so the background has to show there.
    EXPECT_TRUE(near(rgb(13, 20), {0, 0, 0, 255}));
    EXPECT_TRUE(near(rgb(11, 22), {0, 0, 0, 255}));
}

// Raw data is uploaded as given: the caller names the format, the sides in pixels and the content
// size, and nothing is premultiplied.
TEST_F(Texture2DTest, RawPixelsUploadInTheirFormat) {
    std::vector<std::uint8_t> rgba = {0, 255, 0, 255, 0, 0, 255, 255};
    auto texture = Texture2D::initWithData(rgba, Texture2DPixelFormat::RGBA8888, 2, 1, {2, 1});
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_FLOAT_EQ(texture->maxS(), 1);
    Texture2D::setAliasNextInit(true);
    auto alias = Texture2D::initWithData(rgba, Texture2DPixelFormat::RGBA8888, 2, 1, {2, 1});
    // The flag holds for one texture only and is cleared by making it.
    EXPECT_FALSE(Texture2D::getAliasNextInit());
    // Alias filtering keeps a hard edge; the next texture is filtered again.
    drawIn(*alias, makeRect(0, 0, 16, 4));
    // Two texels over 16 pixels meet at x 8. Without filtering, pixel 7 is pure green and pixel 8
    // pure blue.
    EXPECT_TRUE(near(rgb(7, 2), {0, 255, 0, 255}));
    EXPECT_TRUE(near(rgb(8, 2), {0, 0, 255, 255}));
    clear();
    drawIn(*texture, makeRect(0, 0, 16, 4));
    // With filtering, the pixel beside the seam holds some of both colours.
    EXPECT_TRUE(rgb(7, 2).b > 0 && rgb(7, 2).g > 0);

    // One byte per pixel: the left one opaque, the right one clear.
    std::vector<std::uint8_t> alpha = {255, 0};
    auto mask = Texture2D::initWithData(alpha, Texture2DPixelFormat::A8, 2, 1, {2, 1});
    ASSERT_TRUE(mask);
    clear();
    // Changes the filtering of a texture that exists already, while setAliasNextInit acts on the
    // next one made.
    mask->setAliasTexParameters();
    // Masks are not premultiplied: their colour comes from the node.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4ub(255, 255, 0, 255);
    drawIn(*mask, makeRect(0, 0, 16, 4));
    // The current colour stays in force in GL, so white is put back for later draws.
    glColor4ub(255, 255, 255, 255);
    EXPECT_TRUE(near(rgb(2, 2), {255, 255, 0, 255}));
    EXPECT_TRUE(near(rgb(12, 2), {0, 0, 0, 255}));
}

TEST_F(Texture2DTest, MasksAreTheSeamOfTextTextures) {
    graphics::Image mask(128, 32, graphics::Image::Format::A8);
    for (int x = 0; x < 100; ++x)
        mask.setPixel(x, 0, {0, 0, 0, 255});
    // The content size is the text's box, not the mask's sides: the 100 x 30 box lies at the top
    // left of the 128 x 32 mask, and the rest is not drawn.
    auto texture = Texture2D::initWithMask(mask, {100, 30});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), Texture2DPixelFormat::A8);
    EXPECT_EQ(texture->pixelsWide(), 128u);
    EXPECT_EQ(texture->pixelsHigh(), 32u);
    EXPECT_EQ(texture->contentSize(), (Size {100, 30}));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw(*texture);
    // Row 0 of the mask is the top of the 30-point box.
    EXPECT_TRUE(near(rgb(50, 29), {255, 255, 255, 255}));
    EXPECT_TRUE(near(rgb(50, 28), {0, 0, 0, 255}));
}

TEST_F(Texture2DTest, AnUnknownFormatIsAnInternalInconsistency) {
    // Sixteen bytes are ample for one pixel in any of the formats, so the format is what causes
    // the exception.
    std::vector<std::uint8_t> bytes(16, 0);
    try {
        Texture2D::initWithData(bytes, static_cast<Texture2DPixelFormat>(7), 1, 1, {1, 1});
        // Reached only if nothing was thrown; without it the test would pass in that case.
        FAIL() << "made a texture of format 7";
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.name(), base::InternalInconsistencyException);
        EXPECT_EQ(e.reason(), "");
    }
}

TEST_F(Texture2DTest, DescriptionNamesTheTexture) {
    // Fixes the sides at 512 x 256 on any driver, so the text can be compared. The coordinates are
    // 300 / 512 = 0.586 and 200 / 256 = 0.781, shown with two decimals.
    Texture2D::setImagePadding(ImagePadding::PowerOfTwo);
    auto texture = Texture2D::initWithImage(test::solidImage(300, 200, {0, 0, 0, 255}));
    auto text = texture->description();
    EXPECT_TRUE(text.starts_with("<Texture2D = ")) << text;
    EXPECT_TRUE(text.ends_with(" | Name = " + std::to_string(texture->name())
        + " | Dimensions = 512x256 | Coordinates = (0.59, 0.78)>"))
        << text;
}

// PVR

std::vector<std::uint8_t> redBlueStripes() {
    // Every block: rows 0 and 1 colour A (red), rows 2 and 3 colour B (blue).
    auto modulation = pvr::modulation4({{{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, {3, 3, 3, 3}}});
    // The four blocks of 4 x 4 pixels fill an 8 x 8 texture, 32 bytes in all. As the blocks are
    // identical, their order does not matter to the tests.
    return pvr::repeat(pvr::block(modulation, pvr::opaqueColours(31, 0, 0, 0, 0, 31)), 4);
}

TEST_F(Texture2DTest, PVRFilesAreDecodedAndDrawn) {
    auto path = resources->home() / "stripes.pvr";
    test::writeBytes(path, pvr::file(8, 8, 0x19, redBlueStripes()));
    auto texture = Texture2D::initWithPVRTCFile(path.string());
    ASSERT_TRUE(texture);
    ASSERT_NE(texture->name(), 0u);
    EXPECT_EQ(texture->pixelsWide(), 8u);
    EXPECT_EQ(texture->contentSize(), (Size {8, 8}));
    EXPECT_EQ(texture->maxS(), 1);
    EXPECT_EQ(texture->maxT(), 1);
    // Without filtering the stripes keep hard edges, so each sample is one pure colour.
    texture->setAliasTexParameters();
    drawIn(*texture, makeRect(0, 0, 32, 32));
    // Texture row 0 is the top: the top two rows of each block are red.
    EXPECT_TRUE(near(rgb(2, 30), {255, 0, 0, 255}));
    EXPECT_TRUE(near(rgb(2, 22), {0, 0, 255, 255}));
    EXPECT_TRUE(near(rgb(30, 14), {255, 0, 0, 255}));
    EXPECT_TRUE(near(rgb(30, 2), {0, 0, 255, 255}));
}

TEST_F(Texture2DTest, PVRFilesWithEveryLevelUpload) {
    auto level0 = redBlueStripes();
    auto data = level0;
    // The smaller levels take 32 bytes each as well, although they have fewer pixels, so the same
    // data serves for all four.
    data.insert(data.end(), level0.begin(), level0.end()); // 4 x 4
    data.insert(data.end(), level0.begin(), level0.end()); // 2 x 2
    data.insert(data.end(), level0.begin(), level0.end()); // 1 x 1
    auto path = resources->home() / "levels.pvr";
    test::writeBytes(path, pvr::file(8, 8, 0x19, data));
    test::LogCapture log;
    auto texture = PVRTexture::pvrTextureWithContentsOfFile(path.string());
    ASSERT_TRUE(texture);
    // The file's bytes are dropped once GL has them, so they cannot be uploaded again from this
    // object.
    EXPECT_TRUE(texture->imageData().empty());
    EXPECT_NE(texture->name(), 0u);
    EXPECT_TRUE(log.lines().empty());
    auto viaURL = PVRTexture::pvrTextureWithContentsOfURL("file://" + path.string());
    EXPECT_TRUE(viaURL);
    // Only the file URL gives a texture here; one that points to a network address is turned down.
    EXPECT_FALSE(PVRTexture::pvrTextureWithContentsOfURL("http://example.com/levels.pvr"));
}

// Unlike an image that is refused, a bad or missing file still gives an object, with name 0 and no
// size. Callers have to test the name, as a null check does not show the failure.
TEST_F(Texture2DTest, AFileThatIsNotPVRGivesAnEmptyTexture) {
    auto path = resources->home() / "fake.pvr";
    test::writeText(path, "this is not a texture at all, not even close to one; more text here");
    auto texture = Texture2D::initWithPVRTCFile(path.string());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->name(), 0u);
    EXPECT_EQ(texture->contentSize(), (Size {}));
    EXPECT_EQ(
        Texture2D::initWithPVRTCFile((resources->home() / "missing.pvr").string())->name(), 0u);
}

TEST_F(Texture2DTest, RawPVRTCDataMustHoldTheWholeTexture) {
    auto data = redBlueStripes();
    // At 4 bits per pixel a side of 8 needs 8 * 8 * 4 / 8 = 32 bytes, which is what the four
    // blocks hold.
    auto texture = Texture2D::initWithPVRTCData(data, 0, 4, true, 8);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelsWide(), 8u);
    texture->setAliasTexParameters();
    drawIn(*texture, makeRect(0, 0, 8, 8));
    EXPECT_TRUE(near(rgb(0, 7), {255, 0, 0, 255}));
    EXPECT_TRUE(near(rgb(0, 0), {0, 0, 255, 255}));

    test::LogCapture log;
    // One byte short, then a side of 16 that needs 128 bytes, then 3 bits per pixel, then a side
    // of 6, which is not a power of two. Each is refused with one log line.
    EXPECT_FALSE(Texture2D::initWithPVRTCData(std::span(data).first(31), 0, 4, true, 8));
    EXPECT_FALSE(Texture2D::initWithPVRTCData(data, 0, 4, true, 16));
    EXPECT_FALSE(Texture2D::initWithPVRTCData(data, 0, 3, true, 8));
    EXPECT_FALSE(Texture2D::initWithPVRTCData(data, 0, 4, true, 6));
    EXPECT_EQ(log.lines().size(), 4u);
}

}
