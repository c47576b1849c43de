/*
 * Turns JSON text into model objects by parsing it, walking to an optional key path, and choosing
 * a route by the shape found there: a dictionary, an array, nil (nothing is mapped) or anything
 * else (an exception). New and found objects come from createOrUpdateInstanceOfModelClass, while
 * mapObject fills an object the caller already holds. Both end in updateModel, which writes plain
 * properties first and relationships second, and nested children run through the same steps again.
 * Relationships named only by a key are linked last, because that step reads key properties the
 * earlier one has written. The list of registered element names drives the class lookups, and its
 * order decides which of several matches wins.
 */
#include <toolkit/rest/RLObjectMapper.hpp>

#include <base/Exception.hpp>
#include <foundation/DateFormatter.hpp>
#include <foundation/Format.hpp>
#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLJSONParser.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <algorithm>
#include <memory>

namespace toolkit::rest {

namespace {

// Thrown by convertedElementValue and recognised by name in linkRelationshipsByPrimaryKey, which
// swallows this failure and rethrows others. Both places must keep using the same constant.
constexpr char const* NoConversion = "NoElementValueConversionMethod";
constexpr char const* UnableToMapFromString = "Unable to map from requested string";
// Logged by both entry points that take text, mapFromString and mapObject, when there is nothing
// to map.
constexpr char const* NilPayloadLine = "[RestLink] RLModelMapper: mapObject:fromString: attempted "
                                       "to map from a nil payload. Skipping...";

// The platform's class name of a payload value, for failure texts.
std::string className(base::Value const& value) {
    using Kind = base::Value::Kind;
    // A null object is named before the switch, so that a failure text can tell it from nil, which
    // the switch names for Kind::Null.
    if (value.isNullObject())
        return "NSNull";
    switch (value.kind()) {
    case Kind::Null:
        return "nil";
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Real:
        return "NSNumber";
    case Kind::Decimal:
        return "NSDecimalNumber";
    case Kind::String:
        return "NSString";
    case Kind::Data:
        return "NSData";
    case Kind::Date:
        return "NSDate";
    case Kind::Array:
        return "NSArray";
    case Kind::Dictionary:
        return "NSDictionary";
    }
    return "NSObject";
}

// Names the declared type in the conversion failure text. Only an Object property has a name of
// its own to give, the class it was declared with.
std::string typeName(RLPropertyType const& type) {
    switch (type.kind) {
    case RLPropertyKind::Untyped:
        return "id";
    case RLPropertyKind::String:
        return "NSString";
    case RLPropertyKind::Number:
        return "NSNumber";
    case RLPropertyKind::DecimalNumber:
        return "NSDecimalNumber";
    case RLPropertyKind::Date:
        return "NSDate";
    case RLPropertyKind::URL:
        return "NSURL";
    case RLPropertyKind::Array:
        return "NSArray";
    case RLPropertyKind::Set:
        return "NSSet";
    case RLPropertyKind::Dictionary:
        return "NSDictionary";
    case RLPropertyKind::Object:
        return type.className;
    }
    return "id";
}

// Whether the value already is of the declared type, as an instance test would say.
bool isInstanceOf(base::Value const& value, RLPropertyKind kind) {
    // The answer decides whether convertedElementValue passes a value on as it is, so widening a
    // case here lets more kinds of value reach the property unconverted.
    switch (kind) {
    case RLPropertyKind::Untyped:
        return true;
    case RLPropertyKind::String:
        return value.isString();
    // Booleans count as numbers, in line with className, which calls both NSNumber.
    case RLPropertyKind::Number:
        return value.isNumber() || value.isBoolean();
    case RLPropertyKind::DecimalNumber:
        return value.isDecimal();
    case RLPropertyKind::Date:
        return value.isDate();
    case RLPropertyKind::Array:
        return value.isArray();
    case RLPropertyKind::Dictionary:
        return value.isDictionary();
    // No payload value counts as one of these. For a URL, convertedElementValue still lets a
    // string through; for a Set or an Object it throws, so such properties are filled as
    // relationships and not as plain elements.
    case RLPropertyKind::URL:
    case RLPropertyKind::Set:
    case RLPropertyKind::Object:
        return false;
    }
    return false;
}

// Tells relationships filled from an array of members from those filled from a single dictionary.
bool isToMany(RLPropertyKind kind) {
    return kind == RLPropertyKind::Array || kind == RLPropertyKind::Set;
}

// A relationship's class is looked up by the last step of its key path: "post.author" gives
// "author", and a path without a dot is returned whole.
std::string lastComponent(std::string const& keyPath) {
    auto dot = keyPath.rfind('.');
    return dot == std::string::npos ? keyPath : keyPath.substr(dot + 1);
}

}

// Takes one step of the path per turn. For "user.name" the dot is at 4, so "user" is looked up,
// its dictionary becomes the current one, and five characters are dropped to leave "name", whose
// value is returned. A key that itself contains a dot cannot be reached this way.
base::Value RLValueAtKeyPath(base::Dictionary const& root, std::string_view keyPath) {
    auto const* dictionary = &root;
    while (true) {
        // Without a dot, find gives npos and substr then takes the whole rest, which makes this
        // the last step.
        auto dot = keyPath.find('.');
        auto const* found = dictionary->find(keyPath.substr(0, dot));
        if (!found)
            return {};
        if (dot == std::string_view::npos)
            return *found;
        // A value in the middle of the path that is no dictionary ends the walk with nil instead
        // of an exception.
        dictionary = found->dictionary();
        if (!dictionary)
            return {};
        keyPath.remove_prefix(dot + 1);
    }
}

// A root that is no dictionary, such as an array or the nil of a failed parse, gives nil.
// parseErrorFromString relies on this and does not check its parse result first.
base::Value RLValueAtKeyPath(base::Value const& root, std::string_view keyPath) {
    auto const* dictionary = root.dictionary();
    return dictionary ? RLValueAtKeyPath(*dictionary, keyPath) : base::Value();
}

RLObjectMapper::RLObjectMapper() = default;

// Keeps only a pointer to the class, which must therefore outlive the mapper. Register before
// mapping starts, since the mapping methods walk this list without a lock.
void RLObjectMapper::registerClass(
    RLObjectClass const& objectClass, std::string const& elementName) {
    for (auto& [name, registered] : elementToClassMappings_) {
        if (name == elementName) {
            // Replacing the class in place keeps the name's position, and with it its priority
            // when several registered names match one payload.
            registered = &objectClass;
            return;
        }
    }
    elementToClassMappings_.emplace_back(elementName, &objectClass);
}

// Gives null for an unregistered name, and each caller decides what that means: list mapping
// throws, while relationship mapping logs a warning.
RLObjectClass const* RLObjectMapper::classForElement(std::string_view elementName) const {
    for (auto const& [name, registered] : elementToClassMappings_) {
        if (name == elementName)
            return registered;
    }
    return nullptr;
}

// Compares classes by address, not by name, and returns the names in registration order. A class
// registered under several names gets them all, and callers take the first one the payload holds.
std::vector<std::string> RLObjectMapper::elementNamesForClass(
    RLObjectClass const& objectClass) const {
    std::vector<std::string> names;
    for (auto const& [name, registered] : elementToClassMappings_) {
        if (registered == &objectClass)
            names.push_back(name);
    }
    return names;
}

base::Value RLObjectMapper::parseString(std::string_view string) {
    // Used only in the failure text below; the parser itself is chosen by the format number.
    char const* parserName = format_ == 1 ? "RLJSONParser" : format_ == 0 ? "RLXMLParser" : "";
    // Only the JSON parser exists; an XML payload has no reader here.
    std::unique_ptr<RLParser> parser;
    if (format_ == 1)
        parser = std::make_unique<RLJSONParser>();
    // Thrown outside the try block, so a format without a parser reaches the caller as an
    // exception, whereas text that fails to parse ends as nil.
    if (!parser)
        throw base::Exception("Unable to find an appropriate parser.",
            foundation::format("The object mapper attempted to process a payload via the '%@' "
                               "parser, but it was not found.",
                parserName));
    // A base::Exception from the parser is logged and becomes nil, so callers cannot tell
    // malformed text from a payload without content. Exceptions of other types pass through.
    try {
        return parser->objectFromString(string);
    } catch (base::Exception const& failure) {
        foundation::log(
            "[RestLink] RLObjectMapper:parseString: Exception (%@) parsing error from string: %@",
            failure.reason(), string);
        return {};
    }
}

// With the default settings {"errors": ["a", "b"]} gives the message "a, b". Text that does not
// parse, or a value that is neither a list nor a string, still gives an error, with an empty
// message.
foundation::URLError RLObjectMapper::parseErrorFromString(std::string_view string) {
    auto messages = RLValueAtKeyPath(parseString(string), errorsKeyPath_);
    std::string joined;
    if (auto const* array = messages.array()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i)
                joined += errorsConcatenationString_;
            joined += array->at(i).stringValue();
        }
    } else if (messages.isString()) {
        // A single message, not in a list.
        joined = *messages.string();
    }
    return foundation::URLError::withDomain(RLErrorDomain, RLObjectLoaderRemoteSystemError, joined);
}

