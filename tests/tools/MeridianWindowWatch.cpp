// Watches a Meridian Media video ad come over the salon in a real window, as a player sees it.
//
// One run: the loopback servers of the program test (tests/game/shell/MeridianVideoAdServers.hpp)
// and a saved salon after hours, the program played in a window on an X server of its own (no
// script: the game runs on the real clock, as for a player), the title and the main menu's
// Resume tapped through the XTest extension once the window shows them, then the window's
// pixels read from the X server every ~30 ms until the ad has come and gone. Each frame is
// judged: is the ad's panel there (its countdown, its Replay or Close, or its movie), is the
// movie's picture there (its blue ground across the middle), is the Close there (its grey
// plate and white title). A frame with the panel but neither picture nor Close is a bad frame,
// written as a PNG. The figures are printed on one line; every frame's judgement goes to
// frames.csv in the output folder.
//
// With --cached-before, the ad's movie is cached on an earlier launch: the program is first played
// headless in the window's saved salon until the banner's first reply has cached the movie (the
// cache's marker names it for the next request), and stopped before its show; the window's launch
// then finds it cached, as a player's next launch does, and shows it at the banner's first request.
//
//   meridian_window_watch [--ipad] [--cached-before] [--out DIR] [--run NAME]
//
// Exit status: 0 when the ad came and no frame was bad, 1 when a frame was bad, 2 when the
// ad never came (or the run could not be set up).

#include <foundation/PropertyList.hpp>
#include <game/shell/MeridianVideoAdServers.hpp>
#include <game/shell/ProgramPictures.hpp>
#include <graphics/Image.hpp>
#include <support/BuildPaths.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>
#include <support/VirtualDisplay.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::countNear;

constexpr graphics::Rgba movieBlue {20, 20, 200, 255};
constexpr graphics::Rgba buttonGrey {32, 32, 32, 255};
constexpr graphics::Rgba white {255, 255, 255, 255};
constexpr graphics::Rect replayButton = test::MeridianVideoAdServers::replayButton;
constexpr graphics::Rect closeButton = test::MeridianVideoAdServers::closeButton;

// How often the window is read, and how long a run may take at most.
constexpr auto captureInterval = std::chrono::milliseconds(30);
constexpr double launchLimit = 300;
constexpr double adLimit = 240;
// Once the panel has gone, how long the window is watched further for it to come back.
constexpr double afterAd = 2;
// The mean difference per channel under which the window shows a reference screen.
constexpr double sameScreen = 12;
// Bad frames kept as pictures at most.
constexpr int badFramesKept = 40;

struct Options {
    bool pad {false};
    bool cachedBefore {false};
    fs::path out;
    std::string run {"run"};
};

int count(graphics::Image const& image, graphics::Rect r, graphics::Rgba colour, int tolerance) {
    return countNear(image, int(r.origin.x), int(r.origin.y), int(r.origin.x + r.size.width),
        int(r.origin.y + r.size.height), colour, tolerance);
}

graphics::Rect middleOf(graphics::Rect r) {
    return {{r.origin.x + 2, r.origin.y + 2}, {r.size.width - 4, r.size.height - 4}};
}

// What a frame shows of the ad.
struct Judgement {
    int blue {0};
    int countdown {0};
    int replayGrey {0};
    int replayTitle {0};
    int closeGrey {0};
    int closeTitle {0};
    bool picture {false};
    bool close {false};
    bool replay {false};
    bool countdownShown {false};
    bool panel() const { return countdownShown || replay || close || picture; }
    bool bad() const { return panel() && !picture && !close; }
};

Judgement judge(graphics::Image const& image) {
    float const w = float(image.width());
    float const h = float(image.height());
    Judgement j;
    // The movie's ground across the middle row (the program test's measure).
    j.blue = count(image, {{w * 0.1f, h / 2 - 4}, {w * 0.8f, 8}}, movieBlue, 40);
    j.picture = j.blue > int(w * 0.1f);
    // The countdown's white text at the top right.
    j.countdown = count(image, {{w - 150, 2}, {145, 16}}, white, 60);
    j.countdownShown = j.countdown > 15;
    // A button shown: its grey plate and its white title (the program test's measure).
    j.replayGrey = count(image, middleOf(replayButton), buttonGrey, 16);
    j.replayTitle = count(image, middleOf(replayButton), white, 60);
    j.replay = j.replayGrey > 500 && j.replayTitle > 10;
    j.closeGrey = count(image, middleOf(closeButton), buttonGrey, 16);
    j.closeTitle = count(image, middleOf(closeButton), white, 60);
    j.close = j.closeGrey > 500 && j.closeTitle > 10;
    return j;
}

