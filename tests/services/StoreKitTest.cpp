/*
 * Drives the product requests and the payment queue against a scripted store, and checks what a
 * listening object hears and what survives a new launch. A test sets the queue's script, makes a
 * request or payment, then calls run() so that the main run loop delivers the answers; nothing may
 * be heard before that. The listener turns each callback into a line of text, so one comparison
 * checks content, number and order together. relaunch() builds the queue again from its file in
 * the sandbox, and its script starts afresh with it.
 */
#include <services/StoreKit.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace services {
namespace {

using Answer = SKPaymentQueue::RequestAnswer;
using Outcome = SKPaymentQueue::Outcome;
using State = SKPaymentTransactionState;

// Writes what the store tells it into a journal.
class Listener final : public SKProductsRequestDelegate, public SKPaymentTransactionObserver {
public:
    // An answer with no products still writes the bare word "response", which tells it apart from
    // no answer at all. Products come before refused identifiers, as in "response +pack.a -nope".
    void productsRequestDidReceiveResponse(
        SKProductsRequest&, SKProductsResponse const& response) override {
        std::string line = "response";
        for (auto const& product : response.products)
            line += " +" + product->productIdentifier();
        for (auto const& identifier : response.invalidProductIdentifiers)
            line += " -" + identifier;
        journal.push_back(line);
    }
    void requestDidFailWithError(SKProductsRequest&, SKError const& error) override {
        journal.push_back("failed " + std::to_string(int(error.code)));
    }
    // Writes one line per transaction and update, so a payment that is bought leaves two lines,
    // "state 0" and then "state 1". The error is added only when the transaction carries one.
    void paymentQueueUpdatedTransactions(SKPaymentQueue&,
        std::vector<base::Ref<SKPaymentTransaction>> const& transactions) override {
        for (auto const& transaction : transactions) {
            std::string line = "tx " + transaction->payment().productIdentifier + " x"
                + std::to_string(transaction->payment().quantity) + " state "
                + std::to_string(int(transaction->transactionState()));
            if (auto const& error = transaction->error())
                line += " error " + std::to_string(int(error->code));
            journal.push_back(line);
        }
        seen.insert(seen.end(), transactions.begin(), transactions.end());
    }

    std::vector<std::string> journal;
    // Holds one entry per update, not per transaction: a transaction heard in two states is here
    // twice. The tests finish transactions through these references.
    std::vector<base::Ref<SKPaymentTransaction>> seen;
};

// A fresh sandbox and run loop and no queue yet, under a manual clock.
class StoreKitTest : public ::testing::Test {
protected:
    // The sandbox root is set before the first call of queue(), because the queue reads its kept
    // file from there. The two products are the ones this store knows; any other identifier, such
    // as "nope", comes back as invalid.
    StoreKitTest() {
        foundation::Sandbox::setRoot(sandbox.path().string());
        foundation::RunLoop::main().reset();
        queue().script().products = {"pack.a", "pack.b"};
    }
    // This body runs before the members are destroyed, so the loop is reset while the listener,
    // the temporary directory and the clock still exist.
    ~StoreKitTest() override {
        foundation::RunLoop::main().reset();
        foundation::Sandbox::setRoot({});
    }

    static SKPaymentQueue& queue() { return SKPaymentQueue::defaultQueue(); }
    // Lets the given seconds pass on the loop, then drains what is ready until a pass finds
    // nothing to do. The bound of 100 passes keeps work that queues more work from hanging the
    // test.
    static void run(double seconds = 0) {
        auto& loop = foundation::RunLoop::main();
        if (seconds > 0)
            loop.runFor(seconds);
        for (int pass = 0; pass < 100 && loop.runPending(); ++pass) { }
    }
    // A new launch: the queue is read again from the sandbox.
    static void relaunch() {
        // The script goes with the old queue, so the products are set again here. Outcomes and
        // observers that a test needs after the launch must be set after this call too.
        SKPaymentQueue::reset();
        SKPaymentQueue::defaultQueue().script().products = {"pack.a", "pack.b"};
    }

