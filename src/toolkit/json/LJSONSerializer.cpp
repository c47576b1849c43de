/*
 * Turns values into JSON text by appending to one byte buffer that is passed down the recursion.
 * writePlain picks a writer by the value's kind, and the array and dictionary writers hand each
 * element to writeObject, the step that CFilteringJSONSerializer defines anew to put converted
 * values in place of the originals. A writer that returns false leaves the buffer as it found it,
 * and the filter relies on this when it tries one replacement after another. The serialize methods
 * each start an empty buffer and give it out only on success.
 */
#include <toolkit/json/LJSONSerializer.hpp>

#include <foundation/Strings.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <cmath>
#include <cstring>

namespace toolkit::json {

namespace {

void append(base::Bytes& out, char const* text, std::size_t length) {
    out.insert(out.end(), text, text + length);
}

void append(base::Bytes& out, std::string const& text) {
    append(out, text.data(), text.size());
}

// The name the platform gives a value's class, for the type error.
std::string className(base::Value const& value) {
    switch (value.kind()) {
    case base::Value::Kind::Date:
        return "NSDate";
    case base::Value::Kind::Data:
        return "NSData";
    case base::Value::Kind::Array:
        return "NSArray";
    case base::Value::Kind::Dictionary:
        return "NSDictionary";
    case base::Value::Kind::String:
        return "NSString";
    case base::Value::Kind::Decimal:
        return "NSDecimalNumber";
    // A nil value is of this kind too, so its type error also names NSNull.
    case base::Value::Kind::Null:
        return "NSNull";
    // Boolean, Integer, Unsigned and Real end up here.
    default:
        return "NSNumber";
    }
}

// For a value whose kind has no JSON form. It shares its domain and code -1 with objectError, so
// only the message tells the two apart.
bool typeError(base::Value const& object, LJSONError* error) {
    if (error) {
        auto info = base::Dictionary::create();
        info->setObject(LJSONError::NSLocalizedDescriptionKey,
            base::Value("Cannot serialize data of type '" + className(object) + "'"));
        *error = LJSONError {LJSONSerializer::ErrorDomain, -1, info};
    }
    return false;
}

// For a value whose kind is fine but whose content cannot be written, such as NaN, or a container
// with a failing element.
bool objectError(base::Value const& object, LJSONError* error) {
    if (error) {
        auto info = base::Dictionary::create();
        info->setObject(LJSONError::NSLocalizedDescriptionKey,
            base::Value("Could not serialize object '" + object.description() + "'"));
        *error = LJSONError {LJSONSerializer::ErrorDomain, -1, info};
    }
    return false;
}

// This library escapes '/' too and writes upper-case digits.
void writeString(base::Bytes& out, std::string_view text) {
    std::string quoted;
    JSONEscapes::appendQuotedString(
        quoted, text, foundation::HexCase::Upper, SolidusEscape::Escaped);
    append(out, quoted);
}

}

// Judges the top-level kind alone and does not look inside containers: an array that holds a date
// gives true, yet serializeObject can still fail on it.
bool LJSONSerializer::isValidJSONObject(base::Value const& object) const {
    switch (object.kind()) {
    case base::Value::Kind::Null:
        // A nil value and the null object share this kind, but only the null object has a JSON
        // form.
        return !object.isNil();
    case base::Value::Kind::Date:
        return false;
    default:
        return true;
    }
}

std::optional<base::Bytes> LJSONSerializer::serializeObject(
    base::Value const& object, LJSONError* error) {
    base::Bytes out;
    if (!writeObject(out, object, error))
        return std::nullopt;
    return out;
}

base::Bytes LJSONSerializer::serializeNull(base::Value const&, LJSONError*) {
    return base::Bytes {'n', 'u', 'l', 'l'};
}

std::optional<base::Bytes> LJSONSerializer::serializeNumber(
    base::Value const& number, LJSONError* error) {
    base::Bytes out;
    if (!writeNumber(out, number, error))
        return std::nullopt;
    return out;
}

base::Bytes LJSONSerializer::serializeString(std::string const& string, LJSONError*) {
    base::Bytes out;
    writeString(out, string);
    return out;
}

std::optional<base::Bytes> LJSONSerializer::serializeArray(
    base::Ref<base::Array> const& array, LJSONError* error) {
    base::Bytes out;
    // A null reference gives no result and leaves the error as it was; only a failed write fills
    // it.
    if (!array || !writeArray(out, base::Value(array), error))
        return std::nullopt;
    return out;
}

std::optional<base::Bytes> LJSONSerializer::serializeDictionary(
    base::Ref<base::Dictionary> const& dictionary, LJSONError* error) {
    base::Bytes out;
    if (!dictionary || !writeDictionary(out, base::Value(dictionary), error))
        return std::nullopt;
    return out;
}

// Kept apart from writePlain so that the filtering serializer can fall back on the plain form
// without running its tests on the same value again.
bool LJSONSerializer::writeObject(base::Bytes& out, base::Value const& object, LJSONError* error) {
    return writePlain(out, object, error);
}

bool LJSONSerializer::writePlain(base::Bytes& out, base::Value const& object, LJSONError* error) {
    switch (object.kind()) {
    case base::Value::Kind::Null:
        if (object.isNil())
            return typeError(object, error);
        append(out, "null", 4);
        return true;
    case base::Value::Kind::Boolean:
    case base::Value::Kind::Integer:
    case base::Value::Kind::Unsigned:
    case base::Value::Kind::Real:
    case base::Value::Kind::Decimal:
        return writeNumber(out, object, error);
    case base::Value::Kind::String:
        writeString(out, *object.string());
        return true;
    case base::Value::Kind::Array:
        return writeArray(out, object, error);
    case base::Value::Kind::Dictionary:
        return writeDictionary(out, object, error);
    case base::Value::Kind::Data: {
        auto const& bytes = *object.data();
        // A view of the data's own bytes, without a copy. They are written as a quoted string and
        // so must be valid UTF-8.
        std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        if (!foundation::isValidUtf8(text))
            return objectError(object, error);
        writeString(out, text);
        return true;
    }
    case base::Value::Kind::Date:
        break;
    }
    return typeError(object, error);
}

bool LJSONSerializer::writeNumber(base::Bytes& out, base::Value const& number, LJSONError* error) {
    // Settles what cannot be written before anything is appended; numbers that pass share the
    // stringValue line at the end. Booleans return early because their JSON form is a word.
    switch (number.kind()) {
    case base::Value::Kind::Boolean:
        if (number.boolValue())
            append(out, "true", 4);
        else
            append(out, "false", 5);
        return true;
    case base::Value::Kind::Real:
        // JSON has no text for NaN or the infinities.
        if (!std::isfinite(number.doubleValue()))
            return objectError(number, error);
        break;
    case base::Value::Kind::Decimal:
        if (number.decimal()->isNaN())
            return objectError(number, error);
        break;
    case base::Value::Kind::Integer:
    case base::Value::Kind::Unsigned:
        break;
    default:
        return typeError(number, error);
    }
    append(out, number.stringValue());
    return true;
}

bool LJSONSerializer::writeArray(base::Bytes& out, base::Value const& array, LJSONError* error) {
    // Marks where this array begins in the shared buffer. If out holds "[1," and a nested array
    // fails, the buffer is cut back to those three bytes.
    std::size_t start = out.size();
    out.push_back('[');
    bool first = true;
    for (auto const& element : *array.array()) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!writeObject(out, element, error)) {
            out.resize(start);
            // Replaces the element's error, so with nested containers the caller gets the message
            // about the outermost one.
            return objectError(array, error);
        }
    }
    out.push_back(']');
    return true;
}

