#include <media/MoviePictureConversion.hpp>

#include <algorithm>
#include <cstring>

// Last: the FFmpeg names from here on are the functions opened when first needed.
#include <media/FFmpegFunctions.hpp>

namespace media {

int moviePictureFormat() {
    return AV_PIX_FMT_BGRA;
}

MovieSize convertedSize(int width, int height, MovieSize size) {
    if (size.isEmpty())
        return {width, height};
    return {std::min(size.width, width), std::min(size.height, height)};
}

// Converts the decoded frame into picture's bytes and releases the frame; false when it
// cannot be converted.
bool convertPicture(SwsContext*& scaler, AVFrame* frame, MoviePicture* picture, MovieSize size) {
    auto const converted = convertedSize(frame->width, frame->height, size);
    int const width = converted.width;
    int const height = converted.height;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
        width, height, AVPixelFormat(moviePictureFormat()), SWS_BILINEAR, nullptr, nullptr,
        nullptr);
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
    if (picture->bgra.capacity() < padded)
        picture->bgra.clear();
    picture->bgra.resize(padded);
    std::uint8_t* planes[4] = {picture->bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    av_frame_unref(frame);
    if (rows != height)
        return false;
    if (stride != row) {
        for (std::size_t y = 1; y < std::size_t(height); ++y)
            std::memmove(picture->bgra.data() + y * row, picture->bgra.data() + y * stride, row);
    }
    picture->bgra.resize(row * std::size_t(height));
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
    sws_freeContext(scaled);
    av_frame_free(&target);
}

namespace {

// The memory a band of rows at width is converted in: the memory given for it, or the
// converter's own, written over band after band.
std::uint8_t* bandMemory(BandConverter& converter, int width, int rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory) {
    std::size_t const bandBytes = movieConversionBytes(width, rows);
    if (std::uint8_t* given = memory ? memory(bandBytes) : nullptr)
        return given;
    if (converter.band.size() < bandBytes)
        converter.band.assign(movieConversionBytes(width, std::max(rows, bandRows)), 0);
    return converter.band.data();
}

// Packs a band's rows, converted at the padded stride, together.
void packRows(std::uint8_t* band, int width, int rows) {
    std::size_t const row = std::size_t(width) * 4;
    std::size_t const stride = movieConvertedRowBytes(width);
    if (stride != row) {
        for (std::size_t y = 1; y < std::size_t(rows); ++y)
            std::memmove(band + y * row, band + y * stride, row);
    }
}

// Does nothing: the memory a band is converted in is never the converter's to free.
void keepMemory(void*, std::uint8_t*) {
}

// The frame scaled to size, band after band: each band is the rows of the whole scaled picture
// from top on, converted from the whole frame into the band's memory. The converter is told
// that the picture lies where the band's memory less the rows above it would be, so that the
// rows it writes land in the band.
bool scaleInBands(BandConverter& converter, AVFrame* frame, MovieSize size,
    std::function<bool(std::uint8_t const* rows, std::size_t bytes)> const& rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory) {
    auto const pictureFormat = AVPixelFormat(moviePictureFormat());
    converter.scaled = sws_getCachedContext(converter.scaled, frame->width, frame->height,
        AVPixelFormat(frame->format), size.width, size.height, pictureFormat, SWS_BILINEAR, nullptr,
        nullptr, nullptr);
    if (!converter.scaled)
        return false;
    if (!converter.target) {
        converter.target = av_frame_alloc();
        if (!converter.target)
            return false;
    }
    // Bands of whole multiples of the rows the converter hands out together.
    int const alignment = int(std::max(1u, sws_receive_slice_alignment(converter.scaled)));
    int const rowsPerBand = std::max(bandRows / alignment, 1) * alignment;
    std::size_t const stride = movieConvertedRowBytes(size.width);
    AVFrame& target = *converter.target;
    for (int top = 0; top < size.height; top += rowsPerBand) {
        int const rowsHere = std::min(rowsPerBand, size.height - top);
        std::uint8_t* band = bandMemory(converter, size.width, rowsHere, memory);
        av_frame_unref(&target);
        target.format = pictureFormat;
        target.width = size.width;
        target.height = size.height;
        // A reference the converter may take and let go of; the memory stays the caller's.
        target.buf[0] = av_buffer_create(
            band, int(movieConversionBytes(size.width, rowsHere)), keepMemory, nullptr, 0);
        if (!target.buf[0])
            return false;
        target.data[0] = reinterpret_cast<std::uint8_t*>(
            reinterpret_cast<std::uintptr_t>(band) - std::uintptr_t(top) * stride);
        target.linesize[0] = int(stride);
        bool const scaled = sws_frame_start(converter.scaled, &target, frame) >= 0
            && sws_send_slice(converter.scaled, 0, unsigned(frame->height)) >= 0
            && sws_receive_slice(converter.scaled, unsigned(top), unsigned(rowsHere)) >= 0;
        sws_frame_end(converter.scaled);
        av_frame_unref(&target);
        if (!scaled)
            return false;
        packRows(band, size.width, rowsHere);
        if (!rows(band, std::size_t(size.width) * 4 * std::size_t(rowsHere)))
            return false;
    }
    return true;
}

}

bool convertPictureInBands(BandConverter& converter, AVFrame* frame,
    std::function<bool(std::uint8_t const* rows, std::size_t bytes)> const& rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory, MovieSize size) {
    int const width = frame->width;
    int const height = frame->height;
    auto const* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!format || width <= 0 || height <= 0) {
        av_frame_unref(frame);
        return false;
    }
    auto const target = convertedSize(width, height, size);
    if (target != MovieSize {width, height}) {
        bool const scaled = scaleInBands(converter, frame, target, rows, memory);
        av_frame_unref(frame);
        return scaled;
    }
    std::size_t const row = std::size_t(width) * 4;
    std::size_t const stride = movieConvertedRowBytes(width);
    bool converted = true;
    for (int top = 0; top < height && converted; top += bandRows) {
        int const rowsHere = std::min(bandRows, height - top);
        std::uint8_t* band = bandMemory(converter, width, rowsHere, memory);
        SwsContext*& scaler = rowsHere == bandRows ? converter.whole : converter.last;
        scaler = sws_getCachedContext(scaler, width, rowsHere, AVPixelFormat(frame->format), width,
            rowsHere, AVPixelFormat(moviePictureFormat()), SWS_BILINEAR, nullptr, nullptr, nullptr);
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
        packRows(band, width, rowsHere);
        converted = rows(band, row * std::size_t(rowsHere));
    }
    av_frame_unref(frame);
    return converted;
}

}