// An empty key path means the whole payload. The check is needed because RLValueAtKeyPath would
// take an empty path as a key to look up.
base::Value RLObjectMapper::payloadAtKeyPath(std::string_view string, std::string const& keyPath) {
    auto payload = parseString(string);
    if (!keyPath.empty())
        payload = RLValueAtKeyPath(payload, keyPath);
    return payload;
}

// With a class given, a dictionary is taken directly as the elements of one object, while array
// members may still be wrapped in a registered element name. Without a class, the registered names
// found in the payload choose it.
RLMappingResult RLObjectMapper::mapFromString(
    std::string_view string, RLObjectClass const* objectClass, std::string const& keyPath) {
    auto payload = payloadAtKeyPath(string, keyPath);
    if (auto const* dictionary = payload.dictionary()) {
        if (objectClass)
            return mapObjectFromDictionary(*dictionary, *objectClass);
        return mapObjectFromDictionary(*dictionary);
    }
    if (auto const* array = payload.array()) {
        if (objectClass)
            return mapObjectsFromArrayOfDictionaries(*array, *objectClass);
        return mapObjectsFromArrayOfDictionaries(*array);
    }
    // Covers failed parses and key paths that lead nowhere: the result holds nothing and no
    // exception is thrown. A bare string or number goes on to the throw below.
    if (payload.isNil()) {
        foundation::log(NilPayloadLine);
        return {};
    }
    throw base::Exception(UnableToMapFromString,
        foundation::format("The object was deserialized into a %@. A dictionary or array of "
                           "dictionaries was expected.",
            className(payload)));
}

