/*
 * Touches the game's interface as a finger on the screen would and checks what it opens, closes,
 * buys or starts. A fixture puts a main layer with a recording interface over a running salon; a
 * test picks a sprite, turns its centre into a point of the platform's view, and hands the touch
 * to the main layer or to the touch dispatcher. The recorder notes a popup method's name and then
 * passes most of them on to the real interface, so a test compares both the list of calls and the
 * resulting state. The salon, the globals and the interface are shared through a whole test, so
 * each pass sets the state it needs, builds the interface before the touch and removes it
 * afterwards.
 */
#include "salon/SalonDay.hpp"

#include <engine/IntervalAction.hpp>
#include <engine/Sprite.hpp>
#include <engine/TouchDispatcher.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/interface/CCStatusBar.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/progression/ItemEffectController.hpp>
#include <game/progression/QuestController.hpp>
#include <game/progression/StaffSpeedEffect.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/store/StoreDisplay.hpp>

#include <ui/Application.hpp>
#include <ui/Device.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using game::GameGlobals;
using Pause = game::Shop::PauseReason;

// The game's interface, recording the popups it opens and closes while doing
// them for real.
class TouchFace final : public game::Interface {
public:
    // The name goes into the list before the base method runs. If the base method calls another
    // recorded method, that one is therefore listed after its caller, and the expected lists
    // depend on this order.
    void showPauseMenu() override {
        calls.push_back("showPauseMenu");
        Interface::showPauseMenu();
    }
    void hiddenPauseMenu() override {
        calls.push_back("hiddenPauseMenu");
        Interface::hiddenPauseMenu();
    }
    void hiddenReport() override {
        calls.push_back("hiddenReport");
        Interface::hiddenReport();
    }
    void showNextDayButton() override {
        calls.push_back("showNextDayButton");
        Interface::showNextDayButton();
    }
    void hiddenNextDayButton() override {
        calls.push_back("hiddenNextDayButton");
        Interface::hiddenNextDayButton();
    }
    void showVIPDayWarning() override {
        calls.push_back("showVIPDayWarning");
        Interface::showVIPDayWarning();
    }
    void hideVIPDayWarning() override {
        calls.push_back("hideVIPDayWarning");
        Interface::hideVIPDayWarning();
    }
    void hideSeasonsBonus() override {
        calls.push_back("hideSeasonsBonus");
        Interface::hideSeasonsBonus();
    }
    void showInAppShop() override {
        calls.push_back("showInAppShop");
        Interface::showInAppShop();
    }
    void hideInAppShop() override {
        calls.push_back("hideInAppShop");
        Interface::hideInAppShop();
    }
    void showTransferPPView() override {
        calls.push_back("showTransferPPView");
        Interface::showTransferPPView();
    }
    void showReport(bool levelUp) override {
        calls.push_back("showReport");
        Interface::showReport(levelUp);
    }
    // Recorded but not passed on, unlike its neighbours, so no quest report opens here. A UI state
    // that a row expects after it, such as 22 for the challenge button, must come from the code
    // around this call.
    void showQuestReport(std::string const& quest) override {
        calls.push_back("questReport " + quest);
    }
    void hiddenHelpMenu() override {
        calls.push_back("hiddenHelpMenu");
        Interface::hiddenHelpMenu();
    }
    // The item's uid becomes part of the entry, so a row can tell which article was offered. A
    // null item is recorded with nothing after the name and is still passed on.
    void showShopDialog(base::Ref<base::Dictionary> item) override {
        calls.push_back("showShopDialog " + (item ? item->objectForKey("uid").stringValue() : ""));
        Interface::showShopDialog(item);
    }
    void setUIState(int state) { curUIState_ = state; }

    // Names in the order of the calls. It keeps growing until a test clears it, so a test that
    // opens a popup as preparation clears it before the touch; otherwise the preparation would
    // count as the touch's answer.
    std::vector<std::string> calls;

private:
    friend base::Factory;
    explicit TouchFace(game::MainLayer* layer)
        : Interface(layer) { }
};

// The root view controller, recording the store screen it is asked for.
class RecordingRoot final : public game::RootViewController {
public:
    // Not passed on, so no store screen opens in a test; the entry is the whole effect.
    void showInAppPurchase() override { calls.push_back("root.showInAppPurchase"); }

    std::vector<std::string> calls;

private:
    friend base::Factory;
    RecordingRoot() = default;
};

// Adds the interface to the salon that SalonDayTest builds. Members that the table's rows use are
// public: the rows' functions receive the fixture as InterfaceTouchesTest& but are written inside
// a class that TEST_F derives from it, and C++ refuses protected access through a reference to the
// base type.
class InterfaceTouchesTest : public test::SalonDayTest {
public:
    // For the rows of the tables.
    using SalonDayTest::frame;
    using SalonDayTest::framesFor;
    using SalonDayTest::shop;

protected:
    // The base set-up runs first because the layer and the shop used below come from it. The same
    // recorder is given to the main layer and to the globals, so calls that arrive by either way
    // end up in one list. The large z-order puts the main layer above the salon's own nodes.
    void SetUp() override {
        SalonDayTest::SetUp();
        mainLayer = game::MainLayer::node();
        screen.emplace(engine::Size {480, 320}, 1);
        layer->addChild(mainLayer, 1000000);
        face = base::make<TouchFace>(mainLayer.get());
        mainLayer->setInterface(face.get());
        root = base::make<RecordingRoot>();
        mainLayer->setPRootViewController(root.get());
        GameGlobals::shared().interface = face;
        GameGlobals::shared().shop = shop;
        // The platform's view is landscape, 320 points high.
        ui::Application::sharedApplication().setStatusBarOrientation(
            ui::InterfaceOrientation::LandscapeRight);
    }
    void TearDown() override {
        // A program state of 0 means that no interface is built, as after a test that has already
        // removed its own. Otherwise it is removed while the main layer and the globals still know
        // it, and the base tear-down comes last. afterHoursOn runs this in the middle of a test,
        // so it has to leave the fixture ready for another SetUp.
        if (face && face->curProgramState() != 0)
            face->removeInterface(face->curProgramState());
        layer->removeChild(mainLayer.get(), engine::Cleanup::Yes);
        mainLayer->setPRootViewController(nullptr);
        GameGlobals::shared().interface = nullptr;
        SalonDayTest::TearDown();
    }

