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

namespace {

// The rows of a band: a multiple of every chroma subsampling's rows, small enough that a
// full-HD band is a few hundred kilobytes.
constexpr int bandRows = 64;

}

BandConverter::~BandConverter() {
    sws_freeContext(whole);
    sws_freeContext(last);
}

bool convertPictureInBands(BandConverter& converter, AVFrame* frame,
    std::function<bool(std::uint8_t const* rows, std::size_t bytes)> const& rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory) {
    int const width = frame->width;
    int const height = frame->height;
    auto const* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!format || width <= 0 || height <= 0) {
        av_frame_unref(frame);
        return false;
    }
    std::size_t const row = std::size_t(width) * 4;
    std::size_t const stride = movieConvertedRowBytes(width);
    bool converted = true;
    for (int top = 0; top < height && converted; top += bandRows) {
        int const rowsHere = std::min(bandRows, height - top);
        // The band's rows and the converter's row of slack: in the memory given for them, or
        // in the converter's own, written over band after band.
        std::size_t const bandBytes = movieConversionBytes(width, rowsHere);
        std::uint8_t* band = memory ? memory(bandBytes) : nullptr;
        if (!band) {
            if (converter.band.size() < bandBytes)
                converter.band.assign(movieConversionBytes(width, bandRows), 0);
            band = converter.band.data();
        }
        SwsContext*& scaler = rowsHere == bandRows ? converter.whole : converter.last;
        scaler = sws_getCachedContext(scaler, width, rowsHere, AVPixelFormat(frame->format), width,
            rowsHere, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            converted = false;
            break;
        }
        // The band's first row in each plane: the planes of chroma have fewer rows.
        std::uint8_t const* source[4] = {};
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
            bool const chroma
                = (plane == 1 || plane == 2) && !(format->flags & AV_PIX_FMT_FLAG_RGB);
            int const planeTop = chroma ? top >> format->log2_chroma_h : top;
            source[plane] = frame->data[plane] + std::ptrdiff_t(planeTop) * frame->linesize[plane];
        }
        std::uint8_t* planes[4] = {band, nullptr, nullptr, nullptr};
        int strides[4] = {int(stride), 0, 0, 0};
        if (sws_scale(scaler, source, frame->linesize, 0, rowsHere, planes, strides) != rowsHere) {
            converted = false;
            break;
        }
        if (stride != row) {
            for (std::size_t y = 1; y < std::size_t(rowsHere); ++y)
                std::memmove(band + y * row, band + y * stride, row);
        }
        converted = rows(band, row * std::size_t(rowsHere));
    }
    av_frame_unref(frame);
    return converted;
}

}
