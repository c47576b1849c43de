// The application delegate under the manual clock with the real server client against
// the stand-in game server, and recording marketing, store, ad and alert stand-ins: the launch
// order, the life cycle, the server's restore and transfer questions, opened URLs, the install ping
// against a loopback server, and the process entry's language choice.

#include "ShellFakes.hpp"
#include "ShellFixture.hpp"

#include <ads/adnoria/ADNConfiguration.hpp>
#include <ads/meridian/MERConfiguration.hpp>
#include <engine/Director.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Thread.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameSalonServices.hpp>
#include <game/shell/GameSettingManager.hpp>
#include <game/shell/MainScene.hpp>
#include <game/shell/ProcessEntry.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LogCapture.hpp>
#include <support/LoopbackServer.hpp>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <regex>

using game::GameGlobals;

namespace {

class QuillabyAppDelegateTest : public test::AppShellTest {
protected:
    QuillabyAppDelegateTest() { application().setDelegate(&delegate); }
    // The order matters. The host variables go first, since they belong to the whole process and
    // would reach the next test. Detached workers are then given time to end before the
    // application terminates. The delegate is a member and dies after this body, so the shared
    // application has to drop its pointer here.
    ~QuillabyAppDelegateTest() override {
        unsetenv(game::ServerConfig::adnoriaHostVariable);
        unsetenv(game::ServerConfig::meridianBaseURLVariable);
        foundation::Thread::waitForDetachedThreads(10);
        // A test that never launched has nothing to terminate.
        if (launched)
            application().terminate();
        application().setDelegate(nullptr);
    }

    static ui::Application& application() { return ui::Application::sharedApplication(); }
    static GameGlobals& globals() { return GameGlobals::shared(); }

    // Launched and active, the main scene running and its interface made.
    void launch() {
        application().finishLaunching();
        // Set before the first assertion below, so that the destructor still terminates the
        // application when an assertion leaves this function early.
        launched = true;
        frame();
        // A failed ASSERT returns from launch() alone, not from the test that called it; the
        // failure is recorded and the test's next line still runs. The interface is made some
        // frames after the launch, hence the wait.
        ASSERT_TRUE(frameUntil([] { return globals().interface != nullptr; }));
        // What the launch and the view's appearance queued has gone out and ended.
        server.take();
        // Waits for the offer requests of the launch, so that a test counting requests later does
        // not receive a late one from here.
        ASSERT_TRUE(offersSettled());
    }

    // Builds a dictionary shaped like a server reply. Tests put it in server.stores under a
    // datastore key and then post the matching notification, which makes the delegate read it as
    // if a check had just come back.
    static base::Ref<base::Dictionary> store(
        std::initializer_list<std::pair<char const*, base::Value>> entries) {
        auto made = base::Dictionary::create();
        for (auto const& [key, value] : entries)
            made->setObject(key, value);
        return made;
    }
    // Observers run before this returns, so a test can check their effects on the next line
    // without turning the run loop.
    static void post(char const* name) {
        foundation::NotificationCenter::defaultCenter().postNotification(name);
    }

