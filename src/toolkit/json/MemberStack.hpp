#pragma once

#include <base/Value.hpp>

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit::json {

// The members of the arrays and objects a reader is inside, innermost last. A
// collection is made once, at its full size, when it closes, instead of growing
// member by member; nested collections push above their parent's members and take
// theirs off again before the parent goes on.
//
// Keys repeat from one object to the next (a list of records has a handful of them),
// so the stack keeps the texts of recent keys: every dictionary that uses a key
// shares one string of it instead of copying the text again.
//
// Its storage outlives the stack: a stack leaves it to the next one made on the same
// thread, so readers made for one document each do not allocate it anew.
class MemberStack {
public:
    MemberStack();
    ~MemberStack();
    MemberStack(MemberStack const&) = delete;
    MemberStack& operator=(MemberStack const&) = delete;

    // A key of the text, sharing the string of an equal recent key.
    base::DictionaryKey sharedKey(std::string_view text);

    // Where a collection's members begin. On leaving scope (the collection made, or
    // given up on a failure) whatever it pushed is dropped.
    class Frame {
    public:
        explicit Frame(MemberStack& stack)
            : stack_(stack)
            , values_(stack.values_.size())
            , entries_(stack.entries_.size()) { }
        Frame(Frame const&) = delete;
        Frame& operator=(Frame const&) = delete;
        ~Frame() {
            truncate(stack_.values_, values_);
            truncate(stack_.entries_, entries_);
        }

        void add(base::Value value) { stack_.values_.push_back(std::move(value)); }
        void add(base::DictionaryKey key, base::Value value) {
            stack_.entries_.emplace_back(std::move(key), std::move(value));
        }

        // The values added since the frame began, as a new array.
        base::Ref<base::Array> makeArray() {
            return base::Array::create(take(stack_.values_, values_));
        }
        // The pairs added since the frame began, as a new dictionary: the later of two
        // equal keys wins, in the first one's place.
        base::Ref<base::Dictionary> makeDictionary() {
            return base::Dictionary::create(take(stack_.entries_, entries_));
        }

    private:
        template<typename T> static void truncate(std::vector<T>& from, std::size_t begin) {
            if (from.size() > begin)
                from.erase(from.begin() + std::ptrdiff_t(begin), from.end());
        }
        template<typename T> static std::vector<T> take(std::vector<T>& from, std::size_t begin) {
            auto first = from.begin() + std::ptrdiff_t(begin);
            std::vector<T> taken(
                std::make_move_iterator(first), std::make_move_iterator(from.end()));
            from.erase(first, from.end());
            return taken;
        }

        MemberStack& stack_;
        std::size_t values_;
        std::size_t entries_;
    };

private:
    // Recent key texts, one per place, a place chosen by a hash of the text.
    static constexpr std::size_t KeyPlaces = 256;
    // Longer keys are rare and not kept.
    static constexpr std::size_t LongestSharedKey = 64;
    using KeyTable = std::array<base::SharedString, KeyPlaces>;

    std::vector<base::Value> values_;
    std::vector<base::Dictionary::Entry> entries_;
    std::unique_ptr<KeyTable> keys_;
};

}
