/*
 * Builds the list of furniture pictures and gives the catalog a cairo drawing for each.
 * furniturePictures() makes the list once from two small tables; addFurnitureArt() walks it and
 * picks a drawing function by type number, and decoration() goes on by name. The drawing functions
 * work in a w by h frame with the floor line at h - 3 and paint back to front, so later shapes
 * cover earlier ones. They share the path, colour and line width of the cairo context, so a shape
 * has to be filled or stroked before an unrelated one is begun.
 */
#include <bundlegen/Catalog.hpp>
#include <bundlegen/Furniture.hpp>
#include <bundlegen/Paint.hpp>

#include <cmath>
#include <cstdio>

namespace bundlegen {

using namespace paint;

namespace {

// Furniture stands on the bottom-centre of its picture (offsets 0 in the furniture
// list), so a piece's position is the middle of its front edge on the floor.
struct Tier {
    Color main;
    // Depends on the level alone: wood, lighter wood, then gold. Used for legs, edges and the
    // mirror frame.
    Color trim;
    Color accent;
    // Set for the top look alone. Most pieces test it to add a crown, star, sparkle or gold line;
    // drying() and doorBlock() compare the level instead.
    bool fancy;
};

// a, b and c are the main colours of one piece for levels 1, 2 and 3; the rest is the same for
// every piece of a level.
Tier tierOf(int level, Color a, Color b, Color c) {
    switch (level) {
    case 1:
        return {a, palette::wood, palette::cream, false};
    case 2:
        return {b, palette::woodLight.shade(-0.1), palette::paper, false};
    // Level 3, but also any other number: a level of 0 would come out gold, not plain.
    default:
        return {c, palette::gold, palette::paper, true};
    }
}

// Centred on the height the pieces call base, so legs end in the middle of the shadow. It has to
// be drawn before the piece, or it would darken the legs.
void floorShadow(cairo_t* cr, double w, double h, double rx) {
    ellipse(cr, w / 2, h - 3, rx, 3.2);
    setColor(cr, palette::black.withAlpha(0.16));
    cairo_fill(cr);
}

void levelStars(cairo_t* cr, double x, double y, int level) {
    // Subtracting (level - 1) / 2.0 centres the row on x: three stars land at -7, 0 and +7, two at
    // -3.5 and +3.5. With a whole-number 2 the pair would shift to 0 and +7.
    for (int i = 0; i < level; ++i)
        star(cr, x + (i - (level - 1) / 2.0) * 7, y, 7, palette::honey);
}

// Draws two furniture types. With second set it is the low bench of type 9, which returns early;
// otherwise the sofa with back and arms.
void sofa(cairo_t* cr, double w, double h, int level, bool second) {
    Tier t = second ? tierOf(level, palette::honey, palette::mint, palette::lilac)
                    : tierOf(level, palette::teal, palette::coral, palette::purple);
    floorShadow(cr, w, h, w * 0.45);
    double base = h - 3;
    if (second) {
        // A round pouffe-bench with cushions.
        roundedRect(cr, 3, base - 20, w - 6, 18, 8);
        fillGradientOutline(cr, base - 20, base - 2, t.main.shade(0.3), t.main.shade(-0.1));
        roundedRect(cr, 5, base - 26, w - 10, 10, 5);
        fillGradientOutline(cr, base - 26, base - 16, t.main.shade(0.5), t.main.shade(0.15));
        // Left edges of the legs. A leg is 4 wide, so w - 12 leaves 8 free on the right as well: 8
        // to 12 and 28 to 32 at w = 40.
        for (double x : {8.0, w - 12}) {
            roundedRect(cr, x, base - 4, 4, 5, 1.5);
            fillOutline(cr, t.trim, palette::outline, 1);
        }
        if (t.fancy) {
            cairo_move_to(cr, 5, base - 12);
            cairo_line_to(cr, w - 5, base - 12);
            setColor(cr, palette::gold);
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
        }
        levelStars(cr, w / 2, base - 21, 0);
        return;
    }
    // The back comes first because seat and arms overlap it. It ends at base - 11 and the seat
    // starts at base - 17, so the lowest 6 points are hidden and no gap shows.
    roundedRect(cr, 6, 3, w - 12, base - 14, 9);
    fillGradientOutline(cr, 3, base - 11, t.main.shade(0.3), t.main.shade(0.02));
    if (level >= 2)
        for (double x : {w * 0.33, w * 0.67}) {
            circle(cr, x, 12, 1.5);
            setColor(cr, t.main.shade(-0.3));
            cairo_fill(cr);
        }
    roundedRect(cr, 7, base - 17, w - 14, 10, 5);
    fillGradientOutline(cr, base - 17, base - 7, t.main.shade(0.45), t.main.shade(0.15));
    for (double x : {1.5, w - 11.5}) {
        roundedRect(cr, x, base - 24, 10, 19, 5);
        fillGradientOutline(cr, base - 24, base - 5, t.main.shade(0.2), t.main.shade(-0.15));
    }
    for (double x : {5.0, w - 9}) {
        roundedRect(cr, x, base - 6, 4, 6.5, 1.5);
        fillOutline(cr, t.trim, palette::outline, 1);
    }
    // One badge at most: a crown at level 3, a heart at level 2, nothing at level 1.
    if (t.fancy) {
        crown(cr, w / 2, 8, 10);
    } else if (level == 2) {
        heart(cr, w / 2, 11, 8, palette::pink);
    }
}

void counter(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::woodLight, palette::mint, Color::hex(0xf7efe8));
    floorShadow(cr, w, h, w * 0.48);
    double base = h - 3;
    // Desk top seen from the front.
    roundedRect(cr, 4, base - 30, w - 8, 30, 4);
    fillGradientOutline(cr, base - 30, base, t.main.shade(0.2), t.main.shade(-0.1));
    // Three panels at a pitch of (w - 20) / 3, each 6 narrower than the pitch to leave a gap. At w
    // = 100 they start at 10, 36.7 and 63.3 and are 20.7 wide.
    for (int i = 0; i < 3; ++i) {
        roundedRect(cr, 10 + i * (w - 20) / 3, base - 24, (w - 20) / 3 - 6, 20, 3);
        setColor(cr, t.main.shade(-0.18));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    paw(cr, w / 2, base - 14, 12, t.main.shade(-0.25));
    roundedRect(cr, 1, base - 35, w - 2, 7, 3);
    fillGradientOutline(cr, base - 35, base - 28, t.trim.shade(0.3), t.trim);
    // Register and a bell on top.
    cashRegister(cr, w * 0.68, base - 44, 24);
    bell(cr, w * 0.3, base - 40, 12);
    if (level >= 2) {
        // A little plant.
        roundedRect(cr, 10, base - 44, 8, 9, 2);
        fillOutline(cr, palette::coral, palette::outline, 1);
        // The leaves are collected in one path and filled together after the loop. Subtracting
        // abs(i) * -1.5 adds 1.5, and as y points down this sets the outer two lower than the
        // middle one.
        for (int i = -1; i <= 1; ++i) {
            ellipse(cr, 14 + i * 3.5, base - 47 - std::abs(i) * -1.5, 2.6, 4.5);
        }
        fillOutline(cr, palette::leaf, palette::outline, 0.8);
    }
    if (t.fancy) {
        cairo_move_to(cr, 6, base - 2);
        cairo_line_to(cr, w - 6, base - 2);
        setColor(cr, palette::gold);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        crown(cr, w * 0.45, base - 41, 10);
    }
}

void bath(cairo_t* cr, double w, double h, int level) {
    // Levels 1 and 3 both have a white tub, so feet, tap, paw and sparkles have to tell them
    // apart.
    Tier t = tierOf(level, palette::white, palette::pink.shade(0.4), palette::white);
    floorShadow(cr, w, h, w * 0.45);
    double base = h - 3;
    // Bubbles above the rim.
    for (int i = 0; i < 6; ++i) {
        // Spreads the bubbles evenly from 10 to w - 10. Odd ones sit 4 higher and the radius runs
        // through 5, 6 and 7, which makes the foam uneven. Tub and rim are drawn afterwards and
        // hide the lower parts.
        double x = 10 + i * (w - 20) / 5;
        circle(cr, x, base - 28 - (i % 2) * 4, 5 + (i % 3));
        fillOutline(cr, palette::white, palette::sky.shade(-0.2), 0.9);
    }
    cairo_move_to(cr, 2, base - 30);
    cairo_line_to(cr, w - 2, base - 30);
    // Right half of the belly, from the rim to the middle of the bottom; the next curve mirrors it
    // back up to the left.
    cairo_curve_to(cr, w - 2, base - 10, w - 12, base - 5, w / 2, base - 5);
    cairo_curve_to(cr, 12, base - 5, 2, base - 10, 2, base - 30);
    cairo_close_path(cr);
    fillGradientOutline(cr, base - 30, base - 5, t.main, t.main.shade(-0.12));
    roundedRect(cr, 0, base - 33, w, 6, 3);
    fillGradientOutline(cr, base - 33, base - 27, t.main.shade(0.2), palette::sky.shade(0.3));
    Color feet = level == 1 ? palette::sky.shade(-0.1) : palette::gold;
    for (double x : {9.0, w - 13}) {
        roundedRect(cr, x, base - 8, 5, 8, 2);
        fillOutline(cr, feet, palette::outline, 1);
    }
    // Tap.
    cairo_move_to(cr, w - 9, base - 33);
    cairo_line_to(cr, w - 9, base - 41);
    cairo_line_to(cr, w - 17, base - 41);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 4.4);
    // Keeping the path lets the same line be stroked twice: 4.4 wide as outline, then 2.6 in the
    // tap's colour, which leaves a border of 0.9 on both sides. A plain stroke would clear the
    // path and the second one would draw nothing. The hose in flea() and the rope in doorBlock()
    // work the same way.
    cairo_stroke_preserve(cr);
    setColor(cr, level == 1 ? palette::grey.shade(0.3) : palette::gold);
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
    if (level >= 2)
        paw(cr, w / 2, base - 17, 10, palette::sky.shade(0.2));
    if (t.fancy)
        for (double x : {w * 0.25, w * 0.75})
            sparkle(cr, x, base - 17, 8, palette::honey);
}

void drying(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::rose, palette::sky, palette::purple);
    floorShadow(cr, w, h, w * 0.4);
    double base = h - 3;
    // Stand and seat.
    roundedRect(cr, w / 2 - 14, base - 6, 28, 6, 3);
    fillOutline(cr, palette::greyDark, palette::outline, 1);
    roundedRect(cr, w / 2 - 2.5, base - 30, 5, 26, 2);
    fillOutline(cr, palette::grey, palette::outline, 1);
    roundedRect(cr, 4, base - 22, w - 8, 9, 4);
    fillGradientOutline(cr, base - 22, base - 13, t.main.shade(0.35), t.main);
    // The hood.
    cairo_move_to(cr, 6, base - 28);
    // A curve with both control points at one height goes only three quarters of the way there:
    // from base - 28 towards base - 54 it peaks at base - 47.5. The next curve arches the lower
    // edge up to base - 31 in the same manner.
    cairo_curve_to(cr, 4, base - 54, w - 4, base - 54, w - 6, base - 28);
    cairo_curve_to(cr, w - 14, base - 32, 14, base - 32, 6, base - 28);
    cairo_close_path(cr);
    fillGradientOutline(cr, base - 50, base - 28, t.main.shade(0.45), t.main.shade(-0.05));
    for (int i = 0; i < 3; ++i) {
        // Vent lines at 14, the middle and w - 14, stroked together after the loop.
        cairo_move_to(cr, 14 + i * (w - 28) / 2, base - 38);
        cairo_line_to(cr, 14 + i * (w - 28) / 2, base - 33);
    }
    setColor(cr, palette::white.withAlpha(0.7));
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    circle(cr, w / 2, base - 44, 3.5);
    fillOutline(cr, level >= 3 ? palette::gold : palette::mint, palette::outline, 0.9);
}

