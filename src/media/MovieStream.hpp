#pragma once

#include <base/LargePages.hpp>
#include <media/MovieBudget.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// What a movie's header says.
struct MovieInfo {
    // Seconds; 0 when the file does not say.
    double duration {0};
    // The picture's size in pixels; 0 x 0 for a movie without pictures.
    int width {0};
    int height {0};
    // Pictures a second (30 when the file does not say).
    double frameRate {0};
    bool hasVideo {false};
    bool hasAudio {false};
};

// A picture's size in pixels; 0 x 0 for none (or, asked for, the movie's own).
struct MovieSize {
    int width {0};
    int height {0};

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(MovieSize const&) const = default;
};

// One decoded picture: rows from the top, packed, bytes B, G, R, A, alpha 255: the layout the
// view system draws from without converting it (graphics::Image's BGRA8).
struct MoviePicture {
    // Seconds from the movie's start.
    double time {0};
    int width {0};
    int height {0};
    // The pixels, four bytes each: B, G, R, A.
    base::PictureBytes bgra;
};

// A run of decoded sound: interleaved 16-bit stereo at moviebudget::soundRate.
struct MovieSound {
    double time {0};
    std::vector<std::int16_t> samples;
};

// What one step of reading a movie gave.
enum class MovieStep {
    Picture, // the next picture
    Sound, // the next run of sound
    More, // a packet was read that gave nothing yet: call again
    End, // every packet is read and decoded
    Error, // the stream is damaged or cut off, or its decoding failed
};

// The bytes of a row of a picture's pixels as the picture converter writes it, padded to the
// widest block its vector code stores at once.
std::size_t movieConvertedRowBytes(int width);
// The bytes a picture of that size is converted in: its rows, each padded to the
// converter's widest vector store, and one more row of slack that the converter's vector
// code writes into.
std::size_t movieConversionBytes(int width, int height);

}
