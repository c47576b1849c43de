/*
 * Drives the tab bar through layout, sliding, selection, touches and the first-run hint, with
 * simulated time. The fixture is the bar's delegate and collects the reported tab numbers in told,
 * so a test can check both what was reported and what was kept quiet. The hint selects tabs by
 * itself after an extension, so tests that slide the bar for other reasons call noHint before
 * extendTabs. Tabs rest with their top edge at 340 when retracted and at 290, the bar's own y,
 * when extended.
 */
#include "HudFixture.hpp"

#include <game/interface/CCTabBar.hpp>
#include <game/shell/DataManager.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

using game::CCTabBar;

class CCTabBarTest : public test::HudTest, public game::CCTabBarDelegate {
protected:
    // The base SetUp runs first, as the bar is added to the fixture's layer here. The bar begins
    // without tabs; each test adds as many as it needs.
    void SetUp() override {
        HudTest::SetUp();
        bar = CCTabBar::init();
        bar->setBarPosition({2, 290});
        bar->setDelegate(this);
        layer->addChild(bar, 10002);
    }
    void addFourTabs() {
        for (char const* icon :
            {"tab_staffs.png", "tab_device.png", "tab_wall.png", "tab_pet_pt.png"})
            bar->addTab(icon);
    }
    void ccTabBar(CCTabBar&, int tab) override { told.push_back(tab); }

    // The top edge of each tab.
    std::vector<float> tops() const {
        // Tab positions are centres, so half the height is added to get an edge that can be
        // compared with one number for tabs of different heights.
        std::vector<float> edges;
        for (auto const& tab : bar->tabs())
            edges.push_back(tab->position().y + tab->contentSize().height / 2);
        return edges;
    }
    // Marks the hint as already shown. The value comes before the key in this call.
    void noHint() { game::DataManager::setBool(true, CCTabBar::firstRunKey); }

    base::Ref<CCTabBar> bar;
    std::vector<int> told;
};

TEST_F(CCTabBarTest, LayoutOverlapsNeighboursAndHighlightsTheSelectedTab) {
    addFourTabs();
    auto const& tabs = bar->tabs();
    ASSERT_EQ(tabs.size(), 4u);
    float x = 2;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto size = tabs[i]->contentSize();
        EXPECT_EQ(tabs[i]->position(), (engine::Point {x + size.width / 2, 340 - size.height / 2}));
        EXPECT_EQ(tabs[i]->texture(), texture(i == 0 ? "tab2.png" : "tab1.png"));
        // Neighbours overlap by 5 points: after a tab 40 wide starting at x 2, the next would
        // start at 2 + 40 - 5 = 37.
        x += size.width - 5;
    }
    EXPECT_TRUE(bar->isRetracted());
}

TEST_F(CCTabBarTest, SlideStates) {
    noHint();
    addFourTabs();
    struct Step {
        char const* what;
        // A null op means the step just lets more time pass. Steps share one bar, so each starts
        // from the state the previous one left.
        void (CCTabBar::*op)();
        float after;
        bool retracted, inTransition;
        float top;
    };
    // After 0.4 seconds an extension is half way: 340 - 50 / 2 = 315. A retraction overshoots,
    // which is why 346.5 appears before the tabs settle at 340. The ignored calls must not start a
    // new transition.
    Step const steps[] = {
        {"extend", &CCTabBar::extendTabs, 0.4f, false, true, 315},
        {"extended", nullptr, 0.5f, false, false, 290},
        {"extend again: ignored", &CCTabBar::extendTabs, 0.1f, false, false, 290},
        {"retract", &CCTabBar::retractTabs, 0.9f, true, false, 340},
        {"retract again: ignored", &CCTabBar::retractTabs, 0.1f, true, false, 340},
        {"extend, then retract half way", &CCTabBar::extendTabs, 0.4f, false, true, 315},
        {"retract from there", &CCTabBar::retractTabs, 0.5f, true, true, 346.5f},
        {"still ends in place", nullptr, 0.4f, true, false, 340},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.op)
            (bar.get()->*step.op)();
        seconds(step.after);
        EXPECT_EQ(bar->isRetracted(), step.retracted);
        EXPECT_EQ(bar->inTransition(), step.inTransition);
        // The tolerance of 1.5 points allows for time advancing in whole frames.
        for (float top : tops())
            EXPECT_NEAR(top, step.top, 1.5f);
    }
}

