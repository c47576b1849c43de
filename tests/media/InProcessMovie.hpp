#pragma once

#include <media/FFmpegMovieReader.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test {

// FFmpegMovieReader opened in the test's own process as the decoding process opens it: from an
// open file, the movie's or, for bytes, a memory file holding them (as the game hands a movie's
// bytes to the process). Null with *error set as the reader sets it.
std::unique_ptr<media::FFmpegMovieReader> openInProcess(
    std::string const& path, std::string* error);
std::unique_ptr<media::FFmpegMovieReader> openInProcess(
    std::shared_ptr<std::vector<std::uint8_t> const> const& data, std::string* error);

}
