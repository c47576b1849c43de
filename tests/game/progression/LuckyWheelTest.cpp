// The prize wheel screen of the game: building the rim from the wheel file, the spin
// states on the nominal tick, the award from the wheel's angle, the buy-token panel
// and the game's currencies and tokens.

#include "WheelFixture.hpp"

#include <foundation/UserDefaults.hpp>
#include <game/progression/AnimViewManager.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <support/LogCapture.hpp>
#include <ui/Button.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace test {
namespace {

using game::GameGlobals;
using game::LuckyWheelViewController;
using game::MyLuckyWheelViewController;

constexpr float pi = std::numbers::pi_v<float>;

class LuckyWheelTest : public WheelFixture {
protected:
    // Stores the balances that the wheel reads from the save data.
    static void save(int money, int petPoints, int credit) {
        auto& globals = GameGlobals::shared();
        globals.money = money;
        globals.petPoints = petPoints;
        game::DataConrtoller::saveMoney();
        game::DataConrtoller::savePetPoints();
        // A negative credit skips the write, so a test can start with nothing stored under
        // "credit" by this call, as save(100, 0, -1) does.
        if (credit >= 0)
            defaults().setInteger(credit, "credit");
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    // Degrees the wheel turns over ticks while it is in state, unwrapped.
    static double turnWhileIn(LuckyWheelViewController& wheel, WheelState state, int& ticks) {
        double turned = 0;
        ticks = 0;
        // The cap of 2000 ticks makes a wheel that never leaves the state fail the caller's checks
        // instead of hanging the run.
        while (wheel.curState() == state && ticks < 2000) {
            float before = wheel.curAngle();
            wheel.update(nullptr);
            double step = double(wheel.curAngle() - before) * 180 / std::numbers::pi;
            // The angle wraps once a turn. A tick from 350 to 6 degrees reads as -344, and adding
            // 360 gives the true step of 16. Only the drop is corrected, so this holds for a wheel
            // that turns towards larger angles by less than half a turn a tick.
            if (step < -180)
                step += 360;
            turned += step;
            ++ticks;
        }
        return turned;
    }
};

}

// Checks what the default wheel file turns into: 24 units of 15 degrees make the full 360, and
// each unit number, as a string key, leads to the index of its prize. Several units share a prize,
// so the 24 units lead to only 7 prizes.
TEST_F(LuckyWheelTest, TheRimAndTheListComeFromTheWheelFile) {
    auto wheel = loadedWheel();
    EXPECT_EQ(wheel->degreeUnit(), 15);
    ASSERT_EQ(wheel->prizeSectorDict().size(), 24u);
    struct Unit {
        int unit;
        int prize;
    };
    // Units 0 and 6 are the two ends of prize 0, and 7 and 12 those of prize 1. A shift of one
    // unit in the layout would move 6 or 7 to the wrong prize and show up here.
    Unit const units[]
        = {{0, 0}, {6, 0}, {7, 1}, {12, 1}, {13, 2}, {16, 3}, {20, 4}, {22, 5}, {23, 6}};
    for (auto const& [unit, prize] : units)
        EXPECT_EQ(wheel->prizeSectorDict().objectForKey(std::to_string(unit)).intValue(), prize)
            << unit;
    ASSERT_EQ(wheel->prizeDict().size(), 7u);
    auto prize
        = [&](int i) { return wheel->prizeDict().objectForKey(std::to_string(i)).dictionaryRef(); };
    // Type 0 is paid in money and type 1 in Pet Points, so prize 2 is $250 and prize 5 is 5 Pet
    // Points. Later tests count on these values.
    EXPECT_EQ(prize(2)->objectForKey("PRIZE_TYPE_KEY").intValue(), 0);
    EXPECT_EQ(prize(2)->objectForKey("PRIZE_VALUE_KEY").intValue(), 250);
    EXPECT_EQ(prize(5)->objectForKey("PRIZE_TYPE_KEY").intValue(), 1);
    EXPECT_EQ(prize(5)->objectForKey("PRIZE_VALUE_KEY").intValue(), 5);
    // One row a prize in the list, under the container of the flying icons.
    EXPECT_EQ(wheel->prizeBgDict().size(), 7u);
    // The order of the subviews is the drawing order. The container has to be last, or the flying
    // icons would pass behind the rows of the list.
    auto& subviews = wheel->iWheelInterfaceView()->subviews();
    EXPECT_EQ(subviews.back().get(), wheel->iAnimationContainerView());
    EXPECT_EQ(subviews.front()->frame(), graphics::makeRect(224, 50, 252, 37));
    // A strip per unit and a divider per prize.
    EXPECT_EQ(wheel->iWheelView()->subviews().size(), 24u + 7u);
}

// The prize list is laid over the whole screen, so it could swallow touches meant for the buttons
// below it. The test asks the root view, as a real touch would, and does not call the buttons
// directly.
TEST_F(LuckyWheelTest, AFingerOnAButtonReachesItThroughTheListThatLiesOverTheScreen) {
    auto wheel = loadedWheel();
    auto* root = wheel->view();
    for (ui::Button* button :
        {wheel->iSpinButton(), wheel->iCloseButton(), wheel->iInvisibleAddCreditButton()}) {
        auto bounds = button->bounds();
        // Bounds are in the button's own coordinates, while hitTest on the root expects the
        // root's, so the centre is converted first.
        auto centre = button->convertPointToView(
            graphics::makePoint(bounds.size.width / 2, bounds.size.height / 2), root);
        auto* hit = root->hitTest(centre, nullptr);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == button || hit->isDescendantOfView(button))
            << centre.x << ", " << centre.y;
    }
}

