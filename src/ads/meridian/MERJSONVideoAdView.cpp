#include <ads/meridian/MERJSONVideoAdView.hpp>

#include <ads/meridian/MERLog.hpp>
#include <ads/meridian/MERPreparedVideo.hpp>
#include <ads/meridian/MERValues.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <media/MovieMakingThread.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace ads::meridian {

namespace {

// The whole seconds of the movie a tick counts as played, the movie at time when the tick was due.
// The timer starts with play, and the player's clock with it or a moment after (once its picture
// is there), so the n-th tick was due with the movie at n seconds or a moment short of them: on
// the real clock short, on the game's simulated clock exactly there (or a rounding either side).
// Both count n, so that the first tick reads one second less than the movie's length and sends the
// entry of second 0 on either clock.
int secondsPlayed(double time) {
    constexpr double sameInstant = 1e-3;
    return std::max(0, int(std::ceil(time - sameInstant)));
}

// How late a repeating timer's call is behind the date it was due at. The timer moves its fire
// date one interval on before it calls (or further on, past firings the loop was too late for,
// which it drops), so the latest date due lies one interval before the next.
double latenessOf(foundation::Timer const& timer) {
    double const interval = timer.timeInterval();
    double const due = timer.fireDate() - interval;
    return std::clamp(foundation::Clock::current().monotonic() - due, 0.0, interval);
}

std::string countdownText(int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, MERJSONVideoAdView::countdownFormat, seconds);
    return text;
}

// A field of a dictionary; null for anything else.
base::Value const& field(base::Value const& value, std::string_view key) {
    static base::Value const none;
    auto const* dictionary = value.dictionary();
    return dictionary ? dictionary->objectForKey(key) : none;
}

// Each URL of an array of URL texts, to the tracking pixels.
void logEach(base::Value const& urls) {
    auto const* list = urls.array();
    if (!list)
        return;
    for (auto const& url : *list) {
        if (auto text = textOf(url))
            MERLog::logURL(*text);
    }
}

}

base::Ref<MERJSONVideoAdView> MERJSONVideoAdView::initWithFrame(
    graphics::Rect frame, MERJSONVideoAdViewDelegate* delegate) {
    return base::make<MERJSONVideoAdView>(frame, delegate);
}

MERJSONVideoAdView::MERJSONVideoAdView(graphics::Rect frame, MERJSONVideoAdViewDelegate* delegate)
    : MERJSONBasicAdView(frame)
    , delegate_(delegate) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    overlayWillClose_ = center.observe(
        overlayWillCloseNotification, [this](foundation::Notification const&) { resume(); });
    showStatusBar_ = center.observe(
        showStatusBarNotification, [this](foundation::Notification const&) { showStatusBar(); });
    isStatusBarHidden_ = ui::Application::sharedApplication().isStatusBarHidden();
}

MERJSONVideoAdView::~MERJSONVideoAdView() {
    overlayWillClose_ = {};
    showStatusBar_ = {};
    stopObservingPlayer();
    stopPlaybackTimer();
    showStatusBar();
    if (player_) {
        player_->stop();
        player_->view()->removeFromSuperview();
    }
    ad_ = nullptr;
}

std::string MERJSONVideoAdView::movieURL(MERVideoCache const& cache) {
    return "file://" + cache.localPath();
}

void MERJSONVideoAdView::preparePlayer() {
    if (cache_)
        prepareCached(*cache_);
}

bool MERJSONVideoAdView::prepareCached(MERVideoCache const& cache) {
    if (!cache.isReadyToPlay())
        return false;
    // It waits with the client for the view that shows the ad (this one, or the next the banner
    // makes), over the key window's bounds, where showPlayer puts it.
    auto* window = ui::Application::sharedApplication().keyWindow();
    MERPreparedVideo::shared().prepare(
        movieURL(cache), window ? window->bounds() : graphics::Rect {});
    return true;
}

