// The interface's day report with its next-day button, and the popups of the
// salon day: the day banners, the VIP-day question, the seasons bonus and the
// pony-day message.

#include <engine/CompositeAction.hpp>
#include <engine/IntervalAction.hpp>
#include <foundation/Format.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/salon/Shop.hpp>
#include <game/server/PonyDayPopup.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/Utilities.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>

#include <algorithm>

namespace game {

using namespace interface_support;

namespace {

// Serves as the lowest level cap: packs raise the cap only when they give more than this, and a
// smaller stored cap is lifted to it.
constexpr int firstLevelCap = 20;

// Scale 0 to 1 with an overshoot, as every popping panel does.
base::Ref<engine::FiniteTimeAction> popIn() {
    return engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.2f, 1.2f),
        engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
        engine::ScaleTo::actionWithDuration(0.1f, 1.0f));
}

// Shows a banner for 2 seconds: 0.5 fading in, 1 at rest, 0.5 fading out. It ends transparent but
// still flagged visible. Calling it again midway starts over from transparent.
void fadeBanner(engine::Sprite* banner) {
    if (!banner)
        return;
    banner->stopAllActions();
    banner->setOpacity(0);
    banner->setVisible(true);
    banner->runAction(engine::Sequence::actions(engine::FadeIn::actionWithDuration(0.5f),
        engine::DelayTime::actionWithDuration(1.0f), engine::FadeOut::actionWithDuration(0.5f)));
}

}

// Gives null for an index outside the array as well as for a star that was never made, so callers
// need just one check.
engine::Sprite* Interface::requirementStar(int index) const {
    if (index < 0 || index >= int(pGameplay_LvReqStar.size()))
        return nullptr;
    return pGameplay_LvReqStar[size_t(index)].get();
}

// --- the day report ---

void Interface::showReport(bool levelUp) {
    // Fills in the day's figures first and pops the panel up last, so the numbers are in place
    // when it appears. State, banner and texts are handled even if the panel is missing.
    curUIState_ = UIStateDayReport;
    showBanner();
    fillReportChange();
    // The two requirement texts are shown again here because fillReportRequirements() hides them
    // at the level cap. That call must therefore stay after these lines, or it would be undone.
    if (pGameplay_LvReqMoneyText)
        pGameplay_LvReqMoneyText->setVisible(true);
    if (pGameplay_LvReqSatisfactionText)
        pGameplay_LvReqSatisfactionText->setVisible(true);
    if (pGameplay_ComingSoon)
        pGameplay_ComingSoon->setVisible(false);
    if (pGameplay_ReportLevelUp)
        pGameplay_ReportLevelUp->setVisible(levelUp);
    fillReportRequirements();

    auto* panel = pGameplay_Report.get();
    if (!panel)
        return;
    panel->setVisible(true);
    panel->setScale(0);
    panel->stopAllActions();
    panel->runAction(popIn());
    bool pad = Utilities::isiPad();
    // With a banner present the panel sits a quarter of its height higher. On a phone a panel 200
    // high goes to y 147.5 + 50 = 197.5.
    float lift = pGameplay_Banner ? panel->contentSize().height / 4 : 0;
    panel->setPosition({pad ? 512.0f : 240.0f, (pad ? 367.3f : 147.5f) + lift});
}