TEST_F(LuckyWheelTest, PrizeTextsAndMismatchedFilesAsTheyStand) {
    EXPECT_EQ(LuckyWheelViewController::getMoneyPrizeText(500), "$500");
    EXPECT_EQ(LuckyWheelViewController::getGamePointPrizeText(1), "1 Pet Point");
    EXPECT_EQ(LuckyWheelViewController::getGamePointPrizeText(2), "2 Pet Points");

    // A null logged means that no message is checked. paying is the number of entries that give a
    // prize, and mapped the number of units that lead to some entry.
    struct Case {
        char const* name;
        char const* prizes;
        char const* logged;
        std::size_t paying;
        std::size_t mapped;
    };
    // In the second case 12 + 12 units fill the rim, though only one entry pays: 24 mapped, 1
    // paying. In the third, 20 of the 24 units are mapped, the last 4 lead nowhere and the
    // mismatch is logged.
    Case const cases[] = {
        {"money wins over Vov Azavuz",
            "<dict><key>unit</key><integer>24</integer><key>money</key><integer>9</integer>"
            "<key>gamePoint</key><integer>3</integer></dict>",
            nullptr, 1, 24},
        {"an entry without a prize keeps its units",
            "<dict><key>unit</key><integer>12</integer></dict>"
            "<dict><key>unit</key><integer>12</integer><key>money</key><integer>9</integer></dict>",
            nullptr, 1, 24},
        {"too few units leave a gap",
            "<dict><key>unit</key><integer>20</integer><key>money</key><integer>9</integer></dict>",
            "Total number of unit is not 24!", 1, 20},
    };
    for (auto const& c : cases) {
        writeWheel(std::string("<plist version=\"1.0\"><dict><key>degreeUnit</key><real>15</real>"
                               "<key>prizes</key><array>")
            + c.prizes + "</array></dict></plist>");
        // The capture has to exist before the wheel is loaded, because the message about the units
        // is logged during loading.
        LogCapture log;
        auto wheel = loadedWheel();
        EXPECT_EQ(wheel->prizeDict().size(), c.paying) << c.name;
        EXPECT_EQ(wheel->prizeSectorDict().size(), c.mapped) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
        // Only the first case gives both kinds of prize in one entry. The result must be type 0
        // with the value 9, and not the 3 of gamePoint.
        if (std::string(c.name).starts_with("money")) {
            auto paid = wheel->prizeDict().objectForKey("0").dictionaryRef();
            EXPECT_EQ(paid->objectForKey("PRIZE_TYPE_KEY").intValue(), 0);
            EXPECT_EQ(paid->objectForKey("PRIZE_VALUE_KEY").intValue(), 9);
        }
    }
}

// unitForAngle takes radians, so the degrees of the table are converted on the way in. Negative
// angles count back from the top: -90 is 270, and 270 / 15 gives unit 18.
TEST_F(LuckyWheelTest, AnglesReadAsUnitsCountedFromTheTop) {
    auto wheel = loadedWheel();
    struct Case {
        float degrees;
        int unit;
    };
    // The samples lie 0.1 degree to either side of an edge and not on it, since the conversion to
    // float radians could round a value on the edge to either unit.
    Case const cases[]
        = {{0, 0}, {-0.1f, 23}, {14.9f, 0}, {15.1f, 1}, {180, 12}, {-90, 18}, {359.9f, 23}};
    for (auto const& [degrees, unit] : cases)
        EXPECT_EQ(wheel->unitForAngle(degrees * pi / 180), unit) << degrees;
}

