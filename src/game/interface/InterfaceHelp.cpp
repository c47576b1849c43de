// The help book, the salon's challenge button and the special visitors' close-ups.

#include <game/interface/Interface.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/InstantAction.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <engine/TextureMgr.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/Utilities.hpp>

#include <cmath>
#include <optional>

namespace game {

using namespace interface_support;

namespace {

constexpr engine::Color3B helpOutline {126, 27, 45};
// With the close button shown, the next arrow goes at this page.
constexpr int lastArrowPage = 10;

// The main text goes near the bottom of the panel and the second near the top. A null second means
// the page has a single text.
struct HelpTexts {
    char const* main;
    char const* second;
};

// The string keys of a page's texts; none above page 11.
std::optional<HelpTexts> helpTexts(int page) {
    // The entry's place is the page number less one, so the order of the rows matters. Pages 6 and
    // 7 list their "_2" key first, which puts that string at the bottom and the "_1" string at the
    // top.
    static constexpr HelpTexts pages[] = {{"HELP_PG1", nullptr}, {"HELP_PG2", nullptr},
        {"HELP_PG3", nullptr}, {"HELP_PG4", nullptr}, {"HELP_PG5", nullptr},
        {"HELP_PG6_2", "HELP_PG6_1"}, {"HELP_PG7_2", "HELP_PG7_1"}, {"HELP_PG8", nullptr},
        {"HELP_PG9", nullptr}, {"HELP_PG10", nullptr}, {"HELP_PG11", nullptr}};
    // Page 12, for example, yields no texts, and the caller then shows the picture alone.
    if (page < 1 || page > int(std::size(pages)))
        return std::nullopt;
    return pages[page - 1];
}

// A white phone help text with its dark red outline.
base::Ref<engine::Label> outlinedText(
    std::string const& text, engine::SceneNode* panel, int lines, float width) {
    auto label = GraphicEngine::createLabel(text, 0, 0, panel, 0, 14, lines, width);
    label->setColor(white);
    label->setStrokeColor(helpOutline);
    label->setStrokeSize(2);
    label->setStroke(true);
    label->setVisible(true);
    return label;
}

base::Ref<engine::Label> padText(std::string const& text, engine::SceneNode* panel, int lines) {
    auto label = GraphicEngine::createLabel(text, 0, 0, panel, 0, 28, lines, 900);
    label->setColor(white);
    label->setVisible(true);
    return label;
}

// An arrow is hidden through its opacity alone. The sprite stays in its slot and keeps its visible
// flag, so paging back can bring it up again without recreating it.
void setArrow(engine::Sprite* arrow, bool shown) {
    if (arrow)
        arrow->setOpacity(shown ? 255 : 0);
}

}

// Drops the panel in from the top edge with a small bounce, builds the three buttons anew and
// opens page 1. The UI state and the close button flag are set even when there is no panel.
void Interface::showHelpMenu(bool showCloseButton) {
    curUIState_ = UIStateHelpMenu;
    bHelpMenuShowBackButton = showCloseButton;
    // The slots are filled again below, so the buttons they held are let go first.
    for (int slot = 0; slot < 3; ++slot)
        releaseButton(slot);
    auto* panel = pHelpMenu.get();
    if (!panel)
        return;
    bool pad = Utilities::isiPad();
    panel->setVisible(true);
    // A closing slide may still be running. On the phone it ends by removing the page, which would
    // wipe the one opened here.
    panel->stopAllActions();
    panel->setPosition(pad ? engine::Point {512, 1024} : engine::Point {240, 480});
    // On the pad the panel goes from 1024 down to 384, bounces through 404, 384 and 389, and the
    // final MoveTo lands it on 384. The phone runs 480, 160, 180, 160, 165, 160.
    float drop = pad ? -640 : -320;
    panel->runAction(engine::Sequence::actions(engine::MoveBy::actionWithDuration(0.2f, {0, drop}),
        engine::MoveBy::actionWithDuration(0.1f, {0, 20}),
        engine::MoveBy::actionWithDuration(0.1f, {0, -20}),
        engine::MoveBy::actionWithDuration(0.1f, {0, 5}),
        engine::MoveTo::actionWithDuration(
            0.1f, pad ? engine::Point {512, 384} : engine::Point {240, 160})));
    float middle = pad ? 384 : 160;
    pButton[0] = GraphicEngine::createSprite("btn_circleClose.png", 26, 26, panel, 0);
    pButton[0]->setVisible(showCloseButton);
    pButton[1] = shownSprite("btn_Left.png", 40, middle, panel, 0);
    pButton[2] = shownSprite("btn_Right.png", pad ? 984 : 440, middle, panel, 0);
    nHelpMenuPage = 1;
    // This has to follow the creation of the buttons, because it sets the opacity of both arrows.
    setHelpMenuPage(1);
}

void Interface::hiddenHelpMenu() {
    curUIState_ = UIStateNone;
    auto* panel = pHelpMenu.get();
    if (!panel)
        return;
    bool pad = Utilities::isiPad();
    // An opening slide may be cut short here, so the panel is put at its resting place before the
    // relative dip starts from it.
    panel->stopAllActions();
    panel->setPosition(pad ? engine::Point {512, 384} : engine::Point {240, 160});
    if (pad) {
        // The page stays until the next page change or the main menu removes it.
        panel->runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
            engine::MoveBy::actionWithDuration(0.1f, {0, -10}),
            engine::MoveTo::actionWithDuration(0.2f, {512, 2048})));
        return;
    }
    // The removal is the last step, so the page stays on the panel until the slide out has
    // finished.
    panel->runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
        engine::MoveBy::actionWithDuration(0.1f, {0, -10}),
        engine::MoveTo::actionWithDuration(0.2f, {240, 480}),
        engine::CallFunc::actionWithTarget(this, &Interface::removeHelpMenuPage)));
}

