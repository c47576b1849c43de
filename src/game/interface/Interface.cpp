/*
 * Builds and tears down the two screens drawn on one layer, the main menu and the salon, and
 * drives the salon's readouts, pause menu, bonus panels and tap effect. initInterface() builds the
 * screen for a program state and removeInterface() takes the same state to drop it; the help menu,
 * news bar and tap effect outlive both until the destructor. Game values live in GameGlobals: the
 * update functions change or read them there and then write the texts. Panels share the numbered
 * button slots in pButton, and curUIState_ records which popup is open, which autoPauseGame()
 * checks.
 */
#include <game/interface/Interface.hpp>

#include <engine/ActionManager.hpp>
#include <engine/CompositeAction.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Label.hpp>
#include <engine/RGBAProtocol.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/interface/AnimatedSprite.hpp>
#include <game/interface/CCIncomeDisplay.hpp>
#include <game/interface/CCStatusBar.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/DynamicBG.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/progression/IncomeBonusEffect.hpp>
#include <game/progression/StaffSpeedEffect.hpp>
#include <game/progression/WildcardServiceEffect.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/server/NewsDisplay.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>
#include <graphics/Font.hpp>
#include <graphics/StringDrawing.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace game {

using namespace interface_support;

base::Ref<Interface> Interface::initWithLayer(MainLayer* layer) {
    return base::make<Interface>(layer);
}

Interface::Interface(MainLayer* layer)
    : pLayer(layer) {
}

// removeInterface() leaves the tap effect, help menu and news bar in place, so they go here. Both
// program states are then removed, whichever was built last, because the destructor does not look
// at curProgramState_.
Interface::~Interface() {
    if (pClickEffect)
        pClickEffect->destroy();
    pClickEffect = nullptr;
    removeFromLayer(pHelpMenu.get());
    removeFromLayer(pNews_Bar.get());
    pHelpMenu = nullptr;
    pNews_Bar = nullptr;
    removeInterface(ProgramStateMainMenu);
    removeInterface(ProgramStateShop);
}

engine::Sprite* Interface::button(int slot) const {
    if (slot < 0 || slot >= buttonSlots)
        return nullptr;
    return pButton[size_t(slot)].get();
}

base::Ref<engine::SceneNode> Interface::makeNewsBar() {
    return NewsDisplay::node();
}

void Interface::removeFromLayer(engine::SceneNode* node) {
    removeFromParent(node);
}

// --- build and teardown ---

void Interface::initInterface(int state) {
    // The slots are emptied without taking their sprites off the layer, so the previous screen has
    // to be removed with removeInterface() first, or its buttons would stay drawn with no slot
    // pointing at them. A state other than the main menu or the salon gets just the common parts.
    curUIState_ = UIStateNone;
    curProgramState_ = state;
    // buildSalon() makes this label only when the field is null; a leftover one would belong to
    // the previous report panel, and the new report would have no level text.
    pGameplay_ReportLvlText = nullptr;
    pPonyDayPopup = nullptr;
    for (auto& slot : pButton)
        slot = nullptr;
    buildCommon();
    if (state == ProgramStateMainMenu)
        buildMainMenu();
    else if (state == ProgramStateShop)
        buildSalon();
}

// Runs at every initInterface(), so the null checks keep the tap effect, help menu and news bar
// from being made twice. Without a layer nothing is attached, and a makeNewsBar() that gives null
// leaves the layer without a news bar.
void Interface::buildCommon() {
    GraphicEngine::preloadSprite("btn_BG.png");
    if (!pClickEffect)
        initClickEffect();
    if (!pLayer)
        return;
    if (!pHelpMenu) {
        pHelpMenu = engine::Sprite::spriteWithTexture(nullptr);
        pHelpMenu->setContentSize(engine::DirectorServices::current().winSize());
        pHelpMenu->setVisible(false);
        // Above the status, tab and power-up bars (10002), which would otherwise cover the
        // top of its pages and their texts when it opens over the first day.
        pLayer->addChild(pHelpMenu, 10004);
    }
    if (!pNews_Bar) {
        pNews_Bar = makeNewsBar();
        if (pNews_Bar) {
            pNews_Bar->setVisible(false);
            pLayer->addChild(pNews_Bar, 10001);
        }
    }
}

