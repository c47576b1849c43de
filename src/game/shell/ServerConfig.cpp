/*
 * Looks up the game's server settings by passing each one's variable name and defaults key to
 * value(), which picks the source. Some results are then reshaped, so that callers can join paths
 * to them or use a bare host and port.
 */
#include <game/shell/ServerConfig.hpp>

#include <game/shell/DataManager.hpp>

#include <cstdlib>

namespace game {

std::string ServerConfig::appStoreHost() {
    return value(appStoreHostVariable, appStoreHostDefault, "");
}

std::string ServerConfig::mosaicHost() {
    return value(mosaicHostVariable, mosaicHostDefault, "");
}

std::string ServerConfig::mapsHost() {
    return value(mapsHostVariable, mapsHostDefault, "");
}

std::string ServerConfig::adnoriaHost() {
    return value(adnoriaHostVariable, adnoriaHostDefault, "");
}

std::string ServerConfig::adnoriaHostAndPort() {
    std::string host = adnoriaHost();
    if (auto scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    if (auto path = host.find('/'); path != std::string::npos)
        host.erase(path);
    return host;
}

std::string ServerConfig::meridianBaseURL() {
    auto base = value(meridianBaseURLVariable, meridianBaseURLDefault, "");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string ServerConfig::analyticsHost() {
    return value(analyticsHostVariable, analyticsHostDefault, "");
}

std::string ServerConfig::gameServerHost() {
    return value(gameServerHostVariable, gameServerHostDefault, "");
}

std::string ServerConfig::marketingHost() {
    return value(marketingHostVariable, marketingHostDefault, "");
}

std::string ServerConfig::marketingPassword() {
    return value(marketingPasswordVariable, marketingPasswordDefault, "");
}

std::string ServerConfig::marketingBaseURL() {
    return value(marketingBaseURLVariable, marketingBaseURLDefault, "");
}

std::string ServerConfig::offerWallBaseURL() {
    return value(offerWallBaseURLVariable, offerWallBaseURLDefault, "");
}

std::string ServerConfig::offerWallFallbackURL() {
    return value(offerWallFallbackURLVariable, offerWallFallbackURLDefault, "");
}

std::string ServerConfig::offerWallAffiliateURL() {
    return value(offerWallAffiliateURLVariable, offerWallAffiliateURLDefault, "");
}

std::string ServerConfig::checkinServiceURL() {
    auto base = value(checkinServiceURLVariable, checkinServiceURLDefault, "");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string ServerConfig::marqueeAPIRoot() {
    auto root = value(marqueeAPIRootVariable, marqueeAPIRootDefault, "");
    // Here the slash is added, not removed, since paths are joined straight on. An empty root
    // stays empty, so it still reads as not configured instead of becoming "/".
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root;
}

std::string ServerConfig::productWebBaseURL() {
    auto base = value(productWebBaseURLVariable, productWebBaseURLDefault, "");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string ServerConfig::value(
    char const* environmentVariable, std::string_view defaultsKey, std::string_view fallback) {
    // getenv gives null for an unset variable, so the pointer is tested before its first
    // character. A variable set to nothing counts as unset and the user default is tried.
    if (char const* fromEnvironment = std::getenv(environmentVariable);
        fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    if (auto stored = DataManager::getStringForKey(defaultsKey); stored && !stored->empty())
        return *stored;
    return std::string(fallback);
}

}
