/*
 * Answers queries about managed classes by building fetch requests and running them in the calling
 * thread's context. Lookups by predicate or key and the listing of all objects end in one fetch
 * method, while counting and inserting go to the context directly. Key lookups depend on the key
 * property found along the superclass chain. Change detection compares an object's present values
 * with the snapshot the context takes after a read or a save.
 */
#include <toolkit/rest/RLManagedObject.hpp>

#include <toolkit/rest/RLManagedObjectContext.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Format.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <cstdlib>

namespace toolkit::rest {

namespace {

[[noreturn]] void unrecognized(RLObjectClass const& objectClass, char const* selector) {
    throw base::Exception(base::InvalidArgumentException,
        "+[" + objectClass.name + " " + selector + "]: unrecognized selector sent to class");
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
    // Fetches, counts and inserts all pass through here, so a shared manager with a store must be
    // in place before them.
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
    // A failed request adds nothing and the rest still run. Results follow the order of the
    // requests, and an object matching two of them appears twice.
    for (auto const& request : requests)
        if (auto results = objectsWithFetchRequest(request))
            all.insert(all.end(), results->begin(), results->end());
    return all;
}

base::Ref<RLManagedObject> RLManagedObject::objectWithFetchRequest(RLFetchRequest request) {
    // The request is a copy, so the caller's own limit stays as it was.
    request.fetchLimit = 1;
    auto results = objectsWithFetchRequest(request);
    if (!results || results->empty())
        return nullptr;
    return base::Ref<RLManagedObject>(dynamic_cast<RLManagedObject*>(results->front().get()));
}

std::optional<RLObjectList> RLManagedObject::objectsWithPredicate(RLObjectClass const& objectClass,
    std::optional<std::pair<std::string, base::Value>> predicate) {
    auto request = fetchRequest(objectClass);
    // No predicate means the whole entity; a predicate with a null value instead matches objects
    // whose property is stored as NULL.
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
    // The context counts by running the full fetch, so unsaved inserts are included and objects
    // deleted here are not. A failure gives 0, like an entity without objects.
    return managedObjectContext()
        .countForFetchRequest(fetchRequest(objectClass), &error)
        .value_or(0);
}

base::Ref<RLManagedObject> RLManagedObject::object(RLObjectClass const& objectClass) {
    return managedObjectContext().insertNewObject(objectClass);
}

std::string const& RLManagedObject::primaryKeyProperty(RLObjectClass const& objectClass) {
    // The nearest class that names a key wins, so a subclass can replace an inherited one.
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
    // A key property that is not declared gives null here and is treated as numeric. The
    // conversion matters because the store never equates text with a number: "12" must become 12
    // to find the key 12.
    auto const* property = objectClass.property(key);
    // A key declared String is text, found by the same text only.
    if (auto const* text = value.string();
        text && !(property && property->kind == RLPropertyKind::String))
        value = static_cast<long long>(std::strtoll(text->c_str(), nullptr, 10));
    return objectWithPredicate(objectClass, {key, std::move(value)});
}

base::Value RLManagedObject::primaryKeyValue() const {
    return valueForKey(primaryKeyProperty(objectClass()));
}

bool RLManagedObject::hasChanges() const {
    // The comparison is in stored form. A related object without a row yet is stored as nothing,
    // so linking to one shows as a change only once it has been saved.
    return !committedValues_ || *committedValues_ != RLStoredValuesOfObject(*this);
}

}
