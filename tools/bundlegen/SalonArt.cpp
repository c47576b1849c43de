/*
 * Paints the salon's room layers, theme pictures, service bubbles, pop-ups and loading bar with
 * cairo, and registers each in a Catalog under a file name, a size and a drawing callback.
 * addSalonArt is the way in; the painters above it are private to this file. For the room,
 * styleFor turns a level or theme number into a LevelStyle, which floorOf and wallOf each look up,
 * so the two layers of one number match. Both also share the geometry constants, which keep the
 * doorway, windows and floor aligned when the layers are stacked. Painters build a path and then
 * fill or stroke it, and since fillGradient keeps its path, they rely on that or clear it
 * explicitly.
 */
#include <bundlegen/Catalog.hpp>
#include <bundlegen/Paint.hpp>

#include <cmath>
#include <cstdio>

namespace bundlegen {

using namespace paint;

namespace {

// The room is drawn in phone image coordinates: 480 x 295, y down from the top edge of
// the floor (screen y 295). Customers walk along the sidewalk at screen y 250 (image
// y 45) and enter through the doorway at x 140..190, whose door stands on screen y 214
// (image y 81). The wall band covers image y 33..90, glazed so that passers-by show
// through; the interior floor is everything below it.
constexpr double roomW = 480;
constexpr double roomH = 295;
// The wall runs from 33 to 90. Windows open from 39 (wallTop + 6) down to sillTop, and the
// panelled sill fills the 17 units from 73 to 90.
constexpr double wallTop = 33;
constexpr double sillTop = 73;
constexpr double wallBottom = 90;
constexpr double doorLeft = 140;
constexpr double doorRight = 190;
// One unit below wallTop, so the doorway lies inside the wall rectangle and can be cut out of it.
// A door 47 high hung from here ends at y 81.
constexpr double doorTop = 34;

struct LevelStyle {
    Color floorA;
    Color floorB;
    int floorKind; // 0 planks, 1 checker, 2 herringbone, 3 marble
    Color rug; // alpha 0: none
    Color wall;
    Color sill;
    Color awningA;
    Color awningB;
    Color frame;
    // These three switch on extras: plants adds flower boxes under the windows, lamps a light on
    // each side of the door, and gold both a runner on the floor and a gilt line along the foot of
    // the wall.
    bool plants;
    bool lamps;
    bool gold;
    // The default lets the town levels leave this last value out of their initialiser.
    int street {0}; // 0 town road, 1 beach, 2 snow, 3 candy
};

// The initialisers are positional, so a new field in LevelStyle must go at the end or every row
// here shifts. Theme numbers start at 101, well clear of the level numbers.
LevelStyle styleFor(int level) {
    using namespace palette;
    auto hex = [](uint32_t v, double a = 1.0) { return Color::hex(v, a); };
    switch (level) {
    case 1:
        // The fourth colour is the rug; hex(0, 0) gives it alpha 0, which floorOf tests to leave
        // the rugs out.
        return {hex(0xe8c39a), hex(0xdcb288), 0, hex(0, 0), hex(0xf6e3c6), hex(0xc98f5e),
            hex(0xff9f80), hex(0xfff4e0), hex(0xb97a4a), false, false, false};
    case 2:
        return {hex(0xeac7a0), hex(0xdfb68c), 0, hex(0x8ed8b8), hex(0xf9e6cc), hex(0xc98f5e),
            hex(0x6cc5b5), hex(0xfff4e0), hex(0xb97a4a), true, false, false};
    case 3:
        return {hex(0xfff1dc), hex(0xffd9bd), 1, hex(0, 0), hex(0xffe9d6), hex(0xe09a7a),
            hex(0xf27c96), hex(0xfff4e0), hex(0xd0805f), true, false, false};
    case 4:
        return {hex(0xfff1dc), hex(0xcfeee4), 1, hex(0xffc2d1), hex(0xe9f6f0), hex(0x6cb9a8),
            hex(0x4a9be0), hex(0xfff4e0), hex(0x3f8f86), true, true, false};
    case 5:
        return {hex(0xe2b47f), hex(0xc99a66), 2, hex(0xc4a7e7), hex(0xfbe8ef), hex(0xc77b9a),
            hex(0x8e6cc9), hex(0xfff4e0), hex(0x8a5533), true, true, false};
    case 6:
        return {hex(0xe9bd8a), hex(0xd29f6c), 2, hex(0xff9f43), hex(0xfff0d0), hex(0xd39a4c),
            hex(0xff7f66), hex(0xffcf5c), hex(0x8a5533), true, true, true};
    case 7:
        return {hex(0xf7efe8), hex(0xe6dcd6), 3, hex(0x3fb5a6), hex(0xf0f7f6), hex(0x8fb8c9),
            hex(0x2f4a7a), hex(0xffcf5c), hex(0x5b6b7a), true, true, true};
    case 101: // beach theme
        return {hex(0xf6e1b5), hex(0xead09c), 0, hex(0x6cc5e8), hex(0xe9f7fb), hex(0x8fd3f4),
            hex(0xffcf5c), hex(0xffffff), hex(0x3f9fc9), true, false, false, 1};
    case 102: // candy theme
        return {hex(0xffd6e4), hex(0xd4f5e9), 1, hex(0xc4a7e7), hex(0xffe6f0), hex(0xf27c96),
            hex(0xe8545a), hex(0xffffff), hex(0xd64a6a), true, true, false, 3};
    case 103: // winter theme
        return {hex(0xdcecf6), hex(0xc9e0ee), 0, hex(0xe8545a), hex(0xf4f9fc), hex(0x9fb8c9),
            hex(0x2f4a7a), hex(0xffffff), hex(0x5b6b7a), true, true, false, 2};
    // Level 8 has no case of its own and takes this look, as does any number not listed.
    default:
        return {hex(0xfbeef0), hex(0xf0dbe0), 3, hex(0xd64a6a), hex(0xfff0f4), hex(0xc95f80),
            hex(0xd64a6a), hex(0xffcf5c), hex(0xc98a1c), true, true, true};
    }
}

// Paints what lies outside the salon, from y -30 down to behind the wall. Kind 1 is a complete
// scene of its own and returns early; the others share the road and sidewalk, with kind 3
// recolouring the curb and kind 2 whitening the sidewalk and adding snow.
void street(cairo_t* cr, int kind) {
    if (kind == 1) {
        // The sea, a strip of sand and the promenade.
        cairo_rectangle(cr, 0, -30, roomW, 50);
        fillGradient(cr, -30, 20, Color::hex(0x3f9fc9), Color::hex(0x8fd3f4));
        cairo_new_path(cr);
        // Each wave is the upper part of a circle, since angles between pi and 2 pi lie above the
        // centre when y points down. fmod(x, 60) / 10 is 0 or 3 in turn, so the centres alternate
        // between y 8 and y 11.
        for (double x = 0; x < roomW; x += 30) {
            cairo_arc(cr, x + 15, 8 + std::fmod(x, 60) / 10, 9, M_PI * 1.1, M_PI * 1.9);
            // cairo_arc draws a line from the current point to the start of its arc. Starting a
            // new subpath keeps neighbouring waves from being joined by such lines.
            cairo_new_sub_path(cr);
        }
        setColor(cr, palette::white.withAlpha(0.7));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        // The height is 73, so the sand reaches y 91, just past the foot of the wall, and shows
        // through both windows and doorway.
        cairo_rectangle(cr, 0, 18, roomW, wallTop + 40);
        fillGradient(cr, 18, 70, Color::hex(0xf6e1b5), Color::hex(0xeed29c));
        cairo_new_path(cr);
        // Multiplying by fixed steps and wrapping scatters the specks without a random generator,
        // so each run paints the same picture. For i = 7, x is 511 wrapped to 31 and y is 22 + 217
        // wrapped by 45, which is 59.
        for (int i = 0; i < 60; ++i) {
            circle(cr, std::fmod(i * 73.0, roomW), 22 + std::fmod(i * 31.0, 45), 0.9);
        }
        setColor(cr, Color::hex(0xc9a46a, 0.7));
        cairo_fill(cr);
        return;
    }

    // Road (reaches above the image for the taller tablet room).
    cairo_rectangle(cr, 0, -30, roomW, 52);
    fillGradient(cr, -30, 22, Color::hex(0x6e7386), Color::hex(0x7d8296));
    cairo_new_path(cr);
    // Lane dashes 26 long every 48 units, which leaves gaps of 22. They are collected in one path
    // and filled together below.
    for (double x = 8; x < roomW; x += 48)
        roundedRect(cr, x, 2, 26, 3.5, 1.7);
    setColor(cr, Color::hex(0xfff4e0, 0.85));
    cairo_fill(cr);
    // Curb and sidewalk.
    cairo_rectangle(cr, 0, 20, roomW, 5);
    setColor(cr, kind == 3 ? Color::hex(0xf27c96) : Color::hex(0xcfc6bd));
    cairo_fill(cr);
    // White blocks 8 wide on a pitch of 16 over the pink curb make even candy stripes.
    if (kind == 3)
        for (double x = 0; x < roomW; x += 16) {
            cairo_rectangle(cr, x, 20, 8, 5);
            setColor(cr, palette::white);
            cairo_fill(cr);
        }
    // The height works out at 48, so the sidewalk ends at y 73, level with the bottom of the
    // windows.
    cairo_rectangle(cr, 0, 25, roomW, wallTop + 10 - 25 + 30);
    fillGradient(cr, 25, 70, kind == 2 ? Color::hex(0xffffff) : Color::hex(0xf2e6d8),
        kind == 2 ? Color::hex(0xe4eef5) : Color::hex(0xe6d6c4));
    cairo_new_path(cr);
    setColor(cr, Color::hex(0xd6c4b0));
    cairo_set_line_width(cr, 0.8);
    // Slab joints lean 6 units to the left on their way down, for a hint of perspective; they and
    // the one lengthwise joint at y 47 share a single stroke.
    for (double x = 0; x <= roomW; x += 24) {
        cairo_move_to(cr, x, 25);
        cairo_line_to(cr, x - 6, 70);
    }
    cairo_move_to(cr, 0, 47);
    cairo_line_to(cr, roomW, 47);
    cairo_stroke(cr);
    if (kind == 2) {
        // Snow along the road's edges and falling flakes.
        for (double x = 0; x < roomW; x += 22)
            ellipse(cr, x + 11, 19, 13, 4);
        setColor(cr, palette::white);
        cairo_fill(cr);
        // The same fixed scatter as the sand: flakes fall between y -28 and y 32, over the road
        // and the top of the sidewalk. The snow banks are filled first because the flakes use a
        // slightly transparent white.
        for (int i = 0; i < 50; ++i)
            circle(cr, std::fmod(i * 89.0, roomW), -28 + std::fmod(i * 37.0, 60), 1.2);
        setColor(cr, palette::white.withAlpha(0.9));
        cairo_fill(cr);
    }
}

// Lays boards on a 74 x 16 grid from the wall to the bottom edge. The last row starts at y 282 and
// runs past 295, where the picture cuts it off.
void planks(cairo_t* cr, LevelStyle const& s) {
    for (int row = 0; row * 16 + wallBottom < roomH; ++row) {
        double y = wallBottom + row * 16;
        // Odd rows start half a board to the left, so end joints do not line up from one row to
        // the next and the left edge stays covered.
        double shift = (row % 2) * 37;
        for (double x = -shift; x < roomW; x += 74) {
            roundedRect(cr, x + 0.5, y + 0.5, 73, 15, 2);
            // Picks one of three tones, drifting by 13 units a row so that they do not form
            // columns. At x = 0, row 0 gives 0 (floorA), row 6 gives 78 / 74 = 1 (floorB) and row
            // 12 gives 156 / 74 = 2 (the mix). An odd row's first board can give a negative
            // quotient, but above -1, so it truncates to 0.
            int k = int((x + row * 13) / 74) % 3;
            setColor(cr, k == 0 ? s.floorA : (k == 1 ? s.floorB : s.floorA.mix(s.floorB, 0.5)));
            // Preserving the path lets the same board be outlined just below.
            cairo_fill_preserve(cr);
            setColor(cr, s.floorB.shade(-0.18));
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }
    }
}

void checker(cairo_t* cr, LevelStyle const& s) {
    double size = 24;
    for (int row = 0; row * size + wallBottom < roomH; ++row)
        for (int col = 0; col * size < roomW; ++col) {
            cairo_rectangle(cr, col * size, wallBottom + row * size, size, size);
            // The parity of row plus column alternates the colours both ways; the top left tile,
            // with sum 0, gets floorB.
            setColor(cr, (row + col) % 2 ? s.floorA : s.floorB);
            cairo_fill(cr);
        }
    // The grout goes on after all tiles, since a later tile would cover half of a line on its
    // edge. As one path it is stroked once, so the translucent lines do not darken where they
    // cross.
    setColor(cr, s.floorB.shade(-0.12).withAlpha(0.6));
    cairo_set_line_width(cr, 0.6);
    for (double x = 0; x <= roomW; x += size) {
        cairo_move_to(cr, x, wallBottom);
        cairo_line_to(cr, x, roomH);
    }
    for (double y = wallBottom; y <= roomH; y += size) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, roomW, y);
    }
    cairo_stroke(cr);
}

