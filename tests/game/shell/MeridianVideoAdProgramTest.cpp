// Plays the built program headless after hours with its ad hosts at loopback servers: the
// banner mediation names Meridian Media, whose reply is a video ad. The first reply caches
// the video (the banner fails over to nothing); the mediation's next refresh plays it over the
// salon, upright across the whole window, with its buttons and countdown. Its Replay starts
// the movie again and its Close ends it; played to its end or closed, nothing of the ad stays,
// and the salon takes a tap where the banner's plate stood. On the phone and the tablet; the
// pictures stay in the build tree under meridian-video/<device>/.

#include "AdsProgram.hpp"
#include "MeridianVideoAdServers.hpp"

#include <graphics/Geometry.hpp>
#include <support/TestMovie.hpp>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using test::countNear;
using test::HttpResponse;
using test::LoopbackServer;

// Where each step of the scripts stands. The video starts playing about frame 1150, its
// ten seconds after the first reply, the cached download and the mediation's next refresh.
namespace frames {
constexpr int titleTap = 300;
constexpr int resumeTap = 530;
constexpr int playing = 1260;
constexpr int later = 1380;
constexpr int replayTap = 1400;
constexpr int replayed = 1440;
constexpr int closeTap = 1500;
constexpr int closed = 1560;
constexpr int ended = 1900;
}

constexpr graphics::Rect replayButton = test::MeridianVideoAdServers::replayButton;
constexpr graphics::Rect closeButton = test::MeridianVideoAdServers::closeButton;
constexpr graphics::Rgba buttonGrey {32, 32, 32, 255};
constexpr graphics::Rgba white {255, 255, 255, 255};
// The test movie's ground.
constexpr graphics::Rgba movieBlue {20, 20, 200, 255};
// The game's banner plate ("banner_bg.png").
constexpr graphics::Rgba plateBrown {74, 48, 40, 255};

graphics::Rect middleOf(graphics::Rect r) {
    return {{r.origin.x + 2, r.origin.y + 2}, {r.size.width - 4, r.size.height - 4}};
}

int count(graphics::Image const& image, graphics::Rect r, graphics::Rgba colour, int tolerance) {
    return countNear(image, int(r.origin.x), int(r.origin.y), int(r.origin.x + r.size.width),
        int(r.origin.y + r.size.height), colour, tolerance);
}

// The test movie's square along the middle row of the screen; -1 where there is none.
int squareLeft(graphics::Image const& image) {
    return test::TestMovie::squareLeft(image.pixels().data(), image.width(), image.height());
}

// Mean difference per channel over the middle of the screen.
double difference(graphics::Image const& a, graphics::Image const& b) {
    return test::meanDifference(
        a, b, a.width() / 4, a.height() / 4, a.width() * 3 / 4, a.height() * 3 / 4);
}

class MeridianVideoAdProgram : public ::testing::TestWithParam<bool> {
protected:
    bool pad() const { return GetParam(); }
    std::string device() const { return pad() ? "tablet" : "phone"; }
    fs::path out() const { return fs::path(build_paths::buildDir()) / "meridian-video" / device(); }
    fs::path home(std::string const& name) const { return out() / "homes" / name; }
    fs::path shot(std::string const& name) const { return out() / (name + ".png"); }
    graphics::Size screen() const {
        return pad() ? graphics::Size {1024, 768} : graphics::Size {480, 320};
    }
    // Where the banner's plate stood (the banner itself on the tablet, which has no plate).
    graphics::Rect plate() const {
        return pad() ? graphics::Rect {{0, 718}, {320, 50}} : graphics::Rect {{0, 254}, {336, 66}};
    }
    // A point of the salon's counter under the plate (just above the banner on the tablet).
    graphics::Point counter() const {
        return pad() ? graphics::Point {120, 700} : graphics::Point {60, 290};
    }
    // The furniture tab's icon.
    graphics::Point furnitureTab() const {
        return pad() ? graphics::Point {191, 94} : graphics::Point {90, 46};
    }

