/*
 * Runs the offer video player from request to close and places it on screen. A call on the facade
 * goes through the view host to the handler, which sizes the shared player and asks it for the
 * offer's cached movie. Playback does not start there: bufferVideoWithPath waits for the player's
 * load state, and loadStateChanged then lays out the layer and starts it. closeVideoView stops the
 * movie and animates the player out, and giveBackNotification detaches it after the transition and
 * tells the delegate and the observers. The same main view is used again for the next offer.
 */
#include <ads/bountix/BTXVideoView.hpp>

#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXOffers.hpp>
#include <ads/bountix/BTXUtil.hpp>
#include <ads/bountix/BTXVideoLayer.hpp>
#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BTXViews.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/Verify.hpp>
#include <foundation/Perform.hpp>
#include <ui/Button.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/View.hpp>
#include <ui/ViewController.hpp>

#include <numbers>
#include <utility>

namespace ads::bountix {

base::Ref<BTXVideoView> BTXVideoView::initWithDelegate(BTXVideoAdDelegate* delegate) {
    auto view = base::make<BTXVideoView>();
    view->adDelegate_ = delegate;
    view->build();
    return view;
}

// The layers are also held by the main view and may outlive this object, so their players, timers
// and observers are shut down here. Both are null if build has not run.
BTXVideoView::~BTXVideoView() {
    for (auto* layer : {iPhoneLayer_.get(), iPadLayer_.get()})
        if (layer)
            layer->cleanupVideo();
}

void BTXVideoView::build() {
    // The player's top view holds both screens; the device's own is used and the other
    // kept invisible.
    mainView_ = ui::View::create({0, 0, 480, 320});
    mainView_->setBackgroundColor(ui::Color::blackColor());
    iPhoneLayer_ = BTXVideoLayer::create();
    iPadLayer_ = BTXVideoLayer::create();
    mainView_->addSubview(iPhoneLayer_);
    mainView_->addSubview(iPadLayer_);
    bindControls(*iPhoneLayer_);
    bindControls(*iPadLayer_);
    bool const pad = BTXUtil::isPad();
    mainVideoLayer_ = pad ? iPadLayer_ : iPhoneLayer_;
    (pad ? iPhoneLayer_ : iPadLayer_)->setAlpha(0);
    // The empty frame is a placeholder until refreshViewWithFrame sizes the overlay. Overlay and
    // close button are added after the layers so that they lie above them.
    loadingViewController_ = BTXLoadingViewController::initWithFrame({});
    mainView_->addSubview(base::Ref<ui::View>(loadingViewController_->view()));
    loadingCloseButton_ = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    loadingCloseButton_->setTitle("Close", ui::ControlState::Normal);
    loadingCloseButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { closeVideoView(); },
        ui::ControlEvents::TouchUpInside);
    loadingCloseButton_->setHidden(true);
    mainView_->addSubview(loadingCloseButton_);
    // Lays the layer out without a movie, which leaves its completion screen hidden from the
    // start.
    mainVideoLayer_->cleanupVideo();
    mainVideoLayer_->setVideoView(mainView_.get());
    isVideoReady_ = false;
}

// The two custom buttons are missing here because the layer binds them itself. Replay goes through
// playActiveVideo, so the delegate hears videoAdBegan again on each replay.
void BTXVideoView::bindControls(BTXVideoLayer& layer) {
    auto bind = [this](ui::Button* button, auto action) {
        button->addTarget(
            this, [this, action](ui::Control&, ui::Event*) { (this->*action)(); },
            ui::ControlEvents::TouchUpInside);
    };
    bind(layer.replayButton(), &BTXVideoView::playActiveVideo);
    bind(layer.backToVideoButton(), &BTXVideoView::backToVideo);
    bind(layer.doneButton(), &BTXVideoView::closeVideoView);
    bind(layer.backButton(), &BTXVideoView::closeVideoView);
}

// The player is always landscape. A landscape place (the game's window, on the phone and the
// tablet) takes it as it is, upright and as large as the place; only a portrait place has it
// laid on its side, a quarter turn, its bounds the place's sides swapped.
void BTXVideoView::refreshViewWithFrame(graphics::Rect rect) {
    // An earlier portrait call may have left a quarter turn, which has to go before the new frame
    // is set.
    mainView_->setTransform(graphics::AffineTransform::identity());
    mainView_->setFrame(rect);
    if (!ui::standsInLandscape(rect.size)) {
        mainView_->setTransform(
            graphics::AffineTransform::makeRotation(float(std::numbers::pi / 2)));
        // For a place of 320 by 480 the bounds become 480 by 320, and the quarter turn makes them
        // cover the place again. The layout below reads these bounds, so it has to follow.
        mainView_->setBounds({0, 0, rect.size.height, rect.size.width});
    }
    mainVideoLayer_->setVideoView(mainView_.get());
    // The overlay lies inside the player, so it takes the player's own bounds.
    loadingViewController_->view()->setFrame(mainView_->bounds());
    auto const size = mainView_->bounds().size;
    // The same spot as the layer's Done button: at a width of 480 both start at 400.
    loadingCloseButton_->setFrame({size.width - 80, 7, 70, 30});
}

