/*
 * Moves progress and settings between the running game and the key-value store behind DataManager.
 * For values that GameGlobals holds, a load copies the stored value or a default into the field
 * and a save writes the field back, so a load has to come before the first save or the field's old
 * content replaces what was stored. Other operations go straight to the store. Whether a key
 * contains "DATA_" settles what resetData wipes, exportSaveData copies and importSaveData accepts.
 * Operations that change several keys open a Batch first, and it lasts until their scope ends.
 */
#include <game/shell/DataConrtoller.hpp>

#include <base/Log.hpp>
#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/ResourceLookup.hpp>
#include <game/shell/ServerEventQueue.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace game {

namespace {

// A progress key has to contain this mark: without it the value would survive resetData and be
// missing from exportSaveData. A settings key must not contain it, for the opposite reason.
constexpr char const* saveDataMark = "DATA_";

constexpr char const* keyDay = "DATA_DAY";
constexpr char const* keyMaxDay = "DATA_MAX_DAY";
constexpr char const* keyShopLevel = "DATA_SHOPLEVEL";
constexpr char const* keyMaxShopLevel = "DATA_MAX_SHOPLEVEL";
constexpr char const* keyMoney = "DATA_MONEY";
constexpr char const* keyMaxMoney = "DATA_MAX_MONEY";
constexpr char const* keySatisfaction = "DATA_SATISFACTION";
constexpr char const* keyMaxSatisfaction = "DATA_MAX_SATISFACTION";
constexpr char const* keyShopTime = "DATA_SHOPTIME";
constexpr char const* keyLastDayMoney = "DATA_LASTDAYMONEY";
constexpr char const* keyAverageCashflow = "DATA_AVG_DAILY_CASHFLOW";
constexpr char const* keyLastDaySatisfaction = "DATA_LASTDAYSATISFACTION";
constexpr char const* keyAverageSatisfactionChange = "DATA_AVG_DAILY_SATCHANGE";
constexpr char const* keyShopState = "DATA_SHOPSTATE";
constexpr char const* keyFurnitureType = "DATA_FURNTYPE";
constexpr char const* keyFurnitureLevel = "DATA_FURNLEVEL";
// The spelling is part of the saved data: with any other, durabilities already stored would read
// as 0.
constexpr char const* keyFurnitureDurability = "DATA_FURNDURABLITY";
constexpr char const* keyStaffEnable = "DATA_STAFFENABLE";
constexpr char const* keyStaffLevel = "DATA_STAFFLEVEL";
constexpr char const* keyChallengeCompleted = "DATA_CHALLENGE_COMPLETED";
constexpr char const* keyChallengeFailed = "DATA_CHALLENGE_FAILED";
constexpr char const* keyChallengeConsecutive = "DATA_CHALLENGE_CONSECUTIVE";
// Holds a flag, not a day number.
constexpr char const* keyDeclinedVIPDay = "DATA_DECLINEDVIPDAY";

constexpr char const* keyEmail = "SYS_EMAIL";
constexpr char const* keyMusic = "SYS_BGM";
constexpr char const* keyEffects = "SYS_SFX";
// Serves both as the base of the numbered prize keys and as the text by which erasePrize finds
// them, so no unrelated key may contain it.
constexpr char const* keyPrize = "SYS_PRIZE";
constexpr char const* keyChallenge = "SYS_CHALLENGE";
constexpr char const* keyPetPoints = "SYS_PETPOINTS";
constexpr char const* keyOverallPetPoints = "SYS_OVERALLPETPOINTS";
constexpr char const* keyPetPointsSpent = "SYS_PETPOINTS_SPENT";
constexpr char const* keyPetPointsPurchased = "SYS_PETPOINTS_PURCHASED";
constexpr char const* keyPetPointsEarned = "SYS_PETPOINTS_EARNED";
constexpr char const* keyCreditedTransactions = "SYS_CREDITED_TRANSACTIONS";
constexpr char const* keyUnansweredOfferSpend = "SYS_OFFER_SPEND_SENT";

constexpr char const* defaultThemeUid = "thm_000";
// The states of a theme, stored as a number under the theme's own uid. Those uids lack the "DATA_"
// mark, which is why resetData has to treat themes separately.
constexpr int themeOwned = 1;
constexpr int themeInUse = 2;

// Ties a stored key to a GameGlobals field through a pointer to member, so loading and saving walk
// one table and cannot disagree. A counter added to the table is loaded and saved without further
// code, but resetCountingRecord names its fields itself.
struct Counter {
    char const* key;
    int GameGlobals::*field;
};

// In the order the record is written.
constexpr std::array<Counter, 19> countingRecord = {{
    {"DATA_CUSTOMER_TODAY", &GameGlobals::customerToday},
    {"DATA_CUSTOMER_OVERALL", &GameGlobals::customerOverall},
    {"DATA_CUSTOMERLEAVE_TODAY", &GameGlobals::customerLeaveToday},
    {"DATA_CUSTOMERLEAVE_OVERALL", &GameGlobals::customerLeaveOverall},
    {"DATA_OVERALLMONEYEARNED", &GameGlobals::overallMoneyEarned},
    {"DATA_RICHLADYVISITCOUNT", &GameGlobals::richLadyVisitCount},
    {"DATA_PREZVISITCOUNT", &GameGlobals::prezVisitCount},
    {"DATA_SUPERVISITCOUNT", &GameGlobals::superVisitCount},
    {"DATA_MUSIC_PLAYCOUNT_TODAY", &GameGlobals::musicPlayCountToday},
    {"DATA_CUSTOMER_HAPPYCOUNT", &GameGlobals::customerHappyCount},
    {"DATA_CUSTOMER_HAPPYCOUNT_P", &GameGlobals::customerHappyCountP},
    {"DATA_CUSTOMER_ANGRYCOUNT", &GameGlobals::customerAngryCount},
    {"DATA_CUSTOMER_ANGRYCOUNT_P", &GameGlobals::customerAngryCountP},
    {"DATA_CUSTOMER_HURRYCOUNT", &GameGlobals::customerHurryCount},
    {"DATA_CUSTOMER_HURRYCOUNT_P", &GameGlobals::customerHurryCountP},
    {"DATA_CUSTOMER_INCOME", &GameGlobals::customerIncome},
    {"DATA_CUSTOMER_INCOME_P", &GameGlobals::customerIncomeP},
    {"DATA_CUSTOMER_SERVICE", &GameGlobals::customerService},
    {"DATA_CUSTOMER_SERVICE_P", &GameGlobals::customerServiceP},
}};

// Appends the number to the base: "DATA_FURNTYPE" and slot 3 give "DATA_FURNTYPE3". The mark in
// the base carries over, so numbered progress keys are wiped and exported like the plain ones.
std::string slotKey(char const* base, int slot) {
    return foundation::format("%@%d", base, slot);
}

GameGlobals& globals() {
    return GameGlobals::shared();
}

// Works on the stored total alone, with no copy in GameGlobals. The sum goes through addSaturating
// because a plain int addition that overflows is undefined behaviour.
void addToTotal(char const* key, int amount) {
    DataManager::setInt(addSaturating(DataManager::getIntForKey(key), amount), key);
}

// A running average that takes half of the new value; a stored 0 counts as no
// average yet, so the first value is taken whole.
float foldIntoAverage(char const* key, double value) {
    // With 200 stored, a new value of 100 gives 150, and a following 50 gives 100. Older values
    // fade by half with every call, so no count of samples has to be kept.
    double stored = DataManager::getFloatForKey(key, 0);
    double average = stored != 0 ? 0.5 * stored + 0.5 * value : value;
    DataManager::setFloat(float(average), key);
    return float(average);
}

// The mark may stand anywhere in the key, not just at its start, which is the same test that
// haveResumeData and resetData rely on.
bool isSaveDataKey(std::string_view key) {
    return foundation::containsString(key, saveDataMark);
}

// What the game reads back from a save: text and numbers through DataManager,
// flags stored as the platform's booleans, and lists of ids (the active
// challenges). Anything else would only be read back as nonsense.
bool isReadableSaveValue(base::Value const& value) {
    switch (value.kind()) {
    case base::Value::Kind::String:
        return foundation::isValidUtf8(*value.string());
    case base::Value::Kind::Boolean:
    case base::Value::Kind::Integer:
    case base::Value::Kind::Unsigned:
        return true;
    // NaN and infinity are turned away. A stored NaN maximum, for example, would never be raised
    // again, because comparing NaN with any number is false.
    case base::Value::Kind::Real:
        return std::isfinite(value.doubleValue());
    case base::Value::Kind::Array:
        // An empty list passes; one number, nested list or badly encoded string among the elements
        // fails the whole value.
        for (auto const& element : *value.array()) {
            if (!element.isString() || !foundation::isValidUtf8(*element.string()))
                return false;
        }
        return true;
    default:
        return false;
    }
}

// Needed after an import: GameGlobals would otherwise still hold the earlier values, and the next
// saveMoney or saveDay would write them over the imported ones. Other fields, such as the shop
// time and the counters, keep their content until their own load runs.
void reloadCoreValues() {
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
}

}