    game::QuillabyAppDelegate delegate;
    // True once finishLaunching has run; tells the destructor whether there is anything to
    // terminate.
    bool launched {false};
};

TEST_F(QuillabyAppDelegateTest, TheLaunchBringsTheServicesUpInOrderAndNeverLogsTheSecretKey) {
    // Made before the launch, so that lines logged during the launch are searched for the key too.
    test::LogCapture captured;
    launch();
    auto id = game::BountixSetting::getBountixID();
    auto secret = game::BountixSetting::getBountixSecret();
    std::vector<std::string> started;
    // Keeps the marketing, ad and analytics calls in the order they were made and drops the rest.
    // The comparison below is therefore exact on order, count and arguments, while other recorded
    // calls may fall in between.
    for (auto const& call : log.calls) {
        if (call.starts_with("marketing.") || call.starts_with("ads.")
            || call.starts_with("analytics."))
            started.push_back(call);
    }
    // The purchase manager is made at launch and observes the store from then on.
    EXPECT_TRUE(game::InAppPurchase::hasSharedManager());
    // Both accessors must lead to one object, whichever of them a caller uses.
    EXPECT_EQ(&game::PurchaseManager::shared(), &game::InAppPurchase::sharedManager());
    EXPECT_EQ(started,
        std::vector<std::string>({"marketing.start", "ads.connect " + id + " " + secret,
            "ads.featuredCount 10", "analytics.start " + game::GameSettingManager::getKestrelID(),
            "ads.howdy " + game::GameSettingManager::getiTunesID(),
            "ads.marquee " + game::BountixSetting::getMarqueeID() + " "
                + game::BountixSetting::getMarqueeSig()}));
    // The root view controller carries the achievement banners from now on.
    EXPECT_EQ(
        game::AchievementSystem::sharedManager().parentViewController(), delegate.viewController());
    // The ad client is handed the key, as the recorded ads.connect above shows. What must stay
    // free of it is the text log, so each captured line is searched and the offending one is
    // printed on failure.
    for (auto const& line : captured.lines())
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_TRUE(captured.contains("Checklist - BTXID:" + id));
    // The connect reached the offer service with the id, never the key, and the balance
    // was asked for after it.
    auto connects = offerRequests("/connect");
    // An ASSERT, because connects[0] below would be undefined on an empty list.
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_NE(connects[0].query.find("app_id=" + id), std::string::npos) << connects[0].query;
    EXPECT_EQ(connects[0].query.find(secret), std::string::npos);
    EXPECT_EQ(offerRequests("/get_vg_store_items/user_account").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home/Library/Marrowby"));
    ASSERT_TRUE(delegate.viewController());
    EXPECT_EQ(application().keyWindow(), delegate.window());
    // The scene the director runs has to be the one the view controller holds, not a second
    // instance.
    EXPECT_EQ(
        engine::Director::sharedDirector().runningScene(), delegate.viewController()->mainScene());
    EXPECT_EQ(game::QuillabyAppDelegate::sharedDelegate(), &delegate);
}

TEST_F(QuillabyAppDelegateTest, BecomingActiveQueuesTheServerCallsInOrderOutsideTheSalonOnly) {
    launch();
    struct Case {
        char const* name;
        bool online;
        int state;
        bool queues;
    };
    // One condition changes at a time against the first row: the salon row stays online, the
    // offline row stays in the main menu. Each of the two alone is enough to stop the calls.
    for (auto const& c : {Case {"main menu", true, game::ProgramStateMainMenu, true},
             Case {"salon", true, game::ProgramStateShop, false},
             Case {"offline", false, game::ProgramStateMainMenu, false}}) {
        SCOPED_TRACE(c.name);
        setOnline(c.online);
        globals().curProgramState = c.state;
        application().resignActive();
        EXPECT_TRUE(engine::Director::sharedDirector().isPaused());
        // Both logs are emptied after resigning, so what is left to compare comes from becoming
        // active alone.
        log.take();
        server.take();
        application().becomeActive();
        std::vector<std::string> expected;
        if (c.queues)
            expected = {"server.BTXComponents", "server.CheckDirectives", "server.AuthToken",
                "server.CheckRestore"};
        // An exact comparison: the token is requested before the restore check, and in the two
        // quiet cases the list must be empty.
        EXPECT_EQ(server.calls(), expected);
        EXPECT_EQ(log.only("marketing.").size(), c.queues ? 1u : 0u);
        EXPECT_EQ(game::MarketingKit::shared().delegate(),
            c.queues ? delegate.viewController() : nullptr);
        // The first case leaves the view controller set as the delegate. Without this reset the
        // next two, which expect null, would see that leftover instead of their own result.
        game::MarketingKit::shared().setDelegate(nullptr);
        // Audio and the game resume in every case.
        EXPECT_FALSE(engine::Director::sharedDirector().isPaused());
        EXPECT_FALSE(delegate.viewController()->isPausingGame());
    }
}

TEST_F(QuillabyAppDelegateTest, TheFirstLaunchRegistersTheInstallOnceAndTheNextLaunchSendsNothing) {
    launch();
    ASSERT_TRUE(marketingSettled());
    EXPECT_EQ(log.only("marketing.start").size(), 1u);
    // The timestamp is stored in the user defaults, where a missing integer reads as 0, so a
    // nonzero value shows that the first start was recorded.
    EXPECT_NE(foundation::UserDefaults::standardUserDefaults().integerForKey(
                  serverkit::CHKManager::installedTimestampKey),
        0);
    auto registrations = marketing.requests();
    ASSERT_EQ(registrations.size(), 1u);
    // The closing quote belongs to the searched text, so the identifier must match in full and not
    // merely begin the value.
    EXPECT_NE(registrations[0].body.find("\"ios:deviceId\":\"" + game::Utilities::getUDID() + "\""),
        std::string::npos)
        << registrations[0].body;

    // The next launch of the same installation starts the kit the same way.
    log.take();
    clearMarketing();
    // Calls the start directly instead of launching again. The timestamp stored by the first start
    // is still in the defaults, which is what a later launch of the same installation finds.
    game::GameServerClient::shared().startMarketingKit();
    ASSERT_TRUE(marketingSettled());
    EXPECT_TRUE(log.only("marketing.start").empty());
    EXPECT_EQ(marketing.requestCount(), 1u);
}

TEST_F(QuillabyAppDelegateTest, MarketingCreditsBecomeVovAzavuzWithTheirAlertsOnce) {
    launch();
    ASSERT_TRUE(marketingSettled());
    routeCredits(R"([{"id":7,"credits":10,"reason":"Welcome","timePosted":1},)"
                 R"({"id":8,"credits":25,"reason":"Thanks","timePosted":2}])");
    // Starting from zero makes the expected balance the plain sum of the two credits, 10 + 25 =
    // 35.
    globals().petPoints = 0;
    log.take();
    application().resignActive();
    application().becomeActive();
    // The reply arrives through the run loop after becomeActive has returned, so the balance is
    // awaited and not read at once.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return globals().petPoints == 35; }, 10));
    EXPECT_EQ(log.only("alert"),
        std::vector<std::string>(
            {"alert You Received 10 Free Vov Azavuz!", "alert You Received 25 Free Vov Azavuz!"}));
    // The reason of each credit becomes the message of its alert, while the amount goes into the
    // title; both follow the order of the reply.
    EXPECT_EQ(alerts.messages, std::vector<std::string>({"Welcome", "Thanks"}));

    // The service lists the same credits at the next activation: nothing more.
    application().resignActive();
    application().becomeActive();
    // The log has not been emptied since before the first activation, so two means one request for
    // each. The second request did go out, and the unchanged balance below is due to credits 7 and
    // 8 being known already.
    EXPECT_EQ(log.only("marketing.requestUnreadCredits").size(), 2u);
    ASSERT_TRUE(marketingSettled());
    // The requests have ended, but work they queued for the main thread may still wait. Running it
    // first keeps the next check from passing merely because a second credit had not been added
    // yet.
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(globals().petPoints, 35);
    EXPECT_EQ(log.only("alert").size(), 2u);

    // A reply that is not JSON is dropped.
    routeCredits(R"([{"id":9,"credits":5,"reason":"Bonus"}])", "text/html");
    application().resignActive();
    application().becomeActive();
    ASSERT_TRUE(marketingSettled());
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(globals().petPoints, 35);
}

TEST_F(QuillabyAppDelegateTest, WithoutNetworkTheGameLaunchesPausesAndResumesAndNothingIsSent) {
    // Set before the launch, so that the launch itself already runs without a network.
    setOnline(false);
    launch();
    application().becomeActive();
    application().resignActive();
    EXPECT_TRUE(engine::Director::sharedDirector().isPaused());
    application().becomeActive();
    EXPECT_FALSE(engine::Director::sharedDirector().isPaused());
    ASSERT_TRUE(frameUntil([] { return globals().curProgramState == game::ProgramStateMainMenu; }));
    // The checks that the view queues as it appears wait in the queue offline; nothing
    // reaches the server, the statistics least of all.
    EXPECT_TRUE(server.calls().empty());
    // A filled queue shows that the calls were made and held back. Without this, the empty list
    // above would also pass if the view had never asked for them.
    EXPECT_GT(serverkit::QBYConnect::sharedManager().queuedCallCount(), 0u);
    // The partial name also covers marketing.requestUnreadCredits, the request an activation makes
    // when online.
    EXPECT_TRUE(log.only("marketing.request").empty());
}

TEST_F(QuillabyAppDelegateTest, ResigningAndTheBackgroundPauseTheGameAndTheSalon) {
    launch();
    auto& director = engine::Director::sharedDirector();
    log.take();
    // Resigning pauses the game but leaves the director animating; going to the background stops
    // the animation as well. The two flags are checked apart because they change at different
    // steps.
    application().resignActive();
    EXPECT_TRUE(director.isPaused());
    EXPECT_TRUE(director.isAnimating());
    EXPECT_EQ(log.only("interface.autoPause").size(), 1u);
    application().enterBackground();
    EXPECT_FALSE(director.isAnimating());
    // The log was not emptied in between, so this is one pause from resigning and a second from
    // entering the background, even though the game was paused already.
    EXPECT_EQ(log.only("interface.autoPause").size(), 2u);
    // The way back takes both steps, in the platform's order: foreground first, then active. Only
    // after both are the two flags checked.
    application().enterForeground();
    application().becomeActive();
    EXPECT_TRUE(director.isAnimating());
    EXPECT_FALSE(director.isPaused());
}

TEST_F(QuillabyAppDelegateTest, AMemoryWarningKeepsTexturesWhileTheGameIsPaused) {
    launch();
    test::LogCapture captured;
    application().resignActive();
    application().receiveMemoryWarning();
    EXPECT_TRUE(captured.contains("Received memory warning!"));
    // Has to be read before the second warning, because the capture goes on through both and would
    // then hold the release line.
    EXPECT_FALSE(captured.contains("Release texture"));
    // The same warning now arrives with the game running, which shows that the pause was what kept
    // the textures.
    application().becomeActive();
    application().receiveMemoryWarning();
    EXPECT_TRUE(captured.contains("Release texture"));
}

TEST_F(QuillabyAppDelegateTest, OnlyURLsEndingInRvcofferOpenTheCrossPromotion) {
    launch();
    struct Case {
        char const* url;
        bool opens;
    };
    // The match is on the very end of the URL. Anything may stand before rvcoffer, as in
    // x/rvcoffer, but one character after it, a slash or an s, is enough to refuse the URL.
    for (auto const& c : {Case {"quillaby://rvcoffer", true}, Case {"quillaby://x/rvcoffer", true},
             Case {"quillaby://rvcoffer/", false}, Case {"quillaby://rvcoffers", false},
             Case {"quillaby://open", false}}) {
        EXPECT_EQ(application().openURL(c.url), c.opens) << c.url;
        // Null while no panel is open, so it serves as the sign of whether the URL opened one.
        auto* panel = crossPromotion().cpAPIView();
        EXPECT_EQ(panel != nullptr, c.opens) << c.url;
        if (!panel)
            continue;
        // The real panel over the game, loading the store site's entry page.
        EXPECT_EQ(panel->superview(), delegate.viewController()->view()) << c.url;
        EXPECT_EQ(crossPromotion().cpAPIToolbar()->items()[0]->title(), "Back");
        // The page loads over several turns of the run loop; the address of the request is
        // compared once that has finished.
        ASSERT_TRUE(crossPromotionLoaded()) << c.url;
        EXPECT_EQ(crossPromotion().cpAPIWebView()->request().URL(),
            storeSite.url(serverkit::RVCCrossPromoteView::EntryPage));
        // Closes the panel before the next URL. Left open, the one from x/rvcoffer would still be
        // there in the third case, which expects none.
        crossPromotion().dismiss();
    }
}

TEST_F(QuillabyAppDelegateTest, AFailedOfferWallConnectionZeroesThePendingActions) {
    launch();
    // A stored 1 marks an action as reported. The test sets the flags and the pending list by
    // hand, to put the delegate in the state between a report and the answer to it.
    game::DataManager::setInt(1, "BTX_DAY2_ACTION");
    game::DataManager::setInt(1, "BTX_5_CUST_ACTION");
    delegate.pendingActions() = {"BTX_DAY2_ACTION", "BTX_5_CUST_ACTION"};
    post(game::BTXConnectFailedNotification);
    EXPECT_TRUE(delegate.pendingActions().empty());
    // The fallback of -1 tells a stored 0 from a key that is missing: the failure has to write 0
    // and not just remove the key.
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_DAY2_ACTION", -1), 0);
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_5_CUST_ACTION", -1), 0);

    // The opposite outcome: success empties the list as well but leaves the flag at 1, so the
    // action counts as done.
    game::DataManager::setInt(1, "BTX_DAY2_ACTION");
    delegate.pendingActions() = {"BTX_DAY2_ACTION"};
    post(game::BTXConnectSuccessNotification);
    EXPECT_TRUE(delegate.pendingActions().empty());
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_DAY2_ACTION", -1), 1);
}

TEST_F(QuillabyAppDelegateTest, APayPerActionTheOfferServiceDidNotAcceptIsPutBackForALaterReport) {
    launch();
    auto action = game::BountixSetting::getPayPerAction(2);
    struct Case {
        char const* name;
        test::HttpResponse answer;
        int kept;
    };
    // An accepted report keeps the flag at 1. Two HTTP errors and a dropped connection each bring
    // it back to 0, so any of them allows the action to be reported again.
    for (auto const& c : {Case {"accepted", test::HttpResponse::text("<ok/>"), 1},
             Case {"server error", test::HttpResponse::text("down", 503), 0},
             Case {"not found", test::HttpResponse::text("", 404), 0},
             Case {"no answer", test::HttpResponse::dropped(), 0}}) {
        SCOPED_TRACE(c.name);
        // The route is replaced for each case, and the requests of the launch and of earlier cases
        // are dropped, so that the first /connect found below belongs to this case.
        offers.route("GET", "/connect", c.answer);
        offers.clearRequests();
        game::DataManager::setInt(1, "BTX_DAY2_ACTION");
        delegate.pendingActions() = {"BTX_DAY2_ACTION"};
        game::AdClients::shared().actionComplete(action);
        // Flag and list change when the answer comes in, so both are read after the request has
        // ended.
        ASSERT_TRUE(offersSettled());
        // Asks for at least one request and not exactly one, because a dropped connection may lead
        // to a second attempt. The first is enough to check the identifier.
        ASSERT_FALSE(offerRequests("/connect").empty());
        EXPECT_NE(offerRequests("/connect")[0].query.find("app_id=" + action), std::string::npos);
        EXPECT_TRUE(delegate.pendingActions().empty());
        EXPECT_EQ(game::DataManager::getIntForKey("BTX_DAY2_ACTION", -1), c.kept);
    }
}

TEST_F(
    QuillabyAppDelegateTest, ATransferStoreWithDataShowsOrHidesTheSeasonsButtonWithoutAQuestion) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    struct Case {
        base::Value data;
        char const* shown;
    };
    // Zero alone shows the button; the positive 3 and the negative -1 both hide it.
    for (auto const& c :
        {Case {0, "interface.showSeasonsButton YES"}, Case {3, "interface.showSeasonsButton NO"},
            Case {-1, "interface.showSeasonsButton NO"}}) {
        // A store holding just "data" is a status and not a save. That is why no question may
        // follow here, although the program state would allow one.
        server.stores["qbykit_checkreward_datastore"] = store({{"data", c.data}});
        log.take();
        server.take();
        post("qbykit_checkreward_notification");
        EXPECT_EQ(log.only("interface.showSeasons"), std::vector<std::string>({c.shown}));
        EXPECT_TRUE(alerts.questions.empty());
    }
    // A missing or empty store asks nothing.
    server.stores.erase("qbykit_checkreward_datastore");
    // Covers a key that is absent; the next store covers a dictionary that is present but has no
    // entries.
    post("qbykit_checkreward_notification");
    server.stores["qbykit_checkrestore_datastore"] = base::Dictionary::create();
    post("qbykit_checkrestore_notification");
    EXPECT_TRUE(alerts.questions.empty());
}

TEST_F(QuillabyAppDelegateTest, TheQuestionsComeOnlyInTheirProgramStates) {
    launch();
    struct Case {
        int state;
        bool transfer;
        bool restore;
    };
    // The transfer question needs the main menu. The restore question may also come before it,
    // with no state set or while loading. In the salon neither appears.
    for (auto const& c :
        {Case {game::ProgramStateNone, false, true}, Case {game::ProgramStateLoading, false, true},
            Case {game::ProgramStateMainMenu, true, true},
            Case {game::ProgramStateShop, false, false}}) {
        SCOPED_TRACE(c.state);
        globals().curProgramState = c.state;
        // New data each time: a question still open for the same data is not asked twice.
        server.stores["qbykit_checkreward_datastore"]
            = store({{"DATA_money", std::to_string(10 + c.state)}});
        server.stores["qbykit_checkrestore_datastore"]
            = store({{"DATA_money", std::to_string(20 + c.state)}});
        log.take();
        post("qbykit_checkreward_notification");
        post("qbykit_checkrestore_notification");
        // Filled in the order in which the notifications were posted, transfer before restore,
        // because the questions are compared with their order.
        std::vector<std::string> expected;
        if (c.transfer)
            expected.push_back("question Data Transfer [Reject|Accept]");
        if (c.restore)
            expected.push_back("question Restore Previous Save [Reject|Accept]");
        EXPECT_EQ(log.only("question"), expected);
        alerts.questions.clear();
    }
}

TEST_F(QuillabyAppDelegateTest, AcceptImportsTheAnsweredQuestionsDataAndRejectTellsTheServer) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    server.stores["qbykit_checkreward_datastore"] = store({{"DATA_Transfer", "from transfer"}});
    server.stores["qbykit_checkrestore_datastore"] = store({{"DATA_Restore", "from restore"}});
    post("qbykit_checkreward_notification");
    post("qbykit_checkrestore_notification");
    // Both questions are open together, each with its own data; the steps below depend on the
    // delegate keeping the two sets apart.
    ASSERT_EQ(alerts.questions.size(), 2u);
    EXPECT_EQ(log.only("interface.HiddenMainMenu").size(), 2u);

