#pragma once

namespace game {

// Tells the player, in the game's alerts, what the save data store could only log:
// that the saved game could not be read and was kept aside (once for the file that
// was set aside), and, once per run, that the game could not be saved. The store
// goes on trying to save; later failures are not told again. Main thread; the main
// scene checks every frame.
class SaveAlerts {
public:
    SaveAlerts() = delete;

    static constexpr char const* unreadableTitle = "Saved Game";
    static constexpr char const* unreadableMessage
        = "Your saved game could not be read. It has been kept aside, and a new game begins.";
    static constexpr char const* failedTitle = "Save Failed";
    static constexpr char const* failedMessage
        = "The game could not be saved. It will try again at the next save.";

    // Shows each alert that is due now.
    static void check();
    // Forgets what was told; for tests, which make a new store for each run.
    static void reset();
};

}
