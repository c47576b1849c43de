// The interface's touch dispatcher and the callbacks of the HUD widgets it owns.
//
// Every touch of the game is offered here before the salon sees it. The
// dispatcher picks its table by the UI state (a modal popup first), then by the
// program state and the salon's or the main menu's own state; a NO lets the
// salon pick up whatever lies under the finger.
//
// A row that acts and still lets the touch pass ends the look at the set: a
// later touch of the same set would otherwise act on the state the first one
// just changed (a second challenge report, a second day started).

#include <engine/CompositeAction.hpp>
#include <engine/InstantAction.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/RGBAProtocol.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/interface/CCStatusBar.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/interface/MainMenu.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/progression/IncomeBonusEffect.hpp>
#include <game/progression/ItemEffectController.hpp>
#include <game/progression/StaffSpeedEffect.hpp>
#include <game/progression/WildcardServiceEffect.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

using namespace interface_support;

namespace {

// The menu's title track, which the music switch starts again when music comes on.
constexpr char const* titleMusicTrack = MainMenu::titleTrack;

// Salon and popup buttons are tested at their size, the main menu's a little
// inside it, the help book's page arrows generously.
constexpr float exactTolerance = 0;
constexpr float menuTolerance = -2;
constexpr float arrowTolerance = 10;

// The sprite tests of all the tables go through here, so the tolerance is the only thing that
// varies: a negative one shrinks the area that answers, a positive one widens it.
bool hit(engine::Sprite* sprite, engine::Point point, float tolerance = exactTolerance) {
    return GraphicEngine::isPointInSprite(sprite, point, tolerance);
}

// The location is read in the touch's own view and then converted, because the sprites are tested
// in the scene's coordinates and not in the view's.
engine::Point scenePoint(ui::Touch const& touch) {
    auto location = touch.locationInView(touch.view());
    return GraphicEngine::convertTouchPoint({location.x, location.y});
}

}

// Returns true when a touch was used up. Only a touch that did nothing lets the loop go on to the
// next one; every other outcome returns from inside the loop.
bool Interface::handleTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    auto& globals = GameGlobals::shared();
    for (auto const& touch : touches) {
        if (!touch)
            continue;
        auto point = scenePoint(*touch);
        // Read again for each touch, so the choice of table follows the state as it stands now and
        // not as it stood when the set arrived.
        int uiState = curUIState();
        // This popup and the help menu below are modal: the first touch decides for the whole set,
        // and a miss returns false without trying the salon or main menu tables.
        if (uiState == UIStateSeasonsBonus) {
            if (!hit(button(9), point))
                return false;
            clickButtonEffect(9);
            playSound("Click");
            hideSeasonsBonus();
            return true;
        }
        if (uiState == UIStateHelpMenu) {
            // Slot 0 is the way back, but it answers only while the flag says the button is shown;
            // otherwise the touch goes on to the arrows.
            if (bHelpMenuShowBackButton && hit(button(0), point)) {
                clickButtonEffect(0);
                playSound("Click");
                // Help can be open over the salon or over the main menu. The salon gets its two
                // buttons back and resumes; the main menu handles slot 0 itself. In another
                // program state the press is still consumed, with only the click.
                if (curProgramState_ == ProgramStateShop) {
                    hiddenHelpMenu();
                    showPauseButton();
                    showHelpButton();
                    if (auto salon = globals.shop)
                        salon->resumeGame();
                } else if (curProgramState_ == ProgramStateMainMenu) {
                    if (auto menu = globals.mainMenu)
                        menu->handlePressButton(0);
                }
                return true;
            }
            // Slot 1 turns back and slot 2 turns forward: from page 3 they ask for page 2 and page
            // 4.
            for (int slot : {1, 2}) {
                auto* arrow = button(slot);
                // Full opacity doubles as the enabled flag, so a dimmed arrow does not turn the
                // page even when the finger is on it.
                if (arrow && arrow->opacity() == 255 && hit(arrow, point, arrowTolerance)) {
                    clickButtonEffect(slot);
                    playSound("Click");
                    setHelpMenuPage(nHelpMenuPage + (slot == 1 ? -1 : 1));
                    return true;
                }
            }
            return false;
        }
        if (curProgramState_ == ProgramStateShop) {
            // Held for the call: a row may end the salon state.
            auto salon = globals.shop;
            if (!salon)
                return false;
            // Together these two give a row three outcomes: consumed returns true, stop returns
            // false at once, and neither lets the next touch of the set be tried.
            bool stop = false;
            bool consumed = false;
            // Read once per touch, so a single table handles it. A row that moves the salon into
            // another state cannot have the same touch tested again by the other table.
            int shopState = salon->getShopState();
            if (shopState == ShopStateWorkingHours)
                consumed = salonWorkingTouch(*salon, point, stop);
            else if (shopState == ShopStateAfterHours)
                consumed = salonAfterHoursTouch(*salon, point, stop);
            if (consumed)
                return true;
            if (stop)
                return false;
        } else if (curProgramState_ == ProgramStateMainMenu) {
            auto menu = globals.mainMenu;
            if (!menu)
                return false;
            if (mainMenuTouch(*menu, point))
                return true;
            // A touch that hit nothing on the menu still gets its visual effect under the finger,
            // and the loop goes on, so two such touches play it twice.
            if (pClickEffect)
                playClickEffect(point);
        }
    }
    return false;
}