    // A touch, in the platform's view, at the centre of the sprite as the scene
    // shows it; a point off the screen for none.
    static engine::Point centreOf(engine::SceneNode* sprite) {
        // This point lies outside both the phone's and the tablet's screen, so a row that answers
        // no sprite becomes a touch that hits nothing.
        if (!sprite)
            return {-100, -100};
        auto size = sprite->contentSize();
        auto anchor = sprite->anchorPoint();
        // The anchor is the fraction of the size at which the position lies. A sprite of 100 by 40
        // at (10, 20) with anchor (0, 0) has its centre at (60, 40); with anchor (0.5, 0.5) the
        // centre is the position itself. The position is read now, so a sprite that still moves
        // must come to rest before this is called.
        engine::Point local {sprite->position().x + size.width * (0.5f - anchor.x),
            sprite->position().y + size.height * (0.5f - anchor.y)};
        // The position is given in the parent's coordinates, so the parent converts it; a node
        // without a parent has nothing to convert.
        return sprite->parent() ? sprite->parent()->convertToWorldSpace(local) : local;
    }
    static ui::TouchSet touchesAt(std::vector<engine::Point> const& points) {
        std::vector<base::Ref<ui::Touch>> touches;
        // The scene counts y upwards and the platform's view downwards, so y is mirrored: 300 in
        // the scene becomes 20 in the view. The height is fixed at 320, which fits the phone's
        // screen; the tests that also run on the tablet build their touches with that screen's
        // height.
        for (auto point : points)
            touches.push_back(ui::Touch::create(nullptr, nullptr, {point.x, 320 - point.y}, 1, 0));
        return ui::TouchSet(touches);
    }

public:
    // Loads a quest list with the single entry Q1 and makes it current. A row that needs the quest
    // known but not running clears the current quests afterwards, which leaves the loaded list in
    // place.
    void activateChallenge() {
        auto entry = base::Dictionary::create();
        entry->setObject("prerequisite", "");
        entry->setObject("condition", "coin:500");
        entry->setObject("rewardcode", "coin:100");
        auto list = base::Dictionary::create();
        list->setObject("Q1", base::Value(entry));
        auto* challenges = shop->questController();
        challenges->loadQuestList(*list);
        challenges->addToCurrentQuestsById("Q1");
    }
    // The number of items the power-up button holds, saved.
    static void setItemCount(game::CCItemBar& bar, std::string const& name, int count) {
        // The bar takes a change, not a total, so the difference from the saved count is passed:
        // with 5 saved and 3 wanted it is -2. The result does not depend on what an earlier row
        // left.
        bar.modItemCountForButton(name, count - game::CCItemBar::savedCount(name));
    }
    // The cooldown picture of the power-up button: where a finger presses it.
    static engine::SceneNode* powerUpButton(TouchFace& interface, std::string const& name) {
        return interface.itemBar()->timerSprite(name);
    }
    // The salon after hours on the phone or the tablet (a fresh fixture for the tablet), the
    // tabs' first-run hint seen, the tabs out and the Next Day button in place; answers the
    // screen's size.
    engine::Size afterHoursOn(bool pad) {
        if (pad) {
            TearDown();
            SetUp();
        }
        // The set-up makes the globals anew.
        auto& globals = GameGlobals::shared();
        // The tabs' first-run hint, which selects them in turn, has been seen.
        game::DataManager::setBool(true, game::CCTabBar::firstRunKey);
        // The idiom is set before the salon is loaded and the interface is built, so both are made
        // for the device in question. The device object is shared, so the tests that call this put
        // the phone back at their end.
        ui::Device::currentDevice().setUserInterfaceIdiom(
            pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        engine::Size size = pad ? engine::Size {1024, 768} : engine::Size {480, 320};
        screen.emplace(size, 1);
        load();
        globals.day = 2;
        // The interface is built first and the shop state set to after hours next, the same order
        // as in the table test. The remembered tab is put to 0 so that the start does not depend
        // on an earlier selection.
        face->initInterface(game::ProgramStateShop);
        face->setPrevActiveTabIndex(0);
        globals.shopState = 3;
        shop->resumeGame();
        face->showNextDayButton();
        framesFor(1);
        return size;
    }
    // The purchase dialog of the menu, grown to its place.
    engine::SceneNode* openedDialogButton(
        TouchFace& interface, engine::Sprite* (game::CCPurchaseDialog::*button)() const) {
        // The second lets the dialog finish growing, and the list is cleared after it so that
        // opening the dialog does not count. The button is named by a pointer to its getter, so
        // one helper serves both the buy and the get-more button. Without a dialog the answer is
        // null, and the touch misses.
        framesFor(1);
        interface.calls.clear();
        auto* dialog = interface.purchaseDialog();
        return dialog ? (dialog->*button)() : nullptr;
    }

protected:
    base::Ref<game::MainLayer> mainLayer;
    std::optional<test::FakeDirector> screen;
    base::Ref<TouchFace> face;

public:
    base::Ref<RecordingRoot> root;
};

// One synthetic touch (or a set of two at the same place) per row, from a
// fresh salon put into the row's shop and UI state.
TEST_F(InterfaceTouchesTest, TheSalonDispatchTable) {
    using Step = std::function<void(InterfaceTouchesTest&, TouchFace&)>;
    // The shop states in the rows are 1 before opening, 2 in the working hours and 3 after hours.
    // Trailing members with default values may be left out; a row that needs a later one but not
    // an earlier one writes {} for the earlier.
    struct Row {
        char const* name;
        int shopState;
        // Opens what the row needs and answers the sprite to touch (null: a miss).
        std::function<engine::SceneNode*(InterfaceTouchesTest&, TouchFace&)> open;
        // How many touches of one set lie at the same point. Two of them show whether the second
        // one is still looked at after the first was answered.
        int touches;
        // The interface's answer, for touches given to the main layer; none for
        // touches that take the whole way through the touch dispatcher, as the
        // screen's do (the power-up bar, the tab bar and the purchase dialog come
        // before the main layer there).
        std::optional<bool> answer;
        // The exact list, order included, of what was called while the touch was being handled.
        // Calls made later, during the animations, are not compared.
        std::vector<std::string> calls;
        // Read after the animations, while the pause and the shop state are read right after the
        // touch. The rows use 0 for no popup, 10 for the pause menu, 11 for the report, 15 for the
        // help book, 17 for the VIP warning, 19 for the seasons bonus and 22 for the quest report.
        // An open purchase dialog leaves it at 0.
        int uiAfter;
        // Looks at the game's own pause reason alone. A power-up's announcement holds the salon
        // for another reason, so its row says false here and checks that reason itself.
        bool pausedAfter;
        int shopStateAfter;
        // What else the row looks at once the animations ran out.
        Step check {};
        // A last touch of the set somewhere else.
        std::function<engine::SceneNode*(TouchFace&)> alsoAt {};
        // Between the touches and the animations.
        Step meanwhile {};
    };
    auto viaScreen = std::nullopt;
    // A mark that a row puts on a node to touch a point other than its centre.
    static constexpr int markTag = 7713;
    auto none = [](InterfaceTouchesTest&, TouchFace&) -> engine::SceneNode* { return nullptr; };
    // The rows run one after another in one loaded salon. The loop puts back the day, the shop
    // level, the remembered tab and the shop state, but not the money, the Pet Points, hired staff
    // or furniture levels. Order therefore counts: the row that opens the dialog for staff 1
    // without buying stands before the one that hires them, and the refused hires use staff 2.
    std::vector<Row> rows {
        {"pause button", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* { return f.pauseButton(); }, 1, true,
            {"showPauseMenu"}, 10, true, 2},
        {"challenge button shown", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                t.activateChallenge();
                f.helpButton()->setOpacity(255);
                return f.helpButton();
            },
            1, true, {"questReport Q1"}, 22, true, 2},
        {"challenge button faded out", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                f.helpButton()->setOpacity(0);
                return f.helpButton();
            },
            1, false, {}, 0, false, 2},
        {"status bar", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* { return f.statusBar()->bgBar(); }, 1,
            true, {"showReport"}, 11, true, 2},
        {"working-hours miss", 2, none, 1, false, {}, 0, false, 2},
        {"pause menu resume", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Menu and pause are set by hand to give the state that a touch on the pause
                // button leaves: UI state 10 with the salon paused. The rows for the report and
                // the help book prepare themselves in the same way.
                f.showPauseMenu();
                t.shop->pauseGame();
                // The menu pops in from scale 0.
                t.framesFor(1);
                f.calls.clear();
                return f.button(0);
            },
            1, true, {"hiddenPauseMenu"}, 0, false, 2},
        {"pause menu miss reaches the paused salon", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showPauseMenu();
                t.shop->pauseGame();
                f.calls.clear();
                return nullptr;
            },
            1, false, {}, 10, true, 2},
        {"day report from the status bar", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // In the working hours the report closes even though no frame has run since it
                // opened, and the salon goes on in state 2. After hours the same panel has to
                // finish opening first and then brings up the Next Day button; the end-of-day rows
                // cover that.
                f.showReport(false);
                t.shop->pauseGame();
                f.calls.clear();
                return f.reportPanel();
            },
            1, true, {"hiddenReport"}, 0, false, 2},
        {"next day", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // With the daily challenge off, the touch starts the day at once and the shop
                // state goes from 3 to 1. The setting outlives the row, so a row that depends on
                // it sets it again or relies on the row before.
                game::DataConrtoller::setDailyChallengeEnabled(false);
                return f.nextDayButton();
            },
            1, true, {"hiddenNextDayButton", "hideInAppShop"}, 0, false, 1},
        {"next day is a VIP day", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // The day decides the outcome: at 29 the touch brings the warning and the shop
                // stays in state 3, while at the loop's usual 2 it starts the next day. The loop
                // puts 2 back before the next row.
                GameGlobals::shared().day = 29;
                return f.nextDayButton();
            },
            1, true, {"hideInAppShop", "showVIPDayWarning"}, 17, false, 3},
        // Twice under the finger: one report, and the touch still passes on.
        {"next day with a daily challenge", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Loading Q1 and then clearing the current quests leaves a quest that can be
                // offered but is not running. The touch then offers Q1 instead of starting the
                // day, so the shop state stays 3. The UI state ends at 0 here, because the
                // recorder opens no report.
                game::DataConrtoller::setDailyChallengeEnabled(true);
                t.activateChallenge();
                t.shop->questController()->clearCurrentQuests();
                return f.nextDayButton();
            },
            2, false, {"questReport Q1"}, 0, false, 3},
        {"end-of-day report", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showReport(false);
                t.framesFor(1);
                f.calls.clear();
                return f.reportPanel();
            },
            1, true, {"hiddenReport", "showNextDayButton"}, 0, false, 3},
        {"end-of-day report still opening", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // Differs from the row before only in the missing second of frames: a panel that
                // is still opening ignores the touch, so the list stays empty and state 11
                // remains.
                f.showReport(false);
                f.calls.clear();
                return f.reportPanel();
            },
            1, false, {}, 11, false, 3},
        // The answer is NO, and the second touch of the set is not looked at.
        {"VIP warning yes", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // Buttons 0 and 1 are the two answers of the warning. Both rows expect the same
                // calls and shop state 1, so either answer closes the warning and starts the day.
                f.showVIPDayWarning();
                f.calls.clear();
                return f.button(0);
            },
            2, false, {"hideVIPDayWarning", "hiddenNextDayButton"}, 0, false, 1},
        {"VIP warning no", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                f.showVIPDayWarning();
                f.calls.clear();
                return f.button(1);
            },
            2, false, {"hideVIPDayWarning", "hiddenNextDayButton"}, 0, false, 1},
        {"after-hours miss", 3, none, 1, false, {}, 0, false, 3},
        {"before opening", 1,
            [](auto&, TouchFace& f) -> engine::SceneNode* { return f.pauseButton(); }, 1, false, {},
            0, false, 1},

        // The seasons bonus and the help book answer alone; a miss ends the set.
        {"seasons bonus yes", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                f.showSeasonsBonus(1);
                f.calls.clear();
                return f.button(9);
            },
            1, true, {"hideSeasonsBonus"}, 0, false, 2},
        {"seasons bonus miss", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // The first touch misses and the second, added by alsoAt, lies on the button. The
                // empty list shows that the set ends at the miss. The bonus is still open
                // afterwards, with state 19, so the row's check closes it.
                f.showSeasonsBonus(1);
                f.calls.clear();
                return nullptr;
            },
            1, false, {}, 19, false, 2, [](auto&, TouchFace& f) { f.hideSeasonsBonus(); },
            [](TouchFace& f) -> engine::SceneNode* { return f.button(9); }},
        {"help book closed", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // The flag decides whether the book can be closed by its button: with true the
                // touch on button 0 closes it, with false the next row gets no answer and the book
                // stays. Opening the book is not a recorded call, so the list needs no clearing
                // here.
                f.showHelpMenu(true);
                t.shop->pauseGame();
                t.framesFor(0.7f);
                return f.button(0);
            },
            1, true, {"hiddenHelpMenu"}, 0, false, 2},
        {"help book without its close button", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showHelpMenu(false);
                t.shop->pauseGame();
                t.framesFor(0.7f);
                return f.button(0);
            },
            1, false, {}, 15, true, 2},
        {"help book next page", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // In the book, button 0 closes, 1 goes back and 2 goes forward. Pages count from
                // 1, so one press leads to page 2.
                f.showHelpMenu(true);
                t.shop->pauseGame();
                t.framesFor(0.7f);
                return f.button(2);
            },
            1, true, {}, 15, true, 2, [](auto&, TouchFace& f) { EXPECT_EQ(f.helpMenuPage(), 2); }},
        // The previous arrow is hidden on the first page: no page turns, and the
        // next arrow under the set's second finger is not looked at.
        {"help book hidden arrow", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showHelpMenu(true);
                t.shop->pauseGame();
                t.framesFor(0.7f);
                return f.button(1);
            },
            1, false, {}, 15, true, 2, [](auto&, TouchFace& f) { EXPECT_EQ(f.helpMenuPage(), 1); },
            [](TouchFace& f) -> engine::SceneNode* { return f.button(2); }},

        // Power-up bar.
        {"power-up in the working hours", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Starts from 3 so that one use shows as 2. The press goes through the touch
                // dispatcher, because the power-up bar answers there before the main layer is
                // asked.
                setItemCount(*f.itemBar(), "SpeedBonus", 3);
                // The power-up timeline at the working day's time.
                t.frame();
                return powerUpButton(f, "SpeedBonus");
            },
            1, viaScreen, {}, 0, false, 2,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(game::CCItemBar::savedCount("SpeedBonus"), 2);
                auto* timeline = t.shop->itemEffectCtrl();
                // An ASSERT in this function leaves the function and not the test, so the
                // remaining rows still run. It has to stand before timeline()[0], which needs the
                // one entry to exist.
                ASSERT_EQ(timeline->timeline().size(), 1u);
                auto* effect = timeline->timeline()[0]->item_effect();
                EXPECT_NE(dynamic_cast<game::StaffSpeedEffect*>(effect), nullptr);
                EXPECT_EQ(f.itemBar()->timerSprite("SpeedBonus")->itemEffect(), effect);
                EXPECT_EQ(t.shop->consumableSFX(), "ConsumableLightning");
                // Its announcement holds the salon meanwhile.
                EXPECT_TRUE(t.shop->isPausedFor(Pause::ItemEffectAnim));
                // Ends the announcement and with it the pause it holds. Without this the effect
                // would still be on the timeline when the next row expects an empty one.
                timeline->cancelAllEffects();
                EXPECT_FALSE(t.shop->isPaused());
            }},
        {"power-up with none left", 2,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                // With none left the press uses nothing: the count stays at 0 instead of falling
                // to -1, and no effect reaches the timeline.
                setItemCount(*f.itemBar(), "IncomeBonus", 0);
                return powerUpButton(f, "IncomeBonus");
            },
            1, viaScreen, {}, 0, false, 2,
            [](InterfaceTouchesTest& t, auto&) {
                EXPECT_EQ(game::CCItemBar::savedCount("IncomeBonus"), 0);
                EXPECT_TRUE(t.shop->itemEffectCtrl()->timeline().empty());
                EXPECT_FALSE(t.shop->isPaused());
            }},
        {"power-up under the pause menu", 2,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // There are items to use, so it is the pause menu that stops the press. The count
                // stays at 3, and the menu stays open.
                setItemCount(*f.itemBar(), "WildcardBonus", 3);
                f.showPauseMenu();
                t.shop->pauseGame();
                f.calls.clear();
                return powerUpButton(f, "WildcardBonus");
            },
            1, viaScreen, {}, 10, true, 2,
            [](InterfaceTouchesTest& t, auto&) {
                EXPECT_EQ(game::CCItemBar::savedCount("WildcardBonus"), 3);
                EXPECT_TRUE(t.shop->itemEffectCtrl()->timeline().empty());
            }},
        // After hours on the staff tab the press offers a batch for sale.
        {"power-up after hours", 3,
            [](auto&, TouchFace& f) -> engine::SceneNode* {
                setItemCount(*f.itemBar(), "SpeedBonus", 3);
                return powerUpButton(f, "SpeedBonus");
            },
            1, viaScreen,
            {"showShopDialog "
                + game::StaffSpeedEffect::purchaseData()->objectForKey("uid").stringValue()},
            0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(game::CCItemBar::savedCount("SpeedBonus"), 3);
                EXPECT_TRUE(t.shop->itemEffectCtrl()->timeline().empty());
                EXPECT_NE(f.purchaseDialog(), nullptr);
            }},
        {"power-up after hours on the furniture tab", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // The bar's offer belongs to the staff tab, so on tab 1 the same press opens no
                // dialog. The second of frames lets the shop's view arrive first. The check goes
                // back to tab 0, since the loop resets only the interface's remembered tab and not
                // the shop's.
                t.shop->setShopTab(1);
                t.framesFor(1);
                return powerUpButton(f, "SpeedBonus");
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(f.purchaseDialog(), nullptr);
                t.shop->setShopTab(0);
            }},

        {"more money from a dialog", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Staff 1 is paid for with money, and the get-more button then leads to the
                // transfer view. The later row with an article priced in Pet Points reaches the
                // store screen through the root view controller instead.
                GameGlobals::shared().money = 0;
                f.showHireMenu(t.shop->getStaff(1));
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonPoints);
            },
            1, viaScreen, {"showTransferPPView"}, 0, false, 3,
            [](auto&, TouchFace& f) { EXPECT_NE(f.purchaseDialog(), nullptr); }},

        // Purchase dialogs: buying when closed, guarded by the balance.
        {"hire", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                auto* staff = t.shop->getStaff(1);
                // The balance is the price plus 500, so the 500 found at the end proves that
                // exactly the price was taken, and taken once. The shop level is raised to what
                // the staff member requires; the loop puts it back for the next row.
                GameGlobals::shared().money = game::staffPurchasePrice(*staff).cost + 500;
                GameGlobals::shared().shopLevel = staff->nReqShopLevel();
                f.showHireMenu(staff);
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonOK);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                t.framesFor(1);
                EXPECT_EQ(GameGlobals::shared().money, 500);
                EXPECT_TRUE(t.shop->getStaff(1)->bEnable());
                EXPECT_EQ(f.hireCharacter(), t.shop->getStaff(1));
                EXPECT_EQ(f.purchaseDialog(), nullptr);
            }},
        // The buy button ignores a press the balance does not cover.
        {"hire without the money", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                auto* staff = t.shop->getStaff(2);
                // One point short of the price. Balance and staff stay as they were, and the
                // dialog is still open after the extra second, unlike in the row below where the
                // press is accepted.
                GameGlobals::shared().petPoints = game::staffPurchasePrice(*staff).cost - 1;
                f.showHireMenu(staff);
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonOK);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                t.framesFor(1);
                EXPECT_FALSE(t.shop->getStaff(2)->bEnable());
                EXPECT_EQ(GameGlobals::shared().petPoints,
                    game::staffPurchasePrice(*t.shop->getStaff(2)).cost - 1);
                EXPECT_NE(f.purchaseDialog(), nullptr);
            }},
        // Accepted, but the Pet Points went while the dialog closed: nothing is
        // bought, and the dialog goes all the same.
        {"hire refused when the balance fell meanwhile", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // The balance covers the price exactly, so the press is accepted. The row's
                // meanwhile step then cuts it to 1 before the closing animation runs, and the
                // purchase, made at the end of that animation, finds too little. A balance still
                // at 1 shows that nothing was taken.
                auto* staff = t.shop->getStaff(2);
                GameGlobals::shared().petPoints = game::staffPurchasePrice(*staff).cost;
                GameGlobals::shared().shopLevel = staff->nReqShopLevel();
                f.showHireMenu(staff);
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonOK);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                t.framesFor(1);
                EXPECT_FALSE(t.shop->getStaff(2)->bEnable());
                EXPECT_EQ(GameGlobals::shared().petPoints, 1);
                EXPECT_EQ(f.purchaseDialog(), nullptr);
            },
            {}, [](auto&, auto&) { GameGlobals::shared().petPoints = 1; }},
        {"furniture upgrade", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Five above the upgrade's cost, so 5 must remain. The max keeps the shop level at
                // 1 or more for furniture that asks for no level.
                auto* bath = t.shop->getFurniture(11);
                GameGlobals::shared().money = bath->nUpgradeCost() + 5;
                GameGlobals::shared().shopLevel = std::max(1, bath->nReqShopLevel());
                f.showUpgradeMenu(bath, false);
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonOK);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                t.framesFor(1);
                EXPECT_EQ(GameGlobals::shared().money, 5);
                EXPECT_EQ(t.shop->getFurniture(11)->nLevel(), 2);
                EXPECT_EQ(f.upgradeFurniture(), t.shop->getFurniture(11));
                EXPECT_EQ(f.purchaseDialog(), nullptr);
            }},
        {"power-ups bought", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Starts from 1 item and 2 Pet Points more than the price. The purchase must add
                // one whole lot to the saved count, with the lot's size read from the same data
                // that the dialog is given, and leave 2 points.
                setItemCount(*f.itemBar(), "SpeedBonus", 1);
                auto item = game::StaffSpeedEffect::purchaseData();
                GameGlobals::shared().petPoints = item->objectForKey("cost").intValue() + 2;
                f.showShopDialog(item);
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonOK);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                t.framesFor(1);
                auto item = game::StaffSpeedEffect::purchaseData();
                auto lot = item->objectForKey("data").dictionary()->objectForKey("lot_size");
                EXPECT_EQ(game::CCItemBar::savedCount("SpeedBonus"), 1 + lot.intValue());
                EXPECT_EQ(GameGlobals::shared().petPoints, 2);
                EXPECT_EQ(f.purchaseDialog(), nullptr);
            }},
        // The get-more button opens the store or the transfer over the open dialog.
        {"more Pet Points from a dialog", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                GameGlobals::shared().petPoints = 0;
                f.showShopDialog(game::StaffSpeedEffect::purchaseData());
                return t.openedDialogButton(f, &game::CCPurchaseDialog::buttonPoints);
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                // The list is cleared at the end because the root controller lives through the
                // whole table and the loop clears only the interface's list.
                EXPECT_EQ(t.root->calls, std::vector<std::string> {"root.showInAppPurchase"});
                EXPECT_NE(f.purchaseDialog(), nullptr);
                t.root->calls.clear();
            }},
        // Tab bar, extended after hours.
        {"staff tab to furniture tab", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                // Brings the screen to the state the player finds after hours. The second of
                // frames matters because the tab's centre is read once, when the row answers, and
                // the touch goes to that point.
                f.showNextDayButton();
                t.framesFor(1);
                f.calls.clear();
                return f.tabBar()->tabs()[1].get();
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(t.shop->getShopTab(), 1);
                EXPECT_EQ(f.prevActiveTabIndex(), 1);
                EXPECT_EQ(f.tabBar()->selectedTab(), 1);
                t.shop->setShopTab(0);
            }},
        // While the salon's shopping view still moves the press only comes back.
        {"tab during the shopping view's move", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showNextDayButton();
                t.framesFor(1);
                // A delay moves nothing, but it is a running action on a staff sprite, which is
                // enough for the salon to report its view as moving; the next line makes sure of
                // that. The press on tab 2 must then leave the shop, the remembered tab and the
                // bar at 0, and open no store.
                t.shop->getStaff(0)->pSprite()->runAction(engine::DelayTime::actionWithDuration(1));
                EXPECT_TRUE(t.shop->shoppingModeInTransition());
                f.calls.clear();
                return f.tabBar()->tabs()[2].get();
            },
            1, viaScreen, {}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(t.shop->getShopTab(), 0);
                EXPECT_EQ(f.prevActiveTabIndex(), 0);
                EXPECT_EQ(f.tabBar()->selectedTab(), 0);
                EXPECT_EQ(f.storeDisplay(), nullptr);
            }},
        // The transfer view leaves the remembered tab, which its closing selects again.
        {"transfer tab", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showNextDayButton();
                t.framesFor(1);
                // Tab 1 is set in three places: in the shop, as the interface's remembered tab and
                // in the bar. They have to agree beforehand, or the check could not tell that
                // closing the transfer view returned to the remembered tab.
                t.shop->setShopTab(1);
                f.setPrevActiveTabIndex(1);
                f.tabBar()->selectTab(1, true);
                t.framesFor(1);
                f.calls.clear();
                return f.tabBar()->tabs()[3].get();
            },
            1, viaScreen, {"showTransferPPView"}, 0, false, 3,
            [](InterfaceTouchesTest& t, TouchFace& f) {
                EXPECT_EQ(f.prevActiveTabIndex(), 1);
                EXPECT_NE(f.transferPPView(), nullptr);
                f.hideTransferPPView();
                EXPECT_EQ(f.tabBar()->selectedTab(), 1);
                EXPECT_EQ(t.shop->getShopTab(), 1);
                t.shop->setShopTab(0);
            }},
        {"staff tab after the theme store", 3,
            [](InterfaceTouchesTest& t, TouchFace& f) -> engine::SceneNode* {
                f.showNextDayButton();
                t.framesFor(1);
                // The selection opens the theme store, and after 0.3 seconds the remembered tab is
                // 2. Unlike the transfer view, the store does change the remembered tab, and
                // leaving it closes the store, which is the one recorded call.
                f.tabBar()->selectTab(2, false);
                t.framesFor(0.3f);
                EXPECT_EQ(f.prevActiveTabIndex(), 2);
                f.calls.clear();
                // The theme store, now in place, takes the touches of its strip, which
                // reaches up to 50 points below the top of the screen; above that the tab
                // is touched (its lower part, over the strip, is another test's).
                auto* tab = f.tabBar()->tabs()[0].get();
                // The mark sits at half the tab's width and 6 points below its top edge: in a tab
                // of 60 by 50 that is (30, 44). The tab holds the mark as its child, which keeps
                // the returned pointer valid after this function ends. The check finds it again by
                // its tag and removes it.
                auto mark = engine::SceneNode::node();
                mark->setPosition({tab->contentSize().width / 2, tab->contentSize().height - 6});
                tab->addChild(mark, 0, markTag);
                return mark.get();
            },
            1, viaScreen, {"hideInAppShop"}, 0, false, 3,
            [](auto&, TouchFace& f) {
                EXPECT_EQ(f.prevActiveTabIndex(), 0);
                EXPECT_EQ(f.tabBar()->selectedTab(), 0);
                f.tabBar()->tabs()[0]->removeChildByTag(markTag, engine::Cleanup::Yes);
            }},
    };
    auto& globals = GameGlobals::shared();
    globals.interface = face;
    load();
    // Kept because the hire and upgrade rows overwrite the shop level; each row starts from this
    // value.
    int level = globals.shopLevel;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        globals.day = 2;
        globals.shopLevel = level;
        face->initInterface(game::ProgramStateShop);
        face->setPrevActiveTabIndex(0);
        globals.shopState = row.shopState;
        shop->resumeGame();
        face->calls.clear();
        auto* target = row.open(*this, *face);
        // The target's place is read here, just before the touch, and repeated once for each touch
        // of the set. With alsoAt one more point follows last, so the main target is looked at
        // first.
        auto points = std::vector<engine::Point>(std::size_t(row.touches), centreOf(target));
        if (row.alsoAt)
            points.push_back(centreOf(row.alsoAt(*face)));
        auto touches = touchesAt(points);
        // A row with an answer calls the main layer directly and compares its result. The other
        // rows go through the dispatcher, where the power-up bar, the tab bar and the dialogs get
        // the touch first; no result is compared there.
        if (row.answer)
            EXPECT_EQ(mainLayer->ccTouchesBegan(touches, nullptr), *row.answer);
        else
            engine::TouchDispatcher::sharedDispatcher().touchesBegan(touches, nullptr);
        // These three are compared before any frame runs, so they show what the touch itself did.
        // Purchases are made as the dialog closes, so they belong in the row's check, which may
        // run more frames.
        EXPECT_EQ(face->calls, row.calls);
        EXPECT_EQ(shop->isPausedFor(Pause::Game), row.pausedAfter);
        EXPECT_EQ(globals.shopState, row.shopStateAfter);
        if (row.meanwhile)
            row.meanwhile(*this, *face);
        // The popups' closing animations run out.
        framesFor(0.5f);
        EXPECT_EQ(face->curUIState(), row.uiAfter);
        if (row.check)
            row.check(*this, *face);
        face->removeInterface(game::ProgramStateShop);
        // A quest made current by this row would otherwise still be running in the next one, where
        // it could change what the touch brings up.
        shop->questController()->clearCurrentQuests();
        // The shopping view's slide ends before the next row.
        globals.shopState = 3;
        framesFor(2);
    }
}

}

