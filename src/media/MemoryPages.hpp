#pragma once

#include <cstddef>

namespace media {

// Linux's advice that takes the pages of a range for writing at once (5.14 and later), rather
// than a fault at each page as it is first written; an older system refuses it, and the pages are
// faulted in as they are written.
extern int const populateForWriting;

// Gives the system advice (madvise) on the whole pages within bytes from begin, and only those:
// the part pages at either end may hold what the advice must not touch (an allocator's words
// around a block, the bytes of a buffer written already).
void adviseWholePages(void const* begin, std::size_t bytes, int advice);

// Reads a byte of every page within bytes from begin. Mapped already, a page may still cost
// microseconds at its first access (on a virtual machine, most of a copy of fresh memory): a
// process that has time to spare pays that here, rather than in the first work done on it.
void touchPages(void const* begin, std::size_t bytes);

}
