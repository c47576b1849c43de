// Movies whose index declares more than their bytes, their duration or the game's hour
// hold, or more tracks than a movie of the game has: the reader refuses them before
// FFmpeg builds an index of every declared sample.
#include <media/MovieIndex.hpp>
#include <media/MovieReader.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using media::MovieReader;
using namespace std::string_literals;

namespace {

std::string be16(std::uint32_t value) {
    return {char(value >> 8 & 0xff), char(value & 0xff)};
}

std::string be32(std::uint32_t value) {
    return be16(value >> 16) + be16(value & 0xffff);
}

std::string box(char const* type, std::string const& body) {
    return be32(std::uint32_t(8 + body.size())) + type + body;
}

// A box of version 0 with no flags.
std::string fullBox(char const* type, std::string const& body) {
    return box(type, be32(0) + body);
}

std::string zeros(std::size_t count) {
    return std::string(count, '\0');
}

// One track of a forged movie: samples of sampleSize bytes in one chunk, one tick each,
// over a media duration of seconds (0: not given).
struct ForgedTrack {
    char const* handler {"vide"};
    std::uint32_t samples {10'000'000};
    std::uint32_t sampleSize {1};
    double seconds {0};
    // The sizes as a table (of sampleSize each) rather than one size for all: tableEntries
    // of them written, whatever samples says.
    bool sizeTable {false};
    std::uint32_t tableEntries {0};
    // Bytes in place of the size box, when not empty.
    std::string sizeBox;
    // Boxes of the track ahead of its media box (an edit list), when not empty.
    std::string beforeMedia;
};

std::string forgedTrack(ForgedTrack const& t, std::uint32_t id, std::uint32_t dataOffset) {
    constexpr std::uint32_t timescale = 1000;
    auto const identity = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
    auto const tkhd = fullBox(
        "tkhd", zeros(8) + be32(id) + zeros(4) + be32(t.samples) + zeros(16) + identity + zeros(8));
    auto const mdhd = fullBox(
        "mdhd", zeros(8) + be32(timescale) + be32(std::uint32_t(t.seconds * timescale)) + zeros(4));
    auto const hdlr = fullBox("hdlr", zeros(4) + t.handler + zeros(13));
    // A picture sample entry (MPEG-4 Part 2, 16 x 16) or a sound one (AAC, mono 44.1 kHz).
    bool const pictures = std::string(t.handler) == "vide";
    auto const entry = pictures
        ? box("mp4v",
            zeros(6) + be16(1) + zeros(16) + be16(16) + be16(16) + be32(0x480000) + be32(0x480000)
                + zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xffff))
        : box("mp4a",
            zeros(6) + be16(1) + zeros(8) + be16(1) + be16(16) + zeros(4) + be32(44100u << 16));
    auto const stsd = fullBox("stsd", be32(1) + entry);
    auto const stts = fullBox("stts", be32(1) + be32(t.samples) + be32(1));
    auto const stsc = fullBox("stsc", be32(1) + be32(1) + be32(t.samples) + be32(1));
    std::string stsz;
    if (t.sizeTable) {
        std::string table;
        for (std::uint32_t i = 0; i < t.tableEntries; ++i)
            table += be32(t.sampleSize);
        stsz = fullBox("stsz", be32(0) + be32(t.samples) + table);
    } else {
        stsz = fullBox("stsz", be32(t.sampleSize) + be32(t.samples));
    }
    if (!t.sizeBox.empty())
        stsz = t.sizeBox;
    auto const stco = fullBox("stco", be32(1) + be32(dataOffset));
    auto const header = pictures ? fullBox("vmhd", zeros(8)) : fullBox("smhd", zeros(4));
    auto const dinf = box("dinf", fullBox("dref", be32(1) + box("url ", be32(1))));
    auto const minf = box("minf", header + dinf + box("stbl", stsd + stts + stsc + stsz + stco));
    return box("trak", tkhd + t.beforeMedia + box("mdia", mdhd + hdlr + minf));
}

