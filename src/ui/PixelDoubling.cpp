#include <ui/PixelDoubling.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ui {

namespace {

// Cairo's bilinear filter weighs a pixel's two neighbours in 7-bit fractions. At twice the size
// every sample lies a quarter of a pixel from the nearest pixel's centre: weights 96 and 32 of
// 128 in each direction. It weighs the rows first, then the columns, and keeps the top 8 bits
// of the 14-bit fraction, without rounding. With both weights' common factor 32 taken out, a
// row's sample is nearer * 3 + farther (at most 1020) and a pixel's (nearer * 3 + farther) >> 4
// of those, exactly what cairo's arithmetic gives.

// A row of the result's samples between two of the picture's rows, before the columns are
// weighed: four 16-bit channels a pixel, with the edge pixels repeated once before the first and
// once after the last, so that each pixel's neighbours are always there.
void weighRows(
    std::uint8_t const* nearer, std::uint8_t const* farther, int width, std::uint16_t* samples) {
    std::uint16_t* out = samples + 4;
    int const channels = width * 4;
    int at = 0;
#if defined(__SSE2__)
    __m128i const zero = _mm_setzero_si128();
    for (; at + 16 <= channels; at += 16) {
        __m128i const near = _mm_loadu_si128(reinterpret_cast<__m128i const*>(nearer + at));
        __m128i const far = _mm_loadu_si128(reinterpret_cast<__m128i const*>(farther + at));
        __m128i const nearLow = _mm_unpacklo_epi8(near, zero);
        __m128i const nearHigh = _mm_unpackhi_epi8(near, zero);
        __m128i const low = _mm_add_epi16(
            _mm_add_epi16(nearLow, _mm_slli_epi16(nearLow, 1)), _mm_unpacklo_epi8(far, zero));
        __m128i const high = _mm_add_epi16(
            _mm_add_epi16(nearHigh, _mm_slli_epi16(nearHigh, 1)), _mm_unpackhi_epi8(far, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), high);
    }
#endif
    for (; at < channels; ++at)
        out[at] = std::uint16_t(nearer[at] * 3 + farther[at]);
    std::memcpy(samples, out, 4 * sizeof(std::uint16_t));
    std::memcpy(out + channels, out + channels - 4, 4 * sizeof(std::uint16_t));
}

// The result's pixel x of a row whose samples are weighed already: the picture's column x / 2
// weighs three times its neighbour on the side x falls.
std::uint32_t doubledPixel(std::uint16_t const* samples, int x) {
    std::uint16_t const* nearer = samples + 4 + (x / 2) * 4;
    std::uint16_t const* farther = x % 2 == 0 ? nearer - 4 : nearer + 4;
    std::uint32_t pixel = 0xff000000u;
    for (int channel = 0; channel < 3; ++channel)
        pixel |= std::uint32_t((nearer[channel] * 3 + farther[channel]) >> 4) << (8 * channel);
    return pixel;
}

// The result's pixels from left to right of one row, into out from left on.
void weighColumns(std::uint16_t const* samples, int left, int right, std::uint32_t* out) {
    int x = left;
    if (x % 2 != 0 && x < right) {
        out[0] = doubledPixel(samples, x);
        ++x;
    }
#if defined(__SSE2__)
    // Two of the picture's pixels at a time, four of the result's.
    __m128i const opaque = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= right; x += 4) {
        std::uint16_t const* at = samples + 4 + (x / 2) * 4;
        __m128i const before = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at - 4));
        __m128i const here = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at));
        __m128i const after = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at + 4));
        __m128i const thrice = _mm_add_epi16(here, _mm_slli_epi16(here, 1));
        __m128i const even = _mm_srli_epi16(_mm_add_epi16(before, thrice), 4);
        __m128i const odd = _mm_srli_epi16(_mm_add_epi16(thrice, after), 4);
        __m128i const pixels
            = _mm_packus_epi16(_mm_unpacklo_epi64(even, odd), _mm_unpackhi_epi64(even, odd));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + (x - left)), _mm_or_si128(pixels, opaque));
    }
#endif
    for (; x < right; ++x)
        out[x - left] = doubledPixel(samples, x);
}

}

void drawDoubled(std::uint8_t const* source, int width, int height, std::size_t sourceStride,
    std::uint8_t* target, std::size_t targetStride, int originX, int originY, int left, int top,
    int right, int bottom) {
    if (width <= 0 || height <= 0)
        return;
    // In the result's pixels.
    int const fromX = std::max(left - originX, 0);
    int const toX = std::min(right - originX, width * 2);
    int const fromY = std::max(top - originY, 0);
    int const toY = std::min(bottom - originY, height * 2);
    if (fromX >= toX || fromY >= toY)
        return;
    std::vector<std::uint16_t> samples((std::size_t(width) + 2) * 4);
    for (int y = fromY; y < toY; ++y) {
        // The picture's row y / 2, and its neighbour on the side y falls, the edge's own past it.
        int const nearer = y / 2;
        int const farther = std::clamp(y % 2 == 0 ? nearer - 1 : nearer + 1, 0, height - 1);
        weighRows(source + std::size_t(nearer) * sourceStride,
            source + std::size_t(farther) * sourceStride, width, samples.data());
        auto* row = target + std::size_t(y + originY) * targetStride;
        weighColumns(
            samples.data(), fromX, toX, reinterpret_cast<std::uint32_t*>(row) + (fromX + originX));
    }
}

}
