/*
 * Carries calls from the game to the credits service and its answers back to one delegate. Both
 * start and requestUnreadCredits configure the kit first, so either may come first. Answers arrive
 * through didLoadObjects or didFailWithError, which turn the kit's types into the game's own.
 */
#include <game/shell/MarketingKit.hpp>

#include <game/shell/ServerConfig.hpp>
#include <game/shell/Utilities.hpp>

#include <serverkit/marketing/CHKManager.hpp>
#include <serverkit/marketing/RestApplication.hpp>

#include <limits>

namespace game {

MarketingKit& MarketingKit::shared() {
    static MarketingKit kit;
    return kit;
}

// Read afresh each time, as every host of the game is.
void MarketingKit::configure() {
    serverkit::RestApplication::install();
    auto& manager = serverkit::CHKManager::sharedManager();
    manager.setApiBaseUrl(ServerConfig::marketingBaseURL());
    manager.setDeviceId(Utilities::getUDID());
    manager.setDeviceModel(Utilities::isiPad() ? "iPad" : "iPhone");
}

void MarketingKit::start() {
    configure();
    serverkit::CHKManager::sharedManager().start();
}

void MarketingKit::requestUnreadCredits(MarketingCreditsDelegate* delegate) {
    configure();
    // Set before the request goes out, so that an answer given during the call already finds its
    // delegate. A second request replaces the first one's delegate.
    delegate_ = delegate;
    auto& credits = serverkit::CHKQueuedCreditsManager::sharedManager();
    credits.setDelegate(this);
    credits.requestUnreadCredits();
}

void MarketingKit::markDelivered(std::vector<MarketingCredit> const& credits) {
    std::vector<std::uint64_t> identifiers;
    identifiers.reserve(credits.size());
    for (auto const& credit : credits)
        identifiers.push_back(credit.identifier);
    serverkit::CHKQueuedCreditsManager::sharedManager().markDelivered(identifiers);
}

void MarketingKit::didLoadObjects(
    std::vector<base::Ref<serverkit::CHKQueuedCredits>> const& credits) {
    // With the delegate cleared, the answer is dropped and nothing is marked delivered.
    if (!delegate_)
        return;
    std::vector<MarketingCredit> handed;
    handed.reserve(credits.size());
    for (auto const& credit : credits) {
        // The game's balance is an int: a larger grant is held at its top.
        auto value = std::min<std::uint64_t>(credit->value(), std::numeric_limits<int>::max());
        // The cast to int cannot overflow after the cap: a value of 3000000000 arrives here as
        // 2147483647. A credit without a reason gets an empty string.
        handed.push_back(
            {int(value), credit->reason().value_or(std::string()), credit->identifier()});
    }
    delegate_->didLoadObjects(handed);
}

void MarketingKit::didFailWithError(foundation::URLError const& error) {
    if (delegate_)
        delegate_->didFailWithError(error.localizedDescription);
}

}
