// The root view controller's credits as they meet a kill, a relaunch, a lost reply and
// the limits of int: store purchases kept with the save before they are finished,
// offer-wall spends kept until they are settled, and balances that saturate.

#include "ShellFakes.hpp"

#include <engine/Director.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <game/shell/ServerConfig.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using game::GameGlobals;
using game::InAppPurchaseSetting;

namespace {

class RootViewControllerMoneyTest : public test::AppShellTest {
protected:
    ~RootViewControllerMoneyTest() override { close(); }

    game::RootViewController& show() {
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
        ui::Screen::mainScreen();
        window = ui::Window::create(graphics::makeRect(0, 0, 480, 320));
        root = game::RootViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        frame();
        return *root;
    }
    void close() {
        if (root && root->mainScene() && engine::Director::sharedDirector().runningScene())
            engine::Director::sharedDirector().end();
        root = nullptr;
        window = nullptr;
    }
    // The game stops and starts again: only what reached the disk is read back, and
    // the controller, the purchase manager, the store and the offer wall are made anew.
    game::RootViewController& relaunch() {
        close();
        game::InAppPurchase::releaseSharedManager();
        services::SKPaymentQueue::reset();
        for (int package = 1; package <= InAppPurchaseSetting::packageCount; ++package)
            storeQueue().script().products.insert(
                InAppPurchaseSetting::getPackageProductID(package));
        resetSingletons();
        resetOfferWall();
        foundation::UserDefaults::resetStandardUserDefaults();
        game::DataManager::setString(offers.baseURL(), game::ServerConfig::offerWallBaseURLDefault);
        game::DataManager::setString(
            offers.baseURL(), game::ServerConfig::offerWallFallbackURLDefault);
        game::DataManager::setString(
            marketing.baseURL(), game::ServerConfig::marketingBaseURLDefault);
        clearMarketing();
        game::InAppPurchase::sharedManager();
        auto& controller = show();
        frame(2);
        return controller;
    }

    static std::string savePath() {
        return foundation::UserDefaults::standardUserDefaults().path();
    }
    // The save as the disk holds it.
    static base::Ref<base::Dictionary> saved() {
        return foundation::PropertyList::dictionaryWithContentsOfFile(savePath());
    }
    static GameGlobals& globals() { return GameGlobals::shared(); }
    static engine::Director& director() { return engine::Director::sharedDirector(); }

    void connectOfferWall() {
        game::AdClients::shared().requestBountixConnect(
            game::BountixSetting::getBountixID(), game::BountixSetting::getBountixSecret());
        ASSERT_TRUE(offersSettled());
    }
    void checkBalance(int points) {
        routeOfferBalance(points);
        root->checkEarnPetPointsByBountix();
        ASSERT_TRUE(offersSettled());
    }

    base::Ref<game::RootViewController> root;
};

// The save file's bytes as they stand.
std::string fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hands the marketing kit's credits on to the controller, and just before, writes the save
// as an autosave falling due at that instant would, keeping the file as it then stood.
class AutosaveBeforeTheCredits final : public game::MarketingCreditsDelegate {
public:
    explicit AutosaveBeforeTheCredits(game::RootViewController& controller)
        : controller_(controller) { }

    void didLoadObjects(std::vector<game::MarketingCredit> const& credits) override {
        game::DataManager::synchronize();
        diskBefore = fileBytes(foundation::UserDefaults::standardUserDefaults().path());
        controller_.didLoadObjects(credits);
    }
    void didFailWithError(std::string const& error) override {
        controller_.didFailWithError(error);
    }

