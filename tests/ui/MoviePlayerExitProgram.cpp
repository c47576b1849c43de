// A program that exits while a video ad it has cached starts to play, as the game may be quit
// then: it makes the movie player for the movie's file and asks it to play (the player opens
// the movie on a worker thread, whose result comes to the main run loop, and then starts
// decoding and its sound), turns the main run loop for a given number of microseconds, or
// until the player decodes its movie ("decoding", thirty seconds at most), and exits from the
// main thread with status 0. With "stopped", once the player decodes its movie it is stopped,
// its decoder handed to the teardown thread behind work that takes 0.3 s (as a decoding process
// slow to end would), and the program exits at once: as its last act at exit it checks that the
// movie's decoding process is reaped by then (its own children counted before the stop, less
// the maker's that the exit ends), else status 3.
//
//   movie_player_exit_program MOVIE MICROSECONDS|decoding|stopped
//
// Status 2 for a bad command line.
#include <foundation/RunLoop.hpp>
#include <media/MovieTeardown.hpp>
#include <ui/MoviePlayerController.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

// The program exits with its movie's work under way on purpose: what that work holds when it
// does is no leak for LeakSanitizer to report, nor are the threads it leaves unjoined (the sound
// output's, ended by the exit) for ThreadSanitizer (in a build with a sanitizer).
extern "C" char const* __lsan_default_options();
extern "C" char const* __lsan_default_options() {
    return "detect_leaks=0";
}
extern "C" char const* __tsan_default_options();
extern "C" char const* __tsan_default_options() {
    return "report_thread_leaks=0";
}

namespace {

// This process's children, reaped or not (a zombie too), by each of its threads' lists.
std::set<int> children() {
    std::set<int> found;
    std::error_code ignored;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream list(task.path() / "children");
        for (int pid = 0; list >> pid;)
            found.insert(pid);
    }
    return found;
}

// The children there as the player was stopped.
std::set<int> atTheStop;

// Run last at exit: of the children there at the stop, the maker's is there still (ended by the
// exit, not reaped), the decoding process's not.
void checkReaped() {
    auto const now = children();
    std::size_t left = 0;
    for (int pid : atTheStop)
        left += now.count(pid);
    if (atTheStop.empty() || left >= atTheStop.size())
        ::_exit(3);
}

}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::string const until = argv[2];
    if (until == "stopped")
        std::atexit(checkReaped);
    auto const player = ui::MoviePlayerController::create(std::string("file://") + argv[1]);
    player->play();
    auto& loop = foundation::RunLoop::main();
    if (until == "decoding" || until == "stopped")
        loop.runUntil([&] { return player->hasDecoder(); }, 30);
    else
        loop.runFor(double(std::atol(argv[2])) / 1e6);
    if (until == "stopped") {
        atTheStop = children();
        media::MovieTeardown::shared().give(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
        player->stop();
    }
    std::exit(0);
}
