/*
 * Checks CafFile::read on CAF files put together in memory. CafBuilder appends chunks with
 * big-endian numbers, and readCaf wraps the bytes in a data source and parses them. Sound files
 * are checked for their format, cookie, packet table and the place of their audio data; damaged
 * ones only for the status that refuses them.
 */
#include <media/CafFile.hpp>
#include <media/DataSource.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using media::CafFile;
namespace status = media::status;

namespace {

// Builds CAF files chunk by chunk, sizes as given, so damaged files can be made.
struct CafBuilder {
    // The file header: the type 'caff', then version 1 and flags 0 as 16-bit big-endian numbers.
    std::vector<std::uint8_t> bytes {'c', 'a', 'f', 'f', 0, 1, 0, 0};

    // Writes the highest byte first, so 34 becomes 0, 0, 0, 34.
    void be32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(std::uint8_t(v >> shift));
    }
    void be64(std::uint64_t v) {
        be32(std::uint32_t(v >> 32));
        be32(std::uint32_t(v));
    }
    // Writes just the 12-byte chunk header; the caller appends the contents, which need not match
    // the size.
    void chunk(std::string const& type, std::uint64_t size) {
        bytes.insert(bytes.end(), type.begin(), type.end());
        be64(size);
    }
    // Writes 32 bytes whatever size is declared: an 8-byte sample rate and six 4-byte fields. The
    // values describe mono IMA4, with 34 bytes and 64 frames to a packet.
    void desc(std::uint64_t size = 32) {
        chunk("desc", size);
        be64(std::bit_cast<std::uint64_t>(22050.0));
        be32(media::formatAppleIMA4);
        be32(0);
        be32(34);
        be32(64);
        be32(1);
        be32(0);
    }
    // The declared size includes the 4-byte edit count, while actual counts audio bytes alone: 68
    // bytes of audio are declared as 72.
    void data(std::uint64_t declared, std::size_t actual) {
        chunk("data", declared);
        be32(0);
        bytes.insert(bytes.end(), actual, 0x11);
    }
};

media::Status readCaf(std::vector<std::uint8_t> bytes, CafFile& out) {
    auto source = media::DataSource::fromBytes(std::move(bytes));
    return CafFile::read(*source, out);
}

}

TEST(CafFile, ReadsDescriptionDataCookieAndPacketTable) {
    CafBuilder caf;
    caf.desc();
    caf.chunk("kuki", 3);
    caf.bytes.insert(caf.bytes.end(), {1, 2, 3});
    // 24 bytes are two 8-byte and two 4-byte numbers. They agree with each other: 10 priming, 100
    // valid and 18 remaining frames make 128, which is two packets of 64.
    caf.chunk("pakt", 24);
    caf.be64(2);
    caf.be64(100);
    caf.be32(10);
    caf.be32(18);
    // A chunk the reader has no use for; its 5 bytes must be stepped over exactly to find the data
    // chunk behind it.
    caf.chunk("free", 5);
    caf.bytes.insert(caf.bytes.end(), 5, 0);
    caf.data(4 + 68, 68);

    CafFile file;
    ASSERT_EQ(readCaf(caf.bytes, file), status::ok);
    EXPECT_EQ(file.format.sampleRate, 22050.0);
    EXPECT_EQ(file.format.formatID, media::formatAppleIMA4);
    EXPECT_EQ(file.format.bytesPerPacket, 34u);
    EXPECT_EQ(file.format.framesPerPacket, 64u);
    EXPECT_EQ(file.format.channelsPerFrame, 1u);
    EXPECT_EQ(file.magicCookie, (std::vector<std::uint8_t> {1, 2, 3}));
    ASSERT_TRUE(file.packetTable);
    EXPECT_EQ(file.packetTable->numberPackets, 2);
    EXPECT_EQ(file.packetTable->numberValidFrames, 100);
    EXPECT_EQ(file.packetTable->primingFrames, 10);
    EXPECT_EQ(file.packetTable->remainderFrames, 18);
    EXPECT_EQ(file.dataSize, 68);
    // The audio comes last in the file, after the edit count, so it starts 68 bytes before the
    // end: at 136 of 204.
    EXPECT_EQ(file.dataOffset, std::int64_t(caf.bytes.size()) - 68);
}

TEST(CafFile, DataRunsToTheEndWhenItsSizeIsUnknownOrCutShort) {
    // All bits set is -1 as a signed number, which CAF uses for a data size not known yet. The
    // other size promises 1000 audio bytes where only 68 follow.
    for (std::uint64_t declared : {~std::uint64_t(0), std::uint64_t(4 + 1000)}) {
        CafBuilder caf;
        caf.desc();
        caf.data(declared, 68);
        CafFile file;
        ASSERT_EQ(readCaf(caf.bytes, file), status::ok);
        EXPECT_EQ(file.dataSize, 68);
    }
}

// An empty cookie chunk is read without reading into the empty cookie.
TEST(CafFile, AnEmptyCookieChunkReadsAsNoCookie) {
    CafBuilder caf;
    caf.desc();
    caf.chunk("kuki", 0);
    caf.data(4 + 34, 34);
    CafFile file;
    ASSERT_EQ(readCaf(caf.bytes, file), status::ok);
    EXPECT_TRUE(file.magicCookie.empty());
    EXPECT_EQ(file.dataSize, 34);
}

TEST(CafFile, RefusesDamagedFiles) {
    struct Case {
        char const* name;
        std::vector<std::uint8_t> bytes;
        media::Status expected;
    };
    std::vector<Case> cases;

    cases.push_back({"not a CAF file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
        status::unsupportedFileType});
    // The type is right but the file ends before its version and flags, so it is not accepted as
    // CAF at all.
    cases.push_back({"header only", {'c', 'a', 'f', 'f'}, status::unsupportedFileType});
    {
        CafBuilder caf;
        caf.data(4 + 34, 34);
        cases.push_back({"no description", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        caf.desc();
        cases.push_back({"no data", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        // All 32 bytes are present, but the declared size is one short of what the description
        // needs.
        caf.desc(31);
        caf.data(4 + 34, 34);
        cases.push_back({"short description", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        caf.desc();
        caf.chunk("kuki", std::uint64_t(1) << 40);
        cases.push_back({"chunk larger than the file", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        caf.desc();
        // As a signed number this is -6, so it cannot pass for the -1 that marks an unknown size.
        caf.chunk("free", ~std::uint64_t(0) - 5);
        cases.push_back({"negative chunk size", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        caf.desc();
        caf.chunk("pakt", 24);
        // Reads as -1 packets. The three 8-byte numbers fill the declared 24 bytes, so the count
        // alone is wrong.
        caf.be64(~std::uint64_t(0));
        caf.be64(0);
        caf.be64(0);
        caf.data(4 + 34, 34);
        cases.push_back({"negative packet count", caf.bytes, status::invalidFile});
    }
    {
        CafBuilder caf;
        caf.desc();
        // Two bytes cannot hold the 4-byte edit count; taking it off would leave a data size of
        // -2.
        caf.data(2, 0);
        cases.push_back({"data chunk without its edit count", caf.bytes, status::invalidFile});
    }

    for (auto const& c : cases) {
        CafFile file;
        EXPECT_EQ(readCaf(c.bytes, file), c.expected) << c.name;
    }
}
