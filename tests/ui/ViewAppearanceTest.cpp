/*
 * Tests how views are placed, hit and resized, and how a drawing context turns shapes and images
 * into pixels. The view tests build small trees, change a transform, frame, bounds or flag, and
 * compare the resulting geometry with figures worked out by hand. The context tests draw first,
 * then take a snapshot with makeImage() or pixelBytes() and probe pixels chosen to lie clearly
 * inside or outside a shape. Several tests run a table of cases, passing the row's label to the
 * assertions so that a failure names its row.
 */
#include <ui/Application.hpp>
#include <ui/Color.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using graphics::AffineTransform;
using graphics::makeRect;
using graphics::Point;
using graphics::Rect;
using ui::Color;
using ui::View;
using ui::Autoresizing::FlexibleBottomMargin;
using ui::Autoresizing::FlexibleHeight;
using ui::Autoresizing::FlexibleLeftMargin;
using ui::Autoresizing::FlexibleRightMargin;
using ui::Autoresizing::FlexibleTopMargin;
using ui::Autoresizing::FlexibleWidth;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Compares field by field with a tolerance, because a rotation by a float pi leaves tiny errors in
// sines and cosines that an exact comparison would reject. The label is printed with whichever
// field differs.
void expectRectNear(Rect const& actual, Rect const& expected, char const* what) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3) << what;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3) << what;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3) << what;
}

}

TEST(Color, NamedColoursHaveThePlatformsComponentsAndKinds) {
    EXPECT_EQ(Color::clearColor().alpha(), 0);
    EXPECT_EQ(Color::blackColor().numberOfComponents(), 2);
    EXPECT_EQ(Color::grayColor().numberOfComponents(), 2);
    EXPECT_EQ(Color::redColor().numberOfComponents(), 4);
    // Red can be read from a grey as well, although the greys above count two components and not
    // four.
    EXPECT_FLOAT_EQ(Color::darkGrayColor().red(), 1.0f / 3);
    EXPECT_FLOAT_EQ(Color::orangeColor().green(), 0.5f);
    auto bytes = Color::colorWithBytes(255, 54, 90);
    EXPECT_FLOAT_EQ(bytes.green(), 54 / 255.0f);
    // Components outside 0 to 1 are clamped when the colour is made: 2 becomes 1 and -1 becomes 0.
    EXPECT_FLOAT_EQ(Color::colorWithRed(2, -1, 0.5f, 1).red(), 1);
    EXPECT_FLOAT_EQ(Color::colorWithRed(2, -1, 0.5f, 1).green(), 0);
    // Alpha is interpolated along with the colour. A quarter of the way from opaque black to clear
    // white gives red 0.25 and alpha 1 - 0.25 = 0.75.
    auto mixed
        = Color::blackColor().interpolated(Color::whiteColor().colorWithAlphaComponent(0), 0.25f);
    EXPECT_FLOAT_EQ(mixed.red(), 0.25f);
    EXPECT_FLOAT_EQ(mixed.alpha(), 0.75f);
}

