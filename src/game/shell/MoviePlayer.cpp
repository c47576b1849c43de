#include <game/shell/MoviePlayer.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Perform.hpp>
#include <game/shell/Utilities.hpp>
#include <ui/Window.hpp>

#include <memory>
#include <string_view>

namespace game {

MoviePlayer& MoviePlayer::sharedManager() {
    return base::SharedInstance<MoviePlayer>::get();
}

void MoviePlayer::resetSharedManager() {
    base::SharedInstance<MoviePlayer>::reset();
}

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() {
    removePlayer();
}

void MoviePlayer::setContentPath(std::string const& path) {
    if (_pMoviePlayerController) {
        // The same file again keeps what its player has prepared.
        if (_pMoviePlayerController->contentURL() != path)
            _pMoviePlayerController->setContentURL(path);
        return;
    }
    _pMoviePlayerViewController = ui::MoviePlayerViewController::create(path);
    _pMoviePlayerController
        = base::Ref<ui::MoviePlayerController>(_pMoviePlayerViewController->moviePlayer());
    _pMoviePlayerController->setControlStyle(ui::MovieControlStyle::None);
    // The movie plays when play is called, never as soon as it is prepared.
    _pMoviePlayerController->setShouldAutoplay(false);
    finished_ = foundation::NotificationCenter::defaultCenter().observe(
        ui::MoviePlayerController::PlaybackDidFinishNotification,
        [this](foundation::Notification const&) { movieFinishedCallback(); },
        _pMoviePlayerController.get());
}

void MoviePlayer::prepareDecodingProcess() {
    if (!_pMoviePlayerController)
        setContentPath("");
    _pMoviePlayerController->prepareDecodingProcess();
}

void MoviePlayer::prepareToPlay() {
    if (_pMoviePlayerController)
        _pMoviePlayerController->prepareToPlay();
}

void MoviePlayer::removeOverlayView() {
    if (auto* overlay = _overlayView.get())
        overlay->removeFromSuperview();
    _overlayView = nullptr;
}

void MoviePlayer::play() {
    if (!_pMoviePlayerController)
        return;
    _pMoviePlayerController->setControlStyle(
        _bEnableController ? ui::MovieControlStyle::Fullscreen : ui::MovieControlStyle::None);
    updateOrientation();
    _pMoviePlayerController->setMovieSourceType(ui::MovieSourceType::File);
    auto& application = ui::Application::sharedApplication();
    if (!_bChangedOrientation && _bEnableController) {
        _originalOrientation = application.statusBarOrientation();
        application.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
        _bChangedOrientation = true;
    }
    _pMoviePlayerController->play();
}

void MoviePlayer::stop() {
    if (_pMoviePlayerController)
        _pMoviePlayerController->stop();
}

// The window is already as wide as the landscape screen here, so the player's view
// takes the window's bounds as they are, with no quarter turn.
void MoviePlayer::updateOrientation() {
    if (!_pMoviePlayerViewController)
        return;
    auto* window = ui::Application::sharedApplication().keyWindow();
    if (!window)
        return;
    auto* movieView = _pMoviePlayerViewController->view();
    movieView->removeFromSuperview();
    movieView->setFrame(window->bounds());
    window->addSubview(base::Ref<ui::View>(movieView));
    if (auto* overlay = _overlayView.get()) {
        overlay->setFrame(movieView->frame());
        window->addSubview(base::Ref<ui::View>(overlay));
    }
}

void MoviePlayer::removePlayer() {
    if (_bChangedOrientation) {
        ui::Application::sharedApplication().setStatusBarOrientation(_originalOrientation);
        _bChangedOrientation = false;
    }
    removeOverlayView();
    finished_.cancel();
    if (_pMoviePlayerController) {
        _pMoviePlayerController->stop();
        _pMoviePlayerController = nullptr;
    }
    if (_pMoviePlayerViewController) {
        if (_pMoviePlayerViewController->isViewLoaded())
            _pMoviePlayerViewController->view()->removeFromSuperview();
        _pMoviePlayerViewController = nullptr;
    }
}

void MoviePlayer::movieFinishedCallback() {
    if (callback_) {
        auto callback = callback_;
        callback();
    }
}

base::Ref<MoviePlayerViewController> MoviePlayerViewController::create() {
    return base::make<MoviePlayerViewController>();
}

MoviePlayerViewController::MoviePlayerViewController() {
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

MoviePlayerViewController::~MoviePlayerViewController() {
    callback_ = {};
}

void MoviePlayerViewController::viewDidLoad() {
    // The Skip button keeps to the lower right corner whatever size the screen takes.
    auto* screen = view();
    auto const bounds = screen->bounds();
    bool const tablet = Utilities::isiPad();
    float const width = tablet ? 120 : 80;
    float const height = tablet ? 48 : 32;
    float const margin = tablet ? 20 : 10;
    skipButton_ = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    skipButton_->setFrame(graphics::makeRect(
        bounds.size.width - width - margin, bounds.size.height - height - margin, width, height));
    skipButton_->setTitle("Skip", ui::ControlState::Normal);
    skipButton_->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
    skipButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { skipOnClick(); },
        ui::ControlEvents::TouchUpInside);
    screen->addSubview(skipButton_);
}

void MoviePlayerViewController::viewDidAppear(bool) {
    view()->setBackgroundColor(ui::Color::clearColor());
    auto name = Utilities::isiPad() ? "ZurOziv_Quality_M.mov" : "Intro.mp4";
    auto& player = MoviePlayer::sharedManager();
    // A missing file ends the movie as soon as it is played.
    auto const path = Utilities::getPathForResource(name).value_or(
        foundation::Bundle::mainBundle().bundlePath() + "/" + name);
    player.setContentPath(path);
    // The movie plays in half a second: its player's decoding process, waiting since the game
    // loaded, is handed it now, and opens it and rehearses its first picture meanwhile.
    player.prepareToPlay();
    base::Ref<MoviePlayerViewController> self(this);
    player.setMovieFinishedCallBack([self] { self->playMoiveDidFinished(); });
    player.setOverlayView(view());
    player.enableController(false);
    foundation::performAfterDelay(
        this, [this] { playMovie(); }, 0.5);
}

void MoviePlayerViewController::playMovie() {
    bCanRotate = false;
    _isPlaying = true;
    // A movie that failed while it was prepared is not opened again: the screen goes when its
    // play was due, as after a failure in play.
    if (_failedBeforePlay) {
        playMoiveDidFinished();
        return;
    }
    MoviePlayer::sharedManager().play();
}

// The player may report the end more than once (a skip, then the stopped movie); the
// callback runs and the screen goes only the first time. An end before the play (the movie's
// open failed as it was prepared) is kept for the play.
void MoviePlayerViewController::playMoiveDidFinished() {
    if (!_isPlaying) {
        _failedBeforePlay = true;
        return;
    }
    _isPlaying = false;
    // The player's view goes with the movie, so that it does not stay over the game. This
    // screen's own view, the player's overlay, stays in the window until the dismissal
    // takes it: a screen already out of the window would not bring back the one under it.
    // The Skip button goes at once: the screen that follows shows while this one is still
    // being dismissed, and the button would stay over it meanwhile.
    if (skipButton_)
        skipButton_->setHidden(true);
    auto& player = MoviePlayer::sharedManager();
    player.removeMovieFinishedCallBack();
    player.setOverlayView(nullptr);
    player.removePlayer();
    bCanRotate = true;
    if (auto callback = std::exchange(callback_, {}))
        callback();
    dismissViewController(true);
}

void MoviePlayerViewController::skipOnClick() {
    if (_isPlaying)
        playMoiveDidFinished();
}

namespace {

bool& introRequested() {
    static bool requested = false;
    return requested;
}

}

bool IntroMovieRequest::parseArgument(char const* argument) {
    if (!argument || std::string_view(argument) != "--intro")
        return false;
    introRequested() = true;
    return true;
}

bool IntroMovieRequest::isRequested() {
    return introRequested();
}

void IntroMovieRequest::setRequested(bool requested) {
    introRequested() = requested;
}

bool MoviePlayerViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    return bCanRotate
        && (orientation == ui::InterfaceOrientation::LandscapeRight
            || orientation == ui::InterfaceOrientation::LandscapeLeft);
}

}
