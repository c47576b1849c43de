/*
 * Drives the purchase manager against a scripted payment queue and checks what its delegate hears,
 * what is logged or alerted, and which transactions stay in the queue. Calls on the manager only
 * start work; the answers arrive when the fixture's run() turns the main run loop, so the tests
 * check the busy flags before it and the results after it. A transaction is finished once a
 * delegate has dealt with it, and until then it stays queued, even over a restart. The manager,
 * queue, run loop and sandbox root are shared by the whole process, so the fixture sets them up
 * and puts them back around each test.
 */
#include <game/shell/AlertPresenter.hpp>
#include <game/store/InAppPurchase.hpp>

#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace game {
namespace {

using services::SKPaymentQueue;
using Answer = SKPaymentQueue::RequestAnswer;
using Outcome = SKPaymentQueue::Outcome;

// Writes each delegate call into a journal; may buy what it is told of.
class Buyer final : public InAppPurchaseDelegate {
public:
    void productDataDidReceiveResponse(std::vector<std::string> const& products) override {
        std::string line = "products";
        for (auto const& product : products)
            line += " " + product;
        journal.push_back(line);
        // Buys from inside the product callback, so the manager is called again while it is still
        // delivering the response.
        if (buyAtOnce) {
            for (auto const& product : products)
                InAppPurchase::sharedManager().purchaseProduct(product);
        }
    }
    void invalidProductDataDidReceiveResponse() override { journal.push_back("invalid"); }
    bool transactionDidComplete(PurchaseTransaction const& transaction) override {
        journal.push_back(line("complete", transaction));
        // The manager finishes a purchase only when this is true; false leaves the transaction in
        // the queue to be told again.
        return creditKept;
    }
    void transactionDidRestore(PurchaseTransaction const& transaction) override {
        journal.push_back(line("restore", transaction));
    }
    void transactionDidCancelled(PurchaseTransaction const& transaction) override {
        journal.push_back(line("cancelled", transaction));
    }
    void transactionDidFail(PurchaseTransaction const& transaction) override {
        journal.push_back(line("fail", transaction));
    }

    // Gives entries such as "complete pack.a x2", so one string comparison covers the callback,
    // the product and the quantity.
    static std::string line(std::string what, PurchaseTransaction const& transaction) {
        return what + " " + transaction.productIdentifier + " x"
            + std::to_string(transaction.quantity);
    }

    std::vector<std::string> journal;
    bool buyAtOnce {false};
    // What transactionDidComplete answers: whether the credit is kept.
    bool creditKept {true};
};

class Alerts final : public AlertPresenter {
public:
    void showAlert(
        std::string_view title, std::string_view message, std::string_view button) override {
        // The arguments are views, so their text is copied in order to outlast the call. An entry
        // reads "title / message / button".
        shown.push_back(
            std::string(title) + " / " + std::string(message) + " / " + std::string(button));
    }
    std::vector<std::string> shown;
};

// A fresh sandbox, run loop and store under a manual clock; the store sells pack.a and
// pack.b.
class InAppPurchaseTest : public ::testing::Test {
protected:
    // The sandbox root is set before the queue is first used here, because purchases are kept in
    // the sandbox. The members are already built when this body runs, so the address of alerts can
    // be handed out.
    InAppPurchaseTest() {
        foundation::Sandbox::setRoot(sandbox.path().string());
        foundation::RunLoop::main().reset();
        queue().script().products = {"pack.a", "pack.b"};
        AlertPresenter::setShared(&alerts);
    }
    // This body runs before the members are destroyed, so the manager goes while its delegate is
    // still alive, and the presenter lets go of alerts before that object ends. The sandbox root
    // is cleared last, after the manager that works from it.
    ~InAppPurchaseTest() override {
        InAppPurchase::releaseSharedManager();
        AlertPresenter::setShared(nullptr);
        foundation::RunLoop::main().reset();
        foundation::Sandbox::setRoot({});
    }

