/*
 * Gathers facts about the device, screen and application and turns them into the parameters of an
 * ad request. Each getter asks currentFacts(), which returns installed facts if there are some and
 * otherwise reads the system anew. Locale, metadata, submodel and the hashed identifiers are kept
 * in the shared instance after their first use, while orientation, screen and audio route are read
 * on each call.
 */
#include <ads/adnoria/ADNIdentifierUtilities.hpp>

#include <ads/adnoria/ADNConfiguration.hpp>
#include <ads/adnoria/ADNNumberUtilities.hpp>
#include <ads/adnoria/ADNStringEncoding.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Hex.hpp>
#include <foundation/Paths.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Strings.hpp>
#include <foundation/SystemInfo.hpp>
#include <foundation/UserDefaults.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/Screen.hpp>

#include <cstdio>

namespace ads::adnoria {

namespace {

// Facts set here replace the live reading as a whole; fields left unset in them are not filled in
// from the system.
std::optional<ADNIdentifierUtilities::Facts>& installedFacts() {
    static std::optional<ADNIdentifierUtilities::Facts> facts;
    return facts;
}

}

ADNIdentifierUtilities::Facts ADNIdentifierUtilities::currentFacts() {
    if (installedFacts())
        return *installedFacts();
    Facts facts;
    auto& device = ui::Device::currentDevice();
    facts.deviceModel = device.isPad() ? "iPad" : "iPhone";
    facts.osVersion = device.systemVersion();
    facts.isPhoneIdiom = !device.isPad();
    auto& screen = ui::Screen::mainScreen();
    // A scale of zero or less is replaced by 1.0, so the density is always positive.
    facts.screenDensity = screen.scale() > 0 ? screen.scale() : 1.0;
    auto bounds = screen.bounds();
    auto& application = ui::Application::sharedApplication();
    auto orientation = application.statusBarOrientation();
    facts.landscape = orientation == ui::InterfaceOrientation::LandscapeRight
        || orientation == ui::InterfaceOrientation::LandscapeLeft;
    facts.screenWidth = bounds.size.width;
    facts.screenHeight = bounds.size.height;
    // Only the first preferred language counts, in lower case: "pt-BR" becomes "pt-br". With no
    // list or an empty one the locale is left as it was.
    if (auto languages
        = foundation::UserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
        languages && !languages->empty())
        facts.locale = foundation::lowercase(languages->front());
    // The live reading uses constants here, so audioRoute() gives 1 and "cap_bs" is left out
    // unless installed facts say otherwise.
    facts.audioRoute = "Speaker";
    facts.canOpenURL = [](std::string const&) { return false; };
    auto& bundle = foundation::Bundle::mainBundle();
    // The value is held in a local because string() hands out a pointer, which is read on the next
    // lines; a value that is not a string leaves the field untouched.
    auto version = bundle.objectForInfoDictionaryKey("CFBundleVersion");
    if (auto const* text = version.string())
        facts.bundleVersion = *text;
    auto identifier = bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
    if (auto const* text = identifier.string())
        facts.bundleIdentifier = *text;
    facts.uniqueIdentifier = ADNConfiguration::current().installationIdentifier;
    if (auto machine = foundation::hardwareMachineName(); !machine.empty())
        facts.deviceSubmodel = std::move(machine);
    auto documents = foundation::Sandbox::searchPathForDirectoriesInDomains(
        foundation::Sandbox::Directory::Documents);
    // The metadata file is looked for beside the Documents folder: "/a/Documents" leads to
    // "/a/iTunesMetadata.plist".
    if (!documents.empty())
        facts.metadataPath = foundation::stringByAppendingPathComponent(
            foundation::stringByDeletingLastPathComponent(documents.front()),
            "iTunesMetadata.plist");
    return facts;
}

ADNIdentifierUtilities& ADNIdentifierUtilities::sharedInstance() {
    return base::SharedInstance<ADNIdentifierUtilities>::get();
}

base::Ref<ADNIdentifierUtilities> ADNIdentifierUtilities::makeShared() {
    auto instance = base::make<ADNIdentifierUtilities>();
    // The idiom is fixed when the shared instance is made and does not follow facts installed
    // later.
    instance->isPhoneIdiom_ = currentFacts().isPhoneIdiom;
    return instance;
}

// Drops the instance along with the facts, since the values it has kept may come from those facts.
void ADNIdentifierUtilities::reset() {
    base::SharedInstance<ADNIdentifierUtilities>::reset();
    installedFacts().reset();
}

// Values the shared instance has already kept stay as they are. To have new facts seen everywhere,
// call reset() first and then this, as reset() also removes installed facts.
void ADNIdentifierUtilities::setFacts(std::optional<Facts> facts) {
    installedFacts() = std::move(facts);
}

void ADNIdentifierUtilities::getOSMajor(int* major, int* minor, int* bugFix) {
    auto parts = foundation::componentsSeparatedBy(currentFacts().osVersion, ".");
    // Missing parts count as 0, so "7.1" reads as 7, 1, 0.
    auto part = [&](std::size_t index) {
        return index < parts.size() ? int(base::Value::integerFromString(parts[index])) : 0;
    };
    if (major)
        *major = part(0);
    if (minor)
        *minor = part(1);
    if (bugFix)
        *bugFix = part(2);
}

bool ADNIdentifierUtilities::isOSAtLeastMajor(int major, int minor, int bug) {
    int osMajor = 0, osMinor = 0, osBug = 0;
    getOSMajor(&osMajor, &osMinor, &osBug);
    // The first part that differs decides: 6.1.3 is not at least 7.0.0, although its later parts
    // are larger. Equal versions pass.
    if (osMajor != major)
        return osMajor > major;
    if (osMinor != minor)
        return osMinor > minor;
    return osBug >= bug;
}

base::Ref<base::Dictionary> ADNIdentifierUtilities::readITunesMetadataFileAt(
    std::string const& path) {
    if (auto dictionary = foundation::PropertyList::dictionaryWithContentsOfFile(path))
        return dictionary;
    // An unreadable file gives an empty dictionary, so callers need no null check.
    return base::Dictionary::create();
}

std::string ADNIdentifierUtilities::deviceModel() const {
    return currentFacts().deviceModel;
}

std::string ADNIdentifierUtilities::osVersion() const {
    return currentFacts().osVersion;
}

double ADNIdentifierUtilities::screenDensity() const {
    auto density = currentFacts().screenDensity;
    // Checked again because installed facts skip the correction made in currentFacts().
    return density > 0 ? density : 1.0;
}

std::pair<double, double> ADNIdentifierUtilities::screenSize() const {
    auto facts = currentFacts();
    return {facts.screenWidth, facts.screenHeight};
}

bool ADNIdentifierUtilities::isOrientationLandscape() const {
    return currentFacts().landscape;
}

std::optional<std::string> const& ADNIdentifierUtilities::locale() {
    // The outer optional records that the lookup was made, so a missing locale is remembered too
    // and not looked up again.
    if (!locale_)
        locale_ = currentFacts().locale;
    return *locale_;
}

base::Ref<base::Dictionary> const& ADNIdentifierUtilities::iTunesMetadata() {
    if (!iTunesMetadata_) {
        auto path = currentFacts().metadataPath;
        iTunesMetadata_ = path ? readITunesMetadataFileAt(*path) : base::Dictionary::create();
    }
    return iTunesMetadata_;
}

// Both forms come from one MD5 digest and are set together, so either getter may run first. The 16
// bytes give 32 upper-case hex digits, or 22 web-safe Base64 characters without the two padding
// signs.
void ADNIdentifierUtilities::makeDeviceIdentifiers() {
    auto digest = foundation::Digest::md5(currentFacts().uniqueIdentifier);
    deviceIdentifier_ = foundation::Hex::encode(digest, foundation::HexCase::Upper);
    auto encoding = ADNStringEncoding::rfc4648Base64WebsafeStringEncoding();
    encoding->setDoPad(false);
    deviceIdentifierBase64_ = encoding->encode(digest);
}

std::string const& ADNIdentifierUtilities::deviceIdentifier() {
    if (!deviceIdentifier_)
        makeDeviceIdentifiers();
    return *deviceIdentifier_;
}

std::string const& ADNIdentifierUtilities::deviceIdentifierBase64() {
    if (!deviceIdentifierBase64_)
        makeDeviceIdentifiers();
    return *deviceIdentifierBase64_;
}

std::optional<std::string> const& ADNIdentifierUtilities::deviceSubmodel() {
    if (!deviceSubmodel_)
        deviceSubmodel_ = currentFacts().deviceSubmodel;
    return *deviceSubmodel_;
}

int ADNIdentifierUtilities::audioRoute() const {
    // A missing route counts the same as "Speaker", but an empty one has its own number. The names
    // are compared exactly, so any other spelling falls through to 5.
    auto route = currentFacts().audioRoute;
    if (!route)
        return 1;
    if (route->empty())
        return 3;
    if (*route == "Headphone" || *route == "Headset")
        return 2;
    if (*route == "Speaker")
        return 1;
    return 5;
}

base::Ref<base::Dictionary> ADNIdentifierUtilities::canOpenURLs(
    std::vector<std::string> const& urls) const {
    auto facts = currentFacts();
    auto result = base::Dictionary::create();
    // Every URL gets an entry; without a canOpenURL function all of them are false.
    for (auto const& url : urls)
        result->setObject(url, bool(facts.canOpenURL && facts.canOpenURL(url)));
    return result;
}

std::string ADNIdentifierUtilities::stringWithFloat(double value) {
    return ADNNumberUtilities::stringWithFloat(value);
}

base::Ref<base::Dictionary> ADNIdentifierUtilities::parameters() {
    // This snapshot serves only the fields read directly below; the helpers called here read the
    // facts again or use their kept values.
    auto facts = currentFacts();
    auto result = base::Dictionary::create();
    // Sent only when the model says iPad although the instance was made under the phone idiom.
    if (facts.deviceModel == "iPad" && isPhoneIdiom_)
        result->setObject("ios_ipadc", "1");
    result->setObject("ios_metadata", iTunesMetadata());
    std::string appName;
    if (facts.bundleVersion)
        appName = *facts.bundleVersion + ".";
    // Version "12" and identifier "com.example.app" give "12.iphone.com.example.app"; without a
    // version the name starts at "iphone.".
    result->setObject("app_name", appName + "iphone." + facts.bundleIdentifier);
    result->setObject("isu", deviceIdentifier());
    if (!facts.deviceModel.empty())
        result->setObject("platform", facts.deviceModel);
    if (deviceSubmodel())
        result->setObject("submodel", *deviceSubmodel());
    if (locale())
        result->setObject("hl", *locale());
    result->setObject("u_audio", std::to_string(audioRoute()));
    result->setObject("u_so", isOrientationLandscape() ? "l" : "p");
    result->setObject("u_sd", stringWithFloat(screenDensity()));
    auto [width, height] = screenSize();
    result->setObject("u_w", stringWithFloat(width));
    result->setObject("u_h", stringWithFloat(height));
    auto open = canOpenURLs({"itms-books://", "kindle://home"});
    // The two answers form a bit mask: 1 for the first scheme, 2 for the second, 3 for both. At 0
    // the key is left out.
    int readers = (open->objectForKey("itms-books://").boolValue() ? 1 : 0)
        + (open->objectForKey("kindle://home").boolValue() ? 2 : 0);
    if (readers)
        result->setObject("cap_bs", readers);
    return result;
}

}
