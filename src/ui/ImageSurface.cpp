#include <ui/ImageSurface.hpp>

#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace ui {

namespace {

// One row of 4-byte pixels, red in byte red and blue in byte 2 - red (0 for R, G, B, A, 2 for
// B, G, R, A), as premultiplied ARGB32 words.
void convertRow(
    std::uint8_t const* in, std::uint32_t* out, int width, int red, bool premultiply, bool opaque) {
    for (int x = 0; x < width; ++x, in += 4) {
        std::uint32_t r = in[red], g = in[1], b = in[2 - red], a = opaque ? 255 : in[3];
        if (premultiply) {
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        }
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

}

bool ImageSurface::takesAsItIs(graphics::Image const& bitmap) {
    if constexpr (std::endian::native != std::endian::little)
        return false;
    if (bitmap.isEmpty() || bitmap.format() != graphics::Image::Format::BGRA8
        || bitmap.alphaInfo() == graphics::AlphaInfo::First)
        return false;
    // Rows of width * 4 bytes are cairo's stride for 32-bit pixels; its pixels must be whole
    // words.
    auto const* data = bitmap.pixels().data();
    return reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint32_t) == 0
        && std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bitmap.width()))
        == bitmap.bytesPerRow();
}

ImageSurface::ImageSurface(graphics::Image const& bitmap)
    : width_(bitmap.width())
    , height_(bitmap.height()) {
    bool const opaque = !bitmap.hasAlpha();
    if (takesAsItIs(bitmap)) {
        // Cairo only reads a source surface; the bytes stay the bitmap's.
        surface_ = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(bitmap.pixels().data()),
            opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width_, height_,
            int(bitmap.bytesPerRow()));
        sharesPixels_ = true;
        return;
    }
    if (bitmap.format() == graphics::Image::Format::A8) {
        // A mask draws as black with its alpha, which an A8 source is to cairo.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
        cairo_surface_flush(surface_);
        auto* data = cairo_image_surface_get_data(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < height_; ++y)
            std::memcpy(data + std::ptrdiff_t(y) * stride, bitmap.row(y), bitmap.bytesPerRow());
        cairo_surface_mark_dirty(surface_);
        return;
    }
    surface_ = cairo_image_surface_create(
        opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_surface_flush(surface_);
    auto* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    bool const premultiply = bitmap.hasAlpha() && !bitmap.isPremultiplied();
    int const red = bitmap.format() == graphics::Image::Format::BGRA8 ? 2 : 0;
    for (int y = 0; y < height_; ++y)
        convertRow(bitmap.row(y),
            reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride), width_, red,
            premultiply, opaque);
    cairo_surface_mark_dirty(surface_);
}

ImageSurface::~ImageSurface() {
    // Finished first, so that nothing cairo may still hold reaches the bitmap's bytes after.
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
}

}
