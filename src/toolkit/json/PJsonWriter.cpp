/*
 * Walks a tree of values and appends its JSON text to one string. stringWithFragment starts each
 * write with no errors and depth zero, then appendValue picks the form by kind and hands
 * collections to appendDictionary and appendArray, which call it again for each member. A false
 * from any level ends the whole walk, and the partly written string is dropped.
 */
#include <toolkit/json/PJsonWriter.hpp>

#include <foundation/Strings.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace toolkit::json {

namespace {

void appendString(std::string& out, std::string_view text) {
    JSONEscapes::appendQuotedString(out, text, foundation::HexCase::Lower);
}

// Serves only the message for values that appendValue refuses, so the default case names NaN and
// infinite reals and NaN decimals.
char const* className(base::Value const& value) {
    switch (value.kind()) {
    case base::Value::Kind::Date:
        return "NSDate";
    case base::Value::Kind::Data:
        return "NSData";
    case base::Value::Kind::Null:
        return "nil";
    default:
        return "NSNumber";
    }
}

}

std::optional<std::string> PJsonWriter::stringWithObject(base::Value const& value) {
    if (value.isArray() || value.isDictionary())
        return stringWithFragment(value);
    // stringWithFragment clears the trace itself, so only this refusal has to do it here.
    clearErrorTrace();
    addErrorWithCode(4, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> PJsonWriter::stringWithFragment(base::Value const& value) {
    clearErrorTrace();
    // A failed write returns without its leaveCollection calls, so the depth it left behind must
    // not carry over into this one.
    depth_ = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(out, value))
        return std::nullopt;
    return out;
}

// At depth 2 this gives a line feed and four spaces.
void PJsonWriter::appendIndent(std::string& out) const {
    out += '\n';
    out.append(std::size_t(depth_) * 2, ' ');
}

bool PJsonWriter::appendValue(std::string& out, base::Value const& value) {
    switch (value.kind()) {
    case base::Value::Kind::Dictionary:
        return appendDictionary(out, *value.dictionary());
    case base::Value::Kind::Array:
        return appendArray(out, *value.array());
    case base::Value::Kind::String:
        appendString(out, *value.string());
        return true;
    case base::Value::Kind::Boolean:
        out += value.boolValue() ? "true" : "false";
        return true;
    case base::Value::Kind::Integer:
    case base::Value::Kind::Unsigned:
        out += value.stringValue();
        return true;
    case base::Value::Kind::Real:
        // JSON has no text for NaN and the infinities.
        if (!std::isfinite(value.doubleValue()))
            break;
        out += value.stringValue();
        return true;
    case base::Value::Kind::Decimal:
        if (value.decimal()->isNaN())
            break;
        out += value.stringValue();
        return true;
    case base::Value::Kind::Null:
        // The Null kind covers both nil and the null object; only the latter has a JSON text.
        if (value.isNil())
            break;
        out += "null";
        return true;
    case base::Value::Kind::Data:
    case base::Value::Kind::Date:
        break;
    }
    // Only the cases that break out of the switch arrive here.
    addErrorWithCode(1, std::string("JSON serialisation not supported for ") + className(value));
    return false;
}

bool PJsonWriter::appendDictionary(std::string& out, base::Dictionary const& dictionary) {
    if (!enterCollection())
        return false;
    out += '{';
    // Pointers let the entries be sorted without copying values or touching the dictionary's own
    // order; they hold as long as the dictionary is not changed during the write.
    std::vector<base::Dictionary::Entry const*> entries;
    entries.reserve(dictionary.size());
    for (auto const& entry : dictionary)
        entries.push_back(&entry);
    if (sortKeys_) {
        std::sort(entries.begin(), entries.end(),
            [](auto a, auto b) { return foundation::compare(a->first, b->first) < 0; });
    }
    bool first = true;
    for (auto entry : entries) {
        if (!first)
            out += ',';
        first = false;
        if (humanReadable_)
            appendIndent(out);
        appendString(out, entry->first);
        out += humanReadable_ ? " : " : ":";
        if (!appendValue(out, entry->second)) {
            // Each enclosing dictionary adds its own key on the way out. A date under "b" inside
            // "a" leaves the kind error first, then key b, then key a. Arrays add nothing.
            addErrorWithCode(1, "Unsupported value for key " + entry->first + " in object");
            return false;
        }
    }
    leaveCollection();
    // Leaving comes before this indent so that the closing brace lines up with the line that
    // opened it. An empty dictionary stays "{}".
    if (humanReadable_ && !entries.empty())
        appendIndent(out);
    out += '}';
    return true;
}

bool PJsonWriter::appendArray(std::string& out, base::Array const& array) {
    if (!enterCollection())
        return false;
    out += '[';
    bool first = true;
    for (auto const& element : array) {
        if (!first)
            out += ',';
        first = false;
        if (humanReadable_)
            appendIndent(out);
        if (!appendValue(out, element))
            return false;
    }
    leaveCollection();
    // As for dictionaries, an empty array stays "[]" without a line break.
    if (humanReadable_ && !array.empty())
        appendIndent(out);
    out += ']';
    return true;
}

}