void herringbone(cairo_t* cr, LevelStyle const& s) {
    // Chevron parquet: columns of slanted planks, the slant alternating per column.
    double const cw = 20;
    double const ph = 10;
    // Equal to the plank height on purpose: each slant ends exactly one plank up or down, so the
    // joints of neighbouring columns meet at their shared edge.
    double const slope = 10;
    for (int col = 0; col * cw < roomW; ++col) {
        double x0 = col * cw;
        double d = (col % 2) ? slope : -slope;
        // The slant moves one end of each plank by 10, so the rows overrun at both ends. In an
        // even column the plank at y 290 covers 280 to 290 on its right side; the next one,
        // starting at 300, is needed to fill the corner down to 295.
        for (int row = -2; row * ph + wallBottom < roomH + slope; ++row) {
            double y = wallBottom + row * ph;
            cairo_move_to(cr, x0, y);
            cairo_line_to(cr, x0 + cw, y + d);
            cairo_line_to(cr, x0 + cw, y + d + ph);
            cairo_line_to(cr, x0, y + ph);
            cairo_close_path(cr);
            // Two planks in three take floorA. The first rows give negative remainders, such as -2
            // for row -2 in column 0, but these still count as nonzero, so the pattern carries on
            // unbroken.
            setColor(cr, ((row + col * 2) % 3) ? s.floorA : s.floorB);
            cairo_fill_preserve(cr);
            setColor(cr, s.floorB.shade(-0.2));
            cairo_set_line_width(cr, 0.7);
            cairo_stroke(cr);
        }
    }
}

