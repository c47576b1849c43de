/*
 * Builds, parses and rewrites the box structure of MP4 and QuickTime files held in strings, and
 * measures how much work reading such a file costs. The editing functions share one path: parse
 * the bytes into a tree of MovieBox, change the sample tables or headers in place through pointers
 * into that tree, then write it back with the box sizes computed afresh. The measuring functions
 * leave the tree aside and read the raw bytes, so that sizes and counts which disagree with each
 * other still count as they stand in the file. Chunk offsets are absolute file positions and are
 * rebuilt only when samples are placed anew, so the other edits need a movie whose media data lies
 * ahead of its index.
 */
#include <support/MovieBoxes.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace test::boxes {

// Only the low 16 bits are kept; be32 and be64 build wider fields by passing their halves down,
// the high half first.
std::string be16(std::uint32_t value) {
    return {char(value >> 8 & 0xff), char(value & 0xff)};
}

std::string be32(std::uint32_t value) {
    return be16(value >> 16) + be16(value & 0xffff);
}

std::string be64(std::uint64_t value) {
    return be32(std::uint32_t(value >> 32)) + be32(std::uint32_t(value));
}

// Reads four bytes without a bounds check, so the caller must know that at + 4 lies within bytes.
// The cast to uint8_t comes first because char may be signed: a byte of 0xff would otherwise widen
// to 0xffffffff and overwrite the other bytes in the or.
std::uint32_t readBe32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24
        | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16
        | std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

std::string zeros(std::size_t count) {
    return std::string(count, '\0');
}

// The size field counts its own four bytes and the four of the type, so a body of 12 bytes gives a
// size of 20. The type must be four characters long, or the size no longer matches what is
// written.
std::string box(std::string_view type, std::string const& body) {
    return be32(std::uint32_t(8 + body.size())) + std::string(type) + body;
}

// The version is the top byte of the 32-bit word ahead of the body and the flags are the lower 24
// bits: version 1 is written as 01 00 00 00.
std::string fullBox(std::string_view type, std::string const& body, std::uint8_t version) {
    return box(type, be32(std::uint32_t(version) << 24) + body);
}

namespace {

// A type not listed here keeps its body as plain bytes and is written back unchanged, even if it
// holds boxes in its turn.
bool holdsBoxes(std::string_view type) {
    for (std::string_view container : {"moov", "trak", "mdia", "minf", "stbl", "edts"})
        if (type == container)
            return true;
    return false;
}

}

MovieBox* MovieBox::child(std::string_view name) {
    auto found = std::find_if(
        children.begin(), children.end(), [name](MovieBox const& b) { return b.type == name; });
    return found == children.end() ? nullptr : &*found;
}

// Searches depth first: a child is compared, then everything below it, before its next sibling.
// The pointer leads into the children vectors and is lost once a vector on its way is resized or
// shifted.
MovieBox* MovieBox::find(std::string_view name) {
    for (auto& box : children) {
        if (box.type == name)
            return &box;
        if (auto* below = box.find(name))
            return below;
    }
    return nullptr;
}

// Reads boxes one after another and calls itself for the bodies of those that hold boxes. Fewer
// than 8 bytes left at the end cannot be a box head and are dropped.
std::vector<MovieBox> parseMovieBoxes(std::string_view bytes) {
    std::vector<MovieBox> boxes;
    while (bytes.size() >= 8) {
        // The lower bound of 8 keeps the loop moving even for a size of 0, and the upper bound
        // cuts a box that claims more than is left. The loop's condition ensures that the upper
        // bound is not below the lower, which std::clamp requires.
        auto const size = std::clamp<std::size_t>(readBe32(bytes, 0), 8, bytes.size());
        MovieBox box {std::string(bytes.substr(4, 4)), std::string(bytes.substr(8, size - 8)), {},
            holdsBoxes(bytes.substr(4, 4))};
        // The body bytes stay in the box too, but writeMovieBoxes uses only the children of such a
        // box, so a change to its body has no effect.
        if (box.holdsBoxes)
            box.children = parseMovieBoxes(box.body);
        boxes.push_back(std::move(box));
        bytes.remove_prefix(size);
    }
    return boxes;
}