    // Accepting the restore imports its data only, and the transfer question stays open.
    log.take();
    server.take();
    // The index counts the buttons from the left in [Reject|Accept]: 0 rejects, 1 accepts.
    ASSERT_TRUE(alerts.answer("Restore Previous Save", 1));
    EXPECT_EQ(game::DataManager::getStringForKey("DATA_Restore"), "from restore");
    // The transfer's data must not come along with the restore, though it arrived first and its
    // question is still open.
    EXPECT_FALSE(game::DataManager::getStringForKey("DATA_Transfer"));
    EXPECT_EQ(server.calls(), std::vector<std::string>({"server.ConfirmRestore COMPLETE"}));
    EXPECT_EQ(log.only("interface.showMainMenu").size(), 1u);
    EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Save data import"}));
    ASSERT_EQ(alerts.questions.size(), 1u);

    log.take();
    server.take();
    ASSERT_TRUE(alerts.answer("Data Transfer", 0));
    EXPECT_FALSE(game::DataManager::getStringForKey("DATA_Transfer"));
    EXPECT_EQ(server.calls(), std::vector<std::string>({"server.RejectReward"}));
    // Once the answers are in, the delegate holds no restore data that a later step could import.
    EXPECT_FALSE(delegate.pendingRestoreData());

    struct Case {
        char const* store;
        char const* notification;
        char const* title;
        int index;
        char const* call;
    };
    // The two answers not tried above: accepting a transfer and rejecting a restore. Together the
    // test covers both answers to both questions and the call that belongs to each.
    for (auto const& c : {Case {"qbykit_checkreward_datastore", "qbykit_checkreward_notification",
                              "Data Transfer", 1, "server.ConfirmReward"},
             Case {"qbykit_checkrestore_datastore", "qbykit_checkrestore_notification",
                 "Restore Previous Save", 0, "server.ConfirmRestore USER_CANCELLED"}}) {
        // Emptied so that the posted notification finds the store of this case and nothing left
        // from the questions before.
        server.stores.clear();
        server.stores[c.store] = store({{"DATA_Again", c.title}});
        post(c.notification);
        log.take();
        server.take();
        ASSERT_TRUE(alerts.answer(c.title, c.index));
        EXPECT_EQ(server.calls(), std::vector<std::string>({c.call}));
    }
}

