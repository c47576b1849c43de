#pragma once

#include <base/Value.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit::json {

// Makes the arrays and objects of a reader, each at its size at once: a collection
// starts with room for as many members as the last one it closed at the same depth
// held, so the records of a list (all alike) are made with one allocation each, and
// their members are moved in once instead of growing the storage member by member.
//
// Keys repeat from one object to the next (a list of records has a handful of them),
// so it keeps the texts of recent keys as well: every dictionary that uses a key
// shares one string of it instead of copying the text again; recent string values and
// numbers with more digits than a word holds likewise, as each would otherwise be a
// block of its own. Those tables
// outlive the reader: they go to the next one made on the same thread, so readers
// made for one document each do not allocate them anew.
class CollectionBuilder {
public:
    CollectionBuilder();
    ~CollectionBuilder();
    CollectionBuilder(CollectionBuilder const&) = delete;
    CollectionBuilder& operator=(CollectionBuilder const&) = delete;

    // A key of the text, sharing the string of an equal recent key.
    base::DictionaryKey sharedKey(std::string_view text);
    // A string value of the text, sharing the string of an equal recent string value
    // (values repeat too: a record's kind, a tag); a long text keeps its own.
    base::Value sharedText(std::string text);
    // The decimal value a number's text spells, sharing an equal recent one of more
    // digits than a word holds; the nil value when the text makes no decimal
    // (Decimal::fromString gives not-a-number).
    base::Value sharedDecimal(std::string_view text);

    // One collection being read, from its opening bracket to its closing one. Frames
    // nest as the collections do.
    class Frame {
    public:
        explicit Frame(CollectionBuilder& builder)
            : builder_(builder)
            , depth_(builder.depth_++) { }
        Frame(Frame const&) = delete;
        Frame& operator=(Frame const&) = delete;
        ~Frame() { --builder_.depth_; }

        void add(base::Value value) {
            if (values_.empty())
                values_.reserve(builder_.expectedSize(depth_));
            values_.push_back(std::move(value));
        }
        void add(base::DictionaryKey key, base::Value value) {
            if (entries_.empty())
                entries_.reserve(builder_.expectedSize(depth_));
            entries_.emplace_back(std::move(key), std::move(value));
        }

        // The values added, as a new array.
        base::Ref<base::Array> makeArray() {
            builder_.remember(depth_, values_);
            return base::Array::create(std::move(values_));
        }
        // The pairs added, as a new dictionary: the later of two equal keys wins, in the
        // first one's place.
        base::Ref<base::Dictionary> makeDictionary() {
            builder_.remember(depth_, entries_);
            return base::Dictionary::create(std::move(entries_));
        }

    private:
        CollectionBuilder& builder_;
        std::size_t depth_;
        std::vector<base::Value> values_;
        std::vector<base::Dictionary::Entry> entries_;
    };

private:
    // Recent key texts, one per place, a place chosen by a hash of the text.
    static constexpr std::size_t KeyPlaces = 256;
    // Longer keys are rare and not kept.
    static constexpr std::size_t LongestSharedKey = 64;
    using KeyTable = std::array<base::SharedString, KeyPlaces>;
    // A recent number: its text (up to LongestSharedNumber bytes) and its value. Texts up
    // to LongestInlineNumber bytes make decimals that a value holds in itself; they are
    // not kept.
    static constexpr std::size_t LongestInlineNumber = 19;
    static constexpr std::size_t LongestSharedNumber = 24;
    struct KeptNumber {
        base::Value value;
        std::uint8_t length {0};
        char text[LongestSharedNumber] {};
    };
    // The recent keys, string values and numbers, one per place each.
    struct Recent {
        KeyTable keys;
        KeyTable texts;
        std::array<KeptNumber, KeyPlaces> numbers;
    };
    static std::size_t placeOf(std::string_view text);
    // Depths below this one remember the size of their last collection.
    static constexpr std::size_t RememberedDepths = 32;

    std::size_t expectedSize(std::size_t depth) const {
        return depth < RememberedDepths ? lastSizes_[depth] : 0;
    }
    // Notes the size of a collection closed at depth; storage reserved from an earlier
    // one that it used less than half of is given back.
    template<typename T> void remember(std::size_t depth, std::vector<T>& members) {
        if (depth < RememberedDepths)
            lastSizes_[depth]
                = std::uint32_t(std::min<std::size_t>(members.size(), MaximumExpected));
        if (members.capacity() > 4 && members.size() < members.capacity() / 2)
            members.shrink_to_fit();
    }
    // A size remembered is capped, so that one huge collection does not make every
    // later one at its depth reserve as much.
    static constexpr std::size_t MaximumExpected = 1024;

    static thread_local std::unique_ptr<Recent> spareRecent_;

    std::unique_ptr<Recent> recent_;
    std::size_t depth_ {0};
    std::array<std::uint32_t, RememberedDepths> lastSizes_ {};
};

}
