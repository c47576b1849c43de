#include <toolkit/json/JCTokenCache.hpp>

#include <toolkit/json/JCUTF8.hpp>

#include <cstring>
#include <limits>

namespace toolkit::json {

namespace {

thread_local std::unique_ptr<JCTokenCacheItem[]> spareItems;

}

JCTokenCache::JCTokenCache() {
    items = spareItems ? std::move(spareItems) : std::make_unique<JCTokenCacheItem[]>(count);
}

JCTokenCache::~JCTokenCache() {
    clear();
    if (!spareItems)
        spareItems = std::move(items);
}

base::SharedString const& JCTokenCache::emptyString() {
    static base::SharedString const empty = base::SharedString::make(std::string());
    return empty;
}

void JCTokenCache::age() {
    bool carry = prng_lfsr & 1;
    prng_lfsr >>= 1;
    if (carry)
        prng_lfsr ^= 0x80200003u;
    ages[prng_lfsr & (count - 1)] >>= 1;
}

namespace {

base::Value makeObject(JCTokenValue const& value) {
    switch (value.type) {
    case JCValueTypeString:
        return base::Value(JCArena::text(
            std::string_view(reinterpret_cast<char const*>(value.ptr), value.length)));
    case JCValueTypeLongLong:
    case JCValueTypeUnsignedLongLong:
    case JCValueTypeDouble:
        return JCTokenCache::numberObject(value);
    default:
        return {};
    }
}

}

base::Value const& JCTokenCache::lookupAll(JCTokenValue& value, base::Value& scratch) {
    value.cacheItem = nullptr;
    // Read one by one, as in lookup.
    std::uint32_t const hash = value.hash;
    std::uint32_t const length = value.length;
    std::uint32_t const type = value.type;
    if (length == 0 && type == JCValueTypeString) {
        static base::Value const empty(emptyString());
        return empty;
    }

    constexpr std::size_t mask = count - 1;
    std::size_t slot = hash & mask;
    JCTokenCacheItem* chosen = nullptr;
    std::size_t chosenSlot = 0;
    for (std::size_t probe = 0; probe < 4; ++probe) {
        if (probe > 0)
            slot = (hash + (length + type + 3) * probe) & mask;
        auto& item = items[slot];
        if (item.object.isNil()) {
            chosen = &item;
            chosenSlot = slot;
            break;
        }
        if (item.hash == hash && item.size == length && item.type == type
            && item.holds(value.ptr, length)) {
            ages[slot] = std::uint8_t((ages[slot] << 1) | 1);
            value.cacheItem = &item;
            return item.object;
        }
        if (!chosen) {
            if (ages[slot] == 0) {
                chosen = &item;
                chosenSlot = slot;
            } else {
                ages[slot] >>= 1;
                age();
                age();
            }
        }
    }

    scratch = makeObject(value);
    if (chosen && !scratch.isNil()) {
        if (chosen->object.isNil())
            used[usedCount++] = std::uint16_t(chosenSlot);
        // The arena of the text given up goes after the new text is in place, which
        // may lie in the same arena.
        JCArena* const previousArena = chosen->arena;
        chosen->arena = nullptr;
        if (value.type == JCValueTypeString && JCArena::isLent(*scratch.sharedString())) {
            chosen->arena = JCArena::open();
            chosen->arena->keepForCache();
        }
        chosen->object = std::move(scratch);
        if (value.type != JCValueTypeString)
            std::memcpy(&chosen->number, value.ptr, sizeof chosen->number);
        else
            chosen->text = chosen->object.string()->data();
        if (previousArena)
            previousArena->dropForCache();
        chosen->hash = value.hash;
        tags[chosenSlot] = tagOf(value.hash, value.type);
        chosen->cfHash = 0;
        chosen->size = value.length;
        chosen->type = value.type;
        ages[chosenSlot] = 0;
        value.cacheItem = chosen;
        return chosen->object;
    }
    return scratch;
}

void JCTokenCache::clear() {
    for (std::size_t i = 0; i < usedCount; ++i) {
        std::size_t const slot = used[i];
        auto& item = items[slot];
        JCArena* const arena = item.arena;
        // Field by field, rather than from a new item made on the stack and copied in,
        // whose wide reads would wait on the narrow stores that made it. The object is
        // moved out and dropped (an assignment would make and move a nil value and
        // keep the old one apart first), before its arena's count goes.
        static_cast<void>(base::Value(std::move(item.object)));
        item.hash = 0;
        item.cfHash = 0;
        item.size = 0;
        item.type = 0;
        item.number = 0;
        item.text = nullptr;
        item.arena = nullptr;
        if (arena)
            arena->dropForCache();
        ages[slot] = 0;
        tags[slot] = 0;
    }
    usedCount = 0;
}

}
