/*
 * Holds the static side of the ad view: the factories that turn an ad type into a banner or
 * interstitial engine, the version and type names, and the conversion report. A factory checks the
 * delegate, makes the engine and only then starts it through initAdWithTimer. A conversion report
 * lives on its own until its connection ends, and a successful one sets a user default that
 * changes the first-launch flag of later reports.
 */
#include <ads/meridian/MERAdView.hpp>

#include <ads/meridian/MERConfiguration.hpp>
#include <ads/meridian/MERGenericAdView.hpp>
#include <ads/meridian/MERHandshake.hpp>
#include <ads/meridian/MERValues.hpp>
#include <base/SharedValue.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLConnection.hpp>
#include <foundation/UserDefaults.hpp>

#include <string_view>
#include <utility>
#include <vector>

namespace ads::meridian {

namespace {

// One conversion report on its way. It keeps itself in the list of running reports
// until its connection ends.
class ConversionReport final : public base::Object, private foundation::URLConnectionDelegate {
public:
    static void send(foundation::URLRequest request, std::string key) {
        auto report = base::make<ConversionReport>(std::move(key));
        // The list's reference is the one that keeps the report alive once this call returns, so
        // it is stored before the connection starts.
        running().push_back(report);
        report->connection_ = foundation::URLConnection::create(std::move(request), report.get());
    }

private:
    // The reports on their way; the shared instances' reset lets go of them.
    static std::vector<base::Ref<ConversionReport>>& running() {
        return base::SharedValue<std::vector<base::Ref<ConversionReport>>,
            ConversionReport>::edit();
    }
    void didReceiveResponse(
        foundation::URLConnection&, foundation::URLResponse const& response) override {
        // An HTTP error such as 404 still finishes loading normally, so the status is remembered
        // here for connectionDidFinishLoading to judge.
        succeeded_ = response.statusCode() >= 200 && response.statusCode() <= 299;
    }
    void connectionDidFinishLoading(foundation::URLConnection&) override {
        if (succeeded_) {
            auto& defaults = foundation::UserDefaults::standardUserDefaults();
            // Until this is stored, each further call sends firstlaunch=1 again.
            defaults.setBool(true, key_);
            defaults.synchronize();
        }
        finish();
    }
    void didFailWithError(foundation::URLConnection&, foundation::URLError const&) override {
        finish();
    }
    void finish() {
        connection_ = nullptr;
        auto& reports = running();
        for (auto it = reports.begin(); it != reports.end(); ++it) {
            if (it->get() == this) {
                // Released after this call has returned.
                auto self = std::move(*it);
                reports.erase(it);
                // The empty task exists only to own the reference; dropping it here could destroy
                // the report while finish and its caller still run in it.
                foundation::RunLoop::main().perform([self = std::move(self)] {});
                // The erase has invalidated the iterator, so the loop must not go on.
                return;
            }
        }
    }

    std::string key_;
    base::Ref<foundation::URLConnection> connection_;
    bool succeeded_ {false};

    friend base::Factory;
    explicit ConversionReport(std::string key)
        : key_(std::move(key)) { }
};

}

std::string MERAdView::conversionRegisterKey() {
    // Without a display name the key is just "_MERIRegister". A changed format would make
    // installations that have already reported count as first launches again.
    auto name = textOf(
        foundation::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName"));
    return name.value_or("") + "_MERIRegister";
}

void MERAdView::startSynchronousConversionTrackerWithGoalId(std::string const& goalId) {
    if (goalId.empty()) {
        foundation::log("MERSDK: Invalid goal id: goal id must not be nil");
        return;
    }
    auto const& base = MERConfiguration::current().conversionBaseURL;
    if (base.empty()) {
        foundation::log("MERSDK: no conversion tracker is configured; the report is not sent");
        return;
    }
    auto key = conversionRegisterKey();
    // Read when the request is built, so two calls made before the first reply both report a first
    // launch.
    bool const reported = foundation::UserDefaults::standardUserDefaults().boolForKey(key);
    auto escaped
        = [](std::string_view value) { return foundation::addingStrictPercentEscapes(value); };
    // The base URL is joined as it stands, with no slash put in between. Both values are escaped
    // so that their characters cannot split the query.
    ConversionReport::send(
        foundation::URLRequest(base + "handleConversion?goalid=" + escaped(goalId)
            + "&auid=" + escaped(MERConfiguration::current().installationIdentifier)
            + "&firstlaunch=" + (reported ? "0" : "1")),
        std::move(key));
}

base::Ref<MERAdView> MERAdView::adWithFrame(graphics::Rect frame, int type, std::string const& apid,
    MERAdDelegate* delegate, bool loadAd, bool startTimer) {
    if (!delegate) {
        foundation::log("MERSDK: Invalid delegate: delegate must not be nil");
        return nullptr;
    }
    // Typed as the engine because initAdWithTimer is not declared on MERAdView.
    base::Ref<MERGenericAdView> view;
    switch (type) {
    case bannerAdTop:
    case bannerAdBottom:
        view = base::make<MERBannerAdView>(frame, apid, type, delegate);
        break;
    case bannerAdRectangle:
        // Only the caller's origin counts here: a 320 by 53 frame at (10, 20) becomes 300 by 250
        // at (10, 20).
        view = base::make<MERBannerAdView>(
            graphics::Rect {frame.origin, {300, 250}}, apid, type, delegate);
        break;
    case fullScreenAdLaunch:
    case fullScreenAdTransition:
        view = base::make<MERIntersticialAdView>(graphics::Rect {}, apid, type, delegate);
        break;
    default:
        // An unknown type such as 9 is replaced, not passed on: the engine is told bannerAdTop and
        // gets a fixed 320 by 53 size.
        view = base::make<MERBannerAdView>(
            graphics::Rect {frame.origin, {320, 53}}, apid, bannerAdTop, delegate);
        break;
    }
    // The timer flag goes first here, the reverse of this factory's own parameters; both are bool,
    // so a swap would still compile.
    view->initAdWithTimer(startTimer, loadAd);
    return view;
}

base::Ref<MERAdView> MERAdView::interstitialWithType(
    int type, std::string const& apid, MERAdDelegate* delegate, bool loadAd) {
    if (!delegate) {
        foundation::log("MERSDK: Invalid delegate: delegate must not be nil");
        return nullptr;
    }
    // Unlike adWithFrame, an unsuitable type does not fall back to a banner, and nothing is
    // logged.
    if (type != fullScreenAdLaunch && type != fullScreenAdTransition)
        return nullptr;
    base::Ref<MERGenericAdView> view
        = base::make<MERIntersticialAdView>(graphics::Rect {}, apid, type, delegate);
    view->initAdWithTimer(false, loadAd);
    return view;
}

std::string MERAdView::version() {
    std::string_view const full = MERHandshake::sdkVersion;
    auto dash = full.find('-');
    // Only a single dash marks a suffix: "4.2.6-77" gives "4.2.6", while "4.2.6-a-77" comes back
    // whole.
    if (dash == std::string_view::npos || full.find('-', dash + 1) != std::string_view::npos)
        return std::string(full);
    return std::string(full.substr(0, dash));
}

char const* MERAdView::adTypeName(int type) {
    switch (type) {
    case bannerAdBottom:
        return "MERBannerAdBottom";
    case bannerAdRectangle:
        return "MERBannerAdRectangle";
    case fullScreenAdLaunch:
        return "MERFullScreenAdLaunch";
    case fullScreenAdTransition:
        return "MERFullScreenAdTransition";
    // Covers type 1 as well as unknown types, matching the fallback in adWithFrame.
    default:
        return "MERBannerAdTop";
    }
}

}
