#include <toolkit/json/JSONDecoder.hpp>

#include <toolkit/json/JCArena.hpp>
#include <toolkit/json/JCArray.hpp>
#include <toolkit/json/JCDictionary.hpp>
#include <toolkit/json/JCTokenCache.hpp>
#include <toolkit/json/JCUTF8.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toolkit::json {

namespace {

// The name internal errors give as their source.
constexpr char const* SourceName = "JSONDecoder.cpp";

constexpr char const* UnexpectedTokenMessage
    = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
      "'\"STRING\"', 'NUMBER'.";

enum TokenType : std::uint32_t {
    TokenNone = 0,
    TokenNumber = 1,
    TokenString = 2,
    TokenObjectBegin = 3,
    TokenObjectEnd = 4,
    TokenArrayBegin = 5,
    TokenArrayEnd = 6,
    TokenSeparator = 7,
    TokenComma = 8,
    TokenTrue = 9,
    TokenFalse = 10,
    TokenNull = 11,
};

bool startsValue(std::uint32_t type) {
    return type == TokenNumber || type == TokenString || type == TokenObjectBegin
        || type == TokenArrayBegin || type == TokenTrue || type == TokenFalse || type == TokenNull;
}

constexpr std::uint32_t StringHashSeed = 0x539C1505u;

// Scratch memory that starts in the caller's stack frame and moves to the heap when
// it must grow; sizes round up to sizeMultiple.
struct ManagedBuffer {
    std::uint8_t* ptr {nullptr};
    std::size_t length {0};
    bool mustFree {false};
    std::size_t sizeMultiple {0};

    void lend(std::uint8_t* memory, std::size_t size) {
        release();
        ptr = memory;
        length = size;
    }

    std::uint8_t* resize(std::size_t size) {
        if (sizeMultiple)
            size = (size + sizeMultiple - 1) / sizeMultiple * sizeMultiple;
        if (length >= size)
            return ptr;
        if (!mustFree) {
            auto heap = static_cast<std::uint8_t*>(std::malloc(size));
            if (!heap)
                return nullptr;
            if (length)
                std::memcpy(heap, ptr, length);
            ptr = heap;
            mustFree = true;
        } else {
            auto grown = static_cast<std::uint8_t*>(std::realloc(ptr, size));
            if (!grown) {
                std::free(ptr);
                ptr = nullptr;
                length = 0;
                mustFree = false;
                return nullptr;
            }
            ptr = grown;
        }
        length = size;
        return ptr;
    }

    void release() {
        if (mustFree)
            std::free(ptr);
        ptr = nullptr;
        length = 0;
        mustFree = false;
    }

    ~ManagedBuffer() { release(); }
};

// Heap slots a parse outgrew its stack slots into, kept for the next parse on the
// same thread so that large documents do not allocate them anew.
struct SpareSlots {
    base::Value* objects {nullptr};
    base::DictionaryKey* keys {nullptr};
    std::uint32_t* cfHashes {nullptr};
    std::size_t count {0};

    void free() {
        ::operator delete(objects);
        ::operator delete(keys);
        std::free(cfHashes);
        forget();
    }
    void forget() {
        objects = nullptr;
        keys = nullptr;
        cfHashes = nullptr;
        count = 0;
    }
    ~SpareSlots() { free(); }
};

thread_local SpareSlots spareSlots;

// The most working slots kept for the next parse: about 2 MB.
constexpr std::size_t SpareLimit = 65536;

// Memory for runs of a long array's elements (see ElementRuns): each run a block of
// the heap. The program pins the heap's thresholds so that it keeps what it frees
// (base/Allocator.hpp), and the runs of the next long array then reuse the pages of
// the last one's instead of faulting fresh ones in (a mapping of its own per run
// cost a sixth of the 16 MB array's decoding, in the kernel clearing and mapping
// pages). The last few given back stay here for the thread's next runs.
class RunPool {
public:
    static constexpr std::size_t RunLength = 16384;
    static constexpr std::size_t RunBytes = RunLength * sizeof(base::Value);
    // About 2 MB.
    static constexpr std::size_t KeptRuns = 8;

    RunPool() = default;
    RunPool(RunPool const&) = delete;
    RunPool& operator=(RunPool const&) = delete;
    ~RunPool() {
        for (std::size_t i = 0; i < kept_; ++i)
            ::operator delete(spare_[i]);
    }

    // Raw memory for RunLength values, or null when there is none to be had.
    base::Value* take() {
        if (kept_ > 0)
            return static_cast<base::Value*>(spare_[--kept_]);
        return static_cast<base::Value*>(::operator new(RunBytes, std::nothrow));
    }