void Interface::buildMainMenu() {
    if (!pLayer)
        return;
    bool pad = Utilities::isiPad();
    if (pad) {
        std::string language;
        if (auto languages
            = foundation::UserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
            languages && !languages->empty())
            language = languages->front();
        std::string title = "Title_Bg_iPad.jpg";
        // With "fr" first the picture is Title_Bg_iPad_fr.jpg if the bundle has it; English, an
        // empty list or a missing file keeps Title_Bg_iPad.jpg.
        if (language != "en" && !language.empty()
            && foundation::Bundle::mainBundle().pathForResource("Title_Bg_iPad_" + language, "jpg"))
            title = "Title_Bg_iPad_" + language + ".jpg";
        pTitle_Bg = GraphicEngine::createSprite(title, 512, 384, pLayer, 10000);
        pTitle_BFLogo
            = GraphicEngine::createSprite("Title_BFLogo_iPad.png", 512, 725, pLayer, 10000);
        pTitle_Button
            = GraphicEngine::createSprite("Title_Button_iPad.png", 512, 48, pLayer, 10000);
    } else {
        pTitle = DynamicBG::node();
        pLayer->addChild(pTitle, 10000);
    }
    auto plate = pad ? createBigPetPointsInterface(512, 196, pLayer, 10000)
                     : createPetPointsInterface(240, 73, pLayer, 10000);
    pMainMenu_PetPointsBg = plate.first;
    pMainMenu_PetPointsText = plate.second;

    pOption_Bgm_Bg = GraphicEngine::createSprite(
        "Option_Bgm_Bg.png", pad ? 512 : 210, pad ? 384 : 160, pLayer, 10000);
    auto* panel = pOption_Bgm_Bg.get();
    auto size = sizeOf(panel);
    float cx = size.width / 2 + 30;
    auto caption = [&](char const* key, float x, float y, int fontSize, float width, int z) {
        auto label = GraphicEngine::createBoldLabel(
            localized(key), x, y, panel, float(z), fontSize, 1, width);
        label->setColor(white);
        label->setVisible(true);
    };
    caption("OPTIONS", cx, size.height - 30, pad ? 24 : 18, 240, 3);
    caption("MUSIC", pad ? cx - 125 : cx - 75, pad ? 270 : 170, pad ? 18 : 16, 135, 1);
    caption("SOUNDS", pad ? cx + 125 : cx + 75, pad ? 270 : 170, pad ? 18 : 16, 135, 1);
    float iconY = pad ? 195 : 115;
    pOption_Bgm_On = shownSprite("Option_Bgm_Icon_On.png", cx - (pad ? 135 : 105), iconY, panel, 1);
    pOption_Bgm_Off = shownSprite("Option_Bgm_Icon_Off.png", cx - (pad ? 65 : 45), iconY, panel, 1);
    pOption_Sfx_On = shownSprite("Option_Sfx_Icon_On.png", cx + (pad ? 65 : 45), iconY, panel, 1);
    pOption_Sfx_Off
        = shownSprite("Option_Sfx_Icon_Off.png", cx + (pad ? 135 : 105), iconY, panel, 1);
    engine::Point markAnchor = pad ? engine::Point {0.4f, 0.4f} : engine::Point {0.5f, 0.4f};
    // Both marks start on the On icons, at the same x offsets (-135 and 65 on the tablet, -105 and
    // 45 on the phone), and depth 0 keeps them behind the icons at 1. The Off icons lie 70 points
    // further right on the tablet and 60 on the phone.
    pOption_Bgm_Select
        = shownSprite("Option_Bgm_Select.png", cx - (pad ? 135 : 105), iconY, panel, 0);
    pOption_Bgm_Select->setAnchorPoint(markAnchor);
    pOption_Sfx_Select
        = shownSprite("Option_Bgm_Select.png", cx + (pad ? 65 : 45), iconY, panel, 0);
    pOption_Sfx_Select->setAnchorPoint(markAnchor);

    engine::Point centre = pad ? engine::Point {512, 384} : engine::Point {240, 160};
    pPopupBox_Bg
        = GraphicEngine::createSprite("Option_Popup_Bg.png", centre.x, centre.y, pLayer, 10000);
    auto popup = sizeOf(pPopupBox_Bg.get());
    pPopupBox_Text = GraphicEngine::createLabel(" ", popup.width / 2,
        popup.height / 2 + (pad ? -10.0f : 0.0f), pPopupBox_Bg.get(), 0, pad ? 18 : 16, 2);
    pPopupBox_Text->setColor(white);
    pPopupBox_Text->setVisible(true);
    pWarningBox_Bg
        = GraphicEngine::createSprite("Option_Warning_Bg.png", centre.x, centre.y, pLayer, 10000);
    auto warning = sizeOf(pWarningBox_Bg.get());
    pWarningBox_Text = GraphicEngine::createLabel(" ", warning.width / 2,
        warning.height / 2 + (pad ? -20.0f : -30.0f), pWarningBox_Bg.get(), 0, pad ? 18 : 16, 3,
        pad ? -1.0f : 250.0f);
    pWarningBox_Text->setColor(white);
    pWarningBox_Text->setVisible(true);
}

