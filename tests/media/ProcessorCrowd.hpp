#pragma once

// Busy threads on one processor, and a task kept behind them there: for the tests of the movie
// reader's bounds, which count the time a decoding process could have run, not the time it waited
// in a run queue.
#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace test {

// The last processor this process may run on: the one a crowd takes.
inline int crowdedProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

// Puts a task (a process's first, or a thread; 0: the calling one) on one processor, to run there
// as any other task does: among a crowd, it gets a share of the processor as each of the crowd's
// threads does.
inline bool placeOn(pid_t task, int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return ::sched_setaffinity(task, sizeof set, &set) == 0;
}

// Puts a task (as placeOn) on one processor at the lowest priority of the ordinary policy (nice
// 19): among a crowd it gets a few hundredths of each busy thread's share, and once it has run a
// moment it waits for a processor for a long while before it runs again, yet it still runs beside
// any other work. Any user may lower its own tasks so, but only one with the privilege may raise
// them again: for a thread that ends with its case.
inline bool placeLowOn(pid_t task, int processor) {
    return placeOn(task, processor) && ::setpriority(PRIO_PROCESS, id_t(task), 19) == 0;
}

// Lets a task placed on one processor run on every processor the calling process may use again,
// at the policy by default (its priority stays: a user who is not root cannot raise it).
inline void letRun(pid_t task) {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    sched_param param {};
    ::sched_setscheduler(task, SCHED_OTHER, &param);
    ::sched_setaffinity(task, sizeof set, &set);
}

// Four threads that spin on one processor until the crowd leaves, so that a task kept behind them
// there waits in its run queue nearly all the time: it gets well under a thousandth of the
// processor.
class ProcessorCrowd {
public:
    explicit ProcessorCrowd(int processor) {
        for (int i = 0; i < 4; ++i)
            threads_.emplace_back([this, processor] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(processor, &set);
                ::sched_setaffinity(0, sizeof set, &set);
                while (!left_.load(std::memory_order_relaxed)) { }
            });
    }
    ~ProcessorCrowd() { leave(); }
    ProcessorCrowd(ProcessorCrowd const&) = delete;
    ProcessorCrowd& operator=(ProcessorCrowd const&) = delete;

    // Any thread; once.
    void leave() {
        left_ = true;
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    std::atomic<bool> left_ {false};
    std::vector<std::thread> threads_;
};

}
