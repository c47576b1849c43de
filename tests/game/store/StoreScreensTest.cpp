// The Vov Azavuz purchase screen and the Vov Azavuz-to-coins screen over the root view
// controller in a window, under the manual clock and with the scripted device store:
// the loading panel's phases and which taps act in each, the titles and texts, the
// offer-wall switch, opening and closing on the phone and the tablet, and the lots of
// the transfer with their money, saved values and animation.

#include "shell/ShellFakes.hpp"

#include <game/interface/Interface.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <game/store/InAppPurchaseViewController.hpp>
#include <game/store/PaymentConfirmation.hpp>
#include <game/store/TransferPetPointsViewController.hpp>
#include <support/LogCapture.hpp>
#include <ui/Button.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

using game::GameGlobals;
using game::InAppPurchaseViewController;
using game::TransferPetPointsViewController;
using Outcome = services::SKPaymentQueue::Outcome;
using Answer = services::SKPaymentQueue::RequestAnswer;

namespace {

// Kept in package order, so index 0 belongs to package 1 and to iBuyButton(1). The panel test buys
// productIDs[0] through the root view controller and puts the whole list back on sale after it
// resets the queue's script.
std::string const productIDs[] = {game::InAppPurchaseSetting::getPackage1ProductID(),
    game::InAppPurchaseSetting::getPackage2ProductID(),
    game::InAppPurchaseSetting::getPackage3ProductID(),
    game::InAppPurchaseSetting::getPackage4ProductID(),
    game::InAppPurchaseSetting::getPackage5ProductID()};

// Sends the touch event straight to the button's actions, without going through a touch at a
// position. The assertion returns from this helper only: with a null button the test is marked as
// failed but its body runs on.
void tap(ui::Button* button) {
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
}

// Each test calls show() first, then opens one or more screens over the root and drives them by
// taps and frames. Nothing moves between frames, so a check right after a tap sees only what the
// tap did directly, and timed work needs frame() or refresh().
class StoreScreensTest : public test::AppShellTest {
protected:
    // The result is dropped because the call is made for its effect: the shared purchase manager
    // is asked for before a test body scripts the store queue.
    StoreScreensTest() { game::InAppPurchase::sharedManager(); }
    // Ends the director only when a game was started and still has a running scene. The null check
    // on root matters for the last test, which ends the director itself between its two passes and
    // clears root.
    ~StoreScreensTest() override {
        if (root && root->mainScene() && engine::Director::sharedDirector().runningScene())
            engine::Director::sharedDirector().end();
    }

