/*
 * Checks the wheel that converts coins into pet points, from the price rules up to the saved
 * result. A stored promotion sets the price, the size of a step and the number of uses; a view
 * made afterwards picks these up and limits its dial to what the player's money can pay for. The
 * tests turn the dial, tap OK, answer the confirmation and then compare GameGlobals, the saved
 * values and the run count kept for the promotion's uid. A promotion must therefore be stored
 * before the view is opened.
 */
#include "TransferWheelFixture.hpp"

#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <game/shell/DataManager.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <numbers>

namespace {

using game::CCTransferCoinsView;
constexpr double pi = std::numbers::pi;

class CCTransferCoinsViewTest : public test::TransferWheelTest {
protected:
    // Turns the dial a good deal further than any limit, then lets it tick.
    void turnFully(CCTransferCoinsView& view, double angle = 1.5 * pi) {
        // The default 1.5π is 7.5 steps, as ten steps make one turn. The half second afterwards
        // lets the dial coast to its resting place before a test reads the step.
        turn(dialCentre(view), 0, angle);
        seconds(0.5f);
    }
    // Reads the saved count itself, so a test can tell what was stored from what usecount()
    // reports.
    static int runCount(int uid) {
        return int(foundation::UserDefaults::standardUserDefaults().integerForKey(
            CCTransferCoinsView::runCountKey(uid)));
    }
    // Taps OK and answers the confirmation with the button titled answer.
    void confirm(CCTransferCoinsView& view, std::string const& answer = "OK") {
        // The ASSERT and FAIL in this helper leave only the helper, not the test that called it,
        // so a test runs on after a failure here.
        tap(centreOf(view.okButton()));
        auto* alert = view.confirmAlert();
        ASSERT_NE(alert, nullptr);
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            if (alert->buttonTitleAtIndex(i) == answer) {
                // The view lets go of its alert when it is dismissed; this reference keeps the
                // alert alive until the call has returned.
                base::Ref<ui::AlertView> keep(alert);
                alert->dismissWithClickedButtonIndex(i, false);
                return;
            }
        }
        FAIL() << "no button " << answer;
    }
};

TEST_F(CCTransferCoinsViewTest, ThePriceRulesFollowTheStoreAndSaturate) {
    struct Row {
        char const* name;
        // An empty list means that no promotion is stored at all, which brings in the defaults.
        std::vector<base::Dictionary::Entry> store;
        int step;
        int coins;
        int points;
        // The money given to stepsForCoins; it is separate from the step priced in the same row.
        int reach;
        int stepsReached;
    };
    // The ordinary rows fit a square law: coins = base × (scale × step)², points = step × step
    // size. Step 3 costs 10000 × 9 = 90000, and scale 2 at step 2 costs 10000 × 16 = 160000. Going
    // back, 100000 coins are 10 bases, whose root 3.16 is cut to 3 steps. Results too large for an
    // int stay at INT_MAX. With a price of 0 some coins reach INT_MAX steps, but no coins reach
    // none.
    std::vector<Row> const rows {
        {"defaults, no store", {}, 3, 90000, 30, 100000, 3},
        {"money equal to the base", {}, 1, 10000, 10, 10000, 1},
        {"one coin less", {}, 1, 10000, 10, 9999, 0},
        {"step 9", {}, 9, 810000, 90, 1000000, 10},
        {"a step of 2.5 counts as 2", {{"step", 2.5}}, 3, 90000, 6, 40000, 2},
        {"scale 2 doubles the steps' size", {{"scale", 2.0}}, 2, 160000, 20, 160000, 2},
        {"a huge base saturates", {{"base", 1e300}}, 1, INT_MAX, 10, INT_MAX, 0},
        {"a huge scale saturates", {{"scale", 1e200}}, 1, INT_MAX, 10, INT_MAX, 0},
        {"a huge step saturates", {{"step", 1e20}}, 2, 40000, INT_MAX, 0, 0},
        {"scale 0: free steps without end", {{"scale", 0.0}}, 5, 0, 50, 10000, INT_MAX},
        {"base 0 and no coins", {{"base", 0}}, 5, 0, 50, 0, 0},
        {"base 0 and some coins", {{"base", 0}}, 5, 0, 50, 5000, INT_MAX},
        {"a negative base reaches nothing", {{"base", -10000}}, 1, -10000, 10, 10000, 0},
        {"the handler's defaults", {{"step", 0}, {"base", INT_MAX}, {"scale", 1}}, 1, INT_MAX, 0,
            INT_MAX, 1},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The store outlives a row, so it is removed here; otherwise a row without a store would
        // see the promotion of the row before.
        foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
            CCTransferCoinsView::dataStoreKey);
        if (!row.store.empty())
            storePromotion(base::Dictionary::create(row.store));
        // The view is made only after the store is written, since it takes its prices from there.
        auto view = CCTransferCoinsView::node();
        EXPECT_EQ(view->coinsForStep(row.step), row.coins);
        EXPECT_EQ(view->gamePointsForStep(row.step), row.points);
        EXPECT_EQ(view->stepsForCoins(row.reach), row.stepsReached);
    }
}