namespace {

// The end of the day shows the report only; the next-day button comes up from below the
// screen once the player taps the report away, and stops inside the screen.
TEST_F(InterfaceTouchesTest, NextDayButtonComesWithTheReportsTap) {
    auto& globals = GameGlobals::shared();
    load();
    globals.day = 2;
    face->initInterface(game::ProgramStateShop);
    globals.shopState = 2;
    shop->resumeGame();
    face->calls.clear();
    // The day is ended through the shop and not by setting the shop state, so the report arrives
    // as it does in the game.
    shop->startNonWorkingHour();
    framesFor(1.5f);
    auto* button = face->nextDayButton();
    ASSERT_NE(button, nullptr);
    // Takes the button's position as its middle. A button 60 high at y = -30 has its top at 0,
    // just below the visible screen.
    auto top = [&] { return button->position().y + button->contentSize().height / 2; };
    // Only this one name is counted, because the end of the day may make other recorded calls that
    // the test leaves open.
    EXPECT_EQ(std::count(face->calls.begin(), face->calls.end(), "showNextDayButton"), 0);
    EXPECT_TRUE(!button->visible() || top() <= 0.0f);
    EXPECT_EQ(face->curUIState(), 11);
    face->calls.clear();

    auto tap = touchesAt({centreOf(face->reportPanel())});
    EXPECT_TRUE(mainLayer->ccTouchesBegan(tap, nullptr));
    EXPECT_EQ(face->calls, (std::vector<std::string> {"hiddenReport", "showNextDayButton"}));
    framesFor(1.5f);
    auto size = button->contentSize();
    // At rest the button's lower edge lies on the lower edge of the screen. The two checks below
    // keep its top within 320 and its right edge within 480, the size of the phone's screen.
    EXPECT_FLOAT_EQ(button->position().y - size.height / 2, 0.0f);
    EXPECT_LE(top(), 320.0f);
    EXPECT_LE(button->position().x + size.width / 2, 480.0f);
    face->removeInterface(game::ProgramStateShop);
    globals.shopState = 3;
    framesFor(2);
}

}