    // Takes back a run whose values are destroyed.
    void give(base::Value* run) {
        if (kept_ < KeptRuns)
            spare_[kept_++] = run;
        else
            ::operator delete(run);
    }

private:
    void* spare_[KeptRuns] {};
    std::size_t kept_ {0};
};

thread_local RunPool runPool;

// Asks the system to back the storage of a long array with huge pages where it may:
// faulting tens of megabytes in 4 KB at a time costs more than reading the numbers
// that fill them. Advice only; nothing changes where it is not taken.
void adviseLargeStorage(void const* storage, std::size_t bytes) {
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (bytes < 2 * HugePage)
        return;
    auto begin = (reinterpret_cast<std::uintptr_t>(storage) + HugePage - 1) & ~(HugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(storage) + bytes) & ~(HugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Moves count values from raw slots to raw slots (or over nil values, which hold
// nothing) as bytes. A base::Value is a word and a tag with nothing that points into
// the value itself, so its bytes may move as a whole; the old bytes are then forgotten,
// never destroyed, and the values' counts are untouched.
inline void relocateValues(base::Value* to, base::Value* from, std::size_t count) {
    std::memcpy(
        static_cast<void*>(to), static_cast<void const*>(from), count * sizeof(base::Value));
}

// The elements of a long array, moved off the working slots in runs of RunLength so
// that the slots stay small however long the array is. Each run goes back to the pool
// (or the heap) as soon as its elements have moved into the finished array, where the
// storage's pages fill as the runs' empty: the heap's freed runs serve the next long
// array instead of new pages.
class ElementRuns {
public:
    static constexpr std::size_t RunLength = RunPool::RunLength;

    ElementRuns() = default;
    ElementRuns(ElementRuns const&) = delete;
    ElementRuns& operator=(ElementRuns const&) = delete;
    ~ElementRuns() {
        for (auto* run : runs_) {
            for (std::size_t i = 0; i < RunLength; ++i)
                run[i].~Value();
            runPool.give(run);
        }
    }

    bool empty() const { return runs_.empty(); }
    std::size_t size() const { return runs_.size() * RunLength; }

    // Moves RunLength values out of objects into a new run; false when no memory is
    // to be had. The values are relocated (see relocateValues): the slots left behind
    // hold nothing to destroy and are raw memory again.
    bool take(base::Value* objects) {
        auto* run = runPool.take();
        if (!run)
            return false;
        try {
            runs_.push_back(run);
        } catch (std::bad_alloc const&) {
            runPool.give(run);
            return false;
        }
        relocateValues(run, objects, RunLength);
        return true;
    }

    // Relocates every run's values, in order, over the nil values at out, giving each
    // run back once it is emptied; returns the end of what was written.
    base::Value* moveInto(base::Value* out) {
        for (auto* run : runs_) {
            relocateValues(out, run, RunLength);
            out += RunLength;
            runPool.give(run);
        }
        runs_.clear();
        return out;
    }

private:
    std::vector<base::Value*> runs_;
};

// The values and keys of the arrays and objects being read, innermost last. Its
// slots are raw memory: a slot holds a live value and key only between index0 and
// index, and the first 1024 slots are lent by the parse driver's stack frame.
struct ObjectStack {
    base::Value* objects {nullptr};
    base::DictionaryKey* keys {nullptr};
    std::uint32_t* cfHashes {nullptr};
    std::size_t count {0};
    std::size_t index {0};
    std::size_t sizeMultiple {2048};
    bool onHeap {false};

    void lend(void* objectMemory, void* keyMemory, std::uint32_t* hashMemory, std::size_t slots) {
        objects = static_cast<base::Value*>(objectMemory);
        keys = static_cast<base::DictionaryKey*>(keyMemory);
        cfHashes = hashMemory;
        count = slots;
        index = 0;
        onHeap = false;
    }

    // Moves the live slots into heap arrays of at least size slots.
    bool resize(std::size_t size) {
        size = (size + sizeMultiple - 1) / sizeMultiple * sizeMultiple;
        if (count >= size)
            return true;
        base::Value* newObjects;
        base::DictionaryKey* newKeys;
        std::uint32_t* newHashes;
        if (spareSlots.count >= size) {
            newObjects = spareSlots.objects;
            newKeys = spareSlots.keys;
            newHashes = spareSlots.cfHashes;
            size = spareSlots.count;
            spareSlots.forget();
        } else {
            newObjects = static_cast<base::Value*>(
                ::operator new(size * sizeof(base::Value), std::nothrow));
            newKeys = static_cast<base::DictionaryKey*>(
                ::operator new(size * sizeof(base::DictionaryKey), std::nothrow));
            newHashes = static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t)));
            if (!newObjects || !newKeys || !newHashes) {
                ::operator delete(newObjects);
                ::operator delete(newKeys);
                std::free(newHashes);
                return false;
            }
        }
        for (std::size_t i = 0; i < index; ++i) {
            new (&newObjects[i]) base::Value(std::move(objects[i]));
            objects[i].~Value();
            new (&newKeys[i]) base::DictionaryKey(std::move(keys[i]));
            keys[i].~DictionaryKey();
            newHashes[i] = cfHashes[i];
        }
        freeHeap();
        objects = newObjects;
        keys = newKeys;
        cfHashes = newHashes;
        count = size;
        onHeap = true;
        return true;
    }

    // The key of the slot being filled: the one given, moved in, or the empty key of
    // an array element when key is null.
    void placeKey(base::DictionaryKey* key, std::uint32_t hash) {
        if (key)
            new (&keys[index]) base::DictionaryKey(std::move(*key));
        else
            new (&keys[index]) base::DictionaryKey();
        cfHashes[index] = hash;
        ++index;
    }

    void push(base::Value&& object, base::DictionaryKey* key, std::uint32_t hash) {
        new (&objects[index]) base::Value(std::move(object));
        placeKey(key, hash);
    }

    // A value made in place from its parts, with no move or copy of a base::Value.
    template<typename Part>
    void emplace(Part&& part, base::DictionaryKey* key, std::uint32_t hash) {
        new (&objects[index]) base::Value(std::forward<Part>(part));
        placeKey(key, hash);
    }

    void pushCopy(base::Value const& object, base::DictionaryKey* key, std::uint32_t hash) {
        new (&objects[index]) base::Value(object);
        placeKey(key, hash);
    }

    // Destroys slots [from, index) and gives them back.
    void popTo(std::size_t from) {
        for (std::size_t i = from; i < index; ++i) {
            objects[i].~Value();
            keys[i].~DictionaryKey();
        }
        index = from;
    }

    // Gives back the slots [from, index) of an array's elements once the array took
    // them. Every value there was moved out (a moved-from shared text or container
    // reference is empty; the other kinds own nothing) or relocated (its bytes are
    // forgotten), and every key is the empty one, so there is nothing left to destroy.
    void releaseMovedElements(std::size_t from) { index = from; }

    // Gives heap slots back: the largest set of at most SpareLimit slots stays as the
    // thread's spare; a larger one, which only a huge object needs, goes back at once
    // rather than holding its memory after the parse.
    void freeHeap() {
        if (onHeap) {
            if (count > spareSlots.count && count <= SpareLimit) {
                spareSlots.free();
                spareSlots.objects = objects;
                spareSlots.keys = keys;
                spareSlots.cfHashes = cfHashes;
                spareSlots.count = count;
            } else {
                ::operator delete(objects);
                ::operator delete(keys);
                std::free(cfHashes);
            }
        }
        onHeap = false;
    }

    void release() {
        popTo(0);
        freeHeap();
        objects = nullptr;
        keys = nullptr;
        cfHashes = nullptr;
        count = 0;
    }
};

struct ParseToken {
    std::uint8_t const* ptr {nullptr};
    std::size_t length {0};
    std::uint32_t type {TokenNone};
    JCTokenValue value;
};

}

struct JCParseState {
    unsigned optionFlags {0};
    std::uint8_t const* bytes {nullptr};
    std::size_t length {0};
    std::size_t atIndex {0};
    std::size_t lineNumber {1};
    ParseToken token;
    ManagedBuffer tokenBuffer;
    ObjectStack objectStack;
    JCTokenCache cache;
    std::optional<JCError> error;
    bool mutableCollections {false};
    std::size_t depth {0};
    // The document's arena, when it has one: its texts go into its immutable
    // containers lent.
    JCArena const* arena {nullptr};
};

namespace {

[[gnu::format(printf, 2, 3)]] void jk_error(JCParseState& state, char const* format, ...) {
    if (state.error)
        return;
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    std::string message;
    if (needed < 0) {
        message = format;
    } else if (std::size_t(needed) < sizeof small) {
        message.assign(small, std::size_t(needed));
    } else {
        message.resize(std::size_t(needed) + 1);
        std::vsnprintf(message.data(), message.size(), format, again);
        message.resize(std::size_t(needed));
    }
    va_end(again);
    JCError error;
    error.localizedDescription = std::move(message);
    error.atIndex = state.atIndex;
    error.lineNumber = state.lineNumber;
    state.error = std::move(error);
}

// The length of the line break at offset, or 0.
std::size_t newlineLength(JCParseState const& state, std::size_t at) {
    auto b = state.bytes;
    std::uint8_t c = b[at];
    if (c == 0x0A)
        return 1;
    if (c == 0x0D)
        return at + 1 < state.length && b[at + 1] == 0x0A ? 2 : 1;
    if (state.optionFlags & JCParseFlagUnicodeNewlines) {
        if (c == 0xC2 && at + 1 < state.length && b[at + 1] == 0x85)
            return 2;
        if (c == 0xE2 && at + 2 < state.length && b[at + 1] == 0x80
            && (b[at + 2] == 0xA8 || b[at + 2] == 0xA9))
            return 3;
    }
    return 0;
}

void skipWhitespaceFrom(JCParseState& state);

// Skips white space (and comments where allowed) up to the next token. The common case
// stays inline: the token starts at once, with a byte that is no space, line break or
// comment in any mode.
inline void skipWhitespace(JCParseState& state) {
    if (state.atIndex < state.length) {
        std::uint8_t c = state.bytes[state.atIndex];
        if (c > ' ' && c != '/' && c < 0x80)
            return;
    }
    skipWhitespaceFrom(state);
}

void skipWhitespaceFrom(JCParseState& state) {
    auto b = state.bytes;
    while (state.atIndex < state.length) {
        std::uint8_t c = b[state.atIndex];
        // The common case first: a token's first byte, which is no space, line break
        // or comment in any mode.
        if (c > ' ' && c != '/' && c < 0x80)
            break;
        if (c == ' ' || c == '\t') {
            ++state.atIndex;
            continue;
        }
        if (auto n = newlineLength(state, state.atIndex)) {
            state.atIndex += n;
            ++state.lineNumber;
            continue;
        }
        if (c == '/' && (state.optionFlags & JCParseFlagAllowComments)
            && state.atIndex + 1 < state.length) {
            if (b[state.atIndex + 1] == '*') {
                state.atIndex += 2;
                bool closed = false;
                while (state.atIndex < state.length) {
                    if (b[state.atIndex] == '*' && state.atIndex + 1 < state.length
                        && b[state.atIndex + 1] == '/') {
                        state.atIndex += 2;
                        closed = true;
                        break;
                    }
                    if (auto n = newlineLength(state, state.atIndex)) {
                        state.atIndex += n;
                        ++state.lineNumber;
                    } else {
                        ++state.atIndex;
                    }
                }
                if (!closed)
                    state.atIndex = state.length;
                continue;
            }
            if (b[state.atIndex + 1] == '/') {
                state.atIndex += 2;
                while (state.atIndex < state.length) {
                    if (auto n = newlineLength(state, state.atIndex)) {
                        state.atIndex += n;
                        ++state.lineNumber;
                        break;
                    }
                    ++state.atIndex;
                }
                continue;
            }
        }
        break;
    }
}

bool isIllegalEscapedCodePoint(std::uint32_t c) {
    return c == 0 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF)
        || (c & 0xFFFE) == 0xFFFE;
}

