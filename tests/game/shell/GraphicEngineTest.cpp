// The graphic helpers on the off-screen GL fixture: nodes made hidden at their z, labels
// shrunk to their box (never below a size of 1), fades that stop at their targets, hit tests
// with tolerance and touch points by orientation.

#include <engine/ActionManager.hpp>
#include <engine/AtlasSprite.hpp>
#include <engine/AtlasSpriteManager.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/Label.hpp>
#include <engine/Layer.hpp>
#include <engine/Scheduler.hpp>
#include <engine/Sprite.hpp>
#include <engine/TextureMgr.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <graphics/Font.hpp>
#include <graphics/StringDrawing.hpp>
#include <support/GLFixture.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>

#include <cmath>
#include <functional>

using engine::Point;
using game::GraphicEngine;

namespace {

// A phone screen of 480 x 320 points for the label widths.
class PhoneScreen final : public engine::DirectorServices {
public:
    // Installs itself for as long as it lives and clears the installation on destruction, so the
    // engine is not left with a pointer to a dead object.
    PhoneScreen() { install(this); }
    ~PhoneScreen() override { install(nullptr); }
    engine::Size displaySize() const override { return {480, 320}; }
    int deviceOrientation() const override { return 1; }
    // Turns the y axis over within the 320-point height, so y = 20 becomes 300.
    Point convertCoordinate(Point p) const override { return {p.x, 320 - p.y}; }
};

class GraphicEngineTest : public test::GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        parent = engine::Layer::node();
        // Running, so that actions on its children advance.
        parent->onEnter();
    }
    void TearDown() override {
        // The parent leaves the scene and is released before the base class takes the GL fixture
        // down, so its nodes do not outlive what they were created on.
        parent->onExit();
        parent = nullptr;
        GLFixture::TearDown();
    }
    // Advances all actions in steps of 1/60 second without waiting for real time. The steps are
    // whole, so the total can pass the requested time by a fraction of one; callers ask for
    // somewhat more than a fade's length.
    static void tick(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60)
            engine::ActionManager::sharedManager().tick(1.0f / 60);
    }
    // Gives 0 for an unknown font, which would make any text seem to fit; the assertion at the
    // start of the one-line test rules that out for Helvetica.
    static float width(std::string const& text, char const* font, int size) {
        auto measured = graphics::Font::fontWithName(font, float(size));
        return measured ? graphics::sizeWithFont(text, *measured).width : 0;
    }

    PhoneScreen screen;
    base::Ref<engine::Layer> parent;
};

TEST_F(GraphicEngineTest, ASpriteIsMadeHiddenAtItsPlaceWithItsZCut) {
    auto sprite = GraphicEngine::createSprite("missing.png", 12, 34, parent.get(), 2.7f);
    EXPECT_EQ(sprite->parent(), parent.get());
    // The z of 2.7 is cut to 2, where rounding would give 3.
    EXPECT_EQ(sprite->zOrder(), 2);
    EXPECT_FALSE(sprite->visible());
    EXPECT_EQ(sprite->position(), (Point {12, 34}));
}

TEST_F(GraphicEngineTest, AOneLineLabelShrinksToTheLargestSizeThatFitsItsWidth) {
    std::string text = "Grooming for everyone";
    // The text has to be too wide at size 20, or the label would keep its size and no shrinking
    // would be tested.
    ASSERT_GT(width(text, "Helvetica", 20), 100);
    int expected = 20;
    while (width(text, "Helvetica", expected) > 100)
        --expected;
    auto label = GraphicEngine::createLabel(text, 5, 6, parent.get(), 1, 20, 1, 100);
    EXPECT_FLOAT_EQ(label->fontSize(), float(expected));
    // The box keeps the requested width of 100, while its height follows the size finally chosen:
    // one and a half times that size for each line.
    EXPECT_EQ(label->dimensions(), (engine::Size {100, float(expected) * 1.5f}));
    EXPECT_EQ(label->color(), (engine::Color3B {0, 0, 0}));
    EXPECT_EQ(label->alignment(), engine::TextAlignment::Center);
    EXPECT_EQ(label->fontName(), "Helvetica");
    EXPECT_FALSE(label->visible());

    // The bold label finds the same kind of size in its own font.
    int bold = 20;
    while (width(text, "Helvetica-Bold", bold) > 100)
        --bold;
    auto boldLabel = GraphicEngine::createBoldLabel(text, 5, 6, parent.get(), 1, 20, 2, 100);
    EXPECT_FLOAT_EQ(boldLabel->fontSize(), float(bold));
    // Two lines double the height of the box, yet the size is still the one at which the whole
    // text fits the width on a single line. The bold label does not measure wrapped text as
    // createLabel does for several lines.
    EXPECT_EQ(boldLabel->dimensions(), (engine::Size {100, float(bold) * 1.5f * 2}));
    EXPECT_EQ(boldLabel->fontName(), "Helvetica-Bold");
}

