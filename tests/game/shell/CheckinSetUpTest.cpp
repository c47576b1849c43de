// The shell's check-in client: its service is configuration with no default, the start
// at launch reports itself with the installation identifier, and the main menu's
// check-in goes through the started client, whose engine variant pauses the game's director.
#include "ShellFixture.hpp"

#include <ads/howdy/HZExplainScreenView.hpp>
#include <ads/howdy/HowdySDK.hpp>
#include <ads/howdy/HowdySceneSDK.hpp>
#include <engine/Director.hpp>
#include <foundation/RunLoop.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CheckinSetUpTest : public test::ShellFixture {
protected:
    // Everything that could carry over from an earlier test is cleared first: the environment
    // variable, which would win over a stored address, and the shared clients, which might already
    // be started.
    CheckinSetUpTest() {
        unsetenv(game::ServerConfig::checkinServiceURLVariable);
        game::AdClients::setShared(nullptr);
        // Only the route is set here. The server's address is not configured, so a test that wants
        // the report to arrive stores it itself.
        server.route("GET", "/mobile/track_sdk_event", test::HttpResponse::text("ok"));
    }
    ~CheckinSetUpTest() override { foundation::RunLoop::main().reset(); }

    test::LoopbackServer server;
};

}

// Walks up the order of precedence: nothing gives an empty text, a stored value is used without
// its trailing slash, and the environment variable beats the stored value.
TEST_F(CheckinSetUpTest, TheServiceIsConfigurationWithNoDefault) {
    EXPECT_EQ(game::ServerConfig::checkinServiceURL(), "");
    game::DataManager::setString(
        "http://checkin.test:8080/", game::ServerConfig::checkinServiceURLDefault);
    EXPECT_EQ(game::ServerConfig::checkinServiceURL(), "http://checkin.test:8080");
    setenv(game::ServerConfig::checkinServiceURLVariable, "http://env.test", 1);
    EXPECT_EQ(game::ServerConfig::checkinServiceURL(), "http://env.test");
    // The environment belongs to the whole process, so the variable would otherwise reach code
    // that runs after this test.
    unsetenv(game::ServerConfig::checkinServiceURLVariable);
}

TEST_F(CheckinSetUpTest, TheStartReportsItselfWithTheInstallationIdentifier) {
    // Stored before the start, because the start itself sends the report.
    game::DataManager::setString(server.baseURL(), game::ServerConfig::checkinServiceURLDefault);
    game::AdClients::shared().startHowdyWithAppId("123456789");
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return server.requestCount() >= 1; }, 10));
    // The query is compared as one text, so the order of its parameters is fixed as well as their
    // values.
    EXPECT_EQ(server.requests()[0].query,
        "device_id=" + game::Utilities::getUDID()
            + "&for_game_store_id=123456789&type=howdy-start&platform=iphone");
}

TEST_F(CheckinSetUpTest, TheMainMenusCheckinGoesThroughTheStartedClient) {
    // Before the start the check-in may not even ask whether the other app can be opened.
    game::AdClients::shared().howdyCheckin();
    EXPECT_TRUE(ui::Application::sharedApplication().canOpenURLQueries().empty())
        << "nothing before the start";
    game::AdClients::shared().startHowdyWithAppId("123456789");
    // Makes the application answer that the scheme can be opened, which sends the check-in down
    // the path that opens a link.
    ui::Application::sharedApplication().setCanOpenScheme("howdy", true);
    game::AdClients::shared().howdyCheckin();
    auto const& opened = ui::Application::sharedApplication().openedExternalURLs();
    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 tests for a prefix; what follows "next=" is left open.
    EXPECT_EQ(opened[0].rfind("howdy://checkin?app_store_id=123456789&next=", 0), 0u);
    EXPECT_EQ(server.requestCount(), 0u) << "no service configured, nothing sent";
    // 3.2 is refused and 4.1 accepted; the exact version where support begins is not pinned here.
    ui::Device::currentDevice().setSystemVersion("3.2");
    EXPECT_FALSE(game::AdClients::shared().isHowdySupported());
    ui::Device::currentDevice().setSystemVersion("4.1");
    EXPECT_TRUE(game::AdClients::shared().isHowdySupported());
}

// The engine variant reaches the game's own director through the shell: paused while the
// explain screen shows, running again once the player skips it.
TEST_F(CheckinSetUpTest, TheEngineVariantPausesTheGamesDirectorWhileItsScreenShows) {
    game::AdClients::shared().startHowdyWithAppId("123456789");
    auto window = ui::Window::create({0, 0, 480, 320});
    window->makeKeyAndVisible();
    auto& director = engine::Director::sharedDirector();
    ASSERT_FALSE(director.isPaused());
    // The variant is started with the same identifier as the shell's client, but the test never
    // hands it a director: that it pauses the game's own shows that the shell has connected the
    // two.
    ads::howdy::HowdySceneSDK::startHowdyWithAppId("123456789")->checkin();
    EXPECT_TRUE(director.isPaused());
    auto* screen = dynamic_cast<ads::howdy::HZExplainScreenView*>(
        window->viewWithTag(ads::howdy::HZExplainScreenView::Tag));
    // The screen is looked up by its tag in the window, so this also shows where it was placed.
    ASSERT_NE(screen, nullptr) << "without a drawing view the screen lies on the key window";
    screen->cancel();
    EXPECT_FALSE(director.isPaused());
    screen->postDismissCleanup();
    // The variant lets go of the director first, so that it is not left pointing at a purged
    // object.
    ads::howdy::HowdySceneSDK::setDirector(nullptr);
    engine::Director::purgeSharedDirector();
}
