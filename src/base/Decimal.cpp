/*
 * Implements a decimal number kept as an integer mantissa, a power of ten and a sign, with a
 * separate not-a-number state. Integers and parsed text all pass through fromParts, which brings a
 * value into range and into its single form, so 1200 is held as 12 with exponent 2. Excess digits
 * are cut, not rounded; a value too large becomes not-a-number and one too small becomes zero. The
 * conversions back to text, double and integer read that form and change nothing.
 */
#include <base/Decimal.hpp>

#include <cstdlib>
#include <limits>

namespace base {

namespace {

constexpr Decimal::Mantissa powerOfTen(int n) {
    Decimal::Mantissa value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

// The first value with one digit too many; a mantissa has to stay below it.
constexpr Decimal::Mantissa DigitLimit = powerOfTen(Decimal::MaximumDigits);

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void appendDigits(std::string& out, Decimal::Mantissa value) {
    // A 128-bit value has at most 39 digits, so the buffer is large enough. Digits come out lowest
    // first and are copied backwards; the do loop makes zero print as "0".
    char digits[48];
    int count = 0;
    do {
        digits[count++] = char('0' + int(value % 10));
        value /= 10;
    } while (value);
    while (count)
        out += digits[--count];
}

}

Decimal Decimal::notANumber() {
    Decimal d;
    d.nan_ = true;
    return d;
}

Decimal Decimal::fromInteger(std::int64_t value) {
    bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest 64-bit integer valid: its magnitude, 2 to
    // the 63rd, does not fit the signed type.
    auto magnitude = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    return fromParts(magnitude, 0, negative);
}

Decimal Decimal::fromUnsigned(std::uint64_t value) {
    return fromParts(value, 0, false);
}

Decimal Decimal::fromParts(Mantissa mantissa, int exponent, bool negative) {
    Decimal d;
    // The common case, a mantissa of at most 64 bits with the exponent in range, in
    // 64-bit arithmetic (128-bit division is a library call per step): the zeros at the
    // end go into the exponent as far as it reaches, as the general way below does.
    if (mantissa >> 64 == 0 && exponent >= MinimumExponent && exponent <= MaximumExponent) {
        auto small = std::uint64_t(mantissa);
        if (small == 0)
            return d;
        while (small % 10 == 0 && exponent < MaximumExponent) {
            small /= 10;
            ++exponent;
        }
        d.mantissaLow_ = small;
        d.exponent_ = exponent;
        d.negative_ = negative;
        return d;
    }
    // Exponents far outside the range are folded first, so the loops below stay short.
    while (mantissa >= DigitLimit) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0)
        return d;
    // Zeros are stripped without regard to the upper exponent limit; the next loop puts back as
    // many as are needed to bring the exponent into range.
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    // Trades exponent for digits: 5 with an exponent two above the maximum becomes 500 at the
    // maximum. Once the mantissa has no room for another digit, the value is too large.
    while (exponent > MaximumExponent && mantissa < DigitLimit / 10) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > MaximumExponent)
        return notANumber();
    // Each step drops the lowest digit to raise the exponent by one. If no digits remain before
    // the range is reached, the result is zero.
    while (exponent < MinimumExponent && mantissa) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0)
        return d;
    // Digits cut at the small end can leave zeros at the end of the mantissa; one
    // number has one form, so they are folded into the exponent again.
    while (mantissa % 10 == 0 && exponent < MaximumExponent) {
        mantissa /= 10;
        ++exponent;
    }
    d.mantissaLow_ = std::uint64_t(mantissa);
    d.mantissaHigh_ = std::uint64_t(mantissa >> 64);
    d.exponent_ = exponent;
    d.negative_ = negative;
    return d;
}

