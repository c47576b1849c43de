/*
 * Maps JSON text straight into model objects, with no server or queue, and checks values,
 * relationships, write counts, raised exceptions and log lines. Most tests take a mapper from
 * ownerMapper, which ties element names to model classes, and then go one of two ways: mapObject
 * fills an object the test already has, while mapFromString finds the class itself and returns
 * nothing, one object or a list. The models count each property write, so a test can tell an
 * unchanged value from one written again. Mapper settings persist between calls, so the order of
 * calls within a test matters. The last tests cover the inspector that supplies the declared
 * property types behind the conversions.
 */
#include "MappingModels.hpp"

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLObjectMapper.hpp>

#include <base/Exception.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkit::rest;
using test::Address;
using test::Groomer;
using test::Owner;
using test::Pet;

namespace {

// 2011-03-04 in seconds since 2001-01-01 00:00:00 GMT.
constexpr double March4th2011 = 320889600;

// Pet is registered under both its singular and its plural element, because a payload may use
// either. Relationships find their class through these registrations too, so leaving one out also
// stops relationships from being mapped.
base::Ref<RLObjectMapper> ownerMapper() {
    auto mapper = RLObjectMapper::create();
    mapper->registerClass(Owner::describedClass(), "owner");
    mapper->registerClass(Pet::describedClass(), "pet");
    mapper->registerClass(Pet::describedClass(), "pets");
    mapper->registerClass(Address::describedClass(), "address");
    return mapper;
}

// Starts from an empty owner, so every counted write comes from the mapping.
base::Ref<Owner> mapOwner(RLObjectMapper& mapper, std::string const& json) {
    auto owner = Owner::create();
    mapper.mapObject(*owner, json);
    return owner;
}

// Turns a raised exception into "name: reason" so that it can be compared as text, and gives
// "none" when nothing is raised. Only base::Exception is caught; another type would go on to the
// test framework and fail the test.
std::string exceptionName(std::function<void()> const& body) {
    try {
        body();
    } catch (base::Exception const& failure) {
        return failure.name() + ": " + failure.reason();
    }
    return "none";
}

}

TEST(RLObjectMapper, StartsWithJSONTheTwoDatePatternsAndTheErrorsSettings) {
    auto mapper = RLObjectMapper::create();
    EXPECT_EQ(mapper->format(), 1);
    EXPECT_EQ(mapper->missingElementMappingPolicy(),
        RLObjectMapper::MissingElementMappingPolicy::IgnoreMissingElement);
    EXPECT_EQ(mapper->dateFormats(),
        (std::vector<std::string> {"yyyy-MM-dd'T'HH:mm:ss'Z'", "MM/dd/yyyy"}));
    // An offset of 0 means that dates in payloads are read as GMT unless the remote zone is
    // changed.
    EXPECT_EQ(mapper->remoteTimeZone().secondsFromGMT(base::Date {}), 0);
    EXPECT_EQ(mapper->errorsKeyPath(), "errors");
    EXPECT_EQ(mapper->errorsConcatenationString(), ", ");
}