TEST(ViewAppearance, FrameIsTheBoundingBoxOfTheTransformedBounds) {
    struct Case {
        char const* what;
        AffineTransform transform;
        Rect expected;
    };
    // The untransformed view is 100 x 50 about (100, 100), and transforms act about that centre.
    // Scale 2 gives 200 x 100, so the origin is (100 - 100, 100 - 50) = (0, 50). At an eighth turn
    // both sides of the box are (100 + 50) * sqrt(2) / 2 = 75 * sqrt(2). In the last row the move
    // is made in the already halved space, so 20 counts as 10: the left edge is 100 - 25 + 10 =
    // 85.
    Case const cases[] = {
        {"identity", AffineTransform::identity(), makeRect(50, 75, 100, 50)},
        {"scale 2", AffineTransform::makeScale(2, 2), makeRect(0, 50, 200, 100)},
        {"quarter turn", AffineTransform::makeRotation(pi / 2), makeRect(75, 50, 50, 100)},
        {"eighth turn", AffineTransform::makeRotation(pi / 4),
            makeRect(100 - 75 * std::sqrt(2.0f) / 2 * 1, 100 - 75 * std::sqrt(2.0f) / 2,
                75 * std::sqrt(2.0f), 75 * std::sqrt(2.0f))},
        {"translation", AffineTransform::makeTranslation(10, -5), makeRect(60, 70, 100, 50)},
        {"scale then move", AffineTransform::makeScale(0.5f, 0.5f).translated(20, 0),
            makeRect(85, 87.5f, 50, 25)},
    };
    for (auto const& c : cases) {
        auto view = View::create(makeRect(50, 75, 100, 50));
        view->setTransform(c.transform);
        expectRectNear(view->frame(), c.expected, c.what);
        // The frame is derived from centre, bounds and transform, so changing the transform must
        // leave the other two exactly as they were.
        EXPECT_EQ(view->center(), (Point {100, 100})) << c.what;
        EXPECT_EQ(view->bounds(), makeRect(0, 0, 100, 50)) << c.what;
    }
}

TEST(ViewAppearance, SettingTheFrameOfATransformedViewSizesItsBoundsToFill) {
    auto scaled = View::create(makeRect(0, 0, 100, 50));
    scaled->setTransform(AffineTransform::makeScale(2, 2));
    // Setting a frame works backwards through the transform: at scale 2, a 100 x 40 frame needs
    // bounds of 50 x 20.
    scaled->setFrame(makeRect(10, 10, 100, 40));
    expectRectNear(scaled->frame(), makeRect(10, 10, 100, 40), "scaled");
    EXPECT_EQ(scaled->bounds().size, (graphics::Size {50, 20}));

    auto turned = View::create(makeRect(0, 0, 100, 50));
    turned->setTransform(AffineTransform::makeRotation(pi / 2));
    // A quarter turn swaps the axes, so a frame 50 wide and 100 tall needs bounds 100 wide and 50
    // tall.
    turned->setFrame(makeRect(0, 0, 50, 100));
    expectRectNear(turned->frame(), makeRect(0, 0, 50, 100), "turned");
    EXPECT_NEAR(turned->bounds().size.width, 100, 1e-3);
    EXPECT_NEAR(turned->bounds().size.height, 50, 1e-3);
}

