/*
 * Builds MP4 files in memory as strings of boxes, from the innermost tables outwards. forgedMovie
 * lays out the type box, any boxes before, the index and the media data, calling forgedTrack for
 * each track, which takes its sample description from sampleDescription. The counts and sizes
 * written come from ForgedTrack and are not checked against the bytes present, so an index can
 * claim far more media than the file holds.
 */
#include "ForgedMovie.hpp"

using namespace std::string_literals;
using namespace test::boxes;

namespace test {

namespace {

// The 36-byte identity matrix of movie and track headers: the first two ones are 16.16 fixed point
// (0x10000), the last is 2.30 (0x40000000).
std::string const identity
    = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);

}

std::string sampleDescription(bool pictures, std::string const& boxes) {
    // The fields ahead of boxes have fixed sizes, 78 bytes for pictures and 28 for sound, and a
    // reader looks for the inner boxes right after them. The rate is 16.16 fixed point; 44100 <<
    // 16 would overflow a signed int, hence the u.
    auto const entry = pictures
        ? box("mp4v",
            zeros(6) + be16(1) + zeros(16) + be16(16) + be16(16) + be32(0x480000) + be32(0x480000)
                + zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xffff) + boxes)
        : box("mp4a",
            zeros(6) + be16(1) + zeros(8) + be16(1) + be16(16) + zeros(4) + be32(44100u << 16)
                + boxes);
    return fullBox("stsd", be32(1) + entry);
}

std::string forgedTrack(ForgedTrack const& t, std::uint32_t id, std::uint32_t dataOffset) {
    constexpr std::uint32_t timescale = 1000;
    std::map<std::string, std::string> made;
    made["tkhd"] = fullBox(
        "tkhd", zeros(8) + be32(id) + zeros(4) + be32(t.samples) + zeros(16) + identity + zeros(8));
    made["mdhd"] = fullBox(
        "mdhd", zeros(8) + be32(timescale) + be32(std::uint32_t(t.seconds * timescale)) + zeros(4));
    made["hdlr"] = fullBox("hdlr", zeros(4) + t.handler + zeros(13));
    bool const pictures = std::string(t.handler) == "vide";
    made["stsd"] = sampleDescription(pictures);
    made["stts"] = fullBox("stts", be32(1) + be32(t.samples) + be32(t.sampleTicks));
    // One chunk holds all the samples, so the chunk offset table below needs a single entry.
    made["stsc"] = fullBox("stsc", be32(1) + be32(1) + be32(t.samples) + be32(1));
    if (t.sizeTable) {
        std::string table;
        for (std::uint32_t i = 0; i < t.tableEntries; ++i)
            table += be32(t.sampleSize);
        // A common size of 0 tells the reader that a table follows. The count stays t.samples even
        // when tableEntries differs.
        made["stsz"] = fullBox("stsz", be32(0) + be32(t.samples) + table);
    } else {
        made["stsz"] = fullBox("stsz", be32(t.sampleSize) + be32(t.samples));
    }
    if (!t.sizeBox.empty())
        made["stsz"] = t.sizeBox;
    made["stco"] = fullBox("stco", be32(1) + be32(dataOffset));
    // Runs last, so it also wins over sizeBox. Empty bytes drop the box, and a type not assembled
    // below has no effect.
    for (auto const& [type, bytes] : t.replaced)
        made[type] = bytes;
    auto const header = pictures ? fullBox("vmhd", zeros(8)) : fullBox("smhd", zeros(4));
    auto const dinf = box("dinf", fullBox("dref", be32(1) + box("url ", be32(1))));
    auto const stbl
        = made["stsd"] + made["stts"] + made["stsc"] + made["stsz"] + made["stco"] + t.moreTables;
    auto const minf = box("minf", header + dinf + box("stbl", stbl));
    return box(
        "trak", made["tkhd"] + t.beforeMedia + box("mdia", made["mdhd"] + made["hdlr"] + minf));
}

std::string forgedMovieHeader(std::size_t tracks) {
    return fullBox("mvhd",
        zeros(8) + be32(1000) + be32(0) + be32(0x10000) + be16(0x100) + zeros(10) + identity
            + zeros(24) + be32(std::uint32_t(tracks + 1)));
}

std::vector<std::uint8_t> forgedMovie(std::vector<ForgedTrack> const& tracks,
    std::size_t mediaBytes, std::string const& extra, std::string const& before,
    std::string const& movieHeader) {
    auto const ftyp = box("ftyp", "isom"s + be32(0x200) + "isomiso2mp41");
    auto const mvhd = movieHeader.empty() ? forgedMovieHeader(tracks.size()) : movieHeader;
    // The index's size does not depend on the media's offset: made once to learn it.
    auto index = [&](std::uint32_t dataOffset) {
        std::string traks;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            traks += forgedTrack(tracks[i], std::uint32_t(i + 1), dataOffset);
        return box("moov", mvhd + traks + extra);
    };
    // The 8 is the media box's size and type, so the offset names its first content byte. Every
    // track gets this same offset.
    auto const dataOffset = std::uint32_t(ftyp.size() + before.size() + index(0).size() + 8);
    auto const file = ftyp + before + index(dataOffset) + box("mdat", std::string(mediaBytes, 'x'));
    return {file.begin(), file.end()};
}

}
