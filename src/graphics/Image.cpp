/*
 * Holds pixels in memory as tightly packed rows, converts their alpha and colour order, and moves
 * them to and from PNG and JPEG. The constructors check size, format and alpha kind together, and
 * the conversions change the pixel bytes and the alpha kind as a pair, so the two keep describing
 * each other. Decoding passes bytes to the codec functions and turns their refusal reasons into
 * log lines and an empty result. Writing a PNG file streams the encoder's output through a sink
 * into a temporary file, which is renamed over the target only after encoding and closing have
 * succeeded.
 */
#include <graphics/Image.hpp>
#include <graphics/ImageCodec.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace graphics {

namespace {

// Ties each byte layout to the alpha kinds that can describe it, so that code working on the
// pixels can rely on the pair.
bool validAlphaInfo(Image::Format format, AlphaInfo alphaInfo) {
    switch (format) {
    case Image::Format::A8:
        return alphaInfo == AlphaInfo::Only;
    case Image::Format::RGBA8:
        // R, G, B, A: only the "last" kinds describe them.
        return alphaInfo == AlphaInfo::PremultipliedLast || alphaInfo == AlphaInfo::Last
            || alphaInfo == AlphaInfo::NoneSkipLast;
    case Image::Format::BGRA8:
        return alphaInfo == AlphaInfo::PremultipliedFirst || alphaInfo == AlphaInfo::First
            || alphaInfo == AlphaInfo::NoneSkipFirst;
    }
    // Reached only by a format value outside the enumerators, which is refused.
    return false;
}

// The same kind of alpha for the other colour order.
AlphaInfo otherOrder(AlphaInfo alphaInfo) {
    switch (alphaInfo) {
    case AlphaInfo::PremultipliedLast:
        return AlphaInfo::PremultipliedFirst;
    case AlphaInfo::Last:
        return AlphaInfo::First;
    case AlphaInfo::NoneSkipLast:
        return AlphaInfo::NoneSkipFirst;
    case AlphaInfo::PremultipliedFirst:
        return AlphaInfo::PremultipliedLast;
    case AlphaInfo::First:
        return AlphaInfo::Last;
    case AlphaInfo::NoneSkipFirst:
        return AlphaInfo::NoneSkipLast;
    // Kinds that do not depend on colour order, such as Only, stay as they are.
    default:
        return alphaInfo;
    }
}

bool startsWith(std::span<std::uint8_t const> bytes, std::initializer_list<std::uint8_t> prefix) {
    // The length is tested first because std::equal reads as many bytes as the prefix has, which
    // would run past the end of shorter input.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Files bigger than this are not images the program makes or ships; refusing them early
// keeps a stray path from reading a huge file into memory.
constexpr std::uintmax_t maxFileSize = 256u * 1024 * 1024;

}

std::ostream& operator<<(std::ostream& out, Rgba const& colour) {
    return out << '(' << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
               << int(colour.a) << ')';
}

// The alpha kind follows from the format, premultiplied for both colour formats. The pixels start
// as zero, which is transparent in each format.
Image::Image(int width, int height, Format format)
    : width_(width)
    , height_(height)
    , format_(format)
    , alphaInfo_(format == Format::A8   ? AlphaInfo::Only
              : format == Format::BGRA8 ? AlphaInfo::PremultipliedFirst
                                        : AlphaInfo::PremultipliedLast) {
    // Checked before the allocation below, where a negative height would turn into an enormous
    // std::size_t.
    VERIFY(width >= 0 && height >= 0 && width <= maxSide && height <= maxSide);
    pixels_.assign(bytesPerRow() * std::size_t(height), 0);
}

// Takes over pixels that already exist, so the caller has to state what kind of alpha they hold.
Image::Image(int width, int height, Format format, AlphaInfo alphaInfo, Pixels pixels)
    : width_(width)
    , height_(height)
    , format_(format)
    , alphaInfo_(alphaInfo)
    , pixels_(std::move(pixels)) {
    VERIFY(width >= 0 && height >= 0 && width <= maxSide && height <= maxSide);
    VERIFY(validAlphaInfo(format, alphaInfo));
    // The size must match exactly: rows have no padding beyond bytesPerRow, and row() computes
    // addresses from that alone.
    VERIFY(pixels_.size() == bytesPerRow() * std::size_t(height));
}

// Only records the number; the pixel bytes are not converted.
void Image::setBitsPerComponent(int bits) {
    VERIFY(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    bitsPerComponent_ = bits;
}

bool Image::hasAlpha() const {
    // Relies on the numeric values of AlphaInfo, so renumbering that enum would change the answer.
    auto code = static_cast<int>(alphaInfo_);
    return code >= 1 && code <= 4;
}

bool Image::isPremultiplied() const {
    return alphaInfo_ == AlphaInfo::PremultipliedLast
        || alphaInfo_ == AlphaInfo::PremultipliedFirst;
}

// The pointer goes into the image's own storage, so it holds only while the image lives and keeps
// its pixels.
std::uint8_t const* Image::row(int y) const {
    VERIFY(y >= 0 && y < height_);
    return pixels_.data() + bytesPerRow() * std::size_t(y);
}

std::uint8_t* Image::row(int y) {
    VERIFY(y >= 0 && y < height_);
    return pixels_.data() + bytesPerRow() * std::size_t(y);
}

// The answer is in r, g, b, a order whatever the layout, with the colours as stored: premultiplied
// values are not divided back. Here x is checked, and row() checks y.
Rgba Image::pixel(int x, int y) const {
    VERIFY(x >= 0 && x < width_);
    auto const* p = row(y) + std::size_t(x) * bytesPerPixel();
    // An alpha-only image has no colour, so it answers black with the stored alpha.
    if (format_ == Format::A8)
        return {0, 0, 0, p[0]};
    if (format_ == Format::BGRA8)
        return {p[2], p[1], p[0], p[3]};
    return {p[0], p[1], p[2], p[3]};
}

// Stores the colour as given. For a premultiplied image the caller has to multiply by alpha first.
void Image::setPixel(int x, int y, Rgba colour) {
    VERIFY(x >= 0 && x < width_);
    auto* p = row(y) + std::size_t(x) * bytesPerPixel();
    if (format_ == Format::A8) {
        p[0] = colour.a;
        return;
    }
    bool const bgra = format_ == Format::BGRA8;
    p[bgra ? 2 : 0] = colour.r;
    p[1] = colour.g;
    p[bgra ? 0 : 2] = colour.b;
    p[3] = colour.a;
}

// Both colour orders keep alpha in the fourth byte, and the colours in the other three.
void Image::premultiplyAlpha() {
    // Only straight alpha is converted, so a second call does nothing and cannot darken the pixels
    // twice. This also keeps A8 images, whose pixels are not four bytes wide, out of the loop.
    if (alphaInfo_ != AlphaInfo::Last && alphaInfo_ != AlphaInfo::First)
        return;
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        unsigned alpha = pixels_[i + 3];
        // Adding 127 before dividing by 255 rounds to the nearest value: colour 200 with alpha 128
        // gives 25727 / 255, which is 100.
        for (std::size_t c = 0; c < 3; ++c)
            pixels_[i + c] = std::uint8_t((pixels_[i + c] * alpha + 127) / 255);
    }
    alphaInfo_ = alphaInfo_ == AlphaInfo::First ? AlphaInfo::PremultipliedFirst
                                                : AlphaInfo::PremultipliedLast;
}

// Does not fully undo premultiplyAlpha, since rounding has lost detail: 200 at alpha 128 was
// stored as 100 and comes back as 25564 / 128, which is 199.
void Image::unpremultiplyAlpha() {
    if (alphaInfo_ != AlphaInfo::PremultipliedLast && alphaInfo_ != AlphaInfo::PremultipliedFirst)
        return;
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        unsigned alpha = pixels_[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // With alpha 0 the colour cannot be recovered and becomes 0, which also avoids
            // dividing by zero.
            unsigned value = alpha ? (pixels_[i + c] * 255u + alpha / 2) / alpha : 0;
            // A colour larger than its alpha exceeds the range: 200 at alpha 100 gives 510, which
            // would wrap to 254 without the limit.
            pixels_[i + c] = std::uint8_t(std::min(value, 255u));
        }
    }
    alphaInfo_ = alphaInfo_ == AlphaInfo::PremultipliedFirst ? AlphaInfo::First : AlphaInfo::Last;
}