// The value of every byte as a hex digit, or -1.
constexpr auto HexDigitValues = [] {
    std::array<std::int8_t, 256> values {};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[std::size_t(c)] = std::int8_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            values[std::size_t(c)] = std::int8_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            values[std::size_t(c)] = std::int8_t(c - 'A' + 10);
        else
            values[std::size_t(c)] = -1;
    }
    return values;
}();

// The byte each one-letter escape stands for (the letter after the backslash as the
// index), or 0 where the letter makes no such escape ("u" included). Made on first use,
// so that a decoding during another file's static initialisation finds it made.
std::array<std::uint8_t, 256> const& escapedBytes() {
    static auto const bytes = [] {
        std::array<std::uint8_t, 256> table {};
        for (int c = 0; c < 256; ++c) {
            if (auto character = JSONEscapes::unescapedCharacter(char(c)))
                table[std::size_t(c)] = std::uint8_t(*character);
        }
        return table;
    }();
    return bytes;
}

// Reads four hex digits at p into value. False with the error recorded when a byte is
// not a hex digit, or when the input ends first (then nothing is recorded here).
bool readHex4(JCParseState& state, std::size_t p, std::uint32_t& value, bool& ended);

// readHex4 with the common case inline: four hex digits inside the input.
inline bool readHex4Fast(JCParseState& state, std::size_t p, std::uint32_t& value, bool& ended) {
    if (p + 4 <= state.length) {
        auto b = state.bytes + p;
        int d0 = HexDigitValues[b[0]], d1 = HexDigitValues[b[1]], d2 = HexDigitValues[b[2]],
            d3 = HexDigitValues[b[3]];
        if ((d0 | d1 | d2 | d3) >= 0) {
            value = std::uint32_t(d0 << 12 | d1 << 8 | d2 << 4 | d3);
            ended = false;
            return true;
        }
    }
    return readHex4(state, p, value, ended);
}

bool readHex4(JCParseState& state, std::size_t p, std::uint32_t& value, bool& ended) {
    value = 0;
    ended = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (p + i >= state.length) {
            state.atIndex = state.length;
            ended = true;
            return false;
        }
        std::uint8_t c = state.bytes[p + i];
        int digit = HexDigitValues[c];
        if (digit < 0) {
            state.atIndex = p + i;
            jk_error(state,
                "Unexpected character found in \\u Unicode escape sequence.  Found '%c', "
                "expected [0-9a-fA-F].",
                c);
            return false;
        }
        value = (value << 4) | std::uint32_t(digit);
    }
    return true;
}

// Strings are scanned this many bytes at a time while no byte needs a closer look.
constexpr std::size_t BlockBytes = 16;

// The bytes of a block that end a run of plain text: in stop, bit i marks byte i as a
// quote, a backslash or a byte below 0x20; in high, as a byte of 0x80 or more.
struct BlockMarks {
    unsigned stop;
    unsigned high;
};

inline BlockMarks blockMarks(std::uint8_t const* block) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(block));
    __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    // Unsigned byte <= 0x1F exactly when the smaller of it and 0x1F is the byte.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    return {unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control))),
        unsigned(_mm_movemask_epi8(bytes))};
#else
    BlockMarks marks {0, 0};
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        std::uint8_t c = block[i];
        if (c == '"' || c == '\\' || c < 0x20)
            marks.stop |= 1u << i;
        if (c >= 0x80)
            marks.high |= 1u << i;
    }
    return marks;
#endif
}

// hash * 33 + byte for the sixteen bytes at p.
inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p);
// hash * 33 + byte for the first n (below 16) of the sixteen bytes at p, without a
// branch on n: the bytes from n on count as zeros, which leaves the wanted value times
// 33^(16 - n), and as 33 is odd, that power has an inverse modulo 2^32.
inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n);

// The inverse of an odd number modulo 2^32 (each step doubles the bits that are right).
constexpr std::uint32_t inverseModulo32(std::uint32_t odd) {
    std::uint32_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

// 33^-k modulo 2^32 for k up to a block.
constexpr auto InversePowersOf33 = [] {
    std::array<std::uint32_t, BlockBytes + 1> powers {};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * inverseModulo32(33);
    return powers;
}();
static_assert(InversePowersOf33[1] * 33u == 1u);

constexpr std::uint32_t PowerOf33ForBlock = [] {
    std::uint32_t power = 1;
    for (std::size_t i = 0; i < BlockBytes; ++i)
        power *= 33;
    return power;
}();

#if defined(__SSE2__)

// The weight 33^(15 - i) of byte i of a block, modulo 2^32, in two signed 16-bit halves
// for the multiply-adds: a low half read as negative takes 2^16 off its products, which
// the high half, one larger, puts back (only the high products' low 16 bits count).
struct BlockWeights {
    alignas(16) std::int16_t low[BlockBytes];
    alignas(16) std::int16_t high[BlockBytes];
};

constexpr BlockWeights HashBlockWeights = [] {
    BlockWeights weights {};
    std::uint32_t power = 1;
    for (std::size_t i = BlockBytes; i-- > 0;) {
        std::uint32_t low = power & 0xFFFF;
        std::uint32_t high = (power >> 16) + (low >= 0x8000 ? 1 : 0);
        weights.low[i] = std::int16_t(low);
        weights.high[i] = std::int16_t(high & 0xFFFF);
        power *= 33;
    }
    return weights;
}();

// The sum of byte i times 33^(15 - i) over the block, modulo 2^32.
inline std::uint32_t weightedBlockSum(__m128i bytes) {
    __m128i const zero = _mm_setzero_si128();
    __m128i first = _mm_unpacklo_epi8(bytes, zero);
    __m128i second = _mm_unpackhi_epi8(bytes, zero);
    auto weights = [](std::int16_t const* half) {
        return _mm_load_si128(reinterpret_cast<__m128i const*>(half));
    };
    __m128i low = _mm_add_epi32(_mm_madd_epi16(first, weights(HashBlockWeights.low)),
        _mm_madd_epi16(second, weights(HashBlockWeights.low + 8)));
    __m128i high = _mm_add_epi32(_mm_madd_epi16(first, weights(HashBlockWeights.high)),
        _mm_madd_epi16(second, weights(HashBlockWeights.high + 8)));
    __m128i sum = _mm_add_epi32(low, _mm_slli_epi32(high, 16));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return std::uint32_t(_mm_cvtsi128_si32(sum));
}

inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    return hash * PowerOf33ForBlock + weightedBlockSum(bytes);
}

// hash * 33 + byte for the eight bytes of word, lowest first, as one sum of independent
// products: the same value modulo 2^32 as eight dependent steps.
inline std::uint32_t hashWord(std::uint32_t hash, std::uint64_t word) {
    constexpr std::uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33,
                            p6 = p5 * 33, p7 = p6 * 33, p8 = p7 * 33;
    auto byte = [word](int i) { return std::uint32_t(word >> (8 * i)) & 0xFF; };
    return hash * p8 + byte(0) * p7 + byte(1) * p6 + byte(2) * p5 + byte(3) * p4 + byte(4) * p3
        + byte(5) * p2 + byte(6) * p1 + byte(7);
}

inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    if (n < 8) {
        // A short run (most keys): one word's products, a shorter chain than the
        // block's multiply-adds, which the cache lookup after it waits for.
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word &= (std::uint64_t(1) << (8 * n)) - 1;
        return hashWord(hash, word) * InversePowersOf33[8 - n];
    }
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    __m128i const positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i kept = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), positions);
    return (hash * PowerOf33ForBlock + weightedBlockSum(_mm_and_si128(bytes, kept)))
        * InversePowersOf33[BlockBytes - n];
}