// The declared type of the property decides the conversion, not the JSON type: the string "42.5"
// becomes a number for visits and a decimal for balance. Text that fits no rule is not an error
// here. A date matching neither pattern gives nil, and "lots" gives 0.0.
TEST(RLObjectMapper, ConvertsElementValuesByTheDeclaredType) {
    struct Case {
        char const* json;
        char const* property;
        base::Value expected;
    };
    auto const decimal = base::Decimal::fromString("42.5");
    // In the first row, 10:00 is 10 × 3600 = 36000 seconds after midnight. The row with "extra"
    // reaches a value nested inside another dictionary, and its property takes the array as it is.
    std::vector<Case> const cases {
        {R"({"since":"2011-03-04T10:00:00Z"})", "since", base::Date {March4th2011 + 36000}},
        {R"({"since":"03/04/2011"})", "since", base::Date {March4th2011}},
        {R"({"since":"4 March 2011"})", "since", base::Value()},
        {R"({"visits":"42.5"})", "visits", 42.5},
        {R"({"visits":"true"})", "visits", true},
        {R"({"visits":"false"})", "visits", false},
        {R"({"visits":"lots"})", "visits", 0.0},
        {R"({"visits":7})", "visits", 7},
        {R"({"balance":"42.5"})", "balance", decimal},
        {R"({"balance":42.5})", "balance", decimal},
        {R"({"homepage":"https://example.com/ann"})", "homepage", "https://example.com/ann"},
        {R"({"name":null})", "name", base::Value()},
        {R"({"extra":{"note":[1,2]}})", "note", base::Array::create({1, 2})},
        {R"({"nicknames":["Annie"]})", "nicknames", base::Array::create({"Annie"})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        // Each row runs in GMT and in a zone five hours ahead, and both must give the same date.
        // If the local offset leaked in, the second round would be 18000 seconds off.
        auto mapper = ownerMapper();
        // Any local zone reads the wall-clock time of the payload as GMT.
        for (auto zone : {foundation::TimeZone::utc(), foundation::TimeZone::fixed(5 * 3600)}) {
            mapper->setLocalTimeZone(zone);
            auto owner = Owner::create();
            // Gives the row with a null name something to clear; on an empty owner a skipped null
            // would look the same as a stored one.
            owner->values["name"] = "before";
            mapper->mapObject(*owner, c.json);
            auto value = owner->value(c.property);
            EXPECT_EQ(value, c.expected) << value.description();
            EXPECT_EQ(value.kind(), c.expected.kind());
        }
    }
}

// Here the JSON value has a type with no conversion to the declared one, and the mapper raises
// instead of storing nil. The first row checks the whole message, the others only the exception's
// name at its start.
TEST(RLObjectMapper, RaisesForAValueItCannotConvert) {
    struct Case {
        char const* json;
        char const* failure;
    };
    std::vector<Case> const cases {
        {R"({"name":42})",
            "NoElementValueConversionMethod: Don't know how to convert 42 (NSNumber) to NSString"},
        {R"({"visits":[1]})", "NoElementValueConversionMethod"},
        {R"({"settings":"x"})", "NoElementValueConversionMethod"},
        {R"({"homepage":3})", "NoElementValueConversionMethod"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto mapper = ownerMapper();
        auto failure = exceptionName([&] { mapOwner(*mapper, c.json); });
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    }
}

// The same payload is mapped twice and only the policy changes in between. It mentions neither
// name nor pets, so both stay the first time and both are cleared the second time.
TEST(RLObjectMapper, AnAbsentElementIsLeftAloneOrSetToNilByThePolicy) {
    auto mapper = ownerMapper();
    auto owner = Owner::create();
    owner->values["name"] = "Ann";
    owner->relations["pets"] = RLObjectList {Pet::create()};
    mapper->mapObject(*owner, R"({"visits":1})");
    EXPECT_EQ(owner->value("name"), "Ann");
    EXPECT_EQ(owner->related("pets")->size(), 1u);

    mapper->setMissingElementMappingPolicy(
        RLObjectMapper::MissingElementMappingPolicy::SetNilForMissingElement);
    mapper->mapObject(*owner, R"({"visits":1})");
    EXPECT_TRUE(owner->value("name").isNil());
    // The key is present but holds no list, so the relationship was set to nil. That differs from
    // never being touched and from being set to an empty list.
    ASSERT_TRUE(owner->relations.contains("pets"));
    EXPECT_FALSE(owner->related("pets"));
}

TEST(RLObjectMapper, WritesAPropertyOnlyWhenItsValueChanged) {
    auto mapper = ownerMapper();
    auto owner
        = mapOwner(*mapper, R"({"name":"Ann","visits":2,"since":"03/04/2011","settings":{"a":1}})");
    // Equal values in another form: 2.0 against 2, and a date and a dictionary built anew from the
    // text. Comparison goes by content, so each property stays at its single write from the first
    // mapping.
    mapper->mapObject(
        *owner, R"({"name":"Ann","visits":2.0,"since":"03/04/2011","settings":{"a":1}})");
    for (auto const* name : {"name", "visits", "since", "settings"})
        EXPECT_EQ(owner->writes(name), 1) << name;
    // Both values differ now, which brings each count from 1 to 2.
    mapper->mapObject(*owner, R"({"name":"Bea","visits":3})");
    EXPECT_EQ(owner->writes("name"), 2);
    EXPECT_EQ(owner->value("name"), "Bea");
    EXPECT_EQ(owner->writes("visits"), 2);
}

TEST(RLObjectMapper, UpdateModelComparesByTheNewValuesKind) {
    auto mapper = ownerMapper();
    auto owner = Owner::create();
    // Nil over nil is no change, so nothing is written.
    mapper->updateModel(*owner, base::Value(), "name");
    EXPECT_EQ(owner->writes("name"), 0);
    mapper->updateModel(*owner, "Ann", "name");
    // A null object is written over "Ann" as the second write and reads back as nil.
    mapper->updateModel(*owner, base::Value::nullObject(), "name");
    EXPECT_EQ(owner->writes("name"), 2);
    EXPECT_TRUE(owner->value("name").isNil());
    // Binary data has no comparison rule. The old value is placed directly, without going through
    // the mapper, so that the next call has two values to compare and raises.
    owner->values["note"] = base::Value(base::Bytes {1});
    EXPECT_EQ(
        exceptionName([&] { mapper->updateModel(*owner, base::Value(base::Bytes {2}), "note"); }),
        "NoComparisonSelectorFound: You need a comparison selector for note (NSData)");
}

TEST(RLObjectMapper, MapsToOneAndToManyRelationships) {
    auto mapper = ownerMapper();
    // The null between the two pets is dropped, so three entries give two objects in their
    // original order. The favourites come from a list one level deeper.
    auto owner = mapOwner(*mapper,
        R"({"name":"Ann","address":{"city":"Leeds"},"pets":[{"name":"Rex"},null,{"name":"Tom"}],)"
        R"("favourites":{"pet":[{"name":"Rex"}]}})");
    auto address = owner->related("address");
    ASSERT_TRUE(address && address->size() == 1);
    EXPECT_EQ(static_cast<Address&>(*address->front()).value("city"), "Leeds");
    auto pets = owner->related("pets");
    ASSERT_TRUE(pets && pets->size() == 2);
    EXPECT_EQ(static_cast<Pet&>(*(*pets)[0]).value("name"), "Rex");
    EXPECT_EQ(static_cast<Pet&>(*(*pets)[1]).value("name"), "Tom");
    EXPECT_EQ(owner->related("favourites")->size(), 1u);

    // An empty list replaces the old collection with an empty one; a to-one that
    // is not a dictionary leaves the property alone.
    mapper->mapObject(*owner, R"({"pets":[],"address":"Leeds"})");
    // Asserted before the call to empty(): the list has to exist and be empty, not be missing.
    ASSERT_TRUE(owner->related("pets"));
    EXPECT_TRUE(owner->related("pets")->empty());
    EXPECT_EQ(owner->related("address")->size(), 1u);
}

// The class of a relationship comes from the registered elements, and "address" is not among them
// here. The mapper warns and gives up on the relationships: pets stays unset as well, although its
// element is registered. Nothing is raised.
TEST(RLObjectMapper, ARelationshipOfAnUnregisteredElementStopsTheRelationshipsWithItsWarning) {
    auto mapper = RLObjectMapper::create();
    mapper->registerClass(Owner::describedClass(), "owner");
    mapper->registerClass(Pet::describedClass(), "pets");
    test::LogCapture log;
    auto owner = mapOwner(*mapper, R"({"address":{"city":"Leeds"},"pets":[{"name":"Rex"}]})");
    EXPECT_TRUE(
        log.contains("Warning: could not find a class mapping for relationship 'address':"));
    EXPECT_TRUE(log.contains("   parent class   : Owner"));
    EXPECT_TRUE(log.contains("maybe you want to register your model"));
    EXPECT_FALSE(owner->relations.contains("address"));
    EXPECT_FALSE(owner->relations.contains("pets"));
}

// The shape of the result follows the payload: a dictionary under the element gives one object,
// and a list gives a list even when only one object is left. Without a match the result is empty
// and the log says so.
TEST(RLObjectMapper, MapsAPayloadByItsRegisteredElements) {
    auto mapper = ownerMapper();
    auto single = mapper->mapFromString(R"({"owner":{"name":"Ann"}})");
    // Asserted because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<base::Ref<RLObject>>(single));
    EXPECT_EQ(static_cast<Owner&>(*std::get<base::Ref<RLObject>>(single)).value("name"), "Ann");

    auto listed = mapper->mapFromString(R"({"owner":[{"name":"Ann"},null]})");
    ASSERT_TRUE(std::holds_alternative<RLObjectList>(listed));
    EXPECT_EQ(std::get<RLObjectList>(listed).size(), 1u);

    // Each entry is matched by its own element, so one list can hold objects of different classes.
    // The null entry is skipped.
    auto mixed = mapper->mapFromString(R"([{"owner":{"name":"Ann"}},null,{"pet":{"name":"Rex"}}])");
    ASSERT_TRUE(std::holds_alternative<RLObjectList>(mixed));
    auto const& objects = std::get<RLObjectList>(mixed);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->objectClass().name, "Owner");
    EXPECT_EQ(objects[1]->objectClass().name, "Pet");

    test::LogCapture log;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mapper->mapFromString(R"({"nobody":{}})")));
    EXPECT_TRUE(
        log.contains("Unable to find registered mapping keyPath in payload, returning nil..."));
}

