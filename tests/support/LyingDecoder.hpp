#pragma once

// The lying decoding process's side of a test (tests/media/LyingMovieDecoder.cpp): the
// "movie" that tells it its lie, and what became of the processes it wrote down.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace test::lying {

// A movie that tells the lying decoder its lie, and the folder where it writes its process's
// id and any it starts (decoder.pid, child.pid).
inline void writeMovie(std::filesystem::path const& movie, std::string const& lie,
    std::filesystem::path const& folder) {
    std::ofstream(movie) << lie << '\n' << folder.string() << '\n';
}

// The process id written in file; 0 when there is none.
inline int writtenPid(std::filesystem::path const& file) {
    int pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Whether the process is gone: no longer there, or dead and waiting only to be reaped by
// whichever process took it in (a process the decoder started is taken in by the system's
// first process once the decoder is gone).
inline bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    auto const name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size()
        && (line[name + 2] == 'Z' || line[name + 2] == 'X');
}

// Whether the process whose id is in file is gone within seconds (true when none was
// written).
inline bool goneWithin(std::filesystem::path const& file, double seconds) {
    int const pid = writtenPid(file);
    if (pid <= 0)
        return true;
    auto const until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!gone(pid)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}
