/*
 * Drives the salon's three power-ups from a touch on the bar to the end of their effect, frame by
 * frame. A press reaches the fixture as the bar's delegate, which takes one item off the count,
 * schedules a new effect with the shop and ties it to the button. The next frame starts the
 * effect, shows the announcement and pauses the shop; the effect's time runs down only after that
 * pause. Two more groups check the purchase data and level formulas without a salon, and the
 * announcements on their own.
 */
#include "salon/SalonDay.hpp"

#include <game/interface/CCIncomeDisplay.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/progression/IncomeBonusEffect.hpp>
#include <game/progression/ItemEffectAnim.hpp>
#include <game/progression/StaffSpeedEffect.hpp>
#include <game/progression/WildcardServiceEffect.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using game::CCItemBar;
using game::GameGlobals;
using game::ItemEffectAnim;
using game::PowerUpEffect;
using game::Shop;

// A working day with the power-up bar on the salon layer; the test is the bar's
// delegate and uses an item as the interface does: one off the count, a new effect
// scheduled with delay 0 and attached to the button.
class PowerUpTest : public test::SalonDayTest, public game::CCItemBarDelegate {
protected:
    void SetUp() override {
        SalonDayTest::SetUp();
        GameGlobals::shared().day = 2;
        game::DataConrtoller::saveDay();
        load();
        ASSERT_FALSE(shop->isPaused());
        ASSERT_EQ(shop->getShopState(), 2);
        bar = CCItemBar::init();
        layer->addChild(bar, 10002);
        bar->setBarPosition({330, 320});
        // Each button starts with 10 items at level 1. At that level the effects last 29, 19 and
        // 19 seconds, which the tests below count on.
        bar->addButton("IncomeBonus", "sp_instant2.png", 10, 1);
        bar->addButton("WildcardBonus", "sp_wildcard.png", 10, 1);
        bar->addButton("SpeedBonus", "sp_power_up.png", 10, 1);
        bar->setDelegate(this);
    }

    void ccItemBar(CCItemBar& itemBar, std::string const& name) override {
        // The count is changed first and decides the rest. If it cannot go down, no effect is
        // made, the button stays free and used stays null.
        if (!itemBar.modItemCountForButton(name, -1))
            return;
        base::Ref<PowerUpEffect> effect;
        if (name == "IncomeBonus")
            effect = game::IncomeBonusEffect::init();
        else if (name == "WildcardBonus")
            effect = game::WildcardServiceEffect::init();
        else
            effect = game::StaffSpeedEffect::init();
        // A delay of 0 still does not start the effect inside the press. It starts with the next
        // frame, so the tests run one frame() before they look for the announcement.
        shop->itemEffectCtrl()->scheduleEffectDelay(effect, 0);
        itemBar.attachItemEffect(effect, name);
        // Keeps the effect alive after the shop's timeline has dropped it, so a test can still
        // read its remaining time.
        used = effect;
    }

    // A finger on the button's picture.
    bool press(std::string const& name) {
        auto* timer = bar->timerSprite(name);
        auto size = timer->contentSize();
        auto at = timer->convertToWorldSpace({size.width / 2, size.height / 2});
        // World coordinates count y upwards and touches count it downwards on a screen 320 high,
        // so a button at world y 300 is touched at y 20.
        ui::TouchSet touches({ui::Touch::create(nullptr, nullptr, {at.x, 320 - at.y}, 1, 0)});
        return bar->ccTouchesBegan(touches, nullptr);
    }

    // Gives the first announcement on the layer, or null if there is none. The layer keeps owning
    // it, so the pointer must not be used after the announcement has gone.
    ItemEffectAnim* announcement() const {
        for (auto const& child : layer->children()) {
            if (auto* anim = dynamic_cast<ItemEffectAnim*>(child.get()))
                return anim;
        }
        return nullptr;
    }

