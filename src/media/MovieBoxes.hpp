#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The boxes of an MP4 or QuickTime index as the movie index check reads them and as FFmpeg
// is then given them (see MovieIndex.hpp): reading a box's head, and the boxes the walk
// kept, each cut to what FFmpeg's reader of it takes. The walk (MovieIndex.cpp) makes a
// KeptIndex; the writer (MovieBoxWriter.hpp) writes it, and nothing else, for FFmpeg.
namespace media::movieindex {

using Bytes = std::span<std::uint8_t const>;

inline std::uint32_t be32(std::uint8_t const* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline std::uint64_t be64(std::uint8_t const* p) {
    return std::uint64_t(be32(p)) << 32 | be32(p + 4);
}

// A box's head: its type and its whole size, head included (0 when it runs to the end
// of what holds it).
struct Head {
    std::uint32_t type {0};
    std::uint64_t size {0};
    std::uint64_t headSize {8};
};

// False when fewer bytes than a head are left or the size is smaller than the head
// itself, where readers stop.
bool readHead(std::uint8_t const* p, std::size_t available, Head& head);

// Calls visit with the type and the body of each box laid one after another in bytes,
// in order, until visit answers a refusal. A box that runs past the end is cut there,
// as readers cut it.
template<typename Visit> std::string forEachBox(Bytes bytes, Visit&& visit) {
    Head head;
    while (readHead(bytes.data(), bytes.size(), head)) {
        auto const size
            = head.size == 0 ? bytes.size() : std::min<std::uint64_t>(head.size, bytes.size());
        if (auto refusal = visit(head.type, bytes.subspan(head.headSize, size - head.headSize));
            !refusal.empty())
            return refusal;
        bytes = bytes.subspan(size);
    }
    return {};
}

// A box FFmpeg is given: its type and its body, first as the walk found it, then, once
// cutToReader accepted it, cut to the bytes FFmpeg's reader of it takes.
struct KeptBox {
    std::uint32_t type {0};
    Bytes body;
    bool found {false};
};

// The first box of a type a walk meets is the one kept.
inline void keepFirst(KeptBox& box, std::uint32_t type, Bytes body) {
    if (!box.found)
        box = {type, body, true};
}

// Cuts a box's body to the bytes FFmpeg's reader of it takes, which are then written
// alone: FFmpeg reads the fields and entries a box declares whatever its size, on into
// the boxes after it, and counts an edit list's entries from its size where the two
// disagree. A refusal when the body is shorter than those bytes. A box not found stays so.
std::string cutToReader(KeptBox& box);

// The tables of a sample table box that FFmpeg reads, in the order they are written.
enum Table { timeTable, compositionTable, syncTable, chunkTable, sizeTable, offsetTable, tables };

// The table a box of that type is, or -1.
int tableOf(std::uint32_t type);

// A track's sample description as FFmpeg is given it: one entry of a format the reader
// decodes, its fixed fields as the walk normalised them, then its decoder's
// configuration boxes.
struct KeptEntry {
    std::uint32_t format {0};
    std::vector<std::uint8_t> fields;
    std::vector<KeptBox> configuration;
};

// A track of pictures or sound as FFmpeg is given it: its header and edit list, its
// media's header and handler, its sample description and the first table of each kind.
struct KeptTrack {
    KeptBox header;
    KeptBox edits;
    KeptBox mediaHeader;
    KeptBox handler;
    KeptEntry description;
    KeptBox table[tables];
};

// The index as FFmpeg is given it: the movie's header and the tracks the reader decodes.
struct KeptIndex {
    KeptBox movieHeader;
    std::vector<KeptTrack> tracks;
};

}
