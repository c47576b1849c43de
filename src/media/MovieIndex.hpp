#pragma once

#include <media/MovieBudget.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

// The index of an MP4 or QuickTime file (its "moov" box), looked at before FFmpeg reads
// it, and the file as FFmpeg is then given it.
//
// FFmpeg's MP4 demuxer makes an entry of its index for every sample a track declares,
// however few bytes declare them: ten million one-byte samples in one chunk take a few
// dozen bytes of a file and a quarter of a gigabyte of memory. And it reads boxes by their
// type wherever its walk reaches them: a track at the top level, a second index inside
// metadata, sample tables in an edit box or inside a sample description, fragments after
// the index. Checking the boxes where the format puts them is not enough, so FFmpeg reads
// only what was checked. The walk reads every top-level box and the index, refuses, with
// a sentence saying why, an index that no movie the game plays has (more tracks than a
// picture track and a sound track, fragments, a compressed index, long edit lists, boxes
// shorter than their fields, tracks declaring more samples than the file's bytes or the
// track's own duration can hold or timing them closer than any stream the reader decodes,
// more than the reader's longest movie holds in all, an H.264 configuration of more
// parameter sets than a movie has), and builds a View of the file of the same length in
// which:
//  - the file type box (when small), the media data boxes and the bytes they hold are the
//    file's own;
//  - the index is rebuilt from the boxes the walk read and accepted, at the same place and
//    length, so that chunk offsets still hold: the movie header, and for each picture or
//    sound track its header, edit list, media header, handler, one sample description
//    (its fixed fields normalised, only the decoder's configuration boxes kept beneath
//    it) and the first table of each kind, each as the walk checked it;
//  - every other byte is free space, or zeros where no box head fits.
// The walk keeps what FFmpeg may read as a KeptIndex (MovieBoxes.hpp), which the writer
// (MovieBoxWriter.hpp) writes and nothing else. Each box is written cut to what FFmpeg's
// reader of it takes: the fields of its version
// (FFmpeg reads every version but 1 as version 0) and a table's declared entries, nothing
// after them. FFmpeg reads those whatever a box's size says, on into the boxes after a box
// too short for them (refused), and counts an edit list's entries from its size where the
// two disagree; cut so, every way of counting finds the entries the walk checked. A chunk
// table that FFmpeg would mend (runs out of order, or of no samples) is refused too: its
// count of samples would not be the walk's.
// Rewriting the index was chosen over demuxing the tables ourselves because FFmpeg keeps
// doing what it does well for honest movies (edit lists, priming, seeking, timestamps),
// and what it may read is a short list of boxes whose bounds the walk checks.
//
// The walk reads at most maxTopLevelBoxes top-level boxes and an index of at most
// maxIndexBytes, held in memory while it is walked; its depth is fixed.
//
// FFmpeg's work in the open is then bounded by the walk's limits. For each track it reads
// every table entry once (within maxIndexBytes), builds an index entry a sample
// and spreads the composition table to an entry a sample (its chunk, time, key frame and
// composition tables each walked once beside the samples), then its edit-list pass walks
// the samples, and the composition table from its start, once for each edit but leading
// empty ones. The samples of every track times those passes (1 + such edits, at most
// 1 + maxEditEntries) are at most maxSeconds x maxSamplesPerSecond (480,000 for the
// reader's twenty minutes): the open does at most a few steps for each of them, and FFmpeg's index
// and composition offsets (32 bytes a sample, the edit pass's copy beside the first) take
// at most about 16 MB. The largest such movies opened here in a tenth of a second (the
// test allows two), the whole open growing the process by 21 MB (the test allows 64). The
// stream probe after it reads until five seconds of the movie have passed (or a megabyte
// of packets): with the times checked as above, some thousands of packets, not a million.
namespace movieindex {

// The tracks of every movie the game plays: one of pictures, one of sound.
constexpr int maxTracks = 2;
// The most samples a second of any track the reader decodes: AAC's shortest frames
// (480 samples) of sound at 192 kHz. Pictures come far slower. No stretch of a track's
// times holds more (with a second's grace), as FFmpeg reads its durations: its stream
// probe reads packets until five seconds of the movie have passed (or a megabyte of them,
// a million one-byte samples at one time). Over maxSeconds, it also bounds the samples of
// all tracks times FFmpeg's passes over them (see above).
constexpr double maxSamplesPerSecond = 400;
// An index larger than this is refused unread (a movie of twenty minutes has about 2 MB).
constexpr std::size_t maxIndexBytes = moviebudget::indexBytes;
// Top-level boxes read (a movie has a handful: type, free space, the media data, the
// index); the bytes after them are free space.
constexpr int maxTopLevelBoxes = 1024;
// The entries of a track's edit list: the game's movies have one (an encoder may write a
// second, an empty edit before the first). FFmpeg's edit-list pass walks every sample
// once for each but leading empty ones.
constexpr std::uint32_t maxEditEntries = 2;
// A file type box larger than this (a few brands) is not a movie's, and reads as free space.
constexpr std::size_t maxFileTypeBytes = 256;

// Reads size bytes at offset into buffer; answers how many it read (fewer only at the
// end of the file), or -1 when it cannot read there.
using ReadAt
    = std::function<std::int64_t(std::int64_t offset, std::uint8_t* buffer, std::size_t size)>;

// The bytes FFmpeg reads in place of the file's: pieces laid end to end from its start
// to its end, each either the file's own bytes or bytes of the view's followed by zeros.
class View {
public:
    std::int64_t size() const { return size_; }
    // Copies up to size bytes at offset into buffer, those of the file read through
    // file; answers how many (fewer only at the end), or -1 when the file cannot be read.
    std::int64_t read(
        ReadAt const& file, std::int64_t offset, std::uint8_t* buffer, std::size_t size) const;

    struct Piece {
        std::int64_t offset {0};
        std::int64_t size {0};
        bool fromFile {false};
        // When not from the file: its first bytes; the rest are zeros.
        std::vector<std::uint8_t> bytes;
    };
    void append(Piece piece);

private:
    std::vector<Piece> pieces_;
    std::int64_t size_ {0};
};

// The empty text when the file of fileSize bytes has an index within the bounds above,
// *view then holding what FFmpeg may read of it; else why it is refused. maxSeconds is
// the longest movie the reader plays.
std::string check(ReadAt const& readAt, std::int64_t fileSize, double maxSeconds, View* view);

}

}
