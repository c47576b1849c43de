// The coins transfer screen under the manual clock: its settings in the user
// defaults, the availability line and the refill, the packages' buttons, a purchase
// and its saves, and the screen as the window draws it.
#include "interface/HudFixture.hpp"

#include <game/interface/Interface.hpp>
#include <game/server/TransferCoinsViewController.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>

#include <engine/ViewRenderer.hpp>
#include <foundation/Dates.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <graphics/GLES.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using game::GameGlobals;
using game::TransferCoinsViewController;

// Dates and intervals in these tests are in seconds, so the hour is 3600 and the 30 hour interval
// is 108000. Thirty hours is long enough for the availability line to pass through days, hours and
// minutes in one table.
constexpr double hour = 3600;
constexpr double interval = 30 * hour;
// No time since the mark can exceed the largest double, so an allowance with this interval is not
// refilled and the line names no time.
constexpr double neverRefills = std::numeric_limits<double>::max();

// The screen with its two saves recorded, with what the game held at each.
class RecordingScreen final : public TransferCoinsViewController {
public:
    // One call of a save, with the globals as they stood when the call came in. The order of the
    // entries is the order of the saves.
    struct Save {
        std::string what;
        int petPoints;
        int money;
    };
    std::vector<Save> saves;

protected:
    // The note is taken before the base class saves, so it shows what the purchase had already
    // changed by then. The base call still runs, which lets a test read the stored values back
    // from the DataManager.
    void savePetPoints() override {
        note("pet points");
        TransferCoinsViewController::savePetPoints();
    }
    void saveMoney() override {
        note("money");
        TransferCoinsViewController::saveMoney();
    }

private:
    // The constructor is private, so base::make can build the screen only through this friendship.
    friend base::Factory;
    RecordingScreen() = default;
    void note(std::string what) {
        saves.push_back(
            {std::move(what), GameGlobals::shared().petPoints, GameGlobals::shared().money});
    }
};

