#pragma once

#include <functional>
#include <memory>

namespace media {

// Runs a movie's decoding work on a thread kept for it: a thread that decoded an earlier
// movie, parked since, or a new one. What a movie's work allocates on its thread (the runs
// of sound it receives, its messages) comes from that thread's heap, which the C library
// keeps once the movie frees it; a later movie's work on the same thread takes that memory
// again, where a new thread could be given another heap and make it grow as well. At most maxParked
// threads wait for work; one more ends when its work does. Destroying the object waits for the
// work's end, as joining a thread would. Made on one thread and destroyed on it or on one it was
// handed to (a decoder's teardown); a child process made by fork starts with no thread parked.
class DecodingThread {
public:
    static constexpr int maxParked = 2;

    explicit DecodingThread(std::function<void()> work);
    ~DecodingThread();
    DecodingThread(DecodingThread const&) = delete;
    DecodingThread& operator=(DecodingThread const&) = delete;

    struct Job;

private:
    std::shared_ptr<Job> job_;
};

}
