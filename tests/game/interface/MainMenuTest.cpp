/*
 * Drives the main menu as a numbered state machine and checks the screens, saved data, sounds and
 * animations it leaves behind. A press is accepted only while the menu rests in a waiting state;
 * it moves the state up by one, and stepping frames then carries the menu to its next waiting
 * state or leaves it in the leaving one. Tests call make() first, since it builds the layer, the
 * interface and the menu that the helpers use. Table tests call TearDown() and SetUp() at the end
 * of a case, so one case's save, nodes and state don't reach the next. The touch tests add a layer
 * on top: they send a point to the interface and watch whether it is taken and what the menu does
 * with it.
 */
#include "HudFixture.hpp"

#include <engine/Sprite.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/MainMenu.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/SoundEngine.hpp>
#include <ui/AlertView.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using game::DataConrtoller;
using game::GameGlobals;
using game::Interface;
using game::MainMenu;

// The real menu over the real main-menu interface on the game's root layer,
// advanced frame by frame under the manual clock.
class MainMenuTest : public test::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // Stored data outlives a fixture, so it is wiped both here and in TearDown; a leftover
        // money value would count as a saved game and change which buttons appear.
        DataConrtoller::resetData();
    }
    void TearDown() override {
        // Releases what make() built in reverse: menu, interface, layer, then screen. The null
        // checks matter because table tests end with SetUp(), so the framework's own TearDown then
        // runs without a make() before it.
        menu = nullptr;
        if (ui)
            ui->removeInterface(ui->curProgramState());
        ui = nullptr;
        if (mainLayer)
            layer->removeChild(mainLayer.get(), engine::Cleanup::Yes);
        mainLayer = nullptr;
        screen.reset();
        DataConrtoller::resetData();
        HudTest::TearDown();
    }
    // Must run after the save and the switches are stored, because the tests expect the menu built
    // here to reflect them. The device type is chosen before any node is created, and the screen
    // size follows it: 1024x768 for the tablet, 480x320 for the phone.
    MainMenu& make(bool pad = false) {
        if (pad)
            tablet();
        mainLayer = game::MainLayer::node();
        screen.emplace(pad ? engine::Size {1024, 768} : engine::Size {480, 320}, 1);
        layer->addChild(mainLayer, 0);
        GameGlobals::shared().mainLayer = mainLayer;
        ui = base::Ref<Interface>(mainLayer->interface());
        ui->initInterface(game::ProgramStateMainMenu);
        menu = MainMenu::init();
        return *menu;
    }
    // A saved game: any stored game value.
    static void saveGame(int money = 750) {
        // saveMoney() takes no amount, so the value has to go through the shared globals first.
        GameGlobals::shared().money = money;
        DataConrtoller::saveMoney();
    }
    // Frames, each followed by the menu's own step, as the root layer runs them.
    void step(int count) {
        for (int i = 0; i < count; ++i) {
            frames(1);
            menu->update();
        }
    }
    // Steps until the menu is in the state; false when it never got there in 10 s.
    bool reach(int state) {
        // The limit of 600 frames equals the 10 seconds at 60 frames a second. The state is looked
        // at only between steps, so a state that is entered and left within one update would be
        // missed. If the menu is already there, no frame runs.
        for (int i = 0; i < 600 && menu->state() != state; ++i)
            step(1);
        return menu->state() == state;
    }
    int buttonCount() const {
        int count = 0;
        for (int slot = 0; slot < Interface::buttonSlots; ++slot)
            count += ui->button(slot) != nullptr;
        return count;
    }

    // Optional so that make() can build it once the device is known and TearDown can destroy it
    // between cases.
    std::optional<test::FakeDirector> screen;
    base::Ref<game::MainLayer> mainLayer;
    base::Ref<Interface> ui;
    base::Ref<MainMenu> menu;
};