// Reads shopLevel, satisfaction, money and day from GameGlobals, so these have to be set before
// the salon is built. The depths decide what covers what: the next-day button at 9999, the pause
// button and pause menu at 10000, the bars at 10002, the report at 10003 and the VIP notice at
// 10010.
void Interface::buildSalon() {
    if (!pLayer)
        return;
    bool pad = Utilities::isiPad();
    auto& globals = GameGlobals::shared();
    auto win = engine::DirectorServices::current().winSize();

    pGameplay_PauseButton
        = shownSprite("Gameplay_PauseButton.png", win.width - 20, 20, pLayer, 10000);
    pGameplay_HelpButton = shownSprite("Challenga_Btn.png", 20, 20, pLayer, 10000);
    // Starts transparent: showHelpButton() fades it in, and only while the shop runs a daily
    // challenge.
    pGameplay_HelpButton->setOpacity(0);

    pStatusBar = CCStatusBar::init();
    pLayer->addChild(pStatusBar, 10002);
    pStatusBar->setLevelText(foundation::format(localized("TOPBAR_LEVEL_FMT"), globals.shopLevel));
    // Below 100 the text carries one decimal, from 100 on none: 99.5 reads 99.5% and 120.4 reads
    // 120%. updateGameplaySatisfaction() uses the same rule.
    pStatusBar->setScoreText(foundation::format(
        globals.satisfaction >= 100 ? "%.0f%%" : "%.1f%%", double(globals.satisfaction)));
    pStatusBar->setMoneyText(foundation::format("%d", globals.money));
    pStatusBar->setDayText(foundation::format("%d", globals.day));

    pTabBar = CCTabBar::init();
    // The bar keeps a plain pointer to this interface, so it must not outlive it; removeSalon(),
    // which the destructor reaches too, takes it off the layer.
    pTabBar->setDelegate(this);
    // The position is set before the tabs are added, since addTab() lays the row out from it.
    pTabBar->setBarPosition(pad ? engine::Point {10, 706} : engine::Point {2, 290});
    for (char const* icon : {"tab_staffs.png", "tab_device.png", "tab_wall.png", "tab_pet_pt.png"})
        pTabBar->addTab(icon);
    pLayer->addChild(pTabBar, 10002);

    pItemBar = CCItemBar::init();
    pItemBar->setDelegate(this);
    pLayer->addChild(pItemBar, 10002);
    pItemBar->setBarPosition(pad ? engine::Point {750, 768} : engine::Point {330, 320});
    // Each button starts with the count and level of a fresh effect of its kind.
    auto add = [this](char const* name, char const* picture, ItemEffectProtocol& effect) {
        pItemBar->addButton(name, picture, effect.defaultCount(), effect.defaultLevel());
    };
    add("IncomeBonus", "sp_instant2.png", *IncomeBonusEffect::init());
    add("WildcardBonus", "sp_wildcard.png", *WildcardServiceEffect::init());
    add("SpeedBonus", "sp_power_up.png", *StaffSpeedEffect::init());

    engine::Point banner = pad ? engine::Point {512, 387.3f} : engine::Point {240, 167.5f};
    pGameplay_NewDay = GraphicEngine::createSprite(
        art("Gameplay_NewDay.png", pad), banner.x, banner.y, pLayer, 10000);
    // The pony banner belongs to the phone layout and shares the place of the new-day banner. On
    // the tablet, or when neither pony condition holds, no banner is made, so code using the field
    // must check it.
    auto& salon = SalonServices::shared();
    if (!pad && (salon.isPonyModeEnabled() || salon.isPonyModeActive()))
        pGameplay_PonyNewDay
            = GraphicEngine::createSprite("ponyday.png", 240, 167.5f, pLayer, 10000);

    engine::Point panelAt = pad ? engine::Point {512, 367.3f} : engine::Point {240, 147.5f};
    pGameplay_PauseMenu = GraphicEngine::createSprite(
        art("Gameplay_PauseMenu.png", pad), panelAt.x, panelAt.y, pLayer, 10000);
    auto pause = sizeOf(pGameplay_PauseMenu.get());
    if (pad) {
        shownSprite("Gameplay_PauseTitle_iPad.png", pause.width / 2 + 15, pause.height - 80,
            pGameplay_PauseMenu.get(), 0);
    } else {
        auto title = GraphicEngine::createBoldLabel(localized("PAUSE"), pause.width / 2,
            pause.height - 40, pGameplay_PauseMenu.get(), 0, 16, 1, 210);
        title->setColor(white);
        title->setVisible(true);
    }

    pGameplay_Report = GraphicEngine::createSprite(
        art("Gameplay_Report.png", pad), panelAt.x, panelAt.y, pLayer, 10003);
    auto report = sizeOf(pGameplay_Report.get());
    buildReportChildren(pad, {report.width / 2, report.height / 2});
    buildVIPWarning(pad);

    // The report's requirement part: stars, level text, coming-soon badge, texts.
    auto* panel = pGameplay_Report.get();
    for (int i = 0; i < 5; ++i)
        pGameplay_LvReqStar[size_t(i)]
            = GraphicEngine::createSprite("Gameplay_Star.png", 0, 0, panel, 0);
    if (!pGameplay_ReportLvlText) {
        pGameplay_ReportLvlText = engine::Label::labelWithString("", "Helvetica", 16);
        pGameplay_ReportLvlText->setColor(levelRed);
        // The tablet's report shows its figures at 24 points: the level between its stars
        // is drawn as large.
        if (pad)
            pGameplay_ReportLvlText->setScale(1.5f);
        pGameplay_ReportLvlText->setPosition({0, 0});
        panel->addChild(pGameplay_ReportLvlText, 0);
    }
    engine::Point centre {report.width / 2, report.height / 2};
    pGameplay_ComingSoon = GraphicEngine::createSprite("Gameplay_ComingSoon.png",
        centre.x + (pad ? 122.0f : 86.0f), centre.y + (pad ? 48.0f : 0.0f), panel, 1);
    pGameplay_LvReqMoneyText = pad
        ? boxLabel(" ", {150, 31}, 24, white, panel, 0, {centre.x + 170, centre.y - 137})
        : boxLabel(" ", {100, 21}, 16, white, panel, 0, {352, 59});
    pGameplay_LvReqSatisfactionText = pad
        ? boxLabel(" ", {150, 31}, 24, white, panel, 0, {centre.x + 180, centre.y - 197})
        : boxLabel(" ", {100, 21}, 16, white, panel, 0, {354, 22});

    // On the phone the button is made at the layer's origin and has to be moved before it is
    // shown; on the tablet it gets its place here, 190 points from the right edge.
    pGameplay_NextDayButton = pad
        ? GraphicEngine::createSprite("btn_BG_iPad.png", win.width - 190, 58, pLayer, 9999)
        : GraphicEngine::createSprite("btn_BG_smaller.png", 0, 0, pLayer, 9999);
    auto next = sizeOf(pGameplay_NextDayButton.get());
    pGameplay_NextDayText = GraphicEngine::createBoldLabel(localized("BUTTON_NEXTDAY"),
        next.width / 2, next.height / 2 + (pad ? -5.0f : 0.0f), pGameplay_NextDayButton.get(),
        pad ? 9999 : 0, pad ? 48 : 14, 1, pad ? 280 : 85);
    pGameplay_NextDayText->setColor(white);
    pGameplay_NextDayText->setVisible(true);

    if (pad) {
        pGameplay_dimBG = GraphicEngine::createSprite("shopBG.png", 512, 367.3f, pLayer, 10003);
        pGameplay_dimBG->setScale(2);
    }
}