// Writes the day's change in money and satisfaction and the customer counts. The arrows are thrown
// away and made anew for each report, since a change of direction needs another picture and no
// change needs no arrow.
void Interface::fillReportChange() {
    auto& globals = GameGlobals::shared();
    auto* panel = pGameplay_Report.get();
    removeFromLayer(pGameplay_ReportMoneyArrow.get());
    removeFromLayer(pGameplay_ReportSatisfactionArrow.get());
    pGameplay_ReportMoneyArrow = nullptr;
    pGameplay_ReportSatisfactionArrow = nullptr;

    bool pad = Utilities::isiPad();
    auto size = sizeOf(panel);
    // An up or down arrow beside a change, none beside no change.
    auto arrow = [&](bool up, engine::Label* label, float padDy) {
        // On the iPad the arrow is placed from the middle of the panel; on a phone it goes 75 to
        // the right of its label and 1 lower. A missing label counts as standing at 0.
        engine::Point at = pad ? engine::Point {size.width / 2 - 40, size.height / 2 + padDy}
                               : engine::Point {(label ? label->position().x : 0) + 75,
                                   (label ? label->position().y : 0) - 1};
        return shownSprite(
            art(up ? "Gameplay_ArrowUp.png" : "Gameplay_ArrowDown.png", pad), at.x, at.y, panel, 0);
    };
    // The day's change, exact even where money and the start money lie far apart.
    long long money = static_cast<long long>(globals.money) - globals.lastDayMoney;
    // Starting at 500 and ending at 450 gives -50: a down arrow and the text "-50".
    if (money != 0)
        pGameplay_ReportMoneyArrow = arrow(money >= 1, pGameplay_ReportMoneyText.get(), 63);
    float satisfaction = globals.satisfaction - globals.lastDaySatisfaction;
    // The comparison is with exactly 0, so a change of 0.04 still gets an up arrow although the
    // text rounds to "0.0%".
    if (satisfaction != 0)
        pGameplay_ReportSatisfactionArrow
            = arrow(satisfaction > 0, pGameplay_ReportSatisfactionText.get(), -17);

    if (pGameplay_ReportMoneyText)
        pGameplay_ReportMoneyText->setString(foundation::format("%lld", money));
    if (pGameplay_ReportSatisfactionText)
        pGameplay_ReportSatisfactionText->setString(
            foundation::format("%.1f%%", double(satisfaction)));
    if (pGameplay_ReportHappyText)
        pGameplay_ReportHappyText->setString(foundation::format("%d", globals.customerToday));
    if (pGameplay_ReportAngryText)
        pGameplay_ReportAngryText->setString(foundation::format("%d", globals.customerLeaveToday));
}

// Shows what the next level asks for, or only a title once the cap is reached. The two branches
// set opposite visibility on the stars and the level text, so each must set all of it for a later
// report to come out right.
void Interface::fillReportRequirements() {
    auto& globals = GameGlobals::shared();
    // The cap follows the level packs active now, so that a pack switched on since
    // the last report counts at once.
    if (int cap = Shop::levelCapFromPacks(); cap > firstLevelCap)
        globals.levelCap = cap;
    // The larger value wins: a stored cap of 0 gives 20, one of 30 stays 30.
    int cap = std::max(globals.levelCap, firstLevelCap);
    int level = globals.shopLevel;
    auto setTitle = [this](char const* key) {
        if (pGameplay_ReportRequirementTitle)
            pGameplay_ReportRequirementTitle->setString(localized(key));
    };
    // A shop standing exactly at the cap already counts as finished. With a cap of 20, level 19
    // still shows requirements and level 20 doesn't.
    if (level >= cap) {
        for (auto& star : pGameplay_LvReqStar) {
            if (star)
                star->setVisible(false);
        }
        if (pGameplay_ReportLvlText)
            pGameplay_ReportLvlText->setVisible(false);
        setTitle("SHOP_NEWLEVEL");
        if (pGameplay_LvReqMoneyText)
            pGameplay_LvReqMoneyText->setVisible(false);
        if (pGameplay_LvReqSatisfactionText)
            pGameplay_LvReqSatisfactionText->setVisible(false);
        return;
    }
    bool pad = Utilities::isiPad();
    auto size = sizeOf(pGameplay_Report.get());
    // This is the point the level text is centred around; the stars and the text below are all
    // placed from it.
    engine::Point anchor = pad ? engine::Point {size.width / 2 - 163, size.height / 2 - 160}
                               : engine::Point {136, 45};
    for (int i = 0; i < int(pGameplay_LvReqStar.size()); ++i) {
        auto* star = pGameplay_LvReqStar[size_t(i)].get();
        if (!star)
            continue;
        // The first and the fifth flank the level text.
        star->setVisible(i == 0 || i == 4);
        // Stars stand 28 apart with the third on the anchor. On a phone the first lands at 136 -
        // 56 = 80 and the fifth at 136 + 56 = 192. Any star past the fifth stays hidden and
        // unmoved.
        if (i < 5)
            star->setPosition({anchor.x + float(i - 2) * 28, anchor.y});
    }
    if (auto* text = pGameplay_ReportLvlText.get()) {
        text->setPosition({anchor.x, anchor.y - 3});
        // The text names the level being worked towards, one above the current one, while the
        // requirement lookups below take the current level.
        text->setString(foundation::format(localized("TOPBAR_LEVEL_FMT"), level + 1));
        text->setVisible(true);
    }
    setTitle("SHOP_LVLREQ");
    if (pGameplay_LvReqMoneyText)
        pGameplay_LvReqMoneyText->setString(
            foundation::format("%lld", Shop::moneyRequirement(level)));
    // The doubled percent sign prints a single one after the number.
    if (pGameplay_LvReqSatisfactionText)
        pGameplay_LvReqSatisfactionText->setString(
            foundation::format("%.1f%%", double(Shop::satisfactionRequirement(level, cap))));
}

