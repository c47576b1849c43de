/*
 * Gives the app its entry points to ads: banners, the catalog canvas, the takeover, offers and
 * counts, along with the service URLs they depend on. The ad operations first check that usage
 * info may be sent, and those that take a hook then check that ads are enabled and the hook is not
 * blank. After that they ask the shared parser for an ad or offer, tie it to an impression where a
 * showing is to be tracked, and hand both to the surface. Ads must be switched on with
 * setAdLoopEnabled before hooks are served. The URLs are separate state under their own mutex.
 */
#include <ads/kestrel/KestrelAdLoop.hpp>

#include <ads/kestrel/KestrelAdAssignment.hpp>
#include <ads/kestrel/KestrelAdCanvasViewController.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdTakeOverViewController.hpp>
#include <ads/kestrel/KestrelAdView.hpp>

#include <analytics/KestrelAnalytics.hpp>
#include <analytics/KestrelHeartBeater.hpp>
#include <analytics/KestrelSession.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedValue.hpp>

#include <foundation/NotificationCenter.hpp>
#include <ui/AlertView.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <mutex>

namespace ads::kestrel {

namespace {

// Guards the three URLs below. It is not recursive, so code that holds it must not call another
// function here that locks it.
std::mutex urlMutex;
std::optional<std::string> canvasUrl;
std::optional<std::string> landscapeCanvasUrl;
std::optional<std::string> appStoreUrl;

}

std::optional<std::string> KestrelAdLoop::canvasURL() {
    std::lock_guard lock(urlMutex);
    // Returns a copy made under the lock, so the caller's string is unaffected by a later set or
    // reset.
    return canvasUrl;
}

std::optional<std::string> KestrelAdLoop::landscapeCanvasURL() {
    std::lock_guard lock(urlMutex);
    return landscapeCanvasUrl;
}

std::optional<std::string> KestrelAdLoop::appStoreURL() {
    std::lock_guard lock(urlMutex);
    return appStoreUrl;
}

void KestrelAdLoop::setCanvasURL(std::optional<std::string> url) {
    std::lock_guard lock(urlMutex);
    canvasUrl = std::move(url);
    // Lists reset so that the stored URL can be cleared later. reset locks urlMutex itself, so it
    // must not run on this thread while the setter still holds the lock.
    base::listValueReset(&KestrelAdLoop::reset);
}

void KestrelAdLoop::setLandscapeCanvasURL(std::optional<std::string> url) {
    std::lock_guard lock(urlMutex);
    landscapeCanvasUrl = std::move(url);
    base::listValueReset(&KestrelAdLoop::reset);
}

void KestrelAdLoop::setAppStoreURL(std::optional<std::string> url) {
    std::lock_guard lock(urlMutex);
    appStoreUrl = std::move(url);
    base::listValueReset(&KestrelAdLoop::reset);
}

// Replaces all three URLs under one lock, so no reader sees a new URL next to one from the
// previous base. The paths are appended as they are, with no separator added or removed.
void KestrelAdLoop::setAdServiceBaseURL(std::string const& base) {
    std::lock_guard lock(urlMutex);
    canvasUrl = base + canvasPath;
    landscapeCanvasUrl = base + landscapeCanvasPath;
    appStoreUrl = base + appStorePath;
    base::listValueReset(&KestrelAdLoop::reset);
}

// Back to no URLs at all: the getters then return nullopt until a setter runs again.
void KestrelAdLoop::reset() {
    std::lock_guard lock(urlMutex);
    canvasUrl.reset();
    landscapeCanvasUrl.reset();
    appStoreUrl.reset();
}

}

// ---- the guarded operations

