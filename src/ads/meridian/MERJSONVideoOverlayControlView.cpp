/*
 * Times a video ad's buttons through a chain of delayed calls on the main run loop. showButtons
 * shows a button at once or schedules fadeInButton; when that fade stops, animationDidStop
 * schedules timeoutButton, whose own fade has no stop callback, so the chain ends there. Touches
 * and taps break into it by restoring the start opacity and replacing the waiting timeouts with
 * new ones. Once videoFinishedPlaying_ is set, no new timeout starts until restart clears it and
 * runs the chain from the beginning. The Pair objects tie this together, since their addresses
 * identify the delayed calls.
 */
#include <ads/meridian/MERJSONVideoOverlayControlView.hpp>

#include <foundation/RunLoop.hpp>
#include <graphics/Font.hpp>
#include <ui/Touch.hpp>

#include <algorithm>
#include <utility>

namespace ads::meridian {

namespace {

// These names are keys only: a delayed call is found again by view, name and Pair address, so
// scheduling and cancel must use the same constant.
constexpr char const* fadeInSelector = "fadeInButton:";
constexpr char const* timeoutSelector = "timeoutButton:";

// The frame moved (and shrunk where it is larger) to lie inside bounds: a button the ad
// places past the window's edge still shows whole and takes taps.
graphics::Rect inside(graphics::Rect frame, graphics::Size bounds) {
    // The size is clamped before the origin because the origin's upper limit is what the size
    // leaves free; with the unclamped size that limit could fall below 0, which std::clamp does
    // not allow. In bounds 320 wide, a frame at x 300 and 50 wide moves to x 270.
    frame.size.width = std::clamp(frame.size.width, 0.0f, bounds.width);
    frame.size.height = std::clamp(frame.size.height, 0.0f, bounds.height);
    frame.origin.x = std::clamp(frame.origin.x, 0.0f, bounds.width - frame.size.width);
    frame.origin.y = std::clamp(frame.origin.y, 0.0f, bounds.height - frame.size.height);
    return frame;
}

}

base::Ref<MERJSONVideoOverlayControlView> MERJSONVideoOverlayControlView::initWithFrame(
    graphics::Rect frame, std::vector<base::Ref<MERJSONVideoButton>> jsonVideoButtons,
    bool showCountdownHUD, MERJSONVideoOverlayControlViewDelegate* delegate) {
    return base::make<MERJSONVideoOverlayControlView>(
        frame, std::move(jsonVideoButtons), showCountdownHUD, delegate);
}

MERJSONVideoOverlayControlView::MERJSONVideoOverlayControlView(graphics::Rect frame,
    std::vector<base::Ref<MERJSONVideoButton>> jsonVideoButtons, bool showCountdownHUD,
    MERJSONVideoOverlayControlViewDelegate* delegate)
    : View(frame)
    , jsonVideoButtons_(std::move(jsonVideoButtons))
    , delegate_(delegate) {
    setBackgroundColor(ui::Color::colorWithWhite(1, 0));
    for (auto const& videoButton : jsonVideoButtons_) {
        // A null entry gets no Pair but stays in jsonVideoButtons_, so indexes of the two lists
        // need not match.
        if (!videoButton)
            continue;
        videoButton->setDelegate(this);
        // Each Pair has its own heap allocation so its address holds while buttons_ grows; delayed
        // calls capture that address and are cancelled by it.
        auto pair = std::make_unique<Pair>();
        pair->videoButton = videoButton;
        pair->button = base::Ref<ui::Button>(&videoButton->button());
        buttons_.push_back(std::move(pair));
    }
    if (showCountdownHUD)
        createAndShowCountdownLabel();
    // A tap comes in twice: this notification renews the timeouts, while the delegate call in
    // jsonVideoButtonWasTapped passes the tap on to the owner.
    buttonTapped_ = foundation::NotificationCenter::defaultCenter().observe(
        MERJSONVideoButton::tappedNotification,
        [this](foundation::Notification const&) { videoButtonWasTapped(); });
}

MERJSONVideoOverlayControlView::~MERJSONVideoOverlayControlView() {
    for (auto const& pair : buttons_) {
        // A later overlay built from the same video button may have made itself the delegate; its
        // registration must survive this one's end.
        if (pair->videoButton->delegate() == this)
            pair->videoButton->setDelegate(nullptr);
    }
}

void MERJSONVideoOverlayControlView::createAndShowCountdownLabel() {
    if (countdownLabel_)
        return;
    // The label is 150 wide and starts 155 from the right edge, leaving a margin of 5: in a view
    // 480 wide it spans 325 to 475.
    countdownLabel_ = ui::Label::create({{bounds().size.width - 155, 0}, {150, 20}});
    countdownLabel_->setTextColor(ui::Color::whiteColor());
    countdownLabel_->setFont(graphics::Font::systemFontOfSize(14));
    countdownLabel_->setAdjustsFontSizeToFitWidth(true);
    countdownLabel_->setTextAlignment(ui::TextAlignment::Right);
    countdownLabel_->setBackgroundColor(ui::Color::clearColor());
    countdownLabel_->setText(calculatingText);
    addSubview(countdownLabel_);
}

void MERJSONVideoOverlayControlView::cancel(Pair& pair, char const* selector) {
    foundation::RunLoop::main().cancelPerformRequests(this, selector, &pair);
}

// Buttons with a zero or negative delay appear before this returns; the others are not subviews
// until fadeInButton runs, and videoFinishedPlaying and showButtonAtOnce rely on superview() to
// tell the two apart.
void MERJSONVideoOverlayControlView::showButtons() {
    for (auto const& owned : buttons_) {
        Pair* pair = owned.get();
        // A button due at once comes with the overlay, whole: the overlay does not fade in, and
        // a fade from nothing (begun on the loop's next pass) would leave the countdown over
        // the game for its first frames without the ad's Close.
        if (!(pair->videoButton->appearanceDelay() > 0)) {
            showButtonAtOnce(*pair);
            continue;
        }
        foundation::RunLoop::main().performAfterDelay(
            this, fadeInSelector, pair, [this, pair] { fadeInButton(*pair); },
            pair->videoButton->appearanceDelay());
    }
}

void MERJSONVideoOverlayControlView::placeButton(ui::Button& button) {
    button.setFrame(inside(button.frame(), bounds().size));
}

// Alpha 0 is set only on a button being added, so the fade starts from nothing; one already in the
// view fades from its present alpha. The callback flag is true because the inactivity timeout has
// to begin when this fade stops.
void MERJSONVideoOverlayControlView::fadeInButton(Pair& pair) {
    if (pair.button->superview() != this) {
        pair.button->setAlpha(0);
        placeButton(*pair.button);
        addSubview(pair.button);
    }
    fadeButton(pair, pair.videoButton->startOpacity(), pair.videoButton->fadeDuration(),
        pair.videoButton->animationId(), true);
}

void MERJSONVideoOverlayControlView::showButtonAtOnce(Pair& pair) {
    // Drops what may still wait for this button: a late fadeInButton would animate it again, and
    // an old timeout would dim it too early.
    cancel(pair, fadeInSelector);
    cancel(pair, timeoutSelector);
    pair.button->setAlpha(pair.videoButton->startOpacity());
    if (pair.button->superview() != this) {
        placeButton(*pair.button);
        addSubview(pair.button);
    }
    // Its inactivity timeout runs from now, as it would from the end of a fade-in.
    if (!videoFinishedPlaying_) {
        Pair* shown = &pair;
        foundation::RunLoop::main().performAfterDelay(
            this, timeoutSelector, shown, [this, shown] { timeoutButton(*shown); },
            pair.videoButton->inactivityTimeout());
    }
}

// No stop callback is asked for here, since animationDidStop would schedule another timeout after
// each fade-out, without end.
void MERJSONVideoOverlayControlView::timeoutButton(Pair& pair) {
    fadeButton(pair, pair.videoButton->endOpacity(), pair.videoButton->fadeDuration(),
        pair.videoButton->animationId(), false);
}

// The alpha change has to sit between beginAnimations and commitAnimations to be animated; outside
// that block it would jump.
void MERJSONVideoOverlayControlView::fadeButton(Pair& pair, float opacity, double duration,
    std::string const& animationId, bool performCallbackOnStop) {
    View::beginAnimations(animationId);
    View::setAnimationDuration(duration);
    if (performCallbackOnStop) {
        View::setAnimationDelegate(this);
        View::setAnimationDidStopSelector(
            [this](std::string const& id, bool, void*) { animationDidStop(id); });
    }
    pair.button->setAlpha(opacity);
    View::commitAnimations();
}

void MERJSONVideoOverlayControlView::animationDidStop(std::string const& animationId) {
    // After the end of the video the buttons stay at their start opacity.
    if (videoFinishedPlaying_)
        return;
    // The animation id is the only link from a stopped fade back to its button, so the timeout is
    // scheduled for every Pair that carries the id.
    for (auto const& owned : buttons_) {
        Pair* pair = owned.get();
        if (pair->videoButton->animationId() != animationId)
            continue;
        foundation::RunLoop::main().performAfterDelay(
            this, timeoutSelector, pair, [this, pair] { timeoutButton(*pair); },
            pair->videoButton->inactivityTimeout());
    }
}

// Sets the alpha directly, with no animation. A button still waiting for its first appearance is
// not added here, and fadeInButton puts its alpha back to 0 when its delay ends.
void MERJSONVideoOverlayControlView::fadeInButtons() {
    if (videoFinishedPlaying_)
        return;
    for (auto const& pair : buttons_) {
        cancel(*pair, timeoutSelector);
        pair->button->setAlpha(pair->videoButton->startOpacity());
    }
}

void MERJSONVideoOverlayControlView::stopTimeouts() {
    // The list knows only the timeouts begun by startTimeouts. Those begun by showButtonAtOnce or
    // animationDidStop are cancelled in fadeInButtons, which touchesBegan and videoButtonWasTapped
    // call as well.
    for (Pair* pair : timeoutTimers_)
        cancel(*pair, timeoutSelector);
    timeoutTimers_.clear();
}

void MERJSONVideoOverlayControlView::startTimeouts() {
    if (videoFinishedPlaying_)
        return;
    for (auto const& owned : buttons_) {
        Pair* pair = owned.get();
        foundation::RunLoop::main().performAfterDelay(
            this, timeoutSelector, pair, [this, pair] { timeoutButton(*pair); },
            pair->videoButton->inactivityTimeout());
        timeoutTimers_.push_back(pair);
    }
}

void MERJSONVideoOverlayControlView::touchesBegan(ui::TouchSet const& touches, ui::Event* event) {
    // No timeout is started here, so the buttons do not begin to time out again until the touch
    // ends or is cancelled.
    fadeInButtons();
    stopTimeouts();
    View::touchesBegan(touches, event);
}

void MERJSONVideoOverlayControlView::touchesEnded(ui::TouchSet const& touches, ui::Event* event) {
    // Stopping first keeps one timeout per button from this path; with several touches ending in
    // turn, each would otherwise add another call and another list entry.
    stopTimeouts();
    startTimeouts();
    View::touchesEnded(touches, event);
}

void MERJSONVideoOverlayControlView::touchesCancelled(
    ui::TouchSet const& touches, ui::Event* event) {
    stopTimeouts();
    startTimeouts();
    View::touchesCancelled(touches, event);
}

void MERJSONVideoOverlayControlView::videoButtonWasTapped() {
    fadeInButtons();
    stopTimeouts();
    startTimeouts();
}

void MERJSONVideoOverlayControlView::jsonVideoButtonWasTapped(MERJSONVideoButton& button) {
    if (delegate_)
        delegate_->jsonVideoButtonWasTappedInOverlay(button, *this);
}

void MERJSONVideoOverlayControlView::videoFinishedPlaying() {
    stopTimeouts();
    if (countdownLabel_) {
        countdownLabel_->removeFromSuperview();
        countdownLabel_ = nullptr;
    }
    // From here fadeInButtons, startTimeouts and animationDidStop return early, so neither a touch
    // nor a fade that is still running can start a timeout that would dim the buttons.
    videoFinishedPlaying_ = true;
    // Every button stays over the last frame, in the order of the ad's list.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& pair = *buttons_[i];
        cancel(pair, timeoutSelector);
        cancel(pair, fadeInSelector);
        pair.button->setAlpha(pair.videoButton->startOpacity());
        if (pair.button->superview() == this)
            continue;
        placeButton(*pair.button);
        // Finds the nearest later button already in the view and goes right below it. With A, B
        // and C listed and only C showing, A goes below C, then B goes below C and so above A,
        // which gives A, B, C.
        View* next = nullptr;
        for (std::size_t j = i + 1; j < buttons_.size() && !next; ++j) {
            if (buttons_[j]->button->superview() == this)
                next = buttons_[j]->button.get();
        }
        if (next)
            insertSubviewBelow(pair.button, next);
        else
            addSubview(pair.button);
    }
}

void MERJSONVideoOverlayControlView::restart() {
    // stopTimeouts would not be enough, as it misses the delayed fade-ins and the timeouts that
    // are not in timeoutTimers_.
    for (auto const& pair : buttons_) {
        cancel(*pair, timeoutSelector);
        cancel(*pair, fadeInSelector);
    }
    timeoutTimers_.clear();
    // Must be cleared before showButtons, because showButtonAtOnce starts no inactivity timeout
    // while it is set.
    videoFinishedPlaying_ = false;
    for (auto const& pair : buttons_) {
        // Taking the buttons out makes showButtons treat them as new: they are placed and added
        // again, and delayed ones fade from alpha 0.
        pair->button->removeFromSuperview();
        pair->button->setAlpha(pair->videoButton->startOpacity());
    }
    showButtons();
    createAndShowCountdownLabel();
}

}
