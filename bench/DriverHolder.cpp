// Holds the graphics driver's libraries mapped and resident for as long as its standard input
// stays open: it loads the driver as the game does off-screen (a surfaceless EGL display and
// an OpenGL ES 1 context made current), then maps every file it maps by then, its own
// executable aside (the driver, LLVM and the libraries they load, the GL dispatch libraries and
// the C and C++ runtime), whole and populated. A page of those files that the game maps is then
// mapped by a second process in every run, and the game's smaps count it as shared, as they do
// on any machine where another program draws: without it they count the driver's pages as the
// game's private memory while no other program on the machine draws and as shared while one
// does, about 60 MB apart. bench_movie starts it before its runs of the real program's day and
// reads, on its standard output, "held FILES files, KB kB" once the pages are held (or
// "failed: WHY").

#include "SurfacelessContext.hpp"

#include <GLES/gl.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

int failed(char const* why) {
    std::printf("failed: %s\n", why);
    std::fflush(stdout);
    return 1;
}

// Makes a surfaceless OpenGL ES 1 context current, as the game does off-screen, which has the
// driver and the libraries it needs loaded.
bool loadDriver() {
    bench::SurfacelessContext made;
    if (!bench::makeSurfacelessContext(made))
        return false;
    // The renderer's name: the context is the driver's.
    return glGetString(GL_RENDERER) != nullptr;
}

// The files this process maps, from its maps (a mapping's path is its sixth field), its own
// executable left out.
std::set<std::string> mappedFiles() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    char self[4096];
    ssize_t const length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string const exe = length > 0 ? std::string(self, std::size_t(length)) : std::string();
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        if (path.starts_with("/") && path != exe)
            files.insert(path);
    }
    return files;
}

}

int main() {
    if (!loadDriver())
        return failed("no context");
    long kB = 0;
    int held = 0;
    for (auto const& path : mappedFiles()) {
        int const file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status { };
        if (file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_size == 0) {
            if (file >= 0)
                close(file);
            continue;
        }
        // Mapped for the process's life, every page read in and mapped here now.
        void* const pages = mmap(
            nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
        close(file);
        if (pages == MAP_FAILED)
            return failed(path.c_str());
        ++held;
        kB += long(status.st_size / 1024);
    }
    std::printf("held %d files, %ld kB\n", held, kB);
    std::fflush(stdout);
    // Until the benchmark ends (or closes its end of the pipe).
    char byte;
    while (read(0, &byte, 1) > 0) { }
    return 0;
}