    // The root view controller shown in a window of the phone's (or the tablet's)
    // screen, the game started.
    game::RootViewController& show(bool pad = false) {
        // The idiom is set before the window and the root view controller are created, so both are
        // built for the device under test.
        ui::Device::currentDevice().setUserInterfaceIdiom(
            pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        // Both sizes are landscape. The tablet's height of 768 is also the starting offset that
        // the slide test expects.
        auto size = pad ? graphics::makeSize(1024, 768) : graphics::makeSize(480, 320);
        window = ui::Window::create(graphics::makeRect(0, 0, size.width, size.height));
        root = game::RootViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // One frame after the window becomes visible lets the game start before a test opens a
        // screen.
        frame();
        return *root;
    }

    // A screen opened over the root view controller as its openers open it: given the
    // root view controller (or none) and its texts filled by it.
    template<typename Screen> base::Ref<Screen> open(bool withRoot = true) {
        auto screen = Screen::create();
        // Without the root the screen keeps a null root pointer and the titles it was built with,
        // which two tests below rely on.
        if (withRoot) {
            screen->setPRootViewController(root.get());
            // The two filling methods take different screen types, so the choice has to be made at
            // compile time; with a plain if, both calls would have to compile for either screen.
            if constexpr (std::is_same_v<Screen, InAppPurchaseViewController>)
                root->createLocalizedInAppPurchaseImages(*screen);
            else
                root->createLocalizedTransferPPImages(*screen);
        }
        // The screen is opened over the root in both cases; withRoot decides only whether the
        // screen itself knows the root.
        game::StoreScreen::open(*root, screen);
        // Thirty frames let the opening finish. The slide test shows the tablet's view still
        // moving after 10 frames and at rest after 30.
        frame(30);
        return screen;
    }

    // Replaces the whole datastore on the fake server. The tests call it before opening a screen,
    // so that the screen finds the switch already set.
    void offerWall(bool on) {
        auto btx = base::Dictionary::create();
        btx->setObject("offerwall", on);
        server.stores["btx_datastore"] = btx;
    }

    // Frames past the screens' next refresh.
    static void refresh() { frame(16); }

    static GameGlobals& globals() { return GameGlobals::shared(); }

    // An owning reference. Screens are given root.get(), a plain pointer, so root has to stay set
    // for as long as a screen opened with it is in use.
    base::Ref<game::RootViewController> root;
};

// --- the purchase screen ---

TEST_F(StoreScreensTest, ThePanelFollowsThePhaseAndWhileBuyingOnlyCancelActsAndOnlyWhenConnecting) {
    // Each case opens a new screen, brings the queue into one phase by script, checks the panel,
    // then taps the buttons. The idle case stops after closing; the two busy cases first show that
    // the taps are ignored, then end the purchase and close.
    enum class Phase { Idle, Requesting, Paying };
    struct Case {
        char const* name;
        Phase phase;
        bool panel;
        bool cancelShown;
        char const* text;
    };
    Case const cases[] = {
        {"idle", Phase::Idle, false, false, ""},
        {"requesting", Phase::Requesting, true, true, "Connecting..."},
        {"paying", Phase::Paying, true, false, "Loading purchase item..."},
    };
    show();
    // With the offer wall switched on, a missing showOffers entry in the busy phases comes from
    // the phase and not from the switch.
    offerWall(true);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open<InAppPurchaseViewController>();
        ASSERT_EQ(root->presentedViewController(), screen.get());
        if (c.phase == Phase::Requesting) {
            // The product request is never answered, so the purchase stays in its connecting phase
            // until it is cancelled.
            storeQueue().script().answers = {Answer::Never};
            root->buyPackage(productIDs[0]);
        } else if (c.phase == Phase::Paying) {
            // The request is answered but the payment stays pending. The extra frame below lets
            // the purchase move on from the request to the payment.
            storeQueue().script().defaultOutcome = Outcome::Pending;
            root->buyPackage(productIDs[0]);
            frame();
        }
        // The panel follows the phase at the screen's timed refresh, not at the moment buyPackage
        // is called, so frames must pass before it is checked.
        refresh();
        EXPECT_EQ(screen->iLoadingView()->isHidden(), !c.panel);
        if (c.panel) {
            EXPECT_EQ(screen->iCancelPurchaseButton()->isHidden(), !c.cancelShown);
            EXPECT_EQ(screen->iLoadingLabel()->text(), c.text);
        }
        if (c.phase == Phase::Idle) {
            // Idle, buy, earn and close act; cancel does nothing.
            tap(screen->iCancelPurchaseButton());
            tap(screen->iEarnButton());
            EXPECT_EQ(log.only("ads.showOffers").size(), 1u);
            tap(screen->iBackButton());
            frame(30);
            EXPECT_FALSE(root->presentedViewController());
            // The idle screen is already closed here, and the remaining steps need a purchase
            // under way.
            continue;
        }
        // Busy: buy, earn and close are ignored.
        test::LogCapture captured;
        // Empties the log so that the offer-wall check below counts only taps made while busy, not
        // the one the idle case made.
        log.take();
        tap(screen->iBuyButton(2));
        tap(screen->iEarnButton());
        tap(screen->iBackButton());
        frame(30);
        EXPECT_FALSE(captured.contains("Cannot buy"));
        EXPECT_TRUE(log.only("ads.showOffers").empty());
        EXPECT_EQ(root->presentedViewController(), screen.get());
        // A valid timer shows that the close tap did not even begin to close the screen, because
        // closing stops the timer at once.
        EXPECT_TRUE(screen->updateTimer()->isValid());
        // Cancel ends a request; a payment on the queue cannot be cancelled.
        tap(screen->iCancelPurchaseButton());
        // After the tap on cancel, the requesting case is no longer buying while the paying case
        // still is. The panel hides the cancel button in the paying phase, but the tap is sent all
        // the same.
        EXPECT_EQ(root->isBuyingPackage(), c.phase == Phase::Paying);
        // Only the store can end a pending payment, so the test settles the transaction at the
        // front of the queue as cancelled. Without this the paying case would stay busy and could
        // not be closed.
        if (c.phase == Phase::Paying)
            storeQueue().settle(*storeQueue().transactions().front(), Outcome::Cancelled);
        frame(2);
        refresh();
        EXPECT_FALSE(root->isBuyingPackage());
        EXPECT_TRUE(screen->iLoadingView()->isHidden());
        EXPECT_EQ(globals().petPoints, 0);
        // Idle again: the screen can be left.
        tap(screen->iBackButton());
        frame(30);
        EXPECT_FALSE(root->presentedViewController());
        // Clears this case's answers and outcome so they do not reach the next one. The assignment
        // replaces the whole script, hence the product list is filled in again.
        storeQueue().script() = {};
        storeQueue().script().products = {std::begin(productIDs), std::end(productIDs)};
    }
}

// Covers the two ways a request can end without a payment. The tap on the back button is part of
// the proof: a busy screen ignores it, so the screen closing shows that the purchase has really
// ended.
TEST_F(StoreScreensTest, AFailedRequestOrAnUnknownProductEndsTheBusyPanel) {
    show();
    for (auto answer : {Answer::Fail, Answer::Respond}) {
        auto screen = open<InAppPurchaseViewController>();
        // Respond with nothing on sale: the product is unknown to the store.
        storeQueue().script().products.clear();
        // The empty product list matters only for Respond; with Fail the request breaks off
        // whatever is on sale.
        storeQueue().script().answers = {answer};
        tap(screen->iBuyButton(3));
        refresh();
        EXPECT_FALSE(root->isBuyingPackage());
        EXPECT_TRUE(screen->iLoadingView()->isHidden());
        tap(screen->iBackButton());
        frame(30);
        EXPECT_FALSE(root->presentedViewController());
    }
}

// One screen buys the five packages in turn, which also shows that each purchase frees the screen
// for the next.
TEST_F(StoreScreensTest, EachPackageBoughtFromTheScreenCreditsItsPointsOnce) {
    show();
    auto screen = open<InAppPurchaseViewController>();
    // Indexed by package - 1: package 3 reads points[2], so it must credit 460 and log the event
    // "Pet Point IAP Package=460".
    int const points[] = {100, 210, 460, 1250, 3000};
    for (int package = 1; package <= 5; ++package) {
        SCOPED_TRACE(package);
        // Starting from zero makes the balance equal to the credit, so crediting package 2 twice
        // would show as 420 instead of 210.
        globals().petPoints = 0;
        log.take();
        tap(screen->iBuyButton(package));
        // Four frames carry the purchase through request, payment and credit. The label is read
        // only after refresh(), as it is updated on the screen's timer.
        frame(4);
        EXPECT_EQ(globals().petPoints, points[package - 1]);
        EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Purchase Complete!"}));
        EXPECT_EQ(log.only("event"),
            std::vector<std::string>(
                {"event Pet Point IAP Package=" + std::to_string(points[package - 1])}));
        refresh();
        EXPECT_EQ(screen->iPetPointsLabel()->text(), std::to_string(points[package - 1]));
        EXPECT_FALSE(root->isBuyingPackage());
    }
    // Cancelled and failed payments credit nothing and free the screen.
    for (auto outcome : {Outcome::Cancelled, Outcome::Failed}) {
        globals().petPoints = 0;
        // Scripts the result of the one payment that follows. The largest package is bought, yet
        // the balance must stay at zero.
        storeQueue().script().outcomes = {outcome};
        tap(screen->iBuyButton(5));
        frame(4);
        refresh();
        EXPECT_EQ(globals().petPoints, 0);
        EXPECT_TRUE(screen->iLoadingView()->isHidden());
    }
}

// The screen is opened with a null root pointer, so each handler has to cope without one. Titles
// and balance must still appear, since they do not depend on the root.
TEST_F(
    StoreScreensTest, WithoutARootViewControllerItShowsTheBalanceAndTitlesAndIgnoresEveryButton) {
    show();
    // The switch is on, so the empty showOffers log comes from the missing root.
    offerWall(true);
    globals().petPoints = 37;
    auto screen = open<InAppPurchaseViewController>(false);
    EXPECT_EQ(screen->iPetPointsLabel()->text(), "37");
    int const points[] = {100, 210, 460, 1250, 3000};
    for (int package = 1; package <= 5; ++package)
        EXPECT_EQ(screen->iBuyButton(package)->currentTitle(),
            "+" + std::to_string(points[package - 1]) + "PP");
    for (int package = 1; package <= 5; ++package)
        tap(screen->iBuyButton(package));
    tap(screen->iEarnButton());
    tap(screen->iBackButton());
    frame(30);
    EXPECT_FALSE(root->isBuyingPackage());
    EXPECT_TRUE(log.only("ads.showOffers").empty());
    // Still presented after the tap on back: without the root the screen does not close itself
    // either.
    EXPECT_EQ(root->presentedViewController(), screen.get());
    EXPECT_TRUE(screen->iLoadingView()->isHidden());
    // A credit made elsewhere shows at the next refresh.
    globals().petPoints = 52;
    refresh();
    EXPECT_EQ(screen->iPetPointsLabel()->text(), "52");
}

// Compares the titles of a screen opened without the root to those of one that the root has
// filled, then opens a screen for each state of the offer-wall switch.
TEST_F(StoreScreensTest, TextsReplaceTheBuiltInTitlesOnlyWhenSetAndTheOfferWallSwitchShowsEarn) {
    show();
    auto plain = open<InAppPurchaseViewController>(false);
    // Reads the same four texts from either screen, in a fixed order that the expected list below
    // must follow.
    auto builtIn = [](InAppPurchaseViewController& s) {
        return std::vector<std::string>({s.iTitleLabel()->text(), s.iBackButton()->currentTitle(),
            s.iCancelPurchaseButton()->titleForState(ui::ControlState::Normal),
            s.iEarnButton()->titleForState(ui::ControlState::Normal)});
    };
    auto nibTitles = builtIn(*plain);
    for (auto const& title : nibTitles)
        EXPECT_FALSE(title.empty());
    // The plain screen has no root and ignores its own back button, so the root dismisses it. The
    // dismissal is not animated, and the next screen is opened without waiting for frames.
    root->dismissViewController(false);
    auto filled = open<InAppPurchaseViewController>();
    EXPECT_EQ(builtIn(*filled),
        std::vector<std::string>({"BUYPP", "BUTTON_BACK", "BUTTON_CANCEL", "EARNPP"}));
    tap(filled->iBackButton());
    frame(30);

    struct Case {
        char const* name;
        // An empty optional stands for a server without the datastore, which must give the same
        // result as one that says off.
        std::optional<bool> offerwall;
        bool shown;
    };
    for (auto const& c : {Case {"absent", std::nullopt, false}, Case {"off", false, false},
             Case {"on", true, true}}) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left behind; otherwise "absent" would not be certain to
        // start without the datastore.
        server.stores.erase("btx_datastore");
        if (c.offerwall)
            offerWall(*c.offerwall);
        auto screen = open<InAppPurchaseViewController>();
        // The button and its icon are made invisible through alpha and not through isHidden, so
        // whether the button is enabled is checked separately.
        EXPECT_EQ(screen->iEarnButton()->alpha(), c.shown ? 1 : 0);
        EXPECT_EQ(screen->iEarnIcon()->alpha(), c.shown ? 1 : 0);
        EXPECT_EQ(screen->iEarnButton()->isEnabled(), c.shown);
        EXPECT_TRUE(screen->iEarnButton()->titleLabel()->adjustsFontSizeToFitWidth());
        tap(screen->iBackButton());
        frame(30);
    }
}

