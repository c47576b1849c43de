#pragma once

#include <base/LargePages.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace media {

// The few buffers a movie's pictures are converted into (bytes B, G, R, A), handed round: the
// decoding thread takes one to convert a picture into, the player gives it back once the picture is
// shown (or the queue drops a picture it will never show), and the next picture is converted into
// it again, without a new allocation or a fresh page. The buffers are allocated together, on the
// thread that makes the pool or fills it (the player's, or its movie's open), so that a movie's
// pictures come from the same heap every time, whatever thread decodes them; their pages are taken
// only as pictures are written into them, and a buffer of a large page or more starts on one
// (base::LargePageAllocator), so that its first picture takes that page whole however the heap
// stood. The pool keeps as many buffers as it was made with; one more given back is
// freed, its pages back to the system first. When the pool goes (with its movie), the pages of
// every buffer it keeps go back to the system before the buffer is freed, so that what a movie took
// comes back when it ends, whatever the C library keeps. Safe on any thread; the lock is held only
// to move a buffer in or out.
class MoviePicturePool {
public:
    // Room for count buffers, none allocated yet (fill allocates them).
    explicit MoviePicturePool(std::size_t count);
    // count buffers of capacity bytes each.
    MoviePicturePool(std::size_t count, std::size_t bytes);
    ~MoviePicturePool();
    MoviePicturePool(MoviePicturePool const&) = delete;
    MoviePicturePool& operator=(MoviePicturePool const&) = delete;

    // Allocates buffers of capacity bytes, on the calling thread, until the pool keeps as many as
    // its size: for a movie whose first request goes out before its buffers are allocated, so
    // that the request does not wait for them. A buffer taken meanwhile, while none was kept
    // yet, is made by whoever took it, and is freed as it comes back to a full pool.
    void fill(std::size_t bytes);
    // A buffer kept, the largest; an empty one when none is kept.
    base::PictureBytes take();
    void giveBack(base::PictureBytes buffer);

    // How many buffers are kept now, and how many at most.
    std::size_t kept() const;
    std::size_t size() const { return size_; }

    // Readies buffer for a picture of bytes about to be appended to it whole: its memory when it
    // has the capacity, else a new buffer, emptied, so that each byte of the picture is written
    // once (a buffer sized first would be filled with zeros and then written over). The pages the
    // picture takes that the buffer has never written (a pool's buffer on its first picture) are
    // taken from the system in one call rather than faulted in one by one as the bytes are
    // written, each fault a trip through the kernel that costs a machine more than the page's
    // bytes; those that lie within the system's large pages that the picture covers whole (the
    // first of a pool's buffer for a picture of a large page or more, which starts on one) are
    // taken as large pages, a fault for each rather than one for each of its 512 small ones; that
    // memory takes only small pages afterwards.
    static void makeRoom(base::PictureBytes& buffer, std::size_t bytes);
    // Returns the pages of buffer's memory to the system (its contents read as zeros
    // afterwards, faulted in again when written), its large pages whole, and frees it.
    static void release(base::PictureBytes& buffer);

private:
    std::size_t const size_;
    mutable std::mutex mutex_;
    std::vector<base::PictureBytes> kept_;
};

}
