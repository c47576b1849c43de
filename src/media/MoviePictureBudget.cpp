#include <media/MoviePictureBudget.hpp>

#include <cstdint>

// Last: the FFmpeg names from here on are the functions opened when first needed.
#include <media/FFmpegFunctions.hpp>

namespace media {

namespace {

// One of a picture's buffers from FFmpeg's pool, handed to the decoder inside a reference
// of the budget's own, so that the count drops when the last reference to it goes.
struct CountedBuffer {
    PictureBudget* budget;
    AVBufferRef* pooled;
};

void releaseCounted(void* opaque, std::uint8_t*) {
    auto* counted = static_cast<CountedBuffer*>(opaque);
    counted->budget->live -= counted->pooled->size;
    av_buffer_unref(&counted->pooled);
    av_free(counted);
}

}

// The video decoder's get_buffer2: FFmpeg's own buffers (its pool keeps a released
// picture for the next one, so what stays allocated is at most the most ever live),
// counted against the budget before they are taken.
int takeCountedBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto& budget = *static_cast<PictureBudget*>(context->opaque);
    int const needed
        = av_image_get_buffer_size(AVPixelFormat(frame->format), frame->width, frame->height, 1);
    if (needed < 0 || budget.live + std::size_t(needed) > budget.limit) {
        budget.refused = true;
        return AVERROR(ENOMEM);
    }
    int const status = avcodec_default_get_buffer2(context, frame, flags);
    if (status < 0)
        return status;
    for (AVBufferRef*& buffer : frame->buf) {
        if (!buffer)
            continue;
        auto* counted = static_cast<CountedBuffer*>(av_mallocz(sizeof(CountedBuffer)));
        AVBufferRef* outer = counted
            ? av_buffer_create(buffer->data, buffer->size, releaseCounted, counted, 0)
            : nullptr;
        if (!outer) {
            av_free(counted);
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        counted->budget = &budget;
        counted->pooled = buffer;
        budget.live += buffer->size;
        buffer = outer;
    }
    // The padding of FFmpeg's rows can pass the estimate: the count holds the real bytes.
    if (budget.live > budget.limit) {
        budget.refused = true;
        av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    return 0;
}

}