// Clears the state at once and lets the panel shrink for 0.3 seconds. The panel is kept at scale 0
// for the next showReport().
void Interface::hiddenReport() {
    curUIState_ = UIStateNone;
    hiddenBanner();
    if (auto* panel = pGameplay_Report.get()) {
        panel->stopAllActions();
        panel->runAction(engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.1f, 1.2f),
            engine::ScaleTo::actionWithDuration(0.2f, 0.0f)));
    }
}

void Interface::showNextDayButton() {
    // The tab bar goes to the shop's current tab before it extends, so it opens on the right page.
    // The tabs and the item bubbles come out even when there is no button to show.
    if (pTabBar) {
        if (auto* shop = GameGlobals::shared().shop.get())
            pTabBar->selectTab(shop->getShopTab(), true);
        pTabBar->extendTabs();
    }
    if (pItemBar)
        pItemBar->setBubblesVisible(true);
    auto* button = pGameplay_NextDayButton.get();
    if (!button)
        return;
    button->setVisible(true);
    button->stopAllActions();
    auto size = button->contentSize();
    float x = (Utilities::isiPad() ? 1024.0f : 480.0f) - size.width / 2;
    // Starts just below the screen and rises to rest in the lower right corner. A centred button
    // of 100 by 60 on a phone stands at x 430 and moves from y -30 to 30.
    button->setPosition({x, -size.height / 2});
    button->runAction(engine::MoveTo::actionWithDuration(1.0f, {x, size.height / 2}));
}

// Undoes showNextDayButton(): the button sinks below the edge in its own column, the tabs retract
// and the bubbles disappear. It is also called when a new day is started from the quest report or
// the VIP question.
void Interface::hiddenNextDayButton() {
    if (auto* button = pGameplay_NextDayButton.get()) {
        button->stopAllActions();
        auto size = button->contentSize();
        button->runAction(
            engine::MoveTo::actionWithDuration(1.0f, {button->position().x, -size.height / 2}));
    }
    if (pTabBar)
        pTabBar->retractTabs();
    if (pItemBar)
        pItemBar->setBubblesVisible(false);
}

// --- day banners ---

void Interface::showNewDay() {
    fadeBanner(pGameplay_NewDay.get());
}

void Interface::showPonyNewDay() {
    fadeBanner(pGameplay_PonyNewDay.get());
}

// --- VIP-day question ---

void Interface::showVIPDayWarning() {
    // The daily challenge is dropped when the question is asked, not when it is answered, and even
    // if the panel is missing.
    if (auto* shop = GameGlobals::shared().shop.get())
        shop->clearDailyChallenge();
    curUIState_ = UIStateVIPDayWarning;
    auto* panel = pGameplay_VIPWarning.get();
    if (!panel)
        return;
    bool pad = Utilities::isiPad();
    panel->setVisible(true);
    // The panel waits below the screen and slides up to the middle in 0.2 seconds, so it must be
    // placed before the move starts.
    panel->setPosition(pad ? engine::Point {512, -400} : engine::Point {240, -200});
    panel->stopAllActions();
    // Slots 0 and 1 may still hold buttons from another screen, so both are released before the
    // yes and no buttons take them.
    releaseButton(0);
    releaseButton(1);
    addButtonToSprite(panel, "BUTTON_YES", 0, pad ? -200 : -125, pad ? -100 : -90);
    addButtonToSprite(panel, "BUTTON_NO", 1, pad ? 200 : 125, pad ? -100 : -90);
    panel->runAction(engine::MoveTo::actionWithDuration(
        0.2f, pad ? engine::Point {512, 384} : engine::Point {240, 160}));
    if (auto* engine = SoundEngine::sharedManager())
        engine->setVolumeMusicTrack(0);
    playSound("EventRichLady");
}