// Seconds since the epoch, to set the frames beside other records of the run.
double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double difference(graphics::Image const& a, graphics::Image const& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return 1e9;
    return test::meanDifference(a, b, 0, 0, a.width(), a.height());
}

std::string readFile(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The servers of a run and the program's environment.
class Servers {
public:
    Servers() {
        game.reply("btxomponents",
            R"({"iad": 1, "adnoria": 0, "mq": 0, "featuredapp": false, "bannerad": false,)"
            R"( "offerwall": 1})");
        offers.route("GET", "/connect", test::HttpResponse::text("<Success>true</Success>"));
    }
    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"TZ", "UTC"}, {"QUILLABY_NETWORK", "online"},
            {"QUILLABY_GAME_SERVER_HOST", game.host()}, {"QUILLABY_MOSAIC_HOST", ads.mosaicHost()},
            {"QUILLABY_MERIDIAN_URL", ads.meridianURL()},
            {"QUILLABY_OFFERWALL_URL", offers.baseURL() + "/"}};
    }

    test::GameServerStandIn game;
    test::MeridianVideoAdServers ads;
    test::LoopbackServer offers;
};

class Run {
public:
    explicit Run(Options options)
        : o_(std::move(options)) { }

    int main();

private:
    std::string device() const { return o_.pad ? "tablet" : "phone"; }
    int width() const { return o_.pad ? 1024 : 480; }
    int height() const { return o_.pad ? 768 : 320; }
    graphics::Point titleTap() const {
        return o_.pad ? graphics::Point {512, 400} : graphics::Point {240, 200};
    }
    graphics::Point resumeTap() const {
        return o_.pad ? graphics::Point {698, 314} : graphics::Point {355, 100};
    }
    fs::path home(std::string const& name) const { return o_.out / "homes" / name; }

    // A headless run of the program (the sandbox and the reference screens).
    bool headless(std::string const& name, std::string const& arguments) const;
    // The earlier launch of --cached-before, in the window's home.
    bool cacheOnEarlierLaunch();
    bool prepare();
    pid_t launch(std::string const& display);
    void stop(pid_t pid);

    bool openDisplay(std::string const& name);
    bool findWindow();
    std::optional<graphics::Image> grab();
    void tap(graphics::Point p);

    Options o_;
    Servers servers_;
    graphics::Image title_;
    graphics::Image menu_;
    Display* x_ {nullptr};
    int left_ {0};
    int top_ {0};
};

bool Run::headless(std::string const& name, std::string const& arguments) const {
    std::string command = "cd '" + o_.out.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY";
    for (auto const& [key, value] : servers_.environment())
        command += " " + key + "='" + value + "'";
    command += " QUILLABY_HOME='" + home(name).string() + "' '"
        + std::string(build_paths::program()) + "' --headless" + (o_.pad ? " --ipad " : " ")
        + arguments + " >'" + (o_.out / (name + ".txt")).string() + "' 2>&1";
    int raw = std::system(command.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        std::fprintf(stderr, "%s: the headless run \"%s\" failed:\n%s\n", device().c_str(),
            name.c_str(), readFile(o_.out / (name + ".txt")).c_str());
        return false;
    }
    return true;
}

// A saved salon after hours at level 3 of a player who has seen the tab bar's first-run tour
// (as the program test has it), and the title and main menu as they look headless.
bool Run::prepare() {
    fs::remove_all(o_.out);
    fs::create_directories(home("start"));
    if (!headless("start", "--salon-day=1 --frames 2"))
        return false;
    auto path = home("start") / "Library" / "Preferences" / "net.quillaby.salon.plist";
    auto save = foundation::PropertyList::dictionaryWithContentsOfFile(path.string());
    if (!save) {
        std::fprintf(stderr, "%s: no saved salon\n", device().c_str());
        return false;
    }
    save->setObject("DATA_SHOPSTATE", "3");
    save->setObject("DATA_CCTAB_FIRSTRUN", "1");
    save->setObject("DATA_SHOPLEVEL", "3");
    if (!foundation::PropertyList::writeToFile(base::Value(save), path.string()))
        return false;
    for (auto const* name : {"title", "menu", "window"})
        fs::copy(home("start"), home(name), fs::copy_options::recursive);
    if (o_.cachedBefore && !cacheOnEarlierLaunch())
        return false;
    auto p = titleTap();
    std::ofstream(o_.out / "menu-script.txt") << "300 down " << int(p.x) << " " << int(p.y)
                                              << "\n302 up " << int(p.x) << " " << int(p.y) << "\n";
    if (!headless("title", "--frames 290 --screenshot '" + (o_.out / "title.png").string() + "'")
        || !headless("menu",
            "--frames 600 --script '" + (o_.out / "menu-script.txt").string() + "' --screenshot '"
                + (o_.out / "menu.png").string() + "'"))
        return false;
    auto title = graphics::Image::decodeFile(o_.out / "title.png");
    auto menu = graphics::Image::decodeFile(o_.out / "menu.png");
    if (!title || !menu)
        return false;
    title_ = title->withFormat(graphics::Image::Format::RGBA8);
    menu_ = menu->withFormat(graphics::Image::Format::RGBA8);
    return true;
}

