#include <toolkit/json/JCArena.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace toolkit::json {

namespace {

// The word ahead of every container object: the arena it came from, or null.
constexpr std::size_t HeaderBytes = sizeof(void*);
// Objects are carved at this alignment (every container object's own).
constexpr std::size_t Alignment = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
// Chunks double from the first size up to this one; an object never needs more.
constexpr std::size_t LargestChunk = std::size_t(64) << 10;

thread_local JCArena* openArena = nullptr;

std::size_t roundUp(std::size_t bytes) {
    return (bytes + Alignment - 1) / Alignment * Alignment;
}

}

struct JCArena::Chunk {
    Chunk* next;
    std::size_t size;
};

namespace {

// The most memory of ended arenas a thread keeps: asking the allocator for blocks of a
// kilobyte and more makes it sort all its freed small blocks first, which a decoding of
// a few kilobytes would otherwise pay on every call.
constexpr std::size_t KeptSpareBytes = std::size_t(256) << 10;

// The thread's spare chunks. Trivially destructible, so that arenas ending while the
// thread's objects are destroyed still find it; the cleanup below empties it first and
// marks it ended, after which chunks go straight back to the allocator.
struct SpareChunks {
    void* first {nullptr};
    std::size_t bytes {0};
    bool ended {false};
};

thread_local SpareChunks spareChunks;

struct SpareChunksCleanup {
    ~SpareChunksCleanup() {
        for (auto chunk = spareChunks.first; chunk;) {
            // A chunk starts with the address of the next.
            void* next;
            std::memcpy(&next, chunk, sizeof next);
            std::free(chunk);
            chunk = next;
        }
        spareChunks.first = nullptr;
        spareChunks.bytes = 0;
        spareChunks.ended = true;
    }
};

thread_local SpareChunksCleanup spareChunksCleanup;

}

JCArena::Chunk* JCArena::takeSpareChunk(std::size_t atLeast) noexcept {
    Chunk* previous = nullptr;
    for (auto chunk = static_cast<Chunk*>(spareChunks.first); chunk;
         previous = chunk, chunk = chunk->next) {
        // At most twice the size asked for: a small tree that outlives its decoding
        // must not hold a large chunk it barely uses.
        if (chunk->size >= atLeast && chunk->size <= 2 * atLeast) {
            if (previous)
                previous->next = chunk->next;
            else
                spareChunks.first = chunk->next;
            spareChunks.bytes -= chunk->size;
            return chunk;
        }
    }
    return nullptr;
}

void JCArena::giveBackChunk(Chunk* chunk) noexcept {
    // Reaching the cleanup object makes the thread run it at its end.
    static_cast<void>(&spareChunksCleanup);
    if (spareChunks.ended || spareChunks.bytes + chunk->size > KeptSpareBytes) {
        std::free(chunk);
        return;
    }
    chunk->next = static_cast<Chunk*>(spareChunks.first);
    spareChunks.first = chunk;
    spareChunks.bytes += chunk->size;
}

JCArena::Scope::Scope(std::size_t length) {
    previous_ = openArena;
    openArena = nullptr;
    if (length < MinimumDocument)
        return;
    // The first chunk grows with the text up to 16 KB, the later ones double: a
    // document of many small containers soon reaches the largest chunks, and one of a
    // few long arrays or strings leaves little of its chunk unused. A short document's
    // tree (containers and texts) is a few times its text, and fits the first chunk.
    std::size_t first = std::clamp(
        length < 1024 ? length * 4 : length / 16, std::size_t(1024), std::size_t(16) << 10);
    arena_ = make(first);
    openArena = arena_;
}

JCArena::Scope::~Scope() {
    openArena = previous_;
    if (arena_)
        arena_->endDecoding();
}

JCArena::Chunk* JCArena::obtainChunk(std::size_t atLeast) noexcept {
    if (auto spare = takeSpareChunk(atLeast))
        return spare;
    auto chunk = static_cast<Chunk*>(std::malloc(atLeast));
    if (chunk)
        chunk->size = atLeast;
    return chunk;
}

