/*
 * Builds the prize wheel's screen, fills the wheel and the prize list from a property list, and
 * runs a spin from the press to the payout. viewDidLoad reads the prize tables before it refreshes
 * the spin button, which depends on them. A repeating timer calls update, which turns the wheel,
 * changes its speed and moves the state on. The angle at rest gives a unit, the unit a colour, and
 * the colour a prize. The angle, the state and the last highlighted colour outlive the views, so a
 * rebuilt screen can show them again.
 */
#include <game/progression/LuckyWheelViewController.hpp>

#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Random.hpp>
#include <game/progression/AnimViewManager.hpp>
#include <game/shell/Utilities.hpp>
#include <graphics/Font.hpp>
#include <ui/Button.hpp>
#include <ui/Color.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <cmath>
#include <numbers>

namespace game {

namespace {

// The layout, in the landscape phone screen's points.
constexpr float screenWidth = 480;
constexpr float screenHeight = 320;
// The wheel's art has a radius of 125 points; it is shown smaller, left of the list.
constexpr float wheelSize = 250;
constexpr float wheelScale = 0.64f;
constexpr float wheelCenterX = 118;
constexpr float wheelCenterY = 180;
// The rim is 24 points wider than the wheel, 12 on each side. At the scale above it shows about
// 175 points across.
constexpr float rimSize = 274;

constexpr ui::Color labelColor = ui::Color::colorWithBytes(255, 255, 255);
constexpr ui::Color counterColor = ui::Color::colorWithBytes(60, 30, 110, 160);

// Touches are off so that a picture laid over a button, such as the icons on the packages, lets
// the press through.
base::Ref<ui::ImageView> imageView(char const* name) {
    auto image = ui::Image::imageNamed(name);
    auto view = ui::ImageView::imageViewWithImage(image);
    view->setUserInteractionEnabled(false);
    return view;
}

// The text shrinks when it is too wide for the frame, so large balances still fit their counters.
// Touches pass through to whatever lies below.
base::Ref<ui::Label> makeLabel(graphics::Rect frame, float size, ui::Color color, bool bold) {
    auto label = ui::Label::create(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(color);
    label->setFont(
        bold ? graphics::Font::boldSystemFontOfSize(size) : graphics::Font::systemFontOfSize(size));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setUserInteractionEnabled(false);
    return label;
}

// A null background gives a button without a picture, used for the invisible token button and for
// those painted with a plain colour. Exclusive touch keeps two buttons from being pressed at the
// same time.
base::Ref<ui::Button> makeButton(graphics::Rect frame, char const* background) {
    auto button = ui::Button::create(frame);
    if (background)
        button->setBackgroundImage(ui::Image::imageNamed(background), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->setExclusiveTouch(true);
    return button;
}

// A counter of the top bar: an icon centred at iconCenter and its label to the right.
base::Ref<ui::Label> addCounter(
    ui::View& parent, char const* icon, graphics::Point iconCenter, float labelWidth) {
    // The plate starts 22 points left of the icon's centre and ends 10 points past the label. For
    // an icon at x 28 with a label 50 wide, the plate runs from 6 to 104 and the label from 44 to
    // 94.
    auto plate = ui::View::create(
        graphics::makeRect(iconCenter.x - 22, iconCenter.y - 15, labelWidth + 48, 30));
    plate->setBackgroundColor(counterColor);
    plate->layer().setCornerRadius(12);
    plate->setUserInteractionEnabled(false);
    parent.addSubview(plate);
    auto image = imageView(icon);
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    image->setFrame(graphics::makeRect(iconCenter.x - 14, iconCenter.y - 14, 28, 28));
    parent.addSubview(image);
    auto label = makeLabel(graphics::makeRect(iconCenter.x + 16, iconCenter.y - 14, labelWidth, 28),
        18, labelColor, true);
    label->setTextAlignment(ui::TextAlignment::Left);
    parent.addSubview(label);
    return label;
}

// The tables are keyed by text, so unit and colour numbers are written in decimal: 7 becomes "7".
// Every lookup has to use the same form.
std::string key(int index) {
    return foundation::format("%d", index);
}

void setButtonTitle(ui::Button& button, std::string const& title) {
    button.setTitle(title, ui::ControlState::Normal);
}

}

base::Ref<LuckyWheelViewController> LuckyWheelViewController::create() {
    return base::make<LuckyWheelViewController>();
}

LuckyWheelViewController::LuckyWheelViewController()
    : _prizeSectorDict(base::Dictionary::create())
    , _prizeDict(base::Dictionary::create()) {
    // Seeds the generator that picks how long the wheel stays at full speed, so that the delays
    // differ from run to run.
    foundation::srandom(unsigned(std::time(nullptr)));
}

LuckyWheelViewController::~LuckyWheelViewController() {
    // The registered actions capture this, so they go first. The timers are then invalidated so
    // that they do not go on firing after the wheel is gone.
    observations_.clear();
    stopUpdateTimer();
    if (_autoStopTimer)
        _autoStopTimer->invalidate();
}

// Packages 0, 1 and 2 cost 1, 2 and 3 points. Any other number gives 0, as it does for the tokens
// below, so callers must check the package before they treat 0 as a price.
int LuckyWheelViewController::getPackageGamePoint(int package) {
    return package >= 0 && package <= 2 ? package + 1 : 0;
}

// Equal to the price, so one point buys one token in every package.
int LuckyWheelViewController::getPackageCredit(int package) {
    return package >= 0 && package <= 2 ? package + 1 : 0;
}

// --- the screen's layout (the interface file) ---

void LuckyWheelViewController::loadView() {
    // Both devices use the same layout of 480 by 320 points. On the tablet it is doubled to 960 by
    // 640 and centred in 1024 by 768, which leaves margins of 32 points at the sides and 64 above
    // and below.
    bool tablet = Utilities::isiPad();
    graphics::Size screen
        = tablet ? graphics::makeSize(1024, 768) : graphics::makeSize(screenWidth, screenHeight);
    auto root = ui::View::create(graphics::makeRect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(ui::Color::colorWithBytes(90, 63, 145));

    auto content = ui::View::create(graphics::makeRect(0, 0, screenWidth, screenHeight));
    if (tablet) {
        // The buy-token panel waits below the layout, out of sight.
        content->setClipsToBounds(true);
        content->setCenter(graphics::makePoint(screen.width / 2, screen.height / 2));
        content->setTransform(graphics::AffineTransform::makeScale(2, 2));
    }
    root->addSubview(content);

    auto background = imageView("Wheel_Bg.png");
    background->setFrame(graphics::makeRect(0, 0, screenWidth, screenHeight));
    content->addSubview(background);

    // The wheel: the turning view inside a holder that shows it smaller.
    auto holder = ui::View::create(graphics::makeRect(0, 0, rimSize, rimSize));
    holder->setCenter(graphics::makePoint(wheelCenterX, wheelCenterY));
    // The scale sits on the holder and not on the turning view. The turning view's transform thus
    // stays a pure rotation, from which update reads the angle.
    holder->setTransform(graphics::AffineTransform::makeScale(wheelScale, wheelScale));
    holder->setUserInteractionEnabled(false);
    content->addSubview(holder);
    iWheelLightImageView_ = imageView("Wheel_Light01.png");
    iWheelLightImageView_->setFrame(graphics::makeRect(0, 0, rimSize, rimSize));
    holder->addSubview(iWheelLightImageView_);
    auto rim = imageView("Wheel_Rim.png");
    rim->setFrame(graphics::makeRect(0, 0, rimSize, rimSize));
    holder->addSubview(rim);
    // Centred in the holder, 12 points in from each edge, so that the wheel turns about the same
    // point as the rim, the hub and the pointer.
    iWheelView_ = ui::View::create(graphics::makeRect(
        (rimSize - wheelSize) / 2, (rimSize - wheelSize) / 2, wheelSize, wheelSize));
    holder->addSubview(iWheelView_);
    // The hub and the pointer belong to the holder, not to the turning view, so they stand still
    // while the wheel spins. Added later, they lie over it.
    auto hub = imageView("Wheel_Hub.png");
    hub->setFrame(graphics::makeRect(rimSize / 2 - 25, rimSize / 2 - 25, 50, 50));
    holder->addSubview(hub);
    auto pointer = imageView("Wheel_Pointer.png");
    pointer->setFrame(graphics::makeRect(rimSize / 2 - 20, -3, 40, 50));
    holder->addSubview(pointer);

    // The top bar's counters: money and Vov Azavuz where the awards fly to, tokens at
    // the left, over the transparent button that opens the buy-token panel.
    iMoneyLabel_ = addCounter(*content, "Money_icon.png", graphics::makePoint(198, 20), 80);
    iGamePointLabel_
        = addCounter(*content, "PetPoint_IconSmall.png", graphics::makePoint(340, 20), 50);
    iCreditLabel_ = addCounter(*content, "Credits_Icon.png", graphics::makePoint(28, 20), 50);
    // Covers the token counter, whose plate, icon and label all let touches through.
    // updateSpinButton enables it only while the wheel is idle.
    iInvisibleAddCreditButton_ = makeButton(graphics::makeRect(0, 0, 110, 40), nullptr);
    iInvisibleAddCreditButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { addCreditOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(iInvisibleAddCreditButton_);

    iCloseButton_ = makeButton(graphics::makeRect(436, 4, 40, 32), nullptr);
    iCloseButton_->setBackgroundColor(ui::Color::colorWithBytes(200, 50, 80));
    iCloseButton_->layer().setCornerRadius(10);
    setButtonTitle(*iCloseButton_, "X");
    iCloseButton_->titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(18));
    iCloseButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { closeOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(iCloseButton_);

    iSpinButton_
        = makeButton(graphics::makeRect(wheelCenterX - 60, 266, 120, 52), "Wheel_SpinButton.png");
    iSpinButton_->titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(22));
    iSpinButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { spinOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(iSpinButton_);

    iInfoButton_ = makeButton(graphics::makeRect(444, 284, 30, 30), nullptr);
    setButtonTitle(*iInfoButton_, "i");
    iInfoButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { infoOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(iInfoButton_);

    // The prize list: its rows go just below the container of the flying icons.
    iWheelInterfaceView_ = ui::View::create(graphics::makeRect(0, 0, screenWidth, screenHeight));
    content->addSubview(iWheelInterfaceView_);
    iAnimationContainerView_
        = ui::View::create(graphics::makeRect(0, 0, screenWidth, screenHeight));
    // The icons that fly across this view must not catch a press meant for the buttons beneath.
    iAnimationContainerView_->setUserInteractionEnabled(false);
    iWheelInterfaceView_->addSubview(iAnimationContainerView_);
    // The list lies over the whole screen, buttons included, yet holds nothing to press: the
    // finger goes through it to the buttons below.
    iWheelInterfaceView_->setUserInteractionEnabled(false);

    // The buy-token panel: three packages, a close button and the two ways to more
    // Vov Azavuz. Shown, it lies over the wheel, left of the prize list, whose texts stay
    // readable beside it.
    iBuyCreditView_ = ui::View::create(graphics::makeRect(4, 60, 220, 200));
    auto panel = imageView("Wheel_BuyPanel.png");
    panel->setFrame(graphics::makeRect(0, 0, 220, 200));
    iBuyCreditView_->addSubview(panel);
    // The panel's face is a deep berry: its title is white, as its other texts are.
    auto title = makeLabel(graphics::makeRect(30, 8, 160, 24), 17, labelColor, true);
    title->setText("Buy Tokens");
    iBuyCreditView_->addSubview(title);
    for (int package = 0; package < 3; ++package) {
        // Rows begin at 38, 82 and 126, each 40 points high with a gap of 4.
        float y = 38 + 44.0f * float(package);
        auto button = makeButton(graphics::makeRect(20, y, 180, 40), "Wheel_Package.png");
        button->addTarget(
            this, [this](ui::Control& sender, ui::Event*) { packageOnClick(&sender); },
            ui::ControlEvents::TouchUpInside);
        iBuyCreditView_->addSubview(button);
        // Kept in package order, because packageOnClick finds the package from the button's place
        // in this array.
        iPackageButtons_[package] = button;
        auto tokenIcon = imageView("Credits_Icon.png");
        tokenIcon->setFrame(graphics::makeRect(28, y + 7, 26, 26));
        iBuyCreditView_->addSubview(tokenIcon);
        iPackageCreditLabels_[package]
            = makeLabel(graphics::makeRect(56, y + 6, 40, 28), 18, labelColor, true);
        iBuyCreditView_->addSubview(iPackageCreditLabels_[package]);
        auto pointIcon = imageView("PetPoint_IconSmall.png");
        pointIcon->setContentMode(ui::ContentMode::ScaleAspectFit);
        pointIcon->setFrame(graphics::makeRect(118, y + 8, 24, 24));
        iBuyCreditView_->addSubview(pointIcon);
        iPackagePointLabels_[package]
            = makeLabel(graphics::makeRect(144, y + 6, 44, 28), 18, labelColor, true);
        iBuyCreditView_->addSubview(iPackagePointLabels_[package]);
    }
    iHideCreditButton_ = makeButton(graphics::makeRect(188, 6, 26, 26), nullptr);
    iHideCreditButton_->setBackgroundColor(ui::Color::colorWithBytes(200, 50, 80));
    iHideCreditButton_->layer().setCornerRadius(13);
    setButtonTitle(*iHideCreditButton_, "X");
    iHideCreditButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { hideCreditOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    iBuyCreditView_->addSubview(iHideCreditButton_);
    iBuyPointButton_ = makeButton(graphics::makeRect(14, 168, 94, 26), nullptr);
    iEarnFreePointButton_ = makeButton(graphics::makeRect(112, 168, 94, 26), nullptr);
    for (auto* button : {iBuyPointButton_.get(), iEarnFreePointButton_.get()}) {
        button->setBackgroundColor(ui::Color::colorWithBytes(150, 20, 55));
        button->layer().setCornerRadius(8);
        button->titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(12));
    }
    setButtonTitle(*iBuyPointButton_, "Buy Pet Points");
    setButtonTitle(*iEarnFreePointButton_, "Free Pet Points");
    iBuyPointButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { buyPointOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    iEarnFreePointButton_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { earnFreePointOnClick(&sender); },
        ui::ControlEvents::TouchUpInside);
    iBuyCreditView_->addSubview(iBuyPointButton_);
    iBuyCreditView_->addSubview(iEarnFreePointButton_);
    // Added last, so the open panel lies over the wheel and its buttons.
    content->addSubview(iBuyCreditView_);

    // The root is handed over once the tree is complete; viewDidLoad expects the outlets set
    // above.
    setView(root);
}

// Null for a number outside 0 to 2 and also after clearOutlets, so callers test the result. The
// two accessors below follow the same rule.
ui::Label* LuckyWheelViewController::iPackagePointLabel(int package) const {
    return package >= 0 && package < 3 ? iPackagePointLabels_[package].get() : nullptr;
}

ui::Label* LuckyWheelViewController::iPackageCreditLabel(int package) const {
    return package >= 0 && package < 3 ? iPackageCreditLabels_[package].get() : nullptr;
}

ui::Button* LuckyWheelViewController::iPackageButton(int package) const {
    return package >= 0 && package < 3 ? iPackageButtons_[package].get() : nullptr;
}

// --- the view's life ---

void LuckyWheelViewController::viewDidLoad() {
    // Must be read before the panel is moved below, as this is the place showBuyCreditView slides
    // it back to.
    _creditViewOrigin = iBuyCreditView_->frame().origin;
    // Has to come before updateSpinButton, which leaves the button disabled while the prize table
    // is empty.
    loadSector(wheelFile);
    if (auto* parent = iBuyCreditView_->superview()) {
        auto frame = iBuyCreditView_->frame();
        // Parks the panel just under the parent's lower edge. In the 320 point layout its top
        // moves from 60 to 320.
        frame.origin.y = parent->bounds().size.height;
        iBuyCreditView_->setFrame(frame);
        parent->bringSubviewToFront(iBuyCreditView_.get());
    }
    std::vector<base::Ref<ui::Image>> lights;
    for (char const* name : {"Wheel_Light01.png", "Wheel_Light02.png"}) {
        // A picture that cannot be found is left out, so the list holds no null image.
        if (auto image = ui::Image::imageNamed(name))
            lights.push_back(image);
    }
    iWheelLightImageView_->setAnimationImages(std::move(lights));
    // Half a second for the whole cycle, so with both pictures each shows for a quarter of a
    // second. A repeat count of 0 means without end.
    iWheelLightImageView_->setAnimationDuration(0.5);
    iWheelLightImageView_->setAnimationRepeatCount(0);
    iInfoButton_->setHidden(!isDeviceSupportLocalNotification());
    updateMoneyLabel();
    updateGamePointLabel();
    updateCreditLabel();
    updateSpinButton();
    updatePackageLabel();
    updatePackageButton();
    // viewDidUnload sets this flag, so a rebuilt screen goes through viewReload and only a first
    // load makes the registrations in viewFirstLoad.
    if (_bViewDidUnloaded) {
        viewReload();
        _bViewDidUnloaded = false;
    } else {
        viewFirstLoad();
    }
}

void LuckyWheelViewController::viewReload() {
    // The rows were made anew without a highlight, so the last winning one is lit again; -1 lights
    // none.
    highlightPrizeColor(_lastPrizeColor);
    // The new wheel view starts unturned and takes over the stored angle, so the same sector
    // stands at the pointer as before.
    iWheelView_->setTransform(graphics::AffineTransform::makeRotation(_curAngle));
}

void LuckyWheelViewController::viewWillAppear(bool) {
    // One timer at a time: with a second one the wheel would turn and change speed twice per tick.
    // The weak reference lets the controller go while the timer is still scheduled.
    if (!_updateTimer) {
        base::WeakRef<LuckyWheelViewController> weak(this);
        _updateTimer = foundation::Timer::scheduledTimer(
            tickInterval,
            [weak](foundation::Timer& timer) {
                if (auto self = weak.strong())
                    self->update(&timer);
            },
            true);
    }
    startLights();
}

void LuckyWheelViewController::viewDidAppear(bool) {
    // Set before the check, because the flag decides whether animations are played or figures are
    // updated directly.
    _bIsAppear = true;
    checkDailyBonus();
}

void LuckyWheelViewController::viewWillDisappear(bool) {
    // Cleared first, so an award that comes in from now on updates its label directly and starts
    // no new flight.
    _bIsAppear = false;
    if (!iAnimationContainerView_)
        return;
    // Works on a copy of the list, since removing an icon changes the container's own list during
    // the loop.
    auto icons = iAnimationContainerView_->subviews();
    for (auto const& icon : icons) {
        // Stopped before it is removed, so that the action's remaining steps do not run on a view
        // that has left the screen.
        AnimViewManager::stopAllActionForView(icon.get());
        icon->removeFromSuperview();
    }
    // A prize's icon stopped on its way no longer brings its figure up to date: the figures
    // show the balances now.
    if (!icons.empty()) {
        updateMoneyLabel();
        updateGamePointLabel();
    }
}

void LuckyWheelViewController::viewDidDisappear(bool) {
    observations_.clear();
    // No ticks come while the screen is away, so the angle and speed stay as they are until
    // viewWillAppear starts a new timer.
    stopUpdateTimer();
    stopLights();
}

void LuckyWheelViewController::viewDidUnload() {
    // Tells the next viewDidLoad that it is rebuilding the screen. The prize tables, the angle and
    // the last colour are kept.
    _bViewDidUnloaded = true;
    clearOutlets();
}

// Releases the controller's references to the views. Code that can run between an unload and the
// next load has to test an outlet before using it.
void LuckyWheelViewController::clearOutlets() {
    iWheelView_ = nullptr;
    iWheelLightImageView_ = nullptr;
    iSpinButton_ = nullptr;
    iBuyCreditView_ = nullptr;
    iWheelInterfaceView_ = nullptr;
    iAnimationContainerView_ = nullptr;
    for (int package = 0; package < 3; ++package) {
        iPackagePointLabels_[package] = nullptr;
        iPackageCreditLabels_[package] = nullptr;
        iPackageButtons_[package] = nullptr;
    }
    iCloseButton_ = nullptr;
    iInvisibleAddCreditButton_ = nullptr;
    iInfoButton_ = nullptr;
    iCreditLabel_ = nullptr;
    iMoneyLabel_ = nullptr;
    iGamePointLabel_ = nullptr;
    iHideCreditButton_ = nullptr;
    iBuyPointButton_ = nullptr;
    iEarnFreePointButton_ = nullptr;
    // The row backgrounds are views too, so they are dropped with the outlets; loadSector fills
    // the map again.
    _prizeBgDict.clear();
}

bool LuckyWheelViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::LandscapeLeft
        || orientation == ui::InterfaceOrientation::LandscapeRight;
}

void LuckyWheelViewController::startLights() {
    if (iWheelLightImageView_)
        iWheelLightImageView_->startAnimating();
}

void LuckyWheelViewController::stopLights() {
    if (iWheelLightImageView_)
        iWheelLightImageView_->stopAnimating();
}

void LuckyWheelViewController::stopUpdateTimer() {
    if (_updateTimer) {
        _updateTimer->invalidate();
        // Set to null as well as invalidated, because viewWillAppear starts a new timer only when
        // there is none.
        _updateTimer = nullptr;
    }
}

// --- building the wheel ---

// A reload after a memory warning builds the art again; the tables are the same.
void LuckyWheelViewController::loadSector(std::string const& fileName) {
    // Emptied before the file is read. If the file is missing or cannot be read, the wheel is left
    // without prizes, and such a wheel does not take a token.
    _prizeBgDict.clear();
    _prizeSectorDict = base::Dictionary::create();
    _prizeDict = base::Dictionary::create();
    _prizeBgDict.clear();

    base::Ref<base::Dictionary> wheel;
    if (auto path = Utilities::getPathForResource(fileName))
        wheel = foundation::PropertyList::propertyListWithContentsOfFile(*path).dictionaryRef();
    if (!wheel) {
        foundation::log("Cannot load wheel file %@", fileName);
        return;
    }
    // The angle of one unit in degrees; sectors are measured in whole units of it.
    _degreeUnit = float(wheel->objectForKey("degreeUnit").doubleValue());
    auto prizes = wheel->objectForKey("prizes").arrayRef();
    if (!prizes)
        return;

    // The first unit of the next sector. Prizes of 2 and 3 units take units 0 to 1 and 2 to 4, and
    // the third prize starts at 5.
    int start = 0;
    for (std::size_t i = 0; i < prizes->size(); ++i) {
        // The position in the list serves as the colour number. It ties together the sector's
        // picture, the row in the list and the entry in the prize table.
        int color = int(i);
        auto entry = prizes->at(i).dictionaryRef();
        int units = entry ? entry->objectForKey("unit").intValue() : 0;
        addLine(start);
        addSector(start, units, color);
        int type;
        int amount;
        std::string text;
        if (entry && entry->contains("money")) {
            type = 0;
            amount = entry->objectForKey("money").intValue();
            text = getMoneyPrizeText(amount);
        } else if (entry && entry->contains("gamePoint")) {
            type = 1;
            amount = entry->objectForKey("gamePoint").intValue();
            text = getGamePointPrizeText(amount);
        } else {
            // An entry with neither kind of prize still takes its place on the wheel but gets no
            // row and no table entry. When the wheel stops there, handleAwardColor finds nothing
            // to pay.
            start += units;
            continue;
        }
        addPrizeText(text, color);
        auto prize = base::Dictionary::create();
        prize->setObject(PrizeTypeKey, type);
        prize->setObject(PrizeValueKey, amount);
        _prizeDict->setObject(key(color), prize);
        start += units;
    }
    // With a unit of 15 degrees the prizes should add up to 24 units. A different total is only
    // logged and the wheel is used as it is.
    float expected = _degreeUnit > 0 ? 360 / _degreeUnit : 0;
    if (float(start) != expected)
        foundation::log("Total number of unit is not %d!", int(expected));
}

// The art is as tall as the wheel's radius; its width is taken in that proportion, so
// the larger tablet pictures fill the same points.
base::Ref<ui::View> LuckyWheelViewController::addImageToWheel(
    base::Ref<ui::Image> image, int unit, bool centred) {
    auto wheelBounds = iWheelView_->bounds();
    float radius = wheelBounds.size.height / 2;
    auto size = image->size();
    // For a picture of 50 by 250 and a radius of 125 the width is 25. The strip is twice that,
    // from x 100 to 150 on a wheel of 250, so its middle lies on the wheel's centre and its
    // rotation turns the art about that point.
    float width = size.height > 0 ? size.width * radius / size.height : 0;
    auto strip = ui::View::create(graphics::makeRect(
        wheelBounds.size.width / 2 - width, 0, 2 * width, wheelBounds.size.height));
    // The art fills only the upper half of the strip, from the rim to the centre. Centred, it
    // straddles the unit's starting edge, as a dividing line should; otherwise it lies on one side
    // of that edge, as a sector should.
    auto art = ui::ImageView::create(graphics::makeRect(centred ? width / 2 : 0, 0, width, radius));
    art->setImage(std::move(image));
    art->setContentMode(ui::ContentMode::ScaleToFill);
    strip->addSubview(art);
    // Negative, so that turning the wheel forward by k units brings unit k to the top. The lookup
    // in the Stopped state depends on this direction.
    float degrees = -float(unit) * _degreeUnit;
    strip->setTransform(
        graphics::AffineTransform::makeRotation(degrees * std::numbers::pi_v<float> / 180));
    strip->setUserInteractionEnabled(false);
    iWheelView_->addSubview(strip);
    return strip;
}

void LuckyWheelViewController::addLine(int unit) {
    if (auto image = ui::Image::imageNamed("Wheel_Line.png")) {
        auto strip = addImageToWheel(image, unit, true);
        // Lines go to the front and sectors to the back, so a line stays visible whichever of its
        // neighbours is added later.
        iWheelView_->bringSubviewToFront(strip.get());
    }
}

void LuckyWheelViewController::addSector(int unit, int numOfUnit, int color) {
    // Colours count from 0 but the pictures from 1, so colour 0 uses Wheel_11C_1.png.
    auto image = ui::Image::imageNamed(foundation::format("Wheel_11C_%d.png", color + 1));
    if (!image || numOfUnit <= 0)
        return;
    // One strip and one table entry per unit: a sector of 3 units starting at 5 enters its colour
    // under "5", "6" and "7".
    for (int k = unit; k < unit + numOfUnit; ++k) {
        auto strip = addImageToWheel(image, k, false);
        iWheelView_->sendSubviewToBack(strip.get());
        _prizeSectorDict->setObject(key(k), color);
    }
}

void LuckyWheelViewController::addPrizeText(std::string const& text, int color) {
    // Each row is 37 points high, so colour 0 lies at y 50 and colour 3 at 161. playAwardAnimation
    // works out its starting point from the same spacing and must change with it.
    auto row = ui::View::create(graphics::makeRect(224, 50 + 37 * float(color), 252, 37));
    row->setBackgroundColor(ui::Color::clearColor());
    row->setClipsToBounds(false);
    row->setUserInteractionEnabled(false);
    graphics::Point middle = graphics::makePoint(126, 18.5f);

    // The second picture is the highlighted one. Lighting a prize therefore only sets a flag on
    // this view, which is kept by colour for that purpose.
    auto background = ui::ImageView::imageViewWithImage(
        ui::Image::imageNamed("prize_List.png"), ui::Image::imageNamed("prize_Bingo.png"));
    background->setFrame(graphics::makeRect(0, 0, 252, 37));
    row->addSubview(background);
    _prizeBgDict[key(color)] = background;

    auto icon = ui::ImageView::imageViewWithImage(
        ui::Image::imageNamed(foundation::format("prize_%d.png", color + 1)));
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setFrame(graphics::makeRect(middle.x - 96 - 17, middle.y - 17, 34, 34));
    row->addSubview(icon);

    auto label = ui::Label::create(graphics::makeRect(0, 0, 176, 23));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(graphics::Font::fontWithName("Verdana", 18));
    label->setText(text);
    label->setCenter(graphics::makePoint(middle.x + 18, middle.y));
    row->addSubview(label);

    // Inserted under the container, so an icon on its way to a counter passes in front of the
    // rows.
    iWheelInterfaceView_->insertSubviewBelow(row, iAnimationContainerView_.get());
}

void LuckyWheelViewController::highlightPrizeColor(int color) {
    // Remembered even when no row is there to light, so viewReload can repeat the call once the
    // rows exist. -1 stands for no prize.
    _lastPrizeColor = color;
    if (color == -1)
        return;
    if (auto found = _prizeBgDict.find(key(color)); found != _prizeBgDict.end())
        found->second->setHighlighted(true);
}

// Clears every row, not just the last one, and forgets the colour so that a rebuilt screen lights
// nothing.
void LuckyWheelViewController::turnOffAllHightlightPrizes() {
    for (auto const& [index, background] : _prizeBgDict)
        background->setHighlighted(false);
    _lastPrizeColor = -1;
}

// --- spinning ---

void LuckyWheelViewController::changeWheelState(WheelState state) {
    // Stored before the actions below, because updateSpinButton reads it and a stopped wheel calls
    // this method again to return to Idle.
    _curState = state;
    switch (state) {
    case WheelState::Idle:
        // Rest is the only state in which the close button is enabled and a token can be spent.
        updateSpinButton();
        if (iCloseButton_)
            iCloseButton_->setEnabled(true);
        break;
    case WheelState::SpeedingUp:
        turnOffAllHightlightPrizes();
        // Needs a start above zero: update does nothing at speed 0, and the speed grows by
        // multiplication, which would keep 0 at 0.
        _rotateSpeed = 0.3f;
        if (iSpinButton_)
            iSpinButton_->setEnabled(false);
        if (iCloseButton_)
            iCloseButton_->setEnabled(false);
        break;
    case WheelState::FullSpeed:
        // In mode 1 the player ends the spin, so the button turns into a stop button. In any other
        // mode a timer ends it.
        if (_wheelMode == 1) {
            updateSpinButton();
        } else {
            // Between 1 and 1.999 seconds in steps of a millisecond; a remainder of 250 gives
            // 1.25.
            double delay = 1 + double(foundation::random() % 1000) / 1000;
            base::WeakRef<LuckyWheelViewController> weak(this);
            _autoStopTimer = foundation::Timer::scheduledTimer(
                delay,
                [weak](foundation::Timer&) {
                    if (auto self = weak.strong())
                        self->stopSpin();
                },
                false);
        }
        break;
    case WheelState::SlowingDown:
        if (iSpinButton_)
            iSpinButton_->setEnabled(false);
        break;
    case WheelState::Stopped: {
        // The stored angle lies between minus and plus half a turn, so negative angles get a full
        // turn added. At -90 degrees the wheel counts as 270, and with units of 15 degrees that is
        // unit 18.
        double degrees = double(_curAngle) * 180 / std::numbers::pi;
        auto deg = float(degrees);
        if (deg < 0)
            deg += 360;
        int unit = _degreeUnit > 0 ? int(std::floor(deg / _degreeUnit)) : -1;
        auto found = _prizeSectorDict->objectForKey(key(unit));
        // No sector is entered for this unit, which is also the case for -1 when the unit size is
        // not positive. The wheel returns to Idle without a prize, so the close button works
        // again.
        if (found.isNull()) {
            foundation::log("Award color not found!");
            changeWheelState(WheelState::Idle);
        } else {
            handleAwardColor(found.intValue());
        }
        break;
    }
    default:
        break;
    }
}

// The same reckoning as in the Stopped state, for an angle in radians: minus a quarter turn is 270
// degrees, unit 18 for units of 15 degrees. Gives -1 when no unit size is loaded. Only one turn is
// added, so the angle should not lie below minus one full turn.
int LuckyWheelViewController::unitForAngle(float angle) const {
    auto deg = float(double(angle) * 180 / std::numbers::pi);
    if (deg < 0)
        deg += 360;
    return _degreeUnit > 0 ? int(std::floor(deg / _degreeUnit)) : -1;
}

// Called on every tick. A speed of 0 means the wheel is at rest, and the tick ends there.
void LuckyWheelViewController::update(foundation::Timer*) {
    if (!(_rotateSpeed > 0))
        return;
    double dt = tickInterval;
    // In degrees: the speed times 50 per second, so the top speed of 16 turns the wheel by 800
    // degrees, a little over two turns, each second.
    auto step = float(dt * 50 * double(_rotateSpeed));
    if (iWheelView_) {
        auto turned = iWheelView_->transform().rotated(step * std::numbers::pi_v<float> / 180);
        iWheelView_->setTransform(turned);
        // Reads the angle back from the matrix instead of adding up steps, so it stays within half
        // a turn either way however long the wheel spins.
        _curAngle = std::atan2(turned.b, turned.a);
    }
    if (_curState == WheelState::SpeedingUp) {
        // The speed grows by a factor each tick and is held at 16, so the next tick after reaching
        // the limit changes the state. With short ticks the way from 0.3 to 16 takes about two
        // seconds.
        if (_rotateSpeed >= 16)
            changeWheelState(WheelState::FullSpeed);
        else
            _rotateSpeed = std::min(float(double(_rotateSpeed) * (1 + 2 * dt)), 16.0f);
    } else if (_curState == WheelState::SlowingDown) {
        // The speed shrinks by a factor and would come ever closer to 0 without reaching it, so
        // below 0.1 it is cut off. From 16 this takes about five seconds with short ticks.
        if (_rotateSpeed < 0.1f) {
            _rotateSpeed = 0;
            changeWheelState(WheelState::Stopped);
        } else {
            // The lower limit keeps a very long tick from making the speed negative.
            _rotateSpeed = std::max(float(double(_rotateSpeed) * (1 - 0.98 * dt)), 0.0f);
        }
    }
}

void LuckyWheelViewController::handleAwardColor(int color) {
    highlightPrizeColor(color);
    // Back to Idle before the payout, so a colour without a prize also ends the spin and frees the
    // buttons.
    changeWheelState(WheelState::Idle);
    auto prize = _prizeDict->objectForKey(key(color)).dictionaryRef();
    if (!prize)
        return;
    int type = prize->objectForKey(PrizeTypeKey).intValue();
    int value = prize->objectForKey(PrizeValueKey).intValue();
    if (type == 1) {
        // The balance grows before the animation starts, so the prize does not depend on the
        // flight being finished. The label is left to the animation.
        addGamePoint(value);
        updatePackageButton();
        playAwardGamePointAnimation(color);
    } else {
        // Any type other than 1 is paid as money; loadSector writes 0 for it.
        addMoney(value);
        playAwardMoneyAnimation(color);
    }
    trackingPrize(type, value);
}

void LuckyWheelViewController::updateSpinButton() {
    if (!iSpinButton_)
        return;
    // Off unless the wheel is idle; the Idle case turns it on again. This keeps the buy-token
    // panel from being opened during a spin.
    iInvisibleAddCreditButton_->setEnabled(false);
    switch (_curState) {
    case WheelState::Idle:
        setButtonTitle(*iSpinButton_, "Spin!");
        // A wheel without prizes takes no token.
        iSpinButton_->setEnabled(getCredit() > 0 && _prizeDict->size() > 0);
        iInvisibleAddCreditButton_->setEnabled(true);
        break;
    // Outside mode 1 nothing is changed, so the button stays disabled as SpeedingUp left it.
    case WheelState::FullSpeed:
        if (_wheelMode == 1) {
            setButtonTitle(*iSpinButton_, "Stop!");
            iSpinButton_->setEnabled(true);
        }
        break;
    default:
        iSpinButton_->setEnabled(false);
        break;
    }
}

void LuckyWheelViewController::updateMoneyLabel() {
    if (iMoneyLabel_)
        iMoneyLabel_->setText(foundation::format("%d", getMoney()));
}

void LuckyWheelViewController::updateGamePointLabel() {
    if (iGamePointLabel_)
        iGamePointLabel_->setText(foundation::format("%d", getGamePoint()));
}

void LuckyWheelViewController::updateCreditLabel() {
    if (iCreditLabel_)
        iCreditLabel_->setText(foundation::format("%d", getCredit()));
}

std::string LuckyWheelViewController::getMoneyPrizeText(int amount) {
    return foundation::format("$%d", amount);
}

std::string LuckyWheelViewController::getGamePointPrizeText(int amount) {
    // One point reads "1 Pet Point", any other amount takes the plural, as in "3 Pet Points".
    return foundation::format("%d Pet %@", amount, std::string(amount == 1 ? "Point" : "Points"));
}

// --- buttons ---

void LuckyWheelViewController::spinOnClick(ui::Control*) {
    // At full speed in mode 1 the same button stops the wheel. This comes first and returns, so
    // that stopping costs no token.
    if (_curState == WheelState::FullSpeed && _wheelMode == 1) {
        stopSpin();
        playClickSound();
        return;
    }
    // A wheel without prizes (its file missing or unreadable) could never pay: it
    // takes no token.
    if (_curState == WheelState::Idle && getCredit() > 0 && _prizeDict->size() > 0) {
        // The token is paid before the wheel starts. The state, balance and prize table are tested
        // here as well as in updateSpinButton, so a press that arrives in another state costs
        // nothing.
        spendCredit(1);
        updateCreditLabel();
        playSpendCreditAnimation();
        startSpin();
        // An open panel would cover the turning wheel, so it slides away.
        hideBuyCreditView();
        playSpinSound();
    }
}

void LuckyWheelViewController::closeOnClick(ui::Control*) {
    // The wheel cannot be closed in the middle of a spin, when the token is spent and the prize
    // not yet paid.
    if (_curState != WheelState::Idle)
        return;
    playClickSound();
    dismiss();
}

void LuckyWheelViewController::dismiss() {
    // viewDidDisappear makes the same two calls; both accept being repeated, as each tests for its
    // timer or view first.
    stopUpdateTimer();
    stopLights();
}

// --- award animations ---

void LuckyWheelViewController::playAwardMoneyAnimation(int color) {
    playAwardAnimation(color, true);
}

void LuckyWheelViewController::playAwardGamePointAnimation(int color) {
    playAwardAnimation(color, false);
}

void LuckyWheelViewController::playAwardAnimation(int color, bool money) {
    // Off screen there is no flight to wait for, so the figure and the sound come at once.
    if (!_bIsAppear || !iAnimationContainerView_) {
        if (money)
            updateMoneyLabel();
        else
            updateGamePointLabel();
        playGetAwardSound();
        return;
    }
    auto icon = ui::ImageView::imageViewWithImage(
        ui::Image::imageNamed(money ? "Money_icon.png" : "PetPoint_IconSmall.png"));
    icon->setContentMode(ui::ContentMode::ScaleToFill);
    icon->setFrame(graphics::makeRect(0, 0, 30, 30));
    // Starts on the prize's own icon in the list. For colour 2 this is y 143, where the row's
    // middle lies at 142.5.
    graphics::Point from = graphics::makePoint(255, 69 + 37 * float(color));
    icon->setCenter(from);
    iAnimationContainerView_->addSubview(icon);

    // The centres of the money and point icons in the top bar. They repeat the positions given to
    // addCounter in loadView and must be changed together with them.
    graphics::Point to = money ? graphics::makePoint(198, 20) : graphics::makePoint(340, 20);
    double distance = std::hypot(double(to.x - from.x), double(to.y - from.y));
    // The time follows the distance, so every icon flies at 500 points a second. From the first
    // row to the money counter it is about 75 points, or 0.15 seconds.
    auto move = AnimViewMoveAction::actionWithDuration(distance * 0.002, to, true);
    move->setCurve(0);
    base::Object* target = this;
    // The icon grows from nothing with a small bounce, flies, swells and shrinks away. Only then
    // does the figure change, followed by the sound; removing the icon comes last because the
    // earlier steps still need it.
    AnimViewManager::addAnimView(icon.get(),
        {AnimViewScaleAction::setScale(0),
            AnimViewCallbackAction::setCallbackTarget(
                target, [this](ui::View&) { playSpawnAwardSound(); }),
            AnimViewScaleAction::actionWithDuration(0.4, 1.2f),
            AnimViewScaleAction::actionWithDuration(0.2, 0.9f),
            AnimViewScaleAction::actionWithDuration(0.2, 1.0f), move,
            AnimViewScaleAction::actionWithDuration(0.1, 1.1f),
            AnimViewScaleAction::actionWithDuration(0.3, 0),
            AnimViewCallbackAction::setCallbackTarget(target,
                [this, money](ui::View&) {
                    if (money)
                        updateMoneyLabel();
                    else
                        updateGamePointLabel();
                }),
            AnimViewCallbackAction::setCallbackTarget(
                target, [this](ui::View&) { playGetAwardSound(); }),
            AnimViewCallbackAction::setCallbackTarget(
                target, [](ui::View& view) { view.removeFromSuperview(); })});
}

void LuckyWheelViewController::playSpendCreditAnimation() {
    // The spent token shows at once, even when no animation is played.
    updateCreditLabel();
    if (!_bIsAppear || !iAnimationContainerView_)
        return;
    auto icon = ui::ImageView::imageViewWithImage(ui::Image::imageNamed("Credits_Icon.png"));
    icon->setContentMode(ui::ContentMode::ScaleToFill);
    icon->setFrame(graphics::makeRect(47, 185, 38, 38));
    iAnimationContainerView_->addSubview(icon);
    auto center = icon->center();
    // The icon drops 50 points from its starting centre, from y 204 to 254, and is taken out of
    // the container when it arrives.
    auto move = AnimViewMoveAction::actionWithDuration(
        0.4, graphics::makePoint(center.x, center.y + 50), true);
    move->setCurve(1);
    AnimViewManager::addAnimView(
        icon.get(), {move, AnimViewCallbackAction::setCallbackTarget(this, [](ui::View& view) {
                         view.removeFromSuperview();
                     })});
    ui::View* faded = icon.get();
    // Waits 0.2 seconds and fades for 0.15, so the icon is invisible at 0.35, just before its move
    // ends at 0.4.
    ui::View::animateWithDuration(
        0.15, 0.2, ui::AnimationOptions::CurveEaseOut, [faded] { faded->setAlpha(0); }, {});
}

}
