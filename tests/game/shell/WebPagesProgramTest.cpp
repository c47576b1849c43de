// The program played headless with an X server of the test's own, so that its web views show
// their pages through the browser engine, against loopback servers: the main menu's Marquee
// interstitial shows its page, whose close link, tapped, brings the player back to the title
// and the menu; the menu's offer-wall button then opens the offer wall, whose page shows.
// In the salon after hours the banner shows an HTML ad: the Adnoria network's, built by its
// core script, or the mediation server's own creative. Each look is a run of the same script
// stopped at that frame; the pictures stay in the build tree under ads/, a folder for each
// test.

#include "AdsProgram.hpp"

#include <support/VirtualDisplay.hpp>
#include <support/WebEngineDisplay.hpp>

using namespace test::ads;

namespace {

// The interstitial's page: purple, with its close link a yellow block in the middle.
constexpr char const* interstitialPage
    = "<html><body style='margin:0;background:#a02090'>"
      "<a href='marquee://close' style='position:absolute;left:140px;top:100px;width:200px;"
      "height:120px;background:#f0e010;display:block'></a></body></html>";

// The offer wall's page: green with a blue block in the middle of the screen.
constexpr char const* offerPage
    = "<html><body style='margin:0;background:#20a040'>"
      "<div style='position:absolute;left:140px;top:100px;width:200px;height:100px;"
      "background:#2040e0'></div></body></html>";

constexpr graphics::Rgba purple {0xa0, 0x20, 0x90, 255};
constexpr graphics::Rgba yellow {0xf0, 0xe0, 0x10, 255};
constexpr graphics::Rgba green {0x20, 0xa0, 0x40, 255};
constexpr graphics::Rgba blue {0x20, 0x40, 0xe0, 255};

class WebPagesProgram : public AdsProgramWithServers {
protected:
    WebPagesProgram() {
        display = screen.environment();
        std::string html = interstitialPage;
        marquee.route("POST", "/api/get.json",
            HttpResponse::text(R"({"status":200,"ad_id":"7","html":")" + html + R"("})"));
        offers.route("GET", "/get_vg_store_items/user_account",
            HttpResponse::text(
                "<BountixConnectReturnObject><UserAccountObject><OfferPoints>0</OfferPoints>"
                "</UserAccountObject></BountixConnectReturnObject>"));
        offers.route("GET", "/get_offers/webpage",
            HttpResponse::text(offerPage, 200, "text/html; charset=utf-8"));
    }

    void SetUp() override {
        if (test::noXvfb())
            GTEST_SKIP() << "there is no Xvfb program";
        ASSERT_FALSE(screen.name().empty()) << screen.why();
        AdsProgramWithServers::SetUp();
    }

    test::VirtualDisplay screen;
};

}

// Where each look stands in the script below. The interstitial comes as soon as the main
// menu's state has loaded, over the title.
namespace frames {
constexpr int interstitial = 300;
constexpr int closeTap = 310;
constexpr int title = 380;
constexpr int titleTap = 400;
constexpr int menu = 640;
constexpr int offerWallTap = 660;
constexpr int offerWall = 820;
// To the salon: the title, then the menu's RESUME; the banner loads as the salon does.
constexpr int resumeTap = 660;
constexpr int banner = 1500;
}

