/*
 * Draws paths, gradients, bitmaps and text through cairo onto an ARGB32 surface, in points scaled
 * to pixels. Graphics state lives in two stacks kept in step: cairo's holds the transform, clip
 * and line width, and state_ holds colours, alpha and shadow, which are combined into a cairo
 * source at the time of drawing. writeOpaque puts opaque pixels straight into the surface's memory
 * when they fall on whole pixels, and drawImage goes through cairo when that is refused. makeImage
 * and pixelBytes read the result, and drawn_ is set by the drawing calls and reset by begin.
 */
#include <base/Verify.hpp>
#include <graphics/FontFace.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Image.hpp>
#include <ui/ImageSurface.hpp>
#include <ui/PixelDoubling.hpp>

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// Writes count pixels of B, G, R bytes as cairo's opaque ARGB32 words.
void unpackRow(std::uint8_t const* from, std::uint32_t* to, std::size_t count) {
    // The little-endian branch writes to[count - 1] without a further check, so an empty row has
    // to stop here.
    if (count == 0)
        return;
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes read at each pixel (its three and the next's first), the fourth replaced
        // by the opaque alpha; the last pixel's read alone, as no byte follows it.
        for (std::size_t i = 0; i + 1 < count; ++i, from += 3) {
            // The bytes 30 20 10 (hex) and a following byte nn load as 0xnn102030, and the OR
            // turns that into 0xff102030 whatever nn was.
            std::uint32_t word;
            std::memcpy(&word, from, 4);
            to[i] = word | 0xff000000u;
        }
        to[count - 1]
            = 0xff000000u | std::uint32_t(from[2]) << 16 | std::uint32_t(from[1]) << 8 | from[0];
        return;
    }
    for (std::size_t i = 0; i < count; ++i, from += 3)
        to[i] = 0xff000000u | std::uint32_t(from[2]) << 16 | std::uint32_t(from[1]) << 8 | from[0];
}

// Converts a length in points to a pixel count from 1 to maxPixels, rounding up. The 1e-3 taken
// off absorbs float error: 100.0004 gives 100, not 101, while 100.5 gives 101. The negated test
// also sends NaN to 1, and the upper limit is applied before the cast, as converting a double
// beyond int's range is undefined.
int pixels(float points, float scale) {
    double wanted = std::ceil(double(points) * scale - 1e-3);
    if (!(wanted >= 1))
        return 1;
    return wanted > GraphicsContext::maxPixels ? GraphicsContext::maxPixels : int(wanted);
}

}

// A scale that is zero, negative or NaN becomes 1. Members are initialised in the order the class
// declares them, so scale_ has to be declared before the pixel counts computed from it.
GraphicsContext::GraphicsContext(graphics::Size size, float scale)
    : size_(size)
    , scale_(scale > 0 ? scale : 1)
    , pixelWidth_(pixels(size.width, scale_))
    , pixelHeight_(pixels(size.height, scale_)) {
    pixelWidth_ = std::min(pixelWidth_, maxPixels);
    pixelHeight_ = std::min(pixelHeight_, maxPixels);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    begin();
}

// Makes a fresh cairo context on the existing surface, with one unsaved state at the bottom of
// state_. It overwrites cairo_ without releasing it, so a caller must have destroyed the old
// context first, as clear() does.
void GraphicsContext::begin() {
    cairo_ = cairo_create(surface_);
    // From here on one user unit is one point; callers' transforms are added on top of this scale.
    cairo_scale(cairo_, scale_, scale_);
    cairo_set_line_width(cairo_, 1);
    // Glyphs as the platform's layout measures them: unhinted, at exact positions.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cairo_, options);
    cairo_font_options_destroy(options);
    // restoreGState never pops this last entry, so state_.back() is valid at any time.
    state_.assign(1, State {});
    drawn_ = false;
}