bool LJSONSerializer::writeDictionary(
    base::Bytes& out, base::Value const& dictionary, LJSONError* error) {
    std::size_t start = out.size();
    out.push_back('{');
    bool first = true;
    for (auto const& [key, value] : *dictionary.dictionary()) {
        if (!first)
            out.push_back(',');
        first = false;
        // Keys go straight to writeString, so the filter's tests see the values but not the keys.
        // Pairs come out in the dictionary's own iteration order.
        writeString(out, key);
        out.push_back(':');
        if (!writeObject(out, value, error)) {
            // Takes away the key and colon already written for the failing value along with the
            // earlier pairs.
            out.resize(start);
            return objectError(dictionary, error);
        }
    }
    out.push_back('}');
    return true;
}

// Tests are asked in the order they were added, so an earlier one has the first say over a value.
void CFilteringJSONSerializer::addTest(Test test) {
    tests_.push_back(std::move(test));
}

// Each name has one converter: adding a second under the same name replaces the first in its
// place.
void CFilteringJSONSerializer::addConverter(Converter converter, std::string const& name) {
    for (auto& [existing, stored] : convertersByName_) {
        if (existing == name) {
            stored = std::move(converter);
            return;
        }
    }
    convertersByName_.emplace_back(name, std::move(converter));
}

// The pointer leads into the stored list, so it must not be kept past a later addConverter. An
// unknown name gives nullptr.
CFilteringJSONSerializer::Converter const* CFilteringJSONSerializer::converterNamed(
    std::string const& name) const {
    for (auto const& [existing, converter] : convertersByName_) {
        if (existing == name)
            return &converter;
    }
    return nullptr;
}

// The first test that leads to a written replacement wins. A test is passed over when it gives no
// name, when its name has no converter, when the converter answers nil or when the replacement
// cannot be written; if none succeeds, the object is written as it is.
bool CFilteringJSONSerializer::writeObject(
    base::Bytes& out, base::Value const& object, LJSONError* error) {
    for (auto const& test : tests_) {
        auto name = test(object);
        if (!name)
            continue;
        auto converter = converterNamed(*name);
        if (!converter)
            continue;
        base::Value replacement = (*converter)(object);
        // Data from a converter is taken as finished JSON text and copied in without quotes,
        // escapes or a check. Elsewhere writePlain writes data as a quoted string.
        if (replacement.isData()) {
            auto const& bytes = *replacement.data();
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        }
        if (replacement.isNil())
            continue;
        // The replacement's own top level is not filtered again, and its failure is
        // not reported: the next test gets its turn.
        if (writePlain(out, replacement, nullptr))
            return true;
    }
    return writePlain(out, object, error);
}

}
