#pragma once

#include <base/Value.hpp>

#include <cstddef>
#include <string_view>

namespace toolkit::json {
class JCArena;
}

namespace base {

// Memory that holds many texts at once and counts the holders of all of them with one
// count of its own, so that its texts have none: a holder's retain and release go to
// the owner, which keeps its memory while any holder is left. An owner may also lend
// its texts to holders that it keeps alive itself (the containers it made, say): a lent
// string holds no count at all, and a copy of it is an ordinary holder again, so a text
// copied out of such a holder keeps the owner's memory with it.
//
// The one owner is the JSON decoder's document arena (toolkit::json::JCArena): an
// owner is made only with a Key, which only the arena can make, and the makers below
// are reachable from an owner alone, so no other library makes or lends such texts,
// and whoever only holds strings never meets them.
class TextOwner {
public:
    // The proof of being the arena.
    class Key {
        friend class toolkit::json::JCArena;
        Key() = default;
    };

    virtual void retainTexts() noexcept = 0;
    virtual void releaseTexts() noexcept = 0;

protected:
    explicit TextOwner(Key) { }
    ~TextOwner() = default;
    TextOwner(TextOwner const&) = delete;
    TextOwner& operator=(TextOwner const&) = delete;

    // The bytes a text of length bytes takes in the owner's memory: the owner's
    // address, the text's length, its bytes and a NUL.
    static constexpr std::size_t bytesFor(std::size_t length) {
        return sizeof(TextOwner*) + sizeof(Text) + length + 1;
    }
    // Lays a copy of the bytes out at place (bytesFor(bytes.size()) bytes, aligned for a
    // pointer) as a text of this owner's, and returns it lent: the caller keeps the
    // owner alive while it holds it.
    SharedString lay(void* place, std::string_view bytes);

    // The same text holding no count, for a holder that the owner of the text keeps
    // alive; null for null.
    static SharedString lend(SharedString const& text) {
        SharedString lent;
        if (text.raw_)
            lent.raw_ = text.raw_ | SharedString::LentMark;
        return lent;
    }
    static bool isLent(SharedString const& text) {
        return (text.raw_ & SharedString::LentMark) != 0;
    }
};

}