// Each test writes settings with configure(), then opens a screen with present(), then reads the
// labels, globals and defaults. The order matters: the screen shows the settings it finds in the
// user defaults when it opens.
class TransferCoinsTest : public test::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        window = ui::Window::create({{0, 0}, {480, 320}});
        window->makeKeyAndVisible();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        // A purchase needs an interface in the globals to take the coins. Without one it is
        // refused, as a later test checks.
        GameGlobals::shared().interface = game::Interface::initWithLayer(nullptr);
    }
    void TearDown() override {
        // A copy: a dismissed alert leaves the window's list.
        auto views = window->subviews();
        // Alerts a test left open are answered with index 0, which is Cancel on the screen's own
        // question, so the clean-up buys nothing.
        for (auto const& view : views) {
            if (auto* alert = dynamic_cast<ui::AlertView*>(view.get()))
                alert->dismissWithClickedButtonIndex(0, false);
        }
        renderer.releaseTextures();
        root = nullptr;
        window = nullptr;
        // The main run loop is shared by the whole process, so it is reset here rather than left
        // as this test had it for the next one.
        foundation::RunLoop::main().reset();
        HudTest::TearDown();
    }

    // Wall time of the manual clock, which moves when a test advances it. Marks are set relative
    // to it, so the time left comes out to the exact second.
    double now() { return clock.clock().wallTime(); }

    // The settings written as an opener would, with three packages.
    static void configure(int limit, int remain, double regenInterval, double mark) {
        // The writer is never presented. Its setters store each value in the user defaults at
        // once, and that is how the settings reach the screen opened afterwards.
        auto writer = TransferCoinsViewController::initWithNibName();
        writer->setMaxPetPointLimit(limit);
        writer->setPetPointRemain(remain);
        writer->setRegenInterval(regenInterval);
        writer->setLatestRegenPoint(base::Date {mark});
        // The arguments are lot size, price and package index: 10 points for 500 coins, 50 for
        // 2000 and 200 for 5000. The expected button states and balances below all rest on these
        // numbers.
        writer->setPackageLotSize(10, 500, 0);
        writer->setPackageLotSize(50, 2000, 1);
        writer->setPackageLotSize(200, 5000, 2);
    }

    // A screen presented over the root controller, its view loaded.
    base::Ref<RecordingScreen> present() {
        auto screen = base::make<RecordingScreen>();
        root->presentViewController(screen, false);
        // Asking for the view forces it to load, so labels and buttons can be read as soon as this
        // returns.
        screen->view();
        return screen;
    }

    // Finds the first alert in the window that is still visible, or null. The visibility check
    // passes over an alert that is dismissed but still listed. The pointer owns nothing, so it
    // must not be used once the alert is dismissed.
    ui::AlertView* shownAlert() const {
        for (auto const& view : window->subviews()) {
            if (auto* alert = dynamic_cast<ui::AlertView*>(view.get()); alert && alert->isVisible())
                return alert;
        }
        return nullptr;
    }

    // Taps package button index and answers the alert with the button titled answer.
    void buy(TransferCoinsViewController& screen, int index, std::string const& answer) {
        // The ASSERT checks in this helper end only the helper. After a failure the calling test
        // goes on with its own checks.
        screen.iPackageBtn(index)->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        // Stays -1 when no title matches, and the check after the loop then stops the helper
        // before it dismisses with a bad index.
        int button = -1;
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            if (alert->buttonTitleAtIndex(i) == answer)
                button = i;
        }
        ASSERT_GE(button, 0);
        // The window lets the alert go as it is dismissed.
        alert->dismissWithClickedButtonIndex(button, false);
        // Gives the dismissal loop time to finish before the caller looks at money, allowance and
        // saves.
        foundation::RunLoop::main().runFor(0.5);
    }

    static std::vector<bool> enabled(TransferCoinsViewController& screen) {
        std::vector<bool> states;
        for (int i = 0; i < TransferCoinsViewController::packageCount; ++i)
            states.push_back(screen.iPackageBtn(i)->isEnabled());
        return states;
    }

    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }

    engine::ViewRenderer renderer;
    base::Ref<ui::Window> window;
    base::Ref<ui::ViewController> root;
};

}

TEST_F(TransferCoinsTest, AFreshInstallShowsThreeDisabledEmptyPackages) {
    // Plenty of money, so the disabled buttons can only come from the empty packages and the zero
    // allowance.
    GameGlobals::shared().money = 100000;
    auto screen = present();
    EXPECT_EQ(screen->maxPetPointLimit(), 0);
    EXPECT_EQ(screen->petPointRemain(), 0);
    EXPECT_EQ(screen->packageSettings(), nullptr);
    EXPECT_EQ(screen->iAvailableLabel()->text(), "Available For Conversion");
    EXPECT_EQ(screen->iAvailableAmtLabel()->text(), "0");
    EXPECT_EQ(enabled(*screen), std::vector<bool>({false, false, false}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen->iPackageBtn(i)->titleForState(ui::ControlState::Normal), "X0");
        EXPECT_EQ(screen->iPackageCostLabel(i)->text(), "0");
    }
}

