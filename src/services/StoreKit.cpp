/*
 * Answers product requests and carries payments through a queue that lives in memory and in one
 * property list. addPayment puts a purchasing transaction on the queue, settle gives it its
 * outcome once, and finishTransaction takes it off again. Observers hear of new and settled
 * transactions through update, which goes by way of the main run loop, so a caller gets no
 * callback inside its own call. save writes the whole state out after a change and the constructor
 * reads it back, which is how an unfinished purchase outlives the process. Product requests use
 * only the queue's script: its answers, products and delay.
 */
#include <services/StoreKit.hpp>

#include <base/SharedInstance.hpp>
#include <base/Value.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace services {

namespace {

// A negative delay counts as none: -2 becomes 0. Even then the work goes through the run loop
// instead of running here.
void later(std::function<void()> work, double delay) {
    foundation::RunLoop::main().performAfterDelay(nullptr, std::move(work), std::max(0.0, delay));
}

// Only Cancelled has its own code (2); any other outcome becomes Unknown (0). settle calls this
// just for outcomes that end in the failed state.
SKError errorFor(SKPaymentQueue::Outcome outcome) {
    if (outcome == SKPaymentQueue::Outcome::Cancelled)
        return SKError {SKErrorCode::PaymentCancelled, "Payment cancelled"};
    return SKError {SKErrorCode::Unknown, "Cannot connect to the store"};
}

}

base::Ref<SKProduct> SKProduct::create(std::string productIdentifier) {
    return base::make<SKProduct>(std::move(productIdentifier));
}

base::Ref<SKPaymentTransaction> SKPaymentTransaction::create(std::string transactionIdentifier,
    SKPayment payment, SKPaymentTransactionState state, std::optional<SKError> error) {
    return base::make<SKPaymentTransaction>(
        std::move(transactionIdentifier), std::move(payment), state, std::move(error));
}

// --- product requests ---

base::Ref<SKProductsRequest> SKProductsRequest::create(std::set<std::string> productIdentifiers) {
    return base::make<SKProductsRequest>(std::move(productIdentifiers));
}

// A request is good for one start: started_ is never cleared, so a second call neither takes
// another scripted answer nor schedules a second reply.
void SKProductsRequest::start() {
    if (started_)
        return;
    started_ = true;
    auto& script = SKPaymentQueue::defaultQueue().script();
    auto answer = script.defaultAnswer;
    // A scripted answer serves one request and is then gone. With answers {Fail} and the default
    // Respond, the first request fails and the next one gets a response. Never uses up its entry
    // too.
    if (!script.answers.empty()) {
        answer = script.answers.front();
        script.answers.pop_front();
    }
    if (answer == SKPaymentQueue::RequestAnswer::Never)
        return;
    // The reference keeps the request alive until its answer has run, even if the caller drops its
    // own.
    base::Ref<SKProductsRequest> self(this);
    later([self, answer] { self->answer(int(answer)); }, script.delay);
}

// The scheduled work is not withdrawn; it still runs and stops at the ended_ check in answer. The
// delegate is a raw pointer, so its owner has to cancel the request or clear the delegate before
// the delegate goes away.
void SKProductsRequest::cancel() {
    ended_ = true;
}

// The answer travels as an int because the header declares this class before SKPaymentQueue, where
// its enum is nested.
void SKProductsRequest::answer(int how) {
    if (ended_)
        return;
    ended_ = true;
    if (!delegate_)
        return;
    if (SKPaymentQueue::RequestAnswer(how) == SKPaymentQueue::RequestAnswer::Fail) {
        delegate_->requestDidFailWithError(
            *this, SKError {SKErrorCode::ClientInvalid, "Cannot connect to the store"});
        return;
    }
    // The products are looked up when the answer comes, so identifiers added to the script after
    // start still count. Asking for "a" and "b" when only "b" is sold gives one product, "b", and
    // one invalid identifier, "a". Both lists come out in the sorted order of the set, not in the
    // caller's order.
    auto const& known = SKPaymentQueue::defaultQueue().script().products;
    SKProductsResponse response;
    for (auto const& identifier : identifiers_) {
        if (known.contains(identifier))
            response.products.push_back(SKProduct::create(identifier));
        else
            response.invalidProductIdentifiers.push_back(identifier);
    }
    delegate_->productsRequestDidReceiveResponse(*this, response);
}

// --- the payment queue ---

