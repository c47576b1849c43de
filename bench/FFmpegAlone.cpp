// quillaby-ffmpeg-alone first|loaded|all MOVIE [WIDTH HEIGHT]: FFmpeg alone in a fresh process, the
// movie benchmark's peer for a movie decoded in a process of its own. Linked to FFmpeg's
// libraries, so that they are loaded as the process starts.
//   first: decodes and converts the movie's first picture, then writes one byte ("P") to its
//          output and ends; ends with 1, having written nothing, when there is no picture.
//   loaded: writes one byte ("L") to its output as it starts, FFmpeg's libraries loaded, and
//          ends (MOVIE is not read).
//   all:   decodes and converts every picture (to RGBA at its size, or scaled to WIDTH x HEIGHT
//          pixels in BGRA when they are given), writes how many to its output and ends; ends
//          with 1 when the movie cannot be opened.
#include "FFmpegAlone.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5)
        return 2;
    char const* movie = argv[2];
    if (std::strcmp(argv[1], "loaded") == 0) {
        char const loaded = 'L';
        return ::write(STDOUT_FILENO, &loaded, 1) == 1 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "first") == 0) {
        std::vector<std::uint8_t> rgba;
        if (!bench::ffmpegFirstPicture(movie, rgba))
            return 1;
        char const done = 'P';
        return ::write(STDOUT_FILENO, &done, 1) == 1 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "all") == 0) {
        int const width = argc == 5 ? std::atoi(argv[3]) : 0;
        int const height = argc == 5 ? std::atoi(argv[4]) : 0;
        if (argc == 5 && (width <= 0 || height <= 0))
            return 2;
        int const converted = bench::ffmpegDecodeAll(movie, width, height);
        if (converted < 0)
            return 1;
        return std::printf("%d\n", converted) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    return 2;
}
