// A mapped JSON reply as the object mapper reads it, into a small model with a
// property of each converted kind and a to-one and a to-many relationship. Any bytes
// give a result or one of the mapper's named failures, never another error; the
// error reply of the same bytes always has the toolkit's domain and code 1.
#include "FuzzSupport.hpp"

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLObjectMapper.hpp>

#include <base/Exception.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace toolkit::rest;

// Keeps whatever the mapper writes in two maps keyed by property name, so the accessors in its
// class description can all be made by one lambda instead of needing a member per property.
class Model final : public RLObject {
public:
    static RLObjectClass const& describedClass() {
        // Built on the first call and kept for the whole run. Every caller gets the same address,
        // which the fuzz target relies on when it compares an object's class by pointer.
        static RLObjectClass const described = [] {
            RLObjectClass made;
            made.name = "FuzzModel";
            // The accessors outlive this call, so each captures its own copy of the name. They
            // cast to Model without a check, so this description must only be used with Model
            // objects.
            auto plain = [](std::string name, RLPropertyKind kind) {
                RLProperty property;
                property.name = name;
                property.kind = kind;
                property.get = [name](RLObject const& object) {
                    auto const& stored = static_cast<Model const&>(object).values;
                    auto found = stored.find(name);
                    return found == stored.end() ? base::Value() : found->second;
                };
                property.set = [name](RLObject& object, base::Value const& value) {
                    static_cast<Model&>(object).values[name] = value;
                };
                // Every property gets these relationship accessors, whatever its kind. A
                // relationship never set and one set to nullopt both read back as nullopt.
                property.getObjects = [name](RLObject const& object) {
                    auto const& relations = static_cast<Model const&>(object).related;
                    auto found = relations.find(name);
                    return found == relations.end() ? std::nullopt : found->second;
                };
                property.setObjects
                    = [name](RLObject& object, std::optional<RLObjectList> objects) {
                          static_cast<Model&>(object).related[name] = std::move(objects);
                      };
                return property;
            };
            made.properties
                = {plain("text", RLPropertyKind::String), plain("number", RLPropertyKind::Number),
                    plain("decimal", RLPropertyKind::DecimalNumber),
                    plain("date", RLPropertyKind::Date), plain("url", RLPropertyKind::URL),
                    plain("list", RLPropertyKind::Array), plain("map", RLPropertyKind::Dictionary),
                    plain("any", RLPropertyKind::Untyped), plain("parent", RLPropertyKind::Object),
                    plain("children", RLPropertyKind::Array)};
            // Element and property names agree except for "a.b", which fills "any". "parent" and
            // "children" are left out here because they are mapped as relationships below.
            made.elementToPropertyMappings = RLMappings {{"text", "text"}, {"number", "number"},
                {"decimal", "decimal"}, {"date", "date"}, {"url", "url"}, {"list", "list"},
                {"map", "map"}, {"a.b", "any"}};
            made.elementToRelationshipMappings = {{"parent", "parent"}, {"children", "children"}};
            // The constructor is private, so objects are made through base::make, which the friend
            // declaration lets in.
            made.make = [] { return base::Ref<RLObject>(base::make<Model>()); };
            return made;
        }();
        return described;
    }
    RLObjectClass const& objectClass() const override { return describedClass(); }

    std::map<std::string, base::Value> values;
    std::map<std::string, std::optional<RLObjectList>> related;

private:
    friend base::Factory;
    Model() = default;
};

// Compares the exception's name exactly, so a failure raised under a new name fails the check
// until it is added here.
bool isMappingFailure(base::Exception const& failure) {
    static std::set<std::string> const names {"Unable to map from requested string",
        "Unable to map from requested dictionary", "NoElementValueConversionMethod",
        "NoComparisonSelectorFound", base::InternalInconsistencyException};
    return names.contains(failure.name());
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto mapper = RLObjectMapper::create();
    mapper->registerClass(Model::describedClass(), "model");
    // The two relationship names lead to the same class as "model", so one description serves the
    // outer object and those nested in it.
    mapper->registerClass(Model::describedClass(), "parent");
    mapper->registerClass(Model::describedClass(), "children");
    // One mapper serves both passes, and the policy set last is still in force when the error
    // reply is parsed after the loop.
    for (auto policy : {RLObjectMapper::MissingElementMappingPolicy::IgnoreMissingElement,
             RLObjectMapper::MissingElementMappingPolicy::SetNilForMissingElement}) {
        mapper->setMissingElementMappingPolicy(policy);
        try {
            auto result = mapper->mapFromString(text);
            if (auto const* objects = std::get_if<RLObjectList>(&result)) {
                // An empty list passes; otherwise each entry must be non-null and of this very
                // class description.
                for (auto const& object : *objects)
                    FUZZ_CHECK(object && &object->objectClass() == &Model::describedClass());
            }
        } catch (base::Exception const& failure) {
            FUZZ_CHECK(isMappingFailure(failure));
        }
        // Each way of mapping has its own try block, so a named failure in one does not skip the
        // next.
        try {
            auto result = mapper->mapFromString(text, &Model::describedClass(), "model");
            (void)result;
        } catch (base::Exception const& failure) {
            FUZZ_CHECK(isMappingFailure(failure));
        }
        // Made anew for each policy, so values written in the first pass cannot affect the
        // comparisons of the second.
        auto target = base::make<Model>();
        try {
            mapper->mapObject(*target, text);
            // A second mapping of the same payload compares with the values the first wrote.
            mapper->mapObject(*target, text);
        } catch (base::Exception const& failure) {
            FUZZ_CHECK(isMappingFailure(failure));
        }
    }
    // Called outside any try block: an exception of any name here ends the run as a finding.
    auto error = mapper->parseErrorFromString(text);
    FUZZ_CHECK(error.domain == RLErrorDomain && error.code == RLObjectLoaderRemoteSystemError);
    return 0;
}