    std::string diskBefore;

private:
    game::RootViewController& controller_;
};

TEST(Balance, AdditionsSaturateAtTheLimitsOfInt) {
    struct Case {
        int balance;
        long long amount;
        int expected;
    };
    Case const cases[] = {
        {125, INT_MAX, INT_MAX},
        {0, INT_MAX, INT_MAX},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 1, 1, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {-10, INT_MAX, INT_MAX - 10},
        {125, 0, 125},
        {125, -125, 0},
        {INT_MIN, -1, INT_MIN},
        {-5, INT_MIN, INT_MIN},
        {0, LLONG_MAX, INT_MAX},
        {0, LLONG_MIN, INT_MIN},
        {3, 4LL * INT_MAX, INT_MAX},
    };
    for (auto const& c : cases)
        EXPECT_EQ(game::addSaturating(c.balance, c.amount), c.expected)
            << c.balance << " + " << c.amount;
}

// A marketing credit the kit clamped to the largest int, or a purchase of many packages,
// stops the balance and its lifetime total at the largest int, on screen and on disk.
TEST_F(RootViewControllerMoneyTest, CreditsAtTheIntBoundariesNeverWrapTheBalance) {
    auto& controller = show();
    struct Case {
        int balance;
        int overall;
        int credit;
        int expected;
        int expectedOverall;
    };
    Case const cases[] = {
        {125, 125, INT_MAX, INT_MAX, INT_MAX},
        {0, 5000, INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, 1, INT_MAX, INT_MAX},
        {INT_MAX - 10, 100, 10, INT_MAX, 110},
        {-3, 0, INT_MAX, INT_MAX - 3, INT_MAX},
        {125, 125, 0, 125, 125},
    };
    std::uint64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.credit));
        globals().petPoints = c.balance;
        globals().overallPetPoints = c.overall;
        controller.didLoadObjects({{c.credit, "Bonus", id++}});
        EXPECT_EQ(globals().petPoints, c.expected);
        EXPECT_EQ(globals().overallPetPoints, c.expectedOverall);
        EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS"), c.expected);
    }

    // Thousands of the largest package in one payment.
    globals().petPoints = 125;
    EXPECT_TRUE(controller.transactionDidComplete(
        {InAppPurchaseSetting::getPackage5ProductID(), INT_MAX / 2, "t-many"}));
    EXPECT_EQ(globals().petPoints, INT_MAX);
    EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS_PURCHASED"), INT_MAX);
}

// A marketing credit the balance can take only in part is announced as the amount
// actually added, once the balance is on disk; one that adds nothing announces
// nothing.
TEST_F(RootViewControllerMoneyTest, AMarketingCreditsAlertNamesWhatTheBalanceRoseBy) {
    auto& controller = show();
    // The autosave would come a second later: only the controller's own write counts.
    foundation::UserDefaults::standardUserDefaults().setAutosaveDelay(1e6);
    struct Case {
        int balance;
        int credit;
        int expected;
        char const* alert; // none when null
    };
    Case const cases[] = {
        {INT_MAX - 100, INT_MAX, INT_MAX, "alert You Received 100 Free Vov Azavuz!"},
        {INT_MAX - 100, 500, INT_MAX, "alert You Received 100 Free Vov Azavuz!"},
        {INT_MAX - 100, 100, INT_MAX, "alert You Received 100 Free Vov Azavuz!"},
        {INT_MAX - 100, 99, INT_MAX - 1, "alert You Received 99 Free Vov Azavuz!"},
        {INT_MAX - 1, INT_MAX, INT_MAX, "alert You Received 1 Free Vov Azavuz!"},
        {0, INT_MAX, INT_MAX, "alert You Received 2147483647 Free Vov Azavuz!"},
        {INT_MAX, INT_MAX, INT_MAX, nullptr},
        {INT_MAX, 1, INT_MAX, nullptr},
        {125, 0, 125, nullptr},
    };
    std::uint64_t id = 100;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.credit));
        globals().petPoints = c.balance;
        globals().overallPetPoints = c.balance;
        game::DataConrtoller::savePetPoints();
        ASSERT_TRUE(game::DataManager::synchronize());
        log.take();
        alerts.messages.clear();
        std::vector<std::string> onDisk;
        alerts.onAlert = [&] {
            auto disk = saved();
            onDisk.push_back(disk ? disk->objectForKey("SYS_PETPOINTS").stringValue() : "");
        };
        controller.didLoadObjects({{c.credit, "Bonus", id++}});
        alerts.onAlert = nullptr;
        EXPECT_EQ(globals().petPoints, c.expected);
        std::vector<std::string> expectedAlerts;
        if (c.alert)
            expectedAlerts.push_back(c.alert);
        EXPECT_EQ(log.only("alert"), expectedAlerts);
        EXPECT_EQ(alerts.messages.size(), expectedAlerts.size());
        if (c.alert) {
            EXPECT_EQ(onDisk, std::vector<std::string>({std::to_string(c.expected)}))
                << "the balance is saved before the alert shows";
        }
    }

    // Several credits in one reply: each alert names its own share.
    globals().petPoints = INT_MAX - 30;
    log.take();
    controller.didLoadObjects({{20, "First", id++}, {20, "Second", id++}, {20, "Third", id++}});
    EXPECT_EQ(globals().petPoints, INT_MAX);
    EXPECT_EQ(log.only("alert"),
        std::vector<std::string>(
            {"alert You Received 20 Free Vov Azavuz!", "alert You Received 10 Free Vov Azavuz!"}));
    EXPECT_EQ(alerts.messages, std::vector<std::string>({"First", "Second"}));
}