    static SKPaymentQueue& queue() { return SKPaymentQueue::defaultQueue(); }
    static InAppPurchase& manager() { return InAppPurchase::sharedManager(); }
    static void run(double seconds = 0) {
        auto& loop = foundation::RunLoop::main();
        if (seconds > 0)
            loop.runFor(seconds);
        // A callback may queue more work, so passes repeat until one finds nothing to run. The
        // limit of 100 ends the loop even if work keeps queueing itself.
        for (int pass = 0; pass < 100 && loop.runPending(); ++pass) { }
    }
    // A new launch: the manager and the queue are made again from the sandbox.
    static void relaunch() {
        // Transactions left unfinished come back after this, but the delegate does not: a test
        // must call setDelegate again on the new manager.
        InAppPurchase::releaseSharedManager();
        SKPaymentQueue::reset();
        queue().script().products = {"pack.a", "pack.b"};
    }

    foundation::ScopedManualClock clock;
    test::TempDir sandbox;
    test::LogCapture logs;
    Alerts alerts;
    Buyer buyer;
};

TEST_F(InAppPurchaseTest, TheSharedManagerIsTheShellsPurchaseManagerWhileItLives) {
    EXPECT_FALSE(InAppPurchase::hasSharedManager());
    auto& made = manager();
    EXPECT_EQ(&PurchaseManager::shared(), &made);
    EXPECT_EQ(&manager(), &made);
    // Releasing through the shell's interface must also clear the store's own shared instance, or
    // hasSharedManager() would stay true.
    PurchaseManager::shared().releaseManager();
    EXPECT_FALSE(InAppPurchase::hasSharedManager());
    // Only the address of made is compared, as the manager it referred to has been released.
    EXPECT_NE(&PurchaseManager::shared(), &made);
}

TEST_F(InAppPurchaseTest, ProductResponsesReachTheDelegateValidFirst) {
    struct Case {
        std::set<std::string> asked;
        std::vector<std::string> heard;
        std::vector<std::string> logged;
    };
    // The log gets one line for each unknown product, but the delegate gets a single "invalid"
    // however many there are. The ids are held in a std::set, so they are sorted and "nope" is
    // logged before "zzz". An empty request still counts as busy until it is answered, and then
    // tells the delegate nothing.
    Case const cases[] = {
        {{"pack.a"}, {"products pack.a"}, {}},
        {{"pack.a", "zzz"}, {"products pack.a", "invalid"}, {"**** Invalid product: zzz"}},
        {{"nope", "zzz"}, {"invalid"}, {"**** Invalid product: nope", "**** Invalid product: zzz"}},
        {{}, {}, {}},
    };
    manager().setDelegate(&buyer);
    for (auto const& c : cases) {
        buyer.journal.clear();
        logs.clear();
        manager().requestSetofProductData(c.asked);
        EXPECT_TRUE(manager().isRequestingProductData());
        // The response must not arrive inside the request call itself; callers may rely on
        // returning first.
        EXPECT_TRUE(buyer.journal.empty());
        run();
        EXPECT_EQ(buyer.journal, c.heard);
        EXPECT_EQ(logs.lines(), c.logged);
        EXPECT_FALSE(manager().isRequestingProductData());
    }
}

TEST_F(InAppPurchaseTest, InvalidProductsAreLoggedWithoutADelegate) {
    manager().requestProductData("zzz");
    run();
    EXPECT_TRUE(logs.contains("**** Invalid product: zzz"));
    EXPECT_FALSE(manager().isRequestingProductData());
}

TEST_F(InAppPurchaseTest, RequestsStayPendingUntilEachAnswersFailsOrIsCancelled) {
    manager().setDelegate(&buyer);
    // Answers are used up in the order of the requests: pack.a is answered and pack.b is not, so
    // one open request is enough to keep the manager busy.
    queue().script().answers = {Answer::Respond, Answer::Never};
    manager().requestProductData("pack.a");
    manager().requestProductData("pack.b");
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"products pack.a"}));
    EXPECT_TRUE(manager().isRequestingProductData());
    manager().cancelRequestingProductData();
    EXPECT_FALSE(manager().isRequestingProductData());
    // Cancelling again with nothing pending must be accepted and change nothing.
    manager().cancelRequestingProductData();

    // A failed request ends the busy state with a log line and no delegate call.
    buyer.journal.clear();
    queue().script().answers = {Answer::Fail};
    manager().requestProductData("pack.a");
    run();
    EXPECT_FALSE(manager().isRequestingProductData());
    EXPECT_TRUE(logs.contains("Product request failed"));
    EXPECT_TRUE(buyer.journal.empty());

    // A cancelled request is never heard of.
    queue().script().delay = 1;
    // With a delay of 1 the cancel comes before the answer, and run(2) goes past the moment when
    // the answer would have been due.
    manager().requestProductData("pack.a");
    manager().cancelRequestingProductData();
    run(2);
    EXPECT_TRUE(buyer.journal.empty());
}