// Updates exactly one object, so an array is an error here, unlike in mapFromString. A nil payload
// leaves the object untouched.
void RLObjectMapper::mapObject(
    RLObject& object, std::string_view string, std::string const& keyPath) {
    auto payload = payloadAtKeyPath(string, keyPath);
    if (auto const* dictionary = payload.dictionary())
        return mapObject(object, *dictionary);
    if (payload.isNil()) {
        foundation::log(NilPayloadLine);
        return;
    }
    throw base::Exception(UnableToMapFromString,
        foundation::format("The object was serialized into a %@. A dictionary of elements was "
                           "expected. (Object: %@) [Payload: %@]",
            className(payload), object.objectClass().name, string));
}

// Accepts wrapped and bare elements. For a class registered as "user", {"user": {"name": "A"}}
// maps the inner dictionary, and {"name": "A"} is mapped as it stands.
void RLObjectMapper::mapObject(RLObject& object, base::Dictionary const& dictionary) {
    auto const& objectClass = object.objectClass();
    auto names = elementNamesForClass(objectClass);
    if (!names.empty()) {
        for (auto const& name : names) {
            // The registered name is looked up as one literal key here, while
            // mapObjectFromDictionary reads it as a key path. A name with a dot therefore matches
            // differently in the two.
            if (auto const* found = dictionary.find(name)) {
                // The element's value must itself be a dictionary of elements.
                auto const* elements = found->dictionary();
                if (!elements)
                    throw base::Exception("Unable to map from requested dictionary",
                        foundation::format(
                            "The element '%@' of %@ holds no dictionary", name, objectClass.name));
                return updateModel(object, *elements);
            }
        }
        return updateModel(object, dictionary);
    }
    // A class registered under no element name can still be mapped when it brings its own property
    // mappings. The dictionary must then hold the elements directly.
    if (objectClass.elementToPropertyMappings)
        return updateModel(object, dictionary);
    throw base::Exception("Unable to map from requested dictionary",
        foundation::format(
            "There was no mappable element found for objects of type %@", objectClass.name));
}