void hairStation(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::sky, palette::mint, palette::pink);
    floorShadow(cr, w, h, w * 0.46);
    double base = h - 3;
    // Mirror behind the table.
    roundedRect(cr, w / 2 - 13, 2, 26, 24, 11);
    fillGradientOutline(cr, 2, 26, t.trim.shade(0.3), t.trim);
    roundedRect(cr, w / 2 - 9, 6, 18, 17, 8);
    fillGradientOutline(cr, 6, 23, palette::sky.shade(0.6), palette::sky.shade(0.2));
    cairo_move_to(cr, w / 2 - 5, 9);
    cairo_line_to(cr, w / 2 - 1, 9);
    cairo_line_to(cr, w / 2 - 6, 18);
    cairo_close_path(cr);
    setColor(cr, palette::white.withAlpha(0.7));
    cairo_fill(cr);
    // Grooming table.
    roundedRect(cr, 3, base - 24, w - 6, 7, 3);
    fillGradientOutline(cr, base - 24, base - 17, t.main.shade(0.35), t.main);
    for (double x : {8.0, w - 12}) {
        roundedRect(cr, x, base - 18, 4, 18, 1.5);
        fillOutline(cr, palette::grey, palette::outline, 1);
    }
    cairo_move_to(cr, 10, base - 8);
    cairo_line_to(cr, w - 10, base - 8);
    setColor(cr, palette::grey.shade(-0.2));
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    scissors(cr, w - 12, base - 30, 12);
    roundedRect(cr, 8, base - 30, 10, 5, 2);
    fillOutline(cr, palette::rose, palette::outline, 0.9);
    if (t.fancy)
        star(cr, w / 2, 4, 9, palette::honey);
}

