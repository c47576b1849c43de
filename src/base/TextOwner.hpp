#pragma once

#include <base/Value.hpp>

#include <cstddef>
#include <string_view>

namespace base {

// Memory that holds many texts at once and counts the holders of all of them with one
// count of its own, so that its texts have none: a holder's retain and release go to
// the owner, which keeps its memory while any holder is left. An owner may also lend
// its texts to holders that it keeps alive itself (the containers it made, say): a lent
// string holds no count at all, and a copy of it is an ordinary holder again, so a text
// copied out of such a holder keeps the owner's memory with it.
//
// Only an owner makes such texts and lends them: the makers below are reachable from
// a derived class alone, which decides who it hands them to.
class TextOwner {
public:
    virtual void retainTexts() noexcept = 0;
    virtual void releaseTexts() noexcept = 0;

protected:
    TextOwner() = default;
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
    // The owner of a text laid out in an owner's memory, else null.
    static TextOwner* ownerOf(SharedString const& text);
};

}
