#pragma once

// The banner mediation's and Meridian Media's loopback servers of a Meridian video ad: the
// mediation names Meridian Media each time (its failure clears the banner until the next
// refresh, five seconds later), and Meridian replies with a video ad of the test movie, ten
// seconds of a red square crossing a blue ground, with a Replay and a Close button and the
// countdown. The first reply caches the video; the mediation's next refresh plays it.

#include <graphics/Geometry.hpp>
#include <support/LoopbackServer.hpp>
#include <support/TestMovie.hpp>

#include <string>

namespace test {

struct MeridianVideoAdServers {
    // The ad's buttons, as its reply places them (points of the window, from the top-left).
    static constexpr graphics::Rect replayButton {{10, 260}, {100, 44}};
    static constexpr graphics::Rect closeButton {{370, 260}, {100, 44}};

    MeridianVideoAdServers() {
        mosaic.route("GET", "/m/ad",
            HttpResponse::text("")
                .header("X-Adtype", "meridian_native")
                .header(
                    "X-Nativeparams", R"({"adWidth": 320, "adHeight": 50, "adUnitID": "mer-1"})")
                .header("X-Refreshtime", "5")
                .header("X-Failurl", mosaic.url("/m/clear")));
        mosaic.route("GET", "/m/clear",
            HttpResponse::text("").header("X-Adtype", "clear").header("X-Refreshtime", "5"));
        meridian.route("GET", "/appConfigServlet",
            HttpResponse::text(R"({"merishake":{"deferredviewtimeout":1800,"kill":false,)"
                               R"("handshakecallback":86400,"adtypes":{"MERBannerAdTop":)"
                               R"({"adrefresh":"sdk"}}}})"));
        meridian.route("GET", "/getAd.php5", HttpResponse::text(reply(), 200, "application/json"));
        meridian.route("GET", "/video.mp4", HttpResponse::text(movieBytes, 200, "video/mp4"));
    }

    // The mediation server's host ("127.0.0.1:PORT") and Meridian Media's base URL, as the
    // game's configuration takes them.
    std::string mosaicHost() const { return "127.0.0.1:" + std::to_string(mosaic.port()); }
    std::string meridianURL() const { return meridian.baseURL(); }

    // The ad's movie, as the server hands it out.
    static TestMovie movie() { return {.seconds = 10, .width = 320, .height = 240}; }
    std::string const movieBytes = movie().bytes();
    LoopbackServer mosaic;
    LoopbackServer meridian;

private:
    std::string reply() const {
        auto button = [](char const* title, char const* url, graphics::Rect r) {
            return std::string(R"({"title":")") + title + R"(","url":")" + url
                + R"(","x-location":)" + std::to_string(int(r.origin.x)) + R"(,"y-location":)"
                + std::to_string(int(r.origin.y)) + R"(,"width":)"
                + std::to_string(int(r.size.width)) + R"(,"height":)"
                + std::to_string(int(r.size.height))
                + R"(,"fontSize":18,"buttonColor":"#202020","textColor":"#FFFFFF",)"
                  R"("opacity":{"start":1,"end":0.9,"fadeDuration":0.2},"appearanceDelay":0,)"
                  R"("inactivityTimeout":30})";
        };
        return R"({"type":"video","video":{"id":"salon-1","content-url":")"
            + meridian.url("/video.mp4")
            + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":10,)"
              R"("showCountdownHUD":true,"buttons":[)"
            + button("Replay", "mersdk://restartVideo", replayButton) + ","
            + button("Close", "mersdk://endVideo", closeButton) + "]}}";
    }
};

}
