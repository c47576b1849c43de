#pragma once

#include <media/MovieStream.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace media {

// The pixels a picture is converted to: bytes B, G, R, A, alpha 255, the layout the view
// system's drawing takes as it is (cairo's ARGB32 on a little-endian machine), so that a
// picture is converted once, here.
int moviePictureFormat();

// The size a frame of width x height is converted to when size is wanted: each side as
// wanted, but never larger than the frame's own; the frame's own size when size is empty
// (0 x 0).
MovieSize convertedSize(int width, int height, MovieSize size);

// Converts the decoded frame into picture's bytes (moviePictureFormat) at size
// (convertedSize), rows packed, and releases the frame; false when it cannot be converted.
// The buffer picture->bgra holds is written over when it has movieConversionBytes of
// capacity, and made anew only when it has less. scaler is the converter kept from one
// picture to the next (made or remade for the frame's format and size); its owner frees it
// with sws_freeContext.
bool convertPicture(
    SwsContext*& scaler, AVFrame* frame, MoviePicture* picture, MovieSize size = {});

// Converts the decoded frame at size (convertedSize) a band of rows at a time and hands each
// band's rows (moviePictureFormat), packed, to rows, top first, then releases the frame; false when
// it cannot be converted or rows answers false. Only a band's bytes are held at once: in the memory
// that memory answers, asked band by band for the bytes the band is converted in (with its padding
// and row of slack), or, when it answers null or is not given, in band, which the converter keeps
// from one picture to the next. At the frame's own size a band is converted as a picture of its
// own, which gives the same pixels as the whole; scaled, each band is the rows of the whole scaled
// picture, converted from the whole frame. whole and last are the converters of a whole band and of
// the last one at the frame's own size, scaled the one of the scaled picture.
struct BandConverter {
    SwsContext* whole {nullptr};
    SwsContext* last {nullptr};
    SwsContext* scaled {nullptr};
    AVFrame* target {nullptr};
    std::vector<std::uint8_t> band;

    ~BandConverter();
};
bool convertPictureInBands(BandConverter& converter, AVFrame* frame,
    std::function<bool(std::uint8_t const* rows, std::size_t bytes)> const& rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory = nullptr, MovieSize size = {});

}
