/*
 * Implements a tagged value (numbers, text, bytes, dates, arrays, dictionaries) with its
 * conversions, printed form and equality, and the two containers that hold such values.
 * Conversions switch on kind() and read strings by their leading characters, while printing,
 * comparing and deep copying recurse into nested containers. A dictionary keeps its entries in
 * slots_ in the order their keys were added, a nil value marking a removed one. Past
 * UnindexedSlots it finds them through index_, an open-addressed hash table of slot numbers. Each
 * change must keep slots_, emptySlots_ and index_ in agreement.
 */
#include <base/Exception.hpp>
#include <base/SameBytes.hpp>
#include <base/Value.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <ostream>

namespace base {

std::ostream& operator<<(std::ostream& out, DictionaryKey const& key) {
    return out << key.str();
}

std::ostream& operator<<(std::ostream& out, Text const& text) {
    return out << text.view();
}

Text const& Text::emptyText() {
    // A made block that is never freed, so that its NUL sits where every text's does.
    static detail::CountedText const* const empty = detail::CountedText::make({});
    return empty->text;
}

namespace detail {

// Header, bytes and closing NUL share one allocation, so the result must be freed with destroy().
CountedText* CountedText::make(std::string_view bytes) {
    void* place = ::operator new(sizeof(CountedText) + bytes.size() + 1);
    auto* block = new (place) CountedText(bytes.size());
    char* to = block->bytes();
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(to, bytes.data(), bytes.size());
    to[bytes.size()] = '\0';
    return block;
}

// The block was built by placement new in raw memory larger than the struct, so the destructor and
// the raw delete are called separately, in that order.
void CountedText::destroy(CountedText* block) noexcept {
    block->~CountedText();
    ::operator delete(block);
}

}

// The ref's own count passes to object_, to be given back by release(); a null ref leaves the tag
// untouched, so the value is not an array.
Value::Value(Ref<Array> array) {
    if (array) {
        object_ = array.leak();
        tag_ = Tag::Array;
    }
}

Value::Value(Ref<Dictionary> dictionary) {
    if (dictionary) {
        object_ = dictionary.leak();
        tag_ = Tag::Dictionary;
    }
}

// Reads object_ without looking at the tag, so it may be called only while the tag is Array or
// Dictionary.
void Value::retainObject() const noexcept {
    object_->retain();
}

// Gives back what the tag says is held, then becomes nil, so that a second call finds nothing to
// release. The string is destroyed by hand because only the tag tells whether text_ is the live
// member.
void Value::release() noexcept {
    switch (tag_) {
    case Tag::OwnText:
    case Tag::SharedText:
        text_.~SharedString();
        break;
    case Tag::Data:
        // The holder that takes the count from 1 to 0 deletes the block; acquire-release ordering
        // makes the other holders' earlier uses happen before the delete.
        if (bytes_->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete bytes_;
        break;
    case Tag::BoxedDecimal:
        if (decimal_->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete decimal_;
        break;
    case Tag::Array:
    case Tag::Dictionary:
        object_->release();
        break;
    default:
        break;
    }
    tag_ = Tag::Nil;
}

Array* Value::array() const {
    return tag_ == Tag::Array ? static_cast<Array*>(object_) : nullptr;
}

Dictionary* Value::dictionary() const {
    return tag_ == Tag::Dictionary ? static_cast<Dictionary*>(object_) : nullptr;
}

Ref<Array> Value::arrayRef() const {
    return Ref<Array>(array());
}
Ref<Dictionary> Value::dictionaryRef() const {
    return Ref<Dictionary>(dictionary());
}

namespace {

// The six characters of isspace in the C locale, tested directly so that neither the current
// locale nor a negative char matters.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

std::string formatReal(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives 0.1 and 1.0 gives 1. The buffer has ample room for that.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}

// Takes leading space, one optional sign and the digits up to the first other character: " -12ab"
// gives -12, and text without digits gives 0.
std::int64_t Value::integerFromString(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so that the minimum fits; saturate on overflow.
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. Division truncates toward
        // zero, so the limit is exact: with value at -922337203685477580, a digit 8 passes and
        // lands on the minimum, while for 9 the limit is -922337203685477579 and the value
        // saturates.
        if (value < (min + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? min : std::numeric_limits<std::int64_t>::max();
    // 9223372036854775808 without a minus accumulates to exactly the minimum, which has no
    // positive counterpart; negating it would overflow, so the maximum is answered.
    if (!negative)
        return value == min ? std::numeric_limits<std::int64_t>::max() : -value;
    return value;
}

// Cuts out the leading run of characters a decimal number can have before strtod sees it, so that
// the words and hexadecimal forms strtod also accepts are not read: "0x10" is cut to "0", and
// "inf" to nothing, which gives 0.
double Value::doubleFromString(std::string_view text) {
    text = skipSpace(text);
    std::size_t length = 0;
    if (length < text.size() && (text[length] == '+' || text[length] == '-'))
        ++length;
    // A sign inside the number counts only straight after an e, so "1e-3" is taken whole and
    // "1e5-3" stops at "1e5". A second point may get into the prefix; strtod then stops there by
    // itself, reading "1.5.2" as 1.5.
    while (length < text.size()
        && ((text[length] >= '0' && text[length] <= '9') || text[length] == '.'
            || text[length] == 'e' || text[length] == 'E'
            || ((text[length] == '+' || text[length] == '-') && length > 0
                && (text[length - 1] == 'e' || text[length - 1] == 'E'))))
        ++length;
    // The copy supplies the NUL that strtod needs and a view does not promise.
    std::string prefix(text.substr(0, length));
    char* end = nullptr;
    double value = std::strtod(prefix.c_str(), &end);
    return end == prefix.c_str() ? 0.0 : value;
}

// After space, one sign and any zeros, the next character alone decides: "007" and "Yes" are true,
// "-0" and "no" are false. The text is not read as a number, so "0.5" stops at the point and is
// false.
bool Value::boolFromString(std::string_view text) {
    text = skipSpace(text);
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    while (!text.empty() && text[0] == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    char c = text[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t Value::longLongValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return boolean_ ? 1 : 0;
    case Kind::Integer:
        return integer_;
    case Kind::Unsigned:
        // Values above the signed maximum wrap to negative ones, the largest unsigned value giving
        // -1.
        return std::int64_t(unsigned_);
    case Kind::Real: {
        double d = real_;
        if (std::isnan(d))
            return 0;
        // The bound is 2^63, the first double past the signed range. Converting a double outside
        // the range is undefined, so both ends are clamped here, infinities included, and NaN has
        // been answered before.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(d);
    }
    case Kind::String:
        return integerFromString(*string());
    case Kind::Decimal:
        return decimal()->longLongValue();
    default:
        return 0;
    }
}

int Value::intValue() const {
    if (isString()) {
        // Strings saturate at the limits of int, as the platform's intValue does.
        auto value = longLongValue();
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (value < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return int(value);
    }
    // A real whose whole part fits int is truncated: 2147483647.9 gives 2147483647 and
    // -2147483648.9 gives -2147483648, hence the bounds one past each limit. Others go through the
    // 64-bit value and keep its low 32 bits, so 3000000000.0 gives -1294967296 where the string
    // "3000000000" gives 2147483647.
    if (kind() == Kind::Real || kind() == Kind::Decimal) {
        double d = doubleValue();
        if (std::isnan(d) || d >= 2147483648.0 || d <= -2147483649.0)
            return int(std::int64_t(longLongValue()));
        return int(d);
    }
    return int(longLongValue());
}

// Only the unsigned kind keeps its full range. The others pass through the signed value: -1 wraps
// to the largest unsigned number, and a real or a string above the signed maximum stops at that
// maximum.
std::uint64_t Value::unsignedLongLongValue() const {
    if (kind() == Kind::Unsigned)
        return unsigned_;
    return std::uint64_t(longLongValue());
}

double Value::doubleValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return boolean_ ? 1 : 0;
    case Kind::Integer:
        return double(integer_);
    case Kind::Unsigned:
        return double(unsigned_);
    case Kind::Real:
        return real_;
    case Kind::String:
        return doubleFromString(*string());
    case Kind::Decimal:
        return decimal()->doubleValue();
    default:
        return 0;
    }
}

// Null, data, dates and containers are false whatever they hold, so this does not tell whether an
// array has elements.
bool Value::boolValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return boolean_;
    case Kind::Integer:
        return integer_ != 0;
    case Kind::Unsigned:
        return unsigned_ != 0;
    case Kind::Real:
        return real_ != 0;
    case Kind::String:
        return boolFromString(*string());
    case Kind::Decimal:
        return !decimal()->isZero() && !decimal()->isNaN();
    default:
        return false;
    }
}

// Text for scalars only: null, data, dates and containers give an empty string here, and
// describe() writes those itself.
std::string Value::stringValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return boolean_ ? "1" : "0";
    case Kind::Integer:
        return std::to_string(integer_);
    case Kind::Unsigned:
        return std::to_string(unsigned_);
    case Kind::Real:
        return formatReal(real_);
    case Kind::String:
        return *string();
    case Kind::Decimal:
        return decimal()->stringValue();
    default:
        return {};
    }
}

namespace {

// Strings made only of these print bare in descriptions; others are quoted.
bool needsQuotes(std::string_view text) {
    // An empty string is quoted, as it would otherwise leave nothing to see.
    if (text.empty())
        return true;
    // Taken as unsigned so that the bytes of non-ASCII UTF-8 text compare as 0x80 and up and stay
    // bare. The minus is not in the list, so inside a container the string "-5" is quoted and the
    // number -5 is not.
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c >= 0x80;
        if (!plain)
            return true;
    }
    return false;
}

void appendQuoted(std::string& out, std::string_view text) {
    if (!needsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// The indent must not be negative, since the cast would turn it into a huge count; describe()
// replaces its -1 by 0 before coming here.
void appendIndent(std::string& out, int indent) {
    out.append(std::size_t(indent) * 4, ' ');
}

// Shifts the seconds to the Unix epoch and prints them in UTC: 0 gives 2001-01-01 00:00:00 +0000.
std::string formatDateDescription(double secondsSince2001) {
    constexpr double unixOffset = 978307200.0;
    // Past some thirty million years, and for NaN and the infinities, there is no calendar
    // day to name (and converting to time_t would be undefined): the seconds are written.
    constexpr double calendarLimit = 1e15;
    // Rounds down rather than toward zero, so that a moment before 1970 falls in the second that
    // contains it: -0.5 becomes -1, which is 23:59:59 of the day before.
    double unixSeconds = std::floor(secondsSince2001 + unixOffset);
    // Comparisons with NaN are false, so NaN ends up here as having no day, without a test of its
    // own.
    bool hasDay = std::abs(unixSeconds) <= calendarLimit;
    std::time_t t = hasDay ? std::time_t(unixSeconds) : 0;
    std::tm tm {};
    char buffer[64];
    if (!hasDay || !gmtime_r(&t, &tm)) {
        std::snprintf(buffer, sizeof buffer, "%g", secondsSince2001);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900,
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

}

// A negative indent marks the outermost value: a string there is written raw. Elements and
// dictionary values are described with an indent of at least 1, so strings among them are quoted
// where needed.
void Value::describe(std::string& out, int indent) const {
    switch (kind()) {
    case Kind::Null:
        out += isNullObject() ? "<null>" : "(null)";
        return;
    case Kind::String:
        if (indent < 0)
            out += *string();
        else
            appendQuoted(out, *string());
        return;
    case Kind::Data: {
        static constexpr char hex[] = "0123456789abcdef";
        out += '<';
        auto const& bytes = *data();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // A space goes before each fifth, ninth and later such byte: the bytes 1 to 5 print as
            // <01020304 05>.
            if (i && i % 4 == 0)
                out += ' ';
            out += hex[bytes[i] >> 4];
            out += hex[bytes[i] & 15];
        }
        out += '>';
        return;
    }
    case Kind::Date:
        out += formatDateDescription(date_.seconds);
        return;
    // One element per line, four spaces deeper than the brackets, with a comma after all but the
    // last; the opening bracket is not indented, because the caller has already placed it.
    case Kind::Array: {
        int level = indent < 0 ? 0 : indent;
        auto const& values = array()->values();
        out += "(\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            appendIndent(out, level + 1);
            values[i].describe(out, level + 1);
            if (i + 1 < values.size())
                out += ',';
            out += '\n';
        }
        appendIndent(out, level);
        out += ')';
        return;
    }
    case Kind::Dictionary: {
        int level = indent < 0 ? 0 : indent;
        out += "{\n";
        // Unlike array elements, each entry ends with its separator, the last one too. Keys are
        // quoted by the same rule as nested strings, even in an outermost dictionary.
        for (auto const& [key, value] : *dictionary()) {
            appendIndent(out, level + 1);
            appendQuoted(out, key.str());
            out += " = ";
            value.describe(out, level + 1);
            out += ";\n";
        }
        appendIndent(out, level);
        out += '}';
        return;
    }
    default:
        out += stringValue();
        return;
    }
}

std::string Value::description() const {
    std::string out;
    describe(out, -1);
    return out;
}

namespace {

// A number as a decimal, for exact comparison with one: integers convert exactly,
// reals through their shortest text.
Decimal asDecimal(Value const& value) {
    switch (value.kind()) {
    case Value::Kind::Decimal:
        return *value.decimal();
    case Value::Kind::Integer:
        return Decimal::fromInteger(value.longLongValue());
    // Unsigned numbers need their own way in, because longLongValue() would wrap the large ones to
    // negative.
    case Value::Kind::Unsigned:
        return Decimal::fromUnsigned(value.unsignedLongLongValue());
    default: {
        double d = value.doubleValue();
        if (std::isnan(d) || std::isinf(d))
            return Decimal::notANumber();
        // Through the shortest text, the real 0.1 becomes the decimal 0.1 and not the long binary
        // fraction the double really stores.
        return Decimal::fromString(formatReal(d));
    }
    }
}

}

// Numbers compare by amount across kinds: a decimal on either side makes it a decimal comparison,
// else a real a double one, else an unsigned an unsigned one. So the integer 1 equals the real
// 1.0. Values that are not both numbers must be of the same kind.
bool Value::operator==(Value const& other) const {
    if (isNumber() && other.isNumber()) {
        if (kind() == Kind::Decimal || other.kind() == Kind::Decimal)
            return asDecimal(*this) == asDecimal(other);
        // Integers beyond 2^53 are rounded on the way to double: the integer 9007199254740993
        // equals the real 9007199254740992.0.
        if (kind() == Kind::Real || other.kind() == Kind::Real)
            return doubleValue() == other.doubleValue();
        // Without the sign check, -1 would wrap and equal the largest unsigned number.
        if (kind() == Kind::Unsigned || other.kind() == Kind::Unsigned) {
            // Mixed signedness: a negative signed value never equals an unsigned one.
            if ((kind() == Kind::Integer && longLongValue() < 0)
                || (other.kind() == Kind::Integer && other.longLongValue() < 0))
                return false;
            return unsignedLongLongValue() == other.unsignedLongLongValue();
        }
        return longLongValue() == other.longLongValue();
    }
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::String:
        return string() == other.string() || *string() == *other.string();
    case Kind::Data:
        return *data() == *other.data();
    case Kind::Array: {
        auto const& a = array()->values();
        auto const& b = other.array()->values();
        return a == b;
    }
    // Order plays no part. Keys are distinct within a dictionary, so equal sizes and each key of
    // one found in the other mean the same set of keys.
    case Kind::Dictionary: {
        auto const& a = *dictionary();
        auto const& b = *other.dictionary();
        if (a.size() != b.size())
            return false;
        for (auto const& [key, value] : a) {
            auto found = b.find(key);
            if (!found || !(*found == value))
                return false;
        }
        return true;
    }
    case Kind::Null:
        // The null object equals itself alone; the plain null likewise.
        return tag_ == other.tag_;
    case Kind::Boolean:
        return boolean_ == other.boolean_;
    case Kind::Date:
        return date_ == other.date_;
    default:
        return false;
    }
}

Ref<Array> Array::create(std::vector<Value> values) {
    auto array = make<Array>();
    array->values_ = std::move(values);
    return array;
}

Value const& Array::at(std::size_t index) const {
    if (index >= values_.size())
        throw Exception(RangeException,
            "index " + std::to_string(index) + " beyond bounds [0 .. "
                + std::to_string(values_.size()) + "]");
    return values_[index];
}

void Array::set(std::size_t index, Value value) {
    // Called for its range check alone, which throws before anything is changed; removeAt does the
    // same.
    at(index);
    values_[index] = std::move(value);
}

void Array::insert(std::size_t index, Value value) {
    // An index equal to the size is allowed and appends.
    if (index > values_.size())
        throw Exception(
            RangeException, "index " + std::to_string(index) + " beyond bounds for insertion");
    values_.insert(values_.begin() + std::ptrdiff_t(index), std::move(value));
}

void Array::removeAt(std::size_t index) {
    at(index);
    values_.erase(values_.begin() + std::ptrdiff_t(index));
}

void Array::removeLast() {
    if (values_.empty())
        throw Exception(RangeException, "removeLast on an empty array");
    values_.pop_back();
}

// Searches from the front with ==, so the integer 1 also finds a real 1.0; npos when nothing
// matches.
std::size_t Array::indexOf(Value const& value) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] == value)
            return i;
    }
    return npos;
}