TEST_F(CCTransferCoinsViewTest, TheStoreSetsThePromotionAndItsUseCountPerUid) {
    // Without a store: the defaults, and nothing may be converted.
    auto plain = CCTransferCoinsView::node();
    // The default prices work without a promotion, but a maximum of 0 uses means no conversion can
    // go through.
    EXPECT_EQ(plain->baseCost(), 10000);
    EXPECT_EQ(plain->curveScale(), 1);
    EXPECT_EQ(plain->stepSize(), 10);
    EXPECT_EQ(plain->uid(), 0);
    EXPECT_FALSE(CCTransferCoinsView::active());
    EXPECT_EQ(CCTransferCoinsView::max_usecount(), 0);

    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The count is saved under a key ending in the uid, so promotion 17 starts with two of its
    // three uses spent.
    defaults.setInteger(2, CCTransferCoinsView::runCountKey(17));
    EXPECT_EQ(CCTransferCoinsView::runCountKey(17), "xfercoins_runcount17");
    storePromotion(base::Dictionary::create({{"active", true}, {"freq", 3}, {"step", 20},
        {"base", 5000}, {"scale", 0.5}, {"uid", 17}}));
    auto view = CCTransferCoinsView::node();
    EXPECT_EQ(view->baseCost(), 5000);
    EXPECT_EQ(view->curveScale(), 0.5);
    EXPECT_EQ(view->stepSize(), 20);
    EXPECT_EQ(view->uid(), 17);
    EXPECT_TRUE(CCTransferCoinsView::active());
    EXPECT_EQ(CCTransferCoinsView::max_usecount(), 3);
    EXPECT_EQ(CCTransferCoinsView::usecount(), 2);

    // A new uid starts at 0 uses; a store that is not a dictionary counts as none.
    storePromotion(base::Dictionary::create({{"active", false}, {"uid", 18}}));
    // The activity flag and the use counts are static and cached, so a changed store is read again
    // here without making a view.
    CCTransferCoinsView::loadStaticCachedValues();
    EXPECT_FALSE(CCTransferCoinsView::active());
    EXPECT_EQ(CCTransferCoinsView::usecount(), 0);
    // A plain string under the store's key must be handled like an absent promotion, not read as a
    // dictionary.
    defaults.setObject(base::Value("active"), CCTransferCoinsView::dataStoreKey);
    auto odd = CCTransferCoinsView::node();
    EXPECT_EQ(odd->baseCost(), 10000);
    EXPECT_EQ(CCTransferCoinsView::max_usecount(), 0);
}

