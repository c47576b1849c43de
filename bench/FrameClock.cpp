// Loaded into the real program (LD_PRELOAD) by bench_salon's frame-time benchmark. The
// headless screen finishes every frame with glFinish when it presents it, so the time
// from one glFinish to the next is one frame's wall time: the game's step, its drawing
// and the rasteriser's work. The moments are kept in memory (no file is touched while
// frames run) and written at exit to the file named by QUILLABY_FRAME_TIMES, one frame's
// time in microseconds a line.

#include <GLES/gl.h>

#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<double>& moments() {
    // Room for an hour of frames at 60 a second, made before the first frame so that
    // recording one never allocates; never freed, as it is written after the program's
    // own objects are gone.
    static auto* kept = [] {
        auto* v = new std::vector<double>;
        v->reserve(60 * 60 * 60);
        return v;
    }();
    return *kept;
}

double now() {
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
}

__attribute__((constructor)) void start() {
    moments();
}

__attribute__((destructor)) void finish() {
    char const* path = std::getenv("QUILLABY_FRAME_TIMES");
    if (!path)
        return;
    std::FILE* out = std::fopen(path, "w");
    if (!out)
        return;
    auto const& kept = moments();
    for (std::size_t i = 1; i < kept.size(); ++i)
        std::fprintf(out, "%.1f\n", kept[i] - kept[i - 1]);
    std::fclose(out);
}

}

extern "C" void glFinish() {
    static auto const real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "glFinish"));
    if (real)
        real();
    auto& kept = moments();
    if (kept.size() < kept.capacity())
        kept.push_back(now());
}
