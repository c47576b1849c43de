/*
 * Carries a purchase from product request to payment to outcome. Requests wait in
 * pSKProductsRequestArray until the store answers, fails or they are cancelled; an answer becomes
 * a payment when buying_ names one of its products, and otherwise goes to the delegate as product
 * data. Outcomes come back through paymentQueueUpdatedTransactions, which sorts them by state into
 * the handlers that tell the delegate and finish the transaction. The queue itself is the record
 * of unsettled work, so setting a delegate replays what is still in it.
 */
#include <game/store/InAppPurchase.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Format.hpp>
#include <game/shell/AlertPresenter.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace game {

namespace {

using services::SKPaymentQueue;
using services::SKPaymentTransaction;
using services::SKPaymentTransactionState;

}

// Copies the three values into a plain struct, so that the delegate needs no store types.
PurchaseTransaction purchaseTransaction(SKPaymentTransaction const& transaction) {
    return PurchaseTransaction {transaction.payment().productIdentifier,
        transaction.payment().quantity, transaction.transactionIdentifier()};
}

InAppPurchase& InAppPurchase::sharedManager() {
    return base::SharedInstance<InAppPurchase>::get();
}

// Code that knows only PurchaseManager reaches this object through the pointer set here;
// tearDownShared takes it back.
base::Ref<InAppPurchase> InAppPurchase::makeShared() {
    auto manager = base::make<InAppPurchase>();
    PurchaseManager::setShared(manager.get());
    return manager;
}

void InAppPurchase::tearDownShared(InAppPurchase& manager) {
    // Clears the pointer only while it still names this manager, so that another one installed
    // since stays in place.
    if (&PurchaseManager::shared() == &manager)
        PurchaseManager::setShared(nullptr);
}

void InAppPurchase::releaseSharedManager() {
    base::SharedInstance<InAppPurchase>::reset();
}

bool InAppPurchase::hasSharedManager() {
    return base::SharedInstance<InAppPurchase>::current() != nullptr;
}

InAppPurchase::InAppPurchase() {
    SKPaymentQueue::defaultQueue().addTransactionObserver(this);
}

// Unlike the outcome handlers, letting go never finishes a transaction nobody heard of:
// cancelPurchasingProduct is left to callers that mean it.
InAppPurchase::~InAppPurchase() {
    // The delegate goes first, so that nothing set off by the steps below can reach it. The
    // requests and the queue were both given this object to call back, so both must let go of it
    // before it is gone.
    PurchaseManager::setDelegate(nullptr);
    cancelRequestingProductData();
    SKPaymentQueue::defaultQueue().removeTransactionObserver(this);
}

// The reset must stay the last statement, since no member may be touched once the object is
// deleted.
void InAppPurchase::releaseManager() {
    PurchaseManager::setDelegate(nullptr);
    // Dropping the shared manager deletes this.
    base::SharedInstance<InAppPurchase>::resetIfCurrent(this);
}

void InAppPurchase::setDelegate(InAppPurchaseDelegate* delegate) {
    // Stored before the hand-over, because listenerFor reads the delegate from there. Setting null
    // leaves the queue's transactions as they are.
    PurchaseManager::setDelegate(delegate);
    if (delegate)
        handOverUnfinished();
}

// Transactions that came while nobody listened are told now, in queue order.
void InAppPurchase::handOverUnfinished() {
    // Collected in a list of its own, since the handlers finish transactions and so change the
    // queue that would otherwise be walked. Those still purchasing have no outcome to tell.
    std::vector<base::Ref<SKPaymentTransaction>> settled;
    for (auto const& transaction : SKPaymentQueue::defaultQueue().transactions()) {
        if (transaction->transactionState() != SKPaymentTransactionState::Purchasing)
            settled.push_back(transaction);
    }
    if (!settled.empty())
        paymentQueueUpdatedTransactions(SKPaymentQueue::defaultQueue(), settled);
}

bool InAppPurchase::canMakePayments() const {
    return SKPaymentQueue::canMakePayments();
}

// Pays nothing yet: buying_ only marks the product, and productsRequestDidReceiveResponse makes
// the payment. When the request is refused because payments are disabled, buying_ stays as it was.
void InAppPurchase::buyProduct(std::string const& productIdentifier) {
    if (requestSetofProductData({productIdentifier}))
        buying_ = productIdentifier;
}