bool Array::contains(Value const& value) const {
    return indexOf(value) != npos;
}

namespace {

Value deepCopyValue(Value const& value) {
    if (auto array = value.array())
        return array->deepCopy();
    if (auto dictionary = value.dictionary())
        return dictionary->deepCopy();
    return value;
}

}

// Nested containers are copied at each place they occur, so one array held twice becomes two
// separate arrays in the copy.
Ref<Array> Array::deepCopy() const {
    auto copy = make<Array>();
    copy->values_.reserve(values_.size());
    for (auto const& value : values_)
        copy->values_.push_back(deepCopyValue(value));
    return copy;
}

// Entries without nil values or repeated keys are taken over whole. Otherwise they are set one by
// one: a repeated key keeps its first position and takes its last value (a:1, b:2, a:3 gives a:3,
// b:2), and a nil value removes the key set before it.
Ref<Dictionary> Dictionary::create(std::vector<Entry> entries) {
    auto dictionary = make<Dictionary>();
    if (dictionary->adoptDistinct(entries))
        return dictionary;
    for (auto& [key, value] : entries)
        dictionary->setObject(key.str(), std::move(value));
    return dictionary;
}

// Takes the entries over only if they can serve as slots_ unchanged, and leaves them untouched
// when it answers false, since create() then reads them again. Needs a new, empty dictionary:
// emptySlots_ is not reset here.
bool Dictionary::adoptDistinct(std::vector<Entry>& entries) {
    // A nil value in slots_ means a removed entry, so one that came in this way would be taken for
    // a gap.
    for (auto const& entry : entries) {
        if (entry.second.isNil())
            return false;
    }
    std::size_t const count = entries.size();
    // The index stores slot numbers in 32 bits, with NoSlot kept to mean a free place.
    if (count >= NoSlot)
        return false;
    // For so few keys, comparing each pair is enough, and index_ stays empty, which tells the
    // other methods to scan.
    if (count <= UnindexedSlots) {
        for (std::size_t i = 1; i < count; ++i) {
            std::string_view key = entries[i].first;
            for (std::size_t j = 0; j < i; ++j) {
                if (sameText(key, entries[j].first))
                    return false;
            }
        }
        slots_ = std::move(entries);
        return true;
    }
    // The index is built before anything is taken, so that a repeated key, found on
    // the way, leaves the entries as they were.
    std::vector<IndexEntry> index(indexPlaces(count), {0, NoSlot});
    // The number of places is a power of two, so masking does the work of a remainder and wraps
    // the probe around the end.
    std::size_t const mask = index.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t hash = hashOf(entries[i].first);
        std::size_t place = hash & mask;
        for (; index[place].slot != NoSlot; place = (place + 1) & mask) {
            if (index[place].hash == hash
                && sameText(entries[index[place].slot].first, entries[i].first))
                return false;
        }
        index[place] = {hash, std::uint32_t(i)};
    }
    slots_ = std::move(entries);
    index_ = std::move(index);
    return true;
}

