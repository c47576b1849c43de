#pragma once

#include <media/MovieBoxes.hpp>
#include <media/MovieIndex.hpp>

#include <cstdint>
#include <vector>

// Writes what FFmpeg reads of a movie's index in place of the file's (see MovieIndex.hpp):
// the boxes the walk kept, each as the walk cut it, and free space.
namespace media::movieindex {

// Writes into out the index FFmpeg is to read in place of one of span bytes: the movie
// header and each kept track, then free space (or, too short for a box's head, zeros,
// which FFmpeg passes over at the end of a box). False when the index does not fit,
// which no index the walk kept from a box of that span does: each box is written with a
// head no longer than its own and holds no more than it did.
bool writeIndex(KeptIndex const& index, std::uint64_t span, std::vector<std::uint8_t>& out);

// The view of a box of span bytes that FFmpeg is not to read: free space.
View::Piece freeSpace(std::int64_t offset, std::int64_t span);

}
