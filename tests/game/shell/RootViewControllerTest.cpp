// The root view controller in a window under the manual clock: the view's life and the
// game it starts, pause and resume, every way Vov Azavuz come in, the offer wall, the
// interstitial or featured-app choice, the banners and the loading overlay.

#include "ShellFakes.hpp"

#include <ads/bountix/BTXFeaturedAppView.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <game/shell/BountixFeaturedAppViewController.hpp>
#include <ui/Label.hpp>

#include <game/progression/AchievementSystem.hpp>

#include <engine/Director.hpp>
#include <engine/EAGLView.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Random.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameSettingManager.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <game/shell/LocalizedScreen.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/MainScene.hpp>
#include <game/shell/ServerConfig.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieReader.hpp>
#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Button.hpp>
#include <ui/ImageView.hpp>

using game::GameGlobals;

namespace {

// Tests build their controller through show() and read its effects from the fakes: log for calls,
// alerts and events, server for queued requests, and storeQueue() and offers for the store and the
// offer wall. Most comparisons with the log are exact, so a test empties it with log.take() once
// its own preparation is over.
class RootViewControllerTest : public test::AppShellTest {
protected:
    // The body runs before the members are released, so the director stops while the controller
    // and its scene still exist. The checks let a test that never called show(), or that ended the
    // director itself, pass through here.
    ~RootViewControllerTest() override {
        if (root && root->mainScene() && engine::Director::sharedDirector().runningScene())
            engine::Director::sharedDirector().end();
    }

    // The controller shown in a window of the phone's (or the tablet's) screen, its
    // delayed start run.
    game::RootViewController& show(bool pad = false) {
        // The idiom is set before the controller is made and agrees with the window size below, so
        // the view is built for one consistent device: 480 by 320 points for the phone, 1024 by
        // 768 for the tablet.
        ui::Device::currentDevice().setUserInterfaceIdiom(
            pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        auto size = pad ? graphics::makeSize(1024, 768) : graphics::makeSize(480, 320);
        ui::Screen::mainScreen();
        window = ui::Window::create(graphics::makeRect(0, 0, size.width, size.height));
        root = game::RootViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        frame();
        return *root;
    }

    static GameGlobals& globals() { return GameGlobals::shared(); }
    static engine::Director& director() { return engine::Director::sharedDirector(); }

    // The points travel in a dictionary under BTXPointsKey, passed as the notification's info with
    // no sender. Posting by hand skips the offer service, so a test can repeat a balance or a
    // confirmation at a moment of its choosing.
    static void post(char const* name, int points) {
        auto info = base::Dictionary::create();
        info->setObject(game::BTXPointsKey, points);
        foundation::NotificationCenter::defaultCenter().postNotification(
            name, nullptr, base::Value(info));
    }
    // A balance notification delivered by hand, and a frame for the controller's
    // conversion.
    void balance(int points) {
        post(game::BTXOfferPointsNotification, points);
        frame();
    }
    // The offer wall connected as at launch, with its first balance (0) answered.
    void connectOfferWall() {
        game::AdClients::shared().requestBountixConnect(
            game::BountixSetting::getBountixID(), game::BountixSetting::getBountixSecret());
        // A failing ASSERT returns from this helper alone and the calling test runs on, so the
        // first failure reported is the one to read. The same holds for checkBalance().
        ASSERT_TRUE(offersSettled());
        // Drops what connecting and the first balance logged, so later comparisons see the test's
        // own calls alone.
        log.take();
    }
    // The stand-in offer service holds that balance and the controller checks it, as
    // when the offer wall closes; runs until the balance, and the spend it starts,
    // have been answered.
    void checkBalance(int points) {
        // The route must be in place before the controller asks, or the check would be answered
        // with the balance of an earlier route.
        routeOfferBalance(points);
        root->checkEarnPetPointsByBountix();
        ASSERT_TRUE(offersSettled());
    }

    // Replaces the whole store rather than merging into it: a key that is not passed is absent
    // afterwards, even if an earlier call had set it.
    void setBtxStore(std::initializer_list<std::pair<char const*, base::Value>> entries) {
        auto btx = base::Dictionary::create();
        for (auto const& [key, value] : entries)
            btx->setObject(key, value);
        server.stores["btx_datastore"] = btx;
    }

    // Null until show() has run. The tests that loop over devices or cases take a set root as the
    // sign that an earlier round has already shown a controller.
    base::Ref<game::RootViewController> root;
};

TEST_F(RootViewControllerTest, ItsViewAttachesTheDirectorAtTheScreenSizeAndRunsTheMainSceneOnce) {
    // Both devices run in one test, so the second round also proves that the shell can be torn
    // down and started again in the same process.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (root) {
            // The director ends first, while its scene still has a controller; then the controller
            // and the window go, and last the shared objects. Without the reset the tablet round
            // would meet managers that still belong to the phone round.
            director().end();
            root = nullptr;
            window = nullptr;
            resetSingletons();
            log.take();
        }
        auto& controller = show(pad);
        ASSERT_TRUE(director().openGLView());
        auto frameSize = director().openGLView()->frame().size;
        EXPECT_EQ(frameSize.width, pad ? 1024 : 480);
        EXPECT_EQ(frameSize.height, pad ? 768 : 320);
        EXPECT_TRUE(director().isAnimating());
        ASSERT_TRUE(controller.mainScene());
        EXPECT_EQ(director().runningScene(), controller.mainScene());
        // The main layer, the purchase manager and the achievement system must each point back at
        // this controller, since they reach the player's screen and points through it.
        EXPECT_EQ(globals().mainLayer->pRootViewController(), &controller);
        EXPECT_EQ(game::PurchaseManager::shared().delegate(), &controller);
        EXPECT_EQ(game::AchievementSystem::sharedManager().parentViewController(), &controller);
        EXPECT_DOUBLE_EQ(director().animationInterval(), 1.0 / 60);
        EXPECT_FALSE(director().displayFPS());

        auto* scene = controller.mainScene();
        // The scene already runs, so a second end of the intro must leave it alone. Comparing the
        // pointers shows that no new scene replaced it.
        controller.playIntroVideoDidFinished();
        EXPECT_EQ(controller.mainScene(), scene);
    }
}

// Without the intro, the game starts no decoding process as it goes on to its title: one is
// started only for a movie that is to play.
TEST_F(RootViewControllerTest, WithoutTheIntroNoDecodingProcessIsStarted) {
    // The started count runs on for the whole process, so it is compared with its value before
    // show(). The running count falls again and can be compared with zero.
    auto const started = media::MovieReader::processesStarted();
    show();
    frame();
    EXPECT_EQ(media::MovieReader::processesStarted(), started);
    EXPECT_EQ(media::MovieReader::processesRunning(), 0);
}

