#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The parameter sets of an H.264 stream, read before FFmpeg reads them: in the decoder's
// configuration (an MP4 file's "avcC" box) and in the stream's own packets. FFmpeg keeps
// every parameter set it is given by its id, each a structure of its own (a picture
// parameter set about 173 KB with its dequantisation tables), so the ids a stream uses
// bound what they cost; and a sequence parameter set says how large the stream's pictures
// are and how many the decoder holds as references, before any is decoded.
namespace media::h264 {

using Bytes = std::span<std::uint8_t const>;

// Why a stream that passes the bounds on parameter sets is refused.
inline constexpr char const* tooManyParameterSets
    = "The movie's pictures have more parameter sets than a movie of the game has";

// Why a stream with a packet of more units than a picture has is refused.
inline constexpr char const* tooManyUnits
    = "The movie's pictures come in more pieces than a picture of the game has";

// What a sequence parameter set says of the stream's pictures.
struct Sequence {
    int width {0};
    int height {0};
    int referenceFrames {0};
    // The bytes of one picture as the decoder stores it, at the least (its planes, with
    // no padding).
    std::size_t pictureBytes {0};
    // The level (ten times H.264's number: 40 for 4.0).
    int level {0};
    // What its bitstream restriction says: the pictures a decoder holds back to put them in
    // order, and the pictures it holds at once (its references and those waiting to be
    // shown); -1 when the set does not say.
    int reorderFrames {-1};
    int bufferedFrames {-1};
};

// The sequence parameter set in unit (a NAL unit, its head byte first); nothing when it
// is not one or is damaged.
std::optional<Sequence> readSequence(Bytes unit);

// The distinct ids of the parameter sets a stream has given so far.
class ParameterSets {
public:
    // Counts unit when it is a sequence or picture parameter set whose id FFmpeg would
    // keep; false when that gives more distinct ids of its kind than maxSequenceSets or
    // maxPictureSets.
    bool add(Bytes unit, int maxSequenceSets, int maxPictureSets);
    int sequenceSets() const { return int(sequence_.count()); }
    int pictureSets() const { return int(picture_.count()); }

private:
    std::bitset<32> sequence_;
    std::bitset<256> picture_;
};

using Visit = std::function<bool(Bytes unit)>;

// Calls visit with each NAL unit of a decoder configuration as FFmpeg reads it: an "avcC"
// record (its first byte 1: its sequence, then its picture parameter sets), else units
// after start codes. Stops when visit answers false, and answers false then.
bool forEachConfigurationUnit(Bytes configuration, Visit const& visit);

// The bytes of a unit's length ahead of each unit in packets, as the configuration says
// (1, 2 or 4); 0 when the packets hold units after start codes.
int unitLengthSize(Bytes configuration);

// Calls visit with each NAL unit of a packet, as FFmpeg's decoder may read it: after lengths
// of lengthSize bytes (or after start codes for 0), each unit after a length visited whole and
// so is each unit after a start code inside it (FFmpeg's decoder ends a unit at a start code
// and reads the units after start codes up to the length's end); and, for a packet that FFmpeg
// may take for a new configuration record, that record's units. Stops when visit answers
// false, and answers false then.
bool forEachPacketUnit(Bytes packet, int lengthSize, Visit const& visit);

// The bytes of a unit's length ahead of each unit in the packets after packet, when FFmpeg's
// decoder may take packet for a new configuration record, which would make it read them so;
// 0 when it may not. No packet of an honest stream reads as a record.
int recordUnitLengthSize(Bytes packet);

}
