#pragma once

#include <base/TextOwner.hpp>
#include <base/Value.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace toolkit::json {

// The memory of one decoded document's container objects (its JCArrays and
// JCDictionaries, not their elements' storage) and of its texts (string values and
// keys): a few chunks carved in order, so that a tree of many small containers and
// strings costs a few allocations instead of one each, and freeing it gives back a few
// chunks instead of thousands of small blocks.
//
// Every container object carries one word ahead of it naming the arena it came from,
// or none when it came from the heap (made outside a decoding, or from a document too
// small to want an arena). A text lies in the arena, its owner (base::TextOwner). The
// arena counts its live objects and the holders of its texts, and frees its chunks when
// the last one goes, whichever thread that is, and never before the decoding that made
// it has ended: a subtree, a string or a key kept after the rest of its tree is dropped
// keeps the chunks alive with it. Immutable containers of the arena hold its texts lent
// (no count each): the container's own count on the arena keeps them.
class JCArena final : public base::TextOwner {
public:
    // Documents shorter than this keep their containers and texts on the heap: their
    // tree is one or two objects.
    static constexpr std::size_t MinimumDocument = 64;

    // The arena that container objects and texts made on this thread come from until
    // the scope ends (the decoding of one document), or none; the arena goes once the
    // scope has ended and no object of it or holder of its texts is left.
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
    // (no decoding, or a short document) from the heap. Raises std::bad_alloc when
    // there is none.
    static void* allocate(std::size_t size);
    // Gives back memory that allocate returned.
    static void deallocate(void* object) noexcept;

    // A string of the bytes: laid out in the thread's open arena and lent (it holds no
    // count; the open arena lives while the decoding goes on, and a copy holds the
    // arena), else, outside a decoding or when no memory is left there, a text of its
    // own on the heap.
    static base::SharedString text(std::string_view bytes);
    // The thread's open arena, or null: a text whose owner it is lies in it.
    static JCArena* open();
    // The same text holding no count, for an immutable container of the text's arena,
    // which holds the arena; and whether a string is such a holder. Only the decoder
    // lends texts, and only to the containers it builds.
    static base::SharedString lend(base::SharedString const& text) { return TextOwner::lend(text); }
    static bool isLent(base::SharedString const& text) { return TextOwner::isLent(text); }

    // The decoder's cache keeps texts it made lent, and holds the arena of the document
    // it made them for once for all its slots that keep one: the first slot takes a
    // count on the arena, the last one given up drops it. Only the decoder whose
    // decoding opened the arena keeps its texts, so a plain count of the slots serves.
    void keepForCache() noexcept {
        if (cacheSlots_++ == 0)
            retainTexts();
    }
    void dropForCache() noexcept {
        if (--cacheSlots_ == 0)
            releaseTexts();
    }

    void retainTexts() noexcept override;
    void releaseTexts() noexcept override;

    JCArena(JCArena const&) = delete;
    JCArena& operator=(JCArena const&) = delete;

private:
    struct Chunk;

    JCArena()
        : TextOwner(Key {}) { }
    ~JCArena() = default;

    // A new arena laid out at the start of its first chunk of size bytes (at least),
    // or null when there is no memory for it.
    static JCArena* make(std::size_t size) noexcept;

    void* carve(std::size_t bytes);
    // Drops one count (of an object or of a holder of a text): a plain one while this
    // thread decodes into the arena, else the shared one.
    void release() noexcept;
    // The shared count less by (modulo 2^64), and the arena gone when none is left.
    void releaseShared(std::size_t by) noexcept;
    // The end of the decoding: its plain counts join the shared one, less the
    // decoding's own.
    void endDecoding() noexcept;

    // Chunks of ended arenas, kept on the thread for the next ones up to a limit, so
    // that a document decoded again and again carves from the memory it had before.
    static Chunk* takeSpareChunk(std::size_t atLeast) noexcept;
    static void giveBackChunk(Chunk* chunk) noexcept;
    // A chunk of at least that many bytes, its size set: a spare one, else a new one;
    // null when memory is out.
    static Chunk* obtainChunk(std::size_t atLeast) noexcept;

    Chunk* chunks_ {nullptr};
    std::uint8_t* cursor_ {nullptr};
    std::uint8_t* end_ {nullptr};
    std::size_t nextChunk_ {0};
    // The decoder's cache slots keeping a text of the arena.
    std::size_t cacheSlots_ {0};
    // Live objects and holders of texts. While the decoding goes on, the thread that
    // decodes (the only one that can reach the arena then) counts in the plain count,
    // and the shared one holds the decoding's count: DecodingCount, far above any
    // number of objects, so that a count dropped on the shared one meanwhile (by an
    // object freed while a nested decoding has another arena open) never ends the
    // arena early. At the end the plain count joins the shared one and the decoding's
    // count goes. The plain count wraps as unsigned numbers do; only the sum matters.
    static constexpr std::size_t DecodingCount = std::size_t(1) << 62;
    std::size_t decodingCount_ {0};
    std::atomic<std::size_t> live_ {DecodingCount};
};

}
