/*
 * Finds the adapter factory for an ad type in two steps: a fixed map gives a class name, and a
 * shared registry gives the factory registered under that name. Banner and full-screen factories
 * sit in separate tables behind one mutex. A miss in either step ends in an empty factory, which
 * callers must test before calling.
 */
#include <ads/mosaic/MXAdapterMap.hpp>

#include <ads/mosaic/MXAdnoriaAdapter.hpp>
#include <ads/mosaic/MXCustomEventAdapter.hpp>
#include <ads/mosaic/MXIAdAdapter.hpp>
#include <ads/mosaic/MXInterstitialAdapter.hpp>
#include <ads/mosaic/MXMeridianAdapter.hpp>
#include <base/SharedInstance.hpp>

#include <mutex>

namespace ads::mosaic {

namespace {

// The explicit return type turns each adapter's own reference into one to the base class, so that
// different adapters fit the same factory type.
template<typename Adapter> MXAdapterMap::Factory factoryOf() {
    return [](MXAdapterDelegate* delegate) -> base::Ref<MXBaseAdapter> {
        return Adapter::initWithAdapterDelegate(delegate);
    };
}

// The adapter classes by name.
class ClassRegistry final : public base::Object {
public:
    std::mutex mutex;
    std::map<std::string, MXAdapterMap::Factory> banners;
    std::map<std::string, MXAdapterMap::InterstitialFactory> interstitials;

    // The program's own classes; no full-screen adapter class is part of it.
    void reset() {
        // Takes no lock: resetAdapterClasses already holds the mutex, which is not recursive, and
        // the constructor runs before the registry is shared. The assignment replaces the whole
        // table, so classes added later are dropped.
        banners = {
            {"MXIAdAdapter", factoryOf<MXIAdAdapter>()},
            {"MXAdnoriaAdapter", factoryOf<MXAdnoriaAdapter>()},
            {"MXMeridianAdapter", factoryOf<MXMeridianAdapter>()},
            {"MXCustomEventAdapter", factoryOf<MXCustomEventAdapter>()},
            {"MXInterstitialAdapter", factoryOf<MXInterstitialAdapter>()},
        };
        interstitials.clear();
    }

private:
    friend base::Factory;
    ClassRegistry() { reset(); }
};

ClassRegistry& classRegistry() {
    return base::SharedInstance<ClassRegistry>::get();
}

// The class registered under name in one of the registry's tables, or an empty factory.
template<typename Factory>
Factory registeredClass(
    std::map<std::string, Factory> ClassRegistry::*table, std::optional<std::string> const& name) {
    // An ad type outside the map arrives here as no name.
    if (!name)
        return {};
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    auto const& classes = registry.*table;
    auto found = classes.find(*name);
    // The factory is copied out under the lock and called by the caller after its release, so
    // making an adapter may itself use the registry.
    return found == classes.end() ? Factory {} : found->second;
}

}

MXAdapterMap& MXAdapterMap::sharedAdapterMap() {
    return base::SharedInstance<MXAdapterMap>::get();
}

// A name listed here need not be registered: "adnoriatext" gives "MXAdnoriaTextAdapter", which the
// starting registry does not hold, so its factory is empty until someone registers that class.
MXAdapterMap::MXAdapterMap()
    : map_ {
        {"iAd", "MXIAdAdapter"},
        {"adnoriatext", "MXAdnoriaTextAdapter"},
        {"adnoria_native", "MXAdnoriaAdapter"},
        {"meridian_native", "MXMeridianAdapter"},
        {"custom", "MXCustomEventAdapter"},
        {"adnoria_full", "MXAdnoriaInterstitialAdapter"},
        {"meridian_full", "MXMeridianInterstitialAdapter"},
        {"interstitial", "MXInterstitialAdapter"},
        {"ORMMA", "MXORMMAAdapter"},
    } {
}

std::optional<std::string> MXAdapterMap::classStringForAdapterType(
    std::string const& adType) const {
    // The match is exact and case-sensitive: "iAd" is found, "iad" is not.
    auto found = map_.find(adType);
    if (found == map_.end())
        return std::nullopt;
    return found->second;
}

MXAdapterMap::Factory MXAdapterMap::classForAdapterType(std::string const& adType) const {
    return registeredClass(&ClassRegistry::banners, classStringForAdapterType(adType));
}

MXAdapterMap::InterstitialFactory MXAdapterMap::interstitialClassForAdapterType(
    std::string const& adType) const {
    // Only the full-screen table is searched, so "interstitial" finds nothing at the start
    // although MXInterstitialAdapter is registered as a banner class.
    return registeredClass(&ClassRegistry::interstitials, classStringForAdapterType(adType));
}

void MXAdapterMap::registerAdapterClass(std::string const& className, Factory factory) {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    // A second registration under the same name replaces the first; adapters already made are not
    // affected.
    registry.banners[className] = std::move(factory);
}

void MXAdapterMap::registerInterstitialAdapterClass(
    std::string const& className, InterstitialFactory factory) {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    registry.interstitials[className] = std::move(factory);
}

bool MXAdapterMap::isAdapterClassRegistered(std::string const& className) {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    // Looks at names only, so a name registered with an empty factory counts as well.
    return registry.banners.contains(className) || registry.interstitials.contains(className);
}

void MXAdapterMap::resetAdapterClasses() {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    registry.reset();
}

}
