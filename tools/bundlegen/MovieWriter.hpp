#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace bundlegen {

// Encodes a movie with FFmpeg's libraries: RGBA pictures at a fixed rate as H.264
// (libx264) or MPEG-4 Part 2, and mono sound as AAC, in an MP4 or QuickTime file
// (by the name's extension, ".mov" for QuickTime). The bundle generator makes the
// intro movies with it, and tests the movies they play.
class MovieWriter {
public:
    enum class Codec { H264, MPEG4 };

    struct Options {
        int width {0}; // even
        int height {0}; // even
        int frameRate {15};
        Codec codec {Codec::H264};
        // Mono sound at this rate; 0 for a movie without sound.
        int soundRate {0};
        // The index before the pictures, as streamed files have it.
        bool fastStart {false};
        // H.264 only: the pictures a picture may refer to (0: as the preset has it), and the
        // pictures coded out of order between two references (B-frames; -1: as the preset
        // has it).
        int referenceFrames {0};
        int bFrames {0};
        // H.264 only: x264's preset, its speed against its compression ("ultrafast": one
        // reference frame, no B-frames; "veryslow": 16 reference frames, up to 8 B-frames).
        std::string preset {"ultrafast"};
        // The pictures from one key picture to the next (0: a second's).
        int keyInterval {0};
        // H.264 only: each picture cut into slices of at most this many bytes (0: one slice
        // a picture), for tests that need a stream of small units.
        int sliceBytes {0};
        // The first picture's time, in pictures: the movie's start until then is sound alone,
        // for tests that need sound before the first picture.
        int firstPicture {0};
    };

    // Null, with *error set, when the file or an encoder cannot be made.
    static std::unique_ptr<MovieWriter> create(
        std::string const& path, Options const& options, std::string* error);
    ~MovieWriter();
    MovieWriter(MovieWriter const&) = delete;
    MovieWriter& operator=(MovieWriter const&) = delete;

    // The next picture: width x height RGBA bytes, rows from the top.
    bool addPicture(std::uint8_t const* rgba);
    // More sound, samples in -1..1; any amount at a time.
    bool addSound(std::span<float const> samples);
    // Flushes the encoders and writes the index; false, with *error set, on failure.
    bool finish(std::string* error);

    struct State;

private:
    explicit MovieWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}
