// Strings, the tokenizer's costliest part: a string is scanned sixteen bytes at a time
// (SSE2 compares for a quote, a backslash, a control byte and bytes of 0x80 up; a
// portable loop elsewhere), its run of plain text taken whole and hashed as it goes
// (hash * 33 + byte, which places the text in the token cache, computed a block at a
// time as a sum of independent products). Without escapes the token points into the
// input; with them, the unescaped text is built in the reader's token buffer, two-byte
// escapes taken in place inside a block. Well-formed UTF-8 of two and three bytes is
// taken in one go, anything else through the full decoder, which repairs or refuses
// malformed text as the options say.

#include <toolkit/json/JCReader.hpp>
#include <toolkit/json/JCUTF8.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toolkit::json::decoding {

namespace {

// The name internal errors give as their source.
constexpr char const* SourceName = "JCStrings.cpp";

bool isIllegalEscapedCodePoint(std::uint32_t c) {
    return c == 0 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF)
        || (c & 0xFFFE) == 0xFFFE;
}

// The value of every byte as a hex digit, or -1.
constexpr auto HexDigitValues = [] {
    std::array<std::int8_t, 256> values {};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[std::size_t(c)] = std::int8_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            values[std::size_t(c)] = std::int8_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            values[std::size_t(c)] = std::int8_t(c - 'A' + 10);
        else
            values[std::size_t(c)] = -1;
    }
    return values;
}();

// The byte each one-letter escape stands for (the letter after the backslash as the
// index), or 0 where the letter makes no such escape ("u" included). Made on first use,
// so that a decoding during another file's static initialisation finds it made.
std::array<std::uint8_t, 256> const& escapedBytes() {
    static auto const bytes = [] {
        std::array<std::uint8_t, 256> table {};
        for (int c = 0; c < 256; ++c) {
            if (auto character = JSONEscapes::unescapedCharacter(char(c)))
                table[std::size_t(c)] = std::uint8_t(*character);
        }
        return table;
    }();
    return bytes;
}

// Reads four hex digits at p into value. False with the error recorded when a byte is
// not a hex digit, or when the input ends first (then nothing is recorded here).
bool readHex4(JCReader& state, std::size_t p, std::uint32_t& value, bool& ended);

// readHex4 with the common case inline: four hex digits inside the input.
inline bool readHex4Fast(JCReader& state, std::size_t p, std::uint32_t& value, bool& ended) {
    if (p + 4 <= state.length) {
        auto b = state.bytes + p;
        int d0 = HexDigitValues[b[0]], d1 = HexDigitValues[b[1]], d2 = HexDigitValues[b[2]],
            d3 = HexDigitValues[b[3]];
        if ((d0 | d1 | d2 | d3) >= 0) {
            value = std::uint32_t(d0 << 12 | d1 << 8 | d2 << 4 | d3);
            ended = false;
            return true;
        }
    }
    return readHex4(state, p, value, ended);
}

bool readHex4(JCReader& state, std::size_t p, std::uint32_t& value, bool& ended) {
    value = 0;
    ended = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (p + i >= state.length) {
            state.atIndex = state.length;
            ended = true;
            return false;
        }
        std::uint8_t c = state.bytes[p + i];
        int digit = HexDigitValues[c];
        if (digit < 0) {
            state.atIndex = p + i;
            jk_error(state,
                "Unexpected character found in \\u Unicode escape sequence.  Found '%c', "
                "expected [0-9a-fA-F].",
                c);
            return false;
        }
        value = (value << 4) | std::uint32_t(digit);
    }
    return true;
}

// Strings are scanned this many bytes at a time while no byte needs a closer look.
constexpr std::size_t BlockBytes = 16;

// The bytes of a block that end a run of plain text: in stop, bit i marks byte i as a
// quote, a backslash or a byte below 0x20; in high, as a byte of 0x80 or more.
struct BlockMarks {
    unsigned stop;
    unsigned high;
};

inline BlockMarks blockMarks(std::uint8_t const* block) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(block));
    __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    // Unsigned byte <= 0x1F exactly when the smaller of it and 0x1F is the byte.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    return {unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control))),
        unsigned(_mm_movemask_epi8(bytes))};
#else
    BlockMarks marks {0, 0};
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        std::uint8_t c = block[i];
        if (c == '"' || c == '\\' || c < 0x20)
            marks.stop |= 1u << i;
        if (c >= 0x80)
            marks.high |= 1u << i;
    }
    return marks;
#endif
}

// hash * 33 + byte for the sixteen bytes at p.
inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p);
// hash * 33 + byte for the first n (below 16) of the sixteen bytes at p, without a
// branch on n: the bytes from n on count as zeros, which leaves the wanted value times
// 33^(16 - n), and as 33 is odd, that power has an inverse modulo 2^32.
inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n);

