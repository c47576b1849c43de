#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace bundlegen {

// The title scene's layers, as the title screen's pictures draw them: the salon behind
// (480 x 320 units), the floor and tubs in front of it, and the name with its mascot
// (360 x 110 units); each scaled to w x h.
void drawTitleBackground(cairo_t* cr, double w, double h);
void drawTitleForeground(cairo_t* cr, double w, double h);
void drawTitleWordmark(cairo_t* cr, double w, double h);

// The intro movies of the bundle: the phone's and the tablet's.
struct MovieEntry {
    std::string name;
    int width;
    int height;
};
std::vector<MovieEntry> movieCatalog();

// The intro: the title scene coming together (the salon fades in, the floor rises, the
// name drops into place with the shop's opening chime) and a moment held, encoded as
// H.264 with AAC sound at the movie's size. Throws std::runtime_error naming the file
// when it cannot be written.
constexpr double introSeconds = 4.0;
constexpr int introFrameRate = 15;
void writeIntroMovie(
    std::string const& path, int width, int height, std::vector<float> const& chime);

}
