#pragma once

#include <base/Decimal.hpp>
#include <base/Object.hpp>
#include <base/Ref.hpp>

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base {

class Array;
class Dictionary;

using Bytes = std::vector<std::uint8_t>;

class Text;

namespace detail {

// The count at the head of every block a value points to (a string's text, a data's
// bytes, a decimal): atomic, since values cross threads.
struct Counted {
    std::atomic<int> count {1};
};

struct CountedText;

struct CountedBytes : Counted {
    explicit CountedBytes(Bytes value)
        : bytes(std::move(value)) { }
    Bytes bytes;
};

struct CountedDecimal : Counted {
    explicit CountedDecimal(base::Decimal value)
        : decimal(value) { }
    base::Decimal decimal;
};

}

// An immutable text laid out in the block that holds it: its length, then its bytes and
// a terminating NUL right behind it, so a string is one heap block whatever its length.
// Never made or copied on its own: reached by pointer or reference through a shared
// string, a string value or a dictionary key, and valid while that holder lives. Reads
// like a constant std::string (size, data, c_str, iteration, searching, comparison with
// any text); converts to std::string_view freely, and to std::string (a copy) where a
// caller needs one. The bytes may hold NULs; c_str() ends at the first.
class Text {
public:
    Text(Text const&) = delete;
    Text& operator=(Text const&) = delete;

    static constexpr std::size_t npos = std::string_view::npos;

    std::size_t size() const { return size_; }
    std::size_t length() const { return size_; }
    bool empty() const { return size_ == 0; }
    char const* data() const { return reinterpret_cast<char const*>(this + 1); }
    char const* c_str() const { return data(); }
    std::string_view view() const { return {data(), size_}; }
    std::string str() const { return std::string(data(), size_); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }

    char const* begin() const { return data(); }
    char const* end() const { return data() + size_; }
    char operator[](std::size_t index) const { return data()[index]; }
    char front() const { return data()[0]; }
    char back() const { return data()[size_ - 1]; }

    std::string substr(std::size_t from, std::size_t count = npos) const {
        return std::string(view().substr(from, count));
    }
    std::size_t find(std::string_view what, std::size_t from = 0) const {
        return view().find(what, from);
    }
    std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
    std::size_t rfind(std::string_view what, std::size_t from = npos) const {
        return view().rfind(what, from);
    }
    std::size_t rfind(char c, std::size_t from = npos) const { return view().rfind(c, from); }
    std::size_t find_first_of(std::string_view what, std::size_t from = 0) const {
        return view().find_first_of(what, from);
    }
    std::size_t find_first_not_of(std::string_view what, std::size_t from = 0) const {
        return view().find_first_not_of(what, from);
    }
    std::size_t find_last_of(std::string_view what, std::size_t from = npos) const {
        return view().find_last_of(what, from);
    }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    bool starts_with(char c) const { return view().starts_with(c); }
    bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
    bool ends_with(char c) const { return view().ends_with(c); }
    int compare(std::string_view other) const { return view().compare(other); }

    friend bool operator==(Text const& a, Text const& b) { return a.view() == b.view(); }
    friend bool operator==(Text const& a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(Text const& a, Text const& b) {
        return a.view().compare(b.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(Text const& a, std::string_view b) {
        return a.view().compare(b) <=> 0;
    }
    friend std::string operator+(Text const& a, std::string_view b) {
        std::string joined(a.view());
        joined += b;
        return joined;
    }
    friend std::string operator+(std::string_view a, Text const& b) {
        std::string joined(a);
        joined += b.view();
        return joined;
    }
    friend std::string operator+(Text const& a, char c) {
        std::string joined(a.view());
        joined += c;
        return joined;
    }
    friend std::string operator+(char c, Text const& b) {
        std::string joined(1, c);
        joined += b.view();
        return joined;
    }
    friend std::ostream& operator<<(std::ostream& out, Text const& text);

    // The empty text, a constant of its own.
    static Text const& emptyText();

private:
    friend struct detail::CountedText;
    friend class TextOwner;
    explicit constexpr Text(std::size_t size)
        : size_(size) { }

    std::size_t size_;
};

namespace detail {

// A string's block: the count, the text's length, its bytes and a NUL, in one piece.
struct CountedText : Counted {
    explicit constexpr CountedText(std::size_t size)
        : text(size) { }
    Text text;

    // A new block holding a copy of the bytes, its count at 1.
    static CountedText* make(std::string_view bytes);
    static void destroy(CountedText* block) noexcept;
    char* bytes() { return reinterpret_cast<char*>(&text + 1); }
};

static_assert(sizeof(CountedText) == 2 * sizeof(std::size_t));

}

class TextOwner;

// An immutable string that several values hold at once, as the platform's string
// objects are shared by reference: a reader may hand the same one to every value that
// holds an equal text. One word: the address of a block holding an atomic count and
// the text, so that a value holding one is a word and a tag. Reads as a pointer to the
// text (get(), *, ->); null holds no text.
//
// A text may also lie in the memory of a TextOwner (base/TextOwner.hpp), which counts
// the holders of all its texts at once, and the owner may lend such a text to holders
// it keeps alive itself: a lent string holds no count, and a copy of it is an ordinary
// holder. Whoever only holds strings never needs to know which kind a string is.
class SharedString {
public:
    SharedString() = default;
    SharedString(std::nullptr_t) { }
    static SharedString make(std::string_view text) {
        return SharedString(reinterpret_cast<std::uintptr_t>(detail::CountedText::make(text)));
    }
    static SharedString make(std::string const& text) { return make(std::string_view(text)); }
    static SharedString make(char const* text) { return make(std::string_view(text ? text : "")); }

    SharedString(SharedString const& other) noexcept
        : raw_(other.raw_ & ~LentMark) {
        retain(raw_);
    }
    SharedString(SharedString&& other) noexcept
        : raw_(std::exchange(other.raw_, 0)) { }
    ~SharedString() { release(raw_); }
    SharedString& operator=(SharedString const& other) noexcept {
        SharedString(other).swap(*this);
        return *this;
    }
    SharedString& operator=(SharedString&& other) noexcept {
        SharedString(std::move(other)).swap(*this);
        return *this;
    }
    void swap(SharedString& other) noexcept { std::swap(raw_, other.raw_); }

    Text const* get() const { return raw_ ? textOf(raw_) : nullptr; }
    Text const& operator*() const { return *textOf(raw_); }
    Text const* operator->() const { return textOf(raw_); }
    explicit operator bool() const { return raw_ != 0; }
    // The number of holders of a text with a count of its own (for tests and
    // diagnostics); 0 for null and for a text whose owner counts its holders.
    int useCount() const {
        return raw_ && !(raw_ & OwnedMark) ? countedOf(raw_)->count.load(std::memory_order_relaxed)
                                           : 0;
    }

    // One text, whoever holds it and however.
    bool operator==(SharedString const& other) const {
        return (raw_ | LentMark) == (other.raw_ | LentMark);
    }
    bool operator==(std::nullptr_t) const { return raw_ == 0; }

private:
    friend class Value;
    friend class TextOwner;
    // Marks in the low bits of the address: the string holds no count; the text lies in
    // an owner's memory, and the address is the text's own.
    static constexpr std::uintptr_t LentMark = 1;
    static constexpr std::uintptr_t OwnedMark = 2;
    static constexpr std::uintptr_t Marks = LentMark | OwnedMark;

    explicit SharedString(std::uintptr_t adopted)
        : raw_(adopted) { }
    static detail::CountedText* countedOf(std::uintptr_t raw) {
        return reinterpret_cast<detail::CountedText*>(raw & ~Marks);
    }
    static Text const* textOf(std::uintptr_t raw) {
        return (raw & OwnedMark) ? reinterpret_cast<Text const*>(raw & ~Marks)
                                 : &countedOf(raw)->text;
    }
    // A holder's count on the owner of a text in an owner's memory (base/TextOwner.cpp).
    static void retainOwned(std::uintptr_t raw) noexcept;
    static void releaseOwned(std::uintptr_t raw) noexcept;
    // Takes a count for a holder that is not lent.
    static void retain(std::uintptr_t raw) noexcept {
        if (!raw)
            return;
        if (raw & OwnedMark)
            retainOwned(raw);
        else
            countedOf(raw)->count.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(std::uintptr_t raw) noexcept {
        if (!raw || (raw & LentMark))
            return;
        if (raw & OwnedMark)
            releaseOwned(raw);
        else if (countedOf(raw)->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            detail::CountedText::destroy(countedOf(raw));
    }
    // Makes this bitwise copy of a holder a holder of its own.
    void retainCopy() noexcept {
        raw_ &= ~LentMark;
        retain(raw_);
    }

    std::uintptr_t raw_ {0};
};

// A dictionary's key: an immutable text held through a shared pointer, so that an entry
// of a dictionary is a value and a pointer pair. A key made from a text makes a shared
// string of its own; one made from a shared text refers to it (a reader that gives every
// key of an equal text one string object makes equal keys cost a reference count each).
// The empty key holds nothing.
// Reads as the text it holds, and compares by text.
class DictionaryKey {
public:
    DictionaryKey() = default;
    DictionaryKey(std::string const& text)
        : DictionaryKey(std::string_view(text)) { }
    DictionaryKey(std::string_view text)
        : text_(text.empty() ? nullptr : SharedString::make(text)) { }
    DictionaryKey(char const* text)
        : DictionaryKey(std::string_view(text ? text : "")) { }
    DictionaryKey(Text const& text)
        : DictionaryKey(text.view()) { }
    // A null pointer gives the empty key.
    DictionaryKey(SharedString text)
        : text_(std::move(text)) { }

    Text const& str() const { return text_ ? *text_ : Text::emptyText(); }
    operator Text const&() const { return str(); }
    operator std::string_view() const { return str(); }
    operator std::string() const { return str(); }
    // The shared text the key refers to, or null for the empty key.
    SharedString const* shared() const { return text_ ? &text_ : nullptr; }

    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    char const* data() const { return str().data(); }
    char const* c_str() const { return str().c_str(); }

    bool operator==(DictionaryKey const& other) const {
        return text_ == other.text_ || str() == other.str();
    }
    std::strong_ordering operator<=>(DictionaryKey const& other) const {
        return str().compare(other.str()) <=> 0;
    }
    friend bool operator==(DictionaryKey const& key, std::string_view text) {
        return std::string_view(key.str()) == text;
    }
    friend std::strong_ordering operator<=>(DictionaryKey const& key, std::string_view text) {
        return std::string_view(key.str()).compare(text) <=> 0;
    }
    friend bool operator==(DictionaryKey const& key, char const* text) {
        return key.str() == std::string_view(text);
    }
    friend std::string operator+(DictionaryKey const& key, std::string_view text) {
        return key.str() + text;
    }
    friend std::string operator+(std::string_view text, DictionaryKey const& key) {
        return text + key.str();
    }
    friend std::ostream& operator<<(std::ostream& out, DictionaryKey const& key);

private:
    SharedString text_;
};

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the platform's epoch.
struct Date {
    double seconds {0};
    bool operator==(Date const&) const = default;
};

// The dynamic value of property lists, JSON, user defaults and user-info
// dictionaries. Scalars, strings, data and dates are values; arrays and
// dictionaries are shared by reference like the platform's mutable collections,
// and copying one is explicit (Array::copy, Dictionary::copy).
// Numbers keep the kind they were made with (signed, unsigned 64-bit, real, or the
// platform's decimal number); booleans are their own kind.
//
// A value is 16 bytes: a word, a tag and spare bytes beside it. Booleans, numbers and
// dates sit in the word; a decimal whose mantissa fits in a word keeps the mantissa
// there and its exponent, sign and not-a-number mark in the spare bytes (readers that
// make every real number a decimal make this the common case). A string is a
// SharedString (its own text, or one shared with other values), data and wider
// decimals are counted blocks of their own, and arrays and dictionaries are their
// objects. Copying one of those is an atomic count, so a copy may be kept or dropped
// on any thread.
class Value {
public:
    enum class Kind {
        Null,
        Boolean,
        Integer,
        Unsigned,
        Real,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        Decimal
    };

    // The platform's null object (NSNull): a value that stands for "null" inside
    // collections, where a plain null value means "absent". It is a Null like the
    // plain one; isNullObject() tells them apart.
    struct NullObject {
        bool operator==(NullObject const&) const = default;
    };

    Value() noexcept { }
    Value(std::nullptr_t) { }
    Value(NullObject)
        : tag_(Tag::NullObject) { }
    static Value nullObject() { return Value(NullObject {}); }
    Value(bool b)
        : tag_(Tag::Boolean) {
        boolean_ = b;
    }
    Value(int i)
        : Value(std::int64_t(i), Tag::Integer) { }
    Value(long i)
        : Value(std::int64_t(i), Tag::Integer) { }
    Value(long long i)
        : Value(std::int64_t(i), Tag::Integer) { }
    Value(unsigned i)
        : Value(std::int64_t(i), Tag::Integer) { }
    Value(unsigned long u)
        : tag_(Tag::Unsigned) {
        unsigned_ = u;
    }
    Value(unsigned long long u)
        : tag_(Tag::Unsigned) {
        unsigned_ = u;
    }
    Value(double d)
        : tag_(Tag::Real) {
        real_ = d;
    }
    Value(float f)
        : Value(double(f)) { }
    Value(char const* s) {
        if (s)
            setOwnText(s);
    }
    Value(std::string const& s) { setOwnText(s); }
    Value(std::string_view s) { setOwnText(s); }
    Value(Text const& s) { setOwnText(s.view()); }
    // A string value that refers to a shared text instead of copying it; a null
    // pointer gives a null value.
    Value(SharedString s) {
        if (s) {
            new (&text_) SharedString(std::move(s));
            tag_ = Tag::SharedText;
        }
    }
    Value(Bytes bytes)
        : tag_(Tag::Data) {
        bytes_ = new detail::CountedBytes(std::move(bytes));
    }
    Value(Date date)
        : tag_(Tag::Date) {
        date_ = date;
    }
    Value(base::Decimal decimal) {
        if (decimal.mantissaHigh_ == 0 && decimal.exponent_ >= -128 && decimal.exponent_ <= 127) {
            unsigned_ = decimal.mantissaLow_;
            exponent_ = std::int8_t(decimal.exponent_);
            flags_ = std::uint8_t((decimal.negative_ ? Negative : 0) | (decimal.nan_ ? NaN : 0));
            tag_ = Tag::Decimal;
        } else {
            decimal_ = new detail::CountedDecimal(decimal);
            tag_ = Tag::BoxedDecimal;
        }
    }
    Value(Ref<Array> array);
    Value(Ref<Dictionary> dictionary);

    Value(Value const& other) noexcept
        : bits_(other.bits_)
        , tag_(other.tag_)
        , exponent_(other.exponent_)
        , flags_(other.flags_) {
        if (tag_ >= Tag::FirstCounted)
            retain();
    }
    Value(Value&& other) noexcept
        : bits_(other.bits_)
        , tag_(std::exchange(other.tag_, Tag::Nil))
        , exponent_(other.exponent_)
        , flags_(other.flags_) { }
    ~Value() {
        // A lent text holds no count: nothing to drop, and no call to find that out.
        if (tag_ >= Tag::FirstCounted && !holdsLentText())
            release();
    }
    Value& operator=(Value const& other) noexcept {
        Value copy(other);
        return *this = std::move(copy);
    }
    // The old payload goes only after the new one is in place, so a value may take
    // one that it holds itself (an element of its own array).
    Value& operator=(Value&& other) noexcept {
        Value old(std::move(*this));
        bits_ = other.bits_;
        tag_ = std::exchange(other.tag_, Tag::Nil);
        exponent_ = other.exponent_;
        flags_ = other.flags_;
        return *this;
    }

    Kind kind() const { return kindOf(tag_); }
    // Null or the null object.
    bool isNull() const { return tag_ <= Tag::NullObject; }
    // The plain null value: nothing at all. Dictionaries do not hold it.
    bool isNil() const { return tag_ == Tag::Nil; }
    bool isNullObject() const { return tag_ == Tag::NullObject; }
    bool isBoolean() const { return tag_ == Tag::Boolean; }
    bool isNumber() const { return (tag_ >= Tag::Integer && tag_ <= Tag::Real) || isDecimal(); }
    bool isDecimal() const { return tag_ == Tag::Decimal || tag_ == Tag::BoxedDecimal; }
    bool isString() const { return tag_ == Tag::OwnText || tag_ == Tag::SharedText; }
    bool isData() const { return tag_ == Tag::Data; }
    bool isDate() const { return tag_ == Tag::Date; }
    bool isArray() const { return tag_ == Tag::Array; }
    bool isDictionary() const { return tag_ == Tag::Dictionary; }

    // Access of one kind: null when the value is of another kind.
    Text const* string() const { return isString() ? text_.get() : nullptr; }
    // The shared text of a string value made from one, else null.
    SharedString const* sharedString() const { return tag_ == Tag::SharedText ? &text_ : nullptr; }
    Bytes const* data() const { return tag_ == Tag::Data ? &bytes_->bytes : nullptr; }
    Date const* date() const { return tag_ == Tag::Date ? &date_ : nullptr; }
    // A decimal value's number (a copy: a small one has no decimal object to point to).
    std::optional<base::Decimal> decimal() const {
        if (tag_ == Tag::BoxedDecimal)
            return decimal_->decimal;
        if (tag_ != Tag::Decimal)
            return std::nullopt;
        base::Decimal decimal;
        decimal.mantissaLow_ = unsigned_;
        decimal.exponent_ = exponent_;
        decimal.negative_ = (flags_ & Negative) != 0;
        decimal.nan_ = (flags_ & NaN) != 0;
        return decimal;
    }
    Array* array() const;
    Dictionary* dictionary() const;
    Ref<Array> arrayRef() const;
    Ref<Dictionary> dictionaryRef() const;

    // The platform's conversions, as numbers and strings answer them: a string
    // gives the number its leading characters spell (none gives 0), a boolean 0 or
    // 1; anything else gives 0 / false / an empty string.
    int intValue() const;
    std::int64_t longLongValue() const;
    std::uint64_t unsignedLongLongValue() const;
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    bool boolValue() const;
    // A number or boolean as its text ("12", "0.5", "1"); a string as itself.
    std::string stringValue() const;

    // The platform's description text: "(null)" for null, plist-like text for
    // collections. Used where values are formatted with %@.
    std::string description() const;

    // Equality as the platform's isEqual: answers it: numbers compare by value
    // across their kinds, collections element by element.
    bool operator==(Value const& other) const;

    static std::int64_t integerFromString(std::string_view);
    static double doubleFromString(std::string_view);
    static bool boolFromString(std::string_view);

private:
    // What the payload holds. The kinds from FirstCounted on point to a counted block
    // (a string's text, a data's bytes, a decimal too wide for the word) or to an array
    // or dictionary object; the ones before are held in the payload itself. A string is
    // the value's own text or a shared one; the null object is a Null.
    enum class Tag : std::uint8_t {
        Nil,
        NullObject,
        Boolean,
        Integer,
        Unsigned,
        Real,
        Date,
        Decimal,
        OwnText,
        SharedText,
        Data,
        BoxedDecimal,
        Array,
        Dictionary,
        FirstCounted = OwnText,
        FirstObject = Array,
    };

    static constexpr Kind kindOf(Tag tag) {
        constexpr Kind kinds[] = {Kind::Null, Kind::Null, Kind::Boolean, Kind::Integer,
            Kind::Unsigned, Kind::Real, Kind::Date, Kind::Decimal, Kind::String, Kind::String,
            Kind::Data, Kind::Decimal, Kind::Array, Kind::Dictionary};
        return kinds[std::size_t(tag)];
    }

    Value(std::int64_t i, Tag tag)
        : tag_(tag) {
        integer_ = i;
    }
    void setOwnText(std::string_view text) {
        new (&text_) SharedString(SharedString::make(text));
        tag_ = Tag::OwnText;
    }

    bool holdsLentText() const {
        return tag_ == Tag::SharedText && (text_.raw_ & SharedString::LentMark) != 0;
    }
    detail::Counted* counted() const {
        if (tag_ == Tag::Data)
            return bytes_;
        return decimal_;
    }
    // Makes this bitwise copy of a counted payload a holder of its own (a copy of a lent
    // text is not lent).
    void retain() noexcept {
        if (tag_ >= Tag::FirstObject)
            retainObject();
        else if (tag_ <= Tag::SharedText)
            text_.retainCopy();
        else
            counted()->count.fetch_add(1, std::memory_order_relaxed);
    }
    void retainObject() const noexcept;
    // Drops the payload's reference; out of line, as the last one frees what it holds.
    void release() noexcept;

    void describe(std::string& out, int indent) const;

    union {
        std::uint64_t bits_ {0};
        bool boolean_;
        std::int64_t integer_;
        std::uint64_t unsigned_;
        double real_;
        Date date_;
        SharedString text_;
        detail::CountedBytes* bytes_;
        detail::CountedDecimal* decimal_;
        Object* object_;
    };
    Tag tag_ {Tag::Nil};
    // A small decimal's power of ten and its marks; unused by other kinds.
    std::int8_t exponent_ {0};
    std::uint8_t flags_ {0};
    static constexpr std::uint8_t Negative = 1;
    static constexpr std::uint8_t NaN = 2;
};

// An ordered, mutable list of values, shared by reference. Other libraries may
// derive their own arrays that keep the values here and add bookkeeping of their own.
class Array : public Object {
public:
    static Ref<Array> create() { return make<Array>(); }
    static Ref<Array> create(std::vector<Value> values);

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    // Out-of-range access raises NSRangeException, as the platform does.
    Value const& at(std::size_t index) const;
    Value const& operator[](std::size_t index) const { return at(index); }
    void set(std::size_t index, Value value);

    void add(Value value) { values_.push_back(std::move(value)); }
    void insert(std::size_t index, Value value);
    void removeAt(std::size_t index);
    void removeLast();
    void removeAll() { values_.clear(); }
    bool contains(Value const& value) const;
    // Index of the first equal value, or npos.
    std::size_t indexOf(Value const& value) const;

    // A new array holding the same values (nested collections shared).
    Ref<Array> copy() const { return create(values_); }
    // A new array with nested arrays and dictionaries copied too.
    Ref<Array> deepCopy() const;

    std::vector<Value> const& values() const { return values_; }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    static constexpr std::size_t npos = std::size_t(-1);

protected:
    friend Factory;
    Array() = default;

    std::vector<Value> values_;
};

// A mutable dictionary from string keys to values, shared by reference. Keeps
// insertion order, so enumeration, descriptions and files written from it are
// deterministic. Setting an existing key keeps its place.
//
// Entries sit in a vector in insertion order, and a hash index maps each key to its
// slot. Removing a key leaves an empty slot behind (its value the plain null, which
// no live entry holds) instead of shifting every later entry, and the slots are compacted
// once they outnumber the live entries, so removal costs amortised constant time in
// any order. Enumeration skips the empty slots.
//
// Other libraries may derive dictionaries of their own (a hash table of their own)
// that keep their entries in the same slots, empty ones marked the same way,
// and answer the virtual operations below from their own index; everything else,
// walking included, works on the slots alone.
class Dictionary : public Object {
public:
    using Entry = std::pair<DictionaryKey, Value>;

    // Walks the live entries in insertion order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry const*;
        using reference = Entry const&;

        Iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        Iterator& operator++() {
            ++at_;
            skipEmpty();
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(Iterator const& other) const { return at_ == other.at_; }

    private:
        friend class Dictionary;
        Iterator(Entry const* at, Entry const* end)
            : at_(at)
            , end_(end) {
            skipEmpty();
        }
        void skipEmpty() {
            while (at_ != end_ && at_->second.isNil())
                ++at_;
        }

        Entry const* at_ {nullptr};
        Entry const* end_ {nullptr};
    };

    static Ref<Dictionary> create() { return make<Dictionary>(); }
    // The entries set in order: a null value leaves its key out, and of equal keys the
    // later value wins in the first one's place. Entries with distinct keys and no null
    // value (what a reader collects for one object) become the slots as they are.
    static Ref<Dictionary> create(std::vector<Entry> entries);

    std::size_t size() const { return slots_.size() - emptySlots_; }
    bool empty() const { return size() == 0; }

    // The value for key, or a null value when the key is absent.
    Value const& objectForKey(std::string_view key) const;
    Value const& operator[](std::string_view key) const { return objectForKey(key); }
    virtual Value const* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Setting a null value removes the key, as the platform refuses nil objects; the
    // null object is stored like any value.
    virtual void setObject(std::string_view key, Value value);
    virtual void removeObjectForKey(std::string_view key);
    virtual void removeAll();
    // Copies every entry of other into this dictionary, replacing equal keys.
    void addEntriesFrom(Dictionary const& other);

    std::vector<std::string> keys() const;
    // The live entries in insertion order, by position. Squeezes the empty places out
    // first, so it is not for a dictionary read by several threads at once. A derived
    // dictionary whose slots are its own table lists its entries instead.
    virtual std::vector<Entry> const& entries() const;
    Iterator begin() const { return Iterator(slots_.data(), slots_.data() + slots_.size()); }
    Iterator end() const {
        auto last = slots_.data() + slots_.size();
        return Iterator(last, last);
    }

    Ref<Dictionary> copy() const { return create(entries()); }
    Ref<Dictionary> deepCopy() const;

protected:
    friend Factory;
    Dictionary() = default;

    // Entries in slot order; an empty slot holds a null value.
    std::vector<Entry> slots_;
    std::size_t emptySlots_ {0};

private:
    // Up to this many slots a key is found by comparing it with each slot's; past
    // it, the dictionary builds its index and keeps it from then on.
    static constexpr std::size_t UnindexedSlots = 16;
    static constexpr std::uint32_t NoSlot = 0xFFFFFFFF;
    static constexpr std::size_t NotFound = std::size_t(-1);

    // A place of the index: a key's hash and the slot holding the key, or NoSlot.
    struct IndexEntry {
        std::uint32_t hash;
        std::uint32_t slot;
    };

    static std::uint32_t hashOf(std::string_view key);
    // The slot of a live key, or NotFound.
    std::size_t slotOf(std::string_view key) const;
    // The index place holding the key's slot, or the free place that ends its run.
    std::size_t placeOf(std::string_view key, std::uint32_t hash) const;
    // Makes the index anew for the live slots, at most a quarter full.
    void rebuildIndex();
    // The number of index places for count live slots.
    static std::size_t indexPlaces(std::size_t count);
    // Takes entries as the slots, indexed, when every value is set and no key repeats;
    // false with entries untouched otherwise.
    bool adoptDistinct(std::vector<Entry>& entries);
    // Frees an index place, moving later entries of its run back so none is lost.
    void unindexPlace(std::size_t place);
    void compact();

    // Open addressing with linear probing: a power-of-two number of places, at most
    // half of them used, each entry holding its hash so that growing, compacting and
    // removing never hash a key again and a probe compares a key only on equal
    // hashes. The keys stay in the slots alone. Empty while unindexed.
    std::vector<IndexEntry> index_;
};

}
