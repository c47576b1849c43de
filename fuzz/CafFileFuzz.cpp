// CAF files as downloaded content may bring them (the game's sounds and music fall back
// to the data folder): any bytes read as a CAF file or are refused, a file of another
// type as such. What a file read gives lies within it: the audio data and the magic
// cookie; its description has a rate and channels, its packet table no negative count.
#include "FuzzSupport.hpp"

#include <media/CafFile.hpp>
#include <media/DataSource.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

using media::CafFile;
namespace status = media::status;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    auto source = media::DataSource::fromBytes(std::vector<std::uint8_t>(data, data + size));
    CafFile caf;
    media::Status const read = CafFile::read(*source, caf);
    if (!CafFile::isCaf(*source)) {
        FUZZ_CHECK(read == status::unsupportedFileType);
        return 0;
    }
    FUZZ_CHECK(read == status::ok || read == status::invalidFile);
    if (read != status::ok)
        return 0;
    auto const fileSize = std::int64_t(size);
    FUZZ_CHECK(caf.format.sampleRate > 0 && caf.format.channelsPerFrame > 0);
    // After the file header, the data chunk's header and its edit count.
    FUZZ_CHECK(caf.dataOffset >= 8 + 12 + 4 && caf.dataSize >= 0);
    FUZZ_CHECK(caf.dataOffset + caf.dataSize <= fileSize);
    FUZZ_CHECK(std::int64_t(caf.magicCookie.size()) <= fileSize);
    if (caf.packetTable) {
        auto const& table = *caf.packetTable;
        FUZZ_CHECK(table.numberPackets >= 0 && table.numberValidFrames >= 0);
        FUZZ_CHECK(table.primingFrames >= 0 && table.remainderFrames >= 0);
    }
    // Reading is a function of the bytes alone.
    CafFile again;
    FUZZ_CHECK(CafFile::read(*source, again) == status::ok);
    FUZZ_CHECK(again.format == caf.format && again.dataOffset == caf.dataOffset
        && again.dataSize == caf.dataSize && again.magicCookie == caf.magicCookie);
    return 0;
}