// --- progress ---

void DataConrtoller::loadDay() {
    globals().day = DataManager::getIntForKey(keyDay, 1);
}

void DataConrtoller::saveDay() {
    DataManager::Batch batch;
    int day = globals().day;
    DataManager::setInt(day, keyDay);
    // The maximum only rises. With nothing stored it reads as 0, so saving day 1 already records a
    // maximum of 1.
    if (DataManager::getIntForKey(keyMaxDay, 0) < day)
        DataManager::setInt(day, keyMaxDay);
}

void DataConrtoller::loadShopLevel() {
    globals().shopLevel = DataManager::getIntForKey(keyShopLevel, 1);
}

void DataConrtoller::saveShopLevel() {
    DataManager::Batch batch;
    int level = globals().shopLevel;
    DataManager::setInt(level, keyShopLevel);
    if (DataManager::getIntForKey(keyMaxShopLevel, 1) < level)
        DataManager::setInt(level, keyMaxShopLevel);
}

int DataConrtoller::getShopLevel() {
    return DataManager::getIntForKey(keyShopLevel, 1);
}

void DataConrtoller::loadMoney() {
    globals().money = DataManager::getIntForKey(keyMoney, 0);
}

void DataConrtoller::saveMoney() {
    DataManager::Batch batch;
    int money = globals().money;
    DataManager::setInt(money, keyMoney);
    // Spending leaves the maximum alone: going from 500 to 300 stores 300 as the money and keeps
    // 500 here.
    if (DataManager::getIntForKey(keyMaxMoney, 0) < money)
        DataManager::setInt(money, keyMaxMoney);
}