// Sizes are computed from the content as it is now, innermost boxes first, so an edit may lengthen
// or shorten a body without touching the boxes around it.
std::string writeMovieBoxes(std::vector<MovieBox> const& boxes) {
    std::string bytes;
    for (auto const& b : boxes)
        bytes += box(b.type, b.holdsBoxes ? writeMovieBoxes(b.children) : b.body);
    return bytes;
}

// The pointers lead into the children of moov: a caller may change what is inside a track, but
// must not add or remove tracks while it uses them.
std::vector<MovieBox*> tracksOf(std::vector<MovieBox>& file, std::string_view handler) {
    std::vector<MovieBox*> tracks;
    for (auto& top : file) {
        if (top.type != "moov")
            continue;
        for (auto& track : top.children) {
            auto* hdlr = track.type == "trak" ? track.find("hdlr") : nullptr;
            // In the body of hdlr the handler type follows four bytes of version and flags and
            // four more, hence offset 8 and the least size of 12.
            if (hdlr && hdlr->body.size() >= 12 && hdlr->body.substr(8, 4) == handler)
                tracks.push_back(&track);
        }
    }
    return tracks;
}

namespace {

struct Span {
    std::size_t begin {0};
    std::size_t end {0};
    // The span is half open: end is the first byte after it.
    bool holds(std::size_t at) const { return at >= begin && at < end; }
};

// The bodies of the file's top-level media data boxes; *boxes, when given, counts the
// top-level boxes.
std::vector<Span> mediaData(std::string_view file, std::size_t* boxes = nullptr) {
    std::vector<Span> spans;
    std::size_t at = 0;
    while (file.size() - at >= 8) {
        // A size of 1 announces a 64-bit size after the type, which makes the head 16 bytes long;
        // a size of 0 means that the box runs to the end of the file.
        std::uint64_t size = readBe32(file, at);
        std::size_t head = 8;
        if (size == 1 && file.size() - at >= 16) {
            size = std::uint64_t(readBe32(file, at + 8)) << 32 | readBe32(file, at + 12);
            head = 16;
        } else if (size == 0) {
            size = file.size() - at;
        }
        // A size smaller than the head or larger than what is left ends the walk, and what was
        // found before is still returned. This also keeps at from passing file.size(), so the
        // subtractions above cannot wrap.
        if (size < head || size > file.size() - at)
            break;
        if (file.substr(at + 4, 4) == "mdat")
            spans.push_back({at + head, at + std::size_t(size)});
        if (boxes)
            ++*boxes;
        at += std::size_t(size);
    }
    return spans;
}

// Sums over the tables that belong to one track: samples declared by size tables, samples declared
// by time tables, and edits to walk.
struct TrackWork {
    std::uint64_t sizes {0};
    std::uint64_t times {0};
    std::uint64_t edits {0};
};

// The entries of the edit list whose box spans [begin, end) that FFmpeg's edit pass
// walks the samples for: all but the leading empty ones.
std::uint64_t walkedEdits(std::string_view file, std::size_t begin, std::size_t end) {
    if (file.size() - begin < 16)
        return 0;
    // Offsets count from the start of the box: 8 bytes of head, the version byte at 8, the entry
    // count at 12, entries from 16. Version 1 has a 64-bit duration and media time plus a 4-byte
    // rate, 20 bytes in all; otherwise the entry is 4 + 4 + 4 = 12.
    bool const wide = file[begin + 8] == 1;
    std::size_t const entrySize = wide ? 20 : 12;
    std::size_t const inFile = (file.size() - begin - 16) / entrySize;
    std::size_t const held = end - begin >= 16 ? (end - begin - 16) / entrySize : 0;
    // Both counts are held to what the file has bytes for. With 12-byte entries, a box with room
    // for 2 that declares 1000, and 124 bytes from its start to the end of the file, counts (124 -
    // 16) / 12 = 9. If it declares 1 and has room for 3, it counts 3.
    std::size_t const entries = std::max<std::size_t>(
        std::min<std::size_t>(readBe32(file, begin + 12), inFile), std::min(held, inFile));
    std::size_t leadingEmpty = 0;
    for (; leadingEmpty < entries; ++leadingEmpty) {
        auto const at = begin + 16 + leadingEmpty * entrySize + (wide ? 8 : 4);
        // A media time of -1 marks an empty edit; in the wide form both halves must be all ones.
        bool const empty
            = readBe32(file, at) == 0xffffffff && (!wide || readBe32(file, at + 4) == 0xffffffff);
        if (!empty)
            break;
    }
    return entries - leadingEmpty;
}

}

