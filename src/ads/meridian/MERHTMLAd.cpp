/*
 * Wraps an ad's HTML page in a model whose getters are script calls: a question goes to the web
 * view as a function call, and the string that returns is parsed into a flag, number, colour,
 * point or size, with a fixed default when it is empty. Set-up loads the page, starts the resize
 * poll and may claim the shared accelerometer; the overlay polls start and stop on request. Polls
 * turn answers into notifications, while smoothed accelerometer readings travel the other way,
 * into the page.
 */
#include <ads/meridian/MERHTMLAd.hpp>

#include <ads/meridian/MERColor.hpp>
#include <ads/meridian/MERGenericAdView.hpp>
#include <base/Value.hpp>
#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <ui/WebView.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ads::meridian {

namespace {

// Placed before the ad's own markup, so a page rule of equal weight comes later in the cascade and
// wins.
constexpr char const* bodyStyle = "<style type=\"text/css\">body{ margin-left:auto; "
                                  "margin-right:auto; margin:0; padding:0; text-align:left;}"
                                  "</style>";

// Gives one number per comma-separated part, so "10,20" becomes {10, 20}. The number of parts is
// not checked here; callers test the size before indexing.
std::vector<float> numbersIn(std::string const& answer) {
    std::vector<float> numbers;
    for (auto const& part : foundation::componentsSeparatedBy(answer, ","))
        numbers.push_back(float(base::Value::doubleFromString(part)));
    return numbers;
}

// No web view, an empty answer and an unreadable colour all end as black, so the colour getters
// built on this never return nullopt despite their optional type.
ui::Color colorOrBlack(std::optional<std::string> const& answer) {
    if (!answer || answer->empty())
        return ui::Color::blackColor();
    return colorFromString(*answer).value_or(ui::Color::blackColor());
}

}

base::Ref<MERHTMLAd> MERHTMLAd::initWithAdContents(std::optional<std::string> const& html,
    base::Ref<ui::WebView> webView, bool accelerometerEnabled) {
    auto ad = base::make<MERHTMLAd>();
    // Leaving here means no observer, no timer and no accelerometer claim, and ad() stays an empty
    // string.
    if (!html || !webView)
        return ad;
    ad->ad_ = std::string(bodyStyle) + *html;
    ad->webView_ = std::move(webView);
    // The observer and the accelerometer get a plain pointer, which adds no owner to the model;
    // the destructor therefore has to undo the accelerometer claim.
    MERHTMLAd* self = ad.get();
    ad->overlayWillClose_
        = foundation::NotificationCenter::defaultCenter().observe(overlayWillCloseNotification,
            [self](foundation::Notification const&) { self->overlayWasClosed(); });
    ad->webView_->loadHTMLString(ad->ad_);
    // The first question comes one interval after set-up. Nothing else starts this poll, so once
    // it stops it stays stopped for the life of the model.
    ad->shouldResizeAdToTimer_ = ad->poll(&MERHTMLAd::shouldResizeAdTo);
    // Remembered so that the destructor touches the shared delegate only if this model once
    // claimed it.
    ad->accelerometerIsEnabled_ = accelerometerEnabled;
    if (accelerometerEnabled) {
        auto& accelerometer = services::Accelerometer::sharedAccelerometer();
        accelerometer.setUpdateInterval(1.0 / 60);
        accelerometer.setDelegate(self);
    }
    return ad;
}

MERHTMLAd::~MERHTMLAd() {
    auto& accelerometer = services::Accelerometer::sharedAccelerometer();
    // The accelerometer has a single delegate, and a newer model may have taken it while this one
    // was still alive. Clearing it without the comparison would cut off the newer model's
    // readings.
    if (accelerometerIsEnabled_ && accelerometer.delegate() == this)
        accelerometer.setDelegate(nullptr);
    // The timer closures hold a plain this, so a timer left running would call into a destroyed
    // model.
    stop(shouldCloseOverlayTimer_);
    stop(shouldResizeAdToTimer_);
    stop(shouldShowBottomBarTimer_);
}

// Keeps "no web view" (nullopt) apart from "no answer from the page" (empty), because several
// getters have a different default for each.
std::optional<std::string> MERHTMLAd::ask(char const* script) {
    if (!webView_)
        return std::nullopt;
    return webView_->stringByEvaluatingJavaScriptFromString(script);
}

// Only a yes is stored; after a no, the page is asked again on the next call. The withoutPage
// value is returned but not stored, whereas an empty answer counted as yes through whenEmpty is
// stored like a spoken one.
bool MERHTMLAd::stickyAnswer(bool& field, char const* script, bool withoutPage, bool whenEmpty) {
    if (field)
        return true;
    auto answer = ask(script);
    if (!answer)
        return withoutPage;
    bool yes = answer->empty() ? whenEmpty : base::Value::boolFromString(*answer);
    if (yes)
        field = true;
    return yes;
}