void GraphicsContext::clear() {
    // A new cairo context drops every saved state, clip and path drawRect may have left.
    cairo_destroy(cairo_);
    // Cleared through cairo, which then knows the bitmap is clear and draws onto it exactly
    // as onto a new one (over a clear bitmap it copies rather than blends).
    cairo_t* clearing = cairo_create(surface_);
    cairo_set_operator(clearing, CAIRO_OPERATOR_CLEAR);
    cairo_paint(clearing);
    cairo_destroy(clearing);
    begin();
}

GraphicsContext::~GraphicsContext() {
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
}

// Both stacks are pushed together; restoreGState must pop both as well, or colours and alpha would
// drift apart from the transform and clip they were set with.
void GraphicsContext::saveGState() {
    cairo_save(cairo_);
    state_.push_back(state_.back());
}

void GraphicsContext::restoreGState() {
    // A restore without a matching save is ignored, since cairo would put the whole context into
    // an error state and draw nothing more.
    if (state_.size() <= 1)
        return;
    // The path is not part of the state: carry it across in device space.
    cairo_matrix_t matrix;
    cairo_get_matrix(cairo_, &matrix);
    // cairo hands out path points in user space. Under the identity matrix those are device
    // coordinates, so they can be added back after the restore, again under the identity, without
    // moving when the two transforms differ.
    cairo_identity_matrix(cairo_);
    cairo_path_t* path = cairo_copy_path(cairo_);
    cairo_set_matrix(cairo_, &matrix);
    cairo_restore(cairo_);
    cairo_get_matrix(cairo_, &matrix);
    cairo_identity_matrix(cairo_);
    cairo_new_path(cairo_);
    cairo_append_path(cairo_, path);
    cairo_set_matrix(cairo_, &matrix);
    cairo_path_destroy(path);
    state_.pop_back();
}

// This and the other transform calls act on coordinates before the transforms set earlier: after
// translateCTM(10, 0) and scaleCTM(2, 2) the point (1, 1) lands at (12, 2) points. Path points
// already added keep their place.
void GraphicsContext::translateCTM(float x, float y) {
    cairo_translate(cairo_, x, y);
}

// Neither factor may be zero: cairo refuses a matrix it can't invert and stays in an error state
// until clear() makes a new context.
void GraphicsContext::scaleCTM(float sx, float sy) {
    cairo_scale(cairo_, sx, sy);
}

void GraphicsContext::rotateCTM(float angle) {
    cairo_rotate(cairo_, angle);
}

// The six values go over in order: x' = a*x + c*y + tx and y' = b*x + d*y + ty.
void GraphicsContext::concatCTM(graphics::AffineTransform const& t) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cairo_, &matrix);
}

// Kept in state_ because cairo has a single source for fills and strokes alike; useColor installs
// the right one when it is needed.
void GraphicsContext::setFillColor(Color color) {
    state_.back().fill = color;
}

void GraphicsContext::setStrokeColor(Color color) {
    state_.back().stroke = color;
}

// The width lives in cairo's own state, so cairo_save and cairo_restore look after it. It is
// measured in user space when the path is stroked, so the transform in force then scales it.
void GraphicsContext::setLineWidth(float width) {
    cairo_set_line_width(cairo_, std::max(0.0f, width));
}

// Replaces the previous alpha instead of multiplying into it, and counts for colours set earlier
// too, as useColor combines the two only when drawing.
void GraphicsContext::setAlpha(float alpha) {
    state_.back().alpha = std::clamp(alpha, 0.0f, 1.0f);
}

// Tells whether both corners of the rect fall on pixel boundaries, within a thousandth of a pixel.
// At a scale of 2, x = 10.5 is pixel 21 and passes, while 10.25 is 20.5 and fails. Any rotation or
// shear is refused, quarter turns included.
bool GraphicsContext::coversWholePixels(graphics::Rect rect) const {
    cairo_matrix_t matrix;
    cairo_get_matrix(cairo_, &matrix);
    if (matrix.xy != 0 || matrix.yx != 0)
        return false;
    auto whole = [](double at) { return std::fabs(at - std::round(at)) < 1e-3; };
    for (auto [x, y] :
        {std::pair {rect.minX(), rect.minY()}, std::pair {rect.maxX(), rect.maxY()}}) {
        double deviceX = x;
        double deviceY = y;
        cairo_user_to_device(cairo_, &deviceX, &deviceY);
        if (!whole(deviceX) || !whole(deviceY))
            return false;
    }
    return true;
}

