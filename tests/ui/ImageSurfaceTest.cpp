#include <ui/GraphicsContext.hpp>
#include <ui/Image.hpp>
#include <ui/ImageSurface.hpp>
#include <ui/ImageView.hpp>
#include <ui/MoviePlayerController.hpp>

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using graphics::AlphaInfo;
using graphics::Image;
using ui::MovieScalingMode;

namespace {

// A picture with something in every pixel, different in each channel, so that a channel
// read from the wrong byte, or a pixel from the wrong place, shows. Opaque, or with alpha
// running across it (premultiplied, or straight).
Image picture(int width, int height, AlphaInfo alpha) {
    Image image(width, height, Image::Format::RGBA8, AlphaInfo::Last,
        Image::Pixels(std::size_t(width) * std::size_t(height) * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto a = alpha == AlphaInfo::NoneSkipLast ? 255 : (x * 37 + y * 11) % 256;
            image.setPixel(x, y,
                {std::uint8_t((x * 53 + y * 7) % 256), std::uint8_t((x * 13 + y * 61) % 256),
                    std::uint8_t((x * 5 + y * 29 + 100) % 256), std::uint8_t(a)});
        }
    }
    if (alpha == AlphaInfo::PremultipliedLast)
        image.premultiplyAlpha();
    if (alpha == AlphaInfo::NoneSkipLast)
        return Image(width, height, Image::Format::RGBA8, AlphaInfo::NoneSkipLast,
            Image::Pixels(image.pixels().begin(), image.pixels().end()));
    return image;
}

// The picture as a movie picture view of viewSize points draws it at scale.
Image drawnByTheView(
    Image const& bitmap, MovieScalingMode mode, graphics::Size viewSize, float scale) {
    auto view = ui::MoviePictureView::create();
    view->setFrame({{0, 0}, viewSize});
    view->setScalingMode(mode);
    view->setPicture(bitmap);
    ui::GraphicsContext context(viewSize, scale);
    view->drawRect(context, view->bounds());
    return context.makeImage();
}

// The same drawn the way the view drew every picture before it took pixels as they are: each
// pixel copied into a premultiplied ARGB32 surface, cairo painting a piece of it the picture's
// size over black, bilinear, its edges padded.
Image drawnFromACopy(
    Image const& bitmap, MovieScalingMode mode, graphics::Size viewSize, float scale) {
    auto* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    cairo_surface_flush(copy);
    auto* data = cairo_image_surface_get_data(copy);
    int stride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            auto p = bitmap.pixel(x, y);
            std::uint32_t a = bitmap.hasAlpha() ? p.a : 255, r = p.r, g = p.g, b = p.b;
            if (bitmap.hasAlpha() && !bitmap.isPremultiplied()) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x]
                = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(copy);
    ui::GraphicsContext context(viewSize, scale);
    context.setFillColor(ui::Color::blackColor());
    context.fillRect({{0, 0}, viewSize});
    // Placed where the view places a picture: by its scaling mode, its edges on whole pixels.
    auto placing = ui::MoviePictureView::create();
    placing->setFrame({{0, 0}, viewSize});
    placing->setScalingMode(mode);
    placing->setPicture(bitmap);
    auto const rect = placing->pictureRect(scale);
    auto* cairo = context.cairo();
    auto* piece = cairo_surface_create_for_rectangle(copy, 0, 0, bitmap.width(), bitmap.height());
    cairo_save(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo);
    cairo_translate(cairo, rect.origin.x, rect.origin.y);
    cairo_scale(cairo, rect.size.width / bitmap.width(), rect.size.height / bitmap.height());
    cairo_set_source_surface(cairo, piece, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cairo, 1);
    cairo_restore(cairo);
    cairo_surface_destroy(piece);
    cairo_surface_destroy(copy);
    return context.makeImage();
}

// Clips cairo to the union of rects (in points); none leaves it unclipped.
void clipTo(cairo_t* cairo, std::vector<graphics::Rect> const& rects) {
    if (rects.empty())
        return;
    cairo_new_path(cairo);
    for (auto const& rect : rects)
        cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo);
}