// An MP4 file: its type, the boxes before, the index of these tracks (with extra boxes
// after them), then mediaBytes bytes of media data.
std::vector<std::uint8_t> forgedMovie(std::vector<ForgedTrack> const& tracks,
    std::size_t mediaBytes = 64, std::string const& extra = {}, std::string const& before = {}) {
    auto const ftyp = box("ftyp", "isom"s + be32(0x200) + "isomiso2mp41");
    auto const identity = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
    auto const mvhd = fullBox("mvhd",
        zeros(8) + be32(1000) + be32(0) + be32(0x10000) + be16(0x100) + zeros(10) + identity
            + zeros(24) + be32(std::uint32_t(tracks.size() + 1)));
    // The index's size does not depend on the media's offset: made once to learn it.
    auto index = [&](std::uint32_t dataOffset) {
        std::string traks;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            traks += forgedTrack(tracks[i], std::uint32_t(i + 1), dataOffset);
        return box("moov", mvhd + traks + extra);
    };
    auto const dataOffset = std::uint32_t(ftyp.size() + before.size() + index(0).size() + 8);
    auto const file = ftyp + before + index(dataOffset) + box("mdat", std::string(mediaBytes, 'x'));
    return {file.begin(), file.end()};
}

struct Refusal {
    char const* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

// A track of ten million one-byte samples whose size box is these bytes.
ForgedTrack withSizeBox(std::string bytes) {
    ForgedTrack track;
    track.sizeBox = std::move(bytes);
    return track;
}

}

// Each is refused with its reason, costing little memory: FFmpeg never indexes them.
TEST(MovieIndex, IndexesTheFileCannotHoldAreRefusedCheaply) {
    ForgedTrack const tenMillion;
    ForgedTrack sound = tenMillion;
    sound.handler = "soun";
    ForgedTrack few;
    few.samples = 20;
    few.seconds = 2;
    ForgedTrack fewSounds = few;
    fewSounds.handler = "soun";
    // 2,000 one-byte samples, each with its size in the table, in a file that holds them,
    // for a track of one second.
    ForgedTrack crowded;
    crowded.samples = 2000;
    crowded.seconds = 1;
    crowded.sizeTable = true;
    crowded.tableEntries = 2000;
    // 1.5 million one-byte samples in a file of 1.5 MB: more than an hour of any track.
    ForgedTrack endless;
    endless.samples = 1'500'000;
    // A table of sizes that stops after ten of its ten million entries.
    ForgedTrack cutTable = tenMillion;
    cutTable.sizeTable = true;
    cutTable.tableEntries = 10;

    auto const tooMany = "The movie has more tracks than a picture track and a sound track"s;
    auto const tooLarge = "The movie declares more samples than its file holds"s;
    Refusal const cases[] {
        {"one track of ten million samples", forgedMovie({tenMillion}), tooLarge},
        {"four tracks of ten million samples", forgedMovie({tenMillion, sound, tenMillion, sound}),
            tooMany},
        {"sixteen tracks of ten million samples",
            forgedMovie(std::vector<ForgedTrack>(16, tenMillion)), tooMany},
        {"pictures and sound of ten million samples", forgedMovie({tenMillion, sound}), tooLarge},
        {"three tracks of a few samples", forgedMovie({few, fewSounds, few}), tooMany},
        {"two picture tracks", forgedMovie({few, few}), tooMany},
        {"two sound tracks", forgedMovie({fewSounds, fewSounds}), tooMany},
        {"samples larger than the file", forgedMovie({[] {
             ForgedTrack t;
             t.samples = 1000;
             t.sampleSize = 100;
             return t;
         }()}),
            tooLarge},
        {"more samples than the track's second", forgedMovie({crowded}, 2000),
            "The movie declares more samples than its duration holds"},
        {"more samples than an hour", forgedMovie({endless}, 1'500'000),
            "The movie declares more samples than the game plays"},
        {"a size table cut short", forgedMovie({cutTable}),
            "The movie's index is damaged: a table runs past its box"},
        {"an index in fragments", forgedMovie({few}, 64, box("mvex", {})),
            "The movie is in fragments, which no movie the game plays is"},
        {"a compressed index", forgedMovie({few}, 64, box("cmov", {})),
            "The movie's index is compressed, which no movie the game plays is"},
    };
    // The decoders' libraries are loaded before anything is measured.
    std::string loadError;
    MovieReader::openData(std::make_shared<std::vector<std::uint8_t> const>(1, 0), &loadError);

    test::TempDir dir;
    for (auto const& c : cases) {
        for (bool fromMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromMemory ? " from memory" : " from a file"));
            auto const path = dir.path() / "forged.mp4";
            std::ofstream(path, std::ios::binary)
                .write(
                    reinterpret_cast<char const*>(c.bytes.data()), std::streamsize(c.bytes.size()));
            auto const data = std::make_shared<std::vector<std::uint8_t> const>(c.bytes);
            auto growth = test::peakMemoryGrowth([&] {
                std::string error;
                auto reader = fromMemory ? MovieReader::openData(data, &error)
                                         : MovieReader::openFile(path.string(), &error);
                return !reader && error == c.error;
            });
            ASSERT_TRUE(growth) << "opened, or refused for another reason";
            if (!test::sanitizedAllocator) {
                EXPECT_LT(*growth, std::size_t(64) << 20);
            }
        }
    }
}