// The dictionary must already be the object's elements; a registered element name around them is
// not unwrapped here.
base::Ref<RLObject> RLObjectMapper::mapObjectFromDictionary(
    base::Dictionary const& dictionary, RLObjectClass const& objectClass) {
    return createOrUpdateInstanceOfModelClass(objectClass, dictionary);
}

RLMappingResult RLObjectMapper::mapObjectFromDictionary(base::Dictionary const& dictionary) {
    auto const& root = dictionary;
    // These point into the registration list, so registering a class during the loop could leave
    // them dangling.
    std::string const* taken = nullptr;
    RLObjectClass const* takenClass = nullptr;
    base::Value value;
    // Goes through all registered names even after a match. The first one registered wins, and
    // later matches are only logged so that an ambiguous payload can be noticed.
    for (auto const& [name, registered] : elementToClassMappings_) {
        foundation::log("Checking for keyPath %@ in %@", name, &root);
        // Registered names act as key paths, so "response.user" matches a "user" nested inside
        // "response".
        auto found = RLValueAtKeyPath(root, name);
        if (found.isNil())
            continue;
        if (taken) {
            foundation::log("WARNING: Multiple mapping targets match in dictionary, using the "
                            "first match: '%@' => [%@ class]. [Dictionary: %@]",
                *taken, takenClass->name, &root);
            continue;
        }
        taken = &name;
        takenClass = registered;
        value = std::move(found);
    }
    if (!taken) {
        foundation::log("Unable to find registered mapping keyPath in payload, returning nil...");
        return {};
    }
    if (auto const* elements = value.dictionary())
        return createOrUpdateInstanceOfModelClass(*takenClass, *elements);
    if (auto const* array = value.array())
        return mapObjectsFromArrayOfDictionaries(*array, *takenClass);
    // The matched element holds neither a dictionary nor an array, so there is nothing to build
    // from.
    return {};
}

// Each member must name its own class by its first key, as in {"user": {"name": "A"}}: "user"
// picks the class and the inner dictionary holds the elements. Further keys of the member are not
// looked at, and one list may mix classes.
RLObjectList RLObjectMapper::mapObjectsFromArrayOfDictionaries(base::Array const& array) {
    RLObjectList objects;
    for (auto const& member : array) {
        if (member.isNull())
            continue;
        auto const* dictionary = member.dictionary();
        RLObjectClass const* objectClass = nullptr;
        base::Value elements;
        // The check for an empty dictionary has to come before begin() is dereferenced.
        if (dictionary && !dictionary->empty()) {
            auto const& [key, value] = *dictionary->begin();
            objectClass = classForElement(key);
            elements = value;
        }
        // Reached for an empty member, one that is no dictionary, or one with an unregistered
        // first key. The whole call fails, though objects of earlier members have already been
        // created or updated by then.
        if (!objectClass)
            throw base::Exception(base::InternalInconsistencyException,
                "Unable to perform object mapping without a destination class");
        if (auto const* found = elements.dictionary())
            objects.push_back(createOrUpdateInstanceOfModelClass(*objectClass, *found));
    }
    return objects;
}