bool MERJSONVideoAdView::prepareVideoCachedBefore() {
    auto cache = MERVideoCache::cacheToShowNext();
    return cache && prepareCached(*cache);
}

ui::MoviePlayerController* MERJSONVideoAdView::preparedPlayer() const {
    return cache_ ? MERPreparedVideo::shared().waiting(movieURL(*cache_)) : nullptr;
}

void MERJSONVideoAdView::setAd(base::Ref<MERJSONAd> ad) {
    ad_ = std::move(ad);
    if (ad_ && delegate_)
        delegate_->videoAdDidLoadNewAd(*this, *ad_);
}

MERJSONAd* MERJSONVideoAdView::shownAd() const {
    return cache_ ? &cache_->ad() : ad_.get();
}

void MERJSONVideoAdView::loadFullScreenVideoFromURL(std::string const&) {
    base::Ref<MERJSONVideoAdView> keep(this);
    firstPlay_ = false;
    if (player_)
        stopAndRemove();
    stopObservingPlayer();
    stopPlaybackTimer();
    cache_ = nullptr;
    if (!ad_)
        return;

    bool ready = false;
    base::Ref<MERVideoCache> cache;
    if (ad_->videoId())
        cache = MERVideoCache::loadFromArchive(*ad_->videoId());
    if (cache) {
        ready = cache->isReadyToPlay();
        cache->updateWithNewAd(ad_);
    } else {
        cache = MERVideoCache::initWithAd(ad_);
    }
    cache_ = cache;

    logs_.clear();
    sentLogs_.clear();
    endLogsHaveBeenSent_ = false;
    if (auto const* entries = ad_->logs().array()) {
        for (auto const& entry : *entries) {
            auto const& time = field(entry, "time");
            // Only a time given as text is ever looked up.
            if (auto const* text = time.string())
                logs_[*text] = entry;
        }
    }

    if (!ready) {
        // A movie is wanted soon: the maker of decoding processes is held until the download is
        // over (the player then holds it), not left to its linger, which a slow download or a busy
        // machine may outlast.
        downloadHold_ = media::MakerHoldOnMakingThread::make();
        foundation::NotificationCenter::defaultCenter().postNotification(cachingBeganNotification);
        if (delegate_)
            delegate_->videoAdFailed(*this);
        cache_->startOrFinishDownloadWithDelegate(this);
        return;
    }

    // The player prepared when the movie was cached has its first picture decoded already; a
    // movie cached before the client knew of it (or whose player went) is prepared now. A player
    // prepared for another movie has nothing to show, and ends.
    preparePlayer();
    player_ = MERPreparedVideo::shared().take(movieURL(*cache_));
    if (!player_)
        player_ = ui::MoviePlayerController::create(movieURL(*cache_));
    if (delegate_)
        delegate_->videoAdSucceeded(*this);
    player_->setShouldAutoplay(true);
    player_->setControlStyle(ui::MovieControlStyle(ad_->controlStyle()));
    player_->setFullscreen(false);
    observePlayer();
    showPlayer(*player_);
    playVideo();
}

void MERJSONVideoAdView::observePlayer() {
    stopObservingPlayer();
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto const* player = player_.get();
    using Player = ui::MoviePlayerController;
    playerObservations_.push_back(center.observe(
        Player::PlaybackDidFinishNotification,
        [this](foundation::Notification const& n) { moviePlayBackDidFinish(n); }, player));
    playerObservations_.push_back(center.observe(
        Player::PlaybackStateDidChangeNotification,
        [this](foundation::Notification const&) { moviePlayBackStateDidChange(); }, player));
    playerObservations_.push_back(center.observe(
        Player::LoadStateDidChangeNotification,
        [this](foundation::Notification const&) { movieLoadStateDidChange(); }, player));
    playerObservations_.push_back(center.observe(
        Player::DidExitFullscreenNotification,
        [this](foundation::Notification const&) { resume(); }, player));
    playerObservations_.push_back(center.observe(ui::Application::WillResignActiveNotification,
        [this](foundation::Notification const&) { pauseVideo(); }));
    backgroundObservations_.push_back(
        center.observe(ui::Application::DidEnterBackgroundNotification,
            [this](foundation::Notification const&) { pauseVideo(); }));
    backgroundObservations_.push_back(
        center.observe(ui::Application::WillEnterForegroundNotification,
            [this](foundation::Notification const&) { resume(); }));
}

