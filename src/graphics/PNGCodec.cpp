#include <graphics/ImageCodec.hpp>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

// libpng reports errors by longjmp. Each function below that calls into libpng sets its own
// jump point and holds no object with a destructor, so the jump never skips C++ clean-up;
// buffers are made between the stages, in frames the jump never crosses.

namespace graphics::codec {

namespace {

struct PngReadState {
    png_structp png {nullptr};
    png_infop info {nullptr};
    std::uint8_t const* data {nullptr};
    std::size_t size {0};
    std::size_t offset {0};
    char error[200] {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about ancillary chunks (colour profiles, text) that the image does not need.
void onPngWarning(png_structp, png_const_charp) {
}

void onPngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > state->size - state->offset)
        png_error(png, "the file is truncated");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

struct PngHeader {
    png_uint_32 width {0};
    png_uint_32 height {0};
    int bitDepth {0};
    int colorType {0};
    bool hasAlpha {false};
};

// Ancillary chunks that hold text, colour profiles and palettes for other programs, which
// the image does not need. libpng only warns about one that claims more than its limit
// (8 MB) and then allocates the claimed length before reading a byte of it, so a 100-byte
// file could take gigabytes; skipped chunks are read through a small buffer instead.
constexpr png_byte unusedChunks[] = "iCCP\0iTXt\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt\0eXIf";

bool readPngHeader(PngReadState* state, PngHeader* header) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_set_keep_unknown_chunks(
        state->png, PNG_HANDLE_CHUNK_NEVER, unusedChunks, int(sizeof unusedChunks / 5));
    png_read_info(state->png, state->info);
    int interlace = 0;
    png_get_IHDR(state->png, state->info, &header->width, &header->height, &header->bitDepth,
        &header->colorType, &interlace, nullptr, nullptr);
    header->hasAlpha = (header->colorType & PNG_COLOR_MASK_ALPHA)
        || png_get_valid(state->png, state->info, PNG_INFO_tRNS);
    return true;
}

// Every source form becomes 8-bit R, G, B, A rows.
bool setPngTransforms(PngReadState* state, PngHeader const* header) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    auto* png = state->png;
    if (header->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (header->colorType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, state->info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (header->bitDepth == 16)
        png_set_scale_16(png);
    if (!(header->colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (!header->hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, state->info);
    if (png_get_rowbytes(png, state->info) != std::size_t(header->width) * 4)
        png_error(png, "unexpected row layout after conversion");
    return true;
}

bool readPngRows(PngReadState* state, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_read_image(state->png, rows);
    png_read_end(state->png, nullptr);
    return true;
}

class PngReadGuard {
public:
    explicit PngReadGuard(PngReadState& state)
        : state_(state) { }
    ~PngReadGuard() { png_destroy_read_struct(&state_.png, &state_.info, nullptr); }
    PngReadGuard(PngReadGuard const&) = delete;
    PngReadGuard& operator=(PngReadGuard const&) = delete;

private:
    PngReadState& state_;
};

struct PngWriteState {
    png_structp png {nullptr};
    png_infop info {nullptr};
    ByteSink const* sink {nullptr};
    char error[200] {};
};

void onPngWriteError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// The sink is called here and returns before libpng is told of a failure, so the jump
// crosses no frame of ours that holds an object.
void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool stored = false;
    try {
        stored = (*state->sink)(std::span<std::uint8_t const>(data, length));
    } catch (...) { }
    if (!stored)
        png_error(png, "the encoded bytes cannot be stored");
}

void onPngFlush(png_structp) {
}

// Eight bits per sample, no interlacing, marked as sRGB. `skipFourth` drops the fourth byte
// of each pixel of the rows (RGBX written as RGB).
bool writePngHeader(
    PngWriteState* state, png_uint_32 width, png_uint_32 height, int colorType, bool skipFourth) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_set_IHDR(state->png, state->info, width, height, 8, colorType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(state->png, state->info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(state->png, state->info);
    if (skipFourth)
        png_set_filler(state->png, 0, PNG_FILLER_AFTER);
    return true;
}

// The next rows of the picture, from the top: compressed as they come, so the picture's
// bytes never need to be all in memory at once.
bool writePngRows(PngWriteState* state, png_bytepp rows, png_uint_32 count) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_write_rows(state->png, rows, count);
    return true;
}

bool writePngEnd(PngWriteState* state) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_write_end(state->png, state->info);
    return true;
}

class PngWriteGuard {
public:
    explicit PngWriteGuard(PngWriteState& state)
        : state_(state) { }
    ~PngWriteGuard() { png_destroy_write_struct(&state_.png, &state_.info); }
    PngWriteGuard(PngWriteGuard const&) = delete;
    PngWriteGuard& operator=(PngWriteGuard const&) = delete;

private:
    PngWriteState& state_;
};

}

std::optional<Image> readPNG(std::span<std::uint8_t const> bytes, std::string& reason) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        reason = "not a PNG signature";
        return std::nullopt;
    }
    PngReadState state;
    state.data = bytes.data();
    state.size = bytes.size();
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    PngReadGuard guard(state);
    if (!state.png || !state.info) {
        reason = "out of memory";
        return std::nullopt;
    }
    png_set_read_fn(state.png, &state, onPngRead);

    PngHeader header;
    if (!readPngHeader(&state, &header)) {
        reason = state.error;
        return std::nullopt;
    }
    if (auto refusal = sizeRefusal(header.width, header.height)) {
        reason = *refusal;
        return std::nullopt;
    }
    if (!setPngTransforms(&state, &header)) {
        reason = state.error;
        return std::nullopt;
    }