Image Image::withFormat(Format format) const {
    // Converts only between the two colour orders. A8 is accepted just for A8, where the result is
    // a plain copy.
    VERIFY((format == Format::A8) == (format_ == Format::A8));
    if (format == format_)
        return *this;
    Image result = *this;
    result.format_ = format;
    result.alphaInfo_ = otherOrder(alphaInfo_);
    // Exchanges red and blue; green and alpha have the same place in both orders.
    for (std::size_t i = 0; i < result.pixels_.size(); i += 4)
        std::swap(result.pixels_[i], result.pixels_[i + 2]);
    return result;
}

void Image::flipVertically() {
    auto stride = bytesPerRow();
    // The middle row of an odd height stays put: with 5 rows, 0 and 4 then 1 and 3 are swapped. An
    // empty image has bottom at -1 and is left alone.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(row(top), row(top) + stride, row(bottom));
}

namespace {

// The leading bytes decide the codec, not the file name, so a PNG with a JPEG extension still
// decodes.
std::optional<Image> decodeBySignature(std::span<std::uint8_t const> bytes, std::string& reason) {
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return codec::readPNG(bytes, reason);
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF}))
        return codec::readJPEG(bytes, reason);
    reason = "neither a PNG nor a JPEG signature";
    return std::nullopt;
}

