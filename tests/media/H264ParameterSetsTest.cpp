// H.264 parameter sets as the movie reader reads them before FFmpeg: a sequence header's
// picture size and reference frames, the distinct ids counted, and the units found in a
// configuration record, after start codes, and in packets of either kind.
#include <media/H264ParameterSets.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace media::h264;

namespace {

// A baseline sequence parameter set of 64 x 48 pictures and one reference frame, as
// libx264 writes it (with a byte that keeps a start code out: the 3 after 00 00).
std::vector<std::uint8_t> const sequence64x48 = {0x67, 0x42, 0xc0, 0x0a, 0xda, 0x11, 0xe8, 0x40,
    0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x0f, 0x03, 0xc4, 0x89, 0xa8};
// Picture parameter sets of ids 0 and 1, each over sequence set 0.
std::vector<std::uint8_t> const picture0 = {0x68, 0xce, 0x02, 0x3c, 0x80};
std::vector<std::uint8_t> const picture1 = {0x68, 0x53, 0x80, 0x8f, 0x20};

std::vector<std::uint8_t> operator+(
    std::vector<std::uint8_t> a, std::vector<std::uint8_t> const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::uint8_t> lengthOf(std::vector<std::uint8_t> const& unit, int size) {
    std::vector<std::uint8_t> length;
    for (int i = size - 1; i >= 0; --i)
        length.push_back(std::uint8_t(unit.size() >> (8 * i)));
    return length + unit;
}

std::vector<std::vector<std::uint8_t>> unitsOf(bool (*each)(Bytes, Visit const&), Bytes bytes) {
    std::vector<std::vector<std::uint8_t>> units;
    each(bytes, [&](Bytes unit) {
        units.emplace_back(unit.begin(), unit.end());
        return true;
    });
    return units;
}

}

TEST(H264ParameterSets, ASequenceHeaderGivesItsPicturesAndReferences) {
    auto const sequence = readSequence(sequence64x48);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->width, 64);
    EXPECT_EQ(sequence->height, 48);
    EXPECT_EQ(sequence->referenceFrames, 1);
    EXPECT_EQ(sequence->pictureBytes, 64u * 48 * 3 / 2);
    EXPECT_FALSE(readSequence(picture0)) << "not a sequence header";
    EXPECT_FALSE(
        readSequence(std::vector<std::uint8_t>(sequence64x48.begin(), sequence64x48.begin() + 6)))
        << "cut off before its size";
}

