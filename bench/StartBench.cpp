// A start of the game to its main menu, as a player meets it: the real executable run
// headless (`quillaby --headless`), from exec to the line the game writes once the first
// frame that shows the main menu is drawn ("Main menu shown"), beside the smallest
// program that draws one frame through the same EGL and driver (quillaby-minimal-egl,
// from exec to its "first frame drawn"). Each program is killed when its line arrives;
// its peak resident memory up to then is a counter (peak_rss_mb). The start-up budget
// (300 ms, or 2.2 times the minimal program's first frame) is held against the first
// pair; both run on the wall clock, the files in the system's cache as on a second launch.
//
// The in-process pair stays as a view of the loading alone: `game::MainScene` made on a
// fresh director whose surface already exists, drawn a frame every 1/60 s of the manual
// clock while the loading screen preloads the bundle's sound effects and effect sheets,
// beside the same director drawing an empty scene for as many frames.

#include "Compare.hpp"

#include <engine/ActionManager.hpp>
#include <engine/Director.hpp>
#include <engine/Scene.hpp>
#include <engine/Scheduler.hpp>
#include <engine/StaticFileCache.hpp>
#include <engine/TextureMgr.hpp>
#include <engine/TouchDispatcher.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainScene.hpp>
#include <game/shell/OpenALEngine.hpp>
#include <game/shell/SoundEngine.hpp>
#include <graphics/Surface.hpp>
#include <support/BuildPaths.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// A start never takes more frames than this; more means the loading is stuck.
constexpr int FrameLimit = 600;

// The headless surface and the game's folders, made once for the program.
struct Stage {
    Stage() {
        foundation::Sandbox::setRoot(bench::freshFolder("home").string());
        foundation::Bundle::setMainBundlePath(build_paths::bundleDir());
        surface = graphics::Surface::createHeadless({});
        bench::require(bool(surface), "an off-screen surface");
        ui::Screen::mainScreen().setSurface(surface);
    }

    base::Ref<graphics::Surface> surface;
};

Stage& stage() {
    static Stage instance;
    return instance;
}

// Everything a start makes goes, so that the next one starts cold (the files stay in
// the system's cache, as they would on a second launch).
void resetGame() {
    game::GameGlobals::reset();
    engine::Director::purgeSharedDirector();
    engine::ActionManager::purgeSharedManager();
    engine::Scheduler::purgeSharedScheduler();
    engine::TextureMgr::purgeSharedTextureMgr();
    engine::StaticFileCache::clearCache();
    engine::TouchDispatcher::sharedDispatcher().removeAllDelegates();
    game::SoundEngine::releaseManager();
    game::OpenALEngine::shutdownOpenAlEngine();
    foundation::RunLoop::main().reset();
    foundation::UserDefaults::resetStandardUserDefaults();
}

// Runs a scene on a fresh director in a window of the phone's screen, a frame every
// 1/60 s of the manual clock, until done answers true; answers the frames drawn.
int play(std::function<base::Ref<engine::Scene>()> const& makeScene,
    std::function<bool(int frame)> const& done) {
    stage();
    foundation::ScopedManualClock clock;
    auto bounds = ui::Screen::mainScreen().bounds();
    auto window = ui::Window::create(bounds);
    window->makeKeyAndVisible();
    auto& director = engine::Director::sharedDirector();
    director.setAnimationInterval(1.0 / 60);
    director.attachInView(window.get(), bounds);
    director.runWithScene(makeScene());
    int frames = 0;
    while (!done(frames) && frames < FrameLimit) {
        foundation::RunLoop::main().runFor(1.0 / 60);
        ++frames;
    }
    director.end();
    window = nullptr;
    resetGame();
    return frames;
}

int startToMainMenu() {
    int frames = play([] { return base::ref_cast<engine::Scene>(game::MainScene::node()); },
        [](int) {
            return game::GameGlobals::shared().curProgramState == game::ProgramStateMainMenu;
        });
    bench::require(frames < FrameLimit, "the main-menu state runs");
    return frames;
}

int framesOfAStart() {
    static int frames = startToMainMenu();
    return frames;
}

void startOurs(benchmark::State& state) {
    framesOfAStart();
    for (auto _ : state)
        benchmark::DoNotOptimize(startToMainMenu());
    state.counters["frames"] = framesOfAStart();
}

void emptyScenePeer(benchmark::State& state) {
    int frames = framesOfAStart();
    for (auto _ : state) {
        int drawn = play(
            [] { return engine::Scene::node(); }, [frames](int frame) { return frame >= frames; });
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["frames"] = frames;
}

double now() {
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

struct Run {
    double seconds {0};
    double peakMegabytes {0};
    // The CPU time of all the program's threads up to its kill: less moved by a busy
    // machine than the wall clock.
    double cpuSeconds {0};
};

// Runs the program with its output on a pipe, from exec until a line holding marker
// arrives; then kills it and answers the time to the line and the peak resident memory.
Run runUntil(
    std::vector<std::string> const& command, std::string const& marker, std::string const& home) {
    int pipeEnds[2];
    bench::require(pipe(pipeEnds) == 0, "a pipe");
    double start = now();
    pid_t child = fork();
    bench::require(child >= 0, "a child process");
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("HOME", home.c_str(), 1);
        std::vector<char*> arguments;
        for (auto const& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string seen;
    char buffer[4096];
    Run run;
    for (;;) {
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, std::size_t(got));
        if (seen.find(marker) != std::string::npos) {
            run.seconds = now() - start;
            break;
        }
        // Keep the tail, where a marker split over two reads would be.
        if (seen.size() > 65536)
            seen.erase(0, seen.size() - marker.size());
    }
    kill(child, SIGKILL);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    if (run.seconds == 0) {
        std::fprintf(stderr, "%s ended without \"%s\"\n", command[0].c_str(), marker.c_str());
        std::exit(1);
    }
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

void timeRuns(
    benchmark::State& state, std::vector<std::string> const& command, std::string const& marker) {
    // A home of its own, kept between runs as a player's is between launches.
    auto home = bench::freshFolder("start-home");
    runUntil(command, marker, home.string()); // the first run fills the caches
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        auto run = runUntil(command, marker, home.string());
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
        cpu += run.cpuSeconds;
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}

void execOurs(benchmark::State& state) {
    timeRuns(
        state, {build_paths::program(), "--headless", "--frames", "100000"}, "Main menu shown");
}

void execMinimal(benchmark::State& state) {
    timeRuns(state, {build_paths::minimalEGL()}, "first frame drawn");
}

// Named as bench::compare names its pairs; timed on the wall clock, since the drawing
// runs on the renderer's own threads as well.
int registered = [] {
    for (auto [name, body] : {std::pair {"Start/exec to the menu's frame/ours", &execOurs},
             std::pair {"Start/exec to the menu's frame/minimal EGL program", &execMinimal}})
        benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMillisecond)->UseManualTime();
    for (auto [name, body] : {std::pair {"Start/in process, scene to menu/ours", &startOurs},
             std::pair {"Start/in process, scene to menu/empty scene", &emptyScenePeer}})
        benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

}
