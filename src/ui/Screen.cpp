/*
 * Lends the display's surface to one taker at a time and reports its size and scale, with fixed
 * defaults while there is none.
 */
#include <ui/Screen.hpp>

#include <base/SharedInstance.hpp>

namespace ui {

Screen& Screen::mainScreen() {
    return base::SharedInstance<Screen>::get();
}

void Screen::reset() {
    base::SharedInstance<Screen>::reset();
}

graphics::Rect Screen::bounds() const {
    if (!surface_)
        return graphics::makeRect(0, 0, 480, 320);
    return graphics::makeRect(
        0, 0, float(surface_->widthPoints()), float(surface_->heightPoints()));
}

float Screen::scale() const {
    return surface_ ? surface_->scale() : 1.0f;
}

void Screen::setSurface(base::Ref<graphics::Surface> surface) {
    surface_ = std::move(surface);
    taken_ = false;
}

base::Ref<graphics::Surface> Screen::takeSurface() {
    if (!surface_ || taken_)
        return nullptr;
    taken_ = true;
    return surface_;
}

void Screen::giveBack(graphics::Surface const* surface) {
    // A view returning a surface that has since been replaced must not free the new one, which may
    // be taken already.
    if (surface && surface == surface_.get())
        taken_ = false;
}

}
