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

// The system's large page (2 MB on x86-64): a range of memory advised to take them (MADV_HUGEPAGE)
// takes each such page whole, a fault for it rather than one for each of its small pages. Read
// from the system at the first call.
std::size_t largePageBytes();

// Gives the advice on the large pages that lie wholly within bytes from begin, and only those;
// false when there is none.
bool adviseWholeLargePages(void const* begin, std::size_t bytes, int advice);

// Takes the whole pages within bytes from begin for writing at once (populateForWriting): those
// that lie within whole large pages as large pages, where the system can place one (memory never
// written before, whose small pages have no table yet), a fault for each rather than one for each
// of its 512 small pages. The range is left to small pages afterwards, so that whatever is put
// there later is never filled out to a large page around a few bytes.
void populateWithLargePages(void const* begin, std::size_t bytes);

// Reads a byte of every page within bytes from begin. Mapped already, a page may still cost
// microseconds at its first access (on a virtual machine, most of a copy of fresh memory): a
// process that has time to spare pays that here, rather than in the first work done on it.
void touchPages(void const* begin, std::size_t bytes);

// Writes zeros over the bytes of file from from to to, in as few calls as the system allows: every
// part of the write takes its bytes from the same page of zeros. A memory file's pages are made so
// at once, rather than each by a fault of the mappings that first touch it (a page the file holds
// already is mapped by the fault of a neighbour; pages only allocated for the file, as fallocate
// leaves them, are not, until each is first touched). False when a write fails.
bool writeZeros(int file, std::size_t from, std::size_t to);

}
