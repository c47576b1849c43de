/*
 * Draws the power-up, prize wheel, daily challenge and achievement pictures with cairo and
 * registers them in the catalogue. addProgressionArt pairs each file name and size with a lambda,
 * which gets the context and mostly passes the work to the helpers above it. The power-up helpers
 * share one kind number, the wheel parts share wheelRadius and degreeUnit so that they fit
 * together, and the medals come from the table in achievements. Shapes are painted back to front,
 * so the order of calls decides what covers what. Changes to clip, operator and fill rule are
 * undone after use, because later drawing on the same context would inherit them.
 */
#include <bundlegen/Catalog.hpp>
#include <bundlegen/Paint.hpp>

#include <cmath>
#include <cstdio>
#include <functional>

namespace bundlegen {

using namespace paint;

namespace {

// The band under an achievement row's title (the top 28 points of 72).
void titleBand(cairo_t* cr, double w, double h, Color fill) {
    // Scales the band with the row's height; at the usual 72 points k is 1 and the band ends at
    // 29.
    double k = h / 72;
    cairo_save(cr);
    // The same inset and corner radius as the row bodies drawn in addProgressionArt. Change them
    // together, or the band will spill past the rounded corners. The save and restore around it
    // matter because a clip can only be narrowed, not widened again.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 14);
    cairo_clip(cr);
    // The band runs the whole width: the achievement banner shows the picture's top rows
    // behind its white text, which spans most of the banner.
    cairo_rectangle(cr, 0, 0, w, 29 * k);
    fillGradient(cr, 0, 29 * k, fill.shade(0.1), fill);
    cairo_restore(cr);
}

using IconFn = std::function<void(cairo_t*, double cx, double cy, double size)>;

// The three power-ups: tips (a coin magnet), wildcard (a star) and speed (lightning).
void magnet(cairo_t* cr, double cx, double cy, double s) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The horseshoe is laid out in a box of 100 units around the origin and scaled to s. Line
    // widths shrink with it, so those that should stay fixed on the page are divided by k.
    double k = s / 100;
    cairo_scale(cr, k, k);
    cairo_arc(cr, 0, -6, 30, M_PI, 2 * M_PI);
    cairo_line_to(cr, 30, 30);
    // The left leg is a subpath of its own. It ends at (-30, -6), where the arc began, and runs on
    // in the same direction, so the stroke looks unbroken.
    cairo_move_to(cr, -30, 30);
    cairo_line_to(cr, -30, -6);
    setColor(cr, palette::outline);
    // The outline is a wider stroke under the red one. At s 50, k is 0.5 and the widths come to 16
    // and 13 points, which leaves 1.5 points showing on each side at any size. The path is
    // preserved so that both strokes follow the same line.
    cairo_set_line_width(cr, 26 + 3 / k);
    cairo_stroke_preserve(cr);
    setColor(cr, palette::red);
    cairo_set_line_width(cr, 26);
    cairo_stroke(cr);
    for (int side : {-1, 1}) {
        cairo_rectangle(cr, side * 30 - 13, 22, 26, 18);
        fillOutline(cr, palette::grey.shade(0.4), palette::outline, 1.5 / k);
    }
    cairo_restore(cr);
    // Drawn after the restore, so the coin is placed in the caller's coordinates and not in the
    // 100-unit box.
    coin(cr, cx + s * 0.28, cy - s * 0.3, s * 0.36);
}

// Kind 0 is tips, 1 is wildcard, and everything else falls to speed. powerColor and the name
// arrays in addProgressionArt depend on the same numbering, so a new kind needs an entry in each
// of them.
void powerIcon(cairo_t* cr, int kind, double cx, double cy, double s) {
    switch (kind) {
    case 0:
        magnet(cr, cx, cy, s);
        break;
    case 1:
        star(cr, cx, cy, s, palette::honey);
        sparkle(cr, cx + s * 0.36, cy - s * 0.36, s * 0.3, palette::white);
        break;
    default:
        lightning(cr, cx, cy, s, palette::honey);
        break;
    }
}

Color powerColor(int kind) {
    return kind == 0 ? palette::green : (kind == 1 ? palette::purple : palette::blue);
}

// Everything follows from w and h, so the same drawing serves the 44-point buttons and the
// 120-point announcement pictures.
void powerButton(cairo_t* cr, double w, double h, int kind) {
    badge(cr, w / 2, h / 2, w / 2 - 1, powerColor(kind));
    powerIcon(cr, kind, w / 2, h / 2, w * 0.6);
}

void thumbnail(cairo_t* cr, double w, double h, int kind) {
    roundedRect(cr, 2, 2, w - 4, h - 4, 16);
    fillGradientOutline(cr, 0, h, powerColor(kind).shade(0.55), powerColor(kind).shade(0.15),
        palette::outline, 1.6);
    // The icon sits above the middle, at 0.44 of the height, to leave room for the count badge in
    // the lower right corner.
    powerIcon(cr, kind, w / 2, h * 0.44, w * 0.56);
    roundedRect(cr, w * 0.52, h * 0.66, w * 0.42, h * 0.26, 9);
    fillOutline(cr, palette::coral, palette::outline, 1.4);
    // The text is centred on the badge: 0.52 plus half of 0.42 is 0.73 across, and 0.66 plus half
    // of 0.26 is 0.79 down. Move the badge and these must move too.
    textCentered(cr, "x5", w * 0.73, h * 0.79, h * 0.2, palette::white, palette::outline, 1.2);
}

// Gathers the rays into one path and fills them once. Each ray takes half of its step: with 16
// rays a step is 22.5 degrees, split into 11.25 of ray and 11.25 of gap. The gradient fades to
// nothing at the edge, so the rays have no hard ends.
void burst(cairo_t* cr, double w, double h, Color color, int rays) {
    for (int i = 0; i < rays; ++i) {
        cairo_move_to(cr, w / 2, h / 2);
        cairo_arc(cr, w / 2, h / 2, w / 2 - 1, i * 2 * M_PI / rays, (i + 0.5) * 2 * M_PI / rays);
        cairo_close_path(cr);
    }
    cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 4, w / 2, h / 2, w / 2);
    cairo_pattern_add_color_stop_rgba(p, 0, color.r, color.g, color.b, 0.95);
    cairo_pattern_add_color_stop_rgba(p, 1, color.r, color.g, color.b, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context holds its own reference to the pattern as its source, so this gives up only the
    // one made here.
    cairo_pattern_destroy(p);
}

// Wheel geometry: sectors of 15 degrees (24 units in a turn) on a wheel of radius 125.
constexpr double wheelRadius = 125;
constexpr double degreeUnit = 15;

// Indexed by prize - 1, since prizes count from 1: prize 1 takes coral and prize 8 orange. The
// modulo wraps numbers above 8, but a prize of 0 would give index -1.
Color const prizeColors[] = {palette::coral, palette::honey, palette::teal, palette::lilac,
    palette::rose, palette::green, palette::sky, palette::orange};

void wedge(cairo_t* cr, double w, double h, int prize) {
    // Apex at the bottom-right corner (the wheel centre), right edge up the vertical radius.
    Color c = prizeColors[(prize - 1) % 8];
    double a = degreeUnit * M_PI / 180;
    cairo_move_to(cr, w, h);
    cairo_line_to(cr, w, h - wheelRadius);
    // Angles grow clockwise because y runs down, so straight up is -90 degrees and the negative
    // arc sweeps left to -105. In a picture 33 wide the far corner lands at about x 0.65, just
    // inside the left edge.
    cairo_arc_negative(cr, w, h, wheelRadius, -M_PI / 2, -M_PI / 2 - a);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(w, h, 10, w, h, wheelRadius);
    cairo_pattern_add_color_stop_rgb(p, 0, c.shade(-0.15).r, c.shade(-0.15).g, c.shade(-0.15).b);
    cairo_pattern_add_color_stop_rgb(p, 1, c.shade(0.3).r, c.shade(0.3).g, c.shade(0.3).b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A peg near the rim. At 12 left and 102.5 up from the centre it lies about 6.7 degrees off
    // the vertical edge, close to the middle of the 15-degree wedge.
    circle(cr, w - 12, h - wheelRadius * 0.82, 3);
    setColor(cr, palette::white.withAlpha(0.75));
    cairo_fill(cr);
}

// Picks the icon for a prize number from 1 to 8, the same number that wedge uses for its colour;
// the crown stands for 8 and for any number not listed. Groups are drawn from lower left to upper
// right, so the last one lies on top.
void prizeIcon(cairo_t* cr, double w, double h, int prize) {
    double s = h - 2;
    switch (prize) {
    case 1:
        coin(cr, w / 2, h / 2, s * 0.8);
        break;
    case 2:
        coin(cr, w / 2 - 4, h / 2 + 2, s * 0.7);
        coin(cr, w / 2 + 4, h / 2 - 2, s * 0.7);
        break;
    case 3:
        moneyBag(cr, w / 2, h / 2, s);
        break;
    case 4:
        petPoint(cr, w / 2, h / 2, s * 0.8);
        break;
    case 5:
        petPoint(cr, w / 2 - 4, h / 2 + 2, s * 0.7);
        petPoint(cr, w / 2 + 4, h / 2 - 2, s * 0.7);
        break;
    case 6:
        // A pile of Pet Points: the wheel's sixth prize pays five.
        for (int i = 0; i < 3; ++i)
            petPoint(cr, w / 2 - 6 + i * 6, h / 2 + 3 - i * 3, s * 0.6);
        break;
    case 7:
        for (int i = 0; i < 3; ++i)
            coin(cr, w / 2 - 6 + i * 6, h / 2 + 3 - i * 3, s * 0.6);
        break;
    default:
        crown(cr, w / 2, h / 2, s);
        break;
    }
}

void wheelLights(cairo_t* cr, double w, double h, int phase) {
    // One bulb for every 15 degrees. The count has to stay even, or the alternation would put two
    // bulbs of the same state side by side where the circle closes.
    int bulbs = 24;
    for (int i = 0; i < bulbs; ++i) {
        double a = i * 2 * M_PI / bulbs;
        // In the 274-point pictures this gives a circle of radius 129, outside the wheel's 125.
        // The 7-point halo then reaches 136, still inside the half width of 137.
        double x = w / 2 + std::cos(a) * (w / 2 - 8);
        double y = h / 2 + std::sin(a) * (h / 2 - 8);
        // Phase 0 lights the even bulbs and phase 1 the odd ones, so switching between the two
        // pictures makes the lights blink in turn.
        bool lit = (i + phase) % 2 == 0;
        if (lit) {
            circle(cr, x, y, 7);
            setColor(cr, palette::honey.withAlpha(0.35));
            cairo_fill(cr);
        }
        circle(cr, x, y, 4);
        fillOutline(cr, lit ? palette::honey.shade(0.5) : palette::woodLight.shade(-0.2),
            palette::outline, 0.9);
    }
}

// Achievement badge: a round medal with an icon and, for counted goals, a number.
struct Achievement {
    // File name without its extension; addProgressionArt appends ".png".
    char const* id;
    Color color;
    // Called with the context, the centre x and y, and the size.
    std::function<void(cairo_t*, double, double, double)> icon;
    // Null when the medal shows no number; medal then draws the icon larger and centred on the
    // disc.
    char const* number;
};

void medal(cairo_t* cr, double w, double h, Achievement const& a) {
    // Ribbon tails.
    for (int side : {-1, 1}) {
        cairo_move_to(cr, w / 2 + side * 6, h * 0.6);
        cairo_line_to(cr, w / 2 + side * 18, h - 2);
        cairo_line_to(cr, w / 2 + side * 10, h - 7);
        cairo_line_to(cr, w / 2 + side * 4, h - 1);
        cairo_close_path(cr);
        fillOutline(cr, side < 0 ? palette::coral : palette::teal, palette::outline, 1);
    }
    // Painted after the ribbon, so it hides the tails' upper ends. At 60 points the disc reaches
    // down to about 51.6 and the tails to 58 or 59.
    badge(cr, w / 2, h * 0.44, w * 0.42, a.color);
    circle(cr, w / 2, h * 0.44, w * 0.32);
    setColor(cr, palette::white.withAlpha(0.25));
    cairo_fill(cr);
    // A number pushes the icon up and makes it smaller. At 60 points the icon moves from 26.4 to
    // 22.8 and shrinks from 27.6 to 21.6, which frees the space around 37.2 for the number.
    double iconY = a.number ? h * 0.38 : h * 0.44;
    a.icon(cr, w / 2, iconY, w * (a.number ? 0.36 : 0.46));
    if (a.number)
        textCentered(cr, a.number, w / 2, h * 0.62, w * 0.2, palette::white, palette::outline, 1.2,
            Font::Rounded);
}

std::vector<Achievement> achievements() {
    using namespace palette;
    auto cal = [](cairo_t* c, double x, double y, double s) { calendar(c, x, y, s); };
    auto hrt = [](cairo_t* c, double x, double y, double s) { heart(c, x, y, s, rose); };
    // The second figure is set a little lower and painted last, so it stands in front of the
    // first.
    auto ppl = [](cairo_t* c, double x, double y, double s) {
        person(c, x - s * 0.2, y, s * 0.8, teal);
        person(c, x + s * 0.2, y + s * 0.05, s * 0.8, coral);
    };
    auto money = [](cairo_t* c, double x, double y, double s) { coin(c, x, y, s); };
    auto st = [](cairo_t* c, double x, double y, double s) { star(c, x, y, s, honey); };
    // In this function cr is the crown drawer and not a cairo context, which the lambdas take as
    // c.
    auto cr = [](cairo_t* c, double x, double y, double s) { crown(c, x, y, s); };
    auto chair = [](cairo_t* c, double x, double y, double s) { armchair(c, x, y, s, coral); };
    auto upA
        = [](cairo_t* c, double x, double y, double s) { arrow(c, x, y, s, -M_PI / 2, honey); };
    // With y running down the page, a quarter turn of M_PI / 2 points down; upA above uses the
    // negative turn to point up.
    auto dnA = [](cairo_t* c, double x, double y, double s) { arrow(c, x, y, s, M_PI / 2, grey); };
    auto happy = [](cairo_t* c, double x, double y, double s) { smiley(c, x, y, s, honey, 1); };
    auto angry = [](cairo_t* c, double x, double y, double s) { smiley(c, x, y, s, coral, -1); };
    auto flag = [](cairo_t* c, double x, double y, double s) { trophy(c, x, y, s, honey); };
    auto pp = [](cairo_t* c, double x, double y, double s) { petPoint(c, x, y, s); };
    auto quiet = [](cairo_t* c, double x, double y, double s) { speaker(c, x, y, s, false); };
    auto suit = [](cairo_t* c, double x, double y, double s) { person(c, x, y, s, navy); };
    auto lady = [](cairo_t* c, double x, double y, double s) { person(c, x, y, s, rose); };
    auto brush = [](cairo_t* c, double x, double y, double s) { sparkle(c, x, y, s, white); };
    // Rows hold id, disc colour, icon and number. Goals of 10000 and more are shortened, as in
    // "10k", because medal sets the number at a fixed size and doesn't shrink it to fit. Four
    // characters is the longest used.
    return {
        {"ach_firstpp", purple, pp, nullptr},
        {"ach_50days", teal, cal, "50"},
        {"ach_100days", teal, cal, "100"},
        {"ach_200days", teal, cal, "200"},
        {"ach_happiness100", rose, hrt, "100"},
        {"ach_happiness500", rose, hrt, "500"},
        {"ach_happiness999", rose, hrt, "999"},
        {"ach_customers2500", blue, ppl, "2500"},
        {"ach_customers5000", blue, ppl, "5000"},
        {"ach_customers10000", blue, ppl, "10k"},
        {"ach_shoplv5", orange, st, "Lv5"},
        {"ach_shopmaxlv", gold, cr, nullptr},
        {"ach_allequipment", coral, chair, nullptr},
        {"ach_maxupgrade", orange, upA, nullptr},
        {"ach_allstaff", teal, ppl, nullptr},
        {"ach_spvisit", purple, st, nullptr},
        {"ach_dayearn5000", gold, money, "5000"},
        {"ach_dayearn10000", gold, money, "10k"},
        {"ach_dayearn15000", gold, money, "15k"},
        {"ach_dayearn0", grey, money, "0"},
        {"ach_dayhappiness10", rose, upA, "+10"},
        {"ach_dayhappiness15", rose, upA, "+15"},
        {"ach_daysad10", greyDark, dnA, "-10"},
        {"ach_daysad15", greyDark, dnA, "-15"},
        {"ach_daycustomers40", blue, ppl, "40"},
        {"ach_daycustomers60", blue, ppl, "60"},
        {"ach_daycustomers80", blue, ppl, "80"},
        {"ach_perfectday", green, happy, nullptr},
        {"ach_silence", lilac, quiet, nullptr},
        {"ach_prez", navy, suit, nullptr},
        {"ach_perfectday6", green, happy, "Lv6"},
        {"ach_angrylady", rose, lady, nullptr},
        {"ach_10angry", red, angry, "10"},
        {"ach_perfectday7", green, happy, "Lv7"},
        {"ach_angryprez", red, suit, nullptr},
        {"ach_perfectday8", green, happy, "Lv8"},
        {"ach_mvp", gold, flag, nullptr},
        {"ach_theme", purple, brush, nullptr},
        {"ach_challenge5", orange, flag, "5"},
        {"ach_challenge15", orange, flag, "15"},
        {"ach_challenge30", orange, flag, "30"},
        {"ach_challenge100", orange, flag, "100"},
    };
}

// Only the offsets depend on the frame; the glow itself stays the same. The glow is strongest at
// half height and is cut at a tenth of the height from top and bottom.
void band(cairo_t* cr, double w, double h, Color color, int frame) {
    // A glowing band behind a power-up announcement; frames shimmer.
    cairo_rectangle(cr, 0, h * 0.1, w, h * 0.8);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(p, 0, color.r, color.g, color.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, color.r, color.g, color.b, 0.85);
    cairo_pattern_add_color_stop_rgba(p, 1, color.r, color.g, color.b, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    for (int i = 0; i < 14; ++i) {
        // Sparkles start 37 points apart, move 12 points right with each frame and wrap round at
        // the right edge.
        double x = std::fmod(i * 37.0 + frame * 12, w);
        double y = h * (0.3 + 0.4 * std::fmod(i * 0.37, 1.0));
        // Sizes run through 8, 12 and 16. Adding the frame moves each sparkle on to the next size,
        // so over three frames it takes all of them.
        sparkle(cr, x, y, 8 + (i + frame) % 3 * 4, palette::white.withAlpha(0.8));
    }
    for (int i = 0; i < 5; ++i) {
        // Slanted streaks move 30 points per frame. Wrapping at w + 60 and then subtracting 30
        // lets them start and leave beyond the edges: streak 4 in frame 2 is at 440 + 60 - 30 =
        // 470.
        double x = std::fmod(i * 110.0 + frame * 30, w + 60) - 30;
        cairo_move_to(cr, x, h * 0.2);
        cairo_line_to(cr, x + 40, h * 0.2);
        cairo_line_to(cr, x + 10, h * 0.8);
        cairo_line_to(cr, x - 30, h * 0.8);
        cairo_close_path(cr);
    }
    setColor(cr, palette::white.withAlpha(0.14));
    cairo_fill(cr);
}

}

void addProgressionArt(Catalog& catalog) {
    std::string const power = "Power-ups";
    // The order follows the kind numbers of powerIcon and powerColor, and thumbs must keep the
    // same order, or a name would get another power-up's picture.
    char const* const buttons[] = {"sp_instant2.png", "sp_wildcard.png", "sp_power_up.png"};
    char const* const thumbs[]
        = {"icon_tips_x_5.png", "icon_wildcard_x_5.png", "icon_power_x_5.png"};
    for (int kind = 0; kind < 3; ++kind) {
        // The tablet's bar starts 274 points from the right edge and sets its buttons their
        // width and 5 points apart: 80 points wide, the third ends inside the screen.
        catalog.image(
            power, buttons[kind], 44, 44,
            [kind](cairo_t* cr, double w, double h) { powerButton(cr, w, h, kind); },
            TabletRule::size(80, 80));
        // On the tablet the purchase dialog sets the item's name (24 points) in a box whose
        // top lies 60 points below the picture's centre: a tile of 112 points ends above it,
        // so the name reads on the dialog's face, clear of the tile and its "x5" badge.
        catalog.image(
            power, thumbs[kind], 90, 90,
            [kind](cairo_t* cr, double w, double h) { thumbnail(cr, w, h, kind); },
            TabletRule::size(112, 112));
    }
    catalog.image(power, "sp_bar.png", 48, 64, [](cairo_t* cr, double w, double h) {
        // A tag hanging from the top of the screen; the count sits on it.
        cairo_move_to(cr, 2, 0);
        cairo_line_to(cr, w - 2, 0);
        cairo_line_to(cr, w - 2, h - 12);
        // cairo_arc joins its start to the current point with a straight line, so the arcs form
        // the rounded bottom corners and also supply the sides. The top stays square, flush with
        // the screen's edge.
        cairo_arc(cr, w - 12, h - 12, 10, 0, M_PI / 2);
        cairo_line_to(cr, 12, h - 2);
        cairo_arc(cr, 12, h - 12, 10, M_PI / 2, M_PI);
        cairo_close_path(cr);
        fillGradientOutline(
            cr, 0, h, palette::cocoa.shade(0.1), palette::cocoa, palette::outline, 1.3);
        // The button hangs 15 points below the tag's centre, under the tag: a window
        // lets it show through.
        circle(cr, w / 2, h / 2 + 15, 21);
        setColor(cr, palette::outline);
        cairo_set_line_width(cr, 1.6);
        // The ring is stroked before the hole is cut. Clearing the circle then removes the inner
        // half of the stroke and leaves a rim of 0.8 points outside it.
        cairo_stroke_preserve(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        // Has to come before the count badge, which would otherwise erase instead of paint. The
        // badge also overlaps the top of the window, so it must be drawn after the hole is cut.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The count is drawn 5 points below the tag's centre, over the top of the button: a
        // dark badge there carries it.
        roundedRect(cr, w / 2 - 17, h / 2 - 16, 34, 24, 9);
        fillGradientOutline(cr, h / 2 - 16, h / 2 + 8, palette::cocoa.shade(0.1), palette::cocoa,
            palette::outline, 1.3);
    });
    catalog.image(power, "sp_buy.png", 40, 24, [](cairo_t* cr, double w, double h) {
        // The small tip goes first; the pill starts at y 4 and covers the tip's base at y 5, so
        // the two read as one shape.
        cairo_move_to(cr, w / 2 - 5, 5);
        cairo_line_to(cr, w / 2, 0.5);
        cairo_line_to(cr, w / 2 + 5, 5);
        cairo_close_path(cr);
        fillOutline(cr, palette::coral, palette::outline, 1.1);
        roundedRect(cr, 1, 4, w - 2, h - 5, (h - 5) / 2);
        fillGradientOutline(
            cr, 4, h, palette::coral.shade(0.3), palette::coral, palette::outline, 1.2);
        textCentered(cr, "BUY", w / 2, h / 2 + 2, 11, palette::white, palette::outline, 1);
    });
    // As large as the power-up buttons it darkens.
    catalog.image(
        power, "sp_effect.png", 44, 44,
        [](cairo_t* cr, double w, double h) {
            // The same circle as the disc in powerButton, so the shade covers the button right to
            // its edge. The two radii and the two tablet sizes need to stay equal.
            circle(cr, w / 2, h / 2, w / 2 - 1);
            setColor(cr, palette::black.withAlpha(0.55));
            cairo_fill(cr);
        },
        TabletRule::size(80, 80));
    catalog.image(power, "btn_instant_ani4.png", 120, 120,
        [](cairo_t* cr, double w, double h) { powerButton(cr, w, h, 0); });
    catalog.image(power, "btn_wildcard_ani4.png", 120, 120,
        [](cairo_t* cr, double w, double h) { powerButton(cr, w, h, 1); });
    catalog.image(power, "btn_wildcard_ani5.png", 170, 170,
        [](cairo_t* cr, double w, double h) { burst(cr, w, h, palette::honey, 16); });
    struct Band {
        char const* name;
        Color color;
    };
    for (Band b : {Band {"btn_power_bg", palette::blue}, Band {"btn_instant_bg", palette::green},
             Band {"btn_wildcard_bg", palette::purple}}) {
        Color color = b.color;
        std::string name = b.name;
        // The callback keeps its own copies of the name and colour, so it doesn't depend on the
        // loop variable. It ignores its bool and builds the same three frames either way, numbered
        // from 01.
        catalog.sheet("Power-up sheets", name, [name, color](bool) {
            std::vector<FrameSpec> frames;
            for (int f = 0; f < 3; ++f) {
                char frame[48];
                std::snprintf(frame, sizeof frame, "%s_%02d.png", name.c_str(), f + 1);
                frames.push_back({frame, 480, 120,
                    [color, f](cairo_t* cr) { band(cr, 480, 120, color, f); }, 0, 60});
            }
            return frames;
        });
    }
    catalog.sheet("Power-up sheets", "btn_power_anim", [](bool) {
        std::vector<FrameSpec> frames;
        for (int f = 0; f < 4; ++f) {
            char frame[48];
            std::snprintf(frame, sizeof frame, "btn_power_anim_%02d.png", f + 1);
            frames.push_back({frame, 120, 120,
                [f](cairo_t* cr) {
                    // The rays switch between 12 and 14 from frame to frame, which makes the burst
                    // flicker.
                    burst(cr, 120, 120, palette::sky, 12 + f % 2 * 2);
                    // A pulse over four frames: s is 1, 1.06, 1 and 0.94, so the last frame leads
                    // back into the first without a jump.
                    double s = 1 + 0.06 * std::sin(f * M_PI / 2);
                    badge(cr, 60, 60, 42 * s, palette::blue);
                    lightning(cr, 60, 60, 58 * s, palette::honey);
                },
                0, 60});
        }
        return frames;
    });

    std::string const wheel = "Prize wheel";
    // The picture is just wide enough for one wedge: 125 times the sine of 15 degrees is about
    // 32.35, rounded up to 33. A larger degreeUnit widens it as well.
    double wedgeWidth = std::ceil(wheelRadius * std::sin(degreeUnit * M_PI / 180));
    for (int prize = 1; prize <= 8; ++prize) {
        char name[32];
        std::snprintf(name, sizeof name, "Wheel_11C_%d.png", prize);
        catalog.image(wheel, name, wedgeWidth, wheelRadius,
            [prize](cairo_t* cr, double w, double h) { wedge(cr, w, h, prize); });
        std::snprintf(name, sizeof name, "prize_%d.png", prize);
        catalog.image(wheel, name, 34, 34,
            [prize](cairo_t* cr, double w, double h) { prizeIcon(cr, w, h, prize); });
    }
    catalog.image(wheel, "Wheel_Line.png", 4, wheelRadius, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0, w - 1, h, 1.5);
        fillGradient(cr, 0, h, palette::honey.shade(0.5), palette::gold);
        // Drops any path that is still current. Cairo's save and restore don't cover the path, so
        // a leftover one would join the next shape drawn on this context.
        cairo_new_path(cr);
    });
    catalog.image(wheel, "prize_List.png", 252, 37, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 12);
        fillGradientOutline(cr, 0, h, palette::cocoa.shade(0.08), palette::cocoa,
            palette::woodLight.shade(-0.3), 1.2);
    });
    // Has the size and corners of prize_List.png, so it can lie exactly over a row; the colours
    // and the star set it apart.
    catalog.image(wheel, "prize_Bingo.png", 252, 37, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 12);
        fillGradientOutline(cr, 0, h, palette::orange.underWhiteText().shade(0.1),
            palette::orange.underWhiteText(), palette::honey, 1.6);
        star(cr, w - 18, h / 2, 20, palette::white);
    });
    catalog.image(wheel, "Credits_Icon.png", 38, 38,
        [](cairo_t* cr, double w, double h) { token(cr, w / 2, h / 2, w - 2); });
    for (int phase = 0; phase < 2; ++phase) {
        char name[32];
        std::snprintf(name, sizeof name, "Wheel_Light%02d.png", phase + 1);
        // The wheel's diameter plus 12 points on each side, 274 in all. Wheel_Rim.png has the same
        // size, so the two line up when centred on one point.
        catalog.image(wheel, name, 2 * wheelRadius + 24, 2 * wheelRadius + 24,
            [phase](cairo_t* cr, double w, double h) { wheelLights(cr, w, h, phase); });
    }
    // The rest of the wheel screen, for its interface file.
    catalog.image(
        wheel, "Wheel_Bg.png", 480, 320,
        [](cairo_t* cr, double w, double h) {
            cairo_rectangle(cr, 0, 0, w, h);
            fillGradient(cr, 0, h, Color::hex(0x8e6cc9), Color::hex(0x5a3f91));
            // A rectangle left in the path here would be filled white together with the rays.
            cairo_new_path(cr);
            for (int i = 0; i < 24; ++i) {
                cairo_move_to(cr, 140, 170);
                // Rays of 7.5 degrees with equal gaps. At 480 x 320 the farthest corner is about
                // 380 points from (140, 170), so a radius of 600 carries them past the edges.
                cairo_arc(cr, 140, 170, 600, i * M_PI / 12, (i + 0.5) * M_PI / 12);
                cairo_close_path(cr);
            }
            setColor(cr, palette::white.withAlpha(0.07));
            cairo_fill(cr);
            // Scatters the sparkles by fixed steps instead of random numbers, so each run gives
            // the same picture. Sparkle 5, for example, wraps from 485 to x 5 and sits at y 265.
            for (int i = 0; i < 30; ++i)
                sparkle(cr, std::fmod(i * 97.0, w), std::fmod(i * 53.0, h), 6 + i % 3 * 3,
                    palette::white.withAlpha(0.35));
        },
        TabletRule::size(1024, 768));
    catalog.image(wheel, "Wheel_Rim.png", 2 * wheelRadius + 24, 2 * wheelRadius + 24,
        [](cairo_t* cr, double w, double h) {
            circle(cr, w / 2, h / 2, w / 2 - 2);
            circle(cr, w / 2, h / 2, wheelRadius - 1);
            // With the even-odd rule the inner circle becomes a hole, leaving a ring from radius
            // 124 to 135. It overlaps the wheel's edge by one point, and the bulbs at radius 129
            // sit near its middle.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            fillGradientOutline(
                cr, 0, h, palette::honey.shade(0.4), palette::goldDark, palette::outline, 1.6);
            // Back to cairo's default rule, since later shapes with overlapping parts would
            // otherwise get holes.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        });
    catalog.image(wheel, "Wheel_Hub.png", 50, 50, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::gold);
        paw(cr, w / 2, h / 2, w * 0.5, palette::white);
    });
    catalog.image(wheel, "Wheel_Pointer.png", 40, 50, [](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, 3, 6);
        cairo_curve_to(cr, 3, -2, w - 3, -2, w - 3, 6);
        // The tip is at the bottom centre, so the pointer points down.
        cairo_line_to(cr, w / 2, h - 2);
        cairo_close_path(cr);
        fillGradientOutline(cr, 0, h, palette::red.shade(0.3), palette::red, palette::outline, 1.6);
        circle(cr, w / 2, 10, 5);
        fillOutline(cr, palette::white, palette::outline, 1);
    });
    catalog.image(wheel, "Wheel_SpinButton.png", 120, 52,
        [](cairo_t* cr, double w, double h) { button(cr, 1, 1, w - 2, h - 2, palette::green); });
    catalog.image(wheel, "Wheel_BuyPanel.png", 220, 200, [](cairo_t* cr, double w, double h) {
        panel(cr, 2, 2, w - 5, h - 5, 16, palette::berry, palette::lilac);
    });
    catalog.image(wheel, "Wheel_Package.png", 180, 40,
        [](cairo_t* cr, double w, double h) { button(cr, 1, 1, w - 2, h - 2, palette::blue); });

    std::string const quests = "Daily challenges";
    catalog.image(quests, "Challeng_BG.png", 430, 280, [](cairo_t* cr, double w, double h) {
        panel(cr, 2, 2, w - 5, h - 5, 20, palette::berry, palette::lilac);
        // Title band, two clause rows and the reward shelf. The title (26-point bold, centred
        // 23 points below the top edge; "Challenge Complete!" once settled) lies on a band
        // across the top edge, wide and deep enough to hold it.
        roundedRect(cr, w * 0.15, 4, w * 0.7, 38, 14);
        fillGradientOutline(cr, 4, 42, palette::purple.underWhiteText(3.6),
            palette::purple.underWhiteText(4.5), palette::outline, 1.4);
        // Rows are placed by their centres, measured from the bottom edge. At a height of 280
        // these are 60 and 96, so the rows cover 45 to 75 and 81 to 111, clear of the title band
        // that ends at 42.
        for (double y : {h - 220.0, h - 184.0}) {
            roundedRect(cr, 20, y - 15, w - 40, 30, 10);
            fillOutline(cr, palette::purple.underWhiteText(), palette::lilac.shade(-0.2), 1);
        }
        // The reward shelf is light honey: the reward numbers on it are dark navy. It holds
        // the rewards and their covers (73 to 119 points above the bottom edge) and ends
        // above the OK button (centred 37 points above it).
        roundedRect(cr, 20, h - 122, w - 40, 52, 14);
        fillGradientOutline(cr, h - 122, h - 70, palette::honey.shade(0.6),
            palette::honey.shade(0.45), palette::gold, 1.2);
    });
    catalog.image(quests, "MissionIcon.png", 26, 26, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::grey);
        clock(cr, w / 2, h / 2, w * 0.6);
    });
    catalog.image(quests, "MissionComplete.png", 26, 26, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::green);
        check(cr, w / 2, h / 2, w * 0.62, palette::white);
    });
    catalog.image(quests, "MissionFail.png", 26, 26, [](cairo_t* cr, double w, double h) {
        badge(cr, w / 2, h / 2, w / 2 - 1, palette::red);
        cross(cr, w / 2, h / 2, w * 0.6, palette::white);
    });
    catalog.image(quests, "money.png", 34, 34, [](cairo_t* cr, double w, double h) {
        for (int i = 0; i < 3; ++i)
            coin(cr, w / 2 - 5 + i * 5, h / 2 + 4 - i * 4, w * 0.62);
    });
    catalog.image(quests, "ppoint.png", 34, 34, [](cairo_t* cr, double w, double h) {
        petPoint(cr, w / 2 - 3, h / 2 + 3, w * 0.66);
        petPoint(cr, w / 2 + 4, h / 2 - 4, w * 0.66);
    });
    catalog.image(quests, "Reward_Block.png", 160, 40, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 10);
        fillOutline(cr, palette::grey.shade(0.2).withAlpha(0.92), palette::greyDark, 1.2);
        lock(cr, w / 2, h / 2, h * 0.7);
    });
    // Its 46 points match the span from 73 to 119 that covers take up on the reward shelf, and its
    // width of 380 stays inside the shelf's 390.
    catalog.image(quests, "RewardFail.png", 380, 46, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 12);
        // Deep under the light blue "Challenge Failed" line drawn over it.
        fillOutline(cr, palette::red.underWhiteText(6).withAlpha(0.96), palette::red, 1.4);
        cairo_save(cr);
        // The body's shape is traced again as a clip, so the slanted stripes stop at the rounded
        // corners.
        roundedRect(cr, 1, 1, w - 2, h - 2, 12);
        cairo_clip(cr);
        // Each stripe rises from the bottom edge to a point h further right at the top. Starting
        // at -h makes the first one end at the top-left corner, so the left side isn't left bare.
        for (double x = -h; x < w; x += 16) {
            cairo_move_to(cr, x, h);
            cairo_line_to(cr, x + h, 0);
        }
        setColor(cr, palette::red.withAlpha(0.12));
        cairo_set_line_width(cr, 6);
        // One stroke for all the stripes keeps their faint tint even.
        cairo_stroke(cr);
        cairo_restore(cr);
    });

    std::string const ach = "Achievements";
    // The rows' texts are placed in points inside these pictures on both devices (the tablet
    // sets two places side by side in a row): the tablet loads them as they are.
    catalog.image(
        ach, "Achievements_List.png", 380, 72,
        [](cairo_t* cr, double w, double h) {
            roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 14);
            // The white title sits on a berry band at the top, the dark description below it.
            fillGradientOutline(
                cr, 0, h, palette::paper, palette::honey.shade(0.6), palette::gold, 1.6);
            titleBand(cr, w, h, palette::berry);
            star(cr, w - 22, h / 2, 22, palette::honey);
        },
        TabletRule::same());
    // Repeats the shape and title band of Achievements_List.png in greys and leaves out the star,
    // so the same text positions fit both.
    catalog.image(
        ach, "Achievements_Bg_Locked.png", 380, 72,
        [](cairo_t* cr, double w, double h) {
            roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 14);
            fillGradientOutline(
                cr, 0, h, Color::hex(0xeeeae6), Color::hex(0xd8d2cc), palette::greyDark, 1.4);
            titleBand(cr, w, h, palette::greyDark.shade(-0.3));
        },
        TabletRule::same());
    // As large as the medals below, so it can stand in a medal's place.
    catalog.image(
        ach, "Achievements_Locked.png", 60, 60,
        [](cairo_t* cr, double w, double h) {
            badge(cr, w / 2, h / 2, w / 2 - 2, palette::grey);
            lock(cr, w / 2, h / 2, w * 0.5);
        },
        TabletRule::same());
    // The table is a temporary that lives only as long as this loop. Capturing a by value gives
    // each drawing its own Achievement; a reference would be left pointing into the destroyed
    // vector.
    for (Achievement const& a : achievements())
        catalog.image(ach, std::string(a.id) + ".png", 60, 60,
            [a](cairo_t* cr, double w, double h) { medal(cr, w, h, a); });
}

}
