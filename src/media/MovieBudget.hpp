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
// decoding process included: the parts below summed (the game's 33 MB, the decoding process's
// heap of 68 MB, the memory they share and the process's code), with a little room.
constexpr std::size_t movieBytes = 136 * megabyte;

// Twenty minutes: far beyond any intro movie (seconds) or video ad (a minute or two).
// With the index check's samples a second it bounds the index FFmpeg builds.
constexpr double maxSeconds = 20 * 60;

// The most pictures a second a movie is taken to have, as its decoding process reads the rate
// from the stream's times: past the 60 a second of the fastest video a phone records, with room.
// The game's decoding thread steps a movie at most that often for its pictures (MovieReader's
// maxEmptySteps), whatever its decoding process answers.
constexpr double maxFrameRate = 120;

// The largest picture: full HD as H.264 codes it (1080 rows are coded as 68 macroblock
// rows, 1088), in either orientation. The game shows movies on a 480 x 320 or a
// 1024 x 768 screen and the bundle's movies are those sizes; full HD is the largest a
// video ad network serves. Anything larger would only be scaled down on screen.
constexpr std::int64_t maxPixels = 1920 * 1088;

// The decoding process's heap (MovieReader.hpp), part by part: each bounded by the check that
// refuses a movie that would need more of it, at the open where the check can tell (the index,
// the pictures a stream's headers ask for) and as the movie is read otherwise (the parameter
// sets, the units of a packet). Their sum is the heap's bound below.

// The index as the check hands it to FFmpeg: the checked copy the reader keeps for
// FFmpeg to read, and FFmpeg's own copy of its tables, each at most the largest index the
// check reads (a movie of twenty minutes has about 2 MB).
constexpr std::size_t indexBytes = 4 * megabyte;
constexpr std::size_t indexCopiesBytes = 2 * indexBytes;

// FFmpeg's index of the samples: at most maxSeconds of the check's densest samples
// (480,000 entries of 32 bytes), with the edit-list pass's copy.
constexpr std::size_t sampleIndexBytes = 16 * megabyte;

// The pictures the video decoder holds at once. FFmpeg's H.264 decoder holds the reference
// frames a stream's sequence header gives, or all the pictures it says a decoder holds (its
// references and those waiting to be shown, at most 16), and the one it decodes: x264's
// slowest preset (16 reference frames) at 1280 x 720 makes it hold 17 pictures; a full-HD ad as
// encoders make it (4 reference frames, the most H.264's level 4 allows at that size, and 3
// B-frames) 5. The open counts those the header gives and two more, the one decoded and one
// to spare, and refuses a stream whose pictures would not fit: the bound holds 18 pictures of
// 1280 x 720 or of the tablet's 1024 x 768, and 8 of full HD (6 reference frames; a full-HD
// stream of 16, level 5, is refused). Each picture's buffers are counted as the decoder takes
// them (its planes with FFmpeg's padding: 1.4 MB at 1280 x 720, 3.1 MB at full HD), and one
// past the bound is refused whatever the headers said.
constexpr int picturesBesidesBuffered = 2;
constexpr std::size_t decoderPictureBytes = 26 * megabyte;
// The tables the decoder keeps beside each picture, by its 16 x 16 macroblocks: motion vectors
// of two lists (128 bytes a macroblock), reference indices, types and quantisers, with their
// rows' padding. A picture of 8 bits and 4:2:0 has 384 bytes a macroblock; the open checks the
// tables of a stream's held pictures against this bound too (a picture of fewer bytes, a
// monochrome one, has as many tables).
constexpr std::size_t decoderTableBytesPerMacroblock = 160;
constexpr std::size_t decoderTableBytes
    = decoderPictureBytes / 384 * decoderTableBytesPerMacroblock;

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

// Everything else the libraries keep for a movie: the demuxer's and the decoders'
// contexts, the input buffer and the packet read, the sound decoder and the resampler, the
// picture converter's tables (about 3 MB for a full-HD movie with sound).
constexpr std::size_t librariesBytes = 4 * megabyte;

// The decoding process's heap: the parts above, counted allocation by allocation and refused
// past this, whatever a stream makes FFmpeg keep (the parts' own checks refuse the shapes they
// know, with their own errors; this bound holds for every shape). An honest movie's heap peaks
// at 35 MB (x264's slowest preset at 1280 x 720), 30 MB (the same at the tablet's size) and
// 25 MB (a full-HD ad).
constexpr std::size_t decodingHeapBytes = indexCopiesBytes + sampleIndexBytes + decoderPictureBytes
    + decoderTableBytes + parameterSetsBytes + packetUnitsBytes + librariesBytes;

// The picture being converted (to bytes B, G, R, A), at the largest size, with the converter's row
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

// The memory the two processes share, which the decoding process converts a picture's rows
// in and the game copies them out of: a picture of the tablet's size (1024 x 768) whole, with
// the row of slack its conversion writes into past its last row (3 MB alone takes it in two
// parts, and two messages more each way a picture), a full-HD one in three parts.
constexpr std::size_t handOverBytes = std::size_t(1024) * 4 * (768 + 1);
// What the decoding process holds resident besides its heap: its code and FFmpeg's
// libraries (file pages, about 27 MB), which no movie enlarges, with their data.
constexpr std::size_t decodingCodeBytes = 28 * megabyte;
// The size from which each of its blocks is a mapping of its own, given back when freed, and
// past which the free top of its heap is given back.
constexpr std::size_t decodingMappedBlockBytes = 1 * megabyte;
// The room its data segment has besides the heap (the libraries' own data, the C library's
// reserves), which only backs the heap's bound.
constexpr std::size_t decodingSlackBytes = 64 * megabyte;
// The main thread's stack, which grows as deep as decoding calls go (the system's usual bound on
// it).
constexpr std::size_t decodingStackBytes = 8 * megabyte;
// The address space the process may map past what it has mapped once its bounds are set (its
// code, FFmpeg's libraries, the rows' memory): the backstop under the bounds on its heap and its
// data segment, which ends whatever they do not count (a mapping the C library's heap does not
// make, or one the data segment's bound does not see). It passes what those admit (the heap,
// the data segment's room besides it and the stack's growth), so that an honest movie meets
// them, with their own errors, first. A process taken over may hold all of it, more than the
// heap that movieBytes counts for the process: the bound is on what it can take, not on what an
// honest movie needs.
constexpr std::size_t decodingAddressSpaceBytes = 144 * megabyte;
static_assert(
    decodingAddressSpaceBytes >= decodingHeapBytes + decodingSlackBytes + decodingStackBytes,
    "the decoding process's address space must hold what its other bounds admit");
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
