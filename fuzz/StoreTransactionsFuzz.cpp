// The store's file of unfinished transactions as a new launch reads it. Any bytes give
// a list of transactions, each settled (purchased, failed or restored), of at least one
// item, and at most one per element of the file's list; a failed one carries its error.
// The charges kept beside them are at most one per element of their list, each of at
// least one item.
#include "FuzzSupport.hpp"

#include <foundation/PropertyList.hpp>
#include <services/StoreKit.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    auto root = foundation::PropertyList::propertyListWithData(foundation::ByteView(data, size));
    long long serial = 0;
    auto kept = services::SKPaymentQueue::keptTransactions(root, &serial);
    FUZZ_CHECK(serial >= 0);
    std::size_t listed = 0;
    if (auto dictionary = root.dictionaryRef()) {
        if (auto list = dictionary->objectForKey("Transactions").arrayRef())
            listed = list->size();
    }
    FUZZ_CHECK(kept.size() <= listed);
    for (auto const& transaction : kept) {
        auto state = transaction->transactionState();
        FUZZ_CHECK(state != services::SKPaymentTransactionState::Purchasing);
        FUZZ_CHECK(transaction->payment().quantity >= 1);
        FUZZ_CHECK((state == services::SKPaymentTransactionState::Failed)
            == transaction->error().has_value());
    }
    // The store's record of charged payments, kept in the same file.
    std::size_t charged = 0;
    if (auto dictionary = root.dictionaryRef()) {
        if (auto list = dictionary->objectForKey("Charges").arrayRef())
            charged = list->size();
    }
    auto charges = services::SKPaymentQueue::keptCharges(root);
    FUZZ_CHECK(charges.size() <= charged);
    for (auto const& charge : charges)
        FUZZ_CHECK(charge.payment.quantity >= 1);
    return 0;
}
