#include <media/MemoryPages.hpp>
#include <media/MoviePicturePool.hpp>

#include <sys/mman.h>

namespace media {

MoviePicturePool::MoviePicturePool(std::size_t count)
    : size_(count) {
    kept_.reserve(count);
}

MoviePicturePool::MoviePicturePool(std::size_t count, std::size_t bytes)
    : MoviePicturePool(count) {
    fill(bytes);
}

void MoviePicturePool::fill(std::size_t bytes) {
    // A buffer of no bytes is never kept.
    if (bytes == 0)
        return;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (kept_.size() >= size_)
                return;
        }
        // Allocated with the lock free: a picture's buffer taken meanwhile does not wait for it.
        base::PictureBytes buffer;
        buffer.reserve(bytes);
        giveBack(std::move(buffer));
    }
}

MoviePicturePool::~MoviePicturePool() {
    for (auto& buffer : kept_)
        release(buffer);
}

base::PictureBytes MoviePicturePool::take() {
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

void MoviePicturePool::giveBack(base::PictureBytes buffer) {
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

void MoviePicturePool::makeRoom(base::PictureBytes& buffer, std::size_t bytes) {
    if (buffer.capacity() < bytes) {
        release(buffer);
        buffer.reserve(bytes);
    }
    // The pages past the bytes written so far (a buffer's first picture) taken at once; on its
    // first picture, those within large pages that the picture covers whole taken as large pages.
    if (buffer.empty())
        populateWithLargePages(buffer.data(), bytes);
    else if (buffer.size() < bytes)
        adviseWholePages(buffer.data() + buffer.size(), bytes - buffer.size(), populateForWriting);
    buffer.clear();
}

void MoviePicturePool::release(base::PictureBytes& buffer) {
    adviseWholePages(buffer.data(), buffer.capacity(), MADV_DONTNEED);
    base::PictureBytes().swap(buffer);
}

}