TEST_F(RootViewControllerTest, TheServerChecksAreQueuedHalfASecondAfterTheViewAppears) {
    // session tells whether a sign-in is stored, state is the program state when the view appears
    // again, and calls are the server requests expected in their order.
    struct Case {
        char const* name;
        bool session;
        int state;
        std::vector<std::string> calls;
    };
    for (auto const& c :
        {Case {"no session", false, game::ProgramStateNone,
             {"server.AuthToken", "server.CheckRestore", "server.CheckReward zorel"}},
            Case {"a session", true, game::ProgramStateMainMenu,
                {"server.CheckRestore", "server.CheckReward zorel"}},
            Case {"in the salon", false, game::ProgramStateShop, {}}}) {
        // With no stored session the token is asked for before the two checks. A session that is
        // still valid skips the token. In the salon nothing is queued, with or without a token.
        SCOPED_TRACE(c.name);
        // The cases share one controller, shown in the first round. Forty frames carry it past the
        // half second, so the requests of the first appearance have been queued before they are
        // dropped below.
        if (!root) {
            show();
            frame(40);
        }
        // What the first appearance queued goes out first.
        server.take();
        if (c.session) {
            auto auth = base::Dictionary::create();
            auth->setObject("qbykit_auth_session", "abc");
            // The expiry lies 1800 seconds, half an hour, ahead of the test clock, so the session
            // is still valid when the delayed checks look at it.
            auth->setObject(
                "qbykit_auth_expire", base::Date {foundation::Clock::current().wallTime() + 1800});
            server.stores["qbykit_auth_datastore"] = auth;
        } else {
            // The case before may have stored a session. Without this removal the salon case would
            // start signed in and would no longer differ from the others by its state alone.
            server.stores.erase("qbykit_auth_datastore");
        }
        // Set before the view comes back, so the state holds both when the view appears and when
        // the half second is over.
        globals().curProgramState = c.state;
        // Off the window and back: the view appears again.
        root->view()->removeFromSuperview();
        log.take();
        window->addSubview(base::Ref<ui::View>(root->view()));
        // The first twenty frames end before the half second and the next twenty pass it, so the
        // pair of checks catches requests sent too early as well as requests never sent.
        frame(20);
        EXPECT_TRUE(server.calls().empty()) << "before half a second";
        frame(20);
        EXPECT_EQ(server.calls(), c.calls);
        log.take();
    }
}

TEST_F(RootViewControllerTest, DisappearingStopsAndDetachesTheDirectorAndAppearingAttachesItAgain) {
    auto& controller = show();
    // Taking the view out of the window is what makes it disappear. root still holds the
    // controller, so the same view can be added again below.
    controller.view()->removeFromSuperview();
    EXPECT_FALSE(director().isAnimating());
    EXPECT_FALSE(director().isOpenGLAttached());
    window->addSubview(base::Ref<ui::View>(controller.view()));
    EXPECT_TRUE(director().isAnimating());
    EXPECT_TRUE(director().isOpenGLAttached());
}

TEST_F(RootViewControllerTest, PauseAndResumeReachTheDirectorTheSalonAndTheOfferWall) {
    auto& controller = show();
    // The salon's interface is made some frames after the start. Pausing before it exists would
    // reach the director alone and leave no interface entry in the log.
    ASSERT_TRUE(frameUntil([] { return globals().interface != nullptr; }));
    log.take();
    controller.pauseGame();
    EXPECT_TRUE(director().isPaused());
    EXPECT_TRUE(controller.isPausingGame());
    EXPECT_EQ(
        log.only("interface.autoPause"), std::vector<std::string>({"interface.autoPauseGame"}));
    controller.resumeGame();
    EXPECT_FALSE(director().isPaused());
    EXPECT_FALSE(controller.isPausingGame());
    // Points may have been earned while the game was away, so resuming asks for the balance, and
    // that is the one call the ad side gets.
    EXPECT_EQ(log.only("ads."), std::vector<std::string>({"ads.getOfferPoints"}));
}