// The tablet layout places its parts by offsets from the panel's centre, the phone layout mostly
// by fixed points from its lower left corner. The figures, the requirement title and the level-up
// picture are kept in fields; the other captions live just as children of the panel.
void Interface::buildReportChildren(bool pad, engine::Point centre) {
    auto* panel = pGameplay_Report.get();
    auto at = [&](float dx, float dy) { return engine::Point {centre.x + dx, centre.y + dy}; };
    if (pad) {
        pGameplay_ReportMoneyText = boxLabel(" ", {150, 31}, 24, white, panel, 0, at(-173, 62));
        pGameplay_ReportSatisfactionText
            = boxLabel(" ", {150, 31}, 24, white, panel, 0, at(-163, -20));
        pGameplay_ReportHappyText = boxLabel(" ", {150, 31}, 24, white, panel, 0, at(175, 62));
        pGameplay_ReportAngryText = boxLabel(" ", {150, 31}, 24, white, panel, 0, at(175, -20));
        // White on the teal ribbon, as on the phone: the pink of the captions does not read there.
        auto title = boxLabel(localized("SHOP_REPORT"), {250, 35}, 28, white, panel, 0, at(0, 160));
        title->setStrokeColor(white);
        title->setStrokeSize(2);
        title->setStroke(true);
        boxLabel(localized("SHOP_INCOME"), {200, 35}, 28, pink, panel, 0, at(-171, 102));
        boxLabel(localized("SHOP_HAPPINESS"), {200, 35}, 28, pink, panel, 0, at(-171, 22));
        boxLabel(localized("SHOP_HAPPYCOUNT"), {300, 35}, 28, pink, panel, 0, at(180, 102));
        boxLabel(localized("SHOP_ANGRYCOUNT"), {300, 35}, 28, pink, panel, 0, at(180, 22));
        pGameplay_ReportRequirementTitle = boxLabel(localized("SHOP_LVLREQ"), {400, 35}, 28, white,
            panel, 0, at(45, -87), engine::TextAlignment::Left);
        pGameplay_ReportLevelUp = GraphicEngine::createSprite(
            "Gameplay_LevelUp_iPad.png", centre.x - 334, centre.y + 197, panel, 1);
    } else {
        pGameplay_ReportMoneyText = boxLabel(" ", {100, 21}, 16, white, panel, 0, {132, 188});
        pGameplay_ReportSatisfactionText
            = boxLabel(" ", {100, 21}, 16, white, panel, 0, {135, 136});
        pGameplay_ReportHappyText = boxLabel(" ", {150, 21}, 16, white, panel, 0, {346, 188});
        pGameplay_ReportAngryText = boxLabel(" ", {150, 31}, 16, white, panel, 0, {346, 131});
        // centre.y * 2 is the panel's height, so the title sits 44 points below the top edge: a
        // panel 300 high puts it at 256.
        boxLabel(localized("SHOP_REPORT"), {250, 35}, 18, white, panel, 0,
            {centre.x, centre.y * 2 - 44});
        boxLabel(localized("SHOP_INCOME"), {200, 35}, 18, pink, panel, 0, {127, 207});
        boxLabel(localized("SHOP_HAPPINESS"), {200, 35}, 18, pink, panel, 0, {127, 156});
        boxLabel(localized("SHOP_HAPPYCOUNT"), {300, 35}, 18, pink, panel, 0, {344, 207});
        boxLabel(localized("SHOP_ANGRYCOUNT"), {300, 35}, 18, pink, panel, 0, {344, 156});
        pGameplay_ReportRequirementTitle = boxLabel(localized("SHOP_LVLREQ"), {330, 35}, 18, white,
            panel, 0, {135, 85}, engine::TextAlignment::Left);
        pGameplay_ReportLevelUp
            = GraphicEngine::createSprite("Gameplay_LevelUp.png", 68, 261, panel, 1);
    }
    pGameplay_ReportRequirementTitle->setAnchorPoint({0, 0.5f});
    GraphicEngine::preloadSprite(art("Gameplay_ArrowUp.png", pad));
    GraphicEngine::preloadSprite(art("Gameplay_ArrowDown.png", pad));
}

void Interface::buildVIPWarning(bool pad) {
    pGameplay_VIPWarning = GraphicEngine::createSprite(
        pad ? "Gameplay_UpgradeMenu_iPad.png" : "Gameplay_BG_Generic.png", pad ? 512 : 240,
        pad ? 384 : 160, pLayer, 10010);
    auto* panel = pGameplay_VIPWarning.get();
    auto size = sizeOf(panel);
    // The description is a localized format with one integer: the checked
    // formatter fills only what it is given, whatever the table's text asks for.
    auto description = foundation::format(localized("VIP_DAY_DESC"), 30);
    if (pad) {
        boxLabel(localized("VIP_DAY_NAME"), {300, 30}, 26, white, panel, 1,
            {size.width / 2, size.height - 30});
        boxLabel(description, {500, 200}, 20, white, panel, 1, {size.width / 2, size.height - 240});
    } else {
        boxLabel(localized("VIP_DAY_NAME"), {300, 30}, 24, white, panel, 1, {240, 290});
        boxLabel(description, {400, 200}, 18, white, panel, 1, {240, 140});
    }
}

// The state passed in decides what is dropped, not curProgramState_, which lets the destructor ask
// for both. Buttons and the help page go first because either screen may have used them. The help
// menu itself, the news bar and the tap effect stay for the next initInterface().
void Interface::removeInterface(int state) {
    curProgramState_ = 0;
    for (int slot = 0; slot < buttonSlots; ++slot) {
        removeFromLayer(pButton[size_t(slot)].get());
        pButton[size_t(slot)] = nullptr;
    }
    removeHelpMenuPage();
    if (state == ProgramStateShop)
        removeSalon();
    else if (state == ProgramStateMainMenu)
        removeMainMenu();
}

