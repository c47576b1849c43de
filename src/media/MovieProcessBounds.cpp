#include <media/MovieBudget.hpp>
#include <media/MovieHeap.hpp>
#include <media/MovieProcessBounds.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace media::moviebounds {

namespace {

void limit(int resource, rlim_t value, rlim_t hard) {
    rlimit const bound {value, hard};
    ::setrlimit(resource, &bound);
}

void limit(int resource, rlim_t value) {
    limit(resource, value, value);
}

// The bounds, as the movie's budget sets them. A test build of this program
// (tests/media/CMakeLists.txt) lowers one through a definition, so that a test reaches it with
// a short movie; the one that writes to a file stands for a decoder taken over.
#ifndef QUILLABY_TEST_DECODING_HEAP_BYTES
#define QUILLABY_TEST_DECODING_HEAP_BYTES moviebudget::decodingHeapBytes
#endif
#ifndef QUILLABY_TEST_DECODING_CPU_SECONDS
#define QUILLABY_TEST_DECODING_CPU_SECONDS moviebudget::decodingCPUSeconds
#endif
constexpr std::size_t heapBytes = QUILLABY_TEST_DECODING_HEAP_BYTES;
constexpr double cpuSeconds = QUILLABY_TEST_DECODING_CPU_SECONDS;

// The process's status (/proc/self/status), opened before the movie is read and read again
// at each answer.
int statusFile = -1;

// A field of the process's status given in kilobytes (VmHWM, VmSize), in bytes; nothing when the
// status cannot be read.
std::uint64_t statusBytes(char const* field) {
    char text[4096];
    ssize_t const length = statusFile < 0 ? -1 : ::pread(statusFile, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    std::string_view const name(field);
    for (char const* line = text; line && *line;) {
        if (std::strncmp(line, field, name.size()) == 0 && line[name.size()] == ':')
            return std::strtoull(line + name.size() + 1, nullptr, 10) * 1024;
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return 0;
}

}

void openStatus() {
    statusFile = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
}

// The process's bounds, set before the movie is read. The heap's is the one that counts;
// the bound on its data segment only backs it, with room for what is not the heap (the
// libraries' data, the threads' stacks, the C library's reserves), and the bound on its address
// space backs both, whatever maps the memory. A write to a file ends the process (SIGXFSZ), as
// does its processor time spent (SIGXCPU): the reader tells each apart. False when the address
// space cannot be bounded (the movie is not to be read then).
bool bound() {
    // SIGXCPU at the bound, which the reader reports as such; the system's SIGKILL a second
    // later, should the signal not end the process (at the same bound the kill would come
    // first, and the movie's end would not say why).
    limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);
#ifdef QUILLABY_TEST_DECODING_WRITES_A_FILE
    // A file of its own, written as code that took the decoder over would write to one.
    int const file = ::memfd_create("written", MFD_CLOEXEC);
    if (file >= 0) {
        [[maybe_unused]] auto const written = ::write(file, "x", 1);
        ::close(file);
    }
#endif
    if (movieheap::available()) {
        // What is freed goes back to the system rather than staying with the C library, so
        // that the process holds resident little more than its counted heap: one heap, a
        // fixed size above which each block is a mapping of its own, the heap's top given
        // back once it is free.
        ::mallopt(M_ARENA_MAX, 1);
        ::mallopt(M_MMAP_THRESHOLD, int(moviebudget::decodingMappedBlockBytes));
        ::mallopt(M_TRIM_THRESHOLD, int(moviebudget::decodingMappedBlockBytes));
        movieheap::setLimit(heapBytes);
        limit(RLIMIT_DATA, rlim_t(heapBytes + moviebudget::decodingSlackBytes));
    }
#ifndef QUILLABY_SANITIZED_ALLOCATOR
    // What the process has mapped now (its code, FFmpeg's libraries, the rows' memory), with the
    // room its budget gives. Not in a build with a sanitizer, whose runtime reserves terabytes of
    // address space for its shadow memory as it starts, and bounds nothing there; nor do the
    // heap's and the data segment's bounds hold in such a build.
    std::uint64_t const mapped = statusBytes("VmSize");
    if (mapped == 0)
        return false;
    rlimit const space {rlim_t(mapped + moviebudget::decodingAddressSpaceBytes),
        rlim_t(mapped + moviebudget::decodingAddressSpaceBytes)};
    if (::setrlimit(RLIMIT_AS, &space) != 0)
        return false;
#endif
    return true;
}

// The most this process has held resident, in bytes: the high-water mark of its own memory.
// Not its resource usage's maximum, which holds the game's too: the process is started sharing
// the game's memory until it runs this program, and the kernel keeps the peak of that memory as
// the process's. Nothing when the status cannot be read.
std::uint64_t peakResident() {
    return statusBytes("VmHWM");
}

std::uint32_t heapPeak() {
    return std::uint32_t(movieheap::peak() / 1024);
}

}