// A missing key gives one shared nil value. A found one is a reference into slots_, good only
// until the dictionary changes.
Value const& Dictionary::objectForKey(std::string_view key) const {
    static Value const null;
    auto found = find(key);
    return found ? *found : null;
}

// Folds the upper half of the hash into the 32 bits the index keeps, so that both halves count.
std::uint32_t Dictionary::hashOf(std::string_view key) {
    auto hash = std::hash<std::string_view>()(key);
    return std::uint32_t(hash ^ (hash >> 32));
}

// Answers the place that holds the key or, if it is absent, the free place where the probe ended,
// which is where setObject() puts it. Needs an index with at least one free place, or the loop
// would not end; the growth in setObject() provides for that.
std::size_t Dictionary::placeOf(std::string_view key, std::uint32_t hash) const {
    std::size_t mask = index_.size() - 1;
    for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
        auto const& entry = index_[place];
        if (entry.slot == NoSlot || (entry.hash == hash && sameText(slots_[entry.slot].first, key)))
            return place;
    }
}

// The nil test in the scan passes over emptied slots, whose default key might match. The indexed
// way needs no such test, as a removed key has lost its index entry.
std::size_t Dictionary::slotOf(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (sameText(slots_[i].first, key) && !slots_[i].second.isNil())
                return i;
        }
        return NotFound;
    }
    auto const& entry = index_[placeOf(key, hashOf(key))];
    return entry.slot == NoSlot ? NotFound : entry.slot;
}