// Skipped members leave no gap, so the result can be shorter than the array and its positions need
// not match the payload's.
RLObjectList RLObjectMapper::mapObjectsFromArrayOfDictionaries(
    base::Array const& array, RLObjectClass const& objectClass) {
    RLObjectList objects;
    for (auto const& elements : mappableElementsForArrayOfDictionaries(array, objectClass)) {
        // Nulls, and members that hold no dictionary of elements, make no object.
        if (auto const* dictionary = elements.dictionary())
            objects.push_back(createOrUpdateInstanceOfModelClass(objectClass, *dictionary));
    }
    return objects;
}

// Values that are not dictionaries come back unchanged; the callers sort them out. The match is on
// a literal key, in registration order.
base::Value RLObjectMapper::mappableElementsForDictionary(
    base::Value const& dictionary, RLObjectClass const& objectClass) {
    if (auto const* elements = dictionary.dictionary()) {
        for (auto const& name : elementNamesForClass(objectClass)) {
            if (auto const* found = elements->find(name))
                return *found;
        }
    }
    return dictionary;
}

// Keeps the length and order of the array, nulls included, so the result can be matched to the
// payload by index.
std::vector<base::Value> RLObjectMapper::mappableElementsForArrayOfDictionaries(
    base::Array const& array, RLObjectClass const& objectClass) {
    std::vector<base::Value> elements;
    elements.reserve(array.size());
    for (auto const& member : array)
        elements.push_back(mappableElementsForDictionary(member, objectClass));
    return elements;
}

// An unknown property gives nullopt, which convertedElementValue takes to mean that the value
// passes through unconverted.
std::optional<RLPropertyType> RLObjectMapper::typeClassForProperty(
    std::string_view propertyName, RLObjectClass const& objectClass) {
    auto const& types = inspector_.propertyNamesAndTypesForClass(objectClass);
    auto found = types.find(propertyName);
    if (found == types.end())
        return std::nullopt;
    return found->second;
}

base::Ref<RLObject> RLObjectMapper::findOrCreateInstanceOfModelClass(
    RLObjectClass const& objectClass, base::Dictionary const& elements) {
    // A managed object is the calling thread's object with the payload's primary
    // key, or a new one in its context; every other class gets a new instance.
    auto manager = RLObjectManager::sharedManager();
    // A managed class without a manager or a store falls through to the plain instance below.
    if (objectClass.isKindOf("RLManagedObject") && manager && manager->objectStore()) {
        auto& store = *manager->objectStore();
        // The key is asked for as the mapping stores it in the key property, whatever
        // its spelling in the payload ("12", 12 and "12.0" for a number key): the
        // finder compares keys as a fetch does, and the object it answers must be
        // found again by the key the mapping then gives it, on this payload's later
        // elements and on later payloads.
        auto key = convertedElementValue(
            RLValueAtKeyPath(elements, RLManagedObject::primaryKeyElement(objectClass)),
            RLManagedObject::primaryKeyProperty(objectClass), objectClass);
        // The finder may answer with nothing. A fresh object is then inserted, and it gets its key
        // when updateModel writes the mapped properties.
        if (auto found = store.findOrCreateInstanceOfManagedObject(objectClass, key))
            return found;
        return store.managedObjectContext().insertNewObject(objectClass);
    }
    auto object = objectClass.object();
    // A class may be unable to make an instance, and callers dereference the result without a
    // check, so this must throw instead of returning null.
    if (!object)
        throw base::Exception(base::InvalidArgumentException,
            foundation::format("The class %@ cannot make an instance", objectClass.name));
    return object;
}