void MERJSONVideoAdView::stopObservingPlayer() {
    playerObservations_.clear();
    backgroundObservations_.clear();
}

void MERJSONVideoAdView::resume() {
    playVideo();
}

int MERJSONVideoAdView::orientationForVideo() {
    auto orientation = ui::Application::sharedApplication().statusBarOrientation();
    return orientation == ui::InterfaceOrientation::LandscapeLeft ? 4 : 3;
}

// The key window is as wide as the landscape screen, so the player's view takes the
// window's bounds as they are, upright, and the overlay covers the same area.
void MERJSONVideoAdView::showPlayer(ui::MoviePlayerController& player) {
    base::Ref<MERJSONVideoAdView> keep(this);
    if (delegate_)
        delegate_->videoAdWillAppear(*this);
    auto& application = ui::Application::sharedApplication();
    ui::Window* window = application.keyWindow();
    graphics::Rect const bounds = window ? window->bounds() : graphics::Rect {};
    ui::View* view = player.view();
    view->setTransform(graphics::AffineTransform::identity());
    view->setFrame(bounds);

    isStatusBarHidden_ = application.isStatusBarHidden();
    application.setStatusBarHidden(true);

    MERJSONAd& ad = *shownAd();
    auto overlay = MERJSONVideoOverlayControlView::initWithFrame(
        {{0, 0}, bounds.size}, ad.videoButtons(), ad.showCountdownHUD(), this);
    if (auto* label = overlay->countdownLabel())
        label->setText(countdownText(int(ad_->videoDuration())));
    videoControlOverlay_ = overlay.get();
    buttonsPlaced_ = false;
    view->addSubview(overlay);
    if (window)
        window->addSubview(base::Ref<ui::View>(view));
    // The ad's buttons (its Close among them) come with the panel, each after its own delay,
    // rather than once the movie has loaded: a panel over the game always has its way out, even
    // while its movie's first picture is still on its way.
    placeButtons();
    if (delegate_)
        delegate_->videoAdDidAppear(*this);
}

void MERJSONVideoAdView::playVideo() {
    if (!player_ || (videoControlOverlay_ && videoControlOverlay_->isVideoFinishedPlaying()))
        return;
    startPlaybackTimer();
    player_->play();
}

void MERJSONVideoAdView::pauseVideo() {
    if (!player_)
        return;
    stopPlaybackTimer();
    player_->pause();
}

void MERJSONVideoAdView::restartVideo() {
    if (!player_)
        return;
    pauseVideo();
    player_->setCurrentPlaybackTime(0);
    // A new playback sends its timed entries again.
    sentLogs_.clear();
    if (videoControlOverlay_)
        videoControlOverlay_->restart();
    playVideo();
}

void MERJSONVideoAdView::startPlaybackTimer() {
    stopPlaybackTimer();
    playbackObserverTimer_ = foundation::Timer::scheduledTimer(
        playbackTimerInterval,
        [this](foundation::Timer& timer) { playbackTimerCheck(latenessOf(timer)); }, true);
}

void MERJSONVideoAdView::stopPlaybackTimer() {
    if (playbackObserverTimer_)
        playbackObserverTimer_->invalidate();
    playbackObserverTimer_ = nullptr;
}

