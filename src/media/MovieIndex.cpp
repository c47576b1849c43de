#include <base/Verify.hpp>
#include <media/AudioFormat.hpp>
#include <media/H264ParameterSets.hpp>
#include <media/MovieBoxWriter.hpp>
#include <media/MovieBoxes.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieIndex.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace media::movieindex {

namespace {

// What a track's index declares.
struct Track {
    std::uint32_t handler {0};
    // The media's duration in seconds; 0 when it does not say.
    double seconds {0};
    // The ticks a second of its times as FFmpeg takes them: the media header's, else the
    // movie header's (0 until known).
    std::uint64_t timeScale {0};
    // Whether the time table puts samples closer than maxSamplesPerSecond allows.
    bool dense {false};
    // The samples as the size table, the time table and the chunk table count them.
    std::uint64_t samples {0};
    // The size of every sample when all have one; 0 for a table of sizes.
    std::uint64_t uniformSize {0};
    // The chunk table's runs (first chunk, samples a chunk) and the number of chunks.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns;
    std::uint64_t chunks {0};
    // FFmpeg's passes over the samples: the one building its index, then one for each
    // edit after the leading empty ones.
    std::uint64_t passes {1};
};

// The time scale FFmpeg takes from a header: 1 for one it cannot use.
std::uint64_t usableTimeScale(std::uint32_t scale) {
    return scale >= 1 && scale <= 0x7fffffff ? scale : 1;
}

std::string const tooManyTracks
    = "The movie has more tracks than a picture track and a sound track";
std::string const fragments = "The movie is in fragments, which no movie the game plays is";
std::string const disorderedChunks
    = "The movie's index is damaged: its chunk table is out of order";
std::string const tooDense = "The movie declares more samples than its duration holds";

// FFmpeg takes a sample's duration above this for a negative correction: it counts a tick
// for it, and may shorten the samples after it down to a tick each.
constexpr std::uint32_t largestSampleTicks = 0xffffffffu - 480000;

// Reads one table of the sample table, cut to its entries, into track.
std::string readSampleTable(std::uint32_t type, Bytes body, Track& track) {
    if (type == fourCharCode("stsz") || type == fourCharCode("stz2")) {
        if (type == fourCharCode("stsz"))
            track.uniformSize = be32(body.data() + 4);
        track.samples = std::max<std::uint64_t>(track.samples, be32(body.data() + 8));
        return {};
    }
    std::uint64_t const entries = be32(body.data() + 4);
    auto const* entry = body.data() + 8;
    if (type == fourCharCode("stts")) {
        // The samples come no faster than maxSamplesPerSecond of their own time, with a
        // second's grace, wherever the table is cut: FFmpeg's stream probe reads packets
        // until five seconds of it have passed (or a megabyte of them, which one-byte
        // samples at one time would make a million).
        std::uint64_t total = 0;
        std::uint64_t ticks = 0;
        bool corrected = false;
        for (std::uint64_t i = 0; i < entries; ++i, entry += 8) {
            std::uint64_t const count = be32(entry);
            std::uint32_t duration = be32(entry + 4);
            corrected = corrected || duration > largestSampleTicks;
            if (corrected)
                duration = std::min<std::uint32_t>(duration, 1);
            total += count;
            ticks += count * duration;
            auto const seconds = double(ticks) / double(track.timeScale);
            track.dense = track.dense || double(total) > (seconds + 1) * maxSamplesPerSecond;
        }
        track.samples = std::max(track.samples, total);
    } else if (type == fourCharCode("ctts")) {
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < entries; ++i, entry += 8)
            total += be32(entry);
        track.samples = std::max(track.samples, total);
    } else if (type == fourCharCode("stsc")) {
        // FFmpeg mends runs out of order, or of no samples or no description, with the
        // runs after them, so that its count of samples is not the walk's: refused.
        track.chunkRuns.clear();
        for (std::uint64_t i = 0; i < entries; ++i, entry += 12) {
            std::uint32_t const first = be32(entry);
            if (first == 0 || (i > 0 && first <= track.chunkRuns.back().first)
                || be32(entry + 4) == 0 || be32(entry + 8) == 0)
                return disorderedChunks;
            track.chunkRuns.emplace_back(first, be32(entry + 4));
        }
    } else if (type == fourCharCode("stco") || type == fourCharCode("co64")) {
        track.chunks = entries;
    }
    return {};
}

