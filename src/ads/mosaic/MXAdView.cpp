/*
 * Shows one ad creative at a time inside a banner and hands loading, refreshing and rotation to
 * the ad manager. Calls go out through the manager, and a finished creative comes back through
 * setAdContentView, which starts the transition and leaves finishTransition to drop the old
 * creative. The location text is derived state, rebuilt when one of its inputs is set. Without a
 * manager the forwarding calls do nothing.
 */
#include <ads/mosaic/MXAdView.hpp>

#include <ads/mosaic/MXLogging.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Clock.hpp>
#include <ui/ScrollView.hpp>
#include <ui/WebView.hpp>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

namespace ads::mosaic {

namespace {

// The generator of the refresh jitter, seeded by the time it is first used.
class RandomSource final : public base::Object {
public:
    // Guards generator: hold it for each draw and each reseeding.
    std::mutex mutex;
    std::minstd_rand generator {static_cast<unsigned>(foundation::Clock::current().wallTime())};

private:
    friend base::Factory;
    RandomSource() = default;
};

RandomSource& randomSource() {
    return base::SharedInstance<RandomSource>::get();
}

// A coordinate narrowed to a float, with at most precision fraction digits and no
// trailing zeros, as a number formatter writes it.
std::string coordinateText(double coordinate, unsigned precision) {
    // Large enough for any finite float: sign, 39 digits, point and 15 decimals make 56 characters
    // plus the terminator.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", int(std::min(precision, 15u)),
        double(static_cast<float>(coordinate)));
    std::string text(buffer);
    // Zeros are cut only behind a decimal point, so 12.5 at precision 6 goes from "12.500000" to
    // "12.5", while 120 at precision 0 stays "120".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value such as -0.0000001 prints as "-0.000000" at precision 6 and is cut
    // down to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

}

int MXAdView::randomAnimationType() {
    auto& source = randomSource();
    std::lock_guard lock(source.mutex);
    // The remainder is 0 to 4, so the result is 2 to 6, the range setAdContentView animates; a
    // draw of 13 gives 3 + 2 = 5, a downward curl.
    return int(source.generator() % 5) + 2;
}

void MXAdView::seedRandomAnimationType(unsigned seed) {
    auto& source = randomSource();
    std::lock_guard lock(source.mutex);
    source.generator.seed(seed);
}

base::Ref<MXAdView> MXAdView::initWithAdUnitId(std::string const& adUnitId, graphics::Size size) {
    auto view = base::make<MXAdView>(adUnitId, size);
    // The manager takes a reference to the view, so it can only be made once the view exists.
    view->adManager_ = MXAdManager::initWithAdView(*view);
    return view;
}

MXAdView::MXAdView(std::string const& adUnitId, graphics::Size size)
    : View(graphics::makeRect(0, 0, size.width, size.height))
    , adUnitId_(adUnitId.empty() ? defaultAdUnitId : adUnitId)
    , originalSize_(size)
    , creativeSize_(size) {
    setBackgroundColor(ui::Color::clearColor());
    setClipsToBounds(true);
}

// The creative and the manager are reference counted and may outlive the banner, so the links that
// could call back are cut here.
MXAdView::~MXAdView() {
    delegate_ = nullptr;
    if (auto* webView = dynamic_cast<ui::WebView*>(adContentView_.get()))
        webView->setDelegate(nullptr);
    if (adManager_)
        adManager_->setAdView(nullptr);
}

void MXAdView::setAdUnitId(std::string adUnitId) {
    // An empty id is stored as it is; only the constructor puts the default in its place.
    adUnitId_ = std::move(adUnitId);
    if (adManager_)
        adManager_->setAdUnitId(adUnitId_);
}

std::string MXAdView::keywords() const {
    // No manager and no keywords both read as an empty string.
    return adManager_ && adManager_->keywords() ? *adManager_->keywords() : std::string();
}

void MXAdView::setKeywords(std::optional<std::string> keywords) {
    if (adManager_)
        adManager_->setKeywords(std::move(keywords));
}

void MXAdView::setLocation(std::optional<MXLocation> location) {
    // Leaving early is sound because the other two inputs of the pair, the enabled flag and the
    // precision, rebuild it in their own setters.
    if (location == location_)
        return;
    location_ = location;
    recomputeLocationPair();
}

void MXAdView::setLocationEnabled(bool enabled) {
    locationEnabled_ = enabled;
    recomputeLocationPair();
}

void MXAdView::setLocationPrecision(unsigned precision) {
    locationPrecision_ = precision;
    recomputeLocationPair();
}

// Must run after every change to the location, the enabled flag or the precision, since readers
// get the stored pair and nothing is computed on reading.
void MXAdView::recomputeLocationPair() {
    if (location_ && locationEnabled_)
        locationDescriptionPair_
            = std::array<std::string, 2> {coordinateText(location_->latitude, locationPrecision_),
                coordinateText(location_->longitude, locationPrecision_)};
    else
        locationDescriptionPair_.reset();
}

void MXAdView::setIgnoresAutorefresh(bool ignores) {
    ignoresAutorefresh_ = ignores;
    if (adManager_)
        adManager_->setIgnoresAutorefresh(ignores);
}

void MXAdView::loadAd() {
    loadAdWithURL(std::nullopt);
}

void MXAdView::refreshAd() {
    if (adManager_)
        adManager_->refreshAd();
}

void MXAdView::forceRefreshAd() {
    if (adManager_)
        adManager_->forceRefreshAd();
}

void MXAdView::loadAdWithURL(std::optional<std::string> url) {
    if (adManager_)
        adManager_->loadAdWithURL(std::move(url));
}

void MXAdView::rotateToOrientation(ui::InterfaceOrientation orientation) {
    if (adManager_)
        adManager_->rotateToOrientation(orientation);
}

void MXAdView::adViewDidAppear() {
    if (auto* webView = dynamic_cast<ui::WebView*>(adContentView_.get()))
        webView->stringByEvaluatingJavaScriptFromString("webviewDidAppear();");
}

void MXAdView::didCloseAd() {
    // The delegate may let go of the banner while it handles the close, so this reference keeps it
    // alive until the method returns.
    base::Ref<MXAdView> self(this);
    if (auto* webView = dynamic_cast<ui::WebView*>(adContentView_.get()))
        webView->stringByEvaluatingJavaScriptFromString("webviewDidClose();");
    if (delegate_)
        delegate_->adViewShouldClose(*this);
}

// The banner stays hidden until setAdContentView receives the next creative. It is hidden before
// the delegate hears of the failure, so a delegate that changes the visibility has the last word.
void MXAdView::backFillWithNothing() {
    setBackgroundColor(ui::Color::clearColor());
    setHidden(true);
    if (delegate_)
        delegate_->adViewDidFailToLoadAd(*this);
}

void MXAdView::customEventDidLoadAd() {
    if (adManager_)
        adManager_->customEventDidLoadAd();
}

void MXAdView::customEventDidFailToLoadAd() {
    if (adManager_)
        adManager_->customEventDidFailToLoadAd();
}

graphics::Size MXAdView::adContentViewSize() const {
    return adContentView_ ? adContentView_->bounds().size : originalSize_;
}

// A web view scrolls through a scroll view among its direct subviews, so the setting goes there,
// bouncing included. A creative that is itself a scroll view keeps its own bounce setting.
void MXAdView::applyScrollSetting(ui::View& view) {
    if (dynamic_cast<ui::WebView*>(&view)) {
        for (auto const& subview : view.subviews()) {
            if (auto* scroll = dynamic_cast<ui::ScrollView*>(subview.get())) {
                scroll->setScrollEnabled(scrollable_);
                scroll->setBounces(scrollable_);
            }
        }
    } else if (auto* scroll = dynamic_cast<ui::ScrollView*>(&view)) {
        scroll->setScrollEnabled(scrollable_);
    }
}

void MXAdView::setAdContentView(base::Ref<ui::View> view) {
    if (!view)
        return;
    setHidden(false);
    applyScrollSetting(*view);

    // The first creative has nothing to replace and appears without animation, whatever the type.
    // Type 1 is then resolved to a concrete type, so the code below sees only final values.
    int type = adContentView_ ? animationType_ : 0;
    if (type == 1)
        type = randomAnimationType();
    MXLogDebugMessage("Ad view (%p) is using animationType: %d", this, type);
    // Types the server does not define show the creative at once.
    if (type < 2 || type > 6) {
        addSubview(view);
        finishTransition(view);
        return;
    }
    // The stop handler holds both the banner and the new creative, so neither can go away during
    // the one-second animation. Until it runs, adContentView_ still names the old creative.
    base::Ref<MXAdView> self(this);
    ui::View::beginAnimations(transitionAnimationID, view.get());
    ui::View::setAnimationDelegate(this);
    ui::View::setAnimationDuration(1.0);
    ui::View::setAnimationDidStopSelector(
        [self, view](std::string const& animationID, bool, void*) {
            if (animationID == transitionAnimationID)
                self->finishTransition(view);
        });
    if (type == 6) {
        ui::View::setAnimationCurve(ui::AnimationCurve::Linear);
        // Transparent before it is added and opaque after, so the animation fades it in over the
        // old creative.
        view->setAlpha(0);
        addSubview(view);
        view->setAlpha(1.0f);
    } else {
        addSubview(view);
        auto const transition = type == 2 ? ui::AnimationTransition::FlipFromLeft
            : type == 3                   ? ui::AnimationTransition::FlipFromRight
            : type == 4                   ? ui::AnimationTransition::CurlUp
                                          : ui::AnimationTransition::CurlDown;
        // The transition is set on the banner, the container of both creatives, and not on the new
        // creative alone.
        ui::View::setAnimationTransition(transition, this, true);
    }
    ui::View::commitAnimations();
}

void MXAdView::finishTransition(base::Ref<ui::View> view) {
    // Showing the current creative again must not remove it, hence the comparison.
    if (adContentView_ && adContentView_ != view) {
        adContentView_->removeFromSuperview();
        if (auto* webView = dynamic_cast<ui::WebView*>(adContentView_.get())) {
            // The delegate goes first, so that stopping the load is not reported to it.
            webView->setDelegate(nullptr);
            webView->stopLoading();
            if (adManager_)
                adManager_->removeWebviewFromPool(webView);
        }
    }
    // Assigned last, because webView above is a plain pointer into the old creative and this
    // reference may be the only one keeping that alive.
    adContentView_ = std::move(view);
}

}