// The first pixel where two drawings differ, for the failure's message.
std::string firstDifference(Image const& a, Image const& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                std::ostringstream out;
                out << "at (" << x << ", " << y << "): " << a.pixel(x, y) << " against "
                    << b.pixel(x, y);
                return out.str();
            }
    return "none";
}

}

// Which layouts are drawn from their own bytes: cairo's own (B, G, R, A premultiplied, or
// opaque), rows width * 4 bytes apart; every other one is converted into a surface of its own.
TEST(ImageSurface, OnlyPixelsInCairosLayoutAreTakenAsTheyAre) {
    struct Case {
        char const* name;
        Image bitmap;
        bool shared;
    };
    auto const rgba = picture(5, 3, AlphaInfo::PremultipliedLast);
    auto const opaque = picture(5, 3, AlphaInfo::NoneSkipLast);
    auto const straight = picture(5, 3, AlphaInfo::Last);
    Case const cases[] = {
        {"BGRA premultiplied", rgba.withFormat(Image::Format::BGRA8), true},
        {"BGRA opaque", opaque.withFormat(Image::Format::BGRA8), true},
        {"BGRA straight", straight.withFormat(Image::Format::BGRA8), false},
        {"RGBA premultiplied", rgba, false},
        {"RGBA opaque", opaque, false},
        {"RGBA straight", straight, false},
        {"mask", Image(5, 3, Image::Format::A8), false},
    };
    for (auto const& c : cases) {
        ui::ImageSurface surface(c.bitmap);
        EXPECT_EQ(surface.sharesPixels(), c.shared) << c.name;
        EXPECT_EQ(ui::ImageSurface::takesAsItIs(c.bitmap), c.shared) << c.name;
        EXPECT_EQ(
            cairo_image_surface_get_data(surface.surface()) == c.bitmap.pixels().data(), c.shared)
            << c.name;
        EXPECT_EQ(cairo_image_surface_get_width(surface.surface()), 5) << c.name;
        EXPECT_EQ(cairo_image_surface_get_height(surface.surface()), 3) << c.name;
    }
}

// A picture taken as it is draws the very pixels that the same picture converted draws, and
// those the view drew when it copied every picture: pictures of odd and even sides, larger and
// smaller than the view, in every scaling mode, at one and two pixels a point.
TEST(ImageSurface, PicturesTakenAsTheyAreDrawWhatConvertedOnesDraw) {
    struct Case {
        int width, height;
        graphics::Size view;
        float scale;
    };
    Case const cases[] = {
        {1, 1, {8, 6}, 1},
        {3, 2, {7, 9}, 2},
        {7, 5, {20, 11}, 1},
        {33, 17, {16, 16}, 2},
        {64, 36, {24, 16}, 2},
        {101, 57, {48, 32}, 1},
        {40, 30, {40, 30}, 1},
    };
    for (auto const alpha : {AlphaInfo::NoneSkipLast, AlphaInfo::PremultipliedLast}) {
        for (auto const& c : cases) {
            auto const rgba = picture(c.width, c.height, alpha);
            auto const bgra = rgba.withFormat(Image::Format::BGRA8);
            ASSERT_TRUE(ui::ImageSurface::takesAsItIs(bgra));
            for (auto const mode : {MovieScalingMode::None, MovieScalingMode::AspectFit,
                     MovieScalingMode::AspectFill, MovieScalingMode::Fill}) {
                auto const what = std::to_string(c.width) + " x " + std::to_string(c.height)
                    + (alpha == AlphaInfo::NoneSkipLast ? " opaque" : " with alpha") + ", mode "
                    + std::to_string(int(mode)) + ", scale " + std::to_string(int(c.scale));
                auto const converted = drawnByTheView(rgba, mode, c.view, c.scale);
                auto const asItIs = drawnByTheView(bgra, mode, c.view, c.scale);
                auto const copied = drawnFromACopy(rgba, mode, c.view, c.scale);
                EXPECT_EQ(asItIs, converted) << what << ": " << firstDifference(asItIs, converted);
                EXPECT_EQ(converted, copied) << what << ": " << firstDifference(converted, copied);
            }
        }
    }
}