// The window's salon played headless from the title into the salon after hours, until the banner's
// first reply has cached the ad's movie and before the mediation's next refresh shows it (the
// program test's video plays about frame 1150): the cache's marker then names the movie for the
// next launch's first request.
bool Run::cacheOnEarlierLaunch() {
    auto tapAt = [](int frame, graphics::Point p) {
        return std::to_string(frame) + " down " + std::to_string(int(p.x)) + " "
            + std::to_string(int(p.y)) + "\n" + std::to_string(frame + 2) + " up "
            + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + "\n";
    };
    std::ofstream(o_.out / "earlier-script.txt")
        << tapAt(300, titleTap()) << tapAt(530, resumeTap());
    fs::copy(home("window"), home("earlier"), fs::copy_options::recursive);
    if (!headless(
            "earlier", "--frames 950 --script '" + (o_.out / "earlier-script.txt").string() + "'"))
        return false;
    fs::path marker;
    for (auto const& entry : fs::recursive_directory_iterator(home("earlier"))) {
        if (entry.path().filename() == "cachedVideo.plist")
            marker = entry.path();
    }
    if (marker.empty()) {
        std::fprintf(stderr, "%s: the earlier launch cached no movie\n", device().c_str());
        return false;
    }
    fs::remove_all(home("window"));
    fs::copy(home("earlier"), home("window"), fs::copy_options::recursive);
    std::printf("%s %s: the ad's movie cached on an earlier launch (%s)\n", device().c_str(),
        o_.run.c_str(), fs::relative(marker, home("window").parent_path()).c_str());
    return true;
}