// Follows the view's position through the opening and closing slides, then checks through a weak
// reference and the subview count that nothing keeps the screen afterwards.
TEST_F(StoreScreensTest, OnTheTabletTheScreenSlidesUpAndCloseSlidesItAwayAndLetsItGo) {
    show(true);
    // Counted before opening, so that the last check can tell whether the screen's view was
    // removed again.
    auto subviews = root->view()->subviews().size();
    base::WeakRef<InAppPurchaseViewController> weak;
    {
        // Opened by hand, because open() runs 30 frames and would skip the first position of the
        // slide.
        auto screen = InAppPurchaseViewController::create();
        weak = screen.get();
        screen->setPRootViewController(root.get());
        game::StoreScreen::open(*root, screen);
        EXPECT_EQ(screen->view()->superview(), root->view());
        // The view starts with its top at 768, just below the bottom edge. presentation() gives
        // the position on display during the animation.
        EXPECT_EQ(screen->view()->presentation().frame().origin.y, 768);
    }
    frame(10);
    // The test's own reference is gone by now, so the open screen must be held by something else.
    ASSERT_TRUE(weak);
    auto middle = weak->view()->presentation().frame().origin.y;
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 768);
    frame(20);
    EXPECT_EQ(weak->view()->presentation().frame(), graphics::makeRect(0, 0, 1024, 768));
    // On the tablet the screen is a subview of the root's view and not a presented controller, so
    // this stays empty while the screen is open.
    EXPECT_FALSE(root->presentedViewController());

    tap(weak->iBackButton());
    // The timer stops on the tap itself, before the view has slid away. It is one of the things
    // that keep the screen alive, so it has to stop for the screen to be released.
    EXPECT_FALSE(weak->updateTimer()->isValid());
    frame(10);
    // Ten frames into the slide the screen must still exist; 20 more bring it to the end, where it
    // is released.
    ASSERT_TRUE(weak);
    EXPECT_GT(weak->view()->presentation().frame().origin.y, 0);
    frame(20);
    EXPECT_FALSE(weak);
    EXPECT_EQ(root->view()->subviews().size(), subviews);
}