TEST_F(QuillabyAppDelegateTest, AnImportThatFailsIsNeitherConfirmedNorReportedAsDone) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    // One entry could be stored by itself, the nested dictionary cannot. At the end DATA_Money
    // must be missing too, so an import with one bad value leaves nothing of the rest behind.
    auto bad = store({{"DATA_Money", "12"}});
    bad->setObject("DATA_Nested", base::Value(base::Dictionary::create()));
    server.stores["qbykit_checkrestore_datastore"] = bad;
    post("qbykit_checkrestore_notification");
    log.take();
    server.take();
    ASSERT_TRUE(alerts.answer("Restore Previous Save", 1));
    // With no confirmation sent, the server is not told that the save arrived.
    EXPECT_TRUE(server.calls().empty());
    EXPECT_EQ(alerts.messages.back(), "Save Data could not be imported.");
    EXPECT_FALSE(game::DataManager::getStringForKey("DATA_Money"));
}

TEST_F(QuillabyAppDelegateTest, InterstitialsAreAllowedOnlyInTheMainMenu) {
    launch();
    // The launch has to hand the delegate to the ad client; otherwise the method tested below
    // would not be asked at all.
    ASSERT_EQ(ads.marqueeDelegate, &delegate);
    for (int state : {0, 1, 2, 3}) {
        globals().curProgramState = state;
        EXPECT_EQ(delegate.shouldDisplayInterstitial("menu"), state == game::ProgramStateMainMenu)
            << state;
    }
}