void DataConrtoller::loadSatisfaction() {
    globals().satisfaction = DataManager::getFloatForKey(keySatisfaction, 0);
}

void DataConrtoller::saveSatisfaction() {
    DataManager::Batch batch;
    float satisfaction = globals().satisfaction;
    DataManager::setFloat(satisfaction, keySatisfaction);
    if (DataManager::getFloatForKey(keyMaxSatisfaction, 0) < satisfaction)
        DataManager::setFloat(satisfaction, keyMaxSatisfaction);
}

void DataConrtoller::loadShopTime() {
    globals().shopTime = DataManager::getFloatForKey(keyShopTime, 0);
}

void DataConrtoller::saveShopTime() {
    DataManager::setFloat(globals().shopTime, keyShopTime);
}

void DataConrtoller::loadLastDayMoney() {
    globals().lastDayMoney = DataManager::getIntForKey(keyLastDayMoney, 0);
}

// Call it once for each finished day, since every call counts as a new sample. With an average of
// 100 and a value of 200, the first call gives 150 and a second call would push it to 175.
void DataConrtoller::saveLastDayMoney() {
    DataManager::Batch batch;
    int money = globals().lastDayMoney;
    DataManager::setInt(money, keyLastDayMoney);
    foldIntoAverage(keyAverageCashflow, money);
}

