#pragma once

#include <graphics/Image.hpp>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A bitmap's pixels as GraphicsContext draws them: a cairo image surface, premultiplied ARGB32
// (RGB24 for opaque pixels) in the machine's byte order.
//
// Where the bitmap's layout is cairo's already (BGRA8 premultiplied or opaque, on a
// little-endian machine, its pixels 4-byte aligned: rows of width * 4 bytes are then exactly
// cairo's stride), the surface is over the bitmap's own bytes, with no copy: it must then go
// before the bitmap's pixels do, and they must not change while it is drawn. Any other bitmap
// (RGBA8, straight alpha, a mask) is converted once, row by row, into a surface of its own.
// Used on one thread at a time; drawing from it only reads it.
class ImageSurface {
public:
    explicit ImageSurface(graphics::Image const& bitmap);
    ~ImageSurface();
    ImageSurface(ImageSurface const&) = delete;
    ImageSurface& operator=(ImageSurface const&) = delete;

    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // True when the surface is over the bitmap's own bytes, no copy made.
    bool sharesPixels() const { return sharesPixels_; }

    // Whether a bitmap of this layout is drawn from its own bytes.
    static bool takesAsItIs(graphics::Image const& bitmap);

private:
    cairo_surface_t* surface_ {nullptr};
    int width_ {0};
    int height_ {0};
    bool sharesPixels_ {false};
};

}
