/*
 * Opens a movie reader in the calling process over a stdio stream, taken from a path or from bytes
 * copied into an anonymous memory file.
 */
#include "InProcessMovie.hpp"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace test {

std::unique_ptr<media::FFmpegMovieReader> openInProcess(
    std::string const& path, std::string* error) {
    return media::FFmpegMovieReader::openStream(std::fopen(path.c_str(), "rb"), error);
}

std::unique_ptr<media::FFmpegMovieReader> openInProcess(
    std::shared_ptr<std::vector<std::uint8_t> const> const& data, std::string* error) {
    int const file = ::memfd_create("movie", MFD_CLOEXEC);
    // Writing leaves the offset at the end, so it is rewound for the reader.
    bool const written = file >= 0 && data
        && ::write(file, data->data(), data->size()) == ssize_t(data->size())
        && ::lseek(file, 0, SEEK_SET) == 0;
    std::FILE* stream = written ? ::fdopen(file, "rb") : nullptr;
    // A successful fdopen makes the stream own the descriptor.
    if (!stream && file >= 0)
        ::close(file);
    return media::FFmpegMovieReader::openStream(stream, error);
}

}