// Finding comes before updating, so repeated payloads for one key refresh the same managed object.
// If the update throws, properties already written stay written.
base::Ref<RLObject> RLObjectMapper::createOrUpdateInstanceOfModelClass(
    RLObjectClass const& objectClass, base::Dictionary const& elements) {
    auto object = findOrCreateInstanceOfModelClass(objectClass, elements);
    updateModel(*object, elements);
    return object;
}

// Properties must come first: setRelationshipsOfModel ends by linking through key properties read
// back from the model. In the other order it would link by the keys held before this payload.
void RLObjectMapper::updateModel(RLObject& model, base::Dictionary const& elements) {
    setPropertiesOfModel(model, elements);
    setRelationshipsOfModel(model, elements);
}

// Works in two stages. Dates and decimals are first read from text or numbers, then whatever does
// not yet fit the declared type is converted or refused. Nulls and values for properties of
// unknown type pass through both stages.
base::Value RLObjectMapper::convertedElementValue(
    base::Value value, std::string_view propertyName, RLObjectClass const& objectClass) {
    auto type = typeClassForProperty(propertyName, objectClass);
    if (!value.isNull() && type) {
        if (type->kind == RLPropertyKind::Date && value.isString()) {
            // The text is read as local time and then shifted by the difference between the zones;
            // the two calls belong together, and either alone gives a wrong instant whenever the
            // zones differ.
            auto date = dateInLocalTime(parseDateFromString(*value.string()));
            // Text that no date format reads becomes nil and does not throw, so updateModel then
            // clears the property.
            value = date ? base::Value(*date) : base::Value();
        } else if (type->kind == RLPropertyKind::DecimalNumber
            && (value.isString() || value.isNumber())) {
            // A number goes through its text form, so strings and numbers share one path into
            // Decimal.
            auto text = value.isString() ? *value.string() : value.stringValue();
            value = base::Decimal::fromString(text);
        }
    }
    if (type && !value.isNull() && !isInstanceOf(value, type->kind)) {
        if (type->kind == RLPropertyKind::Number && value.isString()) {
            // Refers into value, so it must not be read again once value has been assigned.
            auto const& text = *value.string();
            // Only these two exact spellings become booleans. Any other text is read as a
            // floating-point number, so "12" becomes 12.0.
            if (text == "true" || text == "false")
                value = text == "true";
            else
                value = value.doubleValue();
        } else if (type->kind == RLPropertyKind::URL && value.isString()) {
            // A URL property keeps the URL's text.
        } else {
            // Nothing is turned into text: the number 12 for a String property ends here, as does
            // a dictionary for a Number property.
            throw base::Exception(NoConversion,
                foundation::format("Don't know how to convert %@ (%@) to %@", value,
                    className(value), typeName(*type)));
        }
    }
    return value;
}

// Each key path is resolved from the top of the elements, so one mapping can reach into nested
// dictionaries. Every value is converted before it is compared, because updateModel needs it in
// the form the property holds.
void RLObjectMapper::setPropertiesOfModel(RLObject& model, base::Dictionary const& elements) {
    auto const& objectClass = model.objectClass();
    auto const& root = elements;
    bool mappedAny = false;
    for (auto const& [keyPath, propertyName] : objectClass.propertyMappings()) {
        auto value = RLValueAtKeyPath(root, keyPath);
        // Under SetNilForMissingElement the nil carries on to updateModel, which clears the
        // property.
        if (value.isNil()
            && missingElementMappingPolicy_ != MissingElementMappingPolicy::SetNilForMissingElement)
            continue;
        value = convertedElementValue(std::move(value), propertyName, objectClass);
        updateModel(model, value, propertyName);
        // Counts values found, not values changed, so a payload identical to the model raises no
        // warning. Under SetNilForMissingElement every mapping counts, and only a class without
        // mappings gets the warning.
        mappedAny = true;
    }
    if (!mappedAny)
        foundation::log("WARNING: RestLink did not find any mappable values for the specified "
                        "object. If you have specified an explicit objectClass for mapping, be "
                        "sure that the keyPath has been set to target your mappable data.");
}