TEST_F(InAppPurchaseTest, PaymentsDisabledShowTheErrorAlertAndRequestNothing) {
    manager().setDelegate(&buyer);
    queue().script().canMakePayments = false;
    EXPECT_FALSE(manager().canMakePayments());
    manager().requestProductData("pack.a");
    // The refusal is immediate: no request is opened, so the busy flag is already false before the
    // loop runs.
    EXPECT_FALSE(manager().isRequestingProductData());
    run();
    EXPECT_EQ(alerts.shown,
        std::vector<std::string>({"Error / In-App Purchases have been disabled. / OK"}));
    EXPECT_TRUE(buyer.journal.empty());
}

// (outcome, delegate set or not) -> the delegate's call, whether the transaction is
// finished, and the log line.
TEST_F(InAppPurchaseTest, EachOutcomeInformsThenFinishesOnlyWhenSomeoneListens) {
    struct Case {
        Outcome outcome;
        bool listening;
        std::vector<std::string> heard;
        bool finished;
        std::string logged;
    };
    // The listening cases must come before the unheard ones. A purchase left unheard survives
    // relaunch(), so a listening case placed after it would hear that one too, and its queue would
    // not match.
    Case const cases[] = {
        {Outcome::Purchased, true, {"complete pack.a x2"}, true, ""},
        {Outcome::Cancelled, true, {"cancelled pack.a x2"}, true, "In-app purchase cancelled"},
        {Outcome::Failed, true, {"fail pack.a x2"}, true,
            "Error processing in-app purchase:Error 0"},
        {Outcome::Pending, true, {}, false, ""},
        {Outcome::Purchased, false, {}, false, "kept until someone listens"},
        {Outcome::Cancelled, false, {}, false, "kept until someone listens"},
        {Outcome::Failed, false, {}, false, "kept until someone listens"},
    };
    for (auto const& c : cases) {
        relaunch();
        buyer.journal.clear();
        logs.clear();
        manager().setDelegate(c.listening ? &buyer : nullptr);
        queue().script().outcomes = {c.outcome};
        manager().purchaseProduct("pack.a", 2);
        EXPECT_TRUE(manager().isPurchasingProduct());
        run();
        EXPECT_EQ(buyer.journal, c.heard) << int(c.outcome) << c.listening;
        EXPECT_EQ(queue().transactions().empty(), c.finished) << int(c.outcome) << c.listening;
        // The busy flag follows the queue, not the outcome: a purchase that is settled but unheard
        // keeps it true, just as a pending one does.
        EXPECT_EQ(manager().isPurchasingProduct(), !c.finished);
        // An empty text means that the log is not checked for this case, not that it must be
        // empty.
        if (!c.logged.empty()) {
            EXPECT_TRUE(logs.contains(c.logged)) << c.logged;
        }
    }
}

