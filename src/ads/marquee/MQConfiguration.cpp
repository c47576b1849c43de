#include <ads/marquee/MQConfiguration.hpp>

#include <base/SharedValue.hpp>

namespace ads::marquee {

namespace {

// Set by the program at start (and by tests); the default until then.
using Stored = base::SharedValue<MQConfiguration>;

}

void MQConfiguration::setUp(MQConfiguration configuration) {
    Stored::set(std::move(configuration));
}

MQConfiguration const& MQConfiguration::current() {
    return Stored::get();
}

void MQConfiguration::reset() {
    Stored::reset();
}

}
