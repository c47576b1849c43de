#pragma once

// The decoder's reader: the state a decoding reads its input with, the token it has
// just read, and the parts of the tokenizer that the tree builder inlines (a token the
// containers expect next, white space that is not there). The tokenizer proper is in
// JCTokenizer.cpp, strings in JCStrings.cpp, numbers in JCNumbers.hpp and
// JCNumbers.cpp; JSONDecoder.cpp builds the tree from the tokens. Private to the
// decoder: nothing outside src/toolkit/json includes it.

#include <toolkit/json/JCError.hpp>
#include <toolkit/json/JCTokenCache.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace toolkit::json::decoding {

inline constexpr char const* UnexpectedTokenMessage
    = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
      "'\"STRING\"', 'NUMBER'.";

enum TokenType : std::uint32_t {
    TokenNone = 0,
    TokenNumber = 1,
    TokenString = 2,
    TokenObjectBegin = 3,
    TokenObjectEnd = 4,
    TokenArrayBegin = 5,
    TokenArrayEnd = 6,
    TokenSeparator = 7,
    TokenComma = 8,
    TokenTrue = 9,
    TokenFalse = 10,
    TokenNull = 11,
};

inline bool startsValue(std::uint32_t type) {
    return type == TokenNumber || type == TokenString || type == TokenObjectBegin
        || type == TokenArrayBegin || type == TokenTrue || type == TokenFalse || type == TokenNull;
}

inline constexpr std::uint32_t StringHashSeed = 0x539C1505u;

// Scratch memory that starts in the caller's stack frame and moves to the heap when
// it must grow; sizes round up to sizeMultiple.
struct ManagedBuffer {
    std::uint8_t* ptr {nullptr};
    std::size_t length {0};
    bool mustFree {false};
    std::size_t sizeMultiple {0};

    void lend(std::uint8_t* memory, std::size_t size) {
        release();
        ptr = memory;
        length = size;
    }

    std::uint8_t* resize(std::size_t size) {
        if (sizeMultiple)
            size = (size + sizeMultiple - 1) / sizeMultiple * sizeMultiple;
        if (length >= size)
            return ptr;
        if (!mustFree) {
            auto heap = static_cast<std::uint8_t*>(std::malloc(size));
            if (!heap)
                return nullptr;
            if (length)
                std::memcpy(heap, ptr, length);
            ptr = heap;
            mustFree = true;
        } else {
            auto grown = static_cast<std::uint8_t*>(std::realloc(ptr, size));
            if (!grown) {
                std::free(ptr);
                ptr = nullptr;
                length = 0;
                mustFree = false;
                return nullptr;
            }
            ptr = grown;
        }
        length = size;
        return ptr;
    }

    void release() {
        if (mustFree)
            std::free(ptr);
        ptr = nullptr;
        length = 0;
        mustFree = false;
    }

    ~ManagedBuffer() { release(); }
};

struct ParseToken {
    std::uint8_t const* ptr {nullptr};
    std::size_t length {0};
    std::uint32_t type {TokenNone};
    JCTokenValue value;
};

// What the tokenizer reads: the input, where it stands, the token just read (a string's
// unescaped text in tokenBuffer when it needed one), and the first error.
struct JCReader {
    unsigned optionFlags {0};
    std::uint8_t const* bytes {nullptr};
    std::size_t length {0};
    std::size_t atIndex {0};
    std::size_t lineNumber {1};
    ParseToken token;
    ManagedBuffer tokenBuffer;
    std::optional<JCError> error;
};

// Records the error (the first of a decoding only) at the reader's offset and line.
[[gnu::format(printf, 2, 3)]] void jk_error(JCReader& state, char const* format, ...);

// The string token that starts at atIndex (its opening quote). Without escapes or
// anything to repair, the value points into the input; otherwise the unescaped text
// is built in the token buffer.
bool parseString(JCReader& state);

// The next token, white space skipped; false with the error recorded when there is
// none.
bool nextToken(JCReader& state);

void skipWhitespaceFrom(JCReader& state);

// Skips white space (and comments where allowed) up to the next token. The common case
// stays inline: the token starts at once, with a byte that is no space, line break or
// comment in any mode.
inline void skipWhitespace(JCReader& state) {
    if (state.atIndex < state.length) {
        std::uint8_t c = state.bytes[state.atIndex];
        if (c > ' ' && c != '/' && c < 0x80)
            return;
    }
    skipWhitespaceFrom(state);
}

// The one-byte token c when it stands at the reader's position with no white space
// before it, read as nextToken reads it; false, with nothing read, otherwise. The
// containers try the tokens they expect next this way before the general reader.
inline bool punctuationAt(JCReader& state, std::uint8_t c, std::uint32_t type) {
    if (state.atIndex >= state.length || state.bytes[state.atIndex] != c)
        return false;
    auto& token = state.token;
    token.type = type;
    token.ptr = state.bytes + state.atIndex;
    token.length = 1;
    ++state.atIndex;
    return true;
}

// The next token of a container: a string, a comma or the closing byte straight at the
// reader's position are read directly, anything else by nextToken, with the same
// result and the same errors.
inline bool nextTokenIn(JCReader& state, std::uint8_t close, std::uint32_t closeType) {
    if (state.atIndex < state.length && state.bytes[state.atIndex] == '"') {
        state.token.type = TokenNone;
        if (parseString(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    return punctuationAt(state, ',', TokenComma) || punctuationAt(state, close, closeType)
        || nextToken(state);
}

}
