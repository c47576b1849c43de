/*
 * Holds the agent's two logging switches and the helpers that depend on them, along with
 * orientation tests, nominal screen sizes and a strict number parser. The switches are atomics
 * shared by the whole process; a caught exception is described only when both are on, and is
 * dropped silently otherwise. Orientation questions end either in the status bar's current
 * orientation or in a name given by the caller, and the screen sizes are built on those answers.
 * The number parser keeps no state and reports bad text by returning nothing.
 */
#include <analytics/KestrelUtil.hpp>

#include <base/SharedValue.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/View.hpp>

#include <base/Exception.hpp>
#include <base/Log.hpp>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace analytics {

namespace {

std::atomic<bool> debugLogEnabled {false};
std::atomic<bool> showErrorInLogEnabled {false};

constexpr char const* hyphenLine = "Kestrel: -----------------------------------------";

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char can hold for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

ui::InterfaceOrientation statusBarOrientation() {
    return ui::Application::sharedApplication().statusBarOrientation();
}

// Debug logging alone lets debugLog write but leaves caught errors undescribed; the show-errors
// switch alone has no effect here.
bool describesErrors() {
    return showErrorInLogEnabled.load() && debugLogEnabled.load();
}

}

// Turning the switch on also registers a callback that turns it off again. That callback passes
// false, so it does not register another one.
void KestrelUtil::setDebugLogEnabled(bool enabled) {
    debugLogEnabled.store(enabled);
    if (enabled)
        base::listValueReset([] { setDebugLogEnabled(false); });
}

bool KestrelUtil::isDebugLogEnabled() {
    return debugLogEnabled.load();
}

void KestrelUtil::setShowErrorInLogEnabled(bool enabled) {
    showErrorInLogEnabled.store(enabled);
}

bool KestrelUtil::isShowErrorInLogEnabled() {
    return showErrorInLogEnabled.load();
}

void KestrelUtil::handleException(std::exception_ptr caught) {
    // The null test has to come before the rethrow below, as rethrowing an empty exception_ptr is
    // undefined.
    if (!caught || !describesErrors())
        return;
    // Rethrowing is how the stored exception's type is recovered. The std::system_error handler
    // has to stay ahead of the one for std::exception, its base class, or the code and domain
    // would not be reached.
    try {
        std::rethrow_exception(caught);
    } catch (base::Exception const& exception) {
        base::logLine("Kestrel: Caught Exception in Kestrel Analytics Code");
        base::logLine(hyphenLine);
        foundation::log("Kestrel: Name:%@ Reason:%@", exception.name(), exception.reason());
        foundation::log("Kestrel: %@", nullptr);
    } catch (std::system_error const& error) {
        base::logLine("Kestrel: Caught Error in Kestrel Analytics Code");
        base::logLine(hyphenLine);
        foundation::log(
            "Kestrel: Code:%d Domain:%@", error.code().value(), error.code().category().name());
        foundation::log("Kestrel: %@", error.what());
    } catch (std::exception const& other) {
        base::logLine("Kestrel: Caught Error in Kestrel Analytics Code");
        foundation::log("Kestrel: %@", other.what());
    } catch (...) {
        base::logLine("Kestrel: Caught Error in Kestrel Analytics Code");
        base::logLine("Kestrel: (unknown)");
    }
}

void KestrelUtil::handleException(base::Value const& object) {
    if (!describesErrors())
        return;
    base::logLine("Kestrel: Caught Error in Kestrel Analytics Code");
    foundation::log("Kestrel: %@", object);
}

bool KestrelUtil::isIPad() {
    return ui::Device::currentDevice().isPad();
}

bool KestrelUtil::canvasInLandscapeRight() {
    return statusBarOrientation() == ui::InterfaceOrientation::LandscapeRight;
}

bool KestrelUtil::canvasInLandscapeLeft() {
    return statusBarOrientation() == ui::InterfaceOrientation::LandscapeLeft;
}

bool KestrelUtil::canvasInPortraitUpsideDown() {
    return statusBarOrientation() == ui::InterfaceOrientation::PortraitUpsideDown;
}

bool KestrelUtil::canvasInLandscape() {
    return canvasInLandscapeRight() || canvasInLandscapeLeft();
}

// A given name decides alone and the status bar is not asked; a name that matches nothing gives
// false, not the current orientation.
bool KestrelUtil::canvasInLandscapeRight(std::optional<std::string_view> name) {
    return name ? equalsIgnoringCase(*name, "landscapeRight") : canvasInLandscapeRight();
}

