// Plays the built program headless with every ad and offer host pointed at loopback
// servers the test starts: the game server switches the banner networks and the
// interstitial on, the main menu gets a Marquee interstitial that the player closes, the
// salon after hours asks the banner mediation server for a banner, which names the Adnoria
// network first and, when that fails, the Meridian Media network, whose image banner shows.
// Then the screens that need a server, with no server
// configured and with servers that refuse: each says why it has nothing to show, and the
// game goes on. Each look is a run of a script stopped at that frame in a fresh copy of a
// prepared sandbox (headless runs are deterministic); the pictures stay in the build tree
// under ads/, a folder for each test.

#include <foundation/PropertyList.hpp>
#include <graphics/Image.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test::HttpRequest;
using test::HttpResponse;
using test::LoopbackServer;

// The offer wall's pay-per-action of the second day.
constexpr char const* dayTwoAction = "e91c3a56-27bf-4d08-a4c7-6f3e8b15d290";

constexpr char const* handshakeReply = R"({"merishake":{"deferredviewtimeout":1800,"kill":false,
    "handshakecallback":86400,"adtypes":{"MERBannerAdTop":{"adrefresh":"sdk"}}}})";

// The colour of the Meridian banner's picture.
constexpr graphics::Rgba bannerGreen {20, 200, 40, 255};

std::string readFile(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A 320 x 50 picture of one colour, as PNG bytes.
std::string bannerPicture() {
    graphics::Image image(320, 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, bannerGreen);
    }
    auto bytes = image.encodePNG();
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

bool near(graphics::Rgba a, graphics::Rgba b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance;
}

// How many of the points on a grid over the rectangle are near the colour.
int countNear(graphics::Image const& image, int left, int top, int right, int bottom,
    graphics::Rgba colour, int tolerance = 24) {
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    int count = 0;
    for (int y = top; y < bottom; y += 2) {
        for (int x = left; x < right; x += 2)
            count += near(image.pixel(x, y), colour, tolerance);
    }
    return count;
}

// The platform's alert: a dark blue panel in the middle of the screen.
bool alertShown(graphics::Image const& image) {
    return countNear(image, 110, 95, 370, 140, graphics::Rgba {25, 45, 110, 255}) > 300;
}

class AdsProgram : public ::testing::Test {
protected:
    // Each test runs in a process of its own, side by side with the others: each keeps its
    // sandboxes and pictures in a folder of its own.
    static fs::path out() {
        auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return fs::path(QUILLABY_BUILD_DIR) / "ads"
            / (std::string(test->test_suite_name()) + "." + test->name());
    }
    static fs::path home(std::string const& name) { return out() / "homes" / name; }
    static fs::path shot(std::string const& name) { return out() / (name + ".png"); }
    static fs::path preferences(std::string const& name) {
        return home(name) / "Library" / "Preferences" / "net.quillaby.salon.plist";
    }

    void SetUp() override {
        fs::remove_all(out());
        fs::create_directories(out());
        // A saved salon after hours, of a player who has seen the tab bar's first-run hint
        // (its tour of the tabs hides the banner): its loading shows the banner.
        fs::create_directories(home("start"));
        int status = run("start", "--salon-day=1 --frames 2", "");
        ASSERT_EQ(status, 0) << readFile(home("start") / "out.txt");
        auto saved
            = foundation::PropertyList::dictionaryWithContentsOfFile(preferences("start").string());
        ASSERT_TRUE(saved);
        saved->setObject("DATA_SHOPSTATE", "3");
        saved->setObject("DATA_CCTAB_FIRSTRUN", "1");
        ASSERT_TRUE(foundation::PropertyList::writeToFile(
            base::Value(saved), preferences("start").string()));
    }

    // Runs the program with that sandbox and environment; the exit status.
    static int run(
        std::string const& name, std::string const& arguments, std::string const& environment) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC QUILLABY_NETWORK=online "
            + environment + " QUILLABY_HOME='" + home(name).string()
            + "' '" QUILLABY_PROGRAM "' --headless " + arguments + " >'"
            + (home(name) / "out.txt").string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Plays the script (lines "<frame> down|up x y") to the frame in a fresh copy of the
    // prepared sandbox; the picture of that frame.
    graphics::Image play(std::string const& name, std::string const& script, int frames,
        std::string const& environment) {
        fs::remove_all(home(name));
        fs::copy(home("start"), home(name), fs::copy_options::recursive);
        auto scriptFile = out() / (name + ".txt");
        std::ofstream(scriptFile) << script;
        int status = run(name,
            "--frames " + std::to_string(frames) + " --script '" + scriptFile.string()
                + "' --screenshot '" + shot(name).string() + "'",
            environment);
        EXPECT_EQ(status, 0) << readFile(home(name) / "out.txt");
        auto image = graphics::Image::decodeFile(shot(name));
        EXPECT_TRUE(image) << name;
        return image ? *image : graphics::Image();
    }

    static std::string printed(std::string const& name) { return readFile(home(name) / "out.txt"); }

    static std::string tap(int frame, int x, int y) {
        return std::to_string(frame) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n"
            + std::to_string(frame + 2) + " up " + std::to_string(x) + " " + std::to_string(y)
            + "\n";
    }

    static std::size_t requestsTo(LoopbackServer const& server, std::string const& path) {
        auto requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(),
            [&](HttpRequest const& request) { return request.path == path; }));
    }
};