    // A slot may be empty, and a customer may come without a pet, so each is asked for separately
    // and the nulls are left out.
    std::vector<game::QBY_Character*> customersAndPets() const {
        std::vector<game::QBY_Character*> all;
        for (int i = 0; i < Shop::customerSlots; ++i) {
            if (auto* customer = shop->getCustomer(i))
                all.push_back(customer);
            if (auto* pet = shop->getPet(i))
                all.push_back(pet);
        }
        return all;
    }

    // Frames until the announcement has gone and the salon runs again; the seconds
    // they took.
    float waitForTheAnnouncement() {
        int count = 0;
        // Waits on any pause, not only that of the announcement. If the shop is held for another
        // reason the loop runs to its cap of 600 frames, 10 seconds at 60 a second.
        while (shop->isPaused() && count < 600) {
            frame();
            ++count;
        }
        return float(count) / 60;
    }

    base::Ref<CCItemBar> bar;
    base::Ref<PowerUpEffect> used;
};

TEST_F(PowerUpTest, IncomeBonusFreezesTheSalonForItsAnnouncementThenChargesDoubleFor29Seconds) {
    // Gives customers time to come in; in an empty salon the checks of the charge ratio would pass
    // without testing anything.
    framesFor(20);
    ASSERT_FALSE(customersAndPets().empty());
    ASSERT_TRUE(press("IncomeBonus"));
    ASSERT_TRUE(used);
    EXPECT_EQ(CCItemBar::savedCount("IncomeBonus"), 9);
    EXPECT_FALSE(announcement());

    frame();
    auto& globals = GameGlobals::shared();
    float frozenAt = globals.shopTime;
    ASSERT_TRUE(announcement());
    EXPECT_EQ(announcement()->zOrder(), 50000);
    EXPECT_TRUE(shop->isPausedFor(Shop::PauseReason::ItemEffectAnim));
    EXPECT_FLOAT_EQ(used->remainingTime(), 29);
    for (auto* character : customersAndPets())
        EXPECT_EQ(character->fChargeRatio(), 2.0f);
    EXPECT_TRUE(bar->isButtonLocked("IncomeBonus"));
    EXPECT_TRUE(press("IncomeBonus")) << "a locked button still takes the touch";
    EXPECT_EQ(CCItemBar::savedCount("IncomeBonus"), 9);

    float still = waitForTheAnnouncement();
    EXPECT_NEAR(still, 1.1f, 0.05f);
    EXPECT_FALSE(announcement());
    EXPECT_EQ(globals.shopTime, frozenAt);
    EXPECT_FLOAT_EQ(used->remainingTime(), 29) << "the 29 s begin after the announcement";
    frame();
    EXPECT_GT(globals.shopTime, frozenAt) << "the clock moves again";

    // Double until 29 s of item-effect clock have passed; those who arrive have it
    // from the frame after their arrival.
    float start = frozenAt;
    // The list is taken again after every frame, so someone who arrives during a frame is first
    // checked on the next one.
    auto present = customersAndPets();
    // Stops 0.1 s short of the 29 s, and the 0.2 s that follow carry the clock past the end. The
    // effect is thus shown to last until just before its time and to be gone just after.
    while (globals.itemEffectTime < start + 28.9f) {
        frame();
        for (auto* character : present)
            ASSERT_EQ(character->fChargeRatio(), 2.0f) << globals.itemEffectTime;
        present = customersAndPets();
    }
    EXPECT_TRUE(bar->isButtonLocked("IncomeBonus"));
    framesFor(0.2f);
    for (auto* character : customersAndPets())
        EXPECT_EQ(character->fChargeRatio(), 1.0f);
    EXPECT_TRUE(shop->itemEffectCtrl()->timeline().empty());
    EXPECT_EQ(used->remainingTime(), 0);
    EXPECT_FALSE(bar->isButtonLocked("IncomeBonus"));
    EXPECT_FALSE(bar->timerSprite("IncomeBonus")->itemEffect());
}

