#pragma once

#include <base/LargePages.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace graphics {

// How an image's alpha is to be read. The numbers are the platform's alpha-info codes, which
// the texture code compares against: codes 1 to 4 have alpha, 7 is a mask without colour.
// "Last" describes RGBA8 pixels (alpha the last byte of R, G, B, A), "First" BGRA8 ones (alpha
// first in the little-endian 32-bit word A, R, G, B that the bytes B, G, R, A make).
enum class AlphaInfo : int {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

struct Rgba {
    std::uint8_t r {0};
    std::uint8_t g {0};
    std::uint8_t b {0};
    std::uint8_t a {0};

    bool operator==(Rgba const&) const = default;
};

// "(r, g, b, a)", for messages and test failures.
std::ostream& operator<<(std::ostream& out, Rgba const& colour);

// A decoded bitmap: rows from the top, tightly packed, 8 bits per channel. Either RGBA8 (bytes
// R, G, B, A; alpha info PremultipliedLast, Last or NoneSkipLast with alpha 255), BGRA8 (bytes
// B, G, R, A; alpha info PremultipliedFirst, First or NoneSkipFirst, whose fourth byte means
// nothing), or A8, an alpha-only mask with no colour (alpha info Only), which text masks use.
// BGRA8 premultiplied or opaque is the pixel layout the view system's drawing (cairo's ARGB32
// and RGB24 on a little-endian machine, rows width * 4 bytes apart) takes as it is, without a
// copy: what movie pictures come in. A plain value; the codecs are safe on any thread.
//
// Decoders refuse bad input with std::nullopt and one logged line, never a crash: corrupt or
// truncated files, unknown formats, sides above maxSide, and images of more pixels than
// maxDecodedPixels, checked from the header before anything is allocated for the pixels (so
// a small forged file cannot ask for gigabytes). They hand over straight (not premultiplied)
// alpha; premultiplyAlpha() converts.
class Image {
public:
    enum class Format { RGBA8, A8, BGRA8 };
    // An image's pixels; a large image's start on a large page (base/LargePages.hpp).
    using Pixels = base::PictureBytes;

    static constexpr int maxSide = 8192;
    // The most pixels a decoded file may have: no picture of the game is larger than
    // 2048 x 2048, which takes 16 MB decoded.
    static constexpr std::uint64_t maxDecodedPixels = 2048 * 2048;

    Image() = default;
    // Transparent black (RGBA8 or BGRA8, premultiplied) or an empty mask (A8).
    Image(int width, int height, Format format = Format::RGBA8);
    // Takes pixels of width x height in format; alphaInfo must suit the format.
    Image(int width, int height, Format format, AlphaInfo alphaInfo, Pixels pixels);

    // By content: PNG or JPEG signature.
    static std::optional<Image> decode(std::span<std::uint8_t const> bytes);
    static std::optional<Image> decodePNG(std::span<std::uint8_t const> bytes);
    static std::optional<Image> decodeJPEG(std::span<std::uint8_t const> bytes);
    static std::optional<Image> decodeFile(std::filesystem::path const& path);

    // An 8-bit PNG: RGBA for RGBA8 and BGRA8 images (straight alpha, converted back when
    // premultiplied), grey for masks. std::nullopt and a logged line for an empty image.
    std::optional<std::vector<std::uint8_t>> encodePNG() const;
    // Writes through a temporary file in the same folder and renames it, so a failed write
    // leaves no partial file; the encoded bytes go to the file as they are made, never all
    // in memory at once. False and a logged line on failure.
    bool writePNG(std::filesystem::path const& path) const;
    // The band of rows [top, top + count) of a picture being written, rows from the top, or
    // std::nullopt when it cannot be had.
    using Bands = std::function<std::optional<Image>(int top, int count)>;
    // Writes a width x height picture read band by band, bandRows rows at a time from the top
    // (the last band may be shorter), as writePNG writes a whole image, and into the same
    // bytes: only one band is held at a time, so a picture that comes from elsewhere (a
    // frame read back from GL) never needs to be all in memory. Every band must be width
    // wide, of the rows asked and of the first band's format and alpha info. False and a
    // logged line on failure, leaving no file.
    static bool writePNG(
        std::filesystem::path const& path, int width, int height, int bandRows, Bands const& bands);
    // A baseline JPEG at a quality from 0 to 1 (1 best); alpha is dropped, the colours taken
    // as laid over black. std::nullopt and a logged line for an empty image.
    std::optional<std::vector<std::uint8_t>> encodeJPEG(float quality) const;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    Format format() const { return format_; }
    AlphaInfo alphaInfo() const { return alphaInfo_; }
    // Bits per component of the source the image came from (1, 2, 4, 8 or 16 for PNG, 8 for
    // JPEG and for made images); the pixels held here are always 8 bits.
    int bitsPerComponent() const { return bitsPerComponent_; }
    void setBitsPerComponent(int bits);
    bool hasAlpha() const;
    bool isPremultiplied() const;
    // False for masks, which have no colour space.
    bool hasColorSpace() const { return format_ != Format::A8; }

    int bytesPerPixel() const { return format_ == Format::A8 ? 1 : 4; }
    std::size_t bytesPerRow() const { return std::size_t(width_) * bytesPerPixel(); }
    std::span<std::uint8_t const> pixels() const { return pixels_; }
    std::span<std::uint8_t> pixels() { return pixels_; }
    std::uint8_t const* row(int y) const;
    std::uint8_t* row(int y);
    // Hands the pixels over without a copy and leaves the image empty (0 x 0).
    Pixels takePixels() {
        auto taken = std::move(pixels_);
        pixels_.clear();
        width_ = height_ = 0;
        return taken;
    }

    // (x, y) from the top-left. A mask reads as black with its alpha and stores only alpha.
    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, Rgba colour);

    // Straight alpha to premultiplied and back; nothing for images without alpha or already
    // in the wanted form. Unpremultiplying loses what premultiplying rounded away.
    void premultiplyAlpha();
    void unpremultiplyAlpha();
    void flipVertically();
    // The same pixels in the other colour order (RGBA8 to BGRA8 and back, the alpha's kind
    // kept: Last becomes First), or a copy when the image is in format already. A mask has no
    // other order: asking a mask for a colour format, or a colour image for A8, is a fault.
    Image withFormat(Format format) const;

    bool operator==(Image const&) const = default;

private:
    int width_ {0};
    int height_ {0};
    Format format_ {Format::RGBA8};
    AlphaInfo alphaInfo_ {AlphaInfo::PremultipliedLast};
    int bitsPerComponent_ {8};
    Pixels pixels_;
};

}