TEST(ViewAppearance, HitTestingAndConversionFollowTransforms) {
    auto root = View::create(makeRect(0, 0, 400, 400));
    // A 100 x 20 bar centred at (200, 200), turned a quarter: it stands 20 wide, 100 tall.
    auto bar = View::create(makeRect(150, 190, 100, 20));
    bar->setTag(1);
    bar->setTransform(AffineTransform::makeRotation(pi / 2));
    // The knob fills the left end of the bar, in the bar's own coordinates. Its centre (5, 10)
    // lies 45 left of the bar's centre, which the quarter turn carries to 45 above it, at (200,
    // 155) in the root.
    auto knob = View::create(makeRect(0, 0, 10, 20));
    knob->setTag(2);
    bar->addSubview(knob);
    root->addSubview(bar);

    struct Case {
        char const* what;
        std::function<void()> setUp;
        Point point;
        int expectedTag;
    };
    // The points are in root coordinates. (200, 240) is 40 below the bar's centre and turns back
    // to (90, 10) in the bar, beyond the knob. With the scale of 3 in place of the turn, the bar
    // spans x from 50 to 350, so (330, 200) falls within it. A hidden or non-interactive bar drops
    // out together with its knob, leaving the root as the hit.
    Case const cases[] = {
        {"inside the turned bar, far down", [] {}, {200, 240}, 1},
        {"where the unturned bar was", [] {}, {240, 200}, 0},
        {"the knob, turned to the top", [] {}, {200, 155}, 2},
        {"scaled up, the bar reaches further",
            [&] { bar->setTransform(AffineTransform::makeScale(3, 1)); }, {330, 200}, 1},
        {"hidden bar", [&] { bar->setHidden(true); }, {200, 240}, 0},
        {"non-interactive bar", [&] { bar->setUserInteractionEnabled(false); }, {200, 240}, 0},
        {"non-interactive knob falls to the bar", [&] { knob->setUserInteractionEnabled(false); },
            {200, 155}, 1},
    };
    // Tag 0 on the root stands for "neither bar nor knob", since the root itself is returned when
    // its subviews decline the point.
    root->setTag(0);
    for (auto const& c : cases) {
        // The rows share one tree, so what an earlier row changed is put back before setUp()
        // applies this row's change. Without this, the hidden bar would spoil the rows after it.
        bar->setHidden(false);
        bar->setUserInteractionEnabled(true);
        knob->setUserInteractionEnabled(true);
        bar->setTransform(AffineTransform::makeRotation(pi / 2));
        c.setUp();
        View* hit = root->hitTest(c.point, nullptr);
        // This has to stop the test on failure, because the next line dereferences the hit.
        ASSERT_NE(hit, nullptr) << c.what;
        EXPECT_EQ(hit->tag(), c.expectedTag) << c.what;
    }

    // Sets the turn again so that the conversions below do not depend on what the last table row
    // left behind.
    bar->setTransform(AffineTransform::makeRotation(pi / 2));
    auto inRoot = knob->convertPointToView({5, 10}, root.get());
    EXPECT_NEAR(inRoot.x, 200, 1e-3);
    EXPECT_NEAR(inRoot.y, 155, 1e-3);
    // Converting back must undo the conversion above, so the knob's centre returns to (5, 10).
    auto back = knob->convertPointFromView(inRoot, root.get());
    EXPECT_NEAR(back.x, 5, 1e-3);
    EXPECT_NEAR(back.y, 10, 1e-3);
    expectRectNear(
        bar->convertRectToView(bar->bounds(), root.get()), bar->frame(), "bounds to frame");
}

TEST(ViewAppearance, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
    struct Case {
        char const* what;
        unsigned mask;
        Rect expected;
    };
    // A 40 x 20 view at (20, 10) in a 100 x 50 superview that grows to 200 x 100:
    // margins left 20 / right 40 across, top 10 / bottom 20 down.
    Case const cases[] = {
        {"fixed", 0, makeRect(20, 10, 40, 20)},
        {"flexible width", FlexibleWidth, makeRect(20, 10, 140, 20)},
        {"flexible height", FlexibleHeight, makeRect(20, 10, 40, 70)},
        {"flexible left margin", FlexibleLeftMargin, makeRect(120, 10, 40, 20)},
        {"flexible top margin", FlexibleTopMargin, makeRect(20, 60, 40, 20)},
        {"flexible right margin only", FlexibleRightMargin, makeRect(20, 10, 40, 20)},
        {"both margins", FlexibleLeftMargin | FlexibleRightMargin,
            makeRect(20 + 100 * 20 / 60.0f, 10, 40, 20)},
        {"left margin and width", FlexibleLeftMargin | FlexibleWidth,
            makeRect(20 + 100 * 20 / 60.0f, 10, 40 + 100 * 40 / 60.0f, 20)},
        {"all across", FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin,
            makeRect(40, 10, 80, 20)},
        {"all down", FlexibleTopMargin | FlexibleHeight | FlexibleBottomMargin,
            makeRect(20, 20, 40, 40)},
        {"width and height", FlexibleWidth | FlexibleHeight, makeRect(20, 10, 140, 70)},
    };
    for (auto const& c : cases) {
        // Resizing alters the child's frame for good, so each row starts from a new pair. The
        // child must be attached before the parent grows, as it is the change in the parent's size
        // that is shared out.
        auto parent = View::create(makeRect(0, 0, 100, 50));
        auto child = View::create(makeRect(20, 10, 40, 20));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(makeRect(0, 0, 200, 100));
        expectRectNear(child->frame(), c.expected, c.what);
    }
}

