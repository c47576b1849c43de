#pragma once

#include <ui/MoviePlayerController.hpp>

#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>

#include <support/Child.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace test {

// The longest, in real time, that the helpers below wait for a movie's work: an open, a decoding
// process made or ended, a first picture decoded. A busy machine takes seconds where a quiet one
// takes milliseconds; what a test judges is the movie, not the machine.
inline constexpr double movieWorkLimit = 60;

// Lets the work under way for a playing movie come in before the clock moves on, as the
// program's runner does: the work marked as awaited (a movie's open on its worker, a decoding
// process made on the making thread), its result run on the main loop, and, while player (when
// given) plays a movie with pictures and waits for the one it starts from, that picture's
// decoding. On simulated time the player waits for a picture only a moment at each frame; without
// this wait a test's steps would run the movie's clock from whenever a busy machine happened to
// decode it.
inline void waitForMovieWork(ui::MoviePlayerController* player) {
    foundation::AwaitedWork::waitForPending(movieWorkLimit);
    auto& loop = foundation::RunLoop::main();
    while (loop.runPending()) { }
    auto waitsForFirstPicture = [player] {
        return player && player->playbackState() == ui::MoviePlaybackState::Playing
            && player->hasDecoder() && player->naturalSize().width > 0
            && (!player->pictureView()->hasPicture() || player->isParked())
            && player->decodedPictureBytes() == 0;
    };
    if (waitsForFirstPicture())
        loop.runUntil([&] { return !waitsForFirstPicture(); }, movieWorkLimit);
}

// Moves clock on by seconds in steps of 50 ms, each once the movie's work is in
// (waitForMovieWork, with the player player answers then, which may be null), then runs what
// the step made due.
inline void stepClock(foundation::ManualClock& clock, double seconds,
    std::function<ui::MoviePlayerController*()> const& player) {
    for (double left = seconds; left > 1e-9; left -= 0.05) {
        waitForMovieWork(player());
        clock.advance(std::min(left, 0.05));
        foundation::RunLoop::main().runUntil([] { return false; }, 0.001);
    }
}

// Steps clock as stepClock does until done answers true (checked before each step): false when
// it has not within movieWorkLimit of real time. For a movie's end, which comes once its last
// step of decoding is over however long the machine takes over it.
inline bool stepClockUntil(foundation::ManualClock& clock, std::function<bool()> const& done,
    std::function<ui::MoviePlayerController*()> const& player) {
    auto const until = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(movieWorkLimit));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        stepClock(clock, 0.05, player);
    }
    return true;
}

// Waits until no decoding process this one started is left: a stopped movie's process ends and
// is reaped on threads of their own, which a busy machine may keep from running for a while.
// True when none is left within movieWorkLimit.
inline bool waitForDecodingProcessesToEnd() {
    foundation::AwaitedWork::waitForPending(movieWorkLimit);
    auto const until = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(movieWorkLimit));
    while (!childProcesses().empty()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}