TEST_F(PowerUpTest, PaymentsFloatOverTheCustomersWhoMadeThem) {
    framesFor(20);
    std::vector<game::QBY_Character*> payers;
    // Takes the first two customers it finds, whatever slots they are in, because an income marker
    // needs someone to float over.
    for (int i = 0; i < Shop::customerSlots && payers.size() < 2; ++i) {
        if (auto* customer = shop->getCustomer(i))
            payers.push_back(customer);
    }
    ASSERT_EQ(payers.size(), 2u);
    payers[0]->showIncome(40, 0.5f);
    payers[1]->showIncome(-5, -0.25f);
    for (int i = 0; i < 90; ++i) {
        frame();
        for (auto* payer : payers)
            payer->update();
    }
    ASSERT_EQ(hud->incomeShown.size(), 2u);
    int markers = 0;
    // Each child of the marker type adds 1 and each other child 0, so the sum is the number of
    // markers.
    for (auto const& child : layer->children())
        markers += dynamic_cast<game::CCIncomeDisplay*>(child.get()) != nullptr;
    EXPECT_EQ(markers, 2) << "one second apart, both still rising";
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // This pair of factors suits colours already multiplied by their alpha. The clear before it
    // gives the picture a plain black ground.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    layer->visit();
    glDisable(GL_BLEND);
    // All drawing has to be complete before the picture is saved.
    glFinish();
    saveImage("salon-income-markers");
}

// The effect changes speeds that belong to the staff, so it has to put back exactly what it found.
// The test notes both speeds of each member before the press and compares them again after the
// end.
TEST_F(PowerUpTest, SpeedBonusSpeedsUpTheStaffOfItsStartAndGivesBackTheirSpeeds) {
    std::map<game::QBY_Character*, std::pair<float, float>> before;
    for (int i = 0; i < Shop::staffSlots; ++i) {
        if (auto* staff = shop->getStaff(i))
            before[staff] = {staff->fWalkSpeed(), staff->fServingSpeed()};
    }
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(press("SpeedBonus"));
    frame();
    for (auto const& [staff, speeds] : before) {
        // The factor 2.5 is the one of level 1, 0.5 * 1 + 2. The product is formed in double and
        // then rounded to float.
        EXPECT_FLOAT_EQ(staff->fWalkSpeed(), float(double(speeds.first) * 2.5));
        EXPECT_FLOAT_EQ(staff->fServingSpeed(), float(double(speeds.second) * 2.5));
    }
    waitForTheAnnouncement();
    // 0.2 s more than the 19 s of the effect, so the end has surely been passed.
    framesFor(19.2f);
    EXPECT_TRUE(shop->itemEffectCtrl()->timeline().empty());
    for (auto const& [staff, speeds] : before) {
        EXPECT_FLOAT_EQ(staff->fWalkSpeed(), speeds.first);
        EXPECT_FLOAT_EQ(staff->fServingSpeed(), speeds.second);
    }
}

TEST_F(PowerUpTest, WildcardRunsUntilTheWorkingHoursEnd) {
    ASSERT_TRUE(press("WildcardBonus"));
    frame();
    waitForTheAnnouncement();
    // Only 5 of the 19 seconds have gone, so it is the end of the working hours that stops the
    // effect below and not its own time.
    framesFor(5);
    EXPECT_TRUE(shop->wildcardMode());
    shop->startNonWorkingHour();
    EXPECT_FALSE(shop->wildcardMode());
    EXPECT_TRUE(shop->itemEffectCtrl()->timeline().empty());
    EXPECT_EQ(used->remainingTime(), 0);
}

TEST_F(PowerUpTest, ClosingDuringTheAnnouncementTakesItAwayAndLeavesTheSalonUnpaused) {
    ASSERT_TRUE(press("IncomeBonus"));
    frame();
    ASSERT_TRUE(announcement());
    // The effect has started but its announcement still plays. Closing must undo both at once: the
    // picture goes, its pause is lifted and the charges fall back to 1.
    shop->startNonWorkingHour();
    EXPECT_FALSE(announcement());
    EXPECT_FALSE(shop->isPausedFor(Shop::PauseReason::ItemEffectAnim));
    for (auto* character : customersAndPets())
        EXPECT_EQ(character->fChargeRatio(), 1.0f);
}