void facial(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::mint, palette::pink, palette::lilac);
    floorShadow(cr, w, h, w * 0.46);
    double base = h - 3;
    // Reclining spa chair with a towel roll and a jar of mask.
    cairo_move_to(cr, 4, base - 12);
    cairo_line_to(cr, w - 18, base - 12);
    cairo_curve_to(cr, w - 10, base - 12, w - 6, base - 20, w - 8, base - 34);
    cairo_curve_to(cr, w - 12, base - 36, w - 16, base - 30, w - 18, base - 22);
    cairo_line_to(cr, 4, base - 22);
    cairo_close_path(cr);
    fillGradientOutline(cr, base - 36, base - 12, t.main.shade(0.35), t.main);
    roundedRect(cr, 2, base - 26, 14, 8, 4);
    fillOutline(cr, palette::white, palette::outline, 1);
    // Not mirrored: the flat underside ends at w - 18, where the backrest starts to rise, and the
    // right leg stands under that bend.
    for (double x : {8.0, w - 20}) {
        roundedRect(cr, x, base - 12, 4, 12, 1.5);
        fillOutline(cr, t.trim, palette::outline, 1);
    }
    roundedRect(cr, w - 14, base - 40, 9, 8, 2);
    fillOutline(cr, palette::paper, palette::outline, 0.9);
    circle(cr, w - 9.5, base - 41, 3.5);
    fillOutline(cr, palette::green, palette::outline, 0.8);
    if (level >= 2)
        for (int i = 0; i < 2; ++i) {
            circle(cr, 22 + i * 6, base - 28, 2.6);
            fillOutline(cr, palette::green.shade(0.4), palette::outline, 0.7);
        }
    if (t.fancy)
        sparkle(cr, w * 0.4, base - 32, 9, palette::honey);
}