// Keeps at most one spare player. bufferVideoWithPath takes it and leaves null, so a later call
// can make the next one.
void BTXVideoView::prepareForCachedVideo() {
    if (waitingPlayer_)
        return;
    waitingPlayer_ = ui::MoviePlayerController::create("");
}

bool BTXVideoView::playVideoWithOfferID(std::string const& offerID) {
    auto cached = BTXVideoManager::sharedBTXVideoManager().getCachedVideoDictonary();
    auto const* entry = cached ? cached->objectForKey(offerID).dictionary() : nullptr;
    // path points into the cached dictionary, so cached has to stay in scope until
    // bufferVideoWithPath is done.
    auto const* path = entry ? entry->objectForKey(BTXVideoObjDataLocation).string() : nullptr;
    if (!path || path->empty()) {
        BTXLog::logWithLevel(BTXLog::Error, "Error: no video on the device for offer " + offerID);
        return false;
    }
    bufferVideoWithPath(*path);
    mainVideoLayer_->setOfferID(offerID);
    return true;
}

void BTXVideoView::bufferVideoWithPath(std::string const& path) {
    // The player made when a video was cached plays it: its open makes the movie's decoding
    // process, a copy of the maker the player has kept running since.
    mainVideoLayer_->prepareVideoWithDelegate(
        adDelegate_, path, std::exchange(waitingPlayer_, nullptr));
    isVideoReady_ = false;
    loadingCloseButton_->setHidden(false);
    mainView_->bringSubviewToFront(loadingCloseButton_.get());
    auto* player = mainVideoLayer_->videoFeed();
    // Observing starts before prepareToPlay, so a load state that changes at once is not missed.
    loadStateObserver_ = foundation::NotificationCenter::defaultCenter().observe(
        ui::MoviePlayerController::LoadStateDidChangeNotification,
        [this](auto const&) { loadStateChanged(); }, player);
    // The stand-in player loads when asked to; a real one starts loading on its own.
    player->prepareToPlay();
}

void BTXVideoView::loadStateChanged() {
    auto* player = mainVideoLayer_->videoFeed();
    // The load state is a set of flags, so one bit is tested and the others may be set as well.
    if (!player || !(player->loadState() & ui::MovieLoadState::PlaythroughOK))
        return;
    isVideoReady_ = true;
    // Without this a later load state change during playback would come back here and start the
    // movie over.
    loadStateObserver_.cancel();
    loadingViewController_->disable();
    loadingCloseButton_->setHidden(true);
    // The player and the browser were made after the last layout and are not in the layer yet;
    // this call adds them, so it must precede playback.
    mainVideoLayer_->setVideoView(mainView_.get());
    playActiveVideo();
}

void BTXVideoView::playActiveVideo() {
    if (adDelegate_)
        adDelegate_->videoAdBegan();
    mainVideoLayer_->playVideo();
}

void BTXVideoView::stopActiveVideo() {
    mainVideoLayer_->stopVideo();
}

bool BTXVideoView::videoAdCurrentlyPlaying() const {
    return mainVideoLayer_->isVideoPlaying();
}

void BTXVideoView::customButtonAction1() {
    mainVideoLayer_->buttonAction1();
}

void BTXVideoView::customButtonAction2() {
    mainVideoLayer_->buttonAction2();
}

// Leads from a button's page to the completion screen; the movie itself does not start again.
void BTXVideoView::backToVideo() {
    mainVideoLayer_->transitionToVideoView();
}

void BTXVideoView::closeVideoView() {
    if (auto* player = mainVideoLayer_->videoFeed()) {
        player->stop();
        player->setShouldAutoplay(false);
    }
    // If the user closes while the movie is still loading, its load state must not start it
    // afterwards.
    loadStateObserver_.cancel();
    loadingCloseButton_->setHidden(true);
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        mainView_.get(), commons.getReverseTransitionEffect(), commons.getTransitionDelay());
    // Detaching waits as long as the transition takes, so the view stays in place while it
    // animates out.
    foundation::performAfterDelay(
        this, [this] { giveBackNotification(); }, commons.getTransitionDelay());
    // Only a wall that exists is refreshed: making one here would load a page nobody
    // shows.
    if (auto* wall = BTXOffersWebView::sharedIfMade())
        wall->refreshWebView();
}