void marble(cairo_t* cr, LevelStyle const& s) {
    double size = 40;
    for (int row = 0; row * size + wallBottom < roomH; ++row)
        for (int col = 0; col * size < roomW; ++col) {
            double x = col * size;
            double y = wallBottom + row * size;
            cairo_rectangle(cr, x, y, size, size);
            // Each tile darkens slightly towards its foot, which gives the flat colour a polished
            // look.
            fillGradient(cr, y, y + size, (row + col) % 2 ? s.floorA : s.floorB,
                ((row + col) % 2 ? s.floorA : s.floorB).shade(-0.04));
            // The gradient fill keeps the tile's rectangle, which the vein's stroke would
            // otherwise outline in the vein colour.
            cairo_new_path(cr);
            // Veins.
            cairo_move_to(cr, x + 4, y + 8 + (col % 3) * 6);
            cairo_curve_to(cr, x + 14, y + 2, x + 22, y + 30, x + 38, y + 20 + (row % 2) * 8);
            setColor(cr, s.floorB.shade(-0.2).withAlpha(0.35));
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
            // Stroking the vein consumed the path, so the tile is traced again for its pale joint.
            cairo_rectangle(cr, x, y, size, size);
            setColor(cr, palette::white.withAlpha(0.7));
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }
}

// cx and cy are the centre, and rx and ry are half sizes for both shapes. The dashed inner border
// is inset by up to 6 across and 4 down, so rx and ry must stay above those.
void rug(cairo_t* cr, double cx, double cy, double rx, double ry, Color c, bool round) {
    if (round)
        ellipse(cr, cx, cy, rx, ry);
    else
        roundedRect(cr, cx - rx, cy - ry, rx * 2, ry * 2, 8);
    fillOutline(cr, c, c.shade(-0.35), 1.2);
    if (round)
        ellipse(cr, cx, cy, rx - 6, ry - 4);
    else
        roundedRect(cr, cx - rx + 5, cy - ry + 4, rx * 2 - 10, ry * 2 - 8, 6);
    dashedStroke(cr, c.shade(0.45), 1.6, 4, 3);
    // The smaller half size sets the paw, so it fits a long flat rug: 90 x 16 gives 11.2, while 70
    // x 32 gives 22.4.
    paw(cr, cx, cy, std::min(rx, ry) * 0.7, c.shade(0.3));
}

