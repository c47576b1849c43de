/*
 * Counts clicks, navigations and requests and times ad events, then hands the results over as the
 * parameters of the next ad request. Counters and flags live in an ADNStatisticsCore, timings in
 * an ADNTimingManager. urlForClick opens the "pcl" timing and hangs the click's values on it,
 * addClickTrackingURL may add another, and parameters() flattens timings, values and non-zero
 * counters into one dictionary before clearing them. Calling parameters() therefore consumes the
 * data, and its result has to be used.
 */
#include <ads/adnoria/ADNStatistics.hpp>

#include <ads/adnoria/ADNConfiguration.hpp>
#include <ads/adnoria/ADNNetworkUtilities.hpp>
#include <ads/adnoria/ADNSignals.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/Clock.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLParts.hpp>
#include <foundation/UserDefaults.hpp>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace ads::adnoria {

namespace {

// The host name of the configured ad host, which may be given with or without a
// scheme and port.
std::string adNetworkDomain() {
    std::string host = ADNConfiguration::current().adHost;
    if (host.find("://") != std::string::npos) {
        auto parts = foundation::URLParts::parse(host);
        return parts ? parts->host : std::string();
    }
    // Without a port or path the search finds nothing and the whole text is kept; "Ads.Host:8080"
    // becomes "ads.host". An unparsable URL above gives an empty name, which makes
    // addClickTrackingURL ignore every ping.
    auto end = host.find_first_of(":/");
    return foundation::lowercase(host.substr(0, end));
}

bool isBridgeURL(std::string const& url) {
    auto lower = foundation::lowercase(url);
    return foundation::hasPrefix(lower, "anmsg:") || foundation::hasPrefix(lower, "adnoria:");
}

}

ADNStatistics& ADNStatistics::sharedStatistics() {
    return base::SharedInstance<ADNStatistics>::get();
}

void ADNStatistics::releaseSharedStatistics() {
    base::SharedInstance<ADNStatistics>::reset();
}

base::Ref<ADNStatistics> ADNStatistics::makeShared() {
    // The instance saves itself when it goes, through the standard user defaults
    // (which name their file by the main bundle). The program drops it at exit, before
    // those are destroyed: the handler is registered after they are made.
    foundation::UserDefaults::standardUserDefaults();
    // Exit handlers and static destructors run in reverse order, which is why the defaults are
    // touched first. The flag keeps a second creation after a release from registering the handler
    // again.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { releaseSharedStatistics(); }); });
    return base::make<ADNStatistics>();
}

// Building the core also loads the counters saved under "adnoria_stats_shared", so counts continue
// from the last run.
ADNStatistics::ADNStatistics()
    : statistics_(ADNStatisticsCore::initWithIdentifier("shared"))
    , timingMgr_(ADNTimingManager::initWithIdentifier("shared")) {
}

std::array<char const*, 8> const& ADNStatistics::allTimingNames() {
    static std::array<char const*, 8> const names {
        "prl", "pcl", "pai", "ppcl", "pcrl", "plpl", "plpd", "ptime"};
    return names;
}

void ADNStatistics::incrementClickCount() {
    statistics_->addValue(1, "pcc");
}

// The key stays in the store with 0, which parameters() leaves out just like a missing key.
void ADNStatistics::resetClickCount() {
    statistics_->setNumber(0, "pcc");
}

void ADNStatistics::incrementPageNavigationCount() {
    statistics_->addValue(1, "plpnc");
}

void ADNStatistics::resetPageNavigationCount() {
    statistics_->setNumber(0, "plpnc");
}

void ADNStatistics::incrementSSLPageNavigationCount() {
    statistics_->addValue(1, "plpsnc");
}

void ADNStatistics::resetSSLPageNavigationCount() {
    statistics_->setNumber(0, "plpsnc");
}

void ADNStatistics::incrementAdRequestCount() {
    statistics_->addValue(1, "preqs");
}

void ADNStatistics::setAdRequestCount(std::int64_t count) {
    statistics_->setNumber(count, "preqs");
}

std::int64_t ADNStatistics::adRequestCount() const {
    return statistics_->numberForKey("preqs").longLongValue();
}

// Flags share one store with the counters, so a name must not equal a counter's key.
void ADNStatistics::setFlagWithParameterName(std::string const& name) {
    statistics_->setNumber(1, name);
}

void ADNStatistics::resetFlagWithParameterName(std::string const& name) {
    statistics_->removeObjectForKey(name);
}

void ADNStatistics::startTimingNamed(std::string const& name) {
    // The old timing goes first, along with the values attached to it, so a new click does not
    // inherit the "pai" or "pit" of the last one.
    timingMgr_->removeTimingForCategory(name);
    timingMgr_->addTimingWithCategory(name)->start();
}

