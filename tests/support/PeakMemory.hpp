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
// processes it started and waited for (a movie's decoding process) as the kernel counts it:
// what body took at its worst, freed or not (an upper bound: the peaks are added, whenever each
// was, and a process started through posix_spawn, as a decoding process is, is counted at no
// less than the peak its parent had reached when it started it, the parent's memory counted
// again; the child gives back what the heap holds free before body begins, so that this is
// what the test process holds). Nothing when the child did not end normally (body crashed, or
// answered false). The child is killed after five minutes. Fork from a test with no other threads
// running.
std::optional<std::size_t> peakMemoryGrowth(std::function<bool()> const& body);

// The largest peak resident size of the processes this one started and waited for, as the
// kernel counts it (see peakMemoryGrowth: an upper bound, which may hold this process's own
// peak), in bytes.
std::size_t startedProcessesPeak();

// What body cost a forked child, body answering the most the processes it started held
// resident, each by its own count (a decoding process's MovieReader::decodingPeakBytes), or
// nothing when it failed: peak is by how much the child's peak resident memory rose above what
// it held when body began, plus that answer; after is by how much the child's resident size,
// once body has returned, passes what it held when body began (0 when it holds less). Nothing
// when body answered nothing or the child did not end normally (killed after five minutes). Fork
// from a test with no other threads running.
struct MemoryGrowth {
    std::size_t peak {0};
    std::size_t after {0};
};
std::optional<MemoryGrowth> memoryGrowth(std::function<std::optional<std::size_t>()> const& body);

// Runs body in a forked child (killed after five minutes) and answers what it answered;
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