// The stop flag is unnamed because no row here needs it: each row that acts also returns true,
// which already ends the look at the set.
bool Interface::salonWorkingTouch(Shop& salon, engine::Point point, bool&) {
    switch (curUIState()) {
    // The report opened from the status bar closes on a touch anywhere on it. The steps mirror the
    // opening: both buttons come back and the salon, paused when it opened, resumes.
    case 11:
        if (!hit(pGameplay_Report.get(), point))
            return false;
        playSound("Click");
        hiddenReport();
        showPauseButton();
        showHelpButton();
        salon.resumeGame();
        return true;
    // In the pause menu slot 0 goes back to the game and slot 1 saves and quits. A touch beside
    // both changes nothing and returns false.
    case 10:
        if (hit(button(0), point)) {
            clickButtonEffect(0);
            playSound("Click");
            hiddenPauseMenu();
            showPauseButton();
            showHelpButton();
            salon.resumeGame();
            return true;
        }
        if (hit(button(1), point)) {
            clickButtonEffect(1);
            playSound("Confirm");
            // The order matters: the salon saves first, the export that is pushed is taken after
            // that, and the game quits last, while the salon's state is still there to be saved.
            salon.saveAllData();
            SalonServices::shared().pushSaveData(DataConrtoller::exportSaveData());
            salon.quitGame();
            return true;
        }
        return false;
    // Plain play with nothing open. The pause button, the help button and the status bar are
    // tested in that order, and the first hit wins.
    case 0:
        if (hit(pGameplay_PauseButton.get(), point)) {
            playSound("Pause");
            showPauseMenu();
            hiddenPauseButton();
            hiddenHelpButton();
            salon.pauseGame();
            return true;
        }
        // A dimmed help button does not answer; the touch then falls through to the status bar
        // test.
        if (pGameplay_HelpButton && pGameplay_HelpButton->opacity() == 255
            && hit(pGameplay_HelpButton.get(), point)) {
            playSound("Click");
            // The UI state is set here, before the salon is asked to show the progress. Unlike the
            // rows for pause and report, this one does not call pauseGame itself.
            curUIState_ = UIStateQuestProgress;
            salon.showQuestProgress();
            return true;
        }
        if (pStatusBar && pStatusBar->hitTest(point)) {
            playSound("Click");
            showReport(false);
            hiddenPauseButton();
            hiddenHelpButton();
            salon.pauseGame();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Shared by the ordinary press of the next day button and by a daily challenge that had nothing to
// prepare. It clears the evening's widgets first, then ends shopping mode, and only then starts
// the next day's opening phase.
void Interface::startNextDay(Shop& salon) {
    playSound("Click");
    hiddenNextDayButton();
    hideInAppShop();
    // Without a layer or a controller just the ads are skipped; the day starts all the same.
    if (auto* controller = pLayer ? pLayer->pRootViewController() : nullptr) {
        controller->hideBTXAd();
        controller->hideAdView();
    }
    salon.endShoppingMode();
    salon.startPreWorkingHour();
}

// The after hours table. Some rows change the state and still return false so that the touch
// passes on; those set stop, and the caller then looks at no further touch.
bool Interface::salonAfterHoursTouch(Shop& salon, engine::Point point, bool& stop) {
    switch (curUIState()) {
    case 0:
        if (!hit(pGameplay_NextDayButton.get(), point))
            return false;
        // While shopping mode is still changing over, the press is swallowed: true is returned but
        // nothing starts, so the day cannot begin halfway through the change.
        if (salon.shoppingModeInTransition())
            return true;
        // This comes before the daily challenge, so when the salon is eligible for both, the
        // warning is shown and the day does not start with this press.
        if (salon.isEligibleForChallengeMode()) {
            hideInAppShop();
            showVIPDayWarning();
            return true;
        }
        if (salon.isEligibleForDailyChallenge()) {
            // The challenge's report starts the day when it is dismissed; without
            // one the day starts now. Either way the touch passes on, but no later
            // touch of the set may press the button again.
            if (!salon.prepareDailyChallenge())
                startNextDay(salon);
            stop = true;
            return false;
        }
        startNextDay(salon);
        return true;
    case 11:
        // The report must be at rest. While it still has running actions a touch on it is ignored,
        // so it cannot be dismissed in the middle of its animation.
        if (!pGameplay_Report || pGameplay_Report->numberOfRunningActions() > 0
            || !hit(pGameplay_Report.get(), point))
            return false;
        playSound("Click");
        hiddenReport();
        showNextDayButton();
        // Dismissing the day's report is what opens shopping mode; startNextDay ends it again.
        salon.startShoppingMode();
        return true;
    // Slot 0 only closes the warning, while slot 1 also declines the challenge, before the warning
    // goes. Neither starts the day here, and both let the touch pass with stop set.
    case 17:
        if (hit(button(0), point)) {
            playSound("Click");
            hideVIPDayWarning();
            stop = true;
        } else if (hit(button(1), point)) {
            playSound("Click");
            salon.declineChallengeMode();
            hideVIPDayWarning();
            stop = true;
        }
        return false;
    case 20:
    case 21: {
        bool pad = Utilities::isiPad();
        // Half the screen width, 1024 or 480, and 160 below the bottom edge: the panel leaves
        // straight down from the centre.
        engine::Point below {pad ? 512.0f : 240.0f, -160};
        // Takes the panel and the method that finishes its hiding. With no panel there is nothing
        // to animate, so the method runs at once and the popup still gets closed.
        auto slideAway = [&](base::Ref<engine::Sprite> const& panel, void (Interface::*hide)()) {
            if (!panel) {
                (this->*hide)();
                return;
            }
            // A second press while it slides starts the slide again; it hides once.
            panel->stopAllActions();
            // The hide method is the last step of the sequence, so it runs after the 0.2 second
            // slide and the panel stays in existence while it moves.
            panel->runAction(
                engine::Sequence::actions(engine::MoveTo::actionWithDuration(0.2f, below),
                    engine::CallFunc::actionWithTarget(this, hide)));
        };
        // Both states share these two tests: slot 10 belongs to the second panel and slot 9 to the
        // first, each paired with its own hide method.
        if (hit(button(10), point)) {
            slideAway(pGameplay_PPBonusBG2, &Interface::hideEOLBonus);
            return true;
        }
        if (hit(button(9), point)) {
            slideAway(pGameplay_PPBonusBG, &Interface::hideEOD1Bonus);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool Interface::mainMenuTouch(MainMenu& menu, engine::Point point) {
    switch (menu.getMainMenuState()) {
    // The title has no button to hit: a touch anywhere moves on.
    case MainMenu::TitleWaiting:
        playSound("Confirm");
        menu.handlePressTitle();
        return true;
    case MainMenu::MenuWaiting:
        // Slots are tried in ascending order and the first allowed hit wins. An empty slot, a miss
        // or a slot that is not allowed just moves on, so a later slot at the same place can still
        // answer.
        for (int slot = 0; slot < buttonSlots; ++slot) {
            auto* candidate = button(slot);
            if (!candidate || !hit(candidate, point, menuTolerance))
                continue;
            // Slot 1 needs a saved game to resume, and slots 13 and 14 must be visible. The other
            // slots are taken as they are, without a look at their visibility.
            bool allowed = true;
            if (slot == 1)
                allowed = DataConrtoller::haveResumeData();
            else if (slot == 13 || slot == 14)
                allowed = candidate->visible();
            if (!allowed)
                continue;
            playSound("Confirm");
            clickButtonEffect(slot);
            menu.handlePressButton(slot);
            return true;
        }
        return false;
    case MainMenu::EraseWarningWaiting:
    case MainMenu::ConfirmationWaiting:
        // Both questions use the same pair: slot 0 agrees and slot 1 refuses, which here changes
        // just the sound. What the answer means is left to the menu.
        for (int slot : {0, 1}) {
            if (hit(button(slot), point, menuTolerance)) {
                playSound(slot == 0 ? "Confirm" : "Cancel");
                clickButtonEffect(slot);
                menu.handlePressButton(slot);
                return true;
            }
        }
        return false;
    // The switches are tested first; slot 0, which leaves the options, gets the touch only when
    // neither of them took it.
    case MainMenu::OptionsWaiting:
        if (optionsTouch(point))
            return true;
        if (hit(button(0), point, menuTolerance)) {
            playSound("Cancel");
            clickButtonEffect(0);
            menu.handlePressButton(0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Without a sound engine both settings read as off, so the "on" halves are the ones that answer;
// the choice is then saved even though nothing can be switched.
bool Interface::optionsTouch(engine::Point point) {
    auto* sound = SoundEngine::sharedManager();
    bool musicOn = sound && sound->isMusicTrackEnable();
    bool soundOn = sound && sound->isSoundEnable();
    // Moves the selection marker onto the chosen half. The marker may be absent, but the half must
    // exist, which holds because it is called only for a half that was just hit.
    auto mark = [](engine::Sprite* marker, engine::Sprite* half) {
        if (marker)
            marker->setPosition(half->position());
    };
    // Only the half that changes the current setting answers.
    if (auto* half = musicOn ? pOption_Bgm_Off.get() : pOption_Bgm_On.get(); hit(half, point)) {
        mark(pOption_Bgm_Select.get(), half);
        if (musicOn) {
            playSound("Click");
            if (sound)
                sound->enableMusicTrack(false);
            DataConrtoller::saveBgmEnable(false);
        } else {
            // The track must be enabled before it can start, and its volume is set to 0 before it
            // plays, so that the fade brings it in from silence.
            if (sound) {
                sound->enableMusicTrack(true);
                sound->setVolumeMusicTrack(0);
                sound->playMusicTrack(titleMusicTrack);
                sound->setMusicTrackLoop(true);
                sound->fadeToVolumeMusicTrack(1.0f, 0.5f);
            }
            DataConrtoller::saveBgmEnable(true);
            playSound("Click");
        }
        return true;
    }
    if (auto* half = soundOn ? pOption_Sfx_Off.get() : pOption_Sfx_On.get(); hit(half, point)) {
        mark(pOption_Sfx_Select.get(), half);
        // The click is tied to the setting: switching off stays silent, and switching on enables
        // the sound first, so that the click is the first thing heard.
        if (soundOn) {
            if (sound)
                sound->enableSound(false);
            DataConrtoller::saveSfxEnable(false);
        } else {
            if (sound)
                sound->enableSound(true);
            playSound("Click");
            DataConrtoller::saveSfxEnable(true);
        }
        return true;
    }
    return false;
}

// The interface acts when a finger goes down. Moves and lifts are not used, and false leaves them
// to others.
bool Interface::handleTouchesMoved(ui::TouchSet&, ui::Event*) {
    return false;
}

bool Interface::handleTouchesEnded(ui::TouchSet&, ui::Event*) {
    return false;
}

// A cancelled touch is treated as an ended one, so a change to the ended handler applies here too.
bool Interface::handleTouchesCancelled(ui::TouchSet& touches, ui::Event* event) {
    return handleTouchesEnded(touches, event);
}

bool Interface::handleDoubleTap(ui::TouchSet&, ui::Event*) {
    return false;
}

// Accepts every edit without looking at the range or the text; it only raises the flag that the
// text has changed.
bool Interface::handleChangeTextField(ui::TextField&, ui::TextRange, std::string const&) {
    bUpdateText = true;
    return true;
}

bool Interface::handleEndTextField(ui::TextField&) {
    moveDownEmailBox();
    return true;
}

// prevActiveTabIndex_ remembers the tab to fall back to. Tabs 0, 1 and 2 store themselves there;
// tab 3 does not, because closing its panel selects the remembered tab again. From tab 1 to tab 3
// and back, it stays 1 throughout.
void Interface::ccTabBar(CCTabBar& bar, int tab) {
    playSound("Click");
    if (auto* controller = pLayer ? pLayer->pRootViewController() : nullptr) {
        controller->hideBTXAd();
        controller->hideAdView();
    }
    auto salon = GameGlobals::shared().shop;
    // A tab cannot change while shopping mode is changing over, so the bar is put back on the
    // remembered tab. The ads have already been hidden by then.
    if (salon && salon->shoppingModeInTransition()) {
        bar.selectTab(prevActiveTabIndex_, true);
        return;
    }
    // Tab 2 is the store panel, which lies over the salon; it has to slide away before another
    // tab's content shows.
    if (prevActiveTabIndex_ == 2)
        hideInAppShop();
    switch (tab) {
    case 0:
    case 1:
        // Only tabs 0 and 1 are tabs of the salon's own shop. The item bar's bubbles belong to tab
        // 0 and are hidden on the others.
        if (salon)
            salon->setShopTab(tab);
        prevActiveTabIndex_ = tab;
        if (pItemBar)
            pItemBar->setBubblesVisible(tab == 0);
        break;
    case 2:
        showInAppShop();
        prevActiveTabIndex_ = 2;
        if (pItemBar)
            pItemBar->setBubblesVisible(false);
        break;
    case 3:
        showTransferPPView();
        if (pItemBar)
            pItemBar->setBubblesVisible(false);
        break;
    default:
        break;
    }
}

namespace {

// A power-up of the bar: its effect, the jingle that plays while it runs, and what a
// batch of it costs.
struct PowerUp {
    // Matched against the item bar's button name, so the two spellings must agree.
    char const* name;
    char const* jingle;
    // Plain function pointers: the table's lambdas capture nothing, and each wraps its own effect
    // class in the common protocol type.
    base::Ref<ItemEffectProtocol> (*make)();
    base::Ref<base::Dictionary> (*purchaseData)();
};

// Returns a pointer into a static table, so it stays valid for the whole run; an unknown name
// gives null, which the caller must check.
PowerUp const* powerUpNamed(std::string const& name) {
    static PowerUp const powerUps[] {
        {"IncomeBonus", "ConsumableMoney",
            [] { return base::Ref<ItemEffectProtocol>(IncomeBonusEffect::init()); },
            &IncomeBonusEffect::purchaseData},
        {"WildcardBonus", "ConsumableWildcard",
            [] { return base::Ref<ItemEffectProtocol>(WildcardServiceEffect::init()); },
            &WildcardServiceEffect::purchaseData},
        {"SpeedBonus", "ConsumableLightning",
            [] { return base::Ref<ItemEffectProtocol>(StaffSpeedEffect::init()); },
            &StaffSpeedEffect::purchaseData},
    };
    for (auto const& powerUp : powerUps) {
        if (name == powerUp.name)
            return &powerUp;
    }
    return nullptr;
}

}

// One button with two meanings: during working hours it uses up a power-up, and after hours, on
// shop tab 0 with nothing open, it offers a batch for sale. Under the pause menu, the report or
// the help it does nothing.
void Interface::ccItemBar(CCItemBar& bar, std::string const& buttonName) {
    int uiState = curUIState();
    if (uiState == UIStatePauseMenu || uiState == UIStateDayReport || uiState == UIStateHelpMenu)
        return;
    auto const* powerUp = powerUpNamed(buttonName);
    auto salon = GameGlobals::shared().shop;
    if (!powerUp || !salon)
        return;
    int shopState = salon->getShopState();
    if (shopState == ShopStateWorkingHours) {
        {
            // The power-up is part of the day: its use and the day as it stands (clock,
            // money) reach the disk together, so a relaunch after a kill finds either the
            // day after the use or the power-up unused, never the morning without it.
            DataManager::Batch batch;
            // The count is lowered before anything else. When the bar refuses, the function ends
            // here: no effect is made and no day progress is saved.
            if (!bar.modItemCountForButton(buttonName, -1))
                return;
            salon->saveDayProgress();
        }
        // The inner block has closed the batch by now, so the use is recorded before the effect
        // begins. The timeline and the bar are then given the same effect object.
        auto effect = powerUp->make();
        if (auto* timeline = salon->itemEffectCtrl())
            timeline->scheduleEffectDelay(effect, 0);
        bar.attachItemEffect(effect, buttonName);
        playSound("ConsumableActivate");
        // The jingle takes its length from the effect itself, so changing an effect's duration
        // changes the music with it.
        salon->startConsumableMusicNamed(powerUp->jingle, effect->effectDuration());
    } else if (shopState == ShopStateAfterHours && uiState == UIStateNone
        && salon->getShopTab() == 0) {
        showShopDialog(powerUp->purchaseData());
    }
}

// The counterpart of the use in ccItemBar: the same method that takes -1 there takes the bought
// amount here.
void Interface::didPurchaseConsumableNamed(std::string const& name, int count) {
    if (pItemBar)
        pItemBar->modItemCountForButton(name, count);
}

// Buy and Cancel both only dismiss the dialog; the purchase itself waits for the dismissal
// callback. The two offers to get more currency leave the dialog open, so the player can come back
// to it.
void Interface::purchaseDialogDidSelectResponse(
    CCPurchaseDialog& dialog, int response, base::Dictionary const&) {
    switch (response) {
    case CCPurchaseDialog::Buy:
    case CCPurchaseDialog::Cancel:
        dialog.dismissDialog();
        break;
    case CCPurchaseDialog::GetPetPoints:
        if (auto* controller = pLayer ? pLayer->pRootViewController() : nullptr)
            controller->showInAppPurchase();
        break;
    case CCPurchaseDialog::GetMoney:
        if (auto* controller = pLayer ? pLayer->pRootViewController() : nullptr)
            controller->showTransferPetPointsToMoney();
        break;
    default:
        break;
    }
}

// Carries out the purchase once the dialog is dismissed. It needs the Buy response, an item and a
// salon; otherwise only the cleanup at the end runs.
void Interface::purchaseDialogDidDismissWithResponse(
    CCPurchaseDialog& dialog, int response, base::Ref<base::Dictionary const> item) {
    auto salon = GameGlobals::shared().shop;
    if (response == CCPurchaseDialog::Buy && item && salon) {
        auto type = item->objectForKey("type").stringValue();
        if (type == "staff") {
            // Whether it can be bought is tested at this moment. If not, nothing is charged here,
            // no sound plays and the dialog still closes.
            if (pHireChar && canPurchaseStaff(*pHireChar)) {
                playSound("Money");
                // Staff already enabled is upgraded, other staff is hired. pHireChar keeps the old
                // character alive during the call and is then replaced by the one returned.
                auto* staff = pHireChar.get();
                pHireChar = base::Ref<QBY_Character>(
                    staff->bEnable() ? salon->upgradeStaff(staff) : salon->hireStaff(staff));
                salon->checkStaffAchievements();
            }
        } else if (type == "device") {
            if (pUpgradeFurn && canPurchaseFurniture(*pUpgradeFurn)) {
                playSound("Money");
                pUpgradeFurn
                    = base::Ref<QBY_Furniture>(salon->upgradeFurniture(pUpgradeFurn.get()));
                salon->checkFurnitureAchievements();
            }
        } else if (type == "theme" || type == "consumable") {
            // Themes and consumables are not kept in a field here; the salon buys whatever it
            // holds as its current item.
            salon->purchaseCurrentItem();
        }
    }
    // The dialog that closed leaves the layer; it is the open one unless another
    // replaced it meanwhile, which stays.
    if (pPurchaseDialog == &dialog)
        pPurchaseDialog = nullptr;
    removeFromParent(&dialog);
}

// White leaves the picture's colours as they are and 128 of 255 darkens them to about half. This
// is only the look: mainMenuTouch tests slot 14 for visibility, not for colour.
void Interface::updateChallengeButton() {
    auto* challenges = button(14);
    if (!challenges)
        return;
    auto colour = DataConrtoller::getDailyChallengeEnabled() ? engine::Color3B {255, 255, 255}
                                                             : engine::Color3B {128, 128, 128};
    challenges->setColor(colour);
    // The button's two tagged children are tinted one by one along with it. The cast gives null
    // for a missing child or one without a colour, and that tag is skipped.
    for (int tag : {223, 224}) {
        if (auto* child = dynamic_cast<engine::RGBAProtocol*>(challenges->getChildByTag(tag)))
            child->setColor(colour);
    }
}

}