// The credit and the transaction's identifier are on disk when the controller lets
// the store finish the transaction, and a later delivery of it credits nothing.
TEST_F(RootViewControllerMoneyTest, ACreditIsOnDiskBeforeTheControllerLetsTheStoreFinish) {
    auto& controller = show();
    globals().petPoints = 40;
    globals().overallPetPoints = 40;
    // The autosave would come a second later: only the controller's own write counts.
    foundation::UserDefaults::standardUserDefaults().setAutosaveDelay(1e6);
    ASSERT_TRUE(controller.transactionDidComplete(
        {InAppPurchaseSetting::getPackage4ProductID(), 1, "1250-a"}));
    auto disk = saved();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->objectForKey("SYS_PETPOINTS").stringValue(), "1290");
    EXPECT_EQ(disk->objectForKey("SYS_OVERALLPETPOINTS").stringValue(), "1290");
    EXPECT_EQ(disk->objectForKey("SYS_PETPOINTS_PURCHASED").stringValue(), "1250");
    auto const* credited = disk->objectForKey("SYS_CREDITED_TRANSACTIONS").array();
    ASSERT_TRUE(credited);
    EXPECT_TRUE(credited->contains(base::Value("1250-a")));

    // Delivered again, in this run or after a relaunch: nothing more, and finished.
    EXPECT_TRUE(controller.transactionDidComplete(
        {InAppPurchaseSetting::getPackage4ProductID(), 1, "1250-a"}));
    EXPECT_EQ(globals().petPoints, 1290);
    auto& again = relaunch();
    EXPECT_EQ(globals().petPoints, 1290);
    EXPECT_TRUE(
        again.transactionDidComplete({InAppPurchaseSetting::getPackage4ProductID(), 1, "1250-a"}));
    EXPECT_EQ(globals().petPoints, 1290);
    // An unknown product credits nothing and may be finished.
    EXPECT_TRUE(again.transactionDidComplete({"net.elsewhere.coins", 1, "t-x"}));
    EXPECT_EQ(globals().petPoints, 1290);
}

// A save that cannot be written keeps the transaction with the store: it is finished
// only once a later hand-over finds the credit on disk, and credited once.
TEST_F(RootViewControllerMoneyTest, ATransactionWhoseCreditCannotBeSavedStaysWithTheStore) {
    game::InAppPurchase::sharedManager();
    show();
    frame(2);
    globals().petPoints = 0;
    // The preferences folder made unusable: a file where the store writes.
    auto folder = std::filesystem::path(savePath()).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder.string()) << "not a folder"; }
    game::InAppPurchase::sharedManager().purchaseProduct(
        InAppPurchaseSetting::getPackage5ProductID());
    frame(3);
    EXPECT_EQ(globals().petPoints, 3000);
    ASSERT_EQ(storeQueue().transactions().size(), 1u) << "finished with its credit unsaved";
    // The folder comes back; the next hand-over saves and finishes, crediting nothing more.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    game::InAppPurchase::sharedManager().setDelegate(root.get());
    frame(2);
    EXPECT_TRUE(storeQueue().transactions().empty());
    EXPECT_EQ(globals().petPoints, 3000);
    relaunch();
    EXPECT_EQ(globals().petPoints, 3000);
}

