/*
 * Keeps the one current configuration of the offer-wall client; setUp normalises the hosts and
 * replaces the stored value whole.
 */
#include <ads/bountix/BTXConfiguration.hpp>

#include <base/SharedValue.hpp>

namespace ads::bountix {

namespace {

// Set by the program at start (and by tests); the default until then.
using Stored = base::SharedValue<BTXConfiguration>;

std::string withSlash(std::string root) {
    // Request paths are appended directly, so "name:port" must become "name:port/". An empty host
    // stays empty, which callers take as not set.
    if (!root.empty() && root.back() != '/')
        root.push_back('/');
    return root;
}

}

void BTXConfiguration::setUp(BTXConfiguration configuration) {
    configuration.primaryHost = withSlash(std::move(configuration.primaryHost));
    configuration.fallbackHost = withSlash(std::move(configuration.fallbackHost));
    configuration.affiliateHost = withSlash(std::move(configuration.affiliateHost));
    Stored::set(std::move(configuration));
}

BTXConfiguration const& BTXConfiguration::current() {
    return Stored::get();
}

void BTXConfiguration::reset() {
    Stored::reset();
}

}