TEST(ViewAppearance, AutoresizingReachesGrandchildrenAndCanBeTurnedOff) {
    auto parent = View::create(makeRect(0, 0, 100, 100));
    auto child = View::create(makeRect(0, 0, 100, 100));
    auto grandchild = View::create(makeRect(10, 10, 80, 80));
    child->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    grandchild->setAutoresizingMask(FlexibleWidth);
    parent->addSubview(child);
    child->addSubview(grandchild);
    // Changing the bounds resizes subviews just as changing the frame does. The child widens by
    // 100, and that change is passed on: the grandchild goes from 80 to 180 wide while its fixed
    // height stays 80.
    parent->setBounds(makeRect(0, 0, 200, 100));
    EXPECT_EQ(child->frame(), makeRect(0, 0, 200, 100));
    EXPECT_EQ(grandchild->frame(), makeRect(10, 10, 180, 80));

    parent->setAutoresizesSubviews(false);
    // With the switch off, the parent shrinks to 50 x 50 but the child keeps the size it had
    // reached.
    parent->setBounds(makeRect(0, 0, 50, 50));
    EXPECT_EQ(child->frame(), makeRect(0, 0, 200, 100));

    // A view with zero margins and size shares the change evenly.
    auto empty = View::create(makeRect(0, 0, 0, 0));
    // The flexible sizes add up to zero here, so a proportional share would divide by zero. Two
    // flexible margins instead take half of the 10 each, which puts x at 5.
    auto dot = View::create(makeRect(0, 0, 0, 0));
    dot->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    empty->addSubview(dot);
    empty->setBounds(makeRect(0, 0, 10, 0));
    EXPECT_EQ(dot->frame(), makeRect(5, 0, 0, 0));
}

TEST(ViewAppearance, DisplayIsAskedForAgainOnRequestAndOnResizeWhenRedrawing) {
    auto view = View::create(makeRect(0, 0, 10, 10));
    auto version = view->contentVersion();
    view->setNeedsDisplay();
    EXPECT_NE(view->contentVersion(), version);
    version = view->contentVersion();
    // In the default content mode a new size alone does not ask for the content to be drawn again.
    view->setFrame(makeRect(0, 0, 20, 20));
    EXPECT_EQ(view->contentVersion(), version);
    view->setContentMode(ui::ContentMode::Redraw);
    // Read again after the mode is set, so that only the resize below can account for a change.
    version = view->contentVersion();
    view->setFrame(makeRect(0, 0, 30, 20));
    EXPECT_NE(view->contentVersion(), version);
    version = view->contentVersion();
    // Moving the view leaves its size alone, so even in Redraw mode the content stays valid.
    view->setCenter({100, 100});
    EXPECT_EQ(view->contentVersion(), version);
}

TEST(ViewAppearance, LayerPropertiesAreKeptAndShareTheViewsFlags) {
    auto view = View::create(makeRect(0, 0, 10, 10));
    // The layer and the view are two ways to the same state: masking and opacity set on the layer
    // are read back from the view, and alpha set on the view is read from the layer. Values out of
    // range are clamped, so a border of -2 becomes 0 and an alpha of 3 becomes 1.
    view->layer().setCornerRadius(5);
    view->layer().setBorderWidth(-2);
    view->layer().setMasksToBounds(true);
    view->layer().setOpacity(0.25f);
    EXPECT_EQ(view->layer().cornerRadius(), 5);
    EXPECT_EQ(view->layer().borderWidth(), 0);
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_FLOAT_EQ(view->alpha(), 0.25f);
    view->setAlpha(3);
    EXPECT_FLOAT_EQ(view->layer().opacity(), 1);
}