TEST_F(CCTransferCoinsViewTest, TheDialReachesTheStepsTheMoneyPaysFor) {
    struct Row {
        char const* name;
        std::vector<base::Dictionary::Entry> store;
        int money;
        bool locked;
        // In radians, at 2π / 10 for a step: three steps are 0.6π. A value of 0 stands for no
        // upper limit, not for a dial held at 0.
        double maxTheta;
        int step;
    };
    // Locked and without limits are different cases. Money below the base locks the dial: 9999
    // against 10000. With scale 10 the money covers the base, but the first step costs 10000 × 100
    // = 1000000, so no step is in reach, the limit comes out as 0 and the dial turns freely while
    // the step stays 0.
    std::vector<Row> const rows {
        {"money equal to the base", {}, 10000, false, 2 * pi / 10, 1},
        {"one coin less locks the dial", {}, 9999, true, 0, 0},
        {"100000 coins reach step 3", {}, 100000, false, 3 * 2 * pi / 10, 3},
        {"no reachable step: the dial is free", {{"scale", 10.0}}, 10000, false, 0, 0},
        {"a huge base locks", {{"base", 1e300}}, INT_MAX, true, 0, 0},
        {"scale 0 steps on without end", {{"scale", 0.0}}, 10000, false,
            double(INT_MAX) / 10 * 2 * pi, 8},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
            CCTransferCoinsView::dataStoreKey);
        if (!row.store.empty())
            storePromotion(base::Dictionary::create(row.store));
        auto& view = openCoins(row.money, 3);
        auto* dial = view.dial();
        EXPECT_EQ(dial->isTouchEnabled(), !row.locked);
        EXPECT_EQ(dial->min_theta(), 0);
        EXPECT_NEAR(dial->max_theta(), row.maxTheta, 1e-6);
        turnFully(view);
        // Only the row with scale 10 gets here: the arrow passes the full 1.5π, and the checks
        // below still expect the price of step 0.
        if (!row.locked && row.maxTheta == 0) {
            EXPECT_GT(dial->theta(), 1.5 * pi) << "turns without limits";
        }
        // In the row with scale 0 nothing holds the dial back: the turn gives 7.5 steps and the
        // wheel settles on 8, at a price of 0 coins and 80 points.
        EXPECT_EQ(view.curStepMoney(), view.coinsForStep(row.step));
        EXPECT_EQ(view.curStepGamePoints(), view.gamePointsForStep(row.step));
        EXPECT_EQ(view.costText()->getText(), std::to_string(view.coinsForStep(row.step)));
        EXPECT_EQ(view.petPointText()->getText(), std::to_string(view.gamePointsForStep(row.step)));
        // Each row needs a fresh fixture. The framework has already called SetUp once and will
        // call TearDown once more, so this order keeps the calls in pairs.
        TearDown();
        SetUp();
    }
}