// The samples the chunk table gives: each run's samples a chunk, over the chunks from its
// first to the next run's first (the last run to the last chunk).
std::uint64_t chunkSamples(Track const& track) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < track.chunkRuns.size(); ++i) {
        std::uint64_t const first = track.chunkRuns[i].first;
        std::uint64_t const end
            = i + 1 < track.chunkRuns.size() ? track.chunkRuns[i + 1].first : track.chunks + 1;
        if (end > first)
            total += (end - first) * track.chunkRuns[i].second;
    }
    return total;
}

// The media header (its time scale and duration) and the handler (what the track holds),
// each cut to its fields.
void readMediaHeader(std::uint32_t type, Bytes body, Track& track) {
    if (type == fourCharCode("hdlr")) {
        track.handler = be32(body.data() + 8);
    } else if (type == fourCharCode("mdhd")) {
        bool const wide = body[0] == 1;
        std::uint32_t const scale = be32(body.data() + (wide ? 20 : 12));
        track.timeScale = usableTimeScale(scale);
        std::uint64_t const duration = wide ? be64(body.data() + 24) : be32(body.data() + 16);
        // All ones: a duration the file does not know.
        bool const known = wide ? duration != ~std::uint64_t(0) : duration != 0xffffffffu;
        if (scale > 0 && known)
            track.seconds = double(duration) / scale;
    }
}

// The samples the track declares, by the largest count of its tables.
std::uint64_t declaredSamples(Track const& track) {
    return std::max(track.samples, chunkSamples(track));
}

std::string const tooManySamples = "The movie declares more samples than the game plays";

std::string checkSamples(Track const& track, std::int64_t fileSize) {
    auto const samples = declaredSamples(track);
    // Every sample takes at least a byte of the file.
    auto const sampleBytes = std::max<std::uint64_t>(track.uniformSize, 1);
    if (samples > std::uint64_t(fileSize) / sampleBytes)
        return "The movie declares more samples than its file holds";
    if (track.dense
        || (track.seconds > 0 && double(samples) > (track.seconds + 1) * maxSamplesPerSecond))
        return tooDense;
    // A chunk holds at least one sample: FFmpeg keeps an entry for each.
    if (track.chunks > std::max<std::uint64_t>(samples, 1))
        return "The movie's index is damaged: it has more chunks than samples";
    return {};
}

// A track's boxes as the walk found them: those kept for FFmpeg, and the sample
// description that the walk reads into the kept one.
struct FoundTrack {
    KeptTrack kept;
    KeptBox description;
};

// Finds the boxes FFmpeg needs where the format puts them (the track header and edit
// list, and below the media box its header, handler and sample table), the first of each.
FoundTrack findTrackBoxes(Bytes trak) {
    FoundTrack found;
    auto& boxes = found.kept;
    KeptBox edts;
    KeptBox mdia;
    KeptBox minf;
    KeptBox stbl;
    forEachBox(trak, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("tkhd"))
            keepFirst(boxes.header, type, body);
        else if (type == fourCharCode("edts"))
            keepFirst(edts, type, body);
        else if (type == fourCharCode("mdia"))
            keepFirst(mdia, type, body);
        return {};
    });
    forEachBox(edts.body, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("elst"))
            keepFirst(boxes.edits, type, body);
        return {};
    });
    forEachBox(mdia.body, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("mdhd"))
            keepFirst(boxes.mediaHeader, type, body);
        else if (type == fourCharCode("hdlr"))
            keepFirst(boxes.handler, type, body);
        else if (type == fourCharCode("minf"))
            keepFirst(minf, type, body);
        return {};
    });
    forEachBox(minf.body, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("stbl"))
            keepFirst(stbl, type, body);
        return {};
    });
    forEachBox(stbl.body, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("stsd"))
            keepFirst(found.description, type, body);
        else if (int const table = tableOf(type); table >= 0)
            keepFirst(boxes.table[table], type, body);
        return {};
    });
    return found;
}