// Follows one spin through all its states: Idle, SpeedingUp, FullSpeed, SlowingDown and back to
// Idle, with the award paid on the way into Idle. The single token saved here also shows that the
// spin button stays off afterwards.
TEST_F(LuckyWheelTest, ASpinSpeedsUpInAbout123TicksAndBrakesInAbout310) {
    save(100, 0, 1);
    auto wheel = loadedWheel();
    ASSERT_TRUE(wheel->iSpinButton()->isEnabled());
    wheel->spinOnClick(wheel->iSpinButton());
    EXPECT_EQ(wheel->curState(), WheelState::SpeedingUp);
    // The token goes when the button is pressed, not when the wheel stops, and the stored count
    // changes with the one in memory. Leaving during a spin therefore does not bring the token
    // back.
    EXPECT_EQ(wheel->getCredit(), 0);
    EXPECT_EQ(defaults().integerForKey("credit"), 0);
    EXPECT_FALSE(wheel->iSpinButton()->isEnabled());
    EXPECT_FALSE(wheel->iCloseButton()->isEnabled());

    int ticks = 0;
    double speedingUp = turnWhileIn(*wheel, WheelState::SpeedingUp, ticks);
    EXPECT_EQ(ticks, 123);
    EXPECT_NEAR(speedingUp, 415, 3);
    EXPECT_EQ(wheel->curState(), WheelState::FullSpeed);
    EXPECT_EQ(wheel->rotateSpeed(), 16);
    EXPECT_EQ(wheel->iSpinButton()->currentTitle(), "Stop!");
    EXPECT_TRUE(wheel->iSpinButton()->isEnabled());

    // Pressing again while it runs at full speed stops it; the close button waits.
    wheel->closeOnClick(wheel->iCloseButton());
    EXPECT_EQ(wheel->curState(), WheelState::FullSpeed);
    wheel->spinOnClick(wheel->iSpinButton());
    EXPECT_EQ(wheel->curState(), WheelState::SlowingDown);
    // One more press while the wheel brakes must change nothing. It neither speeds the wheel up
    // again nor starts a second stop.
    wheel->spinOnClick(wheel->iSpinButton());
    EXPECT_EQ(wheel->curState(), WheelState::SlowingDown);
    double braking = turnWhileIn(*wheel, WheelState::SlowingDown, ticks);
    EXPECT_NEAR(ticks, 310, 2);
    EXPECT_NEAR(braking, 811, 5);

    // Stopped and paid: the row of the unit under the pointer is lit and its prize paid.
    EXPECT_EQ(wheel->curState(), WheelState::Idle);
    EXPECT_EQ(wheel->rotateSpeed(), 0);
    // The test does not fix where the wheel stops. It reads the unit from the final angle and
    // works out the expected prize from it, so the checks below hold for either type of prize.
    int unit = wheel->unitForAngle(wheel->curAngle());
    int prize = wheel->prizeSectorDict().objectForKey(std::to_string(unit)).intValue();
    EXPECT_EQ(wheel->lastPrizeColor(), prize);
    EXPECT_TRUE(wheel->prizeBgDict().at(std::to_string(prize))->isHighlighted());
    auto paid = wheel->prizeDict().objectForKey(std::to_string(prize)).dictionaryRef();
    int type = paid->objectForKey("PRIZE_TYPE_KEY").intValue();
    int value = paid->objectForKey("PRIZE_VALUE_KEY").intValue();
    // Only the balance that belongs to the prize's type may change. A $250 prize gives 350 money
    // and 0 points; a prize of 5 points leaves 100 money and gives 5.
    EXPECT_EQ(GameGlobals::shared().money, type == 0 ? 100 + value : 100);
    EXPECT_EQ(GameGlobals::shared().petPoints, type == 1 ? value : 0);
    // This counter is kept by type of prize and not by prize, so both a $250 and a $500 prize
    // would add to the key that ends in 0.
    EXPECT_EQ(
        defaults().integerForKey(std::string("WHEEL_TRACKING_PRIZE_KEY_") + std::to_string(type)),
        1);
    ASSERT_EQ(services.events.size(), 1u);
    // The event carries the prize as text and again as a number: "Wheel $250=250" for prize 2,
    // "Wheel 5 PP=5" for prize 5.
    EXPECT_EQ(services.events[0],
        "Wheel " + (type == 0 ? "$" + std::to_string(value) : std::to_string(value) + " PP") + "="
            + std::to_string(value));
    // No token left: the button stays off.
    EXPECT_EQ(wheel->iSpinButton()->currentTitle(), "Spin!");
    EXPECT_FALSE(wheel->iSpinButton()->isEnabled());
    EXPECT_TRUE(wheel->iCloseButton()->isEnabled());
}

