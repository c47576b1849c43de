#pragma once

namespace media {

// Keeps the game's maker of decoding processes (MovieMaker.hpp; the game's side of it:
// MovieMakerClient.hpp) while it is held. What plays movies (a movie player, from its making to
// its end) holds one, so that each of its decoding processes is a copy of a maker that loaded
// FFmpeg's libraries once. The maker starts with the first process asked for while one is held
// (or ahead of it), and ends once the last hold has been gone for lingerSeconds, its memory with
// it: a movie that follows another at once (the ad the salon asks for as it opens after the
// intro, the next ad cached after one is shown) finds it ready rather than loading FFmpeg's
// libraries again, and a game with no player left (the intro over, no ad waiting for its show)
// keeps no decoding process of any kind once the linger is over. A movie read while none is held
// has its process started anew. Any thread.
//
// The linger is to cover the time from the intro's end to the salon's first ad, in wall time:
// the salon loads, opens, asks for its banner, and the ad's movie is downloaded and cached
// before its player holds the maker again. On the tablet, on a machine busy with other work,
// ten seconds did not always cover it, and the maker was started twice (bench/README.md).
class MovieMakerHold {
public:
    static constexpr double lingerSeconds = 30;

    MovieMakerHold();
    ~MovieMakerHold();
    MovieMakerHold(MovieMakerHold const&) = delete;
    MovieMakerHold& operator=(MovieMakerHold const&) = delete;

    // Starts the maker now if none runs, so that the first process asked for waits only for its
    // copy; it loads its libraries meanwhile. Waits for the maker's greeting, which it says as
    // it starts (a second of its own time at most).
    void startAhead();

    // Holds alive now, for tests.
    static int holds();
    // How long the maker outlives its last hold from now on (lingerSeconds until set): a maker
    // that waits for the end of its linger ends at once with 0, or that long after the call.
    // For tests.
    static void setLinger(double seconds);
};

}