// Paints the lower layer from back to front: street, floor, the wall's shadow, then mat and rugs.
// The floor has to be down before the translucent shadow, which would otherwise be painted over.
void floorOf(cairo_t* cr, int level) {
    LevelStyle s = styleFor(level);
    street(cr, s.street);
    switch (s.floorKind) {
    case 0:
        planks(cr, s);
        break;
    case 1:
        checker(cr, s);
        break;
    case 2:
        herringbone(cr, s);
        break;
    default:
        marble(cr, s);
        break;
    }
    // A skirting shadow under the wall.
    cairo_rectangle(cr, 0, wallBottom, roomW, 10);
    fillGradient(cr, wallBottom, wallBottom + 10, palette::black.withAlpha(0.18),
        palette::black.withAlpha(0));
    // Drops the shadow's rectangle so that it does not become part of the mat.
    cairo_new_path(cr);
    // Welcome mat inside the door; rugs under the waiting area and the work floor.
    roundedRect(cr, doorLeft - 4, wallBottom + 2, doorRight - doorLeft + 8, 16, 4);
    fillOutline(cr, Color::hex(0xc98f5e), palette::outline, 1);
    paw(cr, (doorLeft + doorRight) / 2, wallBottom + 10, 11, Color::hex(0xe8b98a));
    if (s.rug.a > 0) {
        // A flat rectangle from x 190 to 370 lies near the wall, and a lighter oval around (260,
        // 195) lies further into the room.
        rug(cr, 280, 110, 90, 16, s.rug, false);
        rug(cr, 260, 195, 70, 32, s.rug.shade(0.15), true);
    }
    if (s.gold) {
        // A runner from the door.
        cairo_rectangle(cr, doorLeft + 5, wallBottom + 18, doorRight - doorLeft - 10, 60);
        fillGradient(
            cr, wallBottom + 18, wallBottom + 78, s.rug.withAlpha(0.9), s.rug.withAlpha(0));
        cairo_new_path(cr);
    }
}

// Paints glass and frame over an opening that wallOf has already cut, so the glass must stay
// translucent for the street layer to show.
void window(cairo_t* cr, double x0, double x1, LevelStyle const& s) {
    double top = wallTop + 6;
    double bottom = sillTop;
    // Glass: faintly tinted so that people outside show through.
    cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
    setColor(cr, palette::sky.withAlpha(0.22));
    cairo_fill(cr);
    // Each glint is a slanted streak, 10 wide at the top and 6 at the bottom. Its lower corner
    // lies 8 left of gx and its upper one 10 right, so the loop's margins of 10 keep the streaks
    // inside the glass.
    for (double gx = x0 + 10; gx < x1 - 10; gx += 46) {
        cairo_move_to(cr, gx, top + 4);
        cairo_line_to(cr, gx + 10, top + 4);
        cairo_line_to(cr, gx - 2, bottom - 4);
        cairo_line_to(cr, gx - 8, bottom - 4);
        cairo_close_path(cr);
    }
    setColor(cr, palette::white.withAlpha(0.28));
    cairo_fill(cr);
    // Frame and mullions.
    cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
    setColor(cr, palette::outline);
    // The dark line is 4.6 wide and the frame colour 3, both on the same path, which leaves an
    // outline of 0.8 on either side.
    cairo_set_line_width(cr, 4.6);
    cairo_stroke_preserve(cr);
    setColor(cr, s.frame);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // A pane is at least 70 wide, and max keeps the count at 1 for narrower windows. A width of
    // 112 gives one pane and no mullion; 140 gives two, divided in the middle.
    int panes = std::max(1, int((x1 - x0) / 70));
    for (int i = 1; i < panes; ++i) {
        double x = x0 + (x1 - x0) * i / panes;
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, bottom);
    }
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 3.6);
    cairo_stroke_preserve(cr);
    setColor(cr, s.frame);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Plants one flower for each full 7 units, then draws the box over the lower leaves so that they
// seem to grow out of it. A width of 104 gives 14 flowers, the last at x + 95.
void flowerBox(cairo_t* cr, double x, double y, double w, LevelStyle const& s) {
    Color const flowers[]
        = {palette::rose, palette::honey, palette::white, palette::coral, palette::lilac};
    for (int i = 0; i < int(w / 7); ++i) {
        double fx = x + 4 + i * 7;
        circle(cr, fx, y - 3 - (i % 2) * 2, 3);
        setColor(cr, palette::leaf);
        cairo_fill(cr);
        // Heights repeat after three flowers, leaves after two and colours after five, so the row
        // looks irregular although it is fixed. The modulus 5 must match the length of the flowers
        // array.
        circle(cr, fx + 1, y - 6 - (i % 3), 2.2);
        fillOutline(cr, flowers[i % 5], palette::outline, 0.6);
    }
    roundedRect(cr, x, y - 1, w, 6, 2);
    fillOutline(cr, s.sill.shade(-0.15), palette::outline, 1);
}

