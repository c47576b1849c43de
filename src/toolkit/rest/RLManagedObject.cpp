#include <toolkit/rest/RLManagedObject.hpp>

#include <toolkit/rest/RLManagedObjectContext.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Format.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace toolkit::rest {

namespace {

[[noreturn]] void unrecognized(RLObjectClass const& objectClass, char const* selector) {
    throw base::Exception(base::InvalidArgumentException,
        "+[" + objectClass.name + " " + selector + "]: unrecognized selector sent to class");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number text stands for, read as SQLite reads a text that a column's NUMERIC
// affinity turns into a number: the whole text, between white space (space, tab, line
// feed, vertical tab, form feed, carriage return), is a decimal number: a sign, digits
// with at most one point among them, and an exponent. An integer that fits in 64 bits
// is an integer, any other number a real (one past a real's range infinite or zero).
// nullopt for any other text: "0x71", "inf", "113abc", "", one holding a NUL.
std::optional<base::Value> numberOfText(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::size_t at = 0;
    auto digitsFrom = [&] {
        auto const start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    auto digits = digitsFrom();
    bool integer = true;
    if (at < text.size() && text[at] == '.') {
        integer = false;
        ++at;
        digits += digitsFrom();
    }
    if (digits == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        integer = false;
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digitsFrom() == 0)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // The conversions take no plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    auto const* first = text.data();
    auto const* last = text.data() + text.size();
    if (integer) {
        std::int64_t value = 0;
        auto [end, failure] = std::from_chars(first, last, value);
        if (failure == std::errc() && end == last)
            return base::Value(static_cast<long long>(value));
    }
    double value = 0;
    auto [end, failure] = std::from_chars(first, last, value);
    if (failure == std::errc::result_out_of_range)
        // Past a real's range either way: the C conversion gives infinity or zero.
        value = std::strtod(std::string(text).c_str(), nullptr);
    else if (failure != std::errc() || end != last)
        return std::nullopt;
    return base::Value(value);
}

}

RLObjectClass const& RLManagedObject::managedBaseClass() {
    static RLObjectClass const base = [] {
        RLObjectClass description {"RLManagedObject", {}, {}, std::nullopt, {}, {}, {}};
        RLObjectClass::registerClass(description);
        return description;
    }();
    return base;
}

RLManagedObjectContext& RLManagedObject::managedObjectContext() {
    auto manager = RLObjectManager::sharedManager();
    VERIFY(manager && manager->objectStore());
    return manager->objectStore()->managedObjectContext();
}

RLFetchRequest RLManagedObject::fetchRequest(RLObjectClass const& objectClass) {
    return RLFetchRequest {objectClass.name};
}

std::optional<RLObjectList> RLManagedObject::objectsWithFetchRequest(
    RLFetchRequest const& request) {
    std::string error;
    auto results = managedObjectContext().executeFetchRequest(request, &error);
    if (!results)
        foundation::log("Error: %@", error);
    return results;
}

RLObjectList RLManagedObject::objectsWithFetchRequests(
    std::vector<RLFetchRequest> const& requests) {
    RLObjectList all;
    for (auto const& request : requests)
        if (auto results = objectsWithFetchRequest(request))
            all.insert(all.end(), results->begin(), results->end());
    return all;
}

base::Ref<RLManagedObject> RLManagedObject::objectWithFetchRequest(RLFetchRequest request) {
    request.fetchLimit = 1;
    auto results = objectsWithFetchRequest(request);
    if (!results || results->empty())
        return nullptr;
    return base::Ref<RLManagedObject>(dynamic_cast<RLManagedObject*>(results->front().get()));
}

std::optional<RLObjectList> RLManagedObject::objectsWithPredicate(RLObjectClass const& objectClass,
    std::optional<std::pair<std::string, base::Value>> predicate) {
    auto request = fetchRequest(objectClass);
    request.predicate = std::move(predicate);
    return objectsWithFetchRequest(request);
}

base::Ref<RLManagedObject> RLManagedObject::objectWithPredicate(
    RLObjectClass const& objectClass, std::pair<std::string, base::Value> predicate) {
    auto request = fetchRequest(objectClass);
    request.predicate = std::move(predicate);
    return objectWithFetchRequest(std::move(request));
}

std::optional<RLObjectList> RLManagedObject::allObjects(RLObjectClass const& objectClass) {
    return objectsWithPredicate(objectClass, std::nullopt);
}

std::size_t RLManagedObject::count(RLObjectClass const& objectClass) {
    std::string error;
    return managedObjectContext()
        .countForFetchRequest(fetchRequest(objectClass), &error)
        .value_or(0);
}

base::Ref<RLManagedObject> RLManagedObject::object(RLObjectClass const& objectClass) {
    return managedObjectContext().insertNewObject(objectClass);
}

std::string const& RLManagedObject::primaryKeyProperty(RLObjectClass const& objectClass) {
    for (auto const* c = &objectClass; c; c = c->superclass())
        if (c->primaryKeyProperty)
            return *c->primaryKeyProperty;
    unrecognized(objectClass, "primaryKeyProperty");
}

std::string const& RLManagedObject::primaryKeyElement(RLObjectClass const& objectClass) {
    auto const& property = primaryKeyProperty(objectClass);
    for (auto const& [element, mapped] : objectClass.propertyMappings())
        if (mapped == property)
            return element;
    unrecognized(objectClass, "primaryKeyElement");
}

base::Ref<RLManagedObject> RLManagedObject::objectWithPrimaryKeyValue(
    RLObjectClass const& objectClass, base::Value value) {
    auto const& key = primaryKeyProperty(objectClass);
    auto const* property = objectClass.property(key);
    if (auto const* text = value.string();
        text && !(property && property->kind == RLPropertyKind::String))
        if (auto number = numberOfText(*text))
            value = std::move(*number);
    return objectWithPredicate(objectClass, {key, std::move(value)});
}

base::Value RLManagedObject::primaryKeyValue() const {
    return valueForKey(primaryKeyProperty(objectClass()));
}

bool RLManagedObject::hasChanges() const {
    return !committedValues_ || *committedValues_ != RLStoredValuesOfObject(*this);
}

std::optional<std::string> RLPrimaryKeyCacheKey(base::Value const& value) {
    if (value.isNull())
        return std::nullopt;
    if (auto const* text = value.string())
        return "s:" + *text;
    if (value.isNumber() || value.isBoolean()) {
        double number = value.doubleValue();
        if (value.kind() == base::Value::Kind::Unsigned || number == std::floor(number))
            return "n:" + std::to_string(value.longLongValue());
        return foundation::format("n:%@", value);
    }
    return foundation::format("o:%@", value);
}

}