void InAppPurchase::requestProductData(std::string const& productIdentifier) {
    requestSetofProductData({productIdentifier});
}

bool InAppPurchase::requestSetofProductData(std::set<std::string> const& productIdentifiers) {
    if (!SKPaymentQueue::canMakePayments()) {
        AlertPresenter::shared().showAlert("Error", "In-App Purchases have been disabled.", "OK");
        return false;
    }
    auto request = services::SKProductsRequest::create(productIdentifiers);
    request->setDelegate(this);
    // Listed before it starts, so that whatever answers it finds an entry to remove. The list also
    // keeps the request alive and is what isRequestingProductData looks at.
    pSKProductsRequestArray.push_back(request);
    request->start();
    return true;
}

void InAppPurchase::cancelRequestingProductData() {
    // Forgotten first, so that an answer arriving in spite of the cancel leads to no payment.
    buying_.clear();
    // The list is moved out before the loop, so that a cancel that leads back to removeRequest
    // cannot disturb the walk.
    auto pending = std::move(pSKProductsRequestArray);
    pSKProductsRequestArray.clear();
    for (auto const& request : pending)
        request->cancel();
}

void InAppPurchase::removeRequest(services::SKProductsRequest& request) {
    std::erase_if(
        pSKProductsRequestArray, [&](auto const& kept) { return kept.get() == &request; });
}

void InAppPurchase::productsRequestDidReceiveResponse(
    services::SKProductsRequest& request, services::SKProductsResponse const& response) {
    // The pending list may hold the last reference, and removeRequest drops it while the request
    // is still calling in here.
    base::Ref<services::SKProductsRequest> keep(&request);
    for (auto const& identifier : response.invalidProductIdentifiers)
        foundation::log("**** Invalid product: %@", identifier);
    // Off the pending list before the delegate hears, so that a delegate that buys at
    // once finds the manager no longer requesting.
    removeRequest(request);
    // A purchase's answer: only the product asked for is bought.
    if (auto wanted = std::exchange(buying_, {}); !wanted.empty()) {
        // Asked for "a" and answered with "b" and "a", the loop logs "b", pays for "a" and stops.
        // By then buying_ is already empty, so a further answer cannot pay for the same purchase
        // again.
        for (auto const& product : response.products) {
            if (product->productIdentifier() == wanted) {
                purchaseProduct(wanted);
                break;
            }
            foundation::log(
                "Product %@ was not asked for; not bought", product->productIdentifier());
        }
        if (!response.invalidProductIdentifiers.empty())
            if (auto* listener = delegate())
                listener->invalidProductDataDidReceiveResponse();
        return;
    }
    if (auto* listener = delegate()) {
        // One answer can cause both calls: if "a" and "b" were asked for and the store knows only
        // "a", the delegate gets a list with "a" and then the invalid notice.
        if (!response.products.empty()) {
            std::vector<std::string> products;
            for (auto const& product : response.products)
                products.push_back(product->productIdentifier());
            listener->productDataDidReceiveResponse(products);
        }
        // The delegate is read afresh, because the call above may have replaced or removed it.
        if (!response.invalidProductIdentifiers.empty() && delegate())
            delegate()->invalidProductDataDidReceiveResponse();
    }
}

// The delegate is not told of a failed request; the shrinking pending list is the only sign of it.
void InAppPurchase::requestDidFailWithError(
    services::SKProductsRequest& request, services::SKError const& error) {
    base::Ref<services::SKProductsRequest> keep(&request);
    foundation::log("Product request failed: %@", error.localizedDescription);
    removeRequest(request);
    // While other requests are pending, the wanted product is kept, since one of them may be the
    // purchase's own.
    if (pSKProductsRequestArray.empty())
        buying_.clear();
}

// Goes straight to the queue, with no product request and no check that payments are enabled.
void InAppPurchase::purchaseProduct(std::string const& productIdentifier) {
    SKPaymentQueue::defaultQueue().addPayment(
        services::SKPayment::paymentWithProductIdentifier(productIdentifier));
}

void InAppPurchase::purchaseProduct(std::string const& productIdentifier, int quantity) {
    SKPaymentQueue::defaultQueue().addPayment(services::SKPayment {productIdentifier, quantity});
}