// Checks an edit list cut to its entries and counts FFmpeg's passes over the track's
// samples: its edit-list pass walks them for every edit but leading empty ones (a media
// time of -1), which it passes over.
std::string checkEdits(Bytes elst, Track& track) {
    std::uint32_t const entries = be32(elst.data() + 4);
    if (entries > maxEditEntries)
        return "The movie's edit list is longer than a movie of the game has";
    bool const wide = elst[0] == 1;
    auto const* entry = elst.data() + 8;
    bool leading = true;
    for (std::uint32_t i = 0; i < entries; ++i, entry += wide ? 20 : 12) {
        bool const empty = wide ? be64(entry + 8) == ~std::uint64_t(0) : be32(entry + 4) == ~0u;
        leading = leading && empty;
        if (!leading)
            ++track.passes;
    }
    return {};
}

// The fixed fields of a picture sample entry, before its boxes: reserved bytes, the data
// reference, the picture's size, resolution and name, its depth and colour table.
constexpr std::size_t pictureEntryFields = 78;
// Those of a sound sample entry of version 0; versions 1 and 2 add 16 and 36 bytes.
constexpr std::size_t soundEntryFields = 28;

// What became of a sample description: kept, or left out (the track with it) when it is
// of no format the reader decodes or too short for its fields; or refused, saying why.
struct Described {
    bool kept {false};
    std::string refusal;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value);
}

// The parameter sets of an H.264 decoder configuration: FFmpeg keeps each distinct id, in
// the decoder and in the demuxer's parser, so no more are let through than a movie of
// the game has.
std::string checkParameterSets(KeptBox const& configuration) {
    if (!configuration.found || configuration.type != fourCharCode("avcC"))
        return {};
    h264::ParameterSets sets;
    bool const within = h264::forEachConfigurationUnit(configuration.body, [&](h264::Bytes unit) {
        return sets.add(unit, moviebudget::maxSequenceSets, moviebudget::maxPictureSets);
    });
    return within ? std::string() : h264::tooManyParameterSets;
}

// A picture sample entry's body as FFmpeg is to read it: its fields with a depth of 24
// bits and no colour table (a depth of a few bits would make FFmpeg read a palette from
// the bytes after them), then the decoder's configuration boxes, each cut to what FFmpeg
// reads.
Described readPictureEntry(Bytes entry, KeptEntry& kept) {
    if (entry.size() < pictureEntryFields)
        return {};
    kept.fields.assign(entry.begin(), entry.begin() + 74);
    put16(kept.fields, 24);
    put16(kept.fields, 0xffff);
    KeptBox configuration[4];
    std::uint32_t const types[4]
        = {fourCharCode("avcC"), fourCharCode("esds"), fourCharCode("pasp"), fourCharCode("colr")};
    forEachBox(entry.subspan(pictureEntryFields), [&](std::uint32_t type, Bytes body) {
        for (int i = 0; i < 4; ++i)
            if (type == types[i])
                keepFirst(configuration[i], type, body);
        return std::string();
    });
    for (auto& box : configuration) {
        if (auto refusal = cutToReader(box); !refusal.empty())
            return {false, refusal};
        if (auto refusal = checkParameterSets(box); !refusal.empty())
            return {false, refusal};
        if (box.found)
            kept.configuration.push_back(box);
    }
    return {true, {}};
}

