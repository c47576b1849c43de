// The shell's interstitial client: set up at launch from configuration, asked for
// interstitials, and its display question answered by the game's delegate.
#include "ShellFixture.hpp"

#include <ads/marquee/MQDefaultViewController.hpp>
#include <ads/marquee/Marquee.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLConnection.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

using test::HttpResponse;
using test::LoopbackServer;

namespace {

// Stands in for the game's side of the display question: it records each location it is asked
// about and returns the answer the test has set, refusing until told otherwise. A test reads the
// list both to learn that the question came and to check which location it named.
class RecordingInterstitialGate final : public game::InterstitialGate {
public:
    bool shouldDisplayInterstitial(std::string const& location) override {
        locations.push_back(location);
        return answer;
    }
    std::vector<std::string> locations;
    bool answer {false};
};

class MarqueeSetUpTest : public test::ShellFixture {
protected:
    MarqueeSetUpTest() {
        // A root in the environment would win over the stored one, so it is cleared before a test
        // reads the configuration.
        unsetenv(game::ServerConfig::marqueeAPIRootVariable);
        foundation::URLConnection::setCertificateAuthorityFile(LoopbackServer::caFile());
        window = ui::Window::create({{0, 0}, {480, 320}});
        window->makeKeyAndVisible();
        ui::WebView::setFactory(
            [](graphics::Rect frame) { return test::ScriptedWebView::create(frame); });
        // Set-up hands the clients a pointer to this fixture's delegate, so clients from an
        // earlier test must not carry over.
        game::AdClients::setShared(nullptr);
    }
    // This body runs before the members are destroyed, so the loop is reset while the server,
    // window and delegate still exist.
    ~MarqueeSetUpTest() override { foundation::RunLoop::main().reset(); }

    // The count is the server's running total, so an install report counts towards it; the result
    // is false if the limit passes first.
    bool waitForRequests(std::size_t count) {
        return foundation::RunLoop::main().runUntil(
            [&] { return server.requestCount() >= count; }, 20);
    }

    LoopbackServer server {LoopbackServer::Tls::Trusted};
    base::Ref<ui::Window> window;
    RecordingInterstitialGate delegate;
};

}

TEST_F(MarqueeSetUpTest, TheApiRootIsConfigurationWithATrailingSlashAndNoDefault) {
    EXPECT_EQ(game::ServerConfig::marqueeAPIRoot(), "");
    game::DataManager::setString("https://mq.test:8443", game::ServerConfig::marqueeAPIRootDefault);
    EXPECT_EQ(game::ServerConfig::marqueeAPIRoot(), "https://mq.test:8443/");
    // The stored root is still in place, so this shows the environment winning; its value already
    // ends in a slash, which must not be doubled.
    setenv(game::ServerConfig::marqueeAPIRootVariable, "https://env.test/v1/", 1);
    EXPECT_EQ(game::ServerConfig::marqueeAPIRoot(), "https://env.test/v1/");
    unsetenv(game::ServerConfig::marqueeAPIRootVariable);
}

TEST_F(MarqueeSetUpTest, LaunchReportsTheInstallWithTheInstallationIdentifier) {
    game::DataManager::setString(server.baseURL(), game::ServerConfig::marqueeAPIRootDefault);
    server.route("POST", "/api/install.json", HttpResponse::text("{}"));
    game::AdClients::shared().setUpMarquee(
        "5bdbdbe524ebf9fde5cdae31", "secret-signature", &delegate);
    ASSERT_TRUE(waitForRequests(1));
    auto request = server.requests()[0];
    EXPECT_EQ(request.path, "/api/install.json");
    auto uuid = foundation::addingStrictPercentEscapes(game::Utilities::getUDID());
    // The ampersands on both sides make the match cover the whole field, so a longer value would
    // fail.
    EXPECT_NE(request.body.find("&uuid=" + uuid + "&"), std::string::npos) << request.body;
    EXPECT_NE(request.body.find("&app=5bdbdbe524ebf9fde5cdae31&"), std::string::npos);
    EXPECT_EQ(request.body.find("secret-signature"), std::string::npos);
}

TEST_F(MarqueeSetUpTest, AnInterstitialShowsOnlyWhenTheGameAgrees) {
    game::DataManager::setString(server.baseURL(), game::ServerConfig::marqueeAPIRootDefault);
    server.route("POST", "/api/install.json", HttpResponse::text("{}"));
    server.route(
        "POST", "/api/get.json", HttpResponse::text(R"({"status":200,"html":"<p>ad</p>"})"));
    game::AdClients::shared().setUpMarquee(
        "5bdbdbe524ebf9fde5cdae31", "secret-signature", &delegate);
    // The refusal goes first, while no earlier round has put the shared controller's view up.
    for (bool answer : {false, true}) {
        delegate.answer = answer;
        // Without this, the second round's wait would end at once on the first round's entry.
        delegate.locations.clear();
        game::AdClients::shared().loadInterstitial();
        ASSERT_TRUE(
            foundation::RunLoop::main().runUntil([&] { return !delegate.locations.empty(); }, 20));
        EXPECT_EQ(delegate.locations, (std::vector<std::string> {"Default"}));
        EXPECT_EQ(
            ads::marquee::MQDefaultViewController::sharedController().viewIsVisible(), answer);
    }
}

TEST_F(MarqueeSetUpTest, WithoutAnApiRootNothingIsSent) {
    game::AdClients::shared().setUpMarquee(
        "5bdbdbe524ebf9fde5cdae31", "secret-signature", &delegate);
    game::AdClients::shared().loadInterstitial();
    // The condition never holds, so the loop runs for its full limit and a stray request has time
    // to arrive before the count is checked.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(delegate.locations.empty());
}
