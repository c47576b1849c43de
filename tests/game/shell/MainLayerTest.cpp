// The root game layer without a running scene: touch routing per state, the hidden text
// field's callbacks, the program-state objects it makes and drops, and the forwarders.

#include "ShellStates.hpp"

#include <game/shell/MainLayer.hpp>
#include <support/LogCapture.hpp>
#include <ui/Touch.hpp>

using game::GameGlobals;

namespace {

using Calls = std::vector<std::string>;

class MainLayerTest : public test::ShellStateTest {
protected:
    // Making the layer logs calls of its own, such as the making of its interface. Taking the log
    // here lets each test compare only the calls it causes.
    MainLayerTest() {
        layer = game::MainLayer::node();
        log.take();
    }

    // The interface made for the layer, valid only while the layer lives.
    test::RecordingInterface& interface() { return *services.interface.get(); }

    // One touch at a fixed place; only the tap count varies, since it decides whether an end is
    // also tried as a double tap.
    static ui::TouchSet touches(int tapCount) {
        return ui::TouchSet({ui::Touch::create(nullptr, nullptr, {10, 10}, tapCount, 0)});
    }

    base::Ref<game::MainLayer> layer;
};

// The interface is asked first. The shop is asked only if the interface declined, the state is 3
// and a shop exists. An end that nobody takes and that has two taps is offered again as a double
// tap, in the same order. With two taps in the salon and no takers, that makes four calls: both
// ends, then both double taps.
TEST_F(MainLayerTest, TouchesGoToTheInterfaceFirstAndOnlyInTheSalonToTheShop) {
    enum Phase { Began, Moved, Ended, Cancelled };
    struct Case {
        char const* name;
        int state;
        bool withShop;
        bool interfaceTakes;
        bool interfaceTakesDoubleTap;
        bool shopTakes;
        Phase phase;
        int tapCount;
        bool handled;
        Calls calls;
    };
    // Each row's last two fields are the expected return value and the exact calls in order. Rows
    // with a shop outside state 3 show that its presence alone doesn't bring it touches.
    Case const cases[] = {
        {"menu, interface takes", 2, false, true, false, false, Began, 1, true,
            {"interface.began"}},
        {"menu, nobody takes", 2, false, false, false, false, Moved, 1, false, {"interface.moved"}},
        {"menu, a shop left over gets nothing", 2, true, false, false, true, Began, 1, false,
            {"interface.began"}},
        {"salon, interface takes", 3, true, true, false, true, Began, 1, true, {"interface.began"}},
        {"salon, shop takes", 3, true, false, false, true, Moved, 1, true,
            {"interface.moved", "shop.moved"}},
        {"salon, nobody takes", 3, true, false, false, false, Cancelled, 1, false,
            {"interface.cancelled", "shop.cancelled"}},
        {"salon without a shop", 3, false, false, false, false, Began, 1, false,
            {"interface.began"}},
        {"salon, single tap ends", 3, true, false, false, false, Ended, 1, false,
            {"interface.ended", "shop.ended"}},
        {"salon, double tap nobody takes", 3, true, false, false, false, Ended, 2, false,
            {"interface.ended", "shop.ended", "interface.doubletap", "shop.doubletap"}},
        {"salon, double tap the interface takes", 3, true, false, true, false, Ended, 2, true,
            {"interface.ended", "shop.ended", "interface.doubletap"}},
        {"salon, an end the shop takes is no double tap", 3, true, false, false, true, Ended, 3,
            true, {"interface.ended", "shop.ended"}},
        {"menu, double tap", 2, false, false, false, false, Ended, 2, false,
            {"interface.ended", "interface.doubletap"}},
        {"loading gets no double tap to the shop", 1, true, false, false, true, Ended, 2, false,
            {"interface.ended", "interface.doubletap"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto& globals = GameGlobals::shared();
        globals.curProgramState = c.state;
        services.shopTakesTouches = c.shopTakes;
        // Replaces or drops the shop of the case before, so no case sees an earlier one.
        globals.shop = c.withShop ? services.makeShop(layer.get()) : nullptr;
        interface().takesTouches = c.interfaceTakes;
        interface().takesDoubleTap = c.interfaceTakesDoubleTap;
        // Making and releasing shops has been logged by now; emptied here, the log holds what the
        // touch below causes.
        log.take();

        auto set = touches(c.tapCount);
        bool handled = false;
        switch (c.phase) {
        case Began:
            handled = layer->ccTouchesBegan(set, nullptr);
            break;
        case Moved:
            handled = layer->ccTouchesMoved(set, nullptr);
            break;
        case Ended:
            handled = layer->ccTouchesEnded(set, nullptr);
            break;
        case Cancelled:
            handled = layer->ccTouchesCancelled(set, nullptr);
            break;
        }
        EXPECT_EQ(handled, c.handled);
        auto calls = log.take();
        std::erase(calls, "make shop");
        std::erase(calls, "shop.released");
        EXPECT_EQ(calls, c.calls);
    }
}

// In state 2 the interface's answer decides whether a change is allowed. In the other states tried
// the change is refused without asking, even when the interface would allow it.
TEST_F(MainLayerTest, TheHiddenTextFieldAsksTheInterfaceOnlyInTheMainMenu) {
    auto& field = *GameGlobals::shared().hiddenTextField;
    EXPECT_EQ(field.delegate(), layer.get());
    EXPECT_EQ(field.keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(field.returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_EQ(field.autocorrectionType(), ui::TextAutocorrectionType::No);
    EXPECT_EQ(field.autocapitalizationType(), ui::TextAutocapitalizationType::None);

    struct Case {
        int state;
        bool interfaceAllows;
        bool allowed;
        Calls calls;
    };
    // The change is logged before the return because the checks below call them in that order.
    // Both allowing and refusing interfaces still get the end of the text.
    for (auto const& c : {Case {2, true, true, {"interface.change a", "interface.endtext"}},
             Case {2, false, false, {"interface.change a", "interface.endtext"}},
             Case {3, true, false, {}}, Case {1, true, false, {}}}) {
        SCOPED_TRACE(c.state);
        GameGlobals::shared().curProgramState = c.state;
        interface().takesText = c.interfaceAllows;
        EXPECT_EQ(layer->shouldChangeCharactersInRange(field, {0, 0}, "a"), c.allowed);
        EXPECT_FALSE(layer->textFieldShouldReturn(field)) << "return never inserts a line";
        EXPECT_EQ(log.take(), c.calls);
    }
}

// A repeated init passes the state to the interface again but keeps the menu or shop already made,
// so "make menu" and "make shop" come once per release.
TEST_F(MainLayerTest, TheMenuOpensOnTheTitleOnlyAfterLaunchAndEachStateObjectIsMadeOnce) {
    auto& globals = GameGlobals::shared();
    // The menu is started with the previous state, 0 here and 3 further down. It is set by hand
    // because no scene runs to move it along.
    globals.prevProgramState = 0;
    layer->initProgramState(2);
    layer->initProgramState(2);
    EXPECT_EQ(
        log.take(), (Calls {"interface.init 2", "make menu", "menu.start 0", "interface.init 2"}));

    // Has to exist before the first release to catch its line; the shop's release further down is
    // read from it too.
    test::LogCapture lines;
    layer->releaseProgramState(2);
    EXPECT_TRUE(lines.contains("Releasing State MAINMENU"));
    EXPECT_EQ(globals.mainMenu, nullptr);
    globals.prevProgramState = 3;
    layer->initProgramState(2);
    layer->initProgramState(3);
    layer->initProgramState(3);
    EXPECT_EQ(log.take(),
        (Calls {"menu.released", "interface.remove 2", "interface.init 2", "make menu",
            "menu.start 3", "interface.init 3", "make shop", "interface.init 3"}));

    // The shop gets its cleanup before it is released, and the interface drops its part of the
    // state last.
    layer->releaseProgramState(3);
    EXPECT_TRUE(lines.contains("Releasing State SHOP"));
    EXPECT_EQ(globals.shop, nullptr);
    EXPECT_EQ(log.take(), (Calls {"shop.cleanup", "shop.released", "interface.remove 3"}));
}

// Menu and shop exist together here, so the current state alone picks which one is updated; state
// 1 updates neither.
TEST_F(MainLayerTest, EachFrameUpdatesTheInterfaceThenTheRunningStatesObject) {
    auto& globals = GameGlobals::shared();
    globals.mainMenu = services.makeMainMenu();
    globals.shop = services.makeShop(layer.get());
    log.take();
    struct Case {
        int state;
        Calls calls;
    };
    for (auto const& c : {Case {2, {"interface.update", "menu.update"}},
             Case {3, {"interface.update", "shop.update"}}, Case {1, {"interface.update"}}}) {
        globals.curProgramState = c.state;
        layer->update();
        EXPECT_EQ(log.take(), c.calls) << c.state;
    }
}

TEST_F(MainLayerTest, RequestsForPlatformScreensReachTheRootViewControllerWhenThereIsOne) {
    std::vector<std::pair<std::function<void(game::MainLayer&)>, std::string>> const requests {
        {[](auto& l) { l.showInAppPurchase(); }, "root.showInAppPurchase"},
        {[](auto& l) { l.showBountixOffers(); }, "root.showBountixOffers"},
        {[](auto& l) { l.showBountixFeaturedApp(); }, "root.showBountixFeaturedApp"},
        {[](auto& l) { l.showAchievements(); }, "root.showAchievements"},
        {[](auto& l) { l.showWebPage("http://127.0.0.1/"); }, "root.showWebPage http://127.0.0.1/"},
        {[](auto& l) { l.showDownloadPage(); }, "root.showDownloadPage"},
    };
    // No root view controller is set yet: each request must be dropped without a call or a crash.
    for (auto const& [request, call] : requests) {
        request(*layer);
        EXPECT_EQ(log.take(), Calls {}) << call;
    }
    // This reference keeps the controller alive through the loop, whatever the layer itself holds.
    auto root = base::make<test::RecordingRootViewController>(log);
    layer->setPRootViewController(root.get());
    for (auto const& [request, call] : requests) {
        request(*layer);
        EXPECT_EQ(log.take(), Calls {call});
    }
}

TEST_F(MainLayerTest, GoingTakesTheInterfaceAndTheTextFieldWithIt) {
    auto& globals = GameGlobals::shared();
    EXPECT_EQ(globals.interface.get(), layer->interface());
    // A weak reference, so that the test doesn't keep the interface alive and the last check can
    // see it destroyed.
    base::WeakRef<test::RecordingInterface> made = services.interface;
    // Drops the fixture's reference to the layer; the globals must then be null rather than point
    // at what went with it.
    layer = nullptr;
    EXPECT_EQ(globals.interface, nullptr);
    EXPECT_EQ(globals.hiddenTextField, nullptr);
    EXPECT_FALSE(made);
}

}