bool MERHTMLAd::shouldShowModal() {
    return stickyAnswer(shouldShowModal_, "shouldShowModal()", true, false);
}

bool MERHTMLAd::showTitlebar() {
    return stickyAnswer(shouldShowTitlebar_, "shouldShowTitlebar()", false, false);
}

// A page that gives no answer gets the bar, and that yes sticks. The bottom-bar poll calls the
// same script function but neither reads nor sets this field.
bool MERHTMLAd::showBottomBar() {
    return stickyAnswer(shouldShowBottomBar_, "shouldShowBottomBar()", true, true);
}

bool MERHTMLAd::shouldMakeOverlayTransparent() {
    return stickyAnswer(
        shouldMakeOverlayTransparent_, "shouldMakeOverlayTransparent()", false, false);
}

// Has a side effect that didAccelerate() depends on: readings reach the page only after a call
// here has stored a yes.
bool MERHTMLAd::shouldAccelerate() {
    return stickyAnswer(shouldAccelerate_, "shouldAccelerate()", false, false);
}

// Not sticky: the page can switch the bar on and off between calls. Without an answer it counts as
// enabled.
bool MERHTMLAd::isBottomBarEnabled() {
    auto answer = ask("shouldEnableBottomBar()");
    return !answer || answer->empty() || base::Value::boolFromString(*answer);
}

std::string MERHTMLAd::overlayTitle() {
    auto answer = ask("overlayTitle()");
    return answer && !answer->empty() ? *answer : std::string("Advertisement");
}

std::optional<std::string> MERHTMLAd::overlayTransition() {
    auto answer = ask("overlayTransition()");
    return answer && !answer->empty() ? *answer : std::string("SlideUp");
}

// The default is 0.6 without a web view and 0.8 when the page gives no number. Otherwise "-2"
// becomes 0 and "30" becomes 10.
float MERHTMLAd::transitionDuration() {
    auto answer = ask("transitionDuration()");
    if (!answer)
        return 0.6f;
    if (answer->empty())
        return 0.8f;
    // The page's number times the fades and slides, and an ad view holds itself until its
    // fade ends: a negative or endless answer is brought back to a length that ends.
    constexpr double longest = 10;
    auto seconds = base::Value::doubleFromString(*answer);
    // Must come before the clamp: comparisons with NaN are false, so clamp would hand it through
    // unchanged.
    if (std::isnan(seconds))
        return 0.8f;
    return float(std::clamp(seconds, 0.0, longest));
}

float MERHTMLAd::alphaForModalBorder() {
    auto answer = ask("alphaForModalBorder()");
    return answer && !answer->empty() ? float(base::Value::doubleFromString(*answer)) : 1.0f;
}

std::optional<ui::Color> MERHTMLAd::titlebarColor() {
    return colorOrBlack(ask("titleBarColor()"));
}

std::optional<ui::Color> MERHTMLAd::modalBorderColor() {
    return colorOrBlack(ask("modalBorderColor()"));
}

// Needs exactly two numbers: "10,20" gives (10, 20), while "10" or "10,20,30" gives the origin.
graphics::Point MERHTMLAd::modalLocation() {
    auto answer = ask("modalLocation()");
    if (!answer || answer->empty())
        return {};
    auto numbers = numbersIn(*answer);
    return numbers.size() == 2 ? graphics::Point {numbers[0], numbers[1]} : graphics::Point {};
}

graphics::Point MERHTMLAd::pointToMimicTapAt() {
    auto answer = ask("pointToMimicTap()");
    if (!answer || answer->empty())
        return {};
    auto numbers = numbersIn(*answer);
    return numbers.size() == 2 ? graphics::Point {numbers[0], numbers[1]} : graphics::Point {};
}

// Less strict than the points: extra numbers are ignored, so "300,250,1" gives 300 by 250.
graphics::Size MERHTMLAd::modalSize() {
    auto answer = ask("modalSize()");
    if (!answer || answer->empty())
        return {};
    auto numbers = numbersIn(*answer);
    return numbers.size() >= 2 ? graphics::Size {numbers[0], numbers[1]} : graphics::Size {};
}

// The match is exact, including case, so "Portrait" falls through to 0 just like an empty answer.
int MERHTMLAd::orientationLock() {
    auto answer = ask("orientationLock()");
    if (answer && *answer == "portrait")
        return 1;
    if (answer && *answer == "landscape")
        return 3;
    return 0;
}

// Asked on two occasions by MERWebView: when a link is clicked and when the page finishes loading.
// nullopt means the page names no address of its own.
std::optional<std::string> MERHTMLAd::openURL() {
    auto answer = ask("shouldOpen()");
    if (!answer || answer->empty())
        return std::nullopt;
    return foundation::addingPercentEscapes(*answer);
}

