/*
 * Resolves shared() to the installed purchase manager or, with none installed, to a static
 * fallback whose buyProduct logs the product without calling the delegate.
 */
#include <game/shell/PurchaseManager.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Format.hpp>

namespace game {

namespace {

PurchaseManager standing;

}

PurchaseManager& PurchaseManager::shared() {
    return base::Installed<PurchaseManager>::currentOr(standing);
}

void PurchaseManager::setShared(PurchaseManager* manager) {
    base::Installed<PurchaseManager>::install(manager);
}

void PurchaseManager::buyProduct(std::string const& productIdentifier) {
    foundation::log("No store: product %@ not bought", productIdentifier);
}

}