// Paints the upper layer, leaving the doorway open and the windows translucent so that what stands
// between the two layers shows through. The order matters: the wall is cut first, then come the
// sill, windows, door frame, awnings and extras, each overlapping the one before.
void wallOf(cairo_t* cr, int level) {
    LevelStyle s = styleFor(level);
    // Wall body with the window openings and the doorway cut out (even-odd).
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, wallTop, roomW, wallBottom - wallTop);
    cairo_rectangle(cr, doorLeft, doorTop, doorRight - doorLeft, wallBottom - doorTop);
    struct Span {
        double a, b;
    };
    // The windows run from 14 to 126, 204 to 320 and 334 to 466. The flower boxes below repeat
    // these positions in numbers of their own, so moving a window means moving its box too.
    Span const windows[] = {{14, doorLeft - 14}, {doorRight + 14, 320}, {334, roomW - 14}};
    for (Span w : windows)
        cairo_rectangle(cr, w.a, wallTop + 6, w.b - w.a, sillTop - wallTop - 6);
    // With even-odd, a spot inside both the wall and an opening is crossed twice and stays
    // unpainted. The winding rule could fill the openings solid.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fillGradient(cr, wallTop, wallBottom, s.wall.shade(0.3), s.wall);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // The fill rule stays set on the context, so it is put back before later shapes, which would
    // show holes wherever their parts overlap.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Sill (wainscot) below the windows.
    cairo_new_path(cr);
    // Two pieces, 0 to 140 and 190 to 480, leave the doorway open down to the floor.
    cairo_rectangle(cr, 0, sillTop, doorLeft, wallBottom - sillTop);
    cairo_rectangle(cr, doorRight, sillTop, roomW - doorRight, wallBottom - sillTop);
    fillGradientOutline(cr, sillTop, wallBottom, s.sill.shade(0.25), s.sill, palette::outline, 1.2);
    for (double x = 12; x < roomW; x += 24) {
        // A panel reaches 8 either side of its centre, so centres strictly between 132 and 198
        // would enter the doorway. 132 stays, its panel ending exactly at 140; 156 and 180 are
        // skipped; 204 stays.
        if (x > doorLeft - 8 && x < doorRight + 8)
            continue;
        roundedRect(cr, x - 8, sillTop + 4, 16, wallBottom - sillTop - 8, 2);
        setColor(cr, s.sill.shade(-0.15));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    for (Span w : windows)
        window(cr, w.a, w.b, s);
    // Door frame.
    cairo_rectangle(
        cr, doorLeft - 3, doorTop - 3, doorRight - doorLeft + 6, wallBottom - doorTop + 3);
    // The same two-stroke trick as on the windows: 6.5 of outline under 4.5 of frame leaves one
    // unit of dark edge on each side.
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 6.5);
    cairo_stroke_preserve(cr);
    setColor(cr, s.frame);
    cairo_set_line_width(cr, 4.5);
    cairo_stroke(cr);
    // Top trim and scalloped awning over each window.
    cairo_rectangle(cr, 0, wallTop - 2, roomW, 6);
    fillOutline(cr, s.frame, palette::outline, 1.1);
    for (Span w : windows) {
        double top = wallTop + 2;
        // The stripe count comes from a width of about 14, then sw stretches to fill the window
        // plus 4 units of overhang at each end. A window 112 wide gives 8 stripes of 120 / 8 = 15.
        int stripes = int((w.b - w.a) / 14);
        double sw = (w.b - w.a + 8) / stripes;
        for (int i = 0; i < stripes; ++i) {
            double x = w.a - 4 + i * sw;
            cairo_move_to(cr, x, top);
            cairo_line_to(cr, x + sw, top);
            cairo_line_to(cr, x + sw, top + 8);
            // From 0 to pi the arc bulges downwards, as y points down, and forms the scallop. It
            // begins at the current point, so no extra edge appears.
            cairo_arc(cr, x + sw / 2, top + 8, sw / 2, 0, M_PI);
            cairo_close_path(cr);
            fillOutline(cr, i % 2 ? s.awningB : s.awningA, palette::outline, 1);
        }
    }
    // Awning over the door with the salon's paw.
    roundedRect(cr, doorLeft - 8, doorTop - 8, doorRight - doorLeft + 16, 12, 5);
    fillGradientOutline(cr, doorTop - 8, doorTop + 4, s.awningA.shade(0.3), s.awningA);
    paw(cr, (doorLeft + doorRight) / 2, doorTop - 2, 9, palette::white);
    if (s.plants) {
        // The boxes sit at the top of the sill and are drawn after the windows, so the flowers
        // stand in front of the glass.
        flowerBox(cr, 18, sillTop, doorLeft - 36, s);
        flowerBox(cr, doorRight + 18, sillTop, 320 - doorRight - 36, s);
        flowerBox(cr, 338, sillTop, roomW - 352, s);
    }
    if (s.lamps)
        for (double x : {doorLeft - 9, doorRight + 9}) {
            roundedRect(cr, x - 3, wallTop + 12, 6, 11, 2.5);
            fillOutline(cr, palette::honey.shade(0.4), palette::outline, 1);
            // The glow is a translucent disc laid over the lamp, wider than its body, so it tints
            // the lamp and the wall around it.
            circle(cr, x, wallTop + 17, 7);
            setColor(cr, palette::honey.withAlpha(0.25));
            cairo_fill(cr);
        }
    if (s.street == 2) {
        // Snow humps 22 wide every 18 units overlap into one continuous drift along the top trim.
        for (double x = 0; x < roomW; x += 18)
            ellipse(cr, x + 9, wallTop - 2, 11, 3.5);
        setColor(cr, palette::white);
        cairo_fill(cr);
    }
    if (s.gold) {
        // The line stops at both sides of the doorway, so it does not run across the entrance. At
        // y 89 and 2 wide, it fills the last two units of the wall.
        cairo_move_to(cr, 0, wallBottom - 1);
        cairo_line_to(cr, doorLeft, wallBottom - 1);
        cairo_move_to(cr, doorRight, wallBottom - 1);
        cairo_line_to(cr, roomW, wallBottom - 1);
        setColor(cr, palette::gold);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

// A store thumbnail of a theme: its floor and wall, cropped to the middle.
void themeThumb(cairo_t* cr, double w, double h, int style) {
    // The room is scaled to fit the height, and the excess width is cut equally from both sides.
    // For 266 x 200, k is about 0.678, the room becomes about 325 wide, and the shift is about
    // -30.
    double k = h / roomH;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_translate(cr, (w - roomW * k) / 2, 0);
    cairo_scale(cr, k, k);
    floorOf(cr, style);
    wallOf(cr, style);
    // Placed by its bottom centre at (165, 81), so the door, 47 high, fills the opening from y 34.
    // It comes after the wall to stand in front of the doorway.
    drawImage(cr, "qrn_ip_door.png", (doorLeft + doorRight) / 2, wallBottom - 9, 0.5, 1);
    drawImage(cr, "furn_sofa_2.png", 220, 200, 0.5, 1, 1.4);
    drawImage(cr, "furn_bath_2.png", 300, 220, 0.5, 1, 1.4);
    cairo_restore(cr);
    // A deep caption band along the bottom: the tablet's purchase dialog writes the theme's
    // white name across the lower edge of the picture.
    cairo_save(cr);
    // This clip gives the band the picture's rounded lower corners. It is undone before the border
    // is stroked, because a clip on the same path would cut away the outer half of the line.
    roundedRect(cr, 1, 1, w - 2, h - 2, 10);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, h * 0.8, w, h * 0.2);
    setColor(cr, palette::cocoa.withAlpha(0.92));
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, 1, 1, w - 2, h - 2, 10);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Glass, highlight, sign and handle go on over the wooden panel in that order. The highlight and
// sign use fixed distances from the top, which suit the 50 x 47 size it is registered with.
void door(cairo_t* cr, double w, double h) {
    roundedRect(cr, 1, 1, w - 2, h - 1.5, 3);
    fillGradientOutline(cr, 0, h, palette::woodLight, palette::wood, palette::outline, 1.2);
    roundedRect(cr, 5, 5, w - 10, h - 12, 2);
    fillGradientOutline(cr, 5, h - 7, palette::sky.shade(0.55).withAlpha(0.85),
        palette::sky.withAlpha(0.75), palette::outline, 1);
    cairo_move_to(cr, 10, 8);
    cairo_line_to(cr, 18, 8);
    cairo_line_to(cr, 10, 24);
    cairo_close_path(cr);
    setColor(cr, palette::white.withAlpha(0.5));
    cairo_fill(cr);
    roundedRect(cr, w / 2 - 11, 12, 22, 10, 3);
    fillOutline(cr, palette::paper, palette::outline, 0.8);
    paw(cr, w / 2, 17, 7, palette::coral);
    roundedRect(cr, w - 11, h * 0.52, 4, 10, 2);
    fillOutline(cr, palette::gold, palette::outline, 0.8);
}

