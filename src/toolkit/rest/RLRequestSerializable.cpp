/*
 * Builds request bodies from dictionaries and JSON-like objects. A form body flattens its
 * dictionary through URLEncodedString, which escapes names and values with RLPercentEscape, while
 * a JSON body goes through RLJSONParser. Neither class keeps the encoded text, so each call
 * encodes the held value afresh.
 */
#include <toolkit/rest/RLRequestSerializable.hpp>

#include <toolkit/rest/RLJSONParser.hpp>

#include <foundation/Strings.hpp>

namespace toolkit::rest {

std::string RLPercentEscape(base::Value const& component) {
    return foundation::addingStrictPercentEscapes(
        component.isString() ? *component.string() : component.stringValue());
}

std::string URLEncodedString(base::Dictionary const& dictionary) {
    std::string out;
    auto pair = [&](std::string const& name, base::Value const& value) {
        // Each pair writes at least "=", so out is empty only before the first pair.
        if (!out.empty())
            out += '&';
        out += name;
        out += '=';
        out += RLPercentEscape(value);
    };
    // For example, "a b" holding [1, {"c": "x&y"}] gives "a%20b[]=1&a%20b[][c]=x%26y". An empty
    // array adds no pair.
    for (auto const& [key, value] : dictionary.entries()) {
        auto name = RLPercentEscape(base::Value(key.str()));
        if (auto* array = value.array()) {
            for (auto const& element : *array) {
                if (auto* inner = element.dictionary()) {
                    for (auto const& [innerKey, innerValue] : inner->entries())
                        pair(name + "[][" + RLPercentEscape(base::Value(innerKey.str())) + "]",
                            innerValue);
                } else {
                    pair(name + "[]", element);
                }
            }
        } else {
            pair(name, value);
        }
    }
    return out;
}

base::Ref<RLFormSerialization> RLFormSerialization::formWithDictionary(
    base::Ref<base::Dictionary> dictionary) {
    // HTTPBody and dictionary() dereference the pointer without a check, so null is replaced by an
    // empty dictionary here.
    if (!dictionary)
        dictionary = base::Dictionary::create();
    return base::make<RLFormSerialization>(std::move(dictionary));
}

std::optional<base::Bytes> RLFormSerialization::HTTPBody() const {
    auto text = URLEncodedString(*dictionary_);
    return base::Bytes(text.begin(), text.end());
}

base::Ref<RLJSONSerialization> RLJSONSerialization::JSONSerializationWithObject(
    base::Value object) {
    return base::make<RLJSONSerialization>(std::move(object));
}

std::string RLJSONSerialization::JSONRepresentation() const {
    // An object the encoder refuses gives empty text, so HTTPBody then returns an empty body
    // rather than none.
    return RLJSONParser().stringFromObject(object_).value_or(std::string());
}

std::optional<base::Bytes> RLJSONSerialization::HTTPBody() const {
    auto text = JSONRepresentation();
    return base::Bytes(text.begin(), text.end());
}

bool RLJSONSerialization::isEqual(base::Value const& other) const {
    if (auto* text = other.string())
        return JSONRepresentation() == *text;
    auto otherText = RLJSONParser().stringFromObject(other);
    return otherText && JSONRepresentation() == *otherText;
}

}
