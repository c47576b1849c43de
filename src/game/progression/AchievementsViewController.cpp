/*
 * Lays out the achievements screen by hand and passes its button taps on. loadView builds the
 * whole view tree from one set of measures, phone or tablet, and keeps in members the parts used
 * later; viewDidLoad then sets the title and shows or hides the game service's buttons, so it
 * relies on loadView having run. The title is only stored by setTitleStr and is read once, in
 * viewDidLoad, so it has to be set before the view loads. Each tap plays a sound first, then
 * dismisses the screen or hands this controller to GameCenter.
 */
#include <game/progression/AchievementsViewController.hpp>

#include <game/progression/GameCenter.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>

#include <graphics/Font.hpp>
#include <ui/Button.hpp>
#include <ui/Color.hpp>
#include <ui/Label.hpp>
#include <ui/TableView.hpp>

namespace game {

namespace {

constexpr ui::Color pageColor = ui::Color::colorWithBytes(252, 236, 242);
constexpr ui::Color barColor = ui::Color::colorWithBytes(214, 72, 122);
constexpr ui::Color buttonColor = ui::Color::colorWithBytes(150, 20, 55);

// Without a sound engine the tap is simply silent.
void playSound(char const* name) {
    if (auto* sound = SoundEngine::sharedManager())
        sound->playSoundName(name);
}

base::Ref<ui::Button> makeButton(graphics::Rect frame, std::string title, float fontSize) {
    auto button = ui::Button::create(frame);
    button->setBackgroundColor(buttonColor);
    button->layer().setCornerRadius(8);
    button->setTitle(std::move(title), ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    button->titleLabel()->setFont(graphics::Font::boldSystemFontOfSize(fontSize));
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // Keeps two buttons from being pressed at once, such as Close together with Leaderboard.
    button->setExclusiveTouch(true);
    return button;
}

}

base::Ref<AchievementsViewController> AchievementsViewController::create() {
    return base::make<AchievementsViewController>();
}

void AchievementsViewController::loadView() {
    bool tablet = Utilities::isiPad();
    float width = tablet ? 1024 : 480;
    float height = tablet ? 768 : 320;
    float bar = tablet ? 88 : 44;
    // Controls and fonts double exactly on the tablet, while the page takes its own size: 1024 by
    // 768 is not twice 480 by 320.
    float scale = tablet ? 2 : 1;

    auto root = ui::View::create(graphics::makeRect(0, 0, width, height));
    root->setBackgroundColor(pageColor);
    auto titleBar = ui::View::create(graphics::makeRect(0, 0, width, bar));
    titleBar->setBackgroundColor(barColor);
    root->addSubview(titleBar);

    // The title takes the bar between the Close button and the game service's two buttons.
    float closeRight = 84 * scale;
    float buttonWidth = 90 * scale;
    // On the phone this is 480 - 180 - 16 = 284, so the title runs from 92 to 276, a gap of 8 on
    // both sides. On the tablet it is 632, and the title runs from 184 to 616.
    float servicesLeft = width - 2 * buttonWidth - 16 * scale;
    float gap = 8 * scale;
    titleLabel_ = ui::Label::create(
        graphics::makeRect(closeRight + gap, 0, servicesLeft - gap - (closeRight + gap), bar));
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    titleLabel_->setFont(graphics::Font::boldSystemFontOfSize(22 * scale));
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    root->addSubview(titleLabel_);

    // The width is taken from closeRight so that the button ends there: 8 + 76 = 84 on the phone.
    // A height of 30 at 7 leaves 7 below it in the bar of 44.
    closeButton_
        = makeButton(graphics::makeRect(8 * scale, 7 * scale, closeRight - 8 * scale, 30 * scale),
            "Close", 15 * scale);
    closeButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { closeOnClick(); },
        ui::ControlEvents::TouchUpInside);
    root->addSubview(closeButton_);

    // The game service's two buttons, at the right of the bar.
    iGameCenterView_
        = ui::View::create(graphics::makeRect(servicesLeft, 0, 2 * buttonWidth + 8 * scale, bar));
    // Frames from here on are relative to the group, not to the page, and hiding the group hides
    // both buttons.
    leaderboardButton_ = makeButton(
        graphics::makeRect(0, 7 * scale, buttonWidth, 30 * scale), "Leaderboard", 13 * scale);
    leaderboardButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { leaderboardOnClick(); },
        ui::ControlEvents::TouchUpInside);
    iGameCenterView_->addSubview(leaderboardButton_);
    achievementsButton_ = makeButton(
        graphics::makeRect(buttonWidth + 8 * scale, 7 * scale, buttonWidth, 30 * scale),
        "Achievements", 13 * scale);
    achievementsButton_->addTarget(
        this, [this](ui::Control&, ui::Event*) { achievementsOnClick(); },
        ui::ControlEvents::TouchUpInside);
    iGameCenterView_->addSubview(achievementsButton_);
    root->addSubview(iGameCenterView_);

    // The page receives only the list's view, so the member is what keeps its controller beyond
    // this call.
    tableViewController_ = AchievementsTableViewController::create();
    auto* list = tableViewController_->view();
    // The list fills what the bar leaves: 276 points on the phone, about three and a half rows of
    // 80.
    list->setFrame(graphics::makeRect(0, bar, width, height - bar));
    // Lets the page colour show behind the rows.
    list->setBackgroundColor(ui::Color::clearColor());
    root->addSubview(base::Ref<ui::View>(list));

    setView(root);
}

void AchievementsViewController::viewDidLoad() {
    if (!titleStr_.empty())
        titleLabel_->setText(titleStr_);
    iGameCenterView_->setHidden(!GameCenter::isGameCenterAvailable());
}

bool AchievementsViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    // The frames in loadView are fixed landscape sizes, so a portrait screen would not fit them.
    return orientation == ui::InterfaceOrientation::LandscapeLeft
        || orientation == ui::InterfaceOrientation::LandscapeRight;
}

void AchievementsViewController::closeOnClick() {
    playSound("Cancel");
    dismissModalViewController(true);
}

void AchievementsViewController::leaderboardOnClick() {
    playSound("Click");
    GameCenter::sharedManager().showLeaderboardWithViewController(*this);
}

void AchievementsViewController::achievementsOnClick() {
    playSound("Click");
    GameCenter::sharedManager().showAchievementsWithViewController(*this);
}

}
