/*
 * Builds the title animation as a sequence of still pictures with a matching sound track and hands
 * both to a MovieWriter. Three cairo surfaces are drawn once at the movie's size. Each picture
 * then lays them over black with an opacity, offset and scale worked out from its time in seconds.
 * After a picture goes to the writer, the slice of sound for the same span follows, so the two
 * tracks advance together. A failure in the writer comes out as std::runtime_error with the path
 * in front.
 */
#include <bundlegen/Catalog.hpp>
#include <bundlegen/IntroMovie.hpp>
#include <bundlegen/MovieWriter.hpp>
#include <bundlegen/Sound.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace bundlegen {

namespace {

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

double smooth(double x) {
    x = clamp01(x);
    return x * x * (3 - 2 * x);
}

// Overshoots a little and settles, as a name dropping into place.
double settle(double x) {
    x = clamp01(x);
    double const c = 1.70158;
    double const y = x - 1;
    return 1 + (c + 1) * y * y * y + c * y * y;
}

// A layer drawn once at its size, laid into every picture after.
class Layer {
public:
    Layer(int width, int height, Draw const& draw)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
        cairo_t* cr = cairo_create(surface_);
        draw(cr, width, height);
        cairo_destroy(cr);
    }
    ~Layer() { cairo_surface_destroy(surface_); }
    Layer(Layer const&) = delete;
    Layer& operator=(Layer const&) = delete;

    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

}

// Both sizes are even, as MovieWriter::create demands.
std::vector<MovieEntry> movieCatalog() {
    return {{"Intro.mp4", 480, 320}, {"ZurOziv_Quality_M.mov", 1024, 768}};
}

void writeIntroMovie(
    std::string const& path, int width, int height, std::vector<float> const& chime) {
    MovieWriter::Options options;
    options.width = width;
    options.height = height;
    options.frameRate = introFrameRate;
    options.codec = MovieWriter::Codec::H264;
    options.soundRate = soundRate;
    std::string error;
    auto writer = MovieWriter::create(path, options, &error);
    if (!writer)
        throw std::runtime_error(path + ": " + error);

    // The title is drawn in 480 x 320 units and stretched on each axis separately: at 1024 x 768,
    // sx is about 2.13 and sy is 2.4.
    double const sx = width / 480.0;
    double const sy = height / 320.0;
    Layer background(width, height, [&](cairo_t* cr, double, double) {
        cairo_scale(cr, sx, sy);
        drawTitleBackground(cr, 480, 320);
    });
    Layer foreground(width, height, [&](cairo_t* cr, double, double) {
        cairo_scale(cr, sx, sy);
        drawTitleForeground(cr, 480, 320);
    });
    int const nameWidth = int(std::lround(width * 0.72));
    // The height follows from the width, not the movie's height, to keep the name's 360:110 shape:
    // a 480 wide movie gives 346 x 106.
    int const nameHeight = int(std::lround(width * 0.72 * 110 / 360));
    Layer name(nameWidth, nameHeight, drawTitleWordmark);

    // The chime sounds as the name lands.
    double const landing = 1.9;
    auto const soundLength = std::size_t(introSeconds * soundRate);
    std::vector<float> sound(soundLength, 0.0f);
    auto const chimeStart = std::size_t(landing * soundRate);
    // A chime running past the end of the movie is cut off; a shorter one leaves silence after it.
    for (std::size_t i = 0; i < chime.size() && chimeStart + i < soundLength; ++i)
        sound[chimeStart + i] = chime[i] * 0.8f;

    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    int const pictures = int(std::lround(introSeconds * introFrameRate));
    for (int index = 0; index < pictures; ++index) {
        double const t = double(index) / introFrameRate;
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        // The salon fades in out of black.
        cairo_set_source_surface(cr, background.surface(), 0, 0);
        cairo_paint_with_alpha(cr, smooth(t / 0.9));
        // The floor and the tubs rise into place.
        double const rise = (1 - smooth((t - 0.4) / 0.9)) * height * 0.6;
        cairo_set_source_surface(cr, foreground.surface(), 0, rise);
        cairo_paint(cr);
        // The name drops in from above and settles.
        double const drop = settle((t - 1.2) / (landing - 1.2));
        if (t >= 1.2) {
            double const x = width / 2.0 - nameWidth / 2.0;
            double const finalY = height * 0.2;
            // With height 320 and a 106 high name, y goes from -106, just out of sight, to 64,
            // passing through about 81 at the overshoot.
            double const y = -nameHeight + (finalY + nameHeight) * drop;
            cairo_save(cr);
            cairo_translate(cr, x + nameWidth / 2.0, y + nameHeight / 2.0);
            // The clamp keeps the overshoot out of the size, so the name never grows past its
            // drawn pixels.
            double const grow = 0.6 + 0.4 * clamp01(drop);
            cairo_scale(cr, grow, grow);
            cairo_set_source_surface(cr, name.surface(), -nameWidth / 2.0, -nameHeight / 2.0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        // Cairo must finish pending drawing before the pixels are read directly.
        cairo_surface_flush(frame);
        unsigned char const* data = cairo_image_surface_get_data(frame);
        int const stride = cairo_image_surface_get_stride(frame);
        for (int y = 0; y < height; ++y) {
            auto const* row
                = reinterpret_cast<std::uint32_t const*>(data + std::size_t(y) * stride);
            for (int x = 0; x < width; ++x) {
                // RGB24 pixels are whole 32-bit values with red in bits 16 to 23, so shifting
                // works in either byte order.
                std::uint32_t const p = row[x];
                auto* out = &rgba[(std::size_t(y) * width + x) * 4];
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
                out[3] = 255;
            }
        }
        if (!writer->addPicture(rgba.data()))
            throw std::runtime_error(path + ": a picture could not be encoded");
        // Both ends are computed from the index, so rounding never adds up and slices meet without
        // gaps: a rate of 8000 would cut at 0, 533, 1066, 1600.
        auto const first = std::size_t(index) * soundRate / introFrameRate;
        auto const next
            = std::min(soundLength, std::size_t(index + 1) * soundRate / introFrameRate);
        if (first < next
            && !writer->addSound(std::span<float const>(sound.data() + first, next - first)))
            throw std::runtime_error(path + ": the sound could not be encoded");
    }
    cairo_surface_destroy(frame);
    if (!writer->finish(&error))
        throw std::runtime_error(path + ": " + error);
}

}
