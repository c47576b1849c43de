#include <media/MoviePictureConversion.hpp>

#include <algorithm>
#include <cstring>

// Last: the FFmpeg names from here on are the functions opened when first needed.
#include <media/FFmpegFunctions.hpp>

namespace media {

// Converts the decoded frame into picture's RGBA bytes and releases the frame; false when
// it cannot be converted.
bool convertPicture(SwsContext*& scaler, AVFrame* frame, MoviePicture* picture) {
    int const width = frame->width;
    int const height = frame->height;
    scaler = sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width,
        height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
        av_frame_unref(frame);
        return false;
    }
    picture->width = width;
    picture->height = height;
    // The converter's vector code writes whole blocks, past the end of a row
    // whose length is not a multiple of its alignment: each row gets a padded
    // stride and one more row of slack, and the rows are packed afterwards.
    std::size_t const row = std::size_t(width) * 4;
    std::size_t const stride = movieConvertedRowBytes(width);
    // Into the buffer the caller gave, written over: only one too small is made anew.
    std::size_t const padded = movieConversionBytes(width, height);
    if (picture->rgba.capacity() < padded)
        picture->rgba.clear();
    picture->rgba.resize(padded);
    std::uint8_t* planes[4] = {picture->rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    int rows = sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    av_frame_unref(frame);
    if (rows != height)
        return false;
    if (stride != row) {
        for (std::size_t y = 1; y < std::size_t(height); ++y)
            std::memmove(picture->rgba.data() + y * row, picture->rgba.data() + y * stride, row);
    }
    picture->rgba.resize(row * std::size_t(height));
    return true;
}

}
