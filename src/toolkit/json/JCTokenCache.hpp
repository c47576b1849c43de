#pragma once

#include <toolkit/json/JCArena.hpp>
#include <toolkit/json/JCUTF8.hpp>

#include <base/SameBytes.hpp>
#include <base/Value.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace toolkit::json {

// The kind of a decoded string or number, as the tokenizer leaves it.
enum JCValueType : std::uint32_t {
    JCValueTypeString = 5,
    JCValueTypeLongLong = 7,
    JCValueTypeUnsignedLongLong = 11,
    JCValueTypeDouble = 13,
};

// One slot. The bytes that key it are the object's own: a string's text, or the 8
// bytes of a number, kept in number.
struct JCTokenCacheItem {
    base::Value object; // nil marks an empty slot
    std::uint32_t hash {0};
    std::uint32_t cfHash {0}; // JCKeyHash of the text, 0 until first needed
    std::uint32_t size {0};
    std::uint32_t type {0};
    std::uint64_t number {0};
    // A string's text, read straight from its object, which the slot keeps alive.
    char const* text {nullptr};
    // The arena a string's text lies in, or null. The slot keeps such a text lent and
    // the arena for it (JCArena::keepForCache).
    JCArena* arena {nullptr};

    bool holds(std::uint8_t const* bytes, std::uint32_t length) const {
        if (type == JCValueTypeString)
            return base::sameBytes(text, bytes, length);
        return length == sizeof number && base::sameBytes(&number, bytes, sizeof number);
    }
};

// The decoder's value as the cache sees it: the bytes that key it (a string's UTF-8
// content or the 8 bytes of a number), its hash and its type, plus the number.
struct JCTokenValue {
    std::uint8_t const* ptr {nullptr};
    std::uint32_t length {0};
    std::uint32_t type {0};
    std::uint32_t hash {0};
    union {
        std::int64_t longLongValue;
        std::uint64_t unsignedLongLongValue;
        double doubleValue;
    } number {};
    JCTokenCacheItem* cacheItem {nullptr};
};

// A decoder's cache of the strings and numbers it made recently, so that repeated
// keys and common values are one shared object across every tree the decoder
// returns. 1024 slots, four probes per token; each slot has an age byte that hits
// raise and misses and a linear-feedback shift register wear down, so a full cache
// gives up its least used slots. Owned by one decoder and used by one parse at a
// time.
//
// Strings made while a document is decoded lie in its arena (JCArena::text) and come
// lent: a slot keeps its text lent and the arena for it (one count on the arena for all
// the slots keeping its texts), so the arena of the document that made a slot's text
// stays until the slot is given up or the cache cleared. A string that no slot took
// comes back lent too (the decoding keeps its arena).
class JCTokenCache {
public:
    static constexpr std::size_t count = 1024;

    JCTokenCache();
    ~JCTokenCache();
    JCTokenCache(JCTokenCache const&) = delete;
    JCTokenCache& operator=(JCTokenCache const&) = delete;

    // The object for the value: from the cache, or made now (and stored when a slot
    // was free or worn out). Sets value.cacheItem to the slot that answered or took
    // it, or null. The empty string is one constant shared object.
    base::Value cachedObject(JCTokenValue& value) {
        base::Value scratch;
        return lookup(value, scratch);
    }
    // As cachedObject without taking a reference: the slot's own object, or scratch
    // holding the new one when no slot took it (lent when it lies in the open arena).
    // Valid until the next lookup, and a lent scratch while the decoding goes on.
    base::Value const& lookup(JCTokenValue& value, base::Value& scratch) {
        // A hit at the first slot (most repeated keys) is answered here; anything else
        // goes through every probe from the first in lookupAll, which the check here
        // left unchanged.
        value.cacheItem = nullptr;
        // The fields are read one by one into locals: the tokenizer has just written
        // them one by one, and a comparison of two neighbouring fields as one wide
        // read would wait for those writes to retire instead of taking their values
        // on the way.
        std::uint32_t const hash = value.hash;
        std::uint32_t const length = value.length;
        std::uint32_t const type = value.type;
        if (length != 0 || type != JCValueTypeString) {
            std::size_t const slot = hash & (count - 1);
            auto& item = items[slot];
            if (!item.object.isNil() && item.hash == hash && item.size == length
                && item.type == type && item.holds(value.ptr, length)) {
                ages[slot] = std::uint8_t((ages[slot] << 1) | 1);
                value.cacheItem = &item;
                return item.object;
            }
        }
        return lookupAll(value, scratch);
    }