std::uint64_t boxWalkBytes(std::string_view file) {
    std::size_t boxes = 0;
    std::uint64_t bytes = file.size();
    for (auto const& span : mediaData(file, &boxes))
        bytes -= span.end - span.begin;
    // For a file of 1000 bytes with three top-level boxes, one of them media data with a body of
    // 700, this gives 1000 - 700 + 3 * 16 = 348.
    return bytes + 16 * std::uint64_t(boxes);
}

std::uint64_t samplePasses(std::string_view file) {
    auto const media = mediaData(file);
    struct Found {
        std::string_view type;
        Span span;
    };
    std::vector<Found> found;
    // The scan tries every byte offset rather than following box sizes, so it also finds tables
    // inside boxes whose type it does not know. It starts at 4 because a type has its size field
    // in front of it.
    for (std::size_t at = 4; at + 4 <= file.size(); ++at) {
        auto const type = file.substr(at, 4);
        if (type != "trak" && type != "stsz" && type != "stz2" && type != "stts" && type != "elst")
            continue;
        if (std::any_of(media.begin(), media.end(), [at](Span s) { return s.holds(at); }))
            continue;
        auto const begin = at - 4;
        auto const size = readBe32(file, begin);
        // Four bytes that merely look like a type are mostly sorted out here: the word before them
        // must be a size that covers a box head and fits in the file.
        if (size >= 8 && size <= file.size() - begin)
            found.push_back({type, {begin, begin + size}});
    }
    std::vector<Span> trackBoxes;
    for (auto const& box : found) {
        if (box.type == "trak")
            trackBoxes.push_back(box.span);
    }
    // The last is the tables outside every track box.
    std::vector<TrackWork> tracks(trackBoxes.size() + 1);
    std::uint64_t looseEdits = 0;
    for (auto const& box : found) {
        if (box.type == "trak")
            continue;
        // The index one past the last track box stands for tables outside them all. Among the
        // track boxes that enclose the table, the shortest is the innermost and wins.
        std::size_t track = trackBoxes.size();
        for (std::size_t i = 0; i < trackBoxes.size(); ++i) {
            auto const& around = trackBoxes[i];
            if (around.begin < box.span.begin && box.span.end <= around.end
                && (track == trackBoxes.size()
                    || around.end - around.begin < trackBoxes[track].end - trackBoxes[track].begin))
                track = i;
        }
        auto& work = tracks[track];
        auto const begin = box.span.begin;
        if (box.type == "stsz" || box.type == "stz2") {
            // The sample count is the last of the 20 bytes read here: head 8, version and flags 4,
            // sample size field 4, count 4.
            if (file.size() - begin >= 20)
                work.sizes += readBe32(file, begin + 16);
        } else if (box.type == "stts") {
            if (file.size() - begin < 16)
                continue;
            // The declared entry count is cut to the 8-byte entries that the rest of the file
            // could hold, so that a huge count neither reads past the end nor makes the loop long.
            std::size_t const entries
                = std::min<std::size_t>(readBe32(file, begin + 12), (file.size() - begin - 16) / 8);
            for (std::size_t i = 0; i < entries; ++i)
                work.times += readBe32(file, begin + 16 + i * 8);
        } else {
            auto const edits = walkedEdits(file, begin, box.span.end);
            if (track == trackBoxes.size())
                looseEdits += edits;
            else
                work.edits += edits;
        }
    }
    // Loose edits are added only now, since they apply to every track and may be found after the
    // track's own tables. A track with 100 samples by size, 120 by time, 2 edits of its own and 1
    // loose one costs 120 * (1 + 2 + 1) = 480.
    std::uint64_t passes = 0;
    for (auto const& work : tracks)
        passes += std::max(work.sizes, work.times) * (1 + work.edits + looseEdits);
    return passes;
}