SKPaymentQueue& SKPaymentQueue::defaultQueue() {
    return base::SharedInstance<SKPaymentQueue>::get();
}

// Work already scheduled by the old queue holds a reference to it, so that queue lives on until
// the work has run.
void SKPaymentQueue::reset() {
    base::SharedInstance<SKPaymentQueue>::reset();
}

bool SKPaymentQueue::canMakePayments() {
    return defaultQueue().script().canMakePayments;
}

std::string SKPaymentQueue::storePath() {
    return foundation::Sandbox::libraryPath() + "/StoreKit/Transactions.plist";
}

// An entry of the wrong shape is left out: the file is the store's own, but a damaged
// one must not stop the launch.
std::vector<base::Ref<SKPaymentTransaction>> SKPaymentQueue::keptTransactions(
    base::Value const& kept, long long* serial) {
    std::vector<base::Ref<SKPaymentTransaction>> found;
    auto stored = kept.dictionaryRef();
    if (!stored)
        return found;
    // The number is read before the list, so it is recovered even when the transactions are
    // missing. A missing or non-integer value leaves the caller's number as it was, and a negative
    // one becomes 0.
    if (serial && stored->objectForKey("Serial").kind() == base::Value::Kind::Integer)
        *serial = std::max<long long>(0, stored->objectForKey("Serial").longLongValue());
    auto list = stored->objectForKey("Transactions").arrayRef();
    if (!list)
        return found;
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto entry = list->at(index).dictionaryRef();
        if (!entry)
            continue;
        auto const* identifier = entry->objectForKey("Identifier").string();
        auto const* product = entry->objectForKey("Product").string();
        auto quantity = entry->objectForKey("Quantity");
        auto state = entry->objectForKey("State");
        if (!identifier || !product || quantity.kind() != base::Value::Kind::Integer
            || state.kind() != base::Value::Kind::Integer)
            continue;
        auto count = quantity.longLongValue();
        auto number = state.longLongValue();
        // The ranges are checked on the wide integers, before the casts: a quantity of 2147483648
        // would not fit an int. State 0 (purchasing) is refused because save never writes it.
        if (count < 1 || count > std::numeric_limits<int>::max() || number < 1 || number > 3)
            continue;
        std::optional<SKError> error;
        auto kind = SKPaymentTransactionState(number);
        if (kind == SKPaymentTransactionState::Failed) {
            auto code = entry->objectForKey("ErrorCode");
            // A failed entry always gets an error, since observers read one for that state. A
            // missing code, or one outside 0 to 4 such as 9, becomes Unknown.
            auto value = code.kind() == base::Value::Kind::Integer ? code.longLongValue() : 0;
            error = SKError {value >= 0 && value <= 4 ? SKErrorCode(value) : SKErrorCode::Unknown,
                "Kept from an earlier launch"};
        }
        found.push_back(SKPaymentTransaction::create(
            *identifier, SKPayment {*product, int(count)}, kind, std::move(error)));
    }
    return found;
}

// Entries pass the same shape and quantity checks as transactions, but have no state to check. One
// bad entry is skipped without losing those after it.
std::vector<SKPaymentQueue::Charge> SKPaymentQueue::keptCharges(base::Value const& kept) {
    std::vector<Charge> found;
    auto stored = kept.dictionaryRef();
    auto list = stored ? stored->objectForKey("Charges").arrayRef() : nullptr;
    if (!list)
        return found;
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto entry = list->at(index).dictionaryRef();
        if (!entry)
            continue;
        auto const* identifier = entry->objectForKey("Identifier").string();
        auto const* product = entry->objectForKey("Product").string();
        auto quantity = entry->objectForKey("Quantity");
        if (!identifier || !product || quantity.kind() != base::Value::Kind::Integer)
            continue;
        auto count = quantity.longLongValue();
        if (count < 1 || count > std::numeric_limits<int>::max())
            continue;
        found.push_back(Charge {*identifier, SKPayment {*product, int(count)}});
    }
    return found;
}