Value const* Dictionary::find(std::string_view key) const {
    std::size_t slot = slotOf(key);
    return slot == NotFound ? nullptr : &slots_[slot].second;
}

// Setting nil removes the key, which keeps nil free to mark emptied slots. A key already present
// keeps its slot and so its position; a new one goes to the end.
void Dictionary::setObject(std::string_view key, Value value) {
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    if (index_.empty()) {
        std::size_t slot = slotOf(key);
        if (slot != NotFound) {
            slots_[slot].second = std::move(value);
            return;
        }
        // Room for a few keys at once: most dictionaries hold a handful.
        if (slots_.capacity() == 0)
            slots_.reserve(4);
        slots_.emplace_back(std::string(key), std::move(value));
        // Counts emptied slots too, since the scan has to walk over them as well.
        if (slots_.size() > UnindexedSlots)
            rebuildIndex();
        return;
    }
    std::uint32_t hash = hashOf(key);
    std::size_t place = placeOf(key, hash);
    if (index_[place].slot != NoSlot) {
        slots_[index_[place].slot].second = std::move(value);
        return;
    }
    VERIFY_MSG(slots_.size() < NoSlot, "Dictionary: too many entries");
    slots_.emplace_back(std::string(key), std::move(value));
    // Written after the entry is appended, so the index never names a slot that does not exist
    // yet; appending leaves index_ alone, so place still holds.
    index_[place] = {hash, std::uint32_t(slots_.size() - 1)};
    // Grows once more than half the places are taken: with 512 places the 257th entry causes a
    // rebuild to 2048.
    if (size() * 2 > index_.size())
        rebuildIndex();
}