    // lookup for a number token (8 bytes, a number type) whose object the caller
    // makes itself: the same probes, ages and stores, without a scratch object, and
    // the slot's object made only when a slot takes the number.
    void lookupNumber(JCTokenValue& value) {
        value.cacheItem = nullptr;
        std::uint32_t const hash = value.hash;
        std::uint32_t const type = value.type;
        std::uint64_t const number = value.number.unsignedLongLongValue;
        constexpr std::size_t mask = count - 1;
        std::size_t const step = sizeof number + type + 3;
        std::size_t slot = hash & mask;
        JCTokenCacheItem* chosen = nullptr;
        std::size_t chosenSlot = 0;
        // The probes read the slots' tags; a slot itself is read only when its tag
        // names the number's hash and type (a slot of a number type holds 8 bytes).
        std::uint64_t const tag = tagOf(hash, type);
        for (std::size_t probe = 0; probe < 4; ++probe) {
            if (probe > 0)
                slot = (hash + step * probe) & mask;
            std::uint64_t const slotTag = tags[slot];
            if (slotTag == 0) {
                chosen = &items[slot];
                chosenSlot = slot;
                break;
            }
            if (slotTag == tag && items[slot].number == number) {
                ages[slot] = std::uint8_t((ages[slot] << 1) | 1);
                value.cacheItem = &items[slot];
                return;
            }
            if (!chosen) {
                if (ages[slot] == 0) {
                    chosen = &items[slot];
                    chosenSlot = slot;
                } else {
                    ages[slot] >>= 1;
                    age();
                    age();
                }
            }
        }
        if (!chosen)
            return;
        if (tags[chosenSlot] == 0)
            used[usedCount++] = std::uint16_t(chosenSlot);
        tags[chosenSlot] = tag;
        chosen->object = numberObject(value);
        chosen->number = number;
        chosen->hash = hash;
        chosen->cfHash = 0;
        chosen->size = sizeof number;
        chosen->type = type;
        ages[chosenSlot] = 0;
        value.cacheItem = chosen;
    }

    // The object for a number token: a signed integer, an unsigned one beyond the
    // signed range, or a real.
    static base::Value numberObject(JCTokenValue const& value) {
        switch (value.type) {
        case JCValueTypeLongLong:
            return base::Value(static_cast<long long>(value.number.longLongValue));
        case JCValueTypeUnsignedLongLong:
            if (value.number.unsignedLongLongValue
                <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return base::Value(static_cast<long long>(value.number.unsignedLongLongValue));
            return base::Value(static_cast<unsigned long long>(value.number.unsignedLongLongValue));
        default:
            return base::Value(value.number.doubleValue);
        }
    }

    // One ageing step: the register moves and the age of the slot it names halves.
    void age();

    // Empties every slot; the objects stay alive in the trees that hold them.
    void clear();
    // Empties every slot and starts the ageing register again, as a new cache is.
    void reset() {
        clear();
        prng_lfsr = 1;
    }

    // The key hash of a slot's string, computed on first use.
    std::uint32_t cfHash(JCTokenCacheItem& item) {
        if (item.cfHash == 0 && item.object.isString())
            item.cfHash = JCKeyHash(*item.object.string());
        return item.cfHash;
    }

    JCTokenCacheItem const& item(std::size_t slot) const { return items[slot]; }
    std::uint8_t ageOf(std::size_t slot) const { return ages[slot]; }
    std::uint32_t prngLFSR() const { return prng_lfsr; }

    static base::SharedString const& emptyString();

private:
    base::Value const& lookupAll(JCTokenValue& value, base::Value& scratch);

    // The slot array; a decoder that goes leaves its emptied array to the next one
    // made on the same thread, so a decoder per document costs no fresh 64 KB.
    std::unique_ptr<JCTokenCacheItem[]> items;
    // Slots filled since the last clear, so that clearing touches only those. A slot
    // once filled stays filled until then, so the list never holds more than count.
    std::uint16_t used[count];
    std::size_t usedCount {0};
    std::uint32_t prng_lfsr {1};
    std::uint8_t ages[count] {};
    // Each slot's hash and type, or 0 for an empty slot: the probes for a number read
    // these 8 KB instead of the 48 KB of slots.
    std::uint64_t tags[count] {};

    static std::uint64_t tagOf(std::uint32_t hash, std::uint32_t type) {
        return std::uint64_t(hash) << 32 | std::uint64_t(type) << 1 | 1;
    }
};

}
