// Sound files as downloaded content may bring them (the game's sounds and music fall back
// to the data folder): any bytes open as a sound file or are refused with a reason. An
// opened file is read as the game reads it: packets into the music queue's 64 KiB buffers
// from the first to the end, and, for one or two channels, decoded to 16-bit PCM as the
// sound effects are. Every read stays within its buffer and gives whole packets; the
// start and end of the packets are kept; decoding gives no more than the file declares,
// and, for a CAF file, the same frames again after a seek to the start. The work per input is
// bounded.
#include "FuzzSupport.hpp"

#include <media/AudioFile.hpp>
#include <media/ExtAudioFile.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using media::AudioFile;
using media::ExtAudioFile;
namespace status = media::status;

namespace {

// The music queue's buffer, and the reads and frames one input may take.
constexpr std::uint32_t bufferBytes = 65536;
constexpr int maxReads = 64;
constexpr std::uint32_t decodeFrames = 4096;
constexpr int maxDecodes = 32;

// One read of at most wanted packets from start into the first capacity bytes of buffer.
struct Read {
    media::Status status;
    std::uint32_t packets;
    std::uint32_t bytes;
};

Read readFrom(AudioFile& file, std::int64_t start, std::uint32_t wanted,
    std::vector<std::uint8_t>& buffer, std::uint32_t capacity,
    std::vector<media::PacketDescription>& descriptions) {
    Read read {status::ok, wanted, 0};
    descriptions.resize(std::max<std::size_t>(descriptions.size(), wanted));
    read.status = file.readPackets(start, read.packets, buffer.data(), capacity, read.bytes,
        file.dataFormat().isConstantBitRate() ? nullptr : descriptions.data());
    FUZZ_CHECK(read.packets <= wanted && read.bytes <= capacity);
    return read;
}

void readPackets(AudioFile& file) {
    auto const format = file.dataFormat();
    FUZZ_CHECK(format.sampleRate > 0 && format.channelsPerFrame > 0);
    std::uint32_t const upperBound = file.packetSizeUpperBound();
    FUZZ_CHECK(upperBound > 0);
    std::uint64_t const count = file.packetCount();
    // Exactly the room each read is given: a byte past it is an overflow.
    std::vector<std::uint8_t> buffer(bufferBytes);
    std::vector<media::PacketDescription> descriptions;

    // Below the first packet and past the last there is nothing to read.
    Read read = readFrom(file, -1, 1, buffer, bufferBytes, descriptions);
    FUZZ_CHECK(read.status == status::invalidPacketOffset && read.packets == 0 && read.bytes == 0);
    if (count < std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        read = readFrom(file, std::int64_t(count) + 1, 1, buffer, bufferBytes, descriptions);
        FUZZ_CHECK(read.status == status::invalidPacketOffset && read.packets == 0);
    }
    if (upperBound > bufferBytes)
        return;
    if (count > 0) {
        // Room for less than one packet reads none.
        read = readFrom(file, 0, 1, buffer, upperBound - 1, descriptions);
        FUZZ_CHECK(read.status == status::bufferTooSmall || read.status == status::ok);
        FUZZ_CHECK(read.packets == 0 && read.bytes == 0);
    }

    std::uint32_t const perRead = bufferBytes / upperBound;
    std::int64_t next = 0;
    for (int i = 0; i < maxReads; ++i) {
        read = readFrom(file, next, perRead, buffer, bufferBytes, descriptions);
        FUZZ_CHECK(read.status == status::ok);
        if (format.isConstantBitRate())
            FUZZ_CHECK(read.bytes == read.packets * format.bytesPerPacket);
        if (read.packets == 0)
            break;
        next += read.packets;
    }
}

bool isCaf(std::vector<std::uint8_t> const& bytes) {
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "caff");
}

void decode(std::vector<std::uint8_t> const& bytes) {
    media::Status opened = status::ok;
    auto file = ExtAudioFile::openData(bytes, &opened);
    FUZZ_CHECK(file && opened == status::ok);
    media::StreamFormat format;
    FUZZ_CHECK(file->fileDataFormat(format) == status::ok);
    if (format.channelsPerFrame > 2)
        return;
    auto const client = media::StreamFormat::pcm16(format.sampleRate, format.channelsPerFrame);
    FUZZ_CHECK(file->setClientFormat(client) == status::ok);
    std::int64_t length = 0;
    FUZZ_CHECK(file->fileLengthFrames(length) == status::ok && length >= 0);

    std::size_t const channels = format.channelsPerFrame;
    std::vector<std::int16_t> first;
    std::vector<std::int16_t> samples(decodeFrames * channels);
    std::int64_t total = 0;
    for (int i = 0; i < maxDecodes; ++i) {
        std::uint32_t frames = decodeFrames;
        FUZZ_CHECK(file->read(frames, samples.data()) == status::ok);
        FUZZ_CHECK(frames <= decodeFrames);
        if (i == 0)
            first.assign(samples.begin(), samples.begin() + std::ptrdiff_t(frames * channels));
        total += frames;
        if (frames == 0)
            break;
    }
    FUZZ_CHECK(total <= length);

    FUZZ_CHECK(file->seek(0) == status::ok);
    std::uint32_t frames = decodeFrames;
    FUZZ_CHECK(file->read(frames, samples.data()) == status::ok);
    FUZZ_CHECK(frames <= decodeFrames);
    // The CAF reader decodes from the packet table, so the start reads the same again. The
    // decoders under libsndfile (MPEG, Vorbis, FLAC) resynchronise on damaged frames from
    // wherever they stand, and a damaged stream may start differently after a seek.
    if (!isCaf(bytes))
        return;
    FUZZ_CHECK(frames * channels == first.size());
    FUZZ_CHECK(std::equal(first.begin(), first.end(), samples.begin()));
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    std::vector<std::uint8_t> bytes(data, data + size);
    media::Status opened = status::ok;
    auto file = AudioFile::openData(bytes, &opened);
    if (!file) {
        FUZZ_CHECK(opened != status::ok);
        return 0;
    }
    FUZZ_CHECK(opened == status::ok);
    readPackets(*file);
    decode(bytes);
    return 0;
}

// libsndfile leaks its Vorbis stream information when it fails to open a damaged Ogg
// Vorbis file (sf_open_virtual answers null, leaving nothing to close): a fault of the
// library, not of the reader, and a few kilobytes a refused file.
extern "C" char const* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
