#pragma once

// The built program played headless with every ad and offer host at loopback servers the
// test starts. Each look is a run of a script stopped at that frame in a fresh copy of a
// prepared sandbox: a saved salon after hours (headless runs are deterministic). The pictures
// stay in the build tree under ads/, a folder for each test. With a display (an Xvfb of the
// test's own) the program's web views show their pages through the browser engine.

#include "ProgramPictures.hpp"

#include <foundation/PropertyList.hpp>
#include <graphics/Image.hpp>
#include <support/BuildPaths.hpp>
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

namespace test::ads {

namespace fs = std::filesystem;
using test::HttpRequest;
using test::HttpResponse;
using test::LoopbackServer;

// The offer wall's pay-per-action of the second day.
inline constexpr char const* dayTwoAction = "e91c3a56-27bf-4d08-a4c7-6f3e8b15d290";

inline constexpr char const* handshakeReply
    = R"({"merishake":{"deferredviewtimeout":1800,"kill":false,
    "handshakecallback":86400,"adtypes":{"MERBannerAdTop":{"adrefresh":"sdk"}}}})";

// The colour of the Meridian banner's picture.
inline constexpr graphics::Rgba bannerGreen {20, 200, 40, 255};

inline std::string readFile(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A 320 x 50 picture of one colour, as PNG bytes.
inline std::string bannerPicture() {
    graphics::Image image(320, 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, bannerGreen);
    }
    auto bytes = image.encodePNG();
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

using test::alertShown;
using test::countNear;
using test::near;

class AdsProgram : public ::testing::Test {
protected:
    // Each test runs in a process of its own, side by side with the others: each keeps its
    // sandboxes and pictures in a folder of its own.
    static fs::path out() {
        auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return fs::path(build_paths::buildDir()) / "ads"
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
    int run(std::string const& name, std::string const& arguments,
        std::string const& environment) const {
        // Run from the test's folder, so that a picture written by default lands there.
        std::string command = "cd '" + out().string() + "' && env -u WAYLAND_DISPLAY "
            + (display.empty() ? std::string("-u DISPLAY") : display)
            + " TZ=UTC QUILLABY_NETWORK=online " + environment + " QUILLABY_HOME='"
            + home(name).string() + "' '" + std::string(build_paths::program()) + "' --headless "
            + arguments + " >'" + (home(name) / "out.txt").string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Plays the script (lines "<frame> down|up x y") to the frame in a fresh copy of the
    // prepared sandbox, with the program's further arguments (--ipad); the picture of that
    // frame.
    graphics::Image play(std::string const& name, std::string const& script, int frames,
        std::string const& environment, std::string const& arguments = "") {
        fs::remove_all(home(name));
        fs::copy(home("start"), home(name), fs::copy_options::recursive);
        auto scriptFile = out() / (name + ".txt");
        std::ofstream(scriptFile) << script;
        int status = run(name,
            arguments + " --frames " + std::to_string(frames) + " --script '" + scriptFile.string()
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

    // The X server the program draws its web pages on (its VirtualDisplay::environment());
    // none when empty.
    std::string display;
};

// The title, then the main menu.
inline std::string toMenu() {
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
