/*
 * Turns a reply's native parameters into one Meridian banner view and relays that view's events to
 * the base adapter's report calls. A load reads the parameters, picks size and type, drops the
 * previous view, makes a new one and starts it; success, failure, taps and dismissals then come
 * back through the delegate methods. The view points back at this adapter, so it is detached
 * before it is let go, on a new load as on destruction.
 */
#include <ads/mosaic/MXMeridianAdapter.hpp>

#include <ads/mosaic/MXAdView.hpp>
#include <ads/mosaic/MXLogging.hpp>

namespace ads::mosaic {

base::Ref<MXMeridianAdapter> MXMeridianAdapter::initWithAdapterDelegate(
    MXAdapterDelegate* delegate) {
    return base::make<MXMeridianAdapter>(delegate);
}

MXMeridianAdapter::~MXMeridianAdapter() {
    tearDownExistingAdView();
}

// Exactly 300 by 250 gives the rectangle; everything else, such as 320 by 50 or the 0 by 0 of a
// missing header, gives the 320 by 53 top banner. A missing unit id becomes an empty text.
void MXMeridianAdapter::applyNativeParams(MXNativeParams const& params) {
    if (params.adWidth == 300 && params.adHeight == 250) {
        merAdSize_ = graphics::makeSize(300, 250);
        merAdType_ = meridian::MERAdView::bannerAdRectangle;
    } else {
        merAdSize_ = graphics::makeSize(320, 53);
        merAdType_ = meridian::MERAdView::bannerAdTop;
    }
    merAdApid_ = params.adUnitID.value_or("");
}

void MXMeridianAdapter::getAdWithParams(foundation::HTTPHeaderFields const& params) {
    auto const native = nativeParamsOrFail(params, "Meridian");
    if (!native)
        return;
    applyNativeParams(*native);
    tearDownExistingAdView();
    merAdView_ = meridian::MERAdView::adWithFrame(
        graphics::makeRect(0, 0, merAdSize_.width, merAdSize_.height), merAdType_, merAdApid_, this,
        false, false);
    if (!merAdView_) {
        reportDidFailToLoadAd();
        return;
    }
    // The local reference keeps the view alive through refreshAd, even if a callback during it
    // makes this adapter drop merAdView_.
    base::Ref<meridian::MERAdView> view = merAdView_;
    view->refreshAd();
}

void MXMeridianAdapter::tearDownExistingAdView() {
    if (!merAdView_)
        return;
    // The member is emptied first, so a nested call finds nothing left to tear down.
    auto view = std::move(merAdView_);
    view->setRefreshTimerEnabled(false);
    view->setDelegate(nullptr);
}

std::optional<meridian::MERRequestData> MXMeridianAdapter::requestData() {
    meridian::MERRequestData data {{"vendor", vendorName}};
    auto* adView = delegate() ? delegate()->adView() : nullptr;
    if (adView && adView->locationDescriptionPair()) {
        auto const& pair = *adView->locationDescriptionPair();
        data.emplace_back("lat", pair[0]);
        data.emplace_back("lon", pair[1]);
    }
    return data;
}

void MXMeridianAdapter::adRequestSucceeded(meridian::MERAdView& view) {
    reportDidFinishLoadingAd(base::Ref<ui::View>(&view), true);
}

void MXMeridianAdapter::adRequestFailed(meridian::MERAdView&) {
    reportDidFailToLoadAd();
}

void MXMeridianAdapter::adWasTapped(meridian::MERAdView&) {
    reportUserActionWillBegin();
}

void MXMeridianAdapter::applicationWillTerminateFromAd() {
    reportUserWillLeaveApplication();
}

// A video ad leaves nothing in the banner's place once its video has gone (ended, closed
// or failed, or the page it opened closed): the banner asks to close, as a creative that
// closes itself does, so that its owner takes it off the screen.
void MXMeridianAdapter::adModalWasDismissed() {
    // Reporting the end of the action may make the owner release this adapter; the reference keeps
    // it alive for the checks that follow.
    base::Ref<MXMeridianAdapter> keep(this);
    reportUserActionDidEnd();
    if (!merAdView_ || !merAdView_->isVideoAdOver() || !delegate())
        return;
    if (auto* banner = delegate()->adView())
        banner->didCloseAd();
}

}