// The title, then the main menu.
std::string toMenu() {
    return "160 down 240 200\n162 up 240 200\n";
}

// --- with every server answering ---

class AdsProgramWithServers : public AdsProgram {
protected:
    AdsProgramWithServers() {
        game.reply("btxomponents",
            R"({"iad": 1, "adnoria": 1, "mq": 101, "featuredapp": false, "bannerad": false,)"
            R"( "offerwall": 1})");

        // The mediation server names the Adnoria network first, then Meridian Media.
        mosaic.route("GET", "/m/ad",
            HttpResponse::text("")
                .header("X-Adtype", "adnoria_native")
                .header(
                    "X-Nativeparams", R"({"adWidth": 320, "adHeight": 50, "adUnitID": "adn-1"})")
                .header("X-Failurl", mosaic.url("/m/next")));
        mosaic.route("GET", "/m/next",
            HttpResponse::text("")
                .header("X-Adtype", "meridian_native")
                .header(
                    "X-Nativeparams", R"({"adWidth": 320, "adHeight": 50, "adUnitID": "mer-1"})")
                .header("X-Failurl", mosaic.url("/m/last")));
        mosaic.route("GET", "/m/last", HttpResponse::text("").header("X-Adtype", "clear"));
        mosaic.route("POST", "/m/purchase", HttpResponse::text("ok"));

        adnoria.route("GET", "/anma/sdk-core-v40.js",
            HttpResponse::text("function ANMA_buildAdURL(p) {}", 200, "text/javascript"));
        adnoria.route("GET", "/f0", HttpResponse::text("ok"));

        meridian.route("GET", "/appConfigServlet", HttpResponse::text(handshakeReply));
        meridian.route("GET", "/getAd.php5",
            HttpResponse::text(R"({"type":"image","image":{"content-url":")"
                    + meridian.url("/banner.png") + R"(","tap-through":"http://127.0.0.1:1/"}})",
                200, "application/json"));
        meridian.route("GET", "/banner.png", HttpResponse::text(bannerPicture(), 200, "image/png"));

        marquee.route("POST", "/api/install.json", HttpResponse::text("{}"));
        marquee.route("POST", "/api/get.json",
            HttpResponse::text(R"({"status":200,"ad_id":"7","html":"<html><body>)"
                               R"(<a href='marquee://close'>Close</a></body></html>"})"));

        offers.route("GET", "/connect", HttpResponse::text("<Success>true</Success>"));
    }

    std::string environment() const {
        return "QUILLABY_GAME_SERVER_HOST=" + game.host() + " QUILLABY_MOSAIC_HOST="
            + hostOf(mosaic) + " QUILLABY_ADNORIA_HOST=" + adnoria.baseURL()
            + " QUILLABY_MERIDIAN_URL=" + meridian.baseURL() + " QUILLABY_MARQUEE_URL="
            + marquee.baseURL() + "/ QUILLABY_OFFERWALL_URL=" + offers.baseURL() + "/";
    }
    static std::string hostOf(LoopbackServer const& server) {
        return "127.0.0.1:" + std::to_string(server.port());
    }

    test::GameServerStandIn game;
    LoopbackServer mosaic;
    LoopbackServer adnoria;
    LoopbackServer meridian;
    LoopbackServer marquee;
    LoopbackServer offers;
};

}

