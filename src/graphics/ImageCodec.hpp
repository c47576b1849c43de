#pragma once

#include <graphics/Image.hpp>

#include <functional>
#include <span>
#include <string>

// The codecs behind Image, for Image.cpp: each answers the image or std::nullopt with the
// reason filled in, and logs nothing, so the caller logs one line that names its source.
namespace graphics::codec {

std::optional<Image> readPNG(std::span<std::uint8_t const> bytes, std::string& reason);
std::optional<Image> readJPEG(std::span<std::uint8_t const> bytes, std::string& reason);
std::optional<std::vector<std::uint8_t>> writePNG(Image const& image, std::string& reason);

// Where an encoder's bytes go, in order, as they are made: false when they cannot be taken,
// which ends the encoding with a failure. It must not throw.
using ByteSink = std::function<bool(std::span<std::uint8_t const>)>;
// The PNG of image, handed to sink part by part: the bytes writePNG answers.
bool writePNG(Image const& image, ByteSink const& sink, std::string& reason);
// The PNG of a width x height picture read in bands of bandRows rows from the top (the last
// may be shorter), each band let go before the next is read: the bytes writePNG answers for
// the whole picture. Every band must be of the size asked and of the first one's format and
// alpha info; false with the reason otherwise, or when a band cannot be had.
bool writePNG(int width, int height, int bandRows, Image::Bands const& bands, ByteSink const& sink,
    std::string& reason);
// Baseline RGB at a quality from 0 to 1; alpha is dropped (colours as laid over black).
std::optional<std::vector<std::uint8_t>> writeJPEG(
    Image const& image, float quality, std::string& reason);

// The reason for refusing a file of width x height, or nothing when its size is one that
// may be decoded (sides from 1 to Image::maxSide, Image::maxDecodedPixels in all).
std::optional<std::string> sizeRefusal(std::uint64_t width, std::uint64_t height);

}