// What a sequence header says a decoder holds: its level, and in its bitstream restriction (when
// it has one) the pictures held back to be put in order and the pictures held at once, which the
// movie reader's open checks against its budget.
TEST(H264ParameterSets, ASequenceHeaderSaysWhatADecoderHolds) {
    // The bundle generator's tablet movie (1024 x 768, libx264, level 3.1), with its
    // restriction.
    std::vector<std::uint8_t> const tablet = {0x67, 0x42, 0xc0, 0x1f, 0xda, 0x01, 0x00, 0x18, 0x68,
        0x40, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x07, 0x83, 0xc6, 0x0c, 0xa8};
    struct Case {
        char const* name;
        std::vector<std::uint8_t> unit;
        int level;
        int reorder;
        int buffered;
    };
    Case const cases[] {
        {"the tablet's", tablet, 31, 0, 1},
        {"64 x 48", sequence64x48, 10, 0, 1},
        {"the tablet's cut off after its size",
            std::vector<std::uint8_t>(tablet.begin(), tablet.begin() + 9), 31, -1, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const sequence = readSequence(c.unit);
        ASSERT_TRUE(sequence);
        EXPECT_EQ(sequence->level, c.level);
        EXPECT_EQ(sequence->reorderFrames, c.reorder);
        EXPECT_EQ(sequence->bufferedFrames, c.buffered);
    }
    auto const tabletSequence = readSequence(tablet);
    ASSERT_TRUE(tabletSequence);
    EXPECT_EQ(tabletSequence->width, 1024);
    EXPECT_EQ(tabletSequence->height, 768);
    EXPECT_EQ(tabletSequence->referenceFrames, 1);
}

TEST(H264ParameterSets, DistinctIdsAreCountedUpToTheBound) {
    ParameterSets sets;
    EXPECT_TRUE(sets.add(sequence64x48, 1, 1));
    EXPECT_TRUE(sets.add(picture0, 1, 1));
    EXPECT_TRUE(sets.add(picture0, 1, 1)) << "the same id again replaces the set";
    EXPECT_TRUE(sets.add(std::vector<std::uint8_t> {0x65, 0x88}, 1, 1)) << "a picture's slice";
    EXPECT_EQ(sets.sequenceSets(), 1);
    EXPECT_EQ(sets.pictureSets(), 1);
    EXPECT_FALSE(sets.add(picture1, 1, 1)) << "a second id";
    EXPECT_EQ(sets.pictureSets(), 2);
}

TEST(H264ParameterSets, UnitsAreFoundAsFFmpegReadsThem) {
    auto const record = std::vector<std::uint8_t> {1, 0x42, 0xc0, 0x0a, 0xff, 0xe1}
        + lengthOf(sequence64x48, 2) + std::vector<std::uint8_t> {2} + lengthOf(picture0, 2)
        + lengthOf(picture1, 2);
    auto const startCodes = std::vector<std::uint8_t> {0, 0, 0, 1} + sequence64x48
        + std::vector<std::uint8_t> {0, 0, 1} + picture0 + std::vector<std::uint8_t> {0, 0, 1}
        + picture1;
    std::vector<std::vector<std::uint8_t>> const all {sequence64x48, picture0, picture1};
    EXPECT_EQ(unitsOf(forEachConfigurationUnit, record), all);
    EXPECT_EQ(unitsOf(forEachConfigurationUnit, startCodes), all);
    EXPECT_EQ(unitLengthSize(record), 4);
    EXPECT_EQ(unitLengthSize(startCodes), 0);

    auto const packet = lengthOf(picture0, 4) + lengthOf(picture1, 4);
    auto const units = [&](Bytes bytes, int lengthSize) {
        std::vector<std::vector<std::uint8_t>> found;
        forEachPacketUnit(bytes, lengthSize, [&](Bytes unit) {
            found.emplace_back(unit.begin(), unit.end());
            return true;
        });
        return found;
    };
    std::vector<std::vector<std::uint8_t>> const pictures {picture0, picture1};
    EXPECT_EQ(units(packet, 4), pictures);
    EXPECT_EQ(units(std::vector<std::uint8_t> {0, 0, 1} + picture0
                      + std::vector<std::uint8_t> {0, 0, 1} + picture1,
                  0),
        pictures);
    // A packet FFmpeg's decoder takes for a new configuration record (of no
    // compatibility flags).
    auto newRecord = record;
    newRecord[2] = 0;
    auto const inPacket = units(newRecord, 4);
    EXPECT_EQ(std::vector(inPacket.begin(), inPacket.begin() + 3), all);
    // Counting stops at the first unit past the bound.
    ParameterSets sets;
    EXPECT_FALSE(
        forEachConfigurationUnit(record, [&](Bytes unit) { return sets.add(unit, 4, 1); }));
}

// Units FFmpeg's decoder reads where a plain walk of the lengths would not look: after start
// codes inside a unit (the decoder ends the unit there and reads on after each start code up
// to the length's end), and in a packet it takes for a new configuration record whatever the
// reference bits of its sequence set's head byte, whose length size then holds for the
// packets after it. An honest packet gives its units once each and reads as no record.
TEST(H264ParameterSets, UnitsInsideUnitsAndInRecordsInPacketsAreFound) {
    auto const units = [](Bytes bytes, int lengthSize) {
        std::vector<std::vector<std::uint8_t>> found;
        forEachPacketUnit(bytes, lengthSize, [&](Bytes unit) {
            found.emplace_back(unit.begin(), unit.end());
            return true;
        });
        return found;
    };
    std::vector<std::uint8_t> const startCode {0, 0, 1};
    std::vector<std::uint8_t> const slice {0x65, 0x88, 0x84, 0x00, 0x03, 0x21};

    auto const honest = lengthOf(sequence64x48, 4) + lengthOf(picture0, 4) + lengthOf(slice, 4);
    EXPECT_EQ(units(honest, 4),
        (std::vector<std::vector<std::uint8_t>> {sequence64x48, picture0, slice}));
    EXPECT_EQ(recordUnitLengthSize(honest), 0);

    // A filler unit holding picture parameter sets after start codes.
    auto const filler
        = std::vector<std::uint8_t> {12} + startCode + picture0 + startCode + picture1;
    EXPECT_EQ(units(lengthOf(filler, 4) + lengthOf(slice, 4), 4),
        (std::vector<std::vector<std::uint8_t>> {filler, picture0, picture1, slice}));
    ParameterSets sets;
    EXPECT_FALSE(forEachPacketUnit(lengthOf(filler, 2), 2, [&](Bytes unit) {
        return sets.add(unit, 1, 1);
    })) << "the second picture parameter set, found inside the filler, passes the bound";

    struct Record {
        char const* name;
        std::uint8_t compatibility;
        std::uint8_t lengths;
        std::uint8_t sequenceHead;
        int lengthSize;
    };
    Record const records[] {
        {"lengths of two bytes", 0, 0xfd, 0x67, 2},
        {"a sequence set's head of other reference bits", 0, 0xff, 0x27, 4},
        {"a sequence set's head of no reference bits", 0, 0xfc, 0x07, 1},
        {"compatibility flags, which FFmpeg does not take for a record", 0xc0, 0xfd, 0x67, 0},
        {"a head that is no sequence set's", 0, 0xfd, 0x68, 0},
    };
    for (auto const& r : records) {
        SCOPED_TRACE(r.name);
        auto sequence = sequence64x48;
        sequence[0] = r.sequenceHead;
        auto const record
            = std::vector<std::uint8_t> {1, 0x42, r.compatibility, 0x0a, r.lengths, 0xe1}
            + lengthOf(sequence, 2) + std::vector<std::uint8_t> {2} + lengthOf(picture0, 2)
            + lengthOf(picture1, 2);
        EXPECT_EQ(recordUnitLengthSize(record), r.lengthSize);
        if (r.lengthSize == 0)
            continue;
        auto const found = units(record, 4);
        ASSERT_GE(found.size(), 3u);
        EXPECT_EQ(std::vector(found.begin(), found.begin() + 3),
            (std::vector<std::vector<std::uint8_t>> {sequence, picture0, picture1}));
    }
}
