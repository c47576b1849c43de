#pragma once

#include <cstddef>
#include <cstdint>

namespace ui {

// An opaque picture drawn at twice its size in each direction, filtered as cairo's bilinear
// filter draws it with its edges padded (each pixel of the result weighs the two nearest of
// the picture's rows and columns a quarter and three quarters, the edges' own pixels standing
// in past them), to the same bytes: the drawing of a picture made for a screen of half the
// pixels, as a movie of 480 x 320 on a screen of 960 x 640, without cairo's general path,
// which weighs every pixel's four neighbours afresh.
//
// source: width x height pixels of four bytes (B, G, R and one that means nothing), rows
// sourceStride bytes apart. target: pixels as cairo's ARGB32 words, rows targetStride bytes
// apart, where the result's (0, 0) lies at (originX, originY), which may be outside it. Writes
// the target's pixels from (left, top) to (right, bottom), right and bottom not included, that
// the result covers, each opaque; the caller sees that they lie within the target.
void drawDoubled(std::uint8_t const* source, int width, int height, std::size_t sourceStride,
    std::uint8_t* target, std::size_t targetStride, int originX, int originY, int left, int top,
    int right, int bottom);

}