void RLObjectMapper::updateModel(
    RLObject& model, base::Value const& newValue, std::string_view propertyName) {
    auto current = model.valueForKey(propertyName);
    if (current.isNil() && newValue.isNil())
        return;
    // Any null is stored as nil, so the model does not end up holding a null object.
    if (newValue.isNull()) {
        model.setValueForKey({}, propertyName);
        return;
    }
    // With no current value there is nothing to compare, so the new one is written whatever its
    // kind. The kinds the switch below refuses can therefore be set once but not replaced.
    if (current.isNull()) {
        model.setValueForKey(newValue, propertyName);
        return;
    }
    using Kind = base::Value::Kind;
    bool equal = false;
    switch (newValue.kind()) {
    case Kind::String:
        equal = current.isString() && *current.string() == *newValue.string();
        break;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Real:
    case Kind::Decimal:
        // The current value must be numeric before the two are compared; a property holding text
        // counts as different and is overwritten.
        equal = (current.isNumber() || current.isBoolean()) && current == newValue;
        break;
    case Kind::Date:
    case Kind::Array:
    case Kind::Dictionary:
        equal = current == newValue;
        break;
    // Kinds without a comparison, such as Data, fail loudly instead of being written each time.
    default:
        throw base::Exception("NoComparisonSelectorFound",
            foundation::format(
                "You need a comparison selector for %@ (%@)", propertyName, className(newValue)));
    }
    if (!equal)
        model.setValueForKey(newValue, propertyName);
}

void RLObjectMapper::setRelationshipsOfModel(RLObject& model, base::Dictionary const& elements) {
    auto const& objectClass = model.objectClass();
    auto const& root = elements;
    for (auto const& [keyPath, propertyName] : objectClass.elementToRelationshipMappings) {
        auto const* property = objectClass.property(propertyName);
        // Checked before the payload is read, so a mapping that names an unusable property fails
        // even when the payload lacks the element.
        if (!property || !property->setObjects)
            throw base::Exception("NSUnknownKeyException",
                "this class is not key value coding-compliant for the key " + propertyName);
        auto value = RLValueAtKeyPath(root, keyPath);
        if (value.isNil()) {
            // nullopt clears the relationship, as opposed to the empty list passed below for a
            // to-many relationship without members.
            if (missingElementMappingPolicy_
                == MissingElementMappingPolicy::SetNilForMissingElement)
                property->setObjects(model, std::nullopt);
            continue;
        }
        auto elementName = lastComponent(keyPath);
        auto const* childClass = classForElement(elementName);
        if (!childClass) {
            foundation::log(
                "Warning: could not find a class mapping for relationship '%@':", elementName);
            foundation::log("   parent class   : %@", objectClass.name);
            foundation::log("   elements to map: %@", &root);
            foundation::log("maybe you want to register your model with the object mapper or you "
                            "want to pluralize the keypath?");
            break;
        }
        auto type = typeClassForProperty(propertyName, objectClass);
        // A property of unknown type is treated as to-one. Its child travels as a list of one,
        // because setObjects takes a list for both kinds; a value that is no dictionary leaves the
        // relationship alone.
        if (!type || !isToMany(type->kind)) {
            if (auto const* child = value.dictionary())
                property->setObjects(
                    model, RLObjectList {createOrUpdateInstanceOfModelClass(*childClass, *child)});
            continue;
        }
        RLObjectList children;
        // Members that are no dictionaries are skipped, and an empty array gives an empty list,
        // which is still written below.
        if (auto const* members = value.array()) {
            children.reserve(members->size());
            for (auto const& member : *members) {
                auto const* child = member.dictionary();
                if (!child)
                    continue;
                // The member is applied before the check for repeats. When two members resolve to
                // the same managed object, both update it and the later values win, even though a
                // set keeps it only once.
                auto made = createOrUpdateInstanceOfModelClass(*childClass, *child);
                // A set holds each object once.
                if (type->kind == RLPropertyKind::Set
                    && std::find(children.begin(), children.end(), made) != children.end())
                    continue;
                children.push_back(std::move(made));
            }
        }
        property->setObjects(model, std::move(children));
    }
    // Has to follow the loop: where a relationship has both a nested child and a key mapping, the
    // object found by key is set last.
    linkRelationshipsByPrimaryKey(model);
}

