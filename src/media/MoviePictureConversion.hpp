#pragma once

#include <media/MovieStream.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace media {

// Converts the decoded frame into picture's RGBA bytes, rows packed, and releases the frame;
// false when it cannot be converted. The buffer picture->rgba holds is written over when
// it has movieConversionBytes of capacity, and made anew only when it has less. scaler is
// the converter kept from one picture to the next (made or remade for the frame's format
// and size); its owner frees it with sws_freeContext.
bool convertPicture(SwsContext*& scaler, AVFrame* frame, MoviePicture* picture);

// Converts the decoded frame a band of rows at a time and hands each band's RGBA rows,
// packed, to rows, top first, then releases the frame; false when it cannot be converted
// or rows answers false. Only a band's bytes are held at once: in the memory that memory
// answers, asked band by band for the bytes the band is converted in (with its padding and
// row of slack), or, when it answers null or is not given, in band, which the converter
// keeps from one picture to the next. A band is converted as a picture of its own, which for a
// picture of the movie's own size (no scaling) gives the same pixels as the whole. scalers are the
// converters of a whole band and of the last one.
struct BandConverter {
    SwsContext* whole {nullptr};
    SwsContext* last {nullptr};
    std::vector<std::uint8_t> band;

    ~BandConverter();
};
bool convertPictureInBands(BandConverter& converter, AVFrame* frame,
    std::function<bool(std::uint8_t const* rows, std::size_t bytes)> const& rows,
    std::function<std::uint8_t*(std::size_t bytes)> const& memory = nullptr);

}
