// The shell's standing offer-wall client: its hosts come from configuration at the
// connect, and the display ad is asked for at the game's banner size and handed on to
// the game's delegate.
#include "ShellFixture.hpp"

#include <ads/bountix/BTXAdView.hpp>
#include <ads/bountix/BTXUserAccountManager.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <foundation/Base64.hpp>
#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/URLConnection.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/ServerConfig.hpp>
#include <graphics/Image.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/ViewController.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using test::HttpResponse;
using test::LoopbackServer;

namespace {

class RecordingDisplayAdDelegate final : public game::DisplayAdDelegate {
public:
    void didReceiveAd(base::Ref<ui::View> adView) override { received.push_back(adView); }
    void didFailWithMessage(std::string const& message) override { failures.push_back(message); }
    std::vector<base::Ref<ui::View>> received;
    std::vector<std::string> failures;
};

class OfferWallSetUpTest : public test::ShellFixture {
protected:
    OfferWallSetUpTest() {
        std::signal(SIGPIPE, SIG_IGN);
        unsetenv(game::ServerConfig::offerWallBaseURLVariable);
        unsetenv(game::ServerConfig::offerWallFallbackURLVariable);
        foundation::URLConnection::setCertificateAuthorityFile(LoopbackServer::caFile());
        game::AdClients::setShared(nullptr);
        game::DataManager::setString(offers.baseURL(), game::ServerConfig::offerWallBaseURLDefault);
        game::DataManager::setString(
            offers.baseURL(), game::ServerConfig::offerWallFallbackURLDefault);
        offers.route("GET", "/connect", HttpResponse::text("<ok/>"));
        offers.route("GET", "/get_vg_store_items/user_account",
            HttpResponse::text("<BountixConnectReturnObject><UserAccountObject><OfferPoints>0"
                               "</OfferPoints></UserAccountObject></BountixConnectReturnObject>"));
    }
    ~OfferWallSetUpTest() override { foundation::RunLoop::main().reset(); }

    LoopbackServer offers {LoopbackServer::Tls::Trusted};
};

}

TEST_F(OfferWallSetUpTest, TheDisplayAdIsAPhoneBannerHandedToTheGamesDelegate) {
    // Timers run on the test's clock; the replies come in real time, each waited for.
    foundation::ScopedManualClock clock;
    graphics::Image picture(320, 50);
    offers.route("GET", "/display_ad",
        HttpResponse::text("<BountixAd><ClickURL>https://ads.example/go</ClickURL><Image>"
            + foundation::Base64::encode(*picture.encodePNG()) + "</Image></BountixAd>"));
    auto& clients = game::AdClients::shared();
    clients.requestBountixConnect("app", "secret");
    RecordingDisplayAdDelegate delegate;
    clients.getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return !delegate.received.empty(); }, 20));
    EXPECT_EQ(delegate.received.front().get(), &ads::bountix::BTXAdView::sharedBTXAdView());
    EXPECT_EQ(delegate.received.front()->frame().size.width, 320);
    EXPECT_EQ(delegate.received.front()->frame().size.height, 50);
    std::size_t adRequests = 0;
    for (auto const& request : offers.requests()) {
        if (request.path == "/display_ad") {
            ++adRequests;
            EXPECT_NE(request.query.find("&size=320x50"), std::string::npos) << request.query;
        }
    }
    EXPECT_EQ(adRequests, 1u);
    // The game's banner is never refreshed by a timer: a minute of the test's clock fires
    // every timer due in it, and no new request reaches the server, within a second.
    foundation::RunLoop::main().runFor(60);
    auto const adRequestCount = [&] {
        std::size_t count = 0;
        for (auto const& request : offers.requests())
            count += request.path == "/display_ad";
        return count;
    };
    EXPECT_FALSE(foundation::RunLoop::main().runUntil(
        [&] { return adRequestCount() > 1 || delegate.received.size() > 1; }, 1));
    EXPECT_EQ(delegate.received.size(), 1u);

    // A reply without an image reaches the game as a failure.
    offers.route("GET", "/display_ad",
        HttpResponse::text("<BountixAd><ClickURL>x</ClickURL><Image>AAAA</Image></BountixAd>"));
    clients.getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return !delegate.failures.empty(); }, 20));
    EXPECT_EQ(delegate.failures,
        std::vector<std::string>({"Bountix Ad request failed to receive any data."}));
    EXPECT_EQ(delegate.received.size(), 1u);
}

namespace {

class RecordingAlerts final : public game::AlertPresenter {
public:
    void showAlert(std::string_view title, std::string_view message, std::string_view) override {
        shown.push_back(std::string(title) + ": " + std::string(message));
    }
    std::vector<std::string> shown;
};

}

// Without an offer service there is no page to load: the player is told, with the usual
// alert for a missing connection, and the wall closes at once so that it opens again later.
TEST_F(OfferWallSetUpTest, WithoutAnOfferServiceTheWallSaysSoAndClosesAtOnce) {
    RecordingAlerts shown;
    game::AlertPresenter::setShared(&shown);
    int closed = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        game::BTXShowBoxNotification, [&](auto const&) { ++closed; });
    auto controller = ui::ViewController::create();
    game::DataManager::setString("", game::ServerConfig::offerWallBaseURLDefault);
    game::AdClients::shared().requestBountixConnect("app-id", "secret");
    game::AdClients::shared().showOffersWithViewController(controller.get());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shown.shown,
        std::vector<std::string>(
            {"Connection Error: Please make sure your device is connected to the Internet."}));
    EXPECT_TRUE(controller->view()->subviews().empty()) << "no empty wall over the game";
    game::AlertPresenter::setShared(nullptr);
}
