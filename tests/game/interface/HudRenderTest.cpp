/*
 * Draws two HUD widgets, the tab bar and the timer sprite, and reads single pixels back to check
 * where their clipping starts and stops. The tests run once at 1 and once at 2 pixels per point.
 * The fixture multiplies the target's size by that scale, installs a director that reports it, and
 * scales the scene in draw(), so a clip worked out in points and not in pixels would miss the rows
 * that at() samples.
 */
#include "HudFixture.hpp"
#include "progression/RecordingEffect.hpp"

#include <engine/DirectorServices.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/progression/CCTimerSprite.hpp>
#include <game/shell/DataManager.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 480 x 320 point screen drawn at a number of pixels per point.
class ScaledDirector final : public engine::DirectorServices {
public:
    explicit ScaledDirector(float scale)
        : scale_(scale) {
        install(this);
    }
    ~ScaledDirector() override { install(nullptr); }

    // Width and height are those of the upright screen; the scene itself is 480 wide and 320 high.
    engine::Size displaySize() const override { return {320, 480}; }
    int deviceOrientation() const override { return 3; }
    engine::Point convertCoordinate(engine::Point p) const override { return {p.x, 320 - p.y}; }
    float contentScaleFactor() const override { return scale_; }

private:
    float scale_;
};

class HudRenderTest : public test::HudTest, public ::testing::WithParamInterface<int> {
protected:
    HudRenderTest()
        : HudTest(480 * GetParam(), 320 * GetParam())
        , scale(GetParam()) { }

    void SetUp() override {
        HudTest::SetUp();
        // Installs itself on construction, so it comes after the base set-up and goes before the
        // base tear-down.
        scaled = std::make_unique<ScaledDirector>(float(scale));
    }
    void TearDown() override {
        scaled = nullptr;
        HudTest::TearDown();
    }

    void draw(engine::SceneNode& node) {
        // Opaque black, so a pixel that nothing was drawn on passes dark().
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glPushMatrix();
        glScalef(float(scale), float(scale), 1);
        node.visit();
        glPopMatrix();
        glDisable(GL_BLEND);
        glFinish();
    }
    // The pixel under a point of the scene.
    graphics::Rgba at(float x, float y) const {
        // Points become pixels by truncation: at scale 2 the point (240, 160.5) reads pixel (480,
        // 321).
        return pixel(int(x * float(scale)), int(y * float(scale)));
    }
    static bool dark(graphics::Rgba p) { return p.r < 8 && p.g < 8 && p.b < 8; }

    int scale;
    std::unique_ptr<ScaledDirector> scaled;
};

TEST_P(HudRenderTest, TheTabBarIsCutAtItsBand) {
    game::DataManager::setBool(true, game::CCTabBar::firstRunKey);
    auto bar = game::CCTabBar::init();
    bar->setBarPosition({2, 220});
    bar->addTab("tab_staffs.png");
    bar->addTab("tab_device.png");
    layer->addChild(bar);
    // Half way down: the tabs' tops at 245, the band's top at 220.
    bar->extendTabs();
    seconds(0.4f);
    auto* tab = bar->tabs()[0].get();
    float x = tab->position().x;
    ASSERT_NEAR(tab->position().y + tab->contentSize().height / 2, 245, 2);
    draw(*layer);
    // Between 220 and 245 the upper part of the tab would show if the bar did not clip it; 210 and
    // 206 lie below the band's top, where it must show.
    EXPECT_TRUE(dark(at(x, 230))) << "above the band";
    EXPECT_TRUE(dark(at(x, 222))) << "above the band";
    EXPECT_FALSE(dark(at(x, 210))) << "inside the band";
    EXPECT_FALSE(dark(at(x, 206))) << "inside the band";
    // The scissor test is off again after the bar.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_P(HudRenderTest, TheCooldownBandFollowsTheRatio) {
    auto sprite = game::CCTimerSprite::initWithFile("sp_instant2.png");
    sprite->setPosition({240, 160});
    sprite->setOverlayPath("sp_effect.png");
    layer->addChild(sprite);
    // The picture alone, for reference.
    sprite->overlay()->setVisible(false);
    draw(*layer);
    auto bottom = 160 - sprite->overlay()->contentSize().height / 2;
    auto h = sprite->overlay()->contentSize().height;
    std::vector<graphics::Rgba> plain;
    // One sample per row of points, taken at the row's middle; the later draws are compared with
    // this list row by row.
    for (float y = bottom; y < bottom + h; y += 1)
        plain.push_back(at(240, y + 0.5f));

    std::vector<std::string> calls;
    auto effect = test::RecordingEffect::create("a", calls, 10);
    sprite->lock();
    sprite->setItemEffect(effect);
    // The band is (h - 16) * remaining / 10, so 5 of 10 gives half the full height.
    struct Case {
        float remaining;
        float band;
    };
    // Just below 0 on the update on which the effect ends: no band, and a valid clip.
    for (auto const& c :
        {Case {10, h - 16}, Case {5, (h - 16) / 2}, Case {0.0001f, 0}, Case {-0.01f, 0}}) {
        SCOPED_TRACE(c.remaining);
        effect->cooldown(c.remaining);
        frames(1);
        draw(*layer);
        // A remaining time below 0 must not reach the scissor as a negative height, which OpenGL
        // reports as an invalid value.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        int row = 0;
        for (float y = bottom; y < bottom + h; y += 1, ++row) {
            // The band starts 6 points above the picture's foot. The row at the band's top edge
            // counts as neither inside nor outside and goes unchecked; with band 0 that is the row
            // from bottom + 6 to bottom + 7.
            bool inBand = y >= bottom + 6 && y + 1 <= bottom + 6 + c.band;
            bool outside = y + 1 <= bottom + 6 || y >= bottom + 6 + c.band + 1;
            auto p = at(240, y + 0.5f);
            bool same = p.r == plain[std::size_t(row)].r && p.g == plain[std::size_t(row)].g
                && p.b == plain[std::size_t(row)].b;
            if (inBand) {
                EXPECT_FALSE(same) << "row " << row << " darkened";
            } else if (outside) {
                EXPECT_TRUE(same) << "row " << row << " untouched";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelsPerPoint, HudRenderTest, ::testing::Values(1, 2));

}