// The inverse of an odd number modulo 2^32 (each step doubles the bits that are right).
constexpr std::uint32_t inverseModulo32(std::uint32_t odd) {
    std::uint32_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

// 33^-k modulo 2^32 for k up to a block.
constexpr auto InversePowersOf33 = [] {
    std::array<std::uint32_t, BlockBytes + 1> powers {};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * inverseModulo32(33);
    return powers;
}();
static_assert(InversePowersOf33[1] * 33u == 1u);

constexpr std::uint32_t PowerOf33ForBlock = [] {
    std::uint32_t power = 1;
    for (std::size_t i = 0; i < BlockBytes; ++i)
        power *= 33;
    return power;
}();

#if defined(__SSE2__)

// The weight 33^(15 - i) of byte i of a block, modulo 2^32, in two signed 16-bit halves
// for the multiply-adds: a low half read as negative takes 2^16 off its products, which
// the high half, one larger, puts back (only the high products' low 16 bits count).
struct BlockWeights {
    alignas(16) std::int16_t low[BlockBytes];
    alignas(16) std::int16_t high[BlockBytes];
};

constexpr BlockWeights HashBlockWeights = [] {
    BlockWeights weights {};
    std::uint32_t power = 1;
    for (std::size_t i = BlockBytes; i-- > 0;) {
        std::uint32_t low = power & 0xFFFF;
        std::uint32_t high = (power >> 16) + (low >= 0x8000 ? 1 : 0);
        weights.low[i] = std::int16_t(low);
        weights.high[i] = std::int16_t(high & 0xFFFF);
        power *= 33;
    }
    return weights;
}();

// The sum of byte i times 33^(15 - i) over the block, modulo 2^32.
inline std::uint32_t weightedBlockSum(__m128i bytes) {
    __m128i const zero = _mm_setzero_si128();
    __m128i first = _mm_unpacklo_epi8(bytes, zero);
    __m128i second = _mm_unpackhi_epi8(bytes, zero);
    auto weights = [](std::int16_t const* half) {
        return _mm_load_si128(reinterpret_cast<__m128i const*>(half));
    };
    __m128i low = _mm_add_epi32(_mm_madd_epi16(first, weights(HashBlockWeights.low)),
        _mm_madd_epi16(second, weights(HashBlockWeights.low + 8)));
    __m128i high = _mm_add_epi32(_mm_madd_epi16(first, weights(HashBlockWeights.high)),
        _mm_madd_epi16(second, weights(HashBlockWeights.high + 8)));
    __m128i sum = _mm_add_epi32(low, _mm_slli_epi32(high, 16));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return std::uint32_t(_mm_cvtsi128_si32(sum));
}

inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    return hash * PowerOf33ForBlock + weightedBlockSum(bytes);
}

// hash * 33 + byte for the eight bytes of word, lowest first, as one sum of independent
// products: the same value modulo 2^32 as eight dependent steps.
inline std::uint32_t hashWord(std::uint32_t hash, std::uint64_t word) {
    constexpr std::uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33,
                            p6 = p5 * 33, p7 = p6 * 33, p8 = p7 * 33;
    auto byte = [word](int i) { return std::uint32_t(word >> (8 * i)) & 0xFF; };
    return hash * p8 + byte(0) * p7 + byte(1) * p6 + byte(2) * p5 + byte(3) * p4 + byte(4) * p3
        + byte(5) * p2 + byte(6) * p1 + byte(7);
}

inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    if (n < 8) {
        // A short run (most keys): one word's products, a shorter chain than the
        // block's multiply-adds, which the cache lookup after it waits for.
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word &= (std::uint64_t(1) << (8 * n)) - 1;
        return hashWord(hash, word) * InversePowersOf33[8 - n];
    }
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    __m128i const positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i kept = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), positions);
    return (hash * PowerOf33ForBlock + weightedBlockSum(_mm_and_si128(bytes, kept)))
        * InversePowersOf33[BlockBytes - n];
}

#else