#else

inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p) {
    for (std::size_t i = 0; i < BlockBytes; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

#endif

// hash * 33 + byte for the n bytes at p, in order.
inline std::uint32_t hashRun(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

// hash * 33 + byte for the n bytes at p, a block at a time; sixteen bytes must be
// readable from every one of them.
inline std::uint32_t hashBytes(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (; n >= BlockBytes; p += BlockBytes, n -= BlockBytes)
        hash = hashBlock(hash, p);
    return n ? hashBlockPrefix(hash, p, n) : hash;
}

// The length of the character at p when it is a common two- or three-byte one that
// needs no further check (no overlong form, surrogate or non-character), else 0 for
// the full decoder.
inline std::size_t commonMultibyteLength(std::uint8_t const* b, std::size_t p, std::size_t length) {
    std::uint8_t lead = b[p];
    auto continuation = [](std::uint8_t c) { return (c & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return p + 1 < length && continuation(b[p + 1]) ? 2 : 0;
    if (lead >= 0xE1 && lead <= 0xEE && lead != 0xED)
        return p + 2 < length && continuation(b[p + 1]) && continuation(b[p + 2]) ? 3 : 0;
    return 0;
}

// The string token that starts at atIndex (its opening quote). Without escapes or
// anything to repair, the value points into the input; otherwise the unescaped text
// is built in the token buffer.
bool parseString(JCParseState& state) {
    auto b = state.bytes;
    std::size_t const length = state.length;
    std::size_t const start = state.atIndex;
    std::size_t const contentStart = start + 1;
    std::size_t p = contentStart;
    std::uint32_t hash = StringHashSeed;
    bool const loose = state.optionFlags & JCParseFlagLooseUnicode;

    auto finish = [&](std::uint8_t const* content, std::size_t contentLength) {
        auto& token = state.token;
        token.type = TokenString;
        token.ptr = b + start;
        token.length = p + 1 - start;
        token.value.ptr = content;
        token.value.length = std::uint32_t(contentLength);
        token.value.type = JCValueTypeString;
        token.value.hash = hash;
        state.atIndex = p + 1;
        return true;
    };
    auto fail = [&](std::size_t at) {
        state.atIndex = at;
        jk_error(state, "Invalid string.");
        return false;
    };

    // Fast scan: plain bytes a block at a time, then the byte that ended the run. Runs
    // of well-formed characters of two or three bytes are taken in one go; the last
    // bytes of the input, short of a block, go one by one.
    for (;;) {
        if (p + BlockBytes <= length) {
            auto marks = blockMarks(b + p);
            unsigned const any = marks.stop | marks.high;
            if (any == 0) {
                hash = hashBlock(hash, b + p);
                p += BlockBytes;
                continue;
            }
            auto n = std::size_t(std::countr_zero(any));
            hash = hashBlockPrefix(hash, b + p, n);
            p += n;
        } else if (p >= length) {
            return fail(length);
        }
        std::uint8_t c = b[p];
        if (c == '"')
            return finish(b + contentStart, p - contentStart);
        if (c == '\\')
            break;
        if (c < 0x20) {
            state.atIndex = p;
            jk_error(state, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return fail(p);
        }
        if (c < 0x80) {
            hash = hash * 33 + c;
            ++p;
            continue;
        }
        std::size_t n = commonMultibyteLength(b, p, length);
        if (n == 0) {
            std::uint8_t const* next;
            std::uint32_t codePoint;
            if (ConvertSingleCodePointInUTF8(b + p, b + length, &next, &codePoint) != conversionOK)
                break;
            n = std::size_t(next - (b + p));
        }
        hash = hashRun(hash, b + p, n);
        p += n;
        while (p < length && b[p] >= 0x80 && (n = commonMultibyteLength(b, p, length)) != 0) {
            hash = hashRun(hash, b + p, n);
            p += n;
        }
    }

    // Slow path: the content so far goes to the token buffer, the rest follows it. The
    // hash takes in the rest once the string has ended, over the unescaped text a block
    // at a time, rather than run by run between escapes. The buffer keeps room for two
    // blocks past the text at the top of each step, and a step writes less than that.
    auto& buffer = state.tokenBuffer;
    std::size_t written = p - contentStart;
    std::size_t const hashed = written;
    if (buffer.length < written + 15 && !buffer.resize(written + 1023)) {
        state.atIndex = p;
        jk_error(state, "Internal error: Unable to resize temporary buffer. %s line #%ld",
            SourceName, long(__LINE__));
        return fail(p);
    }
    std::memcpy(buffer.ptr, b + contentStart, written);

    auto put
        = [&](std::uint32_t codePoint) { written += JCWriteUTF8(codePoint, buffer.ptr + written); };
    auto const& escapes = escapedBytes();
    auto finishEscaped = [&] {
        hash = hashBytes(hash, buffer.ptr + hashed, written - hashed);
        return finish(buffer.ptr, written);
    };

    while (p < length) {
        // Room for a whole block, or a character of up to four bytes.
        if (buffer.length - written < 2 * BlockBytes && !buffer.resize(written + 1024)) {
            state.atIndex = p;
            jk_error(state, "Internal error: Unable to resize temporary buffer. %s line #%ld",
                SourceName, long(__LINE__));
            return fail(p);
        }
        if (p + BlockBytes <= length) {
            // The block is copied whole; only its plain bytes count as written.
            std::size_t const blockEnd = p + BlockBytes;
            auto marks = blockMarks(b + p);
            std::memcpy(buffer.ptr + written, b + p, BlockBytes);
            unsigned any = marks.stop | marks.high;
            if (any == 0) {
                p += BlockBytes;
                written += BlockBytes;
                continue;
            }
            auto n = std::size_t(std::countr_zero(any));
            // Two-byte escapes whose letter is in the block are taken in place, and the
            // block's marks serve on past them (the letter's own mark, for a quote or a
            // backslash, goes with it): the bytes after the escape are copied again, a
            // block's worth, each copy within the room kept above. Other stops, and an
            // escape at the block's last byte, go to the byte-wise steps below.
            while (p + n + 1 < blockEnd && b[p + n] == '\\') {
                std::uint8_t const plain = escapes[b[p + n + 1]];
                if (plain == 0)
                    break;
                buffer.ptr[written + n] = plain;
                written += n + 1;
                p += n + 2;
                any >>= n + 2;
                if (any == 0 || p + BlockBytes > length)
                    break;
                std::memcpy(buffer.ptr + written, b + p, BlockBytes);
                n = std::size_t(std::countr_zero(any));
            }
            // The rest of the block is plain, or too near the input's end for a copy:
            // the next step starts there.
            if (any == 0 || p + BlockBytes > length)
                continue;
            p += n;
            written += n;
        }
        std::uint8_t c = b[p];
        if (c == '"')
            return finishEscaped();
        if (c < 0x20) {
            state.atIndex = p;
            jk_error(state, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return fail(p);
        }
        if (c < 0x80 && c != '\\') {
            buffer.ptr[written++] = c;
            ++p;
            continue;
        }
        if (c >= 0x80) {
            if (std::size_t n = commonMultibyteLength(b, p, length)) {
                std::memcpy(buffer.ptr + written, b + p, n);
                written += n;
                p += n;
                continue;
            }
            std::uint8_t const* next;
            std::uint32_t codePoint;
            auto result = ConvertSingleCodePointInUTF8(b + p, b + length, &next, &codePoint);
            if (result == sourceExhausted) {
                state.atIndex = p;
                jk_error(state, "End of buffer reached while parsing UTF8 in \"\" string.");
                return fail(p);
            }
            if (result != conversionOK) {
                if (!loose) {
                    state.atIndex = p;
                    jk_error(state, "Illegal UTF8 sequence found in \"\" string.");
                    return fail(p);
                }
                put(ReplacementCharacter);
            } else {
                auto n = std::size_t(next - (b + p));
                std::memcpy(buffer.ptr + written, b + p, n);
                written += n;
            }
            p = std::size_t(next - b);
            continue;
        }

        // An escape.
        if (p + 1 >= length)
            return fail(length);
        std::uint8_t e = b[p + 1];
        if (auto plain = escapes[e]) {
            buffer.ptr[written++] = plain;
            p += 2;
            continue;
        }
        if (e != 'u') {
            state.atIndex = p + 1;
            jk_error(state, "Invalid escape sequence found in \"\" string.");
            return fail(p + 1);
        }

        std::uint32_t codePoint;
        bool ended;
        if (!readHex4Fast(state, p + 2, codePoint, ended))
            return fail(ended ? length : state.atIndex);
        p += 6;
        bool illegal = false;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (!(p + 1 < length && b[p] == '\\' && b[p + 1] == 'u')) {
                if (!loose) {
                    state.atIndex = p;
                    jk_error(state,
                        "Required a second \\u Unicode escape sequence following a surrogate "
                        "\\u Unicode escape sequence.");
                    return fail(p);
                }
                // The bytes after the lone high surrogate are read again as content.
                put(ReplacementCharacter);
                continue;
            }
            std::uint32_t low;
            if (!readHex4Fast(state, p + 2, low, ended))
                return fail(ended ? length : state.atIndex);
            p += 6;
            if (low >= 0xDC00 && low <= 0xDFFF)
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            else
                illegal = true;
        }
        if (illegal || isIllegalEscapedCodePoint(codePoint)) {
            if (!loose) {
                state.atIndex = p;
                jk_error(state, "Illegal \\u Unicode escape sequence.");
                return fail(p);
            }
            codePoint = ReplacementCharacter;
        }
        put(codePoint);
    }
    return fail(length);
}

// hash * 33 + byte for each of the number's 8 bytes in memory order, written as one
// sum of independent products (the same value modulo 2^32) instead of a chain of
// eight dependent steps.
std::uint32_t hashNumberBytes(std::uint32_t hash, std::uint64_t number) {
    constexpr std::uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33,
                            p6 = p5 * 33, p7 = p6 * 33, p8 = p7 * 33;
    // The bytes are taken from the register, lowest first where that is memory order,
    // rather than stored and read back one by one.
    if constexpr (std::endian::native == std::endian::big)
        number = __builtin_bswap64(number);
    auto b = [number](int i) { return std::uint32_t(number >> (8 * i)) & 0xFF; };
    return hash * p8 + b(0) * p7 + b(1) * p6 + b(2) * p5 + b(3) * p4 + b(4) * p3 + b(5) * p2
        + b(6) * p1 + b(7);
}

// The digits of a number token as the scanner read them: its significant digits as one
// integer (exact while there are at most 19 of them) and the power of ten that scales
// it, so that most numbers convert without a second pass over their text.
struct ScannedNumber {
    std::uint64_t mantissa {0};
    std::size_t digits {0};
    std::int64_t exponent {0};
};

// Powers of ten that a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double that the scanned digits spell, when one multiplication or division of two
// exact doubles gives it: that single rounding is the correctly rounded result, the
// same value the full conversion finds. False when the digits need the full conversion.
bool exactDouble(ScannedNumber const& scanned, bool negative, double& result) {
    if (scanned.digits > 19 || scanned.mantissa > (std::uint64_t(1) << 53) || scanned.exponent < -22
        || scanned.exponent > 22)
        return false;
    double d = double(scanned.mantissa);
    if (scanned.exponent < 0)
        d /= ExactPowersOfTen[-scanned.exponent];
    else
        d *= ExactPowersOfTen[scanned.exponent];
    result = negative ? -d : d;
    return true;
}

// Converts the number token [start, end) of the input; tells whether it was a
// fraction or exponent by isDouble.
bool convertNumber(JCParseState& state, std::size_t start, std::size_t end, bool negative,
    bool isDouble, ScannedNumber const& scanned) {
    auto first = reinterpret_cast<char const*>(state.bytes + start);
    auto last = reinterpret_cast<char const*>(state.bytes + end);
    auto& value = state.token.value;
    std::uint32_t hash;
    bool valid = true;
    // "-0" is a double, so that minus zero keeps its sign.
    bool minusZero = !isDouble && negative && end - start == 2 && first[1] == '0';
    // The token again, zero-terminated, for the range messages and their fallback.
    auto text = [&] { return std::string(first, last); };

    if (isDouble || minusZero) {
        value.type = JCValueTypeDouble;
        hash = StringHashSeed + JCValueTypeDouble;
        double d = 0;
        std::from_chars_result converted {last, std::errc()};
        if (!exactDouble(scanned, negative, d))
            converted = std::from_chars(first, last, d);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            // Beyond the range of a double either way: the C conversion tells which.
            auto copy = text();
            errno = 0;
            double clamped = std::strtod(copy.c_str(), nullptr);
            jk_error(state, "The value '%s' could not be represented as a 'double' due to %s.",
                copy.c_str(), clamped == 0 ? "underflow" : "overflow");
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.doubleValue = d;
    } else if (negative) {
        value.type = JCValueTypeLongLong;
        std::int64_t n = 0;
        std::from_chars_result converted {last, std::errc()};
        // Up to 18 digits fit an int64 as they are; longer ones take the full check.
        if (scanned.digits <= 18)
            n = -std::int64_t(scanned.mantissa);
        else
            converted = std::from_chars(first, last, n);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            auto copy = text();
            errno = 0;
            long long clamped = std::strtoll(copy.c_str(), nullptr, 10);
            jk_error(state,
                "The value '%s' exceeded the minimum value that could be represented: %lld.",
                copy.c_str(), clamped);
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.longLongValue = n;
        hash = std::uint32_t(std::uint64_t(n)) + StringHashSeed + JCValueTypeLongLong;
    } else {
        value.type = JCValueTypeUnsignedLongLong;
        std::uint64_t n = 0;
        std::from_chars_result converted {last, std::errc()};
        if (scanned.digits <= 18)
            n = scanned.mantissa;
        else
            converted = std::from_chars(first, last, n);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            auto copy = text();
            errno = 0;
            unsigned long long clamped = std::strtoull(copy.c_str(), nullptr, 10);
            jk_error(state,
                "The value '%s' exceeded the maximum value that could be represented: %llu.",
                copy.c_str(), clamped);
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.unsignedLongLongValue = n;
        hash = std::uint32_t(n) + StringHashSeed + JCValueTypeUnsignedLongLong;
    }
    if (!valid) {
        jk_error(state, "Invalid number.");
        return false;
    }
    value.hash = hashNumberBytes(hash, value.number.unsignedLongLongValue);
    value.ptr = reinterpret_cast<std::uint8_t const*>(&value.number);
    value.length = 8;
    return true;
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The eight bytes at p, the first in the lowest byte.
inline std::uint64_t loadLittleEndian64(std::uint8_t const* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// How many of the eight bytes of word (the first in the lowest byte) are ASCII digits
// before the first that is not. A byte is a digit when its high half is 3 and adding
// 6 leaves it so; a carry out of a byte only reaches bytes after a non-digit.
inline std::size_t leadingDigits(std::uint64_t word) {
    constexpr std::uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t threes = 0x3030303030303030ull;
    std::uint64_t notDigits
        = ((word & highHalves) ^ threes) | (((word + 0x0606060606060606ull) & highHalves) ^ threes);
    return notDigits == 0 ? 8 : std::size_t(std::countr_zero(notDigits)) / 8;
}

// The value of the first n (1 to 8) bytes of word as decimal digits, the first the
// most significant: the digits are moved to the top, behind zeros, and combined in
// pairs, fours and eights by three multiplications.
inline std::uint64_t digitsValue(std::uint64_t word, std::size_t n) {
    std::uint64_t digits = (word - 0x3030303030303030ull) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
                 + (((digits >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    return digits;
}

constexpr std::uint64_t PowersOfTen64[]
    = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull};

// The number token at atIndex. A number must be followed by at least one byte.
[[gnu::always_inline]] inline bool parseNumber(JCParseState& state) {
    auto b = state.bytes;
    std::size_t const length = state.length;
    std::size_t const start = state.atIndex;
    std::size_t p = start;
    bool negative = false;
    bool isDouble = false;

    auto invalid = [&](std::size_t at) {
        state.atIndex = at;
        jk_error(state, "Invalid number.");
        return false;
    };

    ScannedNumber scanned;
    // The digits at p, added to the mantissa while it holds them exactly; digits past
    // the 19th are only counted, which sends the number to the full conversion. Eight
    // bytes are looked at together while the input has them: the run of digits they
    // start with is taken in one step when the mantissa still holds it.
    auto readDigits = [&]() __attribute__((always_inline)) {
        std::size_t const first = p;
        while (p + 8 <= length) {
            std::uint64_t word = loadLittleEndian64(b + p);
            std::size_t n = leadingDigits(word);
            if (n == 0)
                return std::int64_t(p - first);
            if (scanned.digits + n > 19)
                break;
            scanned.mantissa = scanned.mantissa * PowersOfTen64[n] + digitsValue(word, n);
            scanned.digits += n;
            p += n;
            if (n < 8)
                return std::int64_t(p - first);
        }
        while (p < length && isDigit(b[p])) {
            if (scanned.digits < 19)
                scanned.mantissa = scanned.mantissa * 10 + std::uint64_t(b[p] - '0');
            ++scanned.digits;
            ++p;
        }
        return std::int64_t(p - first);
    };

    if (b[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= length)
        return invalid(length);
    if (b[p] == '0') {
        ++p;
    } else if (b[p] >= '1' && b[p] <= '9') {
        readDigits();
    } else {
        return invalid(p);
    }
    if (p >= length)
        return invalid(length);
    if (b[p] == '.') {
        isDouble = true;
        ++p;
        if (p >= length)
            return invalid(length);
        if (!isDigit(b[p]))
            return invalid(p);
        scanned.exponent -= readDigits();
        if (p >= length)
            return invalid(length);
    }
    if (b[p] == 'e' || b[p] == 'E') {
        isDouble = true;
        ++p;
        if (p >= length)
            return invalid(length);
        bool negativeExponent = false;
        if (b[p] == '+' || b[p] == '-') {
            negativeExponent = b[p] == '-';
            ++p;
            if (p >= length)
                return invalid(length);
        }
        if (!isDigit(b[p]))
            return invalid(p);
        // Large exponents stop growing here; they go to the full conversion anyway.
        std::int64_t explicitExponent = 0;
        while (p < length && isDigit(b[p])) {
            if (explicitExponent < 100000)
                explicitExponent = explicitExponent * 10 + (b[p] - '0');
            ++p;
        }
        scanned.exponent += negativeExponent ? -explicitExponent : explicitExponent;
        if (p >= length)
            return invalid(length);
    }
    auto& token = state.token;
    token.type = TokenNumber;
    token.ptr = b + start;
    token.length = p - start;
    state.atIndex = p;
    return convertNumber(state, start, p, negative, isDouble, scanned);
}

bool matchLiteral(JCParseState const& state, char const* literal, std::size_t size) {
    return state.atIndex + size < state.length
        && std::memcmp(state.bytes + state.atIndex, literal, size) == 0;
}

bool nextToken(JCParseState& state) {
    skipWhitespace(state);
    auto& token = state.token;
    token.type = TokenNone;
    if (state.atIndex >= state.length) {
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    std::size_t start = state.atIndex;
    std::uint8_t c = state.bytes[start];
    std::uint32_t type = TokenNone;
    std::size_t size = 1;
    switch (c) {
    case '"':
        if (parseString(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (parseNumber(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    case '{':
        type = TokenObjectBegin;
        break;
    case '}':
        type = TokenObjectEnd;
        break;
    case '[':
        type = TokenArrayBegin;
        break;
    case ']':
        type = TokenArrayEnd;
        break;
    case ':':
        type = TokenSeparator;
        break;
    case ',':
        type = TokenComma;
        break;
    case 't':
        if (matchLiteral(state, "true", 4)) {
            type = TokenTrue;
            size = 4;
        }
        break;
    case 'f':
        if (matchLiteral(state, "false", 5)) {
            type = TokenFalse;
            size = 5;
        }
        break;
    case 'n':
        if (matchLiteral(state, "null", 4)) {
            type = TokenNull;
            size = 4;
        }
        break;
    default:
        break;
    }
    if (type == TokenNone) {
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    token.type = type;
    token.ptr = state.bytes + start;
    token.length = size;
    state.atIndex = start + size;
    return true;
}

// The one-byte token c when it stands at the reader's position with no white space
// before it, read as nextToken reads it; false, with nothing read, otherwise. The
// containers try the tokens they expect next this way before the general reader.
inline bool punctuationAt(JCParseState& state, std::uint8_t c, std::uint32_t type) {
    if (state.atIndex >= state.length || state.bytes[state.atIndex] != c)
        return false;
    auto& token = state.token;
    token.type = type;
    token.ptr = state.bytes + state.atIndex;
    token.length = 1;
    ++state.atIndex;
    return true;
}

// The next token of a container: a string, a comma or the closing byte straight at the
// reader's position are read directly, anything else by nextToken, with the same
// result and the same errors.
inline bool nextTokenIn(JCParseState& state, std::uint8_t close, std::uint32_t closeType) {
    if (state.atIndex < state.length && state.bytes[state.atIndex] == '"') {
        state.token.type = TokenNone;
        if (parseString(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    return punctuationAt(state, ',', TokenComma) || punctuationAt(state, close, closeType)
        || nextToken(state);
}

enum Allowed : unsigned {
    AllowValue = 1, // a value in an array, a key in an object
    AllowComma = 2,
    AllowClose = 4,
};

void expectationError(JCParseState& state, unsigned allowed, char const* first, char const* close) {
    char const* alternatives[3];
    int n = 0;
    if (allowed & AllowValue)
        alternatives[n++] = first;
    if (allowed & AllowComma)
        alternatives[n++] = "a comma";
    if (allowed & AllowClose)
        alternatives[n++] = close;
    int size = int(state.token.length);
    auto text = reinterpret_cast<char const*>(state.token.ptr);
    switch (n) {
    case 1:
        jk_error(state, "Expected %s, not '%*.*s'", alternatives[0], size, size, text);
        break;
    case 2:
        jk_error(state, "Expected %s or %s, not '%*.*s'", alternatives[0], alternatives[1], size,
            size, text);
        break;
    case 3:
        jk_error(state, "Expected %s, %s, or %s, not '%*.*s", alternatives[0], alternatives[1],
            alternatives[2], size, size, text);
        break;
    default:
        break;
    }
}

bool pushValue(JCParseState& state, base::DictionaryKey* key, std::uint32_t hash);
inline void pushNumber(JCParseState& state, base::DictionaryKey* key, std::uint32_t hash);

// Whether a string the cache answered with (object: a slot's, or scratch when no slot
// took it) may go into the tree lent, holding no count: the tree's containers are
// immutable and the text lies in the document's arena, which each of them holds.
inline bool lendable(JCParseState const& state, base::Value const& object,
    base::Value const& scratch, JCTokenValue const& value) {
    if (state.mutableCollections || !state.arena)
        return false;
    if (&object == &scratch)
        return JCArena::isLent(*scratch.sharedString());
    return value.cacheItem && value.cacheItem->arena == state.arena;
}

// Where a finished array or object goes: a value of the caller's, or a working slot
// (named by index, as the slots may move while the container is read). Either holds
// the nil value until then, so the result is made right there in place of it.
struct Destination {
    base::Value* value {nullptr};
    std::size_t slot {0};

    template<typename Container> void place(JCParseState& state, Container container) const {
        auto& out = value ? *value : state.objectStack.objects[slot];
        // The nil value has nothing to destroy.
        new (&out) base::Value(std::move(container));
    }
};

bool ensureStackRoom(JCParseState& state, char const* kind) {
    auto& stack = state.objectStack;
    // Doubling keeps a long array linear; sizes stay multiples of 2048 slots.
    if (stack.index + 4 > stack.count
        && !stack.resize(std::max(stack.count * 2, stack.count + 128))) {
        jk_error(state, "Internal error: [%s] objectsIndex > %zu, resize failed? %s line #%ld",
            kind, stack.count - 4, SourceName, long(__LINE__));
        return false;
    }
    return true;
}

bool parseArray(JCParseState& state, Destination const& out) {
    auto& stack = state.objectStack;
    std::size_t const s = stack.index;
    unsigned allowed = AllowValue | AllowClose;
    ElementRuns runs;
    // Moves a full run of elements off the working slots; false with the error set.
    auto takeRun = [&]() __attribute__((always_inline)) {
        if (stack.index - s != ElementRuns::RunLength)
            return true;
        if (!runs.take(stack.objects + s)) {
            jk_error(state, "Internal error: [array] no memory for %zu more elements. %s line #%ld",
                ElementRuns::RunLength, SourceName, long(__LINE__));
            return false;
        }
        stack.releaseMovedElements(s);
        return true;
    };
    while (!state.error && state.atIndex < state.length) {
        if (!ensureStackRoom(state, "array"))
            break;
        // After an element, a comma with a number straight after it (or after one
        // space) is read here, as the general path below would read the two tokens.
        if (allowed == (AllowComma | AllowClose)) {
            auto const at = state.atIndex;
            auto const b = state.bytes;
            std::size_t next = at + 1;
            if (next < state.length && b[at] == ',') {
                if (b[next] == ' ' && next + 1 < state.length)
                    ++next;
                if (b[next] == '-' || isDigit(b[next])) {
                    state.atIndex = next;
                    if (!parseNumber(state)) {
                        jk_error(state, "%s", UnexpectedTokenMessage);
                        break;
                    }
                    pushNumber(state, nullptr, 0);
                    if (!takeRun())
                        break;
                    continue;
                }
            }
        }
        if (!nextTokenIn(state, ']', TokenArrayEnd))
            break;
        auto type = state.token.type;
        if (startsValue(type)) {
            if (!(allowed & AllowValue)) {
                jk_error(state, "Unexpected value.");
                break;
            }
            if (!pushValue(state, nullptr, 0))
                break;
            if (stack.objects[stack.index - 1].isNil()) {
                jk_error(state, "Internal error: Object == NULL");
                break;
            }
            if (!takeRun())
                break;
            allowed = AllowComma | AllowClose;
        } else if (type == TokenArrayEnd) {
            if (!(allowed & AllowClose)) {
                jk_error(state, "Unexpected ']'.");
                break;
            }
            if (runs.empty()) {
                out.place(state,
                    base::Ref<base::Array>(JCArrayCreate(
                        stack.objects + s, stack.index - s, state.mutableCollections)));
            } else {
                // One allocation of the exact size, nil values until the elements
                // are relocated over them.
                std::size_t const tail = stack.index - s;
                std::vector<base::Value> values;
                values.reserve(runs.size() + tail);
                adviseLargeStorage(values.data(), values.capacity() * sizeof(base::Value));
                values.resize(values.capacity());
                relocateValues(runs.moveInto(values.data()), stack.objects + s, tail);
                out.place(state,
                    base::Ref<base::Array>(
                        JCArrayCreate(std::move(values), state.mutableCollections)));
            }
            stack.releaseMovedElements(s);
            return true;
        } else if (type == TokenComma) {
            if (!(allowed & AllowComma)) {
                jk_error(state, "Unexpected ','.");
                break;
            }
            allowed = AllowValue;
        } else {
            expectationError(state, allowed, "a value", "a ']'");
            break;
        }
    }
    stack.popTo(s);
    return false;
}

bool parseDictionary(JCParseState& state, Destination const& out) {
    auto& stack = state.objectStack;
    std::size_t const s = stack.index;
    unsigned allowed = AllowValue | AllowClose;
    bool done = false;
    while (!state.error && state.atIndex < state.length) {
        if (!ensureStackRoom(state, "dictionary"))
            break;
        if (!nextTokenIn(state, '}', TokenObjectEnd))
            break;
        auto type = state.token.type;
        if (type == TokenComma) {
            if (!(allowed & AllowComma)) {
                jk_error(state, "Unexpected ','.");
                break;
            }
            allowed = AllowValue;
        } else if (type == TokenObjectEnd) {
            if (!(allowed & AllowClose)) {
                jk_error(state, "Unexpected '}'.");
                break;
            }
            out.place(state,
                base::Ref<base::Dictionary>(JCDictionaryCreate(stack.keys + s, stack.cfHashes + s,
                    stack.objects + s, stack.index - s, state.mutableCollections)));
            done = true;
            break;
        } else if (type == TokenString) {
            if (!(allowed & AllowValue)) {
                jk_error(state, "Unexpected string.");
                break;
            }
            // The key goes through the cache like any string, which also keeps its hash.
            auto& value = state.token.value;
            base::Value scratch;
            auto const& keyObject = state.cache.lookup(value, scratch);
            if (keyObject.isNil()) {
                jk_error(state, "Internal error: Key == NULL.");
                break;
            }
            // The key shares the cache's string object (or the one made for it), lent
            // when it may be; a lent scratch key of a mutable tree is counted here.
            auto const& keyText = *keyObject.sharedString();
            base::DictionaryKey key(
                lendable(state, keyObject, scratch, value) ? JCArena::lend(keyText) : keyText);
            std::uint32_t hash
                = value.cacheItem ? state.cache.cfHash(*value.cacheItem) : JCKeyHash(key);
            if (!punctuationAt(state, ':', TokenSeparator) && !nextToken(state))
                break;
            if (state.token.type != TokenSeparator) {
                jk_error(state, "Expected ':'.");
                break;
            }
            if (!nextToken(state))
                break;
            if (!startsValue(state.token.type)) {
                expectationError(state, allowed & (AllowValue | AllowClose), "a value", "a '}'");
                break;
            }
            if (!pushValue(state, &key, hash))
                break;
            if (stack.objects[stack.index - 1].isNil()) {
                jk_error(state, "Internal error: Object == NULL.");
                break;
            }
            allowed = AllowComma | AllowClose;
        } else {
            expectationError(state, allowed, "a \"STRING\"", "a '}'");
            break;
        }
    }
    stack.popTo(s);
    return done;
}

// The array or object that the current token starts, within the nesting limit.
bool parseContainer(JCParseState& state, Destination const& out) {
    if (state.depth >= JCMaximumNestingDepth) {
        jk_error(
            state, "Arrays and objects are nested deeper than %zu levels.", JCMaximumNestingDepth);
        return false;
    }
    ++state.depth;
    bool parsed = state.token.type == TokenArrayBegin ? parseArray(state, out)
                                                      : parseDictionary(state, out);
    --state.depth;
    return parsed;
}

// The number token just read, pushed onto the working stack with key (the stack has
// room). The cache sees it as every token (probed, and stored where a slot is free or
// worn); the slot's value is made from the number itself, which equals the cached one.
[[gnu::always_inline]] inline void pushNumber(
    JCParseState& state, base::DictionaryKey* key, std::uint32_t hash) {
    auto& stack = state.objectStack;
    auto& value = state.token.value;
    state.cache.lookupNumber(value);
    switch (value.type) {
    case JCValueTypeLongLong:
        stack.emplace(static_cast<long long>(value.number.longLongValue), key, hash);
        break;
    case JCValueTypeUnsignedLongLong:
        if (value.number.unsignedLongLongValue
            <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            stack.emplace(static_cast<long long>(value.number.unsignedLongLongValue), key, hash);
        else
            stack.emplace(
                static_cast<unsigned long long>(value.number.unsignedLongLongValue), key, hash);
        break;
    default:
        stack.emplace(value.number.doubleValue, key, hash);
        break;
    }
}

// The value that the current token starts, pushed onto the working stack with key
// (the stack has room: its callers made it before reading the token). Values are
// made in their slot rather than moved there.
bool pushValue(JCParseState& state, base::DictionaryKey* key, std::uint32_t hash) {
    auto& stack = state.objectStack;
    auto& value = state.token.value;
    value.cacheItem = nullptr;
    switch (state.token.type) {
    case TokenString: {
        base::Value scratch;
        auto const& object = state.cache.lookup(value, scratch);
        if (object.isNil()) {
            jk_error(state, "Internal error: Unknown token value type. %s line #%ld", SourceName,
                long(__LINE__));
            return false;
        }
        auto shared = object.sharedString();
        if (!shared)
            stack.pushCopy(object, key, hash);
        else if (lendable(state, object, scratch, value))
            stack.emplace(JCArena::lend(*shared), key, hash);
        else if (&object == &scratch && !JCArena::isLent(*shared))
            stack.push(std::move(scratch), key, hash);
        else
            stack.emplace(*shared, key, hash);
        return true;
    }
    case TokenNumber:
        pushNumber(state, key, hash);
        return true;
    case TokenObjectBegin:
    case TokenArrayBegin: {
        // The container's slot holds nil while its contents are read above it.
        stack.emplace(nullptr, key, hash);
        return parseContainer(state, Destination {nullptr, stack.index - 1});
    }
    case TokenTrue:
        stack.emplace(true, key, hash);
        return true;
    case TokenFalse:
        stack.emplace(false, key, hash);
        return true;
    case TokenNull:
        stack.emplace(base::Value::NullObject {}, key, hash);
        return true;
    default:
        jk_error(
            state, "Internal error: Unknown token type. %s line #%ld", SourceName, long(__LINE__));
        return false;
    }
}

}

namespace {

// The parse state of the last decoder to go on the thread, emptied, for the next one
// made there: a decoder per document (what most callers do) then costs neither a new
// state of a few kilobytes nor the allocator's sorting of its freed small blocks that
// a request of that size sets off. Trivially destructible, so that a decoder going
// while the thread's objects are destroyed still finds it; the cleanup below frees
// the kept state first and marks the thread ended, after which states are freed.
struct SpareParseState {
    JCParseState* state {nullptr};
    bool ended {false};
};

thread_local SpareParseState spareParseState;

struct SpareParseStateCleanup {
    ~SpareParseStateCleanup() {
        delete spareParseState.state;
        spareParseState.state = nullptr;
        spareParseState.ended = true;
    }
};

thread_local SpareParseStateCleanup spareParseStateCleanup;

}

JSONDecoder::JSONDecoder(unsigned parseOptionFlags) {
    if (spareParseState.state)
        parseState.reset(std::exchange(spareParseState.state, nullptr));
    else
        parseState = std::make_unique<JCParseState>();
    parseState->optionFlags = parseOptionFlags;
    parseState->tokenBuffer.sizeMultiple = 4096;
    parseState->objectStack.sizeMultiple = 2048;
}

JSONDecoder::~JSONDecoder() {
    if (!parseState)
        return;
    // Reaching the cleanup object makes the thread run it at its end.
    static_cast<void>(&spareParseStateCleanup);
    if (spareParseState.state || spareParseState.ended)
        return;
    // Kept as a new decoder's would be: an empty cache, no working memory of its own.
    auto& state = *parseState;
    state.cache.reset();
    state.tokenBuffer.release();
    state.objectStack.release();
    spareParseState.state = parseState.release();
}

base::Ref<JSONDecoder> JSONDecoder::decoderWithParseOptions(unsigned parseOptionFlags) {
    if (parseOptionFlags > JCParseOptionValidFlags)
        throw base::Exception(base::InvalidArgumentException, "Invalid parse options.");
    return base::make<JSONDecoder>(parseOptionFlags);
}

unsigned JSONDecoder::parseOptionFlags() const {
    return parseState->optionFlags;
}

JCTokenCache const& JSONDecoder::cache() const {
    return parseState->cache;
}

void JSONDecoder::clearCache() {
    parseState->cache.clear();
}

base::Value JSONDecoder::objectWithUTF8String(
    std::uint8_t const* string, std::size_t length, JCError* error) {
    return parse(string, length, false, error);
}

base::Value JSONDecoder::mutableObjectWithUTF8String(
    std::uint8_t const* string, std::size_t length, JCError* error) {
    return parse(string, length, true, error);
}

base::Value JSONDecoder::parse(
    std::uint8_t const* string, std::size_t length, bool mutableCollections, JCError* error) {
    if (!parseState)
        throw base::Exception(base::InternalInconsistencyException, "parseState is NULL.");
    if (!string && length)
        throw base::Exception(base::InvalidArgumentException, "The string argument is NULL.");
    static std::uint8_t const nothing = 0;
    auto& state = *parseState;
    state.bytes = string ? string : &nothing;
    state.length = length;
    state.atIndex = 0;
    state.lineNumber = 1;
    state.error.reset();
    state.mutableCollections = mutableCollections;
    state.depth = 0;

    // Working storage lent from this frame; only large documents reach the heap.
    std::uint8_t tokenMemory[2048];
    state.tokenBuffer.lend(tokenMemory, sizeof tokenMemory);
    constexpr std::size_t StackSlots = 1024;
    alignas(base::Value) unsigned char objectMemory[StackSlots * sizeof(base::Value)];
    alignas(base::DictionaryKey) unsigned char keyMemory[StackSlots * sizeof(base::DictionaryKey)];
    std::uint32_t hashMemory[StackSlots];
    state.objectStack.release();
    state.objectStack.lend(objectMemory, keyMemory, hashMemory, StackSlots);

    // The containers of the tree come from one arena for the document.
    JCArena::Scope arena(length);
    state.arena = JCArena::open();
    base::Value result;
    bool parsed = false;
    if (state.atIndex < state.length) {
        if (nextToken(state)) {
            auto type = state.token.type;
            if (type == TokenArrayBegin || type == TokenObjectBegin)
                parsed = parseContainer(state, Destination {&result, 0});
            else
                jk_error(state, "Expected either '[' or '{'.");
        }
    }
    if (!parsed) {
        result = base::Value();
        if (state.atIndex == state.length)
            jk_error(state, "Reached the end of the buffer.");
        jk_error(state, "Unable to parse JSON.");
    } else if (state.atIndex < state.length) {
        skipWhitespace(state);
        if (state.atIndex < state.length && !(state.optionFlags & JCParseFlagAllowTrailingText)) {
            result = base::Value();
            jk_error(state,
                "A valid JSON object was parsed but there were additional non-white-space "
                "characters remaining.");
        }
    }
    if (error && state.error && result.isNil())
        *error = *state.error;

    state.tokenBuffer.release();
    state.objectStack.release();
    state.bytes = nullptr;
    state.length = 0;
    state.atIndex = 0;
    state.lineNumber = 1;
    state.error.reset();
    state.mutableCollections = false;
    state.arena = nullptr;
    state.token = ParseToken();
    return result;
}

namespace {

base::Value decodeOnce(base::Bytes::value_type const* bytes, std::size_t length, unsigned options,
    bool mutableResult, JCError* error) {
    auto decoder = JSONDecoder::decoderWithParseOptions(options);
    return mutableResult ? decoder->mutableObjectWithUTF8String(bytes, length, error)
                         : decoder->objectWithUTF8String(bytes, length, error);
}

}

base::Value objectFromJSONString(std::string_view text, unsigned parseOptionFlags, JCError* error) {
    return decodeOnce(reinterpret_cast<std::uint8_t const*>(text.data()), text.size(),
        parseOptionFlags, false, error);
}

base::Value mutableObjectFromJSONString(
    std::string_view text, unsigned parseOptionFlags, JCError* error) {
    return decodeOnce(reinterpret_cast<std::uint8_t const*>(text.data()), text.size(),
        parseOptionFlags, true, error);
}

base::Value objectFromJSONData(base::Bytes const& data, unsigned parseOptionFlags, JCError* error) {
    return decodeOnce(data.data(), data.size(), parseOptionFlags, false, error);
}

base::Value mutableObjectFromJSONData(
    base::Bytes const& data, unsigned parseOptionFlags, JCError* error) {
    return decodeOnce(data.data(), data.size(), parseOptionFlags, true, error);
}

}
