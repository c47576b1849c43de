/*
 * Shows one advertised app full screen in a window of its own, with a reward panel if there is a
 * reward and, on iPad, up to three further apps. createWindow puts up the window and registers the
 * controller as the open one; removeWindow undoes both and gives the key window back. loadView
 * builds the view tree from a table of frames, so the ad, reward, further apps and orientation
 * must be set before it runs. From then on taps drive everything: close, swap in a further app, or
 * start the store hand-off, each reporting to the current ad impression where one applies.
 */
#include <ads/kestrel/KestrelAdTakeOverViewController.hpp>

#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdView.hpp>
#include <base/SharedInstance.hpp>

#include <analytics/KestrelUtil.hpp>

#include <graphics/Font.hpp>
#include <ui/Application.hpp>
#include <ui/Color.hpp>
#include <ui/Screen.hpp>
#include <ui/Touch.hpp>

#include <utility>

namespace ads::kestrel {

using analytics::KestrelUtil;
using graphics::makeRect;
using graphics::Rect;

namespace {

using OpenController = base::SharedInstance<KestrelAdTakeOverViewController>;
// The window that was key before the take-over, so that removeWindow can make it key again. The
// reference is weak, so the window may be gone by then.
base::WeakRef<ui::Window> savedKeyWindow;
// The tag only gives the take-over's window its own shared slot, apart from other shared
// ui::Window instances.
struct TakeOverWindowTag;
using TakeOverWindow = base::SharedInstance<ui::Window, TakeOverWindowTag>;

// The frames by device kind and orientation, in the columns iPad landscape, iPad
// portrait, phone landscape, phone portrait.
struct FrameRow {
    std::string_view name;
    std::array<Rect, 4> frames;
};

// Marks layouts without a place for a part: the divider and sell message belong to the further
// apps, which are built on iPad only.
constexpr Rect zero {};

// Frames are relative to the parent view, not the screen. Names that differ by NoReward hold the
// positions for a lone recommendation panel: in iPad landscape it moves from x 390 to 202, which
// is 188 to the left and centres its 619 points in 1024. The close button moves by the same 188,
// from 977 to 789, and so does its label, from 840 to 652. Change such rows together.
FrameRow const frameTable[] = {
    {"takeOverBackgroundFrame",
        {makeRect(0, 0, 1024, 768), makeRect(0, 0, 768, 1024), makeRect(0, 0, 480, 320),
            makeRect(0, 0, 320, 480)}},
    {"takeOverRewardModFrame",
        {makeRect(15, 134, 370, 500), makeRect(44, 120, 680, 306), makeRect(10, 45, 168, 230),
            makeRect(10, 60, 300, 153)}},
    {"takeOverRecommendationModFrame",
        {makeRect(390, 134, 619, 500), makeRect(44, 500, 680, 400), makeRect(188, 45, 282, 230),
            makeRect(10, 250, 300, 200)}},
    {"takeOverNoRewardRecommendationModFrame",
        {makeRect(202, 134, 619, 500), makeRect(44, 326, 680, 400), makeRect(99, 45, 282, 230),
            makeRect(10, 165, 300, 200)}},
    {"takeOverRecommendationModWithSubAppsFrame",
        {makeRect(390, 134, 619, 500), makeRect(44, 500, 680, 440), makeRect(10, 165, 300, 200),
            makeRect(10, 165, 300, 200)}},
    {"takeOverNoRewardRecommendationModWithSubAppsFrame",
        {makeRect(202, 134, 619, 500), makeRect(44, 326, 680, 440), makeRect(10, 165, 300, 200),
            makeRect(10, 165, 300, 200)}},
    {"takeOverCancelXFrame",
        {makeRect(977, 90, 32, 32), makeRect(689, 76, 32, 32), makeRect(454, 23, 16, 16),
            makeRect(293, 38, 16, 16)}},
    {"takeOverNoRewardCancelXFrame",
        {makeRect(789, 92, 32, 32), makeRect(689, 286, 32, 32), makeRect(365, 23, 16, 16),
            makeRect(293, 143, 16, 16)}},
    {"takeOverCancelXLabelFrame",
        {makeRect(840, 65, 185, 57), makeRect(575, 34, 185, 72), makeRect(376, 0, 105, 41),
            makeRect(215, 0, 105, 56)}},
    {"takeOverNoRewardCancelXLabelFrame",
        {makeRect(652, 67, 185, 57), makeRect(575, 244, 185, 72), makeRect(287, 0, 105, 41),
            makeRect(215, 105, 105, 56)}},
    {"takeOverArrowCircleFrame",
        {makeRect(367, 374, 40, 40), makeRect(364, 444, 40, 40), makeRect(170, 147, 26, 26),
            makeRect(147, 219, 26, 26)}},
    {"rewardFrameHeadingLabelFrame",
        {makeRect(22, 20, 250, 40), makeRect(22, 16, 250, 40), makeRect(11, 8, 125, 20),
            makeRect(11, 8, 125, 20)}},
    {"takeOverRewardLeadInMessageViewFrame",
        {makeRect(24, 115, 322, 50), makeRect(24, 72, 656, 32), makeRect(12, 56, 144, 40),
            makeRect(12, 36, 276, 16)}},
    {"takeOverRewardDescriptionLabelFrame",
        {makeRect(24, 190, 322, 60), makeRect(24, 112, 632, 40), makeRect(12, 100, 144, 40),
            makeRect(12, 56, 276, 20)}},
    {"rewardImageViewFrame",
        {makeRect(125, 290, 120, 120), makeRect(280, 162, 120, 120), makeRect(54, 153, 60, 60),
            makeRect(120, 81, 60, 60)}},
    {"recommendationFrameHeadingLabelFrame",
        {makeRect(16, 20, 494, 40), makeRect(16, 14, 494, 40), makeRect(8, 7, 247, 20),
            makeRect(8, 7, 247, 20)}},
    {"appStoreButtonFrame",
        {makeRect(503, 154, 100, 45), makeRect(560, 154, 100, 45), makeRect(226, 75, 50, 25),
            makeRect(243, 75, 50, 25)}},
    {"loadingViewFrame",
        {makeRect(0, 0, 32, 32), makeRect(0, 0, 32, 32), makeRect(0, 0, 32, 32),
            makeRect(0, 0, 32, 32)}},
    {"appIconViewFrame",
        {makeRect(22, 96, 100, 100), makeRect(22, 96, 100, 100), makeRect(11, 48, 50, 50),
            makeRect(11, 48, 50, 50)}},
    {"iconMaskViewFrame",
        {makeRect(19, 94, 105, 105), makeRect(19, 94, 105, 105), makeRect(9, 46, 54, 54),
            makeRect(9, 46, 54, 54)}},
    {"takeOverAppTitleViewFrame",
        {makeRect(140, 112, 459, 32), makeRect(140, 112, 520, 32), makeRect(70, 50, 207, 16),
            makeRect(70, 50, 220, 16)}},
    {"takeOverAppCompanyViewFrame",
        {makeRect(140, 150, 308, 28), makeRect(140, 150, 308, 28), makeRect(70, 75, 154, 14),
            makeRect(70, 75, 154, 14)}},
    {"takeOverAppDescriptionViewFrame",
        {makeRect(20, 218, 579, 250), makeRect(20, 218, 640, 150), makeRect(10, 114, 262, 105),
            makeRect(10, 114, 280, 75)}},
    {"takeOverAppDescriptionViewWithSubAppsFrame",
        {makeRect(20, 218, 579, 130), makeRect(20, 218, 640, 70), makeRect(10, 105, 280, 75),
            makeRect(10, 105, 280, 75)}},
    {"takeOverDivideLineViewFrame",
        {makeRect(100, 360, 419, 1), makeRect(100, 300, 478, 1), zero, zero}},
    {"subAdSellMessageFrame", {makeRect(0, 380, 619, 21), makeRect(0, 320, 680, 21), zero, zero}},
};

// The x of the further apps' icons per layout (one, two, three apps), landscape then
// portrait; the masks lie 4 points left of and above their icons.
constexpr float subAdIconX[3][3][2] = {
    {{280, 310}, {0, 0}, {0, 0}},
    {{228, 258}, {332, 362}, {0, 0}},
    {{176, 206}, {280, 310}, {384, 414}},
};

ui::Color const gold = ui::Color::colorWithBytes(254, 209, 1);
ui::Color const titleBlue = ui::Color::colorWithBytes(13, 136, 197);

// The first size is for iPad, the second for phones.
base::Ref<graphics::Font> bold(float pad, float phone) {
    return graphics::Font::fontWithName("HelveticaNeue-Bold", KestrelUtil::isIPad() ? pad : phone);
}

base::Ref<ui::ImageView> imageView(Rect frame, base::Ref<ui::Image> image) {
    auto view = ui::ImageView::create(frame);
    view->setBackgroundColor(ui::Color::clearColor());
    view->setImage(std::move(image));
    return view;
}

base::Ref<ui::Label> label(Rect frame, std::string const& text, base::Ref<graphics::Font> font,
    ui::Color color, ui::TextAlignment alignment, bool adjusts, int lines = 1) {
    auto view = ui::Label::create(frame);
    view->setFont(std::move(font));
    view->setBackgroundColor(ui::Color::clearColor());
    view->setText(text);
    view->setTextAlignment(alignment);
    view->setTextColor(color);
    view->setAdjustsFontSizeToFitWidth(adjusts);
    view->setNumberOfLines(lines);
    return view;
}

// A missing price counts as 0, so no price, 0 and negative prices give image code 33, while 1 and
// above give 5.
std::int16_t storeImageCode(std::optional<std::int32_t> price) {
    return price.value_or(0) < 1 ? 33 : 5;
}

}

// ---- construction and class state

KestrelAdTakeOverViewController::KestrelAdTakeOverViewController() {
    setTitle("Info");
}

base::Ref<KestrelAdTakeOverViewController> KestrelAdTakeOverViewController::init() {
    return base::make<KestrelAdTakeOverViewController>();
}

KestrelAdTakeOverViewController::~KestrelAdTakeOverViewController() {
    KestrelUtil::guarded([&] {
        // A hand-off may still be running when the controller goes away. Its ended handler holds
        // only a weak reference and so cannot keep the controller alive.
        if (appStoreConnection_)
            appStoreConnection_->cancel();
    });
}

void KestrelAdTakeOverViewController::setOpenTakeOverController(
    base::Ref<KestrelAdTakeOverViewController> controller) {
    // The shared instance takes a reference of its own, which keeps the controller alive while its
    // window is up, even if the caller lets go.
    OpenController::install(std::move(controller));
}

KestrelAdTakeOverViewController* KestrelAdTakeOverViewController::getOpenTakeOverController() {
    // The pointer is borrowed: take a base::Ref to it before doing anything that could close the
    // take-over.
    return OpenController::current().get();
}

void KestrelAdTakeOverViewController::freeOpenTakeOverController() {
    OpenController::reset();
}

ui::Window* KestrelAdTakeOverViewController::takeOverWindow() {
    return TakeOverWindow::current().get();
}

KestrelAd* KestrelAdTakeOverViewController::subAd(int slot) const {
    // Slots count from 1 to 3 while the array counts from 0. A slot outside that range gives null
    // here and is ignored by the setters.
    return slot >= 1 && slot <= 3 ? subAds_[std::size_t(slot - 1)].get() : nullptr;
}

void KestrelAdTakeOverViewController::setSubAd(int slot, base::Ref<KestrelAd> ad) {
    if (slot >= 1 && slot <= 3)
        subAds_[std::size_t(slot - 1)] = std::move(ad);
}

std::optional<std::string> const& KestrelAdTakeOverViewController::subAdHook(int slot) const {
    // The function returns a reference, so a bad slot needs an empty value that outlives the call.
    static std::optional<std::string> const none;
    return slot >= 1 && slot <= 3 ? subAdHooks_[std::size_t(slot - 1)] : none;
}

void KestrelAdTakeOverViewController::setSubAdHook(int slot, std::optional<std::string> hook) {
    if (slot >= 1 && slot <= 3)
        subAdHooks_[std::size_t(slot - 1)] = std::move(hook);
}

ui::Button* KestrelAdTakeOverViewController::iconButton(int slot) const {
    return slot >= 1 && slot <= 3 ? iconButtons_[std::size_t(slot - 1)].get() : nullptr;
}

ui::ImageView* KestrelAdTakeOverViewController::iconMaskView(int slot) const {
    return slot >= 1 && slot <= 3 ? iconMaskViews_[std::size_t(slot - 1)].get() : nullptr;
}

// ---- frames and artwork

bool KestrelAdTakeOverViewController::isLandscape() const {
    // Read afresh on each frame lookup, but views already built keep their frames, so a later
    // change of orientation_ does not move them.
    return KestrelUtil::canvasInLandscape(orientation_);
}

Rect KestrelAdTakeOverViewController::frameNamed(std::string_view name) const {
    // iPad starts at column 0 and phones at 2, and portrait adds 1: a phone in portrait reads
    // column 2 + 1 = 3, the last one.
    std::size_t column = (KestrelUtil::isIPad() ? 0 : 2) + (isLandscape() ? 0 : 1);
    for (auto const& row : frameTable) {
        if (row.name == name)
            return row.frames[column];
    }
    // A name that is not in the table yields an empty rectangle, so a misspelt name shows up as a
    // view without size, not as an error.
    return {};
}

// The slot here is the place among the shown apps, from 1 to count, not the index of the ad in
// subAds_. Phones and values out of range get an empty frame.
Rect KestrelAdTakeOverViewController::subAdIconFrame(int count, int slot, bool mask) const {
    if (!KestrelUtil::isIPad() || count < 1 || count > 3 || slot < 1 || slot > count)
        return {};
    bool landscape = isLandscape();
    // Icons stand 104 points apart, centred in the panel. With three apps in landscape the middle
    // one starts at 280, so its centre is 310, half of the panel's 619 points rounded up.
    float x = subAdIconX[count - 1][slot - 1][landscape ? 0 : 1];
    // Both values leave 16 points below the sell message, which ends at 380 + 21 = 401 in
    // landscape and 320 + 21 = 341 in portrait.
    float y = landscape ? 417 : 357;
    // Four points more on each side make 60 into 68. For the second of two apps in landscape the
    // icon is at 332, 417 and its mask at 328, 413.
    if (mask)
        return makeRect(x - 4, y - 4, 68, 68);
    return makeRect(x, y, 60, 60);
}

base::Ref<ui::Image> KestrelAdTakeOverViewController::takeOverBackgroundImage() const {
    return KestrelAdParser::fastImageWithCode(44);
}

base::Ref<ui::Image> KestrelAdTakeOverViewController::takeOverRewardModImage() const {
    // In landscape the reward panel shares the artwork of the recommendation panel. In portrait it
    // is wide and low, 680 by 306 on iPad, and has its own.
    return KestrelAdParser::fastImageWithCode(isLandscape() ? 42 : 43);
}

base::Ref<ui::Image> KestrelAdTakeOverViewController::takeOverRecommendationModImage() const {
    return KestrelAdParser::fastImageWithCode(42);
}

base::Ref<ui::Image> KestrelAdTakeOverViewController::takeOverArrowCircleImage() const {
    return KestrelAdParser::fastImageWithCode(isLandscape() ? 31 : 30);
}

// ---- the window

void KestrelAdTakeOverViewController::createWindow() {
    KestrelUtil::guarded([&] {
        // The delegate hears of the take-over before any window changes. Without an impression it
        // gets no hook.
        if (adDelegate_)
            adDelegate_->takeoverWillDisplay(adImpression_ ? adImpression_->hook() : std::nullopt);
        auto& application = ui::Application::sharedApplication();
        // If a take-over is already up, its own window may be the key one. Saving that would make
        // removeWindow return to a take-over window instead of the app's, so the window saved
        // earlier is kept.
        if (auto* key = application.keyWindow(); key && key != takeOverWindow())
            savedKeyWindow = key;
        // The previous take-over window is hidden before install replaces the shared reference to
        // it, after which it could no longer be reached from here.
        if (auto* window = takeOverWindow())
            window->setHidden(true);
        TakeOverWindow::install(ui::Window::create(ui::Screen::mainScreen().bounds()));
        auto* theTakeOverWindow = takeOverWindow();
        // Alpha 0 keeps the window itself clear, so the app behind is covered only by what the
        // take-over's views draw.
        theTakeOverWindow->setBackgroundColor(ui::Color::colorWithRed(0, 0, 0, 0));
        theTakeOverWindow->makeKeyAndVisible();

        view()->setTransform(KestrelAdView::surfaceTransform(orientation_));
        // From here on the shared instance holds the controller; removeWindow releases it.
        setOpenTakeOverController(base::Ref(this));
    });
}

void KestrelAdTakeOverViewController::removeWindow() {
    KestrelUtil::guarded([&] {
        // The shared instance may hold the last reference to this controller. Without this one,
        // freeOpenTakeOverController could destroy the object while the function is still running.
        base::Ref<KestrelAdTakeOverViewController> self(this);
        endHandOff();
        // The app's window becomes key before the take-over's is hidden. If it no longer exists,
        // the take-over's window is simply hidden. That window object stays installed until the
        // next createWindow replaces it.
        if (auto* saved = savedKeyWindow.get())
            saved->makeKeyAndVisible();
        if (auto* window = takeOverWindow())
            window->setHidden(true);
        // The delegate is called with the window already hidden but the controller still
        // registered as the open one.
        if (adDelegate_)
            adDelegate_->takeoverWillClose();
        // Another controller may have been registered in the meantime, for instance by the
        // delegate during the call above, and must not be released here.
        if (getOpenTakeOverController() == this)
            freeOpenTakeOverController();
    });
}

void KestrelAdTakeOverViewController::endHandOff() {
    // With no hand-off running, the network indicator is left alone, as something else may have
    // turned it on.
    if (!appStoreConnection_)
        return;
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // The field is emptied before cancel runs, so code reached from cancel already finds no
    // hand-off in progress and cannot cancel it twice.
    auto connection = std::move(appStoreConnection_);
    appStoreConnection_ = nullptr;
    connection->cancel();
}

// ---- the view tree

void KestrelAdTakeOverViewController::loadView() {
    auto background = takeOverBackgroundFrame();
    // The root view is set ahead of the guarded part, since the background and everything inside
    // it are added to view().
    setView(ui::View::create(background));
    KestrelUtil::guarded([&] {
        bool pad = KestrelUtil::isIPad();
        bool reward = hasReward();
        backgroundView_ = imageView(background, takeOverBackgroundImage());
        // Touches must be on here, because the label, the close button and the recommendation
        // panel all lie inside this image view.
        backgroundView_->setUserInteractionEnabled(true);
        view()->addSubview(backgroundView_);

        noThanksLabel_ = VerticalUILabel::create(
            frameNamed(reward ? "takeOverCancelXLabelFrame" : "takeOverNoRewardCancelXLabelFrame"));
        noThanksLabel_->setFont(graphics::Font::fontWithName(
            "HelveticaNeue-Bold", pad ? (isLandscape() ? 24 : 20) : 14));
        noThanksLabel_->setBackgroundColor(ui::Color::clearColor());
        noThanksLabel_->setText("No Thanks");
        noThanksLabel_->setTextAlignment(ui::TextAlignment::Left);
        // Bottom alignment puts the words level with the close button: in iPad landscape the label
        // ends at 65 + 57 = 122 and the button at 90 + 32 = 122.
        noThanksLabel_->setVerticalAlignment(VerticalUILabel::alignBottom);
        noThanksLabel_->setTextColor(ui::Color::whiteColor());
        noThanksLabel_->setAdjustsFontSizeToFitWidth(true);
        // The label is no control and has no handler. touchesEnded recognises it by this tag, and
        // it can only be the touched view if interaction is enabled as well.
        noThanksLabel_->setTag(noThanksTag);
        noThanksLabel_->setUserInteractionEnabled(true);
        backgroundView_->addSubview(noThanksLabel_);

        closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        closeButton_->setFrame(
            frameNamed(reward ? "takeOverCancelXFrame" : "takeOverNoRewardCancelXFrame"));
        closeButton_->setBackgroundColor(ui::Color::clearColor());
        closeButton_->setBackgroundImage(
            KestrelAdParser::fastImageWithCode(48), ui::ControlState::Normal);
        // The handler uses a plain this. A counted reference would form a cycle, as the controller
        // owns the button and the button owns the handler.
        closeButton_->addTarget(
            this, [this](ui::Control&, ui::Event*) { removeWindow(); },
            ui::ControlEvents::TouchUpInside);
        closeButton_->setTag(closeButtonTag);
        backgroundView_->addSubview(closeButton_);

        recommendationView_
            = imageView(frameNamed(reward ? "takeOverRecommendationModFrame"
                                          : "takeOverNoRewardRecommendationModFrame"),
                takeOverRecommendationModImage());
        // The store button and the further apps' buttons sit inside this panel and need its
        // touches.
        recommendationView_->setUserInteractionEnabled(true);
        backgroundView_->addSubview(recommendationView_);

        recommendationView_->addSubview(label(frameNamed("recommendationFrameHeadingLabelFrame"),
            "If you like this app, then try:", bold(28, 16), ui::Color::whiteColor(),
            ui::TextAlignment::Left, true));

        appStoreButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        appStoreButton_->setFrame(appStoreButtonFrame());
        appStoreButton_->setBackgroundColor(ui::Color::clearColor());
        appStoreButton_->setBackgroundImage(KestrelAdParser::fastImageWithCode(storeImageCode(
                                                ad_ ? ad_->appPrice() : std::nullopt)),
            ui::ControlState::Normal);
        appStoreButton_->addTarget(
            this, [this](ui::Control&, ui::Event*) { showAppStore(); },
            ui::ControlEvents::TouchUpInside);
        appStoreButton_->setTag(storeButtonTag);
        recommendationView_->addSubview(appStoreButton_);

        // This needs recommendationView_, and it comes after the store button because the update
        // it ends with also sets that button's image. It also reports the ad as shown.
        createAppModuleWithAppIcon(ad_ ? ad_->adImage() : nullptr,
            ad_ ? ad_->adText() : std::nullopt, ad_ ? ad_->advertiser() : std::nullopt,
            ad_ ? ad_->appDescription() : std::nullopt, ad_ ? ad_->appPrice() : std::nullopt);

        // Has to follow the app module, since buildSubAds shortens the description view made
        // there. Phones skip it, as they have no frames for the icons.
        if (pad && (subAds_[0] || subAds_[1] || subAds_[2]))
            buildSubAds();

        loadingView_ = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::White);
        loadingView_->setFrame(frameNamed("loadingViewFrame"));
        auto store = appStoreButton_->frame();
        // The table gives the spinner only its 32 by 32 size; its place comes from the store
        // button. In iPad landscape the centre is 503 + 50 = 553 across and 154 + 22.5 = 176.5
        // down.
        loadingView_->setCenter({store.midX(), store.midY()});
        loadingView_->setBackgroundColor(ui::Color::clearColor());
        // Stopping the spinner is then enough to hide it, which the ended handler in showAppStore
        // relies on.
        loadingView_->setHidesWhenStopped(true);
        loadingView_->setAutoresizingMask(45);
        loadingView_->setHidden(true);
        recommendationView_->addSubview(loadingView_);

        // Comes last so that the arrow circle, which overlaps the edges of both panels in
        // landscape, is added above the recommendation panel.
        if (reward)
            buildReward();
    });
}