    int width = int(header.width);
    int height = int(header.height);
    Image::Pixels pixels(std::size_t(width) * 4 * std::size_t(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = pixels.data() + std::size_t(y) * std::size_t(width) * 4;
    if (!readPngRows(&state, rows.data())) {
        reason = state.error;
        return std::nullopt;
    }

    Image image(width, height, Image::Format::RGBA8,
        header.hasAlpha ? AlphaInfo::Last : AlphaInfo::NoneSkipLast, std::move(pixels));
    // Palette entries are 8 bits whatever the index depth.
    image.setBitsPerComponent(header.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : header.bitDepth);
    return image;
}

namespace {

// How an image's rows are handed to libpng once their colours are straight and in R, G, B
// order.
struct PngLayout {
    int colorType;
    bool skipFourth;
    std::size_t pixelBytes;

    bool operator==(PngLayout const&) const = default;
};

PngLayout layoutOf(Image const& straight) {
    if (straight.format() == Image::Format::A8)
        return {PNG_COLOR_TYPE_GRAY, false, 1};
    // An opaque image is written without alpha; the skipped byte means nothing, and libpng
    // drops it row by row rather than in a copy of the image.
    if (straight.alphaInfo() == AlphaInfo::NoneSkipLast)
        return {PNG_COLOR_TYPE_RGB, true, 4};
    return {PNG_COLOR_TYPE_RGB_ALPHA, false, 4};
}

// Only colours in B, G, R order or premultiplied need a copy, put in R, G, B order with
// straight alpha; nothing when the image is written from its own rows.
std::optional<Image> straightCopy(Image const& source) {
    std::optional<Image> copy;
    if (source.format() == Image::Format::BGRA8)
        copy.emplace(source.withFormat(Image::Format::RGBA8));
    else if (source.alphaInfo() == AlphaInfo::PremultipliedLast)
        copy.emplace(source);
    if (copy)
        copy->unpremultiplyAlpha();
    return copy;
}

// The band of rows [top, top + count), or nullptr when it cannot be had; it stays valid
// until the next call.
using BandOfRows = std::function<Image const*(int top, int count)>;

bool encodePng(int width, int height, int bandRows, BandOfRows const& band, ByteSink const& sink,
    std::string& reason) {
    if (width <= 0 || height <= 0) {
        reason = "the image is empty";
        return false;
    }
    PngWriteState state;
    state.sink = &sink;
    state.png
        = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngWriteError, onPngWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    PngWriteGuard guard(state);
    if (!state.png || !state.info) {
        reason = "out of memory";
        return false;
    }
    png_set_write_fn(state.png, &state, onPngWrite, onPngFlush);

    std::optional<Image::Format> format;
    AlphaInfo alphaInfo {};
    std::vector<png_bytep> rows;
    bandRows = std::max(bandRows, 1);
    for (int top = 0; top < height; top += bandRows) {
        int const count = std::min(bandRows, height - top);
        Image const* source = band(top, count);
        if (!source) {
            reason = "rows " + std::to_string(top) + " to " + std::to_string(top + count - 1)
                + " cannot be read";
            return false;
        }
        if (source->width() != width || source->height() != count) {
            reason = "the rows from " + std::to_string(top) + " came as a band of the wrong size";
            return false;
        }
        if (format && (source->format() != *format || source->alphaInfo() != alphaInfo)) {
            reason = "the rows from " + std::to_string(top) + " came in another form";
            return false;
        }
        auto copy = straightCopy(*source);
        Image const& straight = copy ? *copy : *source;
        auto const layout = layoutOf(straight);
        if (!format) {
            format = source->format();
            alphaInfo = source->alphaInfo();
            if (!writePngHeader(&state, png_uint_32(width), png_uint_32(height), layout.colorType,
                    layout.skipFourth)) {
                reason = state.error;
                return false;
            }
        }
        auto* pixels = const_cast<std::uint8_t*>(straight.pixels().data());
        std::size_t const rowBytes = std::size_t(width) * layout.pixelBytes;
        rows.resize(std::size_t(count));
        for (std::size_t y = 0; y < rows.size(); ++y)
            rows[y] = pixels + y * rowBytes;
        if (!writePngRows(&state, rows.data(), png_uint_32(count))) {
            reason = state.error;
            return false;
        }
    }
    if (!writePngEnd(&state)) {
        reason = state.error;
        return false;
    }
    return true;
}

}

bool writePNG(Image const& source, ByteSink const& sink, std::string& reason) {
    // The image is one band, written from its own rows.
    return encodePng(
        source.width(), source.height(), source.height(), [&source](int, int) { return &source; },
        sink, reason);
}

bool writePNG(int width, int height, int bandRows, Image::Bands const& bands, ByteSink const& sink,
    std::string& reason) {
    std::optional<Image> current;
    return encodePng(
        width, height, bandRows,
        [&](int top, int count) -> Image const* {
            // The band before is let go before the next is read: one is held at a time.
            current.reset();
            current = bands(top, count);
            return current ? &*current : nullptr;
        },
        sink, reason);
}

std::optional<std::vector<std::uint8_t>> writePNG(Image const& source, std::string& reason) {
    std::vector<std::uint8_t> bytes;
    ByteSink const sink = [&bytes](std::span<std::uint8_t const> part) {
        try {
            bytes.insert(bytes.end(), part.begin(), part.end());
            return true;
        } catch (std::bad_alloc const&) {
            return false;
        }
    };
    if (!writePNG(source, sink, reason))
        return std::nullopt;
    return bytes;
}

}
