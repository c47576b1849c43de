/*
 * Shows one banner ad, replaces it with the next on a timer, and turns a tap into a tracking URL
 * and a canvas. updateWithAd is the centre: construction and each refresh pass through it, and it
 * takes the theme from the hook, builds the elements, lays them out and hands the ad to the
 * impression. Afterwards the delayed refresh, the heartbeat and the device's orientation notice
 * drive the view. A banner found off screen has its timer stopped until a later check finds it
 * visible. The URL builders at the end keep no state.
 */
#include <ads/kestrel/KestrelAdView.hpp>

#include <ads/kestrel/KestrelAdAssignment.hpp>
#include <ads/kestrel/KestrelAdCanvasViewController.hpp>
#include <ads/kestrel/KestrelAdLoop.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdProperties.hpp>

#include <analytics/KestrelDates.hpp>
#include <analytics/KestrelHeartBeater.hpp>
#include <analytics/KestrelProtocolData.hpp>
#include <analytics/KestrelSession.hpp>
#include <analytics/KestrelUtil.hpp>

#include <foundation/Perform.hpp>
#include <foundation/Strings.hpp>
#include <graphics/Font.hpp>
#include <ui/Application.hpp>
#include <ui/Color.hpp>
#include <ui/NavigationController.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <base/Exception.hpp>

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace ads::kestrel {

using analytics::KestrelProtocolData;
using analytics::KestrelSession;
using analytics::KestrelUtil;

namespace {

// Names the pending refresh both when it is scheduled and when it is cancelled; with two different
// names the cancel would miss it.
constexpr char const* refreshSelector = "refreshWithAd";
constexpr char const* deviceOrientationNotification = "UIDeviceOrientationDidChangeNotification";

float number(std::optional<std::int32_t> value) {
    return value ? float(*value) : 0.0f;
}

graphics::Rect styleFrame(KestrelAdTextStyle const* style) {
    return style ? style->frame() : graphics::Rect {};
}

graphics::Rect geometryFrame(KestrelAdLocation const* location, KestrelAdDimension const* size) {
    return graphics::makeRect(location ? number(location->x()) : 0,
        location ? number(location->y()) : 0, size ? number(size->width()) : 0,
        size ? number(size->height()) : 0);
}

// Gives null when the style or its font name is missing, so callers leave the label's present font
// alone. A missing size is passed on as 0.
base::Ref<graphics::Font> fontOf(KestrelAdTextStyle const* style) {
    if (!style || !style->font())
        return nullptr;
    return graphics::Font::fontWithName(*style->font(), float(style->fontSize().value_or(0)));
}

// Colour and font are applied independently, so a style with only one of them changes just that
// one.
void applyStyle(ui::Label& label, KestrelAdTextStyle const* style) {
    if (!style)
        return;
    if (style->fontColor())
        label.setTextColor(*style->fontColor());
    if (auto font = fontOf(style))
        label.setFont(font);
}

// A missing text matches no word, so a banner without an orientation is laid out as portrait.
bool equalsIgnoringCase(std::optional<std::string> const& text, std::string_view word) {
    return text && foundation::lowercase(*text) == foundation::lowercase(word);
}

// A missing number is written out as the text (null), so the parameter stays in the URL, as in
// cid=(null).
std::string orNull(std::optional<std::int64_t> value) {
    return value ? std::to_string(*value) : std::string("(null)");
}

std::int64_t nowMillis() {
    return KestrelProtocolData::millisecondsSince1970(analytics::KestrelDates::now());
}

// The session's fields of a click-through URL: api key and start time.
struct SessionFields {
    // These defaults are what a URL carries when there is no current session: apik=(null) and
    // sid=0.
    std::string apiKey {"(null)"};
    std::int64_t startMillis {0};
};

SessionFields sessionFields() {
    SessionFields fields;
    if (auto session = KestrelSession::currentSession()) {
        fields.apiKey = session->apiKey();
        if (auto start = session->startTime())
            fields.startMillis = KestrelProtocolData::millisecondsSince1970(*start);
    }
    return fields;
}

}

// ---- construction

KestrelAdView::KestrelAdView(graphics::Rect frame)
    : ui::View(frame) {
}

base::Ref<KestrelAdView> KestrelAdView::initWithAd(base::Ref<KestrelAd> ad,
    std::optional<std::string> hook, int xLoc, int yLoc, ui::Responder* parent, bool attachToView,
    std::optional<std::string> orientation, std::optional<std::string> canvasOrientation,
    bool autoRefresh, std::optional<std::string> rewardMessage) {
    // The size given here is provisional. Once an ad and its hook are set, updateToOrientation
    // keeps this origin and takes width and height from the theme.
    auto view = base::make<KestrelAdView>(
        graphics::makeRect(float(xLoc), float(yLoc), bannerWidth, bannerHeight));
    view->init(std::move(ad), std::move(hook), parent, attachToView, std::move(orientation),
        std::move(canvasOrientation), autoRefresh, std::move(rewardMessage));
    KestrelUtil::debugLog(
        "Kestrel: Initialized adView with hook[%@] at x[%d] y[%d]", view->hook_, xLoc, yLoc);
    return view;
}

void KestrelAdView::init(base::Ref<KestrelAd> ad, std::optional<std::string> hook,
    ui::Responder* parent, bool attachToView, std::optional<std::string> orientation,
    std::optional<std::string> canvasOrientation, bool autoRefresh,
    std::optional<std::string> rewardMessage) {
    KestrelUtil::guarded([&] {
        _autoRefresh = autoRefresh;
        _refreshTimerPaused = false;
        // The view stays hidden until updateWithAd has both an ad and a hook, so a banner that is
        // still waiting for one shows nothing.
        setHidden(true);
        hook_ = std::move(hook);
        // Works out the parent's name, under which ads are requested and given back. For a
        // navigation controller it is the visible controller, so each screen on the stack counts
        // as a parent of its own. A parent that is neither a controller nor a view leaves the name
        // and parentView_ unset, and the banner is then not attached.
        if (auto* controller = dynamic_cast<ui::ViewController*>(parent)) {
            parentViewController_ = controller;
            auto* navigation = dynamic_cast<ui::NavigationController*>(controller);
            if (navigation && navigation->visibleViewController())
                parentName_ = descriptionOf(navigation->visibleViewController(), "ViewController");
            else
                parentName_ = descriptionOf(controller, "ViewController");
            parentView_ = controller->view();
        } else if (auto* view = dynamic_cast<ui::View*>(parent)) {
            parentView_ = view;
            parentName_ = descriptionOf(view, "View");
        }
        setBackgroundColor(ui::Color::clearColor());
        // Must come before updateWithAd, which uses the impression without a null check and makes
        // a new one only when it replaces an earlier ad.
        adImpression_ = KestrelAdImpression::initWithHook(
            hook_, KestrelAdImpression::formatBanner, KestrelAdParser::instance());
        setAutoresizingMask(
            ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
        orientation_ = std::move(orientation);
        canvasOrientation_ = std::move(canvasOrientation);
        rewardMessage_ = std::move(rewardMessage);
        // Throwing here skips the rest of the block, so a view made without an ad is neither
        // attached nor observing anything.
        if (!ad)
            throw base::Exception(
                "KestrelAdViewException", "initializing KestrelAdView with a nil KestrelAd");
        // An unknown hook is no error: the view stays hidden and without an ad, and the heartbeat
        // calls refreshWithAd until both are found.
        auto hookRecord = KestrelAdParser::fastHookWithName(hook_);
        if (hookRecord)
            updateWithAd(ad, hookRecord);
        if (attachToView && parentView_)
            parentView_->addSubview(base::Ref<ui::View>(this));
        // Both handlers hold a plain pointer to this view, so the observations must not outlive
        // it; the destructor cancels them.
        auto& center = foundation::NotificationCenter::defaultCenter();
        orientationObservation_ = center.observe(
            deviceOrientationNotification, [this](auto const&) { updateToOrientation(); });
        heartBeatObservation_ = center.observe(analytics::KestrelHeartBeater::notificationName,
            [this](auto const&) { handleHeartBeat(); });
    });
}

KestrelAdView::~KestrelAdView() {
    KestrelUtil::guarded([&] {
        // The observations go first, so no notice can reach the view while the rest is taken down.
        orientationObservation_.cancel();
        heartBeatObservation_.cancel();
        if (appStoreConnection_)
            appStoreConnection_->cancel();
        // The ad is given back under the same parentName_ that refreshWithAd passes to adWithHook.
        if (auto assignment = KestrelAdAssignment::instance())
            assignment->removeAd(ad_.get(), parentName_);
    });
}

// The object's address is part of the text, so two live parents of the same kind get different
// names. The buffer holds the two kinds in use with room to spare, and snprintf would cut a longer
// text short instead of overrunning.
std::string KestrelAdView::descriptionOf(void const* object, char const* kind) {
    char text[64];
    std::snprintf(text, sizeof text, "<%s: %p>", kind, object);
    return text;
}

// ---- showing an ad

void KestrelAdView::updateWithAd(base::Ref<KestrelAd> ad, base::Ref<KestrelAdHook> hook) {
    // Must be read before the fields are overwritten. It is true when a complete ad is being
    // replaced, and false on the first one, for which init has already made the impression.
    bool refresh = ad_ && adHook_;
    ad_ = std::move(ad);
    adHook_ = std::move(hook);
    if (ad_ && adHook_) {
        // The theme has to be in place before the elements are created and laid out, since every
        // frame and font below is read from it.
        theme_ = adHook_->adTheme();
        if (ad_->adImage())
            createViewElements();
        setUserInteractionEnabled(true);
        setHidden(false);
        setAlpha(1.0f);
        // A paused timer is left alone here; checkBannerLocation starts it again once the banner
        // is visible.
        if (_autoRefresh && !_refreshTimerPaused)
            scheduleRefresh();
        // An impression belongs to one showing of an ad. A new one starts below the shown state,
        // so checkBannerLocation can report the new ad as shown too.
        if (refresh) {
            adImpression_ = KestrelAdImpression::initWithHook(
                hook_, KestrelAdImpression::formatBanner, KestrelAdParser::instance());
        }
        adImpression_->updateWithAd(*ad_);
        // createViewElements gives everything its portrait frame, so this call is needed to bring
        // a landscape banner into its final layout.
        updateToOrientation();
        KestrelUtil::debugLog("Kestrel: Updated adView with ad[%@]", ad_->adId());
    }
    // During init the view is usually not in a window yet, so this check stops the timer that was
    // just scheduled; the first heartbeat that finds the banner on screen starts it again.
    checkBannerLocation();
}

void KestrelAdView::removeViewElements() {
    ui::View* const elements[] = {icon_.get(), landscapeBackground_.get(),
        portraitBackground_.get(), sellMessageLabel_.get(), appNameLabel_.get(),
        advertiserLabel_.get(), actionButton_.get()};
    // Only elements that are still direct children are detached; one that has been moved to
    // another view stays there and merely loses this reference.
    for (auto* element : elements) {
        if (element && element->superview() == this)
            element->removeFromSuperview();
    }
    icon_ = nullptr;
    landscapeBackground_ = nullptr;
    portraitBackground_ = nullptr;
    sellMessageLabel_ = nullptr;
    appNameLabel_ = nullptr;
    advertiserLabel_ = nullptr;
    actionButton_ = nullptr;
}

void KestrelAdView::createViewElements() {
    auto* theme = theme_.get();
    auto image = ad_ ? ad_->adImage() : nullptr;
    KestrelUtil::debugLog("Kestrel: Updating adView with adImageId[%@] dimension[%@]",
        ad_ ? ad_->imageId() : std::nullopt,
        image ? std::to_string(int(image->size().width)) + "x"
                + std::to_string(int(image->size().height))
              : std::string("(null)"));
    // Clears the previous ad's elements first; otherwise each refresh would stack another set on
    // top of the old ones.
    removeViewElements();

    icon_ = ui::ImageView::create(portraitIconFrame());
    icon_->setImage(image);

    sellMessageLabel_ = ui::Label::create(portraitSellMessageFrame());
    if (theme && theme->sellMessage())
        sellMessageLabel_->setText(*theme->sellMessage());
    sellMessageLabel_->setTextAlignment(ui::TextAlignment::Left);
    applyStyle(*sellMessageLabel_, theme ? theme->portraitSellMessageTextStyle().get() : nullptr);
    sellMessageLabel_->setAdjustsFontSizeToFitWidth(true);
    sellMessageLabel_->setNumberOfLines(2);
    sellMessageLabel_->setBackgroundColor(ui::Color::clearColor());

    appNameLabel_ = ui::Label::create(portraitAppNameFrame());
    if (ad_ && ad_->adText())
        appNameLabel_->setText(*ad_->adText());
    appNameLabel_->setTextAlignment(ui::TextAlignment::Left);
    applyStyle(*appNameLabel_, theme ? theme->portraitAppNameTextStyle().get() : nullptr);
    appNameLabel_->setAdjustsFontSizeToFitWidth(false);
    appNameLabel_->setBackgroundColor(ui::Color::clearColor());

    advertiserLabel_ = ui::Label::create(portraitAdvertiserFrame());
    if (ad_ && ad_->advertiser())
        advertiserLabel_->setText(*ad_->advertiser());
    advertiserLabel_->setTextAlignment(ui::TextAlignment::Left);
    applyStyle(*advertiserLabel_, theme ? theme->portraitAdvertiserTextStyle().get() : nullptr);
    advertiserLabel_->setAdjustsFontSizeToFitWidth(false);
    // Hidden only until updateToOrientation decides, which shows the advertiser in landscape and
    // on a tablet.
    advertiserLabel_->setHidden(true);
    advertiserLabel_->setBackgroundColor(ui::Color::clearColor());

    auto hookTheme = adHook_ ? adHook_->adTheme() : nullptr;
    portraitBackground_ = ui::ImageView::create();
    landscapeBackground_ = ui::ImageView::create();
    if (hookTheme) {
        portraitBackground_->setImage(hookTheme->portraitAdImage());
        landscapeBackground_->setImage(hookTheme->landscapeAdImage());
    }
    // An image view made with an image takes the image's size.
    for (auto* background : {portraitBackground_.get(), landscapeBackground_.get()}) {
        if (auto* picture = background->image())
            background->setFrame({{0, 0}, picture->size()});
    }

    // Later subviews are drawn over earlier ones. The background artwork therefore lies above the
    // icon, which shows only where the artwork is transparent, and the texts and the badge lie
    // above the artwork. Changing this order changes what is visible.
    addSubview(icon_);
    addSubview(landscapeBackground_);
    addSubview(portraitBackground_);
    addSubview(sellMessageLabel_);
    addSubview(appNameLabel_);
    addSubview(advertiserLabel_);

    // Picks one of four badges by price and by landscape reward. A landscape banner with a reward
    // message and price 0 gets freeRewardActionImageCode; the same banner in portrait gets
    // freeActionImageCode. A missing price counts as paid, because only a known price of 0 is
    // free.
    bool landscapeReward = equalsIgnoringCase(orientation_, "landscape") && rewardMessage_;
    bool free = ad_ && ad_->appPrice() && *ad_->appPrice() == 0;
    std::int16_t code = landscapeReward ? paidRewardActionImageCode : paidActionImageCode;
    if (free)
        code = landscapeReward ? freeRewardActionImageCode : freeActionImageCode;
    // Without an image for the code there is no badge: actionButton_ stays null, and the layout
    // passes over it.
    if (auto badge = KestrelAdParser::fastImageWithCode(code)) {
        actionButton_ = ui::ImageView::create(portraitActionButtonFrame());
        actionButton_->setImage(badge);
        addSubview(actionButton_);
    }
    // Runs after the theme's sell message was set, so that a reward message replaces it.
    updateWithRewardMessage();
    setBackgroundColor(ui::Color::grayColor());
}

void KestrelAdView::updateWithRewardMessage() {
    if (rewardMessage_ && sellMessageLabel_)
        sellMessageLabel_->setText(*rewardMessage_);
}

// ---- layout

bool KestrelAdView::isLandscape() const {
    return equalsIgnoringCase(orientation_, "landscape");
}

void KestrelAdView::updateToOrientation() {
    // The device's notice only triggers this layout; which side is used depends on orientation_
    // and not on how the device is held. Calling it again with nothing changed gives the same
    // result, because the frames come from the theme and the origin is kept.
    KestrelUtil::guarded([&] {
        auto* theme = theme_.get();
        bool landscape = isLandscape();
        setFrame(landscape ? landscapeFrame() : portraitFrame());
        auto place = [](ui::View* view, graphics::Rect frame) {
            if (view)
                view->setFrame(frame);
        };
        place(sellMessageLabel_.get(),
            landscape ? landscapeSellMessageFrame() : portraitSellMessageFrame());
        place(icon_.get(), landscape ? landscapeIconFrame() : portraitIconFrame());
        place(appNameLabel_.get(), landscape ? landscapeAppNameFrame() : portraitAppNameFrame());
        place(advertiserLabel_.get(),
            landscape ? landscapeAdvertiserFrame() : portraitAdvertiserFrame());
        place(actionButton_.get(),
            landscape ? landscapeActionButtonFrame() : portraitActionButtonFrame());
        // Only a portrait banner on a phone hides the advertiser.
        if (advertiserLabel_)
            advertiserLabel_->setHidden(!landscape && !KestrelUtil::isIPad());
        // Both backgrounds exist all the time, and exactly one of them is shown.
        if (landscapeBackground_)
            landscapeBackground_->setHidden(!landscape);
        if (portraitBackground_)
            portraitBackground_->setHidden(landscape);
        if (!theme)
            return;
        // Only the fonts of the app name and the sell message follow the orientation. The colours
        // and the advertiser's font stay as createViewElements set them from the portrait styles.
        auto* nameStyle = landscape ? theme->landscapeAppNameTextStyle().get()
                                    : theme->portraitAppNameTextStyle().get();
        auto* sellStyle = landscape ? theme->landscapeSellMessageTextStyle().get()
                                    : theme->portraitSellMessageTextStyle().get();
        if (appNameLabel_) {
            if (auto font = fontOf(nameStyle))
                appNameLabel_->setFont(font);
        }
        if (sellMessageLabel_) {
            if (auto font = fontOf(sellStyle))
                sellMessageLabel_->setFont(font);
        }
    });
}

// Keeps the current origin, so the banner stays where it was placed. Without a theme or dimension
// the size is 0 by 0.
graphics::Rect KestrelAdView::portraitFrame() const {
    auto* dimension = theme_ ? theme_->portraitAdDimension().get() : nullptr;
    return graphics::makeRect(frame().origin.x, frame().origin.y,
        dimension ? number(dimension->width()) : 0, dimension ? number(dimension->height()) : 0);
}

graphics::Rect KestrelAdView::landscapeFrame() const {
    auto* dimension = theme_ ? theme_->landscapeAdDimension().get() : nullptr;
    return graphics::makeRect(frame().origin.x, frame().origin.y,
        dimension ? number(dimension->width()) : 0, dimension ? number(dimension->height()) : 0);
}

// This and the other text frames are relative to the banner's own corner, and are empty without a
// theme or style.
graphics::Rect KestrelAdView::portraitSellMessageFrame() const {
    return styleFrame(theme_ ? theme_->portraitSellMessageTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::portraitAppNameFrame() const {
    return styleFrame(theme_ ? theme_->portraitAppNameTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::portraitAdvertiserFrame() const {
    return styleFrame(theme_ ? theme_->portraitAdvertiserTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::landscapeSellMessageFrame() const {
    return styleFrame(theme_ ? theme_->landscapeSellMessageTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::landscapeAppNameFrame() const {
    return styleFrame(theme_ ? theme_->landscapeAppNameTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::landscapeAdvertiserFrame() const {
    return styleFrame(theme_ ? theme_->landscapeAdvertiserTextStyle().get() : nullptr);
}

graphics::Rect KestrelAdView::portraitIconFrame() const {
    if (!theme_)
        return {};
    return geometryFrame(
        theme_->portraitAppImageLocation().get(), theme_->portraitAppImageDimension().get());
}

graphics::Rect KestrelAdView::landscapeIconFrame() const {
    if (!theme_)
        return {};
    return geometryFrame(
        theme_->landscapeAppImageLocation().get(), theme_->landscapeAppImageDimension().get());
}

// The badge's tablet frames lie far outside a 320-point phone banner, where it would
// never be seen; on a phone it sits at the right end of the banner, centred down it.
graphics::Rect KestrelAdView::actionButtonFrameInside(graphics::Rect banner) const {
    // An empty banner size, as when the theme has no dimension, falls back to the standard banner.
    // A badge of 40 by 20, say, in a banner of 320 by 48 would land at x 320 - 40 - 4 = 276 and y
    // (48 - 20) / 2 = 14. The lower bound of 0 keeps the badge's corner inside a banner that is
    // smaller than the badge.
    float width = banner.size.width > 0 ? banner.size.width : bannerWidth;
    float height = banner.size.height > 0 ? banner.size.height : bannerHeight;
    float x = std::max(0.0f, width - actionButtonWidth - 4);
    float y = std::max(0.0f, (height - actionButtonHeight) / 2);
    return graphics::makeRect(x, y, actionButtonWidth, actionButtonHeight);
}

graphics::Rect KestrelAdView::portraitActionButtonFrame() const {
    if (KestrelUtil::isIPad())
        return graphics::makeRect(648, 50, actionButtonWidth, actionButtonHeight);
    return actionButtonFrameInside(portraitFrame());
}

graphics::Rect KestrelAdView::landscapeActionButtonFrame() const {
    if (KestrelUtil::isIPad())
        return graphics::makeRect(880, 50, actionButtonWidth, actionButtonHeight);
    return actionButtonFrameInside(landscapeFrame());
}

// ---- on screen and refresh

bool KestrelAdView::isOnScreen() const {
    // A banner in any window but the key window counts as off screen, so a window of its own that
    // becomes key on top pauses the refresh.
    auto* keyWindow = ui::Application::sharedApplication().keyWindow();
    if (!keyWindow || window() != keyWindow || isHidden())
        return false;
    // The part of the banner that its clipping ancestors let through.
    auto visible = bounds();
    for (auto const* ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
        if (!ancestor->clipsToBounds())
            continue;
        // The ancestor's bounds are brought into this view's coordinates, so that all clips can be
        // intersected in one system. For a banner of 320 by 50 and a clip that begins at y 30 and
        // reaches below it, the visible part is (0, 30, 320, 20).
        auto clip = convertRectFromView(ancestor->bounds(), ancestor);
        auto left = std::max(visible.origin.x, clip.origin.x);
        auto top = std::max(visible.origin.y, clip.origin.y);
        auto right
            = std::min(visible.origin.x + visible.size.width, clip.origin.x + clip.size.width);
        auto bottom
            = std::min(visible.origin.y + visible.size.height, clip.origin.y + clip.size.height);
        // Rectangles that merely touch share no area, so a banner scrolled exactly to the edge is
        // off screen.
        if (right <= left || bottom <= top)
            return false;
        visible = graphics::makeRect(left, top, right - left, bottom - top);
    }
    // The middle of the visible part decides, here (160, 40) for the clipped banner above. It is
    // converted to window coordinates, as no target view is given, and must lie within the key
    // window.
    auto mid = convertPointToView({visible.midX(), visible.midY()}, nullptr);
    return keyWindow->bounds().contains(mid);
}

void KestrelAdView::scheduleRefresh() {
    // Drops a pending request first, so at most one refresh is waiting at a time.
    cancelRefresh();
    // The pending request holds a strong reference, so the view lives at least until the refresh
    // fires or is cancelled.
    base::Ref<KestrelAdView> self(this);
    foundation::performAfterDelay(
        this, refreshSelector, nullptr, [self] { self->refreshWithAd(); },
        double(KestrelAdProperties::getBannerRefreshInSeconds()));
    // Clearing the flag keeps checkBannerLocation from scheduling again at each heartbeat. Every
    // such call would restart the delay, and a heartbeat shorter than the delay would hold the
    // refresh off for good.
    _refreshTimerPaused = false;
}

void KestrelAdView::cancelRefresh() {
    foundation::cancelPreviousPerformRequests(this, refreshSelector);
}

void KestrelAdView::checkBannerLocation() {
    KestrelUtil::guarded([&] {
        // The flag is set together with the cancel, because it is what tells a later check that
        // the timer has to be started again.
        if (!isOnScreen()) {
            _refreshTimerPaused = true;
            cancelRefresh();
            return;
        }
        // The state check limits the report to impressions not yet shown, since this method runs
        // at every heartbeat.
        if (ad_ && adImpression_
            && adImpression_->currentState() < KestrelAdImpression::stateShown) {
            adImpression_->updateWithResult(
                KestrelAdImpression::stateShown, cookies(), nullptr, nullptr);
        }
        if (_autoRefresh && _refreshTimerPaused)
            scheduleRefresh();
    });
}

void KestrelAdView::refreshWithAd() {
    KestrelUtil::guarded([&] {
        // Must happen while ad_ still names the old ad; updateWithAd overwrites it below.
        if (auto assignment = KestrelAdAssignment::instance())
            assignment->removeAd(ad_.get(), parentName_);
        base::Ref<KestrelAd> next;
        base::Ref<KestrelAdHook> hookRecord;
        {
            // One lock covers both look-ups, so the ad and the hook come from the same state of
            // the parser. It is released before updateWithAd, which builds views and asks the
            // parser for images.
            std::lock_guard lock(KestrelAdParser::classLock());
            auto parser = KestrelAdParser::instance();
            next = parser->adWithHook(hook_, parentName_);
            hookRecord = parser->hookWithName(hook_);
        }
        // Either value may be null. No new timer is scheduled then, but the next heartbeat sees
        // the gap and tries again.
        updateWithAd(next, hookRecord);
    });
}

void KestrelAdView::handleHeartBeat() {
    // This is the retry for a banner that has no ad or hook; a complete one is left to its own
    // timer.
    if (!ad_ || !adHook_)
        refreshWithAd();
    // Polling here catches scrolling and window changes, for which the view observes no notice.
    checkBannerLocation();
}

// ---- tap

void KestrelAdView::touchesEnded(ui::TouchSet const& touches, ui::Event*) {
    KestrelUtil::guarded([&] {
        auto* touch = touches.anyObject();
        // A touch that ended without counting as a tap, such as a drag, is ignored.
        if (!touch || touch->tapCount() == 0)
            return;
        if (adImpression_)
            adImpression_->updateWithResult(
                KestrelAdImpression::stateTapped, cookies(), nullptr, nullptr);
        int clickAction = adHook_ && adHook_->clickAction() ? int(*adHook_->clickAction()) : 0;
        // A hook without a click action and one with 0 are treated alike, and both get the
        // default.
        if (clickAction == 0)
            clickAction = defaultClickAction;
        KestrelUtil::debugLog(
            "Kestrel: Hook[%@] is configured with clickAction[%d]", hook_, clickAction);
        // The canvas page needs both a canvas id of at least 1 and click action 1. With id 7 and
        // action 2, webUrl_ is a store URL.
        bool canvas = ad_ && ad_->canvasId().value_or(0) >= 1 && clickAction == 1;
        // Kept in a field because showAppStore opens it later, after a button of an alert has been
        // pressed.
        webUrl_ = webUrlForCanvas(
            canvas, hook_, ad_.get(), adImpression_.get(), canvasOrientation_, cookies());
        auto appStoreUrl = webUrlForCanvas(
            false, hook_, ad_.get(), adImpression_.get(), canvasOrientation_, cookies());
        openCanvas(appStoreUrl, clickAction);
    });
}

void KestrelAdView::showAppStore() {
    KestrelUtil::guarded([&] {
        auto& application = ui::Application::sharedApplication();
        application.setNetworkActivityIndicatorVisible(true);
        // A second request replaces the first, so one view has at most one store connection under
        // way.
        if (appStoreConnection_)
            appStoreConnection_->cancel();
        appStoreDelegate_ = KestrelAdAppStoreConnectionDelegate::create();
        appStoreDelegate_->setAdImpression(adImpression_);
        // The view owns the delegate and the delegate owns this handler, so a strong reference
        // here would form a cycle. The indicator is switched off even when the view is already
        // gone.
        base::WeakRef<KestrelAdView> self(this);
        appStoreDelegate_->setEndedHandler([self](bool) {
            ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
            if (self)
                self->appStoreConnection_ = nullptr;
        });
        appStoreConnection_ = appStoreDelegate_->openReferralURL(webUrl_);
    });
}

void KestrelAdView::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    KestrelUtil::guarded([&] {
        // Button 0 leaves the alert without any action; every other button goes on to the store.
        if (buttonIndex != 0)
            showAppStore();
    });
}

// The canvas goes on the parent's navigation when the parent is a navigation
// controller, else it opens in a window of its own; the navigation or the class's open
// canvas slot keeps it alive.
void KestrelAdView::openCanvas(std::optional<std::string> const& appStoreUrl, int clickAction) {
    auto canvas = KestrelAdCanvasViewController::initWithUrl(webUrl_, appStoreUrl, adImpression_,
        ad_, adDelegate_, canvasOrientation_, canvasAnimated_, clickAction);
    // A banner whose parent was a plain view has no parentViewController_, so it takes the window
    // path.
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(parentViewController_.get()))
        navigation->pushViewController(canvas, true);
    else
        canvas->createCanvasWindow();
}

// ---- URLs

std::optional<std::string> KestrelAdView::webUrlForCanvas(bool canvas,
    std::optional<std::string> const& hook, KestrelAd const* ad,
    KestrelAdImpression const* adImpression, std::optional<std::string> const& canvasOrientation,
    KestrelCookies const* userCookies) {
    std::optional<std::string> base;
    // A missing orientation means the portrait canvas, and any value other than portrait selects
    // the landscape one. The orientation has no effect on a store URL.
    if (!canvas)
        base = KestrelAdLoop::appStoreURL();
    else if (!canvasOrientation || equalsIgnoringCase(canvasOrientation, "portrait"))
        base = KestrelAdLoop::canvasURL();
    else
        base = KestrelAdLoop::landscapeCanvasURL();
    if (!base)
        return std::nullopt;
    auto session = sessionFields();
    std::string url = *base;
    // The question mark is added without looking, so the base URL must not have a query of its
    // own.
    url += "?apik=" + session.apiKey;
    url += "&cid=" + orNull(ad ? ad->canvasId() : std::nullopt);
    url += "&adid=" + orNull(ad ? ad->adId() : std::nullopt);
    url += "&pid=" + KestrelSession::phoneID();
    url += "&sid=" + std::to_string(session.startMillis);
    // Time since the session's start as the impression gives it, or 0 without an impression.
    url += "&its="
        + std::to_string(adImpression ? adImpression->timeIntervalSinceSessionStart() : 0);
    // The hook is free text and may contain spaces, so it is escaped before it goes into the
    // query.
    url += "&hid=" + (hook ? foundation::addingPercentEscapes(*hook) : std::string("(null)"));
    url += "&ac=" + (ad ? ad->adCookieString() : std::string());
    // The present time in milliseconds makes URLs built at different moments differ, even for the
    // same ad.
    url += "&ats=" + std::to_string(nowMillis());
    return appendWebUrl(url, userCookies);
}

std::optional<std::string> KestrelAdView::webUrlForOffer(std::optional<std::string> const& hook,
    KestrelAd const* ad, KestrelAdImpression const* adImpression,
    KestrelCookies const* userCookies) {
    // An offer goes to the store and has no canvas, hence the fixed cid of 0. Otherwise the
    // parameters and their order match webUrlForCanvas, and a change to one usually belongs in the
    // other.
    auto base = KestrelAdLoop::appStoreURL();
    if (!base)
        return std::nullopt;
    auto session = sessionFields();
    std::string url = *base;
    url += "?apik=" + session.apiKey;
    url += "&cid=0";
    url += "&adid=" + orNull(ad ? ad->adId() : std::nullopt);
    url += "&pid=" + KestrelSession::phoneID();
    url += "&sid=" + std::to_string(session.startMillis);
    url += "&its="
        + std::to_string(adImpression ? adImpression->timeIntervalSinceSessionStart() : 0);
    url += "&hid=" + (hook ? foundation::addingPercentEscapes(*hook) : std::string("(null)"));
    url += "&ac=" + (ad ? ad->adCookieString() : std::string());
    url += "&ats=" + std::to_string(nowMillis());
    return appendWebUrl(url, userCookies);
}

std::string KestrelAdView::appendWebUrl(std::string const& url, KestrelCookies const* userCookies) {
    if (!userCookies || userCookies->empty())
        return url;
    std::string cookies;
    // Each cookie becomes a parameter of its own with the prefix c_, so that it cannot clash with
    // the fixed names: level with value 5 adds &c_level=5. The leading ampersand means the URL
    // must already have a query.
    for (auto const& [key, value] : *userCookies) {
        cookies += "&c_" + foundation::addingStrictPercentEscapes(key) + "="
            + foundation::addingStrictPercentEscapes(value);
    }
    return url + cookies;
}

std::string KestrelAdView::withoutQuery(std::optional<std::string> const& url) {
    if (!url)
        return "(null)";
    // Without a question mark, find gives npos and the whole text is returned; store/app?apik=1
    // becomes store/app. For URLs built above, this drops the api key and the phone id.
    return url->substr(0, url->find('?'));
}

graphics::AffineTransform KestrelAdView::surfaceTransform(
    std::optional<std::string> const& orientation) {
    // A screen that already stands in landscape needs no turning, whatever orientation is asked
    // for.
    if (ui::standsInLandscape(ui::Screen::mainScreen().bounds().size))
        return graphics::AffineTransform::identity();
    constexpr float pi = std::numbers::pi_v<float>;
    float shift = KestrelUtil::isIPad() ? 128 : 80;
    // Landscape left is tested before landscape in general, so it wins if both tests hold. Its
    // three-quarter turn is a quarter turn the other way round from the case below, which is why
    // the shift changes its sign as well.
    if (KestrelUtil::canvasInLandscapeLeft(orientation))
        return graphics::AffineTransform::makeRotation(3 * pi / 2).translated(-shift, -shift);
    if (KestrelUtil::canvasInLandscape(orientation))
        return graphics::AffineTransform::makeRotation(pi / 2).translated(shift, shift);
    // A half turn about the centre covers the same rectangle again, so no shift is needed.
    if (KestrelUtil::canvasInPortraitUpsideDown(orientation))
        return graphics::AffineTransform::makeRotation(pi);
    return graphics::AffineTransform::identity();
}

}