void nightFilter(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    fillGradient(cr, 0, h, Color::hex(0x141a38), Color::hex(0x1e2850));
    // Without this the first lamp's circle would be added to the background rectangle still in the
    // path.
    cairo_new_path(cr);
    // Pools of lamplight along the street.
    for (double x : {60.0, 300.0, 440.0}) {
        // The outer radius equals that of the circle filled below, so the glow reaches alpha 0
        // right at its edge and leaves no visible rim.
        cairo_pattern_t* glow = cairo_pattern_create_radial(x, h * 0.55, 2, x, h * 0.55, 38);
        cairo_pattern_add_color_stop_rgba(glow, 0, 0.55, 0.5, 0.4, 1);
        cairo_pattern_add_color_stop_rgba(glow, 1, 0.08, 0.1, 0.22, 0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, x, h * 0.55, 38, 0, 2 * M_PI);
        cairo_fill(cr);
        // The context holds its own reference to the source, so this gives up just the one from
        // creation; without it a pattern would leak for each lamp.
        cairo_pattern_destroy(glow);
    }
}

void car(cairo_t* cr, double w, double h, Color body) {
    // Faces left: it drives from right to left.
    double base = h - 8;
    ellipse(cr, w / 2, h - 2.5, w * 0.45, 2.5);
    setColor(cr, palette::black.withAlpha(0.2));
    cairo_fill(cr);
    cairo_move_to(cr, 6, base);
    cairo_curve_to(cr, 2, base - 4, 3, base - 14, 10, base - 16);
    cairo_line_to(cr, 26, base - 18);
    cairo_curve_to(cr, 32, base - 30, 40, base - 31, 56, base - 31);
    cairo_curve_to(cr, 70, base - 31, 76, base - 26, 80, base - 18);
    // The tail is measured from w while the nose and cabin use fixed x values, so the width can
    // vary a little around 96 but not shrink to the cabin's 80.
    cairo_curve_to(cr, 90, base - 16, w - 3, base - 10, w - 4, base);
    cairo_close_path(cr);
    fillGradientOutline(
        cr, base - 31, base, body.shade(0.35), body.shade(-0.05), palette::outline, 1.3);
    // Both side windows go into one path; the 4 units between x 52 and 56 are left as body colour
    // and read as the door pillar.
    cairo_move_to(cr, 31, base - 18);
    cairo_curve_to(cr, 35, base - 27, 42, base - 27, 52, base - 27);
    cairo_line_to(cr, 52, base - 18);
    cairo_close_path(cr);
    cairo_move_to(cr, 56, base - 27);
    cairo_curve_to(cr, 66, base - 27, 70, base - 24, 74, base - 18);
    cairo_line_to(cr, 56, base - 18);
    cairo_close_path(cr);
    fillOutline(cr, palette::sky.shade(0.4), palette::outline, 1);
    circle(cr, 7, base - 9, 2.6);
    fillOutline(cr, palette::honey.shade(0.5), palette::outline, 0.8);
    roundedRect(cr, 40, base - 14, 8, 2.5, 1.2);
    setColor(cr, body.shade(-0.4));
    cairo_fill(cr);
    // The wheels come last so that they cover the lower edge of the body; at w = 96 they stand at
    // x 22 and 74.
    for (double x : {22.0, w - 22}) {
        circle(cr, x, base, 8);
        fillOutline(cr, Color::hex(0x3a3440), palette::outline, 1.2);
        circle(cr, x, base, 3.5);
        fillOutline(cr, palette::grey.shade(0.3), palette::outline, 0.8);
    }
}

