#include <toolkit/json/CollectionBuilder.hpp>

#include <base/SameBytes.hpp>

#include <cstdint>

namespace toolkit::json {

// The key table of the last reader that ended on this thread.
thread_local std::unique_ptr<CollectionBuilder::KeyTable> CollectionBuilder::spareKeys_;

CollectionBuilder::CollectionBuilder()
    : keys_(std::move(spareKeys_)) {
    if (!keys_)
        keys_ = std::make_unique<KeyTable>();
}

CollectionBuilder::~CollectionBuilder() {
    if (!spareKeys_)
        spareKeys_ = std::move(keys_);
}

base::DictionaryKey CollectionBuilder::sharedKey(std::string_view text) {
    if (text.size() > LongestSharedKey)
        return base::DictionaryKey(text);
    std::uint32_t hash = std::uint32_t(text.size());
    for (char c : text)
        hash = hash * 31 + std::uint8_t(c);
    auto& kept = (*keys_)[(hash ^ (hash >> 8)) % KeyPlaces];
    if (!kept || !base::sameText(*kept, text))
        kept = base::SharedString::make(text);
    return base::DictionaryKey(kept);
}

}