TEST_F(QuillabyAppDelegateTest, AnUncaughtExceptionIsReportedWithItsCallStackAndItsText) {
    // The handler is static and called directly, so neither a launch nor a real crash is needed.
    // The text expected after "exception=" is what the wrapped exception's what() returns.
    game::QuillabyAppDelegate::handleUncaughtException(
        std::make_exception_ptr(std::runtime_error("broken")));
    auto errors = log.only("analytics.error");
    // An ASSERT, since errors[0] is read in the lines that follow.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("analytics.error Uncaught ")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" exception=broken")) << errors[0];
    // The message is the stack: several frames, one a line.
    EXPECT_NE(errors[0].find('\n'), std::string::npos) << errors[0];
}

TEST_F(QuillabyAppDelegateTest, TheDeviceHashIsTheUpperCaseMD5OfTheInstallationIdentifier) {
    auto hash = game::QuillabyAppDelegate::hashedISU();
    // regex_match has to cover the whole string, so this also fixes the length at 32 and rules out
    // lower-case digits.
    EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9A-F]{32}"))) << hash;
    EXPECT_EQ(hash, game::Utilities::getMD5(game::Utilities::getUDID()));
    // A second call must give the same value; the hash identifies the installation and may not
    // vary between reports.
    EXPECT_EQ(hash, game::QuillabyAppDelegate::hashedISU());
}

// Adds a loopback server for the install ping to reach. ping() runs the report on the test's own
// thread, so the request and the marker can be checked as soon as it returns; the last of these
// tests covers the launch, which uses a worker.
class InstallPingTest : public QuillabyAppDelegateTest {
protected:
    // The path of the file whose existence means that the ping has been delivered. It lies in the
    // sandbox's Documents folder, so each check is a plain look at the disk.
    std::string marker() const { return (dir / "home/Documents/adnoria_app_open").string(); }
    void ping() {
        game::QuillabyAppDelegate::reportAppOpenToAdnoria(
            game::QuillabyAppDelegate::adnoriaAddress(), marker());
    }

    test::LoopbackServer adnoria;
};

TEST_F(InstallPingTest, WithoutAHostNothingIsSent) {
    EXPECT_EQ(game::QuillabyAppDelegate::adnoriaAddress(), "");
    launch();
    // Lets any worker started by the launch finish first; a count read earlier could be zero just
    // because the ping was still on its way.
    foundation::Thread::waitForDetachedThreads(10);
    EXPECT_EQ(adnoria.requestCount(), 0u);
}

TEST_F(InstallPingTest, OnlyAFullReplyLeavesTheMarkerSoAnyOtherOutcomeIsTriedAgain) {
    // Read when ping() asks for the address, so it must be set beforehand. The fixture's
    // destructor removes it again.
    setenv(game::ServerConfig::adnoriaHostVariable, adnoria.baseURL().c_str(), 1);
    struct Case {
        char const* name;
        test::HttpResponse reply;
        bool marked;
    };
    // The success comes last on purpose: it leaves the marker, and with the marker in place a
    // later case would send nothing. The "empty" row shows that status 200 alone is not enough;
    // the reply needs a body.
    for (auto const& c : {Case {"404", test::HttpResponse::text("gone", 404), false},
             Case {"500", test::HttpResponse::text("error", 500), false},
             Case {"empty", test::HttpResponse::text("", 200), false},
             Case {"dropped", test::HttpResponse::dropped(), false},
             Case {"ok", test::HttpResponse::text("OK", 200), true}}) {
        SCOPED_TRACE(c.name);
        adnoria.route("GET", "/f0", c.reply);
        // Forgets the requests of the previous case, so that the count shows this failure was
        // really followed by a new attempt.
        adnoria.clearRequests();
        ping();
        // A dropped connection may be tried once more by the URL loading.
        ASSERT_GE(adnoria.requestCount(), 1u);
        EXPECT_EQ(std::filesystem::exists(marker()), c.marked);
    }
    // From the last case, as the requests were cleared before it.
    auto request = adnoria.requests().front();
    EXPECT_EQ(request.query,
        "isu=" + game::QuillabyAppDelegate::hashedISU()
            + "&md5=1&app_id=" + game::GameSettingManager::getiTunesID());
    // Once marked, the ping is never sent again.
    adnoria.clearRequests();
    ping();
    EXPECT_EQ(adnoria.requestCount(), 0u);
}

TEST_F(InstallPingTest, TheLaunchSendsThePingOnAWorkerThread) {
    // The address and the route must both be in place before the launch, which sends the ping by
    // itself.
    setenv(game::ServerConfig::adnoriaHostVariable, adnoria.baseURL().c_str(), 1);
    adnoria.route("GET", "/f0", test::HttpResponse::text("OK", 200));
    launch();
    // The count and the marker are valid once the worker has ended; reading them directly after
    // launch() would race with it.
    ASSERT_TRUE(foundation::Thread::waitForDetachedThreads(10));
    EXPECT_EQ(adnoria.requestCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(marker()));
}

