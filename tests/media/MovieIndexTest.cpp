// Movies whose index declares more than their bytes, their duration or the longest movie the game
// plays hold, or more tracks than a movie of the game has: the reader refuses them before FFmpeg
// builds an index of every declared sample. And what FFmpeg is handed of the rest: only the boxes
// the check read, each cut to the fields and entries it checked.
#include "ForgedMovie.hpp"

#include "InProcessMovie.hpp"

#include <media/FFmpegMovieReader.hpp>
#include <media/MovieIndex.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The index check is the FFmpeg reader's, tested in this process: the decoding process
// that runs it for the game adds nothing to it.
using MovieReader = media::FFmpegMovieReader;
using namespace std::string_literals;
using namespace test;
using namespace test::boxes;

namespace {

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
    // 1.5 million one-byte samples in a file of 1.5 MB: more than the longest movie of any track
    // holds.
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
        {"more samples than the longest movie", forgedMovie({endless}, 1'500'000),
            "The movie declares more samples than the game plays"},
        {"a size table cut short", forgedMovie({cutTable}),
            "The movie's index is damaged: a table runs past its box"},
        {"an index in fragments", forgedMovie({few}, 64, box("mvex", {})),
            "The movie is in fragments, which no movie the game plays is"},
        {"a compressed index", forgedMovie({few}, 64, box("cmov", {})),
            "The movie's index is compressed, which no movie the game plays is"},
    };
    // The decoders' libraries are loaded before anything is measured.
    MovieReader::warmUp();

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
                auto reader = fromMemory ? test::openInProcess(data, &error)
                                         : test::openInProcess(path.string(), &error);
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
        auto reader = test::openInProcess(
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
    test::openInProcess(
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
    ASSERT_EQ(index + readBe32(bytes, index), bytes.size());
    auto const picture = "\x89PNG\r\n\x1a\n"s + zeros(64);
    auto const cover = box("covr", box("data", be32(14) + be32(0) + picture));
    auto const handler = fullBox("hdlr", zeros(4) + "mdirappl" + zeros(9));
    bytes += box("udta", fullBox("meta", handler + box("ilst", cover)));
    auto const size = be32(std::uint32_t(bytes.size() - index));
    std::copy(size.begin(), size.end(), bytes.begin() + long(index));
    std::string error;
    auto reader = test::openInProcess(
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

// What the reader's open of a file works through, counted as the reader does it: the
// bytes its check of the index reads, then FFmpeg's passes over the samples of the view
// it is handed (samplePasses), none when the check refuses the file.
struct OpenWork {
    std::uint64_t checkedBytes {0};
    std::uint64_t samplePasses {0};
};

OpenWork openWork(std::string_view file) {
    OpenWork work;
    auto readAt = [&](std::int64_t offset, std::uint8_t* buffer, std::size_t size) {
        auto const n = std::min<std::size_t>(size, file.size() - std::size_t(offset));
        std::memcpy(buffer, file.data() + offset, n);
        work.checkedBytes += n;
        return std::int64_t(n);
    };
    media::movieindex::View view;
    if (!media::movieindex::check(
            readAt, std::int64_t(file.size()), media::moviebudget::maxSeconds, &view)
             .empty())
        return work;
    auto const checked = work.checkedBytes;
    std::string handed(std::size_t(view.size()), '\0');
    view.read(readAt, 0, reinterpret_cast<std::uint8_t*>(handed.data()), handed.size());
    work.checkedBytes = checked;
    work.samplePasses = samplePasses(handed);
    return work;
}

}

// FFmpeg reads boxes by their type wherever its walk reaches them. Around an honest movie,
// boxes it would once have read: tracks at the top level, a second index inside metadata,
// a box of another name holding a movie header, fragments after the index, sample tables
// in an edit box, the track's metadata or a sample description, and an edit list of 1,100
// entries, each alone and together. Each either plays whole as the honest movie or is
// refused, costing little memory and little work: the check reads the boxes' heads and the
// index, none of the media data, and FFmpeg is handed no more samples to walk than the
// honest movie's.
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
    MovieReader::warmUp();
    auto const honestPasses = samplePasses(honest);
    ASSERT_GT(honestPasses, std::uint64_t(spec.pictureCount()));

    for (auto const& layout : layouts) {
        {
            SCOPED_TRACE(layout.name);
            // The pathological opens built FFmpeg's index of ten million samples; an honest
            // one walks the movie's few samples.
            auto const work = openWork(layout.bytes);
            EXPECT_LE(work.checkedBytes, boxWalkBytes(layout.bytes));
            EXPECT_LE(work.samplePasses, honestPasses);
        }
        for (bool fromMemory : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (fromMemory ? " from memory" : " from a file"));
            auto const path = dir.path() / "layout.mp4";
            std::ofstream(path, std::ios::binary)
                .write(layout.bytes.data(), std::streamsize(layout.bytes.size()));
            auto const data = std::make_shared<std::vector<std::uint8_t> const>(
                layout.bytes.begin(), layout.bytes.end());
            auto growth = test::peakMemoryGrowth([&] {
                std::string error;
                auto reader = fromMemory ? test::openInProcess(data, &error)
                                         : test::openInProcess(path.string(), &error);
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
            ASSERT_TRUE(growth) << "opened where it should have been refused, refused for another "
                                   "reason, or did not play whole";
            if (!test::sanitizedAllocator) {
                EXPECT_LT(*growth, std::size_t(64) << 20);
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

namespace {

// The index FFmpeg is handed of file, or why the check refuses it.
std::string checkedIndex(std::vector<std::uint8_t> const& file, std::string* refusal) {
    auto readAt = [&file](std::int64_t offset, std::uint8_t* buffer, std::size_t size) {
        auto const n = std::min<std::size_t>(size, file.size() - std::size_t(offset));
        std::memcpy(buffer, file.data() + offset, n);
        return std::int64_t(n);
    };
    media::movieindex::View view;
    *refusal = media::movieindex::check(readAt, std::int64_t(file.size()), 3600, &view);
    if (!refusal->empty())
        return {};
    std::string whole(std::size_t(view.size()), '\0');
    view.read(readAt, 0, reinterpret_cast<std::uint8_t*>(whole.data()), whole.size());
    auto top = parseBoxes(whole);
    auto const* moov = child(top, "moov");
    return moov ? moov->body : std::string();
}

// The body of the first box of that type in a rebuilt index, found by its type's four
// characters (which no other bytes of the test's indexes hold); "absent" when none is.
std::string writtenBody(std::string const& index, std::string const& type) {
    auto const at = index.find(type);
    if (at == std::string::npos || at < 4)
        return "absent";
    return index.substr(at + 4, readBe32(index, at - 4) - 8);
}

// A picture track of 20 one-byte samples over two seconds, with its boxes as the case
// puts them.
ForgedTrack shortTrack(char const* handler = "vide") {
    ForgedTrack track;
    track.handler = handler;
    track.samples = 20;
    track.seconds = 2;
    return track;
}

std::string const identityMatrix
    = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
// A stream description of AAC whose decoder bytes are decoderBytes, declared as length.
std::string streamDescription(std::string const& decoderBytes, std::uint32_t length) {
    auto const decoder = "\x05"s + char(length) + decoderBytes;
    auto const configuration
        = "\x04"s + char(13 + decoder.size()) + "\x40\x15" + zeros(11) + decoder;
    auto const stream = "\x03"s + char(3 + configuration.size()) + be16(1) + '\0' + configuration;
    return fullBox("esds", stream);
}

}

// Each box FFmpeg is handed is written cut to the fields of its version and the entries it
// declares, as FFmpeg's reader of it reads them: nothing after them for a reader to count
// entries from (an edit list's, where its size and count disagree) or read on into. A box
// shorter than its fields or entries, which FFmpeg would read on past into the next box,
// is refused; so is a chunk table FFmpeg would mend into another count of samples.
TEST(MovieIndex, EachKeptBoxIsWrittenAsFFmpegReadsIt) {
    auto const damagedBox = "The movie's index is damaged: a box ends before its fields"s;
    auto const damagedTable = "The movie's index is damaged: a table runs past its box"s;
    auto const disordered = "The movie's index is damaged: its chunk table is out of order"s;
    auto const trailing = "trailing bytes"s;
    auto const mvhd0 = zeros(12) + be32(1000) + be32(0) + zeros(16) + identityMatrix + zeros(28);
    auto const mvhd1
        = "\x01"s + zeros(19) + be32(1000) + be64(0) + zeros(16) + identityMatrix + zeros(28);
    auto const tkhd0 = zeros(12) + be32(1) + zeros(24) + identityMatrix + zeros(8);
    auto const tkhd1 = "\x01"s + zeros(19) + be32(1) + zeros(28) + identityMatrix + zeros(8);
    auto const mdhd0 = zeros(12) + be32(1000) + be32(2000) + be16(0x55c4) + zeros(2);
    auto const mdhd1 = "\x01"s + zeros(19) + be32(1000) + be64(2000) + be16(0x55c4) + zeros(2);
    auto const hdlr = zeros(8) + "vide" + zeros(12);
    auto const edit = be32(2000) + be32(0) + be32(0x10000);
    auto const wideEdit = be64(2000) + be64(0) + be32(0x10000);
    auto const aac = "\x12\x08"s;
    auto const esds = streamDescription(aac, 2);
    // The stream's descriptor with a dependence, a URL and a clock reference before its
    // decoder configuration.
    auto const fullStream = fullBox("esds",
        "\x03\x80\x80\x80\x22"s + be16(1) + "\xe0" + be16(2) + "\x03url" + be16(3)
            + "\x04\x0f\x40\x15" + zeros(11) + "\x05\x02" + aac);
    auto const avcC = "\x01\x42\xc0\x1e\xff\xe1"s + be16(4) + "\x67\x42\xc0\x1e" + "\x01" + be16(2)
        + "\x68\xce";
    auto const times = be32(20) + be32(100);
    auto const chunks = be32(1) + be32(20) + be32(1);
    auto const sizes = zeros(4) + be32(20);
    std::string sizeTable;
    for (int i = 0; i < 20; ++i)
        sizeTable += be32(1);

    struct Case {
        char const* name;
        // The movie's index, with the box in question in it.
        std::vector<std::uint8_t> file;
        // The box whose body is looked at in what FFmpeg is handed.
        std::string type;
        // That body as written, or the refusal.
        std::string written;
        std::string refusal;
    };
    auto withTrack = [](auto change, char const* handler = "vide") {
        auto track = shortTrack(handler);
        change(track);
        return forgedMovie({track});
    };
    auto replacing
        = [&](std::string const& type, std::string const& bytes, char const* handler = "vide") {
              return withTrack([&](ForgedTrack& t) { t.replaced[type] = bytes; }, handler);
          };
    auto withEdits = [&](std::string const& elst) {
        return withTrack([&](ForgedTrack& t) { t.beforeMedia = box("edts", elst); });
    };
    auto withTables = [&](std::string const& tables) {
        return withTrack([&](ForgedTrack& t) { t.moreTables = tables; });
    };
    auto withSizes = [&](std::string const& sizeBox) {
        return withTrack([&](ForgedTrack& t) { t.sizeBox = sizeBox; });
    };
    auto withHeader = [&](std::string const& header) {
        return forgedMovie({shortTrack()}, 64, {}, {}, header);
    };
    auto picturesWith = [&](std::string const& boxes) {
        return replacing("stsd", sampleDescription(true, boxes));
    };
    auto soundWith = [&](std::string const& boxes) {
        return replacing("stsd", sampleDescription(false, boxes), "soun");
    };
    Case const cases[] {
        {"a movie header with bytes after its fields", withHeader(box("mvhd", mvhd0 + trailing)),
            "mvhd", mvhd0, {}},
        {"a movie header of version 1", withHeader(box("mvhd", mvhd1 + trailing)), "mvhd", mvhd1,
            {}},
        {"a movie header cut short", withHeader(box("mvhd", mvhd0.substr(0, 96))), {}, {},
            damagedBox},
        {"a movie header of version 1 as long as one of version 0",
            withHeader(box("mvhd", mvhd1.substr(0, 100))), {}, {}, damagedBox},
        {"a track header with bytes after its fields",
            replacing("tkhd", box("tkhd", tkhd0 + trailing)), "tkhd", tkhd0, {}},
        {"a track header of version 1", replacing("tkhd", box("tkhd", tkhd1)), "tkhd", tkhd1, {}},
        {"a track header cut short", replacing("tkhd", box("tkhd", tkhd1.substr(0, 90))), {}, {},
            damagedBox},
        {"an edit list declaring one edit and holding three",
            withEdits(fullBox("elst", be32(1) + edit + edit + edit)), "elst",
            zeros(4) + be32(1) + edit, {}},
        {"an edit list of version 1 with bytes after its edits",
            withEdits(box("elst", "\x01"s + zeros(3) + be32(2) + wideEdit + wideEdit + trailing)),
            "elst", "\x01"s + zeros(3) + be32(2) + wideEdit + wideEdit, {}},
        {"an edit list declaring two edits and holding one",
            withEdits(fullBox("elst", be32(2) + edit)), {}, {}, damagedTable},
        {"an edit list of version 1 holding edits of version 0",
            withEdits(box("elst", "\x01"s + zeros(3) + be32(2) + edit + edit)), {}, {},
            damagedTable},
        {"an edit list declaring three edits",
            withEdits(fullBox("elst", be32(3) + edit + edit + edit)), {}, {},
            "The movie's edit list is longer than a movie of the game has"},
        {"a media header with bytes after its fields",
            replacing("mdhd", box("mdhd", mdhd0 + trailing)), "mdhd", mdhd0, {}},
        {"a media header of version 1", replacing("mdhd", box("mdhd", mdhd1)), "mdhd", mdhd1, {}},
        {"a media header of version 2", replacing("mdhd", box("mdhd", "\x02"s + mdhd1.substr(1))),
            {}, {}, "The movie's index is damaged: its media header is of an unknown version"},
        {"a media header without its language", replacing("mdhd", box("mdhd", mdhd0.substr(0, 20))),
            {}, {}, damagedBox},
        {"a handler with a name", replacing("hdlr", box("hdlr", hdlr + "VideoHandler")), "hdlr",
            hdlr, {}},
        {"a handler cut short", replacing("hdlr", box("hdlr", hdlr.substr(0, 20))), {}, {},
            damagedBox},
        {"a picture description with its decoder's boxes and others",
            picturesWith(box("avcC", avcC) + box("junk", trailing) + box("pasp", be32(1) + be32(1))
                + box("colr", "nclx"s + be16(1) + be16(1) + be16(1) + "\x80")),
            "avcC", avcC, {}},
        {"a stream description with bytes after the decoder's", picturesWith(esds + trailing),
            "esds", esds.substr(8), {}},
        {"a stream description with every optional field", picturesWith(fullStream + trailing),
            "esds", fullStream.substr(8), {}},
        {"a stream description whose decoder bytes pass its end",
            picturesWith(streamDescription(aac, 0x7f)), {}, {}, damagedBox},
        {"a stream description whose decoder bytes are none",
            picturesWith(streamDescription({}, 0)), {}, {}, damagedBox},
        {"a stream description cut in its configuration",
            picturesWith(fullBox("esds", "\x03\x19"s + be16(1) + '\0' + "\x04\x11\x40")), {}, {},
            damagedBox},
        {"a stream description inside a wave box", soundWith(box("wave", esds + trailing)), "esds",
            esds.substr(8), {}},
        {"a stream description of sound with bytes after it", soundWith(esds + trailing), "esds",
            esds.substr(8), {}},
        {"a picture aspect with bytes after it", picturesWith(box("pasp", be32(4) + be32(3) + "x")),
            "pasp", be32(4) + be32(3), {}},
        {"a picture aspect cut short", picturesWith(box("pasp", be32(4))), {}, {}, damagedBox},
        {"a colour box of nclx with bytes after it",
            picturesWith(box("colr", "nclx"s + be16(1) + be16(1) + be16(1) + "\x80" + trailing)),
            "colr", "nclx"s + be16(1) + be16(1) + be16(1) + "\x80", {}},
        {"a colour box of nclc with bytes after it",
            picturesWith(box("colr", "nclc"s + be16(1) + be16(1) + be16(1) + trailing)), "colr",
            "nclc"s + be16(1) + be16(1) + be16(1), {}},
        {"a colour profile", picturesWith(box("colr", "prof"s + trailing)), "colr",
            "prof"s + trailing, {}},
        {"a colour box of another kind", picturesWith(box("colr", "rICC"s + trailing)), "colr",
            "rICC", {}},
        {"a colour box of nclx cut short", picturesWith(box("colr", "nclx"s + be16(1))), {}, {},
            damagedBox},
        {"a time table declaring one entry and holding two",
            replacing("stts", fullBox("stts", be32(1) + times + times)), "stts",
            zeros(4) + be32(1) + times, {}},
        {"a time table declaring two entries and holding one",
            replacing("stts", fullBox("stts", be32(2) + times)), {}, {}, damagedTable},
        {"a composition table declaring one entry and holding two",
            withTables(fullBox("ctts", be32(1) + times + times)), "ctts",
            zeros(4) + be32(1) + times, {}},
        {"a composition table cut short", withTables(fullBox("ctts", be32(2) + times)), {}, {},
            damagedTable},
        {"a key frame table declaring one entry and holding three",
            withTables(fullBox("stss", be32(1) + be32(1) + be32(5) + be32(9))), "stss",
            zeros(4) + be32(1) + be32(1), {}},
        {"a key frame table cut short", withTables(fullBox("stss", be32(4) + be32(1))), {}, {},
            damagedTable},
        {"a chunk table declaring one run and holding two",
            replacing("stsc", fullBox("stsc", be32(1) + chunks + chunks)), "stsc",
            zeros(4) + be32(1) + chunks, {}},
        {"a chunk table cut short", replacing("stsc", fullBox("stsc", be32(2) + chunks)), {}, {},
            damagedTable},
        {"a chunk table with runs out of order",
            replacing("stsc",
                fullBox(
                    "stsc", be32(2) + be32(1) + be32(10) + be32(1) + be32(1) + be32(10) + be32(1))),
            {}, {}, disordered},
        {"a chunk table with a run of no samples",
            replacing("stsc", fullBox("stsc", be32(1) + be32(1) + be32(0) + be32(1))), {}, {},
            disordered},
        {"a chunk table with a run of no description",
            replacing("stsc", fullBox("stsc", be32(1) + be32(1) + be32(20) + be32(0))), {}, {},
            disordered},
        {"a chunk table starting at chunk 0",
            replacing("stsc", fullBox("stsc", be32(1) + be32(0) + be32(20) + be32(1))), {}, {},
            disordered},
        {"one size for all with a table after it",
            withSizes(fullBox("stsz", be32(1) + be32(20) + sizeTable)), "stsz",
            zeros(4) + be32(1) + be32(20), {}},
        {"a size table with entries after those it declares",
            withSizes(fullBox("stsz", sizes + sizeTable + sizeTable)), "stsz",
            zeros(4) + sizes + sizeTable, {}},
        {"a compact size table of bytes with bytes after it",
            withSizes(
                fullBox("stz2", zeros(3) + "\x08" + be32(20) + std::string(20, '\1') + trailing)),
            "stz2", zeros(7) + "\x08" + be32(20) + std::string(20, '\1'), {}},
        {"a compact size table of half bytes, an odd count",
            withSizes(
                fullBox("stz2", zeros(3) + "\x04" + be32(19) + std::string(10, '\x11') + trailing)),
            "stz2", zeros(7) + "\x04" + be32(19) + std::string(10, '\x11'), {}},
        {"a compact size table of three-bit entries",
            withSizes(fullBox("stz2", zeros(3) + "\x03" + be32(20) + std::string(8, '\1'))), {}, {},
            damagedTable},
        {"a compact size table cut short",
            withSizes(fullBox("stz2", zeros(3) + "\x10" + be32(20) + std::string(20, '\1'))), {},
            {}, damagedTable},
        {"chunk offsets declaring one chunk and holding two",
            replacing("stco", fullBox("stco", be32(1) + be32(48) + be32(56))), "stco",
            zeros(4) + be32(1) + be32(48), {}},
        {"chunk offsets of 64 bits declaring one chunk and holding two",
            replacing("stco", fullBox("co64", be32(1) + be64(48) + be64(56))), "co64",
            zeros(4) + be32(1) + be64(48), {}},
        {"chunk offsets of 64 bits cut short",
            replacing("stco", fullBox("co64", be32(1) + be32(48))), {}, {}, damagedTable},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        auto const index = checkedIndex(c.file, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(writtenBody(index, c.type), c.written);
        }
    }
}

// A chunk table whose runs FFmpeg mends, moving a run of over a billion samples a chunk
// onto a chunk the walk counted none for: FFmpeg's index of the sound, a thousand samples
// an entry, would take 38 MB for a file of a few hundred bytes. Refused, cheaply.
TEST(MovieIndex, AChunkTableFFmpegWouldMendIsRefusedCheaply) {
    ForgedTrack sound = shortTrack("soun");
    sound.samples = 10;
    // A tick each: FFmpeg indexes such sound a thousand samples an entry.
    sound.sampleTicks = 1;
    sound.replaced["stsc"] = fullBox(
        "stsc", be32(2) + be32(5) + be32(1'600'000'000) + be32(1) + be32(3) + be32(1) + be32(1));
    std::string offsets;
    for (std::uint32_t i = 0; i < 10; ++i)
        offsets += be32(48 + i);
    sound.replaced["stco"] = fullBox("stco", be32(10) + offsets);
    auto const data = std::make_shared<std::vector<std::uint8_t> const>(forgedMovie({sound}));
    // The decoders' libraries are loaded before anything is measured.
    MovieReader::warmUp();
    auto growth = test::peakMemoryGrowth([&] {
        std::string error;
        auto reader = test::openInProcess(data, &error);
        return !reader && error == "The movie's index is damaged: its chunk table is out of order";
    });
    ASSERT_TRUE(growth);
    if (!test::sanitizedAllocator) {
        EXPECT_LT(*growth, std::size_t(8) << 20);
    }
}
