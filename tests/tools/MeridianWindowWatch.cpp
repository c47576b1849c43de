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
// Every run checks the order of the movie's pictures from the show: the served movie's pictures
// are decoded in the tool (the project's movie reader), and the picture area of each frame with
// the panel is matched to the nearest of them, along the rows across its middle (clear of the
// countdown and the buttons), where the square that crosses the movie lies. The run prints which
// picture each frame showed, from the panel's first frame, and every skip: a picture passed over
// that a frame read in time should have caught (the frames are read ~30 ms apart, the pictures
// shown 100 ms each), or a picture shown before one it follows. The second picture is due a
// picture's time (100 ms) after the first.
//
// Without an option, the ad is cached and shown in the window's launch: the banner's first reply
// caches the movie, the next refresh shows it. With --cached-before, the ad's movie is cached on an
// earlier launch: the program is first played headless in the window's saved salon until the
// banner's first reply has cached the movie (the cache's marker names it for the next request),
// and stopped before its show; the window's launch then finds it cached, as a player's next launch
// does, and shows it at the banner's first request. With --shown-before, the earlier launch plays
// on until the ad has been shown from the cache (its first play removes the marker, the movie and
// its record stay); the server serves the same ad again at the window launch's first request, and
// the client shows it from the cache.
//
//   meridian_window_watch [--ipad] [--cached-before | --shown-before] [--out DIR] [--run NAME]
//
// Exit status: 0 when the ad came, no frame was bad and no picture was skipped, 1 when a frame was
// bad or a picture skipped, 2 when the ad never came (or the run could not be set up).

#include <foundation/PropertyList.hpp>
#include <game/shell/MeridianVideoAdServers.hpp>
#include <game/shell/ProgramPictures.hpp>
#include <graphics/Image.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>
#include <support/VirtualDisplay.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// What an earlier launch did with the ad before the window's launch.
enum class Earlier {
    Nothing,
    // Cached its movie and quit before its show.
    Cached,
    // Cached its movie and showed the ad from the cache.
    Shown,
};

struct Options {
    bool pad {false};
    Earlier earlier {Earlier::Nothing};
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

// Where the movie's picture lies on the screen: fitted into the window, its shape kept, centred.
struct PictureArea {
    float x {0};
    float y {0};
    float scale {1};
    int width {0};
    int height {0};
};

PictureArea pictureArea(int windowWidth, int windowHeight, int movieWidth, int movieHeight) {
    float const scale = std::min(
        float(windowWidth) / float(movieWidth), float(windowHeight) / float(movieHeight));
    return {(float(windowWidth) - float(movieWidth) * scale) / 2,
        (float(windowHeight) - float(movieHeight) * scale) / 2, scale, movieWidth, movieHeight};
}

// The rows across the middle of a movie's picture that a frame is matched along (the square lies
// there; the countdown and the buttons do not), and the points sampled along each, in the
// picture's pixels.
constexpr float matchedRows[] = {0.46f, 0.48f, 0.5f, 0.52f, 0.54f};
constexpr int samplesPerRow = 160;

// A picture's red, green and blue at the sampled points: read from a movie's picture (B, G, R, A
// from the top) or from a frame of the window where the area shows it.
using Signature = std::vector<std::uint8_t>;

template<typename Read> Signature signatureOf(PictureArea const& area, Read read) {
    Signature signature;
    signature.reserve(std::size(matchedRows) * samplesPerRow * 3);
    for (float row : matchedRows) {
        for (int i = 0; i < samplesPerRow; ++i) {
            float const x = (float(i) + 0.5f) * float(area.width) / samplesPerRow;
            float const y = row * float(area.height);
            auto const rgb = read(x, y);
            signature.insert(signature.end(), rgb.begin(), rgb.end());
        }
    }
    return signature;
}

Signature signatureOfPicture(media::MoviePicture const& picture, PictureArea const& area) {
    return signatureOf(area, [&](float x, float y) {
        auto const* p
            = &picture.bgra[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 4];
        return std::array<std::uint8_t, 3> {p[2], p[1], p[0]};
    });
}

Signature signatureOfFrame(graphics::Image const& image, PictureArea const& area) {
    auto const pixels = image.pixels();
    return signatureOf(area, [&](float x, float y) {
        int const sx = std::clamp(int(area.x + x * area.scale), 0, image.width() - 1);
        int const sy = std::clamp(int(area.y + y * area.scale), 0, image.height() - 1);
        auto const* p
            = &pixels[(std::size_t(sy) * std::size_t(image.width()) + std::size_t(sx)) * 4];
        return std::array<std::uint8_t, 3> {p[0], p[1], p[2]};
    });
}

double distance(Signature const& a, Signature const& b) {
    long total = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        total += std::abs(int(a[i]) - int(b[i]));
    return double(total) / double(a.size());
}

// Over this mean difference a frame's picture area holds none of the movie's pictures.
constexpr double noPicture = 30;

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

struct PanelFrame;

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
    // The earlier launch of --cached-before or --shown-before, in the window's home.
    bool earlierLaunch();
    // The served movie's pictures, decoded, as the window would show them.
    bool decodeMovie();
    bool prepare();
    pid_t launch(std::string const& display);
    void stop(pid_t pid);

