#pragma once

#include <media/MovieStream.hpp>

struct AVFrame;
struct SwsContext;

namespace media {

// Converts the decoded frame into picture's RGBA bytes, rows packed, and releases the frame;
// false when it cannot be converted. The buffer picture->rgba holds is written over when
// it has movieConversionBytes of capacity, and made anew only when it has less. scaler is
// the converter kept from one picture to the next (made or remade for the frame's format
// and size); its owner frees it with sws_freeContext.
bool convertPicture(SwsContext*& scaler, AVFrame* frame, MoviePicture* picture);

}
