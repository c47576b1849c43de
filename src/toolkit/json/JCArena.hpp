#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace toolkit::json {

// The memory of one decoded document's container objects (its JCArrays and
// JCDictionaries, not their elements' storage): a few chunks carved in order, so that a
// tree of many small containers costs a few allocations instead of one each, and
// freeing it gives back a few chunks instead of thousands of small blocks.
//
// Every container object carries one word ahead of it naming the arena it came from,
// or none when it came from the heap (made outside a decoding, or from a document too
// small to want an arena). The arena counts its live objects and frees its chunks when
// the last one goes, whichever thread that is, and never before the decoding that
// made it has ended: a subtree kept after the rest of its tree is dropped keeps the
// chunks alive with it.
class JCArena {
public:
    // Documents shorter than this keep their containers on the heap: their tree is a
    // handful of objects that a chunk would mostly leave empty.
    static constexpr std::size_t MinimumDocument = 4096;

    // The arena that container objects made on this thread come from until the scope
    // ends (the decoding of one document), or none; the arena goes once the scope has
    // ended and no object of it is left.
    class Scope {
    public:
        // Opens an arena for a document of length bytes when it is long enough.
        explicit Scope(std::size_t length);
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        JCArena* arena_ {nullptr};
        JCArena* previous_ {nullptr};
    };

    // Memory for a container object of size bytes: from the thread's open arena, else
    // from the heap. Raises std::bad_alloc when there is none.
    static void* allocate(std::size_t size);
    // Gives back memory that allocate returned.
    static void deallocate(void* object) noexcept;

    JCArena(JCArena const&) = delete;
    JCArena& operator=(JCArena const&) = delete;

private:
    struct Chunk;

    explicit JCArena(std::size_t firstChunk)
        : nextChunk_(firstChunk) { }
    ~JCArena();

    void* carve(std::size_t bytes);
    void release() noexcept;

    // Chunks of ended arenas, kept on the thread for the next ones up to a limit, so
    // that a document decoded again and again carves from the memory it had before.
    static Chunk* takeSpareChunk(std::size_t atLeast) noexcept;
    static void giveBackChunk(Chunk* chunk) noexcept;

    Chunk* chunks_ {nullptr};
    std::uint8_t* cursor_ {nullptr};
    std::uint8_t* end_ {nullptr};
    std::size_t nextChunk_;
    // Live objects, plus one while the decoding that made the arena goes on.
    std::atomic<std::size_t> live_ {1};
};

}
