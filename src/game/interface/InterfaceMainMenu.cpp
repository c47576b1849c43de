/*
 * Puts up and takes down the title, the main menu and the modal dialogs, mostly by running scale
 * and fade actions on sprites. The menu buttons live in numbered slots of pButton, which
 * showMainMenu() empties, refills through buildMenuButtons() and then pops in one after another.
 * The dialogs go through showDialog() and hideDialog(), which change curUIState_ at once, before
 * the animation has played. The title, the menu and the dialogs each have a query that turns true
 * when their actions have run out, so a caller can wait between a hide and the next show.
 */
#include <game/interface/Interface.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <game/interface/DynamicBG.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

using namespace interface_support;

namespace {

constexpr int menuZ = 10000;
// These tags go on the icon and the label of the challenges button in slot 14, before
// updateChallengeButton() is called.
constexpr int challengesIconTag = 223;
constexpr int challengesLabelTag = 224;
// The check-in button rests smaller than the others.
constexpr int checkInSlot = 13;
constexpr float checkInScale = 0.6f;

// Grows a node to its resting scale with an overshoot and a dip, in 0.4 seconds after the delay.
// With rest 0.6 the scale runs 0.72, 0.54, 0.6. It sets no starting scale, so callers put the node
// at 0 first.
base::Ref<engine::FiniteTimeAction> popIn(float delay, float rest) {
    return engine::Sequence::actions(engine::DelayTime::actionWithDuration(delay),
        engine::ScaleTo::actionWithDuration(0.2f, rest * 1.2f),
        engine::ScaleTo::actionWithDuration(0.1f, rest * 0.9f),
        engine::ScaleTo::actionWithDuration(0.1f, rest));
}

// Swells to peak for 0.1 seconds, then shrinks to 0 in 0.2. The peak is an absolute scale, so a
// button resting at 0.6 needs 0.72 to get the same 20 percent swell as one resting at 1.0 gets
// from 1.2.
base::Ref<engine::FiniteTimeAction> shrinkAway(float delay, float peak) {
    return engine::Sequence::actions(engine::DelayTime::actionWithDuration(delay),
        engine::ScaleTo::actionWithDuration(0.1f, peak),
        engine::ScaleTo::actionWithDuration(0.2f, 0.0f));
}

// A missing node counts as idle, so a button or panel that was never built can't hold up a wait. A
// delay at the head of a sequence counts as running.
bool idle(engine::SceneNode* node) {
    return !node || node->numberOfRunningActions() == 0;
}

}

// --- title ---

void Interface::showTitle() {
    // Without a background sprite the title belongs to the pTitle object, if there is one.
    // HiddenTitle() and isTitleActionDone() make the same choice, so the three must stay in step.
    if (!pTitle_Bg) {
        if (pTitle)
            pTitle->showTitle();
        return;
    }
    for (auto* sprite : {pTitle_Bg.get(), pTitle_BFLogo.get(), pTitle_Button.get()}) {
        if (sprite)
            sprite->setVisible(true);
    }
    // HiddenTitle() and showMainMenu() leave the background at opacity 128, so full brightness has
    // to be restored here.
    pTitle_Bg->setOpacity(255);
    if (pTitle_BFLogo)
        pTitle_BFLogo->setOpacity(255);
    if (auto* button = pTitle_Button.get()) {
        // The fade-in must begin from nothing, so the opacity is cleared first.
        button->setOpacity(0);
        GraphicEngine::fadeInSprite(button, 0.25f);
        // The two moves cancel out, so each round of 0.6 seconds ends where it began and the
        // button doesn't drift. 99999 rounds last over 16 hours.
        auto bob = engine::Sequence::actions(engine::MoveBy::actionWithDuration(0.3f, {0, -5}),
            engine::MoveBy::actionWithDuration(0.3f, {0, 5}));
        button->runAction(engine::Repeat::actionWithAction(bob, 99999));
    }
}

