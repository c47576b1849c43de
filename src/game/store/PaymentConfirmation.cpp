/*
 * Puts an alert between a queued payment and its outcome. While the shared instance lives, the
 * queue reports transactions to it; it asks about each one in the Purchasing state once, and the
 * alert's callback settles that transaction on the queue. Making and tearing down the instance
 * switch the queue between the player's answers and scripted ones.
 */
#include <game/store/PaymentConfirmation.hpp>

#include <base/SharedInstance.hpp>
#include <base/WeakRef.hpp>
#include <foundation/Format.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>

#include <memory>

namespace game {

namespace {

// What the payment buys, in the player's words: the package's Vov Azavuz when it is one.
std::string describe(services::SKPayment const& payment) {
    // A package number of 0 means the product is not a point package, and the product identifier
    // is shown instead. A package of 500 points bought twice reads "1000 Vov Azavuz".
    if (int package = InAppPurchaseSetting::packageOfProduct(payment.productIdentifier))
        return foundation::format(
            "%d Vov Azavuz", InAppPurchaseSetting::getPackagePoints(package) * payment.quantity);
    return foundation::format("%d x %@", payment.quantity, payment.productIdentifier);
}

}

void PaymentConfirmation::install() {
    // Called for its side effect: making the shared instance runs makeShared(), which hooks up the
    // queue.
    base::SharedInstance<PaymentConfirmation>::get();
}

void PaymentConfirmation::uninstall() {
    base::SharedInstance<PaymentConfirmation>::reset();
}

bool PaymentConfirmation::isInstalled() {
    return base::SharedInstance<PaymentConfirmation>::current() != nullptr;
}

base::Ref<PaymentConfirmation> PaymentConfirmation::makeShared() {
    auto confirmation = base::make<PaymentConfirmation>();
    auto& queue = services::SKPaymentQueue::defaultQueue();
    queue.setConfirmation(services::SKPaymentQueue::Confirmation::ByPlayer);
    queue.addTransactionObserver(confirmation.get());
    return confirmation;
}

void PaymentConfirmation::tearDownShared(PaymentConfirmation& confirmation) {
    // Undoes makeShared(): the queue must stop reporting to this object before it goes.
    auto& queue = services::SKPaymentQueue::defaultQueue();
    queue.removeTransactionObserver(&confirmation);
    queue.setConfirmation(services::SKPaymentQueue::Confirmation::Scripted);
}

void PaymentConfirmation::paymentQueueUpdatedTransactions(services::SKPaymentQueue& queue,
    std::vector<base::Ref<services::SKPaymentTransaction>> const& transactions) {
    for (auto const& transaction : transactions) {
        // The state is tested first, so an identifier enters asked_ only when its question is
        // about to be shown; insert() then reports false for a repeat.
        if (transaction->transactionState() != services::SKPaymentTransactionState::Purchasing
            || !asked_.insert(transaction->transactionIdentifier()).second)
            continue;
        // The queue may be made again (a new launch) before the player answers: the answer
        // then settles nothing.
        base::WeakRef<services::SKPaymentQueue> weakQueue(&queue);
        base::WeakRef<services::SKPaymentTransaction> weakTransaction(transaction.get());
        AlertPresenter::shared().showQuestion(title,
            foundation::format("Do you want to buy %@?\nNothing is charged in this store.",
                describe(transaction->payment())),
            cancelButton, buyButton, [weakQueue, weakTransaction](int index) {
                // The weak references are resolved when the player answers, and the state is read
                // again because the transaction may have been settled while the alert was up.
                auto* answeredQueue = weakQueue.get();
                auto* answered = weakTransaction.get();
                if (!answeredQueue || !answered
                    || answered->transactionState()
                        != services::SKPaymentTransactionState::Purchasing)
                    return;
                // Index 1 is the Buy button, as the cancel button is passed first; another index
                // cancels.
                answeredQueue->settle(*answered,
                    index == 1 ? services::SKPaymentQueue::Outcome::Purchased
                               : services::SKPaymentQueue::Outcome::Cancelled);
            });
    }
}

}