TEST(ViewAppearance, ContentModesPlaceContentAsTheirNamesSay) {
    struct Case {
        ui::ContentMode mode;
        Rect expected;
    };
    Rect bounds = makeRect(0, 0, 100, 50);
    graphics::Size content {20, 10};
    // The content has the same 2 : 1 shape as the bounds, so the aspect fit fills them completely.
    // The other modes keep the 20 x 10 size and only place it: centring gives x = (100 - 20) / 2 =
    // 40 and y = (50 - 10) / 2 = 20.
    Case const cases[] = {
        {ui::ContentMode::ScaleToFill, bounds},
        {ui::ContentMode::ScaleAspectFit, makeRect(0, 0, 100, 50)},
        {ui::ContentMode::Center, makeRect(40, 20, 20, 10)},
        {ui::ContentMode::Top, makeRect(40, 0, 20, 10)},
        {ui::ContentMode::BottomRight, makeRect(80, 40, 20, 10)},
        {ui::ContentMode::Left, makeRect(0, 20, 20, 10)},
    };
    for (auto const& c : cases)
        expectRectNear(ui::rectForContentMode(c.mode, content, bounds), c.expected, "mode");
    // A square shows how fit and fill differ. Fit takes the smaller scale, 50 / 10 = 5, and leaves
    // 25 free on either side. Fill takes the larger, 100 / 10 = 10, and overhangs by 25 above and
    // below, hence the negative y.
    expectRectNear(ui::rectForContentMode(ui::ContentMode::ScaleAspectFit, {10, 10}, bounds),
        makeRect(25, 0, 50, 50), "fit square");
    expectRectNear(ui::rectForContentMode(ui::ContentMode::ScaleAspectFill, {10, 10}, bounds),
        makeRect(0, -25, 100, 100), "fill square");
}

TEST(ViewAppearance, SizeToFitKeepsTheTopLeftCorner) {
    auto view = ui::ImageView::create(makeRect(30, 40, 5, 5));
    view->setImage(ui::Image::imageWithBitmap(graphics::Image(16, 8)));
    // The size becomes that of the 16 x 8 image while the origin stays at (30, 40), so it is the
    // centre that moves.
    view->sizeToFit();
    EXPECT_EQ(view->frame(), makeRect(30, 40, 16, 8));
}

namespace {

graphics::Rgba at(graphics::Image const& image, int x, int y) {
    return image.pixel(x, y);
}

}

TEST(GraphicsContext, FillsStrokesAndRoundsWhereAsked) {
    ui::GraphicsContext context({40, 20});
    EXPECT_FALSE(context.hasDrawn());
    context.setFillColor(Color::redColor());
    context.fillRect(makeRect(0, 0, 20, 20));
    context.setFillColor(Color::blueColor());
    context.fillRoundedRect(makeRect(20, 0, 20, 20), 8);
    context.setStrokeColor(Color::greenColor());
    context.setLineWidth(2);
    context.strokeLineSegments({{0, 10}, {10, 10}});
    EXPECT_TRUE(context.hasDrawn());
    auto image = context.makeImage();
    ASSERT_EQ(image.width(), 40);
    EXPECT_EQ(at(image, 15, 3), (graphics::Rgba {255, 0, 0, 255}));
    EXPECT_EQ(at(image, 5, 10), (graphics::Rgba {0, 255, 0, 255}));
    EXPECT_EQ(at(image, 30, 10), (graphics::Rgba {0, 0, 255, 255}));
    // The rounded corner leaves the very corner empty.
    EXPECT_EQ(at(image, 39, 0).a, 0);
    EXPECT_EQ(at(image, 20, 19).a, 0);
}

TEST(GraphicsContext, ScaleGivesMorePixelsForTheSamePoints) {
    ui::GraphicsContext context({10, 5}, 2);
    EXPECT_EQ(context.pixelWidth(), 20);
    EXPECT_EQ(context.pixelHeight(), 10);
    context.setFillColor(Color::whiteColor());
    // At scale 2 the left edge at 5 points falls on pixel 10, so pixel 9 is still empty and pixel
    // 10 is opaque.
    context.fillRect(makeRect(5, 0, 5, 5));
    auto image = context.makeImage();
    EXPECT_EQ(at(image, 9, 5).a, 0);
    EXPECT_EQ(at(image, 10, 5).a, 255);
}

