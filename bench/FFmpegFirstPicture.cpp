// quillaby-ffmpeg-first-picture MOVIE: FFmpeg alone in a fresh process, for the movie
// benchmark's time to a first picture. Linked to FFmpeg's libraries, so that they are loaded
// as the process starts; decodes and converts the movie's first picture, then writes one byte
// ("P") to its output and ends. Ends with 1, having written nothing, when there is no picture.
#include "FFmpegFirstPicture.hpp"

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::vector<std::uint8_t> rgba;
    if (!bench::ffmpegFirstPicture(argv[1], rgba))
        return 1;
    char const done = 'P';
    return ::write(STDOUT_FILENO, &done, 1) == 1 ? 0 : 1;
}
