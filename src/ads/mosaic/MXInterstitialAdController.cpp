/*
 * Runs a full-screen ad for one ad unit, between an ad view that fetches it and a parent that
 * dismisses it. loadAd starts the ad view; the reply's headers reach
 * adViewDidReceiveResponseParams, which sets the close button and orientation and, for a
 * full-screen type, makes an adapter and lets it load. Success on either path sets ready_ and
 * tells the parent. show then goes through the adapter or presents this controller, and the same
 * appear and disappear methods serve both ways.
 */
#include <ads/mosaic/MXInterstitialAdController.hpp>

#include <ads/mosaic/MXAdapterMap.hpp>
#include <ads/mosaic/MXLogging.hpp>
#include <base/SharedInstance.hpp>
#include <ui/Application.hpp>
#include <ui/Image.hpp>
#include <ui/NavigationController.hpp>
#include <ui/Screen.hpp>

#include <algorithm>
#include <mutex>

namespace ads::mosaic {

namespace {

// The controllers made so far, one for each ad unit.
class Registry final : public base::Object {
public:
    std::mutex mutex;
    std::vector<base::Ref<MXInterstitialAdController>> controllers;

private:
    friend base::Factory;
    Registry() = default;
};

Registry& registry() {
    return base::SharedInstance<Registry>::get();
}

}

std::vector<base::Ref<MXInterstitialAdController>> const&
MXInterstitialAdController::sharedInterstitialAdControllers() {
    return registry().controllers;
}

// Searches and adds under one lock, so two callers asking for the same new id cannot both register
// a controller. The caller gets a plain reference, good only while the registry or someone else
// holds the controller.
MXInterstitialAdController& MXInterstitialAdController::interstitialAdControllerForAdUnitId(
    std::string const& adUnitId) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    for (auto const& controller : shared.controllers)
        if (controller->adUnitId() == adUnitId)
            return *controller;
    shared.controllers.push_back(initWithAdUnitId(adUnitId, nullptr));
    return *shared.controllers.back();
}

void MXInterstitialAdController::removeSharedInterstitialAdController(
    MXInterstitialAdController& controller) {
    // Locals go in reverse order, so the lock is released before this reference; if it was the
    // last one, the destructor runs with the mutex free. Removing an unregistered controller
    // changes nothing.
    base::Ref<MXInterstitialAdController> keep(&controller);
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.controllers,
        [&](auto const& registered) { return registered.get() == &controller; });
}

void MXInterstitialAdController::removeAllSharedInterstitialAdControllers() {
    // Filled under the lock but released when the function returns, so no controller is destroyed
    // while the mutex is held.
    std::vector<base::Ref<MXInterstitialAdController>> gone;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        gone.swap(shared.controllers);
    }
}

base::Ref<MXInterstitialAdController> MXInterstitialAdController::initWithAdUnitId(
    std::string const& adUnitId, ui::ViewController* parent) {
    return base::make<MXInterstitialAdController>(adUnitId, parent);
}

MXInterstitialAdController::MXInterstitialAdController(
    std::string const& adUnitId, ui::ViewController* parent)
    : adView_(
        MXInterstitialAdView::initWithAdUnitId(adUnitId, ui::Screen::mainScreen().bounds().size))
    , parent_(parent)
    , adUnitId_(adUnitId) {
    adView_->setIgnoresAutorefresh(true);
    adView_->setDelegate(this);
    adView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}

MXInterstitialAdController::~MXInterstitialAdController() {
    // The ad view is reference-counted and may outlive this object, and the adapter keeps a plain
    // pointer to it; both are cut off so that neither calls a destroyed controller.
    adView_->setDelegate(nullptr);
    if (currentAdapter_)
        currentAdapter_->unregisterDelegate();
}

MXInterstitialAdControllerDelegate* MXInterstitialAdController::parentDelegate() const {
    // A weak parent reads as null once it is gone, and the cast gives null for a parent without
    // the interface, so callers must test the result.
    return dynamic_cast<MXInterstitialAdControllerDelegate*>(parent_.get());
}

void MXInterstitialAdController::loadView() {
    auto view = ui::View::create(ui::Screen::mainScreen().bounds());
    view->setBackgroundColor(ui::Color::blackColor());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->addSubview(adView_);
    // Must come before layoutCloseButton, which places the button in view().
    setView(view);
    layoutCloseButton();
}

void MXInterstitialAdController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    adView_->adViewDidAppear();
}

void MXInterstitialAdController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // With another controller presented on top, the ad is only covered, so its disappearance is
    // not reported yet.
    if (!presentedViewController())
        interstitialDidDisappearForAdapter(nullptr);
}

