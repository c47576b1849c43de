#pragma once

// Numbers, as the tokenizer reads them: the digits are scanned once, eight bytes at a
// time where the input has them, into a mantissa and a power of ten (ScannedNumber), and
// the token is converted from those (JCNumbers.cpp): an integer of up to 18 digits as it
// stands, a real whose digits fit a double's 53 bits with a power of ten of at most 22
// by one exact multiplication or division (the correctly rounded result), anything else
// by std::from_chars. The scan is inline here because the tree builder reads a number
// straight after an array's comma without the general tokenizer.

#include <toolkit/json/JCReader.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toolkit::json::decoding {

// The digits of a number token as the scanner read them: its significant digits as one
// integer (exact while there are at most 19 of them) and the power of ten that scales
// it, so that most numbers convert without a second pass over their text.
struct ScannedNumber {
    std::uint64_t mantissa {0};
    std::size_t digits {0};
    std::int64_t exponent {0};
};

// Converts the number token [start, end) of the input into the token's value; tells
// whether it was a fraction or exponent by isDouble. False with the error recorded
// when it is out of range.
bool convertNumber(JCReader& state, std::size_t start, std::size_t end, bool negative,
    bool isDouble, ScannedNumber const& scanned);

inline bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The eight bytes at p, the first in the lowest byte.
inline std::uint64_t loadLittleEndian64(std::uint8_t const* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// How many of the eight bytes of word (the first in the lowest byte) are ASCII digits
// before the first that is not. A byte is a digit when its high half is 3 and adding
// 6 leaves it so; a carry out of a byte only reaches bytes after a non-digit.
inline std::size_t leadingDigits(std::uint64_t word) {
    constexpr std::uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t threes = 0x3030303030303030ull;
    std::uint64_t notDigits
        = ((word & highHalves) ^ threes) | (((word + 0x0606060606060606ull) & highHalves) ^ threes);
    return notDigits == 0 ? 8 : std::size_t(std::countr_zero(notDigits)) / 8;
}

// The value of the first n (1 to 8) bytes of word as decimal digits, the first the
// most significant: the digits are moved to the top, behind zeros, and combined in
// pairs, fours and eights by three multiplications.
inline std::uint64_t digitsValue(std::uint64_t word, std::size_t n) {
    std::uint64_t digits = (word - 0x3030303030303030ull) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
                 + (((digits >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    return digits;
}

inline constexpr std::uint64_t PowersOfTen64[]
    = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull};

// The number token at atIndex. A number must be followed by at least one byte.
[[gnu::always_inline]] inline bool parseNumber(JCReader& state) {
    auto b = state.bytes;
    std::size_t const length = state.length;
    std::size_t const start = state.atIndex;
    std::size_t p = start;
    bool negative = false;
    bool isDouble = false;

    auto invalid = [&](std::size_t at) {
        state.atIndex = at;
        jk_error(state, "Invalid number.");
        return false;
    };

    ScannedNumber scanned;
    // The digits at p, added to the mantissa while it holds them exactly; digits past
    // the 19th are only counted, which sends the number to the full conversion. Eight
    // bytes are looked at together while the input has them: the run of digits they
    // start with is taken in one step when the mantissa still holds it.
    auto readDigits = [&]() __attribute__((always_inline)) {
        std::size_t const first = p;
        while (p + 8 <= length) {
            std::uint64_t word = loadLittleEndian64(b + p);
            std::size_t n = leadingDigits(word);
            if (n == 0)
                return std::int64_t(p - first);
            if (scanned.digits + n > 19)
                break;
            scanned.mantissa = scanned.mantissa * PowersOfTen64[n] + digitsValue(word, n);
            scanned.digits += n;
            p += n;
            if (n < 8)
                return std::int64_t(p - first);
        }
        while (p < length && isDigit(b[p])) {
            if (scanned.digits < 19)
                scanned.mantissa = scanned.mantissa * 10 + std::uint64_t(b[p] - '0');
            ++scanned.digits;
            ++p;
        }
        return std::int64_t(p - first);
    };

    if (b[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= length)
        return invalid(length);
    if (b[p] == '0') {
        ++p;
    } else if (b[p] >= '1' && b[p] <= '9') {
        readDigits();
    } else {
        return invalid(p);
    }
    if (p >= length)
        return invalid(length);
    if (b[p] == '.') {
        isDouble = true;
        ++p;
        if (p >= length)
            return invalid(length);
        if (!isDigit(b[p]))
            return invalid(p);
        scanned.exponent -= readDigits();
        if (p >= length)
            return invalid(length);
    }
    if (b[p] == 'e' || b[p] == 'E') {
        isDouble = true;
        ++p;
        if (p >= length)
            return invalid(length);
        bool negativeExponent = false;
        if (b[p] == '+' || b[p] == '-') {
            negativeExponent = b[p] == '-';
            ++p;
            if (p >= length)
                return invalid(length);
        }
        if (!isDigit(b[p]))
            return invalid(p);
        // Large exponents stop growing here; they go to the full conversion anyway.
        std::int64_t explicitExponent = 0;
        while (p < length && isDigit(b[p])) {
            if (explicitExponent < 100000)
                explicitExponent = explicitExponent * 10 + (b[p] - '0');
            ++p;
        }
        scanned.exponent += negativeExponent ? -explicitExponent : explicitExponent;
        if (p >= length)
            return invalid(length);
    }
    auto& token = state.token;
    token.type = TokenNumber;
    token.ptr = b + start;
    token.length = p - start;
    state.atIndex = p;
    return convertNumber(state, start, p, negative, isDouble, scanned);
}

}