void massage(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::peach, palette::honey, palette::rose);
    floorShadow(cr, w, h, w * 0.46);
    double base = h - 3;
    roundedRect(cr, 2, base - 22, w - 4, 10, 5);
    fillGradientOutline(cr, base - 22, base - 12, t.main.shade(0.4), t.main);
    roundedRect(cr, 2, base - 26, 14, 6, 3);
    fillOutline(cr, palette::white, palette::outline, 1);
    for (double x : {7.0, w - 11}) {
        roundedRect(cr, x, base - 13, 4, 13, 1.5);
        fillOutline(cr, t.trim, palette::outline, 1);
    }
    cairo_move_to(cr, 8, base - 4);
    cairo_line_to(cr, w - 8, base - 4);
    setColor(cr, t.trim.shade(-0.2));
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    spaStones(cr, w - 14, base - 32, 15);
    // Oil bottle.
    roundedRect(cr, 20, base - 32, 6, 9, 2);
    fillOutline(cr, palette::honey.withAlpha(0.9), palette::outline, 0.9);
    // The cap is 3 wide on a bottle of 6, hence the 1.5 further in; its lower edge meets the
    // bottle at base - 32.
    roundedRect(cr, 21.5, base - 35, 3, 3, 1);
    fillOutline(cr, palette::woodDark, palette::outline, 0.6);
    if (t.fancy)
        sparkle(cr, w / 2, base - 30, 8, palette::honey);
}

void flea(cairo_t* cr, double w, double h, int level) {
    Tier t = tierOf(level, palette::green, palette::teal, palette::sky);
    floorShadow(cr, w, h, w * 0.45);
    double base = h - 3;
    // A treatment basin with a spray wand.
    roundedRect(cr, 4, base - 26, w - 8, 26, 6);
    fillGradientOutline(cr, base - 26, base, t.main.shade(0.35), t.main.shade(-0.05));
    roundedRect(cr, 2, base - 29, w - 4, 6, 3);
    fillOutline(cr, palette::white, palette::outline, 1);
    paw(cr, w / 2, base - 13, 11, t.main.shade(0.35));
    cairo_move_to(cr, w - 10, base - 29);
    cairo_curve_to(cr, w - 4, base - 40, w - 18, base - 44, w - 22, base - 38);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 3.4);
    cairo_stroke_preserve(cr);
    setColor(cr, palette::greyDark.shade(0.3));
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    // Covers the end of the hose at (w - 22, base - 38), so it has to come after it.
    roundedRect(cr, w - 27, base - 41, 8, 6, 2);
    fillOutline(cr, palette::honey, palette::outline, 0.9);
    // A bottle of treatment.
    roundedRect(cr, 8, base - 41, 8, 12, 2.5);
    fillOutline(cr, palette::lilac, palette::outline, 0.9);
    // The prefix is needed: inside this function the plain name finds the furniture function
    // flea(), which hides the one in paint and takes other arguments.
    paint::flea(cr, 12, base - 35, 6, true);
    if (t.fancy)
        star(cr, w / 2, base - 33, 8, palette::honey);
}

