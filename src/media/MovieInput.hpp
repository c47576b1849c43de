#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Where a movie's bytes come from as FFmpeg reads them: inputs of the reader's own, so that
// FFmpeg opens nothing itself, and the checked view of a movie that FFmpeg is handed.
// Reads and seeks answer as FFmpeg's I/O callbacks do (a byte count or an AVERROR code).
namespace media::movieinput {

class Input {
public:
    virtual ~Input() = default;
    virtual int read(std::uint8_t* buffer, int size) = 0;
    // whence as for fseek, or AVSEEK_SIZE for the total size.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
};

// A file the input owns and closes.
std::unique_ptr<Input> fileInput(std::FILE* file);
// Whether the input starts as an MP4 or QuickTime file does; it is left at its start.
bool startsLikeMovie(Input& input);

// The view of the input that the index check builds (movieindex::check), in which every
// byte the check did not read and accept is free space: what FFmpeg may read. Null, with
// *refusal saying why, when the index is refused.
std::unique_ptr<Input> checkedInput(
    std::unique_ptr<Input> input, double maxSeconds, std::string* refusal);

// FFmpeg's read and seek callbacks over an Input.
int readInput(void* opaque, std::uint8_t* buffer, int size);
std::int64_t seekInput(void* opaque, std::int64_t offset, int whence);

}