// Plays a list of presses from the main menu and checks where the menu ends. For example, with a
// save, presses 0, 0, 0 go from 4 to 7 (erase warning), to 10 (confirmation), and then to 11,
// where the menu stays while the salon is set as next.
TEST_F(MainMenuTest, PressesLeadThroughTheScreens) {
    struct Case {
        char const* name;
        bool saved;
        std::vector<int> presses;
        int waitsIn; // the state the menu rests in afterwards (-1: it left)
        bool leaves; // the salon is next
        int money; // money afterwards, from the save
        int uiState;
    };
    for (auto const& c : {
             Case {"new game without a save", false, {0}, -1, true, 200, 0},
             Case {"new game over a save", true, {0, 0, 0}, -1, true, 200, 0},
             Case {"erase warning cancelled", true, {0, 1}, 4, false, 750, 0},
             Case {"confirmation refused", true, {0, 0, 1}, 4, false, 750, 0},
             Case {"resume", true, {1}, -1, true, 750, 0},
             Case {"options and back", false, {2, 0}, 4, false, 0, 0},
             Case {"options open", false, {2}, 13, false, 0, 4},
             Case {"erase warning open", true, {0}, 7, false, 750, 2},
             Case {"confirmation open", true, {0, 0}, 10, false, 750, 3},
             Case {"help and close", false, {3, 0}, 4, false, 0, 0},
             Case {"help open", false, {3}, 25, false, 0, 15},
         }) {
        SCOPED_TRACE(c.name);
        if (c.saved)
            saveGame();
        auto& main = make();
        main.start(3);
        ASSERT_TRUE(reach(4));
        for (int slot : c.presses) {
            int before = main.state();
            main.handlePressButton(slot);
            // Closing the help screen, state 25, is the one press here that records no slot.
            EXPECT_EQ(main.pressedIndex(), before == 25 ? -1 : slot);
            // The state right after a press is the waiting state plus one: 5, 8, 11, 14 or 26.
            // None of these is a waiting state, so the loop below can't stop on the screen just
            // left.
            EXPECT_EQ(main.state(), before + 1);
            // The next waiting state, or the menu staying in the leaving state.
            for (int i = 0; i < 300; ++i) {
                step(1);
                int now = main.state();
                if (now == 4 || now == 7 || now == 10 || now == 13 || now == 25)
                    break;
            }
        }
        auto& globals = GameGlobals::shared();
        if (c.leaves) {
            EXPECT_EQ(globals.nextProgramState, game::ProgramStateShop);
            // The leaving cases have either one press or three. One press leaves from the main
            // menu, state 5; three leave from the confirmation, 5 + 6 = 11.
            EXPECT_EQ(main.state(), 5 + (c.presses.size() == 3 ? 6 : 0));
        } else {
            EXPECT_NE(globals.nextProgramState, game::ProgramStateShop);
            EXPECT_EQ(main.state(), c.waitsIn);
        }
        EXPECT_EQ(ui->curUIState(), c.uiState);
        // Overwrites the value in memory so that the comparison below sees what was stored, not
        // what was left in the globals. Without a save the load has to yield 0, and a cancelled
        // erase has to yield the old 750.
        globals.money = -1;
        DataConrtoller::loadMoney();
        EXPECT_EQ(globals.money, c.money);
        // Only the new-game rows expect 200. Starting a new game must also store its money at
        // once, so that it can be resumed.
        if (c.money == 200) {
            EXPECT_EQ(globals.lastDayMoney, 200);
            EXPECT_TRUE(DataConrtoller::haveResumeData());
        }
        TearDown();
        SetUp();
    }
}

// Follows the title from state 0 to its waiting state 1, through the tap to 2, then to 3, where
// the menu starts, and 4, where it waits.
TEST_F(MainMenuTest, TheTitleWaitsForATapThenGivesWayToTheMenu) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        auto& main = make(pad);
        main.start(0);
        EXPECT_EQ(main.pressedIndex(), -1);
        EXPECT_EQ(main.state(), 0);
        // Presses before the title waits are ignored.
        main.handlePressTitle();
        main.handlePressButton(0);
        EXPECT_EQ(main.state(), 0);
        ASSERT_TRUE(reach(1));
        if (pad) {
            // Done although the button bobs for ever.
            EXPECT_EQ(ui->titleButton()->numberOfRunningActions(), 1);
            EXPECT_EQ(ui->titleButton()->opacity(), 255);
        }
        // Two seconds of frames without a tap: the title must not move on by itself.
        step(120);
        EXPECT_EQ(main.state(), 1);
        auto* sound = game::SoundEngine::sharedManager();
        ASSERT_NE(sound, nullptr);
        // The pointer is kept so that the check after the tap compares the same track, not merely
        // that some music plays.
        auto* track = sound->currentMusicTrack();
        EXPECT_NE(track, nullptr);
        EXPECT_TRUE(sound->isPlayingMusicTrack());
        main.handlePressTitle();
        EXPECT_EQ(main.state(), 2);
        // State 3 has to be visible between two steps, because the checks below look at the menu
        // while it is still appearing: its buttons already exist, and on the tablet the title
        // background is dimmed to 128.
        ASSERT_TRUE(reach(3));
        // The menu's start keeps the playing title track.
        EXPECT_EQ(sound->currentMusicTrack(), track);
        EXPECT_EQ(main.pressedIndex(), -1);
        if (pad) {
            EXPECT_EQ(ui->titleBackground()->opacity(), 128);
        }
        EXPECT_NE(ui->button(0), nullptr);
        ASSERT_TRUE(reach(4));
        TearDown();
        SetUp();
    }
}