// The walk reads hostile bytes too: heads of 64 bits, boxes that claim more than holds them
// or less than their own head, a flood of boxes, an index too large to hold. Each ends in a
// refusal, the counts bounded all the same.
TEST(MovieIndex, MalformedBoxesAreWalkedWithinBounds) {
    auto const sizes = be32(0) + be32(1) + be32(10'000'000);
    auto const tooLarge = "The movie declares more samples than its file holds"s;
    std::string flood;
    for (int i = 0; i < 1100; ++i)
        flood += box("free", {});
    ForgedTrack few;
    few.samples = 20;
    few.seconds = 2;
    Refusal const cases[] {
        {"a size box with a 64-bit head",
            forgedMovie({withSizeBox(be32(1) + "stsz" + be32(0) + be32(16 + 12) + sizes)}),
            tooLarge},
        {"a size box claiming more than the table holds",
            forgedMovie({withSizeBox(be32(0xfffffff0) + "stsz" + sizes)}), tooLarge},
        {"a size box running to the end of the table",
            forgedMovie({withSizeBox(be32(0) + "stsz" + sizes)}), tooLarge},
        // The walk of the table stops there; the time and chunk tables still count.
        {"a box smaller than its own head", forgedMovie({withSizeBox(be32(4) + "stsz" + sizes)}),
            tooLarge},
        {"a size box too short for its counts",
            forgedMovie({withSizeBox(box("stsz", be32(0) + be32(1)))}),
            "The movie's index is damaged: a table runs past its box"},
        {"a thousand boxes before the index", forgedMovie({few}, 64, {}, flood),
            "The movie's index could not be found"},
        {"an index larger than the game reads",
            forgedMovie({few}, 64, box("free", std::string(16u << 20, '\0'))),
            "The movie's index is larger than the game reads"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto reader = MovieReader::openData(
            std::make_shared<std::vector<std::uint8_t> const>(c.bytes), &error);
        EXPECT_FALSE(reader);
        EXPECT_EQ(error, c.error);
    }
}

// The same forged index with counts a movie has opens as far as FFmpeg's own checks: the
// refusals above come from the counts alone.
TEST(MovieIndex, AForgedIndexWithinItsBoundsReachesFFmpeg) {
    ForgedTrack few;
    few.samples = 20;
    few.seconds = 2;
    std::string error;
    MovieReader::openData(
        std::make_shared<std::vector<std::uint8_t> const>(forgedMovie({few})), &error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.rfind("The movie declares", 0), std::string::npos) << error;
    EXPECT_EQ(error.rfind("The movie has more tracks", 0), std::string::npos) << error;
}

// A cover picture in a movie's metadata (as music and video tools write it) is no track:
// the movie opens with its pictures and sound.
TEST(MovieIndex, AMovieWithACoverPictureOpens) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.seconds = 0.5;
    auto const path = dir.path() / "movie.mp4";
    ASSERT_EQ(spec.write(path), "");
    std::ifstream in(path, std::ios::binary);
    std::string bytes {std::istreambuf_iterator<char>(in), {}};
    // The index comes last: it grows by the metadata.
    auto const index = bytes.rfind("moov") - 4;
    ASSERT_EQ(index
            + (std::uint32_t(std::uint8_t(bytes[index])) << 24
                | std::uint32_t(std::uint8_t(bytes[index + 1])) << 16
                | std::uint32_t(std::uint8_t(bytes[index + 2])) << 8
                | std::uint8_t(bytes[index + 3])),
        bytes.size());
    auto const picture = "\x89PNG\r\n\x1a\n"s + zeros(64);
    auto const cover = box("covr", box("data", be32(14) + be32(0) + picture));
    auto const handler = fullBox("hdlr", zeros(4) + "mdirappl" + zeros(9));
    bytes += box("udta", fullBox("meta", handler + box("ilst", cover)));
    auto const size = be32(std::uint32_t(bytes.size() - index));
    std::copy(size.begin(), size.end(), bytes.begin() + long(index));
    std::string error;
    auto reader = MovieReader::openData(
        std::make_shared<std::vector<std::uint8_t> const>(bytes.begin(), bytes.end()), &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_TRUE(reader->info().hasVideo);
    EXPECT_TRUE(reader->info().hasAudio);
}

namespace {

// A box of a file as the tests edit it: its type, and its body as bytes or, for the boxes
// that hold boxes, as children.
struct Node {
    std::string type;
    std::string body;
    std::vector<Node> children;
    bool holdsBoxes {false};
};

bool holdsBoxes(std::string_view type) {
    for (std::string_view container : {"moov", "trak", "mdia", "minf", "stbl", "edts"})
        if (type == container)
            return true;
    return false;
}

std::uint32_t readBe32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24
        | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16
        | std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

std::vector<Node> parseBoxes(std::string_view bytes) {
    std::vector<Node> nodes;
    while (bytes.size() >= 8) {
        auto const size = std::min<std::size_t>(readBe32(bytes, 0), bytes.size());
        Node node {
            std::string(bytes.substr(4, 4)), std::string(bytes.substr(8, size - 8)), {}, false};
        if (holdsBoxes(node.type)) {
            node.children = parseBoxes(node.body);
            node.holdsBoxes = true;
        }
        nodes.push_back(std::move(node));
        bytes.remove_prefix(size);
    }
    return nodes;
}

std::string writeBoxes(std::vector<Node> const& nodes) {
    std::string bytes;
    for (auto const& node : nodes)
        bytes += box(node.type.c_str(), node.holdsBoxes ? writeBoxes(node.children) : node.body);
    return bytes;
}

Node* child(std::vector<Node>& nodes, std::string_view type) {
    for (auto& node : nodes)
        if (node.type == type)
            return &node;
    return nullptr;
}

std::vector<Node>::iterator at(std::vector<Node>& nodes, std::string_view type) {
    return std::find_if(
        nodes.begin(), nodes.end(), [type](Node const& n) { return n.type == type; });
}

// The tables of a track of ten million one-byte samples in one chunk, at dataOffset.
std::string const tenMillionSizes = fullBox("stsz", be32(1) + be32(10'000'000));
std::string const tenMillionTimes = fullBox("stts", be32(1) + be32(10'000'000) + be32(1));
std::string const tenMillionChunks
    = fullBox("stsc", be32(1) + be32(1) + be32(10'000'000) + be32(1));
std::string const oneChunk = fullBox("stco", be32(1) + be32(48));

std::string const movieHeader = fullBox("mvhd",
    zeros(8) + be32(1000) + be32(0) + be32(0x10000) + be16(0x100) + zeros(10) + be32(0x10000)
        + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000) + zeros(24) + be32(3));

// A track of ten million one-byte samples, as FFmpeg would index it.
std::string hostileTrack() {
    return forgedTrack(ForgedTrack {}, 7, 48);
}

// The bytes of an honest movie the test makes (pictures and sound, its index last); empty
// when it cannot be written.
std::string honestMovie(test::TestMovie const& spec, test::TempDir const& dir) {
    auto const path = dir.path() / "honest.mp4";
    if (!spec.write(path).empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An honest movie with its boxes edited by edit.
template<typename Edit> std::string editedMovie(std::string const& honest, Edit&& edit) {
    auto boxes = parseBoxes(honest);
    edit(boxes);
    return writeBoxes(boxes);
}

}

// FFmpeg reads boxes by their type wherever its walk reaches them. Around an honest movie,
// boxes it would once have read: tracks at the top level, a second index inside metadata,
// a box of another name holding a movie header, fragments after the index, sample tables
// in an edit box, the track's metadata or a sample description, and an edit list of 1,100
// entries, each alone and together. Each either plays whole as the honest movie or is
// refused, quickly and costing little memory.
TEST(MovieIndex, BoxesOutsideTheCheckedIndexAreNeverRead) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.seconds = 1;
    auto const honest = honestMovie(spec, dir);
    ASSERT_EQ(parseBoxes(honest).back().type, "moov");

    auto beforeIndex = [](std::string const& bytes) {
        return [bytes](std::vector<Node>& boxes) {
            boxes.insert(at(boxes, "moov"), Node {bytes.substr(4, 4), bytes.substr(8), {}, false});
        };
    };
    auto afterIndex = [](std::string const& bytes) {
        return [bytes](std::vector<Node>& boxes) {
            boxes.push_back(Node {bytes.substr(4, 4), bytes.substr(8), {}, false});
        };
    };
    auto pictureTrack = [](std::vector<Node>& boxes) -> Node& {
        auto& moov = *child(boxes, "moov");
        return *std::find_if(moov.children.begin(), moov.children.end(), [](Node const& n) {
            return n.type == "trak" && n.body.find("vide") != std::string::npos;
        });
    };
    using Edit = std::function<void(std::vector<Node>&)>;
    auto const trackAhead = beforeIndex(hostileTrack());
    auto const trackBehind = afterIndex(hostileTrack());
    auto const threeTracks = [](std::vector<Node>& boxes) {
        for (int i = 0; i < 3; ++i)
            boxes.insert(boxes.begin() + 1, Node {"trak", hostileTrack().substr(8), {}, false});
        boxes.push_back(Node {"moov", movieHeader, {}, false});
    };
    auto const indexInMetadata
        = beforeIndex(box("udta", box("moov", movieHeader + hostileTrack())));
    auto const indexInMeta
        = beforeIndex(box("meta", be32(0) + box("moov", movieHeader + hostileTrack())));
    auto const headerInAnotherBox = beforeIndex(box("junk", movieHeader + hostileTrack()));
    auto const fragmentsAfter = [](std::vector<Node>& boxes) {
        boxes.push_back(
            Node {"trex", be32(0) + be32(1) + be32(1) + be32(1) + be32(1) + be32(0), {}, false});
        boxes.push_back(Node {"moof", box("traf", fullBox("tfhd", be32(1))), {}, false});
    };
    auto const tablesElsewhere = [&](std::vector<Node>& boxes) {
        auto& trak = pictureTrack(boxes);
        trak.children.insert(
            at(trak.children, "mdia"), Node {"edts", tenMillionChunks + oneChunk, {}, false});
        trak.children.push_back(Node {"udta", tenMillionSizes + tenMillionTimes, {}, false});
    };
    auto const tablesInDescription = [&](std::vector<Node>& boxes) {
        auto& trak = pictureTrack(boxes);
        auto& stbl
            = *child(child(child(trak.children, "mdia")->children, "minf")->children, "stbl");
        auto& stsd = *child(stbl.children, "stsd");
        // The first entry's boxes end the description: the tables go after them, inside it.
        auto const tables = tenMillionSizes + tenMillionTimes + tenMillionChunks + oneChunk;
        auto const entrySize = readBe32(stsd.body, 8);
        stsd.body.insert(8 + entrySize, tables);
        auto const grown = be32(entrySize + std::uint32_t(tables.size()));
        stsd.body.replace(8, 4, grown);
    };
    auto const together = [&](std::vector<Node>& boxes) {
        for (Edit const& edit :
            std::initializer_list<Edit> {trackAhead, trackBehind, indexInMetadata, indexInMeta,
                headerInAnotherBox, tablesElsewhere, tablesInDescription})
            edit(boxes);
    };
    auto const everything = [&](std::vector<Node>& boxes) {
        together(boxes);
        fragmentsAfter(boxes);
    };

    ForgedTrack edited;
    edited.samples = 10'000;
    edited.seconds = 100;
    std::string edits;
    for (int i = 0; i < 1100; ++i)
        edits += be32(10) + be32(0) + be32(0x10000);
    edited.beforeMedia = box("edts", fullBox("elst", be32(1100) + edits));
    auto const longEditList = forgedMovie({edited}, 10'000);

    auto const fragments = "The movie is in fragments, which no movie the game plays is"s;
    struct Layout {
        char const* name;
        std::string bytes;
        // Empty: the movie plays whole.
        std::string error;
    };
    Layout const layouts[] {
        {"a track before the index", editedMovie(honest, trackAhead), {}},
        {"a track after the index", editedMovie(honest, trackBehind), {}},
        {"a track after the media data, the index first",
            editedMovie(honest,
                [&](std::vector<Node>& boxes) {
                    std::rotate(at(boxes, "mdat"), at(boxes, "moov"), boxes.end());
                    // The media moved by the index's size: its chunk offsets no longer hold, which
                    // is the movie's own fault; what matters is that the track is not read.
                    boxes.push_back(Node {"trak", hostileTrack().substr(8), {}, false});
                }),
            "?"},
        {"three tracks beside an index without one", editedMovie(honest, threeTracks), "?"},
        {"an index inside metadata ahead of the real one", editedMovie(honest, indexInMetadata),
            {}},
        {"an index inside a meta box ahead of the real one", editedMovie(honest, indexInMeta), {}},
        {"a box of another name holding a movie header", editedMovie(honest, headerInAnotherBox),
            {}},
        {"fragments after the index", editedMovie(honest, fragmentsAfter), fragments},
        {"tables in an edit box and in metadata", editedMovie(honest, tablesElsewhere), {}},
        {"tables inside the sample description", editedMovie(honest, tablesInDescription), {}},
        {"an edit list of 1,100 entries", std::string(longEditList.begin(), longEditList.end()),
            "The movie's edit list is longer than a movie of the game has"},
        {"all that opens together", editedMovie(honest, together), {}},
        {"everything together", editedMovie(honest, everything), fragments},
    };
    // The decoders' libraries are loaded before anything is measured.
    std::string loadError;
    MovieReader::openData(std::make_shared<std::vector<std::uint8_t> const>(1, 0), &loadError);

    for (auto const& layout : layouts) {
        for (bool fromMemory : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (fromMemory ? " from memory" : " from a file"));
            auto const path = dir.path() / "layout.mp4";
            std::ofstream(path, std::ios::binary)
                .write(layout.bytes.data(), std::streamsize(layout.bytes.size()));
            auto const data = std::make_shared<std::vector<std::uint8_t> const>(
                layout.bytes.begin(), layout.bytes.end());
            auto const began = std::chrono::steady_clock::now();
            auto growth = test::peakMemoryGrowth([&] {
                std::string error;
                auto reader = fromMemory ? MovieReader::openData(data, &error)
                                         : MovieReader::openFile(path.string(), &error);
                if (!reader) {
                    std::fprintf(stderr, "refused: %s\n", error.c_str());
                    // "?": any refusal that says why.
                    return layout.error == "?" ? !error.empty() : error == layout.error;
                }
                if (!layout.error.empty() && layout.error != "?")
                    return false;
                // Opened: it is the honest movie, and it plays whole.
                int pictures = 0;
                media::MoviePicture picture;
                for (int i = 0; i < 5000; ++i) {
                    auto const step = reader->next(&picture, nullptr);
                    if (step == MovieReader::Step::Picture)
                        ++pictures;
                    if (step == MovieReader::Step::End || step == MovieReader::Step::Error)
                        return layout.error == "?"
                            || (step == MovieReader::Step::End && pictures == spec.pictureCount()
                                && reader->info().hasAudio);
                }
                return false;
            });
            auto const took = std::chrono::steady_clock::now() - began;
            ASSERT_TRUE(growth) << "opened where it should have been refused, refused for another "
                                   "reason, or did not play whole";
            if (!test::sanitizedAllocator) {
                EXPECT_LT(*growth, std::size_t(64) << 20);
                // The pathological opens took seconds; an honest one takes milliseconds.
                EXPECT_LT(took, std::chrono::seconds(1));
            }
        }
    }
}

// What FFmpeg is handed of an honest movie with boxes around and inside its index and a
// few bytes after it: the same length, read in pieces of any size alike; at the top level only the
// file type, the media data (the file's own bytes) and the index, the rest free space; in the index
// only the movie header and the two tracks, each with the boxes the reader decodes from.
TEST(MovieIndex, TheViewHoldsOnlyWhatWasChecked) {
    test::TempDir dir;
    test::TestMovie spec;
    spec.seconds = 0.5;
    auto const honest = honestMovie(spec, dir);
    auto const file = editedMovie(honest, [](std::vector<Node>& boxes) {
        boxes.insert(
            at(boxes, "moov"), Node {"udta", box("moov", movieHeader + hostileTrack()), {}, false});
        boxes.insert(at(boxes, "moov"), Node {"trak", hostileTrack().substr(8), {}, false});
        auto& moov = *child(boxes, "moov");
        moov.children.push_back(Node {"udta", tenMillionSizes + tenMillionTimes, {}, false});
        for (auto& trak : moov.children) {
            if (trak.type == "trak")
                trak.children.push_back(Node {"udta", tenMillionSizes, {}, false});
        }
    }) + "junk";
    auto readAt = [&file](std::int64_t offset, std::uint8_t* buffer, std::size_t size) {
        auto const n = std::min<std::size_t>(size, file.size() - std::size_t(offset));
        std::memcpy(buffer, file.data() + offset, n);
        return std::int64_t(n);
    };
    media::movieindex::View view;
    ASSERT_EQ(media::movieindex::check(readAt, std::int64_t(file.size()), 3600, &view), "");
    ASSERT_EQ(view.size(), std::int64_t(file.size()));
    std::string whole(file.size(), '\0');
    ASSERT_EQ(view.read(readAt, 0, reinterpret_cast<std::uint8_t*>(whole.data()), whole.size()),
        std::int64_t(file.size()));
    for (std::size_t piece : {1u, 7u, 4096u}) {
        std::string pieces;
        std::string part(piece, '\0');
        for (std::int64_t offset = 0; offset < view.size(); offset += std::int64_t(piece)) {
            auto const got
                = view.read(readAt, offset, reinterpret_cast<std::uint8_t*>(part.data()), piece);
            ASSERT_GT(got, 0);
            pieces.append(part, 0, std::size_t(got));
        }
        EXPECT_EQ(pieces, whole) << "read in pieces of " << piece;
    }
    std::uint8_t past[4];
    EXPECT_EQ(view.read(readAt, view.size(), past, sizeof past), 0);

    auto const top = parseBoxes(whole);
    std::vector<std::string> types;
    std::size_t offset = 0;
    for (auto const& node : top) {
        types.push_back(node.type);
        auto const size = readBe32(whole, offset);
        if (node.type == "mdat") {
            EXPECT_EQ(whole.substr(offset, size), file.substr(offset, size));
        } else if (node.type == "free") {
            EXPECT_EQ(node.body, std::string(node.body.size(), '\0'));
        }
        offset += size;
    }
    // Bytes too few for a box's head end the file: zeros.
    EXPECT_EQ(offset + 4, file.size());
    EXPECT_EQ(whole.substr(offset), std::string(4, '\0'));
    EXPECT_EQ(types, (std::vector<std::string> {"ftyp", "free", "mdat", "free", "free", "moov"}));
    auto const& moov = top.back();
    std::vector<std::string> inIndex;
    for (auto const& node : moov.children)
        inIndex.push_back(node.type);
    EXPECT_EQ(inIndex, (std::vector<std::string> {"mvhd", "trak", "trak", "free"}));
    for (auto const& trak : moov.children) {
        if (trak.type != "trak")
            continue;
        std::vector<std::string> inTrack;
        for (auto const& node : trak.children)
            inTrack.push_back(node.type);
        EXPECT_EQ(inTrack, (std::vector<std::string> {"tkhd", "edts", "mdia"}));
        auto const& mdia = *child(const_cast<Node&>(trak).children, "mdia");
        std::vector<std::string> inMedia;
        for (auto const& node : mdia.children)
            inMedia.push_back(node.type);
        EXPECT_EQ(inMedia, (std::vector<std::string> {"mdhd", "hdlr", "minf"}));
        auto const& stbl
            = *child(child(const_cast<Node&>(mdia).children, "minf")->children, "stbl");
        std::vector<std::string> inTable;
        for (auto const& node : stbl.children)
            inTable.push_back(node.type);
        EXPECT_TRUE(inTable.front() == "stsd");
        for (auto const& type : inTable)
            EXPECT_NE(
                std::string("stsd stts ctts stss stsc stsz stco").find(type), std::string::npos)
                << type;
    }
}