    bool openDisplay(std::string const& name);
    bool findWindow();
    // The screen's pixels where the window lies; grabbedAt_ is then the moment the server's
    // answer came.
    std::optional<graphics::Image> grab();
    // Whether the window's pixels come through memory shared with the X server (set up on the
    // first grab).
    bool sharesMemory();
    void stopSharingMemory();
    // Lets go of the shared image and this side's hold on its segment.
    void releaseSharedImage();
    void tap(graphics::Point p);
    bool reportOrder(std::vector<PanelFrame>& frames) const;

    Options o_;
    Servers servers_;
    graphics::Image title_;
    graphics::Image menu_;
    PictureArea area_;
    // Each picture of the movie, in order, as matched against the frames.
    std::vector<Signature> pictures_;
    double pictureInterval_ {0.1};
    Display* x_ {nullptr};
    int left_ {0};
    int top_ {0};
    Clock::time_point grabbedAt_ {};
    // The shared memory the X server copies the window's pixels into; the first grab sets it
    // up or, failing that, leaves every grab to come over the connection.
    XShmSegmentInfo segment_ {};
    XImage* shared_ {nullptr};
    bool sharingTried_ {false};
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
    if (!decodeMovie())
        return false;
    if (o_.earlier != Earlier::Nothing && !earlierLaunch())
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

bool Run::decodeMovie() {
    auto const& bytes = servers_.ads.movieBytes;
    std::string error;
    // The decoding program is the build's, beside the game rather than this tool; the game finds
    // it where it is.
    ::setenv("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder(), 1);
    auto reader = media::MovieReader::openData(
        std::make_shared<std::vector<std::uint8_t> const>(bytes.begin(), bytes.end()), &error);
    ::unsetenv("QUILLABY_MOVIE_DECODER");
    if (!reader) {
        std::fprintf(
            stderr, "%s: the ad's movie cannot be read: %s\n", device().c_str(), error.c_str());
        return false;
    }
    auto const& info = reader->info();
    area_ = pictureArea(width(), height(), info.width, info.height);
    if (info.frameRate > 0)
        pictureInterval_ = 1 / info.frameRate;
    media::MoviePicture picture;
    media::MovieSound sound;
    std::vector<std::pair<double, Signature>> timed;
    for (;;) {
        auto const step = reader->next(&picture, &sound);
        if (step == media::MovieStep::Picture)
            timed.emplace_back(picture.time, signatureOfPicture(picture, area_));
        else if (step != media::MovieStep::Sound && step != media::MovieStep::More)
            break;
    }
    // In the order they show.
    std::stable_sort(
        timed.begin(), timed.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto& [time, signature] : timed)
        pictures_.push_back(std::move(signature));
    if (pictures_.size() < 2) {
        std::fprintf(stderr, "%s: the ad's movie gave %zu pictures: %s\n", device().c_str(),
            pictures_.size(), reader->error().c_str());
        return false;
    }
    return true;
}

// The window's salon played headless from the title into the salon after hours. For a movie
// cached before, until the banner's first reply has cached the ad's movie and before the
// mediation's next refresh shows it (the program test's video plays about frame 1150): the cache's
// marker then names the movie for the next launch's first request. For an ad shown before, on
// until the refresh after has shown it from the cache and it has played (ten seconds) to its end:
// the marker is gone, the movie and its record stay.
bool Run::earlierLaunch() {
    bool const show = o_.earlier == Earlier::Shown;
    auto tapAt = [](int frame, graphics::Point p) {
        return std::to_string(frame) + " down " + std::to_string(int(p.x)) + " "
            + std::to_string(int(p.y)) + "\n" + std::to_string(frame + 2) + " up "
            + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + "\n";
    };
    std::ofstream(o_.out / "earlier-script.txt")
        << tapAt(300, titleTap()) << tapAt(530, resumeTap());
    fs::copy(home("window"), home("earlier"), fs::copy_options::recursive);
    if (!headless("earlier",
            std::string("--frames ") + (show ? "1900" : "950") + " --script '"
                + (o_.out / "earlier-script.txt").string() + "'"))
        return false;
    fs::path marker, record;
    for (auto const& entry : fs::recursive_directory_iterator(home("earlier"))) {
        if (entry.path().filename() == "cachedVideo.plist")
            marker = entry.path();
        if (entry.path().extension() == ".merarchive")
            record = entry.path();
    }
    if (record.empty() || marker.empty() == !show) {
        std::fprintf(stderr, "%s: the earlier launch %s\n", device().c_str(),
            record.empty() ? "cached no movie"
                : show     ? "did not show the ad from the cache"
                           : "showed the ad");
        return false;
    }
    fs::remove_all(home("window"));
    fs::copy(home("earlier"), home("window"), fs::copy_options::recursive);
    std::printf("%s %s: the ad's movie cached on an earlier launch%s (%s)\n", device().c_str(),
        o_.run.c_str(), show ? " and the ad shown from the cache" : ", the ad not shown",
        fs::relative(record, home("window").parent_path()).c_str());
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

// Whether the X server refused a request since this was last cleared.
bool xRefused = false;

int ignoreErrors(Display*, XErrorEvent*) {
    xRefused = true;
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

// Over the connection a tablet's frame is 3 MB that the server writes out and the watch reads in,
// both sharing the machine with the game: on a busy machine that took up to 100 ms, and the
// frame could then hold the screen of any moment in it. Shared memory leaves the server a copy
// to make, so that the moment a frame was answered lies close to the screen it holds.
bool Run::sharesMemory() {
    if (sharingTried_)
        return shared_ != nullptr;
    sharingTried_ = true;
    if (!XShmQueryExtension(x_))
        return false;
    int const screen = DefaultScreen(x_);
    shared_ = XShmCreateImage(x_, DefaultVisual(x_, screen), unsigned(DefaultDepth(x_, screen)),
        ZPixmap, nullptr, &segment_, unsigned(width()), unsigned(height()));
    if (!shared_)
        return false;
    segment_.shmid = shmget(IPC_PRIVATE,
        std::size_t(shared_->bytes_per_line) * std::size_t(shared_->height), IPC_CREAT | 0600);
    void* bytes = segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : nullptr;
    if (!bytes || bytes == reinterpret_cast<void*>(-1)) {
        if (segment_.shmid >= 0)
            shmctl(segment_.shmid, IPC_RMID, nullptr);
        XDestroyImage(shared_);
        shared_ = nullptr;
        return false;
    }
    segment_.shmaddr = shared_->data = static_cast<char*>(bytes);
    segment_.readOnly = False;
    xRefused = false;
    bool attached = XShmAttach(x_, &segment_);
    XSync(x_, False);
    attached = attached && !xRefused;
    // Removed now, the segment goes once both sides have let go of it, however the watch ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached)
        releaseSharedImage();
    return shared_ != nullptr;
}

void Run::stopSharingMemory() {
    if (!shared_)
        return;
    XShmDetach(x_, &segment_);
    XSync(x_, False);
    releaseSharedImage();
}

void Run::releaseSharedImage() {
    shmdt(segment_.shmaddr);
    // The image's pixels are the segment's, which is not the image's to free.
    shared_->data = nullptr;
    XDestroyImage(shared_);
    shared_ = nullptr;
}

// The screen's pixels where the window lies, as the X server shows them.
std::optional<graphics::Image> Run::grab() {
    XImage* ximage = nullptr;
    if (sharesMemory()) {
        if (!XShmGetImage(x_, DefaultRootWindow(x_), shared_, left_, top_, AllPlanes))
            return std::nullopt;
        ximage = shared_;
    } else {
        ximage = XGetImage(x_, DefaultRootWindow(x_), left_, top_, unsigned(width()),
            unsigned(height()), AllPlanes, ZPixmap);
    }
    grabbedAt_ = Clock::now();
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
    if (ximage != shared_)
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

// A frame with the panel, its picture area read, matched once the watch is over.
struct PanelFrame {
    int n {0};
    double at {0};
    Signature signature;
    // The nearest of the movie's pictures, or -1 for none.
    int picture {-1};
    // When its grab was asked for: the frame is the screen at some moment from then to at.
    double askedAt {0};
};

// Matches each frame with the panel to the nearest of the movie's pictures and prints them from
// the panel's first frame, as runs ("picture x frames") and the pictures no frame held, with every
// skip: a picture followed by one more than one on while the screens the two frames hold were too
// close together for the pictures between to have been shown whole unseen, or by one before it;
// each frame's picture goes to pictures.csv.
// False on a skip, or when the panel's first frame does not hold the first picture.
bool Run::reportOrder(std::vector<PanelFrame>& frames) const {
    for (auto& frame : frames) {
        double best = noPicture;
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            double const d = distance(frame.signature, pictures_[i]);
            if (d < best) {
                best = d;
                frame.picture = int(i);
            }
        }
    }
    std::ofstream csv(o_.out / "pictures.csv");
    csv << "frame,ms_since_resume,picture,grab_ms\n";
    for (auto const& frame : frames)
        csv << frame.n << "," << long(frame.at) << "," << frame.picture << ","
            << long(frame.at - frame.askedAt) << "\n";
    std::string runs;
    std::string skips;
    int shown = 0;
    PanelFrame const* last = nullptr;
    std::optional<double> secondAt;
    int second = -1;
    for (auto const& frame : frames) {
        if (!runs.empty() && last && frame.picture == last->picture && frame.n == last->n + 1) {
            ++shown;
        } else {
            if (!runs.empty())
                runs += "x" + std::to_string(shown) + " ";
            runs += frame.picture < 0 ? std::string("-") : std::to_string(frame.picture);
            shown = 1;
        }
        if (frame.picture >= 1 && !secondAt) {
            secondAt = frame.at;
            second = frame.picture;
        }
        PanelFrame const* before = last;
        last = &frame;
        if (frame.picture < 0 || !before || before->picture < 0)
            continue;
        int const jump = frame.picture - before->picture;
        // Each frame is the screen at a moment between its grab's asking and its answer: the two
        // screens lie at most from the one's asking to the other's answer apart.
        double const gap = (frame.at - before->askedAt) / 1000;
        // The pictures between the two were each on show a picture's time: a gap between the
        // screens shorter than theirs together (a frame's time allowed) saw one of them passed
        // over.
        bool const passedOver = jump > 1 && double(jump - 1) * pictureInterval_ > gap + 0.017;
        if (passedOver || jump < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%s%d -> %d at #%d (at most %.0f ms after #%d)",
                skips.empty() ? "" : ", ", before->picture, frame.picture, frame.n, gap * 1000,
                before->n);
            skips += text;
        }
    }
    if (!runs.empty())
        runs += "x" + std::to_string(shown);
    std::string next = "none";
    if (secondAt && !frames.empty()) {
        char text[128];
        std::snprintf(text, sizeof text,
            "#%d +%.0f ms after the panel's first frame (picture 1 due +%.0f)", second,
            *secondAt - frames.front().at, pictureInterval_ * 1000);
        next = text;
    }
    // The pictures up to the last seen that no frame held: each was on show only between two
    // frames, if at all.
    std::vector<bool> seen;
    for (auto const& frame : frames) {
        if (frame.picture < 0)
            continue;
        seen.resize(std::max(seen.size(), std::size_t(frame.picture) + 1));
        seen[std::size_t(frame.picture)] = true;
    }
    std::string unseen;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i])
            unseen += (unseen.empty() ? "" : " ") + std::to_string(i);
    }
    std::printf("%s %s: pictures from the show (picture x frames): %s; in no frame: %s\n",
        device().c_str(), o_.run.c_str(), runs.empty() ? "none" : runs.c_str(),
        unseen.empty() ? "none" : unseen.c_str());
    std::printf("%s %s: the first picture %s, the next %s; %s\n", device().c_str(), o_.run.c_str(),
        frames.empty() || frames.front().picture < 0
            ? "not in the panel's first frame"
            : ("#" + std::to_string(frames.front().picture) + " in the panel's first frame")
                  .c_str(),
        next.c_str(), skips.empty() ? "in order" : ("skipped: " + skips).c_str());
    return skips.empty() && !frames.empty() && frames.front().picture == 0;
}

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
           "title,panel,picture,close,bad,grab_ms\n";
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
    std::vector<PanelFrame> panelFrames;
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
        auto const asked = Clock::now();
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
            // Both from the Resume, which a tap again above may have moved.
            double const askedAt = std::chrono::duration<double>(asked - resumed).count() * 1000;
            double const at = std::chrono::duration<double>(grabbedAt_ - resumed).count() * 1000;
            auto j = judge(*image);
            int const n = frames++;
            csv << n << "," << long(at) << "," << j.blue << "," << j.countdown << ","
                << j.replayGrey << "," << j.replayTitle << "," << j.closeGrey << "," << j.closeTitle
                << "," << j.panel() << "," << j.picture << "," << j.close << "," << j.bad() << ","
                << long(at - askedAt) << "\n";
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
            if (firstPanel && j.panel())
                panelFrames.push_back({n, at, signatureOfFrame(*image, area_), -1, askedAt});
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
    stopSharingMemory();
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
    bool const inOrder = reportOrder(panelFrames);
    std::fflush(stdout);
    return bad.empty() && inOrder ? 0 : 1;
}

}

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--ipad")
            options.pad = true;
        else if (a == "--cached-before")
            options.earlier = Earlier::Cached;
        else if (a == "--shown-before")
            options.earlier = Earlier::Shown;
        else if (a == "--out" && i + 1 < argc)
            options.out = argv[++i];
        else if (a == "--run" && i + 1 < argc)
            options.run = argv[++i];
        else {
            std::fprintf(stderr,
                "usage: %s [--ipad] [--cached-before | --shown-before] [--out DIR] [--run NAME]\n",
                argv[0]);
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
