#include <media/AudioFormat.hpp>
#include <media/MovieIndex.hpp>

#include <algorithm>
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
    // The samples as the size table, the time table and the chunk table count them.
    std::uint64_t samples {0};
    // The size of every sample when all have one; 0 for a table of sizes.
    std::uint64_t uniformSize {0};
    // The chunk table's runs (first chunk, samples a chunk) and the number of chunks.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns;
    std::uint64_t chunks {0};
};

std::string const tooManyTracks
    = "The movie has more tracks than a picture track and a sound track";
std::string const damagedTable = "The movie's index is damaged: a table runs past its box";

// Tables of the sample table box: the bytes before the entries, the bytes of an entry.
struct TableShape {
    std::uint32_t type;
    std::size_t head;
    std::size_t entry;
};
constexpr TableShape tableShapes[] = {
    {fourCharCode("stts"), 8, 8},
    {fourCharCode("ctts"), 8, 8},
    {fourCharCode("stss"), 8, 4},
    {fourCharCode("stps"), 8, 4},
    {fourCharCode("stsc"), 8, 12},
    {fourCharCode("stco"), 8, 4},
    {fourCharCode("co64"), 8, 8},
};

// Reads one box of the sample table into track; a refusal when its entries do not fit it.
std::string readSampleTable(std::uint32_t type, Bytes body, Track& track) {
    if (type == fourCharCode("stsz")) {
        if (body.size() < 12)
            return damagedTable;
        track.uniformSize = be32(body.data() + 4);
        std::uint64_t const count = be32(body.data() + 8);
        if (track.uniformSize == 0 && count * 4 > body.size() - 12)
            return damagedTable;
        track.samples = std::max(track.samples, count);
        return {};
    }
    if (type == fourCharCode("stz2")) {
        if (body.size() < 12)
            return damagedTable;
        std::uint64_t const bits = body[7];
        std::uint64_t const count = be32(body.data() + 8);
        if (count * bits > (body.size() - 12) * 8)
            return damagedTable;
        track.samples = std::max(track.samples, count);
        return {};
    }
    auto shape = std::find_if(std::begin(tableShapes), std::end(tableShapes),
        [type](TableShape const& s) { return s.type == type; });
    if (shape == std::end(tableShapes))
        return {};
    if (body.size() < shape->head)
        return damagedTable;
    std::uint64_t const entries = be32(body.data() + 4);
    if (entries * shape->entry > body.size() - shape->head)
        return damagedTable;
    auto const* entry = body.data() + shape->head;
    if (type == fourCharCode("stts")) {
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < entries; ++i, entry += 8)
            total += be32(entry);
        track.samples = std::max(track.samples, total);
    } else if (type == fourCharCode("stsc")) {
        track.chunkRuns.clear();
        for (std::uint64_t i = 0; i < entries; ++i, entry += 12)
            track.chunkRuns.emplace_back(be32(entry), be32(entry + 4));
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

// The media header (its time scale and duration) and the handler (what the track holds).
void readMediaHeader(std::uint32_t type, Bytes body, Track& track) {
    if (type == fourCharCode("hdlr") && body.size() >= 12) {
        track.handler = be32(body.data() + 8);
    } else if (type == fourCharCode("mdhd") && !body.empty()) {
        bool const wide = body[0] == 1;
        if (body.size() < (wide ? 32u : 20u))
            return;
        std::uint32_t const scale = be32(body.data() + (wide ? 20 : 12));
        std::uint64_t const duration = wide ? be64(body.data() + 24) : be32(body.data() + 16);
        // All ones: a duration the file does not know.
        bool const known = wide ? duration != ~std::uint64_t(0) : duration != 0xffffffffu;
        if (scale > 0 && known)
            track.seconds = double(duration) / scale;
    }
}

std::string readTrack(Bytes trak, Track& track) {
    return forEachBox(trak, [&](std::uint32_t trakChild, Bytes mdia) -> std::string {
        if (trakChild != fourCharCode("mdia"))
            return {};
        return forEachBox(mdia, [&](std::uint32_t mdiaChild, Bytes body) -> std::string {
            readMediaHeader(mdiaChild, body, track);
            if (mdiaChild != fourCharCode("minf"))
                return {};
            return forEachBox(body, [&](std::uint32_t minfChild, Bytes stbl) -> std::string {
                if (minfChild != fourCharCode("stbl"))
                    return {};
                return forEachBox(stbl, [&](std::uint32_t type, Bytes table) {
                    return readSampleTable(type, table, track);
                });
            });
        });
    });
}

std::string checkSamples(Track const& track, std::int64_t fileSize, double maxSeconds) {
    auto const samples = std::max(track.samples, chunkSamples(track));
    // Every sample takes at least a byte of the file.
    auto const sampleBytes = std::max<std::uint64_t>(track.uniformSize, 1);
    if (samples > std::uint64_t(fileSize) / sampleBytes)
        return "The movie declares more samples than its file holds";
    if (double(samples) > maxSeconds * maxSamplesPerSecond)
        return "The movie declares more samples than the game plays";
    if (track.seconds > 0 && double(samples) > (track.seconds + 1) * maxSamplesPerSecond)
        return "The movie declares more samples than its duration holds";
    return {};
}

std::string checkIndex(Bytes moov, std::int64_t fileSize, double maxSeconds) {
    // The tracks are counted before any is read: no more are read than a movie has.
    int tracks = 0;
    auto refusal = forEachBox(moov, [&](std::uint32_t type, Bytes) -> std::string {
        if (type == fourCharCode("cmov"))
            return "The movie's index is compressed, which no movie the game plays is";
        if (type == fourCharCode("mvex"))
            return "The movie is in fragments, which no movie the game plays is";
        if (type == fourCharCode("trak") && ++tracks > maxTracks)
            return tooManyTracks;
        return {};
    });
    if (!refusal.empty())
        return refusal;
    int pictureTracks = 0;
    int soundTracks = 0;
    return forEachBox(moov, [&](std::uint32_t type, Bytes body) -> std::string {
        if (type != fourCharCode("trak"))
            return {};
        Track track;
        if (auto damaged = readTrack(body, track); !damaged.empty())
            return damaged;
        if ((track.handler == fourCharCode("vide") && ++pictureTracks > 1)
            || (track.handler == fourCharCode("soun") && ++soundTracks > 1))
            return tooManyTracks;
        return checkSamples(track, fileSize, maxSeconds);
    });
}

}

std::string check(ReadAt const& readAt, std::int64_t fileSize, double maxSeconds) {
    std::int64_t offset = 0;
    for (int box = 0; box < maxTopLevelBoxes && offset < fileSize; ++box) {
        std::uint8_t bytes[16] = {};
        auto const got = readAt(offset, bytes, sizeof bytes);
        Head head;
        if (got < 0 || !readHead(bytes, std::size_t(got), head))
            break;
        auto const left = std::uint64_t(fileSize - offset);
        auto const size = head.size == 0 ? left : head.size;
        if (head.type == fourCharCode("moof"))
            return "The movie is in fragments, which no movie the game plays is";
        if (head.type == fourCharCode("moov")) {
            auto const bodySize = std::min(size, left) - head.headSize;
            if (bodySize > maxIndexBytes)
                return "The movie's index is larger than the game reads";
            std::vector<std::uint8_t> moov(bodySize);
            if (readAt(offset + std::int64_t(head.headSize), moov.data(), moov.size())
                != std::int64_t(moov.size()))
                return "The movie's index could not be read";
            return checkIndex(moov, fileSize, maxSeconds);
        }
        if (size > left)
            break;
        offset += std::int64_t(size);
    }
    return "The movie's index could not be found";
}

}