TEST_F(GraphicEngineTest, WithoutAWidthALabelIsAsWideAsTheScreenAndKeepsItsSize) {
    auto label = GraphicEngine::createLabel("Day 12", 0, 0, parent.get(), 0, 14);
    EXPECT_FLOAT_EQ(label->fontSize(), 14);
    // Leaving the width out gives the 480 points of the installed screen, and 14 * 1.5 gives the
    // height of 21. The bold label below passes a width of 0 to the same effect.
    EXPECT_EQ(label->dimensions(), (engine::Size {480, 21}));
    auto bold = GraphicEngine::createBoldLabel("Day 12", 0, 0, parent.get(), 0, 14, 1, 0);
    EXPECT_FLOAT_EQ(bold->fontSize(), 14);
    EXPECT_EQ(bold->dimensions(), (engine::Size {480, 21}));
}

TEST_F(GraphicEngineTest, SeveralLinesShrinkUntilTheWrappedTextIsAtMostTwoAndAHalfXHeightsALine) {
    std::string text = "Wash, dry, trim and brush every pet that comes through the door today";
    auto label = GraphicEngine::createLabel(text, 0, 0, parent.get(), 0, 30, 2, 150);
    int size = int(label->fontSize());
    EXPECT_LT(size, 30);
    // Repeats the label's rule independently: the text wrapped at 150 points may be no higher than
    // 2.4 x-heights for each of the two lines. The factor is 2.4, slightly less than the test's
    // name says.
    auto fits = [&](int s) {
        auto font = graphics::Font::fontWithName("Helvetica", float(s));
        auto wrapped = graphics::sizeWithFont(text, *font, {150, 400});
        return wrapped.height <= font->xHeight() * 2.4f * 2;
    };
    // The two checks together pin the result as the boundary: this size fits and the next larger
    // one does not, so the label shrank no further than it had to.
    EXPECT_TRUE(fits(size));
    EXPECT_FALSE(fits(size + 1));
}

TEST_F(GraphicEngineTest, TextThatNeverFitsStopsShrinkingAtSizeOne) {
    struct Case {
        // The label is made inside the loop, not while the list is built, so a failure is reported
        // under its case's name. The lambdas refer to text and parent, which both outlive the
        // loop.
        std::function<base::Ref<engine::Label>()> make;
        char const* name;
    };
    std::string text = "Unbreakable";
    // A width of half a point is too narrow for the text even at size 1, so it is the lower limit
    // that ends the shrinking. One line, several lines and bold text each take their turn, as they
    // are not all measured alike.
    for (auto const& c :
        {Case {[&] { return GraphicEngine::createLabel(text, 0, 0, parent.get(), 0, 12, 1, 0.5f); },
             "one line"},
            Case {[&] {
                      return GraphicEngine::createLabel(text, 0, 0, parent.get(), 0, 12, 3, 0.5f);
                  },
                "three lines"},
            Case {[&] {
                      return GraphicEngine::createBoldLabel(
                          text, 0, 0, parent.get(), 0, 12, 1, 0.5f);
                  },
                "bold"}}) {
        auto label = c.make();
        EXPECT_FLOAT_EQ(label->fontSize(), 1) << c.name;
    }
}

// One fade family: how to make its node and run its three fades and tests.
struct Family {
    // The functions take a plain SceneNode, which lets one test body run over sprites, atlas
    // sprites and labels although their helpers have different names and parameter types.
    char const* name;
    std::function<base::Ref<engine::SceneNode>(engine::SceneNode*)> make;
    std::function<void(engine::SceneNode*, std::uint8_t)> setOpacity;
    std::function<int(engine::SceneNode*)> opacity;
    std::function<void(engine::SceneNode*, float)> fadeIn, fadeOut;
    std::function<void(engine::SceneNode*, int, float)> fadeTo;
    std::function<bool(engine::SceneNode*)> inDone, outDone;
    std::function<bool(engine::SceneNode*, int)> toDone;
};