TEST(RLObjectMapper, TheFirstRegisteredMatchWinsWithAWarning) {
    auto mapper = RLObjectMapper::create();
    mapper->registerClass(Pet::describedClass(), "pet");
    mapper->registerClass(Owner::describedClass(), "owner");
    // The second "pet" changes the class to Owner but keeps the first place in the order. The
    // payload's pet dictionary therefore wins over its owner dictionary and becomes an Owner named
    // "Rex".
    mapper->registerClass(Owner::describedClass(), "pet");
    test::LogCapture log;
    auto result = mapper->mapFromString(R"({"owner":{"name":"Ann"},"pet":{"name":"Rex"}})");
    ASSERT_TRUE(std::holds_alternative<base::Ref<RLObject>>(result));
    // "pet" was registered first; its later registration replaced its class in place.
    EXPECT_EQ(std::get<base::Ref<RLObject>>(result)->objectClass().name, "Owner");
    EXPECT_EQ(static_cast<Owner&>(*std::get<base::Ref<RLObject>>(result)).value("name"), "Rex");
    EXPECT_TRUE(log.contains("WARNING: Multiple mapping targets match in dictionary, using the "
                             "first match: 'pet' => [Owner class]."));
}

// With a class given, an entry may be wrapped in its element, like Ann, or be the plain
// dictionary, like Bea. The nulls are left out, so three entries give two owners.
TEST(RLObjectMapper, MapsToAGivenClassAtAKeyPath) {
    auto mapper = ownerMapper();
    auto result = mapper->mapFromString(
        R"({"data":{"people":[{"owner":{"name":"Ann"}},{"name":"Bea"},null]}})",
        &Owner::describedClass(), "data.people");
    ASSERT_TRUE(std::holds_alternative<RLObjectList>(result));
    auto const& objects = std::get<RLObjectList>(result);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(static_cast<Owner&>(*objects[0]).value("name"), "Ann");
    EXPECT_EQ(static_cast<Owner&>(*objects[1]).value("name"), "Bea");
}