void Interface::HiddenTitle() {
    if (!pTitle_Bg) {
        if (pTitle)
            pTitle->hideTitle();
        return;
    }
    if (auto* button = pTitle_Button.get()) {
        // Ends the bob before the closing scale and fade start. Left running, it would also keep
        // the button moving while it fades.
        button->stopAllActions();
        button->runAction(engine::ScaleTo::actionWithDuration(0.5f, 1.5f));
        GraphicEngine::fadeOutSprite(button, 0.5f);
    }
    // The title's name is part of the background picture, which dims.
    GraphicEngine::fadeToSprite(pTitle_Bg.get(), 128, 0.5f);
}

bool Interface::isTitleActionDone() {
    if (!pTitle_Bg)
        return pTitle ? pTitle->isTitleActionDone() : true;
    // The endless bob is one action; a fade beside it is still running.
    if (pTitle_Button && pTitle_Button->numberOfRunningActions() > 1)
        return false;
    // The bob alone gives the button a count of 1, which passes the test above, so a shown title
    // can report done. The background has no standing action and must be fully idle.
    return idle(pTitle_Bg.get());
}

// --- main menu ---

void Interface::showSeasonsButton(bool show) {
    // The choice is kept as well as applied, because showMainMenu() sets the visibility of slot 12
    // again from this flag.
    bShowSeasonsButton = show;
    if (auto* seasons = button(12))
        seasons->setVisible(show);
}

// Creates the buttons for one showing of the menu and stores each in its slot. The slot numbers
// are fixed identities: showMainMenu() and HiddenMainMenu() derive the animation order from them,
// and slots 0, 1, 12 and 13 get special treatment there. Nothing is animated here.
void Interface::buildMenuButtons(bool pad) {
    auto* parent = pLayer;
    // The slot keeps the reference and the caller gets a plain pointer for adding children. A
    // sprite that could not be made leaves its slot null, which is why the callers test the
    // result.
    auto place = [&](int slot, std::string const& file, engine::Point at) -> engine::Sprite* {
        auto made = GraphicEngine::createSprite(file, at.x, at.y, parent, menuZ);
        pButton[size_t(slot)] = made;
        return made.get();
    };
    // Pins an icon inside a button. The anchor decides which edge of the icon sits at the given
    // point: {0, 0.5} lets it extend to the right from there, {1, 0.5} to the left.
    auto icon = [](engine::Sprite* button, std::string const& file, engine::Point at,
                    engine::Point anchor) {
        if (!button)
            return;
        auto made = GraphicEngine::createSprite(file, at.x, at.y, button, 1);
        if (!made)
            return;
        made->setAnchorPoint(anchor);
        made->setVisible(true);
    };
    std::string plain = pad ? "btn_BG_iPad.png" : "btn_BG.png";
    int fontSize = pad ? 36 : 24;
    float labelDrop = pad ? 5 : 3;
    float inset = pad ? 35 : 30;

    if (auto* newGame
        = place(0, plain, pad ? engine::Point {312, 456} : engine::Point {125, 220})) {
        auto [w, h] = newGame->contentSize();
        // The text centre moves right by the inset to make room for the icon on the left. The
        // resume button mirrors this: its text moves left and its icon sits at the right edge.
        labelButton(newGame, "NEW GAME", fontSize, pad ? 220.0f : 135.0f,
            {w / 2 + inset, h / 2 - labelDrop}, 1);
        icon(newGame, art("btn_icon_web.png", pad), {inset, h / 2 - 5}, {0, 0.5f});
    }
    if (auto* resume = place(1, plain, pad ? engine::Point {698, 454} : engine::Point {355, 220})) {
        auto [w, h] = resume->contentSize();
        labelButton(resume, "RESUME", fontSize, pad ? 200.0f : 125.0f,
            {w / 2 - inset, h / 2 - labelDrop}, 1);
        icon(resume, art("btn_icon_refresh.png", pad), {w - inset, h / 2 - 5}, {1, 0.5f});
    }
    place(2, pad ? "btn_BigIcon_system.png" : "btn_icon_system.png",
        pad ? engine::Point {893, 700} : engine::Point {400, 280});
    place(3, pad ? "btn_BigIcon_help.png" : "btn_icon_help.png",
        pad ? engine::Point {987, 700} : engine::Point {451, 280});
    pButton[4] = createBuyPetPointsButton(pad ? 698 : 355, pad ? 337 : 150, parent, menuZ, false);
    pButton[6] = createAchievementsButton(pad ? 583 : 300, pad ? 698 : 280, parent, menuZ);
    if (auto* download
        = place(10, plain, pad ? engine::Point {306, 337} : engine::Point {125, 150})) {
        auto [w, h] = download->contentSize();
        labelButton(download, "BUTTON_DOWNLOAD", fontSize, pad ? 300.0f : 190.0f,
            {w / 2, h / 2 - labelDrop}, 1);
    }
    // Slot 11 is filled only when there is a game to resume; otherwise it stays empty and later
    // loops pass over it.
    if (DataConrtoller::haveResumeData())
        place(11, pad ? "btn_icon_Draw_iPad.png" : "btn_icon_Draw.png",
            pad ? engine::Point {794, 700} : engine::Point {349, 280});
    // The check-in and challenges buttons below exist only off the iPad, so slots 13 and 14 stay
    // empty there.
    if (pad)
        return;
    auto& clients = AdClients::shared();
    if (clients.isHowdySupported() && clients.shouldShowHowdy())
        place(checkInSlot, "Howdy.bundle/sdk-icon-checkin.png", {70, 73});
    if (auto* challenges = place(14, "btn_BG_SmallGolden.png", {80, 280})) {
        auto [w, h] = challenges->contentSize();
        auto mark
            = GraphicEngine::createSprite("btn_icon_Challenga.png", 15, h / 2, challenges, menuZ);
        if (mark) {
            mark->setTag(challengesIconTag);
            mark->setVisible(true);
        }
        auto label = GraphicEngine::createBoldLabel(
            "Challenges", w / 2 + 10, h / 2 - 3, challenges, 2, 18);
        label->setColor(white);
        label->setVisible(true);
        label->setTag(challengesLabelTag);
        // Called last, once the icon and the label are attached and tagged.
        updateChallengeButton();
    }
}

