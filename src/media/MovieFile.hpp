#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace media {

// A movie's file as the system knows it: the same file, unchanged since, is known the same.
// A decoding process handed a movie ahead of its play keeps it, so that the open of the same
// file does not hand it again.
struct MovieFile {
    dev_t device {0};
    ino_t inode {0};
    off_t size {0};
    std::int64_t modifiedSeconds {0};
    long modifiedNanoseconds {0};
    bool operator==(MovieFile const&) const = default;
};

// The file open at movie, when it is a regular file.
std::optional<MovieFile> movieFileOf(int movie);

// The movie's bytes as a file a decoding process can read: a memory file holding them, read
// from its start; -1 when it cannot be made.
int movieMemoryFile(std::vector<std::uint8_t> const& data);

}