TEST_F(InAppPurchaseTest, AProductIsBoughtOnceWithQuantityOne) {
    // The purchase starts within the product response and names no quantity, so "x1" shows the
    // default. Exactly one "complete" entry shows that the nested call did not pay twice.
    buyer.buyAtOnce = true;
    manager().setDelegate(&buyer);
    manager().requestProductData("pack.b");
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"products pack.b", "complete pack.b x1"}));
    EXPECT_FALSE(manager().isPurchasingProduct());
    EXPECT_FALSE(manager().isRequestingProductData());
}

// A purchase goes from the request for its product to the payment inside the manager:
// the delegate hears no product data, only that the store does not sell it, and the
// outcome.
TEST_F(InAppPurchaseTest, APurchaseRequestsItsProductThenPaysForIt) {
    struct Case {
        char const* name;
        std::string product;
        Answer answer;
        bool cancel; // the request is cancelled before it is answered
        bool canPay;
        std::vector<std::string> heard;
        std::vector<std::string> alerts;
    };
    std::vector<Case> const cases {
        {"sold", "pack.b", Answer::Respond, false, true, {"complete pack.b x1"}, {}},
        {"not sold", "zzz", Answer::Respond, false, true, {"invalid"}, {}},
        {"the request fails", "pack.a", Answer::Fail, false, true, {}, {}},
        {"cancelled", "pack.a", Answer::Respond, true, true, {}, {}},
        {"payments disabled", "pack.a", Answer::Respond, false, false, {},
            {"Error / In-App Purchases have been disabled. / OK"}},
    };
    manager().setDelegate(&buyer);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        buyer.journal.clear();
        alerts.shown.clear();
        queue().script().answers = {c.answer};
        queue().script().canMakePayments = c.canPay;
        // The delay leaves a gap between the request and its answer, in which the "cancelled" case
        // can withdraw it.
        queue().script().delay = 1;
        PurchaseManager::shared().buyProduct(c.product);
        // With payments disabled no product request is opened, so the busy flag equals canPay.
        EXPECT_EQ(manager().isRequestingProductData(), c.canPay);
        if (c.cancel)
            manager().cancelRequestingProductData();
        // Two runs are needed because a purchase has two stages: the first lets the delayed
        // product answer arrive, the second leaves time for the payment it sets off.
        run(2);
        run(2);
        EXPECT_EQ(buyer.journal, c.heard);
        EXPECT_EQ(alerts.shown, c.alerts);
        EXPECT_FALSE(manager().isRequestingProductData());
        EXPECT_FALSE(manager().isPurchasingProduct());

        // Nothing of it lingers: a later plain request buys nothing.
        buyer.journal.clear();
        // Payments are switched back on because the "payments disabled" case would otherwise get
        // the alert again instead of product data.
        queue().script().canMakePayments = true;
        manager().requestProductData("pack.a");
        run(2);
        // Had the manager still remembered the earlier purchase of pack.a, this answer would set
        // off a payment and add a "complete" entry.
        EXPECT_EQ(buyer.journal, std::vector<std::string>({"products pack.a"}));
        EXPECT_TRUE(queue().transactions().empty());
    }
}

TEST_F(InAppPurchaseTest, ATransactionThatCameUnheardIsToldOnceWhenADelegateIsSet) {
    manager().purchaseProduct("pack.a");
    run();
    ASSERT_EQ(queue().transactions().size(), 1u);
    // Setting the delegate is what hands over the waiting transaction. The second call finds it
    // already finished, so the journal holds one entry, not two.
    manager().setDelegate(&buyer);
    run();
    manager().setDelegate(&buyer);
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"complete pack.a x1"}));
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(InAppPurchaseTest, APurchaseLeftBeforeARestartIsToldOnceAtTheNextLaunch) {
    manager().purchaseProduct("pack.b", 3);
    run();
    relaunch();
    // Creates the manager without a delegate: a launch by itself must neither tell nor finish the
    // purchase.
    manager();
    run();
    EXPECT_TRUE(buyer.journal.empty());
    manager().setDelegate(&buyer);
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"complete pack.b x3"}));
    // The second restart shows that finishing was stored as well; otherwise the purchase would
    // come back and be told a second time.
    relaunch();
    manager().setDelegate(&buyer);
    run();
    EXPECT_EQ(buyer.journal.size(), 1u);
}

