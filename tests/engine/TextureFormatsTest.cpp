/*
 * Checks the pure rules behind texture loading, without any GL or files: packing pixels into 16
 * bits, choosing texture side lengths, and deriving a pixel format or a cache key from a name or
 * an address. Most tests walk a table of inputs and expected results, printing the input when one
 * fails. The last one touches state shared by the whole process and puts it back.
 */
#include <engine/Texture2D.hpp>
#include <engine/TextureMgr.hpp>

#include <gtest/gtest.h>

using engine::Texture2DPixelFormat;
using graphics::Rgba;

namespace {

TEST(TextureFormats, SixteenBitConversionsTruncateEachChannel) {
    // Low bits are dropped, not rounded. For {17, 34, 51, 68}, RGB565 keeps 17>>3 = 2, 34>>2 = 8
    // and 51>>3 = 6, giving 0x1106; RGBA4444 keeps the high nibbles, 0x1234; RGB5A1 keeps 2, 4 and
    // 6, and alpha 68 is below 128, so its bit is 0: 0x110C.
    struct Case {
        Rgba pixel;
        std::uint16_t rgb565, rgba4444, rgb5a1;
    } const cases[] = {
        {{255, 128, 0, 255}, 0xFC00, 0xF80F, 0xFC01},
        {{0, 0, 0, 0}, 0x0000, 0x0000, 0x0000},
        {{255, 255, 255, 255}, 0xFFFF, 0xFFFF, 0xFFFF},
        {{7, 3, 7, 127}, 0x0000, 0x0007, 0x0000}, // every channel just under one step
        {{8, 4, 8, 128}, 0x0821, 0x0008, 0x0803},
        {{17, 34, 51, 68}, 0x1106, 0x1234, 0x110C},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(engine::convertToRGB565(c.pixel), c.rgb565) << c.pixel;
        EXPECT_EQ(engine::convertToRGBA4444(c.pixel), c.rgba4444) << c.pixel;
        EXPECT_EQ(engine::convertToRGB5A1(c.pixel), c.rgb5a1) << c.pixel;
    }
}

TEST(TextureFormats, SidesRoundUpToPowersOfTwo) {
    // Exact powers stay as they are, and 0 gives 1, so a side is never zero.
    struct Case {
        unsigned size, side;
    } const cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {200, 256}, {300, 512}, {512, 512},
        {1024, 1024}, {1025, 2048}};
    for (auto const& c : cases)
        EXPECT_EQ(engine::nextPowerOfTwo(c.size), c.side) << c.size;
}

TEST(TextureFormats, ImageSidesGetOneTransparentTexelWhereAnySideIsTaken) {
    // With any side allowed, a power of two is kept and other sizes gain one texel: 300 becomes
    // 301, and 511 becomes 512. Otherwise the side goes up to the next power, so 513 costs 1024
    // instead of 514.
    struct Case {
        unsigned size, powerOfTwo, anySide;
    } const cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 4, 4}, {5, 8, 6}, {300, 512, 301}, {402, 512, 403},
        {511, 512, 512}, {512, 512, 512}, {513, 1024, 514}, {1024, 1024, 1024}};
    for (auto const& c : cases) {
        EXPECT_EQ(engine::paddedImageSide(c.size, false), c.powerOfTwo) << c.size;
        EXPECT_EQ(engine::paddedImageSide(c.size, true), c.anySide) << c.size;
    }
}

TEST(TextureFormats, BytesPerPixelOfEachFormat) {
    EXPECT_EQ(engine::bytesPerPixel(Texture2DPixelFormat::RGBA8888), 4);
    EXPECT_EQ(engine::bytesPerPixel(Texture2DPixelFormat::RGB565), 2);
    EXPECT_EQ(engine::bytesPerPixel(Texture2DPixelFormat::A8), 1);
    EXPECT_EQ(engine::bytesPerPixel(Texture2DPixelFormat::RGBA4444), 2);
    EXPECT_EQ(engine::bytesPerPixel(Texture2DPixelFormat::RGB5A1), 2);
    // A value outside the formats above gives 0 bytes, which callers must not divide by.
    EXPECT_EQ(engine::bytesPerPixel(static_cast<Texture2DPixelFormat>(9)), 0);
}

TEST(TextureFormats, TheCacheChoosesTheFormatByTheNameAsPassed) {
    // The match is on the exact ending ".jpg": upper case, ".jpeg" and a bare "jpg" without the
    // dot all fall back to RGBA4444.
    struct Case {
        char const* name;
        Texture2DPixelFormat format;
    } const cases[] = {
        {"bg.jpg", Texture2DPixelFormat::RGB565},
        {"themes/qrn_theme_beach_bg.jpg", Texture2DPixelFormat::RGB565},
        {"bg.png", Texture2DPixelFormat::RGBA4444},
        {"BG.JPG", Texture2DPixelFormat::RGBA4444},
        {"bg.jpeg", Texture2DPixelFormat::RGBA4444},
        {"jpg", Texture2DPixelFormat::RGBA4444},
    };
    for (auto const& c : cases)
        EXPECT_EQ(engine::TextureMgr::pixelFormatForName(c.name), c.format) << c.name;
}

TEST(TextureFormats, AddressKeysAreEightUpperCaseHexDigitsAtLeast) {
    // Eight digits is a minimum width: short addresses are padded with zeros, longer ones keep all
    // their digits, so two addresses cannot share a key.
    EXPECT_EQ(engine::TextureMgr::addressKey(reinterpret_cast<void const*>(0xABCDEF)), "00ABCDEF");
    EXPECT_EQ(engine::TextureMgr::addressKey(reinterpret_cast<void const*>(0x7F00DEADBEEF)),
        "7F00DEADBEEF");
}

TEST(TextureFormats, TheDefaultAlphaFormatIsAProcessWideSetting) {
    // The setting outlives this test, so it is saved here and restored at the end; otherwise
    // textures made by later tests in the process could get another format.
    auto before = engine::Texture2D::defaultAlphaPixelFormat();
    engine::Texture2D::setDefaultAlphaPixelFormat(Texture2DPixelFormat::RGB5A1);
    EXPECT_EQ(engine::Texture2D::defaultAlphaPixelFormat(), Texture2DPixelFormat::RGB5A1);
    engine::Texture2D::setDefaultAlphaPixelFormat(before);
}

}