TEST_F(RootViewControllerTest, ItTurnsOnlyTheLandscapeOrientations) {
    // The controller is never put into a window here: the answer depends on the orientation alone
    // and needs neither a view nor a running scene.
    auto root_ = game::RootViewController::create();
    EXPECT_TRUE(
        root_->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(
        root_->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(root_->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(root_->shouldAutorotateToInterfaceOrientation(
        ui::InterfaceOrientation::PortraitUpsideDown));
}

TEST_F(RootViewControllerTest, AddedPetPointsAreCountedTwiceAndSaved) {
    auto& controller = show();
    globals().petPoints = 5;
    globals().overallPetPoints = 50;
    // The spendable points and the lifetime points both grow by the same amount: 5 + 7 = 12 and 50
    // + 7 = 57.
    controller.addPetPoints(7);
    EXPECT_EQ(globals().petPoints, 12);
    EXPECT_EQ(globals().overallPetPoints, 57);
    // Both counters are cleared in memory so that loadPetPoints() has to bring them back from
    // storage. Without this the last two checks would hold even if nothing had been saved.
    globals().petPoints = 0;
    globals().overallPetPoints = 0;
    game::DataConrtoller::loadPetPoints();
    EXPECT_EQ(globals().petPoints, 12);
    EXPECT_EQ(globals().overallPetPoints, 57);
}

TEST_F(RootViewControllerTest, APurchaseBuysOnlyTheProductAskedForOneAtATime) {
    game::InAppPurchase::sharedManager();
    auto& controller = show();
    auto wanted = game::InAppPurchaseSetting::getPackage2ProductID();
    auto other = game::InAppPurchaseSetting::getPackage5ProductID();
    // The player has not confirmed the payment yet.
    storeQueue().script().defaultOutcome = services::SKPaymentQueue::Outcome::Pending;
    // Lists the payments now in the queue, not a history: a payment that has been settled and told
    // leaves it, so an empty list means that nothing is open.
    auto bought = [&] {
        std::vector<std::string> products;
        for (auto const& transaction : storeQueue().transactions())
            products.push_back(transaction->payment().productIdentifier);
        return products;
    };

    setOnline(false);
    // Offline the attempt ends with the alert and does not mark the controller as buying,
    // otherwise the purchase below would be refused.
    controller.buyPackage(wanted);
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Connection Error"}));
    EXPECT_FALSE(controller.isBuyingPackage());

    setOnline(true);
    log.take();
    test::LogCapture captured;
    // The first request takes the single place. Until the store has answered, no payment exists
    // and the player may still cancel; the second product meanwhile is turned away with a log
    // message and no alert.
    controller.buyPackage(wanted);
    EXPECT_TRUE(controller.isBuyingPackage());
    EXPECT_TRUE(controller.canCancelBuyingPackage());
    controller.buyPackage(other);
    EXPECT_TRUE(captured.contains("Cannot buy " + other + " because somethings is now purchasing"));

    // The frame brings the store's product answer and puts the payment in the queue. From then on
    // the purchase can no longer be cancelled, though it still counts as running.
    frame();
    EXPECT_EQ(bought(), std::vector<std::string>({wanted}));
    EXPECT_TRUE(controller.isBuyingPackage());
    EXPECT_FALSE(controller.canCancelBuyingPackage());

    // A store reply listing other products than asked for, told to the purchase manager.
    auto reply = [&](std::vector<std::string> const& products) {
        services::SKProductsResponse response;
        for (auto const& product : products)
            response.products.push_back(services::SKProduct::create(product));
        auto request = services::SKProductsRequest::create({other});
        game::InAppPurchase::sharedManager().productsRequestDidReceiveResponse(*request, response);
    };

    // A reply nobody asked for buys nothing.
    reply({other, wanted, other});
    EXPECT_EQ(bought(), std::vector<std::string>({wanted}));

    // Once the payment is settled and told, the controller is free again.
    storeQueue().settle(
        *storeQueue().transactions().front(), services::SKPaymentQueue::Outcome::Cancelled);
    frame();
    EXPECT_TRUE(bought().empty());
    EXPECT_FALSE(controller.isBuyingPackage());

    // Of a reply that lists more than was asked for, only the one asked for is bought.
    storeQueue().script().answers = {services::SKPaymentQueue::RequestAnswer::Never};
    controller.buyPackage(wanted);
    reply({other, wanted, other});
    EXPECT_EQ(bought(), std::vector<std::string>({wanted}));
    // The reply has already put the payment in the queue, so this cancel comes too late: the
    // controller stays in its buying state until the payment is settled.
    controller.cancelBuyingPackage();
    EXPECT_FALSE(controller.canCancelBuyingPackage());
    EXPECT_TRUE(controller.isBuyingPackage());
}

// Through the scripted store: each package, bought with a quantity, credits its points
// times the quantity once, with its alert and event; cancelled and failed payments
// credit nothing.
TEST_F(RootViewControllerTest, EachPackageBoughtThroughTheStoreCreditsItsPointsOnce) {
    using Outcome = services::SKPaymentQueue::Outcome;
    game::InAppPurchase::sharedManager();
    show();
    // credited is the total for the whole payment, not the points of one package; zero stands for
    // an outcome that must leave no trace.
    struct Case {
        std::string product;
        int quantity;
        Outcome outcome;
        int credited;
    };
    // The totals are points times quantity: two of package 2 at 210 give 420, and three of package
    // 4 at 1250 give 3750. The cancelled and failed rows use the same product as the last
    // purchased one, so the outcome is the sole difference.
    Case const cases[] = {
        {game::InAppPurchaseSetting::getPackage1ProductID(), 1, Outcome::Purchased, 100},
        {game::InAppPurchaseSetting::getPackage2ProductID(), 2, Outcome::Purchased, 420},
        {game::InAppPurchaseSetting::getPackage3ProductID(), 1, Outcome::Purchased, 460},
        {game::InAppPurchaseSetting::getPackage4ProductID(), 3, Outcome::Purchased, 3750},
        {game::InAppPurchaseSetting::getPackage5ProductID(), 1, Outcome::Purchased, 3000},
        {game::InAppPurchaseSetting::getPackage5ProductID(), 1, Outcome::Cancelled, 0},
        {game::InAppPurchaseSetting::getPackage5ProductID(), 1, Outcome::Failed, 0},
    };
    for (auto const& c : cases) {
        globals().petPoints = 0;
        log.take();
        storeQueue().script().outcomes = {c.outcome};
        // The purchase goes straight to the manager and past buyPackage(), so the credit can reach
        // the player only through the controller listening as the manager's delegate.
        game::InAppPurchase::sharedManager().purchaseProduct(c.product, c.quantity);
        frame(2);
        EXPECT_EQ(globals().petPoints, c.credited) << c.product;
        // Cancelled and failed payments have to leave the queue too. One left behind would be
        // delivered again and disturb the next case.
        EXPECT_TRUE(storeQueue().transactions().empty());
        if (c.credited) {
            EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Purchase Complete!"}));
            // The event carries the points credited, so two packages of 210 are reported as 420
            // and not as a quantity of two.
            EXPECT_EQ(log.only("event"),
                std::vector<std::string>(
                    {"event Pet Point IAP Package=" + std::to_string(c.credited)}));
        } else {
            EXPECT_TRUE(log.only("alert").empty());
            EXPECT_TRUE(log.only("event").empty());
        }
    }
}

// A purchase the store settled before the controller listened, or before a restart, is
// credited once when it does.
TEST_F(RootViewControllerTest, APurchaseSettledBeforeTheControllerListensIsCreditedOnce) {
    auto product = game::InAppPurchaseSetting::getPackage3ProductID();
    // No controller exists yet, so the payment is settled with nobody there to credit it.
    game::InAppPurchase::sharedManager().purchaseProduct(product, 2);
    frame(2);
    // A restart: the manager and the queue are made again.
    game::InAppPurchase::releaseSharedManager();
    services::SKPaymentQueue::reset();
    storeQueue().script().products = {product};
    game::InAppPurchase::sharedManager();
    frame(2);
    // Cleared after the restart and before show(), so a credit given before the controller
    // listened would be lost here and the check below would fail.
    globals().petPoints = 0;
    auto& controller = show();
    frame(2);
    // Two of package 3 at 460 points each.
    EXPECT_EQ(globals().petPoints, 920);
    // Going on from the intro again must not hand the purchase over a second time; that would make
    // 1840.
    controller.playIntroVideoDidFinished();
    frame(2);
    EXPECT_EQ(globals().petPoints, 920);
    EXPECT_TRUE(storeQueue().transactions().empty());
}

TEST_F(RootViewControllerTest, ACompletedTransactionCreditsQuantityTimesThePackageOnce) {
    auto& controller = show();
    globals().petPoints = 0;
    globals().overallPetPoints = 0;
    log.take();
    // The fields are the product, the quantity and the transaction's id. The id is what tells a
    // repeated delivery from a second purchase of the same package.
    controller.transactionDidComplete(
        {game::InAppPurchaseSetting::getPackage2ProductID(), 3, "t-1"});
    // Three of package 2 at 210 points are 630. The value is taken from the setting, so this test
    // follows the price list, while the store test above fixes the numbers.
    int expected = 3 * game::InAppPurchaseSetting::getPackage2Points();
    EXPECT_EQ(globals().petPoints, expected);
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Purchase Complete!"}));
    EXPECT_EQ(log.only("event"),
        std::vector<std::string>({"event Pet Point IAP Package=" + std::to_string(expected)}));

    // The store delivers the same payment again; an unknown product adds nothing.
    controller.transactionDidComplete(
        {game::InAppPurchaseSetting::getPackage2ProductID(), 3, "t-1"});
    controller.transactionDidComplete({"net.elsewhere.coins", 1, "t-2"});
    EXPECT_EQ(globals().petPoints, expected);
    // Neither the repeated delivery nor the unknown product may congratulate the player, so the
    // count stays at the one alert of the first delivery.
    EXPECT_EQ(log.only("alert").size(), 1u);

    // A new id is credited as usual, which shows that the guard remembers single transactions and
    // does not close after the first: 630 + 100 = 730.
    controller.transactionDidComplete(
        {game::InAppPurchaseSetting::getPackage1ProductID(), 1, "t-3"});
    EXPECT_EQ(globals().petPoints, expected + game::InAppPurchaseSetting::getPackage1Points());

    controller.invalidProductDataDidReceiveResponse();
    EXPECT_EQ(log.only("alert").back(), "alert Product not available!");
}

TEST_F(RootViewControllerTest, MarketingCreditsAddEachValueWithItsAlertAndAFailureAddsNothing) {
    auto& controller = show();
    globals().petPoints = 0;
    log.take();
    // Each credit is handled by itself: 10 + 25 = 35 points, with the value in the alert's title
    // and the credit's own text as its message.
    controller.didLoadObjects({{10, "Welcome"}, {25, "Thanks"}});
    EXPECT_EQ(globals().petPoints, 35);
    EXPECT_EQ(log.only("alert"),
        std::vector<std::string>(
            {"alert You Received 10 Free Vov Azavuz!", "alert You Received 25 Free Vov Azavuz!"}));
    EXPECT_EQ(alerts.messages, std::vector<std::string>({"Welcome", "Thanks"}));
    controller.didFailWithError("offline");
    EXPECT_EQ(globals().petPoints, 35);
}

TEST_F(RootViewControllerTest, AMarketingCreditDeliveredAgainIsAddedOnce) {
    auto& controller = show();
    globals().petPoints = 0;
    log.take();
    // The third field is the credit's id; the credits of the test before leave it out.
    controller.didLoadObjects({{10, "Welcome", 7}, {25, "Thanks", 8}});
    // The same reply again, and a later one repeating one id beside a new one.
    controller.didLoadObjects({{10, "Welcome", 7}, {25, "Thanks", 8}});
    // The guard works on each credit and not on the reply as a whole: id 8 is passed over while id
    // 9 in the same reply adds its 5, so 35 becomes 40.
    controller.didLoadObjects({{25, "Thanks", 8}, {5, "Bonus", 9}});
    EXPECT_EQ(globals().petPoints, 40);
    EXPECT_EQ(alerts.messages, std::vector<std::string>({"Welcome", "Thanks", "Bonus"}));
    // Credits without an id cannot be told apart: each one counts.
    controller.didLoadObjects({{1, "A"}, {1, "A"}});
    EXPECT_EQ(globals().petPoints, 42);
}

TEST_F(RootViewControllerTest, OfferPointsAreCreditedOnlyWhenTheirSpendIsConfirmedAndOnlyOnce) {
    auto& controller = show();
    connectOfferWall();
    globals().petPoints = 0;
    log.take();

    // The stand-in holds its spend confirmation until the gate opens.
    auto gate = std::make_shared<test::Gate>();
    auto held = test::HttpResponse::text("");
    // The body reports an account with nothing left, as after a completed spend, but is not sent
    // until the gate opens. The request therefore arrives at once while its confirmation stays
    // out.
    held.pieces.front() = {offerAccount(0), 0, gate};
    routeOfferSpend(held);
    routeOfferBalance(15);
    controller.checkEarnPetPointsByBountix();
    ASSERT_TRUE(waitUntil([&] { return offerRequests("/points/spend").size() == 1; }));
    EXPECT_EQ(log.only("ads.spend"), std::vector<std::string>({"ads.spend 15"}));
    frame(10);
    EXPECT_EQ(globals().petPoints, 0) << "credited before the spend was confirmed";
    // The same balance delivered again while the spend waits spends nothing more.
    balance(15);
    EXPECT_EQ(log.only("ads.spend").size(), 1u);

    gate->open();
    ASSERT_TRUE(offersSettled());
    EXPECT_EQ(globals().petPoints, 15);
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert You Earned Free Vov Azavuz!"}));
    ASSERT_EQ(offerRequests("/points/spend").size(), 1u);
    EXPECT_NE(offerRequests("/points/spend")[0].query.find("offer_points=15"), std::string::npos)
        << offerRequests("/points/spend")[0].query;
    // Nothing is pending any more, so a confirmation that arrives now has no points to give.
    post(game::BTXSpendOfferPointsNotification, 0);
    EXPECT_EQ(globals().petPoints, 15) << "a repeated confirmation credited again";

    // A failed spend credits nothing; the points are spent again at the next check.
    routeOfferSpend(test::HttpResponse::text("busy", 500));
    // The failed spend has to clear the pending amount as well. If the 8 stayed pending, the next
    // check could be taken for the repeat of a spend still under way, and those points would never
    // be credited.
    checkBalance(8);
    EXPECT_EQ(log.only("ads.spend").back(), "ads.spend 8");
    EXPECT_EQ(globals().petPoints, 15);
    EXPECT_EQ(controller.pendingOfferPoints(), 0);
    routeOfferSpend(test::HttpResponse::text(offerAccount(0)));
    checkBalance(8);
    // 15 from the first spend and 8 from the one that succeeded. The lifetime total in the data
    // store follows the same rule and leaves out the failed attempt.
    EXPECT_EQ(globals().petPoints, 23);
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_FREE_OFFER_POINTS", 0), 23);

    // Nothing for an empty or negative balance.
    log.take();
    // Both checks do ask for the balance, as the two entries show, but a balance of zero or less
    // starts no spend.
    checkBalance(0);
    checkBalance(-3);
    EXPECT_EQ(log.only("ads.getOfferPoints").size(), 2u);
    EXPECT_TRUE(log.only("ads.spend").empty());
    EXPECT_EQ(globals().petPoints, 23);
}

TEST_F(RootViewControllerTest, ThePayPerActionIsReportedOnceWhenTheLifetimeTotalReachesTwenty) {
    show();
    connectOfferWall();
    auto id = game::BountixSetting::getPayPerAction(1);
    // The ordinary connect and the pay-per-action both go to the same path, so the requests are
    // told apart by the id in the query.
    auto reports = [&] {
        std::size_t count = 0;
        for (auto const& request : offerRequests("/connect"))
            count += request.query.find("app_id=" + id) != std::string::npos;
        return count;
    };
    // A total of 15 is still below twenty, so nothing is reported yet.
    checkBalance(15);
    EXPECT_EQ(globals().petPoints, 15);
    EXPECT_TRUE(log.only("ads.action").empty());
    // Without network the report waits for a later conversion.
    setOnline(false);
    checkBalance(5);
    EXPECT_EQ(globals().petPoints, 20);
    EXPECT_TRUE(log.only("ads.action").empty());
    setOnline(true);
    checkBalance(5);
    EXPECT_EQ(log.only("ads.action"), std::vector<std::string>({"ads.action " + id}));
    EXPECT_EQ(reports(), 1u) << "the offer service heard no pay-per-action";
    // The total is now far past twenty. The mark kept in the data store, and not the total, is
    // what stops a second report.
    checkBalance(30);
    EXPECT_EQ(globals().petPoints, 55);
    EXPECT_EQ(log.only("ads.action").size(), 1u);
    EXPECT_EQ(reports(), 1u);
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_FREE_OFFER_POINTS_REPORTED", 0), 1);
}

TEST_F(RootViewControllerTest, TheOfferWallOpensOnceUntilItClosesAndStaysUsableAfterNoNetwork) {
    auto& controller = show();
    log.take();
    setOnline(false);
    // The failed attempt must not leave the wall marked as open, because an open wall makes
    // further requests do nothing.
    controller.showBountixOffers();
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Connection Error"}));
    EXPECT_FALSE(controller.offersOpen());

    setOnline(true);
    connectOfferWall();
    // The shop and the direct call follow each other without a close between them. The log shows
    // the wall prepared and shown a single time for both.
    controller.showInAppPurchase();
    controller.showBountixOffers();
    EXPECT_EQ(log.only("ads."),
        std::vector<std::string>(
            {"ads.transition 0", "ads.colour 255 54 90", "ads.showOffers", "ads.getOfferPoints"}));
    EXPECT_TRUE(controller.offersOpen());

    log.take();
    // This notification stands for the wall having closed. It frees the controller to open the
    // wall again and makes it ask for the balance, since the player may have earned points there.
    foundation::NotificationCenter::defaultCenter().postNotification(game::BTXShowBoxNotification);
    EXPECT_FALSE(controller.offersOpen());
    EXPECT_EQ(log.only("ads."), std::vector<std::string>({"ads.getOfferPoints"}));
    controller.showBountixOffers();
    EXPECT_EQ(log.only("ads.showOffers").size(), 1u);
}

TEST_F(RootViewControllerTest, TheWallOpensOverTheRootAndBackClosesItThenTheBalanceIsAskedFor) {
    auto& controller = show();
    connectOfferWall();
    controller.showBountixOffers();
    auto& wall = ads::bountix::BTXOffersWebView::sharedBTXOffersWebView();
    EXPECT_EQ(wall.superview(), controller.view());
    EXPECT_EQ(ads::bountix::BTXViewCommons::sharedObject().getCurrentTransitionEffect(), 0);
    ASSERT_NE(wall.navBar(), nullptr);
    EXPECT_EQ(wall.navBar()->tintColor(), ui::Color::colorWithBytes(255, 54, 90));
    // Lets the requests started by opening finish first, so that the balance request found in the
    // log at the end belongs to the close.
    ASSERT_TRUE(offersSettled());

    // The vector's address serves as the observer's identity, and the handlers write into it. They
    // have to be removed before the vector goes out of scope, and the notifications are compared
    // in the order they came.
    std::vector<std::string> heard;
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto const* name : {"BTX_VIEW_CLOSED_NOTIFICATION", "BTX_SHOW_BOX_NOTIFICATION"})
        center.addObserver(&heard, name, [&heard](auto const& n) { heard.push_back(n.name()); });
    log.take();
    wall.navBar()->navBarLeftBtn()->sendAction();
    EXPECT_TRUE(controller.offersOpen()) << "the wall slides away first";
    // The tap only starts the slide. The controller counts the wall as closed when the closing
    // notifications arrive, which takes further frames.
    ASSERT_TRUE(frameUntil([&] { return !controller.offersOpen(); }));
    center.removeObserver(&heard);
    EXPECT_EQ(heard,
        (std::vector<std::string> {"BTX_VIEW_CLOSED_NOTIFICATION", "BTX_SHOW_BOX_NOTIFICATION"}));
    EXPECT_EQ(wall.superview(), nullptr);
    EXPECT_EQ(log.only("ads."), std::vector<std::string>({"ads.getOfferPoints"}));
}

TEST_F(RootViewControllerTest, WithoutAnOfferWallTheOffersCloseAtOnce) {
    auto& controller = show();
    // With no ad clients there is nothing that could ever report a close, so the open mark must
    // not stay set, or the offers would be blocked from then on.
    game::AdClients::setShared(nullptr);
    controller.showBountixOffers();
    EXPECT_FALSE(controller.offersOpen());
}

TEST_F(RootViewControllerTest, TheMqShareChoosesBetweenAnInterstitialAndTheFeaturedApp) {
    auto& controller = show();
    // mq is optional because a missing entry and a stored 0 are separate cases that must act
    // alike.
    struct Case {
        char const* name;
        std::optional<int> mq;
        bool featured;
        bool online;
        int interstitials;
        int featuredRequests;
    };
    constexpr int visits = 200;
    // mq is the share of visits, in percent, that get an interstitial. At 101 it takes all 200
    // visits even with the featured app on; at 0 they fall to the featured app, if that is
    // switched on. Offline neither is asked for.
    for (auto const& c : {Case {"no mq", std::nullopt, false, true, 0, 0},
             Case {"mq 0", 0, false, true, 0, 0}, Case {"mq 101", 101, true, true, visits, 0},
             Case {"mq 0 and featured", 0, true, true, 0, visits},
             Case {"offline", 101, true, false, 0, 0}}) {
        SCOPED_TRACE(c.name);
        // Built here and not through setBtxStore(), because the mq entry has to be left out
        // altogether when a case has none.
        auto btx = base::Dictionary::create();
        if (c.mq)
            btx->setObject("mq", *c.mq);
        btx->setObject("featuredapp", c.featured);
        server.stores["btx_datastore"] = btx;
        setOnline(c.online);
        // A fixed seed gives each case the same row of draws, so a failure can be repeated.
        foundation::srand48(7);
        log.take();
        for (int i = 0; i < visits; ++i)
            controller.showBountixFeaturedApp();
        EXPECT_EQ(int(log.only("ads.interstitial").size()), c.interstitials);
        EXPECT_EQ(int(log.only("ads.getFeaturedApp").size()), c.featuredRequests);
    }
}

TEST_F(RootViewControllerTest, AFeaturedAppTheOfferServiceNamesIsPresentedOverTheRoot) {
    auto& controller = show();
    connectOfferWall();
    // The reply holds a single app. Its name and amount are checked again on the screen's labels
    // at the end, which proves that they passed through the whole path.
    offers.route("GET", "/get_offers/featured",
        test::HttpResponse::text(
            "<BountixConnectReturnObject><OfferArray><BountixApp><StoreID>other"
            "</StoreID><Name>Other Game</Name><Amount>25</Amount></BountixApp>"
            "</OfferArray></BountixConnectReturnObject>"));
    // With mq at 0 no visit is spent on an interstitial, so the single call below is certain to
    // ask for a featured app.
    setBtxStore({{"mq", 0}, {"featuredapp", true}});
    log.take();
    // The offer service's answer comes on the network's time, the presentation on play's.
    bool answered = false;
    // The handler holds a reference to a local variable, so it is cancelled as soon as the answer
    // has come.
    auto heard = foundation::NotificationCenter::defaultCenter().observe(
        game::BTXFeaturedAppNotification, [&answered](auto const&) { answered = true; });
    controller.showBountixFeaturedApp();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    heard.cancel();
    ASSERT_TRUE(frameUntil([&] { return controller.presentedViewController() != nullptr; }));
    // (The main menu may have asked too, by its own draw.)
    auto const counts = log.only("ads.featuredCount");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "ads.featuredCount 1000");
    EXPECT_FALSE(offerRequests("/get_offers/featured").empty());
    EXPECT_EQ(ads::bountix::BTXFeaturedAppView::sharedBTXFeaturedAppView().publisherUserID(),
        ads::bountix::BountixConnect::getUserID())
        << "the full-screen ad would be built for the same player";
    // The cast fails for any other kind of screen, such as the ad library's own full-screen view.
    auto* screen = dynamic_cast<game::BountixFeaturedAppViewController*>(
        controller.presentedViewController());
    ASSERT_NE(screen, nullptr) << "the game's own screen shows the featured app";
    EXPECT_EQ(screen->iAppNameLabel()->text(), "Other Game");
    EXPECT_EQ(screen->iEarnLabel()->text(), "25");
}

TEST_F(RootViewControllerTest, AnMqOfFiftyShowsAnInterstitialOnAboutHalfTheVisitsRepeatably) {
    auto& controller = show();
    setBtxStore({{"mq", 50}, {"featuredapp", true}});
    std::vector<std::size_t> counts;
    for (int run = 0; run < 2; ++run) {
        // Seeding again with the same number restarts the row of draws, so both runs must come to
        // the same count.
        foundation::srand48(1234);
        log.take();
        for (int i = 0; i < 400; ++i)
            controller.showBountixFeaturedApp();
        counts.push_back(log.only("ads.interstitial").size());
        // Each visit takes exactly one of the two ways, so together they make up the 400 visits; a
        // visit that did both or neither would break the sum.
        EXPECT_EQ(counts.back() + log.only("ads.getFeaturedApp").size(), 400u);
    }
    EXPECT_EQ(counts[0], counts[1]);
    // Half of 400 is 200, and the spread of so many even draws is about 10, so the bounds lie five
    // times that spread from the middle. They would catch a share read the wrong way round less
    // well than a share ignored.
    EXPECT_GT(counts[0], 150u);
    EXPECT_LT(counts[0], 250u);
}

TEST_F(RootViewControllerTest,
    TheFeaturedAppIsPresentedHalfASecondLaterUnlessTheCrossPromotionIsOpen) {
    auto& controller = show();
    auto model = base::Dictionary::create();
    model->setObject("name", "Other Game");
    auto& center = foundation::NotificationCenter::defaultCenter();

    // While the cross promotion is open the featured app is disabled, so two screens do not
    // compete for the player.
    controller.showRVCCrossPromote();
    EXPECT_TRUE(controller.featuredDisabled());
    ASSERT_TRUE(crossPromotion().cpAPIView());
    EXPECT_EQ(crossPromotion().cpAPIView()->superview(), controller.view());
    // One notification carries an app and one carries nothing. Sixty frames are well past the half
    // second, so a presentation that was merely delayed would have shown itself.
    center.postNotification(game::BTXFeaturedAppNotification, nullptr, base::Value(model));
    center.postNotification(game::BTXFeaturedAppNotification);
    frame(60);
    EXPECT_TRUE(log.only("ads.makeFeaturedApp").empty());
    EXPECT_FALSE(controller.presentedViewController());

    // A result with an id counts as finished: the alert and the pay-per-action follow, the view
    // goes, and featured apps are allowed again.
    ASSERT_TRUE(finishCrossPromotion("77"));
    EXPECT_FALSE(controller.featuredDisabled());
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Offer Finished!"}));
    EXPECT_EQ(log.only("ads.action"),
        std::vector<std::string>({"ads.action " + game::BountixSetting::getPayPerAction(7)}));
    EXPECT_FALSE(crossPromotion().cpAPIView()) << "dismissed";

    center.postNotification(game::BTXFeaturedAppNotification, nullptr, base::Value(model));
    // Twenty frames are still inside the half second, and the sixty after them end it.
    frame(20);
    EXPECT_FALSE(controller.presentedViewController());
    frame(60);
    EXPECT_TRUE(controller.presentedViewController());
}

TEST_F(RootViewControllerTest, TheDailyBonusWheelNeedsMoneyAndNoOtherScreen) {
    auto& controller = show();
    game::DataManager::setInt(0, "money");
    globals().money = 0;
    controller.dailyBonusDidReceived();
    EXPECT_TRUE(log.only("make wheel").empty());

    // Any presented screen keeps the wheel away, so a plain controller is enough to stand for one.
    auto screen = ui::ViewController::create();
    controller.presentViewController(screen, false);
    // The amount is saved as well as set, because outside the salon the controller reads the saved
    // money back before it decides.
    globals().money = 100;
    game::DataConrtoller::saveMoney();
    // From here the bonus comes as a notification, which shows that the controller listens for it
    // and applies the same conditions as in the direct call above.
    foundation::NotificationCenter::defaultCenter().postNotification(
        "LuckyWheelDailyBonusDidReceiveNotification");
    EXPECT_TRUE(log.only("make wheel").empty());

    // With the screen gone, money and screen both allow the wheel. The bonus that arrived
    // meanwhile was dropped and not kept, so it has to be posted again.
    controller.dismissViewController(false);
    foundation::NotificationCenter::defaultCenter().postNotification(
        "LuckyWheelDailyBonusDidReceiveNotification");
    EXPECT_EQ(log.only("make wheel").size(), 1u);
    EXPECT_TRUE(controller.presentedViewController());
}

TEST_F(RootViewControllerTest, ScreensArePresentedAndFilledWithLocalizedTexts) {
    auto& controller = show();
    controller.showAchievements();
    ASSERT_TRUE(controller.presentedViewController());
    EXPECT_EQ(controller.presentedViewController()->title(), "ACHIEVEMENTS");
    controller.dismissViewController(false);
    controller.showDownloadPage();
    EXPECT_EQ(log.only("make dlc").size(), 1u);
    controller.dismissViewController(false);
    // The transfer page belongs to the salon's interface, so it is looked for in the log and not
    // as a presented controller.
    controller.showTransferPetPointsToMoney();
    EXPECT_EQ(log.only("interface.showTransferPPView").size(), 1u);

    // Records each setter with a label of its own, so a text given to the wrong setter, a missing
    // one or a changed order all show in one comparison.
    struct Screen final : game::LocalizedScreen {
        void setTitleStr(std::string const& text) override { texts.push_back("title " + text); }
        void setOkStr(std::string const& text) override { texts.push_back("ok " + text); }
        void setCancelStr(std::string const& text) override { texts.push_back("cancel " + text); }
        void setBackStr(std::string const& text) override { texts.push_back("back " + text); }
        void setEarnStr(std::string const& text) override { texts.push_back("earn " + text); }
        void setBuyStr(std::string const& text) override { texts.push_back("buy " + text); }
        std::vector<std::string> texts;
    };
    Screen transfer;
    controller.createLocalizedTransferPPImages(transfer);
    EXPECT_EQ(transfer.texts,
        std::vector<std::string>({"title XFRPP", "ok BUTTON_OK", "cancel BUTTON_CANCEL",
            "back BUTTON_BACK", "earn EARNPP", "buy BUYPP"}));
    // The purchase screen gets four of the six texts and in another order. It has no text for ok
    // or buy, and the exact comparison would notice if one were set.
    Screen purchase;
    controller.createLocalizedInAppPurchaseImages(purchase);
    EXPECT_EQ(purchase.texts,
        std::vector<std::string>(
            {"title BUYPP", "back BUTTON_BACK", "cancel BUTTON_CANCEL", "earn EARNPP"}));
}

TEST_F(RootViewControllerTest, ACrossPromotionSkippedShowsItsAlertAndReportsNothing) {
    auto& controller = show();
    controller.showRVCCrossPromote();
    ASSERT_TRUE(crossPromotion().cpAPIView());
    ASSERT_EQ(crossPromotion().cpAPIToolbar()->items().size(), 1u);
    EXPECT_EQ(crossPromotion().cpAPIToolbar()->items()[0]->title(), "Back");
    // The final page with an empty result element: nothing was published.
    ASSERT_TRUE(finishCrossPromotion(""));
    // Leaving the offer unfinished is told to the player but never reported as an action. In both
    // cases the view is gone and the featured app is free again.
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Offer Not Finished!"}));
    EXPECT_TRUE(log.only("ads.action").empty());
    EXPECT_FALSE(controller.featuredDisabled());
    EXPECT_FALSE(crossPromotion().cpAPIView());
}

TEST_F(RootViewControllerTest, TheCrossPromotionsBackButtonClosesItWithoutAnAlert) {
    auto& controller = show();
    controller.showRVCCrossPromote();
    // The page has to be loaded before the tap, so that the button closes a promotion that is
    // really under way.
    ASSERT_TRUE(crossPromotionLoaded());
    crossPromotion().cpAPIToolbar()->items()[0]->sendAction();
    EXPECT_FALSE(crossPromotion().cpAPIView());
    EXPECT_FALSE(controller.featuredDisabled());
    // Back is a plain close: unlike an empty result it shows no alert, since the page never came
    // to an outcome.
    EXPECT_TRUE(log.only("alert").empty());
    EXPECT_TRUE(log.only("ads.action").empty());
}

TEST_F(RootViewControllerTest, WithoutAStoreSiteTheCrossPromotionClosesAtOnce) {
    game::DataManager::setString("", game::ServerConfig::productWebBaseURLDefault);
    auto& controller = show();
    controller.showRVCCrossPromote();
    EXPECT_FALSE(crossPromotion().cpAPIView());
    // The disabling set on opening has to be undone on this path too, or no featured app would
    // appear afterwards.
    EXPECT_FALSE(controller.featuredDisabled());
    EXPECT_TRUE(log.only("alert").empty());
}

// The banner against a loopback ad server whose HTML creatives the test plays.
class RootViewControllerBannerTest : public RootViewControllerTest {
protected:
    RootViewControllerBannerTest() {
        // The factory is set before any banner exists, so the banner's web views are scripted ones
        // whose loading the test decides.
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        // The reply asks for a refresh after 30 seconds. The tests need that value to show that
        // the controller leaves the timer unscheduled all the same.
        adServer.route("GET", "/m/ad",
            test::HttpResponse::text("<html>ad</html>")
                .header("X-Adtype", "html")
                .header("X-Refreshtime", "30"));
        auto const base = adServer.baseURL();
        // The setting holds the host and port without the scheme, so what stands up to and
        // including the three characters after the scheme's name is cut off.
        game::DataManager::setString(
            base.substr(base.find("://") + 3), game::ServerConfig::mosaicHostDefault);
    }
    // Waits for the banner's next creative, which then reports that it has loaded.
    void arrive(game::RootViewController& controller) {
        auto* banner = controller.mxAdView();
        ASSERT_TRUE(banner);
        auto* manager = banner->adManager();
        // The request travels over a real socket, so the run loop has to turn until the manager
        // has a web view that is loading, with 10 as the limit of the wait.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return manager->loadingWebView() != nullptr; }, 10));
        // The cast holds because the factory set in the constructor makes no other kind of web
        // view.
        auto* creative = static_cast<test::ScriptedWebView*>(manager->loadingWebView());
        // The finishLoad address is a signal to the banner and not a page. The false result means
        // that the web view was told not to go there.
        EXPECT_FALSE(creative->fireNavigation("mosaic://finishLoad"));
    }
    // Counts the requests to the ad path alone, so others the server may get do not disturb the
    // numbers.
    std::size_t adRequests() const {
        std::size_t count = 0;
        for (auto const& request : adServer.requests())
            count += request.path == "/m/ad";
        return count;
    }

    test::LoopbackServer adServer;
};

// From the intro's show the game expects the salon's first ad soon, a video ad perhaps: the maker
// of decoding processes is held until the banner's first answer, not left to its linger alone.
TEST_F(RootViewControllerBannerTest, TheMakerIsHeldFromTheIntroUntilTheBannersFirstAnswer) {
    auto& controller = show();
    // Lets the work that show() started come to an end, so the count taken next is at rest.
    ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
    // Holds are counted over the process, so the test looks for one more than before and, at the
    // end, for the same number again.
    int const before = media::MovieMakerHold::holds();
    controller.expectMovieSoon();
    ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
    EXPECT_EQ(media::MovieMakerHold::holds(), before + 1);
    // With this value the salon takes a banner, so the ad's answer is handled as in play, and it
    // is that answer which gives the hold back.
    globals().shopState = 1;
    controller.showAdView();
    arrive(controller);
    ASSERT_TRUE(foundation::AwaitedWork::waitForPending(30));
    EXPECT_EQ(media::MovieMakerHold::holds(), before);
}

TEST_F(RootViewControllerBannerTest, ABannerLoadedInWorkingHoursIsNotShownAndTheNextLoadIsPlaced) {
    auto& controller = show();
    controller.showAdView();
    auto* banner = controller.mxAdView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(ads.bannersMade, 1) << "the ad clients make the banner";
    EXPECT_EQ(banner->adUnitId(), game::GameSettingManager::getMosaicID());
    EXPECT_EQ(banner->delegate(), &controller);
    EXPECT_EQ(banner->delegate()->viewControllerForPresentingModalView(), &controller);

    // The salon is at work when the ad arrives, so the request is spent but the banner is not put
    // on the screen.
    globals().shopState = 2;
    arrive(controller);
    EXPECT_EQ(adRequests(), 1u);
    EXPECT_FALSE(controller.isAdViewAvailable());
    EXPECT_FALSE(banner->superview());

    globals().shopState = 1;
    // The first ad was not kept for later, so a new load is needed for the banner to be placed,
    // which makes the second request.
    banner->forceRefreshAd();
    arrive(controller);
    EXPECT_EQ(adRequests(), 2u);
    EXPECT_TRUE(controller.isAdViewAvailable());
    EXPECT_EQ(banner->superview(), controller.view());
    EXPECT_TRUE(banner->ignoresAutorefresh());
    // The controller decides when an ad is loaded, so the 30 seconds asked for by the server must
    // not start the timer.
    EXPECT_FALSE(banner->adManager()->autorefreshTimer()->isScheduled());
    EXPECT_EQ(ads.bannersMade, 1) << "the one banner is kept";
    // Moved up from just below the screen by its height.
    EXPECT_EQ(banner->frame().origin.y, 270);
    ASSERT_TRUE(controller.adBGBtn());
    // The plate behind the banner is 66 high, so its top is at 254, 16 above the banner's.
    EXPECT_EQ(controller.adBGBtn()->frame().origin.y, 320 - 66);

    controller.hideAdView();
    EXPECT_FALSE(controller.isAdViewAvailable());
    EXPECT_FALSE(controller.isAdViewVisible());
    EXPECT_FALSE(banner->superview());
    EXPECT_FALSE(controller.adBGBtn()->superview());
    // The banner object outlives its time on the screen. Without a delegate, an ad that arrives
    // late cannot put it back.
    EXPECT_FALSE(banner->delegate());

    // With a popup open the banner stays away.
    globals().interface.get();
    services.interface->uiState = 3;
    controller.showAdView();
    // A request that was made in spite of the popup would reach the server within this time, so
    // the unchanged count means that none was sent.
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(adRequests(), 2u);
}

// A banner whose ad asks to close (a video ad that is over) takes its plate with it: a tap
// where they were reaches what is under them again.
TEST_F(RootViewControllerBannerTest, ABannerThatAsksToCloseGoesWithItsPlate) {
    auto& controller = show();
    globals().shopState = 1;
    controller.showAdView();
    arrive(controller);
    // A reference of the test's own, so the checks after the close do not depend on the controller
    // still holding the banner.
    base::Ref<ads::mosaic::MXAdView> banner(controller.mxAdView());
    ASSERT_TRUE(controller.isAdViewAvailable());
    ASSERT_TRUE(controller.adBGBtn());
    ASSERT_EQ(controller.adBGBtn()->superview(), controller.view());
    // The plate shows round the banner; the banner lies over its middle.
    graphics::Point const plate {328, 300};
    graphics::Point const middle {160, 295};
    ASSERT_TRUE(window);
    // A hit test returns the deepest view, which may be the web view inside the banner, so the
    // ancestors are searched as well. A point that hits nothing gives null and counts as outside.
    auto within = [&](ui::View* view, ui::View* ancestor) {
        for (; view; view = view->superview())
            if (view == ancestor)
                return true;
        return false;
    };
    ASSERT_EQ(window->hitTest(plate, nullptr), controller.adBGBtn());
    ASSERT_TRUE(within(window->hitTest(middle, nullptr), banner.get()));

    // Another banner's request changes nothing.
    auto stranger = ads::mosaic::MXAdView::initWithAdUnitId("other", graphics::makeSize(320, 50));
    // The controller compares the sender with its own banner before it closes anything.
    controller.adViewShouldClose(*stranger);
    EXPECT_TRUE(controller.isAdViewAvailable());

    // The banner passes the wish on to its delegate, which leads to the same call as for the
    // stranger above, this time with the banner that is shown.
    banner->didCloseAd();
    EXPECT_FALSE(controller.isAdViewAvailable());
    EXPECT_FALSE(banner->superview());
    EXPECT_FALSE(controller.adBGBtn()->superview());
    EXPECT_FALSE(banner->delegate());
    // Both points are tried again, since a plate left behind without its banner would go on
    // swallowing taps.
    for (auto point : {plate, middle}) {
        auto* hit = window->hitTest(point, nullptr);
        EXPECT_FALSE(within(hit, controller.adBGBtn()));
        EXPECT_FALSE(within(hit, banner.get()));
    }

    // The salon's next loading brings a banner again.
    controller.showAdView();
    arrive(controller);
    EXPECT_TRUE(controller.isAdViewAvailable());
    // The same banner object comes back with its delegate set again; closing put it away but did
    // not use it up.
    EXPECT_EQ(banner->superview(), controller.view());
}

TEST_F(RootViewControllerTest, TheDisplayAdComesUpOnceAndHidingItEndsDisplayAdsForTheRun) {
    auto& controller = show();
    // The display ad has its own switch in the store, apart from mq and featuredapp.
    setBtxStore({{"bannerad", true}});
    controller.showBTXAd();
    ASSERT_TRUE(ads.displayAdDelegate);
    auto ad = ui::View::create(graphics::makeRect(0, 0, 320, 50));
    ads.displayAdDelegate->didReceiveAd(ad);
    ASSERT_TRUE(controller.btxAdBackground());
    // The ad sits inside the background view, so moving the background moves both. At 260 it
    // stands within the screen of 320, and the ad begins 15 below its top edge.
    EXPECT_EQ(ad->superview(), controller.btxAdBackground());
    EXPECT_EQ(ad->frame().origin.y, 15);
    EXPECT_EQ(controller.btxAdBackground()->frame().origin.y, 260);

    controller.hideBTXAd();
    EXPECT_TRUE(controller.displayAdDisabled());
    // An offset of 320 is the full height of the screen, so the background waits just below the
    // lower edge.
    EXPECT_EQ(controller.btxAdBackground()->frame().origin.y, 320);
    auto second = ui::View::create(graphics::makeRect(0, 0, 320, 50));
    // The delegate is still there and may get an ad requested earlier. Once display ads are
    // disabled, that ad is not attached to anything.
    ads.displayAdDelegate->didReceiveAd(second);
    EXPECT_FALSE(second->superview());
}

TEST_F(RootViewControllerTest, TheLoadingOverlayCoversTheScreenOnceAndGoes) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (root) {
            director().end();
            root = nullptr;
            window = nullptr;
            resetSingletons();
        }
        auto& controller = show(pad);
        controller.showDLCLoading();
        controller.showDLCLoading();
        int overlays = 0;
        // The second call has to find the overlay already there, because a second layer would stay
        // on the screen after a single hide.
        for (auto const& child : controller.view()->subviews())
            overlays += child.get() == controller.dlcLoadingView();
        EXPECT_EQ(overlays, 1);
        ASSERT_TRUE(controller.dlcLoadingView());
        EXPECT_EQ(controller.dlcLoadingView()->frame().size.width, pad ? 1024 : 480);
        EXPECT_EQ(controller.dlcLoadingView()->subviews().size(), 2u);
        // Kept for comparison alone: after hiding, the view may no longer exist, so the pointer is
        // not followed.
        auto* overlay = controller.dlcLoadingView();
        controller.hideDLCLoading();
        EXPECT_FALSE(controller.dlcLoadingView());
        EXPECT_EQ(std::count_if(controller.view()->subviews().begin(),
                      controller.view()->subviews().end(),
                      [overlay](auto const& child) { return child.get() == overlay; }),
            0);
        // Hiding with no overlay on the screen has to do nothing, since callers may end a loading
        // twice.
        controller.hideDLCLoading();
    }
}

}

TEST_F(RootViewControllerTest, TheDailyBonusOverASalonDayKeepsTheDaysUnsavedMoney) {
    struct Case {
        int state;
        int money; // after the bonus opened the wheel
    };
    auto& controller = show();
    // In the salon the 700 in memory must survive the bonus, as the day's earnings are not saved
    // yet. On the main menu no day is running, so the saved 200 is read back and replaces it.
    for (auto const& c :
        {Case {game::ProgramStateShop, 700}, Case {game::ProgramStateMainMenu, 200}}) {
        SCOPED_TRACE(c.state);
        globals().money = 200;
        game::DataConrtoller::saveMoney();
        // The day has earned 500 that no save holds yet.
        globals().money = 700;
        globals().curProgramState = c.state;
        log.take();
        controller.dailyBonusDidReceived();
        EXPECT_EQ(globals().money, c.money);
        EXPECT_EQ(log.only("make wheel").size(), 1u);
        // Opening the wheel saves nothing in either state: the data store still holds the 200 from
        // before.
        EXPECT_EQ(game::DataManager::getIntForKey("DATA_MONEY"), 200);
        // The wheel counts as a presented screen and would keep the next case's bonus from opening
        // one.
        controller.dismissViewController(false);
    }
}