void ADNStatistics::endTimingNamed(std::string const& name) {
    if (auto timing = timingMgr_->timingForCategory(name))
        timing->end();
}

// Null when no timing of that name exists; callers have to check.
base::Ref<ADNTiming> ADNStatistics::timingNamed(std::string const& name) const {
    return timingMgr_->timingForCategory(name);
}

void ADNStatistics::removeTimingNamed(std::string const& name) {
    timingMgr_->removeTimingForCategory(name);
}

bool ADNStatistics::isTimingClick() const {
    auto timing = timingNamed("pcl");
    return timing && timing->isActive();
}

void ADNStatistics::synchronize() {
    statistics_->synchronize();
    timingMgr_->synchronize();
}

std::string ADNStatistics::urlForClick(std::string const& url) {
    if (isBridgeURL(url) || url == "about:blank")
        return url;
    incrementClickCount();
    startTimingNamed("pcl");
    // "pcrl" runs only until the end of this function and so measures the preparation of the URL,
    // while "pcl" is left open. A "ppcl" timing, if there is one, ends with the click.
    startTimingNamed("pcrl");
    endTimingNamed("ppcl");
    // Not null, since "pcl" was started just above. parameters() uses the date to work out how
    // long the click lasted.
    auto click = timingNamed("pcl");
    click->setValue(base::Date {foundation::Clock::current().wallTime()}, "date");
    std::string result = url;
    auto ai = ADNNetworkUtilities::parameterValueForKey("ai", url);
    if (ai && !ai->empty()) {
        click->setValue(*ai, "pai");
        std::string signal;
        // The signal already reads "ms=<value>", so it is passed as a key without a value. A URL
        // without "ai" comes back as given, though its click has been counted.
        if (ADNSignals::clickSignalText(*ai, &signal) && !signal.empty())
            result = ADNNetworkUtilities::appendQueryKey(signal, std::nullopt, result);
    }
    endTimingNamed("pcrl");
    return result;
}

base::Ref<base::Dictionary> ADNStatistics::parameters() {
    auto result = base::Dictionary::create();
    // Held for the whole function, so the click stays valid when the loop below removes its
    // timing. Without a click there is nothing for "ppcl" to precede, and it is dropped
    // unreported.
    auto click = timingNamed("pcl");
    if (!click)
        removeTimingNamed("ppcl");
    std::int64_t clickDuration = 0;
    if (click) {
        // Only a click that sent the application to the background is measured by wall time. A
        // date of 100.0 read at 102.5 gives 2500 milliseconds, and a clock set back still gives a
        // positive number.
        if (statistics_->numberForKey("pclb").longLongValue() != 0) {
            auto stored = click->valueForKey("date");
            if (auto const* date = stored.date()) {
                double seconds = std::fabs(foundation::Clock::current().wallTime() - date->seconds);
                clickDuration = std::int64_t(seconds * 1000.0);
            }
        }
        // The date serves this calculation alone; left in place, the loop below would copy it into
        // the result.
        click->removeValueForKey("date");
    }
    for (char const* name : allTimingNames()) {
        auto timing = timingNamed(name);
        if (!timing)
            continue;
        result->setObject(name, timing->elapsedMillisecondsString());
        auto values = timing->keysAndValues();
        for (auto const& [key, value] : *values)
            result->setObject(key, value);
        if (std::string_view(name) != "ptime")
            removeTimingNamed(name);
    }
    // Has to follow the loop, since it replaces the elapsed time stored there under "pcl".
    if (clickDuration != 0)
        result->setObject("pcl", clickDuration);
    for (char const* key :
        {"preqs", "pcbo", "aoi_timedout", "aoi_nofill", "pclb", "plpnc", "plpsnc", "pcc"}) {
        auto value = statistics_->numberForKey(key);
        if (value.longLongValue() != 0)
            result->setObject(key, value);
    }
    // Cleared only after the values were read above. "preqs" is missing here and below because the
    // request count carries on.
    for (char const* flag : {"pcbo", "aoi_timedout", "aoi_nofill", "pclb"})
        resetFlagWithParameterName(flag);
    resetPageNavigationCount();
    resetSSLPageNavigationCount();
    resetClickCount();
    return result;
}

void ADNStatistics::addClickTrackingURL(std::string const& url) {
    auto parts = foundation::URLParts::parse(url);
    auto domain = adNetworkDomain();
    // The empty domain needs its own check, since every host ends with an empty suffix.
    if (!parts || domain.empty() || !foundation::hasSuffix(parts->host, domain))
        return;
    // At least one character must remain after the first four: "/abcXYZ" gives "XYZ". Without a
    // click timing the value is dropped.
    if (parts->path.size() < 5)
        return;
    if (auto click = timingNamed("pcl"))
        click->setValue(parts->path.substr(4), "pit");
}

}
