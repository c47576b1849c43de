/*
 * Turns one POST to the marketing service into a list of credits that the delegate has not yet
 * kept. requestUnreadCredits() starts the request with this object as its delegate, and the answer
 * comes back through requestDidLoadResponse() or requestDidFailLoadWithError(). A good reply is
 * parsed, filtered against the ids in the user defaults and handed over; the delegate is expected
 * to call markDelivered() during that call, because the defaults are synchronized right after it
 * returns. Failures, including the one for a missing base address, go through fail().
 */
#include <serverkit/marketing/CHKQueuedCreditsManager.hpp>

#include <serverkit/marketing/CHKManager.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Format.hpp>
#include <foundation/UserDefaults.hpp>
#include <toolkit/json/JSONDecoder.hpp>
#include <toolkit/rest/RLClient.hpp>
#include <toolkit/rest/RLError.hpp>

namespace serverkit {

using namespace toolkit::rest;

namespace {

// A number of the reply as an unsigned 64-bit value; 0 when absent or not a number.
std::uint64_t unsignedNumber(base::Dictionary const& entry, char const* key) {
    auto const& value = entry.objectForKey(key);
    // A boolean is turned away separately, so a JSON true does not count as 1.
    if (!value.isNumber() || value.isBoolean())
        return 0;
    // A negative number would wrap to a huge unsigned one; -1 gives 0 instead.
    if (value.kind() == base::Value::Kind::Integer && value.longLongValue() < 0)
        return 0;
    // Written as a negation so that NaN, for which every comparison is false, gives 0 as well.
    if (value.kind() == base::Value::Kind::Real && !(value.doubleValue() >= 0))
        return 0;
    return value.unsignedLongLongValue();
}

}

CHKQueuedCreditsManager& CHKQueuedCreditsManager::sharedManager() {
    return base::SharedInstance<CHKQueuedCreditsManager>::get();
}

void CHKQueuedCreditsManager::resetSharedManager() {
    base::SharedInstance<CHKQueuedCreditsManager>::reset();
}

void CHKQueuedCreditsManager::requestUnreadCredits() {
    auto& manager = CHKManager::sharedManager();
    if (manager.apiBaseUrl().empty()) {
        foundation::log("No marketing service configured; no credits are fetched");
        // The delegate hears this failure before requestUnreadCredits() returns, so it must be set
        // beforehand.
        fail(foundation::URLError::withDomain(
            RLErrorDomain, RLRequestBaseURLOfflineError, "No marketing service is configured"));
        return;
    }
    auto client = RLClient::clientWithBaseURL(
        manager.apiBaseUrl(), manager.httpBasicAuthUsername(), manager.httpBasicAuthPassword());
    // The three %@ of the path take the namespace, the device id and the bundle identifier in this
    // order; a path given to setApiUnreadPath() has to keep it.
    auto path = foundation::format(apiUnreadPath_, manager.apiNamespace(), manager.deviceId(),
        manager.applicationBundleIdentifier());
    client->post(path, nullptr, this);
}

std::optional<std::vector<base::Ref<CHKQueuedCredits>>> CHKQueuedCreditsManager::creditsFromJSON(
    std::string_view text) {
    std::vector<base::Ref<CHKQueuedCredits>> credits;
    auto decoded = toolkit::json::objectFromJSONString(text);
    // An empty list and null mean different things to the caller: the first is handed over as a
    // success without credits, the second becomes a failure.
    if (decoded.isNil())
        return credits;
    auto* array = decoded.array();
    if (!array)
        return std::nullopt;
    for (auto const& element : *array) {
        auto* entry = element.dictionary();
        // An element that is not an object is skipped and does not spoil the rest of the list.
        if (!entry)
            continue;
        auto credit = CHKQueuedCredits::create();
        credit->setIdentifier(unsignedNumber(*entry, "id"));
        credit->setValue(unsignedNumber(*entry, "credits"));
        credit->setTimePosted(unsignedNumber(*entry, "timePosted"));
        if (auto const* reason = entry->objectForKey("reason").string())
            credit->setReason(*reason);
        credits.push_back(std::move(credit));
    }
    return credits;
}

std::set<std::uint64_t> CHKQueuedCreditsManager::deliveredIdentifiers() const {
    std::set<std::uint64_t> identifiers;
    auto stored = foundation::UserDefaults::standardUserDefaults().arrayForKey(deliveredCreditsKey);
    if (!stored)
        return identifiers;
    for (auto const& value : *stored) {
        // Kept as decimal text: the defaults store holds signed numbers only.
        if (auto const* text = value.string())
            identifiers.insert(std::strtoull(text->c_str(), nullptr, 10));
    }
    return identifiers;
}

// The ids are appended to a copy of the stored array, which keeps their earlier order. The set
// filters out both stored ids and repeats within the argument: with 5 stored, the ids 5, 7, 7 and
// 0 add only "7". Nothing is synchronized here; requestDidLoadResponse() does that once the
// delegate is done.
void CHKQueuedCreditsManager::markDelivered(std::vector<std::uint64_t> const& identifiers) {
    auto delivered = deliveredIdentifiers();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    auto stored = defaults.arrayForKey(deliveredCreditsKey);
    auto updated = stored ? stored->copy() : base::Array::create();
    bool changed = false;
    for (auto identifier : identifiers) {
        if (identifier != 0 && delivered.insert(identifier).second) {
            updated->add(std::to_string(identifier));
            changed = true;
        }
    }
    // Without a new id the default is left untouched.
    if (changed)
        defaults.setObject(base::Value(updated), deliveredCreditsKey);
}

void CHKQueuedCreditsManager::requestDidLoadResponse(RLRequest&, RLResponse& response) {
    if (!response.isJSON()) {
        foundation::log("The marketing service's credits reply is not JSON (%@); dropped",
            response.contentType());
        return;
    }
    auto credits = creditsFromJSON(response.bodyAsString());
    if (!credits) {
        fail(foundation::URLError::withDomain(RLErrorDomain, RLObjectLoaderRemoteSystemError,
            foundation::format("The marketing service answered %@ without a list of credits",
                response.statusCode())));
        return;
    }
    // This local set also catches an id listed twice in one reply. With 5 delivered, a reply of 5,
    // 7, 7, 0, 0 hands over 7 and both credits without an id. Inserting here records nothing
    // lastingly; only markDelivered() does.
    auto delivered = deliveredIdentifiers();
    std::vector<base::Ref<CHKQueuedCredits>> fresh;
    for (auto& credit : *credits) {
        auto identifier = credit->identifier();
        if (identifier != 0 && !delivered.insert(identifier).second)
            continue;
        fresh.push_back(std::move(credit));
    }
    // The delegate marks what it keeps, in the batch that keeps it; what it has
    // marked goes to disk now rather than at the next autosave.
    auto* delegate = delegate_;
    // Capturing by reference works because invokeSelector() runs the call before it returns, while
    // fresh and delegate still exist.
    invokeSelector(delegate ? std::function<void()>([&] { delegate->didLoadObjects(fresh); })
                            : std::function<void()>());
    foundation::UserDefaults::standardUserDefaults().synchronize();
}

void CHKQueuedCreditsManager::requestDidFailLoadWithError(
    RLRequest&, foundation::URLError const& error) {
    fail(error);
}

// Without a delegate an empty function is passed on, so the main-thread check still applies
// although nothing is called.
void CHKQueuedCreditsManager::fail(foundation::URLError const& error) {
    auto* delegate = delegate_;
    invokeSelector(delegate ? std::function<void()>([&] { delegate->didFailWithError(error); })
                            : std::function<void()>());
}

}
