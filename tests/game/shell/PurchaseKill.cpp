#include "PurchaseKill.hpp"

#include <base/Value.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <game/shell/PurchaseManager.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/store/InAppPurchase.hpp>
#include <services/StoreKit.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using game::InAppPurchaseSetting;
using services::SKPaymentQueue;

namespace test {

namespace {

// The points in the purchase path where a kill may be set off.
enum class Point {
    PurchaseStarts, // the player taps a package
    CreditStarts, // the store has charged; the controller is told
    Credited, // the controller has answered: the credit is kept
    Finished, // the store has finished the transaction
};

enum class Step { BeforeCredit, BetweenCreditAndFinish, AfterFinish };

constexpr Step allSteps[] = {Step::BeforeCredit, Step::BetweenCreditAndFinish, Step::AfterFinish};

char const* nameOf(Step step) {
    switch (step) {
    case Step::BeforeCredit:
        return "before the credit";
    case Step::BetweenCreditAndFinish:
        return "between the credit and the finish";
    case Step::AfterFinish:
        return "after the finish";
    }
    return "?";
}

struct Kill {
    Step step;
    // Set off at this point: at once, or after a random delay while the purchase goes on.
    Point point;
    bool exact;
    int delayMicroseconds;
};

[[noreturn]] void killNow() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Kills this process at once, or after the delay from a thread of its own while the
// main thread goes on with the purchase.
void strike(Kill const& kill) {
    if (kill.exact)
        killNow();
    std::thread([delay = kill.delayMicroseconds] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        killNow();
    }).detach();
}

// Hands every purchase call to the root view controller, telling the hook when a
// credit starts and when the controller has answered.
class Forwarder final : public game::InAppPurchaseDelegate {
public:
    Forwarder(game::RootViewController& root, std::function<void(Point)> hook)
        : root_(root)
        , hook_(std::move(hook)) { }

    void invalidProductDataDidReceiveResponse() override {
        root_.invalidProductDataDidReceiveResponse();
    }
    bool transactionDidComplete(game::PurchaseTransaction const& transaction) override {
        reach(Point::CreditStarts);
        bool kept = root_.transactionDidComplete(transaction);
        completed = true;
        reach(Point::Credited);
        return kept;
    }

    void reach(Point point) const {
        if (hook_)
            hook_(point);
    }

    bool completed {false};

private:
    game::RootViewController& root_;
    std::function<void(Point)> hook_;
};

SKPaymentQueue& storeQueue() {
    return SKPaymentQueue::defaultQueue();
}

// A new process of the game: what is on disk is read again, the store stand-in sells
// the five packages and answers at once, the network is there.
void launch() {
    alarm(30);
    foundation::UserDefaults::resetStandardUserDefaults();
    foundation::RunLoop::main().reset();
    game::GameGlobals::reset();
    SKPaymentQueue::reset();
    for (int package = 1; package <= InAppPurchaseSetting::packageCount; ++package)
        storeQueue().script().products.insert(InAppPurchaseSetting::getPackageProductID(package));
    foundation::Reachability::setForcedStatus(
        foundation::Reachability::NetworkStatus::ReachableViaWiFi);
    game::DataConrtoller::loadPetPoints();
}

// Buys the product and is killed as the kill says; after the purchase it goes on
// saving the game, as a player would play on, until the kill comes.
[[noreturn]] void buyAndDie(Kill kill, std::string const& product) {
    launch();
    auto root = game::RootViewController::create();
    Forwarder forwarder(*root, [kill](Point point) {
        if (point == kill.point)
            strike(kill);
    });
    game::InAppPurchase::sharedManager().setDelegate(&forwarder);
    forwarder.reach(Point::PurchaseStarts);
    root->buyPackage(product);
    auto& loop = foundation::RunLoop::main();
    if (!loop.runUntil(
            [&] { return forwarder.completed && storeQueue().transactions().empty(); }, 20))
        _exit(3);
    forwarder.reach(Point::Finished);
    auto& globals = game::GameGlobals::shared();
    for (int n = 0; n < 1000000; ++n) {
        globals.money = n;
        game::DataConrtoller::saveMoney();
        game::DataManager::synchronize();
    }
    _exit(4);
}

// A relaunch: the purchase manager hands over what the store kept unfinished, and the
// game ends normally once nothing is left.
[[noreturn]] void relaunchAndSettle() {
    launch();
    auto root = game::RootViewController::create();
    Forwarder forwarder(*root, nullptr);
    game::InAppPurchase::sharedManager().setDelegate(&forwarder);
    bool settled = foundation::RunLoop::main().runUntil(
        [] { return storeQueue().transactions().empty(); }, 20);
    _exit(settled && game::DataManager::synchronize() ? 0 : 5);
}

// What the disk holds: the store's charges and unfinished transactions, the saved
// balance and the credited transactions.
struct OnDisk {
    std::vector<SKPaymentQueue::Charge> charges;
    std::set<std::string> unfinished;
    long long paid {0};
    long long balance {0};
    std::vector<std::string> credited;