// The cast is unchecked, so a node may only be passed to the functions of the family that made it.
template<typename T> T* as(engine::SceneNode* node) {
    return static_cast<T*>(node);
}

// The entries are filled in by position, so the lambdas must keep the order of Family's fields.
// Several share a signature, and swapping fade-in with fade-out would still compile.
std::vector<Family> families() {
    return {
        {"sprite",
            [](auto* parent) { return GraphicEngine::createSprite("x.png", 0, 0, parent, 0); },
            [](auto* n, std::uint8_t o) { as<engine::Sprite>(n)->setOpacity(o); },
            [](auto* n) { return int(as<engine::Sprite>(n)->opacity()); },
            [](auto* n, float t) { GraphicEngine::fadeInSprite(as<engine::Sprite>(n), t); },
            [](auto* n, float t) { GraphicEngine::fadeOutSprite(as<engine::Sprite>(n), t); },
            [](auto* n, int o, float t) {
                GraphicEngine::fadeToSprite(as<engine::Sprite>(n), o, t);
            },
            [](auto* n) { return GraphicEngine::fadeInSpriteDone(as<engine::Sprite>(n)); },
            [](auto* n) { return GraphicEngine::fadeOutSpriteDone(as<engine::Sprite>(n)); },
            [](auto* n, int o) {
                return GraphicEngine::fadeToSpriteDone(as<engine::Sprite>(n), o);
            }},
        {"atlas sprite",
            [](auto* parent) {
                // An atlas sprite is drawn through its manager, so the manager goes under the
                // parent and the sprite under the manager. Only the sprite is returned; the
                // manager stays reachable as the parent's child.
                auto manager = engine::AtlasSpriteManager::spriteManagerWithFile("x.png");
                parent->addChild(manager);
                auto sprite = manager->createSpriteWithRect(engine::makeRect(0, 0, 4, 4));
                manager->addChild(sprite);
                return base::Ref<engine::SceneNode>(sprite);
            },
            [](auto* n, std::uint8_t o) { as<engine::AtlasSprite>(n)->setOpacity(o); },
            [](auto* n) { return int(as<engine::AtlasSprite>(n)->opacity()); },
            [](auto* n, float t) {
                GraphicEngine::fadeInAtlasSprite(as<engine::AtlasSprite>(n), t);
            },
            [](auto* n, float t) {
                GraphicEngine::fadeOutAtlasSprite(as<engine::AtlasSprite>(n), t);
            },
            [](auto* n, int o, float t) {
                GraphicEngine::fadeToAtlasSprite(as<engine::AtlasSprite>(n), o, t);
            },
            [](auto* n) {
                return GraphicEngine::fadeInAtlasSpriteDone(as<engine::AtlasSprite>(n));
            },
            [](auto* n) {
                return GraphicEngine::fadeOutAtlasSpriteDone(as<engine::AtlasSprite>(n));
            },
            [](auto* n, int o) {
                return GraphicEngine::fadeToAtlasSpriteDone(as<engine::AtlasSprite>(n), o);
            }},
        {"label",
            [](auto* parent) { return GraphicEngine::createLabel("Hi", 0, 0, parent, 0, 12); },
            [](auto* n, std::uint8_t o) { as<engine::Label>(n)->setOpacity(o); },
            [](auto* n) { return int(as<engine::Label>(n)->opacity()); },
            [](auto* n, float t) { GraphicEngine::fadeInLabel(as<engine::Label>(n), t); },
            [](auto* n, float t) { GraphicEngine::fadeOutLabel(as<engine::Label>(n), t); },
            [](auto* n, int o, float t) { GraphicEngine::fadeToLabel(as<engine::Label>(n), o, t); },
            [](auto* n) { return GraphicEngine::fadeInLabelDone(as<engine::Label>(n)); },
            [](auto* n) { return GraphicEngine::fadeOutLabelDone(as<engine::Label>(n)); },
            [](auto* n, int o) { return GraphicEngine::fadeToLabelDone(as<engine::Label>(n), o); }},
    };
}

