// The salon's end of day: the after-hours view and the day's accounting (level-up,
// bonuses, achievements, the save and its upload, the report).

#include <foundation/UserDefaults.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/salon/ShopSupport.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GraphicEngine.hpp>

#include <algorithm>
#include <cmath>

namespace game {

using namespace shop_support;

namespace {

// Turns the running totals in GameGlobals into the outcome of the day. Shop::startNonWorkingHour
// drives the steps in a fixed order: the level cap from the packs first, then the climb in
// levelUpAgainstTotals, whose result steers the sound, the report and the bonuses. The steps share
// their data through GameGlobals, so those after the climb already see the raised shopLevel. What
// has been rewarded once is remembered in UserDefaults, apart from the day's own saves.
constexpr int defaultLevelCap = 20;
constexpr long long unreachableMoney = 2147483647;

// The "moneyReq" of the first level pack, active or not, that opens the level.
std::optional<long long> packMoneyRequirement(int level) {
    // A matching pack without "moneyReq" does not end the search, so a later entry for the same
    // level can still supply the price.
    auto entries = unpackedEntries();
    for (auto const& value : *entries) {
        auto* entry = value.dictionary();
        if (!entry || entry->objectForKey("type").stringValue() != "level")
            continue;
        auto* data = entry->objectForKey("data").dictionary();
        if (data && data->objectForKey("levelCap").intValue() == level
            && data->contains("moneyReq"))
            return data->objectForKey("moneyReq").intValue();
    }
    return std::nullopt;
}

// The level pack's data for the level, when the level is above 20.
void refreshLevelCapData() {
    auto& globals = GameGlobals::shared();
    // Cleared first, so that data of an earlier level does not linger when the level is 20 or
    // lower or no active pack matches.
    globals.levelCapData = nullptr;
    if (globals.shopLevel < 21)
        return;
    for (auto const& data : activePackData("level")) {
        if (data->objectForKey("levelCap").intValue() == globals.shopLevel) {
            globals.levelCapData = data->deepCopy();
            return;
        }
    }
}

void reportLevelAction(int slot, char const* key, bool compareIds) {
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // A nonzero value under the key ends the call, which lets reportLevelActions ask again at the
    // end of each day.
    if (defaults.integerForKey(key) != 0)
        return;
    if (compareIds && BountixSetting::getPayPerAction(slot) == BountixSetting::getBountixID())
        return;
    Shop::reportPayPerAction(slot, key);
}

// Raises the balance and the overall total together. Shop::pay lowers only petPoints, so
// overallPetPoints is not reduced by spending. The saturating addition keeps both from wrapping at
// the top of their range.
void addPetPoints(int amount) {
    auto& globals = GameGlobals::shared();
    globals.petPoints = addSaturating(globals.petPoints, amount);
    globals.overallPetPoints = addSaturating(globals.overallPetPoints, amount);
    globals.petPointsChanged = true;
    DataConrtoller::savePetPoints();
}

// The cap that the level packs open, when they open one.
void applyPackLevelCap() {
    // When the packs open nothing, the cap already in GameGlobals is left as it is. This runs
    // before levelUpAgainstTotals, which takes its loop limit from that cap.
    if (int cap = Shop::levelCapFromPacks(); cap != defaultLevelCap)
        GameGlobals::shared().levelCap = cap;
}

// The offer wall's actions for the levels reached.
void reportLevelActions() {
    int level = GameGlobals::shared().shopLevel;
    if (level > 1)
        reportLevelAction(3, "BTX_LVL2_ACTION", true);
    if (level > 4)
        reportLevelAction(4, "BTX_LVL5_ACTION", true);
    if (level > 8)
        reportLevelAction(5, "BTX_LVL10_ACTION", false);
}

// The day's report, then the day written in one batch and the leaderboard updated.
void showReportAndSave(bool levelUp) {
    auto& globals = GameGlobals::shared();
    if (auto* hud = interface())
        hud->showReport(levelUp);
    {
        DataManager::Batch batch;
        DataConrtoller::saveShopState(globals.shopState);
        DataConrtoller::saveDay();
        DataConrtoller::saveShopLevel();
        DataConrtoller::saveMoney();
        DataConrtoller::saveSatisfaction();
        DataConrtoller::saveCountingRecord();
    }
    SalonServices::shared().updateLeaderboard();
}

// The achievements of the day: customers lost, money made, satisfaction gained or
// lost, customers served and music at the higher levels.
void updateDayAchievements() {
    auto& globals = GameGlobals::shared();
    auto& services = SalonServices::shared();
    // Both differences are measured against the previous day's figures, so lastDayMoney and
    // lastDaySatisfaction must still hold those when this runs. The thresholds add up: a day that
    // earned 12000 reaches 16 and 17 but not 18.
    int dayMoney = globals.money - globals.lastDayMoney;
    float change = globals.satisfaction - globals.lastDaySatisfaction;
    int left = globals.customerLeaveToday;
    auto achieve = [&services](int number) { services.updateAchievement(number, 100); };
    // A count of -1 skips the achievements for lost customers altogether, while 0 counts as a day
    // on which nobody left. The level tests use the level after the climb: a day that begins at 6
    // and ends at 7 gives 33, not 30.
    if (left != -1) {
        if (left == 0) {
            achieve(27);
            if (globals.shopLevel == 6)
                achieve(30);
            if (globals.shopLevel == 7)
                achieve(33);
            if (globals.shopLevel == 8)
                achieve(35);
        }
        if (left > 9)
            achieve(32);
    }
    if (dayMoney >= 5000)
        achieve(16);
    if (dayMoney >= 10000)
        achieve(17);
    if (dayMoney >= 15000)
        achieve(18);
    // Also met by a day that lost money, since the difference is then negative.
    if (dayMoney < 1)
        achieve(19);
    if (change >= 10)
        achieve(20);
    if (change >= 15)
        achieve(21);
    if (change <= -10)
        achieve(22);
    if (change <= -15)
        achieve(23);
    if (globals.customerToday > 39)
        achieve(24);
    if (globals.customerToday > 59)
        achieve(25);
    if (globals.customerToday > 79)
        achieve(26);
    if ((globals.shopLevel == 7 || globals.shopLevel == 8) && globals.musicPlayCountToday == 0)
        achieve(28);
    services.checkUpdateAchievementsFromCurrentGame();
}

// The first day's bonus, once; then five Vov Azavuz for every level gained since the
// last level bonus.
void givePetPointBonuses(bool levelUp) {
    auto& globals = GameGlobals::shared();
    auto* hud = interface();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    if (defaults.integerForKey("PPBONUS_EOD1_BONUS") == 0 && globals.day == 1) {
        addPetPoints(10);
        defaults.setInteger(1, "PPBONUS_EOD1_BONUS");
        if (hud)
            hud->showEOD1Bonus();
    }
    if (!levelUp)
        return;
    int given = int(defaults.integerForKey("PPBONUS_EOL_BONUS"));
    if (given < globals.shopLevel) {
        // Each pass pays for one step up. With nothing recorded and a shop now at level 4, the
        // loop runs for 1, 2 and 3 and gives 15 points; with 4 recorded and level 6 it gives 10.
        for (int level = std::max(given, 1); level < globals.shopLevel; ++level)
            addPetPoints(5);
        // Recording the level reached keeps the same levels from being paid twice, also if the
        // shop climbs through them again from a lower level.
        defaults.setInteger(globals.shopLevel, "PPBONUS_EOL_BONUS");
        if (hud)
            hud->showEOLBonus();
    }
}

// A pony day ends with the day.
void endPonyDay() {
    auto& services = SalonServices::shared();
    if (!services.isPonyModeActive())
        return;
    services.setPonyModeActive(false);
    services.reloadPetsWithPonyMode(false);
    if (auto* hud = interface())
        hud->showPonyDayPopup();
}

}

// Gives the money needed to leave the given level for the next one, so level 1 yields 500, the
// price of reaching level 2. From 12 to 19 a straight line takes over: level 12 gives 13 * 802500
// - 7632500 = 2800000 and level 19 gives 8417500. From 20 on, the pack for level + 1 decides.
long long Shop::moneyRequirement(int level) {
    static constexpr long long table[12]
        = {0, 500, 2000, 8000, 20000, 30000, 40000, 50000, 200000, 1100000, 1400000, 2000000};
    if (level < 0)
        return 0;
    if (level < 12)
        return table[level];
    if (level < defaultLevelCap)
        return (long long)(level + 1) * 802500 - 7632500;
    // A level pack must say what its level costs; without that it cannot be reached.
    return packMoneyRequirement(level + 1).value_or(unreachableMoney);
}

// Takes the current level, like moneyRequirement, and gives the satisfaction needed for the next.
// Level 12 yields 13 * 1650 - 14950 = 6500. A next level above both 20 and the cap gets 1000000 as
// a barrier, so level 20 is blocked with cap 20 but needs 19700 with cap 21.
float Shop::satisfactionRequirement(int level, int cap) {
    static constexpr float table[12] = {0, 3, 20, 50, 90, 150, 300, 500, 1000, 2500, 3500, 5000};
    if (level + 1 > std::max(defaultLevelCap, cap))
        return 1000000;
    if (level < 0)
        return 0;
    if (level < 12)
        return table[level];
    // Levels 12 to 19 and, for the levels packs open, the same rule carried on.
    return float((level + 1) * 1650 - 14950);
}

// Counts upwards from 20 in a single pass and accepts a pack only when it opens exactly the next
// level. Packs for 21 and 22 in that order give 22; 21 and 23 give 21, because the gap stops the
// count. The order of the active packs matters too: 22 before 21 gives 21.
int Shop::levelCapFromPacks() {
    int cap = defaultLevelCap;
    for (auto const& data : activePackData("level")) {
        if (data->objectForKey("levelCap").intValue() == cap + 1)
            cap += 1;
    }
    return cap;
}

// The order matters: the pack cap must be known before the climb, the climb must be over before
// the level is shown, reported and saved, and the bonuses need both its result and the new level.
void Shop::startNonWorkingHour() {
    openTheDoor();
    // A declined challenge lasts the day only.
    bDeclinedChallengeMode = false;
    DataConrtoller::saveDeclinedVIPDay(false);
    applyPackLevelCap();
    startAfterHours();
    stopTheStaff();
    bool levelUp = levelUpAgainstTotals();
    pushSaveEveryTenthDay();
    endTheDaysEffects();
    showTheLevel(levelUp);
    reportLevelActions();
    showReportAndSave(levelUp);
    updateDayAchievements();
    givePetPointBonuses(levelUp);
    endPonyDay();
    reportDailyChallenge();
    checkChallengeAchievements();
}

void Shop::openTheDoor() {
    if (!bBlockCustomers)
        return;
    // The search ends at the first empty slot or at the first piece of type 10. blockCustomers
    // clears the flag and slides that piece's sprite back.
    for (auto& piece : pFurniture) {
        if (!piece)
            break;
        if (piece->furnType() == 10) {
            blockCustomers(false, piece.get());
            break;
        }
    }
}

void Shop::startAfterHours() {
    if (auto* engine = SoundEngine::sharedManager()) {
        engine->playMusicTrack("qrn_hellomyfriend_v2.mp3");
        engine->setMusicTrackLoop(true);
        // Starting from volume 0 lets the looping track rise from silence over half a second.
        engine->setVolumeMusicTrack(0);
        engine->fadeToVolumeMusicTrack(1.0f, 0.5f);
    }
    // This is the state that showReportAndSave later writes, so it has to be set before that step.
    GameGlobals::shared().shopState = ShopStateAfterHours;
    bShopOpen = false;
    if (auto* hud = interface()) {
        hud->hiddenPauseButton();
        hud->hiddenHelpButton();
    }
}

void Shop::stopTheStaff() {
    for (auto& staff : pStaff) {
        if (!staff)
            continue;
        // Each staff member is halted and loses the remaining path, but only enabled ones are
        // faded out.
        staff->stop();
        staff->cleanWalkPath();
        if (staff->bEnable())
            GraphicEngine::fadeOutAtlasSprite(staff->pSprite(), 0.5f);
    }
}

// Climbs as many levels as the totals allow in one evening and tells whether there was at least
// one. Money and satisfaction are compared, not spent. With 9000 money and 60 satisfaction, level
// 1 passes 500 and 3, level 2 passes 2000 and 20, level 3 passes 8000 and 50, and level 4 stops at
// 20000, so the shop ends at 4.
bool Shop::levelUpAgainstTotals() {
    auto& globals = GameGlobals::shared();
    refreshLevelCapData();
    bool levelUp = false;
    int cap = std::max(defaultLevelCap, globals.levelCap);
    while (globals.shopLevel < cap) {
        int level = globals.shopLevel;
        if (double(globals.money) < double(moneyRequirement(level)))
            break;
        // Brought up to date before the satisfaction check, because satisfactionRequirement puts
        // its barrier above this cap.
        if (int packs = levelCapFromPacks(); packs != defaultLevelCap)
            globals.levelCap = packs;
        float needed = satisfactionRequirement(level, globals.levelCap);
        if (!(globals.satisfaction >= needed))
            break;
        globals.shopLevel = level + 1;
        levelUp = true;
    }
    return levelUp;
}

// Runs on days divisible by ten, after the climb, so the new level is already in place when the
// save is made and exported.
void Shop::pushSaveEveryTenthDay() {
    if (GameGlobals::shared().day % 10 != 0)
        return;
    saveAllData();
    SalonServices::shared().pushSaveData(DataConrtoller::exportSaveData());
}

void Shop::endTheDaysEffects() {
    itemEffectCtrl_->cancelAllEffects();
    // The name doubles as the sign that a consumable's sound is in use; clearing it keeps
    // startConsumableMusicNamed from stopping that sound again.
    if (!mConsumableSFX.empty()) {
        if (auto* engine = SoundEngine::sharedManager())
            engine->stopSoundName(mConsumableSFX);
        mConsumableSFX.clear();
    }
}

void Shop::showTheLevel(bool levelUp) {
    if (!levelUp) {
        playSound("ShowReport");
        return;
    }
    // levelUpAgainstTotals fetched the pack data for the level before the climb, so it is fetched
    // again for the level now reached.
    refreshLevelCapData();
    if (auto* hud = interface())
        hud->updateShopLevel();
    playSound("LevelUp");
    loadShop(GameGlobals::shared().shopLevel);
}

void Shop::reportDailyChallenge() {
    questCtrl_->markCompletedQuests();
    // Completed quests are marked before the active ones are read, and only the first active quest
    // is reported.
    if (auto active = questCtrl_->getActiveQuests(); !active.empty()) {
        if (auto* hud = interface())
            hud->showQuestReport(active.front()->quest_id());
    }
}

}