// durability is the number of plays left, 0 to furnitureMaxDurability. It changes the lamps and
// the sign, while level changes colours and crown.
void musicPlayer(cairo_t* cr, double w, double h, int level, int durability) {
    Tier t = tierOf(level, palette::coral, palette::purple, palette::navy);
    floorShadow(cr, w, h, w * 0.45);
    double base = h - 3;
    cairo_move_to(cr, 2, base);
    cairo_line_to(cr, 2, 18);
    cairo_curve_to(cr, 2, 2, w - 2, 2, w - 2, 18);
    cairo_line_to(cr, w - 2, base);
    cairo_close_path(cr);
    fillGradientOutline(cr, 2, base, t.main.shade(0.35), t.main.shade(-0.1));
    // With y pointing down, cairo angles grow clockwise, so pi to 2 pi is the upper half, drawn
    // left to right. The radius makes both ends meet the sides at 7 and w - 7; at w = 36 it is 11
    // and the top lies at 8, where the gradient starts. The path has to be empty here, or cairo
    // would join the old point to the arc with a line.
    cairo_arc(cr, w / 2, 19, w / 2 - 7, M_PI, 2 * M_PI);
    cairo_line_to(cr, w - 7, 26);
    cairo_line_to(cr, 7, 26);
    cairo_close_path(cr);
    fillGradientOutline(cr, 8, 26, palette::honey.shade(0.5), palette::orange);
    musicNote(cr, w / 2, 18, 10, palette::rose);
    // Speaker grille.
    roundedRect(cr, 7, 30, w - 14, base - 42, 3);
    fillOutline(cr, t.main.shade(-0.35), palette::outline, 1);
    // The limit keeps the lines inside the grille, which ends at base - 12. At h = 56 they fall at
    // 33 and 36.2; the next, 39.4, is past 39.
    for (double y = 33; y < base - 14; y += 3.2) {
        cairo_move_to(cr, 9, y);
        cairo_line_to(cr, w - 9, y);
    }
    setColor(cr, t.main.shade(-0.15));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Plays left: one lamp per remaining play, up to ten.
    for (int i = 0; i < 10; ++i) {
        // i % 5 is the column and i / 5, a whole-number division, the row. With 7 plays left,
        // lamps 0 to 6 are lit: the full upper row and two below. The count of ten is written out,
        // so a higher furnitureMaxDurability would need more lamps.
        double x = 6 + (i % 5) * ((w - 12) / 4);
        double y = base - 9 + (i / 5) * 4.5 - 2;
        circle(cr, x, y, 1.6);
        setColor(cr, i < durability ? palette::honey.shade(0.3) : palette::greyDark);
        cairo_fill(cr);
    }
    // The sign for a used-up player lies over the top of the grille and so has to be drawn after
    // it.
    if (durability == 0) {
        roundedRect(cr, 5, base - 28, w - 10, 10, 3);
        fillOutline(cr, palette::grey.shade(0.4), palette::outline, 0.9);
        textCentered(
            cr, "zzz", w / 2, base - 23, 8, palette::greyDark, palette::outline, 0, Font::Sans);
    }
    if (t.fancy)
        crown(cr, w / 2, 6, 9);
}

