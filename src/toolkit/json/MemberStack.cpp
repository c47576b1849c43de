/*
 * Passes storage from one stack to the next on a thread: the constructor moves the thread-local
 * spare out, the destructor empties its vectors and puts back what is worth keeping. Key texts
 * stay in their table across stacks. A key whose place holds another text overwrites it.
 */
#include <toolkit/json/MemberStack.hpp>

#include <base/SameBytes.hpp>

#include <cstdint>
#include <type_traits>

namespace toolkit::json {

namespace {

// The emptied storage of the last stack that ended on this thread.
struct SpareStorage {
    std::vector<base::Value> values;
    std::vector<base::Dictionary::Entry> entries;
    std::unique_ptr<std::array<base::SharedString, 256>> keys;
};

thread_local SpareStorage spare;

}

MemberStack::MemberStack()
    : values_(std::move(spare.values))
    , entries_(std::move(spare.entries))
    , keys_(std::move(spare.keys)) {
    // SpareStorage cannot name the private KeyTable, so its 256 must match KeyPlaces.
    static_assert(std::is_same_v<decltype(spare.keys), std::unique_ptr<KeyTable>>);
    values_.clear();
    entries_.clear();
    // The spare has no table for a thread's first stack, or while another stack holds it.
    if (!keys_)
        keys_ = std::make_unique<KeyTable>();
}

MemberStack::~MemberStack() {
    values_.clear();
    entries_.clear();
    if (values_.capacity() > spare.values.capacity())
        spare.values = std::move(values_);
    if (entries_.capacity() > spare.entries.capacity())
        spare.entries = std::move(entries_);
    if (!spare.keys)
        spare.keys = std::move(keys_);
}

base::DictionaryKey MemberStack::sharedKey(std::string_view text) {
    if (text.size() > LongestSharedKey)
        return base::DictionaryKey(text);
    std::uint32_t hash = std::uint32_t(text.size());
    for (char c : text)
        hash = hash * 31 + std::uint8_t(c);
    // "id" hashes to 5277, and 5277 ^ 20 modulo 256 gives place 137.
    auto& kept = (*keys_)[(hash ^ (hash >> 8)) % KeyPlaces];
    if (!kept || !base::sameText(*kept, text))
        kept = std::make_shared<std::string const>(text);
    return base::DictionaryKey(kept);
}

}
