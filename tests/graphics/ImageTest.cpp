/*
 * Checks Image from end to end: decoding PNG and JPEG, encoding both, converting alpha and channel
 * order, and writing files whole or in bands. Helpers build PNG files chunk by chunk or patch the
 * headers of JPEG fixtures, so a test knows the exact pixels, or the exact damage, it feeds in.
 * Decoded pictures have R, G, B, A pixels with straight or skipped alpha, which is why masks and
 * premultiplied images come back in another form. Refusals return no image and are checked through
 * the captured log. Other tests bound the memory used and look for leftover temporary files.
 */
#include <graphics/Image.hpp>
#include <support/BuildPaths.hpp>
#include <support/LogCapture.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hooks (declared in its allocator_interface.h, which
// g++ does not ship).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(void const volatile*, std::size_t),
    void (*free_hook)(void const volatile*));
#endif

using graphics::AlphaInfo;
using graphics::Image;
using graphics::Rgba;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = graphics::Image::Pixels;

// The JPEG files in data/ were made with cjpeg from 16 x 16 quadrants (red top-left, green
// top-right, blue bottom-left, white bottom-right; -quality 100 -sample 1x1, one of them also
// -progressive) and an 8 x 8 grey picture (64 in the top half, 192 in the bottom; -grayscale).
Bytes readData(std::string const& name) {
    // A fixture that cannot be opened gives an empty vector, which shows up later as a failed
    // decode.
    std::ifstream file(std::string(build_paths::testData()) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Writes the highest byte first, the order PNG uses: 0x01020304 becomes 01 02 03 04.
void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Appends length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so the two are joined before it is computed. The type must have four
// letters, since exactly four are read.
void putChunk(Bytes& out, char const* type, Bytes const& data) {
    put32(out, std::uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An additional chunk for makePNG, which places it between the header and the image data, where a
// palette and its transparency belong.
struct PngChunk {
    char const* type;
    Bytes data;
};

// A PNG built by hand, so each colour type and bit depth can be tested with exact pixels:
// rows are the raw scanlines without filter bytes; interlaced files get the rows as they are
// (the caller lays out the passes).
Bytes makePNG(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth,
    std::vector<Bytes> const& rows, std::vector<PngChunk> const& extra = {},
    bool interlaced = false) {
    Bytes out {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    // After the two sizes come depth, colour type, compression method 0, filter method 0 and the
    // interlace flag, which makes 13 bytes in all. Depth and type are written unchecked, so a
    // caller can also build files that must be refused.
    header.insert(header.end(),
        {std::uint8_t(bitDepth), std::uint8_t(colorType), 0, 0, std::uint8_t(interlaced)});
    putChunk(out, "IHDR", header);
    for (auto const& chunk : extra)
        putChunk(out, chunk.type, chunk.data);
    Bytes raw;
    for (auto const& row : rows) {
        // A scanline starts with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the largest size the result can have. compress then stores the true size
    // in the same variable, and the buffer is cut to it so that no unused bytes end up in the
    // chunk.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes compressed(size);
    compress(compressed.data(), &size, raw.data(), uLong(raw.size()));
    compressed.resize(size);
    putChunk(out, "IDAT", compressed);
    putChunk(out, "IEND", {});
    return out;
}

// A 2 x 1 opaque RGB picture used where any valid PNG will do.
Bytes smallPNG() {
    // Colour type 2 is RGB, so at depth 8 the single row holds 2 x 3 = 6 bytes.
    return makePNG(2, 1, 2, 8, {{10, 20, 30, 40, 50, 60}});
}

// Compares channel by channel, alpha included, because JPEG does not keep colours exactly.
bool near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

}

// A file of 2 x 1 pixels with the two colours it must decode to. The depth is the one the decoded
// image must report for the file, not the depth of its decoded pixels.
struct PngFormCase {
    char const* name;
    Bytes file;
    Rgba first;
    Rgba second;
    bool hasAlpha;
    int bitsPerComponent;
};

// GoogleTest finds this overload by its argument and prints the name in place of the raw bytes of
// the file.
void PrintTo(PngFormCase const& c, std::ostream* out) {
    *out << c.name;
}

class PngForms : public ::testing::TestWithParam<PngFormCase> { };

// Whatever the file's form, the pixels come out as eight-bit R, G, B, A with straight alpha. A
// file without transparency gets the kind that ignores the fourth byte. bitsPerComponent still
// reports the source, for example 16 for Grey16.
TEST_P(PngForms, DecodeToEightBitRGBA) {
    auto const& c = GetParam();
    auto image = Image::decodePNG(c.file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 1);
    EXPECT_EQ(image->format(), Image::Format::RGBA8);
    EXPECT_EQ(image->pixel(0, 0), c.first) << image->pixel(0, 0);
    EXPECT_EQ(image->pixel(1, 0), c.second) << image->pixel(1, 0);
    EXPECT_EQ(image->hasAlpha(), c.hasAlpha);
    EXPECT_EQ(image->alphaInfo(), c.hasAlpha ? AlphaInfo::Last : AlphaInfo::NoneSkipLast);
    EXPECT_FALSE(image->isPremultiplied());
    EXPECT_EQ(image->bitsPerComponent(), c.bitsPerComponent);
}

// Low depths are stretched to the full range: in Grey4 the byte 0x3F holds 3 and 15, and 3 x 17 =
// 51 while 15 x 17 = 255. In Palette2 the bits 01 10 choose entries 1 and 2, red and blue, and the
// depth reported is the 8 bits of the palette's colours. A tRNS chunk shorter than the palette
// leaves the remaining entries opaque. For RGB it names one colour as 16-bit samples, and the
// pixel 4, 5, 6 that matches it gets alpha 0 but keeps its colour.
INSTANTIATE_TEST_SUITE_P(Image, PngForms,
    ::testing::Values(PngFormCase {"Grey1", makePNG(2, 1, 0, 1, {{0b10000000}}),
                          {255, 255, 255, 255}, {0, 0, 0, 255}, false, 1},
        PngFormCase {"Grey4", makePNG(2, 1, 0, 4, {{0x3F}}), {51, 51, 51, 255},
            {255, 255, 255, 255}, false, 4},
        PngFormCase {"Grey8", makePNG(2, 1, 0, 8, {{7, 200}}), {7, 7, 7, 255}, {200, 200, 200, 255},
            false, 8},
        PngFormCase {"Grey16", makePNG(2, 1, 0, 16, {{0xFF, 0xFF, 0x80, 0x80}}),
            {255, 255, 255, 255}, {128, 128, 128, 255}, false, 16},
        PngFormCase {"GreyAlpha8", makePNG(2, 1, 4, 8, {{100, 50, 20, 255}}), {100, 100, 100, 50},
            {20, 20, 20, 255}, true, 8},
        PngFormCase {"RGB8", makePNG(2, 1, 2, 8, {{1, 2, 3, 250, 251, 252}}), {1, 2, 3, 255},
            {250, 251, 252, 255}, false, 8},
        PngFormCase {"RGB16",
            makePNG(2, 1, 2, 16, {{0xFF, 0xFF, 0, 0, 0x80, 0x80, 0, 0, 0, 0, 0xFF, 0xFF}}),
            {255, 0, 128, 255}, {0, 0, 255, 255}, false, 16},
        PngFormCase {"RGBA8", makePNG(2, 1, 6, 8, {{9, 8, 7, 0, 6, 5, 4, 128}}), {9, 8, 7, 0},
            {6, 5, 4, 128}, true, 8},
        PngFormCase {"Palette2",
            makePNG(2, 1, 3, 2, {{0b01100000}}, {{"PLTE", {0, 0, 0, 255, 0, 0, 0, 0, 255}}}),
            {255, 0, 0, 255}, {0, 0, 255, 255}, false, 8},
        PngFormCase {"PaletteWithTransparency",
            makePNG(2, 1, 3, 8, {{0, 1}}, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {0}}}),
            {10, 20, 30, 0}, {40, 50, 60, 255}, true, 8},
        PngFormCase {"RGBWithColourKey",
            makePNG(2, 1, 2, 8, {{1, 2, 3, 4, 5, 6}}, {{"tRNS", {0, 4, 0, 5, 0, 6}}}),
            {1, 2, 3, 255}, {4, 5, 6, 0}, true, 8},
        // Text, a broken colour profile and a suggested palette are skipped unread.
        PngFormCase {"WithChunksForOtherPrograms",
            makePNG(2, 1, 2, 8, {{1, 2, 3, 4, 5, 6}},
                {{"tEXt", {'T', 0, 'x'}}, {"iCCP", {'p', 0, 0, 0x78, 0x9C}},
                    {"sPLT", {'s', 0, 8, 1, 2, 3, 4, 0, 5}}}),
            {1, 2, 3, 255}, {4, 5, 6, 255}, false, 8},
        // Adam7 on a 2 x 1 picture: pass 1 holds pixel 0, pass 6 holds pixel 1.
        PngFormCase {"Interlaced", makePNG(2, 1, 2, 8, {{11, 12, 13}, {21, 22, 23}}, {}, true),
            {11, 12, 13, 255}, {21, 22, 23, 255}, false, 8}),
    [](auto const& testCase) { return std::string(testCase.param.name); });

// The third pixel is blue with alpha 0. Its colour must survive too, which it would not if the
// alpha were multiplied in on the way.
TEST(Image, RoundTripsThroughPNGWithStraightAlpha) {
    Image image(3, 2, Image::Format::RGBA8, AlphaInfo::Last,
        {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 100, 150, 200, 250, 0, 0, 0,
            255});
    auto bytes = image.encodePNG();
    ASSERT_TRUE(bytes);
    auto decoded = Image::decodePNG(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, image);
}

// The fourth bytes, 0 and 7, mean nothing in this form. Were they written as alpha, the picture
// would come back almost invisible; instead both pixels read as 255.
TEST(Image, OpaqueImageRoundTripsAsOpaqueWhateverItsSkippedByte) {
    Image image(
        2, 1, Image::Format::RGBA8, AlphaInfo::NoneSkipLast, {10, 20, 30, 0, 40, 50, 60, 7});
    auto decoded = Image::decodePNG(*image.encodePNG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->alphaInfo(), AlphaInfo::NoneSkipLast);
    EXPECT_EQ(decoded->pixel(0, 0), (Rgba {10, 20, 30, 255}));
    EXPECT_EQ(decoded->pixel(1, 0), (Rgba {40, 50, 60, 255}));
}

// Dividing by the alpha gives 128 x 255 / 128 = 255 and 64 x 255 / 128 = 127.5, rounded to 128.
// Where the alpha is 0 there is nothing to divide by and the pixel stays black. Multiplying again
// returns 128 and 64, so this pixel loses nothing.
TEST(Image, PremultipliedImageIsWrittenWithStraightAlpha) {
    Image image(
        2, 1, Image::Format::RGBA8, AlphaInfo::PremultipliedLast, {128, 64, 0, 128, 0, 0, 0, 0});
    auto decoded = Image::decodePNG(*image.encodePNG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->alphaInfo(), AlphaInfo::Last);
    EXPECT_EQ(decoded->pixel(0, 0), (Rgba {255, 128, 0, 128}));
    EXPECT_EQ(decoded->pixel(1, 0), (Rgba {0, 0, 0, 0}));
    decoded->premultiplyAlpha();
    EXPECT_EQ(decoded->pixel(0, 0), image.pixel(0, 0));
}

// The pixels leave the image, and its sides drop to 0 so that size and buffer still agree. Format
// and kind of alpha stay, as the comparison with a 0 x 0 image shows.
TEST(Image, TakingThePixelsLeavesAnEmptyImage) {
    Pixels const pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Image image(2, 1, Image::Format::RGBA8, AlphaInfo::Last, pixels);
    EXPECT_EQ(image.takePixels(), pixels);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(image.pixels().empty());
    EXPECT_EQ(image, Image(0, 0, Image::Format::RGBA8, AlphaInfo::Last, {}));
}

TEST(Image, MaskIsWrittenAsGrey) {
    Image mask(3, 1, Image::Format::A8);
    mask.setPixel(0, 0, {0, 0, 0, 0});
    // A mask has one byte a pixel, so the colour 9, 9, 9 is dropped and the pixel reads back as
    // black with alpha 128.
    mask.setPixel(1, 0, {9, 9, 9, 128});
    mask.setPixel(2, 0, {0, 0, 0, 255});
    EXPECT_EQ(mask.pixel(1, 0), (Rgba {0, 0, 0, 128}));
    EXPECT_FALSE(mask.hasColorSpace());
    EXPECT_EQ(mask.alphaInfo(), AlphaInfo::Only);
    // The coverage is stored as grey without alpha, so 128 returns as the opaque colour 128, 128,
    // 128. The decoded picture is no longer a mask.
    auto decoded = Image::decodePNG(*mask.encodePNG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixel(0, 0), (Rgba {0, 0, 0, 255}));
    EXPECT_EQ(decoded->pixel(1, 0), (Rgba {128, 128, 128, 255}));
    EXPECT_EQ(decoded->pixel(2, 0), (Rgba {255, 255, 255, 255}));
}

// Images of several rows, each row different, in every form the encoder writes: each row
// is read from its own place.
TEST(Image, EveryFormIsWrittenRowByRow) {
    struct Case {
        char const* name;
        Image::Format format;
        AlphaInfo alpha;
    } const cases[] = {
        {"straight", Image::Format::RGBA8, AlphaInfo::Last},
        {"opaque", Image::Format::RGBA8, AlphaInfo::NoneSkipLast},
        {"mask", Image::Format::A8, AlphaInfo::Only},
        {"B, G, R straight", Image::Format::BGRA8, AlphaInfo::First},
        {"B, G, R premultiplied", Image::Format::BGRA8, AlphaInfo::PremultipliedFirst},
        {"B, G, R opaque", Image::Format::BGRA8, AlphaInfo::NoneSkipFirst},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int const width = 5, height = 4;
        // A mask takes one byte a pixel and the other forms four, so the same width gives rows of
        // 5 or 20 bytes.
        std::size_t perPixel = c.format == Image::Format::A8 ? 1 : 4;
        Pixels pixels(std::size_t(width * height) * perPixel);
        // The largest buffer has 80 bytes and steps of 7 repeat after 256, so no two bytes of a
        // picture are equal. A row read from the wrong place cannot match by chance.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7 + 3);
        Image image(width, height, c.format, c.alpha, pixels);
        if (c.alpha == AlphaInfo::PremultipliedFirst) {
            // Colours no larger than their alpha, which premultiplied ones are.
            image = Image(width, height, Image::Format::BGRA8, AlphaInfo::First, pixels);
            image.premultiplyAlpha();
        }
        // The file holds straight alpha, so the expected colours are taken from a copy with the
        // alpha divided out.
        auto straight = image;
        straight.unpremultiplyAlpha();
        auto decoded = Image::decodePNG(*image.encodePNG());
        ASSERT_TRUE(decoded);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                auto expected = straight.pixel(x, y);
                // The two opaque forms hold pattern bytes where the alpha would be; the decoder
                // must report 255 there instead.
                if (c.alpha == AlphaInfo::NoneSkipLast || c.alpha == AlphaInfo::NoneSkipFirst)
                    expected.a = 255;
                // A mask's value moves from the alpha to the three colour channels.
                if (c.format == Image::Format::A8)
                    expected = {expected.a, expected.a, expected.a, 255};
                EXPECT_EQ(decoded->pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

// A picture without pixels is refused by both encoders, since neither file format can hold a side
// of 0.
TEST(Image, EmptyImageIsNotEncoded) {
    test::LogCapture log;
    EXPECT_FALSE(Image().encodePNG());
    EXPECT_TRUE(log.contains("empty"));
    EXPECT_FALSE(Image().encodeJPEG(1));
}

// JPEG has no alpha, so the encoder has to blend with black: white at alpha 128 becomes 255 x 128
// / 255 = 128. The samples at x = 2 and x = 13 keep away from the edge at x = 8, where lossy
// coding smears the colours.
TEST(Image, RoundTripsThroughJPEGWithColoursOverBlack) {
    // Left half opaque orange, right half half-transparent white (grey over black).
    Image image(16, 16, Image::Format::RGBA8, AlphaInfo::Last, Pixels(16 * 16 * 4, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x < 8 ? Rgba {250, 120, 10, 255} : Rgba {255, 255, 255, 128});
    }
    auto bytes = image.encodeJPEG(1.0f);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 4u);
    // FF D8 is the marker that starts a JPEG file.
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);
    auto decoded = Image::decodeJPEG(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 16);
    // Leaves the alpha out and hides the stricter function of the same name for the rest of this
    // test.
    auto near = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
    };
    EXPECT_TRUE(near(decoded->pixel(2, 8), {250, 120, 10, 255})) << decoded->pixel(2, 8);
    EXPECT_TRUE(near(decoded->pixel(13, 8), {128, 128, 128, 255})) << decoded->pixel(13, 8);
    // A lower quality gives a smaller file.
    auto small = image.encodeJPEG(0.1f);
    ASSERT_TRUE(small);
    EXPECT_LT(small->size(), bytes->size());
}

// The first pixel gives 128 x 128 / 255 = 64.25, rounded to 64, and 64 x 255 / 128 = 127.5,
// rounded to 128 on the way back. The second loses its colour at alpha 0, which cannot be
// recovered, so it is not compared after the return.
TEST(Image, PremultipliesAndUnpremultipliesWithRounding) {
    Image image(3, 1, Image::Format::RGBA8, AlphaInfo::Last,
        {255, 128, 0, 128, 200, 100, 50, 0, 7, 8, 9, 255});
    image.premultiplyAlpha();
    EXPECT_TRUE(image.isPremultiplied());
    EXPECT_EQ(image.pixel(0, 0), (Rgba {128, 64, 0, 128}));
    EXPECT_EQ(image.pixel(1, 0), (Rgba {0, 0, 0, 0}));
    EXPECT_EQ(image.pixel(2, 0), (Rgba {7, 8, 9, 255}));
    image.premultiplyAlpha(); // already premultiplied: nothing changes
    EXPECT_EQ(image.pixel(0, 0), (Rgba {128, 64, 0, 128}));
    image.unpremultiplyAlpha();
    EXPECT_EQ(image.alphaInfo(), AlphaInfo::Last);
    EXPECT_EQ(image.pixel(0, 0), (Rgba {255, 128, 0, 128}));
    EXPECT_EQ(image.pixel(2, 0), (Rgba {7, 8, 9, 255}));
}

// The fourth byte is 0 but is not an alpha here. Multiplying by it would turn the pixel black.
TEST(Image, OpaqueImageIsLeftAloneByPremultiplying) {
    Image image(1, 1, Image::Format::RGBA8, AlphaInfo::NoneSkipLast, {10, 20, 30, 0});
    image.premultiplyAlpha();
    EXPECT_EQ(image.alphaInfo(), AlphaInfo::NoneSkipLast);
    EXPECT_EQ(image.pixel(0, 0), (Rgba {10, 20, 30, 0}));
}

// Whether an image has alpha follows from its kind alone, not from its pixels. A mask counts as
// having none although alpha is all it stores.
TEST(Image, AlphaCodesOneToFourHaveAlpha) {
    struct Case {
        Image::Format format;
        AlphaInfo info;
        bool hasAlpha;
        bool premultiplied;
    } const cases[] = {
        {Image::Format::RGBA8, AlphaInfo::PremultipliedLast, true, true},
        {Image::Format::RGBA8, AlphaInfo::Last, true, false},
        {Image::Format::RGBA8, AlphaInfo::NoneSkipLast, false, false},
        {Image::Format::BGRA8, AlphaInfo::PremultipliedFirst, true, true},
        {Image::Format::BGRA8, AlphaInfo::First, true, false},
        {Image::Format::BGRA8, AlphaInfo::NoneSkipFirst, false, false},
        {Image::Format::A8, AlphaInfo::Only, false, false},
    };
    for (auto const& c : cases) {
        Image image(1, 1, c.format, c.info, Pixels(c.format == Image::Format::A8 ? 1 : 4));
        EXPECT_EQ(image.hasAlpha(), c.hasAlpha) << int(c.info);
        EXPECT_EQ(image.isPremultiplied(), c.premultiplied) << int(c.info);
    }
    // Pins the numbers behind the names, so that reordering the enumeration fails here.
    EXPECT_EQ(int(AlphaInfo::PremultipliedLast), 1);
    EXPECT_EQ(int(AlphaInfo::First), 4);
    EXPECT_EQ(int(AlphaInfo::Only), 7);
}

// B, G, R, A pixels read and write as R, G, B, A ones do, from their own bytes; the other
// order is the same picture, the alpha's kind kept.
TEST(Image, BGRAPixelsHoldTheSameColoursInTheOtherOrder) {
    // Although this kind of alpha is called First, the alpha is the fourth byte in memory. Setting
    // 10, 20, 30, 40 therefore stores 30, 20, 10, 40, and setPixel takes the colour as given
    // without multiplying it.
    Image bgra(2, 1, Image::Format::BGRA8);
    EXPECT_EQ(bgra.alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(bgra.bytesPerRow(), 8u);
    bgra.setPixel(0, 0, {10, 20, 30, 40});
    bgra.setPixel(1, 0, {50, 60, 70, 80});
    EXPECT_EQ(std::vector<std::uint8_t>(bgra.pixels().begin(), bgra.pixels().end()),
        (Bytes {30, 20, 10, 40, 70, 60, 50, 80}));
    EXPECT_EQ(bgra.pixel(1, 0), (Rgba {50, 60, 70, 80}));

    struct Case {
        AlphaInfo last;
        AlphaInfo first;
    } const cases[] = {
        {AlphaInfo::PremultipliedLast, AlphaInfo::PremultipliedFirst},
        {AlphaInfo::Last, AlphaInfo::First},
        {AlphaInfo::NoneSkipLast, AlphaInfo::NoneSkipFirst},
    };
    for (auto const& c : cases) {
        Image rgba(2, 1, Image::Format::RGBA8, c.last, {1, 2, 3, 4, 5, 6, 7, 8});
        // Conversion swaps the first and third byte of a pixel and replaces the kind of alpha by
        // its counterpart. Going back must give the original image, and asking for the format it
        // already has changes nothing.
        auto other = rgba.withFormat(Image::Format::BGRA8);
        EXPECT_EQ(other.format(), Image::Format::BGRA8);
        EXPECT_EQ(other.alphaInfo(), c.first);
        EXPECT_EQ(std::vector<std::uint8_t>(other.pixels().begin(), other.pixels().end()),
            (Bytes {3, 2, 1, 4, 7, 6, 5, 8}));
        EXPECT_EQ(other.pixel(1, 0), rgba.pixel(1, 0));
        EXPECT_EQ(other.withFormat(Image::Format::RGBA8), rgba);
        EXPECT_EQ(other.withFormat(Image::Format::BGRA8), other);
    }

    // Premultiplying reads the alpha from the fourth byte, as for R, G, B, A.
    Image straight(1, 1, Image::Format::BGRA8, AlphaInfo::First, {0, 128, 255, 128});
    // The bytes 0, 128, 255, 128 are blue 0, green 128, red 255 and alpha 128. Taking the alpha
    // from the first byte would multiply by 0 and leave black.
    straight.premultiplyAlpha();
    EXPECT_EQ(straight.alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(straight.pixel(0, 0), (Rgba {128, 64, 0, 128}));
    straight.unpremultiplyAlpha();
    EXPECT_EQ(straight.alphaInfo(), AlphaInfo::First);
    EXPECT_EQ(straight.pixel(0, 0), (Rgba {255, 128, 0, 128}));
}

// With an odd number of rows the middle one has no partner and stays in place.
TEST(Image, FlipsRowsInPlace) {
    Image image(1, 3, Image::Format::A8, AlphaInfo::Only, {1, 2, 3});
    image.flipVertically();
    EXPECT_EQ(image.pixel(0, 0).a, 3);
    EXPECT_EQ(image.pixel(0, 1).a, 2);
    EXPECT_EQ(image.pixel(0, 2).a, 1);
}

// Four by two pixels of four bytes make 32 bytes, all zero, and an image made without a kind of
// alpha is premultiplied.
TEST(Image, NewImageIsTransparentBlack) {
    Image image(4, 2);
    EXPECT_EQ(image.pixels().size(), 32u);
    EXPECT_EQ(image.pixel(3, 1), (Rgba {}));
    EXPECT_EQ(image.alphaInfo(), AlphaInfo::PremultipliedLast);
    EXPECT_EQ(image.bitsPerComponent(), 8);
}

// One sample is taken inside each quadrant, so swapped rows, columns or colour channels would all
// be noticed. The tolerance of 4 covers the small rounding errors left at the highest quality.
TEST(Image, DecodesBaselineAndProgressiveJPEG) {
    for (auto const* name : {"quadrants.jpg", "quadrants-progressive.jpg"}) {
        SCOPED_TRACE(name);
        auto image = Image::decodeJPEG(readData(name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 16);
        EXPECT_EQ(image->height(), 16);
        EXPECT_EQ(image->format(), Image::Format::RGBA8);
        EXPECT_EQ(image->alphaInfo(), AlphaInfo::NoneSkipLast);
        EXPECT_FALSE(image->hasAlpha());
        EXPECT_EQ(image->bitsPerComponent(), 8);
        // Rows run from the top: red and green above, blue and white below.
        EXPECT_TRUE(near(image->pixel(3, 3), {255, 0, 0, 255}, 4)) << image->pixel(3, 3);
        EXPECT_TRUE(near(image->pixel(12, 3), {0, 255, 0, 255}, 4)) << image->pixel(12, 3);
        EXPECT_TRUE(near(image->pixel(3, 12), {0, 0, 255, 255}, 4)) << image->pixel(3, 12);
        EXPECT_TRUE(near(image->pixel(12, 12), {255, 255, 255, 255}, 4)) << image->pixel(12, 12);
    }
}

// The one channel of the file is copied to red, green and blue. Rows 1 and 6 lie on either side of
// the change from 64 to 192, which shows that the rows run from the top.
TEST(Image, DecodesGreyJPEGAsRGB) {
    auto image = Image::decodeJPEG(readData("grey.jpg"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 8);
    EXPECT_TRUE(image->hasColorSpace());
    EXPECT_TRUE(near(image->pixel(4, 1), {64, 64, 64, 255}, 2)) << image->pixel(4, 1);
    EXPECT_TRUE(near(image->pixel(4, 6), {192, 192, 192, 255}, 2)) << image->pixel(4, 6);
}

namespace {

// Works on a copy, so one fixture can be cut in several ways. A size beyond the end would append
// zeros instead of cutting, so callers subtract from the true size.
Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// at() throws for an index past the end, so a wrong offset makes the test fail instead of writing
// outside the buffer.
Bytes withByte(Bytes bytes, std::size_t index, std::uint8_t value) {
    bytes.at(index) = value;
    return bytes;
}

// Inverting all bits guarantees a value different from the old one, whatever that was.
Bytes flipped(Bytes bytes, std::size_t index) {
    bytes.at(index) ^= 0xFF;
    return bytes;
}

// The JPEG fixture with its frame header claiming another size.
Bytes jpegOfSize(std::uint16_t width, std::uint16_t height) {
    // Looks for FF C0, the start of a baseline frame. Two bytes of segment length and one of
    // sample precision follow, so the height is at offset 5 and the width at 7, high byte first:
    // 9000 is stored as 0x23, 0x28.
    auto bytes = readData("quadrants.jpg");
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            return bytes;
        }
    }
    // Reported as a failure, because an unpatched fixture would decode well and hide what the case
    // was meant to show.
    ADD_FAILURE() << "no frame header";
    return bytes;
}

// The progressive JPEG fixture with its frame header claiming another size; the scans
// that follow hold the data of 16 x 16.
Bytes progressiveJpegOfSize(std::uint16_t width, std::uint16_t height) {
    // The same patch as for the baseline fixture, but a progressive frame starts with FF C2.
    auto bytes = readData("quadrants-progressive.jpg");
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no progressive frame header";
    return bytes;
}

// The header of a valid PNG followed by a chunk whose length claims more than the file holds.
Bytes pngWithChunkClaiming(char const* type, std::uint32_t length) {
    // The first 33 bytes are the signature of 8 and the header chunk of 4 + 4 + 13 + 4 = 25. The
    // claimed length, the type and 16 zero bytes bring the file to 57 bytes, and the 16 bytes
    // stand where the data and checksum would be.
    Bytes bytes = truncated(smallPNG(), 33);
    put32(bytes, length);
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), 16, 0);
    return bytes;
}

// Gives the offset of the marker's 0xFF byte, from which callers count on into the segment, or the
// size of the input when the marker is absent.
std::size_t findMarker(Bytes const& bytes, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker)
            return i;
    }
    return bytes.size();
}

}

// Bytes that must not decode, with a piece of text that the one logged line has to contain.
struct RefusedCase {
    char const* name;
    Bytes bytes;
    char const* reason;
};

// Keeps the file's bytes out of the test output, as for the PNG forms.
void PrintTo(RefusedCase const& c, std::ostream* out) {
    *out << c.name;
}

class RefusedImages : public ::testing::TestWithParam<RefusedCase> { };

// Goes through decode, which has to recognise the format itself. Exactly one line is demanded, so
// a message from the codec library must not appear beside the refusal.
TEST_P(RefusedImages, GiveNothingAndOneLoggedLine) {
    auto const& c = GetParam();
    test::LogCapture log;
    EXPECT_FALSE(Image::decode(c.bytes));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("refused"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
}

// The offsets follow from the layout of a PNG. Byte 29 = 8 + 4 + 4 + 13 is the first of the
// header's checksum. The end chunk takes 12 bytes, so cutting 12 removes it whole, and the byte 13
// from the end is the last of the image data's checksum. A 4 x 4 RGB picture needs four rows of 12
// bytes and PngTooLittleData has one. In a JPEG scan header the marker and length take four bytes,
// so offset 4 is the number of components, set here to an impossible 9.
INSTANTIATE_TEST_SUITE_P(Image, RefusedImages,
    ::testing::Values(RefusedCase {"Empty", {}, "signature"},
        RefusedCase {"Text", Bytes {'h', 'e', 'l', 'l', 'o'}, "signature"},
        RefusedCase {"PngSignatureOnly", truncated(smallPNG(), 8), "truncated"},
        RefusedCase {"PngCutInHeader", truncated(smallPNG(), 20), "truncated"},
        RefusedCase {"PngCutInImageData", truncated(smallPNG(), smallPNG().size() - 20), ""},
        RefusedCase {"PngWithoutEnd", truncated(smallPNG(), smallPNG().size() - 12), "truncated"},
        RefusedCase {"PngBadHeaderChecksum", flipped(smallPNG(), 29), "CRC"},
        RefusedCase {"PngBadImageChecksum", flipped(smallPNG(), smallPNG().size() - 13), "CRC"},
        RefusedCase {"PngBitDepthThree", makePNG(2, 1, 2, 3, {{0}}), ""},
        RefusedCase {"PngZeroWidth", makePNG(0, 1, 2, 8, {{}}), ""},
        RefusedCase {"PngTooWide", makePNG(8193, 1, 0, 8, {Bytes(8193)}),
            "8193 x 1 pixels; sides run from 1 to 8192"},
        RefusedCase {"PngHuge", makePNG(60000, 60000, 6, 8, {Bytes(16)}), "60000 x 60000"},
        RefusedCase {"PngTooLittleData", makePNG(4, 4, 2, 8, {Bytes(12)}), ""},
        RefusedCase {"PngPaletteMissing", makePNG(2, 1, 3, 8, {{0, 1}}), ""},
        RefusedCase {
            "PngTextLongerThanTheFile", pngWithChunkClaiming("tEXt", 0x73001900), "truncated"},
        RefusedCase {"JpegStartOnly", Bytes {0xFF, 0xD8, 0xFF}, ""},
        RefusedCase {"JpegCutInHeader", truncated(readData("quadrants.jpg"), 100), ""},
        RefusedCase {"JpegCutInData",
            truncated(readData("quadrants.jpg"), findMarker(readData("quadrants.jpg"), 0xDA) + 40),
            "corrupt or truncated"},
        RefusedCase {"ProgressiveJpegCut",
            truncated(readData("quadrants-progressive.jpg"),
                readData("quadrants-progressive.jpg").size() - 100),
            "corrupt or truncated"},
        RefusedCase {"JpegZeroSize", jpegOfSize(0, 16), ""},
        RefusedCase {"JpegTooTall", jpegOfSize(16, 9000), "16 x 9000"},
        RefusedCase {"JpegBadScanHeader",
            withByte(readData("quadrants.jpg"), findMarker(readData("quadrants.jpg"), 0xDA) + 4, 9),
            ""}),
    [](auto const& testCase) { return std::string(testCase.param.name); });

namespace {

// The largest single allocation while watching, recorded by a hook of the sanitizer's
// allocator; builds without AddressSanitizer cannot watch.
std::atomic<bool> watchingAllocations {false};
// Atomic because the hook runs in whichever thread allocates, not just in the one that runs the
// test.
std::atomic<std::size_t> largestAllocation {0};

#if defined(__SANITIZE_ADDRESS__)
// The test asks this constant in an ordinary if, so its body compiles in both kinds of build.
constexpr bool canWatchAllocations = true;

// Runs inside the allocator, so it must not allocate anything itself; it just compares and stores
// a number.
void recordAllocation(void const volatile*, std::size_t size) {
    if (watchingAllocations && size > largestAllocation)
        largestAllocation = size;
}

// The hooks are installed as a pair, and for the largest request the releases do not matter.
void ignoreFree(void const volatile*) {
}

// The static variable installs the hooks on the first call, and later calls merely check the
// stored result. They remain for the rest of the process, so the flag decides whether an
// allocation is recorded.
void installAllocationHook() {
    static int const installed
        = __sanitizer_install_malloc_and_free_hooks(&recordAllocation, &ignoreFree);
    ASSERT_NE(installed, 0);
}
#else
constexpr bool canWatchAllocations = false;

// Does nothing, so that the test can call it without asking which build it is in.
void installAllocationHook() {
}
#endif

}

// libpng allocates the length a chunk claims before reading it, only warning when it passes
// its limit: fuzzing found a 104-byte file whose sPLT chunk asked for 1.9 GB. Chunks the
// image does not need are skipped unread, and nothing near their claim is allocated.
TEST(Image, AllocatesNothingLikeTheLengthAChunkClaims) {
    static std::uint8_t const found[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00,
        0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x01, 0x04,
        0x03, 0x00, 0x00, 0x00, 0xfa, 0x19, 0x49, 0x73, 0x73, 0x00, 0x19, 0x00, 0x73, 0x50, 0x4c,
        0x54, 0x45, 0x00, 0x67, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x2e, 0xad, 0x16, 0xdc,
        0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0xde, 0x80, 0x9b, 0x2b, 0x4e, 0x18, 0x00,
        0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x84, 0x00, 0x00, 0x00,
        0x25, 0x00, 0x22, 0xd1, 0xe5, 0xf3, 0x47, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
        0xae, 0x42, 0x60, 0x82};
    std::vector<Bytes> files {Bytes(std::begin(found), std::end(found))};
    // 0x73001900 is 1,929,386,240 bytes, while 16 bytes follow in the file. All these types begin
    // with a small letter, which in PNG marks a chunk that a decoder may skip.
    for (auto type : {"iCCP", "iTXt", "pCAL", "sCAL", "sPLT", "tEXt", "zTXt", "eXIf", "quBy"})
        files.push_back(pngWithChunkClaiming(type, 0x73001900));
    installAllocationHook();
    test::LogCapture log;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The record starts again for each file, so that a failure names the file that caused it.
        largestAllocation = 0;
        // Watching covers the decode alone; the file list, the log and the test framework allocate
        // outside it.
        watchingAllocations = true;
        auto image = Image::decode(files[i]);
        watchingAllocations = false;
        EXPECT_FALSE(image) << "file " << i;
        if (canWatchAllocations) {
            // The limit is 16 MB, far above what these small files need and far below what their
            // chunks claim. In a build that cannot watch, the refusal is all that gets checked.
            EXPECT_LT(largestAllocation.load(), std::size_t(1) << 24) << "file " << i;
        }
    }
}

// The name says PNG and the bytes are a JPEG, so a choice by extension would pick the wrong
// decoder.
TEST(Image, DecodeFileGoesByContentNotName) {
    test::TempDir folder;
    auto path = folder / "actually-a-jpeg.png";
    auto bytes = readData("quadrants.jpg");
    // The temporary stream is destroyed at the end of the statement, which writes out its buffer
    // before the file is decoded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    auto image = Image::decodeFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 16);
}

// Three failures are tried: a file that is missing, one that is cut and a path that is a folder.
// Each must log a single line, so the log is emptied between them.
TEST(Image, DecodeFileRefusalNamesTheFile) {
    test::TempDir folder;
    test::LogCapture log;
    EXPECT_FALSE(Image::decodeFile(folder / "missing.png"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("missing.png"));

    log.clear();
    auto path = folder / "cut.png";
    // Thirty bytes end inside the header's checksum, which takes bytes 29 to 32.
    auto bytes = truncated(smallPNG(), 30);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_FALSE(Image::decodeFile(path));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("cut.png"));
    EXPECT_TRUE(log.contains("truncated"));

    log.clear();
    // A folder can exist and even be opened on Linux, but reading it fails; this too must be a
    // logged refusal.
    EXPECT_FALSE(Image::decodeFile(folder.path()));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Image, WritesPNGFileAndLeavesNoPartialFile) {
    test::TempDir folder;
    Image image(2, 2, Image::Format::RGBA8, AlphaInfo::Last,
        Pixels {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    auto path = folder / "out.png";
    ASSERT_TRUE(image.writePNG(path));
    // A single entry in the folder means that no temporary file was left beside the picture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    auto decoded = Image::decodeFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, image);
}

// Writers of one picture side by side (two runs of the program sharing a folder, or
// threads) each put a whole picture in place; none fails for another's temporary file.
TEST(Image, WritersOfOnePictureSideBySideEachPutAWholePictureInPlace) {
    test::TempDir folder;
    auto path = folder / "shared.png";
    constexpr int writers = 8;
    constexpr int rounds = 20;
    std::vector<Image> pictures;
    // Each writer gets a solid picture of its own value, 1, 11, 21 and so on up to 71, so the
    // final file can be traced to one writer.
    for (int i = 0; i < writers; ++i)
        pictures.push_back(Image(16, 16, Image::Format::RGBA8, AlphaInfo::Last,
            Pixels(16 * 16 * 4, std::uint8_t(10 * i + 1))));
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        // The index is captured by value because the loop changes it while threads are starting.
        // The rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < rounds; ++round) {
                if (!pictures[std::size_t(i)].writePNG(path))
                    ++failures;
            }
        });
    }
    // Joining comes before the checks, so that no writer is still replacing the file while it is
    // counted and decoded.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    auto decoded = Image::decodeFile(path);
    ASSERT_TRUE(decoded);
    // Which writer came last is open. A file mixed from two writers would equal none of the
    // pictures.
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), *decoded), pictures.end());
}

