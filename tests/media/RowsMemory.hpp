#pragma once

// The memory the pictures' rows come through, as the game holds it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace test::movies {

// The bytes of pages each of the game's rows' memory files ("movie rows", one a decoding process)
// holds, as the system counts the file's blocks: pages made, whoever made them.
inline std::vector<std::uint64_t> rowsMemoryHeld() {
    std::vector<std::uint64_t> held;
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        auto const target = std::filesystem::read_symlink(entry.path(), ignored).string();
        struct stat file { };
        if (target.starts_with("/memfd:movie rows") && ::stat(entry.path().c_str(), &file) == 0)
            held.push_back(std::uint64_t(file.st_blocks) * 512);
    }
    return held;
}

}