// The program in a window on the display, in a process group of its own (its decoding
// processes with it), on the real clock.
pid_t Run::launch(std::string const& display) {
    auto environment = servers_.environment();
    std::string const program = build_paths::program();
    std::string const log = (o_.out / "window.txt").string();
    std::string const homePath = home("window").string();
    std::string const folder = o_.out.string();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QUILLABY_HOME", homePath.c_str(), 1);
    for (auto const& [key, value] : environment)
        setenv(key.c_str(), value.c_str(), 1);
    if (o_.pad)
        execl(program.c_str(), program.c_str(), "--ipad", static_cast<char*>(nullptr));
    else
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

void Run::stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The rest of its group (a decoding process) goes too.
            kill(-pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

bool Run::openDisplay(std::string const& name) {
    XSetErrorHandler(ignoreErrors);
    x_ = XOpenDisplay(name.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    return x_ && XTestQueryExtension(x_, &event, &error, &major, &minor);
}

// The game's window: a window on the screen of the game's size.
bool Run::findWindow() {
    Window root = DefaultRootWindow(x_);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a {};
        if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (a.width == width() && a.height == height()) {
            left_ = a.x + a.border_width;
            top_ = a.y + a.border_width;
            found = true;
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The screen's pixels where the window lies, as the X server shows them.
std::optional<graphics::Image> Run::grab() {
    XImage* ximage = XGetImage(x_, DefaultRootWindow(x_), left_, top_, unsigned(width()),
        unsigned(height()), AllPlanes, ZPixmap);
    if (!ximage)
        return std::nullopt;
    graphics::Image image(width(), height());
    auto pixels = image.pixels();
    bool const plain = ximage->bits_per_pixel == 32 && ximage->red_mask == 0xff0000
        && ximage->green_mask == 0xff00 && ximage->blue_mask == 0xff
        && ximage->byte_order == LSBFirst;
    for (int y = 0; y < height(); ++y) {
        auto const* row = reinterpret_cast<std::uint8_t const*>(ximage->data)
            + std::size_t(y) * std::size_t(ximage->bytes_per_line);
        for (int x = 0; x < width(); ++x) {
            auto* to = &pixels[(std::size_t(y) * std::size_t(width()) + std::size_t(x)) * 4];
            if (plain) {
                to[0] = row[x * 4 + 2];
                to[1] = row[x * 4 + 1];
                to[2] = row[x * 4 + 0];
            } else {
                unsigned long p = XGetPixel(ximage, x, y);
                to[0] = std::uint8_t((p & ximage->red_mask) >> 16);
                to[1] = std::uint8_t((p & ximage->green_mask) >> 8);
                to[2] = std::uint8_t(p & ximage->blue_mask);
            }
            to[3] = 255;
        }
    }
    XDestroyImage(ximage);
    return image;
}

void Run::tap(graphics::Point p) {
    XTestFakeMotionEvent(x_, -1, left_ + int(p.x), top_ + int(p.y), CurrentTime);
    XFlush(x_);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XFlush(x_);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
}

// A frame kept to be written once the watch is over (writing it at once would hold up the
// frames that follow).
struct Frame {
    std::string name;
    graphics::Image image;
};

int Run::main() {
    if (!prepare())
        return 2;
    test::VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "%s: no X server: %s\n", device().c_str(), display.why().c_str());
        return 2;
    }
    display.useInThisProcess();
    if (!openDisplay(display.name())) {
        std::fprintf(stderr, "%s: the X server %s (with XTest) cannot be opened\n",
            device().c_str(), display.name().c_str());
        return 2;
    }
    auto const start = Clock::now();
    auto since = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    pid_t game = launch(display.name());

    std::ofstream csv(o_.out / "frames.csv");
    csv << "frame,ms_since_resume,blue,countdown,replay_grey,replay_title,close_grey,close_"
           "title,panel,picture,close,bad\n";
    enum class Step { Window, Title, Menu, Salon } step = Step::Window;
    double bestTitle = 1e9, bestMenu = 1e9;
    double lastTap = -10;
    Clock::time_point resumed {};
    int resumeTaps = 1;
    double previousAt = 0;
    double longestGap = 0;
    int frames = 0;
    std::optional<int> firstPanel, firstClose, firstPicture, lastPanel;
    std::optional<double> panelAt, closeAt, pictureAt, lastPanelAt;
    std::vector<int> bad;
    std::vector<Frame> kept;
    std::string failure;

    auto keep = [&](std::string const& name, graphics::Image const& image) {
        kept.push_back({name, image});
    };

    while (true) {
        auto const tick = Clock::now();
        int status = 0;
        if (waitpid(game, &status, WNOHANG) == game) {
            failure = "the game stopped: " + readFile(o_.out / "window.txt");
            game = -1;
            break;
        }
        if (step != Step::Salon && since(start) > launchLimit) {
            failure = "the salon was not reached (title " + std::to_string(bestTitle) + ", menu "
                + std::to_string(bestMenu) + ")";
            break;
        }
        if (step == Step::Salon && since(resumed) > adLimit) {
            if (!firstPanel)
                failure = "no ad came";
            break;
        }
        if (step == Step::Window) {
            if (findWindow())
                step = Step::Title;
            std::this_thread::sleep_for(captureInterval);
            continue;
        }
        auto image = grab();
        if (!image) {
            std::this_thread::sleep_for(captureInterval);
            continue;
        }
        if (step == Step::Title) {
            double d = difference(*image, title_);
            bestTitle = std::min(bestTitle, d);
            if (d < sameScreen && since(start) - lastTap > 3) {
                tap(titleTap());
                lastTap = since(start);
            }
            double m = difference(*image, menu_);
            bestMenu = std::min(bestMenu, m);
            if (m < sameScreen)
                step = Step::Menu;
        }
        if (step == Step::Menu) {
            double m = difference(*image, menu_);
            bestMenu = std::min(bestMenu, m);
            if (m < sameScreen) {
                // Resume, once the menu has had a moment to take taps.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                tap(resumeTap());
                resumed = Clock::now();
                step = Step::Salon;
                csv << "# Resume tapped at " << std::fixed << wallClock() << "\n";
            }
        } else if (step == Step::Salon) {
            // A Resume tapped before the menu takes taps (on a loaded machine its last moves
            // may still be on their way) leaves the menu: it is tapped again.
            if (!firstPanel && since(resumed) > 3 && difference(*image, menu_) < sameScreen) {
                tap(resumeTap());
                resumed = Clock::now();
                ++resumeTaps;
                csv << "# Resume tapped again at " << std::fixed << wallClock() << "\n";
                frames = 0;
            }
            double const at = since(resumed) * 1000;
            auto j = judge(*image);
            int const n = frames++;
            csv << n << "," << long(at) << "," << j.blue << "," << j.countdown << ","
                << j.replayGrey << "," << j.replayTitle << "," << j.closeGrey << "," << j.closeTitle
                << "," << j.panel() << "," << j.picture << "," << j.close << "," << j.bad() << "\n";
            // How far apart the frames read while the panel is up are (the reader shares the
            // machine with the game).
            if (lastPanelAt && j.panel())
                longestGap = std::max(longestGap, at - previousAt);
            previousAt = at;
            if (j.panel()) {
                if (!firstPanel) {
                    firstPanel = n;
                    panelAt = at;
                    keep("first-panel", *image);
                }
                lastPanel = n;
                lastPanelAt = at;
            }
            if (firstPanel && j.close && !firstClose) {
                firstClose = n;
                closeAt = at;
                keep("first-close", *image);
            }
            if (firstPanel && j.picture && !firstPicture) {
                firstPicture = n;
                pictureAt = at;
                keep("first-picture", *image);
            }
            // A look at the panel every half second or so.
            if (firstPanel && j.panel() && (n - *firstPanel) % 16 == 0 && n - *firstPanel < 400)
                keep("panel-" + std::to_string(n), *image);
            if (j.bad()) {
                if (int(bad.size()) < badFramesKept)
                    keep("bad-" + std::to_string(n), *image);
                bad.push_back(n);
            }
            // The ad came and went.
            if (lastPanelAt && !j.panel() && at - *lastPanelAt > afterAd * 1000)
                break;
        }
        std::this_thread::sleep_until(tick + captureInterval);
    }
    stop(game);
    XCloseDisplay(x_);
    for (auto const& frame : kept)
        frame.image.writePNG(o_.out / (frame.name + ".png"));

    auto frameText = [](std::optional<int> n, std::optional<double> at) {
        if (!n)
            return std::string("none");
        char text[64];
        std::snprintf(text, sizeof text, "#%d (%.0f ms)", *n, *at);
        return std::string(text);
    };
    auto after = [&](std::optional<double> at) {
        if (!at || !panelAt)
            return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.0f ms", *at - *panelAt);
        return std::string(text);
    };
    std::string badText;
    for (std::size_t i = 0; i < bad.size(); ++i)
        badText += (i ? "," : "") + std::to_string(bad[i]);
    double load[3] = {0, 0, 0};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf("%s %s: frames %d, panel %s, close %s (+%s), picture %s (+%s), last panel #%s, "
                "bad frames %zu%s%s, longest gap between frames with the panel %.0f ms, load "
                "%.2f%s\n",
        device().c_str(), o_.run.c_str(), frames, frameText(firstPanel, panelAt).c_str(),
        frameText(firstClose, closeAt).c_str(), after(closeAt).c_str(),
        frameText(firstPicture, pictureAt).c_str(), after(pictureAt).c_str(),
        lastPanel ? std::to_string(*lastPanel).c_str() : "none", bad.size(), bad.empty() ? "" : " ",
        badText.c_str(), longestGap, load[0],
        resumeTaps > 1 ? (", Resume tapped " + std::to_string(resumeTaps) + " times").c_str() : "");
    if (!failure.empty()) {
        std::printf("%s %s: %s\n", device().c_str(), o_.run.c_str(), failure.c_str());
        return 2;
    }
    std::fflush(stdout);
    return bad.empty() ? 0 : 1;
}

}

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--ipad")
            options.pad = true;
        else if (a == "--cached-before")
            options.cachedBefore = true;
        else if (a == "--out" && i + 1 < argc)
            options.out = argv[++i];
        else if (a == "--run" && i + 1 < argc)
            options.run = argv[++i];
        else {
            std::fprintf(
                stderr, "usage: %s [--ipad] [--cached-before] [--out DIR] [--run NAME]\n", argv[0]);
            return 2;
        }
    }
    if (options.out.empty())
        options.out = fs::path(build_paths::buildDir()) / "meridian-window"
            / (options.pad ? "tablet" : "phone") / options.run;
    options.out = fs::absolute(options.out);
    std::signal(SIGPIPE, SIG_IGN);
    return Run(options).main();
}