// A sound sample entry's body as FFmpeg is to read it: as version 0 (whose fields FFmpeg
// reads the same way in every kind of file) with the channels, sample size and rate of
// the original, then its decoder configuration, which QuickTime files keep inside a
// "wave" box, cut to what FFmpeg reads.
Described readSoundEntry(Bytes entry, KeptEntry& kept) {
    if (entry.size() < soundEntryFields)
        return {};
    std::uint32_t const version = std::uint32_t(entry[8]) << 8 | entry[9];
    std::size_t const fields = soundEntryFields + (version == 1 ? 16 : version == 2 ? 36 : 0);
    if (entry.size() < fields)
        return {};
    std::uint32_t channels = std::uint32_t(entry[16]) << 8 | entry[17];
    std::uint32_t sampleBits = std::uint32_t(entry[18]) << 8 | entry[19];
    std::uint32_t rate = be32(entry.data() + 24);
    if (version == 2) {
        double sampleRate = 0;
        std::uint64_t const bits = be64(entry.data() + 32);
        std::memcpy(&sampleRate, &bits, sizeof sampleRate);
        rate = sampleRate >= 1 && sampleRate < 65536 ? std::uint32_t(sampleRate) << 16 : 0;
        channels = std::min<std::uint32_t>(be32(entry.data() + 40), 0xffff);
        sampleBits = std::min<std::uint32_t>(be32(entry.data() + 48), 0xffff);
    }
    kept.fields.assign(entry.begin(), entry.begin() + 8);
    put16(kept.fields, 0); // version
    put16(kept.fields, 0); // revision
    put32(kept.fields, 0); // vendor
    put16(kept.fields, channels);
    put16(kept.fields, sampleBits);
    put16(kept.fields, 0); // compression
    put16(kept.fields, 0); // packet size
    put32(kept.fields, rate);
    KeptBox configuration;
    KeptBox wave;
    auto findConfiguration = [&](std::uint32_t type, Bytes body) {
        if (type == fourCharCode("esds"))
            keepFirst(configuration, type, body);
        else if (type == fourCharCode("wave"))
            keepFirst(wave, type, body);
        return std::string();
    };
    forEachBox(entry.subspan(fields), findConfiguration);
    if (!configuration.found)
        forEachBox(wave.body, findConfiguration);
    if (auto refusal = cutToReader(configuration); !refusal.empty())
        return {false, refusal};
    if (configuration.found)
        kept.configuration.push_back(configuration);
    return {true, {}};
}

// The sample description FFmpeg reads: the first entry alone, when it is of a picture or
// sound format the reader decodes.
Described readDescription(std::uint32_t handler, Bytes stsd, KeptEntry& kept) {
    if (stsd.size() < 8 || be32(stsd.data() + 4) == 0)
        return {};
    Head head;
    if (!readHead(stsd.data() + 8, stsd.size() - 8, head) || head.headSize != 8)
        return {};
    auto const available = stsd.size() - 8;
    auto const entrySize = head.size == 0 ? available : head.size;
    if (entrySize > available)
        return {};
    Bytes const entry = stsd.subspan(16, entrySize - 8);
    bool const pictures = handler == fourCharCode("vide")
        && (head.type == fourCharCode("avc1") || head.type == fourCharCode("avc3")
            || head.type == fourCharCode("mp4v"));
    bool const sound = handler == fourCharCode("soun") && head.type == fourCharCode("mp4a");
    if (!pictures && !sound)
        return {};
    kept.format = head.type;
    return pictures ? readPictureEntry(entry, kept) : readSoundEntry(entry, kept);
}

// What the walk counts over the tracks: the movie header's time scale, the tracks of each
// kind, and the samples of the tracks so far times FFmpeg's passes over them.
struct Tracks {
    std::uint64_t movieTimeScale {1};
    int pictures {0};
    int sounds {0};
    std::uint64_t passedSamples {0};
};