// A speech bubble with a service icon; hurry bubbles turn red and shout.
void bubble(cairo_t* cr, double w, double h, std::string const& service, bool hurry) {
    double cx = w / 2;
    double cy = 17;
    double r = 15.5;
    Color fill = hurry ? Color::hex(0xffe1dc) : palette::white;
    Color ring = hurry ? palette::red : palette::teal;
    cairo_new_path(cr);
    // Runs from the lower left over the top to the lower right, leaving a gap at the bottom. The
    // line to the tip and the closing line turn that gap into the pointer.
    cairo_arc(cr, cx, cy, r, M_PI * 0.62, M_PI * 2.38);
    cairo_line_to(cr, cx, h - 1.5);
    cairo_close_path(cr);
    // The wide dark stroke goes under the fill, which hides its inner half. The 2-wide ring then
    // covers one unit outwards, so 0.8 of dark edge remains around it.
    setColor(cr, ring.shade(-0.3));
    cairo_set_line_width(cr, 3.6);
    cairo_stroke_preserve(cr);
    fillGradient(cr, cy - r, cy + r, fill, fill.shade(-0.06));
    setColor(cr, ring);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    double s = 21;
    // A name without a branch falls through to the bell, and that is how the plain "service"
    // bubble gets its icon.
    if (service == "sofa")
        armchair(cr, cx, cy, s, palette::teal);
    else if (service == "counter")
        cashRegister(cr, cx, cy, s);
    else if (service == "bath")
        bathTub(cr, cx, cy, s);
    else if (service == "drying")
        hairDryer(cr, cx, cy, s);
    else if (service == "hair")
        scissors(cr, cx, cy, s);
    else if (service == "facial")
        faceMask(cr, cx, cy, s);
    else if (service == "massage")
        spaStones(cr, cx, cy, s);
    else if (service == "flea")
        flea(cr, cx, cy, s, true);
    else if (service == "wildcard")
        star(cr, cx, cy, s, palette::honey);
    else
        bell(cr, cx, cy, s);
    if (hurry) {
        circle(cr, w - 6, 7, 5.5);
        fillOutline(cr, palette::red, palette::outline, 1);
        textCentered(cr, "!", w - 6, 7, 10, palette::white, palette::outline, 0);
    }
}

// A checkout's tag: the amount is drawn over its middle in white 12-point type, whose thin
// strokes come out a little short of white on the screen. The face is the hue deepened until
// that text reads on it at better than 4.5:1, its gradient only darkening towards the bottom
// and its gloss a thin line along the top edge, above the figure.
void tag(cairo_t* cr, double w, double h, Color hue, bool coinIcon, bool positive) {
    Color face = hue.underWhiteText(9);
    // A corner radius of half the height makes the ends round; the gloss below spans w - h, the
    // straight part between them.
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
    fillGradientOutline(cr, 0, h, face, face.shade(-0.1), face.shade(-0.5), 1.3);
    roundedRect(cr, h / 2, 2.5, w - h, 3, 1.5);
    setColor(cr, palette::white.withAlpha(0.25));
    cairo_fill(cr);
    // coinIcon is tested first, so positive has no effect on income tags; a gain and a loss differ
    // there by hue alone.
    if (coinIcon)
        coin(cr, h / 2 + 1, h / 2, h - 5);
    else if (positive)
        heart(cr, h / 2 + 1, h / 2 + 0.5, h - 5, palette::rose);
    else
        heart(cr, h / 2 + 1, h / 2 + 0.5, h - 5, palette::grey);
}

void loadingFrame(cairo_t* cr, double w, double h) {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
    fillGradientOutline(
        cr, 0, h, palette::woodLight.shade(0.2), palette::wood, palette::outline, 1.4);
    // The groove's inset grows with the height but is at least 3. At 300 x 24 it is 3.84, leaving
    // about 292 x 16 for the 292 x 14 bar; at 600 x 46 it is 7.36.
    double i = std::max(3.0, h * 0.16);
    roundedRect(cr, i, i, w - 2 * i, h - 2 * i, (h - 2 * i) / 2);
    fillOutline(cr, Color::hex(0x6b4a3a), palette::outline, 1);
}

// The progress text (small, white) is centred over the bar as it fills: a deep orange, its
// stripes and gloss faint, keeps it readable.
void loadingBar(cairo_t* cr, double w, double h) {
    Color face = palette::orange.underWhiteText(6);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2);
    fillGradient(cr, 0, h, face.shade(0.08), face.shade(-0.05));
    cairo_save(cr);
    // The gradient fill left the rounded bar as the path, and the clip takes it over, so the
    // stripes and gloss cannot spill past the round ends.
    cairo_clip(cr);
    // Stripes are 0.6 h wide, lean 0.6 h to the right and repeat every 1.2 h, so stripe and gap
    // are equal. Starting at -h lets the first one lean in over the left end.
    for (double x = -h; x < w + h; x += h * 1.2) {
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + h * 0.6, h);
        cairo_line_to(cr, x + h * 1.2, 0);
        cairo_line_to(cr, x + h * 0.6, 0);
        cairo_close_path(cr);
    }
    setColor(cr, palette::white.withAlpha(0.07));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 1, w, h * 0.2);
    setColor(cr, palette::white.withAlpha(0.1));
    cairo_fill(cr);
    cairo_restore(cr);
}

}