namespace {

// The duration field of a header box (mvhd, tkhd, mdhd) by its version, and its width.
std::pair<std::size_t, std::size_t> durationField(MovieBox const& header) {
    // Offsets count from the body, after the 8-byte head. Version 1 widens the two dates and the
    // duration to 8 bytes each; tkhd has 4 more bytes than the others ahead of its duration, as 20
    // against 16 shows.
    bool const wide = !header.body.empty() && header.body[0] == 1;
    if (header.type == "tkhd")
        return {wide ? 28 : 20, wide ? 8 : 4};
    return {wide ? 24 : 16, wide ? 8 : 4};
}

// Replaces the field by as many zero bytes, so the fields behind it keep their places.
void clearDuration(MovieBox& header) {
    auto const [at, width] = durationField(header);
    header.body.replace(at, width, std::string(width, '\0'));
}

// Parses movie, lets edit change the tree in place and writes the result. Chunk offsets are not
// adjusted to a new layout.
template<typename Edit> std::string edited(std::string const& movie, Edit&& edit) {
    auto file = parseMovieBoxes(movie);
    edit(file);
    return writeMovieBoxes(file);
}

}

std::string withoutDurations(std::string const& movie) {
    return edited(movie, [](std::vector<MovieBox>& file) {
        for (auto& top : file) {
            if (top.type != "moov")
                continue;
            // The headers are used without a null check here and below: moov must have its mvhd,
            // and each track its tkhd and mdhd.
            clearDuration(*top.child("mvhd"));
            for (auto& track : top.children) {
                if (track.type != "trak")
                    continue;
                clearDuration(*track.child("tkhd"));
                clearDuration(*track.find("mdhd"));
                std::erase_if(track.children, [](MovieBox const& b) { return b.type == "edts"; });
            }
        }
    });
}

std::string withLateLastSample(std::string const& movie, std::string_view handler,
    std::uint32_t timescale, std::uint32_t delta, std::uint32_t lateDelta) {
    return edited(movie, [&](std::vector<MovieBox>& file) {
        for (auto* track : tracksOf(file, handler)) {
            auto& mdhd = *track->find("mdhd");
            bool const wide = mdhd.body[0] == 1;
            // The time scale follows the two dates in mdhd: 4 + 4 + 4 = 12, or 4 + 8 + 8 = 20 in
            // version 1. Sample lengths are in its ticks, so a new scale with delta 0 also changes
            // how long they last in seconds.
            if (timescale)
                mdhd.body.replace(wide ? 20 : 12, 4, be32(timescale));
            auto& stts = *track->find("stts");
            std::uint32_t samples = 0;
            for (std::uint32_t i = 0, n = readBe32(stts.body, 4); i < n; ++i)
                samples += readBe32(stts.body, 8 + 8 * i);
            std::uint32_t const step = delta ? delta : readBe32(stts.body, 12);
            // Three runs replace the table, with the sample count unchanged; the track needs at
            // least two samples, or samples - 2 wraps. With 10 samples, a step of 1000 and a
            // lateDelta of 90000 the runs are 8 of 1000, 1 of 90000 and 1 of 1000, so the last
            // sample starts at 98000 instead of 9000.
            std::string entries
                = be32(samples - 2) + be32(step) + be32(1) + be32(lateDelta) + be32(1) + be32(step);
            stts.body = be32(0) + be32(3) + entries;
        }
    });
}