namespace {

// A picture whose every row and column differs, in a form the encoder writes.
Image patterned(int width, int height, Image::Format format, AlphaInfo alpha) {
    // Must agree with the format's true pixel size, since the buffer handed to Image is measured
    // with it.
    std::size_t perPixel = format == Image::Format::A8 ? 1 : 4;
    Pixels pixels(std::size_t(width) * std::size_t(height) * perPixel);
    // i * 7 alone repeats after 256 bytes. Adding i / 13 shifts the pattern slowly, so distant
    // rows do not repeat one another.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 7 + i / 13);
    Image image(width, height, format, alpha, std::move(pixels));
    // The raw pattern has colours above their alpha, so its bytes are first taken as straight
    // alpha. Premultiplying then brings the image to the kind that was asked for.
    if (alpha == AlphaInfo::PremultipliedLast || alpha == AlphaInfo::PremultipliedFirst) {
        // Colours no larger than their alpha, which premultiplied ones are.
        image = Image(width, height, format,
            format == Image::Format::BGRA8 ? AlphaInfo::First : AlphaInfo::Last,
            Pixels(image.pixels().begin(), image.pixels().end()));
        image.premultiplyAlpha();
    }
    return image;
}

// Rows [top, top + count) of image, as a band of its own.
Image rowsOf(Image const& image, int top, int count) {
    // Rows lie one after another from the top, so a band is one continuous range of bytes. The
    // caller must keep top + count within the height, as nothing here checks it.
    auto const begin = image.pixels().begin() + std::ptrdiff_t(image.bytesPerRow()) * top;
    return Image(image.width(), count, image.format(), image.alphaInfo(),
        Pixels(begin, begin + std::ptrdiff_t(image.bytesPerRow()) * count));
}

// Reads the file undecoded, so that two files can be compared byte for byte.
Bytes fileBytes(std::filesystem::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

}

// A picture written band by band is the same file as the whole image written at once, in
// every form the encoder writes and whatever the bands' height, and each band is asked for
// once, in order from the top.
TEST(Image, APictureWrittenInBandsIsTheFileOfTheWholeImage) {
    // One form of picture to write, with the name that the trace shows on failure.
    struct Form {
        char const* name;
        Image::Format format;
        AlphaInfo alpha;
    } const forms[] = {
        {"straight", Image::Format::RGBA8, AlphaInfo::Last},
        {"opaque", Image::Format::RGBA8, AlphaInfo::NoneSkipLast},
        {"premultiplied", Image::Format::RGBA8, AlphaInfo::PremultipliedLast},
        {"mask", Image::Format::A8, AlphaInfo::Only},
        {"B, G, R premultiplied", Image::Format::BGRA8, AlphaInfo::PremultipliedFirst},
        {"B, G, R opaque", Image::Format::BGRA8, AlphaInfo::NoneSkipFirst},
    };
    // Height 23 is not a multiple of 4, so bands of 4 start at 0, 4 and so on to 20, and the last
    // has three rows.
    int const width = 37, height = 23;
    test::TempDir folder;
    for (auto const& form : forms) {
        auto const image = patterned(width, height, form.format, form.alpha);
        ASSERT_TRUE(image.writePNG(folder / "whole.png"));
        auto const whole = fileBytes(folder / "whole.png");
        // Writing to a file and encoding in memory must give the same bytes, which makes either a
        // valid reference.
        ASSERT_EQ(whole, *image.encodePNG());
        // One row a band, a band that ends inside the picture, bands that divide it exactly,
        // one band of it all, and bands taller than it.
        for (int bandRows : {1, 4, 23, 64}) {
            SCOPED_TRACE(std::string(form.name) + ", bands of " + std::to_string(bandRows));
            std::vector<std::pair<int, int>> asked;
            // Notes the request before answering it, so that the order and number of calls can be
            // compared as well as the file.
            auto bands = [&](int top, int count) -> std::optional<Image> {
                asked.emplace_back(top, count);
                return rowsOf(image, top, count);
            };
            auto const path = folder / "bands.png";
            ASSERT_TRUE(Image::writePNG(path, width, height, bandRows, bands));
            EXPECT_EQ(fileBytes(path), whole);
            std::vector<std::pair<int, int>> expected;
            // The last band is asked for with the rows that remain: with 64 rows a band the single
            // request is (0, 23).
            for (int top = 0; top < height; top += bandRows)
                expected.emplace_back(top, std::min(bandRows, height - top));
            EXPECT_EQ(asked, expected);
        }
    }
    // Just whole.png and bands.png, both overwritten in each round, so no round left a temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// A band that cannot be had, or that does not fit the picture, ends the write: false, a
// logged line naming the reason, and no file, neither the picture nor a partial one.
TEST(Image, APictureWhoseBandFailsIsNotWritten) {
    // Ten rows in bands of 3 give requests at 0, 3, 6 and 9, the last for a single row. The cases
    // below fail at the second or third band, after rows have already been handed over.
    auto const image = patterned(8, 10, Image::Format::RGBA8, AlphaInfo::Last);
    struct Case {
        char const* name;
        std::function<std::optional<Image>(int top, int count)> band;
        char const* logged;
    } const cases[] = {
        {"the third band cannot be read",
            [&](int top, int count) -> std::optional<Image> {
                // The third band starts at row 6 and has three rows, hence rows 6 to 8 in the
                // expected message.
                if (top >= 6)
                    return std::nullopt;
                return rowsOf(image, top, count);
            },
            "rows 6 to 8 cannot be read"},
        {"a band of fewer rows than asked",
            [&](int top, int count) { return rowsOf(image, top, top == 3 ? count - 1 : count); },
            "wrong size"},
        {"a band narrower than the picture",
            [&](int top, int count) {
                // The first band fits and the next is 7 pixels wide instead of 8, so the width has
                // to be checked for each band and not just once.
                return top == 0 ? rowsOf(image, top, count) : Image(7, count);
            },
            "wrong size"},
        {"a band in another form than the first",
            [&](int top, int count) {
                auto band = rowsOf(image, top, count);
                // Both forms take four bytes a pixel, so the size is right and nothing but a check
                // of the form can catch this. Otherwise red and blue would be swapped from the
                // second band on.
                return top == 0 ? band : band.withFormat(Image::Format::BGRA8);
            },
            "another form"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the count of 0 entries speaks for this write alone.
        test::TempDir folder;
        test::LogCapture log;
        EXPECT_FALSE(Image::writePNG(folder / "out.png", 8, 10, 3, c.band));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines()[0];
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    }
    test::TempDir folder;
    test::LogCapture log;
    // A width of 0 is refused as empty, even though the band function could deliver rows.
    EXPECT_FALSE(Image::writePNG(folder / "out.png", 0, 10, 3, cases[0].band));
    EXPECT_TRUE(log.contains("empty"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

// Written band by band, a picture of 4 MB whose PNG is as large (its pixels do not
// compress) takes the memory of a band and the encoder's buffers (about 1 MB with what the
// C library keeps), not the picture's nor its file's: written whole, the two took 8 MB.
TEST(Image, APictureWrittenInBandsNeverHoldsThePictureOrItsFile) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps what is freed";
    // A band is 1024 x 4 x 16 = 65,536 bytes, one sixty-fourth of the picture's 4 MB.
    int const side = 1024, bandRows = 16;
    test::TempDir folder;
    auto const path = folder / "large.png";
    auto growth = test::peakMemoryGrowth([&] {
        // Kept outside the band function so that the noise runs on from band to band. Starting
        // again for each band would repeat the same rows and give the compressor something to
        // find.
        std::uint32_t state = 12345;
        auto bands = [&](int, int count) -> std::optional<Image> {
            Pixels pixels(std::size_t(side) * 4 * std::size_t(count));
            for (auto& byte : pixels) {
                state = state * 1664525u + 1013904223u;
                // The highest byte is taken because the low bits of such a generator repeat after
                // short periods.
                byte = std::uint8_t(state >> 24);
            }
            return Image(side, count, Image::Format::RGBA8, AlphaInfo::Last, std::move(pixels));
        };
        // The result tells the measurement whether the write succeeded; the assertion below stops
        // the test when there is no figure to compare.
        return Image::writePNG(path, side, side, bandRows, bands);
    });
    ASSERT_TRUE(growth);
    // Two megabytes leave room for the buffers but not for the picture or its file, either of
    // which takes about four.
    EXPECT_LT(*growth, std::size_t(2) << 20);
    auto decoded = Image::decodeFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), side);
    // The file is larger than the 4,194,304 bytes of raw pixels. This confirms that the noise did
    // not compress and that a file held in memory would have broken the limit.
    EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t(side) * side * 4);
}

// The writer does not create folders on the way: after the failure not even the first of the two
// missing ones may exist.
TEST(Image, WritingIntoAMissingFolderFailsCleanly) {
    test::TempDir folder;
    test::LogCapture log;
    EXPECT_FALSE(Image(1, 1).writePNG(folder / "no" / "such" / "out.png"));
    EXPECT_TRUE(log.contains("out.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

// The budget is 4,194,304 pixels, which both 2048 x 2048 and 4096 x 1024 reach exactly. One more
// column makes 2049 x 2048 = 4,196,352 and is refused. Even 8192 x 8192, whose sides are allowed,
// is far too large, so the product has to be checked apart from the sides.
TEST(Image, DecodesUpToThePixelBudgetAndRefusesMore) {
    struct Case {
        std::uint32_t width, height;
        bool decodes;
    } const cases[] = {
        {2048, 2048, true},
        {4096, 1024, true},
        {1, 4096, true},
        {2049, 2048, false},
        {2048, 2049, false},
        {4096, 4096, false},
        {8192, 8192, false},
    };
    for (auto const& c : cases) {
        auto what = std::to_string(c.width) + " x " + std::to_string(c.height);
        // Grey rows of zeros: a PNG of that size whose data is all there.
        auto png = makePNG(c.width, c.height, 0, 8,
            c.decodes ? std::vector<Bytes>(c.height, Bytes(c.width)) : std::vector<Bytes> {});
        // Created inside the loop, so a message about an earlier size cannot count for this one.
        test::LogCapture log;
        auto image = Image::decode(png);
        EXPECT_EQ(image.has_value(), c.decodes) << what;
        if (image) {
            EXPECT_EQ(image->width(), int(c.width)) << what;
            EXPECT_EQ(image->height(), int(c.height)) << what;
        } else {
            EXPECT_TRUE(log.contains(what + " pixels, more than the 4194304")) << what;
        }
        if (!c.decodes) {
            // The same sizes written into a JPEG header must be refused too, so the budget holds
            // for both decoders.
            EXPECT_FALSE(Image::decode(jpegOfSize(std::uint16_t(c.width), std::uint16_t(c.height))))
                << what;
            EXPECT_TRUE(log.contains(what + " pixels, more than the 4194304")) << what;
        }
    }
}

// Small files whose headers ask for huge images. Before the budget an 8192 x 8192
// progressive JPEG took half a gigabyte to refuse; now a header beyond the budget is
// refused before anything is allocated for it, and the largest image within it takes
// what its pixels and the decoder's coefficients need, no more.
TEST(Image, HostileHeadersCostLittleMemory) {
    constexpr std::size_t megabyte = std::size_t(1) << 20;
    // A file to refuse, with the most that peak memory may grow while it is being refused.
    struct Case {
        char const* name;
        Bytes bytes;
        std::size_t bound;
    };
    // For 2048 x 2048 the pixels take 2048 x 2048 x 4 bytes = 16 MB. A progressive JPEG also keeps
    // coefficients of two bytes for three channels, 24 MB more, so 64 MB leaves room above the sum
    // of 40. The PNG of that size needs the pixels alone and gets 24 MB. The larger pictures must
    // be turned away at the header, hence 4 MB.
    std::vector<Case> const cases = {
        {"PNG of 8192 x 8192", makePNG(8192, 8192, 6, 8, {Bytes(16)}), 4 * megabyte},
        {"interlaced PNG of 8192 x 8192", makePNG(8192, 8192, 6, 8, {Bytes(16)}, {}, true),
            4 * megabyte},
        {"progressive JPEG of 8192 x 8192", progressiveJpegOfSize(8192, 8192), 4 * megabyte},
        {"baseline JPEG of 8192 x 8192", jpegOfSize(8192, 8192), 4 * megabyte},
        // 16 MB of pixels and 24 MB of coefficients, then refused as truncated.
        {"progressive JPEG of 2048 x 2048", progressiveJpegOfSize(2048, 2048), 64 * megabyte},
        {"PNG of 2048 x 2048 with one row", makePNG(2048, 2048, 6, 8, {Bytes(8192)}),
            24 * megabyte},
    };
    test::LogCapture log;
    for (auto const& c : cases) {
        // The work counts as successful when the decode is refused, so a file that decodes gives
        // no measurement and fails the assertion that follows.
        auto growth = test::peakMemoryGrowth([&] { return !Image::decode(c.bytes); });
        ASSERT_TRUE(growth) << c.name << " was decoded, or its decoding crashed";
        EXPECT_LT(*growth, c.bound) << c.name << ": " << *growth / 1024 << " KB";
    }
}

TEST(Image, AJPEGWithoutOnlyItsEndMarkerShowsItsImageWithAWarning) {
    for (auto const* name : {"quadrants.jpg", "quadrants-progressive.jpg"}) {
        SCOPED_TRACE(name);
        auto whole = readData(name);
        test::LogCapture log;
        // The last two bytes are the end marker itself, so all the image data is still there.
        auto image = Image::decodeJPEG(truncated(whole, whole.size() - 2));
        ASSERT_TRUE(image);
        EXPECT_TRUE(log.contains("lacks its end-of-image marker"));
        auto reference = Image::decodeJPEG(whole);
        ASSERT_TRUE(reference);
        // The warning must cost nothing: the pixels have to equal those of the complete file
        // exactly.
        EXPECT_TRUE(std::equal(image->pixels().begin(), image->pixels().end(),
            reference->pixels().begin(), reference->pixels().end()));
    }
    // Cut one byte further, inside the image data: still refused.
    auto whole = readData("quadrants.jpg");
    test::LogCapture log;
    // The third byte from the end belongs to the compressed data. Losing it means pixels may be
    // missing, so the file is refused and the milder warning must not appear.
    EXPECT_FALSE(Image::decodeJPEG(truncated(whole, whole.size() - 3)));
    EXPECT_FALSE(log.contains("lacks its end-of-image marker"));
}
