/*
 * Runs the title, menu, new-game, options and help screens as one state machine fed from two
 * sides. A press counts only in a waiting state: the handler hides the screen and moves to the
 * leaving state, recording the slot where the next step depends on it. update() polls the
 * interface each frame and, once an animation has ended, lets the screen wait for presses or picks
 * the next one through start(). Leaving for the salon is only a request written to GameGlobals.
 * The challenges question runs beside the machine as an alert that reports back to this object.
 */
#include <game/interface/MainMenu.hpp>

#include <game/interface/Interface.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/SoundEngine.hpp>

namespace game {

namespace {

// The titles also record which way the question was put: willDismissWithButtonIndex() compares the
// alert's title with them, so the two texts must stay different.
constexpr char const* turnOffTitle = "Turn off Challenges";
constexpr char const* turnOnTitle = "Turn on Challenges";

}

base::Ref<MainMenu> MainMenu::init() {
    return base::make<MainMenu>();
}

MainMenu::~MainMenu() {
    // The alert does not retain its delegate.
    if (challengesAlert_ && challengesAlert_->delegate() == this)
        challengesAlert_->setDelegate(nullptr);
}

Interface* MainMenu::interface() {
    auto& layer = GameGlobals::shared().mainLayer;
    return layer ? layer->interface() : nullptr;
}

// The state is stored even when there is no interface; update() then does nothing until one
// exists.
void MainMenu::start(int state) {
    curMainMenuState = state;
    if (auto* face = interface()) {
        switch (state) {
        case TitleEntering:
            face->showTitle();
            break;
        case MenuEntering:
            face->showMainMenu();
            // Runs on each entry to the menu, so also on the way back from options, help or a
            // declined new game.
            SalonServices::shared().checkUpdateAchievementsFromCurrentGame();
            SalonServices::shared().updateLeaderboard();
            break;
        case EraseWarningEntering:
            face->showNewGame();
            break;
        case ConfirmationEntering:
            face->showConfirmNewGame();
            break;
        case OptionsEntering:
            face->showOption();
            break;
        case HelpEntering:
            face->showHelpMenu(true);
            break;
        default:
            break;
        }
    }
    // Slots start at 0, so -1 matches none and an old press cannot steer the next screen. update()
    // therefore has to look at the index before it calls start().
    nPressedIndex = -1;
    if (auto* sound = SoundEngine::sharedManager()) {
        sound->playMusicTrack(titleTrack);
        sound->setMusicTrackLoop(true);
        sound->fadeToVolumeMusicTrack(1.0f, 0.5f);
    }
}

// Leaves curMainMenuState in its leaving state, which is why update() checks nextProgramState
// before anything else.
void MainMenu::enterSalon() {
    GameGlobals::shared().nextProgramState = ProgramStateShop;
}

void MainMenu::update() {
    auto* face = interface();
    if (!face)
        return;
    // Once the salon is asked for, the menu waits to be released; a frame that
    // still reaches it must not start a second new game or ask about the save
    // that the first one just wrote.
    if (GameGlobals::shared().nextProgramState == ProgramStateShop)
        return;
    // Entering states settle into waiting, leaving states choose the next screen. Opening help
    // from the menu runs 3, 4, then slot 3 is pressed, 5, start(24), 25.
    switch (curMainMenuState) {
    case TitleEntering:
        if (face->isTitleActionDone())
            curMainMenuState = TitleWaiting;
        break;
    case TitleLeaving:
        // The same query serves the entry and the exit animation; the state alone tells which of
        // them has ended.
        if (face->isTitleActionDone())
            start(MenuEntering);
        break;
    case MenuEntering:
        if (face->isMainMenuActionDone())
            curMainMenuState = MenuWaiting;
        break;
    case MenuLeaving:
        if (!face->isMainMenuActionDone())
            break;
        switch (nPressedIndex) {
        case 0:
            // With a save to lose, the player passes the warning and the confirmation first;
            // without one the new game starts at once.
            if (DataConrtoller::haveResumeData()) {
                start(EraseWarningEntering);
            } else {
                startNewGame();
                enterSalon();
            }
            break;
        // Enters the salon with the save as it stands, since startNewGame() is not called.
        case 1:
            enterSalon();
            break;
        case 2:
            start(OptionsEntering);
            break;
        case 3:
            start(HelpEntering);
            break;
        default:
            break;
        }
        break;
    case EraseWarningEntering:
        if (face->isNewGameActionDone())
            curMainMenuState = EraseWarningWaiting;
        break;
    case EraseWarningLeaving:
        if (!face->isNewGameActionDone())
            break;
        if (nPressedIndex == 0)
            start(ConfirmationEntering);
        else if (nPressedIndex == 1)
            start(MenuEntering);
        break;
    case ConfirmationEntering:
        if (face->isConfirmNewGameActionDone())
            curMainMenuState = ConfirmationWaiting;
        break;
    case ConfirmationLeaving:
        if (!face->isConfirmNewGameActionDone())
            break;
        // Behind the warning, the save is reset only here, after the second agreement and once the
        // screen has gone. Slot 1 returns to the menu with the save untouched.
        if (nPressedIndex == 0) {
            startNewGame();
            enterSalon();
        } else if (nPressedIndex == 1) {
            start(MenuEntering);
        }
        break;
    case OptionsEntering:
        if (face->isOptionActionDone())
            curMainMenuState = OptionsWaiting;
        break;
    case OptionsLeaving:
        if (face->isOptionActionDone() && nPressedIndex == 0)
            start(MenuEntering);
        break;
    case HelpEntering:
        if (face->isHelpMenuActionDone())
            curMainMenuState = HelpWaiting;
        break;
    case HelpLeaving:
        // Help has one way out, so no slot is looked at. The page is removed only after its exit
        // animation has finished.
        if (face->isHelpMenuActionDone()) {
            face->removeHelpMenuPage();
            start(MenuEntering);
        }
        break;
    default:
        break;
    }
}

// A touch while the title is still animating is dropped, not remembered.
void MainMenu::handlePressTitle() {
    if (curMainMenuState != TitleWaiting)
        return;
    if (auto* face = interface())
        face->HiddenTitle();
    curMainMenuState = TitleLeaving;
}

// The state is also the guard against double presses: the first press moves it to a leaving state,
// which has no case here, so a second one is ignored. Slot 2 on the menu stores 2 and moves the
// state from 4 to 5; update() later calls start(OptionsEntering).
void MainMenu::handlePressButton(int slot) {
    auto* face = interface();
    switch (curMainMenuState) {
    case MenuWaiting:
        // Slots 0 to 3 lead away from the menu. The others act while the menu stays in
        // MenuWaiting, so it keeps taking presses.
        if (slot >= 0 && slot <= 3) {
            nPressedIndex = slot;
            if (face)
                face->HiddenMainMenu(slot);
            curMainMenuState = MenuLeaving;
        } else {
            pressMenuButton(slot);
        }
        break;
    case EraseWarningWaiting:
        nPressedIndex = slot;
        if (face)
            face->HiddenNewGame();
        curMainMenuState = EraseWarningLeaving;
        break;
    case ConfirmationWaiting:
        nPressedIndex = slot;
        if (face)
            face->HiddenConfirmNewGame();
        curMainMenuState = ConfirmationLeaving;
        break;
    case OptionsWaiting:
        nPressedIndex = slot;
        if (face)
            face->HiddenOption();
        curMainMenuState = OptionsLeaving;
        break;
    case HelpWaiting:
        if (face)
            face->hiddenHelpMenu();
        curMainMenuState = HelpLeaving;
        break;
    default:
        break;
    }
}

void MainMenu::pressMenuButton(int slot) {
    auto* layer = GameGlobals::shared().mainLayer.get();
    switch (slot) {
    case 4:
        if (layer)
            layer->showBountixOffers();
        break;
    case 6:
        if (layer)
            layer->showAchievements();
        break;
    case 10:
        if (layer)
            layer->showDownloadPage();
        break;
    case 11:
        if (auto* controller = layer ? layer->pRootViewController() : nullptr)
            controller->showDailyBonus();
        break;
    case 13:
        AdClients::shared().howdyCheckin();
        break;
    case 14:
        askAboutChallenges();
        break;
    default:
        break;
    }
}

void MainMenu::askAboutChallenges() {
    bool on = DataConrtoller::getDailyChallengeEnabled();
    std::string message
        = "This feature gives you random challenges to fulfill when starting a new day. ";
    message += on ? "Really turn it off?" : "Turn it on?";
    // A question still held from an earlier press is cut off first, so its answer can no longer
    // reach this object once the new alert replaces it.
    if (challengesAlert_ && challengesAlert_->delegate() == this)
        challengesAlert_->setDelegate(nullptr);
    challengesAlert_
        = ui::AlertView::create(on ? turnOffTitle : turnOnTitle, message, this, "No", {"Yes"});
    challengesAlert_->show();
}

// The direction comes from the alert's title, not from the setting, so the answer fits the
// question the player saw. The interface's button is refreshed only after the setting was written.
void MainMenu::willDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (&alert == challengesAlert_.get())
        challengesAlert_ = nullptr;
    if (alert.buttonTitleAtIndex(index) != "Yes")
        return;
    if (alert.title() == turnOffTitle)
        DataConrtoller::setDailyChallengeEnabled(false);
    else if (alert.title() == turnOnTitle)
        DataConrtoller::setDailyChallengeEnabled(true);
    else
        return;
    if (auto* face = interface())
        face->updateChallengeButton();
}

// The order matters: the reset comes first, then the loads read the state it leaves, and only then
// are the starting values set and saved.
void MainMenu::startNewGame() {
    auto& globals = GameGlobals::shared();
    DataConrtoller::resetData();
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
    // Replaces whatever loadMoney() produced, so it has to follow that call.
    globals.money = 200;
    DataConrtoller::saveMoney();
    // Copied after the 200 is set, so the last day's money also starts at 200.
    globals.lastDayMoney = globals.money;
    DataConrtoller::saveLastDayMoney();
    globals.lastDaySatisfaction = globals.satisfaction;
    DataConrtoller::saveLastDaySatisfaction();
    DataConrtoller::resetCountingRecord();
}

}
