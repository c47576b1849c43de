/*
 * Gives each Adnoria test the same starting point and clears up behind it. The constructor moves
 * the sandbox to a temporary folder, resets the client and then sets up configuration, device
 * facts, random seed, reachability and time; the destructor resets the client again and puts the
 * old sandbox root back. The state is global to the process, so the order of these steps matters.
 */
#include "AdnoriaTestSupport.hpp"

#include <ads/adnoria/ADNConfiguration.hpp>
#include <ads/adnoria/ADNNetworkChecker.hpp>
#include <ads/adnoria/ADNNetworkUtilities.hpp>
#include <ads/adnoria/ADNNotificationCenter.hpp>
#include <ads/adnoria/ADNObjectPrivate.hpp>
#include <ads/adnoria/ADNOpener.hpp>
#include <ads/adnoria/ADNPrivateUtilities.hpp>
#include <ads/adnoria/ADNSignals.hpp>
#include <ads/adnoria/ADNStatistics.hpp>
#include <ads/adnoria/ADNWebViewDelegate.hpp>

#include <foundation/NotificationCenter.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <services/Accelerometer.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>

namespace test {

namespace {

// Runs at both ends of a test, because these are static settings that would otherwise carry over
// into the next one.
void resetClient() {
    foundation::RunLoop::main().reset();
    ads::adnoria::ADNOpener::resetWaitCount();
    ads::adnoria::ADNWebViewDelegate::setVibrateHandler(nullptr);
    ads::adnoria::ADNIdentifierUtilities::reset();
    ads::adnoria::ADNSignals::reset();
    ads::adnoria::ADNPrivateUtilities::removeAll();
    ads::adnoria::ADNNetworkUtilities::resetUserAgentString();
}

}

std::array<std::uint8_t, 16> AdnoriaTest::testKey() {
    return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
        0xee, 0xff};
}

ads::adnoria::ADNIdentifierUtilities::Facts AdnoriaTest::fakeFacts() {
    ads::adnoria::ADNIdentifierUtilities::Facts facts;
    facts.deviceModel = "iPhone";
    facts.osVersion = "4.3";
    facts.isPhoneIdiom = true;
    facts.screenDensity = 2.0;
    facts.screenWidth = 320.0;
    facts.screenHeight = 480.0;
    facts.landscape = false;
    facts.locale = "en";
    facts.audioRoute = "Speaker";
    facts.canOpenURL = [](std::string const&) { return false; };
    facts.bundleVersion = "1.2";
    facts.bundleIdentifier = "com.quillaby.salon";
    facts.uniqueIdentifier = InstallationIdentifier;
    facts.deviceSubmodel = "x86_64";
    return facts;
}

AdnoriaTest::AdnoriaTest()
    : previousRoot_(foundation::Sandbox::root()) {
    // The root moves first, so that the user defaults are reset with the temporary folder already
    // in place. The previous root was read in the initializer list, before this change.
    foundation::Sandbox::setRoot(dir.path().string());
    foundation::UserDefaults::resetStandardUserDefaults();
    resetClient();
    // Configuration and facts come after resetClient(), which would otherwise wipe the identifier
    // and signal settings made here.
    ads::adnoria::ADNConfiguration configuration;
    configuration.adHost = "ads.adnoria.test";
    configuration.scriptHost = "script.adnoria.test";
    configuration.errorDomain = "test.adnoria.error";
    configuration.locationKey = testKey();
    configuration.installationIdentifier = InstallationIdentifier;
    ads::adnoria::ADNConfiguration::setUp(configuration);
    ads::adnoria::ADNIdentifierUtilities::setFacts(fakeFacts());
    ads::adnoria::ADNSignals::setRandomSeed(42);
    ads::adnoria::ADNSignals::setFactsProvider([] {
        ads::adnoria::ADNSignals::DeviceFacts facts;
        facts.systemName = "iPhone";
        facts.systemVersion = "4.3";
        facts.deviceText = InstallationIdentifier;
        return facts;
    });
    // The network value of the signal reads the forced state, not the machine's.
    foundation::Reachability::setForcedFlags(foundation::ReachabilityFlags::Reachable);
    setUnixTime(1300000000);
}

AdnoriaTest::~AdnoriaTest() {
    // The body runs before the members are destroyed, so the manual clock and the temporary folder
    // still exist during the reset, and the root has left the folder before it goes.
    resetClient();
    foundation::UserDefaults::resetStandardUserDefaults();
    foundation::Sandbox::setRoot(previousRoot_);
}

void AdnoriaTest::setUnixTime(double seconds) {
    // The clock counts from the start of 2001, which is 978307200 seconds after the start of 1970:
    // 1300000000 becomes 321692800.
    clock->setWallTime(seconds - 978307200.0);
}

}