// The shop keeps its pauses by reason and runs only when none is left. The end of the announcement
// may lift its own pause but not that of the menu.
TEST_F(PowerUpTest, APauseHeldForAnotherReasonOutlivesTheAnnouncement) {
    ASSERT_TRUE(press("WildcardBonus"));
    frame();
    ASSERT_TRUE(announcement());
    // The pause menu opens while the announcement plays.
    shop->pauseGame();
    // Longer than the 1.1 s of an announcement, so it ends while the menu still holds the salon.
    framesFor(2);
    EXPECT_FALSE(announcement());
    EXPECT_TRUE(shop->isPaused());
    EXPECT_FALSE(shop->isPausedFor(Shop::PauseReason::ItemEffectAnim));
    auto& globals = GameGlobals::shared();
    float pausedAt = globals.shopTime;
    framesFor(1);
    EXPECT_EQ(globals.shopTime, pausedAt);
    EXPECT_FLOAT_EQ(used->remainingTime(), 19) << "the effect stands still with the salon";
    shop->resumeGame();
    EXPECT_FALSE(shop->isPaused());
    frame();
    EXPECT_GT(globals.shopTime, pausedAt);
}

TEST_F(PowerUpTest, AnEmptyButtonRefusesAUseAndStaysFree) {
    // Taking all 10 at once is allowed, as it leaves exactly 0. The use that follows would go
    // below and is refused, though the bar still takes the touch.
    ASSERT_TRUE(bar->modItemCountForButton("SpeedBonus", -10));
    EXPECT_EQ(CCItemBar::savedCount("SpeedBonus"), 0);
    EXPECT_TRUE(press("SpeedBonus"));
    EXPECT_FALSE(used);
    frame();
    EXPECT_FALSE(announcement());
    EXPECT_FALSE(bar->isButtonLocked("SpeedBonus"));
    EXPECT_EQ(CCItemBar::savedCount("SpeedBonus"), 0);
}

TEST(PowerUps, DurationsPricesAndTextsAgree) {
    struct Case {
        base::Ref<base::Dictionary> info;
        base::Ref<PowerUpEffect> effect;
        char const* uid;
        char const* name;
        char const* desc;
        char const* thumb;
        char const* key;
        float duration;
    };
    Case const cases[] = {
        {game::IncomeBonusEffect::purchaseData(), game::IncomeBonusEffect::init(), "itm_000",
            "Tip Magnet", "Your staff receives extra tips for 29 seconds.", "icon_tips_x_5.png",
            "IncomeBonus", 29},
        {game::WildcardServiceEffect::purchaseData(), game::WildcardServiceEffect::init(),
            "itm_001", "Supercharged Facilities",
            "For 19 seconds, any service can be performed at any station.", "icon_wildcard_x_5.png",
            "WildcardBonus", 19},
        {game::StaffSpeedEffect::purchaseData(), game::StaffSpeedEffect::init(), "itm_002",
            "Power Boost", "Your staff works/moves 2.5 times as fast for 19 seconds.",
            "icon_power_x_5.png", "SpeedBonus", 19},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uid);
        auto const& info = *c.info;
        // The seven entries are the six read below and data, so an entry added to the purchase
        // data fails here until the test knows it too.
        EXPECT_EQ(info.size(), 7u);
        EXPECT_EQ(info["cost"].intValue(), 15);
        EXPECT_EQ(info["cost_type"].stringValue(), "pp");
        EXPECT_EQ(info["type"].stringValue(), "consumable");
        EXPECT_EQ(info["uid"].stringValue(), c.uid);
        EXPECT_EQ(info["name"].stringValue(), c.name);
        EXPECT_EQ(info["desc"].stringValue(), c.desc);
        auto* data = info["data"].dictionary();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->size(), 3u);
        EXPECT_EQ((*data)["thumb"].stringValue(), c.thumb);
        EXPECT_EQ((*data)["data_key"].stringValue(), c.key);
        EXPECT_EQ((*data)["lot_size"].intValue(), 5);
        EXPECT_EQ(c.effect->effectDuration(), c.duration);
        EXPECT_EQ(c.effect->cooldownDuration(), 0);
        EXPECT_EQ(c.effect->defaultCount(), 10);
        EXPECT_EQ(c.effect->defaultLevel(), 1);
    }
    // The formulas by level.
    auto income = game::IncomeBonusEffect::init();
    auto wildcard = game::WildcardServiceEffect::init();
    auto speed = game::StaffSpeedEffect::init();
    // Level 2 gives 31, 20 and 21 seconds and a factor of 3; level 5 gives 37, 23 and 27 seconds
    // and 4.5. These are exact in float, so plain equality is enough.
    for (int level : {2, 5}) {
        income->setLevel(level);
        wildcard->setLevel(level);
        speed->setLevel(level);
        EXPECT_EQ(income->effectDuration(), float(2 * level + 27));
        EXPECT_EQ(wildcard->effectDuration(), float(level + 18));
        EXPECT_EQ(speed->effectDuration(), float(2 * level + 17));
        EXPECT_EQ(speed->speedFactor(), 0.5f * float(level) + 2);
    }
}