// Where each look stands in the script below. The interstitial comes as soon as the main
// menu's state has loaded, over the title.
namespace frames {
constexpr int interstitial = 300;
constexpr int closeTap = 310;
constexpr int titleTap = 400;
constexpr int menu = 640;
constexpr int resumeTap = 660;
constexpr int banner = 1500;
constexpr int nextDayTap = 1520;
constexpr int challengeOkTap = 1660;
constexpr int nextDay = 1780;
}

TEST_F(AdsProgramWithServers, TheInterstitialClosesAndTheBannerGoesFromAdnoriaToMeridian) {
    std::string script = tap(frames::closeTap, 430, 27) + tap(frames::titleTap, 240, 200)
        + tap(frames::resumeTap, 355, 98) + tap(frames::nextDayTap, 405, 295)
        + tap(frames::challengeOkTap, 240, 263);

    // The main menu's Marquee interstitial: the web view cannot show its page, so it says
    // so and offers its own Close.
    auto interstitial = play("interstitial", script, frames::interstitial, environment());
    ASSERT_EQ(interstitial.width(), 480);
    EXPECT_EQ(requestsTo(marquee, "/api/get.json"), 1u);
    EXPECT_NE(printed("interstitial").find("cannot show pages"), std::string::npos)
        << printed("interstitial");
    // Its line in white across the middle, and its Close in the top-right corner.
    graphics::Rgba const white {255, 255, 255, 255};
    EXPECT_GT(countNear(interstitial, 130, 150, 350, 170, white, 40), 40);
    EXPECT_GT(countNear(interstitial, 395, 15, 465, 40, white, 40), 10);

    // Closed, the player is back at the title and on to the menu, which takes touches again.
    auto menu = play("menu", script, frames::menu, environment());
    ASSERT_EQ(menu.width(), 480);
    int changed = 0;
    for (int y = 0; y < 320; y += 8) {
        for (int x = 0; x < 480; x += 8)
            changed += !near(menu.pixel(x, y), interstitial.pixel(x, y), 8);
    }
    EXPECT_GT(changed, 300) << "the interstitial is still there";
    // The menu's own buttons are back: "Get Vov Azavuz" on its blue plate.
    EXPECT_GT(countNear(menu, 270, 150, 440, 185, graphics::Rgba {60, 140, 220, 255}, 60), 100);

    // The salon after hours asks for a banner: Adnoria fails (its script cannot run here)
    // and the mediation goes on to Meridian Media, whose picture shows at the bottom.
    mosaic.clearRequests();
    auto banner = play("banner", script, frames::banner, environment());
    EXPECT_GE(requestsTo(mosaic, "/m/ad"), 1u);
    EXPECT_GE(requestsTo(adnoria, "/anma/sdk-core-v40.js"), 1u);
    EXPECT_GE(requestsTo(mosaic, "/m/next"), 1u);
    EXPECT_GE(requestsTo(meridian, "/getAd.php5"), 1u);
    EXPECT_GE(requestsTo(meridian, "/banner.png"), 1u);
    EXPECT_GT(countNear(banner, 0, 272, 320, 318, bannerGreen), 1500)
        << "no banner at the bottom of the salon";
    EXPECT_NE(printed("banner").find("Mosaic loaded successful"), std::string::npos);

    // The next day (past its challenge's report) reports the offer wall's pay-per-action.
    offers.clearRequests();
    play("next-day", script, frames::nextDay, environment());
    auto requests = offers.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
        [](HttpRequest const& request) {
            return request.path == "/connect"
                && request.query.find(std::string("app_id=") + dayTwoAction) != std::string::npos;
        }))
        << requests.size() << " requests to the offer service";
}