// Calls the handlers directly, also while their buttons are disabled, so it is the checks inside
// the handlers that are tested and not the state of the buttons.
TEST_F(LuckyWheelTest, TheButtonsDoNothingOutOfTurn) {
    save(100, 0, -1);
    auto wheel = loadedWheel();
    // No token: nothing turns and the label says so.
    EXPECT_EQ(wheel->iCreditLabel()->text(), "0");
    EXPECT_FALSE(wheel->iSpinButton()->isEnabled());
    wheel->spinOnClick(wheel->iSpinButton());
    EXPECT_EQ(wheel->curState(), WheelState::Idle);

    // The tokens are written straight to the defaults after the wheel has loaded. The press that
    // follows succeeds, so spinOnClick goes by the stored count and not by the 0 that was read
    // earlier.
    defaults().setInteger(2, "credit");
    wheel->spinOnClick(wheel->iSpinButton());
    ASSERT_EQ(wheel->curState(), WheelState::SpeedingUp);
    wheel->update(nullptr);
    // The second press comes while the wheel speeds up and must not cost another token: 2 - 1
    // leaves 1.
    wheel->spinOnClick(wheel->iSpinButton());
    wheel->closeOnClick(wheel->iCloseButton());
    EXPECT_EQ(wheel->curState(), WheelState::SpeedingUp);
    EXPECT_EQ(wheel->getCredit(), 1);
}

// A wheel with nothing to win must not start, even with tokens at hand. The button is off, the
// handler refuses as well, and the 3 stored tokens stay as they are.
TEST_F(LuckyWheelTest, AWheelWithoutPrizesTakesNoToken) {
    struct Case {
        char const* name;
        std::string file;
        char const* logged;
    };
    Case const cases[] = {
        {"no file", "", "Cannot load wheel file LuckyWheel.plist"},
        {"unreadable", "not a property list", "Cannot load wheel file LuckyWheel.plist"},
        {"no units",
            "<plist version=\"1.0\"><dict><key>degreeUnit</key><real>0</real>"
            "<key>prizes</key><array/></dict></plist>",
            nullptr},
    };
    for (auto const& c : cases) {
        // The tokens are stored anew for each case, so a token lost in one case cannot blur the
        // result of the next.
        save(100, 0, 3);
        writeWheel(c.file);
        LogCapture log;
        auto wheel = loadedWheel();
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
        EXPECT_FALSE(wheel->iSpinButton()->isEnabled()) << c.name;
        wheel->spinOnClick(wheel->iSpinButton());
        EXPECT_EQ(wheel->curState(), WheelState::Idle) << c.name;
        EXPECT_EQ(defaults().integerForKey("credit"), 3) << c.name;
    }
}

// Prize 6 is worth $500. Both the money and the start-of-day money rise by it, 1000 to 1500 and
// 200 to 700, so the difference between them stays at 800. Both are in the defaults before any
// frame of the icon's flight has run.
TEST_F(LuckyWheelTest, AMoneyPrizeIsSavedBeforeItsIconLands) {
    save(1000, 0, 0);
    GameGlobals::shared().lastDayMoney = 200;
    game::DataConrtoller::saveLastDayMoney();
    auto wheel = loadedWheel();
    // The wheel must count as appeared before the award. Off the screen no icon flies and the
    // label would change at once.
    wheel->viewDidAppear(false);
    ASSERT_TRUE(wheel->isAppear());
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1000");

    wheel->handleAwardColor(6);
    EXPECT_EQ(GameGlobals::shared().money, 1500);
    EXPECT_EQ(GameGlobals::shared().lastDayMoney, 700);
    EXPECT_EQ(defaults().integerForKey("DATA_MONEY"), 1500);
    EXPECT_EQ(defaults().integerForKey("DATA_LASTDAYMONEY"), 700);
    // The label follows when the icon arrives, which then goes.
    ASSERT_EQ(wheel->iAnimationContainerView()->subviews().size(), 1u);
    // The icon starts on the row of its prize. Rows are 37 high, so row 6 gives 69 + 222 = 291.
    EXPECT_EQ(wheel->iAnimationContainerView()->subviews()[0]->center(),
        graphics::makePoint(255, 69 + 37 * 6));
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1000");
    run(5);
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1500");
    EXPECT_TRUE(wheel->iAnimationContainerView()->subviews().empty());
}

