/*
 * Hands out keys, strings and decimals, reusing an equal recent one where it can. A lookup hashes
 * the text to one place and compares it with what is kept there; a mismatch replaces the entry, so
 * a collision costs only a new allocation. The tables pass between builders through a thread-local
 * spare.
 */
#include <toolkit/json/CollectionBuilder.hpp>

#include <base/SameBytes.hpp>

#include <algorithm>
#include <cstdint>

namespace toolkit::json {

// The tables of the last reader that ended on this thread.
thread_local std::unique_ptr<CollectionBuilder::Recent> CollectionBuilder::spareRecent_;

// Taking the spare leaves it null, so a second builder alive on the thread makes its own tables.
CollectionBuilder::CollectionBuilder()
    : recent_(std::move(spareRecent_)) {
    if (!recent_)
        recent_ = std::make_unique<Recent>();
}

CollectionBuilder::~CollectionBuilder() {
    if (!spareRecent_)
        spareRecent_ = std::move(recent_);
}

// For "a" the hash is 1 * 31 + 97 = 128, which is also its place.
std::size_t CollectionBuilder::placeOf(std::string_view text) {
    std::uint32_t hash = std::uint32_t(text.size());
    for (char c : text)
        hash = hash * 31 + std::uint8_t(c);
    return (hash ^ (hash >> 8)) % KeyPlaces;
}

base::DictionaryKey CollectionBuilder::sharedKey(std::string_view text) {
    if (text.size() > LongestSharedKey)
        return base::DictionaryKey(text);
    auto& kept = recent_->keys[placeOf(text)];
    if (!kept || !base::sameText(*kept, text))
        kept = base::SharedString::make(text);
    return base::DictionaryKey(kept);
}

base::Value CollectionBuilder::sharedText(std::string text) {
    if (text.size() > LongestSharedKey)
        return base::Value(std::move(text));
    auto& kept = recent_->texts[placeOf(text)];
    if (!kept || !base::sameText(*kept, text))
        kept = base::SharedString::make(std::move(text));
    return base::Value(kept);
}

base::Value CollectionBuilder::sharedDecimal(std::string_view text) {
    auto make = [](std::string_view number) {
        auto decimal = base::Decimal::fromString(number);
        return decimal.isNaN() ? base::Value() : base::Value(decimal);
    };
    // Up to 19 bytes a number has at most 19 digits, which fit in a word: its value holds
    // it in itself, and the table would only cost a probe and a copy.
    if (text.size() <= LongestInlineNumber || text.size() > LongestSharedNumber)
        return make(text);
    auto& kept = recent_->numbers[placeOf(text)];
    // A nil value marks an empty place.
    if (kept.length == text.size() && !kept.value.isNil()
        && base::sameText(std::string_view(kept.text, kept.length), text))
        return kept.value;
    auto value = make(text);
    // A text that makes no decimal is not kept, and the previous entry stays.
    if (!value.isNil()) {
        kept.value = value;
        kept.length = std::uint8_t(text.size());
        std::copy(text.begin(), text.end(), kept.text);
    }
    return value;
}

}
