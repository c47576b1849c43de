#include <base/Verify.hpp>
#include <media/AudioFormat.hpp>
#include <media/MovieBoxes.hpp>

#include <iterator>
#include <optional>

namespace media::movieindex {

bool readHead(std::uint8_t const* p, std::size_t available, Head& head) {
    if (available < 8)
        return false;
    head.size = be32(p);
    head.type = be32(p + 4);
    head.headSize = 8;
    if (head.size == 1) {
        if (available < 16)
            return false;
        head.size = be64(p + 8);
        head.headSize = 16;
    }
    return head.size == 0 || head.size >= head.headSize;
}

namespace {

std::string const damagedTable = "The movie's index is damaged: a table runs past its box";
std::string const damagedBox = "The movie's index is damaged: a box ends before its fields";

// Tables of entries of one size after a head: the bytes before the entries, those of an
// entry (an edit list's depend on its version).
struct TableShape {
    std::uint32_t type;
    std::size_t head;
    std::size_t entry;
};
constexpr TableShape tableShapes[] = {
    {fourCharCode("stts"), 8, 8},
    {fourCharCode("ctts"), 8, 8},
    {fourCharCode("stss"), 8, 4},
    {fourCharCode("stsc"), 8, 12},
    {fourCharCode("stco"), 8, 4},
    {fourCharCode("co64"), 8, 8},
};

bool isTable(std::uint32_t type) {
    return type == fourCharCode("elst") || tableOf(type) >= 0;
}

// The bytes of an elementary stream's description that FFmpeg reads: the stream's
// descriptor (its flags saying which optional fields follow), the decoder's configuration
// and the decoder's own bytes, whose length FFmpeg takes from its descriptor whatever the
// box's size says. Nothing when they pass the body's end or FFmpeg refuses their length.
std::optional<std::uint64_t> streamDescriptionLength(Bytes body) {
    std::uint64_t at = 4; // version and flags
    auto byte = [&](std::uint8_t& value) {
        if (at >= body.size())
            return false;
        value = body[at++];
        return true;
    };
    auto skip = [&](std::uint64_t count) {
        at += count;
        return at <= body.size();
    };
    // A descriptor's tag and length: seven bits a byte, at most four bytes.
    auto descriptor = [&](std::uint8_t& tag, std::uint32_t& length) {
        if (!byte(tag))
            return false;
        length = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t part = 0;
            if (!byte(part))
                return false;
            length = length << 7 | (part & 0x7f);
            if (!(part & 0x80))
                break;
        }
        return true;
    };
    std::uint8_t tag = 0;
    std::uint32_t length = 0;
    if (!descriptor(tag, length))
        return std::nullopt;
    if (tag == 3) {
        std::uint8_t flags = 0;
        if (!skip(2) || !byte(flags))
            return std::nullopt;
        if ((flags & 0x80) && !skip(2))
            return std::nullopt;
        std::uint8_t urlLength = 0;
        if ((flags & 0x40) && (!byte(urlLength) || !skip(urlLength)))
            return std::nullopt;
        if ((flags & 0x20) && !skip(2))
            return std::nullopt;
    } else if (!skip(2)) {
        return std::nullopt;
    }
    if (!descriptor(tag, length))
        return std::nullopt;
    if (tag != 4)
        return at;
    std::uint8_t objectType = 0;
    if (!byte(objectType) || !skip(12) || !descriptor(tag, length))
        return std::nullopt;
    // MPEG-1 and MPEG-2 sound have no decoder bytes.
    if (tag != 5 || objectType == 0x69 || objectType == 0x6b)
        return at;
    if (length == 0 || !skip(length))
        return std::nullopt;
    return at;
}

// The bytes of a box's body that FFmpeg's reader of it takes: the fields of its version
// and, for a table, the entries it declares. Nothing when FFmpeg would refuse the box.
std::optional<std::uint64_t> readerLength(std::uint32_t type, Bytes body) {
    std::uint8_t const version = body.empty() ? 0 : body[0];
    // FFmpeg reads every version but 1 as version 0.
    bool const wide = version == 1;
    switch (type) {
    case fourCharCode("mvhd"):
        return wide ? 112 : 100;
    case fourCharCode("tkhd"):
        return wide ? 96 : 84;
    case fourCharCode("mdhd"):
        if (version > 1)
            return std::nullopt;
        return wide ? 36 : 24;
    // Its name after the fields is left out: the reader never shows it.
    case fourCharCode("hdlr"):
        return 24;
    case fourCharCode("pasp"):
        return 8;
    case fourCharCode("avcC"):
        return body.size();
    case fourCharCode("esds"):
        return streamDescriptionLength(body);
    case fourCharCode("colr"): {
        if (body.size() < 4)
            return std::nullopt;
        auto const kind = be32(body.data());
        if (kind == fourCharCode("nclx"))
            return 11;
        if (kind == fourCharCode("nclc"))
            return 10;
        if (kind == fourCharCode("prof"))
            return body.size();
        return 4;
    }
    default:
        break;
    }
    // Sample sizes: one size for all or a table, its count after the size (or the bits
    // of an entry) rather than after the version.
    if (type == fourCharCode("stsz") || type == fourCharCode("stz2")) {
        if (body.size() < 12)
            return std::nullopt;
        std::uint64_t const entries = be32(body.data() + 8);
        if (type == fourCharCode("stsz"))
            return be32(body.data() + 4) == 0 ? 12 + entries * 4 : 12;
        std::uint64_t const bits = body[7];
        if (bits != 4 && bits != 8 && bits != 16 && bits != 32)
            return std::nullopt;
        return 12 + (entries * bits + 4) / 8;
    }
    if (body.size() < 8)
        return std::nullopt;
    std::uint64_t const entries = be32(body.data() + 4);
    if (type == fourCharCode("elst"))
        return 8 + entries * (wide ? 20 : 12);
    auto shape = std::find_if(std::begin(tableShapes), std::end(tableShapes),
        [type](TableShape const& s) { return s.type == type; });
    VERIFY(shape != std::end(tableShapes));
    return shape->head + entries * shape->entry;
}

}

int tableOf(std::uint32_t type) {
    switch (type) {
    case fourCharCode("stts"):
        return timeTable;
    case fourCharCode("ctts"):
        return compositionTable;
    case fourCharCode("stss"):
        return syncTable;
    case fourCharCode("stsc"):
        return chunkTable;
    case fourCharCode("stsz"):
    case fourCharCode("stz2"):
        return sizeTable;
    case fourCharCode("stco"):
    case fourCharCode("co64"):
        return offsetTable;
    default:
        return -1;
    }
}

std::string cutToReader(KeptBox& leaf) {
    if (!leaf.found)
        return {};
    auto const length = readerLength(leaf.type, leaf.body);
    if (!length && leaf.type == fourCharCode("mdhd"))
        return "The movie's index is damaged: its media header is of an unknown version";
    if (!length || *length > leaf.body.size())
        return isTable(leaf.type) ? damagedTable : damagedBox;
    leaf.body = leaf.body.first(std::size_t(*length));
    return {};
}

}