// The unnamed blur radius is ignored, so the shadow is a sharp copy. showGlyphs draws it; fills,
// strokes and bitmaps here have none. The offset is in user space and follows the transform.
void GraphicsContext::setShadow(graphics::Size offset, float, Color color) {
    state_.back().shadowOffset = offset;
    state_.back().shadowColor = color;
}

void GraphicsContext::useColor(Color color) {
    cairo_set_source_rgba(
        cairo_, color.red(), color.green(), color.blue(), color.alpha() * state_.back().alpha);
}

void GraphicsContext::beginPath() {
    cairo_new_path(cairo_);
}

void GraphicsContext::moveToPoint(float x, float y) {
    cairo_move_to(cairo_, x, y);
}

// Without a current point the line has no start, so the point opens a new subpath instead.
void GraphicsContext::addLineToPoint(float x, float y) {
    if (cairo_has_current_point(cairo_))
        cairo_line_to(cairo_, x, y);
    else
        cairo_move_to(cairo_, x, y);
}

// Rounds the corner at (x1, y1) between the line from the current point and the line on to (x2,
// y2). From (0, 0) with corner (10, 0), end (10, 10) and radius 2, the path runs straight to (8,
// 0) and then around the centre (8, 2) to (10, 2). The path ends at that second tangent point, not
// at (x2, y2).
void GraphicsContext::addArcToPoint(float x1, float y1, float x2, float y2, float radius) {
    double x0, y0;
    if (!cairo_has_current_point(cairo_)) {
        cairo_move_to(cairo_, x1, y1);
        return;
    }
    cairo_get_current_point(cairo_, &x0, &y0);
    // Unit vectors from the corner towards both ends.
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // With a side of no length or no radius there is nothing to round, and the divisions below
    // would be by zero, so the path just goes to the corner.
    if (la == 0 || lb == 0 || radius <= 0) {
        cairo_line_to(cairo_, x1, y1);
        return;
    }
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    double cross = ax * by - ay * bx;
    double cosine = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double angle = std::acos(cosine);
    // Parallel sides, whether they go straight on or fold back, have no circle touching both at a
    // finite, definite place.
    if (std::fabs(cross) < 1e-9 || angle < 1e-9) {
        cairo_line_to(cairo_, x1, y1);
        return;
    }
    // Distance from the corner to both tangent points. For a right angle tan(45°) is 1, so it
    // equals the radius; sharper corners push the points farther out, even past the ends of the
    // sides.
    double tangent = radius / std::tan(angle / 2);
    double t1x = x1 + ax * tangent, t1y = y1 + ay * tangent;
    double t2x = x1 + bx * tangent, t2y = y1 + by * tangent;
    // The centre lies along the bisector, radius away from both lines.
    double bisX = ax + bx, bisY = ay + by;
    double bisLength = std::hypot(bisX, bisY);
    double centreDistance = radius / std::sin(angle / 2);
    double cx = x1 + bisX / bisLength * centreDistance, cy = y1 + bisY / bisLength * centreDistance;
    double start = std::atan2(t1y - cy, t1x - cx);
    double end = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cairo_, t1x, t1y);
    // The sign of the cross product tells which way the path turns. In the example above it is -1
    // and the angles rise from -90° to 0°, which cairo_arc follows; the other turn needs falling
    // angles. The wrong call would go the long way round the circle.
    if (cross < 0)
        cairo_arc(cairo_, cx, cy, radius, start, end);
    else
        cairo_arc_negative(cairo_, cx, cy, radius, start, end);
}