// Callbacks capture the level, style or service by value, so each keeps its own even if it runs
// after the loop has moved on.
void addSalonArt(Catalog& catalog) {
    std::string const room = "Salon room";
    for (int level = 1; level <= 8; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "qrn_ip_bg%02d.jpg", level);
        catalog.image(
            room, name, roomW, roomH, [level](cairo_t* cr, double, double) { floorOf(cr, level); },
            TabletRule::room(1024, 743, 35));
        std::snprintf(name, sizeof name, "qrn_ip_wall%02d.png", level);
        // The same size and tablet rule as the floor, which keeps the doorway and windows in
        // register with the picture below.
        catalog.image(
            room, name, roomW, roomH, [level](cairo_t* cr, double, double) { wallOf(cr, level); },
            TabletRule::room(1024, 743, 35));
    }
    // As wide as the doorway, 140 to 190, and as high as the stretch from doorTop to y 81.
    catalog.image(room, "qrn_ip_door.png", 50, 47, door, TabletRule::room(107, 113));
    struct Theme {
        char const* name;
        int style;
    };
    for (Theme t : {Theme {"beach", 101}, Theme {"candy", 102}, Theme {"winter", 103}}) {
        // A lambda cannot capture a member such as t.style by name, so it is copied to a local
        // first.
        int style = t.style;
        std::string base = std::string("qrn_theme_") + t.name;
        catalog.image(
            "Themes", base + "_bg.jpg", roomW, roomH,
            [style](cairo_t* cr, double, double) { floorOf(cr, style); },
            TabletRule::room(1024, 743, 35));
        catalog.image(
            "Themes", base + "_wall.png", roomW, roomH,
            [style](cairo_t* cr, double, double) { wallOf(cr, style); },
            TabletRule::room(1024, 743, 35));
        catalog.image(
            "Themes", base + "_thumb.jpg", 266, 200,
            [style](cairo_t* cr, double w, double h) { themeThumb(cr, w, h, style); },
            TabletRule::size(466, 360));
    }
    // The default look has no room pictures of its own here; its thumbnail uses the style of level
    // 1.
    catalog.image(
        "Themes", "qrn_theme_default_thumb.jpg", 266, 200,
        [](cairo_t* cr, double w, double h) { themeThumb(cr, w, h, 1); },
        TabletRule::size(466, 360));
    catalog.image(room, "qrn_ip_bg_filter.png", 480, 76, nightFilter, TabletRule::size(1024, 360));
    catalog.image(
        room, "qrn_ip_gcar.png", 96, 40,
        [](cairo_t* cr, double w, double h) { car(cr, w, h, palette::green); },
        TabletRule::scale(2.1333334));
    catalog.image(
        room, "qrn_ip_ocar.png", 96, 40,
        [](cairo_t* cr, double w, double h) { car(cr, w, h, palette::orange); },
        TabletRule::scale(2.1333334));

    std::string const bubbles = "Service bubbles";
    // Ten services in two moods give twenty pictures, with names such as
    // qrn_ip_icon_bath_hurry.png. The service part of the name also selects the icon in bubble, so
    // the spellings must agree.
    for (char const* service : {"sofa", "counter", "bath", "drying", "hair", "facial", "massage",
             "flea", "wildcard", "service"})
        for (bool hurry : {false, true}) {
            std::string name
                = std::string("qrn_ip_icon_") + service + (hurry ? "_hurry" : "_normal") + ".png";
            std::string s = service;
            catalog.image(bubbles, name, 34, 40,
                [s, hurry](cairo_t* cr, double w, double h) { bubble(cr, w, h, s, hurry); });
        }
    catalog.image(bubbles, "qrn_ip_icon_purchase.png", 30, 30, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::green);
        plus(cr, w / 2, h / 2, w * 0.5, palette::white);
    });
    catalog.image(bubbles, "qrn_ip_icon_upgrade.png", 30, 30, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::orange);
        arrow(cr, w / 2, h / 2, w * 0.55, -M_PI / 2, palette::white);
    });

    std::string const pops = "Salon pop-ups";
    catalog.image(pops, "Gameplay_Star.png", 24, 24,
        [](cairo_t* cr, double w, double h) { star(cr, w / 2, h / 2, w - 1, palette::honey); });
    catalog.image(pops, "income_positive.png", 62, 24,
        [](cairo_t* cr, double w, double h) { tag(cr, w, h, palette::green, true, true); });
    catalog.image(pops, "income_negative.png", 62, 24,
        [](cairo_t* cr, double w, double h) { tag(cr, w, h, palette::red, true, false); });
    catalog.image(pops, "sat_positive.png", 58, 24, [](cairo_t* cr, double w, double h) {
        // A pink leaning to magenta: deepened, it still reads pink beside the red of a loss.
        tag(cr, w, h, palette::rose.mix(palette::purple, 0.15), false, true);
    });
    catalog.image(pops, "sat_negative.png", 58, 24,
        [](cairo_t* cr, double w, double h) { tag(cr, w, h, palette::grey, false, false); });
    // The coin sits low on the left and the green badge high on the right, drawn later so that it
    // overlaps the coin.
    catalog.image(pops, "plus_money.png", 40, 40, [](cairo_t* cr, double w, double h) {
        coin(cr, w * 0.42, h * 0.58, w * 0.72);
        badge(cr, w * 0.76, h * 0.26, 8.5, palette::green);
        plus(cr, w * 0.76, h * 0.26, 11, palette::white);
    });
    catalog.image(
        pops, "ChallengaAchieved_PopUp.png", 300, 44, [](cairo_t* cr, double w, double h) {
            // A ribbon with folded ends.
            for (int side : {-1, 1}) {
                // side mirrors the tail: x is 2 or 298, and subtracting side times a distance
                // always moves inwards, to 36 or 264 for the inner edge and 14 or 286 for the
                // notch. The ribbon's face, from 22 to 278, then covers the inner ends.
                double x = side < 0 ? 2 : w - 2;
                cairo_move_to(cr, x, 10);
                cairo_line_to(cr, x - side * 34, 10);
                cairo_line_to(cr, x - side * 34, h - 4);
                cairo_line_to(cr, x, h - 4);
                cairo_line_to(cr, x - side * 12, (10 + h - 4) / 2);
                cairo_close_path(cr);
                fillOutline(cr, palette::rose.shade(-0.2), palette::outline, 1.3);
            }
            // The ribbon's face is deep under its white 18-point line.
            roundedRect(cr, 22, 2, w - 44, h - 10, 9);
            fillGradientOutline(cr, 2, h - 8, palette::rose.underWhiteText(3.6),
                palette::rose.underWhiteText(4.2), palette::outline, 1.4);
            roundedRect(cr, 28, 6, w - 56, h - 18, 6);
            dashedStroke(cr, palette::white.withAlpha(0.7), 1, 3, 2.5);
            star(cr, 40, (h - 8) / 2 + 2, 16, palette::honey);
            star(cr, w - 40, (h - 8) / 2 + 2, 16, palette::honey);
        });

    std::string const loading = "Loading screen";
    catalog.image(loading, "Loading_BarBg.png", 300, 24, loadingFrame);
    catalog.image(loading, "Loading_Bar.png", 292, 14, loadingBar);
    // The tablet versions are separate files with sizes of their own. The painters take their
    // proportions from w and h, so the same two functions serve both.
    catalog.image(loading, "Loading_BarBg_iPad.png", 600, 46, loadingFrame, TabletRule::same());
    catalog.image(loading, "Loading_Bar_iPad.png", 552, 26, loadingBar, TabletRule::same());
}

}
