#pragma once

#include <cstdint>

// The decoding process's bounds on itself (quillaby-movie-decoder), and the peaks it reports in its
// answers. Only the decoding program links this; a test build of the program lowers a bound
// through a definition (tests/media/CMakeLists.txt).
namespace media::moviebounds {

// Opens the process's status (/proc/self/status), which the bounds and the peaks read: before the
// process is confined, after which it could not be opened.
void openStatus();

// Sets the process's bounds, before the movie is read: its heap (counted allocation by
// allocation), its data segment, its address space past what it has mapped now, its processor
// time, no file written and no core dump. False when the address space cannot be bounded.
bool bound();

// The most this process has held resident, in bytes (its VmHWM): nothing when its status cannot
// be read. And the most its heap has held, in kilobytes.
std::uint64_t peakResident();
std::uint32_t heapPeak();

}