// A tick counts the movie where it stood when the tick was due, its lateness behind its date taken
// off the playback time: a tick a frame or a busy moment late would otherwise count a second the
// movie has barely begun, and its countdown skip a number. Each tick sends the entries of every
// second counted that have not gone yet, so that a second no tick ended in time for (or that the
// movie's end came before) is not lost either.
void MERJSONVideoAdView::playbackTimerCheck(double lateness) {
    if (!player_) {
        stopPlaybackTimer();
        return;
    }
    double const duration = ad_ ? ad_->videoDuration() : 0;
    double const time = player_->currentPlaybackTime();
    bool const over = time >= duration;
    // At the ad's length every second of it has been played.
    int const played = secondsPlayed(over ? duration : time - lateness);
    if (videoControlOverlay_ && videoControlOverlay_->countdownLabel())
        videoControlOverlay_->countdownLabel()->setText(
            countdownText(std::max(0, int(duration) - played)));
    sendTimedEntriesBefore(played);
    if (over)
        stopPlaybackTimer();
}

// The entries are kept by the text of their second, as the ad gives it: only the text "%d" of a
// second is ever looked up ("02" or "2.0" never is).
void MERJSONVideoAdView::sendTimedEntriesBefore(int seconds) {
    std::vector<std::pair<int, std::string>> due;
    for (auto const& [key, entry] : logs_) {
        int second = -1;
        auto const [end, error] = std::from_chars(key.data(), key.data() + key.size(), second);
        if (error != std::errc() || end != key.data() + key.size() || second < 0
            || second >= seconds || std::to_string(second) != key || sentLogs_.count(key))
            continue;
        due.emplace_back(second, key);
    }
    std::sort(due.begin(), due.end());
    for (auto const& [second, key] : due) {
        // Each timed entry goes once per playback, however many ticks count its second.
        sentLogs_.insert(key);
        logEach(field(logs_[key], "urls"));
    }
}

void MERJSONVideoAdView::moviePlayBackStateDidChange() {
    if (!player_ || player_->playbackState() != ui::MoviePlaybackState::Playing || firstPlay_)
        return;
    firstPlay_ = true;
    base::Ref<ui::MoviePlayerController> player = player_;
    if (delegate_)
        delegate_->videoAdStarted(*this, *player);
}

void MERJSONVideoAdView::movieLoadStateDidChange() {
    if (!player_)
        return;
    unsigned const state = player_->loadState();
    if (state & (ui::MovieLoadState::Playable | ui::MovieLoadState::PlaythroughOK))
        placeButtons();
}

void MERJSONVideoAdView::placeButtons() {
    // Once a panel: the load that follows its show does not bring them in again.
    if (videoControlOverlay_ && !std::exchange(buttonsPlaced_, true))
        videoControlOverlay_->showButtons();
}

void MERJSONVideoAdView::moviePlayBackDidFinish(foundation::Notification const& notification) {
    base::Ref<MERJSONVideoAdView> keep(this);
    auto const& info = notification.userInfo();
    int const reason
        = field(info, ui::MoviePlayerController::PlaybackDidFinishReasonUserInfoKey).intValue();
    if (reason == int(ui::MovieFinishReason::UserExited)) {
        showStatusBar();
        endMovieAndRemoveWithNotification(true);
    } else if (reason == int(ui::MovieFinishReason::PlaybackError)) {
        showStatusBar();
        endMovieAndRemoveWithNotification(false);
        long const code
            = field(field(info, ui::MoviePlayerController::ErrorUserInfoKey), "code").intValue();
        if (code == cannotPlayFileError && cache_)
            cache_->restartDownloadWithDelegate(this);
    } else {
        backgroundObservations_.clear();
        // Played to its end: the seconds whose tick the end came before are counted too.
        if (player_)
            sendTimedEntriesBefore(secondsPlayed(
                std::min(player_->currentPlaybackTime(), ad_ ? ad_->videoDuration() : 0.0)));
        stopPlaybackTimer();
        if (videoControlOverlay_)
            videoControlOverlay_->videoFinishedPlaying();
        if (ad_ && ad_->onCompletion().isDictionary()) {
            showOnCompletionView();
        } else {
            showStatusBar();
            endMovieAndRemoveWithNotification(true);
        }
    }
}

