#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

typedef void CURL;
typedef void CURLM;

namespace foundation {

class URLLoad;

// The one worker thread on which every HTTP transfer of the process runs, over
// libcurl's multi interface. URL loads hand it work (post) and their transfers
// (add, remove); it tells a load when its transfer ends or has been idle past
// its time-out. Made on first use, stopped when the process exits. Until the first
// transfer is added it runs its work without libcurl, so that loads that end before
// a transfer (a URL that cannot be read, a delegate that refuses the request) do not
// open the library. Internal to URL loading.
class URLTransferEngine {
public:
    static URLTransferEngine& shared();

    // Runs work on the worker thread, in the order posted. Any thread.
    void post(std::function<void()> work);
    bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Worker thread only. The engine keeps the load alive while its transfer runs.
    void add(CURL* easy, std::shared_ptr<URLLoad> load);
    void remove(CURL* easy);

    // Shuts the engine down if it was made (nothing otherwise); safe to call again. The
    // program's exit calls it in its order; an exit handler calls it as a fallback.
    static void shutDownAtExit();

private:
    URLTransferEngine();
    // Stops the worker and ends the transfers, once, at exit: before libcurl and OpenSSL clean
    // up, or before the statics made ahead of the engine are destroyed. Work posted afterwards
    // is dropped. Not on the worker thread.
    void shutDown();
    void run();
    void finishTransfers();
    int checkIdleTransfers();
    // Makes the worker look at its queue: libcurl's wake-up once the multi handle is made,
    // the condition before.
    void wake();

    // Made on the worker thread by the first add, cleaned up by the shut-down; written under
    // mutex_, which wake uses it under.
    CURLM* multi_ {nullptr};
    std::mutex mutex_;
    std::condition_variable workPosted_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ {false};
    bool shutDown_ {false};
    std::map<CURL*, std::shared_ptr<URLLoad>> transfers_;
    std::thread thread_;
};

}