void DataConrtoller::storeLastDayMoney() {
    DataManager::setInt(globals().lastDayMoney, keyLastDayMoney);
}

void DataConrtoller::loadLastDaySatisfaction() {
    globals().lastDaySatisfaction = DataManager::getFloatForKey(keyLastDaySatisfaction, 0);
}

// Adds a sample to its average in the same way as saveLastDayMoney, so repeating the call for one
// day shifts the average again.
void DataConrtoller::saveLastDaySatisfaction() {
    DataManager::Batch batch;
    float satisfaction = globals().lastDaySatisfaction;
    DataManager::setFloat(satisfaction, keyLastDaySatisfaction);
    foldIntoAverage(keyAverageSatisfactionChange, satisfaction);
}

int DataConrtoller::getShopState() {
    return DataManager::getIntForKey(keyShopState, 2);
}

void DataConrtoller::saveShopState(int state) {
    DataManager::setInt(state, keyShopState);
}

int DataConrtoller::getFurnType(int slot) {
    return DataManager::getIntForKey(slotKey(keyFurnitureType, slot), -1);
}

void DataConrtoller::saveFurnType(int slot, int type) {
    DataManager::setInt(type, slotKey(keyFurnitureType, slot));
}

int DataConrtoller::getFurnLevel(int slot) {
    return DataManager::getIntForKey(slotKey(keyFurnitureLevel, slot), -1);
}

void DataConrtoller::saveFurnLevel(int slot, int level) {
    DataManager::setInt(level, slotKey(keyFurnitureLevel, slot));
}

// Answers 0 for a slot with nothing saved, unlike type and level, which answer -1; an empty slot
// can therefore not be told from a stored durability of 0 by this value.
int DataConrtoller::getFurnDurablity(int slot) {
    return DataManager::getIntForKey(slotKey(keyFurnitureDurability, slot), 0);
}

void DataConrtoller::saveFurnDurablity(int slot, int durablity) {
    DataManager::setInt(durablity, slotKey(keyFurnitureDurability, slot));
}

bool DataConrtoller::getStaffEnable(int index) {
    return DataManager::getBoolForKey(slotKey(keyStaffEnable, index), false);
}

void DataConrtoller::saveStaffEnable(int index, bool enable) {
    DataManager::setBool(enable, slotKey(keyStaffEnable, index));
}

int DataConrtoller::getStaffLevel(int index) {
    return DataManager::getIntForKey(slotKey(keyStaffLevel, index), 1);
}

void DataConrtoller::saveStaffLevel(int index, int level) {
    DataManager::setInt(level, slotKey(keyStaffLevel, index));
}

void DataConrtoller::logChallengeComplete() {
    DataManager::Batch batch;
    addToTotal(keyChallengeCompleted, 1);
    addToTotal(keyChallengeConsecutive, 1);
}

// Ends the streak but keeps the totals: two completions and then a failure leave 2 completed, 1
// failed and a streak of 0.
void DataConrtoller::logChallengeFailed() {
    DataManager::Batch batch;
    addToTotal(keyChallengeFailed, 1);
    DataManager::setInt(0, keyChallengeConsecutive);
}

int DataConrtoller::getChallengeCompleteCount() {
    return DataManager::getIntForKey(keyChallengeCompleted, 0);
}

int DataConrtoller::getChallengeFailCount() {
    return DataManager::getIntForKey(keyChallengeFailed, 0);
}