void GraphicsContext::addArc(
    float x, float y, float radius, float startAngle, float endAngle, bool clockwise) {
    // cairo's angles grow from the x axis towards the y axis, so with y pointing down its growing
    // angles look clockwise; here the clockwise flag selects falling angles.
    if (clockwise)
        cairo_arc_negative(cairo_, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(cairo_, x, y, radius, startAngle, endAngle);
}

void GraphicsContext::addRect(graphics::Rect rect) {
    cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

// Adds a unit circle stretched to the rect. The guard keeps a zero scale, which cairo would treat
// as an error, out of the matrix.
void GraphicsContext::addEllipseInRect(graphics::Rect rect) {
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_save(cairo_);
    cairo_translate(cairo_, rect.midX(), rect.midY());
    cairo_scale(cairo_, rect.size.width / 2, rect.size.height / 2);
    // Without a new subpath cairo_arc would draw a line from the current point to the start of the
    // ellipse.
    cairo_new_sub_path(cairo_);
    cairo_arc(cairo_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cairo_);
    // The points are already placed, so restoring the matrix leaves the shape alone and a later
    // stroke keeps an even width instead of being stretched with the circle.
    cairo_restore(cairo_);
}

// The radius is cut to half the shorter side so that opposite corners can't overlap: 8 on a 20 by
// 10 rect becomes 5. cairo_arc joins each corner to the one before with a straight line, and
// closing the path adds the last side.
void GraphicsContext::addRoundedRect(graphics::Rect rect, float radius) {
    radius = std::min({radius, std::fabs(rect.size.width) / 2, std::fabs(rect.size.height) / 2});
    if (radius <= 0) {
        addRect(rect);
        return;
    }
    float x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    cairo_new_sub_path(cairo_);
    cairo_arc(cairo_, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cairo_, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cairo_, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cairo_, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo_);
}

void GraphicsContext::closePath() {
    if (cairo_has_current_point(cairo_))
        cairo_close_path(cairo_);
}

bool GraphicsContext::isPathEmpty() const {
    return !cairo_has_current_point(cairo_);
}

// cairo_fill consumes the path, so a path to be both filled and stroked goes through drawPath.
void GraphicsContext::fillPath() {
    useColor(state_.back().fill);
    cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cairo_);
    drawn_ = true;
}

void GraphicsContext::eoFillPath() {
    useColor(state_.back().fill);
    cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cairo_);
    // Puts back the nonzero rule, which also governs clip(); otherwise a later clip would be cut
    // by the even-odd rule.
    cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_WINDING);
    drawn_ = true;
}

void GraphicsContext::strokePath() {
    useColor(state_.back().stroke);
    cairo_stroke(cairo_);
    drawn_ = true;
}

// The fill keeps the path for the stroke, which goes on top and covers the inner half of its
// width.
void GraphicsContext::drawPath() {
    useColor(state_.back().fill);
    cairo_fill_preserve(cairo_);
    strokePath();
}

// Intersects the current clip with the path and consumes the path. The clip can only shrink, until
// restoreGState brings back a saved one.
void GraphicsContext::clip() {
    cairo_clip(cairo_);
}

// Like the other fill, stroke and clip helpers for whole shapes, this starts a new path, so a path
// the caller was still building is lost.
void GraphicsContext::fillRect(graphics::Rect rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(graphics::Rect rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    strokePath();
}

// Paints between two circles with the same centre. The negated comparison refuses NaN along with
// an end radius that isn't larger than the start.
void GraphicsContext::drawRadialGradient(
    graphics::Point center, float startRadius, Color startColor, float endRadius, Color endColor) {
    if (!(endRadius > startRadius) || startRadius < 0)
        return;
    auto* pattern = cairo_pattern_create_radial(
        center.x, center.y, startRadius, center.x, center.y, endRadius);
    float alpha = state_.back().alpha;
    cairo_pattern_add_color_stop_rgba(pattern, 0, startColor.red(), startColor.green(),
        startColor.blue(), startColor.alpha() * alpha);
    cairo_pattern_add_color_stop_rgba(
        pattern, 1, endColor.red(), endColor.green(), endColor.blue(), endColor.alpha() * alpha);
    // Nothing is painted inside the start circle or beyond the end circle, although cairo_paint
    // covers the whole clip.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_save(cairo_);
    cairo_set_source(cairo_, pattern);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
    cairo_pattern_destroy(pattern);
    drawn_ = true;
}

// Makes the rect transparent within the current clip, whatever the fill colour and alpha. The
// operator is changed inside a save, so later drawing blends as before.
void GraphicsContext::clearRect(graphics::Rect rect) {
    cairo_save(cairo_);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cairo_);
    addRect(rect);
    cairo_fill(cairo_);
    cairo_restore(cairo_);
}