void Interface::removeSalon() {
    foundation::log("removeInterface SHOP");
    for (auto& note : pGameplay_MusicNote) {
        note->stopAllActions();
        removeFromLayer(note.get());
    }
    pGameplay_MusicNote.clear();
    auto drop = [this](auto& field) {
        removeFromLayer(field.get());
        field = nullptr;
    };
    drop(pStatusBar);
    drop(pTabBar);
    drop(pItemBar);
    drop(pGameplay_PauseButton);
    drop(pGameplay_PauseMenu);
    drop(pGameplay_HelpButton);
    drop(pGameplay_Report);
    drop(pGameplay_Banner);
    drop(pGameplay_NewDay);
    drop(pGameplay_PonyNewDay);
    drop(pGameplay_NextDayButton);
    drop(pGameplay_EventCloseUp);
    drop(pGameplay_VIPWarning);
    drop(pGameplay_dimBG);
    drop(pGameplay_PPBonusBG);
    drop(pGameplay_PPBonusBG2);
    // The popups and side panels still open go with the salon.
    drop(pSeasonsBouns_Bg);
    drop(pPonyDayPopup);
    drop(pStore_Display);
    drop(pTransferCoinsView);
    drop(pTransferPPView);
    drop(pQuestReport);
    // A held-back challenge report would otherwise open in a later salon, when the next bonus
    // panel closes.
    pendingQuestReport_.clear();
    if (pPurchaseDialog) {
        removeFromLayer(pPurchaseDialog);
        pPurchaseDialog = nullptr;
    }
    pUpgradeFurn = nullptr;
    pHireChar = nullptr;
    pSeasonsBouns_Text = nullptr;
    pGameplay_ReportMoneyArrow = nullptr;
    pGameplay_ReportSatisfactionArrow = nullptr;
    // The badge, level-up picture, stars and texts from here on are children of the report or the
    // next-day button dropped above, so clearing the references is enough. Left set, they would
    // let later code write to labels that are no longer on screen.
    pGameplay_ComingSoon = nullptr;
    pGameplay_ReportLevelUp = nullptr;
    for (auto& star : pGameplay_LvReqStar)
        star = nullptr;
    for (auto* text :
        {&pGameplay_LvReqMoneyText, &pGameplay_LvReqSatisfactionText, &pGameplay_ReportMoneyText,
            &pGameplay_ReportSatisfactionText, &pGameplay_ReportLvlText, &pGameplay_ReportHappyText,
            &pGameplay_ReportAngryText, &pGameplay_ReportRequirementTitle, &pGameplay_NextDayText})
        *text = nullptr;
}

void Interface::removeMainMenu() {
    foundation::log("removeInterface MAINMENU");
    auto drop = [this](auto& field) {
        removeFromLayer(field.get());
        field = nullptr;
    };
    drop(pTitle_Bg);
    drop(pTitle_Button);
    drop(pTitle_BFLogo);
    drop(pTitle);
    // These four carry captions, icons or texts, which are stripped with cleanup before the parent
    // goes. The text and icon fields cleared below point at those children.
    auto dropAll = [this](base::Ref<engine::Sprite>& field) {
        if (field)
            field->removeAllChildrenWithCleanup(engine::Cleanup::Yes);
        removeFromLayer(field.get());
        field = nullptr;
    };
    dropAll(pMainMenu_PetPointsBg);
    dropAll(pOption_Bgm_Bg);
    dropAll(pPopupBox_Bg);
    dropAll(pWarningBox_Bg);
    pMainMenu_PetPointsText = nullptr;
    pPopupBox_Text = nullptr;
    pWarningBox_Text = nullptr;
    for (auto* icon : {&pOption_Bgm_On, &pOption_Bgm_Off, &pOption_Sfx_On, &pOption_Sfx_Off,
             &pOption_Bgm_Select, &pOption_Sfx_Select})
        *icon = nullptr;
}

// --- frame update, pause, tap effect ---

void Interface::update() {
    if (pClickEffect && pClickEffect->visible())
        updateClickEffect();
    auto& globals = GameGlobals::shared();
    // No banner is ever made, so this stays idle.
    if (auto* banner = pGameplay_Banner.get(); banner && curUIState_ != UIStateAd) {
        bool idle
            = engine::ActionManager::sharedManager().numberOfRunningActionsInTarget(banner) == 0;
        if (bShowBanner_ && globals.totalTime - lastShowBannerTime_ >= 5 && idle)
            updateBanner();
        else if (!bShowBanner_ && banner->visible() && idle)
            banner->setVisible(false);
    }
    if (curProgramState_ == ProgramStateShop) {
        checkMusicNoteEnd();
        // update() does not clear petPointsChanged, so the flag may stay up for several frames;
        // comparing with the text on screen avoids setting the same string again.
        if (globals.petPointsChanged && pGameplay_PetPointsText) {
            auto text = foundation::format("%d", globals.petPoints);
            if (text != pGameplay_PetPointsText->getText())
                pGameplay_PetPointsText->fastSetString(text);
        }
    } else if (curProgramState_ == ProgramStateMainMenu) {
        if (globals.petPointsChanged && pMainMenu_PetPointsText)
            pMainMenu_PetPointsText->fastSetString(foundation::format("%d", globals.petPoints));
    }
}

// Pauses an open salon when no popup is on top. showPauseMenu() sets curUIState_, so a second call
// stops at the check before it and does not pause twice. Saving comes last, once the shop has been
// told to pause.
void Interface::autoPauseGame() {
    if (curProgramState_ != ProgramStateShop)
        return;
    auto* shop = GameGlobals::shared().shop.get();
    if (!shop || shop->getShopState() != ShopStateWorkingHours || curUIState() != UIStateNone)
        return;
    showPauseMenu();
    hiddenPauseButton();
    hiddenHelpButton();
    shop->pauseGame(Shop::PauseReason::Game);
    shop->saveAllData();
}

// Made once and reused for each tap: it waits invisible at y = -320, below the screen. Without a
// layer, or if the sprite cannot be made, the field stays null and playClickEffect() returns
// without picture or sound.
void Interface::initClickEffect() {
    if (!pLayer)
        return;
    pClickEffect = AnimatedSprite::init("vfx006", 240, -320, pLayer, 10002);
    if (!pClickEffect)
        return;
    pClickEffect->setVisible(false);
    pClickEffect->setFPS(15);
}

void Interface::playClickEffect(engine::Point point) {
    if (!pClickEffect)
        return;
    // One sprite serves all taps, so a tap during an earlier effect has to rewind it, restore the
    // opacity that the old fade had lowered and stop that fade before a new one starts.
    pClickEffect->setFrameIndex(0);
    pClickEffect->setVisible(true);
    pClickEffect->setPosition(point);
    pClickEffect->setOpacity(255);
    pClickEffect->stopAllActions();
    GraphicEngine::fadeOutAtlasSprite(pClickEffect.get(), 0.6f);
    playSound("ClickEffect");
}