// The time left is the interval minus the time since the mark, cut down to whole units. From 24
// hours up it is given in days, from 2 hours up in hours, below that in minutes, and under one
// minute not at all. With 6 hours and 1 second gone, 23:59:59 is left and the line says 23 hours;
// with 28 hours and 1 second gone, 1:59:59 gives 119 minutes.
TEST_F(TransferCoinsTest, TheAvailabilityLineAndTheRefillFollowTheClock) {
    std::string const plain = "Available For Conversion";
    // The unit stays plural for one as well, so 29 hours left reads "1 days".
    auto days = [](int n) {
        return "Available For Conversion (regenerates in " + std::to_string(n) + " days)";
    };
    auto hours = [](int n) {
        return "Available For Conversion (regenerates in " + std::to_string(n) + " hours)";
    };
    auto minutes = [](int n) {
        return "Available For Conversion (regenerates in " + std::to_string(n) + " minutes)";
    };
    struct Case {
        char const* name;
        int limit;
        int remain;
        double interval;
        double sinceMark; // seconds from the mark to now
        std::string line;
        int remainAfter;
    };
    // Three rules beyond the rounding: a full allowance shows the plain line even with 29 hours to
    // go, the refill comes only strictly after the interval and goes up to the limit, and a day
    // count too large for an int is held at the int maximum.
    Case const cases[] = {
        {"full allowance", 100, 100, interval, 1 * hour, plain, 100},
        {"29 hours left", 100, 40, interval, 1 * hour, days(1), 40},
        {"exactly 24 hours left", 100, 40, interval, 6 * hour, days(1), 40},
        {"just under 24 hours", 100, 40, interval, 6 * hour + 1, hours(23), 40},
        {"exactly 2 hours", 100, 40, interval, 28 * hour, hours(2), 40},
        {"just under 2 hours: the minutes", 100, 40, interval, 28 * hour + 1, minutes(119), 40},
        {"exactly 1 hour", 100, 40, interval, 29 * hour, minutes(60), 40},
        {"59 minutes", 100, 40, interval, 29 * hour + 1, minutes(59), 40},
        {"under a minute", 100, 40, interval, interval - 59, plain, 40},
        {"the interval to the second: no refill yet", 100, 40, interval, interval, plain, 40},
        {"past the interval: refilled", 100, 40, interval, interval + 1, plain, 100},
        {"long past: refilled", 100, 0, interval, 90 * 24 * hour, plain, 100},
        {"never refills", 100, 40, neverRefills, 1e9, plain, 40},
        {"an interval too long to count", 100, 40, 1e300, 0, days(std::numeric_limits<int>::max()),
            40},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands still during the loop, so now() gives the same time here and in the
        // check of the mark below.
        configure(c.limit, c.remain, c.interval, now() - c.sinceMark);
        auto screen = present();
        EXPECT_EQ(screen->iAvailableLabel()->text(), c.line);
        EXPECT_EQ(screen->petPointRemain(), c.remainAfter);
        EXPECT_EQ(screen->iAvailableAmtLabel()->text(), std::to_string(c.remainAfter));
        // The refill is also written back to the defaults, so the next screen to open starts from
        // the refilled amount.
        EXPECT_EQ(defaults().integerForKey("XFRCOINS_PP_REMAIN"), c.remainAfter);
        EXPECT_DOUBLE_EQ(screen->latestRegenMark().seconds, now() - c.sinceMark)
            << "a refill does not move the mark";
        // The root must be free again before the next case presents its own screen.
        root->dismissViewController(false);
    }
}