    bool isCredited(std::string const& identifier) const {
        return std::find(credited.begin(), credited.end(), identifier) != credited.end();
    }
};

std::string savePath() {
    return foundation::Sandbox::preferencesPath() + "/"
        + foundation::Bundle::mainBundle().bundleIdentifier()
        + foundation::UserDefaults::fileExtension;
}

OnDisk readDisk() {
    OnDisk disk;
    auto store
        = foundation::PropertyList::dictionaryWithContentsOfFile(SKPaymentQueue::storePath());
    if (store) {
        disk.charges = SKPaymentQueue::keptCharges(base::Value(store));
        for (auto const& transaction : SKPaymentQueue::keptTransactions(base::Value(store)))
            disk.unfinished.insert(transaction->transactionIdentifier());
    }
    for (auto const& charge : disk.charges) {
        int package = InAppPurchaseSetting::packageOfProduct(charge.payment.productIdentifier);
        disk.paid += static_cast<long long>(charge.payment.quantity)
            * InAppPurchaseSetting::getPackagePoints(package);
    }
    auto save = foundation::PropertyList::dictionaryWithContentsOfFile(savePath());
    if (save) {
        disk.balance = save->objectForKey("SYS_PETPOINTS").longLongValue();
        if (auto const* list = save->objectForKey("SYS_CREDITED_TRANSACTIONS").array()) {
            for (auto const& entry : *list)
                disk.credited.push_back(entry.stringValue());
        }
    }
    return disk;
}

// Runs the child to its end; its wait status.
int runChild(std::function<void()> const& child) {
    pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(6);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

// Where the kill landed, read from the disk it left.
std::string landing(OnDisk const& before, OnDisk const& killed) {
    if (killed.charges.size() == before.charges.size())
        return "before the charge";
    auto const& identifier = killed.charges.back().transactionIdentifier;
    bool credited = killed.isCredited(identifier);
    bool unfinished = killed.unfinished.contains(identifier);
    if (!credited)
        return unfinished ? "before the credit" : "finished without a credit";
    return unfinished ? "between the credit and the finish" : "after the finish";
}

}

void killPurchases(int roundsPerStep) {
    // The parent's store stays unused: each child reads the disk anew.
    foundation::UserDefaults::resetStandardUserDefaults();
    SKPaymentQueue::reset();
    std::mt19937 random(20261212);
    // Where each kill is set off, and how long after; the step before the credit takes
    // its random instants from the tap (the product request and the charge) and from
    // the credit's own write.
    auto killFor = [&random](Step step, int round) {
        using Delay = std::uniform_int_distribution<int>;
        bool exact = round % 3 == 0;
        switch (step) {
        case Step::BeforeCredit:
            if (exact)
                return Kill {step, Point::CreditStarts, true, 0};
            if (round % 3 == 1)
                return Kill {step, Point::PurchaseStarts, false, Delay(0, 3000)(random)};
            return Kill {step, Point::CreditStarts, false, Delay(0, 400)(random)};
        case Step::BetweenCreditAndFinish:
            return Kill {step, Point::Credited, exact, exact ? 0 : Delay(0, 1000)(random)};
        case Step::AfterFinish:
            return Kill {step, Point::Finished, exact, exact ? 0 : Delay(0, 3000)(random)};
        }
        return Kill {};
    };
    std::map<std::string, int> landings;
    int purchase = 0;
    for (auto step : allSteps) {
        for (int round = 0; round < roundsPerStep; ++round, ++purchase) {
            auto kill = killFor(step, round);
            auto product = InAppPurchaseSetting::getPackageProductID(
                1 + purchase % InAppPurchaseSetting::packageCount);
            auto trace = std::string(nameOf(step)) + ", round " + std::to_string(round)
                + (kill.exact ? ", at the step"
                              : ", " + std::to_string(kill.delayMicroseconds) + " us into it");
            SCOPED_TRACE(trace);

            auto before = readDisk();
            int status = runChild([&] { buyAndDie(kill, product); });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the buyer was not killed: " << status;
            auto killed = readDisk();
            auto landed = landing(before, killed);
            ++landings[landed];
            EXPECT_NE(landed, "finished without a credit") << "a paid purchase was lost";
            if (kill.exact) {
                auto expected
                    = step == Step::BeforeCredit ? "before the credit" : std::string(nameOf(step));
                EXPECT_EQ(landed, expected);
            }

            status = runChild(relaunchAndSettle);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the relaunch did not settle: " << status;
            auto after = readDisk();
            EXPECT_TRUE(after.unfinished.empty());
            auto paidNow = after.paid - before.paid;
            EXPECT_TRUE(paidNow == 0
                || paidNow
                    == InAppPurchaseSetting::getPackagePoints(
                        InAppPurchaseSetting::packageOfProduct(product)))
                << paidNow;
            // Every point paid, exactly once.
            ASSERT_EQ(after.balance, after.paid) << "landed " << landed;
            std::set<std::string> credited(after.credited.begin(), after.credited.end());
            EXPECT_EQ(credited.size(), after.credited.size()) << "a transaction listed twice";
            std::set<std::string> charged;
            for (auto const& charge : after.charges)
                charged.insert(charge.transactionIdentifier);
            EXPECT_EQ(credited, charged);
        }
    }
    for (auto const& [where, count] : landings) {
        auto key = where;
        std::replace(key.begin(), key.end(), ' ', '_');
        ::testing::Test::RecordProperty(key, count);
    }
}

}
