// Packets of a sound file turned into 16-bit PCM, as the queue and the decoding reader
// turn a downloaded file's packets. The input gives the stream's format (five bytes:
// kind, flags, bits, channels, the count of packet descriptions), the descriptions (a
// signed 16-bit start and an unsigned 16-bit size each) and then the data. The decoder
// appends exactly the frames it answers, whole frames of its channels, and leaves what
// out held before: linear PCM as it is, IMA4 as 64 frames a 34-byte block a channel;
// packets outside the data and a trailing part packet give nothing.
#include "FuzzSupport.hpp"

#include <media/AudioFormat.hpp>
#include <media/PacketDecoder.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

using media::PacketDecoder;
using media::StreamFormat;

namespace {

constexpr std::size_t formatBytes = 5;
constexpr std::size_t descriptionBytes = 4;

std::uint32_t formatOf(std::uint8_t kind) {
    switch (kind % 3) {
    case 0:
        return media::formatLinearPCM;
    case 1:
        return media::formatAppleIMA4;
    default:
        return media::fourCharCode("aac ");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    if (size < formatBytes)
        return 0;
    StreamFormat format;
    format.sampleRate = 22050;
    format.formatID = formatOf(data[0]);
    format.formatFlags = data[1];
    format.bitsPerChannel = data[2];
    format.channelsPerFrame = data[3] % 9;
    std::size_t const count = data[4] % 17;
    if (size < formatBytes + count * descriptionBytes)
        return 0;
    std::vector<media::PacketDescription> descriptions(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const* p = data + formatBytes + i * descriptionBytes;
        descriptions[i].startOffset = std::int16_t((p[0] << 8) | p[1]);
        descriptions[i].dataByteSize = std::uint32_t((p[2] << 8) | p[3]);
    }
    std::span<std::uint8_t const> const packets(data + formatBytes + count * descriptionBytes,
        size - formatBytes - count * descriptionBytes);

    namespace flags = media::formatFlags;
    bool const linear16 = format.formatID == media::formatLinearPCM && format.bitsPerChannel == 16
        && (format.formatFlags & flags::isSignedInteger)
        && !(format.formatFlags & (flags::isFloat | flags::isBigEndian));
    bool const decodable
        = format.channelsPerFrame > 0 && (linear16 || format.formatID == media::formatAppleIMA4);
    FUZZ_CHECK(PacketDecoder::canDecode(format) == decodable);

    std::size_t const channels = format.channelsPerFrame;
    auto framesOf = [&](std::size_t bytes) -> std::size_t {
        if (!decodable)
            return 0;
        if (format.formatID == media::formatAppleIMA4)
            return bytes / (34 * channels) * 64;
        return bytes / (2 * channels);
    };
    std::size_t expected = 0;
    if (descriptions.empty()) {
        expected = framesOf(packets.size());
    } else {
        for (auto const& packet : descriptions) {
            if (packet.startOffset >= 0
                && std::size_t(packet.startOffset) + packet.dataByteSize <= packets.size())
                expected += framesOf(packet.dataByteSize);
        }
    }

    // What out held before stays as it was.
    std::vector<std::int16_t> const before {1, -2, 3};
    std::vector<std::int16_t> out = before;
    std::size_t const frames = PacketDecoder::decode(format, packets, descriptions, out);
    FUZZ_CHECK(frames == expected);
    FUZZ_CHECK(out.size() == before.size() + frames * channels);
    FUZZ_CHECK(std::equal(before.begin(), before.end(), out.begin()));
    if (linear16 && descriptions.empty() && frames > 0)
        FUZZ_CHECK(
            std::memcmp(out.data() + before.size(), packets.data(), frames * channels * 2) == 0);
    return 0;
}