// No frame is stepped after start(3), so the menu is still in its appearing state when the presses
// arrive; neither the state nor the pressed index may change.
TEST_F(MainMenuTest, PressesOutsideTheWaitingStatesAreIgnored) {
    auto& main = make();
    main.start(3);
    for (int slot : {0, 1, 2, 3, 14}) {
        main.handlePressButton(slot);
        EXPECT_EQ(main.state(), 3);
        EXPECT_EQ(main.pressedIndex(), -1);
    }
    main.handlePressTitle();
    EXPECT_EQ(main.state(), 3);
    // A state the menu never uses shows nothing and waits for nothing.
    main.start(16);
    step(5);
    EXPECT_EQ(main.state(), 16);
    main.handlePressButton(0);
    EXPECT_EQ(main.state(), 16);
}

TEST_F(MainMenuTest, OutsidePagesLeaveTheMenuWaiting) {
    // The save is what puts a button in slot 11. Slot 13 has no button even so, and its press must
    // be harmless as well.
    saveGame();
    auto& main = make();
    main.start(3);
    ASSERT_TRUE(reach(4));
    for (int slot : {4, 6, 10, 11, 13}) {
        main.handlePressButton(slot);
        EXPECT_EQ(main.state(), 4) << slot;
        EXPECT_EQ(main.pressedIndex(), -1) << slot;
    }
    EXPECT_EQ(main.challengesAlert(), nullptr);
}

// Answers the question by calling the menu's dismissal handler directly. With challenges on, "Yes"
// (1) under "Turn off Challenges" stores false and turns the button grey at 128; "No" (0) leaves
// both the setting and the tint alone.
TEST_F(MainMenuTest, OnlyYesSwitchesTheChallenges) {
    struct Case {
        bool enabled;
        int answer; // 0 "No", 1 "Yes"
        char const* title;
        bool after;
    };
    for (auto const& c :
        {Case {true, 0, "Turn off Challenges", true}, Case {true, 1, "Turn off Challenges", false},
            Case {false, 0, "Turn on Challenges", false},
            Case {false, 1, "Turn on Challenges", true}}) {
        SCOPED_TRACE(std::string(c.title) + (c.answer ? " yes" : " no"));
        DataConrtoller::setDailyChallengeEnabled(c.enabled);
        auto& main = make();
        main.start(3);
        ASSERT_TRUE(reach(4));
        auto* challenges = ui->button(14);
        ASSERT_NE(challenges, nullptr);
        auto tint = challenges->color();
        main.handlePressButton(14);
        EXPECT_EQ(main.state(), 4);
        // The test holds its own reference, taken before the answer, because the menu gives up its
        // alert during the dismissal and the handler is still passed the object.
        auto alert = base::Ref<ui::AlertView>(main.challengesAlert());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->buttonTitleAtIndex(c.answer), c.answer ? "Yes" : "No");
        main.willDismissWithButtonIndex(*alert, c.answer);
        EXPECT_EQ(DataConrtoller::getDailyChallengeEnabled(), c.after);
        if (c.answer == 0) {
            EXPECT_EQ(challenges->color(), tint);
        } else {
            auto grey = c.after ? engine::Color3B {255, 255, 255} : engine::Color3B {128, 128, 128};
            EXPECT_EQ(challenges->color(), grey);
        }
        EXPECT_EQ(main.challengesAlert(), nullptr);
        alert = nullptr;
        TearDown();
        SetUp();
    }
}

