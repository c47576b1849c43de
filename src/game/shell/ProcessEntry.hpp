#pragma once

#include <span>

namespace game {

// The process entry: applies the player's language choice, then hands control to
// the application runner with the application delegate, and stops what runs in the
// background once the application has terminated. The command line is read by the
// runner alone.
class ProcessEntry {
public:
    ProcessEntry() = delete;

    static int main(int argc, char** argv);

    // One thing stopped as the process exits.
    struct ExitStep {
        char const* name;
        void (*stop)();
    };
    // What stopForExit stops, in its order:
    //  1. "movie teardowns": the movies' teardowns under way or waiting complete and
    //     their thread ends (media::MovieTeardown), so that each decoding process let go
    //     of is reaped and each movie's sound output is disposed of while the shared
    //     audio output is still open;
    //  2. "sound engines": the effects engine and the sound manager let go of their
    //     sources and of the shared audio output;
    //  3. "movie sound outputs": the movie sound outputs being opened are waited for,
    //     and later ones open nothing;
    //  4. "music threads": every music queue's thread leaves OpenAL (OpenAL Soft's own
    //     clean-up, a library destructor, aborts under a thread still in it);
    //  5. "audio output": the shared device and context are closed, so that the
    //     library finds no device open when it unloads;
    //  6. "ad statistics": the ad client's counters are saved, while the user
    //     defaults they are saved in are still there;
    //  7. "transfers": the transfer engine's worker stops and its transfers end,
    //     before libcurl and OpenSSL clean up.
    // Each step does nothing when what it stops was never made, and may run again.
    // The libraries' own exit handlers run the same stops as a fallback (for a
    // process that leaves through exit() from elsewhere); after these they find
    // nothing left to do.
    static std::span<ExitStep const> exitSteps();
    static void stopForExit();

    // "UserLangPreference": "sys_default" removes "AppleLanguages" from the user
    // defaults, any other value makes it the only element of "AppleLanguages".
    // "UserThemePreference" is only logged.
    static void applyUserPreferences();
    // QUILLABY_NETWORK=online or offline forces the network's state for the run.
    static void applyNetworkOverride();
};

}
