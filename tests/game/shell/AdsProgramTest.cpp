// Plays the built program headless with every ad and offer host pointed at loopback
// servers the test starts: the game server switches the banner networks and the
// interstitial on, the main menu gets a Marquee interstitial that the player closes, the
// salon after hours asks the banner mediation server for a banner, which names the Adnoria
// network first and, when that fails, the Meridian Media network, whose image banner shows;
// a Pet Point package bought later in the store screens is reported to the mediation server.
// Then the screens that need a server, with no server
// configured and with servers that refuse: each says why it has nothing to show, and the
// game goes on.

#include "AdsProgram.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace test::ads;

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
    // The Close sits on a dark plate, a colour the title screen has nowhere near there.
    EXPECT_GT(countNear(interstitial, 395, 15, 465, 40, graphics::Rgba {55, 55, 55, 255}), 250);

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

// The main menu's Marquee interstitial on the phone and the tablet: it stands upright over the
// whole window, its line across the middle and its Close in the top-right corner; the Close
// takes it away, and the title under where it was then takes the tap that leads to the menu.
TEST_F(AdsProgramWithServers, TheInterstitialStandsUprightOnThePhoneAndTheTablet) {
    struct Device {
        char const* name;
        char const* arguments;
        int width;
        int height;
        // "Get Vov Azavuz" on its blue plate, on the menu.
        int plateLeft, plateTop, plateRight, plateBottom;
    };
    graphics::Rgba const white {255, 255, 255, 255};
    for (auto const& device : {Device {"phone", "", 480, 320, 270, 150, 440, 185},
             Device {"tablet", "--ipad", 1024, 768, 560, 395, 860, 465}}) {
        std::string const name = device.name;
        int const w = device.width;
        int const h = device.height;
        // The Close's middle: 90 points in from the right edge, 10 down, 80 x 34.
        std::string script
            = tap(frames::closeTap, w - 50, 27) + tap(frames::titleTap, w / 2, h * 5 / 8);

        auto interstitial = play(
            "interstitial-" + name, script, frames::interstitial, environment(), device.arguments);
        ASSERT_EQ(interstitial.width(), w) << name;
        ASSERT_EQ(interstitial.height(), h) << name;
        // Its line lies across the middle, left to right: none of it above or below.
        EXPECT_GT(
            countNear(interstitial, w / 2 - 110, h / 2 - 10, w / 2 + 110, h / 2 + 10, white, 40),
            40)
            << name;
        EXPECT_LT(countNear(interstitial, w / 2 - 20, h / 2 + 30, w / 2 + 20, h - 40, white, 40), 5)
            << name << ": the line runs down the window";
        // The Close in the top-right corner, white on its dark plate.
        EXPECT_GT(countNear(interstitial, w - 85, 15, w - 15, 40, white, 40), 10) << name;
        EXPECT_GT(
            countNear(interstitial, w - 85, 15, w - 15, 40, graphics::Rgba {55, 55, 55, 255}), 250)
            << name;

        // Closed, the player is back at the title, which takes the tap to the menu.
        auto menu = play("menu-" + name, script, frames::menu, environment(), device.arguments);
        ASSERT_EQ(menu.width(), w) << name;
        int changed = 0;
        for (int y = 0; y < h; y += 8) {
            for (int x = 0; x < w; x += 8)
                changed += !near(menu.pixel(x, y), interstitial.pixel(x, y), 8);
        }
        EXPECT_GT(changed, (w / 8) * (h / 8) / 5) << name << ": the interstitial is still there";
        EXPECT_GT(countNear(menu, device.plateLeft, device.plateTop, device.plateRight,
                      device.plateBottom, graphics::Rgba {60, 140, 220, 255}, 60),
            100)
            << name << ": the menu's buttons";
    }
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
    // A port held by a socket that never listens, for the whole test: every connection is
    // refused, and no other test's server can take the port meanwhile (a port merely left free
    // was taken by one on a busy machine, whose replies the game then had).
    int const holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int const port = ntohs(address.sin_port);
    struct Closing {
        int descriptor;
        ~Closing() { ::close(descriptor); }
    } const closing {holder};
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

// From the salon after hours, whose banner has loaded, the next day, the pause menu's "Save &
// Quit", the main menu (its interstitial closed), Downloads, an entry priced in Vov Azavuz, its
// "Get Vov Azavuz", the first package, and the store's confirmation.
namespace purchase {
constexpr int pauseTap = 1800;
constexpr int saveAndQuitTap = 1870;
constexpr int interstitialCloseTap = 2310;
constexpr int downloadsTap = 2380;
constexpr int entryBuyTap = 2600;
constexpr int getVovAzavuzTap = 2820;
constexpr int packageTap = 3010;
constexpr int confirmation = 3080;
constexpr int confirmTap = 3090;
constexpr int bought = 3200;
}

TEST_F(AdsProgramWithServers, APurchaseMadeInTheStoreScreensAfterTheBannerIsReportedToItsServer) {
    // One entry of the download shop, already downloaded, not bought, priced in Vov Azavuz.
    game.setDLCList(R"([{"uid":"x","type":"vip","cost":400,"ver":"1","name":"Extra",)"
                    R"("desc":"More","cost_type":"pp"}])");
    auto unpacked = base::Array::create();
    unpacked->add(base::Dictionary::create({{"uid", "dlc_x"}, {"ver", "1"}, {"type", "vip"},
        {"data", base::Dictionary::create({{"amt", 5}})}}));
    auto data = home("start") / "Library" / "Marrowby";
    fs::create_directories(data);
    ASSERT_TRUE(foundation::PropertyList::writeToFile(
        base::Value(unpacked), (data / "unpacked.plist").string()));

    std::string script = tap(frames::closeTap, 430, 27) + tap(frames::titleTap, 240, 200)
        + tap(frames::resumeTap, 355, 98) + tap(frames::nextDayTap, 405, 295)
        + tap(frames::challengeOkTap, 240, 263) + tap(purchase::pauseTap, 460, 300)
        + tap(purchase::saveAndQuitTap, 240, 238) + tap(purchase::interstitialCloseTap, 430, 27)
        + tap(purchase::downloadsTap, 125, 168) + tap(purchase::entryBuyTap, 367, 115)
        + tap(purchase::getVovAzavuzTap, 345, 267) + tap(purchase::packageTap, 54, 140)
        + tap(purchase::confirmTap, 307, 198);

    // Up to the store's confirmation nothing is reported.
    auto confirmation = play("confirmation", script, purchase::confirmation, environment());
    EXPECT_TRUE(alertShown(confirmation)) << "no confirmation asked";
    EXPECT_GE(requestsTo(mosaic, "/m/ad"), 1u) << "the banner was never asked for";
    EXPECT_EQ(requestsTo(mosaic, "/m/purchase"), 0u);

    mosaic.clearRequests();
    // The game credits the package and says so; the mediation's store reports it too.
    auto bought = play("bought", script, purchase::bought, environment());
    EXPECT_TRUE(alertShown(bought)) << "no word of the purchase";
    auto saved
        = foundation::PropertyList::dictionaryWithContentsOfFile(preferences("bought").string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->objectForKey("SYS_PETPOINTS").stringValue(), "100");
    std::vector<HttpRequest> reports;
    for (auto const& request : mosaic.requests()) {
        if (request.path == "/m/purchase")
            reports.push_back(request);
    }
    ASSERT_EQ(reports.size(), 1u) << printed("bought");
    auto const& report = reports[0];
    EXPECT_EQ(report.method, "POST");
    // The hashed device id and the transaction's receipt, escaped.
    EXPECT_TRUE(report.body.starts_with("udid=sha:")) << report.body;
    auto receipt = report.body.find("&receipt=");
    ASSERT_NE(receipt, std::string::npos) << report.body;
    EXPECT_GT(report.body.size(), receipt + 9) << "an empty receipt";
    EXPECT_EQ(report.body.find_first_of(" \"{}", receipt), std::string::npos) << report.body;
    EXPECT_EQ(report.headers.get("Content-Length"), std::to_string(report.body.size()));
}