    MeridianVideoAdProgram() {
        game.reply("btxomponents",
            R"({"iad": 1, "adnoria": 0, "mq": 0, "featuredapp": false, "bannerad": false,)"
            R"( "offerwall": 1})");
        offers.route("GET", "/connect", HttpResponse::text("<Success>true</Success>"));
    }

    std::string environment() const {
        return "QUILLABY_GAME_SERVER_HOST=" + game.host() + " QUILLABY_MOSAIC_HOST="
            + ads.mosaicHost() + " QUILLABY_MERIDIAN_URL=" + ads.meridianURL()
            + " QUILLABY_OFFERWALL_URL=" + offers.baseURL() + "/";
    }

    int run(std::string const& name, std::string const& arguments) const {
        std::string command = "cd '" + out().string()
            + "' && env -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC QUILLABY_NETWORK=online "
            + environment() + " QUILLABY_HOME='" + home(name).string() + "' '"
            + std::string(build_paths::program()) + "' --headless" + (pad() ? " --ipad " : " ")
            + arguments + " >'" + (out() / (name + ".txt")).string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string log(std::string const& name) const {
        return test::ads::readFile(out() / (name + ".txt"));
    }

    // A saved salon after hours at level 3 (its counter can be upgraded), of a player who has
    // seen the tab bar's first-run tour.
    void SetUp() override {
        fs::remove_all(out());
        fs::create_directories(home("start"));
        ASSERT_EQ(run("start", "--salon-day=1 --frames 2"), 0) << log("start");
        auto path = home("start") / "Library" / "Preferences" / "net.quillaby.salon.plist";
        auto save = foundation::PropertyList::dictionaryWithContentsOfFile(path.string());
        ASSERT_TRUE(save) << log("start");
        save->setObject("DATA_SHOPSTATE", "3");
        save->setObject("DATA_CCTAB_FIRSTRUN", "1");
        save->setObject("DATA_SHOPLEVEL", "3");
        ASSERT_TRUE(foundation::PropertyList::writeToFile(base::Value(save), path.string()));
    }

    // Plays the script (from the title to the salon after hours, then steps) to that frame
    // in a fresh copy of the saved salon.
    void play(std::string const& name, std::string const& steps, int last) {
        fs::remove_all(home(name));
        fs::copy(home("start"), home(name), fs::copy_options::recursive);
        std::string script = tapAt(frames::titleTap,
                                 pad() ? graphics::Point {512, 400} : graphics::Point {240, 200})
            + tapAt(
                frames::resumeTap, pad() ? graphics::Point {698, 314} : graphics::Point {355, 100})
            + steps;
        std::ofstream(out() / (name + "-script.txt")) << script;
        ASSERT_EQ(run(name,
                      "--frames " + std::to_string(last) + " --script '"
                          + (out() / (name + "-script.txt")).string() + "' --screenshot '"
                          + shot(name).string() + "'"),
            0)
            << log(name);
    }

    static std::string tapAt(int frame, graphics::Point p) {
        return std::to_string(frame) + " down " + std::to_string(int(p.x)) + " "
            + std::to_string(int(p.y)) + "\n" + std::to_string(frame + 2) + " up "
            + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + "\n";
    }
    static graphics::Point centre(graphics::Rect r) {
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }

    graphics::Image picture(std::string const& name) const {
        auto image = graphics::Image::decodeFile(shot(name));
        EXPECT_TRUE(image) << name;
        return image ? *image : graphics::Image(int(screen().width), int(screen().height));
    }

    // The ad on show: the movie across the whole window, upright, its buttons and countdown.
    void expectTheAdPlaying(graphics::Image const& image, std::string const& name) const {
        SCOPED_TRACE(name);
        float const w = screen().width;
        float const h = screen().height;
        // The movie's ground from edge to edge across the middle, and from the top to the
        // bottom down the middle.
        EXPECT_GT(
            count(image, {{w * 0.1f, h / 2 - 4}, {w * 0.8f, 8}}, movieBlue, 40), int(w * 0.1f))
            << "the movie across the window";
        EXPECT_GT(
            count(image, {{w / 2 - 4, h * 0.1f}, {8, h * 0.8f}}, movieBlue, 40), int(h * 0.1f))
            << "the movie down the window";
        EXPECT_GE(squareLeft(image), 0) << "the movie's square on the middle row";
        for (auto const& button : {replayButton, closeButton}) {
            int grey = count(image, middleOf(button), buttonGrey, 16);
            int title = count(image, middleOf(button), white, 60);
            EXPECT_GT(grey, 500) << "the button's plate";
            EXPECT_GT(title, 10) << "the button's title";
        }
        EXPECT_GT(count(image, {{w - 150, 2}, {145, 16}}, white, 60), 15) << "the countdown";
    }

    // Nothing of the ad: no movie, no plate where the banner stood.
    void expectNothingLeft(graphics::Image const& image, std::string const& name) const {
        SCOPED_TRACE(name);
        float const w = screen().width;
        float const h = screen().height;
        EXPECT_LT(count(image, {{0, 0}, {w, h}}, movieBlue, 40), 20) << "the movie stays";
        EXPECT_LT(count(image, plate(), plateBrown, 12), 40) << "the banner's plate stays";
    }

    test::GameServerStandIn game;
    test::MeridianVideoAdServers ads;
    LoopbackServer offers;
};

TEST_P(MeridianVideoAdProgram, TheVideoAdPlaysUprightItsButtonsAnswerAndItLeavesNothing) {
    // Replay, then Close, then the furniture tab and a tap where the plate stood.
    std::string steps = std::to_string(frames::playing) + " shot playing\n"
        + std::to_string(frames::later) + " shot later\n"
        + tapAt(frames::replayTap, centre(replayButton)) + std::to_string(frames::replayed)
        + " shot replayed\n" + tapAt(frames::closeTap, centre(closeButton))
        + std::to_string(frames::closed) + " shot closed\n"
        + tapAt(frames::closed + 40, furnitureTab()) + tapAt(frames::closed + 100, counter());
    play("buttons", steps, frames::closed + 180);
    if (HasFatalFailure())
        return;
    EXPECT_GE(ads.meridian.requestCount(), 3u);
    auto playing = picture("buttons-playing");
    auto later = picture("buttons-later");
    expectTheAdPlaying(playing, "playing");
    expectTheAdPlaying(later, "later");
    // Upright: the square moves to the right along the middle row of the screen.
    EXPECT_GT(squareLeft(later), squareLeft(playing) + int(screen().width) / 20);
    // Replay starts the movie again: the square is back near the left.
    auto replayed = picture("buttons-replayed");
    expectTheAdPlaying(replayed, "replayed");
    EXPECT_LT(squareLeft(replayed), squareLeft(later) - int(screen().width) / 10);
    // Close ends it: the salon, and nothing of the ad.
    auto closed = picture("buttons-closed");
    expectNothingLeft(closed, "closed");
    // The counter under where the plate stood takes its tap: its upgrade panel opens.
    auto tapped = picture("buttons");
    EXPECT_GT(difference(closed, tapped), 10.0) << "the counter's tap opened nothing";
    EXPECT_NE(log("buttons").find("Mosaic closed"), std::string::npos) << log("buttons");

    // Played to its end, it leaves nothing either.
    play("ended",
        std::to_string(frames::ended) + " shot after\n" + tapAt(frames::ended + 40, furnitureTab())
            + tapAt(frames::ended + 100, counter()),
        frames::ended + 180);
    if (HasFatalFailure())
        return;
    auto after = picture("ended-after");
    expectNothingLeft(after, "ended");
    EXPECT_GT(difference(after, picture("ended")), 10.0) << "the counter's tap opened nothing";
}

INSTANTIATE_TEST_SUITE_P(Devices, MeridianVideoAdProgram, ::testing::Values(false, true),
    [](auto const& device) { return device.param ? "Tablet" : "Phone"; });

}