TEST_F(LuckyWheelTest, OverASalonDayTheWheelShowsAndPaysIntoTheMoneyOfTheDay) {
    struct Case {
        char const* name;
        int state;
        // What the wheel shows, and the money, start-of-day money and Vov Azavuz after a
        // $500 prize and a package of 3 Vov Azavuz.
        char const* shown;
        int money;
        int lastDayMoney;
        int petPoints;
    };
    // Saved: $200 (start of day $100), 10 Vov Azavuz; the day holds $700 (start $200)
    // and 12.
    for (auto const& c : {Case {"salon day", game::ProgramStateShop, "700", 1200, 700, 9},
             Case {"main menu", game::ProgramStateMainMenu, "200", 700, 600, 7}}) {
        SCOPED_TRACE(c.name);
        auto& globals = GameGlobals::shared();
        save(200, 10, 0);
        globals.lastDayMoney = 100;
        game::DataConrtoller::saveLastDayMoney();
        // From here the figures in memory differ from the saved ones, which is the point of the
        // test. On a salon day the wheel adds to those in memory, 700 + 500 = 1200; in the main
        // menu it starts from the saved ones, 200 + 500 = 700. The points go 12 - 3 = 9 and 10 - 3
        // = 7.
        globals.money = 700;
        globals.lastDayMoney = 200;
        globals.petPoints = 12;
        globals.curProgramState = c.state;
        auto wheel = loadedWheel();
        wheel->viewDidAppear(false);
        EXPECT_EQ(wheel->iMoneyLabel()->text(), c.shown);
        wheel->handleAwardColor(6);
        wheel->packageOnClick(wheel->iPackageButton(0));
        EXPECT_EQ(globals.money, c.money);
        EXPECT_EQ(globals.lastDayMoney, c.lastDayMoney);
        EXPECT_EQ(globals.petPoints, c.petPoints);
        EXPECT_EQ(defaults().integerForKey("DATA_MONEY"), c.money);
        EXPECT_EQ(defaults().integerForKey("DATA_LASTDAYMONEY"), c.lastDayMoney);
        EXPECT_EQ(defaults().integerForKey("SYS_PETPOINTS"), c.petPoints);
        // Appearing again makes the wheel take up its balances once more. They must equal what was
        // just paid, or returning from another screen would undo the prize.
        wheel->viewDidAppear(false);
        EXPECT_EQ(wheel->getMoney(), c.money);
        EXPECT_EQ(wheel->getGamePoint(), c.petPoints);
    }
}

// A screen that covers the wheel while prizes' icons fly (the store, the offer wall) stops
// them: the figures they would have brought up to date show the balances at once.
TEST_F(LuckyWheelTest, APrizeWhoseIconIsStoppedShowsInItsFigure) {
    save(1000, 4, 0);
    auto wheel = loadedWheel();
    wheel->viewDidAppear(false);
    wheel->handleAwardColor(6);
    wheel->handleAwardColor(5);
    ASSERT_EQ(wheel->iAnimationContainerView()->subviews().size(), 2u);
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1000");
    EXPECT_EQ(wheel->iGamePointLabel()->text(), "4");
    // Both icons are still in flight here. Prize 6 brings $500 and prize 5 brings 5 points, so the
    // labels must jump to 1500 and 4 + 5 = 9 when the icons are removed.
    wheel->viewWillDisappear(false);
    EXPECT_TRUE(wheel->iAnimationContainerView()->subviews().empty());
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1500");
    EXPECT_EQ(wheel->iGamePointLabel()->text(), "9");
    // Time runs on after the removal to show that no leftover animation changes the figures a
    // second time.
    run(5);
    EXPECT_EQ(wheel->iMoneyLabel()->text(), "1500");
    EXPECT_EQ(wheel->iGamePointLabel()->text(), "9");
}

