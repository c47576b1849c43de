#pragma once

#include <cstddef>
#include <cstdint>

// What a movie may cost the game, part by part, each bounded by the code that spends it:
// the game's process and the movie's decoding process together. What each process may
// hold is checked below against what a movie may grow the game by, whatever its shape. The reader,
// its index check and the player take their bounds from here, and the tests measure against the
// same figures.
namespace media::moviebudget {

constexpr std::size_t kilobyte = std::size_t(1) << 10;
constexpr std::size_t megabyte = std::size_t(1) << 20;

// What a movie, opened, decoded and queued, may grow the game by at its worst, its
// decoding process included.
constexpr std::size_t movieBytes = 96 * megabyte;

// Twenty minutes: far beyond any intro movie (seconds) or video ad (a minute or two).
// With the index check's samples a second it bounds the index FFmpeg builds.
constexpr double maxSeconds = 20 * 60;

// The largest picture: full HD as H.264 codes it (1080 rows are coded as 68 macroblock
// rows, 1088), in either orientation. The game shows movies on a 480 x 320 or a
// 1024 x 768 screen and the bundle's movies are those sizes; full HD is the largest a
// video ad network serves. Anything larger would only be scaled down on screen.
constexpr std::int64_t maxPixels = 1920 * 1088;

// The index as the check hands it to FFmpeg: the checked copy the reader keeps for
// FFmpeg to read, and FFmpeg's own copy of its tables, each at most the largest index the
// check reads (a movie of twenty minutes has about 2 MB).
constexpr std::size_t indexBytes = 4 * megabyte;
constexpr std::size_t indexCopiesBytes = 2 * indexBytes;

// FFmpeg's index of the samples: at most maxSeconds of the check's densest samples
// (480,000 entries), with the edit-list pass's copy.
constexpr std::size_t sampleIndexBytes = 16 * megabyte;

// The bytes of the pictures the video decoder may hold at once (its reference frames,
// the pictures it holds back for reordering, the one it decodes): 7 full-HD pictures
// of 3.3 MB. A full-HD ad as encoders make it (4 reference frames, the most H.264's
// level 4 allows at that size, and 3 B-frames) holds 5 (15 MB); the bundle's movies
// hold 2 at most (2.3 MB); 16 reference frames of the tablet's size hold 19 MB. A
// full-HD stream of 16 reference frames (level 5) is refused.
constexpr std::size_t decoderPictureBytes = 24 * megabyte;
// The tables the decoder keeps beside each picture (motion vectors, macroblock types):
// a third as much again.
constexpr std::size_t decoderTableBytes = decoderPictureBytes / 3;

// H.264 parameter sets: the distinct ids of sequence and picture parameter sets a movie
// may use, in its configuration and in its stream together. The game's movies have one
// of each (an encoder may write a few). FFmpeg's decoder keeps each as a structure of its
// own, a picture parameter set with its dequantisation tables (about 173 KB); the
// demuxer's parser of the stream's headers, which would keep a second copy, is not run.
constexpr int maxSequenceSets = 4;
constexpr int maxPictureSets = 4;
constexpr std::size_t parameterSetBytes = 176 * kilobyte;
constexpr std::size_t parameterSetsBytes
    = std::size_t(maxSequenceSets + maxPictureSets) * parameterSetBytes;

// The NAL units of one H.264 packet: FFmpeg's decoder keeps a slot of about 190 bytes for
// each unit of the largest packet it has read, until it closes. A picture has at most a slice
// a macroblock (8,160 in the largest picture) and a few units besides; 256 more leave room for
// an encoder's notes and padding. A packet of more is refused before the decoder splits it
// (310,000 one-byte units, 620 KB, would make it keep 35 MB).
constexpr std::size_t maxPacketUnits = std::size_t(maxPixels / (16 * 16)) + 256;
constexpr std::size_t packetUnitsBytes = maxPacketUnits * 192;

// The picture being converted to RGBA, at the largest size, with the converter's row
// padding and its row of slack; and the picture the player shows, taken out of the queue
// and held until the next one replaces it.
constexpr std::size_t convertedPictureBytes = std::size_t(maxPixels) * 4 + 2 * 1920 * 4;
constexpr std::size_t shownPictureBytes = convertedPictureBytes;

// The converted pictures the player's queue holds ahead of the one on show. They come at the
// size the view shows them at, never larger than the movie's: 16 of the bundle's phone movie
// (480 x 320, 600 KB each, bounded by the number of pictures first), 5 of the tablet's
// (1024 x 768, 3 MB), 8 of a full-HD ad fitted to the phone's screen (960 x 540 pixels, 2 MB);
// at its own size (shown unscaled, or in a view as large) 2 of a full-HD ad (8 MB), the one
// due next and one more, a fifteenth of a second at 30 pictures a second, which is all a
// decoding thread that keeps pace with the movie needs. The largest picture bounds the parts.
constexpr std::size_t queueBytes = 16 * megabyte;

// The sound waiting for the output: 16-bit stereo at 44.1 kHz (176 KB a second), four
// seconds at most. FFmpeg reads a file's streams in the order its muxer placed them as long
// as their times stay within a second of each other, so a movie whose muxer wrote each
// second's sound ahead of its pictures has the next second of sound decoded before the
// picture due now: with the half second of pictures decoded ahead and the output's own
// buffers, the sound waits for less than two seconds there; the bound leaves as much again.
constexpr int soundRate = 44100;
constexpr double soundSeconds = 4;
constexpr std::size_t soundBytes = std::size_t(soundRate * soundSeconds) * 2 * 2;

// Everything else the libraries keep for a movie: the demuxer's and the decoders'
// contexts, the input buffer, the sound decoder and the resampler, the picture
// converter's tables.
constexpr std::size_t librariesBytes = 4 * megabyte;

// The decoding process (MovieReader.hpp), where every part above but the game's queue,
// the picture it shows and the one it receives lives: its heap, counted allocation by
// allocation and refused past this, whatever a stream makes FFmpeg keep (the parts' own
// bounds above refuse the shapes they know early, with their own errors; this one holds
// for every shape). An honest movie's heap peaks at 24 MB (full HD, 4 reference frames
// and 3 B-frames) and 29 MB (the tablet's size, 16 reference frames).
constexpr std::size_t decodingHeapBytes = 31 * megabyte;
// The memory the two processes share, which the decoding process converts a picture's rows
// in and the game copies them out of: a picture of the tablet's size (1024 x 768) whole, a
// full-HD one in three parts.
constexpr std::size_t handOverBytes = 3 * megabyte;
// What the decoding process holds resident besides its heap: its code and FFmpeg's
// libraries (file pages, about 27 MB), which no movie enlarges, with their data.
constexpr std::size_t decodingCodeBytes = 28 * megabyte;
// The size from which each of its blocks is a mapping of its own, given back when freed, and
// past which the free top of its heap is given back.
constexpr std::size_t decodingMappedBlockBytes = 128 * kilobyte;
// The room its data segment has besides the heap (the libraries' own data, the C library's
// reserves), which only backs the heap's bound.
constexpr std::size_t decodingSlackBytes = 64 * megabyte;
// The processor time the process may take: the longest movie's length, as a movie that
// takes longer to decode than to play cannot play.
constexpr double decodingCPUSeconds = maxSeconds;

// The game's part: the picture being received from the decoding process, the one on
// show, the queue and the sound waiting for the output.
constexpr std::size_t gameBytes
    = convertedPictureBytes + shownPictureBytes + queueBytes + soundBytes;
static_assert(gameBytes + decodingHeapBytes + handOverBytes + decodingCodeBytes <= movieBytes,
    "a movie's parts pass what a movie may grow the game by");

}