std::string withEmptyEdit(std::string const& movie, std::string_view handler, std::uint64_t ticks) {
    return edited(movie, [&](std::vector<MovieBox>& file) {
        std::uint32_t movieScale = 0;
        for (auto& top : file)
            if (top.type == "moov")
                movieScale
                    = readBe32(top.child("mvhd")->body, top.child("mvhd")->body[0] == 1 ? 20 : 12);
        for (auto* track : tracksOf(file, handler)) {
            // The edit that plays the media whole lasts as long as its samples.
            auto const& mdhd = *track->find("mdhd");
            std::uint32_t const mediaScale = readBe32(mdhd.body, mdhd.body[0] == 1 ? 20 : 12);
            auto const& stts = *track->find("stts");
            std::uint64_t mediaTicks = 0;
            for (std::uint32_t i = 0, n = readBe32(stts.body, 4); i < n; ++i)
                mediaTicks += std::uint64_t(readBe32(stts.body, 8 + 8 * i))
                    * readBe32(stts.body, 12 + 8 * i);
            // An edit's duration is in the movie's time scale, its media time in the track's.
            // 90000 media ticks at 30000 a second become 3000 at a movie scale of 1000. This must
            // be computed before the erase below, because mdhd and stts refer into the children it
            // shifts.
            std::uint64_t const played = mediaTicks * movieScale / mediaScale;
            auto const unity = be32(0x10000);
            // A version 1 list of two entries, each a duration, a media time and a rate: first
            // ticks with media time -1, which shows nothing, then the media from 0. The rate is
            // 16.16 fixed point, so 0x10000 is 1.
            auto const edits = fullBox("elst",
                be32(2) + be64(ticks) + be64(~std::uint64_t(0)) + unity + be64(played) + be64(0)
                    + unity,
                1);
            // An existing edit list goes first, so that the track ends up with one. The place of
            // mdia is looked up afterwards, as the erase would invalidate the iterator.
            std::erase_if(track->children, [](MovieBox const& b) { return b.type == "edts"; });
            auto mdia = std::find_if(track->children.begin(), track->children.end(),
                [](MovieBox const& b) { return b.type == "mdia"; });
            track->children.insert(mdia, MovieBox {"edts", {}, parseMovieBoxes(edits), true});
        }
    });
}

}

namespace test::boxes {

std::string withPicturesTimedBack(std::string const& movie) {
    return edited(movie, [](std::vector<MovieBox>& file) {
        for (auto* track : tracksOf(file, "vide")) {
            std::erase_if(track->children, [](MovieBox const& b) { return b.type == "edts"; });
            auto& stbl = *track->find("stbl");
            auto& stts = *stbl.child("stts");
            std::uint32_t samples = 0;
            for (std::uint32_t i = 0, n = readBe32(stts.body, 4); i < n; ++i)
                samples += readBe32(stts.body, 8 + 8 * i);
            std::uint32_t const step = readBe32(stts.body, 12);
            // With fewer than three samples there is no picture after the second to time back, so
            // the tables stay as they are; the edit list is already gone by then.
            if (samples < 3)
                continue;
            // Decoded at 0, step, step, ... step; the last lasts as long as the movie did.
            stts.body = be32(0) + be32(3) + be32(1) + be32(step) + be32(samples - 2) + be32(0)
                + be32(1) + be32(step * (samples - 1));
            // Shown at 0, step, then 0 again (a signed offset of -step) for the rest.
            std::erase_if(stbl.children, [](MovieBox const& b) { return b.type == "ctts"; });
            // With 5 samples and a step of 100 they are decoded at 0, 100, 100, 100, 100 and the
            // last lasts 400, which keeps the total at 500; the offsets 0, 0, -100, -100, -100
            // show them at 0, 100, 0, 0, 0. Version 1 of the box makes the offsets signed. From
            // the erase above on, stts may no longer be used, since it refers into the same
            // vector.
            MovieBox ctts;
            ctts.type = "ctts";
            ctts.body = std::string(1, '\1') + zeros(3) + be32(2) + be32(2) + be32(0)
                + be32(samples - 2) + be32(std::uint32_t(-std::int32_t(step)));
            stbl.children.push_back(ctts);
        }
    });
}

}