// Sells what the bundle's product list names and takes the transactions an earlier run
// left unfinished.
SKPaymentQueue::SKPaymentQueue() {
    // The bundle's identifiers go into the script's own set, so a script can add to them or remove
    // them afterwards. Without the list the set starts empty.
    if (auto path = foundation::Bundle::mainBundle().pathForResource("StoreProducts", "plist")) {
        if (auto products = foundation::PropertyList::arrayWithContentsOfFile(*path)) {
            for (std::size_t index = 0; index < products->size(); ++index) {
                if (auto const* identifier = products->at(index).string())
                    script_.products.insert(*identifier);
            }
        }
    }
    // With no file the queue starts empty and serial_ stays 0, which makes "1" the first
    // transaction identifier.
    auto stored = foundation::PropertyList::dictionaryWithContentsOfFile(storePath());
    if (!stored)
        return;
    transactions_ = keptTransactions(base::Value(stored), &serial_);
    charges_ = keptCharges(base::Value(stored));
    if (!transactions_.empty())
        foundation::log("Store: %d unfinished transactions kept", int(transactions_.size()));
}

// Rebuilds the file from memory each time, so whatever is not in transactions_, charges_ or
// serial_ at this moment is gone from it.
void SKPaymentQueue::save() const {
    auto list = base::Array::create();
    for (auto const& transaction : transactions_) {
        if (transaction->transactionState() == SKPaymentTransactionState::Purchasing)
            continue; // nothing was charged yet
        auto entry = base::Dictionary::create();
        entry->setObject("Identifier", transaction->transactionIdentifier());
        entry->setObject("Product", transaction->payment().productIdentifier);
        entry->setObject("Quantity", (long long)transaction->payment().quantity);
        entry->setObject("State", (long long)transaction->transactionState());
        if (auto const& error = transaction->error())
            entry->setObject("ErrorCode", (long long)error->code);
        list->add(base::Value(entry));
    }
    auto charged = base::Array::create();
    for (auto const& charge : charges_) {
        auto entry = base::Dictionary::create();
        entry->setObject("Identifier", charge.transactionIdentifier);
        entry->setObject("Product", charge.payment.productIdentifier);
        entry->setObject("Quantity", (long long)charge.payment.quantity);
        charged->add(base::Value(entry));
    }
    auto root = base::Dictionary::create();
    // The last number is kept even when its transaction is not. If payment "5" is still purchasing
    // when the process ends, the file holds Serial 5 and no entry for it, and the next launch
    // continues with "6" instead of giving "5" out twice.
    root->setObject("Serial", (long long)serial_);
    root->setObject("Transactions", list);
    root->setObject("Charges", charged);
    // A failure to make the directory is not reported here, because the write below then fails and
    // logs it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(storePath()).parent_path(), ignored);
    if (!foundation::PropertyList::writeToFile(base::Value(root), storePath()))
        foundation::log("Store: could not keep the transactions in %@", storePath());
}

// Counts up in memory only. Callers save afterwards, once the new transaction is on the queue.
std::string SKPaymentQueue::nextIdentifier() {
    return foundation::format("%lld", ++serial_);
}

// A null or already registered observer is ignored, so adding one twice does not make it hear
// everything twice.
void SKPaymentQueue::addTransactionObserver(SKPaymentTransactionObserver* observer) {
    if (!observer || std::ranges::find(observers_, observer) != observers_.end())
        return;
    observers_.push_back(observer);
    std::vector<base::Ref<SKPaymentTransaction>> settled;
    for (auto const& transaction : transactions_) {
        if (transaction->transactionState() != SKPaymentTransactionState::Purchasing)
            settled.push_back(transaction);
    }
    if (settled.empty())
        return;
    base::Ref<SKPaymentQueue> self(this);
    later(
        [self, observer, settled] {
            // The observer may have been removed, and even destroyed, while this waited. The
            // pointer is only compared until it is found in the list again.
            if (std::ranges::find(self->observers_, observer) == self->observers_.end())
                return;
            // Only those still unfinished.
            std::vector<base::Ref<SKPaymentTransaction>> open;
            // A transaction finished during the wait is dropped: of three that were settled, one
            // finished since, the observer gets two.
            for (auto const& transaction : settled) {
                if (std::ranges::find(self->transactions_, transaction)
                    != self->transactions_.end())
                    open.push_back(transaction);
            }
            if (!open.empty())
                observer->paymentQueueUpdatedTransactions(*self, open);
        },
        script_.delay);
}

void SKPaymentQueue::removeTransactionObserver(SKPaymentTransactionObserver* observer) {
    std::erase(observers_, observer);
}

