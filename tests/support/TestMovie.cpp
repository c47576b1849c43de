/*
 * Paints the pictures of a moving-square movie and computes its tone, handing both to a
 * bundlegen::MovieWriter, and tells where the square should be. Painting and the position queries
 * share blockLeft(), so a test can compare what squareLeft() finds in a shown picture with
 * blockLeftAt() for its time. write() stops at the first failure and returns its text, which
 * writeMovie() and bytes() turn into a test failure.
 */
#include <support/TestMovie.hpp>

#include <bundlegen/MovieWriter.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace test {

int TestMovie::pictureCount() const {
    return std::max(1, int(std::lround(seconds * frameRate)));
}

int TestMovie::blockLeft(int index) const {
    int const last = pictureCount() - 1;
    // A single picture would divide by zero below, so its square stays at the left edge.
    if (last <= 0)
        return 0;
    index = std::clamp(index, 0, last);
    // With the defaults last is 19 and the square has 48 pixels to go, so picture 10 has it at 480
    // / 19, rounded to 25.
    return int(std::lround(double(index) * (width - blockSide) / last));
}

int TestMovie::blockLeftAt(double time) const {
    // The small addition keeps a time on a picture's start from falling to the picture before:
    // 0.29 s at 100 pictures a second multiplies to just under 29.
    return blockLeft(int(std::floor(time * frameRate + 1e-6)));
}

int TestMovie::squareLeft(std::uint8_t const* pixels, int width, int height, Layout layout) {
    auto const* row = pixels + std::size_t(height / 2) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
        auto const* p = row + std::size_t(x) * 4;
        int const red = layout == Layout::BGRA ? p[2] : p[0];
        int const blue = layout == Layout::BGRA ? p[0] : p[2];
        // The limits leave room for coding losses: the square is painted with red 230 and blue 20,
        // while the blue ground (red 20) and the flat grey (128) fail on red.
        if (red > 150 && blue < 100)
            return x;
    }
    return -1;
}

std::string TestMovie::write(std::filesystem::path const& path) const {
    bundlegen::MovieWriter::Options options;
    options.width = width;
    options.height = height;
    options.frameRate = frameRate;
    options.codec
        = h264 ? bundlegen::MovieWriter::Codec::H264 : bundlegen::MovieWriter::Codec::MPEG4;
    options.referenceFrames = referenceFrames;
    options.bFrames = bFrames;
    options.preset = preset;
    options.keyInterval = keyInterval;
    options.sliceBytes = sliceBytes;
    options.soundRate = sound ? soundRate : 0;
    options.fastStart = fastStart;
    options.firstPicture = firstPicture;
    std::string error;
    auto writer = bundlegen::MovieWriter::create(path.string(), options, &error);
    if (!writer)
        return error;
    // The tone's samples first to next.
    auto tone = [this](int first, int next) {
        // The phase comes from the sample's number in the whole movie, so successive calls join
        // without a jump.
        std::vector<float> samples;
        for (int i = first; i < next; ++i)
            samples.push_back(0.3f * float(std::sin(2 * std::numbers::pi * 440 * i / soundRate)));
        return samples;
    };
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    auto paint = [&](int left, int top, int right, int bottom, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue) {
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y) {
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                auto* p = &pixels[(std::size_t(y) * width + x) * 4];
                p[0] = red;
                p[1] = green;
                p[2] = blue;
                p[3] = 255;
            }
        }
    };
    if (flatGrey)
        paint(0, 0, width, height, 128, 128, 128);
    else
        paint(0, 0, width, height, 20, 20, 200);
    int const top = (height - blockSide) / 2;
    int lastLeft = -1;
    // The tone alone before the first picture.
    int const lead = firstPicture * soundRate / frameRate;
    if (sound && lead > 0 && !writer->addSound(tone(0, lead)))
        return "the sound could not be encoded";
    for (int index = 0; index < pictureCount(); ++index) {
        // Only the square moves: the ground where it was is painted again.
        if (!flatGrey) {
            if (lastLeft >= 0)
                paint(lastLeft, top, lastLeft + blockSide, top + blockSide, 20, 20, 200);
            lastLeft = blockLeft(index);
            paint(lastLeft, top, lastLeft + blockSide, top + blockSide, 230, 20, 20);
        }
        if (!writer->addPicture(pixels.data()))
            return "a picture could not be encoded";
        if (sound) {
            // Both ends are worked out from the index, so rounding does not add up: at 24 pictures
            // a second and 22050 samples, with no lead, the first two pictures get 918 and 919.
            int const first = lead + index * soundRate / frameRate;
            int const next = lead + (index + 1) * soundRate / frameRate;
            if (!writer->addSound(tone(first, next)))
                return "the sound could not be encoded";
        }
    }
    if (sound && soundAfterPictures > 0) {
        int const first = lead + pictureCount() * soundRate / frameRate;
        if (!writer->addSound(tone(first, first + int(soundAfterPictures * soundRate))))
            return "the sound could not be encoded";
    }
    if (!writer->finish(&error))
        return error;
    return {};
}

void writeMovie(std::filesystem::path const& path, double seconds) {
    TestMovie movie;
    movie.seconds = seconds;
    movie.sound = false;
    EXPECT_EQ(movie.write(path), "") << path;
}

std::string TestMovie::bytes() const {
    TempDir folder;
    auto path = folder.path() / "movie.mp4";
    // The reading below goes on even when the writing failed, as the expectation is not fatal.
    EXPECT_EQ(write(path), "");
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}
