#include <media/MoviePicturePool.hpp>

#include <sys/mman.h>
#include <unistd.h>

namespace media {

MoviePicturePool::MoviePicturePool(std::size_t count, std::size_t bytes)
    : size_(count) {
    kept_.resize(count);
    for (auto& buffer : kept_)
        buffer.reserve(bytes);
}

MoviePicturePool::~MoviePicturePool() {
    for (auto& buffer : kept_)
        release(buffer);
}

std::vector<std::uint8_t> MoviePicturePool::take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty())
        return {};
    // The largest, so that a picture grown midway does not make a buffer anew each time;
    // of those the last given back, whose pages are most likely in the caches (and a
    // buffer never written into stays untouched while fewer will do).
    auto largest = kept_.begin();
    for (auto at = kept_.begin(); at != kept_.end(); ++at) {
        if (at->capacity() >= largest->capacity())
            largest = at;
    }
    auto buffer = std::move(*largest);
    kept_.erase(largest);
    return buffer;
}

void MoviePicturePool::giveBack(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        if (kept_.size() < size_) {
            kept_.push_back(std::move(buffer));
            return;
        }
    }
    // One more than the pool keeps: made by the decoding thread when the player still held
    // the picture it was about to give back. Its pages go back to the system as it is freed,
    // or its megabytes would stay in that thread's heap for the rest of the program.
    release(buffer);
}

std::size_t MoviePicturePool::kept() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

namespace {

std::size_t pageBytes() {
    static std::size_t const page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// Linux's advice that takes the pages of a range for writing at once (5.14 and later); an older
// system refuses it, and the pages are faulted in as they are written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

}

void MoviePicturePool::fit(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
    if (buffer.capacity() < bytes) {
        std::vector<std::uint8_t>().swap(buffer);
        buffer.reserve(bytes);
    }
    if (buffer.size() < bytes) {
        std::size_t const page = pageBytes();
        auto const begin = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size());
        auto const end = reinterpret_cast<std::uintptr_t>(buffer.data() + bytes);
        // The whole pages past the bytes written so far; the part page before them is written.
        auto const first = (begin + page - 1) / page * page;
        auto const last = end / page * page;
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
    buffer.resize(bytes);
}

void MoviePicturePool::release(std::vector<std::uint8_t>& buffer) {
    std::size_t const page = pageBytes();
    auto const begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    auto const end = begin + buffer.capacity();
    // The whole pages inside the buffer only: the allocator's own words around it stay.
    auto const first = (begin + page - 1) / page * page;
    auto const last = end / page * page;
    if (buffer.data() && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    std::vector<std::uint8_t>().swap(buffer);
}

}
