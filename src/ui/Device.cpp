/*
 * Forwards access and reset to one Device held by base::SharedInstance.
 */
#include <ui/Device.hpp>

#include <base/SharedInstance.hpp>

namespace ui {

Device& Device::currentDevice() {
    return base::SharedInstance<Device>::get();
}

void Device::reset() {
    base::SharedInstance<Device>::reset();
}

}
