#include <ads/adnoria/ADNConfiguration.hpp>

#include <base/SharedValue.hpp>

namespace ads::adnoria {

namespace {
// Set by the program at start (and by tests); the default until then.
using Stored = base::SharedValue<ADNConfiguration>;
}

void ADNConfiguration::setUp(ADNConfiguration configuration) {
    Stored::set(std::move(configuration));
}

ADNConfiguration const& ADNConfiguration::current() {
    return Stored::get();
}

void ADNConfiguration::reset() {
    Stored::reset();
}

}
