#pragma once

#include <base/Value.hpp>
#include <support/BuildPaths.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bench {

using Body = std::function<void(benchmark::State&)>;

struct Peer {
    std::string name;
    Body body;
};

// Registers "<path>/ours" and then "<path>/<peer>" for every peer, so that what is
// compared runs side by side in one program and tools/bench.sh can pair the results
// by name and print ours / peer.
inline void compare(std::string const& path, Body ours, std::vector<Peer> peers,
    benchmark::TimeUnit unit = benchmark::kMicrosecond) {
    benchmark::RegisterBenchmark((path + "/ours").c_str(), std::move(ours))->Unit(unit);
    for (auto& peer : peers)
        benchmark::RegisterBenchmark((path + "/" + peer.name).c_str(), std::move(peer.body))
            ->Unit(unit);
}

// A file of the game's resources folder, read whole. A benchmark without its data
// would measure nothing, so a missing file ends the program.
inline base::Bytes resource(std::string const& relative) {
    std::string path = std::string(build_paths::resourcesDir()) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return base::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends the program when a benchmark's own check fails: a benchmark that measures
// the wrong thing must not report a number.
inline void require(bool condition, char const* what) {
    if (!condition) {
        std::fprintf(stderr, "benchmark check failed: %s\n", what);
        std::exit(1);
    }
}

// A folder of this run's own under the system's temporary folder, made (mkdtemp) on the
// first call and removed with everything in it when the program exits: two runs side by
// side, or a run beside another user's, never meet in it, and none is left behind. The
// benchmarks' homes and files go below it. Never destroyed, so that the clean-up at exit
// still has it.
inline std::filesystem::path const& runFolder() {
    static std::filesystem::path const* folder = nullptr;
    if (!folder) {
        auto pattern = (std::filesystem::temp_directory_path() / "quillaby-bench-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a folder of the run's own");
        folder = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
    }
    return *folder;
}

// The folder of that name in the run's folder, made anew: empty.
inline std::filesystem::path freshFolder(std::string const& name) {
    auto path = runFolder() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

}