std::optional<Image> logRefusal(std::string_view what, std::string const& reason) {
    base::logLine(std::string(what) + " refused: " + reason);
    return std::nullopt;
}

}

namespace codec {

// Answers the reason for refusing, or nothing when the size is acceptable. It takes 64-bit sides
// so that a header's values can be judged before they are narrowed to int.
std::optional<std::string> sizeRefusal(std::uint64_t width, std::uint64_t height) {
    auto size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0 || width > std::uint64_t(Image::maxSide)
        || height > std::uint64_t(Image::maxSide))
        return "the image is " + size + "; sides run from 1 to " + std::to_string(Image::maxSide);
    // The sides have passed their own limit by now, so this product is formed only from bounded
    // values.
    if (width * height > Image::maxDecodedPixels)
        return "the image is " + size + ", more than the " + std::to_string(Image::maxDecodedPixels)
            + " an image may have";
    return std::nullopt;
}

}

std::optional<Image> Image::decode(std::span<std::uint8_t const> bytes) {
    std::string reason;
    if (auto image = decodeBySignature(bytes, reason))
        return image;
    return logRefusal("Image", reason);
}

std::optional<Image> Image::decodePNG(std::span<std::uint8_t const> bytes) {
    std::string reason;
    if (auto image = codec::readPNG(bytes, reason))
        return image;
    return logRefusal("PNG image", reason);
}

std::optional<Image> Image::decodeJPEG(std::span<std::uint8_t const> bytes) {
    std::string reason;
    if (auto image = codec::readJPEG(bytes, reason))
        return image;
    return logRefusal("JPEG image", reason);
}

