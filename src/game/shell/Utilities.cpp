/*
 * Answers the game's small questions about device, files, network and store by forwarding to the
 * foundation and ui layers and reducing their results to plain values. Failures mostly come back
 * as false, none or a quiet return, so callers must test the result. Nothing is held in memory
 * between calls; the installation identifier persists through a file in the sandbox. Store links
 * take one route: find the configured host, format the address, hand it to the application object.
 */
#include <game/shell/Utilities.hpp>

#include <foundation/AtomicFile.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Dates.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Format.hpp>
#include <foundation/Hex.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Random.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Strings.hpp>
#include <foundation/TimeZone.hpp>
#include <foundation/URLParts.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/ServerConfig.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace game {

namespace {

// The installation's identifier, in the sandbox's Library folder.
constexpr char const* identifierFile = "DeviceIdentifier";
constexpr std::size_t identifierLength = 40;
constexpr char const* installationList = "com.apple.mobile.installation.plist";

// Demands the exact form newIdentifier produces, so a file cut short, one with upper-case digits
// or one with a trailing newline (41 characters) is rejected.
bool isIdentifier(std::string_view text) {
    return text.size() == identifierLength
        && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string newIdentifier() {
    // A generator of its own, seeded from the system: seeding the shared one for a
    // scripted play must not make every installation's identifier the same.
    foundation::Arc4Random generator;
    std::string identifier;
    // Each draw from 0 to 15 gives one hexadecimal digit, that is 4 bits, so 40 digits carry 160
    // random bits.
    while (identifier.size() < identifierLength)
        identifier.push_back(foundation::Hex::digit(unsigned(generator.uniform(16))));
    return identifier;
}

// Paths the device names ("/var/mobile/...", "~/...") map into the sandbox; any
// other path (the bundle's, the sandbox's own) is a path on this machine already.
std::string machinePath(std::string_view path) {
    if (path.starts_with("/var/mobile") || path.starts_with("/private/var/mobile")
        || path.starts_with("~")) {
        // When the sandbox gives no mapping, the path falls through and is returned unchanged.
        if (auto mapped = foundation::Sandbox::devicePath(path))
            return *mapped;
    }
    return std::string(path);
}

// Reachable without a connection having to be dialled first.
bool reachableWithoutConnecting(std::optional<std::uint32_t> flags) {
    // No flags means the state could not be read, which counts as unreachable.
    if (!flags)
        return false;
    // Both conditions matter: a host flagged Reachable together with ConnectionRequired still
    // gives false.
    return (*flags & foundation::ReachabilityFlags::Reachable)
        && !(*flags & foundation::ReachabilityFlags::ConnectionRequired);
}

// Turns an empty text into none, so that logError passes an absent reason to the formatter as a
// missing value.
std::optional<std::string> textOrNone(std::string const& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

}

// --- the device ---

bool Utilities::isiPad() {
    return ui::Device::currentDevice().isPad();
}

float Utilities::getOSVersion() {
    // Only the leading number counts, so "4.3.1" and "4.3.2" compare as equal.
    return base::Value(ui::Device::currentDevice().systemVersion()).floatValue();
}

std::string Utilities::getDeviceName() {
    return ui::Device::currentDevice().name();
}

std::string Utilities::getUDID() {
    auto path = foundation::Sandbox::libraryPath() + "/" + identifierFile;
    // Written once per installation, so no later write would clear what a write
    // killed midway left beside it.
    foundation::AtomicFile::removeStaleTemporaries(path);
    // When the read gives nothing, a new identifier is made without a log line; contents that fail
    // isIdentifier are logged first and then replaced.
    if (auto stored = foundation::AtomicFile::read(path, 1024)) {
        std::string text(stored->begin(), stored->end());
        if (isIdentifier(text))
            return text;
        base::logLine("The installation identifier was unreadable; a new one was made");
    }
    auto identifier = newIdentifier();
    foundation::AtomicFile::write(path, identifier);
    return identifier;
}

// --- files ---

std::optional<std::string> Utilities::getPathForResource(std::string_view fileName) {
    // Only the last dot splits: "a.b.png" is looked up as name "a.b" with extension "png". A name
    // without a dot is looked up with an empty extension.
    auto dot = fileName.rfind('.');
    auto& bundle = foundation::Bundle::mainBundle();
    if (dot == std::string_view::npos)
        return bundle.pathForResource(fileName, "");
    return bundle.pathForResource(fileName.substr(0, dot), fileName.substr(dot + 1));
}

std::optional<std::string> Utilities::getPathForSavedData(std::string_view fileName) {
    auto folder = foundation::Sandbox::devicePath(foundation::Sandbox::dataFolderDevicePath);
    if (!folder)
        return std::nullopt;
    std::error_code error;
    // The folder is made before the name is checked, so it exists even after a refused name. An
    // error here is dropped and shows only when the caller opens the returned path.
    std::filesystem::create_directories(*folder, error);
    auto path = foundation::Sandbox::safeJoin(*folder, fileName);
    if (!path)
        foundation::log(
            "Refused the data file name \"%@\": it leads out of the data folder", fileName);
    return path;
}

bool Utilities::isFileExist(std::string_view path) {
    std::error_code error;
    // Passing the error object makes a failed check answer false where the other overload would
    // throw.
    return !path.empty() && std::filesystem::exists(machinePath(path), error);
}

void Utilities::deleteFile(std::string_view path) {
    // Only what the game keeps in its sandbox may go, and never the sandbox whole.
    auto target = foundation::Sandbox::devicePath(path);
    if (!target || *target == foundation::Sandbox::root())
        return;
    std::error_code error;
    // A folder goes with everything in it; a path that does not exist is not an error.
    std::filesystem::remove_all(*target, error);
}

// --- the network ---

bool Utilities::reachable(std::string_view address) {
    // Escaping comes first so that an address with spaces can still be parsed. Only the host is
    // then asked about: path and query play no part in the answer.
    auto escaped = foundation::addingPercentEscapes(address, foundation::StringEncoding::Ascii);
    if (!escaped)
        return false;
    auto url = foundation::URLParts::parse(*escaped);
    if (!url || url->host.empty())
        return false;
    auto target = foundation::Reachability::reachabilityWithHostName(url->host);
    return target && reachableWithoutConnecting(target->flags());
}

bool Utilities::haveInternetConnection() {
    auto target = foundation::Reachability::reachabilityForInternetConnection();
    return target && reachableWithoutConnecting(target->flags());
}

void Utilities::showInternetConnectionAlert() {
    AlertPresenter::shared().showAlert(
        "Connection Error", "Please make sure your device is connected to the Internet.", "OK");
}

// --- conversions ---

std::string Utilities::getMD5(std::string_view text) {
    return foundation::Digest::hashHex(
        foundation::Digest::Algorithm::MD5, text, foundation::HexCase::Upper);
}

base::Date Utilities::convertDateToLocalTimeZone(base::Date date, std::string_view timeZoneName) {
    auto zone = foundation::TimeZone::named(timeZoneName);
    // Both offsets are taken at the given date, so each zone's daylight saving on that day counts.
    // From a zone at -18000 to a local zone at +3600, the date moves by 18000 + 3600 = 21600
    // seconds, six hours later.
    int from = zone ? zone->secondsFromGMT(date) : 0;
    int to = foundation::TimeZone::local().secondsFromGMT(date);
    return {date.seconds - from + to};
}

std::string Utilities::formatNumber(int number) {
    // Widened before the sign is dropped, because the lowest int has no positive counterpart in
    // int: -2147483648 gives "-2,147,483,648".
    auto magnitude = std::to_string(std::llabs(static_cast<long long>(number)));
    std::string grouped;
    for (std::size_t i = 0; i < magnitude.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for "1234567" before
        // index 1 (six left) and index 4 (three left). The test on i keeps "123456" from starting
        // with a comma.
        if (i > 0 && (magnitude.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(magnitude[i]);
    }
    return number < 0 ? "-" + grouped : grouped;
}

float Utilities::inBetweenFromValue(float a, float b, float percentage) {
    // The percentage is a fraction and is not clamped, so values outside 0 to 1 go past the ends.
    // From 10 to 4 at 0.25 the result is 10 - 6 x 0.25 = 8.5.
    if (a < b)
        return a + (b - a) * percentage;
    if (b < a)
        return a - (a - b) * percentage;
    return b;
}

void Utilities::logCurrentTime() {
    foundation::log("%@", foundation::now());
}

void Utilities::logError(foundation::URLError const* error) {
    if (!error) {
        base::logLine("Error log is null!");
        return;
    }
    // The errors of this platform carry no recovery suggestion.
    foundation::log("%@\n%@\n%@", error->localizedDescription, textOrNone(error->failureReason),
        std::optional<std::string>());
}

// --- view fades ---

void Utilities::fadeInUIView(ui::View& view, float speed) {
    // At speed 1 each call adds 0.1, so a full fade takes about ten calls and its duration depends
    // on the frame rate.
    if (view.alpha() < 1)
        view.setAlpha(view.alpha() + speed * 0.1f);
}

void Utilities::fadeOutUIView(ui::View& view, float speed) {
    if (view.alpha() > 0)
        view.setAlpha(view.alpha() - speed * 0.1f);
}

void Utilities::flashUIView(ui::View& view, float speed) {
    // The wave's phase comes from the clock, so views flashed at the same speed share one rhythm.
    // The 64-bit type is needed because the seconds times 1000 outgrow 32 bits.
    auto ticks = static_cast<std::int64_t>(foundation::now().seconds * speed * 1000);
    // One cycle is 2000 ticks, two seconds at speed 1. The second half is folded back: tick 1500
    // gives 1.5 and then 2 - 1.5 = 0.5.
    float target = float(ticks % 2000) * 0.001f;
    if (target > 1)
        target = 2 - target;
    float step = speed * 0.1f;
    float alpha = view.alpha();
    // Within one step the opacity lands on the wave, which avoids swinging around it. Further away
    // it moves by one step only, so a view that starts at another opacity eases in without a jump.
    if (std::fabs(target - alpha) <= step)
        view.setAlpha(target);
    else
        view.setAlpha(alpha < target ? alpha + step : alpha - step);
}

// --- store links ---

namespace {

// The configured store host, or nothing (with a logged line) when none is set.
std::optional<std::string> storeHost() {
    // An empty host would make a malformed link, so it becomes none and both callers stop there.
    auto host = ServerConfig::appStoreHost();
    if (host.empty()) {
        base::logLine("No application store host is configured; the store link is not opened.");
        return std::nullopt;
    }
    return host;
}

}

void Utilities::launchAppStore(std::string_view applicationID) {
    auto host = storeHost();
    if (!host)
        return;
    auto url = foundation::format(
        "https://%@/WebObjects/MZStore.woa/wa/viewSoftware?id=%@&mt=8", *host, applicationID);
    ui::Application::sharedApplication().openExternalURL(url);
}

void Utilities::launchAppStoreReview(std::string_view applicationID) {
    // launchAppStore looks up the host itself, so the tablet path returns before the lookup below.
    if (isiPad()) {
        launchAppStore(applicationID);
        return;
    }
    auto host = storeHost();
    if (!host)
        return;
    // The itms-apps scheme opens the store application directly, where an https link would go
    // through the browser.
    auto url = foundation::format("itms-apps://%@/WebObjects/MZStore.woa/wa/"
                                  "viewContentsUserReviews?type=Purple+Software&id=%@",
        *host, applicationID);
    ui::Application::sharedApplication().openExternalURL(url);
}

bool Utilities::checkAppInstalled(std::string_view bundleIdentifier) {
    // The platform keeps its list of installed applications in the caches of the
    // home folder. (The list was also looked for two folders above the home
    // folder, which lies outside the sandbox here, so that place is not read.)
    auto path = foundation::Sandbox::cachesPath() + "/" + installationList;
    std::error_code error;
    // A missing list is an ordinary case and simply means "not installed".
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    auto list = foundation::PropertyList::dictionaryWithContentsOfFile(path);
    if (!list)
        return false;
    // Bundle identifiers are the keys inside each group. A group that is missing or not a
    // dictionary gives null and is skipped, so a list with only "User" still works.
    for (char const* group : {"System", "User"}) {
        auto const* applications = list->objectForKey(group).dictionary();
        if (applications && applications->contains(bundleIdentifier))
            return true;
    }
    return false;
}

}