// The local reference ends with the inner block, so from there on the weak reference tells whether
// the open screen is held and whether closing lets it go.
TEST_F(StoreScreensTest, OnThePhoneTheScreenIsPresentedAndItsTimerHoldsItUntilClosed) {
    show();
    base::WeakRef<InAppPurchaseViewController> weak;
    {
        auto screen = open<InAppPurchaseViewController>();
        weak = screen.get();
    }
    root->view();
    ASSERT_TRUE(weak);
    EXPECT_EQ(root->presentedViewController(), weak.get());
    EXPECT_TRUE(
        weak->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(weak->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    tap(weak->iBackButton());
    frame(30);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(weak);
}

// In the program the player confirms each payment in an alert: "Buy" credits the
// package once, "Cancel" credits nothing; the screen waits in its payment phase meanwhile.
TEST_F(StoreScreensTest, ThePlayerConfirmsOrCancelsEachPaymentInAnAlertAndIsAskedOnce) {
    show();
    // From here on a payment waits for the player's answer. The confirmation is uninstalled again
    // near the end so that the last purchase can show the difference.
    game::PaymentConfirmation::install();
    auto screen = open<InAppPurchaseViewController>();
    struct Case {
        // The index of the button in "[Cancel|Buy]": 0 cancels and 1 buys, so only answer 1
        // credits the 210 points of package 2.
        int answer;
        int credited;
    };
    for (auto const& c : {Case {1, 210}, Case {0, 0}}) {
        SCOPED_TRACE(c.answer);
        globals().petPoints = 0;
        log.take();
        alerts.messages.clear();
        tap(screen->iBuyButton(2));
        frame(4);
        refresh();
        EXPECT_EQ(log.only("question"),
            std::vector<std::string>({"question Confirm Your In-App Purchase [Cancel|Buy]"}));
        ASSERT_EQ(alerts.questions.size(), 1u);
        EXPECT_EQ(screen->iLoadingLabel()->text(), "Loading purchase item...");
        EXPECT_TRUE(screen->iCancelPurchaseButton()->isHidden());
        // Further updates of the queue ask nothing more.
        frame(30);
        // Were the question put again on each update of the pending transaction, these 30 frames
        // would have raised the count above one.
        EXPECT_EQ(alerts.questions.size(), 1u);
        ASSERT_TRUE(alerts.answer(game::PaymentConfirmation::title, c.answer));
        frame(4);
        refresh();
        EXPECT_EQ(globals().petPoints, c.credited);
        EXPECT_EQ(log.only("alert").size(), c.credited ? 1u : 0u);
        EXPECT_FALSE(root->isBuyingPackage());
        EXPECT_TRUE(screen->iLoadingView()->isHidden());
        // With either answer the transaction has to leave the queue, or the second case would
        // start with a payment left over.
        EXPECT_TRUE(storeQueue().transactions().empty());
    }
    // Without the confirmation, package 1 is credited within four frames and no question is
    // raised.
    game::PaymentConfirmation::uninstall();
    tap(screen->iBuyButton(1));
    frame(4);
    EXPECT_EQ(globals().petPoints, 100);
    EXPECT_TRUE(alerts.questions.empty());
}

// --- the transfer screen ---

TEST_F(StoreScreensTest, EachLotTradesTenVovAzavuzForFiveHundredCoinsFromTen) {
    // The cases sit around the price of a lot. With 9 points nothing happens; 10 leave 0 and 11
    // leave 1, both too few for another lot; 25 leave 15, so the OK button stays enabled.
    struct Case {
        int petPoints;
        bool lot;
        int petPointsAfter;
        int moneyAfter;
        bool okAfter;
    };
    show();
    // A lot is refused without the interface, so the cases below would fail for the wrong reason
    // if it were missing.
    ASSERT_TRUE(globals().interface);
    for (auto const& c : {Case {9, false, 9, 1000, false}, Case {10, true, 0, 1500, false},
             Case {11, true, 1, 1500, false}, Case {25, true, 15, 1500, true}}) {
        SCOPED_TRACE(c.petPoints);
        globals().petPoints = c.petPoints;
        globals().overallPetPoints = 100;
        globals().money = 1000;
        // Saves the starting values, so that the case with 9 points, where no lot is made, loads
        // back 9 and 1000 and not what an earlier case saved.
        game::DataConrtoller::savePetPoints();
        game::DataConrtoller::saveMoney();
        auto screen = open<TransferPetPointsViewController>();
        EXPECT_TRUE(screen->iOKButton()->isEnabled() == (c.petPoints >= 10));
        // With 9 points the button is disabled, but tap() sends the event anyway, so the action
        // has to check the balance itself.
        tap(screen->iOKButton());
        EXPECT_EQ(globals().petPoints, c.petPointsAfter);
        EXPECT_EQ(globals().money, c.moneyAfter);
        EXPECT_EQ(screen->iPetPointsLabel()->text(), std::to_string(c.petPointsAfter));
        EXPECT_EQ(screen->iMoneyLabel()->text(), "$" + std::to_string(c.moneyAfter));
        EXPECT_EQ(screen->iOKButton()->isEnabled(), c.okAfter);
        // For a lot both sides are false and the check passes whatever the alpha. It tests
        // something only with 9 points, where the label must still be invisible.
        EXPECT_EQ(screen->iChangeMoneyLabel()->alpha() == 0 && !c.lot, !c.lot);
        // What was saved comes back.
        globals().petPoints = -1;
        globals().money = -1;
        game::DataConrtoller::loadPetPoints();
        game::DataConrtoller::loadMoney();
        EXPECT_EQ(globals().petPoints, c.petPointsAfter);
        EXPECT_EQ(globals().money, c.moneyAfter);
        // A lot lowers petPoints but leaves overallPetPoints as it was.
        EXPECT_EQ(globals().overallPetPoints, 100);
        tap(screen->iCancelButton());
        frame(30);
        EXPECT_FALSE(root->presentedViewController());
    }
}

// The interface is taken away for two attempts, one direct and one by the button, and then put
// back. The last attempt shows that nothing else stood in the way.
TEST_F(StoreScreensTest, ALotIsRefusedWithoutTheInterface) {
    show();
    auto screen = open<TransferPetPointsViewController>();
    globals().petPoints = 40;
    globals().money = 7;
    auto interface = globals().interface;
    globals().interface = nullptr;
    EXPECT_FALSE(screen->transferPetPointsToMoney());
    tap(screen->iOKButton());
    EXPECT_EQ(globals().petPoints, 40);
    EXPECT_EQ(globals().money, 7);
    // Still invisible, so a refused lot does not start the animation either.
    EXPECT_EQ(screen->iChangePetPointsLabel()->presentation().alpha, 0);
    globals().interface = interface;
    EXPECT_TRUE(screen->transferPetPointsToMoney());
    // One lot from the starting values: 40 - 10 = 30 points and 7 + 500 = 507 coins.
    EXPECT_EQ(globals().petPoints, 30);
    EXPECT_EQ(globals().money, 507);
}

// Samples the two change labels right after the tap, partway through the animation and after its
// end.
TEST_F(StoreScreensTest, TheChangesDriftFromTheBalancesAndFadeInOneAndAHalfSeconds) {
    show();
    globals().petPoints = 30;
    auto screen = open<TransferPetPointsViewController>();
    EXPECT_EQ(screen->iTransferPetPointsLabel()->text(), "10");
    EXPECT_EQ(screen->iTransferMoneyLabel()->text(), "$500");
    EXPECT_EQ(screen->iChangePetPointsLabel()->text(), "-10");
    EXPECT_EQ(screen->iChangeMoneyLabel()->text(), "+$500");
    EXPECT_EQ(screen->iChangePetPointsLabel()->alpha(), 0);
    EXPECT_EQ(screen->iChangeMoneyLabel()->alpha(), 0);

    // The centres of the balance labels are the starting points of the drift, so the later
    // positions are compared with them.
    auto petPoints = screen->iPetPointsLabel()->center();
    auto money = screen->iMoneyLabel()->center();
    tap(screen->iOKButton());
    auto spent = screen->iChangePetPointsLabel()->presentation();
    auto earned = screen->iChangeMoneyLabel()->presentation();
    EXPECT_EQ(spent.center, petPoints);
    EXPECT_EQ(earned.center, money);
    EXPECT_FLOAT_EQ(spent.alpha, 1);
    // These 45 frames end inside the animation, so position and alpha must lie strictly between
    // their limits. The 50 frames further down run past its end.
    frame(45);
    spent = screen->iChangePetPointsLabel()->presentation();
    earned = screen->iChangeMoneyLabel()->presentation();
    EXPECT_GT(spent.center.y, petPoints.y);
    EXPECT_LT(spent.center.y, petPoints.y + 20);
    EXPECT_LT(earned.center.y, money.y);
    EXPECT_GT(spent.alpha, 0);
    EXPECT_LT(spent.alpha, 1);
    frame(50);
    spent = screen->iChangePetPointsLabel()->presentation();
    earned = screen->iChangeMoneyLabel()->presentation();
    // Screen y grows downwards: the spent points end 20 below their balance and the earned coins
    // 20 above theirs.
    EXPECT_FLOAT_EQ(spent.center.y, petPoints.y + 20);
    EXPECT_FLOAT_EQ(earned.center.y, money.y - 20);
    EXPECT_FLOAT_EQ(spent.alpha, 0);
    EXPECT_FLOAT_EQ(earned.alpha, 0);
}

// Makes the same round trip on both devices: transfer screen, purchase screen, back, offer wall,
// and out. Only the way to find the purchase screen differs.
TEST_F(StoreScreensTest, TheTransferScreenLeadsToThePurchaseScreenAndTheOfferWall) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        show(pad);
        auto transfer = open<TransferPetPointsViewController>();
        EXPECT_EQ(transfer->iTitleLabel()->text(), "XFRPP");
        EXPECT_EQ(transfer->iBuyButton()->currentTitle(), "BUYPP");
        EXPECT_EQ(transfer->iOKButton()->currentTitle(), "BUTTON_OK");
        EXPECT_TRUE(transfer->iOKButton()->isExclusiveTouch());
        EXPECT_TRUE(transfer->iTitleLabel()->isExclusiveTouch());
        tap(transfer->iBuyButton());
        frame(30);
        InAppPurchaseViewController* purchase = nullptr;
        if (pad) {
            // Slid in over the transfer screen's view.
            ASSERT_EQ(
                transfer->view()->subviews().back()->frame(), graphics::makeRect(0, 0, 1024, 768));
            // On the tablet no controller is presented, so the purchase screen is found through
            // its view, whose next responder is the controller. The cast gives null for ordinary
            // subviews.
            for (auto const& view : transfer->view()->subviews())
                if (auto* controller
                    = dynamic_cast<InAppPurchaseViewController*>(view->nextResponder()))
                    purchase = controller;
        } else {
            // On the phone the purchase screen is presented by the transfer screen and not by the
            // root.
            purchase
                = dynamic_cast<InAppPurchaseViewController*>(transfer->presentedViewController());
        }
        ASSERT_TRUE(purchase);
        // The transfer screen has to hand its root on, since a purchase screen without one ignores
        // its buttons.
        EXPECT_EQ(purchase->pRootViewController(), root.get());
        EXPECT_EQ(purchase->iTitleLabel()->text(), "BUYPP");
        tap(purchase->iBackButton());
        frame(30);
        EXPECT_FALSE(transfer->presentedViewController());

        log.take();
        tap(transfer->iEarnButton());
        EXPECT_EQ(log.only("ads.showOffers").size(), 1u);
        tap(transfer->iBackButton());
        frame(30);
        EXPECT_FALSE(root->presentedViewController());
        // The tablet pass is the last, and its director is ended by the fixture's destructor.
        if (pad)
            break;
        // The phone's game must be ended and its root and window dropped before show() builds the
        // tablet's.
        engine::Director::sharedDirector().end();
        root = nullptr;
        window = nullptr;
    }
}

}