TEST_F(CCTransferCoinsViewTest, ConfirmingPaysTheCoinsGivesTheVovAzavuzAndCountsTheRun) {
    storePromotion(base::Dictionary::create({{"active", true}, {"freq", 2}, {"uid", 7}}));
    auto& view = openCoins(100000, 5);
    // The face drops the wheel at the end of the test; this reference keeps it alive so that its
    // parent can still be read.
    base::Ref<CCTransferCoinsView> kept(&view);
    EXPECT_EQ(view.cashLabel()->getText(), "100000");
    EXPECT_EQ(view.ppLabel()->getText(), "5");
    // 100000 coins reach step 3, which costs 90000 and gives 30 points. That leaves 10000 coins,
    // and the 5 points held become 35.
    turnFully(view);
    EXPECT_EQ(view.costText()->getText(), "90000");
    EXPECT_EQ(view.petPointText()->getText(), "30");
    tap(centreOf(view.okButton()));
    auto* alert = view.confirmAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Confirm Conversion");
    EXPECT_EQ(alert->message(),
        "Convert 90000 coins to 30 Vov Azavuz? This is a limited time offer and can be done only "
        "once per promotion.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    // Behind the alert the dial is turned back: what the alert showed is converted.
    turn(dialCentre(view), 0, -1.5 * pi);
    seconds(0.5f);
    EXPECT_EQ(view.curStepMoney(), 0);
    base::Ref<ui::AlertView> keep(alert);
    alert->dismissWithClickedButtonIndex(1, false);

    auto const& globals = game::GameGlobals::shared();
    EXPECT_EQ(globals.money, 10000);
    EXPECT_EQ(globals.petPoints, 35);
    // The default of -1 can't be mistaken for a balance, so a value that was never saved would
    // show.
    EXPECT_EQ(game::DataManager::getIntForKey("DATA_MONEY", -1), 10000);
    EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS", -1), 35);
    // One of the two uses is spent, both in the cached count and in the saved one for uid 7.
    EXPECT_EQ(CCTransferCoinsView::usecount(), 1);
    EXPECT_EQ(runCount(7), 1);
    EXPECT_EQ(view.confirmAlert(), nullptr);
    // The wheel slides away and is gone.
    seconds(0.5f);
    EXPECT_EQ(face->transferCoinsView(), nullptr);
    EXPECT_EQ(kept->parent(), nullptr);
    // An empty list shows that the refusal message did not come up.
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(CCTransferCoinsViewTest, UsedUpOrWithoutAPromotionTheConversionIsRefused) {
    struct Row {
        char const* name;
        bool store;
        int runs;
    };
    // The two refusals have different causes: without a promotion the maximum is 0 uses, while in
    // the second row the single use allowed has already been made.
    Row const rows[] = {{"no promotion stored", false, 0}, {"the uses are spent", true, 1}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.store)
            storePromotion(base::Dictionary::create({{"active", true}, {"freq", 1}, {"uid", 9}}));
        foundation::UserDefaults::standardUserDefaults().setInteger(
            row.runs, CCTransferCoinsView::runCountKey(9));
        auto& view = openCoins(20000, 5);
        turnFully(view);
        // The dial works and has a step to offer, so the refusal comes from the use count and not
        // from a lack of money.
        ASSERT_EQ(view.curStepMoney(), 10000);
        confirm(view);
        // The confirmation just answered isn't in this list; the refusal is its one entry.
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, "");
        EXPECT_EQ(alerts.shown[0].message, "Sorry coins to PP convertion is not available");
        auto const& globals = game::GameGlobals::shared();
        EXPECT_EQ(globals.money, 20000);
        EXPECT_EQ(globals.petPoints, 5);
        EXPECT_EQ(runCount(9), row.runs);
        seconds(0.5f);
        // A refusal leaves the wheel open, unlike a conversion, which slides it away.
        EXPECT_EQ(face->transferCoinsView(), &view);
        TearDown();
        SetUp();
    }
}

TEST_F(CCTransferCoinsViewTest, OnlyItsOwnAlertsOKConverts) {
    storePromotion(base::Dictionary::create({{"active", true}, {"freq", 5}, {"uid", 3}}));
    auto& view = openCoins(40000, 0);
    turnFully(view);
    struct Row {
        char const* title;
        char const* button;
    };
    // Each row gets one half right: the first has the button but a foreign title, the second has
    // the title but another button. Both must match before anything is converted.
    Row const others[] = {{"Restore Previous Save", "OK"}, {"Confirm Conversion", "Yes"}};
    for (auto const& other : others) {
        auto alert = ui::AlertView::create(other.title, "", nullptr, "Cancel", {other.button});
        // Index 1 is the first button after Cancel, the same place OK has in the wheel's own
        // alert.
        view.didDismissWithButtonIndex(*alert, 1);
    }
    // Its own alert, cancelled.
    confirm(view, "Cancel");
    EXPECT_EQ(game::GameGlobals::shared().money, 40000);
    EXPECT_EQ(runCount(3), 0);
    // Cancelling left the dial where it was, so a second OK converts step 2: all 40000 coins for
    // 20 points.
    confirm(view);
    EXPECT_EQ(game::GameGlobals::shared().money, 0);
    EXPECT_EQ(game::GameGlobals::shared().petPoints, 20);
    EXPECT_EQ(runCount(3), 1);
}