void KestrelAdTakeOverViewController::buildSubAds() {
    // With further apps the panel grows from 400 to 440 points in iPad portrait; in landscape it
    // stays at 500.
    recommendationView_->setFrame(
        frameNamed(hasReward() ? "takeOverRecommendationModWithSubAppsFrame"
                               : "takeOverNoRewardRecommendationModWithSubAppsFrame"));
    // The shorter description makes room for the divider: in landscape it ends at 218 + 130 = 348,
    // above the line at 360, and in portrait at 218 + 70 = 288, above 300.
    appDescriptionView_->setFrame(frameNamed("takeOverAppDescriptionViewWithSubAppsFrame"));
    dividerView_ = imageView(
        frameNamed("takeOverDivideLineViewFrame"), KestrelAdParser::fastImageWithCode(6));
    recommendationView_->addSubview(dividerView_);
    subAdSellMessage_ = label(frameNamed("subAdSellMessageFrame"),
        "People who use this app also use:", graphics::Font::fontWithName("HelveticaNeue-Bold", 20),
        ui::Color::whiteColor(), ui::TextAlignment::Center, true);
    recommendationView_->addSubview(subAdSellMessage_);

    // The total is needed before any icon is placed, because it selects the row of positions.
    int count = 0;
    for (int slot = 1; slot <= 3; ++slot) {
        if (subAds_[std::size_t(slot - 1)])
            ++count;
    }
    // The shown apps take their layout's frames in slot order, so a slot after an empty
    // one still gets a place.
    int shown = 0;
    for (int slot = 1; slot <= 3; ++slot) {
        auto& subAd = subAds_[std::size_t(slot - 1)];
        if (!subAd)
            continue;
        ++shown;
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setBackgroundImage(subAd->adImage(), ui::ControlState::Normal);
        // The handler keeps the slot, not the place on screen. With only slots 1 and 3 filled, the
        // second icon shown still calls subAdPress(3).
        button->addTarget(
            this, [this, slot](ui::Control&, ui::Event*) { subAdPress(slot); },
            ui::ControlEvents::TouchUpInside);
        button->setUserInteractionEnabled(true);
        button->setTag(slot);
        button->setFrame(subAdIconFrame(count, shown, false));
        recommendationView_->addSubview(button);
        // Added after the button so that it lies on top of the icon's edges.
        auto mask
            = imageView(subAdIconFrame(count, shown, true), KestrelAdParser::fastImageWithCode(25));
        recommendationView_->addSubview(mask);
        // Stored by slot, so that subAdPress can change the image of the button that was pressed.
        iconButtons_[std::size_t(slot - 1)] = button;
        iconMaskViews_[std::size_t(slot - 1)] = mask;
    }
}