void MXInterstitialAdController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    // layoutCloseButton adds a button to the view only when it has none, so a kept one would be
    // missing from the next view.
    closeButton_ = nullptr;
}

bool MXInterstitialAdController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    bool const portrait = orientation == ui::InterfaceOrientation::Portrait
        || orientation == ui::InterfaceOrientation::PortraitUpsideDown;
    bool const landscape = orientation == ui::InterfaceOrientation::LandscapeLeft
        || orientation == ui::InterfaceOrientation::LandscapeRight;
    switch (orientationType_) {
    case PortraitOnly:
        return portrait;
    case LandscapeOnly:
        return landscape;
    default:
        return true;
    }
}

void MXInterstitialAdController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    ui::ViewController::didRotateFromInterfaceOrientation(from);
    // The argument is the orientation left behind; the ad view is given the new one.
    adView_->rotateToOrientation(interfaceOrientation());
}

void MXInterstitialAdController::setCloseButtonImageNamed(std::string const& name) {
    if (!closeButton_)
        return;
    closeButton_->setImage(ui::Image::imageNamed(name), ui::ControlState::Normal);
    closeButton_->sizeToFit();
}

void MXInterstitialAdController::layoutCloseButton() {
    auto* root = view();
    if (!closeButton_) {
        closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        closeButton_->setAutoresizingMask(
            ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
        closeButton_->addTarget(
            this, [this](ui::Control&, ui::Event*) { closeButtonPressed(); },
            ui::ControlEvents::TouchUpInside);
        // The image comes first because it gives the button its size. In a view 320 wide, a 30 by
        // 30 button lands at x = 320 - (30 + 6) = 284, y = 6; the flexible left and bottom margins
        // keep it in that corner when the view resizes.
        setCloseButtonImageNamed(closeButtonImageName);
        auto const size = closeButton_->frame().size;
        closeButton_->setFrame(
            graphics::makeRect(root->bounds().size.width - (size.width + closeButtonInset),
                closeButtonInset, size.width, size.height));
        root->addSubview(closeButton_);
        root->bringSubviewToFront(closeButton_.get());
    }
    if (closeButtonType_ == CloseButtonShown) {
        setCloseButtonImageNamed(closeButtonImageName);
        closeButton_->setHidden(false);
    } else {
        closeButton_->setHidden(true);
    }
}

void MXInterstitialAdController::loadAd() {
    // An earlier ad no longer counts as ready; only a success report sets this again.
    ready_ = false;
    adView_->loadAd();
}

void MXInterstitialAdController::show() {
    if (currentAdapter_) {
        // A failure reported during the call clears currentAdapter_, so this reference keeps the
        // adapter alive until the call returns.
        base::Ref<MXBaseInterstitialAdapter> adapter = currentAdapter_;
        adapter->showInterstitialFromViewController(parent_.get());
        return;
    }
    auto* parent = parent_.get();
    if (!parent) {
        MXLogErrorMessage("Interstitial ad controller (%p) has no parent to be shown over.", this);
        return;
    }
    base::Ref<MXInterstitialAdController> self(this);
    // The parent is told before the bars are read, so a bar it changes in that callback is
    // remembered in its changed state.
    interstitialWillAppearForAdapter(nullptr);
    auto& application = ui::Application::sharedApplication();
    statusBarWasHidden_ = application.isStatusBarHidden();
    application.setStatusBarHidden(true);
    auto* navigation = parent->navigationController();
    navigationBarWasHidden_ = navigation && navigation->isNavigationBarHidden();
    if (navigation)
        navigation->setNavigationBarHidden(true, true);
    barsHiddenByShow_ = true;
    parent->presentModalViewController(self, true);
    interstitialDidAppearForAdapter(nullptr);
}

void MXInterstitialAdController::closeButtonPressed() {
    // The parent may let go of the controller in dismissInterstitial, so it holds itself to the
    // end.
    base::Ref<MXInterstitialAdController> self(this);
    // Only what show changed is put back: a close without a show leaves the bars alone.
    if (barsHiddenByShow_) {
        // Cleared so that a second press leaves the bars alone. If the status bar was visible
        // before show, statusBarWasHidden_ is false and the bar returns; one that was hidden stays
        // hidden.
        barsHiddenByShow_ = false;
        ui::Application::sharedApplication().setStatusBarHidden(statusBarWasHidden_);
        if (auto* navigation = parent_.get() ? parent_.get()->navigationController() : nullptr)
            navigation->setNavigationBarHidden(navigationBarWasHidden_, false);
    }
    interstitialWillDisappearForAdapter(nullptr);
    if (auto* delegate = parentDelegate())
        delegate->dismissInterstitial(*this);
}

void MXInterstitialAdController::adViewDidLoadAd(MXAdView&) {
    ready_ = true;
    if (auto* delegate = parentDelegate())
        delegate->interstitialDidLoadAd(*this);
}

void MXInterstitialAdController::adViewDidFailToLoadAd(MXAdView&) {
    ready_ = false;
    if (auto* delegate = parentDelegate())
        delegate->interstitialDidFailToLoadAd(*this);
}

void MXInterstitialAdController::willPresentModalViewForAd(MXAdView& view) {
    if (auto* delegate = parentDelegate())
        delegate->willPresentModalViewForAd(view);
}

void MXInterstitialAdController::didDismissModalViewForAd(MXAdView& view) {
    if (auto* delegate = parentDelegate())
        delegate->didDismissModalViewForAd(view);
}

void MXInterstitialAdController::adViewDidReceiveResponseParams(
    MXAdView&, foundation::HTTPHeaderFields const& headers) {
    base::Ref<MXInterstitialAdController> self(this);
    // Any value other than "None" shows the button.
    closeButtonType_
        = headers.valueForKey("X-Closebutton") == "None" ? CloseButtonNone : CloseButtonShown;
    layoutCloseButton();

    auto const orientation = headers.valueForKey("X-Orientation");
    orientationType_ = orientation == "p" ? PortraitOnly
        : orientation == "l"              ? LandscapeOnly
                                          : AnyOrientation;

    auto const fullAdType = headers.valueForKey("X-Fulladtype");
    if (fullAdType.empty())
        return;
    auto factory = MXAdapterMap::sharedAdapterMap().interstitialClassForAdapterType(fullAdType);
    if (!factory) {
        // No full-screen adapter of that type in the program (a banner adapter is none).
        adapterDidFailToLoadAdWithError(nullptr, {});
        return;
    }
    // The reports below do not look at which adapter sent them, so the old one must lose its
    // pointer here or a late report from it would count as the new one's.
    if (currentAdapter_)
        currentAdapter_->unregisterDelegate();
    currentAdapter_ = factory(*this);
    if (!currentAdapter_) {
        adapterDidFailToLoadAdWithError(nullptr, {});
        return;
    }
    // An adapter may fail at once and come back into adapterDidFailToLoadAdWithError, which drops
    // currentAdapter_; this reference keeps it alive through its own call.
    base::Ref<MXBaseInterstitialAdapter> adapter = currentAdapter_;
    adapter->getAdWithParams(headers);
}

void MXInterstitialAdController::adViewShouldClose(MXAdView&) {
    closeButtonPressed();
}

void MXInterstitialAdController::adapterDidFinishLoadingAd(MXBaseInterstitialAdapter*) {
    ready_ = true;
    // The adapter was started by this controller, so the ad manager's loading state is ended here
    // too.
    if (auto* manager = adView_->adManager())
        manager->setIsLoading(false);
    if (auto* delegate = parentDelegate())
        delegate->interstitialDidLoadAd(*this);
}

void MXInterstitialAdController::adapterDidFailToLoadAdWithError(
    MXBaseInterstitialAdapter* adapter, std::string const& error) {
    base::Ref<MXInterstitialAdController> self(this);
    ready_ = false;
    MXLogErrorMessage("Interstitial adapter (%p) failed to load ad. Error: %@", adapter, error);
    if (currentAdapter_) {
        currentAdapter_->unregisterDelegate();
        currentAdapter_ = nullptr;
    }
    // The failure goes on to the ad manager; the parent is not told directly from here.
    if (auto* manager = adView_->adManager())
        manager->adapterDidFailToLoadAdWithError(nullptr, error);
}

void MXInterstitialAdController::interstitialWillAppearForAdapter(MXBaseInterstitialAdapter*) {
    // Counted here so that show and an adapter's own presentation both record the impression.
    if (auto* manager = adView_->adManager())
        manager->trackImpression();
    if (auto* delegate = parentDelegate())
        delegate->interstitialWillAppear(*this);
}

void MXInterstitialAdController::interstitialDidAppearForAdapter(MXBaseInterstitialAdapter*) {
    if (auto* delegate = parentDelegate())
        delegate->interstitialDidAppear(*this);
}

void MXInterstitialAdController::interstitialWillDisappearForAdapter(MXBaseInterstitialAdapter*) {
    if (auto* delegate = parentDelegate())
        delegate->interstitialWillDisappear(*this);
}

void MXInterstitialAdController::interstitialDidDisappearForAdapter(MXBaseInterstitialAdapter*) {
    if (auto* delegate = parentDelegate())
        delegate->interstitialDidDisappear(*this);
}

}