TEST_F(GraphicEngineTest, FadesRunOnlyWhenTheNodeIsNotThereAndReachTheirTargets) {
    for (auto const& f : families()) {
        SCOPED_TRACE(f.name);
        auto node = f.make(parent.get());
        auto* n = node.get();

        // Already there: nothing runs.
        f.setOpacity(n, 255);
        EXPECT_TRUE(f.inDone(n));
        f.fadeIn(n, 0.5f);
        f.setOpacity(n, 0);
        EXPECT_TRUE(f.outDone(n));
        f.fadeOut(n, 0.5f);
        f.setOpacity(n, 128);
        EXPECT_TRUE(f.toDone(n, 128));
        // 128 + 256 is 384, whose low byte is 128 again.
        EXPECT_TRUE(f.toDone(n, 128 + 256)) << "only the low byte counts";
        f.fadeTo(n, 128, 0.5f);
        // No time has passed since the three calls, so a fade started by any one of them would
        // still be counted here.
        EXPECT_EQ(n->numberOfRunningActions(), 0);

        // One short of the target: a whole fade runs and arrives.
        f.setOpacity(n, 254);
        // The comparison is exact: 254 is not yet there, and that one missing step is enough to
        // start a full fade.
        EXPECT_FALSE(f.inDone(n));
        f.fadeIn(n, 0.5f);
        EXPECT_EQ(n->numberOfRunningActions(), 1);
        tick(0.25f);
        // Half of a fade from 0 to 255 is near 128. Had it started from the current 254, the
        // opacity could not be below 200.
        EXPECT_LT(f.opacity(n), 200) << "a fade-in starts from 0";
        // Brings the total to 0.55 seconds, past the fade's 0.5, so the action has ended and been
        // removed as well as reaching its target.
        tick(0.3f);
        EXPECT_TRUE(f.inDone(n));
        EXPECT_EQ(n->numberOfRunningActions(), 0);

        f.fadeOut(n, 0.25f);
        tick(0.3f);
        EXPECT_TRUE(f.outDone(n));

        f.fadeTo(n, 300, 0.25f);
        tick(0.3f);
        // 300 does not fit in a byte and arrives as 300 - 256 = 44; the done test accepts the
        // uncut 300 as its target.
        EXPECT_EQ(f.opacity(n), 300 & 0xFF);
        EXPECT_TRUE(f.toDone(n, 300));
    }
}

TEST_F(GraphicEngineTest, HitTestsCountTheToleranceWithTheLowerAndLeftEdgesOnly) {
    // A 20 x 10 picture centred on (100, 50) in a parent moved by (30, 40).
    auto picture = graphics::Image(20, 10);
    auto sprite = engine::Sprite::spriteWithTexture(
        engine::TextureMgr::sharedTextureMgr().addCGImage(picture, "box"));
    sprite->setPosition({100, 50});
    parent->setPosition({30, 40});
    parent->addChild(sprite);
    // The box is worked out from the content size, so the numbers below hold only for a 20 x 10
    // picture.
    ASSERT_EQ(sprite->contentSize(), (engine::Size {20, 10}));

    // World points lose the parent's offset first: (120, 85) becomes (90, 45), the lower-left
    // corner, which counts, while (140, 85) becomes (110, 45) on the right edge, which does not.
    // With a tolerance of 5 the box spans 85 to 115 across, so (115, 90) hits at x = 85 and (145,
    // 90) misses at x = 115.
    struct Case {
        Point world;
        float tolerance;
        bool hit;
    };
    // In the parent's space the box spans x 90..110 and y 45..55, grown by the tolerance.
    for (auto const& c :
        {Case {{130, 90}, 0, true}, Case {{120, 85}, 0, true}, Case {{140, 85}, 0, false},
            Case {{139.9f, 94.9f}, 0, true}, Case {{130, 95}, 0, false}, Case {{115, 90}, 5, true},
            Case {{145, 90}, 5, false}, Case {{114.9f, 90}, 5, false}, Case {{130, 80}, 5, true},
            Case {{130, 100}, 5, false}}) {
        EXPECT_EQ(GraphicEngine::isPointInSprite(sprite.get(), c.world, c.tolerance), c.hit)
            << c.world.x << ", " << c.world.y << " tolerance " << c.tolerance;
    }

    // The anchor moves the box: anchored at its lower-left corner it spans 100..120.
    sprite->setAnchorPoint({0, 0});
    // In the parent's space the points are (115, 55) and (95, 55). The box now spans x 100 to 120
    // and y 50 to 60, so the first lies inside and the second left of it.
    EXPECT_TRUE(GraphicEngine::isPointInSprite(sprite.get(), {145, 95}, 0));
    EXPECT_FALSE(GraphicEngine::isPointInSprite(sprite.get(), {125, 95}, 0));

    // No sprite, or no parent (the point (0, 0) is tested).
    EXPECT_FALSE(GraphicEngine::isPointInSprite(nullptr, {0, 0}, 100));
    auto loose = engine::Sprite::spriteWithTexture(
        engine::TextureMgr::sharedTextureMgr().addCGImage(picture, "box"));
    loose->setPosition({5, 5});
    // Without a parent the given point is not used. At (5, 5) the box spans x -5 to 15 and y 0 to
    // 10 and holds the origin, so even (500, 500) hits; at (50, 50) it does not, so a click on its
    // very centre misses.
    EXPECT_TRUE(GraphicEngine::isPointInSprite(loose.get(), {500, 500}, 0));
    loose->setPosition({50, 50});
    EXPECT_FALSE(GraphicEngine::isPointInSprite(loose.get(), {50, 50}, 0));

    // The manager is left at its default position inside the parent, so the sprite's box and the
    // world points match those of the plain sprite above.
    auto manager = engine::AtlasSpriteManager::spriteManagerWithFile("x.png");
    parent->addChild(manager);
    auto atlasSprite = manager->createSpriteWithRect(engine::makeRect(0, 0, 20, 10));
    manager->addChild(atlasSprite);
    atlasSprite->setPosition({100, 50});
    EXPECT_TRUE(GraphicEngine::isPointInAtlasSpriteSprite(atlasSprite.get(), {120, 85}, 0));
    EXPECT_FALSE(GraphicEngine::isPointInAtlasSpriteSprite(atlasSprite.get(), {140, 85}, 0));
}