// The smallest power of two, from 16 up, that gives at least four places per entry: 9 entries need
// 36 and get 64.
std::size_t Dictionary::indexPlaces(std::size_t count) {
    std::size_t places = 16;
    while (places < count * 4)
        places *= 2;
    return places;
}

void Dictionary::rebuildIndex() {
    std::size_t places = indexPlaces(size());
    auto old = std::move(index_);
    index_.assign(places, {0, NoSlot});
    std::size_t mask = places - 1;
    // Looks only for a free place: the keys are known to be distinct, so no text is compared.
    auto put = [&](IndexEntry entry) {
        std::size_t place = entry.hash & mask;
        while (index_[place].slot != NoSlot)
            place = (place + 1) & mask;
        index_[place] = entry;
    };
    if (!old.empty()) {
        // Growing: every entry keeps its hash.
        for (auto const& entry : old) {
            if (entry.slot != NoSlot)
                put(entry);
        }
        return;
    }
    // The first index: hashes are worked out now, and emptied slots are left out.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].second.isNil())
            put({hashOf(slots_[i].first), std::uint32_t(i)});
    }
}

// Frees a place without breaking probes. A search stops at the first free place, so just clearing
// this one would hide entries that were pushed past it; later entries of the run are moved back
// into the hole instead.
void Dictionary::unindexPlace(std::size_t hole) {
    std::size_t mask = index_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; index_[next].slot != NoSlot;
         next = (next + 1) & mask) {
        // An entry may fill the hole when the hole lies between its home place and
        // where it sits: a search for it passes the hole on the way.
        std::size_t home = index_[next].hash & mask;
        // Both distances are taken modulo the table size, so runs that wrap work too. With 16
        // places and the hole at 5, an entry at 6 whose home is 6 stays (0 against 1), while one
        // at 7 whose home is 5 moves to 5 (2 against 2) and leaves the hole at 7.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole].slot = NoSlot;
}