// Rebuilds the menu from nothing each time instead of reusing old buttons. The order matters: the
// slots are emptied, the buttons are made, one of the first two is disabled, and only then does
// the pop-in start.
void Interface::showMainMenu() {
    bool pad = Utilities::isiPad();
    // The title stays behind the menu, dimmed.
    if (pTitle_Bg) {
        pTitle_Bg->setVisible(true);
        pTitle_Bg->setOpacity(128);
        if (pTitle_BFLogo)
            pTitle_BFLogo->setVisible(true);
    } else if (pTitle) {
        pTitle->hideTitle();
    }
    // Dialogs also add their buttons by slot number, so whatever an earlier screen left in the
    // slots is released before the menu fills them.
    for (int slot = 0; slot < buttonSlots; ++slot)
        releaseButton(slot);
    if (!pLayer)
        return;
    buildMenuButtons(pad);
    showNews();
    // One of the pair is always disabled: slot 0 when there is a game to resume, slot 1 when there
    // is none.
    disableButton(DataConrtoller::haveResumeData() ? 0 : 1);
    for (int slot = 0; slot < buttonSlots; ++slot) {
        auto* shown = button(slot);
        if (!shown)
            continue;
        shown->setVisible(slot != 12 || bShowSeasonsButton);
        shown->setScale(0);
        // Each slot starts 0.1 seconds after the one before it, and an empty slot still takes up
        // its turn. Slot 14 starts at 1.4 seconds and rests at 1.8.
        shown->runAction(popIn(float(slot) * 0.1f, slot == checkInSlot ? checkInScale : 1.0f));
    }
    if (auto* plate = pMainMenu_PetPointsBg.get()) {
        plate->setVisible(true);
        plate->setScale(0);
        // The plate follows at 1.5 seconds, after slot 14 has started.
        plate->runAction(popIn(1.5f, 1.0f));
    }
    showEmailBar();
    if (auto* controller = pLayer->pRootViewController())
        controller->checkEarnPetPointsByBountix();
}