// True when no slide is running, and also when there is no panel to wait for.
bool Interface::isHelpMenuActionDone() const {
    return !pHelpMenu || pHelpMenu->numberOfRunningActions() == 0;
}

// Replaces the page on the panel: the old picture and texts go first, then the arrows are set,
// then the new picture and its texts are created. A page below 1 leaves the panel without a page.
void Interface::setHelpMenuPage(int page) {
    removeHelpMenuPage();
    nHelpMenuPage = page;
    auto* panel = pHelpMenu.get();
    if (!panel)
        return;
    setArrow(pButton[1].get(), page > 1);
    // Without the close button this arrow stays shown on every page, page 10 and later included.
    setArrow(pButton[2].get(), !(page >= lastArrowPage && bHelpMenuShowBackButton));
    if (page < 1)
        return;
    bool pad = Utilities::isiPad();
    auto size = panel->contentSize();
    engine::Point centre {size.width / 2, size.height / 2};
    pHelpMenuContent = GraphicEngine::createSprite(
        foundation::format("Help_Step%d.jpg", page), centre.x, centre.y, panel, -1);
    pHelpMenuContent->setVisible(true);
    if (pad) {
        pHelpMenuContent->setScaleX(2.2f);
        pHelpMenuContent->setScaleY(2.4f);
    }
    auto texts = helpTexts(page);
    if (!texts)
        return;
    if (pad) {
        pHelpText = padText(localized(texts->main), panel, 3);
        // With a label 120 high, half is 60, so the text is placed at 35 on pages 2 to 4 and at 65
        // on the others.
        float half = pHelpText->contentSize().height / 2;
        bool lower = page >= 2 && page <= 4;
        pHelpText->setPosition({centre.x, lower ? half - 25 : half + 5});
    } else {
        // The bundle version is added on the phone only, and only on pages that have texts.
        pVersionText = outlinedText(foundation::Bundle::mainBundle()
                                        .objectForInfoDictionaryKey("CFBundleVersion")
                                        .stringValue(),
            panel, 3, 200);
        pVersionText->setPosition({460, 0});
        pHelpText = outlinedText(localized(texts->main), panel, 3, 400);
        pHelpText->setPosition({centre.x, pHelpText->contentSize().height + 10});
    }
    if (!texts->second)
        return;
    if (pad) {
        pHelpText2 = padText(localized(texts->second), panel, 5);
        // A label 100 high is placed at 768 - 50 - 50 = 668.
        pHelpText2->setPosition({centre.x, 768 - pHelpText2->contentSize().height / 2 - 50});
    } else {
        pHelpText2 = outlinedText(localized(texts->second), panel, 5, 400);
        pHelpText2->setPosition({centre.x, 320 - pHelpText2->contentSize().height / 2 - 40});
    }
}

