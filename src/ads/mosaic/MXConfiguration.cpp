#include <ads/mosaic/MXConfiguration.hpp>

#include <base/SharedValue.hpp>

namespace ads::mosaic {

namespace {

// Set by the program at start (and by tests); the default until then.
using Stored = base::SharedValue<MXConfiguration>;

}

void MXConfiguration::setUp(MXConfiguration configuration) {
    Stored::set(std::move(configuration));
}

MXConfiguration const& MXConfiguration::current() {
    return Stored::get();
}

void MXConfiguration::reset() {
    Stored::reset();
}

}
