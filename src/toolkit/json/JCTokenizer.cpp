// The tokenizer: white space and comments (with the line count that errors report),
// the one-byte tokens, the literals, and the dispatch on a token's first byte to the
// string and number readers (JCStrings.cpp, JCNumbers.hpp). A token is read only when
// the parse asks for the next one; nothing is read ahead.

#include <toolkit/json/JCNumbers.hpp>
#include <toolkit/json/JCReader.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace toolkit::json::decoding {

// The first error wins. Once state.error is set, later calls return at once, so a general message
// raised after a more specific one is dropped. The error takes atIndex and lineNumber as they
// stand at the call, so a caller must not move the position before reporting.
void jk_error(JCReader& state, char const* format, ...) {
    if (state.error)
        return;
    va_list arguments;
    va_start(arguments, format);
    // The first vsnprintf uses up arguments, so a second formatting pass needs its own copy, taken
    // beforehand.
    va_list again;
    va_copy(again, arguments);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    std::string message;
    // A negative result means that formatting failed; the raw format text then serves as the
    // message.
    if (needed < 0) {
        message = format;
    } else if (std::size_t(needed) < sizeof small) {
        message.assign(small, std::size_t(needed));
    } else {
        // The count from vsnprintf leaves out the terminator it also writes. A message of 255
        // characters fits small, while one of 256 gets a 257-byte string here and is then trimmed
        // back to 256.
        message.resize(std::size_t(needed) + 1);
        std::vsnprintf(message.data(), message.size(), format, again);
        message.resize(std::size_t(needed));
    }
    va_end(again);
    JCError error;
    error.localizedDescription = std::move(message);
    error.atIndex = state.atIndex;
    error.lineNumber = state.lineNumber;
    state.error = std::move(error);
}

namespace {

// The length of the line break at offset, or 0.
std::size_t newlineLength(JCReader const& state, std::size_t at) {
    // The byte at the given offset is read unchecked, so callers must pass an offset below length;
    // the bytes after it are checked here.
    auto b = state.bytes;
    std::uint8_t c = b[at];
    if (c == 0x0A)
        return 1;
    // CR LF is one break of two bytes, so it raises the line count once. A CR that ends the input
    // counts as one byte.
    if (c == 0x0D)
        return at + 1 < state.length && b[at + 1] == 0x0A ? 2 : 1;
    // These are the UTF-8 forms of U+0085, U+2028 and U+2029. Without the flag they yield 0, and
    // outside a comment they end the skipping.
    if (state.optionFlags & JCParseFlagUnicodeNewlines) {
        if (c == 0xC2 && at + 1 < state.length && b[at + 1] == 0x85)
            return 2;
        if (c == 0xE2 && at + 2 < state.length && b[at + 1] == 0x80
            && (b[at + 2] == 0xA8 || b[at + 2] == 0xA9))
            return 3;
    }
    return 0;
}

}

// Leaves atIndex on the first byte that is neither space, line break nor comment, or at length. It
// reports no error itself.
void skipWhitespaceFrom(JCReader& state) {
    auto b = state.bytes;
    while (state.atIndex < state.length) {
        std::uint8_t c = b[state.atIndex];
        // The common case first: a token's first byte, which is no space, line break
        // or comment in any mode.
        if (c > ' ' && c != '/' && c < 0x80)
            break;
        if (c == ' ' || c == '\t') {
            ++state.atIndex;
            continue;
        }
        if (auto n = newlineLength(state, state.atIndex)) {
            state.atIndex += n;
            ++state.lineNumber;
            continue;
        }
        if (c == '/' && (state.optionFlags & JCParseFlagAllowComments)
            && state.atIndex + 1 < state.length) {
            if (b[state.atIndex + 1] == '*') {
                state.atIndex += 2;
                bool closed = false;
                while (state.atIndex < state.length) {
                    if (b[state.atIndex] == '*' && state.atIndex + 1 < state.length
                        && b[state.atIndex + 1] == '/') {
                        state.atIndex += 2;
                        closed = true;
                        break;
                    }
                    if (auto n = newlineLength(state, state.atIndex)) {
                        state.atIndex += n;
                        ++state.lineNumber;
                    } else {
                        ++state.atIndex;
                    }
                }
                // An unclosed comment takes the rest of the input.
                if (!closed)
                    state.atIndex = state.length;
                continue;
            }
            if (b[state.atIndex + 1] == '/') {
                state.atIndex += 2;
                // The line break that ends the comment is consumed and counted here; the end of
                // input ends it too.
                while (state.atIndex < state.length) {
                    if (auto n = newlineLength(state, state.atIndex)) {
                        state.atIndex += n;
                        ++state.lineNumber;
                        break;
                    }
                    ++state.atIndex;
                }
                continue;
            }
        }
        break;
    }
}

namespace {

// At least one byte must follow the literal: "true" at 0 matches in a 5-byte input (4 < 5) but not
// in a 4-byte one. That byte is not examined.
bool matchLiteral(JCReader const& state, char const* literal, std::size_t size) {
    return state.atIndex + size < state.length
        && std::memcmp(state.bytes + state.atIndex, literal, size) == 0;
}

}

bool nextToken(JCReader& state) {
    skipWhitespace(state);
    auto& token = state.token;
    // Cleared first, so running out of input does not leave the previous token's type behind.
    token.type = TokenNone;
    if (state.atIndex >= state.length) {
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    std::size_t start = state.atIndex;
    std::uint8_t c = state.bytes[start];
    std::uint32_t type = TokenNone;
    std::size_t size = 1;
    switch (c) {
    case '"':
        // On success the token and atIndex stay as the reader left them, since the assignments at
        // the end are skipped.
        if (parseString(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (parseNumber(state))
            return true;
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    case '{':
        type = TokenObjectBegin;
        break;
    case '}':
        type = TokenObjectEnd;
        break;
    case '[':
        type = TokenArrayBegin;
        break;
    case ']':
        type = TokenArrayEnd;
        break;
    case ':':
        type = TokenSeparator;
        break;
    case ',':
        type = TokenComma;
        break;
    case 't':
        if (matchLiteral(state, "true", 4)) {
            type = TokenTrue;
            size = 4;
        }
        break;
    case 'f':
        if (matchLiteral(state, "false", 5)) {
            type = TokenFalse;
            size = 5;
        }
        break;
    case 'n':
        if (matchLiteral(state, "null", 4)) {
            type = TokenNull;
            size = 4;
        }
        break;
    default:
        break;
    }
    // Unknown bytes and failed literals both arrive here, with atIndex still on the token's first
    // byte, which is the position the error reports.
    if (type == TokenNone) {
        jk_error(state, "%s", UnexpectedTokenMessage);
        return false;
    }
    token.type = type;
    token.ptr = state.bytes + start;
    token.length = size;
    state.atIndex = start + size;
    return true;
}

}