namespace test::boxes {

namespace {

// A track's samples as its tables place them in the file, in decoding order, each with its
// decoding time in seconds on the movie's time line; empty when the tables are not as this
// reads them.
struct TrackSamples {
    MovieBox* track {nullptr};
    std::vector<std::string> bytes;
    std::vector<double> times;
};

// Copies the samples out of file, which must be the whole movie the track was parsed from, because
// chunk offsets count from its first byte. An empty bytes is the sign of refusal, also for a track
// without samples.
TrackSamples samplesOf(MovieBox& track, std::string const& file) {
    TrackSamples out;
    out.track = &track;
    auto* stsz = track.find("stsz");
    auto* stsc = track.find("stsc");
    auto* stco = track.find("stco");
    auto* stts = track.find("stts");
    auto* mdhd = track.find("mdhd");
    if (!stsz || !stsc || !stco || !stts || !mdhd)
        return out;
    // A size other than 0 here holds for every sample, and the table of single sizes at offset 12
    // is then not read.
    std::uint32_t const uniform = readBe32(stsz->body, 4);
    std::uint32_t const count = readBe32(stsz->body, 8);
    std::uint32_t const chunks = readBe32(stco->body, 4);
    std::uint32_t const runs = readBe32(stsc->body, 4);
    for (std::uint32_t chunk = 1, run = 0; chunk <= chunks && out.bytes.size() < count; ++chunk) {
        // Each run names the first chunk it applies to, counted from 1, and holds until the next
        // run begins. With runs that start at chunks 1 and 4, chunks 1 to 3 use the first and
        // later ones the second.
        while (run + 1 < runs && readBe32(stsc->body, 8 + (run + 1) * 12) <= chunk)
            ++run;
        std::size_t at = readBe32(stco->body, 8 + (chunk - 1) * 4);
        auto const perChunk = readBe32(stsc->body, 8 + run * 12 + 4);
        for (std::uint32_t i = 0; i < perChunk && out.bytes.size() < count; ++i) {
            auto const size = uniform ? uniform : readBe32(stsz->body, 12 + out.bytes.size() * 4);
            out.bytes.push_back(file.substr(at, size));
            at += size;
        }
    }
    double const timescale = readBe32(mdhd->body, mdhd->body[0] == 1 ? 20 : 12);
    // On the movie's time line: the media from where the first edit that plays some starts it
    // (the encoder's first sound frame, pictures held back for reordering, come before).
    std::int64_t start = 0;
    if (auto* elst = track.find("elst")) {
        bool const wide = elst->body[0] == 1;
        std::size_t const entry = wide ? 20 : 12;
        for (std::uint32_t i = 0, n = readBe32(elst->body, 4); i < n; ++i) {
            auto const at = 8 + i * entry + (wide ? 8 : 4);
            // The narrow form goes through int32_t so that 0xffffffff becomes -1 and is passed
            // over as an empty edit rather than taken for a large start time.
            auto const mediaTime = wide ? std::int64_t(std::uint64_t(readBe32(elst->body, at)) << 32
                                       | readBe32(elst->body, at + 4))
                                        : std::int64_t(std::int32_t(readBe32(elst->body, at)));
            if (mediaTime >= 0) {
                start = mediaTime;
                break;
            }
        }
    }
    std::int64_t ticks = 0;
    for (std::uint32_t i = 0, n = readBe32(stts->body, 4); i < n; ++i) {
        auto const samples = readBe32(stts->body, 8 + 8 * i);
        auto const delta = readBe32(stts->body, 12 + 8 * i);
        for (std::uint32_t j = 0; j < samples && out.times.size() < out.bytes.size(); ++j) {
            // Samples ahead of the edit's start get negative times: with a start of 1000 at 1000
            // ticks a second the first one lies at -1.
            out.times.push_back(double(ticks - start) / timescale);
            ticks += delta;
        }
    }
    // The chunk tables and the time table must each account for exactly the declared number of
    // samples; otherwise the track is refused.
    if (out.bytes.size() != count || out.times.size() != count)
        out.bytes.clear();
    return out;
}

}

std::string withSamplesInChunks(
    std::string const& movie, double chunkSeconds, std::string_view firstHandler) {
    auto file = parseMovieBoxes(movie);
    std::vector<std::string_view> handlers {firstHandler};
    for (std::string_view handler : {"soun", "vide"})
        if (handler != firstHandler)
            handlers.push_back(handler);
    std::vector<TrackSamples> tracks;
    for (auto handler : handlers) {
        for (auto* track : tracksOf(file, handler)) {
            // The bytes are copied from movie while the track pointer leads into file, so
            // replacing the media data and the tables later does not disturb the samples.
            tracks.push_back(samplesOf(*track, movie));
            if (tracks.back().bytes.empty())
                return {};
        }
    }
    auto const isMedia = [](MovieBox const& b) { return b.type == "mdat"; };
    auto const mdat = std::find_if(file.begin(), file.end(), isMedia);
    if (tracks.empty() || std::count_if(file.begin(), file.end(), isMedia) != 1)
        return {};
    auto const period = [&](double time) {
        // The small addition puts a time that lies on a boundary into the period it starts, though
        // division may fall just short: 0.3 / 0.1 gives slightly less than 3 in doubles. Negative
        // times go to period 0.
        return std::max<std::int64_t>(0, std::int64_t(std::floor(time / chunkSeconds + 1e-9)));
    };
    std::int64_t last = 0;
    for (auto const& t : tracks)
        last = std::max(last, period(t.times.back()));
    // The media, period by period, and where each track's chunks start in it.
    std::string media;
    std::vector<std::vector<std::size_t>> offsets(tracks.size());
    std::vector<std::vector<std::uint32_t>> counts(tracks.size());
    std::vector<std::size_t> next(tracks.size(), 0);
    for (std::int64_t p = 0; p <= last; ++p) {
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            auto& i = next[t];
            auto const& track = tracks[t];
            // A track with no samples left, or none due by this period, gets no chunk here, so no
            // chunk is ever empty.
            if (i == track.bytes.size() || period(track.times[i]) > p)
                continue;
            offsets[t].push_back(media.size());
            counts[t].push_back(0);
            for (; i < track.bytes.size() && period(track.times[i]) <= p; ++i) {
                media += track.bytes[i];
                ++counts[t].back();
            }
        }
    }
    mdat->body = media;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // A run of the sample-to-chunk table for each change of the samples a chunk holds.
        std::string runs;
        std::uint32_t entries = 0;
        for (std::size_t c = 0; c < counts[t].size(); ++c) {
            // Chunks that hold as many samples as the one before belong to its run: counts of 25,
            // 25, 10 give (1, 25) and (3, 10). The third field of an entry is the sample
            // description, here the first for all.
            if (c > 0 && counts[t][c] == counts[t][c - 1])
                continue;
            runs += be32(std::uint32_t(c + 1)) + be32(counts[t][c]) + be32(1);
            ++entries;
        }
        tracks[t].track->find("stsc")->body = zeros(4) + be32(entries) + runs;
    }
    // The offsets' table has the same size whatever they are: sized once, then filled with the
    // media's place.
    for (int pass = 0; pass < 2; ++pass) {
        // Starts with the 8 bytes of the media data box's own head, then adds the boxes ahead of
        // it. If the index is among them, its size must be final, so the sample-to-chunk tables
        // are written before this loop and the second pass sees offset tables of full length.
        std::size_t mediaStart = 8;
        for (auto box = file.begin(); box != mdat; ++box)
            mediaStart += writeMovieBoxes({*box}).size();
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            std::string table;
            for (auto offset : offsets[t])
                table += be32(std::uint32_t(mediaStart + offset));
            tracks[t].track->find("stco")->body
                = zeros(4) + be32(std::uint32_t(offsets[t].size())) + table;
        }
    }
    return writeMovieBoxes(file);
}

}