    // Declared first, so the manual clock is in place before the other members and the
    // constructor's body, and is taken away last.
    foundation::ScopedManualClock clock;
    test::TempDir sandbox;
    Listener listener;
};

TEST_F(StoreKitTest, ProductRequestsAnswerAsScriptedAndNeverInsideTheCall) {
    struct Case {
        Answer answer;
        std::set<std::string> asked;
        std::vector<std::string> heard;
    };
    // The identifiers asked for are a set, so the order they are written in does not matter: the
    // second row names pack.b first and still hears pack.a first.
    Case const cases[] = {
        {Answer::Respond, {"pack.a"}, {"response +pack.a"}},
        {Answer::Respond, {"pack.b", "nope", "pack.a"}, {"response +pack.a +pack.b -nope"}},
        {Answer::Respond, {}, {"response"}},
        {Answer::Fail, {"pack.a"}, {"failed 1"}},
        {Answer::Never, {"pack.a"}, {}},
    };
    for (auto const& c : cases) {
        listener.journal.clear();
        // Replaces the whole list of answers, so nothing left from the row before can answer this
        // request.
        queue().script().answers = {c.answer};
        auto request = SKProductsRequest::create(c.asked);
        request->setDelegate(&listener);
        request->start();
        // A callback made from inside start() would already be in the journal here.
        EXPECT_TRUE(listener.journal.empty());
        // Five seconds rather than a bare drain, so that the silence expected of the Never row
        // means no answer came, not that the test looked too early.
        run(5);
        EXPECT_EQ(listener.journal, c.heard) << int(c.answer);
    }
}

TEST_F(StoreKitTest, ACancelledRequestNeverCallsBackAndAnswersWaitForTheDelay) {
    // Both requests start at the same moment with this delay, so the cancelled one would be heard
    // together with the other if cancel() did not hold.
    queue().script().delay = 2;
    auto cancelled = SKProductsRequest::create({"pack.a"});
    cancelled->setDelegate(&listener);
    cancelled->start();
    cancelled->cancel();
    auto answered = SKProductsRequest::create({"pack.b"});
    answered->setDelegate(&listener);
    answered->start();
    // One second is short of the delay of 2; the further 1.5 below bring the total to 2.5, past
    // it.
    run(1);
    EXPECT_TRUE(listener.journal.empty());
    run(1.5);
    EXPECT_EQ(listener.journal, std::vector<std::string>({"response +pack.b"}));
}

// Each payment is heard as purchasing first and then, unless it is left pending, in its final
// state. Finishing is tried in every row, and the settled flag says whether it may succeed.
TEST_F(StoreKitTest, PaymentsGoThroughPurchasingToTheirOutcome) {
    struct Case {
        Outcome outcome;
        std::vector<std::string> heard;
        bool settled;
    };
    // A cancellation and a failure both end in state 2; only the error code, 2 or 0, tells them
    // apart.
    Case const cases[] = {
        {Outcome::Purchased, {"tx pack.a x3 state 0", "tx pack.a x3 state 1"}, true},
        {Outcome::Cancelled, {"tx pack.a x3 state 0", "tx pack.a x3 state 2 error 2"}, true},
        {Outcome::Failed, {"tx pack.a x3 state 0", "tx pack.a x3 state 2 error 0"}, true},
        {Outcome::Pending, {"tx pack.a x3 state 0"}, false},
    };
    queue().addTransactionObserver(&listener);
    for (auto const& c : cases) {
        listener.journal.clear();
        listener.seen.clear();
        queue().script().outcomes = {c.outcome};
        queue().addPayment(SKPayment {"pack.a", 3});
        EXPECT_TRUE(listener.journal.empty());
        run();
        EXPECT_EQ(listener.journal, c.heard) << int(c.outcome);
        // Exactly one transaction must be there, which also shows that the row before left the
        // queue empty.
        ASSERT_EQ(queue().transactions().size(), 1u);
        // Keeps a reference of its own, since the transaction is used again after the queue was
        // asked to finish it.
        auto transaction = queue().transactions().front();
        queue().finishTransaction(*transaction);
        // A purchasing transaction cannot be finished.
        EXPECT_EQ(queue().transactions().empty(), c.settled);
        // The pending payment stays in the queue after the refused finish. Settling it by hand
        // gives it the answer the script withheld, and only then can it be finished.
        if (!c.settled) {
            queue().settle(*transaction, Outcome::Purchased);
            run();
            EXPECT_EQ(listener.journal.back(), "tx pack.a x3 state 1");
            queue().finishTransaction(*transaction);
            EXPECT_TRUE(queue().transactions().empty());
        }
    }
}

// Confirmed by the player, a payment waits for the player's answer whatever the script
// holds, and the scripted outcomes it did not take are left for later; a new queue
// is scripted again.
TEST_F(StoreKitTest, PaymentsConfirmedByThePlayerWaitForTheirAnswerWhateverTheScriptSays) {
    using Confirmation = SKPaymentQueue::Confirmation;
    EXPECT_EQ(queue().confirmation(), Confirmation::Scripted);
    struct Case {
        std::deque<Outcome> scripted;
        Outcome defaultOutcome;
        Outcome answer;
        std::vector<std::string> heard;
    };
    // In the first row nothing is scripted and the default would buy, so both sources of an
    // outcome are covered. The other rows pair a scripted outcome with a different answer: the
    // third scripts Failed with a default of Cancelled, yet the answer makes it state 1.
    Case const cases[] = {
        {{}, Outcome::Purchased, Outcome::Purchased,
            {"tx pack.a x1 state 0", "tx pack.a x1 state 1"}},
        {{Outcome::Purchased}, Outcome::Purchased, Outcome::Cancelled,
            {"tx pack.a x1 state 0", "tx pack.a x1 state 2 error 2"}},
        {{Outcome::Failed}, Outcome::Cancelled, Outcome::Purchased,
            {"tx pack.a x1 state 0", "tx pack.a x1 state 1"}},
    };
    queue().addTransactionObserver(&listener);
    for (auto const& c : cases) {
        listener.journal.clear();
        queue().setConfirmation(Confirmation::ByPlayer);
        queue().script().outcomes = c.scripted;
        queue().script().defaultOutcome = c.defaultOutcome;
        queue().addPayment(SKPayment {"pack.a", 1});
        // Gives a scripted outcome ample time to arrive, so the Purchasing state checked below
        // shows that the payment is really waiting.
        run(5);
        ASSERT_EQ(queue().transactions().size(), 1u);
        auto transaction = queue().transactions().front();
        EXPECT_EQ(transaction->transactionState(), State::Purchasing);
        // An outcome taken and thrown away would leave the list shorter than it was set.
        EXPECT_EQ(queue().script().outcomes, c.scripted);
        queue().settle(*transaction, c.answer);
        run();
        EXPECT_EQ(listener.journal, c.heard);
        queue().finishTransaction(*transaction);
        EXPECT_TRUE(queue().transactions().empty());

        // Scripted again: the script settles the next payment.
        queue().setConfirmation(Confirmation::Scripted);
        // The outcome this row left untouched would otherwise settle the next payment: in the
        // third row pack.b would fail instead of taking the default.
        queue().script().outcomes.clear();
        queue().script().defaultOutcome = Outcome::Purchased;
        queue().addPayment(SKPayment {"pack.b", 1});
        run();
        ASSERT_EQ(queue().transactions().size(), 1u);
        EXPECT_EQ(queue().transactions().front()->transactionState(), State::Purchased);
        queue().finishTransaction(*queue().transactions().front());
    }
    // The mode is changed just before the launch to show that it belongs to the queue object and
    // is not kept in the file.
    queue().setConfirmation(Confirmation::ByPlayer);
    relaunch();
    EXPECT_EQ(queue().confirmation(), Confirmation::Scripted);
}

TEST_F(StoreKitTest, PaymentsDisabledAreReported) {
    EXPECT_TRUE(SKPaymentQueue::canMakePayments());
    // canMakePayments() is static, yet it follows the script of the default queue.
    queue().script().canMakePayments = false;
    EXPECT_FALSE(SKPaymentQueue::canMakePayments());
}

TEST_F(StoreKitTest, UnfinishedTransactionsAreDeliveredAgainAtTheNextLaunch) {
    // Outcomes are taken from the front, one per payment: pack.a is bought, the first pack.b
    // cancelled, the second left purchasing. No observer is there, so nothing finishes them before
    // the launch.
    queue().script().outcomes = {Outcome::Purchased, Outcome::Cancelled, Outcome::Pending};
    queue().addPayment(SKPayment {"pack.a", 2});
    queue().addPayment(SKPayment {"pack.b", 1});
    queue().addPayment(SKPayment {"pack.b", 1});
    run();
    relaunch();
    // The purchasing one charged nothing and is gone.
    ASSERT_EQ(queue().transactions().size(), 2u);
    // Adding the observer does not call it at once; the kept transactions reach it when the loop
    // runs.
    queue().addTransactionObserver(&listener);
    EXPECT_TRUE(listener.journal.empty());
    run();
    EXPECT_EQ(listener.journal,
        std::vector<std::string>({"tx pack.a x2 state 1", "tx pack.b x1 state 2 error 2"}));
    auto const first = listener.seen.at(0)->transactionIdentifier();
    // Finishing takes pack.a out of what is kept, so the next launch finds only the cancelled
    // pack.b.
    queue().finishTransaction(*listener.seen.at(0));
    relaunch();
    ASSERT_EQ(queue().transactions().size(), 1u);
    EXPECT_EQ(queue().transactions().front()->payment().productIdentifier, "pack.b");
    // Identifiers keep counting across launches.
    queue().addPayment(SKPayment {"pack.a", 1});
    EXPECT_NE(queue().transactions().back()->transactionIdentifier(), first);
}

// The store's record of what it charged: purchased payments only, kept across launches
// and never shortened by finishing.
TEST_F(StoreKitTest, EveryChargedPaymentIsRecordedAndOutlivesItsTransaction) {
    // Gives each charge as identifier, product and quantity, as in "1 pack.a x3".
    auto charged = [] {
        std::vector<std::string> lines;
        for (auto const& charge : queue().charges())
            lines.push_back(charge.transactionIdentifier + " " + charge.payment.productIdentifier
                + " x" + std::to_string(charge.payment.quantity));
        return lines;
    };
    queue().script().outcomes
        = {Outcome::Purchased, Outcome::Cancelled, Outcome::Failed, Outcome::Pending};
    for (auto const* product : {"pack.a", "pack.b", "pack.a", "pack.b"})
        queue().addPayment(SKPayment {product, 3});
    EXPECT_TRUE(charged().empty()) << "charged before the player answered";
    run();
    EXPECT_EQ(charged(), std::vector<std::string>({"1 pack.a x3"}));
    // The last transaction is the pending one, number 4. Buying it now must add a charge, just as
    // a scripted purchase does.
    queue().settle(*queue().transactions().back(), Outcome::Purchased);
    // Added this late, the observer must still hear of all four transactions: the loop below
    // finishes only what it saw, and the queue has to end empty.
    queue().addTransactionObserver(&listener);
    run();
    for (auto const& transaction : listener.seen)
        queue().finishTransaction(*transaction);
    EXPECT_TRUE(queue().transactions().empty());
    relaunch();
    // Numbers 2 and 3 went to the cancelled and the failed payment, so the record goes from 1 to
    // 4.
    EXPECT_EQ(charged(), std::vector<std::string>({"1 pack.a x3", "4 pack.b x3"}));
    queue().script().restorable = {"pack.a"};
    queue().restoreCompletedTransactions();
    run();
    EXPECT_EQ(charged().size(), 2u) << "a restore charges nothing";
}

TEST_F(StoreKitTest, AnObserverRemovedBeforeTheAnswerHearsNothing) {
    queue().addTransactionObserver(&listener);
    queue().addPayment(SKPayment {"pack.a", 1});
    // The payment was made while the listener was registered, but delivery waits for the loop, and
    // by then it is gone.
    queue().removeTransactionObserver(&listener);
    run();
    EXPECT_TRUE(listener.journal.empty());
}

TEST_F(StoreKitTest, RestoreHandsBackTheScriptedProducts) {
    queue().addTransactionObserver(&listener);
    // No payment is made here: the restored transaction comes from the script alone, with a
    // quantity of 1 and state 3.
    queue().script().restorable = {"pack.b"};
    queue().restoreCompletedTransactions();
    run();
    EXPECT_EQ(listener.journal, std::vector<std::string>({"tx pack.b x1 state 3"}));
}

TEST_F(StoreKitTest, DamagedEntriesOfTheKeptFileAreLeftOut) {
    // The file is written by hand below, so its folder has to exist first.
    std::filesystem::create_directories(
        std::filesystem::path(SKPaymentQueue::storePath()).parent_path());
    auto good = base::Dictionary::create();
    good->setObject("Identifier", "7");
    good->setObject("Product", "pack.a");
    good->setObject("Quantity", 1LL);
    good->setObject("State", 1LL);
    auto list = base::Array::create();
    list->add(base::Value(good));
    list->add(base::Value("not a dictionary"));
    // Each entry has a single fault: a quantity of 0 or -5 with a good state, or a state of 0 or 4
    // with a good quantity. Their identifier "8" tells them from the good "7".
    for (auto [quantity, state] : {std::pair {0LL, 1LL}, {1LL, 0LL}, {1LL, 4LL}, {-5LL, 1LL}}) {
        auto bad = base::Dictionary::create();
        bad->setObject("Identifier", "8");
        bad->setObject("Product", "pack.a");
        bad->setObject("Quantity", quantity);
        bad->setObject("State", state);
        list->add(base::Value(bad));
    }
    auto root = base::Dictionary::create();
    root->setObject("Transactions", list);
    // A serial that is not a number must not cost the good transaction its place.
    root->setObject("Serial", "many");
    ASSERT_TRUE(
        foundation::PropertyList::writeToFile(base::Value(root), SKPaymentQueue::storePath()));
    relaunch();
    ASSERT_EQ(queue().transactions().size(), 1u);
    EXPECT_EQ(queue().transactions().front()->transactionIdentifier(), "7");

    // The same for the record of charges.
    auto charges = base::Array::create();
    charges->add(base::Value(good));
    charges->add(base::Value(7LL));
    // Zero, a string, and 2 to the 40th, which does not fit in 32 bits.
    for (auto quantity : {base::Value(0LL), base::Value("2"), base::Value(1LL << 40)}) {
        // Works on a copy, because the good entry is already held by both lists and must stay
        // unchanged. The copies keep identifier "7", so it is the count of charges that shows they
        // were left out.
        auto bad = good->copy();
        bad->setObject("Quantity", quantity);
        charges->add(base::Value(bad));
    }
    root->setObject("Charges", charges);
    ASSERT_TRUE(
        foundation::PropertyList::writeToFile(base::Value(root), SKPaymentQueue::storePath()));
    relaunch();
    ASSERT_EQ(queue().charges().size(), 1u);
    EXPECT_EQ(queue().charges().front().transactionIdentifier, "7");

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the launch reads it.
    std::ofstream(SKPaymentQueue::storePath()) << "garbage";
    relaunch();
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(StoreKitTest, TheStoreSellsWhatTheBundlesProductListNames) {
    // The bundle path is shared by the whole process, so it is put back at the end. The one
    // assertion that can leave this test early comes before the path is changed.
    auto previous = foundation::Bundle::mainBundle().bundlePath();
    auto bundle = sandbox.path() / "bundle";
    std::filesystem::create_directories(bundle);
    auto products = base::Array::create();
    products->add(base::Value("pack.c"));
    products->add(base::Value(7LL)); // not an identifier: left out
    ASSERT_TRUE(foundation::PropertyList::writeToFile(
        base::Value(products), (bundle / "StoreProducts.plist").string()));
    foundation::Bundle::setMainBundlePath(bundle.string());
    // Calls reset() directly, since relaunch() would write its own products over the list. The
    // queue the fixture made dates from before this bundle was set.
    SKPaymentQueue::reset();
    EXPECT_EQ(queue().script().products, std::set<std::string>({"pack.c"}));
    // Asking for "7" shows that the number 7 in the list was not turned into an identifier.
    auto request = SKProductsRequest::create({"pack.c", "7"});
    request->setDelegate(&listener);
    request->start();
    run();
    EXPECT_EQ(listener.journal, std::vector<std::string>({"response +pack.c -7"}));
    foundation::Bundle::setMainBundlePath(previous);
}

}
}