// Closes the question and goes straight on to the next day. The button, tabs and bubbles of the
// after-hours screen are put away before the shop changes phase.
void Interface::hideVIPDayWarning() {
    curUIState_ = UIStateNone;
    if (auto* panel = pGameplay_VIPWarning.get()) {
        panel->stopAllActions();
        panel->runAction(engine::MoveTo::actionWithDuration(0.2f, {240, -300}));
    }
    playSound("Click");
    hiddenNextDayButton();
    if (auto* shop = GameGlobals::shared().shop.get()) {
        // showNextDayButton() reads this value to choose the tab it selects.
        shop->setShopTab(0);
        // Shopping mode must end before the pre-working hour starts.
        shop->endShoppingMode();
        shop->startPreWorkingHour();
    }
}

// --- seasons bonus ---

void Interface::showSeasonsBonus(int type) {
    curUIState_ = UIStateSeasonsBonus;
    if (!pLayer)
        return;
    bool pad = Utilities::isiPad();
    // A panel left from an earlier bonus is taken off the layer first, as the assignment below
    // replaces the reference to it.
    removeFromLayer(pSeasonsBouns_Bg.get());
    pSeasonsBouns_Bg = GraphicEngine::createSprite(
        art("Gameplay_UpgradeMenu.png", pad), pad ? 512 : 240, pad ? 384 : 160, pLayer, 10010);
    auto* panel = pSeasonsBouns_Bg.get();
    auto size = sizeOf(panel);
    pSeasonsBouns_Text = boxLabel(localized("SEASONS_BONUS_NAME"), {300, 30}, 26, white, panel, 1,
        {size.width / 2, size.height - 30});
    // Only types 1 to 3 have a description: type 2 looks up "SEASONS_BONUS_DESC_2". Any other type
    // shows just the name.
    if (type >= 1 && type <= 3)
        pSeasonsBouns_Text = boxLabel(localized(foundation::format("SEASONS_BONUS_DESC_%d", type)),
            {500, 200}, 20, white, panel, 1, {size.width / 2, size.height - 220});
    panel->setVisible(true);
    panel->setPosition(pad ? engine::Point {512, -400} : engine::Point {240, -200});
    panel->stopAllActions();
    // The bonus has slot 9 for its single button, apart from slots 0 and 1 of the yes and no
    // questions. hideSeasonsBonus() frees the same slot.
    releaseButton(9);
    addButtonToSprite(panel, "BUTTON_YES", 9, pad ? 0 : -125, pad ? -100 : -90);
    panel->runAction(engine::MoveTo::actionWithDuration(
        0.2f, pad ? engine::Point {512, 384} : engine::Point {240, 160}));
}

// Unlike the other panels this one disappears at once, with no closing action. Its button is
// released and the panel taken off the layer before the references are dropped, and the next
// showing builds everything again.
void Interface::hideSeasonsBonus() {
    curUIState_ = UIStateNone;
    if (pSeasonsBouns_Bg)
        pSeasonsBouns_Bg->stopAllActions();
    playSound("Click");
    releaseButton(9);
    removeFromLayer(pSeasonsBouns_Bg.get());
    pSeasonsBouns_Bg = nullptr;
    pSeasonsBouns_Text = nullptr;
}

// --- pony-day message ---

void Interface::showPonyDayPopup() {
    // Having no message is the normal case and simply shows nothing. Unlike the panels above, this
    // popup leaves curUIState_ as it is.
    auto message = ponyDayMessage();
    if (!message || !pLayer)
        return;
    // The returned node is kept in a member, and its depth of 10011 puts it one above the seasons
    // panel.
    pPonyDayPopup = showPonyDayPopupWithText(*message, pLayer, 10011);
}

std::optional<std::string> Interface::ponyDayMessage() {
    return serverkit::PonyDayDirectiveHandler::getMessage();
}

base::Ref<engine::SceneNode> Interface::showPonyDayPopupWithText(
    std::string const& text, engine::SceneNode* parent, int z) {
    return PonyDayPopup::showWithText(text, parent, z);
}

}