namespace {

// Taps over every tab's whole picture after hours, with the theme strip open and closed, on
// the phone and the tablet, through the touch dispatcher as the game gets them: each selects
// its tab. The strip lies under the tabs' lower part (it refuses only a band above their
// icons), and the tabs are drawn over it. Where two neighbouring tabs overlap the earlier one
// answers, so the seam is left out.
TEST_F(InterfaceTouchesTest, EveryPointOfATabsPictureSelectsTheTab) {
    for (bool pad : {false, true}) {
        engine::Size size = afterHoursOn(pad);
        auto* tabs = face->tabBar();
        ASSERT_TRUE(tabs);
        ASSERT_FALSE(tabs->isRetracted());
        // Asks for the display anew at each use, since changing tabs opens and removes it. The
        // answer is null when no display is open or when it is not a StoreDisplay.
        auto strip = [&] { return dynamic_cast<game::StoreDisplay*>(face->storeDisplay()); };
        // The tab selected before a tap, its panel in place and the shop's view still.
        auto settle = [&](int base) {
            if (face->transferPPView())
                face->hideTransferPPView();
            // Up to 300 frames, or five seconds, in which the tab, the strip, the transfer view
            // and the shop's view must all come to rest at the same time. A selection is made only
            // while the shop's view is still, because a press during its move is turned back.
            for (int i = 0; i < 300; ++i) {
                // The strip opens only once the one leaving has gone.
                if (!shop->shoppingModeInTransition()) {
                    // Tab 2 can be selected without an open strip, and selecting it again would
                    // change nothing, so the bar goes to tab 0 first. The next branch then selects
                    // tab 2, but waits until no old strip is left.
                    if (base == 2 && tabs->selectedTab() == 2 && !strip())
                        tabs->selectTab(0, false);
                    else if (tabs->selectedTab() != base && (base != 2 || !strip()))
                        tabs->selectTab(base, false);
                }
                // The strip counts as placed only at exactly (240, 160), on the phone and the
                // tablet alike. For the other tabs placed means that no strip exists, including
                // one that is still leaving.
                bool placed = base == 2 ? strip() && strip()->position() == engine::Point {240, 160}
                                        : !strip();
                if (tabs->selectedTab() == base && placed && !face->transferPPView()
                    && !shop->shoppingModeInTransition())
                    return;
                framesFor(1.0f / 60);
            }
            // FAIL leaves only this function, so the tap still follows and may report a second
            // failure. The trace set before the call names the device, the tab and the point.
            FAIL() << "tab " << base << " did not settle";
        };
        // Each tab's picture in the scene's coordinates, taking the tab's position as its middle.
        // The boxes are measured once, so they hold only while the bar stands still.
        std::vector<engine::Rect> boxes;
        for (auto const& tab : tabs->tabs()) {
            auto tabSize = tab->contentSize();
            auto origin = tabs->convertToWorldSpace(
                {tab->position().x - tabSize.width / 2, tab->position().y - tabSize.height / 2});
            boxes.push_back({origin, tabSize});
        }
        for (bool stripOpen : {true, false}) {
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                // With the strip closed the start is a tab other than the one tapped, so a lost
                // tap shows: tab 0 is tapped from tab 1, the others from tab 0. With the strip
                // open the start is always 2, so for tab 2 itself the telling check is that the
                // strip did not take the touch.
                int base = stripOpen ? 2 : (i == 0 ? 1 : 0);
                auto const& box = boxes[i];
                // Thirty points for each tab, from near its lower edge at 0.02 to near its upper
                // edge at 0.98. A box from x = 100 with width 50 is tapped at x = 105, 115, 125,
                // 135 and 145.
                for (float across : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                    for (float up : {0.02f, 0.2f, 0.4f, 0.6f, 0.8f, 0.98f}) {
                        engine::Point point {box.origin.x + across * box.size.width,
                            box.origin.y + up * box.size.height};
                        // The tapped tab's own box counts as one, so any other number means that a
                        // neighbour covers the point too. Such points are skipped.
                        if (std::count_if(boxes.begin(), boxes.end(),
                                [&](engine::Rect const& b) { return b.contains(point); })
                            != 1)
                            continue;
                        SCOPED_TRACE(std::string(pad ? "tablet" : "phone")
                            + (stripOpen ? ", strip open, tab " : ", strip closed, tab ")
                            + std::to_string(i) + " at " + std::to_string(point.x) + ","
                            + std::to_string(point.y));
                        settle(base);
                        // Built here because touchesAt mirrors at 320. On the tablet the height is
                        // 768, so a point at 760 in the scene lies at 8 in the view.
                        ui::TouchSet touch({ui::Touch::create(
                            nullptr, nullptr, {point.x, size.height - point.y}, 1, 0)});
                        auto& dispatcher = engine::TouchDispatcher::sharedDispatcher();
                        dispatcher.touchesBegan(touch, nullptr);
                        // Asked while the finger is still down, since dragging shows that the
                        // strip has claimed this touch.
                        bool stripTook = strip() && strip()->isDragging();
                        EXPECT_FALSE(stripTook);
                        EXPECT_EQ(tabs->selectedTab(), int(i));
                        // Ends the touch, so that no receiver still holds it when the next point
                        // is tapped.
                        dispatcher.touchesEnded(touch, nullptr);
                    }
                }
            }
        }
        // Leaves tab 0 selected and the strip gone before the tablet's round tears the fixture
        // down or the test ends.
        settle(0);
    }
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
}

}