TEST_F(CCTransferCoinsViewTest, TheButtonsCloseSwitchAndAskNothingWithoutAStep) {
    // 5000 coins are less than the base of 10000, so the dial is locked and the step stays 0.
    auto& view = openCoins(5000, 0);
    // OK with step 0 asks nothing.
    tap(centreOf(view.okButton()));
    EXPECT_EQ(view.confirmAlert(), nullptr);
    // The mode button switches to the other wheel.
    tap(centreOf(view.modeButton()));
    seconds(0.5f);
    EXPECT_EQ(face->transferCoinsView(), nullptr);
    ASSERT_NE(ppView(), nullptr);
    face->hideTransferPPView();
    seconds(0.5f);
    face->showTransferCoinsView();
    seconds(0.5f);
    // The face has let go of the first wheel, so view must not be used from here on; coinsView()
    // gives the new one.
    ASSERT_NE(coinsView(), nullptr);
    tap(centreOf(coinsView()->closeButton()));
    seconds(0.5f);
    EXPECT_EQ(face->transferCoinsView(), nullptr);
    EXPECT_EQ(face->transferPPView(), nullptr);
}

TEST_F(CCTransferCoinsViewTest, TheLampsRingTheWheelAndOneRunsRound) {
    auto& view = openCoins(0, 0);
    ASSERT_EQ(view.lamps().size(), 12u);
    auto centre = view.wheel()->position();
    // The lamps stand on a circle of 85 % of the wheel's half width.
    float radius = view.wheel()->contentSize().width * 0.85f * 0.5f;
    auto const& lamps = view.lamps();
    EXPECT_NEAR(lamps[0]->position().x, centre.x, 1e-3);
    EXPECT_NEAR(lamps[0]->position().y, centre.y - radius, 1e-3);
    // Clockwise from the bottom: the fourth lamp stands left of the centre.
    EXPECT_NEAR(lamps[3]->position().x, centre.x - radius, 1e-3);
    // Twelve lamps are 30° apart, so index 3 is a quarter turn from the bottom.
    EXPECT_NEAR(lamps[3]->position().y, centre.y, 1e-3);
    for (int i = 0; i < 14; ++i) {
        seconds(0.1f);
        // The lit lamp is the one before blinkStep. Adding 11 instead of taking away 1 keeps the
        // index in range: step 0 gives 11, where -1 % 12 would stay -1.
        int lit = (view.blinkStep() + 11) % 12;
        EXPECT_EQ(view.litLamp()->position(), lamps[std::size_t(lit)]->position());
    }
}

}

namespace {

TEST_F(CCTransferCoinsViewTest, OnTheTabletThePanelKeepsThePhonesSize) {
    // The device is switched before the wheel is opened, as the layout is checked on a view built
    // for the tablet.
    tablet();
    auto& view = openCoins(20000, 0);
    EXPECT_EQ(view.position(), (engine::Point {0, 0}));
    // The tablet's art is twice the phone's: it is drawn at half its size, where the
    // phone's layout puts it.
    EXPECT_EQ(view.wheel()->scale(), 0.5f);
    EXPECT_EQ(view.wheel()->position(), (engine::Point {130, 130}));
    EXPECT_EQ(view.dial()->rotatorSprite()->scale(), 0.5f);
    // contentSize leaves the scale out, so the extra 0.5 brings the width to its drawn size.
    auto radius = view.wheel()->contentSize().width * 0.5f * 0.85f * 0.5f;
    EXPECT_NEAR(view.lamps()[0]->position().y, 130 - radius, 1e-3);
    // A quarter turn round the arrow reaches the one step that 20000 coins pay for.
    turn(dialCentre(view), 0, pi / 2, 60);
    seconds(1);
    EXPECT_EQ(view.curStepMoney(), 10000);
    // The drawn box of the close button takes the tap.
    auto close = view.closeButton()->position();
    // At half scale the button reaches a quarter of its content width to each side of its centre;
    // 0.2 is just inside that edge.
    tap({close.x + view.closeButton()->contentSize().width * 0.2f, close.y});
    seconds(0.5f);
    EXPECT_EQ(face->transferCoinsView(), nullptr);
}

}