void GraphicsContext::fillEllipseInRect(graphics::Rect rect) {
    cairo_new_path(cairo_);
    addEllipseInRect(rect);
    fillPath();
}

void GraphicsContext::strokeEllipseInRect(graphics::Rect rect) {
    cairo_new_path(cairo_);
    addEllipseInRect(rect);
    strokePath();
}

void GraphicsContext::fillRoundedRect(graphics::Rect rect, float radius) {
    cairo_new_path(cairo_);
    addRoundedRect(rect, radius);
    fillPath();
}

void GraphicsContext::strokeRoundedRect(graphics::Rect rect, float radius) {
    cairo_new_path(cairo_);
    addRoundedRect(rect, radius);
    strokePath();
}

void GraphicsContext::strokeLineSegments(std::vector<graphics::Point> const& points) {
    cairo_new_path(cairo_);
    // Points are taken in pairs: five points give two segments and the fifth is ignored. Comparing
    // i + 1 avoids size() - 1, which would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(cairo_, points[i].x, points[i].y);
        cairo_line_to(cairo_, points[i + 1].x, points[i + 1].y);
    }
    strokePath();
}

void GraphicsContext::clipToRect(graphics::Rect rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    cairo_clip(cairo_);
}

// Draws the bitmap into the rect as up to nine pieces, the columns crossed with the rows. Caps are
// given in bitmap pixels, and imageScale turns them into points.
void GraphicsContext::drawBitmap(cairo_surface_t* surface, int width, int height,
    graphics::Rect rect, float alpha, int leftCap, int topCap, float imageScale) {
    if (width <= 0 || height <= 0 || rect.size.width == 0 || rect.size.height == 0)
        return;
    alpha *= state_.back().alpha;
    // Columns and rows of the source and of the destination: caps keep their size (in
    // the image's pixels as points, shrunk when the destination is smaller), the middle
    // stretches.
    struct Span {
        // from and length count pixels in the bitmap; to and size are the matching stretch in user
        // space.
        double from, length, to, size;
    };
    auto spans = [imageScale](int cap, int total, double origin, double extent) {
        std::vector<Span> result;
        // With no cap, or too few pixels for two caps and a middle pixel, the whole length is one
        // stretched piece.
        if (cap <= 0 || cap * 2 + 1 > total) {
            result.push_back({0, double(total), origin, extent});
            return result;
        }
        // A cap of 10 in 21 pixels at scale 1 over 100 points gives 10 pixels on 10 points, 1
        // pixel stretched over 80 and 10 pixels on 10 points. Over 10 points, shrink is 0.5, both
        // ends take 5 and the middle drops out.
        double capPoints = cap / imageScale;
        double endCap = total - cap - 1;
        double endPoints = endCap / imageScale;
        double shrink = std::min(1.0, std::fabs(extent) / std::max(1e-9, capPoints + endPoints));
        double first = capPoints * shrink, last = endPoints * shrink;
        double middle = std::fabs(extent) - first - last;
        result.push_back({0, double(cap), origin, first});
        if (middle > 0)
            result.push_back({double(cap), 1, origin + first, middle});
        result.push_back({double(cap + 1), endCap, origin + first + std::max(0.0, middle), last});
        return result;
    };
    auto columns = spans(leftCap, width, rect.origin.x, rect.size.width);
    auto rows = spans(topCap, height, rect.origin.y, rect.size.height);
    for (auto const& row : rows) {
        for (auto const& column : columns) {
            if (column.size <= 0 || row.size <= 0 || column.length <= 0 || row.length <= 0)
                continue;
            // A piece of its own, so filtering never reaches into the neighbouring piece; a
            // whole image is its only piece, drawn from its own surface.
            bool const whole = column.length == width && row.length == height;
            // Taking a reference to the whole surface lets both cases end in the same
            // cairo_surface_destroy.
            auto* piece = whole ? cairo_surface_reference(surface)
                                : cairo_surface_create_for_rectangle(
                                    surface, column.from, row.from, column.length, row.length);
            cairo_save(cairo_);
            cairo_new_path(cairo_);
            cairo_rectangle(cairo_, column.to, row.to, column.size, row.size);
            cairo_clip(cairo_);
            cairo_translate(cairo_, column.to, row.to);
            // Inside this save one unit is one pixel of the piece, so the source can be set at the
            // origin.
            cairo_scale(cairo_, column.size / column.length, row.size / row.length);
            cairo_set_source_surface(cairo_, piece, 0, 0);
            // Extend and filter belong to the source pattern, so they are set after the source.
            // PAD repeats the edge pixels, without which bilinear filtering would fade a stretched
            // piece's borders to transparent.
            cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cairo_), CAIRO_FILTER_BILINEAR);
            cairo_paint_with_alpha(cairo_, alpha);
            cairo_restore(cairo_);
            cairo_surface_destroy(piece);
        }
    }
    drawn_ = true;
}