int DataConrtoller::getChallengeCompleteStreak() {
    return DataManager::getIntForKey(keyChallengeConsecutive, 0);
}

void DataConrtoller::saveDeclinedVIPDay(bool declined) {
    DataManager::setBool(declined, keyDeclinedVIPDay);
}

bool DataConrtoller::loadDeclinedVIPDay() {
    return DataManager::getBoolForKey(keyDeclinedVIPDay, false);
}

// A missing key sets its field to 0, so counts from a game played earlier in the same run do not
// linger in memory.
void DataConrtoller::loadCountingRecord() {
    auto& g = globals();
    for (auto const& counter : countingRecord)
        g.*counter.field = DataManager::getIntForKey(counter.key, 0);
}

void DataConrtoller::saveCountingRecord() {
    DataManager::Batch batch;
    auto const& g = globals();
    for (auto const& counter : countingRecord)
        DataManager::setInt(g.*counter.field, counter.key);
}

void DataConrtoller::resetCountingRecord() {
    auto& g = globals();
    g.customerToday = 0;
    g.customerOverall = 0;
    g.customerLeaveToday = 0;
    g.customerLeaveOverall = 0;
    g.overallMoneyEarned = 0;
    g.richLadyVisitCount = 0;
    g.prezVisitCount = 0;
    g.musicPlayCountToday = 0;
    // Writes the whole table, including the counters not zeroed above, with whatever GameGlobals
    // holds for them. Load the record first, or their stored values are replaced by the fields'
    // current content.
    saveCountingRecord();
}

// --- settings and Vov Azavuz ---

std::optional<std::string> DataConrtoller::getEmail() {
    return DataManager::getStringForKey(keyEmail);
}

void DataConrtoller::saveEmail(std::string_view email) {
    DataManager::setString(email, keyEmail);
}

void DataConrtoller::eraseEmail() {
    // Removes by matching text rather than by exact key, so any other key containing "SYS_EMAIL"
    // would go too.
    DataManager::removeAllKey(keyEmail);
}

bool DataConrtoller::getBgmEnable() {
    return DataManager::getBoolForKey(keyMusic, true);
}

void DataConrtoller::saveBgmEnable(bool enable) {
    DataManager::setBool(enable, keyMusic);
}

bool DataConrtoller::getSfxEnable() {
    return DataManager::getBoolForKey(keyEffects, true);
}

void DataConrtoller::saveSfxEnable(bool enable) {
    DataManager::setBool(enable, keyEffects);
}

int DataConrtoller::getPrize(int index) {
    return DataManager::getIntForKey(slotKey(keyPrize, index), 0);
}

void DataConrtoller::savePrize(int index, int value) {
    DataManager::setInt(value, slotKey(keyPrize, index));
}

void DataConrtoller::erasePrize() {
    // The numbered keys share this base, so they all go without the number of prizes being known
    // here.
    DataManager::removeAllKey(keyPrize);
}

bool DataConrtoller::getDailyChallengeEnabled() {
    return DataManager::getBoolForKey(keyChallenge, true);
}

void DataConrtoller::setDailyChallengeEnabled(bool enabled) {
    DataManager::setBool(enabled, keyChallenge);
}

void DataConrtoller::loadPetPoints() {
    auto& g = globals();
    g.petPoints = DataManager::getIntForKey(keyPetPoints, 0);
    // A store with a balance but no overall total starts the total at the balance: 120 points give
    // an overall 120, not 0.
    g.overallPetPoints = DataManager::getIntForKey(keyOverallPetPoints, g.petPoints);
    // Raised on every load and save, even when the numbers are the same as before; nothing in
    // these operations lowers it.
    g.petPointsChanged = true;
}

void DataConrtoller::savePetPoints() {
    DataManager::Batch batch;
    auto& g = globals();
    DataManager::setInt(g.petPoints, keyPetPoints);
    DataManager::setInt(g.overallPetPoints, keyOverallPetPoints);
    g.petPointsChanged = true;
}