void Interface::updateClickEffect() {
    if (!pClickEffect)
        return;
    // At 15 frames a second, frame 8 is reached after about 8 / 15 = 0.53 s, just before the 0.6 s
    // fade started by playClickEffect() would end.
    if (pClickEffect->getFrameIndex() < 8)
        pClickEffect->update(GameGlobals::shared().deltaTime);
    else
        pClickEffect->setVisible(false);
}

// --- Pet Point plates ---

std::pair<base::Ref<engine::Sprite>, base::Ref<engine::Label>> Interface::createPetPointsInterface(
    float x, float y, engine::SceneNode* parent, float z) {
    auto plate = GraphicEngine::createSprite("PetPointValue.png", x, y, parent, z);
    auto size = sizeOf(plate.get());
    // The text box covers the plate from 45 points in to its right edge: for a plate 145 wide the
    // box is 100 wide and centred at 95, so it spans 45 to 145.
    engine::Size box {size.width - 45, size.height};
    auto label = boxLabel(foundation::format("%d", GameGlobals::shared().petPoints), box, 18, white,
        plate.get(), 0, {box.width / 2 + 45, size.height / 2 - 2}, engine::TextAlignment::Left);
    return {plate, label};
}

std::pair<base::Ref<engine::Sprite>, base::Ref<engine::Label>>
Interface::createBigPetPointsInterface(float x, float y, engine::SceneNode* parent, float z) {
    auto plate = GraphicEngine::createSprite("PetPointValue_iPad.png", x, y, parent, z);
    auto size = sizeOf(plate.get());
    auto label = boxLabel(foundation::format("%d", GameGlobals::shared().petPoints), size, 28,
        white, plate.get(), 0, {size.width / 2 + 90, size.height / 2 - 9},
        engine::TextAlignment::Left);
    return {plate, label};
}

// --- HUD readouts ---

void Interface::updateShopLevel() {
    if (pStatusBar)
        pStatusBar->setLevelText(foundation::format("%d", GameGlobals::shared().shopLevel));
}

void Interface::updateGameplayDay() {
    if (pStatusBar)
        pStatusBar->setDayText(foundation::format("%d", GameGlobals::shared().day));
}

// Applies a gain or a cost of n. The balance stops at 0, while the drifting text shows the full
// amount: 30 less 50 leaves 0 and shows -50. Gains also add to customerIncome, costs do not reduce
// it. With n at 0 just the readout is rewritten, and without a status bar the values still change.
void Interface::updateGameplayMoney(int n) {
    auto& globals = GameGlobals::shared();
    globals.money = std::max(0, addSaturating(globals.money, n));
    if (n > 0) {
        globals.customerIncome = addSaturating(globals.customerIncome, n);
        if (pStatusBar)
            pStatusBar->showChangeMoneyText(foundation::format("+%d", n), true);
    } else if (n < 0 && pStatusBar) {
        // The amount as an unsigned number, so the smallest int prints whole.
        auto amount = static_cast<unsigned>(-static_cast<long long>(n));
        pStatusBar->showChangeMoneyText(foundation::format("-%u", amount), false);
    }
    if (pStatusBar)
        pStatusBar->setMoneyText(foundation::format("%d", globals.money));
}

void Interface::updateGameplaySatisfaction(float change) {
    auto& globals = GameGlobals::shared();
    globals.satisfaction = std::clamp(globals.satisfaction + change, 0.0f, 999999.9f);
    if (!pStatusBar)
        return;
    double shown = globals.satisfaction;
    pStatusBar->setScoreText(foundation::format(shown >= 100 ? "%.0f%%" : "%.1f%%", shown));
    if (change > 0)
        pStatusBar->showChangeScoreText(foundation::format("+%.1f", double(change)), true);
    else if (change < 0)
        pStatusBar->showChangeScoreText(foundation::format("%.1f", double(change)), false);
}

// Turns shopTime, which runs from 0 to 150 over a working day, into a clock of 12 hours starting
// at 9:00. The night filter comes first because the returns below would skip it after closing or
// while the minute stays the same.
void Interface::updateGameplayTime() {
    updateGameplayNightFilter(true);
    float clock = GameGlobals::shared().shopTime;
    if (clock >= 150) {
        if (pStatusBar)
            pStatusBar->setTimeText(localized("SHOP_CLOSED"));
        return;
    }
    // At a shopTime of 47, x is 47 / 150 x 12 = 3.76: the whole part gives 9 + 3 = 12 and the rest
    // 0.76 x 60 = 45.6, so the clock reads 12:45.
    float x = clock / 150 * 12;
    float whole = std::trunc(x);
    int hour = 9 + int(whole);
    int minute = int((x - whole) * 60);
    // A shown minute lasts about 0.21 of shopTime; calls that fall within the same one leave the
    // label alone.
    if (hour == nLastGameplay_Hour && minute == nLastGameplay_Minute)
        return;
    if (pStatusBar)
        pStatusBar->setTimeText(foundation::format("%.2d:%.2d", hour, minute));
    nLastGameplay_Hour = hour;
    nLastGameplay_Minute = minute;
}

// Darkens the shop in the evening. The opacity rises from 0 to 192 between the fractions 0.75 and
// 0.8333, that is from shopTime 112.5 (18:00) to 125 (19:00), and then holds: at 120 the fraction
// is 0.8 and the target 0.05 x 192 / 0.0833 = 115.2.
void Interface::updateGameplayNightFilter(bool smooth) {
    auto& globals = GameGlobals::shared();
    auto* shop = globals.shop.get();
    if (!shop)
        return;
    float fraction = globals.shopTime / 150.0f;
    float target = 0;
    if (fraction > 0.75f && fraction < 0.8333333f)
        target = (fraction - 0.75f) * 192 / 0.0833333f;
    else if (fraction >= 0.8333333f)
        target = 192;
    if (smooth) {
        // A smooth call moves at most 10 towards the target, so falling from 192 to 0 takes 20
        // calls; a call without smoothing sets the target at once.
        float current = shop->getNightFilterOpacity();
        if (target - current > 10)
            target = current + 10;
        else if (current - target > 10)
            target = current - 10;
    }
    shop->setNightFilterOpacity(target);
}