// Translucent shapes over each other with half-covered edges, a clip, a saved state left
// unrestored and a path left unused: everything clear() must undo.
static void drawTranslucentShapes(ui::GraphicsContext& context, int frame) {
    context.saveGState();
    for (int i = 0; i < 16; ++i) {
        // Alpha climbs from 0 in the first column to 1 in the last.
        Color colors[3] = {Color::colorWithRed(1, 0.25f, 0, float(i) / 15),
            Color::colorWithRed(0.2f, 0.8f, 0.4f, float(i) / 15),
            Color::colorWithRed(0.1f, 0.3f, 1, float(i) / 15)};
        for (int c = 0; c < 3; ++c) {
            // The frame number rotates the colours among the rows, so successive frames differ and
            // remains of an earlier one would show.
            context.setFillColor(colors[(c + frame) % 3]);
            // Columns 12.5 wide put every other edge in the middle of a pixel at scale 1, where
            // two neighbours each cover half. Sixteen of them span 200 points.
            context.fillRect(makeRect(float(i) * 12.5f, float(c) * 10, 12.5f, 10));
        }
    }
    context.clipToRect(makeRect(0, 0, 25, 14));
    context.setFillColor(Color::colorWithRed(0, 0.5f, 1, 0.4f));
    // The ellipse reaches x = 35.3 and y = 15.1, past the clip at 25 and 14, so a clip that was
    // lost or left over changes the pixels.
    context.fillEllipseInRect(makeRect(5.3f, 3.1f, 30, 12));
    context.beginPath();
    context.addRect(makeRect(0, 0, 3, 3));
}

TEST(GraphicsContext, ClearedContextDrawsTheBytesOfANewOne) {
    ui::GraphicsContext reused({200, 30});
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The first pass compares two new contexts and so checks that the drawing itself is
        // repeatable; the later passes test clear().
        if (frame > 0)
            reused.clear();
        EXPECT_FALSE(reused.hasDrawn());
        EXPECT_TRUE(reused.isPathEmpty());
        drawTranslucentShapes(reused, frame);
        ui::GraphicsContext fresh({200, 30});
        drawTranslucentShapes(fresh, frame);
        auto a = reused.pixelBytes();
        auto b = fresh.pixelBytes();
        // The sizes must agree before std::equal runs, since it is given no end for the second
        // range.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    }
}

TEST(GraphicsContext, PixelBytesAreTheImagesPixelsInBGRAOrder) {
    ui::GraphicsContext context({30, 20}, 2);
    drawTranslucentShapes(context, 1);
    auto bytes = context.pixelBytes();
    auto image = context.makeImage();
    ASSERT_EQ(bytes.size(), std::size_t(60 * 40 * 4));
    auto const& rgba = image.pixels();
    ASSERT_EQ(rgba.size(), bytes.size());
    int translucent = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Blue and red trade places between the two layouts, while green and alpha keep their
        // offsets.
        ASSERT_EQ(bytes[i + 0], rgba[i + 2]) << i;
        ASSERT_EQ(bytes[i + 1], rgba[i + 1]) << i;
        ASSERT_EQ(bytes[i + 2], rgba[i + 0]) << i;
        ASSERT_EQ(bytes[i + 3], rgba[i + 3]) << i;
        translucent += bytes[i + 3] > 0 && bytes[i + 3] < 255;
    }
    // Guards against a hollow pass: opaque and empty pixels alone would not show whether both
    // forms treat the colour of partly transparent pixels alike.
    EXPECT_GT(translucent, 100);
}

TEST(GraphicsContext, ArcToPointRoundsACornerTangentToBothLines) {
    ui::GraphicsContext context({20, 20});
    context.setFillColor(Color::blackColor());
    context.beginPath();
    context.moveToPoint(0, 0);
    // The arc touches the top edge at (10, 0) and the right edge at (20, 10), with its centre at
    // (10, 10). A straight piece from the current point (0, 0) leads up to it. Pixel (19, 0) lies
    // about 13 from that centre, outside the radius of 10, and stays empty.
    context.addArcToPoint(20, 0, 20, 20, 10);
    context.addLineToPoint(20, 20);
    context.addLineToPoint(0, 20);
    context.closePath();
    context.fillPath();
    auto image = context.makeImage();
    EXPECT_EQ(at(image, 19, 0).a, 0);
    EXPECT_EQ(at(image, 10, 1).a, 255);
    EXPECT_EQ(at(image, 18, 10).a, 255);
    EXPECT_EQ(at(image, 5, 15).a, 255);
    // Filling uses up the path.
    EXPECT_TRUE(context.isPathEmpty());
}