void KestrelAdTakeOverViewController::buildReward() {
    bool pad = KestrelUtil::isIPad();
    rewardView_ = imageView(frameNamed("takeOverRewardModFrame"), takeOverRewardModImage());
    backgroundView_->addSubview(rewardView_);
    rewardView_->addSubview(imageView(frameNamed("rewardImageViewFrame"), rewardImage_));
    rewardView_->addSubview(label(frameNamed("rewardFrameHeadingLabelFrame"), "Earn a Reward!",
        bold(28, 16), gold, ui::TextAlignment::Left, true));
    rewardView_->addSubview(label(frameNamed("takeOverRewardLeadInMessageViewFrame"),
        "Download and launch this app to receive:",
        graphics::Font::fontWithName("HelveticaNeue", pad ? 20 : 14), ui::Color::whiteColor(),
        ui::TextAlignment::Center, true, 0));
    // A missing reward message leaves this label blank. It and the lead-in pass 0 lines where the
    // headings keep the default of 1.
    rewardView_->addSubview(label(frameNamed("takeOverRewardDescriptionLabelFrame"),
        rewardMessage_.value_or(""), bold(22, 16), gold, ui::TextAlignment::Center, true, 0));
    // The circle is centred on the gap between the panels. In iPad landscape the reward panel ends
    // at 385 and the other starts at 390, and the circle's centre is 367 + 20 = 387.
    arrowView_ = imageView(frameNamed("takeOverArrowCircleFrame"), takeOverArrowCircleImage());
    backgroundView_->addSubview(arrowView_);
}