TEST_F(QuillabyAppDelegateTest, TheLanguagePreferenceSetsOrRemovesAppleLanguages) {
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Without a stored list, the defaults answer the system's.
    defaults.removeObjectForKey("AppleLanguages");
    auto system = defaults.stringArrayForKey("AppleLanguages");
    // The test rests on this. If the system's own list were just "fr", the sys_default case would
    // pass without the stored list ever being removed.
    ASSERT_NE(system, std::vector<std::string>({"fr"}));
    struct Case {
        std::optional<std::string> preference;
        std::optional<std::vector<std::string>> languages;
    };
    // With no preference the stored "fr" stays. With sys_default the stored list is removed, so
    // the defaults answer the system's list again. With a language code the list becomes that one
    // entry.
    for (auto const& c : {Case {std::nullopt, std::vector<std::string> {"fr"}},
             Case {"sys_default", system}, Case {"de", std::vector<std::string> {"de"}}}) {
        // Every case starts from a stored "fr", so that leaving, removing and replacing the list
        // give three different results.
        auto before = base::Array::create();
        before->add("fr");
        defaults.setObject(base::Value(before), "AppleLanguages");
        if (c.preference)
            defaults.setObject(*c.preference, "UserLangPreference");
        else
            defaults.removeObjectForKey("UserLangPreference");
        game::ProcessEntry::applyUserPreferences();
        EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), c.languages)
            << c.preference.value_or("none");
    }
}

}

// Takes the whole path instead of placing a store by hand: the activation sends the check, the
// game server's reply fills the store, and the delegate asks the player.
TEST_F(QuillabyAppDelegateTest, ASaveOnTheServerReachesTheRestoreQuestionAndAcceptingConfirmsIt) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    server.gameServer.offerRestore(R"({"DATA_Restored":"from the server"})");
    application().resignActive();
    // Emptied between resigning and becoming active, so that the question found below comes from
    // this activation.
    log.take();
    application().becomeActive();
    auto sent = server.calls();
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "server.CheckRestore");
    EXPECT_EQ(log.only("question"),
        std::vector<std::string>({"question Restore Previous Save [Reject|Accept]"}));

    ASSERT_TRUE(alerts.answer("Restore Previous Save", 1));
    EXPECT_EQ(game::DataManager::getStringForKey("DATA_Restored"), "from the server");
    // calls() has already handed over the activation's calls above, so this list holds just what
    // the answer sent.
    EXPECT_EQ(server.calls(), std::vector<std::string>({"server.ConfirmRestore COMPLETE"}));
    // The confirmation must be signed so that the server accepts it, not merely be sent.
    EXPECT_TRUE(server.gameServer.calls().back().signatureValid);
}

namespace {

// The stand-in server's side of a restore or transfer offer, and the checks the game sends for it.
class ServerQuestionTest : public QuillabyAppDelegateTest {
protected:
    enum class Kind { Restore, Transfer };
    // What the server does when asked again after an answer: offer the same save once more, report
    // that there is none, or refuse the token that the check depends on.
    enum class Recheck { SameDataAgain, MinusOne, NoToken };

    ServerQuestionTest() {
        // The stand-in answers on its own thread.
        server.gameServer.reply("authtoken", [this](test::GameServerCall const&) {
            // Held while the reply is built, because the test's thread may be changing tokenGiven
            // at that moment.
            std::lock_guard lock(mutex);
            return tokenGiven ? test::HttpResponse::text(
                       test::GameServerStandIn::tokenBlock(server.gameServer.token()), 200,
                       "application/octet-stream")
                              : test::HttpResponse::text("no token today");
        });
        for (auto kind : {Kind::Restore, Kind::Transfer}) {
            server.gameServer.reply(kind == Kind::Restore ? "checkrestore" : "checkreward",
                [this, kind](test::GameServerCall const&) {
                    // The reference taken below points into offered, so the lock has to last until
                    // the reply has been built from it, not just until the entry is found.
                    std::lock_guard lock(mutex);
                    auto const& data = offered[int(kind)];
                    // A save is sent signed with the server's current token, which is why check()
                    // fetches a token before it asks.
                    return test::HttpResponse::text(data.empty()
                            ? std::string("-1")
                            : test::GameServerStandIn::signedReply(
                                data, server.gameServer.token()));
                });
        }
    }

    // The save (JSON text) the server holds for this device from now on; empty: none ("-1").
    void offer(Kind kind, std::string saveJSON) {
        std::lock_guard lock(mutex);
        offered[int(kind)] = std::move(saveJSON);
    }
    // With false, the token request is still answered, with status text that is no token block.
    // This differs from a lost connection.
    void giveTokens(bool given) {
        std::lock_guard lock(mutex);
        tokenGiven = given;
    }
    // A fresh token, then the kind's check, as the game sends them; the calls that went out.
    std::vector<std::string> check(Kind kind) {
        // The order is part of the protocol: the reply to the check is signed with the token
        // requested here.
        server.callAPIMethod({"AuthToken", {}});
        if (kind == Kind::Restore)
            server.callAPIMethod({"CheckRestore", {}});
        else
            server.callAPIMethod({"CheckReward", {"zorel"}});
        // Hands over the calls and empties the list, so a test that reads calls() after answering
        // sees the answer's calls alone.
        return server.calls();
    }
    static char const* title(Kind kind) {
        return kind == Kind::Restore ? "Restore Previous Save" : "Data Transfer";
    }
    static char const* storeKey(Kind kind) {
        return kind == Kind::Restore ? "qbykit_checkrestore_datastore"
                                     : "qbykit_checkreward_datastore";
    }
    // The answers and confirmations among calls.
    static std::vector<std::string> answers(std::vector<std::string> const& calls) {
        std::vector<std::string> found;
        for (auto const& call : calls) {
            if (call.starts_with("server.Confirm") || call.starts_with("server.Reject"))
                found.push_back(call);
        }
        return found;
    }