void Interface::removeHelpMenuPage() {
    // The picture stands for the whole page: it is created before any text, so without it there
    // are no texts to remove.
    if (!pHelpMenuContent)
        return;
    removeFromParent(pHelpMenuContent.get());
    removeFromParent(pHelpText.get());
    removeFromParent(pHelpText2.get());
    removeFromParent(pVersionText.get());
    pHelpMenuContent = nullptr;
    pHelpText = nullptr;
    pHelpText2 = nullptr;
    pVersionText = nullptr;
}

namespace {

char const* closeUpPicture(int kind) {
    switch (kind) {
    case 0:
        return "Gameplay_EventCloseUp_Prez.png";
    case 1:
        return "Gameplay_EventCloseUp_RichLady.png";
    case 2:
        return "Gameplay_EventCloseUp_skyward.png";
    default:
        return nullptr;
    }
}

// The picture's path: a bundle name as it stands, a pack's name in the data folder
// when it is one plain file name.
std::optional<std::string> packCloseUpPath(std::string const& picture) {
    // The name is checked before a path is built from it. A refused name is logged, while a
    // missing file just gives no picture.
    if (!isPlainFileName(picture)) {
        foundation::log(
            "Refused the close-up picture \"%@\": not a file name of the data folder", picture);
        return std::nullopt;
    }
    auto path = Utilities::getPathForSavedData(picture);
    if (!path || !Utilities::isFileExist(*path))
        return std::nullopt;
    return path;
}

}

// A kind outside 0 to 2 has no picture but is still passed on, so the previous close-up is
// cleared.
void Interface::showEventCloseUp(int kind) {
    auto const* picture = closeUpPicture(kind);
    runEventCloseUp(picture ? std::optional(art(picture, Utilities::isiPad())) : std::nullopt);
}

void Interface::showDLCEventCloseUp(std::string const& picture) {
    runEventCloseUp(packCloseUpPath(picture));
}

void Interface::runEventCloseUp(std::optional<std::string> const& file) {
    // The previous close-up goes even when this one has no picture.
    if (pGameplay_EventCloseUp) {
        removeFromParent(pGameplay_EventCloseUp.get());
        pGameplay_EventCloseUp = nullptr;
    }
    auto* shop = GameGlobals::shared().shop.get();
    // Touches in progress are cancelled before the picture is checked, so this happens even when
    // nothing will be shown.
    if (shop) {
        ui::TouchSet none;
        shop->handleTouchesCancelled(none, nullptr);
    }
    if (!file || !pLayer)
        return;
    auto texture = engine::TextureMgr::sharedTextureMgr().addImage(*file);
    if (!texture)
        return;
    bool pad = Utilities::isiPad();
    pGameplay_EventCloseUp = engine::Sprite::spriteWithTexture(texture);
    auto* sprite = pGameplay_EventCloseUp.get();
    pLayer->addChild(pGameplay_EventCloseUp, 9999);
    sprite->setVisible(true);
    // Just beyond the right edge, standing on the bottom of the screen.
    auto size = sprite->contentSize();
    // A picture 300 wide on the pad starts centred at 1024 + 150 = 1174, with its left edge on the
    // screen's right edge.
    engine::Point start {(pad ? 1024.0f : 480.0f) + size.width / 2, size.height / 2};
    sprite->setPosition(start);
    // Slides in, holds and slides back, 2.1 seconds in all. The sprite then stays off screen until
    // the next close-up removes it.
    sprite->runAction(engine::Sequence::actions(
        engine::MoveTo::actionWithDuration(0.3f, {pad ? 725.0f : 340.0f, start.y}),
        engine::DelayTime::actionWithDuration(1.5f),
        engine::MoveTo::actionWithDuration(0.3f, start),
        engine::CallFunc::actionWithTarget(this, &Interface::endEventCloseUp)));
    // The pause comes after every early return, so the salon is paused only when a sequence is
    // running whose last step resumes it.
    if (shop)
        shop->pauseGame(Shop::PauseReason::EventCloseUp);
}

void Interface::endEventCloseUp() {
    // Only the close-up's own pause is let go: the pause menu or a power-up's
    // announcement opened meanwhile keeps the salon paused.
    if (auto* shop = GameGlobals::shared().shop.get())
        shop->resumeGame(Shop::PauseReason::EventCloseUp);
}

}