base::Ref<foundation::Timer> MERHTMLAd::poll(void (MERHTMLAd::*step)()) {
    return foundation::Timer::scheduledTimer(
        pollInterval, [this, step](foundation::Timer&) { (this->*step)(); }, true);
}

// Takes the member by reference to null it as well, since the polling getters read null as "not
// polling". A second call does nothing.
void MERHTMLAd::stop(base::Ref<foundation::Timer>& timer) {
    if (timer) {
        timer->invalidate();
        timer = nullptr;
    }
}

// An empty answer ends the poll; zero or a negative number only skips this tick. A height that
// stays positive is posted again on every tick.
void MERHTMLAd::shouldResizeAdTo() {
    auto answer = ask("shouldResizeAdTo()");
    if (!answer || answer->empty()) {
        stop(shouldResizeAdToTimer_);
        return;
    }
    if (base::Value::integerFromString(*answer) > 0) {
        foundation::NotificationCenter::defaultCenter().postNotification(
            resizeNotification, nullptr, base::Value::doubleFromString(*answer));
    }
}

void MERHTMLAd::startBottomBarTimer() {
    // Without this, a second start would overwrite the reference to a timer that is still running.
    stop(shouldShowBottomBarTimer_);
    shouldShowBottomBarTimer_ = poll(&MERHTMLAd::shouldShowBottomBar);
}

void MERHTMLAd::stopShowBottomBarTimer() {
    stop(shouldShowBottomBarTimer_);
}

// An empty answer ends the poll, a no waits for the next tick, and a yes is posted once and ends
// it.
void MERHTMLAd::shouldShowBottomBar() {
    auto answer = ask("shouldShowBottomBar()");
    if (!answer || answer->empty()) {
        stop(shouldShowBottomBarTimer_);
        return;
    }
    if (base::Value::boolFromString(*answer)) {
        foundation::NotificationCenter::defaultCenter().postNotification(
            bottomBarNotification, nullptr, true);
        stop(shouldShowBottomBarTimer_);
    }
}

void MERHTMLAd::startCloseOverlayTimer() {
    stop(shouldCloseOverlayTimer_);
    shouldCloseOverlayTimer_ = poll(&MERHTMLAd::shouldCloseOverlay);
}

void MERHTMLAd::stopCloseOverlayTimer() {
    stop(shouldCloseOverlayTimer_);
}

// Unlike the bottom-bar poll, a yes does not end this one: the close request repeats each tick
// until the overlay reports closing, the poll is stopped or the page stops answering.
void MERHTMLAd::shouldCloseOverlay() {
    auto answer = ask("shouldCloseOverlay()");
    if (!answer || answer->empty()) {
        stop(shouldCloseOverlayTimer_);
        return;
    }
    if (base::Value::boolFromString(*answer))
        foundation::NotificationCenter::defaultCenter().postNotification(closeNotification);
}

// The resize poll is left running, as it does not depend on the overlay.
void MERHTMLAd::overlayWasClosed() {
    stop(shouldCloseOverlayTimer_);
    stop(shouldShowBottomBarTimer_);
}

void MERHTMLAd::accelerometerDidAccelerate(double x, double y, double z, double) {
    didAccelerate(x, y, z);
}

void MERHTMLAd::didAccelerate(double x, double y, double z) {
    // Readings are dropped, and the averages left untouched, until the page has loaded, has said
    // yes through shouldAccelerate(), and an ad view that allows the accelerometer is set.
    if (!webView_ || !shouldAccelerate_ || !htmlHasLoaded_ || !adView_
        || !adView_->isAccelerometerEnabled())
        return;
    // Low-pass filter: a new reading counts for a tenth, the running average for nine tenths. From
    // rest, a steady x of 1 gives 0.1, 0.19, then 0.271, so jolts are damped.
    accelX_ = x * 0.1 + accelX_ * 0.9;
    accelY_ = y * 0.1 + accelY_ * 0.9;
    accelZ_ = z * 0.1 + accelZ_ * 0.9;
    webView_->stringByEvaluatingJavaScriptFromString(
        foundation::format("didAccelerate(%f,%f,%f)", accelX_, accelY_, accelZ_));
}

// Works on a temporary web view, so no model's sticky answers are read or changed. An empty answer
// counts as no.
bool MERHTMLAd::showModalOverlay(std::string const& html) {
    auto webView = ui::WebView::create();
    webView->loadHTMLString(html);
    auto answer = webView->stringByEvaluatingJavaScriptFromString("shouldShowModal()");
    return !answer.empty() && base::Value::boolFromString(answer);
}

}
