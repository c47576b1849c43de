#pragma once

// Reading the pictures a headless run of the program writes: colours near one another, and
// the platform's alert on the phone's screen.

#include <graphics/Image.hpp>

#include <algorithm>
#include <cstdlib>

namespace test {

inline bool near(graphics::Rgba a, graphics::Rgba b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance;
}

// How many of the points on a grid over the rectangle are near the colour.
inline int countNear(graphics::Image const& image, int left, int top, int right, int bottom,
    graphics::Rgba colour, int tolerance = 24) {
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    int count = 0;
    for (int y = top; y < bottom; y += 2) {
        for (int x = left; x < right; x += 2)
            count += near(image.pixel(x, y), colour, tolerance);
    }
    return count;
}

// The mean difference per channel between two pictures over the rectangle, on a grid.
inline double meanDifference(
    graphics::Image const& a, graphics::Image const& b, int left, int top, int right, int bottom) {
    long total = 0;
    long points = 0;
    for (int y = top; y < bottom; y += 2) {
        for (int x = left; x < right; x += 2) {
            auto p = a.pixel(x, y);
            auto q = b.pixel(x, y);
            total += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            ++points;
        }
    }
    return points ? double(total) / double(points) : 0;
}

// The platform's alert: a dark blue panel in the middle of the screen.
inline bool alertShown(graphics::Image const& image) {
    return countNear(image, 110, 95, 370, 140, graphics::Rgba {25, 45, 110, 255}) > 300;
}

}
