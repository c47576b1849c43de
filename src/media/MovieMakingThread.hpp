#pragma once

#include <functional>
#include <memory>

namespace media {

class MovieMakerHold;

// The thread a movie player's decoding processes are made on: the maker of decoding processes
// started and its greeting awaited (MovieMakerHold::startAhead), each process asked of it (or
// started anew where it makes none) and handed its movie (PreparedMovieProcess), and the maker's
// holds taken and let go, so that the thread that asks (the game's main thread, which draws the
// frames) never waits for a decoding process: a maker slow to load its libraries, stopped, silent
// or starving for a processor holds up only this thread, within the maker's bounds. One thread,
// lasting as long as the program and started with the first work, runs the work in the order it
// was given, one piece at a time (the maker answers one request at a time anyway). Each piece is
// awaited work (foundation::AwaitedWork) from when it is given until it is done, so that a
// headless run on a manual clock sees its results at the same simulated moment each run.
// Nothing of the work comes back on its own: what it made is taken by whoever waits for it (a
// movie's open, on its worker thread). Any thread; a forked copy of the program starts a thread
// of its own.
void onMakingThread(std::function<void()> work);

// A hold on the maker of decoding processes (MovieMakerHold) taken on the making thread, with the
// maker started ahead there, and let go there once the last copy of it goes, whichever thread
// that is on: a player holds the maker from its making to its end without its thread waiting for
// the maker's lock, which a process's making holds while the maker loads its libraries. The hold
// is taken before any work given to the making thread after it, and let go after all work given
// before its end. Made with make; any thread.
class MakerHoldOnMakingThread {
public:
    static std::shared_ptr<MakerHoldOnMakingThread> make();
    ~MakerHoldOnMakingThread();
    MakerHoldOnMakingThread(MakerHoldOnMakingThread const&) = delete;
    MakerHoldOnMakingThread& operator=(MakerHoldOnMakingThread const&) = delete;

private:
    MakerHoldOnMakingThread() = default;
    // The hold, read and written on the making thread only.
    std::shared_ptr<std::unique_ptr<MovieMakerHold>> hold_;
};

}