// --- buttons, pause menu, news ---

base::Ref<engine::Sprite> Interface::addButtonToSprite(
    engine::SceneNode* panel, std::string const& key, int slot, float offsetX, float offsetY) {
    if (slot < 0 || slot >= buttonSlots)
        return nullptr;
    // The slot's old button is taken off its panel first; overwriting the field alone would leave
    // that sprite drawn. A null panel still fills the slot, but the button is then attached to
    // nothing.
    releaseButton(slot);
    bool pad = Utilities::isiPad();
    auto button = engine::Sprite::spriteWithFile(pad ? "btn_BG_iPad.png" : "btn_BG.png");
    if (!button)
        return nullptr;
    pButton[size_t(slot)] = button;
    auto size = button->contentSize();
    auto label
        = engine::Label::labelWithString(localized(key), "Helvetica-Bold", pad ? 36.0f : 24.0f);
    label->setColor(white);
    label->setVisible(true);
    label->setPosition({size.width / 2, size.height / 2 - 5});
    button->addChild(label, 0);
    auto panelSize = sizeOf(panel);
    if (panel)
        panel->addChild(button, 0);
    button->setPosition(
        {std::trunc(panelSize.width / 2 + offsetX), std::trunc(panelSize.height / 2 + offsetY)});
    button->setVisible(true);
    button->setColor(white);
    return button;
}

void Interface::releaseButton(int slot) {
    auto* button = this->button(slot);
    if (!button)
        return;
    // The parent and the slot both give up the sprite below, so this reference holds it until the
    // function returns.
    base::Ref<engine::Sprite> keep(button);
    button->stopAllActions();
    button->removeAllChildrenWithCleanup(engine::Cleanup::Yes);
    removeFromLayer(button);
    pButton[size_t(slot)] = nullptr;
}

void Interface::clickButtonEffect(int slot) {
    auto* button = this->button(slot);
    if (!button)
        return;
    // The main menu's check-in button is drawn at 0.6 and pulses in proportion.
    float rest = slot == 13 ? 0.6f : 1.0f;
    float pressed = slot == 13 ? 0.54f : 0.9f;
    // A fast second tap would catch the button shrunk, so the old pulse is stopped and the resting
    // size restored first. The pulse takes 0.2 s, and 0.54 is 0.9 of the check-in button's 0.6.
    button->stopAllActions();
    button->setScale(rest);
    button->runAction(engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.1f, pressed),
        engine::ScaleTo::actionWithDuration(0.1f, rest)));
}

// Changes colours alone: the button keeps its slot and its place, so code that handles touches
// must know for itself that the button is off. The grey and the outline are about half the values
// enableButton() sets.
void Interface::disableButton(int slot) {
    colourButton(slot, {128, 128, 128}, {127, 40, 53});
}

void Interface::enableButton(int slot) {
    colourButton(slot, white, {255, 81, 107});
}

// A label can pass both casts, taking the face colour from the first and the outline from the
// second, so the two tests are separate and not an either-or. Children that pass neither keep
// their look.
void Interface::colourButton(int slot, engine::Color3B colour, engine::Color3B outline) {
    auto* button = this->button(slot);
    if (!button)
        return;
    button->setColor(colour);
    for (auto& child : button->children()) {
        if (auto* rgba = dynamic_cast<engine::RGBAProtocol*>(child.get()))
            rgba->setColor(colour);
        if (auto* label = dynamic_cast<engine::Label*>(child.get()))
            label->setStrokeColor(outline);
    }
}

// May be called repeatedly: it returns when the button already counts as faded in. Otherwise a
// fade still running, perhaps the opposite one from hiddenPauseButton(), is stopped so that the
// two do not fight over the opacity.
void Interface::showPauseButton() {
    auto* button = pGameplay_PauseButton.get();
    if (!button || GraphicEngine::fadeInSpriteDone(button))
        return;
    button->stopAllActions();
    GraphicEngine::fadeInSprite(button, 0.2f);
}

void Interface::hiddenPauseButton() {
    auto* button = pGameplay_PauseButton.get();
    if (!button || GraphicEngine::fadeOutSpriteDone(button))
        return;
    button->stopAllActions();
    GraphicEngine::fadeOutSprite(button, 0.2f);
}

void Interface::showHelpButton() {
    auto* button = pGameplay_HelpButton.get();
    auto* shop = GameGlobals::shared().shop.get();
    if (!button || !shop || !shop->isDailyChallenge() || GraphicEngine::fadeInSpriteDone(button))
        return;
    button->stopAllActions();
    GraphicEngine::fadeInSprite(button, 0.2f);
}

void Interface::hiddenHelpButton() {
    auto* button = pGameplay_HelpButton.get();
    if (!button || GraphicEngine::fadeOutSpriteDone(button))
        return;
    button->stopAllActions();
    GraphicEngine::fadeOutSprite(button, 0.2f);
}

void Interface::showPauseMenu() {
    curUIState_ = UIStatePauseMenu;
    bool pad = Utilities::isiPad();
    if (auto* panel = pGameplay_PauseMenu.get()) {
        panel->setVisible(true);
        panel->setScale(0);
        panel->stopAllActions();
        panel->runAction(engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.2f, 1.2f),
            engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
            engine::ScaleTo::actionWithDuration(0.1f, 1.0f)));
    }
    // The slots are shared by the panels, so every one is emptied, whatever panel its button sits
    // on; then slots 0 and 1 are filled for this menu.
    for (int slot = 0; slot < buttonSlots; ++slot)
        releaseButton(slot);
    addButtonToSprite(pGameplay_PauseMenu.get(), "BUTTON_RESUME", 0, pad ? 15 : 0, pad ? 25 : 0);
    addButtonToSprite(
        pGameplay_PauseMenu.get(), "BUTTON_SAVEQUIT", 1, pad ? 15 : 0, pad ? -80 : -60);
    showNews();
}