TEST_F(GraphicEngineTest, AClickIsNearAPointWithinTheSquareOfTheTolerance) {
    struct Case {
        Point click;
        bool near;
    };
    // Each axis is compared separately and the edge counts. (13, 7) is about 4.2 away in a
    // straight line, more than the tolerance of 3, but only 3 off on each axis, so it is near.
    for (auto const& c : {Case {{10, 10}, true}, Case {{13, 7}, true}, Case {{13.1f, 10}, false},
             Case {{10, 6.9f}, false}, Case {{7, 13}, true}})
        EXPECT_EQ(GraphicEngine::isClickNearPoint({10, 10}, c.click, 3), c.near)
            << c.click.x << ", " << c.click.y;
}

TEST_F(GraphicEngineTest, TouchPointsTurnOverByTheStatusBarsOrientation) {
    using O = ui::InterfaceOrientation;
    struct Case {
        O orientation;
        bool pad;
        Point expected;
    };
    // The y is subtracted from the screen's extent in that orientation: 320 - 300 = 20 and 480 -
    // 300 = 180 on the phone, 768 - 300 = 468 and 1024 - 300 = 724 on the pad. The value 5 is none
    // of the four named orientations and leaves the point as it is.
    for (auto const& c :
        {Case {O::LandscapeRight, false, {10, 20}}, Case {O::LandscapeLeft, true, {10, 468}},
            Case {O::Portrait, false, {10, 180}}, Case {O::PortraitUpsideDown, true, {10, 724}},
            Case {static_cast<O>(5), false, {10, 300}}}) {
        // Device and application are shared objects, so both the idiom and the orientation are set
        // again for each case before converting.
        ui::Device::currentDevice().setUserInterfaceIdiom(
            c.pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        ui::Application::sharedApplication().setStatusBarOrientation(c.orientation);
        EXPECT_EQ(GraphicEngine::convertTouchPoint({10, 300}), c.expected) << int(c.orientation);
    }
}

TEST_F(GraphicEngineTest, DistancesAreStraightOrWalked) {
    // The steps are 3 across and 4 down: 5 in a straight line, 3 + 4 = 7 when walked along the
    // axes. The negative y shows that the walked distance adds absolute differences; with signs it
    // would be -1.
    EXPECT_FLOAT_EQ(GraphicEngine::getDistanceBetweenPoints({0, 0}, {3, -4}), 5);
    EXPECT_FLOAT_EQ(GraphicEngine::getWalkingDistanceBetweenPoints({0, 0}, {3, -4}), 7);
    EXPECT_FLOAT_EQ(GraphicEngine::getWalkingDistanceBetweenPoints({-2, 5}, {-2, 5}), 0);
}

}
