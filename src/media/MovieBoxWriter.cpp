/*
 * Serialises the kept boxes into an index that declares exactly the span of the one it replaces,
 * and makes free boxes for other stretches. A box is opened with a size of zero, filled, and given
 * its real size when closed. That size runs to the buffer's current end, so a box must be closed
 * before its next sibling is opened.
 */
#include <media/AudioFormat.hpp>
#include <media/MovieBoxWriter.hpp>

namespace media::movieindex {

namespace {

// Writes boxes into a buffer: a leaf at once, a container opened, filled, then closed.
class BoxWriter {
public:
    explicit BoxWriter(std::vector<std::uint8_t>& out)
        : out_(out) { }

    void put32(std::uint32_t value) {
        // Most significant byte first, as be32 reads it; the shift is signed so that the loop can
        // end below zero.
        for (int shift = 24; shift >= 0; shift -= 8)
            out_.push_back(std::uint8_t(value >> shift));
    }
    void put(Bytes bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    // The result is an offset, not a pointer, because the buffer may move as it grows.
    std::size_t open(std::uint32_t type) {
        auto const at = out_.size();
        put32(0);
        put32(type);
        return at;
    }
    // Gives the box opened at at what was written since, or size bytes when they are more.
    void close(std::size_t at, std::uint64_t size = 0) {
        size = std::max<std::uint64_t>(size, out_.size() - at);
        // Only the low 32 bits are stored, so the size must stay below 4 GiB.
        for (int i = 0; i < 4; ++i)
            out_[at + std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
    }
    void leaf(KeptBox const& box) {
        if (!box.found)
            return;
        auto const at = open(box.type);
        put(box.body);
        close(at);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// The sample description: its one entry, its fields, then its decoder's configuration.
void writeDescription(KeptEntry const& entry, BoxWriter& out) {
    auto const box = out.open(fourCharCode("stsd"));
    out.put32(0); // version and flags
    out.put32(1); // entries
    auto const sampleEntry = out.open(entry.format);
    out.put(entry.fields);
    // These boxes belong inside the sample entry, so it is closed after them.
    for (auto const& configuration : entry.configuration)
        out.leaf(configuration);
    out.close(sampleEntry);
    out.close(box);
}

void writeTrack(KeptTrack const& track, BoxWriter& out) {
    auto const box = out.open(fourCharCode("trak"));
    out.leaf(track.header);
    // Tested here as well as in leaf, which would skip the list but leave an empty edts around it.
    if (track.edits.found) {
        auto const edts = out.open(fourCharCode("edts"));
        out.leaf(track.edits);
        out.close(edts);
    }
    auto const mdia = out.open(fourCharCode("mdia"));
    out.leaf(track.mediaHeader);
    out.leaf(track.handler);
    auto const minf = out.open(fourCharCode("minf"));
    auto const stbl = out.open(fourCharCode("stbl"));
    writeDescription(track.description, out);
    for (auto const& table : track.table)
        out.leaf(table);
    out.close(stbl);
    out.close(minf);
    out.close(mdia);
    out.close(box);
}

}

bool writeIndex(KeptIndex const& index, std::uint64_t span, std::vector<std::uint8_t>& out) {
    BoxWriter writer(out);
    auto const moov = writer.open(fourCharCode("moov"));
    writer.leaf(index.movieHeader);
    for (auto const& track : index.tracks)
        writeTrack(track, writer);
    // Both this test and the room left count from the buffer's start, so out must come in empty.
    // On false it holds a partial index whose moov size is still zero.
    if (out.size() > span)
        return false;
    auto const left = span - out.size();
    // With a span of 1000 and 900 bytes written, a free box of 100 is declared. Just its 8-byte
    // head is appended, so out may end short of the size moov is given.
    if (left >= 8) {
        writer.put32(std::uint32_t(left));
        writer.put32(fourCharCode("free"));
    }
    writer.close(moov, span);
    return true;
}

View::Piece freeSpace(std::int64_t offset, std::int64_t span) {
    View::Piece piece {offset, span, false, {}};
    BoxWriter writer(piece.bytes);
    // A size of 1 says the real one follows the type in 64 bits: 0x100000010 is written as 1,
    // free, 1, 0x10. A span under 8 has no room for a head and leaves the piece's bytes empty.
    if (std::uint64_t(span) > 0xffffffffu) {
        writer.put32(1);
        writer.put32(fourCharCode("free"));
        writer.put32(std::uint32_t(std::uint64_t(span) >> 32));
        writer.put32(std::uint32_t(span));
    } else if (span >= 8) {
        writer.put32(std::uint32_t(span));
        writer.put32(fourCharCode("free"));
    }
    return piece;
}

}