void KestrelAdTakeOverViewController::createAppModuleWithAppIcon(base::Ref<ui::Image> icon,
    std::optional<std::string> const& name, std::optional<std::string> const& company,
    std::optional<std::string> const& description, std::optional<std::int32_t> price) {
    bool pad = KestrelUtil::isIPad();
    // The icon is passed on without a move, because the update at the end needs it again.
    appIconView_ = imageView(frameNamed("appIconViewFrame"), icon);
    recommendationView_->addSubview(appIconView_);
    appIconMaskView_
        = imageView(frameNamed("iconMaskViewFrame"), KestrelAdParser::fastImageWithCode(24));
    recommendationView_->addSubview(appIconMaskView_);
    // Title, company and description start out empty and are filled by updateAppModuleWithAppIcon,
    // so the first ad and a swapped-in one take the same path.
    appTitleView_ = label(frameNamed("takeOverAppTitleViewFrame"), "", bold(20, 14), titleBlue,
        ui::TextAlignment::Left, false);
    recommendationView_->addSubview(appTitleView_);
    appCompanyView_ = label(frameNamed("takeOverAppCompanyViewFrame"), "",
        graphics::Font::fontWithName("Arial", pad ? 16 : 13), ui::Color::whiteColor(),
        ui::TextAlignment::Left, false);
    recommendationView_->addSubview(appCompanyView_);
    appDescriptionView_ = VerticalUILabel::create(frameNamed("takeOverAppDescriptionViewFrame"));
    appDescriptionView_->setFont(graphics::Font::fontWithName("Arial", pad ? 16 : 12));
    appDescriptionView_->setBackgroundColor(ui::Color::clearColor());
    appDescriptionView_->setTextAlignment(ui::TextAlignment::Left);
    appDescriptionView_->setTextColor(ui::Color::whiteColor());
    appDescriptionView_->setAdjustsFontSizeToFitWidth(false);
    appDescriptionView_->setNumberOfLines(0);
    appDescriptionView_->setVerticalAlignment(VerticalUILabel::alignMiddle);
    recommendationView_->addSubview(appDescriptionView_);
    updateAppModuleWithAppIcon(std::move(icon), name, company, description, price);
}