TEST_F(MainMenuTest, TheMenuIsBuiltOnceAndGreysByTheSave) {
    struct Case {
        bool saved;
        bool pad;
        int buttons; // slots filled
    };
    // Phone: 0 1 2 3 4 6 10 14 (+ 11 with a save); the tablet has no challenges.
    for (auto const& c : {Case {false, false, 8}, Case {true, false, 9}, Case {false, true, 7},
             Case {true, true, 8}}) {
        SCOPED_TRACE(std::to_string(c.saved) + std::to_string(c.pad));
        if (c.saved)
            saveGame();
        make(c.pad);
        size_t children = mainLayer->children().size();
        // The second call must add no children. The count is compared with the one after the first
        // call, which in turn must exceed the count before the menu was shown.
        ui->showMainMenu();
        size_t once = mainLayer->children().size();
        ui->showMainMenu();
        EXPECT_EQ(mainLayer->children().size(), once);
        EXPECT_GT(once, children);
        EXPECT_EQ(buttonCount(), c.buttons);
        EXPECT_EQ(ui->button(11) != nullptr, c.saved);
        EXPECT_EQ(ui->button(13), nullptr);
        EXPECT_EQ(ui->button(14) != nullptr, !c.pad);
        engine::Color3B grey {128, 128, 128};
        // A save greys "new game" in slot 0 and lights "resume" in slot 1; without one it is the
        // other way round. Grey doesn't mean dead for slot 0: pressing it over a save opens the
        // erase warning.
        EXPECT_EQ(ui->button(0)->color() == grey, c.saved);
        EXPECT_EQ(ui->button(1)->color() == grey, !c.saved);
        TearDown();
        SetUp();
    }
}

TEST_F(MainMenuTest, ButtonsPopInOneAfterAnother) {
    make();
    ui->showMainMenu();
    // Slot 0 has popped in after 0.4 s; slot 14 starts only at 1.4 s.
    seconds(0.45f);
    EXPECT_FLOAT_EQ(ui->button(0)->scale(), 1.0f);
    EXPECT_FLOAT_EQ(ui->button(14)->scale(), 0.0f);
    EXPECT_FALSE(ui->isMainMenuActionDone());
    // The clock now stands at 0.45 + 1.4 = 1.85 s, enough for the last button to finish. The
    // scales are read a little later, at 1.95 s.
    seconds(1.4f);
    EXPECT_TRUE(ui->isMainMenuActionDone());
    seconds(0.1f);
    EXPECT_FLOAT_EQ(ui->button(14)->scale(), 1.0f);
    EXPECT_FLOAT_EQ(ui->menuPetPointsPlate()->scale(), 1.0f);
}