void GraphicsContext::drawImage(Image const& image, graphics::Rect rect, float alpha) {
    // A cap of 5 points in an image of scale 2 is 10 pixels, which drawBitmap divides by the same
    // scale to get points again.
    auto const& surface = image.surface();
    // Caps are in points; the bitmap counts pixels.
    drawBitmap(surface.surface(), surface.width(), surface.height(), rect, alpha,
        int(std::lround(image.leftCapWidth() * image.scale())),
        int(std::lround(image.topCapHeight() * image.scale())), image.scale());
}

void GraphicsContext::drawImage(Image const& image, graphics::Rect rect, Color overlay) {
    if (overlay.isClear()) {
        drawImage(image, rect, 1.0f);
        return;
    }
    // The image is drawn into a group of its own, so that the overlay colours only the image. ATOP
    // keeps the coverage already in the group, leaving transparent parts transparent. Popping the
    // group also brings back the operator from before it.
    cairo_push_group(cairo_);
    drawImage(image, rect, 1.0f);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cairo_, overlay.red(), overlay.green(), overlay.blue(), overlay.alpha());
    cairo_paint(cairo_);
    cairo_pop_group_to_source(cairo_);
    cairo_paint_with_alpha(cairo_, state_.back().alpha);
}

// Hands write the visible parts of a width by height block of opaque pixels, to be stored straight
// into the surface. Returns false with nothing written when the block can't be copied one to one,
// and the caller may then draw another way. A clip that hides the block entirely still returns
// true.
bool GraphicsContext::writeOpaque(
    graphics::Rect rect, int width, int height, float alpha, OpaqueWriter const& write) {
    // Plain storing equals drawing only for fully opaque pixels under the OVER operator, and only
    // while no group redirects drawing to another surface.
    if (alpha * state_.back().alpha < 1 || cairo_get_group_target(cairo_) != surface_
        || cairo_get_operator(cairo_) != CAIRO_OPERATOR_OVER || !coversWholePixels(rect))
        return false;
    // The rect's corners in the surface's pixels, whole (coversWholePixels), and far enough
    // within int's range that the arithmetic below never overflows (a clip's corners are cut
    // to the same range, which only the surface's few thousand pixels need).
    constexpr double farthest = 1 << 24;
    auto device = [this, farthest](double x, double y) {
        cairo_user_to_device(cairo_, &x, &y);
        return std::pair {int(std::lround(std::clamp(x, -farthest, farthest))),
            int(std::lround(std::clamp(y, -farthest, farthest)))};
    };
    auto const [left, top] = device(rect.minX(), rect.minY());
    auto const [right, bottom] = device(rect.maxX(), rect.maxY());
    // The rect must cover exactly as many pixels as the block has, which rules out scaling. A
    // mirrored transform fails too, as right - left is then negative.
    if (right - left != width || bottom - top != height || std::abs(left) >= farthest
        || std::abs(top) >= farthest)
        return false;
    // The clip as rectangles of whole pixels; any other shape is left to cairo.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cairo_);
    bool const whole = clip->status == CAIRO_STATUS_SUCCESS;
    if (whole) {
        // cairo must finish its pending drawing before its memory is touched, and be told
        // afterwards which pixels changed.
        cairo_surface_flush(surface_);
        auto* pixels = cairo_image_surface_get_data(surface_);
        auto const stride = std::size_t(cairo_image_surface_get_stride(surface_));
        for (int i = 0; i < clip->num_rectangles; ++i) {
            auto const& r = clip->rectangles[i];
            // cairo gives the clip in user space, so it is mapped to pixels like the rect. A flip
            // can swap the corners, hence the min and max.
            auto const [clipLeft, clipTop] = device(r.x, r.y);
            auto const [clipRight, clipBottom] = device(r.x + r.width, r.y + r.height);
            // Within the surface, the rect and this part of the clip.
            int const fromX = std::max({0, left, std::min(clipLeft, clipRight)});
            int const toX = std::min({pixelWidth_, right, std::max(clipLeft, clipRight)});
            int const fromY = std::max({0, top, std::min(clipTop, clipBottom)});
            int const toY = std::min({pixelHeight_, bottom, std::max(clipTop, clipBottom)});
            if (fromX >= toX || fromY >= toY)
                continue;
            write({pixels, stride, left, top, fromX, fromY, toX, toY});
            cairo_surface_mark_dirty_rectangle(surface_, fromX, fromY, toX - fromX, toY - fromY);
        }
        drawn_ = true;
    }
    // The list has to be released even when its status reports failure.
    cairo_rectangle_list_destroy(clip);
    return whole;
}

