// The program played headless with an X server of the test's own, so that its web views show
// their pages through the browser engine, against loopback servers (the game server, the
// offer service): the main menu's offer-wall button opens the offer wall, whose page the
// screenshot shows. Each look is a run of the same script stopped at that frame; the pictures
// stay in the build tree under web-pages/.

#include <graphics/Image.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>
#include <support/VirtualDisplay.hpp>
#include <support/WebEngineDisplay.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Look {
    char const* name;
    int frames;
};

// Where each screen can be seen in the script (tests/game/data/web-pages/phone.txt).
constexpr Look menu {"menu", 590};
constexpr Look offerWall {"offer-wall", 760};

// The offer wall's page: green with a yellow block in the middle of the screen.
constexpr char const* offerPage
    = "<html><body style='margin:0;background:#20a040'>"
      "<div style='position:absolute;left:140px;top:100px;width:200px;height:100px;"
      "background:#f0e010'></div></body></html>";

class WebPagesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::noXvfb())
            GTEST_SKIP() << "there is no Xvfb program";
        ASSERT_FALSE(display.name().empty()) << display.why();
        offers.route("GET", "/connect", test::HttpResponse::text("<ok/>"));
        offers.route("GET", "/get_vg_store_items/user_account",
            test::HttpResponse::text(
                "<BountixConnectReturnObject><UserAccountObject><OfferPoints>0</OfferPoints>"
                "</UserAccountObject></BountixConnectReturnObject>"));
        offers.route("GET", "/get_offers/webpage",
            test::HttpResponse::text(offerPage, 200, "text/html; charset=utf-8"));
        fs::create_directories(out());
    }

    static fs::path out() { return fs::path(QUILLABY_BUILD_DIR) / "web-pages"; }
    static fs::path home(Look const& look) { return out() / "homes" / look.name; }
    static fs::path shot(Look const& look) { return out() / (std::string(look.name) + ".png"); }

    // Plays the script to the look's frame in a fresh sandbox; the exit status.
    int play(Look const& look) {
        fs::remove_all(home(look));
        fs::create_directories(home(look));
        std::string script = std::string(QUILLABY_TEST_DATA) + "/web-pages/phone.txt";
        std::string command = "env -u WAYLAND_DISPLAY DISPLAY=" + display.name()
            + " TZ=UTC QUILLABY_NETWORK=online QUILLABY_GAME_SERVER_HOST=" + server.host()
            + " QUILLABY_OFFERWALL_URL=" + offers.url("/")
            + " QUILLABY_OFFERWALL_FALLBACK_URL=" + offers.url("/") + " QUILLABY_HOME='"
            + home(look).string() + "' '" QUILLABY_PROGRAM "' --headless --frames "
            + std::to_string(look.frames) + " --script '" + script + "' --screenshot '"
            + shot(look).string() + "' >'" + (home(look) / "out.txt").string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string printed(Look const& look) {
        std::ifstream file(home(look) / "out.txt");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static std::optional<graphics::Image> picture(Look const& look) {
        return graphics::Image::decodeFile(shot(look));
    }
    // Whether the pixel at a point (from the top-left) is near the colour.
    static bool near(graphics::Image const& image, int x, int y, int r, int g, int b) {
        auto p = image.pixel(x, y);
        return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) < 40;
    }

    test::VirtualDisplay display;
    test::GameServerStandIn server;
    test::LoopbackServer offers;
};

}

TEST_F(WebPagesProgram, TheMainMenusOfferWallButtonShowsTheOfferWallsPage) {
    ASSERT_EQ(play(menu), 0) << printed(menu);
    auto before = picture(menu);
    ASSERT_TRUE(before);
    EXPECT_FALSE(near(*before, 240, 150, 0xf0, 0xe0, 0x10));

    ASSERT_EQ(play(offerWall), 0) << printed(offerWall);
    auto wall = picture(offerWall);
    ASSERT_TRUE(wall);
    struct Case {
        int x, y, r, g, b;
    };
    // The page lies under the offer wall's 44-point bar: its block from (140, 144) to (340, 244).
    for (auto const& c : {Case {240, 190, 0xf0, 0xe0, 0x10}, // the page's block
             Case {150, 150, 0xf0, 0xe0, 0x10}, Case {330, 235, 0xf0, 0xe0, 0x10},
             Case {60, 280, 0x20, 0xa0, 0x40}, // its background, under the bar
             Case {450, 80, 0x20, 0xa0, 0x40}})
        EXPECT_TRUE(near(*wall, c.x, c.y, c.r, c.g, c.b)) << c.x << "," << c.y;
    bool offered = false;
    for (auto const& request : offers.requests())
        offered = offered || request.path == "/get_offers/webpage";
    EXPECT_TRUE(offered);
}