Decimal Decimal::fromString(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    Mantissa mantissa = 0;
    int digits = 0;
    long exponent = 0;
    bool sawDigit = false;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        sawDigit = true;
        if (digits < MaximumDigits) {
            mantissa = mantissa * 10 + Mantissa(text[at] - '0');
            // Leading zeros leave the mantissa at 0 and are not counted, so they use up none of
            // the available digits.
            if (mantissa)
                ++digits;
        } else {
            // An integer digit past the limit is dropped but still multiplies the value by ten, so
            // the exponent records its place.
            ++exponent;
        }
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            sawDigit = true;
            if (digits < MaximumDigits) {
                mantissa = mantissa * 10 + Mantissa(text[at] - '0');
                if (mantissa)
                    ++digits;
                // Only fraction digits that were kept move the exponent: "0.05" ends as 5 with
                // exponent -2. Those past the limit are dropped without a trace.
                --exponent;
            }
        }
    }
    if (!sawDigit)
        return notANumber();
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // Reads ahead with a separate index, so an "e" without digits after it is ignored: "12e"
        // is 12. Other text after the number is ignored too.
        std::size_t e = at + 1;
        bool negativeExponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            negativeExponent = text[e] == '-';
            ++e;
        }
        if (e < text.size() && isDigit(text[e])) {
            long power = 0;
            for (; e < text.size() && isDigit(text[e]); ++e) {
                // Further digits are read but no longer added once the power reaches 100000, which
                // keeps it from overflowing and is enough for the range tests below.
                if (power < 100000)
                    power = power * 10 + (text[e] - '0');
            }
            exponent += negativeExponent ? -power : power;
        }
    }
    // Zero is settled before the range tests, so a zero with a huge exponent stays zero instead of
    // becoming not-a-number.
    if (mantissa == 0)
        return Decimal();
    // Far out of range either way: too large is not a number, too small is zero.
    if (exponent > MaximumExponent + MaximumDigits)
        return notANumber();
    if (exponent < MinimumExponent - MaximumDigits)
        return Decimal();
    return fromParts(mantissa, int(exponent), negative);
}

std::string Decimal::stringValue() const {
    if (nan_)
        return "NaN";
    std::string digits;
    appendDigits(digits, mantissa());
    std::string out = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        if (mantissa())
            out.append(std::size_t(exponent_), '0');
        return out;
    }
    // The number of digits after the point. 12345 with exponent -2 splits into "123.45"; 5 with
    // exponent -3 has too few digits and is padded to "0.005".
    auto fraction = std::size_t(-exponent_);
    if (digits.size() > fraction) {
        out += digits.substr(0, digits.size() - fraction);
        out += '.';
        out += digits.substr(digits.size() - fraction);
    } else {
        out += "0.";
        out.append(fraction - digits.size(), '0');
        out += digits;
    }
    return out;
}

double Decimal::doubleValue() const {
    if (nan_)
        return std::numeric_limits<double>::quiet_NaN();
    // Goes through text such as "15e-1" so that strtod does the rounding once, from the exact
    // digits. With no decimal point in it, the text does not depend on the locale.
    std::string text = negative_ ? "-" : "";
    appendDigits(text, mantissa());
    text += 'e';
    text += std::to_string(exponent_);
    return std::strtod(text.c_str(), nullptr);
}

std::int64_t Decimal::longLongValue() const {
    if (nan_)
        return 0;
    Mantissa magnitude = mantissa();
    if (exponent_ < 0) {
        // Dividing drops the fraction, so the result is cut toward zero: 1.9 gives 1 and -1.9
        // gives -1.
        for (int i = exponent_; i < 0 && magnitude; ++i)
            magnitude /= 10;
    } else {
        for (int i = 0; i < exponent_ && magnitude; ++i) {
            // Stops once the value is past 64 bits. It is already beyond what can be returned, and
            // further multiplying could overflow the mantissa and wrap to a small number.
            if (magnitude > Mantissa(std::numeric_limits<std::uint64_t>::max()))
                break;
            magnitude *= 10;
        }
    }
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    if (negative_) {
        // The negative side reaches one further than the positive, so a magnitude of exactly 2 to
        // the 63rd is still valid; larger ones are held at the minimum.
        if (magnitude > Mantissa(max) + 1)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(Mantissa(0) - magnitude);
    }
    return magnitude > Mantissa(max) ? max : std::int64_t(magnitude);
}

}