TEST(GraphicsContext, StretchableImagesKeepTheirCaps) {
    // A 5 x 1 picture: red cap, green middle column, blue cap.
    graphics::Image bitmap(5, 1);
    graphics::Rgba const colours[5] = {
        {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
    for (int x = 0; x < 5; ++x)
        bitmap.setPixel(x, 0, colours[x]);
    // A left cap of 2 and one stretching column leave 5 - 2 - 1 = 2 columns for the right cap.
    // Drawn 40 wide, the caps stay 2 pixels each and green fills x from 2 to 38.
    auto image = ui::Image::imageWithBitmap(bitmap)->stretchableImageWithLeftCapWidth(2, 0);
    EXPECT_EQ(image->leftCapWidth(), 2);
    ui::GraphicsContext context({40, 4});
    context.drawImage(*image, makeRect(0, 0, 40, 4));
    auto out = context.makeImage();
    EXPECT_EQ(at(out, 0, 2), colours[0]);
    EXPECT_EQ(at(out, 1, 2), colours[0]);
    EXPECT_EQ(at(out, 20, 2), colours[2]);
    // This pixel tells stretching from plain scaling: at 8 pixels a column, x = 30 would fall in
    // the fourth column and be blue.
    EXPECT_EQ(at(out, 30, 2), colours[2]);
    EXPECT_EQ(at(out, 39, 2), colours[4]);
    EXPECT_EQ(at(out, 38, 2), colours[4]);
}

TEST(GraphicsContext, SavedStateComesBackButThePathStays) {
    ui::GraphicsContext context({10, 10});
    context.setFillColor(Color::redColor());
    context.saveGState();
    context.setFillColor(Color::blueColor());
    context.translateCTM(5, 0);
    context.beginPath();
    // The points are transformed as they are added, so the rectangle is fixed at x from 5 to 10
    // and stays there when restoreGState() takes the translation back. The fill then uses the
    // restored red.
    context.addRect(makeRect(0, 0, 5, 5));
    context.restoreGState();
    EXPECT_EQ(context.fillColor(), Color::redColor());
    EXPECT_FALSE(context.isPathEmpty());
    context.fillPath();
    auto image = context.makeImage();
    EXPECT_EQ(at(image, 7, 2), (graphics::Rgba {255, 0, 0, 255}));
    EXPECT_EQ(at(image, 2, 2).a, 0);
}

TEST(GraphicsContext, AnOverlayDarkensOnlyTheImagesOwnPixels) {
    graphics::Image bitmap(2, 1);
    bitmap.setPixel(0, 0, {255, 255, 255, 255});
    auto image = ui::Image::imageWithBitmap(bitmap);
    ui::GraphicsContext context({2, 1});
    // Half-transparent black over white gives about 128, and alpha stays 255. The second pixel was
    // left unset and must remain clear, so the overlay follows the image's alpha and not the
    // target rectangle.
    context.drawImage(*image, makeRect(0, 0, 2, 1), Color::colorWithWhite(0, 0.5f));
    auto out = context.makeImage();
    EXPECT_NEAR(out.pixel(0, 0).r, 128, 1);
    EXPECT_EQ(out.pixel(0, 0).a, 255);
    EXPECT_EQ(out.pixel(1, 0).a, 0);
}

TEST(GraphicsContext, AHugeSizeIsCappedNotAllocated) {
    // The width is cut to maxPixels, while the height, being within the limit, is kept at 1.
    ui::GraphicsContext context({1e9f, 1});
    EXPECT_EQ(context.pixelWidth(), ui::GraphicsContext::maxPixels);
    EXPECT_EQ(context.pixelHeight(), 1);
}