namespace {

// After hours with the theme strip open, the Next Day button stands in the strip's bottom-right
// corner, drawn over it: on the phone and the tablet the strip leaves every point of the
// button's picture to it, and a tap on the button's upper-left part, where its picture reaches
// past the corner the strip refuses, starts the next day.
TEST_F(InterfaceTouchesTest, TheNextDayButtonTakesItsTapOverTheOpenThemeStrip) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        engine::Size size = afterHoursOn(pad);
        auto& globals = GameGlobals::shared();
        // With a daily challenge on, the button could offer a quest instead of starting the day.
        // It is switched on again at the end of the test, because the setting outlives it.
        game::DataConrtoller::setDailyChallengeEnabled(false);
        face->tabBar()->selectTab(2, false);
        auto strip = [&] { return dynamic_cast<game::StoreDisplay*>(face->storeDisplay()); };
        // Waits up to 120 frames, two seconds, for the strip to reach its place. The loop also
        // ends when they run out, so the assertion after it is what proves the arrival.
        for (int i = 0; i < 120 && !(strip() && strip()->position() == engine::Point {240, 160});
             ++i)
            framesFor(1.0f / 60);
        ASSERT_TRUE((strip() && strip()->position() == engine::Point {240, 160}));
        auto* button = face->nextDayButton();
        ASSERT_TRUE(button && button->visible());
        auto buttonSize = button->contentSize();
        auto centre = centreOf(button);
        // The button's picture in the scene's coordinates, rebuilt from its centre, which centreOf
        // has already corrected for the anchor.
        engine::Rect box {
            {centre.x - buttonSize.width / 2, centre.y - buttonSize.height / 2}, buttonSize};
        auto touchAt = [&](engine::Point point) {
            return ui::TouchSet(
                {ui::Touch::create(nullptr, nullptr, {point.x, size.height - point.y}, 1, 0)});
        };
        for (float across : {0.02f, 0.25f, 0.5f, 0.75f, 0.98f}) {
            for (float up : {0.02f, 0.35f, 0.65f, 0.98f}) {
                engine::Point point {
                    box.origin.x + across * box.size.width, box.origin.y + up * box.size.height};
                auto touch = touchAt(point);
                // The strip is asked directly and not through the dispatcher, so the button cannot
                // answer first and hide that the strip would have claimed the point. A touch that
                // it does take is ended again, so that no drag is left over for the next point.
                bool taken = strip()->ccTouchesBegan(touch, nullptr);
                EXPECT_FALSE(taken) << "the strip took the touch at " << point.x << "," << point.y;
                if (taken)
                    strip()->ccTouchesEnded(touch, nullptr);
            }
        }
        // Beside the button, over the strip, the strip takes the touch.
        auto beside = touchAt({box.origin.x - 10, box.origin.y + box.size.height * 0.65f});
        // The counterpart to the points above: 10 points left of the button the strip does take
        // the touch. Without this, a strip that refused everything would pass the loop.
        EXPECT_TRUE(strip()->ccTouchesBegan(beside, nullptr));
        strip()->ccTouchesEnded(beside, nullptr);

        face->calls.clear();
        // Four points in from the left edge and four down from the top edge of the button's
        // picture. This tap goes through the dispatcher, so it also tests who is asked first.
        auto tap = touchAt({box.origin.x + 4, box.origin.y + box.size.height - 4});
        engine::TouchDispatcher::sharedDispatcher().touchesBegan(tap, nullptr);
        engine::TouchDispatcher::sharedDispatcher().touchesEnded(tap, nullptr);
        EXPECT_EQ(face->calls, (std::vector<std::string> {"hiddenNextDayButton", "hideInAppShop"}));
        EXPECT_EQ(globals.shopState, 1) << "the next day starts";
        framesFor(0.5f);
        face->removeInterface(game::ProgramStateShop);
        // Back to after hours for two more seconds, so that the shop's view has stopped moving
        // before the next device's round. The interface is removed first and does not see the
        // change.
        globals.shopState = 3;
        framesFor(2);
    }
    game::DataConrtoller::setDailyChallengeEnabled(true);
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
}

}