// Checks one track and, when it holds pictures or sound the reader decodes, keeps it as
// FFmpeg is to read it.
std::string keepTrack(
    Bytes trak, std::int64_t fileSize, double maxSeconds, Tracks& tracks, KeptIndex& index) {
    auto found = findTrackBoxes(trak);
    auto& kept = found.kept;
    for (auto* box : {&kept.header, &kept.edits, &kept.mediaHeader, &kept.handler}) {
        if (auto refusal = cutToReader(*box); !refusal.empty())
            return refusal;
    }
    for (auto& table : kept.table) {
        if (auto refusal = cutToReader(table); !refusal.empty())
            return refusal;
    }
    Track track;
    if (kept.mediaHeader.found)
        readMediaHeader(kept.mediaHeader.type, kept.mediaHeader.body, track);
    if (kept.handler.found)
        readMediaHeader(kept.handler.type, kept.handler.body, track);
    if (track.timeScale == 0)
        track.timeScale = tracks.movieTimeScale;
    for (auto const& table : kept.table) {
        if (!table.found)
            continue;
        if (auto damaged = readSampleTable(table.type, table.body, track); !damaged.empty())
            return damaged;
    }
    if (kept.edits.found) {
        if (auto refusal = checkEdits(kept.edits.body, track); !refusal.empty())
            return refusal;
    }
    if ((track.handler == fourCharCode("vide") && ++tracks.pictures > 1)
        || (track.handler == fourCharCode("soun") && ++tracks.sounds > 1))
        return tooManyTracks;
    if (auto refusal = checkSamples(track, fileSize); !refusal.empty())
        return refusal;
    // Passes over many samples or many passes over a few: FFmpeg's work in the open and
    // the index it keeps, each at most what the longest movie of the fastest track makes in one.
    tracks.passedSamples += declaredSamples(track) * track.passes;
    if (double(tracks.passedSamples) > maxSeconds * maxSamplesPerSecond)
        return tooManySamples;
    if (!found.description.found)
        return {};
    auto described = readDescription(track.handler, found.description.body, kept.description);
    if (described.kept)
        index.tracks.push_back(std::move(kept));
    return described.refusal;
}

// Checks the index's body and keeps, in index, what FFmpeg is to read of it: the movie
// header and the tracks the reader decodes.
std::string keepIndex(Bytes moov, std::int64_t fileSize, double maxSeconds, KeptIndex& index) {
    // The tracks are counted before any is read: no more are read than a movie has.
    int trackBoxes = 0;
    auto refusal = forEachBox(moov, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("cmov"))
            return "The movie's index is compressed, which no movie the game plays is";
        if (type == fourCharCode("mvex"))
            return fragments;
        if (type == fourCharCode("trak") && ++trackBoxes > maxTracks)
            return tooManyTracks;
        if (type == fourCharCode("mvhd"))
            keepFirst(index.movieHeader, type, body);
        return {};
    });
    if (!refusal.empty())
        return refusal;
    if (refusal = cutToReader(index.movieHeader); !refusal.empty())
        return refusal;
    Tracks tracks;
    auto const& header = index.movieHeader;
    if (header.found)
        tracks.movieTimeScale
            = usableTimeScale(be32(header.body.data() + (header.body[0] == 1 ? 20 : 12)));
    return forEachBox(moov, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type != fourCharCode("trak"))
            return {};
        return keepTrack(body, fileSize, maxSeconds, tracks, index);
    });
}

}

void View::append(Piece piece) {
    VERIFY(piece.offset == size_ && piece.size >= 0
        && piece.bytes.size() <= std::uint64_t(piece.size));
    if (piece.size == 0)
        return;
    size_ += piece.size;
    pieces_.push_back(std::move(piece));
}

