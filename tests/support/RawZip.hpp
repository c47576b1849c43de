#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// One entry of a zip archive written byte by byte, so that names can hold any bytes
// and what the archive records (sizes, checksums, where an entry lies) can lie.
struct RawZipEntry {
    std::string name;
    // The stored bytes; for a deflated entry, its raw deflate stream.
    std::string data;
    bool wrongCRC {false};
    // Marked encrypted, the bytes preceded by a 12-byte cipher header.
    bool encrypted {false};
    // A deflated entry: data is the stream, uncompressedSize and crc what it unpacks to.
    bool deflated {false};
    std::uint64_t uncompressedSize {0};
    std::uint32_t crc {0};
    // When not negative: no bytes of its own; its central record points at the local
    // header of that earlier entry, so the two overlap (the names must be as long).
    int sameBytesAs {-1};
};

// The archive of entries: local headers and data in order, then the central
// directory and its end record (no zip64: every size and offset below 4 GiB).
std::string rawZip(std::vector<RawZipEntry> const& entries);

// A deflated entry that unpacks to size zero bytes while its stream takes about a
// thousandth of that: one deflated mebibyte of zeros repeated.
RawZipEntry zerosEntry(std::string name, std::uint64_t size);

}