void Dictionary::removeObjectForKey(std::string_view key) {
    std::size_t slot;
    if (index_.empty()) {
        slot = slotOf(key);
        if (slot == NotFound)
            return;
    } else {
        std::size_t place = placeOf(key, hashOf(key));
        // Read before unindexPlace(), which may put another key's entry in this place.
        slot = index_[place].slot;
        if (slot == NoSlot)
            return;
        unindexPlace(place);
    }
    // The slot stays, emptied: a null value marks it, and its key and value are
    // released now rather than at the next compaction.
    slots_[slot].first = DictionaryKey();
    slots_[slot].second = Value();
    ++emptySlots_;
    // Compacting only when more than half the slots are empty spreads its cost over many removals:
    // of 10 slots, the sixth removal triggers it. As it moves entries, do not remove keys while
    // walking the dictionary.
    if (emptySlots_ == slots_.size())
        removeAll();
    else if (emptySlots_ * 2 > slots_.size())
        compact();
}

// Moves the live entries down over the empty slots, keeping their order, and points
// the index at their new places.
void Dictionary::compact() {
    // Maps old slot numbers to new ones, and is filled only when there is an index to correct:
    // with slots a, empty, c it holds 0, NoSlot, 1.
    std::vector<std::uint32_t> moved;
    if (!index_.empty())
        moved.resize(slots_.size(), NoSlot);
    std::size_t next = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].second.isNil())
            continue;
        // Skips moving an entry onto itself while no gap has been met yet.
        if (i != next)
            slots_[next] = std::move(slots_[i]);
        if (!moved.empty())
            moved[i] = std::uint32_t(next);
        ++next;
    }
    slots_.resize(next);
    emptySlots_ = 0;
    // Places depend on the keys' hashes alone, so entries stay where they are and only their slot
    // numbers change. Indexed slots are live ones, so each has a new number in moved.
    for (auto& entry : index_) {
        if (entry.slot != NoSlot)
            entry.slot = moved[entry.slot];
    }
}

