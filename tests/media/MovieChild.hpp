#pragma once

// Child processes for the movie tests that measure what playing a movie costs.
#include <media/AudioOutput.hpp>
#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace test::movies {

// test::peakMemoryGrowth and test::inChild for bodies that play movies, whose sound opens the
// program's shared output. Once open, the output's mixer thread (OpenAL's) runs for the rest
// of the process and holds its device's lock while it mixes; a child forked at that moment
// inherits the lock held and hangs at its first sound until it is killed (8 of 300 children
// did, whatever the test in them). The output is closed before the fork, so that no thread of
// OpenAL's is copied; the child, and the program after it, open one anew.
inline void closeSoundOutput() {
    EXPECT_TRUE(media::AudioOutput::closeSharedOutput()) << "a player of sound still holds it";
}

inline std::optional<std::size_t> peakMemoryGrowth(std::function<bool()> const& body) {
    closeSoundOutput();
    return test::peakMemoryGrowth(body);
}

inline std::optional<std::size_t> inChild(std::function<std::optional<std::size_t>()> const& body) {
    closeSoundOutput();
    return test::inChild(body);
}

}