TEST_F(TransferCoinsTest, TheSettersWriteTheirKeysAtOnce) {
    auto screen = TransferCoinsViewController::initWithNibName();
    screen->setMaxPetPointLimit(120);
    EXPECT_EQ(defaults().integerForKey("XFRCOINS_PP_LIMIT"), 120);
    screen->setPetPointRemain(70);
    EXPECT_EQ(defaults().integerForKey("XFRCOINS_PP_REMAIN"), 70);
    screen->setRegenInterval(neverRefills);
    EXPECT_EQ(defaults().doubleForKey("XFRCOINS_PP_REGEN_INTERVAL"), neverRefills);
    screen->setLatestRegenPoint(base::Date {100});
    // The stored number is the date's own seconds plus a fixed offset between two epochs.
    // loadSettings takes the offset off again, which is why the reader below gets 100 back.
    EXPECT_EQ(defaults().doubleForKey("XFRCOINS_PP_REGEN_POINT"),
        100 + foundation::unixEpochToReferenceDate);

    // Setting the middle package first shows that the array is filled up to three entries, with
    // zero lot size and price for those not yet set.
    screen->setPackageLotSize(50, 2000, 1);
    auto zero = base::Value(base::Dictionary::create({{"lotsize", 0}, {"price", 0}}));
    auto packages = base::Value(base::Array::create(
        {zero, base::Dictionary::create({{"lotsize", 50}, {"price", 2000}}), zero}));
    EXPECT_EQ(defaults().objectForKey("XFRCOINS_PACKAGE_SETTINGS"), packages);
    // Valid ids run from 0 to 2. Any of these leaves the stored packages as they were, without
    // growing the array.
    for (int id : {3, -1, 100}) {
        screen->setPackageLotSize(9, 9, id);
        EXPECT_EQ(defaults().objectForKey("XFRCOINS_PACKAGE_SETTINGS"), packages) << id;
    }

    // A second controller shares no members with the first, so what it loads must have come
    // through the defaults.
    auto reader = TransferCoinsViewController::initWithNibName();
    reader->loadSettings();
    EXPECT_EQ(reader->maxPetPointLimit(), 120);
    EXPECT_EQ(reader->petPointRemain(), 70);
    EXPECT_EQ(reader->regenInterval(), neverRefills);
    EXPECT_EQ(reader->latestRegenMark(), base::Date {100});
    ASSERT_TRUE(reader->packageSettings());
    EXPECT_EQ(base::Value(reader->packageSettings()->deepCopy()), packages);
}

// A package is for sale when the allowance covers its lot and the money covers its price, equality
// included. With 200 left and 5000 coins the third is enabled; 199 left or 4999 coins disables it.
// 499 coins miss the cheapest price and 9 points the smallest lot, so nothing is for sale.
TEST_F(TransferCoinsTest, TheButtonsFollowTheAllowanceAndTheMoney) {
    struct Case {
        int remain;
        int money;
        std::vector<bool> enabled;
    };
    Case const cases[] = {
        {1000, 100000, {true, true, true}},
        {200, 5000, {true, true, true}},
        {199, 5000, {true, true, false}},
        {200, 4999, {true, true, false}},
        {49, 100000, {true, false, false}},
        {1000, 499, {false, false, false}},
        {9, 100000, {false, false, false}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.remain) + " left, " + std::to_string(c.money) + " coins");
        // The mark is now and the interval endless, so no refill can raise the remaining amount
        // before the buttons are checked.
        configure(1000, c.remain, neverRefills, now());
        GameGlobals::shared().money = c.money;
        auto screen = present();
        EXPECT_EQ(enabled(*screen), c.enabled);
        EXPECT_EQ(screen->iPackageBtn(2)->titleForState(ui::ControlState::Normal), "X200");
        EXPECT_EQ(screen->iPackageCostLabel(2)->text(), "5000");
        root->dismissViewController(false);
    }

    // A package of nothing, or one that would pay coins out, is never for sale.
    configure(1000, 1000, neverRefills, now());
    auto writer = TransferCoinsViewController::initWithNibName();
    // The configured packages are loaded first, so changing entries 0 and 1 leaves the third at
    // 200 for 5000.
    writer->loadSettings();
    writer->setPackageLotSize(0, 0, 0);
    // Any balance covers a negative price, so comparing price and money alone would let this one
    // through.
    writer->setPackageLotSize(10, -500, 1);
    GameGlobals::shared().money = 100000;
    auto screen = present();
    EXPECT_EQ(enabled(*screen), std::vector<bool>({false, false, true}));
}