// Shrinks the buttons in slot order and keeps the pressed one for last. The buttons stay in their
// slots at scale 0 until showMainMenu() releases them.
void Interface::HiddenMainMenu(int pressedSlot) {
    int staggered = 0;
    for (int slot = 0; slot < buttonSlots; ++slot) {
        if (slot == pressedSlot)
            continue;
        // The counter skips the pressed slot but counts empty ones. With slot 0 pressed, slot 1
        // starts at 0.2 seconds and slot 14 at 0.2 + 0.1 * 13 = 1.5.
        float delay = 0.2f + 0.1f * float(staggered++);
        if (auto* shown = button(slot)) {
            // A hide during the pop-in takes over from it.
            shown->stopAllActions();
            shown->runAction(shrinkAway(delay, slot == checkInSlot ? 0.72f : 1.2f));
        }
    }
    if (auto* pressed = button(pressedSlot)) {
        pressed->stopAllActions();
        // The fixed 1.7 seconds puts the pressed button behind slot 14, which starts at 1.6 at the
        // latest. A new slot above 14 would need a longer wait here.
        pressed->runAction(shrinkAway(1.7f, pressedSlot == checkInSlot ? 0.72f : 1.2f));
    }
    if (auto* plate = pMainMenu_PetPointsBg.get()) {
        plate->stopAllActions();
        plate->runAction(shrinkAway(0.2f + 0.1f * float(staggered), 1.2f));
    }
    hiddenNews();
}

// True when no button slot has an action left, which holds both for a menu fully shown and for one
// fully hidden. Callers must know which of the two they are waiting for.
bool Interface::isMainMenuActionDone() {
    for (int slot = 0; slot < buttonSlots; ++slot) {
        if (!idle(button(slot)))
            return false;
    }
    return true;
}

// --- dialogs ---

void Interface::showDialog(int uiState, engine::Sprite* panel, engine::Label* text, char const* key,
    engine::Point at, std::initializer_list<DialogButton> buttons) {
    // The state changes even when the panel is missing, so input handling that follows curUIState_
    // still sees the dialog as open.
    curUIState_ = uiState;
    if (!panel)
        return;
    panel->setVisible(true);
    panel->setScale(0);
    // Several dialogs share one panel, so a new one may open while the last is still shrinking.
    // Without this stop the old shrink would run against the pop-in.
    panel->stopAllActions();
    panel->runAction(popIn(0, 1.0f));
    // A dialog without a text of its own, such as the options, passes null for both and skips
    // this.
    if (text && key) {
        text->setString(localized(key));
        text->setPosition(at);
    }
    for (auto const& added : buttons)
        addButtonToSprite(panel, added.key, added.slot, added.offsetX, added.offsetY);
}

// The state falls back to none at once, while the panel needs another 0.5 seconds to vanish. It
// ends at scale 0 but still flagged visible. Use dialogDone() to learn when the shrink is over.
void Interface::hideDialog(engine::Sprite* panel) {
    curUIState_ = UIStateNone;
    if (!panel)
        return;
    panel->stopAllActions();
    panel->runAction(shrinkAway(0.2f, 1.2f));
}

bool Interface::dialogDone(engine::Sprite* panel) {
    return idle(panel);
}

// This question and showConfirmNewGame() share the warning box and button slots 0 and 1. Only the
// state value tells which of them a press belongs to.
void Interface::showNewGame() {
    bool pad = Utilities::isiPad();
    auto size = sizeOf(pWarningBox_Bg.get());
    showDialog(UIStateNewGame, pWarningBox_Bg.get(), pWarningBox_Text.get(), "TEXT_NEWGAME",
        {size.width / 2, size.height / 2 + (pad ? 60.0f : 40.0f)},
        {{0, "BUTTON_ERASE", 10, -15}, {1, "BUTTON_CANCEL", 10, pad ? -120.0f : -75.0f}});
}