// viewDidAppear is left out on purpose, so the wheel does not count as on the screen. The award
// then skips the icon and writes the label directly.
TEST_F(LuckyWheelTest, OffTheScreenAPrizeShowsAtOnce) {
    save(10, 4, 0);
    auto wheel = loadedWheel();
    wheel->handleAwardColor(5);
    EXPECT_EQ(wheel->iGamePointLabel()->text(), "9");
    EXPECT_EQ(defaults().integerForKey("SYS_PETPOINTS"), 9);
    EXPECT_TRUE(wheel->iAnimationContainerView()->subviews().empty());
    // A Pet Point prize opens the packages it now pays for.
    EXPECT_TRUE(wheel->iPackageButton(0)->isEnabled());
    // 9 points cover the 3 of package 0 but not the 20 of package 1.
    EXPECT_FALSE(wheel->iPackageButton(1)->isEnabled());
}

// A package is bought only if the points cover its whole price; then the points, the tokens, both
// labels' sources and the spin button change together. A refused purchase leaves no event behind.
TEST_F(LuckyWheelTest, PackagesCostVovAzavuzAndAddTokens) {
    struct Case {
        int petPoints;
        int package;
        bool bought;
        int petPointsLeft;
        int tokens;
    };
    // 19 is one point short of the 20 for package 1, while 20 pays for it exactly and leaves 0.
    // From 55 points the 50 of package 2 leave 5.
    Case const cases[] = {
        {19, 1, false, 19, 0},
        {55, 2, true, 5, 20},
        {20, 1, true, 0, 7},
        {3, 0, true, 0, 1},
    };
    for (auto const& c : cases) {
        save(100, c.petPoints, 0);
        services.events.clear();
        auto wheel = loadedWheel();
        EXPECT_EQ(wheel->iPackageButton(c.package)->isEnabled(), c.bought) << c.petPoints;
        // The press is made even when the button is disabled, so the handler has to check the
        // price itself.
        wheel->packageOnClick(wheel->iPackageButton(c.package));
        EXPECT_EQ(GameGlobals::shared().petPoints, c.petPointsLeft) << c.petPoints;
        EXPECT_EQ(defaults().integerForKey("SYS_PETPOINTS"), c.petPointsLeft) << c.petPoints;
        EXPECT_EQ(defaults().integerForKey("credit"), c.tokens) << c.petPoints;
        EXPECT_EQ(wheel->iCreditLabel()->text(), std::to_string(c.tokens)) << c.petPoints;
        EXPECT_EQ(wheel->iSpinButton()->isEnabled(), c.bought) << c.petPoints;
        if (c.bought) {
            ASSERT_EQ(services.events.size(), 1u);
            // Since each case starts with no tokens, the count after the purchase is also the size
            // of the package. The second case gives "Wheel Buy Package 50 PP -> 20 Credits=2".
            EXPECT_EQ(services.events[0],
                "Wheel Buy Package " + std::to_string(c.petPoints - c.petPointsLeft) + " PP -> "
                    + std::to_string(c.tokens) + " Credits=" + std::to_string(c.package));
            EXPECT_EQ(
                defaults().integerForKey("WHEEL_TRACKING_PACKAGE_KEY_" + std::to_string(c.package)),
                1);
        } else {
            EXPECT_TRUE(services.events.empty());
        }
    }
}

