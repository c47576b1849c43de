/*
 * Answers resource-name and property-list requests for the shell, either through a lookup that was
 * installed or through a default that asks the bundle and reads the list on each call. The default
 * has static storage duration, so the reference handed out is not tied to a caller's object.
 */
#include <game/shell/ResourceLookup.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/PropertyList.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

namespace {

// The main bundle asked directly, each list read afresh.
class BundleLookup final : public ResourceLookup {
public:
    std::optional<std::string> pathForResource(std::string_view name) override {
        // The empty test comes first because front on an empty view is undefined.
        if (!name.empty() && name.front() == '/')
            return std::string(name);
        return Utilities::getPathForResource(name);
    }

    base::Ref<base::Dictionary> dictionaryWithContentsOfFile(std::string_view path) override {
        return foundation::PropertyList::dictionaryWithContentsOfFile(std::string(path));
    }

    base::Ref<base::Array> arrayWithContentsOfFile(std::string_view path) override {
        return foundation::PropertyList::arrayWithContentsOfFile(std::string(path));
    }
};

BundleLookup bundleLookup;

}

ResourceLookup& ResourceLookup::shared() {
    return base::Installed<ResourceLookup>::currentOr(bundleLookup);
}

void ResourceLookup::setShared(ResourceLookup* lookup) {
    base::Installed<ResourceLookup>::install(lookup);
}

}