    // Guards the two members below, which the test writes and the server's thread reads.
    std::mutex mutex;
    bool tokenGiven {true};
    // Indexed by Kind: 0 holds the restore, 1 the transfer. An empty string means that there is no
    // offer.
    std::string offered[2];
};

TEST_F(ServerQuestionTest, AnAnsweredRestoreOrTransferIsNeverOfferedOrImportedAgain) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    struct Case {
        Kind kind;
        int index;
        Recheck recheck;
        char const* confirmation;
    };
    int number = 0;
    // Two kinds, two answers and three later server replies make twelve cases, all within one
    // launch, so what the delegate remembers of earlier answers stays in force throughout.
    for (auto kind : {Kind::Restore, Kind::Transfer}) {
        for (int index : {1, 0}) {
            for (auto recheck : {Recheck::SameDataAgain, Recheck::MinusOne, Recheck::NoToken}) {
                Case c {kind, index, recheck,
                    kind == Kind::Restore
                        ? (index ? "server.ConfirmRestore COMPLETE"
                                 : "server.ConfirmRestore USER_CANCELLED")
                        : (index ? "server.ConfirmReward" : "server.RejectReward")};
                // Goes into the save's text to make each one unique. Data that has been answered
                // is not asked about again, so a text repeated from an earlier case would bring no
                // question at all.
                ++number;
                SCOPED_TRACE(std::string(title(kind)) + " answered " + std::to_string(index)
                    + ", recheck " + std::to_string(int(recheck)));
                auto saved = "day 12 of case " + std::to_string(number);
                auto json = R"({"DATA_Day":")" + saved + R"("})";
                // Undoes a NoToken case before this one, as the first check needs a token to bring
                // the offer in.
                giveTokens(true);
                offer(kind, json);
                // An empty value clears what the previous case stored, so that after a rejection
                // the key reads as "" and not as old progress.
                game::DataManager::setObject(base::Value(), "DATA_Day");
                alerts.questions.clear();
                log.take();
                check(c.kind);
                ASSERT_EQ(log.only("question"),
                    std::vector<std::string>(
                        {"question " + std::string(title(kind)) + " [Reject|Accept]"}));
                ASSERT_TRUE(alerts.answer(title(kind), c.index));
                EXPECT_EQ(answers(server.calls()), std::vector<std::string>({c.confirmation}));
                // Accepting stores the save, for case 1 "day 12 of case 1"; rejecting leaves the
                // key empty.
                EXPECT_EQ(game::DataManager::getStringForKey("DATA_Day").value_or(""),
                    c.index ? saved : "");
                // The answer also removes the store, so a notification posted later finds no data
                // to ask about.
                EXPECT_FALSE(server.objectForKey(storeKey(kind)));

                // The player plays on; then the server is asked again.
                auto progress = "day 31 of case " + std::to_string(number);
                // Differs from the save on purpose. If the old data were imported a second time,
                // day 31 would fall back to day 12 and the check at the end would show it.
                game::DataManager::setString(progress, "DATA_Day");
                switch (c.recheck) {
                case Recheck::SameDataAgain:
                    offer(kind, json);
                    break;
                case Recheck::MinusOne:
                    offer(kind, "");
                    break;
                case Recheck::NoToken:
                    giveTokens(false);
                    break;
                }
                log.take();
                auto sent = check(c.kind);
                // A separator between the two checks for the message printed on failure. answers()
                // passes over it, since it begins with neither of the prefixes looked for.
                sent.push_back("then");
                for (auto const& line : check(c.kind))
                    sent.push_back(line);
                // Whatever reaches the delegate again asks nothing.
                post(kind == Kind::Restore ? "qbykit_checkrestore_notification"
                                           : "qbykit_checkreward_notification");
                EXPECT_TRUE(log.only("question").empty());
                EXPECT_TRUE(alerts.questions.empty());
                EXPECT_TRUE(answers(sent).empty()) << ::testing::PrintToString(sent);
                // The player's later progress must survive both checks and the extra notification.
                EXPECT_EQ(game::DataManager::getStringForKey("DATA_Day"), progress);
                EXPECT_FALSE(server.objectForKey(storeKey(kind)));
                // Withdraws the offer, so that the next case begins with a server that holds
                // nothing.
                offer(kind, "");
            }
        }
    }
}

TEST_F(ServerQuestionTest, TwoChecksBeforeTheAnswerAskOnceAndImportOnce) {
    launch();
    globals().curProgramState = game::ProgramStateMainMenu;
    for (auto kind : {Kind::Restore, Kind::Transfer}) {
        SCOPED_TRACE(title(kind));
        // The title is the value, so the restore and the transfer carry different data and the
        // second is not taken for an answered one.
        auto json = std::string(R"({"DATA_Twice":")") + title(kind) + R"("})";
        offer(kind, json);
        log.take();
        // The launch's check and the view's check both come back before the player answers.
        check(kind);
        // Brings the same save again while its question is open; the notification posted next is a
        // third arrival. All three must end in one question.
        check(kind);
        post(kind == Kind::Restore ? "qbykit_checkrestore_notification"
                                   : "qbykit_checkreward_notification");
        ASSERT_EQ(log.only("question").size(), 1u);
        ASSERT_EQ(alerts.questions.size(), 1u);
        ASSERT_TRUE(alerts.answer(title(kind), 1));
        // One answer leads to one confirmation, however often the data arrived.
        EXPECT_EQ(answers(server.calls()).size(), 1u);
        EXPECT_EQ(game::DataManager::getStringForKey("DATA_Twice"), title(kind));
        EXPECT_EQ(log.only("alert"), std::vector<std::string>({"alert Save data import"}));
        offer(kind, "");
    }
    // Different data while a question is open is a question of its own.
    server.stores["qbykit_checkrestore_datastore"] = store({{"DATA_First", "1"}});
    post("qbykit_checkrestore_notification");
    server.stores["qbykit_checkrestore_datastore"] = store({{"DATA_Second", "2"}});
    post("qbykit_checkrestore_notification");
    // The earlier questions were answered and are gone, so these two belong to DATA_First and
    // DATA_Second.
    EXPECT_EQ(alerts.questions.size(), 2u);
}

}

// --- the salon's services ---

TEST_F(QuillabyAppDelegateTest, TheLaunchInstallsTheSalonsServicesAndTheEndTakesThemBack) {
    // The cast of a pointer gives null when the object is of another type, so this shows that the
    // game's services are not in place before the launch.
    EXPECT_EQ(dynamic_cast<game::GameSalonServices*>(&game::SalonServices::shared()), nullptr);
    launch();
    auto* installed = dynamic_cast<game::GameSalonServices*>(&game::SalonServices::shared());
    ASSERT_NE(installed, nullptr);
    {
        // Destroyed at the end of this block, while the launched delegate lives on; its destructor
        // must leave the installed services alone.
        game::QuillabyAppDelegate other;
        // Another delegate that never launched takes nothing away when it goes.
    }
    EXPECT_EQ(&game::SalonServices::shared(), installed);
}

