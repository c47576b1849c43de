/*
 * Checks actions by their effect on screen: a colour layer is moved and faded by a Spawn, drawn at
 * three moments, and single pixels are read back. The fixture gives the off-screen target, the
 * shared scheduler advances time, and each draw starts from black, so a pixel shows nothing but
 * the layer at its current opacity.
 */
#include "EngineFixture.hpp"
#include <support/GLFixture.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Layer.hpp>
#include <engine/RGBAProtocol.hpp>
#include <engine/SceneNode.hpp>
#include <engine/Scheduler.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace engine;

namespace {

// Large enough for the layer's final place, which ends at 40 + 16 = 56.
constexpr int side = 64;

// Draws into a side x side off-screen framebuffer, with fresh engine singletons.
class ActionRenderTest : public test::GLFixture {
protected:
    ActionRenderTest()
        : GLFixture(side, side) { }

    static void tick(float dt) { engine::Scheduler::sharedScheduler().tick(dt); }

    // With the director's blending: premultiplied by default, a colour layer
    // switches to source alpha while it is translucent.
    void drawScene(SceneNode& root) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        root.visit();
        glDisable(GL_BLEND);
        // Completes the drawing before pixels are read.
        glFinish();
    }

    // A difference of up to 2 per channel is accepted, to leave room for rounding in blending.
    void expectPixel(int x, int y, std::array<int, 3> expected, char const* when) const {
        auto p = pixel(x, y);
        std::array<int, 3> actual {p.r, p.g, p.b};
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(actual[i] - expected[i]), 2)
                << when << ": pixel (" << x << ", " << y << ") channel " << i << " is " << actual[i]
                << ", expected " << expected[i];
    }
};

}

TEST_F(ActionRenderTest, AMovingFadingColorLayerIsDrawnWhereAndAsOpaqueAsItsActionsSay) {
    auto root = SceneNode::node();
    // Entered before the layer is added, so that the layer is running and its actions aren't
    // paused.
    root->onEnter();
    auto quad = ColorLayer::layerWithColor({255, 128, 0, 255}, 16, 16);
    root->addChild(quad);
    quad->runAction(Spawn::actionOne(
        MoveTo::actionWithDuration(1, {40, 40}), FadeTo::actionWithDuration(1, 64)));

    drawScene(*root);
    expectPixel(8, 8, {255, 128, 0}, "before any tick");

    // The first tick counts no time; two more bring the progress to 0.5.
    for (int i = 0; i < 3; ++i)
        tick(0.25f);
    // Half of 40 is 20. The opacity goes from 255 to 64, so half way is 159.5, cut to 159.
    EXPECT_EQ(quad->position(), (Point {20, 20}));
    EXPECT_EQ(quad->opacity(), 159);
    drawScene(*root);
    // 159/255 of the colour over black.
    expectPixel(28, 28, {159, 80, 0}, "half way");
    // The layer now covers 20 to 35 on both axes, which leaves out 8 and 48.
    expectPixel(8, 8, {0, 0, 0}, "half way, where it started");
    expectPixel(48, 48, {0, 0, 0}, "half way, where it ends");

    while (quad->numberOfRunningActions() > 0)
        tick(0.25f);
    drawScene(*root);
    // 64/255 of the colour: 128 becomes about 32. The layer covers 40 to 55, so 39 is one pixel
    // outside.
    expectPixel(48, 48, {64, 32, 0}, "at the end");
    expectPixel(28, 28, {0, 0, 0}, "at the end, half way");
    expectPixel(39, 39, {0, 0, 0}, "at the end, just outside");
}
