// Apple IMA4 packets as a downloaded CAF file brings them: any bytes decode, as the
// channels the input's first byte gives (one to eight), into exactly 64 frames a whole
// packet, written within the room the decoder asks for; a trailing part packet gives
// nothing. Packets decode independently: each alone gives the frames it gave in the run,
// and each channel's block alone the samples of its channel.
#include "FuzzSupport.hpp"

#include <media/Ima4.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using media::Ima4;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    if (size == 0)
        return 0;
    std::size_t const channels = data[0] % 8 + 1;
    std::span<std::uint8_t const> const packets(data + 1, size - 1);
    std::size_t const packetBytes = Ima4::blockBytes * channels;
    std::size_t const whole = packets.size() / packetBytes;
    // Exactly the room the decoder's contract asks for: a sample past it is an overflow.
    std::vector<std::int16_t> out(whole * Ima4::framesPerPacket * channels);
    FUZZ_CHECK(Ima4::decode(packets, channels, out.data()) == whole * Ima4::framesPerPacket);

    std::vector<std::int16_t> alone(Ima4::framesPerPacket * channels);
    std::vector<std::int16_t> block(Ima4::framesPerPacket);
    for (std::size_t packet = 0; packet < whole; ++packet) {
        std::uint8_t const* bytes = packets.data() + packet * packetBytes;
        auto const* decoded = out.data() + packet * alone.size();
        Ima4::decodePacket(bytes, channels, alone.data());
        FUZZ_CHECK(std::equal(alone.begin(), alone.end(), decoded));
        for (std::size_t channel = 0; channel < channels; ++channel) {
            Ima4::decodeBlock(bytes + channel * Ima4::blockBytes, block.data(), 1);
            for (std::size_t frame = 0; frame < Ima4::framesPerPacket; ++frame)
                FUZZ_CHECK(block[frame] == decoded[frame * channels + channel]);
        }
    }
    return 0;
}
