/*
 * Ties the wheel's base screen to the game's balances, sounds and other screens. The money and
 * game point figures are copies of GameGlobals, taken again when the view loads or appears and
 * after each change; a change goes to the globals first, is saved, and is then copied back. Tokens
 * bypass the globals: _credit holds them and each change is written to the user defaults. With
 * autoplay on, the update tick also calls the spin and package click handlers itself.
 */
#include <game/progression/MyLuckyWheelViewController.hpp>

#include <foundation/Random.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/SoundEngine.hpp>
#include <ui/Button.hpp>

namespace game {

namespace {

struct Package {
    int price;
    int tokens;
};

// Indexed by package number: 3 points buy 1 token, 20 buy 7 and 50 buy 20. Prices have to rise
// with the index, because autoplay walks down from index 2 to find the dearest one it can pay for.
// That 2 and the bound of 3 in the getters are written out separately and must follow the table's
// length.
constexpr Package packages[] = {{3, 1}, {20, 7}, {50, 20}};

void playSound(char const* file) {
    if (auto* sound = SoundEngine::sharedManager())
        sound->playSoundEffect(file);
}

RootViewController* rootViewController() {
    auto* delegate = QuillabyAppDelegate::sharedDelegate();
    return delegate ? delegate->viewController() : nullptr;
}

}

base::Ref<MyLuckyWheelViewController> MyLuckyWheelViewController::create() {
    return base::make<MyLuckyWheelViewController>();
}

int MyLuckyWheelViewController::storedCredit() {
    return int(foundation::UserDefaults::standardUserDefaults().integerForKey(CreditKey));
}

// Outside a salon day the save holds the balances; during one the game holds the day's
// money, not yet saved, and reading the save would throw it away.
void MyLuckyWheelViewController::reloadBalances() {
    auto& globals = GameGlobals::shared();
    if (globals.curProgramState != ProgramStateShop) {
        DataConrtoller::loadMoney();
        DataConrtoller::loadLastDayMoney();
        DataConrtoller::loadPetPoints();
    }
    _money = globals.money;
    _gamePoint = globals.petPoints;
}

void MyLuckyWheelViewController::viewDidLoad() {
    // Balances and tokens are filled before the base class runs, so its set-up finds the stored
    // values instead of zeros when it asks for them.
    reloadBalances();
    _credit = storedCredit();
    LuckyWheelViewController::viewDidLoad();
}

// Purchases made in the store or the offer wall over the wheel show when it returns.
void MyLuckyWheelViewController::viewDidAppear(bool animated) {
    LuckyWheelViewController::viewDidAppear(animated);
    reloadBalances();
    updateGamePointLabel();
    updatePackageButton();
}

void MyLuckyWheelViewController::dismiss() {
    LuckyWheelViewController::dismiss();
    dismissModalViewController(true);
}

void MyLuckyWheelViewController::update(foundation::Timer* timer) {
    LuckyWheelViewController::update(timer);
    if (!autoplay_)
        return;
    // Roughly one tick in 60 spins, so the pace of autoplay follows the tick rate.
    if (foundation::random() % 60 == 0)
        spinOnClick(iSpinButton());
    if (getCredit() > 0)
        return;
    // Dearest first: with 25 points package 2 (50) is passed over and package 1 (20) is bought;
    // below 3 points nothing is pressed. The return keeps it to one purchase a tick.
    for (int package = 2; package >= 0; --package) {
        if (getGamePoint() >= getPackageGamePoint(package)) {
            packageOnClick(iPackageButton(package));
            return;
        }
    }
}

void MyLuckyWheelViewController::buyPointOnClick(ui::Control* sender) {
    if (auto* root = rootViewController())
        root->showInAppPurchaseWithViewController(this);
    LuckyWheelViewController::buyPointOnClick(sender);
}

void MyLuckyWheelViewController::earnFreePointOnClick(ui::Control*) {
    if (auto* root = rootViewController())
        root->showBountixOffersWithViewController(this);
    // The base handler is not called here, unlike in buyPointOnClick, so the click sound is played
    // directly.
    playClickSound();
}

void MyLuckyWheelViewController::addMoney(int amount) {
    auto& globals = GameGlobals::shared();
    globals.money = addSaturating(globals.money, amount);
    // Both totals move by the same amount, so a prize leaves the difference between them as it
    // was, short of the limits.
    globals.lastDayMoney = addSaturating(globals.lastDayMoney, amount);
    DataConrtoller::saveMoney();
    DataConrtoller::saveLastDayMoney();
    _money = globals.money;
}

// Spending arrives here too, as a negative amount: a price of 20 comes in as -20 and goes through
// the same save and copy.
void MyLuckyWheelViewController::addGamePoint(int amount) {
    auto& globals = GameGlobals::shared();
    globals.petPoints = addSaturating(globals.petPoints, amount);
    globals.petPointsChanged = true;
    DataConrtoller::savePetPoints();
    _gamePoint = globals.petPoints;
}

int MyLuckyWheelViewController::getCredit() {
    // Zero also means "ask the store again", so tokens that other code has stored are noticed once
    // the held count has run out.
    if (_credit == 0)
        _credit = storedCredit();
    return _credit;
}

void MyLuckyWheelViewController::addCredit(int amount) {
    _credit += amount;
    foundation::UserDefaults::standardUserDefaults().setInteger(_credit, CreditKey);
}

int MyLuckyWheelViewController::getPackageGamePoint(int package) {
    // An index outside 0 to 2 gives 0 instead of reading past the table.
    return package >= 0 && package < 3 ? packages[package].price : 0;
}

int MyLuckyWheelViewController::getPackageCredit(int package) {
    return package >= 0 && package < 3 ? packages[package].tokens : 0;
}

void MyLuckyWheelViewController::playClickSound() {
    playSound("0015.wav");
}

void MyLuckyWheelViewController::playSpinSound() {
    playSound("npc_shop_sell_v2.wav");
}

void MyLuckyWheelViewController::playSpawnAwardSound() {
    playSound("EFFA002.wav");
}

void MyLuckyWheelViewController::playGetAwardSound() {
    playSound("token_jangle03.wav");
}

void MyLuckyWheelViewController::playBuyCreditSound() {
    playSound("npc_shop_sell_v2.wav");
}

}