std::int64_t View::read(
    ReadAt const& file, std::int64_t offset, std::uint8_t* buffer, std::size_t size) const {
    if (offset < 0)
        return -1;
    std::size_t done = 0;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
        [](std::int64_t at, Piece const& p) { return at < p.offset; });
    if (piece != pieces_.begin())
        --piece;
    for (; piece != pieces_.end() && done < size; ++piece) {
        auto const at = offset + std::int64_t(done);
        if (at < piece->offset || at >= piece->offset + piece->size)
            continue;
        auto const within = at - piece->offset;
        auto const count
            = std::min<std::uint64_t>(size - done, std::uint64_t(piece->size - within));
        auto* to = buffer + done;
        if (piece->fromFile) {
            auto const got = file(at, to, std::size_t(count));
            if (got < 0)
                return -1;
            done += std::size_t(got);
            if (std::uint64_t(got) < count)
                break;
            continue;
        }
        std::uint64_t own = 0;
        if (std::uint64_t(within) < piece->bytes.size()) {
            own = std::min<std::uint64_t>(count, piece->bytes.size() - std::uint64_t(within));
            std::memcpy(to, piece->bytes.data() + within, std::size_t(own));
        }
        std::memset(to + own, 0, std::size_t(count - own));
        done += std::size_t(count);
    }
    return std::int64_t(done);
}

std::string check(ReadAt const& readAt, std::int64_t fileSize, double maxSeconds, View* view) {
    // The top-level boxes, each cut at the file's end, as far as heads can be read.
    struct TopBox {
        std::int64_t offset;
        std::int64_t span;
        Head head;
    };
    std::vector<TopBox> boxes;
    std::int64_t offset = 0;
    int moov = -1;
    while (int(boxes.size()) < maxTopLevelBoxes && offset < fileSize) {
        std::uint8_t bytes[16] = {};
        auto const got = readAt(offset, bytes, sizeof bytes);
        Head head;
        if (got < 0 || !readHead(bytes, std::size_t(got), head))
            break;
        auto const left = std::uint64_t(fileSize - offset);
        auto const span = std::int64_t(head.size == 0 ? left : std::min(head.size, left));
        if (std::uint64_t(span) < head.headSize)
            break;
        if (head.type == fourCharCode("moof") || head.type == fourCharCode("mfra"))
            return fragments;
        if (head.type == fourCharCode("moov") && moov < 0)
            moov = int(boxes.size());
        boxes.push_back({offset, span, head});
        offset += span;
    }
    if (moov < 0)
        return "The movie's index could not be found";

    auto const& index = boxes[std::size_t(moov)];
    auto const bodySize = std::uint64_t(index.span) - index.head.headSize;
    if (bodySize > maxIndexBytes)
        return "The movie's index is larger than the game reads";
    std::vector<std::uint8_t> body(bodySize);
    if (readAt(index.offset + std::int64_t(index.head.headSize), body.data(), body.size())
        != std::int64_t(body.size()))
        return "The movie's index could not be read";
    KeptIndex kept;
    if (auto refusal = keepIndex(body, fileSize, maxSeconds, kept); !refusal.empty())
        return refusal;
    std::vector<std::uint8_t> rebuilt;
    if (!writeIndex(kept, std::uint64_t(index.span), rebuilt))
        return "The movie's index could not be read";

    View checked;
    bool fileType = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto const& box = boxes[i];
        if (int(i) == moov) {
            checked.append({box.offset, box.span, false, std::move(rebuilt)});
        } else if (box.head.type == fourCharCode("mdat")
            || (box.head.type == fourCharCode("ftyp") && !fileType && int(i) < moov
                && std::uint64_t(box.span) <= maxFileTypeBytes)) {
            fileType = fileType || box.head.type == fourCharCode("ftyp");
            checked.append({box.offset, box.span, true, {}});
        } else {
            checked.append(freeSpace(box.offset, box.span));
        }
    }
    checked.append(freeSpace(offset, fileSize - offset));
    if (view)
        *view = std::move(checked);
    return {};
}

}