void Dictionary::removeAll() {
    slots_.clear();
    emptySlots_ = 0;
    // An indexed dictionary stays indexed, its places kept for the next keys.
    std::fill(index_.begin(), index_.end(), IndexEntry {0, NoSlot});
}

// Values from the other dictionary replace those under the same key, and new keys are appended in
// its order. Nested containers are not deep copied.
void Dictionary::addEntriesFrom(Dictionary const& other) {
    if (&other == this)
        return;
    for (auto const& [key, value] : other)
        setObject(key.str(), value);
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(size());
    for (auto const& entry : *this)
        keys.push_back(entry.first.str());
    return keys;
}

std::vector<Dictionary::Entry> const& Dictionary::entries() const {
    // Callers get the slots themselves, so gaps must be closed first. Even this const call can
    // therefore move entries, and pointers from find() must not be kept across it.
    if (emptySlots_ > 0)
        const_cast<Dictionary*>(this)->compact();
    return slots_;
}

Ref<Dictionary> Dictionary::deepCopy() const {
    // The keys are distinct already: the entries are appended and indexed once.
    auto copy = make<Dictionary>();
    copy->slots_.reserve(size());
    for (auto const& [key, value] : *this)
        copy->slots_.emplace_back(key, deepCopyValue(value));
    // The same limit as in setObject(), so a small copy goes unindexed even when its source has an
    // index.
    if (copy->slots_.size() > UnindexedSlots)
        copy->rebuildIndex();
    return copy;
}

}