TEST_F(CCTabBarTest, SelectionDuringASlideShowsWhenTheSlideEnds) {
    noHint();
    addFourTabs();
    bar->extendTabs();
    seconds(0.2f);
    // The slide is still running here. The delegate and selectedTab change at once, but the tab
    // pictures wait until the slide is over.
    bar->selectTab(2, false);
    EXPECT_EQ(told, (std::vector<int> {2}));
    EXPECT_EQ(bar->selectedTab(), 2);
    EXPECT_EQ(bar->tabs()[2]->texture(), texture("tab1.png"));
    seconds(0.7f);
    EXPECT_EQ(bar->tabs()[2]->texture(), texture("tab2.png"));
    EXPECT_EQ(bar->tabs()[0]->texture(), texture("tab1.png"));
}

TEST_F(CCTabBarTest, OutOfRangeOrCurrentSelectionsAndSilentOnesTellNobody) {
    addFourTabs();
    // Tab 0 is already selected, and -1, 4 and 9 lie outside the valid range 0 to 3 for four tabs.
    for (int index : {0, -1, 4, 9})
        bar->selectTab(index, false);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(bar->selectedTab(), 0);
    // The second argument silences the delegate but still changes the selection.
    bar->selectTab(3, true);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(bar->selectedTab(), 3);
}

TEST_F(CCTabBarTest, TouchesPassOnUnlessTheTabsAreOutOrComingOut) {
    noHint();
    addFourTabs();
    // Reads the tab's place at the moment of the call. Tabs move during a slide, so the touch has
    // to be built again after each wait.
    auto on = [&](std::size_t i) {
        auto* tab = bar->tabs()[i].get();
        return engine::Point {tab->position().x, tab->position().y};
    };
    auto touches = touchAt(on(1));
    EXPECT_FALSE(bar->ccTouchesBegan(touches, nullptr)) << "retracted";
    bar->extendTabs();
    seconds(0.1f);
    touches = touchAt(on(1));
    EXPECT_TRUE(bar->ccTouchesBegan(touches, nullptr)) << "extending";
    EXPECT_EQ(told, (std::vector<int> {1}));
    seconds(1);
    touches = touchAt(on(1));
    EXPECT_TRUE(bar->ccTouchesBegan(touches, nullptr)) << "the selected tab swallows the touch";
    EXPECT_EQ(told, (std::vector<int> {1}));
    touches = touchAt({470, 100});
    EXPECT_FALSE(bar->ccTouchesBegan(touches, nullptr)) << "outside every tab";
    bar->retractTabs();
    seconds(0.1f);
    touches = touchAt(on(2));
    EXPECT_FALSE(bar->ccTouchesBegan(touches, nullptr)) << "retracting";
}

TEST_F(CCTabBarTest, TheFirstRunHintTellsTabsOneTwoAndZeroOncePerInstallation) {
    addFourTabs();
    bar->extendTabs();
    // The hint waits for the extension to finish, and its key is stored as soon as the finger
    // appears, not when the hint ends.
    seconds(0.9f);
    ASSERT_TRUE(bar->tutorialFinger());
    EXPECT_TRUE(game::DataManager::getBoolForKey(CCTabBar::firstRunKey));
    auto& first = *bar->tabs()[0];
    EXPECT_EQ(bar->tutorialFinger()->position(),
        (engine::Point {
            first.position().x + 20, first.position().y - first.contentSize().height / 2}));
    seconds(2.6f);
    EXPECT_EQ(told, (std::vector<int> {1}));
    // The finger goes on to tab 2 and finally back to tab 0, leaving the original selection in
    // place before it disappears.
    seconds(5);
    EXPECT_EQ(told, (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(bar->selectedTab(), 0);
    EXPECT_FALSE(bar->tutorialFinger());

    bar->retractTabs();
    seconds(1);
    bar->extendTabs();
    seconds(1);
    EXPECT_FALSE(bar->tutorialFinger());
}

TEST_F(CCTabBarTest, ATouchOrARetractionEndsTheHintButItStillCountsAsShown) {
    addFourTabs();
    bar->extendTabs();
    seconds(0.9f);
    ASSERT_TRUE(bar->tutorialFinger());
    bar->retractTabs();
    EXPECT_FALSE(bar->tutorialFinger());
    EXPECT_TRUE(game::DataManager::getBoolForKey(CCTabBar::firstRunKey));
    // Eight seconds is longer than the 2.6 + 5 in which the full hint made its selections above,
    // so any selection left pending would show up in told.
    seconds(8);
    EXPECT_TRUE(told.empty());
}

TEST_F(CCTabBarTest, WithFewerThanTwoTabsTheHintNeverShows) {
    bar->addTab("tab_staffs.png");
    bar->extendTabs();
    seconds(1);
    EXPECT_FALSE(bar->tutorialFinger());
    // Reading the key as an optional string tells an absent value from a stored false. It stays
    // absent, so the hint has not been used up.
    EXPECT_FALSE(game::DataManager::getStringForKey(CCTabBar::firstRunKey).has_value());
}

}