// The view fills black only the parts of its rect that an opaque picture covering whole pixels
// leaves: over other pixels, shifted by part of a pixel, with an alpha or a picture with its own,
// it draws what filling the whole rect black and drawing the picture over it draws.
TEST(ImageSurface, TheViewDrawsWhatBlackUnderThePictureDraws) {
    struct Case {
        char const* name;
        float shift; // of the view in the context, in points
        float alpha;
        AlphaInfo pictureAlpha;
        MovieScalingMode mode;
    };
    Case const cases[] = {
        {"fitted, whole pixels", 0, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::AspectFit},
        {"filled, whole pixels", 0, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::Fill},
        {"filled past the view", 0, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::AspectFill},
        {"its own size", 0, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::None},
        {"half a pixel over", 0.25f, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::AspectFit},
        {"a third of a pixel over", 0.33f, 1, AlphaInfo::NoneSkipLast, MovieScalingMode::Fill},
        {"half opaque", 0, 0.5f, AlphaInfo::NoneSkipLast, MovieScalingMode::AspectFit},
        {"a picture with alpha", 0, 1, AlphaInfo::PremultipliedLast, MovieScalingMode::AspectFit},
    };
    graphics::Size const viewSize {48, 32};
    for (auto const& c : cases) {
        auto const bitmap = picture(33, 17, c.pictureAlpha).withFormat(Image::Format::BGRA8);
        auto view = ui::MoviePictureView::create();
        view->setFrame({{0, 0}, viewSize});
        view->setScalingMode(c.mode);
        view->setPicture(bitmap);
        auto draw = [&](bool byHand) {
            ui::GraphicsContext context({64, 48}, 2);
            context.setFillColor(ui::Color::whiteColor());
            context.fillRect(graphics::makeRect(0, 0, 64, 48));
            context.translateCTM(4 + c.shift, 3 + c.shift);
            context.setAlpha(c.alpha);
            if (byHand) {
                context.setFillColor(ui::Color::blackColor());
                context.fillRect(view->bounds());
                context.drawImage(bitmap, view->pictureRect(2));
            } else {
                view->drawRect(context, view->bounds());
            }
            return context.makeImage();
        };
        auto const drawn = draw(false);
        auto const byHand = draw(true);
        EXPECT_EQ(drawn, byHand) << c.name << ": " << firstDifference(drawn, byHand);
    }
}

// An image of the view system is converted once, on its first drawing, and its stretchable
// copies draw from the same surface.
TEST(ImageSurface, AnImageIsConvertedOnceForItAndItsCopies) {
    auto image = ui::Image::imageWithBitmap(picture(6, 4, AlphaInfo::Last));
    ASSERT_TRUE(image);
    auto stretchable = image->stretchableImageWithLeftCapWidth(2, 1);
    ui::GraphicsContext context({12, 8});
    context.drawImage(*image, graphics::makeRect(0, 0, 12, 8));
    auto const* surface = &image->surface();
    context.drawImage(*stretchable, graphics::makeRect(0, 0, 12, 8));
    context.drawImage(*image, graphics::makeRect(0, 0, 6, 4));
    EXPECT_EQ(&image->surface(), surface);
    EXPECT_EQ(&stretchable->surface(), surface);
    EXPECT_FALSE(surface->sharesPixels());
}

// The fourth byte of an opaque picture means nothing: a picture whose bytes there are 0 draws
// opaque, in either order, taken as it is or converted.
TEST(ImageSurface, AnOpaquePicturesSkippedByteIsNotItsAlpha) {
    for (auto const format : {Image::Format::RGBA8, Image::Format::BGRA8}) {
        Image rgba(
            2, 1, Image::Format::RGBA8, AlphaInfo::NoneSkipLast, {200, 100, 50, 0, 10, 20, 30, 0});
        auto const bitmap = rgba.withFormat(format);
        ui::GraphicsContext context({2, 1});
        context.setFillColor(ui::Color::whiteColor());
        context.fillRect(graphics::makeRect(0, 0, 2, 1));
        context.drawImage(bitmap, graphics::makeRect(0, 0, 2, 1));
        auto drawn = context.makeImage();
        EXPECT_EQ(drawn.pixel(0, 0), (graphics::Rgba {200, 100, 50, 255})) << int(format);
        EXPECT_EQ(drawn.pixel(1, 0), (graphics::Rgba {10, 20, 30, 255})) << int(format);
    }
}