void doorBlock(cairo_t* cr, double w, double h, int level, int durability) {
    Tier t = tierOf(level, palette::red, palette::orange, palette::purple);
    floorShadow(cr, w, h, w * 0.45);
    double base = h - 3;
    // Two posts with a rope and a sign.
    for (double x : {5.0, w - 5}) {
        roundedRect(cr, x - 2.5, base - 26, 5, 26, 2);
        fillOutline(cr, level >= 3 ? palette::gold : palette::grey, palette::outline, 1);
        circle(cr, x, base - 27, 3.6);
        fillOutline(
            cr, level >= 3 ? palette::honey : palette::grey.shade(0.3), palette::outline, 1);
        ellipse(cr, x, base - 1.5, 5, 2);
        fillOutline(cr, palette::greyDark, palette::outline, 0.9);
    }
    cairo_move_to(cr, 5, base - 24);
    // The rope sags from base - 24 towards base - 12 and, going three quarters of the way, is
    // lowest at base - 15 in the middle. The line under the sign ends at that height, so the two
    // have to change together.
    cairo_curve_to(cr, 14, base - 12, w - 14, base - 12, w - 5, base - 24);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 4.2);
    cairo_stroke_preserve(cr);
    setColor(cr, t.main);
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
    roundedRect(cr, w / 2 - 13, 2, 26, 15, 4);
    fillGradientOutline(cr, 2, 17, palette::paper, palette::creamDark);
    paw(cr, w / 2 - 6, 9.5, 7, t.main);
    // The number is painted into the picture, so each durability needs a file of its own. At 0 it
    // turns grey instead of taking the level's colour.
    textCentered(cr, std::to_string(durability), w / 2 + 6, 9.5, 9,
        durability ? t.main : palette::grey, palette::outline, 0, Font::Sans);
    cairo_move_to(cr, w / 2, 17);
    cairo_line_to(cr, w / 2, base - 15);
    setColor(cr, palette::outline);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// kind is a name from the places table in furniturePictures(). A name without a branch here gets a