bool KestrelUtil::canvasInLandscapeLeft(std::optional<std::string_view> name) {
    return name ? equalsIgnoringCase(*name, "landscapeLeft") : canvasInLandscapeLeft();
}

bool KestrelUtil::canvasInPortraitUpsideDown(std::optional<std::string_view> name) {
    return name ? equalsIgnoringCase(*name, "portraitUpsideDown") : canvasInPortraitUpsideDown();
}

bool KestrelUtil::canvasInLandscape(std::optional<std::string_view> name) {
    return canvasInLandscapeRight(name) || canvasInLandscapeLeft(name);
}

// Portrait is the fallback: it stands for any orientation that the three tests do not recognise.
std::string KestrelUtil::getCanvasOrientation() {
    if (canvasInLandscapeRight())
        return "landscapeRight";
    if (canvasInLandscapeLeft())
        return "landscapeLeft";
    if (canvasInPortraitUpsideDown())
        return "portraitUpsideDown";
    return "portrait";
}

namespace {

// The device picks the size and the caller picks the orientation, so a phone in landscape gets
// 480.1 by 320. These are fixed sizes, not the screen's own measurements.
graphics::Rect boundsFor(bool landscape) {
    bool pad = KestrelUtil::isIPad();
    float width = pad ? 768.0f : 320.0f;
    float height = pad ? 1024.1f : 480.1f;
    if (landscape)
        std::swap(width, height);
    return {{0, 0}, {width, height}};
}

}

graphics::Rect KestrelUtil::screenBounds() {
    return boundsFor(canvasInLandscape());
}

// A name that is not one of the two landscape names, such as "portrait" or a misspelt one, gives
// the upright size.
graphics::Rect KestrelUtil::screenBounds(std::optional<std::string_view> name) {
    if (!name)
        return screenBounds();
    return boundsFor(canvasInLandscape(name));
}

void KestrelUtil::removeViewFromSuperview(ui::View* view) {
    if (view)
        view->removeFromSuperview();
}

std::optional<double> KestrelUtil::convertStrToNum(std::string_view string) {
    std::size_t begin = 0;
    std::size_t end = string.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(string[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(string[end - 1])))
        --end;
    // A decimal number: an optional sign, digits (with grouping commas between
    // them), an optional fraction and an optional exponent; nothing else.
    std::string plain;
    // The scan copies accepted characters into plain and checks the grammar itself, because strtod
    // alone would also take hexadecimal, "inf" and "nan" and would ignore trailing text. The copy
    // also supplies the terminating null that a string_view need not have.
    std::size_t i = begin;
    if (i < end && (string[i] == '-' || string[i] == '+'))
        plain += string[i++];
    bool digits = false;
    for (; i < end; ++i) {
        char c = string[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            digits = true;
        } else if (c == ',' && digits && i + 1 < end
            && std::isdigit(static_cast<unsigned char>(string[i + 1]))) {
            // A comma is dropped only between two digits, and group sizes are not checked: "1,234"
            // gives 1234 and "1,2" gives 12. In "12," the comma ends the scan and the text is
            // refused later.
            continue;
        } else {
            break;
        }
    }
    // Digits may stand on either side of the point, so ".5" and "5." both pass, while a lone "."
    // fails the test below.
    if (i < end && string[i] == '.') {
        plain += string[i++];
        for (; i < end && std::isdigit(static_cast<unsigned char>(string[i])); ++i) {
            plain += string[i];
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < end && (string[i] == 'e' || string[i] == 'E')) {
        // Remembers where the exponent began. If no digit follows, as in "1e", the position
        // returns here and the leftover "e" makes the whole text fail.
        std::size_t mark = i;
        std::string exponent = "e";
        ++i;
        if (i < end && (string[i] == '-' || string[i] == '+'))
            exponent += string[i++];
        bool exponentDigits = false;
        for (; i < end && std::isdigit(static_cast<unsigned char>(string[i])); ++i) {
            exponent += string[i];
            exponentDigits = true;
        }
        if (!exponentDigits)
            i = mark;
        else
            plain += exponent;
    }
    if (i != end)
        return std::nullopt;
    double value = std::strtod(plain.c_str(), nullptr);
    // A well-formed number too large for a double, such as "1e999", becomes infinity in strtod and
    // is refused here.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

}
