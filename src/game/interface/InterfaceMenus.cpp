// The purchase menus of the salon (item shop, furniture upgrade, staff hire) and the
// hooks of the daily challenge's report.

#include <game/interface/Interface.hpp>

#include <engine/AtlasSprite.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Format.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/progression/QuestController.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

using namespace interface_support;

namespace {

// Hides both kinds of ad through the view controller, and does nothing while the layer or its
// controller is missing.
void hideAds(MainLayer* layer) {
    if (!layer)
        return;
    if (auto* controller = layer->pRootViewController()) {
        controller->hideBTXAd();
        controller->hideAdView();
    }
}

}

// Shared by the shop, upgrade and hire menus. At most one purchase dialog is open: an earlier one
// is taken off its parent before the new one is made.
void Interface::openPurchaseDialog(base::Dictionary const& item, int z, engine::Point from) {
    if (pPurchaseDialog) {
        removeFromParent(pPurchaseDialog);
        pPurchaseDialog = nullptr;
    }
    if (pTabBar)
        pTabBar->endTutorial();
    if (!pLayer)
        return;
    auto dialog = CCPurchaseDialog::initDialogWithDictionary(item, this);
    pLayer->addChild(dialog, z);
    // The field gets a plain pointer. After this function returns, the layer's child list is what
    // keeps the dialog alive, so the field must be cleared whenever the dialog is removed.
    pPurchaseDialog = dialog.get();
    dialog->showDialogFromPosition(from);
}

void Interface::showShopDialog(base::Ref<base::Dictionary> item) {
    if (!item)
        return;
    hideAds(pLayer);
    // The shop learns the current item before the dialog for it opens.
    if (auto* shop = GameGlobals::shared().shop.get())
        shop->setCurrentItem(item.get());
    bool pad = Utilities::isiPad();
    openPurchaseDialog(
        *item, 10005, pad ? engine::Point {512, 367.3f} : engine::Point {240, 147.5f});
    playSound("ClickForUpgrade");
}

// Accepts a general object and ignores anything that isn't furniture, null included. The dialog
// opens from the furniture's sprite, or from the origin if it has none.
void Interface::showUpgradeMenu(base::Object* object, bool purchase) {
    auto* furniture = dynamic_cast<QBY_Furniture*>(object);
    if (!furniture)
        return;
    hideAds(pLayer);
    // This reference keeps the furniture alive while its menu is open; hiddenUpgradeMenu() lets go
    // of it.
    pUpgradeFurn = base::Ref<QBY_Furniture>(furniture);
    auto item = upgradeMenuItem(*furniture, purchase);
    auto* sprite = furniture->pSprite();
    openPurchaseDialog(*item, 10006, sprite ? sprite->position() : engine::Point {});
}

void Interface::hiddenUpgradeMenu() {
    curUIState_ = UIStateNone;
    pUpgradeFurn = nullptr;
}

// Works like showUpgradeMenu(), but for a character, held in pHireChar until hiddenHireMenu().
void Interface::showHireMenu(base::Object* object) {
    auto* staff = dynamic_cast<QBY_Character*>(object);
    if (!staff)
        return;
    hideAds(pLayer);
    pHireChar = base::Ref<QBY_Character>(staff);
    auto item = hireMenuItem(*staff);
    auto* sprite = staff->pSprite();
    openPurchaseDialog(*item, 10006, sprite ? sprite->position() : engine::Point {});
}

void Interface::hiddenHireMenu() {
    curUIState_ = UIStateNone;
    pHireChar = nullptr;
}

void Interface::hideDimBG() {
    if (pGameplay_dimBG)
        pGameplay_dimBG->setVisible(false);
}

void Interface::showQuestReport(std::string const& questId) {
    auto* shop = GameGlobals::shared().shop.get();
    auto* quest = shop ? shop->questController()->getQuestById(questId) : nullptr;
    if (!quest || !pLayer) {
        foundation::log("No challenge \"%@\" to report", questId);
        return;
    }
    // While a bonus panel is up, the report is only noted by its id. There is room for one: a
    // later id replaces an earlier one that is still waiting.
    if (pGameplay_PPBonusBG || pGameplay_PPBonusBG2) {
        pendingQuestReport_ = questId;
        return;
    }
    if (pQuestReport)
        removeFromParent(pQuestReport.get());
    pQuestReport = QuestReport::initWithQuest(quest, this);
    pLayer->addChild(pQuestReport, 10020);
}

void Interface::didDismissQuestReport(QuestReport& report) {
    // Only the report now on display is removed. A late dismissal from one already replaced leaves
    // the new report alone. Once the reference is dropped the report may be gone, so it isn't used
    // below this block.
    if (pQuestReport.get() == &report) {
        removeFromParent(pQuestReport.get());
        pQuestReport = nullptr;
    }
    auto* shop = GameGlobals::shared().shop.get();
    if (!shop)
        return;
    int state = curUIState();
    // After hours with nothing else open, dismissing the report also starts the next day. Shopping
    // mode has to end before the pre-working hour begins, the same order as in
    // hideVIPDayWarning().
    if (shop->getShopState() == ShopStateAfterHours && state == UIStateNone) {
        playSound("Click");
        hiddenNextDayButton();
        hideInAppShop();
        hideAds(pLayer);
        shop->endShoppingMode();
        shop->startPreWorkingHour();
    } else if (state == UIStateQuestProgress) {
        shop->resumeGame();
        curUIState_ = UIStateNone;
    }
}

}