// shadow and nothing else.
void decoration(cairo_t* cr, double w, double h, std::string const& kind) {
    double base = h - 3;
    // An empty place is a dashed marker, not an object on the floor, so it returns before the
    // shadow is drawn.
    if (kind == "empty") {
        roundedRect(cr, 3, 3, w - 6, h - 6, 6);
        dashedStroke(cr, palette::outline.withAlpha(0.45), 1.4, 4, 3);
        plus(cr, w / 2, h / 2, 10, palette::white.withAlpha(0.8));
        return;
    }
    floorShadow(cr, w, h, w * 0.42);
    if (kind == "magazine01") {
        // Low table with magazines.
        roundedRect(cr, 2, base - 16, w - 4, 6, 3);
        fillGradientOutline(cr, base - 16, base - 10, palette::woodLight, palette::wood);
        for (double x : {5.0, w - 9}) {
            roundedRect(cr, x, base - 11, 4, 11, 1.5);
            fillOutline(cr, palette::wood, palette::outline, 1);
        }
        Color const covers[] = {palette::rose, palette::sky, palette::honey};
        for (int i = 0; i < 3; ++i) {
            // Covers are 10 wide at steps of 7, so each overlaps the last by 3; outlining them one
            // by one keeps the overlap visible.
            roundedRect(cr, 7 + i * 7, base - 21 + i * 0.5, 10, 5, 1);
            fillOutline(cr, covers[i], palette::outline, 0.8);
        }
    } else if (kind == "magazine02") {
        // Magazine rack.
        roundedRect(cr, 3, base - 26, w - 6, 26, 3);
        fillGradientOutline(cr, base - 26, base, palette::woodLight, palette::wood);
        Color const covers[] = {palette::mint, palette::coral, palette::lilac};
        for (int i = 0; i < 3; ++i) {
            // Each cover starts 2 lower than the one on its left, so they stick out of the rack by
            // 5, 3 and 1.
            roundedRect(cr, 6 + i * (w - 12) / 3, base - 31 + i * 2, (w - 12) / 3 - 1, 14, 1.5);
            fillOutline(cr, covers[i], palette::outline, 0.8);
        }
        roundedRect(cr, 3, base - 16, w - 6, 3, 1);
        fillOutline(cr, palette::woodDark, palette::outline, 0.8);
    } else if (kind == "mini") {
        // A low potted plant: the two plants stand just in front of the sofas, where the
        // seated pets' feet are, and a tall one hid them.
        cairo_move_to(cr, 6, base - 11);
        cairo_line_to(cr, w - 6, base - 11);
        cairo_line_to(cr, w - 9, base);
        cairo_line_to(cr, 9, base);
        cairo_close_path(cr);
        fillGradientOutline(cr, base - 11, base, palette::coral.shade(0.3), palette::coral);
        for (int i = 0; i < 5; ++i) {
            // The leaves fan out around straight up, which is -pi / 2 as y points down. The middle
            // one, i = 2, is centred at base - 20; the outer two lean 1.1 radians aside and sit
            // near base - 17.3.
            double a = -M_PI / 2 + (i - 2) * 0.55;
            ellipse(cr, w / 2 + std::cos(a) * 7, base - 15 + std::sin(a) * 5, 3.5, 5);
        }
        fillOutline(cr, palette::leaf, palette::outline, 0.9);
    } else if (kind == "closet") {
        roundedRect(cr, 2, 3, w - 4, base - 3, 4);
        fillGradientOutline(cr, 3, base, palette::woodLight.shade(0.2), palette::wood);
        cairo_move_to(cr, w / 2, 6);
        cairo_line_to(cr, w / 2, base - 3);
        setColor(cr, palette::outline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (double x : {w / 2 - 4, w / 2 + 4}) {
            circle(cr, x, base / 2, 1.6);
            fillOutline(cr, palette::gold, palette::outline, 0.6);
        }
        // The two door panels keep 6 from the outer edge and 3 from the seam: 6 to 16 and 22 to 32
        // at w = 38.
        roundedRect(cr, 6, 8, w / 2 - 9, 8, 2);
        roundedRect(cr, w / 2 + 3, 8, w / 2 - 9, 8, 2);
        setColor(cr, palette::wood.shade(-0.2));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    } else if (kind == "restbed") {
        // A centre at base - 8 with a half-height of 8 puts the lower edge on the floor line. The
        // cushion is centred 1 higher, so more of the rim shows in front than behind.
        ellipse(cr, w / 2, base - 8, w / 2 - 2, 8);
        fillGradientOutline(cr, base - 16, base, palette::lilac.shade(0.3), palette::lilac);
        ellipse(cr, w / 2, base - 9, w / 2 - 8, 4.5);
        fillOutline(cr, palette::paper, palette::outline, 0.9);
        bone(cr, w / 2 + 6, base - 10, 9, palette::creamDark);
    } else if (kind == "hifi") {
        roundedRect(cr, 4, 3, w - 8, base - 3, 4);
        fillGradientOutline(cr, 3, base, palette::greyDark.shade(0.3), palette::greyDark);
        // The upper speaker is placed from the top, the lower one from the floor. At h = 42 they
        // sit at 13 and 28, which leaves 2 between circles of radius 6.5; in a picture lower than
        // 40 they would overlap.
        for (double y : {13.0, base - 11}) {
            circle(cr, w / 2, y, 6.5);
            fillOutline(cr, Color::hex(0x3a3440), palette::outline, 0.9);
            circle(cr, w / 2, y, 2.5);
            fillOutline(cr, palette::grey, palette::outline, 0.6);
        }
    } else if (kind == "cd") {
        roundedRect(cr, 3, 3, w - 6, base - 3, 3);
        fillGradientOutline(cr, 3, base, palette::woodLight, palette::wood);
        Color const spines[] = {palette::rose, palette::sky, palette::honey, palette::mint,
            palette::lilac, palette::coral};
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 6; ++i) {
                // A cell is about 2.7 by 10.7 in a picture of 28 by 44. Taking 0.6 off the width
                // and 3 off the height leaves the wood visible as gaps and shelves.
                cairo_rectangle(cr, 6 + i * (w - 12) / 6, 6 + row * (base - 9) / 3,
                    (w - 12) / 6 - 0.6, (base - 9) / 3 - 3);
                // Adding the row shifts the colours by one per shelf, so none stands right above
                // itself; the remainder turns 6 and 7 into 0 and 1.
                setColor(cr, spines[(i + row) % 6]);
                cairo_fill(cr);
            }
    } else if (kind == "lamp") {
        roundedRect(cr, w / 2 - 7, base - 4, 14, 4, 2);
        fillOutline(cr, palette::woodDark, palette::outline, 1);
        // Both ends are hidden or overlapped: the foot reaches up to base - 4 and the pole down to
        // base - 2, while the shade, drawn last, covers the pole from 18 to 20.
        roundedRect(cr, w / 2 - 1.5, 18, 3, base - 20, 1.5);
        fillOutline(cr, palette::wood, palette::outline, 0.9);
        cairo_move_to(cr, w / 2 - 6, 3);
        cairo_line_to(cr, w / 2 + 6, 3);
        cairo_line_to(cr, w / 2 + 10, 20);
        cairo_line_to(cr, w / 2 - 10, 20);
        cairo_close_path(cr);
        fillGradientOutline(cr, 3, 20, palette::honey.shade(0.55), palette::honey);
    }
}

}

