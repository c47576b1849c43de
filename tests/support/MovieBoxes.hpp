#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test::boxes {

// The boxes of MP4 and QuickTime files, for tests that forge a movie byte by byte or edit
// the boxes of one they made: big-endian fields, boxes, and a tree of a file's boxes that
// is read, changed and written back.
std::string be16(std::uint32_t value);
std::string be32(std::uint32_t value);
std::string be64(std::uint64_t value);
std::uint32_t readBe32(std::string_view bytes, std::size_t at);
std::string zeros(std::size_t count);

std::string box(std::string_view type, std::string const& body);
// A box of that version with no flags.
std::string fullBox(std::string_view type, std::string const& body, std::uint8_t version = 0);

// A box as the tests edit it: its type, and its body as bytes or, for the boxes that hold
// boxes (moov, trak, mdia, minf, stbl, edts), as children.
struct MovieBox {
    std::string type;
    std::string body;
    std::vector<MovieBox> children;
    bool holdsBoxes {false};

    // The first child of that type, or null.
    MovieBox* child(std::string_view name);
    // The first box of that type at any depth below this one, or null.
    MovieBox* find(std::string_view name);
};

std::vector<MovieBox> parseMovieBoxes(std::string_view bytes);
std::string writeMovieBoxes(std::vector<MovieBox> const& boxes);

// The tracks of a file's index whose handler is handler ("vide", "soun").
std::vector<MovieBox*> tracksOf(std::vector<MovieBox>& file, std::string_view handler);

// The most that a walk of the file's boxes reads which reads a head of 16 bytes (room for a
// wide size) at each top-level box and the bodies of all but the media data ("mdat"):
// everything outside the media data, and a head's worth more at each top-level box.
std::uint64_t boxWalkBytes(std::string_view file);

// The work FFmpeg's open of a file does over the samples its index declares, counted from
// the file's bytes: FFmpeg makes an index entry for each sample of a track, then walks the
// track's samples again for each edit of its edit list but leading empty ones, so a track
// costs its samples times (1 + such edits). Every table anywhere in the file but its media
// data counts, wherever it lies (FFmpeg reads boxes by their type wherever its walk reaches
// them): a table for the innermost track box around it; one outside any for a track of its
// own, and an edit list outside any for every track. A track's samples are those its size
// tables or its time tables declare, whichever declare more; an edit list's entries are
// those it declares or those its box holds, whichever are more (FFmpeg counts them from
// the box's size where the two disagree), as far as the file's bytes go.
std::uint64_t samplePasses(std::string_view file);

// Edits of a movie the tests made (its media ahead of its index, so that the index may change
// size), as a hostile file would have them:
// the movie, its tracks and their media with durations of 0 (not given), and no edit lists;
std::string withoutDurations(std::string const& movie);
// the tracks of that handler on a time scale of timescale ticks a second (0: their own), each
// sample delta ticks long (0: as the first one was) but the one before the last, lateDelta
// ticks long;
std::string withLateLastSample(std::string const& movie, std::string_view handler,
    std::uint32_t timescale, std::uint32_t delta, std::uint32_t lateDelta);
// the tracks of that handler behind an empty edit of ticks of the movie's time scale, then
// played whole.
std::string withEmptyEdit(std::string const& movie, std::string_view handler, std::uint64_t ticks);
// the picture tracks, without edit lists, with every picture after the second timed back to
// the first's time: decoded at the second's time, shown at the first's (a signed composition
// offset), so that each could only be shown before one already shown.
std::string withPicturesTimedBack(std::string const& movie);

// The same samples at the same times, placed anew in the media data box as a muxer that
// interleaves by periods writes them: each track's samples in chunks of chunkSeconds of their
// decoding times, the chunks of each period one after another, those of the tracks of
// firstHandler ("soun", "vide") ahead of the others; the chunk tables to match. Empty when the
// movie's index is not one this reads (one media data box, 32-bit chunk offsets).
std::string withSamplesInChunks(
    std::string const& movie, double chunkSeconds, std::string_view firstHandler);

}
