/*
 * Builds and tears down the surroundings that the offer-wall tests share: sandbox, locale,
 * reachability, configuration and the recorder of notifications. The constructor puts them in
 * place before a test body runs, the recorder last, and the destructor stops the recorder before
 * it undoes anything else. In between, tests wait by running the main run loop, which lets the
 * client's requests finish and fills the list of notifications.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXFeaturedAppView.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXUserAccountManager.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/URLConnection.hpp>
#include <foundation/UserDefaults.hpp>
#include <ui/Device.hpp>

#include <csignal>
#include <cstdlib>

namespace test {

namespace {

void resetClient() {
    ads::bountix::BTXFeaturedAppView::resetShared();
    ads::bountix::BTXOffersWebView::resetShared();
}

}

// The servers are members declared in the class, so they are already built when the body asks for
// their base URLs. LC_ALL, LC_MESSAGES and LANGUAGE are removed because they outrank LANG, which
// is to decide the locale.
BountixTest::BountixTest()
    : previousRoot_(foundation::Sandbox::root()) {
    // A test that cancels a request closes the socket under the TLS server's write.
    std::signal(SIGPIPE, SIG_IGN);
    // Switched before the defaults are dropped, so whatever opens them next finds the temporary
    // directory in place.
    foundation::Sandbox::setRoot(dir.path().string());
    foundation::UserDefaults::resetStandardUserDefaults();
    resetClient();
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANGUAGE");
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    foundation::Reachability::setForcedFlags(
        foundation::ReachabilityFlags::Reachable | foundation::ReachabilityFlags::IsDirect);
    foundation::URLConnection::setCertificateAuthorityFile(LoopbackServer::caFile());
    ads::bountix::BTXConfiguration configuration;
    configuration.primaryHost = primary.baseURL();
    configuration.fallbackHost = fallback.baseURL();
    configuration.affiliateHost = primary.baseURL();
    configuration.installationIdentifier = InstallationIdentifier;
    // Short enough that a test can time out with an answer delayed by 5.
    configuration.connectTimeout = 2;
    ads::bountix::BTXConfiguration::setUp(configuration);
    observation_ = foundation::NotificationCenter::defaultCenter().observe(
        "", [this](foundation::Notification const& notification) {
            // Searching backwards from position 0 tests the prefix alone; a name with "BTX_"
            // further in is not recorded.
            if (notification.name().rfind("BTX_", 0) != 0)
                return;
            auto entry = notification.name();
            if (auto const* info = notification.userInfo().dictionary())
                entry += " " + info->objectForKey("points").stringValue();
            notifications.push_back(entry);
        });
}

// The recorder goes first because its handler writes to this object, and the sandbox root goes
// back last, once the defaults are dropped.
BountixTest::~BountixTest() {
    observation_.cancel();
    resetClient();
    foundation::UserDefaults::resetStandardUserDefaults();
    foundation::Sandbox::setRoot(previousRoot_);
}

bool BountixTest::waitForNotifications(std::size_t count, double timeoutSeconds) {
    bool arrived = foundation::RunLoop::main().runUntil(
        [&] { return notifications.size() >= count; }, timeoutSeconds);
    // The predicate never holds, so the loop runs for the full 0.1 seconds; the result of the
    // first wait is what is returned.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
    return arrived;
}

}
