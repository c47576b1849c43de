// A program that exits while a video ad it has cached starts to play, as the game may be quit
// then: it makes the movie player for the movie's file and asks it to play (the player opens
// the movie on a worker thread, whose result comes to the main run loop, and then starts
// decoding and its sound), turns the main run loop for a given number of microseconds, or
// until the player decodes its movie ("decoding", thirty seconds at most), and exits from the
// main thread with status 0.
//
//   movie_player_exit_program MOVIE MICROSECONDS|decoding
//
// Status 2 for a bad command line.
#include <foundation/RunLoop.hpp>
#include <ui/MoviePlayerController.hpp>

#include <cstdlib>
#include <string>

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

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    auto const player = ui::MoviePlayerController::create(std::string("file://") + argv[1]);
    player->play();
    auto& loop = foundation::RunLoop::main();
    if (std::string(argv[2]) == "decoding")
        loop.runUntil([&] { return player->hasDecoder(); }, 30);
    else
        loop.runFor(double(std::atol(argv[2])) / 1e6);
    std::exit(0);
}