// --- without servers, and with servers that refuse ---

namespace {

// The screens that need a server, each reached from the main menu of the saved game.
struct Screen {
    char const* name;
    std::string script;
    int frames;
};

std::vector<Screen> offlineScreens() {
    return {
        // "Get Vov Azavuz" on the main menu opens the offer wall.
        {"get-vov-azavuz", toMenu() + "420 down 355 168\n422 up 355 168\n", 560},
        // "Downloads" lists the game server's content.
        {"downloads", toMenu() + "420 down 125 168\n422 up 125 168\n", 600},
        // The wheel's token panel and its "Buy Pet Points".
        {"buy-pet-points",
            toMenu()
                + "420 down 348 40\n422 up 348 40\n580 down 50 20\n582 up 50 20\n"
                  "660 down 191 241\n662 up 191 241\n",
            760},
        // The achievements screen's "Leaderboard".
        {"leaderboard",
            toMenu() + "400 down 300 40\n402 up 300 40\n560 down 328 21\n562 up 328 21\n", 700},
    };
}

}

class AdsProgramOffline : public AdsProgram {
protected:
    // Checks one screen's picture: it says why it has nothing to show.
    void expectReason(std::string const& name, graphics::Image const& picture) {
        if (name == "leaderboard") {
            // A line of white text on the screen's dark background says who is signed in.
            EXPECT_GT(
                countNear(picture, 12, 56, 468, 80, graphics::Rgba {255, 255, 255, 255}, 40), 20)
                << name;
            EXPECT_LT(
                countNear(picture, 12, 56, 468, 80, graphics::Rgba {255, 255, 255, 255}, 40), 1500)
                << name << ": a blank white row";
            return;
        }
        EXPECT_TRUE(alertShown(picture)) << name << ": no alert says why";
    }
};

TEST_F(AdsProgramOffline, WithoutServersEachScreenSaysWhyAndTheGameGoesOn) {
    for (auto const& screen : offlineScreens()) {
        SCOPED_TRACE(screen.name);
        auto name = std::string("none-") + screen.name;
        auto picture = play(name, screen.script, screen.frames, "");
        expectReason(screen.name, picture);
    }
}

TEST_F(AdsProgramOffline, WithServersThatRefuseEachScreenSaysWhyAndTheGameGoesOn) {
    // A port where nothing listens: every connection is refused.
    int port = 0;
    {
        LoopbackServer closed;
        port = closed.port();
    }
    auto refused = "127.0.0.1:" + std::to_string(port);
    auto environment = "QUILLABY_GAME_SERVER_HOST=" + refused + " QUILLABY_OFFERWALL_URL=http://"
        + refused + "/ QUILLABY_OFFERWALL_FALLBACK_URL=http://" + refused
        + "/ QUILLABY_MOSAIC_HOST=" + refused + " QUILLABY_MARQUEE_URL=http://" + refused
        + "/ QUILLABY_ADNORIA_HOST=http://" + refused + " QUILLABY_MERIDIAN_URL=http://" + refused;
    for (auto const& screen : offlineScreens()) {
        SCOPED_TRACE(screen.name);
        auto name = std::string("refused-") + screen.name;
        auto picture = play(name, screen.script, screen.frames, environment);
        expectReason(screen.name, picture);
    }
}