TEST_F(LuckyWheelTest, TheBuyPanelShowsThePricesAndSlidesInAndOut) {
    save(100, 0, 0);
    auto wheel = loadedWheel();
    int const prices[] = {3, 20, 50};
    int const tokens[] = {1, 7, 20};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(wheel->iPackagePointLabel(k)->text(), std::to_string(prices[k]));
        EXPECT_EQ(wheel->iPackageCreditLabel(k)->text(), std::to_string(tokens[k]));
    }
    auto* panel = wheel->iBuyCreditView();
    EXPECT_EQ(panel->frame().origin.y, 320);
    // Being the last subview puts the panel above its siblings, so it covers them when it slides
    // in.
    EXPECT_EQ(panel->superview()->subviews().back().get(), panel);
    EXPECT_TRUE(wheel->iInfoButton()->isHidden());

    wheel->addCreditOnClick(wheel->iInvisibleAddCreditButton());
    run(1);
    EXPECT_EQ(panel->frame().origin, wheel->creditViewOrigin());
    // Shown, the panel leaves the prize list readable: it covers none of its texts.
    int prizeTexts = 0;
    // Walks the whole view tree below the prize list. It is a std::function because the lambda has
    // to call itself by name.
    std::function<void(ui::View&)> look = [&](ui::View& view) {
        if (auto* label = dynamic_cast<ui::Label*>(&view)) {
            ++prizeTexts;
            // Label and panel have different parents. Both rectangles must be in the coordinates
            // of the panel's parent before they can be compared.
            auto box = label->convertRectToView(label->bounds(), panel->superview());
            EXPECT_FALSE(box.intersects(panel->frame())) << label->text();
        }
        for (auto const& sub : view.subviews())
            look(*sub);
    };
    look(*wheel->iWheelInterfaceView());
    // Without this check a list with no labels would pass, as the walk would have compared
    // nothing.
    EXPECT_GT(prizeTexts, 0);
    wheel->hideCreditOnClick(wheel->iHideCreditButton());
    run(1);
    EXPECT_EQ(panel->frame().origin.y, 320);

    LogCapture log;
    // The spin button belongs to no package, so the handler finds no match and logs that instead
    // of buying.
    wheel->packageOnClick(wheel->iSpinButton());
    EXPECT_TRUE(log.contains("Package not found!"));
}

TEST_F(LuckyWheelTest, TokensStayInTheDefaultsForTheNextScreen) {
    save(100, 0, 2);
    {
        // The inner scope ends the test's hold on the first wheel before the next is made, so the
        // count of the second can only come from the stored value: 2 - 1 = 1.
        auto wheel = loadedWheel();
        wheel->spinOnClick(wheel->iSpinButton());
        ticksUntil(*wheel, WheelState::FullSpeed);
        wheel->stopSpin();
        ticksUntil(*wheel, WheelState::Idle);
        wheel->closeOnClick(wheel->iCloseButton());
        EXPECT_FALSE(wheel->hasUpdateTimer());
    }
    auto next = loadedWheel();
    EXPECT_EQ(next->getCredit(), 1);
    EXPECT_EQ(next->iCreditLabel()->text(), "1");
    EXPECT_TRUE(next->iSpinButton()->isEnabled());
}

TEST_F(LuckyWheelTest, AnUnloadedViewComesBackWithItsRowAndAngle) {
    save(100, 0, 1);
    auto wheel = loadedWheel();
    wheel->spinOnClick(wheel->iSpinButton());
    ticksUntil(*wheel, WheelState::FullSpeed);
    wheel->stopSpin();
    ticksUntil(*wheel, WheelState::Idle);
    // Row and angle are noted before the memory warning, which drops the wheel's view. The call to
    // view() further down builds it again, and the new views must show the same state.
    int lit = wheel->lastPrizeColor();
    float angle = wheel->curAngle();
    wheel->didReceiveMemoryWarning();
    EXPECT_EQ(wheel->iWheelView(), nullptr);

    wheel->view();
    EXPECT_EQ(wheel->lastPrizeColor(), lit);
    EXPECT_TRUE(wheel->prizeBgDict().at(std::to_string(lit))->isHighlighted());
    // For a plain rotation a is the cosine and b the sine, so atan2(b, a) gives the angle of the
    // new view back in radians.
    EXPECT_NEAR(std::atan2(wheel->iWheelView()->transform().b, wheel->iWheelView()->transform().a),
        angle, 1e-5);
}

// With 25 points, package 2 at 50 is out of reach and package 1 at 20 is the dearest that fits.
// That leaves 5 points and brings 7 tokens, of which the first spin takes one.
TEST_F(LuckyWheelTest, AutoplayBuysTheDearestPackageItCanAndSpins) {
    save(100, 25, 0);
    auto wheel = loadedWheel();
    wheel->setAutoplay(true);
    wheel->update(nullptr);
    EXPECT_EQ(GameGlobals::shared().petPoints, 5);
    EXPECT_EQ(wheel->getCredit(), 7);
    int ticks = 0;
    // Autoplay may wait some ticks between buying and spinning, so the loop goes on until the
    // wheel leaves Idle, with a cap against waiting forever.
    while (wheel->curState() == WheelState::Idle && ticks++ < 2000)
        wheel->update(nullptr);
    EXPECT_EQ(wheel->curState(), WheelState::SpeedingUp);
    EXPECT_EQ(wheel->getCredit(), 6);
}

}
