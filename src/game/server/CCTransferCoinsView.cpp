/*
 * Runs the wheel that sells points for coins under a promotion. The settings come from the user
 * defaults: the program-wide ones go into the statics, the price curve into the instance. The step
 * methods translate between dial steps, coins and points. OK only asks the question;
 * confirmConversion checks the limit and the balance again, moves the amounts, saves them and
 * counts the use.
 */
#include <game/server/CCTransferCoinsView.hpp>

#include <game/interface/Interface.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/server/CCDragRotator.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/Utilities.hpp>

#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Format.hpp>
#include <foundation/UserDefaults.hpp>
#include <ui/Touch.hpp>

#include <climits>
#include <cmath>

namespace game {

namespace {

using namespace interface_support;

// The promotion's state, one copy for the program.
bool sActive = false;
int sMaxUsecount = 0;
int sUsecount = 0;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

// A stored number as an int: reals are truncated toward zero; everything saturates.
int integerOf(base::Value const& value) {
    // Reals take their own path because they can exceed even the long long range.
    if (value.kind() == base::Value::Kind::Real || value.kind() == base::Value::Kind::Decimal)
        return CCTransferWheel::saturatedInt(value.doubleValue());
    auto wide = value.longLongValue();
    // The value is compared while still wide, because narrowing first would lose the excess:
    // 3000000000 becomes INT_MAX, not a negative number.
    return wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : int(wide);
}

// The promotion's store, when it is a dictionary.
base::Ref<base::Dictionary> promotionStore() {
    return defaults().dictionaryForKey(CCTransferCoinsView::dataStoreKey);
}

int storedUsecount(int uid) {
    auto count = defaults().integerForKey(CCTransferCoinsView::runCountKey(uid));
    return count > INT_MAX ? INT_MAX : count < INT_MIN ? INT_MIN : int(count);
}

// Reads the program-wide values; answers the store for the instance's own.
base::Ref<base::Dictionary> loadPromotion() {
    // The reset comes first, so a missing store or key leaves the promotion off with no
    // conversions allowed, whatever an earlier load found.
    sActive = false;
    sMaxUsecount = 0;
    auto store = promotionStore();
    if (!store)
        return nullptr;
    if (store->contains("active"))
        sActive = store->objectForKey("active").boolValue();
    if (store->contains("freq"))
        sMaxUsecount = integerOf(store->objectForKey("freq"));
    sUsecount = storedUsecount(integerOf(store->objectForKey("uid")));
    return store;
}

}

base::Ref<CCTransferCoinsView> CCTransferCoinsView::node() {
    return base::make<CCTransferCoinsView>();
}

// Uid 7 gives xfercoins_runcount7. Since the uid is part of the key, a promotion with a new uid
// has a count of its own.
std::string CCTransferCoinsView::runCountKey(int uid) {
    return foundation::format("%@%d", runCountPrefix, uid);
}

void CCTransferCoinsView::loadStaticCachedValues() {
    loadPromotion();
}

bool CCTransferCoinsView::active() {
    return sActive;
}

int CCTransferCoinsView::max_usecount() {
    return sMaxUsecount;
}

int CCTransferCoinsView::usecount() {
    return sUsecount;
}

// The defaults are set before the store is read, and each key is tested for presence, so an absent
// setting keeps its default instead of turning into 0.
void CCTransferCoinsView::loadCachedValues() {
    mBaseCost = 10000.0;
    mCurveScale = 1.0;
    mStepSize = 10.0;
    auto store = loadPromotion();
    if (!store)
        return;
    if (store->contains("base"))
        mBaseCost = store->objectForKey("base").doubleValue();
    if (store->contains("scale"))
        mCurveScale = store->objectForKey("scale").doubleValue();
    if (store->contains("step"))
        mStepSize = integerOf(store->objectForKey("step"));
    mUID = integerOf(store->objectForKey("uid"));
}

// Reads the settings, takes a snapshot of both balances for the labels and builds the panel in
// phone coordinates. On the tablet the artwork is scaled by half, so the same positions serve both
// devices.
CCTransferCoinsView::CCTransferCoinsView() {
    loadCachedValues();
    mStepsPerRev = 10;
    // The panel keeps the phone's layout on the tablet too, where the art is twice the
    // phone's size: it is drawn at half its size there.
    if (Utilities::isiPad())
        artScale_ = 0.5f;
    auto const& globals = GameGlobals::shared();
    mCurMoney = globals.money;
    mCurPoints = globals.petPoints;

    // Every picture of the panel goes through this helper, so that none misses the tablet's scale.
    auto sprite = [this](std::string const& file, float x, float y, int z) {
        auto made = shownSprite(file, x, y, this, z);
        made->setScale(artScale_);
        return made;
    };
    mBackground = sprite("transfer_bg.png", 0, 0, 0);
    mBackground->setAnchorPoint({0, 0});
    mTitleText = boxLabel(localized("Transfer Money to Vov Azavuz"), {400, 50}, 18, white, this, 0,
        {10, 280}, engine::TextAlignment::Left);
    mTitleText->setAnchorPoint({0, 0.5f});
    addDial({130, 130});
    mCloseButton = sprite("btn_circleClose.png", 445, 295, 0);
    mTransferArrow = sprite("transfer_arrow2.png", 380, 125, 0);
    mMoneyIcon = sprite("Money_icon.png", 250, 170, 1);
    mMoneyIcon->setAnchorPoint({0, 0.5f});
    auto amount = [this](engine::Point at) {
        auto label = boxLabel("0", {200, 35}, 22, white, this, 1, at);
        label->setAnchorPoint({0, 0.5f});
        label->setStrokeColor(white);
        label->setStroke(true);
        return label;
    };
    mCostText = amount({280, 168});
    mPetPointIcon = sprite("PetPoint_IconSmall.png", 250, 90, 1);
    mPetPointIcon->setAnchorPoint({0, 0.5f});
    mPetPointText = amount({280, 88});
    mOKButton = sprite("transfer_btn_ok.png", 400, 30, 0);
    mCostBar = sprite("transfer_info_bar_01.png", 358, 170, 0);
    mPPBar = sprite("transfer_info_bar_01.png", 358, 90, 0);
    mWheel = sprite("transfer_wheel.png", 130, 130, 0);
    mWheelIcons = sprite("transfer_point.png", 130, 130, 0);
    addLamps();
    mModeButton = sprite("transfer_btn_change.png", 370, 295, 0);

    _ppStatus = sprite("PetPointValue.png", 225, 245, 0);
    auto pp = _ppStatus->position();
    auto ppSize = artSize(_ppStatus.get());
    _cashStatus = sprite("CashValue.png", 0, pp.y, 0);
    auto cashSize = artSize(_cashStatus.get());
    // The cash box is created at x 0 first because its place depends on its own width. It then
    // stands left of the points box with a gap of 10: widths of 100 and 120 would put its centre
    // at 225 - 50 - 60 - 10 = 105.
    _cashStatus->setPosition({pp.x - ppSize.width / 2 - cashSize.width / 2 - 10, pp.y});
    auto cash = _cashStatus->position();
    auto balance = [this](int value, engine::Point at, int z) {
        auto label = boxLabel(foundation::format("%d", value), {250, 50}, 16, balanceColor, this, z,
            at, engine::TextAlignment::Left);
        label->setAnchorPoint({0, 0.5f});
        return label;
    };
    _ppLabel = balance(mCurPoints, {pp.x - ppSize.width / 2 + 40, pp.y - 15}, 10);
    _cashLabel = balance(mCurMoney, {cash.x - cashSize.width / 2 + 30, cash.y - 15}, 11);
}

// The scale is squared along with the step, so doubling it makes each step cost four times as
// much. With the defaults step 1 costs 10000 coins, step 2 costs 40000 and step 3 costs 90000,
// while the points grow evenly by 10 a step.
int CCTransferCoinsView::coinsForStep(int n) const {
    double scaled = n * mCurveScale;
    return saturatedInt(mBaseCost * scaled * scaled);
}

int CCTransferCoinsView::gamePointsForStep(int n) const {
    return saturatedInt(n * mStepSize);
}

// The inverse of coinsForStep, rounded down so that the step found is one the coins can pay for.
// With the defaults 95000 coins give a root of about 3.08 and so step 3, which costs 90000. A
// change to the price formula has to be made in both methods.
int CCTransferCoinsView::stepsForCoins(int coins) const {
    return saturatedInt(std::floor(std::sqrt(coins / mBaseCost) / mCurveScale));
}

// The coins are what this wheel spends. They are read afresh, not taken from the snapshot made
// when the panel was built.
int CCTransferCoinsView::dialBalance() const {
    return GameGlobals::shared().money;
}

// Tests each button in turn and returns true whether or not one was hit. Closing and switching
// wheels need the interface and do nothing without it.
bool CCTransferCoinsView::ccTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    if (!touch)
        return true;
    auto point = convertTouchToNodeSpace(touch);
    auto interface = GameGlobals::shared().interface;
    if (hits(mCloseButton.get(), point) && interface)
        interface->hideTransferCoinsView();
    if (hits(mModeButton.get(), point) && interface) {
        interface->hideTransferCoinsView();
        interface->showTransferPPView();
    }
    // With the dial at a step that costs nothing there is nothing to confirm, so OK stays silent.
    if (hits(mOKButton.get(), point) && mCurStepMoney > 0) {
        askConfirmation(foundation::format(
            "Convert %d coins to %d Vov Azavuz? This is a limited time offer and can be done "
            "only once per promotion.",
            mCurStepMoney, mCurStepGamePoints));
    }
    return true;
}