TEST_F(MainMenuTest, TheExitLastsTwoSecondsWhateverThePressedSlot) {
    for (int pressed : {0, 3, 14}) {
        SCOPED_TRACE(pressed);
        make();
        ui->showMainMenu();
        // Lets the entrance finish first, so the exit starts from buttons at full size.
        seconds(2);
        ASSERT_TRUE(ui->isMainMenuActionDone());
        ui->HiddenMainMenu(pressed);
        // At 1.9 s the other listed buttons are gone, while the pressed one is still shrinking and
        // keeps the exit unfinished. The next 0.15 s brings the clock to 2.05 s, past the end.
        seconds(1.9f);
        EXPECT_FALSE(ui->isMainMenuActionDone());
        EXPECT_GT(ui->button(pressed)->scale(), 0.0f);
        for (int slot : {0, 1, 2, 3, 14}) {
            if (slot != pressed) {
                EXPECT_FLOAT_EQ(ui->button(slot)->scale(), 0.0f) << slot;
            }
        }
        seconds(0.15f);
        EXPECT_TRUE(ui->isMainMenuActionDone());
        EXPECT_FLOAT_EQ(ui->button(pressed)->scale(), 0.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(MainMenuTest, OptionsMarkTheSavedSwitches) {
    for (bool music : {true, false}) {
        DataConrtoller::saveBgmEnable(music);
        // The sound switch is set opposite to the music switch, so a marker that read the wrong
        // setting would land on the wrong half.
        DataConrtoller::saveSfxEnable(!music);
        make();
        ui->showOption();
        EXPECT_EQ(ui->curUIState(), 4);
        EXPECT_EQ(ui->optionsMusicMarker()->position(),
            (music ? ui->optionsMusicOn() : ui->optionsMusicOff())->position());
        EXPECT_EQ(ui->optionsSoundMarker()->position(),
            (music ? ui->optionsSoundOff() : ui->optionsSoundOn())->position());
        EXPECT_NE(ui->button(0), nullptr);
        EXPECT_FALSE(ui->isOptionActionDone());
        seconds(0.45f);
        EXPECT_TRUE(ui->isOptionActionDone());
        ui->HiddenOption();
        // The interface state returns to 0 as soon as hiding begins; the panel needs the time
        // below to shrink to nothing.
        EXPECT_EQ(ui->curUIState(), 0);
        seconds(0.55f);
        EXPECT_TRUE(ui->isOptionActionDone());
        EXPECT_FLOAT_EQ(ui->optionsPanel()->scale(), 0.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(MainMenuTest, UnreachedScreensKeepTheirStates) {
    make();
    ui->showConfirmErase();
    EXPECT_EQ(ui->curUIState(), 6);
    ui->showFinishErase();
    EXPECT_EQ(ui->curUIState(), 7);
    ui->changeOptionToErase(true);
    EXPECT_EQ(ui->curUIState(), 5);
    // Showing the ad replaces state 5 with 16, and hiding it must give 5 again. No time passes in
    // this test, so the two done checks below have to hold at once.
    ui->showAd();
    EXPECT_EQ(ui->curUIState(), 16);
    ui->HiddenAd();
    EXPECT_EQ(ui->curUIState(), 5);
    EXPECT_TRUE(ui->isAdActionDone());
    EXPECT_TRUE(ui->isPrizeActionDone());
    ui->showSeasonsButton(true);
    EXPECT_TRUE(ui->showsSeasonsButton());
}

}

// Touches on the main menu's screens through the interface's dispatcher, to the real menu.
class MainMenuTouchTest : public MainMenuTest {
protected:
    void TearDown() override {
        // The global is cleared before the base class lets go of the menu, so touches can't be
        // routed to a menu that is being torn down.
        GameGlobals::shared().mainMenu = nullptr;
        MainMenuTest::TearDown();
    }
    // The centre of the node as the scene shows it.
    static engine::Point centreOf(engine::SceneNode* node) {
        auto size = node->contentSize();
        auto anchor = node->anchorPoint();
        // A node's position is where its anchor sits, so the centre lies (0.5 - anchor) times the
        // size away. A 40x20 node at (100, 50) with anchor (0, 0) has its centre at (120, 60);
        // with a centred anchor the shift is zero. The node's own scale is left out.
        engine::Point local {node->position().x + size.width * (0.5f - anchor.x),
            node->position().y + size.height * (0.5f - anchor.y)};
        return node->parent() ? node->parent()->convertToWorldSpace(local) : local;
    }
    // The states in which the menu accepts input, including the title's state 1.
    static bool waits(int state) {
        return state == 1 || state == 4 || state == 7 || state == 10 || state == 13 || state == 25;
    }
    // Sends only the beginning of a touch and returns whether the interface took it.
    bool tap(engine::Point point) {
        // The platform's view is landscape, 320 points high.
        ui::Application::sharedApplication().setStatusBarOrientation(
            ui::InterfaceOrientation::LandscapeRight);
        auto touches = touchAt(point);
        return ui->handleTouchesBegan(touches, nullptr);
    }
};

TEST_F(MainMenuTouchTest, EachWaitingScreenTakesItsButtons) {
    using Target = std::function<engine::SceneNode*(Interface&)>;
    // Targets are looked up by function because the buttons don't exist when the table is written;
    // they appear only after make() and the steps to the waiting screen.
    auto slot = [](int n) -> Target { return [n](Interface& face) { return face.button(n); }; };
    struct Case {
        char const* name;
        bool saved;
        int startIn; // the screen the menu starts on
        std::vector<int> before; // presses that lead to the waiting screen
        Target target; // null: a point where nothing is
        bool taken;
        int stateAfter;
        bool asks {false}; // the challenges question opens
    };
    // The expected state is read straight after the tap, with no frame in between. Both erase
    // warning buttons therefore give 8: with a save, press 0 leads from 4 to 7, and either tap
    // makes it 8. Which way the menu then goes is checked by the press test above.
    Case const cases[] = {
        {"title anywhere", false, 0, {}, nullptr, true, 2},
        {"new game", false, 3, {}, slot(0), true, 5},
        {"resume without a save falls through", false, 3, {}, slot(1), false, 4},
        {"resume with a save", true, 3, {}, slot(1), true, 5},
        {"options", false, 3, {}, slot(2), true, 5},
        {"challenges stay", false, 3, {}, slot(14), true, 4, true},
        {"nothing on the menu", false, 3, {}, nullptr, false, 4},
        {"erase warning: erase", true, 3, {0}, slot(0), true, 8},
        {"erase warning: cancel", true, 3, {0}, slot(1), true, 8},
        {"confirmation: yes", true, 3, {0, 0}, slot(0), true, 11},
        {"confirmation: nothing", true, 3, {0, 0}, nullptr, false, 10},
        {"options: back", false, 3, {2}, slot(0), true, 14},
        {"help: close", false, 3, {3}, slot(0), true, 26},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved)
            saveGame();
        auto& main = make();
        GameGlobals::shared().mainMenu = menu;
        main.start(c.startIn);
        // Both start states, 0 for the title and 3 for the menu, are followed by their waiting
        // state, hence the plus one.
        ASSERT_TRUE(reach(c.startIn + 1));
        for (int press : c.before) {
            int waiting = main.state();
            main.handlePressButton(press);
            ASSERT_EQ(main.state(), waiting + 1);
            for (int i = 0; i < 300 && !waits(main.state()); ++i)
                step(1);
        }
        int waiting = main.state();
        ASSERT_TRUE(waits(waiting));
        // The corner point hits no button. On the title it still counts, since a tap anywhere is
        // taken there; on the menu and the confirmation it must fall through.
        engine::Point point = c.target ? centreOf(c.target(*ui)) : engine::Point {2, 2};
        EXPECT_EQ(tap(point), c.taken);
        EXPECT_EQ(main.state(), c.stateAfter) << "from " << waiting;
        EXPECT_EQ(main.challengesAlert() != nullptr, c.asks);
        TearDown();
        SetUp();
    }
}

// Tapping the half that is already active must fall through and change nothing. With music on, the
// off half is taken and stores false, while the on half is not taken and true stays.
TEST_F(MainMenuTouchTest, TheOptionsSwitchTakesOnlyTheHalfThatChangesIt) {
    struct Case {
        bool musicOn;
        bool tapOff; // the off half, else the on half
        bool taken;
        bool savedAfter;
    };
    for (auto c : {Case {true, true, true, false}, Case {true, false, false, true},
             Case {false, false, true, true}, Case {false, true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.musicOn) + std::to_string(c.tapOff));
        DataConrtoller::saveBgmEnable(c.musicOn);
        auto& main = make();
        GameGlobals::shared().mainMenu = menu;
        // The sound engine is set to match the stored switch, because both are compared after the
        // tap and have to start out in agreement.
        game::SoundEngine::sharedManager()->enableMusicTrack(c.musicOn);
        // State 12 opens the options directly, without passing through the main menu.
        main.start(12);
        ASSERT_TRUE(reach(13));
        auto* half = c.tapOff ? ui->optionsMusicOff() : ui->optionsMusicOn();
        EXPECT_EQ(tap(centreOf(half)), c.taken);
        // Switching the music is not a way out of the screen, so the menu stays in its waiting
        // state whether or not the tap was taken.
        EXPECT_EQ(main.state(), 13);
        EXPECT_EQ(DataConrtoller::getBgmEnable(), c.savedAfter);
        EXPECT_EQ(game::SoundEngine::sharedManager()->isMusicTrackEnable(), c.savedAfter);
        auto* marked = c.savedAfter ? ui->optionsMusicOn() : ui->optionsMusicOff();
        EXPECT_EQ(ui->optionsMusicMarker()->position(), marked->position());
        TearDown();
        SetUp();
    }
}