std::optional<Image> Image::decodeFile(std::filesystem::path const& path) {
    auto what = "Image file " + path.string();
    std::error_code error;
    // The overload with an error code reports a missing file as a value, which becomes a logged
    // refusal instead of an exception.
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return logRefusal(what, error.message());
    // Comes before the buffer is allocated, since the buffer is as large as the file.
    if (size > maxFileSize)
        return logRefusal(what, "larger than any image it could hold");
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    // A file that got shorter after its size was taken fails here, because the read must fill the
    // whole buffer. An empty file passes and is refused for its signature.
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return logRefusal(what, "cannot be read");
    std::string reason;
    if (auto image = decodeBySignature(bytes, reason))
        return image;
    return logRefusal(what, reason);
}

std::optional<std::vector<std::uint8_t>> Image::encodePNG() const {
    std::string reason;
    auto bytes = codec::writePNG(*this, reason);
    if (!bytes)
        base::logLine("Cannot encode the image as PNG: " + reason);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> Image::encodeJPEG(float quality) const {
    std::string reason;
    auto bytes = codec::writeJPEG(*this, quality, reason);
    if (!bytes)
        base::logLine("Cannot encode the image as JPEG: " + reason);
    return bytes;
}

namespace {

// Writes a file through a temporary one in the same folder, renamed into place once whole:
// encode hands its bytes to the sink it is given, which puts them in the file as they come.
// False and a logged line when the encoding fails or the file cannot be written, leaving
// no file.
bool writeThroughTemporary(std::filesystem::path const& path,
    std::function<bool(codec::ByteSink const&, std::string& reason)> const& encode) {
    // The temporary file's name is the writer's own (process and call), so that two
    // programs or threads writing one picture never write into or rename away each
    // other's half-written file: each rename puts a whole picture in place.
    static std::atomic<unsigned> writes {0};
    auto temporary = path;
    // For "a.png", process 41 and the first call this gives "a.png.41-0.partial". Appending to the
    // path keeps the file in the target's folder, so the rename stays within one folder.
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(writes++) + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        base::logLine("Cannot write the PNG file " + path.string());
        return false;
    }
    bool written = true;
    codec::ByteSink const sink = [&](std::span<std::uint8_t const> part) {
        // A short write is noted in written and also reported to the encoder through the return
        // value.
        written = std::fwrite(part.data(), 1, part.size(), file) == part.size();
        return written;
    };
    std::string reason;
    bool const encoded = encode(sink, reason);
    // The file is closed even after a failed encoding. The result counts because buffered bytes
    // may reach the file only now, so a full disk can show up here.
    bool const closed = std::fclose(file) == 0;
    std::error_code error;
    if (!encoded || !closed) {
        std::filesystem::remove(temporary, error);
        // Separates trouble with the file from trouble in the encoder, whose reason is logged only
        // when writing and closing went well.
        if (!written || !closed)
            base::logLine("Cannot write the PNG file " + path.string());
        else
            base::logLine("Cannot encode the image as PNG: " + reason);
        return false;
    }
    // Until this step an existing file at path is untouched, so a failed encoding leaves the old
    // picture in place.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        base::logLine("Cannot write the PNG file " + path.string() + ": " + error.message());
        return false;
    }
    return true;
}

}

bool Image::writePNG(std::filesystem::path const& path) const {
    // Refused before a temporary file is created.
    if (isEmpty()) {
        base::logLine("Cannot encode the image as PNG: the image is empty");
        return false;
    }
    return writeThroughTemporary(path, [this](codec::ByteSink const& sink, std::string& reason) {
        return codec::writePNG(*this, sink, reason);
    });
}

// Writes a picture that need not exist as an Image: the encoder gets its rows through bands, with
// bandRows passed along to it.
bool Image::writePNG(
    std::filesystem::path const& path, int width, int height, int bandRows, Bands const& bands) {
    if (width <= 0 || height <= 0) {
        base::logLine("Cannot encode the image as PNG: the image is empty");
        return false;
    }
    // Capturing by reference is enough, since the encoder runs before writeThroughTemporary
    // returns.
    return writeThroughTemporary(path, [&](codec::ByteSink const& sink, std::string& reason) {
        return codec::writePNG(width, height, bandRows, bands, sink, reason);
    });
}

}