// A delegate that could not keep the credit leaves the transaction with the store,
// across a restart too, until a hand-over finds the credit kept.
TEST_F(InAppPurchaseTest, APurchaseWhoseCreditIsNotKeptStaysUnfinishedUntilItIs) {
    manager().setDelegate(&buyer);
    buyer.creditKept = false;
    manager().purchaseProduct("pack.a", 2);
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"complete pack.a x2"}));
    ASSERT_EQ(queue().transactions().size(), 1u);
    // A purchase whose credit was not kept still counts as under way, although the delegate has
    // been told.
    EXPECT_TRUE(manager().isPurchasingProduct());
    EXPECT_TRUE(logs.contains("kept until its credit is saved"));

    // Told again after the relaunch (by the hand-over and by the queue), still kept.
    relaunch();
    manager().setDelegate(&buyer);
    run();
    // A lower bound: one entry from before the restart and at least one after it. A delegate may
    // therefore hear the same purchase more than once while it answers false.
    EXPECT_GE(buyer.journal.size(), 2u);
    ASSERT_EQ(queue().transactions().size(), 1u) << "finished without its credit kept";

    buyer.creditKept = true;
    // The count so far is not fixed, so the checks are relative: with 3 entries here, one more
    // hand-over makes 4, and the restart after it must leave 4.
    auto told = buyer.journal.size();
    manager().setDelegate(&buyer);
    run();
    EXPECT_EQ(buyer.journal.size(), told + 1);
    EXPECT_TRUE(queue().transactions().empty());
    relaunch();
    manager().setDelegate(&buyer);
    run();
    EXPECT_EQ(buyer.journal.size(), told + 1);
}

TEST_F(InAppPurchaseTest, RestoredTransactionsAreToldAndFinished) {
    manager().setDelegate(&buyer);
    // A restored transaction comes with quantity 1, and its callback returns nothing, so no answer
    // from the delegate can hold back its finishing.
    queue().script().restorable = {"pack.a"};
    manager().restorePurchases();
    run();
    EXPECT_EQ(buyer.journal, std::vector<std::string>({"restore pack.a x1"}));
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(InAppPurchaseTest, CancelPurchasingFinishesSettledTransactionsAndLeavesPurchasingOnes) {
    // The outcomes go to the three purchases in order: pack.a is bought, pack.b fails and the
    // second pack.a stays pending. The restored pack.b makes the fourth transaction. No delegate
    // is set, so none of them is finished by being told.
    queue().script().outcomes = {Outcome::Purchased, Outcome::Failed, Outcome::Pending};
    manager().purchaseProduct("pack.a");
    manager().purchaseProduct("pack.b");
    manager().purchaseProduct("pack.a");
    queue().script().restorable = {"pack.b"};
    manager().restorePurchases();
    run();
    ASSERT_EQ(queue().transactions().size(), 4u);
    // Takes effect without a turn of the run loop: the bought, failed and restored transactions
    // are finished at once, leaving 1 of 4. The one still purchasing has no outcome yet and must
    // stay.
    manager().cancelPurchasingProduct();
    ASSERT_EQ(queue().transactions().size(), 1u);
    EXPECT_EQ(queue().transactions().front()->transactionState(),
        services::SKPaymentTransactionState::Purchasing);
    EXPECT_TRUE(buyer.journal.empty());
}

}
}
