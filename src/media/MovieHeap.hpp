#pragma once

#include <cstddef>

// The decoding process's heap, counted: every block that anything in the process allocates
// (FFmpeg's libraries, the C++ library, the reader) is counted by its usable size as it is
// allocated and released, and an allocation that would take the count past the limit fails
// as an exhausted heap does (a null pointer, ENOMEM). The C library's allocation functions
// are replaced in the decoding program, which alone links this; in a build whose sanitizer
// brings its own allocator nothing is counted (available() is false).
namespace media::movieheap {

bool available();
// The most the heap may hold; no limit until one is set.
void setLimit(std::size_t bytes);
// The bytes held now, the most held so far, and whether an allocation was refused.
std::size_t held();
std::size_t peak();
bool refused();

}
