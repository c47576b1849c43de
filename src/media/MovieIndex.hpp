#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace media {

// The index of an MP4 or QuickTime file (its "moov" box), looked at before FFmpeg reads
// it. FFmpeg's MP4 demuxer makes an entry of its index for every sample a track declares,
// however few bytes declare them: ten million one-byte samples in one chunk take a few
// dozen bytes of a file and a quarter of a gigabyte of memory. The check walks the boxes
// itself and refuses, with a sentence saying why, an index that no movie the game plays
// has: more tracks than a picture track and a sound track, an index in fragments or
// compressed, and tracks declaring more samples than the file's bytes, the track's own
// duration or the reader's hour can hold.
//
// It reads at most a bounded number of top-level boxes and an index of at most
// maxIndexBytes, held in memory while it is walked; the walk has a fixed depth.
namespace movieindex {

// The tracks of every movie the game plays: one of pictures, one of sound.
constexpr int maxTracks = 2;
// The most samples a second of any track the reader decodes: AAC's shortest frames
// (480 samples) of sound at 192 kHz. Pictures come far slower.
constexpr double maxSamplesPerSecond = 400;
// An index larger than this is refused unread (an hour's movie has a few megabytes).
constexpr std::size_t maxIndexBytes = 16u << 20;
// Boxes before the index (a movie has a handful: type, free space, the media data).
constexpr int maxTopLevelBoxes = 1024;

// Reads size bytes at offset into buffer; answers how many it read (fewer only at the
// end of the file), or -1 when it cannot read there.
using ReadAt
    = std::function<std::int64_t(std::int64_t offset, std::uint8_t* buffer, std::size_t size)>;

// The empty text when the file of fileSize bytes has an index within the bounds above,
// else why it is refused. maxSeconds is the longest movie the reader plays.
std::string check(ReadAt const& readAt, std::int64_t fileSize, double maxSeconds);

}

}