// An opaque picture drawn at exactly twice its size over whole pixels is doubled without
// cairo's general path: it draws the very pixels cairo draws from a copy of it (bilinear, its
// edges padded), pictures of odd and even sides, with their fourth byte not 255, whole, clipped
// at odd pixels, partly off the bitmap and clipped to two rectangles; and as before where it
// is not exactly twice, or drawn with an alpha.
TEST(ImageSurface, APictureDrawnAtTwiceItsSizeDrawsWhatCairoDraws) {
    struct Case {
        char const* name;
        int width, height;
        graphics::Rect place; // in points, at two pixels a point
        std::vector<graphics::Rect> clips; // in points; none: no clip
        float alpha;
    };
    auto const r
        = [](float x, float y, float w, float h) { return graphics::makeRect(x, y, w, h); };
    Case const cases[] = {
        {"one pixel", 1, 1, r(0, 0, 1, 1), {}, 1},
        {"odd sides", 7, 5, r(1, 2, 7, 5), {}, 1},
        {"wider than a vector", 37, 11, r(0, 0, 37, 11), {}, 1},
        {"a movie's", 96, 64, r(0, 0, 96, 64), {}, 1},
        {"clipped at odd pixels", 37, 11, r(0, 0, 37, 11), {r(3.5, 1.5, 20, 6.5)}, 1},
        {"partly off the bitmap", 37, 11, r(-5.5, -2, 37, 11), {}, 1},
        {"past the bitmap's end", 37, 11, r(20, 30, 37, 11), {}, 1},
        {"clipped to two rectangles", 16, 16, r(2, 2, 16, 16), {r(0, 0, 9.5, 40), r(0, 0, 40, 5)},
            1},
        {"not twice its size", 37, 11, r(0, 0, 37.5, 11), {}, 1},
        {"with an alpha", 37, 11, r(0, 0, 37, 11), {}, 0.5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto bgra
            = picture(c.width, c.height, AlphaInfo::NoneSkipLast).withFormat(Image::Format::BGRA8);
        // The byte after B, G and R means nothing, and is not all 255.
        auto pixels = Image::Pixels(bgra.pixels().begin(), bgra.pixels().end());
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = std::uint8_t(i * 7);
        bgra = Image(c.width, c.height, Image::Format::BGRA8, bgra.alphaInfo(), pixels);
        ASSERT_TRUE(ui::ImageSurface::takesAsItIs(bgra));
        graphics::Size const canvas {48, 40};
        auto drawn = [&](bool byCairo) {
            ui::GraphicsContext context(canvas, 2);
            context.setFillColor(ui::Color::whiteColor());
            context.fillRect({{0, 0}, canvas});
            auto* cairo = context.cairo();
            clipTo(cairo, c.clips);
            if (!byCairo) {
                context.drawImage(bgra, c.place, c.alpha);
                return context.makeImage();
            }
            auto* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, c.height);
            cairo_surface_flush(copy);
            for (int y = 0; y < c.height; ++y)
                std::memcpy(cairo_image_surface_get_data(copy)
                        + std::ptrdiff_t(y) * cairo_image_surface_get_stride(copy),
                    bgra.row(y), bgra.bytesPerRow());
            cairo_surface_mark_dirty(copy);
            cairo_save(cairo);
            cairo_new_path(cairo);
            cairo_rectangle(
                cairo, c.place.origin.x, c.place.origin.y, c.place.size.width, c.place.size.height);
            cairo_clip(cairo);
            cairo_translate(cairo, c.place.origin.x, c.place.origin.y);
            cairo_scale(cairo, c.place.size.width / c.width, c.place.size.height / c.height);
            cairo_set_source_surface(cairo, copy, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
            cairo_paint_with_alpha(cairo, c.alpha);
            cairo_restore(cairo);
            cairo_surface_destroy(copy);
            return context.makeImage();
        };
        auto const ours = drawn(false);
        auto const cairos = drawn(true);
        EXPECT_TRUE(ours == cairos) << firstDifference(ours, cairos);
    }
}

// An opaque picture kept at three bytes a pixel is written straight into the context 1:1: the
// very pixels its B, G, R, X picture draws, whole, clipped, partly off the bitmap, clipped to two
// rectangles; where it cannot be (not its size, a translucent context, a clip or a place off
// whole pixels, too few bytes) it draws nothing and says so.
TEST(ImageSurface, APackedPictureDrawsWhatItsPictureDraws) {
    struct Case {
        char const* name;
        int width, height;
        graphics::Rect place; // in points, at two pixels a point
        std::vector<graphics::Rect> clips; // in points; none: no clip
        float alpha;
        std::size_t missing; // bytes left off the packed picture's end
        bool drawn;
    };
    auto const r
        = [](float x, float y, float w, float h) { return graphics::makeRect(x, y, w, h); };
    Case const cases[] = {
        {"one pixel", 1, 1, r(0, 0, 0.5, 0.5), {}, 1, 0, true},
        {"odd sides", 7, 5, r(1, 2, 3.5, 2.5), {}, 1, 0, true},
        {"a movie's", 96, 64, r(0, 0, 48, 32), {}, 1, 0, true},
        {"clipped at odd pixels", 37, 11, r(0, 0, 18.5, 5.5), {r(3.5, 1.5, 10, 3)}, 1, 0, true},
        {"partly off the bitmap", 37, 11, r(-5.5, -2, 18.5, 5.5), {}, 1, 0, true},
        {"past the bitmap's end", 37, 11, r(40, 35, 18.5, 5.5), {}, 1, 0, true},
        {"clipped to two rectangles", 16, 16, r(2, 2, 8, 8), {r(0, 0, 5.5, 40), r(0, 0, 40, 4)}, 1,
            0, true},
        {"not its size", 37, 11, r(0, 0, 18.5, 6), {}, 1, 0, false},
        {"off whole pixels", 37, 11, r(0.25, 0, 18.5, 5.5), {}, 1, 0, false},
        {"clipped off whole pixels", 37, 11, r(0, 0, 18.5, 5.5), {r(0.25, 0, 9, 3)}, 1, 0, false},
        {"translucent", 37, 11, r(0, 0, 18.5, 5.5), {}, 0.5, 0, false},
        {"a byte short", 37, 11, r(0, 0, 18.5, 5.5), {}, 1, 1, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const bgra
            = picture(c.width, c.height, AlphaInfo::NoneSkipLast).withFormat(Image::Format::BGRA8);
        ASSERT_TRUE(ui::ImageSurface::takesAsItIs(bgra));
        std::vector<std::uint8_t> packed;
        for (std::size_t i = 0; i < bgra.pixels().size(); ++i) {
            if (i % 4 != 3)
                packed.push_back(bgra.pixels()[i]);
        }
        packed.resize(packed.size() - c.missing);
        graphics::Size const canvas {48, 40};
        auto drawn = [&](bool packedOne, bool& said) {
            ui::GraphicsContext context(canvas, 2);
            context.setFillColor(ui::Color::whiteColor());
            context.fillRect({{0, 0}, canvas});
            context.setAlpha(c.alpha);
            clipTo(context.cairo(), c.clips);
            said = packedOne ? context.drawPacked(packed, c.width, c.height, c.place) : true;
            if (!packedOne && c.drawn)
                context.drawImage(bgra, c.place);
            return context.makeImage();
        };
        bool said = false;
        auto const ours = drawn(true, said);
        bool unused = false;
        auto const expected = drawn(false, unused);
        EXPECT_EQ(said, c.drawn);
        EXPECT_TRUE(ours == expected) << firstDifference(ours, expected);
    }
}
