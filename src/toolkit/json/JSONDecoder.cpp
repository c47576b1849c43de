// Tree building: the parse loop over the tokens the reader hands it (JCReader.hpp),
// with the values and keys of the open containers in working slots, each container
// made once when it closes (JCArray, JCDictionary), strings and numbers taken from the
// token cache and lent to immutable containers when their text lies in the document's
// arena; and the decoder's public face. The design as a whole is described in
// JSONDecoder.hpp.

#include <toolkit/json/JSONDecoder.hpp>

#include <toolkit/json/JCArena.hpp>
#include <toolkit/json/JCArray.hpp>
#include <toolkit/json/JCDictionary.hpp>
#include <toolkit/json/JCNumbers.hpp>
#include <toolkit/json/JCReader.hpp>
#include <toolkit/json/JCTokenCache.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit::json {

using namespace decoding;

namespace {

// The name internal errors give as their source.
constexpr char const* SourceName = "JSONDecoder.cpp";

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

// Moves count values from raw slots to raw slots (or over nil values, which hold
// nothing) as bytes. A base::Value is a word and a tag with nothing that points into
// the value itself, so its bytes may move as a whole; the old bytes are then forgotten,
// never destroyed, and the values' counts are untouched.
inline void relocateValues(base::Value* to, base::Value* from, std::size_t count) {
    std::memcpy(
        static_cast<void*>(to), static_cast<void const*>(from), count * sizeof(base::Value));
}

// The elements of a long array, moved off the working slots in runs of RunLength so
// that the slots stay small however long the array is (otherwise they would hold
// every element, with its key and hash, beside the finished array). Each run is a
// block of the heap, given back as soon as its elements have moved into the finished
// array.
class ElementRuns {
public:
    static constexpr std::size_t RunLength = 16384;
    static constexpr std::size_t RunBytes = RunLength * sizeof(base::Value);

    ElementRuns() = default;
    ElementRuns(ElementRuns const&) = delete;
    ElementRuns& operator=(ElementRuns const&) = delete;
    ~ElementRuns() {
        for (auto* run : runs_) {
            for (std::size_t i = 0; i < RunLength; ++i)
                run[i].~Value();
            ::operator delete(run);
        }
    }

    bool empty() const { return runs_.empty(); }
    std::size_t size() const { return runs_.size() * RunLength; }

    // Moves RunLength values out of objects into a new run; false when no memory is
    // to be had. The values are relocated (see relocateValues): the slots left behind
    // hold nothing to destroy and are raw memory again.
    bool take(base::Value* objects) {
        auto* run = static_cast<base::Value*>(::operator new(RunBytes, std::nothrow));
        if (!run)
            return false;
        try {
            runs_.push_back(run);
        } catch (std::bad_alloc const&) {
            ::operator delete(run);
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
            ::operator delete(run);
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

}

struct JCParseState : decoding::JCReader {
    ObjectStack objectStack;
    JCTokenCache cache;
    bool mutableCollections {false};
    std::size_t depth {0};
    // The document's arena, when it has one: its texts go into its immutable
    // containers lent.
    JCArena const* arena {nullptr};
};

namespace {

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
