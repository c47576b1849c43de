#include <game/shell/GameSalonServices.hpp>

#include <game/shell/AdClients.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/GameServerClient.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

GameSalonServices::GameSalonServices(ControllerSource controller)
    : controller_(controller) {
}

RootViewController* GameSalonServices::applicationController() {
    auto* delegate = QuillabyAppDelegate::sharedDelegate();
    return delegate ? delegate->viewController() : nullptr;
}

// The game server's switches ("btx_datastore"): "iad" or, failing that, "adnoria".
bool GameSalonServices::isBannerEnabled() {
    auto store = GameServerClient::shared().objectForKey("btx_datastore");
    if (!store)
        return false;
    return store->objectForKey("iad").boolValue() || store->objectForKey("adnoria").boolValue();
}

void GameSalonServices::showAdView() {
    if (auto* controller = controller_())
        controller->showAdView();
}

void GameSalonServices::hideAdView() {
    if (auto* controller = controller_())
        controller->hideAdView();
}

bool GameSalonServices::isNetworkReachable() {
    return Utilities::haveInternetConnection();
}

// The key is pending before the report goes, so that even an answer that comes at once
// finds it: a failed connection puts its flag back to 0, and the action is reported again
// later.
void GameSalonServices::reportPayPerAction(int slot, std::string const& key) {
    if (auto* delegate = QuillabyAppDelegate::sharedDelegate())
        delegate->pendingActions().push_back(key);
    AdClients::shared().actionComplete(BountixSetting::getPayPerAction(slot));
}

}
