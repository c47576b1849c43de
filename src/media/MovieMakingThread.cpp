#include <media/MovieMakerHold.hpp>
#include <media/MovieMakingThread.hpp>
#include <media/MovieProcess.hpp>

#include <base/Log.hpp>
#include <foundation/AwaitedWork.hpp>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace media {

namespace {

struct MakingThread {
    struct Work {
        std::function<void()> run;
        foundation::AwaitedWork mark;
    };
    std::mutex mutex;
    std::condition_variable given;
    std::deque<Work> work;
    // The program whose thread this is: a forked copy has none running.
    pid_t owner {0};
    bool running {false};

    void serve() {
        // Signals are for the program's other threads, as on the threads that start and end
        // decoding processes.
        keepSignalsFromThisThread();
        std::unique_lock lock(mutex);
        for (;;) {
            given.wait(lock, [this] { return !work.empty(); });
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            try {
                next.run();
            } catch (std::exception const& error) {
                base::logLine(std::string("A decoding process's making failed: ") + error.what());
            }
            // The work's own objects go before its mark ends: what it held is let go by then.
            next.run = nullptr;
            next.mark.finish();
            lock.lock();
        }
    }
};

}

void onMakingThread(std::function<void()> work) {
    // Never destroyed: its thread waits on it until the program ends. A forked copy of the
    // program, in which the thread does not run, makes another.
    static std::mutex made;
    static MakingThread* thread = nullptr;
    MakingThread::Work given {std::move(work), {}};
    MakingThread* serving;
    {
        std::lock_guard lock(made);
        if (!thread || thread->owner != ::getpid()) {
            thread = new MakingThread;
            thread->owner = ::getpid();
        }
        serving = thread;
    }
    {
        std::lock_guard lock(serving->mutex);
        if (!serving->running) {
            try {
                std::thread([serving] { serving->serve(); }).detach();
                serving->running = true;
            } catch (std::system_error const&) { }
        }
        if (serving->running) {
            serving->work.push_back(std::move(given));
            serving->given.notify_one();
            return;
        }
    }
    // No thread: the work is done here, as it was before there was one.
    base::logLine("No thread could be started to make decoding processes on");
    given.run();
}

std::shared_ptr<MakerHoldOnMakingThread> MakerHoldOnMakingThread::make() {
    std::shared_ptr<MakerHoldOnMakingThread> made(new MakerHoldOnMakingThread);
    made->hold_ = std::make_shared<std::unique_ptr<MovieMakerHold>>();
    onMakingThread([hold = made->hold_] {
        *hold = std::make_unique<MovieMakerHold>();
        // The maker starts now if none runs, so that the player's first process waits only for
        // its copy; it loads its libraries meanwhile.
        (*hold)->startAhead();
    });
    return made;
}

MakerHoldOnMakingThread::~MakerHoldOnMakingThread() {
    onMakingThread([hold = std::move(hold_)] { hold->reset(); });
}

}