// Built on the first call and kept until the program ends, so the reference stays valid. There are
// 102 entries: 9 lasting pieces at 3 levels, 2 that wear out at 3 levels with 11 states each, and
// 9 places.
std::vector<FurniturePicture> const& furniturePictures() {
    static std::vector<FurniturePicture> const all = [] {
        std::vector<FurniturePicture> list;
        struct Kind {
            char const* name;
            int type;
            double w, h;
            // 0 marks a piece that does not wear out. In the list this becomes a durability of -1,
            // because there 0 means used up.
            int maxDurability;
        };
        Kind const kinds[] = {
            {"sofa", 0, 40, 38, 0},
            {"counter", 1, 100, 60, 0},
            {"bath", 2, 60, 50, 0},
            {"drying", 3, 50, 56, 0},
            {"hair", 4, 54, 52, 0},
            {"facial", 5, 60, 46, 0},
            {"massage", 6, 60, 42, 0},
            {"musicplayer", 7, 36, 56, furnitureMaxDurability},
            {"flea", 8, 52, 48, 0},
            {"sofa2", 9, 40, 32, 0},
            {"doorblock", 10, 46, 40, furnitureMaxDurability},
        };
        for (Kind const& k : kinds)
            for (int level = 1; level <= furnitureLevels; ++level) {
                char base[48];
                // The longest result, furn_musicplayer_3, has 18 characters. A name too long for
                // the buffer would be cut at the end, where the level stands, and levels could
                // then share a file name.
                std::snprintf(base, sizeof base, "furn_%s_%d", k.name, level);
                if (k.maxDurability == 0) {
                    list.push_back({k.name, k.type, level, -1, std::string(base) + ".png",
                        std::string(base) + ".png", k.w, k.h});
                    continue;
                }
                // Counts up to and including the maximum, which gives 11 pictures per level. file
                // has the number filled in and pic keeps the placeholder, as in
                // furn_doorblock_2_7.png and furn_doorblock_2_%d.png.
                for (int d = 0; d <= k.maxDurability; ++d)
                    list.push_back({k.name, k.type, level, d,
                        std::string(base) + "_" + std::to_string(d) + ".png",
                        std::string(base) + "_%d.png", k.w, k.h});
            }
        struct Place {
            char const* name;
            double w, h;
        };
        // Each element names its type because the loop cannot deduce one from bare inner braces.
        for (Place p :
            {Place {"magazine01", 36, 28}, Place {"magazine02", 30, 36}, Place {"mini", 26, 38},
                Place {"closet", 38, 44}, Place {"restbed", 42, 26}, Place {"hifi", 32, 42},
                Place {"cd", 28, 44}, Place {"empty", 40, 24}, Place {"lamp", 22, 60}}) {
            std::string file = std::string("furn_") + p.name + ".png";
            list.push_back({p.name, -1, 1, -1, file, file, p.w, p.h});
        }
        return list;
    }();
    return all;
}

void addFurnitureArt(Catalog& catalog) {
    for (FurniturePicture const& f : furniturePictures()) {
        // The durability test includes 0, since a used-up piece still belongs with those that wear
        // out.
        std::string group = f.type < 0 ? "Furniture: empty places and decoration"
            : f.durability >= 0        ? "Furniture: pieces that wear out, one per use left"
                                       : "Furniture";
        // The lambda holds its own copy of f, so it can run after the loop has ended.
        catalog.image(
            group, f.file, f.width, f.height,
            [f](cairo_t* cr, double w, double h) {
                // The labels are the type numbers of the kinds table. A type without a case ends
                // up in decoration(), which knows none of the piece names and would draw just a
                // shadow, so a new row there needs a case here.
                switch (f.type) {
                case 0:
                    sofa(cr, w, h, f.level, false);
                    break;
                case 9:
                    sofa(cr, w, h, f.level, true);
                    break;
                case 1:
                    counter(cr, w, h, f.level);
                    break;
                case 2:
                    bath(cr, w, h, f.level);
                    break;
                case 3:
                    drying(cr, w, h, f.level);
                    break;
                case 4:
                    hairStation(cr, w, h, f.level);
                    break;
                case 5:
                    facial(cr, w, h, f.level);
                    break;
                case 6:
                    massage(cr, w, h, f.level);
                    break;
                case 7:
                    musicPlayer(cr, w, h, f.level, f.durability);
                    break;
                case 8:
                    flea(cr, w, h, f.level);
                    break;
                case 10:
                    doorBlock(cr, w, h, f.level, f.durability);
                    break;
                default:
                    decoration(cr, w, h, f.name);
                    break;
                }
            },
            TabletRule::room(0, 0));
    }
}

}