void InAppPurchase::restorePurchases() {
    SKPaymentQueue::defaultQueue().restoreCompletedTransactions();
}

// Transactions with an outcome count too, so this stays true while a paid purchase waits for a
// delegate or for its credit to be saved.
bool InAppPurchase::isPurchasingProduct() {
    return !SKPaymentQueue::defaultQueue().transactions().empty();
}

void InAppPurchase::cancelPurchasingProduct() {
    auto& queue = SKPaymentQueue::defaultQueue();
    // A copy, because finishing a transaction changes the queue's own list. The delegate hears
    // nothing of what is finished here, so a paid purchase not yet credited is dropped with the
    // rest.
    auto copy = queue.transactions();
    for (auto const& transaction : copy) {
        if (transaction->transactionState() != SKPaymentTransactionState::Purchasing)
            queue.finishTransaction(*transaction);
    }
}

void InAppPurchase::paymentQueueUpdatedTransactions(
    SKPaymentQueue&, std::vector<base::Ref<SKPaymentTransaction>> const& transactions) {
    auto const& open = SKPaymentQueue::defaultQueue().transactions();
    for (auto const& transaction : transactions) {
        // One finished meanwhile (told twice: on hand-over and by the queue) is skipped.
        if (std::ranges::find(open, transaction) == open.end())
            continue;
        switch (transaction->transactionState()) {
        case SKPaymentTransactionState::Purchased:
            completeTransaction(*transaction);
            break;
        case SKPaymentTransactionState::Failed:
            failedTransaction(*transaction);
            break;
        case SKPaymentTransactionState::Restored:
            restoreTransaction(*transaction);
            break;
        // No outcome yet; the queue reports the transaction again when its state changes.
        case SKPaymentTransactionState::Purchasing:
            break;
        }
    }
}

InAppPurchaseDelegate* InAppPurchase::listenerFor(SKPaymentTransaction const& transaction) const {
    auto* listener = delegate();
    if (!listener)
        foundation::log(
            "Transaction %@ kept until someone listens", transaction.transactionIdentifier());
    return listener;
}

void InAppPurchase::completeTransaction(SKPaymentTransaction& transaction) {
    auto* listener = listenerFor(transaction);
    if (!listener)
        return;
    // Finishing takes the transaction off the queue, which may hold the last reference; the
    // delegate may also cause that during its call.
    base::Ref<SKPaymentTransaction> keep(&transaction);
    // Finished only once the delegate has kept the credit: a transaction finished
    // before its credit reached the disk would be lost with a kill in between.
    if (!listener->transactionDidComplete(purchaseTransaction(transaction))) {
        foundation::log(
            "Transaction %@ kept until its credit is saved", transaction.transactionIdentifier());
        return;
    }
    SKPaymentQueue::defaultQueue().finishTransaction(transaction);
}

// Finished without asking the delegate whether anything was saved, unlike a purchased transaction.
void InAppPurchase::restoreTransaction(SKPaymentTransaction& transaction) {
    auto* listener = listenerFor(transaction);
    if (!listener)
        return;
    base::Ref<SKPaymentTransaction> keep(&transaction);
    listener->transactionDidRestore(purchaseTransaction(transaction));
    SKPaymentQueue::defaultQueue().finishTransaction(transaction);
}

void InAppPurchase::failedTransaction(SKPaymentTransaction& transaction) {
    auto* listener = listenerFor(transaction);
    if (!listener)
        return;
    base::Ref<SKPaymentTransaction> keep(&transaction);
    auto const& error = transaction.error();
    // Only an explicit cancel by the player counts as cancelled; a transaction without an error is
    // told as failed. Both ways end in finishing it, as there is no credit to wait for.
    if (error && error->code == services::SKErrorCode::PaymentCancelled) {
        foundation::log("In-app purchase cancelled");
        listener->transactionDidCancelled(purchaseTransaction(transaction));
    } else {
        foundation::log("Error processing in-app purchase:%@",
            error ? foundation::format(
                "Error %d \"%@\"", int(error->code), error->localizedDescription)
                  : std::string("(no error)"));
        listener->transactionDidFail(purchaseTransaction(transaction));
    }
    SKPaymentQueue::defaultQueue().finishTransaction(transaction);
}

}