void SKPaymentQueue::update(std::vector<base::Ref<SKPaymentTransaction>> transactions) {
    base::Ref<SKPaymentQueue> self(this);
    later(
        [self, transactions] {
            // Goes through a copy because a callback may add or remove observers, which would
            // invalidate iteration over the live list. The check against the live list skips one
            // removed by an earlier callback; one added during the round is not called in it.
            auto observers = self->observers_;
            for (auto* observer : observers) {
                if (std::ranges::find(self->observers_, observer) != self->observers_.end())
                    observer->paymentQueueUpdatedTransactions(*self, transactions);
            }
        },
        script_.delay);
}

void SKPaymentQueue::addPayment(SKPayment const& payment) {
    auto transaction = SKPaymentTransaction::create(
        nextIdentifier(), payment, SKPaymentTransactionState::Purchasing);
    transactions_.push_back(transaction);
    update({transaction});
    // Pending is the starting point, so with ByPlayer the payment waits for settle and no scripted
    // outcome is used up.
    auto outcome = Outcome::Pending;
    if (confirmation_ == Confirmation::Scripted) {
        outcome = script_.defaultOutcome;
        if (!script_.outcomes.empty()) {
            outcome = script_.outcomes.front();
            script_.outcomes.pop_front();
        }
    }
    // The new transaction itself is left out of the file while purchasing; this write records its
    // number.
    save();
    if (outcome == Outcome::Pending)
        return;
    // The player answers after the queue has told of the purchasing transaction.
    base::Ref<SKPaymentQueue> self(this);
    later([self, transaction, outcome] { self->settle(*transaction, outcome); }, script_.delay);
}

void SKPaymentQueue::settle(SKPaymentTransaction& transaction, Outcome outcome) {
    // The first outcome wins. If the player settles a payment before its scripted outcome arrives,
    // the later call finds it no longer purchasing and changes nothing, so it is charged once at
    // most.
    if (transaction.state_ != SKPaymentTransactionState::Purchasing || outcome == Outcome::Pending)
        return;
    if (outcome == Outcome::Purchased) {
        transaction.state_ = SKPaymentTransactionState::Purchased;
        // A receipt set beforehand is kept. Otherwise transaction "7" for two of "gems" gets
        // {"transaction-id" = "7"; "product-id" = "gems"; "quantity" = "2";}.
        if (transaction.receipt_.empty()) {
            auto const receipt = "{\"transaction-id\" = \"" + transaction.transactionIdentifier()
                + "\"; \"product-id\" = \"" + transaction.payment().productIdentifier
                + "\"; \"quantity\" = \"" + std::to_string(transaction.payment().quantity) + "\";}";
            transaction.receipt_.assign(receipt.begin(), receipt.end());
        }
        // Charged and kept unfinished in the same write.
        charges_.push_back(Charge {transaction.transactionIdentifier(), transaction.payment()});
    } else {
        transaction.state_ = SKPaymentTransactionState::Failed;
        transaction.error_ = errorFor(outcome);
    }
    // Saving comes before telling the observers, so the attempt to store the outcome is made
    // before a callback can act on it or finish the transaction.
    save();
    update({base::Ref<SKPaymentTransaction>(&transaction)});
}

void SKPaymentQueue::finishTransaction(SKPaymentTransaction& transaction) {
    if (transaction.transactionState() == SKPaymentTransactionState::Purchasing)
        return;
    // Matches the object itself, not its identifier. A transaction that is not on this queue, or
    // was finished before, changes nothing and causes no write.
    auto found = std::ranges::find_if(
        transactions_, [&](auto const& kept) { return kept.get() == &transaction; });
    if (found == transactions_.end())
        return;
    // This releases the queue's reference, possibly the last one, so transaction must not be used
    // after it. charges_ is left alone.
    transactions_.erase(found);
    save();
}

void SKPaymentQueue::restoreCompletedTransactions() {
    std::vector<base::Ref<SKPaymentTransaction>> restored;
    // Each product gets a fresh number and a quantity of 1, and no charge is recorded. The list is
    // not used up: with two products in it, a second call puts two more transactions on the queue.
    for (auto const& product : script_.restorable) {
        auto transaction = SKPaymentTransaction::create(
            nextIdentifier(), SKPayment {product, 1}, SKPaymentTransactionState::Restored);
        transactions_.push_back(transaction);
        restored.push_back(transaction);
    }
    save();
    // With nothing to restore, observers are not called at all.
    if (!restored.empty())
        update(std::move(restored));
}

}