void BTXVideoView::giveBackNotification() {
    // The delegate or an observer may drop the last reference to the player during these calls.
    base::Ref<BTXVideoView> keep(this);
    if (adDelegate_)
        adDelegate_->videoAdClosed();
    mainView_->setTransform(graphics::AffineTransform::identity());
    mainView_->removeFromSuperview();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.postNotification(ViewClosedNotification);
    center.postNotification(ShowBoxNotification);
}

// --- placing the player ---

namespace {

BTXVideoView* player() {
    return BTXVideoManager::sharedBTXVideoManager().videoView();
}

void bringIn(ui::View* view) {
    auto& commons = BTXViewCommons::sharedObject();
    BTXViewCommons::animateBTXView(
        view, commons.getCurrentTransitionEffect(), commons.getTransitionDelay());
}

}

// The returned view is not yet in any hierarchy; the caller has to add it. Null means that no
// player is set up or that the offer has no cached file, and in the latter case the player has
// already been taken from its previous place.
ui::View* BTXVideoViewHandler::showVideoAdWithFrame(
    graphics::Rect frame, std::string const& offerID) {
    auto* video = player();
    if (!video) {
        BTXLog::logWithLevel(BTXLog::Error, "Error: the video player is not set up");
        return nullptr;
    }
    video->mainView()->removeFromSuperview();
    video->refreshViewWithFrame(frame);
    if (!video->playVideoWithOfferID(offerID))
        return nullptr;
    bringIn(video->mainView());
    return video->mainView();
}

ui::View* BTXVideoViewHandler::showVideoAdWithOfferID(std::string const& offerID) {
    return showVideoAdWithFrame(ui::Screen::mainScreen().bounds(), offerID);
}

void BTXVideoViewHandler::showVideoAdWithViewController(
    ui::ViewController* controller, std::string const& offerID) {
    VERIFY_MSG(
        controller != nullptr, "View Controller provided must not be nil or some other object");
    auto* video = player();
    if (!video) {
        BTXLog::logWithLevel(BTXLog::Error, "Error: the video player is not set up");
        return;
    }
    // Held here so that the view stays alive between leaving the old parent and joining the new
    // one.
    base::Ref<ui::View> view(video->mainView());
    view->removeFromSuperview();
    // The player becomes a child of the controller's view, so it is fitted to that view's bounds,
    // not its frame.
    video->refreshViewWithFrame(controller->view()->bounds());
    if (!video->playVideoWithOfferID(offerID))
        return;
    controller->view()->addSubview(view);
    bringIn(view.get());
}

// --- through the view host ---

ui::View* BTXCallsWrapper::showVideoAdWithFrame(graphics::Rect frame, std::string const& offerID) {
    // The host stays transparent and behind when there is nothing to show.
    auto* shown = BTXVideoViewHandler::showVideoAdWithFrame(frame, offerID);
    if (!shown)
        return nullptr;
    moveViewToFront();
    view()->setAlpha(1);
    view()->addSubview(base::Ref<ui::View>(shown));
    return shown;
}

// Fits the player to the host's bounds, whereas the handler's method of the same name uses the
// whole screen.
ui::View* BTXCallsWrapper::showVideoAdWithOfferID(std::string const& offerID) {
    return showVideoAdWithFrame(view()->bounds(), offerID);
}

// The controller's own view becomes the parent, so the host is neither raised nor made visible.
void BTXCallsWrapper::showVideoAdWithViewController(
    ui::ViewController* controller, std::string const& offerID) {
    BTXVideoViewHandler::showVideoAdWithViewController(controller, offerID);
}

// --- the facade ---

ui::View* BountixConnect::showVideoAdWithFrame(graphics::Rect frame, std::string const& offerID) {
    // Null tells the caller that nothing was shown.
    return BTXCallsWrapper::sharedBTXCallsWrapper().showVideoAdWithFrame(frame, offerID);
}

ui::View* BountixConnect::showVideoAdWithOfferID(std::string const& offerID) {
    return BTXCallsWrapper::sharedBTXCallsWrapper().showVideoAdWithOfferID(offerID);
}

void BountixConnect::showVideoAdWithViewController(
    ui::ViewController* controller, std::string const& offerID) {
    BTXCallsWrapper::sharedBTXCallsWrapper().showVideoAdWithViewController(controller, offerID);
}

}