// Adds to a lifetime total for reportStatistics and leaves the balance alone; the caller changes
// GameGlobals and calls savePetPoints itself. The same holds for the purchased and earned totals.
void DataConrtoller::logPetPointsSpent(int amount) {
    addToTotal(keyPetPointsSpent, amount);
}

void DataConrtoller::logPetPointsPurchased(int amount) {
    addToTotal(keyPetPointsPurchased, amount);
}

void DataConrtoller::logPetPointsEarned(int amount) {
    addToTotal(keyPetPointsEarned, amount);
}

bool DataConrtoller::isTransactionCredited(std::string_view identifier) {
    auto kept = DataManager::objectForKey(keyCreditedTransactions);
    // The pointer looks into kept, so kept has to live until the loop is done. It is null when the
    // key is missing or holds something other than a list, and then nothing counts as credited.
    auto const* list = kept.array();
    if (!list)
        return false;
    for (auto const& entry : *list) {
        // Entries that are not strings are passed over instead of ending the search.
        if (auto const* text = entry.string(); text && *text == identifier)
            return true;
    }
    return false;
}

void DataConrtoller::saveCreditedTransaction(std::string_view identifier) {
    // Keeps the list free of empty identifiers and duplicates, so saving the same transaction
    // twice changes nothing.
    if (identifier.empty() || isTransactionCredited(identifier))
        return;
    // A value of another kind under the key (a damaged save) starts the list anew.
    auto kept = DataManager::objectForKey(keyCreditedTransactions);
    // The new entry goes into a copy, which is then stored as a whole, so the change reaches the
    // store through setObject and not by altering a list in place.
    auto list = kept.array() ? kept.arrayRef()->copy() : base::Array::create();
    list->add(base::Value(std::string(identifier)));
    DataManager::setObject(base::Value(list), keyCreditedTransactions);
}

int DataConrtoller::getUnansweredOfferSpend() {
    // A negative stored amount reads as 0, so callers can take any positive answer as a spend
    // still waiting.
    return std::max(0, DataManager::getIntForKey(keyUnansweredOfferSpend, 0));
}

void DataConrtoller::saveUnansweredOfferSpend(int amount) {
    // Zero and negative amounts both clear the entry, by storing an empty value under the key.
    if (amount > 0)
        DataManager::setInt(amount, keyUnansweredOfferSpend);
    else
        DataManager::setObject(base::Value(), keyUnansweredOfferSpend);
}

// --- the whole save ---

void DataConrtoller::resetData() {
    // Keeps the wipe and the theme changes in one batch, so the file cannot show a wiped game with
    // two themes in use. GameGlobals is not touched: run the load operations afterwards, before
    // any save writes the old progress back.
    DataManager::Batch batch;
    DataManager::removeAllKey(saveDataMark);

    // Owned themes survive a new game; only the mark of the one in use goes back
    // to the default theme.
    auto& lookup = ResourceLookup::shared();
    auto path = lookup.pathForResource("StoreItemList.plist");
    auto items = path ? lookup.arrayWithContentsOfFile(*path) : nullptr;
    // When the item list cannot be found or read, the demotion is skipped, but the default theme
    // is still put in use below.
    if (items) {
        for (auto const& item : *items) {
            auto const* entry = item.dictionary();
            if (!entry)
                continue;
            auto const* type = entry->objectForKey("type").string();
            auto const* uid = entry->objectForKey("uid").string();
            // A missing or differently typed field gives a null pointer, so the null tests have to
            // come before the dereference. The uid must not be empty because it is used as a store
            // key.
            if (!type || *type != "theme" || !uid || uid->empty())
                continue;
            // Themes in any other state stay as they are: a theme at 2 becomes 1, and one already
            // at 1 keeps its 1.
            if (DataManager::objectForKey(*uid).intValue() == themeInUse)
                DataManager::setObject(themeOwned, *uid);
        }
    }
    // Has to follow the loop: if the default theme was the one in use, the loop has just turned it
    // down to owned, and this puts it back in use.
    DataManager::setObject(themeInUse, defaultThemeUid);
}

