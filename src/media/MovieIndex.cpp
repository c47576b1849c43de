#include <base/Verify.hpp>
#include <media/AudioFormat.hpp>
#include <media/MovieIndex.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace media::movieindex {

namespace {

using Bytes = std::span<std::uint8_t const>;

std::uint32_t be32(std::uint8_t const* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint64_t be64(std::uint8_t const* p) {
    return std::uint64_t(be32(p)) << 32 | be32(p + 4);
}

// A box's head: its type and its whole size, head included (0 when it runs to the end
// of what holds it); false when fewer bytes than a head are left or the size is smaller
// than the head itself, where readers stop.
struct Head {
    std::uint32_t type {0};
    std::uint64_t size {0};
    std::uint64_t headSize {8};
};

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

// Calls visit with the type and the body of each box laid one after another in bytes,
// in order, until visit answers a refusal. A box that runs past the end is cut there,
// as readers cut it.
template<typename Visit> std::string forEachBox(Bytes bytes, Visit&& visit) {
    Head head;
    while (readHead(bytes.data(), bytes.size(), head)) {
        auto const size
            = head.size == 0 ? bytes.size() : std::min<std::uint64_t>(head.size, bytes.size());
        if (auto refusal = visit(head.type, bytes.subspan(head.headSize, size - head.headSize));
            !refusal.empty())
            return refusal;
        bytes = bytes.subspan(size);
    }
    return {};
}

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
std::string const damagedTable = "The movie's index is damaged: a table runs past its box";
std::string const fragments = "The movie is in fragments, which no movie the game plays is";
std::string const damagedBox = "The movie's index is damaged: a box ends before its fields";
std::string const disorderedChunks
    = "The movie's index is damaged: its chunk table is out of order";
std::string const tooDense = "The movie declares more samples than its duration holds";

// FFmpeg takes a sample's duration above this for a negative correction: it counts a tick
// for it, and may shorten the samples after it down to a tick each.
constexpr std::uint32_t largestSampleTicks = 0xffffffffu - 480000;

// The boxes of one track that FFmpeg is given, as the walk found them: the first of each.
struct Leaf {
    std::uint32_t type {0};
    Bytes body;
    bool found {false};
};

void keepFirst(Leaf& leaf, std::uint32_t type, Bytes body) {
    if (!leaf.found)
        leaf = {type, body, true};
}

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
    return type == fourCharCode("elst") || type == fourCharCode("stsz")
        || type == fourCharCode("stz2")
        || std::any_of(std::begin(tableShapes), std::end(tableShapes),
            [type](TableShape const& s) { return s.type == type; });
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

// Cuts a box's body to the bytes FFmpeg's reader of it takes, which the view then writes
// alone: FFmpeg reads the fields and entries a box declares whatever its size, on into
// the boxes after it, and counts an edit list's entries from its size where the two
// disagree. A refusal when the body is shorter than those bytes.
std::string fitToReader(Leaf& leaf) {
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

// The tables of a sample table box that FFmpeg reads, in the order they are written.
enum Table { timeTable, compositionTable, syncTable, chunkTable, sizeTable, offsetTable, tables };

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

struct TrackBoxes {
    Leaf header;
    Leaf edits;
    Leaf mediaHeader;
    Leaf handler;
    Leaf description;
    Leaf table[tables];
};

// Finds the boxes FFmpeg needs where the format puts them (the track header and edit
// list, and below the media box its header, handler and sample table), the first of each.
TrackBoxes findTrackBoxes(Bytes trak) {
    TrackBoxes boxes;
    Leaf edts;
    Leaf mdia;
    Leaf minf;
    Leaf stbl;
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
            keepFirst(boxes.description, type, body);
        else if (int const table = tableOf(type); table >= 0)
            keepFirst(boxes.table[table], type, body);
        return {};
    });
    return boxes;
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

// Writes boxes into a buffer: a leaf at once, a container opened, filled, then closed.
class BoxWriter {
public:
    explicit BoxWriter(std::vector<std::uint8_t>& out)
        : out_(out) { }

    void put32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out_.push_back(std::uint8_t(value >> shift));
    }
    void put16(std::uint16_t value) {
        out_.push_back(std::uint8_t(value >> 8));
        out_.push_back(std::uint8_t(value));
    }
    void put(Bytes bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    std::size_t open(std::uint32_t type) {
        auto const at = out_.size();
        put32(0);
        put32(type);
        return at;
    }
    // Gives the box opened at at what was written since, or size bytes when they are more.
    void close(std::size_t at, std::uint64_t size = 0) {
        size = std::max<std::uint64_t>(size, out_.size() - at);
        for (int i = 0; i < 4; ++i)
            out_[at + std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
    }
    void leaf(Leaf const& leaf) {
        if (!leaf.found)
            return;
        auto const at = open(leaf.type);
        put(leaf.body);
        close(at);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// The fixed fields of a picture sample entry, before its boxes: reserved bytes, the data
// reference, the picture's size, resolution and name, its depth and colour table.
constexpr std::size_t pictureEntryFields = 78;
// Those of a sound sample entry of version 0; versions 1 and 2 add 16 and 36 bytes.
constexpr std::size_t soundEntryFields = 28;

// What became of a sample description: written, or left out (the track with it) when it
// is of no format the reader decodes or too short for its fields; or refused, saying why.
struct Written {
    bool written {false};
    std::string refusal;
};

// Rewrites a picture sample entry's body: its fields with a depth of 24 bits and no
// colour table (a depth of a few bits would make FFmpeg read a palette from the bytes
// after them), then the decoder's configuration boxes, each cut to what FFmpeg reads.
Written writePictureEntry(Bytes entry, BoxWriter& out) {
    if (entry.size() < pictureEntryFields)
        return {};
    out.put(entry.first(74));
    out.put16(24);
    out.put16(0xffff);
    Leaf configuration[4];
    std::uint32_t const kept[4]
        = {fourCharCode("avcC"), fourCharCode("esds"), fourCharCode("pasp"), fourCharCode("colr")};
    forEachBox(entry.subspan(pictureEntryFields), [&](std::uint32_t type, Bytes body) {
        for (int i = 0; i < 4; ++i)
            if (type == kept[i])
                keepFirst(configuration[i], type, body);
        return std::string();
    });
    for (auto& leaf : configuration) {
        if (auto refusal = fitToReader(leaf); !refusal.empty())
            return {false, refusal};
        out.leaf(leaf);
    }
    return {true, {}};
}

// Rewrites a sound sample entry's body as version 0 (whose fields FFmpeg reads the same
// way in every kind of file) with the channels, sample size and rate of the original,
// then its decoder configuration, which QuickTime files keep inside a "wave" box, cut to
// what FFmpeg reads.
Written writeSoundEntry(Bytes entry, BoxWriter& out) {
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
    out.put(entry.first(8));
    out.put16(0); // version
    out.put16(0); // revision
    out.put32(0); // vendor
    out.put16(std::uint16_t(channels));
    out.put16(std::uint16_t(sampleBits));
    out.put16(0); // compression
    out.put16(0); // packet size
    out.put32(rate);
    Leaf configuration;
    Leaf wave;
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
    if (auto refusal = fitToReader(configuration); !refusal.empty())
        return {false, refusal};
    out.leaf(configuration);
    return {true, {}};
}

// Writes the sample description FFmpeg reads: the first entry alone, when it is of a
// picture or sound format the reader decodes.
Written writeDescription(std::uint32_t handler, Bytes stsd, BoxWriter& out) {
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
    auto const box = out.open(fourCharCode("stsd"));
    out.put32(0); // version and flags
    out.put32(1); // entries
    auto const sampleEntry = out.open(head.type);
    auto written = pictures ? writePictureEntry(entry, out) : writeSoundEntry(entry, out);
    if (!written.written)
        return written;
    out.close(sampleEntry);
    out.close(box);
    return written;
}

// Checks one track and, when it holds pictures or sound the reader decodes, writes it as
// FFmpeg is to read it. movieTimeScale is the movie header's; pictureTracks and
// soundTracks count the tracks of each kind, passedSamples the samples of the tracks so
// far times FFmpeg's passes over them.
std::string rebuildTrack(Bytes trak, std::int64_t fileSize, double maxSeconds,
    std::uint64_t movieTimeScale, int& pictureTracks, int& soundTracks,
    std::uint64_t& passedSamples, std::vector<std::uint8_t>& out) {
    auto boxes = findTrackBoxes(trak);
    for (auto* leaf : {&boxes.header, &boxes.edits, &boxes.mediaHeader, &boxes.handler}) {
        if (auto refusal = fitToReader(*leaf); !refusal.empty())
            return refusal;
    }
    for (auto& table : boxes.table) {
        if (auto refusal = fitToReader(table); !refusal.empty())
            return refusal;
    }
    Track track;
    if (boxes.mediaHeader.found)
        readMediaHeader(boxes.mediaHeader.type, boxes.mediaHeader.body, track);
    if (boxes.handler.found)
        readMediaHeader(boxes.handler.type, boxes.handler.body, track);
    if (track.timeScale == 0)
        track.timeScale = movieTimeScale;
    for (auto const& table : boxes.table) {
        if (!table.found)
            continue;
        if (auto damaged = readSampleTable(table.type, table.body, track); !damaged.empty())
            return damaged;
    }
    if (boxes.edits.found) {
        if (auto refusal = checkEdits(boxes.edits.body, track); !refusal.empty())
            return refusal;
    }
    if ((track.handler == fourCharCode("vide") && ++pictureTracks > 1)
        || (track.handler == fourCharCode("soun") && ++soundTracks > 1))
        return tooManyTracks;
    if (auto refusal = checkSamples(track, fileSize); !refusal.empty())
        return refusal;
    // Passes over many samples or many passes over a few: FFmpeg's work in the open and
    // the index it keeps, each at most what the longest movie of the fastest track makes in one.
    passedSamples += declaredSamples(track) * track.passes;
    if (double(passedSamples) > maxSeconds * maxSamplesPerSecond)
        return tooManySamples;
    if (!boxes.description.found)
        return {};

    auto const start = out.size();
    BoxWriter writer(out);
    auto const box = writer.open(fourCharCode("trak"));
    writer.leaf(boxes.header);
    if (boxes.edits.found) {
        auto const edts = writer.open(fourCharCode("edts"));
        writer.leaf(boxes.edits);
        writer.close(edts);
    }
    auto const mdia = writer.open(fourCharCode("mdia"));
    writer.leaf(boxes.mediaHeader);
    writer.leaf(boxes.handler);
    auto const minf = writer.open(fourCharCode("minf"));
    auto const stbl = writer.open(fourCharCode("stbl"));
    if (auto written = writeDescription(track.handler, boxes.description.body, writer);
        !written.written) {
        out.resize(start);
        return written.refusal;
    }
    for (auto const& table : boxes.table)
        writer.leaf(table);
    writer.close(stbl);
    writer.close(minf);
    writer.close(mdia);
    writer.close(box);
    return {};
}

// Checks the index's body and writes, into out, the index FFmpeg is to read in its place,
// span bytes long: the movie header and the tracks the reader decodes, then free space.
std::string rebuildIndex(Bytes moov, std::uint64_t span, std::int64_t fileSize, double maxSeconds,
    std::vector<std::uint8_t>& out) {
    // The tracks are counted before any is read: no more are read than a movie has.
    int tracks = 0;
    Leaf movieHeader;
    auto refusal = forEachBox(moov, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type == fourCharCode("cmov"))
            return "The movie's index is compressed, which no movie the game plays is";
        if (type == fourCharCode("mvex"))
            return fragments;
        if (type == fourCharCode("trak") && ++tracks > maxTracks)
            return tooManyTracks;
        if (type == fourCharCode("mvhd"))
            keepFirst(movieHeader, type, body);
        return {};
    });
    if (!refusal.empty())
        return refusal;
    if (refusal = fitToReader(movieHeader); !refusal.empty())
        return refusal;
    std::uint64_t movieTimeScale = 1;
    if (movieHeader.found)
        movieTimeScale
            = usableTimeScale(be32(movieHeader.body.data() + (movieHeader.body[0] == 1 ? 20 : 12)));
    BoxWriter writer(out);
    auto const index = writer.open(fourCharCode("moov"));
    writer.leaf(movieHeader);
    int pictureTracks = 0;
    int soundTracks = 0;
    std::uint64_t passedSamples = 0;
    refusal = forEachBox(moov, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type != fourCharCode("trak"))
            return {};
        return rebuildTrack(body, fileSize, maxSeconds, movieTimeScale, pictureTracks, soundTracks,
            passedSamples, out);
    });
    if (!refusal.empty())
        return refusal;
    // Each box is written with a head no longer than its own and holds no more than it
    // did: the index never grows. What is left is free space (or, too short for a box's
    // head, zeros, which FFmpeg passes over at the end of a box).
    if (out.size() > span)
        return "The movie's index could not be read";
    auto const left = span - out.size();
    if (left >= 8) {
        writer.put32(std::uint32_t(left));
        writer.put32(fourCharCode("free"));
    }
    writer.close(index, span);
    return {};
}

// The view of a box of span bytes that FFmpeg is not to read: free space.
View::Piece freeSpace(std::int64_t offset, std::int64_t span) {
    View::Piece piece {offset, span, false, {}};
    BoxWriter writer(piece.bytes);
    if (std::uint64_t(span) > 0xffffffffu) {
        writer.put32(1);
        writer.put32(fourCharCode("free"));
        writer.put32(std::uint32_t(std::uint64_t(span) >> 32));
        writer.put32(std::uint32_t(span));
    } else if (span >= 8) {
        writer.put32(std::uint32_t(span));
        writer.put32(fourCharCode("free"));
    }
    return piece;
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
    std::vector<std::uint8_t> rebuilt;
    if (auto refusal = rebuildIndex(body, std::uint64_t(index.span), fileSize, maxSeconds, rebuilt);
        !refusal.empty())
        return refusal;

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