void Interface::HiddenNewGame() {
    hideDialog(pWarningBox_Bg.get());
}

bool Interface::isNewGameActionDone() {
    return dialogDone(pWarningBox_Bg.get());
}

void Interface::showConfirmNewGame() {
    bool pad = Utilities::isiPad();
    auto size = sizeOf(pWarningBox_Bg.get());
    showDialog(UIStateConfirmNewGame, pWarningBox_Bg.get(), pWarningBox_Text.get(), "TEXT_NEWGAME2",
        {size.width / 2, size.height / 2 + 40},
        {{0, "BUTTON_YES", 10, -15}, {1, "BUTTON_NO", 10, pad ? -120.0f : -75.0f}});
}

void Interface::HiddenConfirmNewGame() {
    hideDialog(pWarningBox_Bg.get());
}

bool Interface::isConfirmNewGameActionDone() {
    return dialogDone(pWarningBox_Bg.get());
}

void Interface::showOption() {
    showDialog(
        UIStateOptions, pOption_Bgm_Bg.get(), nullptr, nullptr, {}, {{0, "BUTTON_BACK", 30, -75}});
    auto mark = [](engine::Sprite* marker, engine::Sprite* on, engine::Sprite* off, bool enabled) {
        // The marker takes over the position of the chosen half unchanged, so the marker and both
        // halves must be placed in the same coordinate space.
        if (auto* half = enabled ? on : off; marker && half)
            marker->setPosition(half->position());
    };
    mark(pOption_Bgm_Select.get(), pOption_Bgm_On.get(), pOption_Bgm_Off.get(),
        DataConrtoller::getBgmEnable());
    mark(pOption_Sfx_Select.get(), pOption_Sfx_On.get(), pOption_Sfx_Off.get(),
        DataConrtoller::getSfxEnable());
}

void Interface::HiddenOption() {
    hideDialog(pOption_Bgm_Bg.get());
}

bool Interface::isOptionActionDone() {
    return dialogDone(pOption_Bgm_Bg.get());
}

// The erase question and its closing message share the popup box, just as the two new-game
// questions share the warning box.
void Interface::showConfirmErase() {
    bool pad = Utilities::isiPad();
    auto size = sizeOf(pPopupBox_Bg.get());
    showDialog(UIStateConfirmErase, pPopupBox_Bg.get(), pPopupBox_Text.get(), "TEXT_CONFIRMERASE",
        {size.width / 2 + 10, size.height / 2 + 40},
        {{0, "BUTTON_YES", 0, -15}, {1, "BUTTON_NO", 0, pad ? -120.0f : -75.0f}});
}

void Interface::HiddenConfirmErase() {
    hideDialog(pPopupBox_Bg.get());
}

bool Interface::isConfirmEraseActionDone() {
    return dialogDone(pPopupBox_Bg.get());
}

void Interface::showFinishErase() {
    // The text keeps the place the build gave it.
    auto* text = pPopupBox_Text.get();
    // Handing the label its own position makes the move in showDialog() change nothing. The origin
    // is only a filler for a missing label, which showDialog() doesn't touch.
    showDialog(UIStateFinishErase, pPopupBox_Bg.get(), text, "TEXT_FINISHERASE",
        text ? text->position() : engine::Point {}, {{0, "BUTTON_OK", 0, -55}});
}

void Interface::HiddenFinishErase() {
    hideDialog(pPopupBox_Bg.get());
}

bool Interface::isFinishEraseActionDone() {
    return dialogDone(pPopupBox_Bg.get());
}

// --- hooks nothing opens ---

void Interface::showAd() {
    // Only one earlier state is remembered, so each showAd() needs its HiddenAd() before the next
    // one. A second call in between would save UIStateAd as the state to return to.
    lastUIState = curUIState_;
    curUIState_ = UIStateAd;
}

void Interface::showBannerAd() {
    showAd();
}

void Interface::HiddenAd() {
    curUIState_ = lastUIState;
}

}