TEST_F(WebPagesProgram, TheInterstitialsPageClosesByItsLinkAndTheOfferWallShowsItsPage) {
    std::string script = tap(frames::closeTap, 240, 160) + tap(frames::titleTap, 240, 200)
        + tap(frames::offerWallTap, 355, 168);
    std::string environment
        = this->environment() + " QUILLABY_OFFERWALL_FALLBACK_URL=" + offers.baseURL() + "/";

    auto interstitial = play("interstitial", script, frames::interstitial, environment);
    ASSERT_EQ(interstitial.width(), 480);
    EXPECT_EQ(requestsTo(marquee, "/api/get.json"), 1u);
    // The page itself shows, not the stand-in's line and Close.
    EXPECT_EQ(printed("interstitial").find("cannot show pages"), std::string::npos);
    EXPECT_GT(countNear(interstitial, 150, 110, 330, 210, yellow), 1500) << "no close link";
    EXPECT_GT(countNear(interstitial, 0, 0, 480, 90, purple), 4000) << "no page";

    auto title = play("title", script, frames::title, environment);
    EXPECT_LT(countNear(title, 0, 0, 480, 320, purple), 50) << "the page is still there";
    EXPECT_LT(countNear(title, 150, 110, 330, 210, yellow), 50) << "the page is still there";

    auto menu = play("menu", script, frames::menu, environment);
    // The menu's own buttons: "Get Vov Azavuz" on its blue plate.
    EXPECT_GT(countNear(menu, 270, 150, 440, 185, graphics::Rgba {60, 140, 220, 255}, 60), 100);

    auto wall = play("offer-wall", script, frames::offerWall, environment);
    EXPECT_GE(requestsTo(offers, "/get_offers/webpage"), 1u);
    EXPECT_GT(countNear(wall, 150, 150, 330, 240, blue), 1500) << "no offer page";
    EXPECT_GT(countNear(wall, 0, 250, 480, 320, green), 2000) << "no offer page";
}

// The banner's HTML ads, each shown in the salon's banner at the bottom of the screen.
TEST_F(WebPagesProgram, TheSalonsBannerShowsTheHTMLAdsOfAdnoriaAndOfTheMediation) {
    // The Adnoria core script asks for its ad at once, as the network's script does; the ad
    // is an orange page.
    adnoria.route("GET", "/anma/sdk-core-v40.js",
        HttpResponse::text("function ANMA_buildAdURL(parameters) { setTimeout(function () {"
                           " window.location = 'anmsg:///loadAdURL?type=adnoria&url='"
                           " + encodeURIComponent('"
                + adnoria.url("/ad") + "'); }, 0); }",
            200, "text/javascript"));
    adnoria.route("GET", "/ad",
        HttpResponse::text("<html><body style='margin:0;background:#f08020'></body></html>", 200,
            "text/html; charset=utf-8"));
    constexpr graphics::Rgba orange {0xf0, 0x80, 0x20, 255};
    // The mediation's own creative: a cyan page that says it has loaded.
    constexpr graphics::Rgba cyan {0x20, 0xc0, 0xd0, 255};
    HttpResponse creative = HttpResponse::text(
        "<html><body style='margin:0;background:#20c0d0'><script>"
        "setTimeout(function () { window.location = 'mosaic://finishLoad'; }, 0);"
        "</script></body></html>",
        200, "text/html; charset=utf-8")
                                .header("X-Adtype", "html")
                                .header("X-Width", "320")
                                .header("X-Height", "50");

    struct Case {
        char const* name;
        bool adnoriaFirst;
        graphics::Rgba colour;
        char const* adPath; // on the server that serves the ad's page
    };
    for (auto const& c : {Case {"adnoria-banner", true, orange, "/ad"},
             Case {"mosaic-banner", false, cyan, "/m/ad"}}) {
        SCOPED_TRACE(c.name);
        if (!c.adnoriaFirst)
            mosaic.route("GET", "/m/ad", creative);
        adnoria.clearRequests();
        mosaic.clearRequests();
        std::string script = tap(frames::closeTap, 240, 160) + tap(frames::titleTap, 240, 200)
            + tap(frames::resumeTap, 355, 98);
        auto banner = play(c.name, script, frames::banner, environment());
        ASSERT_EQ(banner.width(), 480);
        EXPECT_GE(requestsTo(c.adnoriaFirst ? adnoria : mosaic, c.adPath), 1u);
        EXPECT_GT(countNear(banner, 0, 272, 320, 318, c.colour), 1500)
            << "no banner at the bottom of the salon";
        EXPECT_EQ(countNear(banner, 0, 272, 320, 318, bannerGreen), 0)
            << "the mediation went on to the next network";
        EXPECT_NE(printed(c.name).find("Mosaic loaded successful"), std::string::npos);
    }
}