inline std::uint32_t hashBlock(std::uint32_t hash, std::uint8_t const* p) {
    for (std::size_t i = 0; i < BlockBytes; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

inline std::uint32_t hashBlockPrefix(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

#endif

// hash * 33 + byte for the n bytes at p, in order.
inline std::uint32_t hashRun(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        hash = hash * 33 + p[i];
    return hash;
}

// hash * 33 + byte for the n bytes at p, a block at a time; sixteen bytes must be
// readable from every one of them.
inline std::uint32_t hashBytes(std::uint32_t hash, std::uint8_t const* p, std::size_t n) {
    for (; n >= BlockBytes; p += BlockBytes, n -= BlockBytes)
        hash = hashBlock(hash, p);
    return n ? hashBlockPrefix(hash, p, n) : hash;
}

// The length of the character at p when it is a common two- or three-byte one that
// needs no further check (no overlong form, surrogate or non-character), else 0 for
// the full decoder.
inline std::size_t commonMultibyteLength(std::uint8_t const* b, std::size_t p, std::size_t length) {
    std::uint8_t lead = b[p];
    auto continuation = [](std::uint8_t c) { return (c & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return p + 1 < length && continuation(b[p + 1]) ? 2 : 0;
    if (lead >= 0xE1 && lead <= 0xEE && lead != 0xED)
        return p + 2 < length && continuation(b[p + 1]) && continuation(b[p + 2]) ? 3 : 0;
    return 0;
}

}

// The string token that starts at atIndex (its opening quote). Without escapes or
// anything to repair, the value points into the input; otherwise the unescaped text
// is built in the token buffer.
bool parseString(JCReader& state) {
    auto b = state.bytes;
    std::size_t const length = state.length;
    std::size_t const start = state.atIndex;
    std::size_t const contentStart = start + 1;
    std::size_t p = contentStart;
    std::uint32_t hash = StringHashSeed;
    bool const loose = state.optionFlags & JCParseFlagLooseUnicode;

    auto finish = [&](std::uint8_t const* content, std::size_t contentLength) {
        auto& token = state.token;
        token.type = TokenString;
        token.ptr = b + start;
        token.length = p + 1 - start;
        token.value.ptr = content;
        token.value.length = std::uint32_t(contentLength);
        token.value.type = JCValueTypeString;
        token.value.hash = hash;
        state.atIndex = p + 1;
        return true;
    };
    auto fail = [&](std::size_t at) {
        state.atIndex = at;
        jk_error(state, "Invalid string.");
        return false;
    };

    // Fast scan: plain bytes a block at a time, then the byte that ended the run. Runs
    // of well-formed characters of two or three bytes are taken in one go; the last
    // bytes of the input, short of a block, go one by one.
    for (;;) {
        if (p + BlockBytes <= length) {
            auto marks = blockMarks(b + p);
            unsigned const any = marks.stop | marks.high;
            if (any == 0) {
                hash = hashBlock(hash, b + p);
                p += BlockBytes;
                continue;
            }
            auto n = std::size_t(std::countr_zero(any));
            hash = hashBlockPrefix(hash, b + p, n);
            p += n;
        } else if (p >= length) {
            return fail(length);
        }
        std::uint8_t c = b[p];
        if (c == '"')
            return finish(b + contentStart, p - contentStart);
        if (c == '\\')
            break;
        if (c < 0x20) {
            state.atIndex = p;
            jk_error(state, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return fail(p);
        }
        if (c < 0x80) {
            hash = hash * 33 + c;
            ++p;
            continue;
        }
        std::size_t n = commonMultibyteLength(b, p, length);
        if (n == 0) {
            std::uint8_t const* next;
            std::uint32_t codePoint;
            if (ConvertSingleCodePointInUTF8(b + p, b + length, &next, &codePoint) != conversionOK)
                break;
            n = std::size_t(next - (b + p));
        }
        hash = hashRun(hash, b + p, n);
        p += n;
        while (p < length && b[p] >= 0x80 && (n = commonMultibyteLength(b, p, length)) != 0) {
            hash = hashRun(hash, b + p, n);
            p += n;
        }
    }

    // Slow path: the content so far goes to the token buffer, the rest follows it. The
    // hash takes in the rest once the string has ended, over the unescaped text a block
    // at a time, rather than run by run between escapes. The buffer keeps room for two
    // blocks past the text at the top of each step, and a step writes less than that.
    auto& buffer = state.tokenBuffer;
    std::size_t written = p - contentStart;
    std::size_t const hashed = written;
    if (buffer.length < written + 15 && !buffer.resize(written + 1023)) {
        state.atIndex = p;
        jk_error(state, "Internal error: Unable to resize temporary buffer. %s line #%ld",
            SourceName, long(__LINE__));
        return fail(p);
    }
    std::memcpy(buffer.ptr, b + contentStart, written);

    auto put
        = [&](std::uint32_t codePoint) { written += JCWriteUTF8(codePoint, buffer.ptr + written); };
    auto const& escapes = escapedBytes();
    auto finishEscaped = [&] {
        hash = hashBytes(hash, buffer.ptr + hashed, written - hashed);
        return finish(buffer.ptr, written);
    };

    while (p < length) {
        // Room for a whole block, or a character of up to four bytes.
        if (buffer.length - written < 2 * BlockBytes && !buffer.resize(written + 1024)) {
            state.atIndex = p;
            jk_error(state, "Internal error: Unable to resize temporary buffer. %s line #%ld",
                SourceName, long(__LINE__));
            return fail(p);
        }
        if (p + BlockBytes <= length) {
            // The block is copied whole; only its plain bytes count as written.
            std::size_t const blockEnd = p + BlockBytes;
            auto marks = blockMarks(b + p);
            std::memcpy(buffer.ptr + written, b + p, BlockBytes);
            unsigned any = marks.stop | marks.high;
            if (any == 0) {
                p += BlockBytes;
                written += BlockBytes;
                continue;
            }
            auto n = std::size_t(std::countr_zero(any));
            // Two-byte escapes whose letter is in the block are taken in place, and the
            // block's marks serve on past them (the letter's own mark, for a quote or a
            // backslash, goes with it): the bytes after the escape are copied again, a
            // block's worth, each copy within the room kept above. Other stops, and an
            // escape at the block's last byte, go to the byte-wise steps below.
            while (p + n + 1 < blockEnd && b[p + n] == '\\') {
                std::uint8_t const plain = escapes[b[p + n + 1]];
                if (plain == 0)
                    break;
                buffer.ptr[written + n] = plain;
                written += n + 1;
                p += n + 2;
                any >>= n + 2;
                if (any == 0 || p + BlockBytes > length)
                    break;
                std::memcpy(buffer.ptr + written, b + p, BlockBytes);
                n = std::size_t(std::countr_zero(any));
            }
            // The rest of the block is plain, or too near the input's end for a copy:
            // the next step starts there.
            if (any == 0 || p + BlockBytes > length)
                continue;
            p += n;
            written += n;
        }
        std::uint8_t c = b[p];
        if (c == '"')
            return finishEscaped();
        if (c < 0x20) {
            state.atIndex = p;
            jk_error(state, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return fail(p);
        }
        if (c < 0x80 && c != '\\') {
            buffer.ptr[written++] = c;
            ++p;
            continue;
        }
        if (c >= 0x80) {
            if (std::size_t n = commonMultibyteLength(b, p, length)) {
                std::memcpy(buffer.ptr + written, b + p, n);
                written += n;
                p += n;
                continue;
            }
            std::uint8_t const* next;
            std::uint32_t codePoint;
            auto result = ConvertSingleCodePointInUTF8(b + p, b + length, &next, &codePoint);
            if (result == sourceExhausted) {
                state.atIndex = p;
                jk_error(state, "End of buffer reached while parsing UTF8 in \"\" string.");
                return fail(p);
            }
            if (result != conversionOK) {
                if (!loose) {
                    state.atIndex = p;
                    jk_error(state, "Illegal UTF8 sequence found in \"\" string.");
                    return fail(p);
                }
                put(ReplacementCharacter);
            } else {
                auto n = std::size_t(next - (b + p));
                std::memcpy(buffer.ptr + written, b + p, n);
                written += n;
            }
            p = std::size_t(next - b);
            continue;
        }

        // An escape.
        if (p + 1 >= length)
            return fail(length);
        std::uint8_t e = b[p + 1];
        if (auto plain = escapes[e]) {
            buffer.ptr[written++] = plain;
            p += 2;
            continue;
        }
        if (e != 'u') {
            state.atIndex = p + 1;
            jk_error(state, "Invalid escape sequence found in \"\" string.");
            return fail(p + 1);
        }

        std::uint32_t codePoint;
        bool ended;
        if (!readHex4Fast(state, p + 2, codePoint, ended))
            return fail(ended ? length : state.atIndex);
        p += 6;
        bool illegal = false;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (!(p + 1 < length && b[p] == '\\' && b[p + 1] == 'u')) {
                if (!loose) {
                    state.atIndex = p;
                    jk_error(state,
                        "Required a second \\u Unicode escape sequence following a surrogate "
                        "\\u Unicode escape sequence.");
                    return fail(p);
                }
                // The bytes after the lone high surrogate are read again as content.
                put(ReplacementCharacter);
                continue;
            }
            std::uint32_t low;
            if (!readHex4Fast(state, p + 2, low, ended))
                return fail(ended ? length : state.atIndex);
            p += 6;
            if (low >= 0xDC00 && low <= 0xDFFF)
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            else
                illegal = true;
        }
        if (illegal || isIllegalEscapedCodePoint(codePoint)) {
            if (!loose) {
                state.atIndex = p;
                jk_error(state, "Illegal \\u Unicode escape sequence.");
                return fail(p);
            }
            codePoint = ReplacementCharacter;
        }
        put(codePoint);
    }
    return fail(length);
}

}