// The UI state is free again at once, although the panel waits 0.2 s, as long as a button's pulse
// lasts, and takes another 0.3 s to shrink. Its buttons stay in their slots and shrink with it as
// children until the slots are released, as the next showPauseMenu() does.
void Interface::hiddenPauseMenu() {
    curUIState_ = UIStateNone;
    if (auto* panel = pGameplay_PauseMenu.get()) {
        panel->stopAllActions();
        panel->runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
            engine::ScaleTo::actionWithDuration(0.1f, 1.2f),
            engine::ScaleTo::actionWithDuration(0.2f, 0.0f)));
    }
    hiddenNews();
}

// --- Pet Point bonus panels ---

void Interface::showEOD1Bonus() {
    // The first-day and level bonuses use separate slots, 9 and 10, and separate fields, so both
    // panels can be open together; curUIState_ then names the one opened last.
    curUIState_ = UIStateFirstDayBonus;
    pGameplay_PPBonusBG = showBonusPanel(localized("EOD1BONUS_CONTENT"), 9);
}

void Interface::showEOLBonus() {
    curUIState_ = UIStateLevelBonus;
    // The table's text is a format for one integer; the checked formatter never
    // reads more than it is given.
    pGameplay_PPBonusBG2 = showBonusPanel(
        foundation::format(localized("EOLBONUS_CONTENT"), GameGlobals::shared().shopLevel), 10);
}

// The last argument is the UI state to take when the level bonus is still open; with no other
// panel open hideBonusPanel() sets 11.
void Interface::hideEOD1Bonus() {
    hideBonusPanel(pGameplay_PPBonusBG, 9, bool(pGameplay_PPBonusBG2), 21);
}

void Interface::hideEOLBonus() {
    hideBonusPanel(pGameplay_PPBonusBG2, 10, bool(pGameplay_PPBonusBG), 20);
}

// Builds the panel below the screen, at y = -160, and slides it to the middle in 0.2 s. The caller
// has to keep the returned panel, since the matching hide function closes it through that field;
// without a layer the result is null.
base::Ref<engine::Sprite> Interface::showBonusPanel(std::string const& body, int slot) {
    if (!pLayer)
        return nullptr;
    bool pad = Utilities::isiPad();
    float x = pad ? 512 : 240;
    auto panel = shownSprite("Gameplay_BG_Generic.png", x, -160, pLayer, 10010);
    auto size = sizeOf(panel.get());
    // The tablet's panel art is twice the phone's: the places on it scale with it, and the
    // texts are drawn at one and a half times the phone's size, as the tablet's other texts.
    float place = pad ? 2.0f : 1.0f;
    float font = pad ? 1.5f : 1.0f;
    boxLabel(localized("EOD1BONUS_TITLE"), {300 * font, 30 * font}, 26 * font, white, panel.get(),
        0, {size.width / 2, size.height - 25 * place});
    shownSprite("PetPoint_IconSmall.png", size.width / 2 - 160 * place, size.height - 25 * place,
        panel.get(), 10000);
    // The body's box is just as large as the wrapped text needs.
    engine::Size box {400 * place, 400 * place};
    // If the font cannot be had, the box keeps its full limit of 400 x 400, doubled on the tablet,
    // and the text is still shown.
    if (auto helvetica = graphics::Font::fontWithName("Helvetica", 16 * font)) {
        auto needed = graphics::sizeWithFont(body, *helvetica, box);
        box = {needed.width, needed.height};
    }
    boxLabel(body, box, 16 * font, white, panel.get(), 0,
        {size.width / 2, size.height - 120 * place}, engine::TextAlignment::Left);
    releaseButton(slot);
    addButtonToSprite(panel.get(), "BUTTON_OK", slot, 0, -100 * place);
    panel->runAction(engine::MoveTo::actionWithDuration(
        0.2f, pad ? engine::Point {512, 384} : engine::Point {240, 160}));
    return panel;
}

// otherOpen tells of the panel that is not being closed. panel is the caller's own field, passed
// by reference, so clearing it here also marks that panel as closed for the rest of the interface.
void Interface::hideBonusPanel(
    base::Ref<engine::Sprite>& panel, int slot, bool otherOpen, int other) {
    curUIState_ = otherOpen ? other : 11;
    if (panel)
        panel->stopAllActions();
    playSound("Click");
    releaseButton(slot);
    removeFromLayer(panel.get());
    // Cleared before the check below, which would otherwise count the closing panel as open and go
    // on holding the report back. Taking the report out with exchange empties the pending one
    // before it is shown, so a later close does not show it again.
    panel = nullptr;
    // The challenge's report held back while a bonus panel was open comes now.
    if (!pGameplay_PPBonusBG && !pGameplay_PPBonusBG2 && !pendingQuestReport_.empty())
        showQuestReport(std::exchange(pendingQuestReport_, {}));
}

// --- income markers ---

void Interface::showIncomeDisplay(
    int income, float satisfaction, engine::Point position, engine::SceneNode* layer) {
    if (!layer)
        return;
    // No reference is kept here: once added, the marker is left to the layer. A null from the
    // factory adds nothing.
    if (auto marker = CCIncomeDisplay::initWithIncome(income, satisfaction, position))
        layer->addChild(marker, 30000);
}

void Interface::showIncomeBonusDisplay(engine::Point position, int z, engine::SceneNode* layer) {
    if (!layer)
        return;
    if (auto marker = CCIncomeBonusDisplay::initWithPosition(position))
        layer->addChild(marker, z);
}

}