// Takes an opaque bitmap whose rect covers twice its pixels each way: 16 by 16 pixels in a
// 16-point square at a scale of 2 fill 32 by 32. Returns false for anything else, and drawImage
// then uses cairo.
bool GraphicsContext::drawDoubled(graphics::Image const& bitmap, graphics::Rect rect, float alpha) {
    if (bitmap.hasAlpha() || !ImageSurface::takesAsItIs(bitmap))
        return false;
    return writeOpaque(rect, bitmap.width() * 2, bitmap.height() * 2, alpha,
        [&bitmap](OpaqueTarget const& target) {
            // The result's pixel (0, 0) lies at the rect's corner, which may be off the surface.
            ui::drawDoubled(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
                bitmap.bytesPerRow(), target.pixels, target.stride, target.left, target.top,
                target.fromX, target.fromY, target.toX, target.toY);
        });
}

// Draws tightly packed rows of three bytes a pixel, with no fallback: on false nothing has been
// drawn.
bool GraphicsContext::drawPacked(
    std::span<std::uint8_t const> bgr, int width, int height, graphics::Rect rect) {
    // Dividing the size avoids overflow in width * height * 3. A 10 by 4 image needs 120 bytes:
    // 120 / 3 / 10 is 4 and passes, while 119 gives 3 and is refused.
    if (width <= 0 || height <= 0 || bgr.size() / 3 / std::size_t(width) < std::size_t(height))
        return false;
    return writeOpaque(rect, width, height, 1, [&](OpaqueTarget const& target) {
        auto const count = std::size_t(target.toX - target.fromX);
        for (int y = target.fromY; y < target.toY; ++y) {
            // Target coordinates are the surface's, so the block's corner is subtracted: with left
            // at -5 the first visible pixel comes from source column 5.
            auto const* from = bgr.data()
                + (std::size_t(y - target.top) * std::size_t(width)
                      + std::size_t(target.fromX - target.left))
                    * 3;
            auto* to
                = reinterpret_cast<std::uint32_t*>(target.pixels + std::size_t(y) * target.stride)
                + target.fromX;
            unpackRow(from, to, count);
        }
    });
}

void GraphicsContext::drawImage(graphics::Image const& bitmap, graphics::Rect rect, float alpha) {
    if (bitmap.isEmpty())
        return;
    if (drawDoubled(bitmap, rect, alpha))
        return;
    // The temporary surface only has to last until drawBitmap returns, as the pixels have been
    // painted by then.
    ImageSurface surface(bitmap);
    drawBitmap(surface.surface(), bitmap.width(), bitmap.height(), rect, alpha, 0, 0, 1);
}