TEST(RLObjectMapper, RaisesOrLogsForPayloadsThatAreNotDictionariesOrArrays) {
    auto mapper = ownerMapper();
    test::LogCapture log;
    // Text that cannot be parsed counts as a nil payload, which is logged and skipped. Only text
    // that parses into the wrong kind of value raises, as in the calls that follow.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mapper->mapFromString("not json")));
    EXPECT_TRUE(log.contains("attempted to map from a nil payload. Skipping..."));
    EXPECT_EQ(exceptionName([&] { mapper->mapFromString(R"({"a":"text"})", nullptr, "a"); }),
        "Unable to map from requested string: The object was deserialized into a NSString. A "
        "dictionary or "
        "array of dictionaries was expected.");
    auto owner = Owner::create();
    EXPECT_EQ(exceptionName([&] {
        mapper->mapObject(*owner, "[1]");
    }).rfind("Unable to map from requested string: The object was serialized into a NSArray.", 0),
        0u);
    // No class was given and the entry's element is unknown, so there is nothing to create an
    // object from.
    EXPECT_EQ(exceptionName([&] { mapper->mapFromString(R"([{"stranger":{}}])"); }),
        "NSInternalInconsistencyException: Unable to perform object mapping without a destination "
        "class");
    // Left until last, because after the switch to XML this mapper has no parser and raises before
    // it looks at any payload.
    mapper->setFormat(0);
    EXPECT_EQ(exceptionName([&] { mapper->mapFromString("<owner/>"); }),
        "Unable to find an appropriate parser.: The object mapper attempted to process a payload "
        "via the "
        "'RLXMLParser' parser, but it was not found.");
}

