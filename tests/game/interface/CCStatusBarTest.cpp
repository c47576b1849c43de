/*
 * Checks where the status bar puts its icons and texts on phone and tablet, which points count as
 * hits, and how the floating change texts run and end. Positions are already worked out when init
 * returns, so the device has to be chosen before it, and a later move needs a call to layout.
 * Tests that animate or remove the bar first add it to the fixture's layer, then step time with
 * seconds.
 */
#include "HudFixture.hpp"

#include <game/interface/CCStatusBar.hpp>

#include <gtest/gtest.h>

namespace {

using game::CCStatusBar;

class CCStatusBarTest : public test::HudTest { };

// The expected values assume a screen 320 points high with y growing upwards, so the icon row at
// 305 lies 15 below the top edge.
TEST_F(CCStatusBarTest, PhoneLayoutHangsFromTheTopLeftCorner) {
    auto bar = CCStatusBar::init();
    auto bg = bar->bgBar()->contentSize();
    EXPECT_EQ(bar->bgBar()->position(), (engine::Point {bg.width / 2, 320 - bg.height / 2}));
    EXPECT_EQ(bar->levelIcon()->position(), (engine::Point {10, 305}));
    EXPECT_EQ(bar->levelText()->position(),
        (engine::Point {10 + bar->levelIcon()->contentSize().width / 2 + 2, 290}));
    EXPECT_EQ(bar->moneyIcon()->position(), (engine::Point {135, 305}));
    EXPECT_EQ(bar->dayBG()->position(), (engine::Point {245, 305}));
    EXPECT_EQ(bar->dayText()->position(), (engine::Point {235, 287}));
    // The time background begins 2 points after the day background's width, and each of the two
    // texts is placed 10 left of its background: 245 - 10 = 235 for the day.
    float timeX = 245 + bar->dayBG()->contentSize().width + 2;
    EXPECT_EQ(bar->timeBG()->position(), (engine::Point {timeX, 305}));
    EXPECT_EQ(bar->timeText()->position(), (engine::Point {timeX - 10, 287}));
    EXPECT_EQ(bar->levelText()->anchorPoint(), (engine::Point {0, 0.5f}));
    EXPECT_EQ(bar->levelText()->fontSize(), 15);
    EXPECT_EQ(bar->dayText()->fontSize(), 11);
    EXPECT_FALSE(bar->changeMoneyText());
}

TEST_F(CCStatusBarTest, TabletOffsetsAreThePhonesScaledInDoubleAndTheDayBackgroundSitsTenLeft) {
    tablet();
    auto bar = CCStatusBar::init();
    EXPECT_EQ(bar->levelIcon()->position(), (engine::Point {float(10 * 1024.0 / 480), 738}));
    EXPECT_EQ(bar->scoreIcon()->position().x, float(50 * 1024.0 / 480));
    // 135 * 1024 / 480 comes to exactly 288, so no cast is needed here.
    EXPECT_EQ(bar->moneyIcon()->position().x, 288);
    // 245 * 1024 / 480 is 1568 / 3, about 522.67. The day background is then moved 10 left, while
    // the time background is measured from the unmoved 522.67. The sums stay in double until the
    // last cast because the comparison is exact.
    EXPECT_EQ(bar->dayBG()->position().x, float(1568.0 / 3 - 10));
    EXPECT_EQ(bar->timeBG()->position().x,
        float(1568.0 / 3 + double(bar->dayBG()->contentSize().width) + 2));
    EXPECT_EQ(bar->dayText()->position().y, 728);
    EXPECT_EQ(bar->levelText()->fontSize(), 32);
    EXPECT_EQ(bar->timeText()->fontSize(), 24);
}

TEST_F(CCStatusBarTest, HitTestTakesTheLeftAndBottomEdgesButNotTheRightAndTop) {
    auto bar = CCStatusBar::init();
    auto size = bar->bgBar()->contentSize();
    // The bar hangs down from y 320, so 319.5 is still a hit while 320 itself is not.
    float bottom = 320 - size.height;
    struct Case {
        engine::Point point;
        bool hit;
    };
    Case const cases[] = {
        {{0, bottom}, true},
        {{0, 319.5f}, true},
        {{size.width / 2, bottom}, true},
        {{size.width - 0.5f, 319.5f}, true},
        {{size.width, 310}, false},
        {{size.width / 2, 320}, false},
        {{-0.5f, 310}, false},
        {{10, bottom - 0.5f}, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(bar->hitTest(c.point), c.hit) << c.point.x << ", " << c.point.y;
}

TEST_F(CCStatusBarTest, BarPositionTakesEffectAtTheNextLayout) {
    auto bar = CCStatusBar::init();
    auto before = bar->moneyIcon()->position();
    // The bar starts at {0, 320}; moving it to {20, 300} therefore shifts the icon by +20 and -20
    // once layout has run.
    bar->setBarPosition({20, 300});
    EXPECT_EQ(bar->moneyIcon()->position(), before);
    bar->layout();
    EXPECT_EQ(bar->moneyIcon()->position(), (engine::Point {before.x + 20, before.y - 20}));
}

TEST_F(CCStatusBarTest, ASecondChangeRestartsTheFirst) {
    auto bar = CCStatusBar::init();
    layer->addChild(bar, 10002);
    bar->setMoneyText("120");
    bar->showChangeMoneyText("+20", true);
    auto* change = bar->changeMoneyText();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->zOrder(), 20);
    EXPECT_EQ(change->color(), (engine::Color3B {17, 116, 0}));
    seconds(1);
    auto home = bar->moneyText()->position();
    EXPECT_GT(change->position().y, home.y);
    EXPECT_LT(change->opacity(), 255);

    // This comes one second into the first run, when the label has already risen and begun to
    // fade. It must jump back to its start at full opacity, or the old run would carry on
    // underneath the new one.
    bar->showChangeMoneyText("-7", false);
    EXPECT_EQ(bar->changeMoneyText(), change) << "made once and reused";
    EXPECT_EQ(change->getText(), "-7");
    EXPECT_EQ(change->opacity(), 255);
    EXPECT_EQ(change->position(), home);
    EXPECT_EQ(change->color(), (engine::Color3B {119, 0, 0}));
    // The label rises first but finishes 8 points below its start, fully faded, within 2.1
    // seconds.
    seconds(2.1f);
    EXPECT_FLOAT_EQ(change->position().y, home.y - 8);
    EXPECT_EQ(change->opacity(), 0);

    bar->showChangeScoreText("+0.5%", true);
    EXPECT_EQ(bar->changeScoreText()->position(), bar->scoreText()->position());
}

TEST_F(CCStatusBarTest, TextsAndCleanup) {
    auto bar = CCStatusBar::init();
    layer->addChild(bar, 10002);
    bar->setTimeText("09:30");
    bar->setDayText("12");
    EXPECT_EQ(bar->timeText()->getText(), "09:30");
    EXPECT_EQ(bar->dayText()->getText(), "12");
    bar->showChangeScoreText("+1", true);
    // The local reference keeps the bar alive after the layer lets go, so its emptied state can be
    // examined. With the background gone, hitTest has nothing to measure and must answer false.
    layer->removeChild(bar.get(), engine::Cleanup::Yes);
    EXPECT_TRUE(bar->children().empty());
    EXPECT_FALSE(bar->bgBar());
    EXPECT_FALSE(bar->changeScoreText());
    EXPECT_FALSE(bar->hitTest({10, 310}));
}

}