void MERJSONVideoAdView::endMovieWithNotification(
    bool notify, bool enableAdRefresh, bool log, bool closeVideo) {
    base::Ref<MERJSONVideoAdView> keep(this);
    base::Ref<ui::MoviePlayerController> player = player_;
    stopObservingPlayer();
    stopPlaybackTimer();
    if (closeVideo)
        stopAndRemove();
    if (enableAdRefresh && delegate_)
        delegate_->videoAdWillClose(*this);
    if (notify && delegate_)
        delegate_->videoAdFinished(*this, player.get(), enableAdRefresh, log);
}

void MERJSONVideoAdView::endMovieAndRemoveWithNotification(bool notify, bool enableAdRefresh) {
    endMovieWithNotification(notify, enableAdRefresh, !endLogsHaveBeenSent_, true);
}

void MERJSONVideoAdView::stopAndRemove() {
    stopPlaybackTimer();
    if (player_) {
        player_->stop();
        player_->view()->removeFromSuperview();
    }
    player_ = nullptr;
    // The overlay's pending fades and timeouts go with it.
    if (videoControlOverlay_)
        foundation::RunLoop::main().cancelPerformRequests(videoControlOverlay_);
    videoControlOverlay_ = nullptr;
}

void MERJSONVideoAdView::showOnCompletionView() {
    base::Ref<MERJSONVideoAdView> keep(this);
    base::Value const onCompletion = ad_ ? ad_->onCompletion() : base::Value();
    if (!onCompletion.isDictionary()) {
        showStatusBar();
        endMovieAndRemoveWithNotification(true, true);
        return;
    }
    if (flagOf(field(onCompletion, "stayInPlayer"))) {
        endLogsHaveBeenSent_ = true;
        if (delegate_)
            delegate_->videoAdFinished(*this, player_.get(), false, true);
        return;
    }
    int const orientation = orientationForVideo();
    if (delegate_) {
        if (auto url = textOf(field(onCompletion, "url")))
            delegate_->videoAdLoadOnCompletionWithRequest(
                *this, foundation::URLRequest::requestWithURL(*url), orientation);
        else if (auto html = textOf(field(onCompletion, "html")))
            delegate_->videoAdLoadOnCompletionWithHTML(*this, *html, orientation);
    }
    endMovieAndRemoveWithNotification(true, false);
}

void MERJSONVideoAdView::showStatusBar() {
    if (!isStatusBarHidden_)
        ui::Application::sharedApplication().setStatusBarHidden(false);
}

void MERJSONVideoAdView::downloadDidFinish(MERURLDownload& download) {
    base::Ref<MERJSONVideoAdView> keep(this);
    if (cache_)
        cache_->downloadDidFinish(download);
    // The movie is ready to be shown: its player is made and prepared now, its decoding process
    // started and handed the movie, so that the ad's show finds its first picture decoded.
    preparePlayer();
    downloadHold_.reset();
    if (delegate_)
        delegate_->videoCacheSucceeded(*this);
}

void MERJSONVideoAdView::downloadDidFail(
    MERURLDownload& download, foundation::URLError const& error) {
    base::Ref<MERJSONVideoAdView> keep(this);
    if (cache_)
        cache_->downloadDidFail(download, error);
    downloadHold_.reset();
    if (delegate_)
        delegate_->videoCacheFailed(*this);
}

void MERJSONVideoAdView::jsonVideoButtonWasTappedInOverlay(
    MERJSONVideoButton& button, MERJSONVideoOverlayControlView&) {
    if (delegate_)
        delegate_->videoButtonWasPressed(*this, button);
}

}
