#pragma once

// MP4 files the tests forge box by box: an index of one or two tracks over samples of a
// few bytes, whose boxes a test may replace, for the movie index check and FFmpeg to read.
#include <support/MovieBoxes.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {

// One track of a forged movie: samples of sampleSize bytes in one chunk, sampleTicks
// each (3 ms: as many a second as the reader plays), over a media duration of seconds
// (0: not given), at 1000 ticks a second.
struct ForgedTrack {
    char const* handler {"vide"};
    std::uint32_t samples {10'000'000};
    std::uint32_t sampleSize {1};
    std::uint32_t sampleTicks {3};
    double seconds {0};
    // The sizes as a table (of sampleSize each) rather than one size for all: tableEntries
    // of them written, whatever samples says.
    bool sizeTable {false};
    std::uint32_t tableEntries {0};
    // Bytes in place of the size box, when not empty.
    std::string sizeBox;
    // Boxes of the track ahead of its media box (an edit list), when not empty.
    std::string beforeMedia;
    // Tables after the chunk offsets (a composition table, key frames).
    std::string moreTables;
    // Bytes in place of the box of that type that the track would have (tkhd, mdhd,
    // hdlr, stsd, stts, stsc, stsz, stco).
    std::map<std::string, std::string> replaced;
};

std::string forgedTrack(ForgedTrack const& t, std::uint32_t id, std::uint32_t dataOffset);

// The movie header of a movie at 1000 ticks a second, its next track id after tracks.
std::string forgedMovieHeader(std::size_t tracks);

// An MP4 file: its type, the boxes before, the index of these tracks (with extra boxes
// after them), then mediaBytes bytes of media data. movieHeader, when not empty, is
// written in place of forgedMovieHeader's.
std::vector<std::uint8_t> forgedMovie(std::vector<ForgedTrack> const& tracks,
    std::size_t mediaBytes = 64, std::string const& extra = {}, std::string const& before = {},
    std::string const& movieHeader = {});

// A sample description of one entry, a picture one (MPEG-4 Part 2, 16 x 16) or a sound
// one (AAC, mono 44.1 kHz), with these boxes after its fields.
std::string sampleDescription(bool pictures, std::string const& boxes = {});

}