// Serves payloads that carry only a key: a model whose key property holds 7 gets its relationship
// set to the destination object with key 7.
void RLObjectMapper::linkRelationshipsByPrimaryKey(RLObject& model) {
    auto const& objectClass = model.objectClass();
    if (!objectClass.isKindOf("RLManagedObject"))
        return;
    auto manager = RLObjectManager::sharedManager();
    auto store = manager ? manager->objectStore() : nullptr;
    for (auto const& [relationshipName, keyProperty] :
        objectClass.relationshipToPrimaryKeyPropertyMappings) {
        base::Value key;
        // A key property that cannot be read is logged and leaves the key nil, so one bad mapping
        // does not stop the others.
        try {
            key = model.valueForKey(keyProperty);
        } catch (std::exception const& failure) {
            foundation::log(
                "Caught exception:%@ when trying valueForKeyPath with path:%@ for object:%@",
                failure.what(), keyProperty, &model);
        }
        // Without a store, or for a property that is not a to-one relationship to a
        // registered class, there is nothing to link to.
        auto const* relationship = objectClass.property(relationshipName);
        auto const* destination = relationship && relationship->kind == RLPropertyKind::Object
            ? RLObjectClass::classNamed(relationship->className)
            : nullptr;
        if (!store || !destination || !relationship->setObjects)
            continue;
        // The key as the destination's key property holds it once mapped, so that
        // the object linked here is the one a payload of the destination finds.
        // A key that property cannot take is asked for as it is, and so is the key of
        // a class that is not managed, which the finder answers with nothing.
        if (destination->isKindOf("RLManagedObject") && destination->name != "RLManagedObject") {
            // If the model holds "12" and the destination's key is a Number property, the store is
            // asked for 12. The conversion works on a copy, so after a failure key still has its
            // original value.
            try {
                key = convertedElementValue(
                    key, RLManagedObject::primaryKeyProperty(*destination), *destination);
            } catch (base::Exception const& failure) {
                if (failure.name() != NoConversion)
                    throw;
            }
        }
        auto related = store->findOrCreateInstanceOfManagedObject(*destination, key);
        // No object for this key: the relationship keeps what it had.
        if (!related)
            continue;
        // An object made here takes the key it was made for; else it would be saved
        // without one, and every later load would make another.
        if (related->isNew() && related->primaryKeyValue().isNull())
            related->setValueForKey(key, RLManagedObject::primaryKeyProperty(*destination));
        relationship->setObjects(model, RLObjectList {std::move(related)});
    }
}

// The order of the formats matters, since the first pattern that reads the text wins. Formatters
// are made per call, so loaders mapping on several threads do not share one.
std::optional<base::Date> RLObjectMapper::parseDateFromString(std::string_view string) const {
    for (auto const& pattern : dateFormats_) {
        foundation::DateFormatter formatter(pattern, localTimeZone_);
        if (auto date = formatter.dateFromString(string))
            return date;
    }
    return std::nullopt;
}

std::optional<base::Date> RLObjectMapper::dateInLocalTime(std::optional<base::Date> date) const {
    if (!date)
        return std::nullopt;
    // Suppose the remote zone is UTC, the local zone is five hours behind, and the text says
    // 12:00. Read as local time that is 17:00 UTC; the shift is -18000 - 0 seconds, which brings
    // it back to 12:00 UTC. Both offsets are taken at the unshifted date.
    auto shift = localTimeZone_.secondsFromGMT(*date) - remoteTimeZone_.secondsFromGMT(*date);
    return base::Date {date->seconds + shift};
}

}
