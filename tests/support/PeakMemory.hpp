#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace test {

// Whether the program runs on a sanitizer's allocator rather than the C library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
inline constexpr bool sanitizedAllocator = true;
#else
inline constexpr bool sanitizedAllocator = false;
#endif
#else
inline constexpr bool sanitizedAllocator = false;
#endif

// What the process holds resident now, in bytes; 0 when it cannot be read.
std::size_t residentBytes();

// Runs body in a forked child and answers by how many bytes the child's peak
// resident memory rose above what it held when body began, plus the largest peak of the
// processes it started and waited for (a movie's decoding process): what body took at
// its worst, freed or not (an upper bound: the peaks are added, whenever each was). Nothing when
// the child did not end normally (body crashed, or answered false). The child is killed after 60
// seconds. Fork from a test with no other threads running.
std::optional<std::size_t> peakMemoryGrowth(std::function<bool()> const& body);

// Runs body in a forked child (killed after 60 seconds) and answers what it answered;
// nothing when it answered nothing or did not end normally. Fork from a test with no
// other threads running.
std::optional<std::size_t> inChild(std::function<std::optional<std::size_t>()> const& body);

// As peakMemoryGrowth, but in this process, for a body that needs the threads the
// process already runs (URL loading, loopback servers): what those threads take
// meanwhile counts too, and so does the largest peak of the processes it started and
// waited for, when that passes the largest before (one that did not is not counted), so
// the answer is an upper bound for the process itself. Nothing when body
// answered false or the peak cannot be read.
std::optional<std::size_t> peakMemoryGrowthInProcess(std::function<bool()> const& body);

}