TEST_F(TransferCoinsTest, APurchaseChangesMoneyAndVovAzavuzAndSavesThemInOrder) {
    auto& globals = GameGlobals::shared();
    globals.money = 3000;
    globals.petPoints = 7;
    double start = now();
    // The mark is 100 hours old, but the allowance is already at its limit, so a refill would
    // change nothing. The old mark makes it visible when the purchase moves it to the present.
    configure(100, 100, interval, start - 100 * hour);
    auto screen = present();
    // The third package fails on both counts: 200 points against 100 left, and 5000 coins against
    // 3000.
    ASSERT_EQ(enabled(*screen), std::vector<bool>({true, true, false}));

    screen->iPackageBtn(1)->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Convert Coins");
    EXPECT_EQ(alert->message(), "Convert 2000 coins into 50 pet points?");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Confirm");
    alert->dismissWithClickedButtonIndex(1, false);
    foundation::RunLoop::main().runFor(0.5);

    EXPECT_EQ(globals.money, 1000);
    EXPECT_EQ(globals.petPoints, 57);
    EXPECT_EQ(screen->petPointRemain(), 50);
    EXPECT_EQ(defaults().integerForKey("XFRCOINS_PP_REMAIN"), 50);
    EXPECT_EQ(screen->latestRegenMark(), base::Date {start})
        << "the first purchase from a full allowance starts the period";
    ASSERT_EQ(screen->saves.size(), 2u);
    EXPECT_EQ(screen->saves[0].what, "pet points");
    EXPECT_EQ(screen->saves[1].what, "money");
    // Pet points are saved first, yet the money is already down from 3000 to 1000 at that moment.
    // Both amounts change before either is saved.
    EXPECT_EQ(screen->saves[0].money, 1000) << "the money changed before the saves";
    EXPECT_EQ(game::DataManager::getIntForKey("SYS_PETPOINTS"), 57);
    EXPECT_EQ(game::DataManager::getIntForKey("DATA_MONEY"), 1000);
    EXPECT_EQ(screen->iAvailableAmtLabel()->text(), "50");
    EXPECT_EQ(
        screen->iAvailableLabel()->text(), "Available For Conversion (regenerates in 1 days)");
    // 1000 coins still pay for the first package at 500 but not for the second at 2000, though 50
    // points are left for it.
    EXPECT_EQ(enabled(*screen), std::vector<bool>({true, false, false}));

    // From a partly used allowance the mark stays.
    clock.clock().advance(2 * hour);
    buy(*screen, 0, "Confirm");
    EXPECT_EQ(globals.money, 500);
    EXPECT_EQ(globals.petPoints, 67);
    EXPECT_EQ(screen->petPointRemain(), 40);
    EXPECT_EQ(screen->latestRegenMark(), base::Date {start});
    EXPECT_EQ(screen->saves.size(), 4u);

    // Cancel changes nothing.
    buy(*screen, 0, "Cancel");
    EXPECT_EQ(globals.money, 500);
    EXPECT_EQ(screen->petPointRemain(), 40);
    EXPECT_EQ(screen->saves.size(), 4u);
}

// didDismissWithButtonIndex buys only when the alert's title, the button's title and a chosen
// package all fit. The money and allowance here would cover the purchase, so each refusal comes
// from the alert or the missing choice.
TEST_F(TransferCoinsTest, OnlyItsOwnConfirmationBuys) {
    auto& globals = GameGlobals::shared();
    globals.money = 3000;
    configure(100, 100, interval, now());
    auto screen = present();
    struct Case {
        char const* name;
        std::string title;
        std::string button;
    };
    Case const cases[] = {
        {"another alert's confirm", "Restore Previous Save", "Confirm"},
        {"its own alert's other button", "Convert Coins", "OK"},
    };
    screen->iPackageBtn(0)->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    ASSERT_TRUE(screen->selectedPackage());
    if (auto* alert = shownAlert())
        alert->dismissWithClickedButtonIndex(0, false);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // These alerts are never shown but handed straight to the screen. Each has one of the two
        // titles right and the other wrong, so neither title is enough by itself.
        auto other = ui::AlertView::create(c.title, "", nullptr, "", {c.button});
        screen->didDismissWithButtonIndex(*other, 0);
        EXPECT_EQ(globals.money, 3000);
        EXPECT_EQ(screen->petPointRemain(), 100);
    }
    // Any other sender clears the choice, and a confirmation then buys nothing.
    screen->onPackageClick(*screen->iBackBtn());
    EXPECT_FALSE(screen->selectedPackage());
    EXPECT_FALSE(shownAlert());
    // Title and button both match this time, which leaves the cleared choice as the only reason to
    // refuse.
    auto confirm = ui::AlertView::create("Convert Coins", "", nullptr, "Cancel", {"Confirm"});
    screen->didDismissWithButtonIndex(*confirm, 1);
    EXPECT_EQ(globals.money, 3000);
    EXPECT_TRUE(screen->saves.empty());
}

