#pragma once

#include <string>
#include <vector>

namespace game {

// A finished payment as the store reports it.
struct PurchaseTransaction {
    std::string productIdentifier;
    int quantity {1};
    // The store's identifier of this payment; a store may deliver one payment again.
    std::string transactionIdentifier;
};

// What the purchase manager tells the controller that buys, on the main thread.
class InAppPurchaseDelegate {
public:
    virtual ~InAppPurchaseDelegate() = default;

    // The products the store knows among those of a plain request for product
    // data (not a purchase's), by identifier.
    virtual void productDataDidReceiveResponse(std::vector<std::string> const&) { }
    // The store does not sell a product asked for (a purchase's among them).
    virtual void invalidProductDataDidReceiveResponse() = 0;
    // A paid payment, told before the store finishes it. Answers whether the
    // transaction may be finished: true once what it paid for is kept on disk (or
    // there is nothing to keep). False leaves it unfinished with the store, which
    // hands it over again (at the latest at the next launch), so a credit that could
    // not be saved is never lost with the finished transaction.
    virtual bool transactionDidComplete(PurchaseTransaction const& transaction) = 0;
    virtual void transactionDidRestore(PurchaseTransaction const&) { }
    virtual void transactionDidCancelled(PurchaseTransaction const&) { }
    virtual void transactionDidFail(PurchaseTransaction const&) { }
};

// The store's purchase manager as the shell uses it: one purchase at a time, which
// the manager carries from the request for the product to the payment, answered
// through the delegate. The real one (InAppPurchase, made at launch) installs
// itself; until then the standing one has no store: it logs each purchase and never
// answers, and is never busy. Main thread.
class PurchaseManager {
public:
    virtual ~PurchaseManager() = default;

    // The installed manager (sharedManager), or the standing one.
    static PurchaseManager& shared();
    // Installs a manager that the caller keeps alive; null goes back to the standing one.
    static void setShared(PurchaseManager* manager);

    // The delegate is not retained.
    virtual void setDelegate(InAppPurchaseDelegate* delegate) { delegate_ = delegate; }
    InAppPurchaseDelegate* delegate() const { return delegate_; }

    // Asks the store for the product and, when the store sells it, pays for one;
    // when it does not, the delegate hears invalidProductDataDidReceiveResponse.
    virtual void buyProduct(std::string const& productIdentifier);
    // Whether a purchase waits for the store's answer about its product.
    virtual bool isRequestingProductData() { return false; }
    virtual bool isPurchasingProduct() { return false; }
    virtual void cancelRequestingProductData() { }
    // The process lets go of the manager.
    virtual void releaseManager() { delegate_ = nullptr; }

private:
    InAppPurchaseDelegate* delegate_ {nullptr};
};

}