// The banner is on when the game server switched "iad" or else "adnoria" on.
TEST_F(QuillabyAppDelegateTest, TheBannerIsOnWhenTheServerSwitchedANetworkOn) {
    launch();
    struct Case {
        std::optional<base::Value> iad;
        std::optional<base::Value> adnoria;
        bool enabled;
    };
    // An "iad" that is off does not decide the matter: in the third row 0 is followed by an
    // "adnoria" of true, and the banner is on. Numbers, booleans and the string "1" are all
    // accepted as switches.
    std::vector<Case> const cases {
        {std::nullopt, std::nullopt, false},
        {base::Value(1), std::nullopt, true},
        {base::Value(0), base::Value(true), true},
        {base::Value(false), base::Value(0), false},
        {std::nullopt, base::Value("1"), true},
    };
    auto& salon = game::SalonServices::shared();
    // The key exists but holds no dictionary; the banner must read as off and not fail.
    server.stores["btx_datastore"] = nullptr;
    EXPECT_FALSE(salon.isBannerEnabled()) << "no store";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto btx = base::Dictionary::create();
        // Nothing is stored for a missing value, which keeps "never mentioned" apart from a switch
        // stored as 0.
        if (cases[i].iad)
            btx->setObject("iad", *cases[i].iad);
        if (cases[i].adnoria)
            btx->setObject("adnoria", *cases[i].adnoria);
        server.stores["btx_datastore"] = btx;
        EXPECT_EQ(salon.isBannerEnabled(), cases[i].enabled) << i;
    }
}

TEST_F(
    QuillabyAppDelegateTest, TheSalonsBannerIsTheRootViewControllersAndReachabilityThePlatforms) {
    launch();
    auto& salon = game::SalonServices::shared();
    auto* root = delegate.viewController();
    ASSERT_TRUE(root);
    globals().shopState = 3;
    // The call goes to the salon's services, the result is read from the root view controller;
    // this shows that the two are connected.
    salon.showAdView();
    EXPECT_TRUE(root->isAdViewVisible());
    ASSERT_TRUE(root->mxAdView()) << "the banner was made and asked for an ad";
    salon.hideAdView();
    EXPECT_FALSE(root->isAdViewVisible());
    // Both states are tried, so that a constant answer could not pass.
    for (bool online : {true, false}) {
        setOnline(online);
        EXPECT_EQ(salon.isNetworkReachable(), online);
    }
}

// The key waits among the pending actions from before the report goes; a failed connection
// then puts the salon's once-only flag back, a successful one lets it stand.
TEST_F(QuillabyAppDelegateTest, APayPerActionGoesToTheOfferWallAndWaitsAmongThePendingActions) {
    launch();
    auto& salon = game::SalonServices::shared();
    log.calls.clear();
    salon.reportPayPerAction(2, "BTX_DAY2_ACTION");
    EXPECT_EQ(log.only("ads.action"),
        std::vector<std::string>({"ads.action " + game::BountixSetting::getPayPerAction(2)}));
    // Read directly after the report, before any outcome has been posted: the key must be on the
    // list by then, or a failure would not know which flag to put back.
    EXPECT_EQ(delegate.pendingActions(), std::vector<std::string>({"BTX_DAY2_ACTION"}));

    // Set after the report here, so the flag must be looked up when the outcome arrives and not
    // when the key joins the list.
    game::DataManager::setInt(1, "BTX_DAY2_ACTION");
    post(game::BTXConnectFailedNotification);
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_DAY2_ACTION", -1), 0);
    EXPECT_TRUE(delegate.pendingActions().empty());

    // Another index and another key, now with a success: the list is emptied and the flag stays at
    // 1.
    salon.reportPayPerAction(0, "BTX_5_CUST_ACTION");
    game::DataManager::setInt(1, "BTX_5_CUST_ACTION");
    post(game::BTXConnectSuccessNotification);
    EXPECT_EQ(game::DataManager::getIntForKey("BTX_5_CUST_ACTION", -1), 1);
    EXPECT_TRUE(delegate.pendingActions().empty());
}

// The networks the banner hands ads to are set up at launch from the configuration.
TEST_F(QuillabyAppDelegateTest, TheLaunchPointsTheAdnoriaAndMeridianClientsAtTheirHosts) {
    // The trailing slash here and the double one below are deliberate; the launch has to normalize
    // both. One host comes from the environment and the other from the saved settings, and both
    // must be set before the launch reads them.
    setenv(game::ServerConfig::adnoriaHostVariable, "http://127.0.0.1:8123/", 1);
    game::DataManager::setString(
        "http://127.0.0.1:8124//", game::ServerConfig::meridianBaseURLDefault);
    launch();
    auto const& adnoria = ads::adnoria::ADNConfiguration::current();
    EXPECT_EQ(adnoria.adHost, "127.0.0.1:8123");
    EXPECT_EQ(adnoria.scriptHost, "127.0.0.1:8123");
    EXPECT_FALSE(adnoria.errorDomain.empty());
    EXPECT_EQ(adnoria.installationIdentifier, game::Utilities::getUDID());
    auto const& meridian = ads::meridian::MERConfiguration::current();
    // From the stored address with two slashes come two forms: exactly one slash at the end for
    // the ad server and the conversions, and none for the pixels.
    EXPECT_EQ(meridian.adServerBaseURL, "http://127.0.0.1:8124/");
    EXPECT_EQ(meridian.pixelBaseURL, "http://127.0.0.1:8124");
    EXPECT_EQ(meridian.conversionBaseURL, "http://127.0.0.1:8124/");
    EXPECT_EQ(meridian.installationIdentifier, game::Utilities::getUDID());
}

TEST_F(QuillabyAppDelegateTest, WithoutHostsTheAdnoriaAndMeridianClientsSendNothing) {
    launch();
    // With no address given, the result must be empty and not a bare scheme or slash. That matters
    // most for the ad server's address, which otherwise gets a slash at its end.
    EXPECT_EQ(ads::adnoria::ADNConfiguration::current().adHost, "");
    EXPECT_EQ(ads::meridian::MERConfiguration::current().adServerBaseURL, "");
    EXPECT_EQ(ads::meridian::MERConfiguration::current().pixelBaseURL, "");
}
