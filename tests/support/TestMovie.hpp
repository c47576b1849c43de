#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace test {

// A short movie for the players' tests: a red square of blockSide pixels moving from
// the left edge to the right one over a blue ground, one step a picture, with a 440 Hz
// tone. MP4, or QuickTime for a name ending ".mov".
struct TestMovie {
    static constexpr int blockSide = 16;

    double seconds {2};
    int width {64};
    int height {48};
    int frameRate {10};
    bool sound {true};
    // The tone's samples a second, and how long it goes on after the last picture.
    int soundRate {22050};
    double soundAfterPictures {0};
    // The index ahead of the pictures, so that a cut-off copy still opens.
    bool fastStart {false};
    // H.264 (libx264) rather than MPEG-4 Part 2, with that many reference frames (0: as
    // the preset has it) and B-frames (-1: as the preset has it), at x264's preset.
    bool h264 {false};
    int referenceFrames {0};
    int bFrames {0};
    std::string preset {"ultrafast"};
    // The pictures from one key picture to the next (0: a second's).
    int keyInterval {0};
    // H.264 only: slices of at most this many bytes (0: one a picture).
    int sliceBytes {0};
    // Every picture the same flat grey, without the square: a movie of any size in a
    // few kilobytes.
    bool flatGrey {false};
    // The pictures' start, in pictures: the tone plays alone until then.
    int firstPicture {0};

    int pictureCount() const;
    // The square's left edge in picture index.
    int blockLeft(int index) const;
    // ... in the picture shown at time (seconds from the start).
    int blockLeftAt(double time) const;

    // Writes the movie; an empty text on success, else what failed.
    std::string write(std::filesystem::path const& path) const;
    // The movie's MP4 bytes, as a server hands them out; the test fails when it cannot be
    // made.
    std::string bytes() const;

    // How a picture's pixels lie: bytes R, G, B, A (as drawn) or B, G, R, A (as a movie's
    // pictures are decoded).
    enum class Layout { RGBA, BGRA };
    // The square's left edge along the middle row of a picture of it (rows from the top, as
    // decoded or as drawn at any scale), or -1 where there is none.
    static int squareLeft(
        std::uint8_t const* pixels, int width, int height, Layout layout = Layout::RGBA);
};

// Writes a silent test movie of that many seconds to path, failing the test when it
// cannot: for tests of the players' users, which only need a movie of some length.
void writeMovie(std::filesystem::path const& path, double seconds);

}
