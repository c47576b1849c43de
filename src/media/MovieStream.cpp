#include <media/MovieStream.hpp>

#include <algorithm>

namespace media {

namespace {

// The widest block the picture converter's vector code writes at once, in bytes.
constexpr std::size_t scaleAlignment = 64;

}

std::size_t movieConvertedRowBytes(int width) {
    std::size_t const row = std::size_t(std::max(width, 0)) * 4;
    return (row + scaleAlignment - 1) / scaleAlignment * scaleAlignment;
}

std::size_t movieConversionBytes(int width, int height) {
    return movieConvertedRowBytes(width) * (std::size_t(std::max(height, 0)) + 1);
}

}