namespace ads::kestrel {

namespace {

using analytics::KestrelUtil;

// The observer address of the resign-active registrations.
char const resignActiveObserver = 0;

void showAlert(std::string const& message) {
    ui::AlertView::create("", message, nullptr, "Cancel")->show();
}

// Only spaces count as blank: a missing hook, "" and "   " are blank, while a lone tab passes as a
// name.
bool isBlank(std::optional<std::string> const& hook) {
    return !hook || hook->find_first_not_of(' ') == std::string::npos;
}

// The guards of an operation: false (after the alert) when it must not go on.
bool passesGuards(std::optional<std::string> const& hook, std::string const& disabledMessage,
    std::string const& blankMessage) {
    // Checked before the hook, so a call with both problems raises one alert, the one about the
    // disabled state.
    if (!KestrelAdLoop::adLoopEnabled()) {
        showAlert(disabledMessage);
        return false;
    }
    if (isBlank(hook)) {
        showAlert(blankMessage);
        return false;
    }
    return true;
}

// Unlike the other guards this one refuses without an alert, leaving only a debug log line, and it
// runs first, so nothing else happens when usage info is off.
bool usageAllowed(char const* operation) {
    if (analytics::KestrelAnalytics::sendUsageInfo())
        return true;
    KestrelUtil::debugLog("KestrelAdLoop: %@ disabled.", operation);
    return false;
}

// A count by the parser that answers: the current one once it has finished a reply,
// else the old one; 0 before any reply of this run.
int countFrom(std::optional<std::string> const& hook, char const* operation, bool offers) {
    // Held until the count is done, so that choosing a parser and counting its ads happen under
    // one lock. The parser calls below therefore run with the class lock already taken.
    std::lock_guard lock(KestrelAdParser::classLock());
    auto current = KestrelAdParser::instance();
    // Offline gives 0 even when a parser still holds ads from an earlier reply.
    if (!current->internetAvailable())
        return 0;
    if (current->adParsingPhase() > 0) {
        KestrelUtil::debugLog("KestrelAdLoop: %@ using current adParser", operation);
        return offers ? current->getOfferCount(hook) : current->getAppAdCount(hook);
    }
    // Reached while the current parser is still at phase 0, so counts from the previous reply stay
    // available during a refresh.
    if (auto old = KestrelAdParser::oldInstance()) {
        KestrelUtil::debugLog("KestrelAdLoop: %@ using old adParser", operation);
        return offers ? old->getOfferCount(hook) : old->getAppAdCount(hook);
    }
    return 0;
}

}

// Stores the flag first, then, when enabling, starts the heart beater and gives the session the
// current parser. Disabling does not stop the heart beater or detach the parser here.
void KestrelAdLoop::setAdLoopEnabled(bool enabled) {
    analytics::KestrelAnalytics::setAdLoopEnabled(enabled);
    if (enabled) {
        analytics::KestrelHeartBeater::createAndStartInstance(1.0);
        auto current = KestrelAdParser::instance();
        KestrelAdParser::oldInstance();
        analytics::KestrelSession::setAdLoopAdParser(current.get());
    }
    // Leaving the foreground closes an open canvas or takeover through pauseSession. The address
    // of a static constant identifies the observer, as there is no object to register.
    foundation::NotificationCenter::defaultCenter().addObserver(&resignActiveObserver,
        ui::Application::WillResignActiveNotification, [](auto const&) { pauseSession(); });
}

bool KestrelAdLoop::adLoopEnabled() {
    return analytics::KestrelAnalytics::adLoopEnabled();
}

// Closes whichever ad surfaces are open; either may be absent, and the log line is written in both
// cases.
void KestrelAdLoop::pauseSession() {
    if (auto* canvas = KestrelAdCanvasViewController::getOpenCanvasController())
        canvas->cancel();
    if (auto* takeover = KestrelAdTakeOverViewController::getOpenTakeOverController())
        takeover->removeWindow();
    KestrelUtil::debugLog("KestrelAdLoop: session is being paused and placed into background");
}

// True when at least one app ad is counted for the hook. Every refusal gives false, so the caller
// cannot tell a disabled state from a hook without ads.
bool KestrelAdLoop::appAdIsAvailable(std::optional<std::string> const& hook) {
    if (!usageAllowed("appAdIsAvailable"))
        return false;
    return KestrelUtil::guarded(false, [&] {
        if (!passesGuards(hook,
                "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
                "using AdLoop appAdIsAvailable.",
                "KestrelAdLoop: Attempting to pass blank hook name to appAdIsAvailable. Please use "
                "a non-blank string for hook name."))
            return false;
        return countFrom(hook, "appAdIsAvailable", false) > 0;
    });
}

// Does its checks by hand instead of through passesGuards because the results differ: 0 when usage
// or ads are off, -1 for a blank hook. A blank hook while ads are off gives 0, since that check
// comes first. Callers should test for > 0 rather than nonzero.
int KestrelAdLoop::getAppAdCount(std::optional<std::string> const& hook) {
    if (!usageAllowed("getAppAdCount"))
        return 0;
    if (!adLoopEnabled()) {
        showAlert("KestrelAdLoop: Please enable AdLoop from Kestrel SDK before using "
                  "getAppAdCount.");
        return 0;
    }
    if (isBlank(hook)) {
        showAlert("KestrelAdLoop: Attempting to pass blank hook name to getAppAdCount. Please "
                  "use a non-blank string for hook name.");
        return -1;
    }
    return countFrom(hook, "getAppAdCount", false);
}

// Follows the same order and results as getAppAdCount, with the last argument of countFrom
// switching the count to offers.
int KestrelAdLoop::getOfferCount(std::optional<std::string> const& hook) {
    if (!usageAllowed("getOfferCount"))
        return 0;
    if (!adLoopEnabled()) {
        showAlert("KestrelAdLoop: Please enable AdLoop from Kestrel SDK before using "
                  "getOfferCount.");
        return 0;
    }
    if (isBlank(hook)) {
        showAlert("KestrelAdLoop: Attempting to pass blank hook name to getOfferCount. Please "
                  "use a non-blank string for hook name.");
        return -1;
    }
    return countFrom(hook, "getOfferCount", true);
}

base::Ref<KestrelAdView> KestrelAdLoop::getHook(
    std::optional<std::string> const& hook, int xLoc, int yLoc, ui::View* view) {
    // The defaults in order: attached to the view, banner and canvas both portrait, no auto
    // refresh, animated canvas, no reward message and no user cookies.
    return getHook(hook, xLoc, yLoc, view, true, "portrait", "portrait", false, true, std::nullopt,
        std::nullopt);
}

// Keeps one banner per pair of hook and parent name. A repeated call returns the placed banner and
// ignores its other arguments, so a new position or orientation has no effect until removeHook has
// released the pair.
base::Ref<KestrelAdView> KestrelAdLoop::getHook(std::optional<std::string> const& hook, int xLoc,
    int yLoc, ui::View* view, bool attachToView, std::optional<std::string> orientation,
    std::optional<std::string> canvasOrientation, bool autoRefresh, bool canvasAnimated,
    std::optional<std::string> rewardMessage, std::optional<KestrelCookies> userCookies) {
    if (!usageAllowed("getHook"))
        return nullptr;
    return KestrelUtil::guarded(base::Ref<KestrelAdView>(), [&]() -> base::Ref<KestrelAdView> {
        if (!passesGuards(hook,
                "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
                "using AdLoop banners.",
                "KestrelAdLoop: Attempting to pass blank hook name to getHook. Please use a "
                "non-blank string for hook name."))
            return nullptr;
        auto parentName = KestrelAdView::descriptionOf(view, "View");
        auto assignment = KestrelAdAssignment::createInstance();
        // The cast gives null if the placed object is not a KestrelAdView; the call then returns
        // null instead of making a second banner.
        if (auto placed = assignment->assignedBanner(hook, parentName))
            return base::Ref<KestrelAdView>(dynamic_cast<KestrelAdView*>(placed.get()));
        // Without an ad nothing is assigned, so a later call for the same hook tries again.
        auto ad = KestrelAdParser::fastAdWithHook(hook, parentName);
        if (!ad)
            return nullptr;
        auto banner = KestrelAdView::initWithAd(ad, hook, xLoc, yLoc, view, attachToView,
            std::move(orientation), std::move(canvasOrientation), autoRefresh,
            std::move(rewardMessage));
        banner->setAdDelegate(KestrelAdParser::instance()->adDelegate());
        banner->setCanvasAnimated(canvasAnimated);
        banner->setUserCookies(std::move(userCookies));
        // Assigned only once fully set up, so a lookup finds a banner that already has its
        // delegate and cookies.
        assignment->assignBanner(banner, hook, parentName);
        return banner;
    });
}

void KestrelAdLoop::updateHook(KestrelAdView* banner) {
    if (!usageAllowed("updateHook"))
        return;
    KestrelUtil::guarded(0, [&] {
        if (banner)
            banner->refreshWithAd();
        return 0;
    });
}

// Uses instance rather than createInstance: without an assignment object there is nothing to
// release. The hook and parent name read from the banner must be the pair it was assigned under in
// getHook.
void KestrelAdLoop::removeHook(KestrelAdView* banner) {
    if (!usageAllowed("removeHook"))
        return;
    KestrelUtil::guarded(0, [&] {
        if (banner) {
            if (auto assignment = KestrelAdAssignment::instance())
                assignment->unassignBanner(banner->hook(), banner->parentName());
        }
        return 0;
    });
}

void KestrelAdLoop::openCatalog(std::optional<std::string> const& hook,
    std::optional<std::string> canvasOrientation, bool canvasAnimated) {
    if (!usageAllowed("openCatalog"))
        return;
    KestrelUtil::guarded(0, [&] {
        if (!passesGuards(hook,
                "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
                "using AdLoop openCatalog.",
                "KestrelAdLoop: Attempting to pass blank hook name to openCatalog. Please use a "
                "non-blank string for hook name."))
            return 0;
        auto ad = KestrelAdParser::fastAdWithHook(hook, std::nullopt);
        // Made before the check for an ad, so a request that finds none still gets its impression.
        auto impression = KestrelAdImpression::initWithHook(
            hook, KestrelAdImpression::formatCatalogCanvas, KestrelAdParser::instance());
        if (!ad)
            return 0;
        // Comes before the URLs are built, because webUrlForCanvas is given the impression and
        // should see the ad's data in it.
        impression->updateWithAd(*ad);
        auto webUrl = KestrelAdView::webUrlForCanvas(
            true, hook, ad.get(), impression.get(), canvasOrientation, nullptr);
        auto appStoreUrl = KestrelAdView::webUrlForCanvas(
            false, hook, ad.get(), impression.get(), canvasOrientation, nullptr);
        // Logged without its query, and before webUrl is moved into the canvas below.
        KestrelUtil::debugLog("KestrelAdLoop: Click url[%@]", KestrelAdView::withoutQuery(webUrl));
        auto canvas = KestrelAdCanvasViewController::init();
        canvas->setWebUrl(std::move(webUrl));
        canvas->setAppStoreUrl(std::move(appStoreUrl));
        canvas->setAdImpression(impression);
        canvas->setAd(ad);
        canvas->setAdDelegate(KestrelAdParser::instance()->adDelegate());
        // The orientation may be moved only here, after both URLs have been built with it.
        canvas->setCanvasOrientation(std::move(canvasOrientation));
        canvas->setCanvasAnimated(canvasAnimated);
        canvas->setClickAction(1);
        // Opens the window last, when the URLs, ad, impression and delegate are all in place.
        canvas->createCanvasWindow();
        return 0;
    });
}

void KestrelAdLoop::openTakeover(std::optional<std::string> const& hook,
    std::optional<std::string> orientation, base::Ref<ui::Image> rewardImage,
    std::optional<std::string> rewardMessage, std::optional<KestrelCookies> userCookies) {
    if (!usageAllowed("openTakeover"))
        return;
    KestrelUtil::guarded(0, [&] {
        if (!passesGuards(hook,
                "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
                "using AdLoop openTakeover.",
                "KestrelAdLoop: Attempting to pass blank hook name to openTakeover. Please use a "
                "non-blank string for hook name."))
            return 0;
        auto ad = KestrelAdParser::fastAdWithHook(hook, std::nullopt);
        base::Ref<KestrelAd> subAds[3];
        // Looked up on every device and before the main ad is checked, though the results are used
        // on an iPad only.
        for (int i = 0; i < 3; ++i)
            subAds[i] = KestrelAdParser::fastAdWithHook(takeoverSubAdHooks[i], std::nullopt);
        if (!ad)
            return 0;
        auto takeover = KestrelAdTakeOverViewController::init();
        // Unlike in openCatalog, the impression is made after the check, so a request without an
        // ad leaves none.
        takeover->setAdImpression(KestrelAdImpression::initWithHook(
            hook, KestrelAdImpression::formatTakeover, KestrelAdParser::instance()));
        takeover->setRewardMessage(std::move(rewardMessage));
        takeover->setRewardImage(std::move(rewardImage));
        takeover->setOrientation(std::move(orientation));
        takeover->setHook(hook);
        // Slots count from 1 and the hook array from 0: slot 1 takes takeoverSubAdHooks[0], slot 3
        // takes takeoverSubAdHooks[2]. The hook names are set on all devices.
        for (int slot = 1; slot <= 3; ++slot)
            takeover->setSubAdHook(slot, std::string(takeoverSubAdHooks[slot - 1]));
        takeover->setAdDelegate(KestrelAdParser::instance()->adDelegate());
        takeover->setAd(ad);
        // A sub ad that was not found is passed on as null for its slot.
        if (KestrelUtil::isIPad()) {
            for (int slot = 1; slot <= 3; ++slot)
                takeover->setSubAd(slot, subAds[slot - 1]);
        }
        takeover->setUserCookies(std::move(userCookies));
        // Attaches the ad to the impression before the window is created, so the ad is recorded
        // ahead of anything the window reports.
        takeover->adImpression()->updateWithAd(*ad);
        takeover->createWindow();
        // Without a key window the view is not added anywhere here.
        if (auto* key = ui::Application::sharedApplication().keyWindow())
            key->addSubview(base::Ref<ui::View>(takeover->view()));
        return 0;
    });
}

// Needs no enabled ads, so it can run before setAdLoopEnabled. The delegate is kept on the parser,
// and getHook, openCatalog and openTakeover read it there when they build a surface, so it should
// be set before them.
void KestrelAdLoop::setAdLoopDelegate(KestrelAdDelegate* delegate) {
    if (!usageAllowed("setAdLoopDelegate"))
        return;
    KestrelUtil::guarded(0, [&] {
        KestrelAdParser::instance()->setAdDelegate(delegate);
        return 0;
    });
}

bool KestrelAdLoop::getOffer(std::optional<std::string> const& hook, KestrelOffer* offer) {
    if (!usageAllowed("getOffer"))
        return false;
    if (!passesGuards(hook,
            "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
            "using AdLoop getOffer.",
            "KestrelAdLoop: Attempting to pass blank hook name to getOffer. Please use a "
            "non-blank string for hook name."))
        return false;
    if (!offer)
        return false;
    // Handing over an impression is what sets this apart from peekOffer. The local reference keeps
    // it alive during the call, which receives a plain pointer.
    auto impression = KestrelAdImpression::initWithHook(
        hook, KestrelAdImpression::formatOffer, KestrelAdParser::instance());
    return KestrelAdParser::fastOfferWithHook(hook, impression.get(), offer);
}

// Runs the plain getOffer with all its guards, then adds the user's cookies to the referral URL.
// An offer without a referral URL is returned unchanged and still counts as success.
bool KestrelAdLoop::getOffer(std::optional<std::string> const& hook, KestrelOffer* offer,
    KestrelCookies const* userCookies) {
    if (!getOffer(hook, offer))
        return false;
    if (offer->referralUrl)
        offer->referralUrl = KestrelAdView::appendWebUrl(*offer->referralUrl, userCookies);
    return true;
}

// Fills the offer like getOffer but passes no impression, so looking at an offer is not tracked as
// a showing.
bool KestrelAdLoop::peekOffer(std::optional<std::string> const& hook, KestrelOffer* offer) {
    if (!usageAllowed("peekOffer"))
        return false;
    if (!passesGuards(hook,
            "KestrelAdLoop: AdLoop is disabled. Please enable AdLoop from Kestrel SDK before "
            "using AdLoop peekOffer.",
            "KestrelAdLoop: Attempting to pass blank hook name to peekOffer. Please use a "
            "non-blank string for hook name."))
        return false;
    if (!offer)
        return false;
    return KestrelAdParser::fastOfferWithHook(hook, nullptr, offer);
}

}