// If the object's own element is in the dictionary, only its content is used, so the name is "Ann"
// and not the "Bea" beside it. The whole dictionary is the fallback, and a plain RLObject, having
// nothing that can be mapped from it, raises.
TEST(RLObjectMapper, MapsAnObjectFromItsOwnElementOrTheWholeDictionary) {
    auto mapper = ownerMapper();
    auto owner = mapOwner(*mapper, R"({"owner":{"name":"Ann"},"name":"Bea"})");
    EXPECT_EQ(owner->value("name"), "Ann");
    auto plain = RLObject::object();
    EXPECT_EQ(exceptionName([&] { mapper->mapObject(*plain, R"({"a":1})"); }),
        "Unable to map from requested dictionary: There was no mappable element found for objects "
        "of type "
        "RLObject");
}

TEST(RLObjectMapper, ParsesErrorsJoinedUnderTheErrorsKeyPath) {
    auto mapper = ownerMapper();
    auto error = mapper->parseErrorFromString(R"({"errors":["a","b"]})");
    EXPECT_EQ(error.domain, RLErrorDomain);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "a, b");
    // The key path may lead through nested dictionaries, and the separator goes only between
    // messages: x, y and z give "x / y / z".
    mapper->setErrorsKeyPath("reply.problems");
    mapper->setErrorsConcatenationString(" / ");
    EXPECT_EQ(mapper->parseErrorFromString(R"({"reply":{"problems":["x","y","z"]}})")
                  .localizedDescription,
        "x / y / z");
    // No messages: the error has the plain description of an error without one.
    EXPECT_EQ(mapper->parseErrorFromString("nonsense").localizedDescription,
        "The operation could not be completed.");
}

// Walks from the class up through its superclasses and keeps the properties whose type is
// declared. An object property also carries the name of its class, as address does.
TEST(RLObjectPropertyInspector, ListsTypedPropertiesWithTheSuperclassDeclarationWinning) {
    RLObjectPropertyInspector inspector;
    auto const& types = inspector.propertyNamesAndTypesForClass(Groomer::describedClass());
    EXPECT_EQ(types.at("salon"), (RLPropertyType {RLPropertyKind::String, ""}));
    // Groomer declares name untyped; Owner's declaration as a string counts.
    EXPECT_EQ(types.at("name"), (RLPropertyType {RLPropertyKind::String, ""}));
    EXPECT_EQ(types.at("address"), (RLPropertyType {RLPropertyKind::Object, "Address"}));
    // An untyped property is left out altogether, so the mapper finds no type to convert it to.
    EXPECT_FALSE(types.contains("note"));
    // The same address means that the second call returned the stored table. The reference taken
    // above must also have stayed valid for this comparison.
    EXPECT_EQ(&inspector.propertyNamesAndTypesForClass(Groomer::describedClass()), &types);
}

// Fills one property that the subclass adds and one that it inherits. The failure at the end shows
// that Owner's string type for name also binds a Groomer: the number 5 is refused.
TEST(RLObjectMapper, MapsASubclassThroughItsSuperclassProperties) {
    auto mapper = ownerMapper();
    auto groomer = Groomer::create();
    mapper->mapObject(*groomer, R"({"salon":"Suds","name":"Cy"})");
    EXPECT_EQ(groomer->value("salon"), "Suds");
    EXPECT_EQ(groomer->value("name"), "Cy");
    EXPECT_EQ(exceptionName([&] {
        mapper->mapObject(*groomer, R"({"name":5})");
    }).rfind("NoElementValueConversionMethod", 0),
        0u);
}