// Money and interface are checked again at the confirmation, not just when the button is tapped. A
// refusal leaves money, points and allowance untouched and saves nothing.
TEST_F(TransferCoinsTest, APurchaseNoLongerCoveredOrWithoutTheInterfaceIsRefused) {
    auto& globals = GameGlobals::shared();
    globals.petPoints = 5;
    configure(100, 100, interval, now());
    struct Case {
        char const* name;
        bool interface;
        int moneyAtConfirm;
    };
    // 499 is one coin short of the 500 the first package costs. The second case keeps the full
    // 3000, so only the missing interface can stop it.
    Case const cases[] = {
        {"money spent while the question was open", true, 499},
        {"no interface to take the coins", false, 3000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since the button must be enabled when it is tapped and the case
        // before may have lowered the money.
        globals.money = 3000;
        auto screen = present();
        screen->iPackageBtn(0)->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        globals.money = c.moneyAtConfirm;
        // Kept aside so that it can go back into the globals after the dismissal, whichever case
        // ran.
        auto interface = globals.interface;
        if (!c.interface)
            globals.interface = nullptr;
        alert->dismissWithClickedButtonIndex(1, false);
        foundation::RunLoop::main().runFor(0.5);
        globals.interface = interface;
        EXPECT_EQ(globals.money, c.moneyAtConfirm);
        EXPECT_EQ(globals.petPoints, 5);
        EXPECT_EQ(screen->petPointRemain(), 100);
        EXPECT_TRUE(screen->saves.empty());
        root->dismissViewController(false);
    }
}

TEST_F(TransferCoinsTest, BackDismissesTheScreenWhichTurnsOnlyToLandscape) {
    auto screen = present();
    EXPECT_EQ(root->presentedViewController(), screen.get());
    screen->iBackBtn()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    // Loop time for the dismissal to finish before the root is asked what it presents. The test's
    // own reference keeps the screen alive for the orientation checks that follow.
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    using Orientation = ui::InterfaceOrientation;
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeLeft));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeRight));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(Orientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(Orientation::PortraitUpsideDown));
}

TEST_F(TransferCoinsTest, TheScreenAsTheWindowDrawsIt) {
    GameGlobals::shared().money = 3000;
    configure(100, 40, interval, now() - 1 * hour);
    auto screen = present();
    foundation::RunLoop::main().runFor(0.5);
    // Cleared to black, so a spot the window failed to draw cannot pass for the blue backdrop or a
    // white button.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(*window);
    saveImage("transfer-coins-screen");
    // Takes points counted from the top, as the views are laid out, and turns them for pixel(),
    // which counts rows from the bottom. At a height of 320, y 5 becomes row 314.
    auto at = [&](int x, int y) { return pixel(x, height() - 1 - y); };
    // The blue backdrop in a corner, a white package button, and the button row's gap.
    auto backdrop = at(470, 5);
    EXPECT_NEAR(backdrop.r, 36, 3);
    EXPECT_NEAR(backdrop.g, 92, 3);
    EXPECT_NEAR(backdrop.b, 140, 3);
    auto button = at(35, 135);
    EXPECT_GT(button.r, 200);
    EXPECT_GT(button.b, 200);
    // Blue alone tells the two apart: about 140 for the backdrop, above 200 for a button. A button
    // spreading into the gap would fail here.
    auto gap = at(165, 170);
    EXPECT_NEAR(gap.b, 140, 3);
}