void KestrelAdTakeOverViewController::updateAppModuleWithAppIcon(base::Ref<ui::Image> icon,
    std::optional<std::string> const& name, std::optional<std::string> const& company,
    std::optional<std::string> const& description, std::optional<std::int32_t> price) {
    // Each view is tested because changeDisplayAd can run before loadView has built them.
    if (appIconView_)
        appIconView_->setImage(std::move(icon));
    // A missing text is written as an empty one, so nothing of the previous app stays on screen.
    if (appTitleView_)
        appTitleView_->setText(name.value_or(""));
    if (appCompanyView_)
        appCompanyView_->setText(company.value_or(""));
    if (appDescriptionView_)
        appDescriptionView_->setText(description.value_or(""));
    if (appStoreButton_)
        appStoreButton_->setBackgroundImage(
            KestrelAdParser::fastImageWithCode(storeImageCode(price)), ui::ControlState::Normal);
    // Every call reports the shown state to the current impression, so call this once for each ad
    // put on display and not merely to refresh the views.
    if (adImpression_) {
        auto const* cookies = userCookies_ ? &*userCookies_ : nullptr;
        adImpression_->updateWithResult(KestrelAdImpression::stateShown, cookies, nullptr, nullptr);
    }
}

// ---- the further apps

void KestrelAdTakeOverViewController::subAdPress(int slot) {
    KestrelUtil::guarded([&] {
        auto index = std::size_t(slot - 1);
        // The range test comes before any use of index: slot 0 would wrap round to a huge value.
        // An empty slot is ignored.
        if (slot < 1 || slot > 3 || !subAds_[index])
            return;
        // The ad on display and its hook are kept before changeDisplayAd overwrites them, so the
        // two ads trade places. With A on display and B in slot 2, a press shows B and leaves A in
        // slot 2; a second press swaps them back.
        auto previousAd = ad_;
        auto previousHook = hook_;
        // The arguments are copies, so the moves inside changeDisplayAd leave the slot as it was
        // until the next two lines.
        changeDisplayAd(subAds_[index], subAdHooks_[index]);
        subAds_[index] = previousAd;
        subAdHooks_[index] = previousHook;
        // Without a previous ad the slot is now empty and there is no icon to show in it.
        if (auto& button = iconButtons_[index]; button && previousAd)
            button->setBackgroundImage(previousAd->adImage(), ui::ControlState::Normal);
    });
}

