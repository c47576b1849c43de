// Number tokens converted to their values (see JCNumbers.hpp for the scan): the cache's
// hash of a number is the hash of its eight value bytes, seeded by its type.

#include <toolkit/json/JCNumbers.hpp>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace toolkit::json::decoding {

namespace {

// hash * 33 + byte for each of the number's 8 bytes in memory order, written as one
// sum of independent products (the same value modulo 2^32) instead of a chain of
// eight dependent steps.
std::uint32_t hashNumberBytes(std::uint32_t hash, std::uint64_t number) {
    constexpr std::uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33,
                            p6 = p5 * 33, p7 = p6 * 33, p8 = p7 * 33;
    // The bytes are taken from the register, lowest first where that is memory order,
    // rather than stored and read back one by one.
    if constexpr (std::endian::native == std::endian::big)
        number = __builtin_bswap64(number);
    auto b = [number](int i) { return std::uint32_t(number >> (8 * i)) & 0xFF; };
    return hash * p8 + b(0) * p7 + b(1) * p6 + b(2) * p5 + b(3) * p4 + b(4) * p3 + b(5) * p2
        + b(6) * p1 + b(7);
}

// Powers of ten that a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double that the scanned digits spell, when one multiplication or division of two
// exact doubles gives it: that single rounding is the correctly rounded result, the
// same value the full conversion finds. False when the digits need the full conversion.
bool exactDouble(ScannedNumber const& scanned, bool negative, double& result) {
    if (scanned.digits > 19 || scanned.mantissa > (std::uint64_t(1) << 53) || scanned.exponent < -22
        || scanned.exponent > 22)
        return false;
    double d = double(scanned.mantissa);
    if (scanned.exponent < 0)
        d /= ExactPowersOfTen[-scanned.exponent];
    else
        d *= ExactPowersOfTen[scanned.exponent];
    result = negative ? -d : d;
    return true;
}

}

// Converts the number token [start, end) of the input; tells whether it was a
// fraction or exponent by isDouble.
bool convertNumber(JCReader& state, std::size_t start, std::size_t end, bool negative,
    bool isDouble, ScannedNumber const& scanned) {
    auto first = reinterpret_cast<char const*>(state.bytes + start);
    auto last = reinterpret_cast<char const*>(state.bytes + end);
    auto& value = state.token.value;
    std::uint32_t hash;
    bool valid = true;
    // "-0" is a double, so that minus zero keeps its sign.
    bool minusZero = !isDouble && negative && end - start == 2 && first[1] == '0';
    // The token again, zero-terminated, for the range messages and their fallback.
    auto text = [&] { return std::string(first, last); };

    if (isDouble || minusZero) {
        value.type = JCValueTypeDouble;
        hash = StringHashSeed + JCValueTypeDouble;
        double d = 0;
        std::from_chars_result converted {last, std::errc()};
        if (!exactDouble(scanned, negative, d))
            converted = std::from_chars(first, last, d);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            // Beyond the range of a double either way: the C conversion tells which.
            auto copy = text();
            errno = 0;
            double clamped = std::strtod(copy.c_str(), nullptr);
            jk_error(state, "The value '%s' could not be represented as a 'double' due to %s.",
                copy.c_str(), clamped == 0 ? "underflow" : "overflow");
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.doubleValue = d;
    } else if (negative) {
        value.type = JCValueTypeLongLong;
        std::int64_t n = 0;
        std::from_chars_result converted {last, std::errc()};
        // Up to 18 digits fit an int64 as they are; longer ones take the full check.
        if (scanned.digits <= 18)
            n = -std::int64_t(scanned.mantissa);
        else
            converted = std::from_chars(first, last, n);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            auto copy = text();
            errno = 0;
            long long clamped = std::strtoll(copy.c_str(), nullptr, 10);
            jk_error(state,
                "The value '%s' exceeded the minimum value that could be represented: %lld.",
                copy.c_str(), clamped);
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.longLongValue = n;
        hash = std::uint32_t(std::uint64_t(n)) + StringHashSeed + JCValueTypeLongLong;
    } else {
        value.type = JCValueTypeUnsignedLongLong;
        std::uint64_t n = 0;
        std::from_chars_result converted {last, std::errc()};
        if (scanned.digits <= 18)
            n = scanned.mantissa;
        else
            converted = std::from_chars(first, last, n);
        auto [ptr, ec] = converted;
        if (ec == std::errc::result_out_of_range) {
            auto copy = text();
            errno = 0;
            unsigned long long clamped = std::strtoull(copy.c_str(), nullptr, 10);
            jk_error(state,
                "The value '%s' exceeded the maximum value that could be represented: %llu.",
                copy.c_str(), clamped);
            valid = false;
        } else if (ec != std::errc() || ptr != last) {
            if (ec == std::errc())
                jk_error(state,
                    "The conversion function did not consume all of the number tokens "
                    "characters.");
            valid = false;
        }
        value.number.unsignedLongLongValue = n;
        hash = std::uint32_t(n) + StringHashSeed + JCValueTypeUnsignedLongLong;
    }
    if (!valid) {
        jk_error(state, "Invalid number.");
        return false;
    }
    value.hash = hashNumberBytes(hash, value.number.unsignedLongLongValue);
    value.ptr = reinterpret_cast<std::uint8_t const*>(&value.number);
    value.length = 8;
    return true;
}

}