// A purchase through the store, the game stopped where the kill tests stop it, and the
// next launch: the points paid are credited exactly once.
TEST_F(RootViewControllerMoneyTest, APurchaseStoppedAtEachStepIsCreditedOnceAtTheNextLaunch) {
    struct Case {
        char const* name;
        // What reached the disk when the game stopped.
        bool creditSaved;
        bool finishSaved;
    };
    Case const cases[] = {
        {"stopped before the credit", false, false},
        {"stopped between the credit and the finish", true, false},
        {"stopped after the finish", true, true},
    };
    int paid = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        foundation::UserDefaults::standardUserDefaults().setAutosaveDelay(1e6);
        game::DataManager::synchronize();
        // The store charges while nobody listens, so the files can be taken as they
        // are before the credit, then the controller hears of it.
        game::InAppPurchase::sharedManager().setDelegate(nullptr);
        game::InAppPurchase::sharedManager().purchaseProduct(
            InAppPurchaseSetting::getPackage4ProductID());
        frame(3);
        ASSERT_EQ(storeQueue().transactions().size(), 1u);
        paid += 1250;
        auto storeFile = std::filesystem::path(services::SKPaymentQueue::storePath());
        auto saveFile = std::filesystem::path(savePath());
        auto const copy = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(storeFile, dir / "store-before", copy);
        std::filesystem::copy_file(saveFile, dir / "save-before", copy);
        game::InAppPurchase::sharedManager().setDelegate(root.get());
        frame(2);
        EXPECT_EQ(globals().petPoints, paid);
        EXPECT_TRUE(storeQueue().transactions().empty());
        // What the stop kept from the disk.
        if (!c.creditSaved)
            std::filesystem::copy_file(dir / "save-before", saveFile, copy);
        if (!c.finishSaved)
            std::filesystem::copy_file(dir / "store-before", storeFile, copy);

        relaunch();
        EXPECT_EQ(globals().petPoints, paid);
        EXPECT_TRUE(storeQueue().transactions().empty());
        relaunch();
        EXPECT_EQ(globals().petPoints, paid) << "credited again at a second launch";
    }
}

// The offer wall's spend is kept with the save before it goes out; a spend whose reply
// is lost, or that the game never heard answered, is settled at the next connect from
// the balance the server reports, so a spend the server applied is credited once and
// one it did not apply is spent again.
TEST_F(RootViewControllerMoneyTest, AnUnansweredOfferSpendIsSettledFromTheNextBalance) {
    struct Case {
        char const* name;
        // The spend's reply: dropped by the server, or never sent before the game stops.
        bool stopsBeforeReply;
        // The balance at the next connect, and what the game spends then.
        int nextBalance;
        int credited;
        int spentAgain;
    };
    Case const cases[] = {
        {"reply dropped, spend applied", false, 0, 15, 0},
        {"reply dropped, spend applied, 5 earned since", false, 5, 20, 5},
        {"reply dropped, spend not applied", false, 15, 15, 15},
        {"stopped before the reply, spend applied", true, 0, 15, 0},
        {"stopped before the reply, spend applied, 5 earned since", true, 5, 20, 5},
        {"stopped before the reply, spend not applied", true, 15, 15, 15},
        {"stopped before the reply, not applied, 5 earned since", true, 20, 20, 20},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        connectOfferWall();
        globals().petPoints = 0;
        game::DataConrtoller::savePetPoints();
        game::DataManager::synchronize();
        offers.clearRequests();
        log.take();

        auto gate = std::make_shared<test::Gate>();
        if (c.stopsBeforeReply) {
            auto held = test::HttpResponse::text("");
            held.pieces.front() = {offerAccount(0), 0, gate};
            routeOfferSpend(held);
        } else {
            routeOfferSpend(test::HttpResponse::dropped());
        }
        routeOfferBalance(15);
        root->checkEarnPetPointsByBountix();
        ASSERT_TRUE(waitUntil([&] { return offerRequests("/points/spend").size() == 1; }));
        EXPECT_TRUE(game::DataConrtoller::getUnansweredOfferSpend() == 15);
        ASSERT_TRUE(saved());
        EXPECT_EQ(saved()->objectForKey("SYS_OFFER_SPEND_SENT").stringValue(), "15")
            << "the spend went out before it was kept";
        if (!c.stopsBeforeReply) {
            ASSERT_TRUE(offersSettled());
            frame(5);
            EXPECT_EQ(offerRequests("/points/spend").size(), 1u) << "a spend was sent again";
            EXPECT_EQ(globals().petPoints, 0);
            routeOfferSpend(test::HttpResponse::text(offerAccount(0)));
            checkBalance(c.nextBalance);
        } else {
            relaunch();
            EXPECT_EQ(globals().petPoints, 0);
            routeOfferSpend(test::HttpResponse::text(offerAccount(0)));
            routeOfferBalance(c.nextBalance);
            connectOfferWall();
            frame(5);
            ASSERT_TRUE(offersSettled());
        }
        EXPECT_EQ(globals().petPoints, c.credited);
        EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS"), c.credited);
        EXPECT_EQ(game::DataConrtoller::getUnansweredOfferSpend(), 0);
        auto spends = offerRequests("/points/spend");
        ASSERT_EQ(spends.size(), c.spentAgain ? 2u : 1u);
        if (c.spentAgain) {
            EXPECT_NE(spends.back().query.find("offer_points=" + std::to_string(c.spentAgain)),
                std::string::npos)
                << spends.back().query;
        }
        // Nothing more at the next check.
        checkBalance(0);
        EXPECT_EQ(globals().petPoints, c.credited);
        gate->open();
    }
}