JCArena* JCArena::make(std::size_t size) noexcept {
    auto chunk = obtainChunk(size);
    if (!chunk)
        return nullptr;
    size = chunk->size;
    chunk->next = nullptr;
    auto place = reinterpret_cast<std::uint8_t*>(chunk) + roundUp(sizeof(Chunk));
    auto arena = new (place) JCArena();
    arena->chunks_ = chunk;
    arena->cursor_ = place + roundUp(sizeof(JCArena));
    arena->end_ = reinterpret_cast<std::uint8_t*>(chunk) + size;
    arena->nextChunk_ = std::min(size * 2, LargestChunk);
    return arena;
}

void* JCArena::carve(std::size_t bytes) {
    if (std::size_t(end_ - cursor_) < bytes && bytes > LargestChunk / 4) {
        // A long text gets a chunk of its own, and the chunk being carved goes on.
        std::size_t const size = bytes + roundUp(sizeof(Chunk));
        auto chunk = obtainChunk(size);
        if (!chunk)
            return nullptr;
        if (!chunks_) {
            chunk->next = nullptr;
            chunks_ = chunk;
        } else {
            chunk->next = chunks_->next;
            chunks_->next = chunk;
        }
        return reinterpret_cast<std::uint8_t*>(chunk) + roundUp(sizeof(Chunk));
    }
    if (std::size_t(end_ - cursor_) < bytes) {
        std::size_t size = std::max(nextChunk_, bytes + roundUp(sizeof(Chunk)));
        auto chunk = obtainChunk(size);
        if (!chunk)
            return nullptr;
        size = chunk->size;
        chunk->next = chunks_;
        chunks_ = chunk;
        cursor_ = reinterpret_cast<std::uint8_t*>(chunk) + roundUp(sizeof(Chunk));
        end_ = reinterpret_cast<std::uint8_t*>(chunk) + size;
        nextChunk_ = std::min(nextChunk_ * 2, LargestChunk);
    }
    void* memory = cursor_;
    cursor_ += bytes;
    return memory;
}

void JCArena::release() noexcept {
    // Only the thread decoding into the arena has it open, and nothing of the arena
    // has reached another thread before the decoding ends.
    if (this == openArena) {
        --decodingCount_;
        return;
    }
    releaseShared(1);
}

void JCArena::endDecoding() noexcept {
    // The shared count gains the plain one and loses the decoding's, in one step
    // (unsigned arithmetic: the plain count may have wrapped).
    std::size_t const dropped = DecodingCount - decodingCount_;
    decodingCount_ = 0;
    releaseShared(dropped);
}

void JCArena::releaseShared(std::size_t by) noexcept {
    if (live_.fetch_sub(by, std::memory_order_acq_rel) != by)
        return;
    // The arena lies in its first chunk, the last of the list: gone before the chunks.
    auto chunk = chunks_;
    this->~JCArena();
    while (chunk) {
        auto next = chunk->next;
        giveBackChunk(chunk);
        chunk = next;
    }
}

void JCArena::retainTexts() noexcept {
    if (this == openArena)
        ++decodingCount_;
    else
        live_.fetch_add(1, std::memory_order_relaxed);
}

void JCArena::releaseTexts() noexcept {
    release();
}

JCArena* JCArena::open() {
    return openArena;
}

base::SharedString JCArena::text(std::string_view bytes) {
    if (JCArena* arena = openArena) {
        if (void* place = arena->carve(roundUp(bytesFor(bytes.size()))))
            return arena->lay(place, bytes);
    }
    return base::SharedString::make(bytes);
}

void* JCArena::allocate(std::size_t size) {
    std::size_t const bytes = roundUp(HeaderBytes + size);
    JCArena* arena = openArena;
    void* memory;
    if (arena) {
        // A container of the open arena may hold its texts lent, so it never comes
        // from anywhere else.
        if (!(memory = arena->carve(bytes)))
            throw std::bad_alloc();
        ++arena->decodingCount_;
    } else if (!(memory = std::malloc(bytes))) {
        throw std::bad_alloc();
    }
    *static_cast<JCArena**>(memory) = arena;
    return static_cast<std::uint8_t*>(memory) + HeaderBytes;
}

void JCArena::deallocate(void* object) noexcept {
    if (!object)
        return;
    auto memory = static_cast<std::uint8_t*>(object) - HeaderBytes;
    if (auto arena = *reinterpret_cast<JCArena**>(memory))
        arena->release();
    else
        std::free(memory);
}

}