void KestrelAdTakeOverViewController::changeDisplayAd(
    base::Ref<KestrelAd> ad, std::optional<std::string> displayHook) {
    ad_ = std::move(ad);
    hook_ = std::move(displayHook);
    // Each ad put on display gets an impression of its own, so that its shown and tapped states
    // are not added to the ad before it.
    adImpression_ = KestrelAdImpression::initWithHook(
        hook_, KestrelAdImpression::formatTakeover, KestrelAdParser::instance());
    // The impression must know its ad before the update below, which reports it as shown.
    if (ad_)
        adImpression_->updateWithAd(*ad_);
    updateAppModuleWithAppIcon(ad_ ? ad_->adImage() : nullptr, ad_ ? ad_->adText() : std::nullopt,
        ad_ ? ad_->advertiser() : std::nullopt, ad_ ? ad_->appDescription() : std::nullopt,
        ad_ ? ad_->appPrice() : std::nullopt);
}

// ---- the store hand-off and closing

void KestrelAdTakeOverViewController::showAppStore() {
    KestrelUtil::guarded([&] {
        auto const* cookies = userCookies_ ? &*userCookies_ : nullptr;
        // The tap is recorded first, so the impression already carries it when the referral
        // address is built from it further down.
        if (adImpression_)
            adImpression_->updateWithResult(
                KestrelAdImpression::stateTapped, cookies, nullptr, nullptr);
        // Hiding the button prevents a second tap during the hand-off, and the spinner takes its
        // place.
        if (appStoreButton_)
            appStoreButton_->setHidden(true);
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
        if (loadingView_) {
            loadingView_->setHidden(false);
            loadingView_->startAnimating();
        }
        // A hand-off still under way is cancelled before its delegate is replaced.
        if (appStoreConnection_)
            appStoreConnection_->cancel();
        appStoreDelegate_ = KestrelAdAppStoreConnectionDelegate::create();
        appStoreDelegate_->setAdImpression(adImpression_);
        // The controller owns the delegate and the delegate owns the handler, so a counted
        // reference here would keep all of them alive for good.
        base::WeakRef<KestrelAdTakeOverViewController> weak(this);
        // A hand-off that ends without the store gives the button back.
        appStoreDelegate_->setEndedHandler([weak](bool opened) {
            // Turned off before the weak test, so the indicator does not stay on when the
            // controller is already gone.
            ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
            if (!weak)
                return;
            // The connection has ended, so dropping it keeps endHandOff and the destructor from
            // cancelling it later.
            weak->appStoreConnection_ = nullptr;
            // Once the store has opened, the button stays hidden and the spinner is left as it is.
            if (opened)
                return;
            if (weak->loadingView_)
                weak->loadingView_->stopAnimating();
            if (weak->appStoreButton_)
                weak->appStoreButton_->setHidden(false);
        });
        // The hook, ad and impression are those on display now, so after a swap the address is
        // built for the swapped-in app.
        appStoreConnection_ = appStoreDelegate_->openReferralURL(KestrelAdView::webUrlForCanvas(
            false, hook_, ad_.get(), adImpression_.get(), orientation_, cookies));
    });
}

void KestrelAdTakeOverViewController::touchesEnded(ui::TouchSet const& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    // Handles the No Thanks label only; the buttons have handlers of their own. A touch set
    // without a touch, or a touch without a view, is ignored.
    if (touch && touch->view() && touch->view()->tag() == noThanksTag)
        removeWindow();
}

}