// A spend is not sent unless it can be kept: with the save unwritable the points wait on
// the offer wall.
TEST_F(RootViewControllerMoneyTest, ASpendThatCannotBeKeptIsNotSent) {
    show();
    connectOfferWall();
    offers.clearRequests();
    auto folder = std::filesystem::path(savePath()).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder.string()) << "not a folder"; }
    checkBalance(15);
    EXPECT_TRUE(offerRequests("/points/spend").empty());
    EXPECT_EQ(game::DataConrtoller::getUnansweredOfferSpend(), 0);
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    checkBalance(15);
    EXPECT_EQ(offerRequests("/points/spend").size(), 1u);
    EXPECT_EQ(globals().petPoints, 15);
}

// The marketing kit's credit and the id that delivers it once reach the disk in one write:
// killed as an autosave writes the save just before the controller adds the credit, the
// game finds it again at the next fetch; killed once the alert shows, it credits nothing
// more. Either way the credit is counted once.
TEST_F(RootViewControllerMoneyTest, AMarketingCreditKilledAroundItsSaveIsCountedOnce) {
    struct Case {
        char const* name;
        bool killedBeforeTheCredit;
    };
    Case const cases[] = {
        {"killed as an autosave ran before the credit was added", true},
        {"killed once the alert showed", false},
    };
    int id = 40;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto& controller = relaunch();
        int const before = globals().petPoints;
        routeCredits(R"([{"id":)" + std::to_string(++id) + R"(,"credits":10,"reason":"Welcome"}])");
        AutosaveBeforeTheCredits relay(controller);
        std::string diskAtAlert;
        alerts.onAlert = [&] { diskAtAlert = fileBytes(savePath()); };
        game::GameServerClient::shared().requestUnreadCredits(&relay);
        ASSERT_TRUE(marketingSettled());
        foundation::RunLoop::main().runPending();
        alerts.onAlert = nullptr;
        ASSERT_EQ(globals().petPoints, before + 10);
        ASSERT_FALSE(diskAtAlert.empty()) << "no alert";

        std::ofstream(savePath(), std::ios::binary | std::ios::trunc)
            << (c.killedBeforeTheCredit ? relay.diskBefore : diskAtAlert);
        auto& again = relaunch();
        EXPECT_EQ(globals().petPoints, c.killedBeforeTheCredit ? before : before + 10);
        // The service lists the credit at every fetch.
        for (int fetch = 0; fetch < 2; ++fetch) {
            game::GameServerClient::shared().requestUnreadCredits(&again);
            ASSERT_TRUE(marketingSettled());
            foundation::RunLoop::main().runPending();
        }
        EXPECT_EQ(globals().petPoints, before + 10)
            << (c.killedBeforeTheCredit ? "the credit was lost" : "the credit was counted twice");
        EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS"), before + 10);
    }
}

}
