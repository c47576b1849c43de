/*
 * Builds zip archives as strings, field by field, so that a test decides what each header claims.
 * rawZip keeps two strings growing side by side, the local headers with their data and the central
 * directory, and joins them at the end. It remembers the offset and header fields of each entry so
 * that a later one can point back at the same bytes. zerosEntry prepares a deflated entry for it,
 * with the checksum and size that rawZip copies without checking.
 */
#include <support/RawZip.hpp>

#include <zlib.h>

#include <stdexcept>

namespace test {

namespace {

// Zip numbers are little-endian: 0x1234 goes out as 34 12. Bits above the sixteenth are dropped.
void put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::uint32_t crcOf(std::string const& bytes) {
    return std::uint32_t(
        crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), uInt(bytes.size())));
}

}

std::string rawZip(std::vector<RawZipEntry> const& entries) {
    std::string out;
    std::string central;
    std::vector<std::uint32_t> offsets;
    std::vector<std::string> recorded;
    for (auto const& entry : entries) {
        // A shared entry adds nothing to out. It must name an earlier entry, since recorded holds
        // only those already written and at() throws for others.
        if (entry.sameBytesAs >= 0) {
            auto const index = std::size_t(entry.sameBytesAs);
            auto const fields = recorded.at(index);
            // Readers check that the local header's name is as long as the central one.
            if (entry.name.size() != entries.at(index).name.size())
                throw std::invalid_argument("rawZip: a shared entry's name must be as long");
            // Pushed even for a shared entry, to keep offsets and recorded in step with entries; a
            // later entry may then share with this one too.
            offsets.push_back(offsets.at(index));
            recorded.push_back(fields);
            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            central += fields;
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offsets.back());
            central += entry.name;
            continue;
        }
        auto data = entry.encrypted ? std::string(12, '\x5a') + entry.data : entry.data;
        // The checksum is of the plain data, without the 12 bytes put before an encrypted entry,
        // while both recorded sizes of a stored entry count them: 5 bytes of data are recorded as
        // 17.
        auto crc = entry.deflated ? entry.crc : crcOf(entry.data);
        if (entry.wrongCRC)
            crc ^= 1;
        auto size = entry.deflated ? entry.uncompressedSize : data.size();
        if (size > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu)
            throw std::length_error("rawZip: no zip64");
        // These 24 bytes are the same in the local header and the central record, so they are made
        // once and written to both.
        std::string fields;
        put16(fields, entry.encrypted ? 1 : 0); // flags
        put16(fields, entry.deflated ? 8 : 0); // method
        put16(fields, 0x6000); // 12:00
        put16(fields, (39 << 9) | (6 << 5) | 15); // 2019-06-15
        put32(fields, crc);
        put32(fields, std::uint32_t(data.size()));
        put32(fields, std::uint32_t(size));
        put16(fields, unsigned(entry.name.size()));
        put16(fields, 0); // extra
        // Taken before the local header is appended, because the central record must point at the
        // header's first byte.
        offsets.push_back(std::uint32_t(out.size()));
        recorded.push_back(fields);
        put32(out, 0x04034b50);
        put16(out, 20);
        out += fields + entry.name + data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        central += fields;
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offsets.back());
        central += entry.name;
    }
    auto centralOffset = std::uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(entries.size() & 0xFFFF));
    put16(out, unsigned(entries.size() & 0xFFFF));
    put32(out, std::uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

RawZipEntry zerosEntry(std::string name, std::uint64_t size) {
    constexpr std::uint64_t piece = 1 << 20;
    // A mebibyte of zeros ending in a full flush: byte-aligned, referring to nothing
    // before it, so that the pieces follow one another as one stream.
    std::string zeros(piece, '\0');
    auto deflatePiece = [](std::string const& input, int flush) {
        z_stream stream {};
        // Negative window bits give a raw deflate stream, without zlib's header and trailer, as
        // zip entries need.
        if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        // The extra 64 bytes leave room for the marker a flush adds.
        std::string out(deflateBound(&stream, uLong(input.size())) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    };
    auto block = deflatePiece(zeros, Z_FULL_FLUSH);
    RawZipEntry entry;
    entry.name = std::move(name);
    entry.deflated = true;
    entry.uncompressedSize = size;
    uLong crc = crc32(0, Z_NULL, 0);
    auto pieceCRC = crc32(0, reinterpret_cast<Bytef const*>(zeros.data()), uInt(piece));
    // For 2.5 MiB this appends the block twice, then a piece of 524288 zeros. For size 0 it does
    // not run, and the stream is just the final empty block.
    for (std::uint64_t done = 0; done < size; done += piece) {
        if (size - done >= piece) {
            entry.data += block;
            // Works out the checksum of the joined data from the two checksums and the second
            // length, without going through the mebibyte again.
            crc = crc32_combine(crc, pieceCRC, z_off_t(piece));
        } else {
            std::string rest(size - done, '\0');
            entry.data += deflatePiece(rest, Z_FULL_FLUSH);
            crc = crc32(crc, reinterpret_cast<Bytef const*>(rest.data()), uInt(rest.size()));
        }
    }
    // The last block: empty, final.
    entry.data += deflatePiece(std::string(), Z_FINISH);
    entry.crc = std::uint32_t(crc);
    return entry;
}

}