bool DataConrtoller::haveResumeData() {
    return DataManager::checkHaveKey(saveDataMark);
}

base::Ref<base::Dictionary> DataConrtoller::exportSaveData() {
    // The store's snapshot already holds copies of its lists.
    auto store = DataManager::dictionaryRepresentation();
    auto save = base::Dictionary::create();
    // With no progress stored the result is an empty dictionary, not null.
    for (auto const& [key, value] : *store) {
        if (isSaveDataKey(key))
            save->setObject(key, value);
    }
    return save;
}

bool DataConrtoller::importSaveData(base::Dictionary const* data) {
    // The readable entries are gathered here first and written only once the whole save has
    // passed, so a bad value found last cannot leave earlier ones in the store.
    std::vector<std::pair<std::string, base::Value>> accepted;
    bool refused = false;
    // A null save is treated like an empty one: nothing is written and the answer is true.
    if (data) {
        for (auto const& [key, value] : *data) {
            // Keeps a received save from changing settings, the points balance or the list of
            // credited transactions. Such a key is dropped without refusing the rest.
            if (!isSaveDataKey(key)) {
                foundation::log("Save import: left out \"%@\", which is not save data", key);
                continue;
            }
            if (!foundation::isValidUtf8(key) || !isReadableSaveValue(value)) {
                foundation::log("Save import: \"%@\" holds a value the game cannot read", key);
                // The walk goes on after a bad entry so that the log names every unreadable key,
                // not just the first.
                refused = true;
                continue;
            }
            accepted.emplace_back(key, value);
        }
    }
    if (refused) {
        base::logLine("Save import refused: the save data was left as it was");
    } else {
        // Every value was checked above, so the store takes each of them; the
        // store keeps copies, so the sender's lists stay the sender's. One batch,
        // so the file holds the imported save whole or not at all.
        {
            // The inner block ends this batch before synchronize runs. Writing merges with what is
            // stored: a save holding just "DATA_DAY" changes the day and leaves the stored money
            // as it was.
            DataManager::Batch batch;
            for (auto const& [key, value] : accepted)
                DataManager::setObject(value, key);
        }
        DataManager::synchronize();
    }
    reloadCoreValues();
    return !refused;
}

// Reads the store and not GameGlobals, so changes not yet saved are missing from the report. Each
// value goes out under its store key, with 0 for one never saved.
void DataConrtoller::reportStatistics() {
    auto event = base::Dictionary::create();
    auto addFloat = [&](char const* key) {
        // Numbers are sent as text: 12.5 becomes "12.500000" here, and an integer 42 becomes "42"
        // below.
        event->setObject(
            key, foundation::format("%f", double(DataManager::getFloatForKey(key, 0))));
    };
    auto addInt = [&](char const* key) {
        event->setObject(key, foundation::format("%d", DataManager::getIntForKey(key, 0)));
    };
    addFloat(keyAverageCashflow);
    addFloat(keyAverageSatisfactionChange);
    addInt(keyMaxDay);
    addInt(keyMaxMoney);
    addFloat(keyMaxSatisfaction);
    addInt(keyMaxShopLevel);
    addInt(keyPetPointsPurchased);
    addInt(keyPetPointsEarned);
    addInt(keyPetPointsSpent);

    auto* queue = ServerEventQueue::shared();
    // Without a queue the event is dropped, not kept for later; the totals stay in the store, so a
    // later report still includes them.
    if (!queue) {
        base::logLine("Statistics not sent: no game server connection");
        return;
    }
    queue->queueEvent(std::move(event));
}

}