class ItemEffectAnimTest : public test::SalonFixture { };

TEST_F(ItemEffectAnimTest, EachAnnouncementTakesOneAndATenthSecondsSwallowsTouchesAndCleansUp) {
    struct Case {
        char const* what;
        // A pointer to the maker and not a finished announcement, so each one is created only when
        // its turn comes.
        base::Ref<ItemEffectAnim> (*make)();
        bool animatedIcon, icon, spinner;
    };
    Case const cases[] = {
        {"speed", &ItemEffectAnim::initSpeedBonusAnim, true, false, false},
        {"income", &ItemEffectAnim::initIncomeBonusAnim, false, true, false},
        {"wildcard", &ItemEffectAnim::initWildcardBonusAnim, false, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto anim = c.make();
        layer->addChild(anim, 50000);
        ASSERT_TRUE(anim->background());
        EXPECT_EQ(anim->background()->scaleY(), 0);
        EXPECT_EQ(anim->animatedIcon() != nullptr, c.animatedIcon);
        EXPECT_EQ(anim->icon() != nullptr, c.icon);
        EXPECT_EQ(anim->spinner() != nullptr, c.spinner);
        // The set holds no touch at all, and the announcement still reports it as taken. So
        // nothing below gets a touch while it plays.
        ui::TouchSet touches;
        EXPECT_TRUE(anim->ccTouchesBegan(touches, nullptr));
        EXPECT_TRUE(anim->ccTouchesMoved(touches, nullptr));
        EXPECT_TRUE(anim->ccTouchesEnded(touches, nullptr));
        EXPECT_TRUE(anim->ccTouchesCancelled(touches, nullptr));
        // The frames add up to 40, 63 and 68. At 60 a second, 1.1 s are 66 frames, so the
        // announcement is still playing at 63 and finished at 68.
        frames(40);
        EXPECT_EQ(anim->background()->scaleY(), 1) << "open while the icon rests";
        frames(23);
        EXPECT_FALSE(anim->isAnimFinished());
        frames(5);
        EXPECT_TRUE(anim->isAnimFinished());
        frames(10);
        EXPECT_TRUE(anim->isAnimFinished());
        // The test's own reference keeps the announcement alive after the removal, so it can be
        // asked whether it let go of its parts.
        layer->removeChild(anim.get(), engine::Cleanup::Yes);
        EXPECT_FALSE(anim->background());
        EXPECT_FALSE(anim->animatedIcon());
        EXPECT_FALSE(anim->icon());
        EXPECT_FALSE(anim->spinner());
        EXPECT_TRUE(anim->children().empty());
    }
}

}
