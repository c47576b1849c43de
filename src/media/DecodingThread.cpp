#include <media/DecodingThread.hpp>

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace media {

struct DecodingThread::Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done {false};
};

namespace {

struct Worker {
    std::condition_variable wake;
    std::shared_ptr<DecodingThread::Job> job;
};

// The parked threads. Never destroyed: a parked thread may wait on it while the program
// exits. A forked child, whose parked threads are not there, starts with a new one.
struct Parking {
    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> parked;
};

Parking* parking = nullptr;

Parking& theParking() {
    static std::once_flag once;
    std::call_once(once, [] {
        parking = new Parking;
        // The parent's lot may be locked by a thread the child does not have: the child
        // leaves it as it is and starts a lot of its own.
        pthread_atfork(nullptr, nullptr, [] { parking = new Parking; });
    });
    return *parking;
}

// The body of a decoding thread: runs the jobs handed to its worker, parked in between,
// and ends after a job when the lot is full.
void runJobs(std::shared_ptr<Worker> worker) {
    for (;;) {
        std::shared_ptr<DecodingThread::Job> job;
        {
            auto& lot = theParking();
            std::unique_lock lock(lot.mutex);
            worker->wake.wait(lock, [worker] { return worker->job != nullptr; });
            job = std::move(worker->job);
        }
        job->work();
        job->work = nullptr;
        // Parked before the work is reported done, so that the next movie, made as soon as
        // this one's decoder is gone, finds the thread.
        bool parked = false;
        {
            auto& lot = theParking();
            std::lock_guard lock(lot.mutex);
            parked = lot.parked.size() < std::size_t(DecodingThread::maxParked);
            if (parked)
                lot.parked.push_back(worker);
        }
        {
            std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->finished.notify_all();
        if (!parked)
            return;
    }
}

}

DecodingThread::DecodingThread(std::function<void()> work)
    : job_(std::make_shared<Job>()) {
    job_->work = std::move(work);
    auto& lot = theParking();
    {
        std::lock_guard lock(lot.mutex);
        if (!lot.parked.empty()) {
            auto worker = std::move(lot.parked.back());
            lot.parked.pop_back();
            worker->job = job_;
            worker->wake.notify_one();
            return;
        }
    }
    auto worker = std::make_shared<Worker>();
    worker->job = job_;
    std::thread(runJobs, worker).detach();
}

DecodingThread::~DecodingThread() {
    std::unique_lock lock(job_->mutex);
    job_->finished.wait(lock, [this] { return job_->done; });
}

}
