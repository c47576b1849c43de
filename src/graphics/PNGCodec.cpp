#include <graphics/ImageCodec.hpp>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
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
    std::vector<std::uint8_t>* out {nullptr};
    char error[200] {};
};

void onPngWriteError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool stored = false;
    try {
        state->out->insert(state->out->end(), data, data + length);
        stored = true;
    } catch (std::bad_alloc const&) { }
    if (!stored)
        png_error(png, "out of memory");
}

void onPngFlush(png_structp) {
}

// Eight bits per sample, no interlacing, marked as sRGB. `skipFourth` drops the fourth byte
// of each pixel of the rows (RGBX written as RGB).
bool writePngRows(PngWriteState* state, png_uint_32 width, png_uint_32 height, int colorType,
    bool skipFourth, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_set_IHDR(state->png, state->info, width, height, 8, colorType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(state->png, state->info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(state->png, state->info);
    if (skipFourth)
        png_set_filler(state->png, 0, PNG_FILLER_AFTER);
    png_write_image(state->png, rows);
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
    std::vector<std::uint8_t> pixels(std::size_t(width) * 4 * std::size_t(height));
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

std::optional<std::vector<std::uint8_t>> writePNG(Image const& source, std::string& reason) {
    if (source.isEmpty()) {
        reason = "the image is empty";
        return std::nullopt;
    }
    // Only colours in B, G, R order or premultiplied need a copy, put in R, G, B order with
    // straight alpha.
    std::optional<Image> unpremultiplied;
    if (source.format() == Image::Format::BGRA8)
        unpremultiplied.emplace(source.withFormat(Image::Format::RGBA8));
    else if (source.alphaInfo() == AlphaInfo::PremultipliedLast)
        unpremultiplied.emplace(source);
    if (unpremultiplied)
        unpremultiplied->unpremultiplyAlpha();
    Image const& straight = unpremultiplied ? *unpremultiplied : source;

    // Written in one pass from the image's own rows: an opaque image's skipped byte is
    // dropped by libpng row by row rather than in a copy of the image.
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    bool skipFourth = false;
    std::size_t pixelBytes = 4;
    if (straight.format() == Image::Format::A8) {
        colorType = PNG_COLOR_TYPE_GRAY;
        pixelBytes = 1;
    } else if (straight.alphaInfo() == AlphaInfo::NoneSkipLast) {
        // An opaque image is written without alpha; the skipped byte means nothing.
        colorType = PNG_COLOR_TYPE_RGB;
        skipFourth = true;
    }
    auto* pixels = const_cast<std::uint8_t*>(straight.pixels().data());
    std::size_t rowBytes = std::size_t(straight.width()) * pixelBytes;
    std::vector<png_bytep> rows(std::size_t(straight.height()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels + y * rowBytes;

    std::vector<std::uint8_t> bytes;
    PngWriteState state;
    state.out = &bytes;
    state.png
        = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngWriteError, onPngWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    PngWriteGuard guard(state);
    if (!state.png || !state.info) {
        reason = "out of memory";
        return std::nullopt;
    }
    png_set_write_fn(state.png, &state, onPngWrite, onPngFlush);
    if (!writePngRows(&state, png_uint_32(straight.width()), png_uint_32(straight.height()),
            colorType, skipFourth, rows.data())) {
        reason = state.error;
        return std::nullopt;
    }
    return bytes;
}

}
