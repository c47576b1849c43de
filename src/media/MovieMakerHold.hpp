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
// What expects a movie soon holds the maker too, so that the day's next movie does not rest on
// the linger, which runs in wall time: the game from the intro's show until the salon's banner
// first answers (game::RootViewController::expectMovieSoon), and a Meridian Media video ad while
// its movie downloads, until its player, made once the movie is cached, holds it. On a machine
// busy with other work the salon took longer to ask for its ad after the intro than a linger of
// thirty seconds, and the maker was started twice (bench/README.md). The linger covers what no
// hold covers (the next ad cached after one is shown).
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
