/*
 * Supplies the hashed id, screen scale, user agent and percent-encoding. The hashed id and user
 * agent live in one shared object behind its mutex: each is made on first request and copied out
 * to callers, until MXResetDeviceHelpers clears both.
 */
#include <ads/mosaic/MXDeviceHelpers.hpp>

#include <ads/mosaic/MXConfiguration.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Strings.hpp>
#include <ui/Screen.hpp>
#include <ui/WebView.hpp>

#include <mutex>
#include <optional>

namespace ads::mosaic {

namespace {

// What the helpers work out once.
class Kept final : public base::Object {
public:
    std::mutex mutex;
    std::optional<std::string> hashedIdentifier;
    std::optional<std::string> userAgent;

private:
    friend base::Factory;
    Kept() = default;
};

Kept& kept() {
    return base::SharedInstance<Kept>::get();
}

}

std::string MXHashedDeviceIdentifier() {
    auto& state = kept();
    std::lock_guard lock(state.mutex);
    // The text is "sha:" plus 40 digits, 44 characters; a later MXConfiguration::setUp does not
    // change it before a reset.
    if (!state.hashedIdentifier) {
        auto const& identifier = MXConfiguration::current().installationIdentifier;
        state.hashedIdentifier = "sha:"
            + foundation::Digest::hashHex(foundation::Digest::Algorithm::SHA1,
                foundation::ByteView(identifier), foundation::HexCase::Upper);
    }
    return *state.hashedIdentifier;
}

float MXMainScreenScale() {
    return ui::Screen::mainScreen().scale();
}

std::string MXBrowserUserAgent() {
    auto& state = kept();
    {
        std::lock_guard lock(state.mutex);
        if (state.userAgent)
            return *state.userAgent;
    }
    // Main thread: the web view is asked outside the lock.
    auto answer
        = ui::WebView::create()->stringByEvaluatingJavaScriptFromString("navigator.userAgent");
    // The fallback is kept like a real answer, so the web view is not asked again before a reset.
    if (answer.empty())
        answer = MXFallbackUserAgent;
    // The lock was free while the web view ran, so another caller may have stored a text
    // meanwhile; the first one stored wins and is returned.
    std::lock_guard lock(state.mutex);
    if (!state.userAgent)
        state.userAgent = std::move(answer);
    return *state.userAgent;
}

std::string URLEncodedString(std::string_view text) {
    return foundation::addingStrictPercentEscapes(text);
}

void MXResetDeviceHelpers() {
    auto& state = kept();
    std::lock_guard lock(state.mutex);
    state.hashedIdentifier.reset();
    state.userAgent.reset();
}

}
