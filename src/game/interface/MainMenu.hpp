#pragma once

#include <base/Object.hpp>
#include <base/Ref.hpp>
#include <game/Forward.hpp>
#include <ui/AlertView.hpp>

#include <string>

namespace game {

// The main menu's state machine: the title screen and the menu between salon
// days. MainLayer makes it when the main-menu state starts and drops it when the
// state ends; it gets no touches of its own (the interface takes them and passes
// the presses on). Main thread only.
//
// A state is 3 x screen + phase: phase 0 the screen's entry animation runs, 1 it
// waits for a press, 2 its exit animation runs. Screens: 0 title, 1 main menu,
// 2 the erase warning before a new game, 3 its confirmation, 4 options, 8 help.
class MainMenu : public base::Object, public ui::AlertViewDelegate {
public:
    // The states by name; the numbers are the ones the game keeps and the touch
    // dispatcher reads.
    enum State : int {
        TitleEntering = 0,
        TitleWaiting = 1,
        TitleLeaving = 2,
        MenuEntering = 3,
        MenuWaiting = 4,
        MenuLeaving = 5,
        EraseWarningEntering = 6,
        EraseWarningWaiting = 7,
        EraseWarningLeaving = 8,
        ConfirmationEntering = 9,
        ConfirmationWaiting = 10,
        ConfirmationLeaving = 11,
        OptionsEntering = 12,
        OptionsWaiting = 13,
        OptionsLeaving = 14,
        HelpEntering = 24,
        HelpWaiting = 25,
        HelpLeaving = 26,
    };

    static base::Ref<MainMenu> init();

    // The track the title screen and the main menu play (a file of the bundle).
    static constexpr char const* titleTrack = "Marrowby_Title.mp3";

    // Enters a state and shows its screen (the entering states; other states show
    // nothing), forgets the last press and fades the title music in (not restarted while it plays).
    virtual void start(int state);
    // Per-frame work, after the interface's: moves on once a screen's animation ended.
    virtual void update();

    int state() const { return curMainMenuState; }
    int pressedIndex() const { return nPressedIndex; }
    // The menu's state as the touch dispatcher reads it (the waiting states).
    virtual int getMainMenuState() const { return curMainMenuState; }
    // The title screen touched while it waits: it hides.
    virtual void handlePressTitle();
    // A button of the screen in front, by its slot.
    virtual void handlePressButton(int slot);
    // The save back to a new game with 200 money.
    void startNewGame();

    // The challenges question answered: only "Yes" switches the setting.
    void willDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    // The open challenges question, null when none is open.
    ui::AlertView* challengesAlert() const { return challengesAlert_.get(); }

protected:
    friend base::Factory;
    MainMenu() = default;
    ~MainMenu() override;

    // The interface of the game's root layer; null when there is none.
    static Interface* interface();
    // Asks whether daily challenges should be switched.
    virtual void askAboutChallenges();

private:
    // A press on the menu's own buttons while the menu waits.
    void pressMenuButton(int slot);
    // Leaves the main menu for the salon.
    static void enterSalon();

    int curMainMenuState {TitleEntering};
    int nPressedIndex {-1};
    base::Ref<ui::AlertView> challengesAlert_;
};

}
