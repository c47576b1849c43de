#pragma once

#include <game/Forward.hpp>
#include <game/salon/SalonServices.hpp>

#include <string>

namespace game {

// The salon's services as the running game answers them: on top of the defaults, the
// application's banner ad is the root view controller's mediation banner (shown only
// when the game server switched a banner network on), the network is reachable when
// the platform says so, and a pay-per-action goes to the offer wall and waits among the
// application delegate's pending actions until the offer wall confirms it. The
// application delegate installs it at launch. Main thread only.
class GameSalonServices final : public SalonServices {
public:
    // The root view controller asked: the application delegate's, when there is one.
    using ControllerSource = RootViewController* (*)();
    explicit GameSalonServices(ControllerSource controller = applicationController);

    bool isBannerEnabled() override;
    void showAdView() override;
    void hideAdView() override;
    bool isNetworkReachable() override;
    void reportPayPerAction(int slot, std::string const& key) override;

    static RootViewController* applicationController();

private:
    ControllerSource controller_;
};

}
