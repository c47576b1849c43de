#include <media/H264ParameterSets.hpp>

#include <algorithm>
#include <vector>

namespace media::h264 {

namespace {

constexpr int sequenceUnit = 7;
constexpr int pictureUnit = 8;

int unitType(Bytes unit) {
    return unit.empty() ? -1 : unit[0] & 0x1f;
}

// Reads the bits of a unit's payload, after its head byte, without the bytes that keep
// a start code from appearing inside it (a 3 after two zeros); at most limit bytes.
class Bits {
public:
    Bits(Bytes unit, std::size_t limit) {
        int zeros = 0;
        for (std::size_t i = 1; i < unit.size() && bytes_.size() < limit; ++i) {
            if (zeros >= 2 && unit[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = unit[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(unit[i]);
        }
    }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    std::uint32_t bit() {
        if (at_ >= bytes_.size() * 8) {
            ok_ = false;
            return 0;
        }
        auto const value = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return value;
    }
    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }
    // An unsigned exponential-Golomb code, of at most 32 bits of value.
    std::uint64_t unsignedCode() {
        int zeros = 0;
        while (bit() == 0) {
            if (!ok_ || ++zeros > 32) {
                ok_ = false;
                return 0;
            }
        }
        return (std::uint64_t(1) << zeros) - 1 + bits(zeros);
    }
    std::int64_t signedCode() {
        auto const code = unsignedCode();
        return code & 1 ? std::int64_t((code + 1) / 2) : -std::int64_t(code / 2);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ {0};
    bool ok_ {true};
};

// The profiles whose sequence parameter sets give the chroma format, bit depths and
// scaling lists.
bool highProfile(std::uint32_t profile) {
    constexpr std::uint32_t profiles[]
        = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    return std::find(std::begin(profiles), std::end(profiles), profile) != std::end(profiles);
}

void skipScalingList(Bits& bits, int size) {
    std::int64_t last = 8;
    std::int64_t next = 8;
    for (int i = 0; i < size && bits.ok(); ++i) {
        if (next != 0)
            next = ((last + bits.signedCode()) % 256 + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Skips a sequence's hypothetical reference decoder parameters.
void skipReferenceDecoder(Bits& bits) {
    auto const buffers = bits.unsignedCode() + 1;
    if (buffers > 32) {
        bits.fail();
        return;
    }
    bits.bits(8); // bit rate and buffer size scales
    for (std::uint64_t i = 0; i < buffers && bits.ok(); ++i) {
        bits.unsignedCode();
        bits.unsignedCode();
        bits.bit();
    }
    bits.bits(20); // delays' and offset's lengths
}

// Reads a sequence's video usability information up to the pictures a decoder holds, when it
// says (its bitstream restriction).
void readRestriction(Bits& bits, Sequence& sequence) {
    if (bits.bit() && bits.bits(8) == 255)
        bits.bits(32); // sample aspect ratio
    if (bits.bit())
        bits.bit(); // overscan
    if (bits.bit()) {
        bits.bits(4); // video format and range
        if (bits.bit())
            bits.bits(24); // colour description
    }
    if (bits.bit()) {
        bits.unsignedCode(); // chroma sample locations
        bits.unsignedCode();
    }
    if (bits.bit()) {
        bits.bits(32); // timing
        bits.bits(32);
        bits.bit();
    }
    bool const network = bits.bit();
    if (network)
        skipReferenceDecoder(bits);
    bool const coding = bits.bit();
    if (coding)
        skipReferenceDecoder(bits);
    if (network || coding)
        bits.bit(); // low delay
    bits.bit(); // picture structure
    if (!bits.bit())
        return;
    bits.bit(); // motion vectors over picture boundaries
    for (int i = 0; i < 4; ++i)
        bits.unsignedCode(); // bytes a picture, bits a macroblock, vectors' lengths
    auto const reorder = bits.unsignedCode();
    auto const buffered = bits.unsignedCode();
    if (bits.ok() && reorder <= 16 && buffered <= 16) {
        sequence.reorderFrames = int(reorder);
        sequence.bufferedFrames = int(buffered);
    }
}

// A sequence parameter set is a few dozen bytes; its scaling lists make it a few hundred.
constexpr std::size_t sequenceLimit = 4096;
// The id comes within the first bytes of either kind.
constexpr std::size_t idLimit = 16;

std::uint16_t be16(std::uint8_t const* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Calls visit with each unit after a start code (00 00 01) in bytes.
bool forEachStartCodeUnit(Bytes bytes, Visit const& visit) {
    auto const startCode = [&](std::size_t from) {
        for (std::size_t i = from; i + 3 <= bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
                return i;
        return bytes.size();
    };
    for (auto at = startCode(0); at < bytes.size();) {
        auto const begin = at + 3;
        auto const next = startCode(begin);
        auto end = next;
        while (end > begin && bytes[end - 1] == 0)
            --end;
        if (!visit(bytes.subspan(begin, end - begin)))
            return false;
        at = next;
    }
    return true;
}

// Calls visit with each unit of an "avcC" record, as far as the record holds them.
bool forEachRecordUnit(Bytes record, Visit const& visit) {
    if (record.size() < 6)
        return true;
    std::size_t at = 6;
    auto units = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (at + 2 > record.size())
                return true;
            std::size_t const length = be16(record.data() + at);
            at += 2;
            if (at + length > record.size())
                return true;
            if (!visit(record.subspan(at, length)))
                return false;
            at += length;
        }
        return true;
    };
    if (!units(record[5] & 0x1f))
        return false;
    if (at >= record.size())
        return true;
    int const pictures = record[at++];
    return units(pictures);
}

// Whether FFmpeg's decoder may take a packet for a new "avcC" record: its version 1, the
// reserved bits of the length's size set, and its first unit, if it lists sequence parameter
// sets, one of any importance (the head byte's type 7, its reference bits whatever they are).
bool looksLikeRecord(Bytes packet) {
    return packet.size() >= 9 && packet[0] == 1 && packet[2] == 0 && (packet[4] & 0xfc) == 0xfc
        && ((packet[5] & 0x1f) == 0 || (packet[8] & 0x9f) == sequenceUnit);
}

}

std::optional<Sequence> readSequence(Bytes unit) {
    if (unitType(unit) != sequenceUnit)
        return std::nullopt;
    Bits bits(unit, sequenceLimit);
    auto const profile = bits.bits(8);
    bits.bits(8); // constraints
    auto const level = bits.bits(8);
    if (bits.unsignedCode() > 31)
        return std::nullopt;
    std::uint64_t chroma = 1;
    std::uint64_t depth = 8;
    if (highProfile(profile)) {
        chroma = bits.unsignedCode();
        if (chroma > 3)
            return std::nullopt;
        if (chroma == 3)
            bits.bit();
        auto const lumaDepth = bits.unsignedCode();
        auto const chromaDepth = bits.unsignedCode();
        depth = 8 + std::max(lumaDepth, chromaDepth);
        bits.bit();
        if (bits.bit()) {
            for (int i = 0; i < (chroma == 3 ? 12 : 8); ++i)
                if (bits.bit())
                    skipScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    bits.unsignedCode(); // log2 of the largest frame number
    auto const order = bits.unsignedCode();
    if (order == 0) {
        bits.unsignedCode();
    } else if (order == 1) {
        bits.bit();
        bits.signedCode();
        bits.signedCode();
        auto const cycle = bits.unsignedCode();
        if (cycle > 255)
            return std::nullopt;
        for (std::uint64_t i = 0; i < cycle; ++i)
            bits.signedCode();
    } else if (order > 2) {
        return std::nullopt;
    }
    auto const references = bits.unsignedCode();
    bits.bit(); // gaps in frame numbers allowed
    auto const widthBlocks = bits.unsignedCode() + 1;
    auto const heightUnits = bits.unsignedCode() + 1;
    auto const framesOnly = bits.bit();
    // Beyond these FFmpeg refuses the set.
    if (!bits.ok() || references > 16 || widthBlocks > 4096 || heightUnits > 4096)
        return std::nullopt;
    Sequence sequence;
    sequence.width = int(widthBlocks * 16);
    sequence.height = int(heightUnits * 16 * (2 - framesOnly));
    sequence.referenceFrames = int(references);
    std::uint64_t const luma = std::uint64_t(sequence.width) * std::uint64_t(sequence.height);
    // Two planes of a quarter (4:2:0), of a half (4:2:2) or of the whole (4:4:4); a
    // monochrome picture may be stored without them.
    std::uint64_t const chromaSamples = chroma == 0 ? 0
        : chroma == 1                               ? luma / 2
                                                    : (chroma - 1) * luma;
    sequence.pictureBytes = std::size_t((luma + chromaSamples) * (depth > 8 ? 2 : 1));
    sequence.level = int(level);
    if (!framesOnly)
        bits.bit(); // frames or fields per macroblock
    bits.bit(); // direct 8 x 8 inference
    if (bits.bit()) {
        for (int i = 0; i < 4; ++i)
            bits.unsignedCode(); // cropping
    }
    if (bits.bit())
        readRestriction(bits, sequence);
    if (!bits.ok()) {
        sequence.reorderFrames = -1;
        sequence.bufferedFrames = -1;
    }
    return sequence;
}

bool ParameterSets::add(Bytes unit, int maxSequenceSets, int maxPictureSets) {
    int const type = unitType(unit);
    if (type != sequenceUnit && type != pictureUnit)
        return true;
    Bits bits(unit, idLimit);
    if (type == sequenceUnit)
        bits.bits(24); // profile, constraints and level
    auto const id = bits.unsignedCode();
    if (!bits.ok())
        return true;
    if (type == sequenceUnit) {
        if (id >= sequence_.size())
            return true;
        sequence_.set(std::size_t(id));
        return sequenceSets() <= maxSequenceSets;
    }
    if (id >= picture_.size())
        return true;
    picture_.set(std::size_t(id));
    return pictureSets() <= maxPictureSets;
}

bool forEachConfigurationUnit(Bytes configuration, Visit const& visit) {
    if (!configuration.empty() && configuration[0] == 1)
        return forEachRecordUnit(configuration, visit);
    return forEachStartCodeUnit(configuration, visit);
}

int unitLengthSize(Bytes configuration) {
    if (configuration.size() < 5 || configuration[0] != 1)
        return 0;
    return (configuration[4] & 3) + 1;
}

bool forEachPacketUnit(Bytes packet, int lengthSize, Visit const& visit) {
    if (looksLikeRecord(packet) && !forEachRecordUnit(packet, visit))
        return false;
    if (lengthSize == 0)
        return forEachStartCodeUnit(packet, visit);
    std::size_t at = 0;
    while (at + std::size_t(lengthSize) <= packet.size()) {
        std::size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = length << 8 | packet[at + std::size_t(i)];
        at += std::size_t(lengthSize);
        length = std::min(length, packet.size() - at);
        auto const unit = packet.subspan(at, length);
        // No start code lies inside an honest unit: its bytes keep them out.
        if (!visit(unit) || !forEachStartCodeUnit(unit, visit))
            return false;
        at += length;
    }
    return true;
}

int recordUnitLengthSize(Bytes packet) {
    return looksLikeRecord(packet) ? unitLengthSize(packet) : 0;
}

}
