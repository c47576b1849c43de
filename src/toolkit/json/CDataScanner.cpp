/*
 * Moves a byte position through a block held in memory and cuts texts, numbers, comments and raw
 * data out of it. The scans share one pattern: look ahead with a local index, return false if
 * nothing fits, and only then write the result and move current_. Every step keeps current_ at or
 * below the size of data_, which bytesRemaining and the iterator arithmetic rely on. The comment
 * scans are built from the string scans, and the position report at the end serves error messages.
 */
#include <toolkit/json/CDataScanner.hpp>

#include <base/Exception.hpp>
#include <foundation/Strings.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace toolkit::json {

namespace {

// Built at compile time with a place for all 256 byte values, so a byte indexes it without a range
// check. The cast to an unsigned byte matters where char is signed.
constexpr auto NumberTable = [] {
    std::array<bool, 256> table {};
    for (char c : std::string_view("0123456789eE-+."))
        table[std::uint8_t(c)] = true;
    return table;
}();

std::optional<std::string> utf8(std::string text) {
    if (!foundation::isValidUtf8(text))
        return std::nullopt;
    return text;
}

bool isLineBreakByte(std::uint8_t c) {
    return c == 0x0A || c == 0x0C || c == 0x0D || c == 0x85;
}

}

namespace {

// The value of up to 19 decimal digits without a leading zero, which is what strtoull
// in base 0 makes of them (a leading zero would make them octal); nothing for any
// other text.
std::optional<std::uint64_t> plainDecimal(std::string_view digits) {
    // Nineteen digits cannot overflow the loop below: 9999999999999999999 is less than
    // 18446744073709551615, the largest 64-bit value. A lone "0" passes, while "012" is refused
    // and left to strtoull.
    if (digits.empty() || digits.size() > 19 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

// The decimal that a run of number bytes with an exponent stands for: an optional sign,
// digits with an optional fraction, "e" or "E", an optional sign and the exponent's
// digits, making up the whole run; nothing for any other run, or for a value beyond
// what a decimal holds.
std::optional<base::Decimal> exponentNumber(std::string_view run) {
    std::size_t at = 0;
    // Moves the shared index past a run of digits and returns how many there were, so the caller
    // can tell an empty run from a present one.
    auto digits = [&] {
        std::size_t from = at;
        while (at < run.size() && run[at] >= '0' && run[at] <= '9')
            ++at;
        return at - from;
    };
    if (at < run.size() && (run[at] == '-' || run[at] == '+'))
        ++at;
    std::size_t mantissaDigits = digits();
    if (at < run.size() && run[at] == '.') {
        ++at;
        mantissaDigits += digits();
    }
    // Digits on either side of the point are enough, so "5.e1" and ".5e1" pass while ".e1" does
    // not.
    if (mantissaDigits == 0 || at >= run.size() || (run[at] != 'e' && run[at] != 'E'))
        return std::nullopt;
    ++at;
    if (at < run.size() && (run[at] == '-' || run[at] == '+'))
        ++at;
    // The exponent must have digits and end the run: "-2.5E-3" stops at index 7, its length, but
    // "1e5-3" stops at 3 and is refused.
    if (digits() == 0 || at != run.size())
        return std::nullopt;
    auto value = base::Decimal::fromString(run);
    if (value.isNaN())
        return std::nullopt;
    return value;
}

}

bool CDataScanner::isNumberCharacter(std::uint8_t byte) {
    return NumberTable[byte];
}

base::Ref<CDataScanner> CDataScanner::scannerWithData(base::Bytes data) {
    auto scanner = base::make<CDataScanner>();
    scanner->setData(std::move(data));
    return scanner;
}

// The position goes back to the start because the old one could lie beyond the end of the new
// bytes.
void CDataScanner::setData(base::Bytes data) {
    data_ = std::move(data);
    current_ = 0;
}

void CDataScanner::setScanLocation(std::size_t location) {
    // A location equal to the size is accepted and means the end. Anything larger would make the
    // unsigned subtraction in bytesRemaining wrap.
    if (location > data_.size())
        throw base::Exception(base::RangeException,
            "scan location " + std::to_string(location) + " beyond length "
                + std::to_string(data_.size()));
    current_ = location;
}

std::optional<std::uint8_t> CDataScanner::scanCharacter() {
    if (current_ >= data_.size())
        return std::nullopt;
    return data_[current_++];
}

bool CDataScanner::scanUTF8String(char const* textToScan, std::string* intoString) {
    return scanString(std::string_view(textToScan), intoString);
}

bool CDataScanner::scanString(std::string_view textToScan, std::string* intoString) {
    // The length is tested first, so the comparison never reads beyond the last byte.
    if (bytesRemaining() < textToScan.size()
        || std::memcmp(data_.data() + current_, textToScan.data(), textToScan.size()) != 0)
        return false;
    current_ += textToScan.size();
    if (intoString)
        *intoString = std::string(textToScan);
    return true;
}

// Tests single bytes, not decoded characters: a two-byte UTF-8 character is put to the set as two
// separate codes. An empty run counts as failure.
bool CDataScanner::scanCharactersFromSet(CharacterTest const& set, std::string* intoString) {
    std::size_t end = current_;
    while (end < data_.size() && set(char32_t(data_[end])))
        ++end;
    if (end == current_)
        return false;
    if (intoString)
        *intoString = text(current_, end);
    current_ = end;
    return true;
}

bool CDataScanner::scanUpToString(std::string_view textToFind, std::string* intoString) {
    // The search does not look past a zero byte.
    auto begin = data_.begin() + std::ptrdiff_t(current_);
    auto limit = std::find(begin, data_.end(), std::uint8_t(0));
    auto found = std::search(begin, limit, textToFind.begin(), textToFind.end(),
        [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
    // A search that finds nothing returns limit. An empty text is found at begin, which equals
    // limit at the end of the data or on a zero byte, so that case is let through as a match.
    if (found == limit && !(textToFind.empty() && found == begin))
        return false;
    std::size_t at = std::size_t(found - data_.begin());
    if (intoString)
        *intoString = text(current_, at);
    current_ = at;
    return true;
}

// Fails when the very first byte is in the set, unlike scanUpToString, which succeeds with an
// empty text when its match is right at the position. Reaching the end after at least one byte is
// a success.
bool CDataScanner::scanUpToCharactersFromSet(CharacterTest const& set, std::string* intoString) {
    std::size_t end = current_;
    while (end < data_.size() && !set(char32_t(data_[end])))
        ++end;
    if (end == current_)
        return false;
    if (intoString)
        *intoString = text(current_, end);
    current_ = end;
    return true;
}

bool CDataScanner::scanNumber(base::Value* number) {
    std::size_t end = current_;
    bool point = false;
    bool minus = false;
    bool exponent = false;
    while (end < data_.size() && NumberTable[data_[end]]) {
        point |= data_[end] == '.';
        minus |= data_[end] == '-';
        exponent |= data_[end] == 'e' || data_[end] == 'E';
        ++end;
    }
    if (end == current_)
        return false;
    std::string_view run(reinterpret_cast<char const*>(data_.data()) + current_, end - current_);
    // A number with an exponent is read whole or not at all: reading its mantissa
    // alone would give a silently wrong value ("1e5" as 1).
    std::optional<base::Decimal> scaled;
    // Checked even when the caller wants no value, so that skipping a number and reading it accept
    // the same exponents.
    if (exponent) {
        scaled = exponentNumber(run);
        if (!scaled)
            return false;
    }
    current_ = end;
    if (!number)
        return true;
    // The point is tested before the minus, so "-2.5" becomes a decimal and is not cut to an
    // integer. What plainDecimal declines goes to strtoull, which needs a terminated copy and
    // saturates: 18446744073709551616 gives 18446744073709551615.
    if (scaled) {
        *number = base::Value(*scaled);
    } else if (point) {
        *number = base::Value(base::Decimal::fromString(run));
    } else if (minus) {
        *number = base::Value(base::Value::integerFromString(run));
    } else if (auto plain = plainDecimal(run)) {
        *number = base::Value(*plain);
    } else {
        *number = base::Value(std::uint64_t(std::strtoull(std::string(run).c_str(), nullptr, 0)));
    }
    return true;
}

// Takes the whole run of number bytes without the exponent check of scanNumber; the value is
// whatever Decimal::fromString makes of it.
bool CDataScanner::scanDecimalNumber(base::Decimal* number) {
    std::size_t end = current_;
    while (end < data_.size() && NumberTable[data_[end]])
        ++end;
    if (end == current_)
        return false;
    if (number)
        *number = base::Decimal::fromString(text(current_, end));
    current_ = end;
    return true;
}

bool CDataScanner::scanDataOfLength(std::size_t length, base::Bytes* intoData) {
    // Compared with what remains, because current_ + length could wrap for a huge length.
    if (bytesRemaining() < length)
        return false;
    if (intoData)
        intoData->assign(data_.begin() + std::ptrdiff_t(current_),
            data_.begin() + std::ptrdiff_t(current_ + length));
    current_ += length;
    return true;
}

std::optional<std::string> CDataScanner::remainingString() const {
    return utf8(text(current_, data_.size()));
}

base::Bytes CDataScanner::remainingData() const {
    return base::Bytes(data_.begin() + std::ptrdiff_t(current_), data_.end());
}

bool CDataScanner::scanCStyleComment(std::string* intoString) {
    if (!scanString("/*"))
        return false;
    std::string comment;
    if (!scanUpToString("*/", &comment))
        throw base::Exception(
            base::GenericException, "Started to scan a C style comment but it wasn't terminated.");
    if (comment.find("/*") != std::string::npos)
        throw base::Exception(base::GenericException, "C style comments should not be nested.");
    if (!scanString("*/"))
        throw base::Exception(base::GenericException, "C style comment did not end correctly.");
    if (intoString)
        *intoString = std::move(comment);
    return true;
}

bool CDataScanner::scanCPlusPlusStyleComment(std::string* intoString) {
    if (!scanString("//"))
        return false;
    std::size_t end = current_;
    while (end < data_.size() && !isLineBreakByte(data_[end]))
        ++end;
    if (intoString)
        *intoString = text(current_, end);
    current_ = end;
    // Swallows blank lines as well: after "//a\r\n\nb" the text is "a" and the position is on "b".
    while (current_ < data_.size() && isLineBreakByte(data_[current_]))
        ++current_;
    return true;
}

// Gives 0 on the first line. It counts from the first byte on every call, so its cost grows with
// the position.
std::size_t CDataScanner::lineOfScanLocation() const {
    return std::size_t(std::count_if(data_.begin(), data_.begin() + std::ptrdiff_t(current_),
        [](std::uint8_t c) { return c == '\n' || c == '\r'; }));
}

base::Ref<base::Dictionary> CDataScanner::userInfoForScanLocation() const {
    std::size_t lineStart = current_;
    while (lineStart > 0 && data_[lineStart - 1] != '\n' && data_[lineStart - 1] != '\r')
        --lineStart;
    // Clamped at both ends: at position 5 the snippet starts at 0, where subtracting 20 would
    // wrap.
    std::size_t before = current_ >= 20 ? current_ - 20 : 0;
    std::size_t after = std::min(data_.size(), current_ + 20);
    // A cut 20 bytes away can split a multi-byte character; that piece is then not valid UTF-8 and
    // is shown as "(null)".
    auto part = [](std::optional<std::string> const& piece) {
        return piece ? *piece : std::string("(null)");
    };
    std::string snippet
        = part(utf8(text(before, current_))) + "!HERE>!" + part(utf8(text(current_, after)));
    auto info = base::Dictionary::create();
    info->setObject("line", base::Value(std::uint64_t(lineOfScanLocation())));
    info->setObject("character", base::Value(std::uint64_t(current_ - lineStart)));
    info->setObject("location", base::Value(std::uint64_t(current_)));
    info->setObject("snippet", base::Value(std::move(snippet)));
    return info;
}

}