// Draws the glyphs at their positions relative to origin. Without a face or any glyphs, or when
// the two spans differ in length, it draws nothing.
void GraphicsContext::showGlyphs(graphics::Font const& font,
    std::span<graphics::GlyphId const> glyphs, std::span<graphics::Point const> positions,
    graphics::Point origin) {
    auto* face = font.face().cairoFace();
    if (!face || glyphs.empty() || glyphs.size() != positions.size())
        return;
    auto draw = [&](graphics::Point at) {
        std::vector<cairo_glyph_t> run(glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            run[i] = {glyphs[i], double(at.x + positions[i].x), double(at.y + positions[i].y)};
        // The save keeps the font change local; the colour set by useColor beforehand stays in
        // force inside it.
        cairo_save(cairo_);
        cairo_set_font_face(cairo_, face);
        cairo_set_font_size(cairo_, font.pointSize());
        cairo_show_glyphs(cairo_, run.data(), int(run.size()));
        cairo_restore(cairo_);
    };
    auto const& state = state_.back();
    // The shadow goes first so that the glyphs cover it where they overlap.
    if (!state.shadowColor.isClear()) {
        useColor(state.shadowColor);
        draw({origin.x + state.shadowOffset.width, origin.y + state.shadowOffset.height});
    }
    useColor(state.fill);
    draw(origin);
    drawn_ = true;
}

// Lays the text out within the rect's width and height, draws it from the rect's origin and
// returns the layout's size, not the rect's.
graphics::Size GraphicsContext::drawText(std::string_view text, graphics::Rect rect,
    graphics::Font const* font, LineBreakMode mode, TextAlignment alignment) {
    auto layout
        = ViewTextLayout::layout(text, font, rect.size.width, mode, alignment, 0, rect.size.height);
    layout.draw(*this, rect.origin);
    return layout.size();
}

graphics::Size GraphicsContext::drawTextAtPoint(
    std::string_view text, graphics::Point point, graphics::Font const* font) {
    auto layout
        = ViewTextLayout::layout(text, font, 0, LineBreakMode::Clip, TextAlignment::Left, 1);
    layout.draw(*this, point);
    return layout.size();
}

// Copies the surface into an image of R, G, B, A bytes, independent of later drawing. The word
// 0xff102030 becomes the bytes 10 20 30 ff. Colours stay multiplied by alpha, as cairo stores
// them.
graphics::Image GraphicsContext::makeImage() const {
    cairo_surface_flush(surface_);
    graphics::Image image(pixelWidth_, pixelHeight_);
    auto const* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < pixelHeight_; ++y) {
        auto const* in = reinterpret_cast<std::uint32_t const*>(data + std::ptrdiff_t(y) * stride);
        auto* out = image.row(y);
        for (int x = 0; x < pixelWidth_; ++x) {
            std::uint32_t p = in[x];
            out[4 * x + 0] = std::uint8_t(p >> 16);
            out[4 * x + 1] = std::uint8_t(p >> 8);
            out[4 * x + 2] = std::uint8_t(p);
            out[4 * x + 3] = std::uint8_t(p >> 24);
        }
    }
    return image;
}

// Gives a view of the surface's own memory, not a copy: it changes with later drawing and must not
// be used after the context is destroyed. Pixels are native-endian ARGB words, so B, G, R, A bytes
// on a little-endian machine.
std::span<std::uint8_t const> GraphicsContext::pixelBytes() const {
    cairo_surface_flush(surface_);
    auto const* data = cairo_image_surface_get_data(surface_);
    if (!data)
        return {};
    // 32-bit pixels keep cairo's 4-byte row alignment with no padding.
    VERIFY(cairo_image_surface_get_stride(surface_) == pixelWidth_ * 4);
    return {data, std::size_t(pixelWidth_) * 4 * std::size_t(pixelHeight_)};
}

}