// The use limit is tested before the balance, so a player who has used up the promotion sees the
// sold-out message even when short of coins. Both tests are made here because the state may have
// changed since the question was asked.
void CCTransferCoinsView::confirmConversion(int money, int gamePoints) {
    if (sUsecount >= sMaxUsecount) {
        AlertPresenter::shared().showAlert("", soldOutMessage, "OK");
        return;
    }
    auto& globals = GameGlobals::shared();
    auto interface = globals.interface;
    // The money only goes through the interface; without it, or when the coins no
    // longer cover the price, nothing is converted.
    if (!interface || globals.money < money) {
        foundation::log("CCTransferCoinsView: %d coins cannot be paid now", money);
        return;
    }
    interface->updateGameplayMoney(-money);
    // Points that would pass the largest int stop there instead of wrapping round to a negative
    // balance.
    globals.petPoints = addSaturating(globals.petPoints, gamePoints);
    DataConrtoller::savePetPoints();
    DataConrtoller::saveMoney();
    // The running count and the stored one advance together, so the next load of the promotion
    // reads the same number. This line is reached only after a completed conversion; refused ones
    // do not use up a turn.
    sUsecount = sUsecount == INT_MAX ? INT_MAX : sUsecount + 1;
    defaults().setInteger(sUsecount, runCountKey(mUID));
    playSound("Money");
    interface->hideTransferCoinsView();
}

}
