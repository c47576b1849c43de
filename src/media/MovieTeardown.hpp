#pragma once

#include <foundation/AwaitedWork.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace media {

// Tears down what a movie held, on a thread of its own, so that the thread that lets go of it (a
// player's, the game's main thread, which draws the frames) waits for none of it: a decoder's
// sound output disposed of, its decoding thread's work awaited, its pictures' buffers and the
// C library's free pages given back to the system, its reader's decoding process ended and
// reaped (MovieDecoder's destruction), or a reader, a sound output or a picture's buffer alone.
// That takes 15-112 ms of real time at a movie's end, more on a busy machine, where handing it
// here takes a lock no one holds for longer than a push or a pop.
//
// The object owns its thread, started with the first work and ended with the object: its end
// (end, or its destruction) runs every piece of work given before it, in order, and joins the
// thread; work given after it runs on the thread that gives it, at once. The work is run one
// piece at a time, in the order it was given; nothing of it comes back to whoever gave it, but
// each piece is awaited work (foundation::AwaitedWork) from when it is given until it is done, so
// that a headless run on a manual clock finds a movie's process gone (and its maker's hold as it
// would be) at the same simulated moment each run. What
// is handed over must need nothing of the thread that gave it: a decoder calls nothing of its
// player's, and its player has given back the picture on show before it lets go of it.
//
// The program's own (shared) is never destroyed: it is ended at the program's exit, by the game's
// exit steps and, for a program that leaves through exit() from elsewhere, by a handler the first
// work registers (so that it runs before the clean-up of anything the work's objects were made
// with), so that a teardown under way as the program exits completes, its process reaped and its
// sound output disposed of before OpenAL's library cleans up. A forked copy of the program starts
// a thread of its own. Any thread.
class MovieTeardown {
public:
    MovieTeardown() = default;
    ~MovieTeardown();
    MovieTeardown(MovieTeardown const&) = delete;
    MovieTeardown& operator=(MovieTeardown const&) = delete;

    // The program's, made on first use.
    static MovieTeardown& shared();
    // Ends the program's, when it was made (end); may run again. Run at the program's exit.
    static void endSharedForExit();

    // Runs work on the thread, after the work given before it; on the calling thread when the
    // object has ended or no thread can be started.
    void give(std::function<void()> work);
    // Destroys held on the thread (nothing for null).
    template<typename T> void tearDown(std::unique_ptr<T> held) {
        if (held)
            give([held = std::shared_ptr<T>(std::move(held))]() mutable { held.reset(); });
    }
    // Waits until the work given so far is done: for tests and measurements.
    void waitUntilDone();
    // Runs the work given so far, waits for it and ends the thread; later work runs at once on
    // the thread that gives it. May run again.
    void end();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable done_;
    struct Work {
        std::function<void()> run;
        foundation::AwaitedWork mark;
    };
    std::deque<Work> work_;
    // Work taken off the queue and not yet done.
    bool busy_ {false};
    // Set as its end starts, and once it is over.
    bool ending_ {false};
    bool ended_ {false};
    // The program's own, whose end the exit's handler runs.
    bool shared_ {false};
    std::thread thread_;
};

}
