#pragma once

#include <atomic>
#include <cstddef>

struct AVCodecContext;
struct AVFrame;

namespace media {

// The bytes of the video decoder's live picture buffers, counted as FFmpeg takes and
// releases them. Whatever the stream's headers ask for (up to 16 reference frames and as
// many pictures held for reordering, or a new size midway), a picture that would take the
// count past limit is refused, and refused is set. Outlives the decoder whose pictures it
// counts.
struct PictureBudget {
    std::size_t limit {0};
    std::atomic<std::size_t> live {0};
    std::atomic<bool> refused {false};
};

// What a reader says of a movie whose pictures the budget refused.
inline constexpr char const* pictureRefusal
    = "The movie's pictures need more memory than the game gives a movie";

// A video decoder's get_buffer2: its context's opaque is the PictureBudget.
int takeCountedBuffer(AVCodecContext* context, AVFrame* frame, int flags);

}
