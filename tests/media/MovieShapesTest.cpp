// Movies shaped to cost more than a movie of the game, each made here from an honest one:
// more H.264 parameter sets than a movie has, in its configuration or in its packets,
// pictures that need more than the decoder's budget from the stream's header on, sound
// samples holding thousands of frames with and without durations. Through the player's
// decoder, paused at the start and playing, each is refused with a clear error or plays;
// the process grows by less than a movie's budget, and the sound lasts no longer than
// the movie.
#include <base/Allocator.hpp>
#include <media/H264ParameterSets.hpp>
#include <media/MovieBudget.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/MovieBoxes.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include "MovieChild.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using media::MovieDecoder;
using media::MovieReader;
using namespace test::boxes;
namespace budget = media::moviebudget;

namespace {

char const* const overBudget = "The movie's pictures need more memory than the game gives a movie";
char const* const longSound = "The movie's sound is longer than its samples' durations";

// An AAC frame of the test movies: 1024 samples at 44.1 kHz.
constexpr double aacFrameSeconds = 1024.0 / 44100;
// What the sound may last beyond the movie: the one frame a sample may give beyond its
// duration, and the encoder's first frame, which the edit list of a movie made here skips
// (the shapes' sound has none).
constexpr double soundBeyondMovie = 2 * aacFrameSeconds;

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The samples of a track, as its tables place them in the file.
std::vector<std::string> samplesOf(MovieBox& track, std::string const& file) {
    auto const& sizes = track.find("stsz")->body;
    auto const& runs = track.find("stsc")->body;
    auto const& offsets = track.find("stco")->body;
    std::uint32_t const uniform = readBe32(sizes, 4);
    std::uint32_t const count = readBe32(sizes, 8);
    std::uint32_t const chunks = readBe32(offsets, 4);
    std::uint32_t const runCount = readBe32(runs, 4);
    std::vector<std::string> samples;
    for (std::uint32_t chunk = 1, run = 0; chunk <= chunks && samples.size() < count; ++chunk) {
        while (run + 1 < runCount && readBe32(runs, 8 + (run + 1) * 12) <= chunk)
            ++run;
        std::size_t at = readBe32(offsets, 8 + (chunk - 1) * 4);
        auto const perChunk = readBe32(runs, 8 + run * 12 + 4);
        for (std::uint32_t i = 0; i < perChunk && samples.size() < count; ++i) {
            auto const size = uniform ? uniform : readBe32(sizes, 12 + samples.size() * 4);
            samples.push_back(file.substr(at, size));
            at += size;
        }
    }
    return samples;
}

// Lays the tracks' samples out anew in the media data box, one a chunk, in the order of
// the tracks given (those of a sound track first keep it ahead of the pictures).
void placeSamples(std::vector<MovieBox>& file,
    std::vector<std::pair<MovieBox*, std::vector<std::string>>> const& tracks) {
    std::string media;
    std::vector<std::vector<std::size_t>> at;
    for (auto const& [track, samples] : tracks) {
        std::string sizes;
        at.emplace_back();
        for (auto const& sample : samples) {
            at.back().push_back(media.size());
            sizes += be32(std::uint32_t(sample.size()));
            media += sample;
        }
        auto const count = be32(std::uint32_t(samples.size()));
        track->find("stsz")->body = zeros(4) + be32(0) + count + sizes;
        track->find("stsc")->body = zeros(4) + be32(1) + be32(1) + be32(1) + be32(1);
    }
    auto mdat = std::find_if(
        file.begin(), file.end(), [](MovieBox const& b) { return b.type == "mdat"; });
    mdat->body = media;
    // The offsets' table has the same size whatever they are: its box is sized once,
    // then filled with the media's place.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t mediaStart = 8;
        for (auto box = file.begin(); box != mdat; ++box)
            mediaStart += writeMovieBoxes({*box}).size();
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            std::string offsets;
            for (auto offset : at[t])
                offsets += be32(std::uint32_t(mediaStart + offset));
            tracks[t].first->find("stco")->body
                = zeros(4) + be32(std::uint32_t(at[t].size())) + offsets;
        }
    }
}

// The bits of a NAL unit's payload after its head byte, without emulation prevention.
std::vector<bool> unitBits(std::string const& unit) {
    std::vector<bool> bits;
    int zeros = 0;
    for (std::size_t i = 1; i < unit.size(); ++i) {
        auto const byte = std::uint8_t(unit[i]);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    }
    return bits;
}

std::uint32_t takeCode(std::vector<bool> const& bits, std::size_t& at) {
    int zeros = 0;
    while (!bits[at++])
        ++zeros;
    std::uint32_t value = 1;
    for (int i = 0; i < zeros; ++i)
        value = value << 1 | bits[at++];
    return value - 1;
}

void putCode(std::vector<bool>& bits, std::uint32_t value) {
    std::uint32_t const coded = value + 1;
    int width = 0;
    while (coded >> width)
        ++width;
    bits.insert(bits.end(), std::size_t(width - 1), false);
    for (int b = width - 1; b >= 0; --b)
        bits.push_back((coded >> b) & 1);
}

// A unit of that head byte holding bits, ended and aligned, with emulation prevention.
std::string unitOf(char head, std::vector<bool> bits) {
    bits.push_back(true);
    while (bits.size() % 8)
        bits.push_back(false);
    std::string unit(1, head);
    int zeros = 0;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t b = 0; b < 8; ++b)
            byte = std::uint8_t(byte << 1 | bits[i + b]);
        if (zeros >= 2 && byte <= 3) {
            unit += char(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        unit += char(byte);
    }
    return unit;
}

// The picture parameter set pps given the id id.
std::string withPictureSetId(std::string const& pps, std::uint32_t id) {
    auto const bits = unitBits(pps);
    std::size_t at = 0;
    takeCode(bits, at);
    auto const sequence = takeCode(bits, at);
    auto last = bits.size();
    while (last > 0 && !bits[last - 1])
        --last;
    std::vector<bool> rebuilt;
    putCode(rebuilt, id);
    putCode(rebuilt, sequence);
    rebuilt.insert(
        rebuilt.end(), bits.begin() + std::ptrdiff_t(at), bits.begin() + std::ptrdiff_t(last - 1));
    return unitOf(pps[0], rebuilt);
}

// An H.264 movie's configuration record ("avcC") as a box in its sample entry.
struct Configuration {
    MovieBox* descriptions;
    std::size_t at;
    std::size_t size;

    std::string record() const { return descriptions->body.substr(at + 8, size - 8); }
};

Configuration configurationOf(MovieBox& track) {
    auto* stsd = track.find("stsd");
    // The table's head, the entry's head and fields, then its boxes.
    auto const at = stsd->body.find("avcC") - 4;
    return {stsd, at, readBe32(stsd->body, at)};
}

// Puts record in place of the configuration's.
void replaceRecord(Configuration const& configuration, std::string const& record) {
    auto& descriptions = configuration.descriptions->body;
    auto const newBox = box("avcC", record);
    descriptions.replace(configuration.at, configuration.size, newBox);
    // The sample entry holding it, after the table's head, grows by as much.
    auto const entrySize = readBe32(descriptions, 8) + newBox.size() - configuration.size;
    descriptions.replace(8, 4, be32(std::uint32_t(entrySize)));
}

// The record's sequence parameter set and first picture parameter set.
std::pair<std::string, std::string> parameterSets(std::string const& record) {
    std::size_t at = 6;
    auto const spsSize = std::size_t(std::uint8_t(record[at])) << 8 | std::uint8_t(record[at + 1]);
    auto const sps = record.substr(at + 2, spsSize);
    at += 2 + spsSize + 1;
    auto const ppsSize = std::size_t(std::uint8_t(record[at])) << 8 | std::uint8_t(record[at + 1]);
    return {sps, record.substr(at + 2, ppsSize)};
}

std::vector<MovieBox> parsedMovie(
    test::TestMovie const& spec, test::TempDir const& dir, std::string& bytes) {
    auto const path = dir.path() / "made.mp4";
    EXPECT_EQ(spec.write(path), "");
    bytes = readFile(path);
    return parseMovieBoxes(bytes);
}

// An H.264 movie whose configuration lists count picture parameter sets, ids 0 on.
std::string withConfiguredSets(
    test::TestMovie const& spec, test::TempDir const& dir, std::uint32_t count) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto const configuration = configurationOf(*tracksOf(file, "vide").front());
    auto const record = configuration.record();
    auto const [sps, pps] = parameterSets(record);
    // After the lists, the high profiles' fields stay as they were.
    auto const tail = record.substr(6 + 2 + sps.size() + 1 + 2 + pps.size());
    std::string rebuilt
        = record.substr(0, 5) + char(0xe1) + be16(std::uint32_t(sps.size())) + sps + char(count);
    for (std::uint32_t id = 0; id < count; ++id) {
        auto const set = withPictureSetId(pps, id);
        rebuilt += be16(std::uint32_t(set.size())) + set;
    }
    rebuilt += tail;
    replaceRecord(configuration, rebuilt);
    return writeMovieBoxes(file);
}

// An H.264 movie behind its own configuration whose packets each begin with a picture
// parameter set, the first packet with first of them, of ids 0 to count - 1 and again.
std::string withInBandSets(test::TestMovie const& spec, test::TempDir const& dir,
    std::uint32_t count, std::uint32_t first = 1) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto* track = tracksOf(file, "vide").front();
    auto const pps = parameterSets(configurationOf(*track).record()).second;
    auto samples = samplesOf(*track, bytes);
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::string sets;
        for (std::uint32_t n = 0; n < (i == 0 ? first : 1); ++n, id = (id + 1) % count) {
            auto const set = withPictureSetId(pps, id);
            sets += be32(std::uint32_t(set.size())) + set;
        }
        samples[i] = sets + samples[i];
    }
    placeSamples(file, {{track, samples}});
    return writeMovieBoxes(file);
}

// A movie whose sound is one sample of frames raw AAC frames (its smallest, again and
// again), that sample lasting ticks of the track's time scale.
std::string withSoundInOneSample(test::TestMovie const& spec, test::TempDir const& dir,
    std::size_t frames, std::uint32_t ticks) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto* pictures = tracksOf(file, "vide").front();
    auto* sound = tracksOf(file, "soun").front();
    auto const soundSamples = samplesOf(*sound, bytes);
    auto const smallest = *std::min_element(soundSamples.begin(), soundSamples.end(),
        [](std::string const& a, std::string const& b) { return a.size() < b.size(); });
    std::string sample;
    for (std::size_t i = 0; i < frames; ++i)
        sample += smallest;
    sound->find("stts")->body = zeros(4) + be32(1) + be32(1) + be32(ticks);
    // Without the edit that skips the encoder's first samples, which would take the one
    // sample's first frame for them.
    std::erase_if(sound->children, [](MovieBox const& b) { return b.type == "edts"; });
    auto const pictureSamples = samplesOf(*pictures, bytes);
    placeSamples(file, {{sound, {sample}}, {pictures, pictureSamples}});
    return writeMovieBoxes(file);
}

// The head bytes' types of the units the shapes below add or drop.
constexpr char seiUnit = 6;
constexpr char fillerUnit = 12;

int unitType(std::string const& unit) {
    return unit.empty() ? -1 : unit[0] & 0x1f;
}

// The bytes of a unit's length ahead of each unit in a track's packets, as its configuration
// record says.
int lengthSizeOf(std::string const& record) {
    return (std::uint8_t(record[4]) & 3) + 1;
}

// The NAL units of a packet, each after its length in lengthSize bytes.
std::vector<std::string> unitsOf(std::string const& packet, int lengthSize) {
    std::vector<std::string> units;
    for (std::size_t at = 0; at + std::size_t(lengthSize) <= packet.size();) {
        std::size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = length << 8 | std::uint8_t(packet[at++]);
        units.push_back(packet.substr(at, length));
        at += length;
    }
    return units;
}

// Units, each after its length in lengthSize bytes.
std::string lengthPrefixed(std::vector<std::string> const& units, int lengthSize) {
    std::string packet;
    for (auto const& unit : units) {
        EXPECT_LT(unit.size(), std::size_t(1) << (8 * lengthSize)) << "a unit too long";
        for (int i = lengthSize - 1; i >= 0; --i)
            packet += char(unit.size() >> (8 * i) & 0xff);
        packet += unit;
    }
    return packet;
}

// The samples (from 0) of a track's key pictures.
std::vector<std::size_t> keySamples(MovieBox& track) {
    auto const& table = track.find("stss")->body;
    std::vector<std::size_t> keys;
    for (std::uint32_t i = 0; i < readBe32(table, 4); ++i)
        keys.push_back(readBe32(table, 8 + i * 4) - 1);
    return keys;
}

// Picture parameter sets of ids 0 to count - 1, made from pps.
std::vector<std::string> pictureSetsFrom(std::string const& pps, std::uint32_t count) {
    std::vector<std::string> sets;
    for (std::uint32_t id = 0; id < count; ++id)
        sets.push_back(withPictureSetId(pps, id));
    return sets;
}

// A configuration record as an "avcC" box holds it, of like's profile and level without
// compatibility flags (FFmpeg's decoder takes a packet for a record only then): units after
// lengths of lengthSize bytes, the sequence parameter set sps and the picture parameter sets.
std::string recordOf(std::string const& like, int lengthSize, std::string const& sps,
    std::vector<std::string> const& pictureSets) {
    std::string record = like.substr(0, 2) + char(0) + like.substr(3, 1)
        + char(0xfc | (lengthSize - 1)) + char(0xe1) + be16(std::uint32_t(sps.size())) + sps
        + char(pictureSets.size());
    for (auto const& set : pictureSets)
        record += be16(std::uint32_t(set.size())) + set;
    return record;
}

// A full-HD movie cut into slices a one-byte length holds, its configuration saying so and its
// packets' units after one-byte lengths, whose first packet ends in count one-byte filler
// units: FFmpeg's decoder keeps a slot for each unit of the largest packet it has split until
// it closes. The encoder's note of its settings (a unit of its own, longer than a one-byte
// length holds) is left out.
std::string withManyUnitsInFirstPacket(
    test::TestMovie const& spec, test::TempDir const& dir, std::size_t count) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto* track = tracksOf(file, "vide").front();
    auto const configuration = configurationOf(*track);
    auto record = configuration.record();
    int const lengthSize = lengthSizeOf(record);
    record[4] = char(0xfc);
    auto samples = samplesOf(*track, bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto units = unitsOf(samples[i], lengthSize);
        std::erase_if(units, [](std::string const& unit) { return unitType(unit) == seiUnit; });
        if (i == 0)
            units.insert(units.end(), count, std::string(1, fillerUnit));
        samples[i] = lengthPrefixed(units, 1);
    }
    replaceRecord(configuration, record);
    placeSamples(file, {{track, samples}});
    return writeMovieBoxes(file);
}

// A movie whose packet before its second key picture is a configuration record of its own
// (FFmpeg's decoder takes a packet that reads as one for a new configuration): its sequence
// parameter set, its head byte sequenceHead, then count picture parameter sets, ids 0 on; the
// packets after it hold their units after lengths of lengthSize bytes, the first of them
// inBand picture parameter sets ahead of its picture, ids 0 on. The picture that packet held
// is not decoded.
std::string withRecordInPacket(test::TestMovie const& spec, test::TempDir const& dir,
    char sequenceHead, std::uint32_t count, int lengthSize = 4, std::uint32_t inBand = 0) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto* track = tracksOf(file, "vide").front();
    auto const configured = configurationOf(*track).record();
    auto [sps, pps] = parameterSets(configured);
    int const configuredLength = lengthSizeOf(configured);
    auto samples = samplesOf(*track, bytes);
    auto const second = keySamples(*track).at(1);
    sps[0] = sequenceHead;
    samples[second - 1] = recordOf(configured, lengthSize, sps, pictureSetsFrom(pps, count));
    for (std::size_t i = second; i < samples.size(); ++i) {
        auto units = unitsOf(samples[i], configuredLength);
        if (i == second) {
            auto const sets = pictureSetsFrom(pps, inBand);
            units.insert(units.begin(), sets.begin(), sets.end());
        }
        samples[i] = lengthPrefixed(units, lengthSize);
    }
    placeSamples(file, {{track, samples}});
    return writeMovieBoxes(file);
}

// A movie whose first packet begins with a filler unit that holds count picture parameter
// sets, ids 0 on, each after a start code: FFmpeg's decoder ends a unit at a start code
// inside it, and reads the units after the start codes up to the unit's end.
std::string withStartCodesInsideAUnit(
    test::TestMovie const& spec, test::TempDir const& dir, std::uint32_t count) {
    std::string bytes;
    auto file = parsedMovie(spec, dir, bytes);
    auto* track = tracksOf(file, "vide").front();
    auto const configured = configurationOf(*track).record();
    auto const pps = parameterSets(configured).second;
    std::string filler(1, fillerUnit);
    for (auto const& set : pictureSetsFrom(pps, count))
        filler += std::string("\0\0\1", 3) + set;
    auto samples = samplesOf(*track, bytes);
    samples[0] = lengthPrefixed({filler}, lengthSizeOf(configured)) + samples[0];
    placeSamples(file, {{track, samples}});
    return writeMovieBoxes(file);
}

// A movie of landscape's pictures and portrait's in turn, a run between two key pictures of
// each at a time, landscape's first: each run after the first begins with its movie's
// parameter sets, so that the decoder starts anew at each key picture at the other size. The
// two movies are coded alike, at the same rate, with key pictures at the same places.
std::string withTurningPictures(
    test::TestMovie const& landscape, test::TestMovie const& portrait, test::TempDir const& dir) {
    std::string landscapeBytes;
    std::string portraitBytes;
    auto file = parsedMovie(landscape, dir, landscapeBytes);
    auto other = parsedMovie(portrait, dir, portraitBytes);
    auto* track = tracksOf(file, "vide").front();
    auto* otherTrack = tracksOf(other, "vide").front();
    auto const keys = keySamples(*track);
    EXPECT_EQ(keys, keySamples(*otherTrack));
    std::vector<std::string> const records {
        configurationOf(*track).record(), configurationOf(*otherTrack).record()};
    std::vector<std::vector<std::string>> const movies {
        samplesOf(*track, landscapeBytes), samplesOf(*otherTrack, portraitBytes)};
    EXPECT_EQ(movies[0].size(), movies[1].size());
    std::vector<std::string> samples;
    for (std::size_t i = 0; i < movies[0].size(); ++i) {
        auto const run = std::size_t(std::upper_bound(keys.begin(), keys.end(), i) - keys.begin());
        auto const which = (run - 1) % 2;
        auto sample = movies[which][i];
        if (run > 1 && i == keys[run - 1]) {
            auto const lengthSize = lengthSizeOf(records[which]);
            auto const [sps, pps] = parameterSets(records[which]);
            sample = lengthPrefixed({sps, pps}, lengthSize) + sample;
        }
        samples.push_back(sample);
    }
    placeSamples(file, {{track, samples}});
    return writeMovieBoxes(file);
}

// A flat grey H.264 movie at 30 pictures a second: a few kilobytes at any size.
test::TestMovie h264Movie(int width, int height, double seconds, bool sound) {
    return {.seconds = seconds,
        .width = width,
        .height = height,
        .frameRate = 30,
        .sound = sound,
        .h264 = true,
        .flatGrey = true};
}

std::shared_ptr<std::vector<std::uint8_t> const> shared(std::string const& bytes) {
    return std::make_shared<std::vector<std::uint8_t> const>(bytes.begin(), bytes.end());
}

// How a movie went through the reader alone: its pictures, how long its sound lasted, and
// how it ended.
struct Reading {
    bool opened {false};
    bool ended {false};
    std::string error;
    double duration {0};
    int pictures {0};
    double soundSeconds {0};
    double latestSound {0};
    // The most the decoding process held resident.
    std::size_t decodingPeak {0};
};

Reading readThrough(std::string const& bytes) {
    Reading reading;
    auto reader = MovieReader::openData(shared(bytes), &reading.error);
    reading.opened = reader != nullptr;
    if (!reader)
        return reading;
    reading.duration = reader->info().duration;
    media::MoviePicture picture;
    media::MovieSound sound;
    for (int i = 0; i < 1'000'000; ++i) {
        auto const step = reader->next(&picture, &sound);
        if (step == MovieReader::Step::Picture)
            ++reading.pictures;
        if (step == MovieReader::Step::Sound) {
            double const seconds = double(sound.samples.size() / 2) / MovieReader::soundRate;
            reading.soundSeconds += seconds;
            reading.latestSound = std::max(reading.latestSound, sound.time + seconds);
        }
        if (step == MovieReader::Step::End || step == MovieReader::Step::Error) {
            reading.ended = step == MovieReader::Step::End;
            reading.error = reader->error();
            break;
        }
    }
    reading.decodingPeak = reader->decodingPeakBytes();
    return reading;
}

// How a movie went through the player's decoder: refused at the open, or decoded while
// paused at its start and then played picture by picture to its end or failure. At each
// picture's time the decoder first does all it does ahead of that time (a generous wait,
// over as soon as it has), so that what comes of a shape does not depend on how fast the
// machine decodes; a picture still not decoded by its time is passed, as in the game.
struct Playing {
    bool opened {false};
    std::string error;
    MovieDecoder::Status paused {MovieDecoder::Status::Decoding};
    std::string pausedError;
    MovieDecoder::Status played {MovieDecoder::Status::Decoding};
    int pictures {0};
    double endTime {0};
    // The most the decoding process held, resident and in its heap, as it reported.
    std::size_t decodingPeak {0};
    std::size_t decodingHeapPeak {0};
};

Playing playThrough(std::string const& bytes) {
    Playing playing;
    auto reader = MovieReader::openData(shared(bytes), &playing.error);
    playing.opened = reader != nullptr;
    if (!reader)
        return playing;
    double const rate = reader->info().frameRate;
    MovieDecoder decoder(std::move(reader));
    decoder.waitWhileDecoding(30);
    playing.paused = decoder.status();
    playing.pausedError = decoder.error();
    // The picture on show, whose buffer goes back once the next replaces it, as the player
    // hands it back.
    base::PictureBytes shown;
    for (int i = 0; i < 100'000; ++i) {
        // At each picture's time, the decoder does all it does ahead of it first.
        double const time = i / rate;
        decoder.setPlaybackTime(time);
        decoder.waitWhileDecoding(10);
        if (auto picture = decoder.takePictureWaiting(time)) {
            ++playing.pictures;
            decoder.giveBack(std::exchange(shown, std::move(picture->bgra)));
        }
        if (decoder.status() != MovieDecoder::Status::Decoding && decoder.queuedPictureBytes() == 0)
            break;
    }
    playing.played = decoder.status();
    playing.error = decoder.error();
    playing.endTime = decoder.endTime();
    playing.decodingPeak = decoder.decodingPeakBytes();
    playing.decodingHeapPeak = decoder.decodingHeapPeakBytes();
    decoder.giveBack(std::move(shown));
    return playing;
}

// A shape of movie, how it is made, and what becomes of it.
struct Shape {
    std::string name;
    std::function<std::string(test::TempDir const&)> make;
    // The error it is refused with, at the open or while decoding; none when it plays.
    char const* refusal;
    bool refusedAtOpen {false};
};

}

// Each shape is refused with its error, or played whole; either way within a movie's
// budget, the sound no longer than the movie. More rows may join the table: each makes
// its movie from an honest one.
TEST(MovieShapes, EachShapeIsRefusedOrPlaysWithinTheBudget) {
    auto const small = h264Movie(64, 48, 9, false);
    auto const fullHD = h264Movie(1920, 1080, 9, false);
    auto const withSound = h264Movie(64, 48, 2, true);
    auto sixteenReferences = h264Movie(1920, 1088, 2, false);
    sixteenReferences.referenceFrames = 16;
    std::size_t const thousands = 3000;
    auto const sets = std::uint32_t(budget::maxPictureSets);
    Shape const shapes[] {
        {"255 picture parameter sets in the configuration, 64 x 48",
            [&](auto const& dir) { return withConfiguredSets(small, dir, 255); },
            media::h264::tooManyParameterSets, true},
        {"255 picture parameter sets in the configuration, full HD",
            [&](auto const& dir) { return withConfiguredSets(fullHD, dir, 255); },
            media::h264::tooManyParameterSets, true},
        {"as many picture parameter sets in the configuration as a movie may have",
            [&](auto const& dir) { return withConfiguredSets(small, dir, sets); }, nullptr},
        {"255 picture parameter sets, one a packet, 64 x 48",
            [&](auto const& dir) { return withInBandSets(small, dir, 255); },
            media::h264::tooManyParameterSets},
        {"255 picture parameter sets, one a packet, full HD",
            [&](auto const& dir) { return withInBandSets(fullHD, dir, 255); },
            media::h264::tooManyParameterSets},
        {"255 picture parameter sets in the first packet, 64 x 48",
            [&](auto const& dir) { return withInBandSets(small, dir, 255, 255); },
            media::h264::tooManyParameterSets},
        {"255 picture parameter sets in the first packet, full HD",
            [&](auto const& dir) { return withInBandSets(fullHD, dir, 255, 255); },
            media::h264::tooManyParameterSets},
        {"as many picture parameter sets in the packets as a movie may have",
            [&](auto const& dir) { return withInBandSets(small, dir, sets); }, nullptr},
        {"a sound sample of thousands of frames lasting one",
            [&](auto const& dir) { return withSoundInOneSample(withSound, dir, thousands, 1024); },
            longSound},
        {"a sound sample of thousands of frames without a duration",
            [&](auto const& dir) { return withSoundInOneSample(withSound, dir, thousands, 0); },
            longSound},
        {"a sound sample of one frame without a duration",
            [&](auto const& dir) { return withSoundInOneSample(withSound, dir, 1, 0); }, nullptr},
        {"full HD of 16 reference frames",
            [&](auto const&) {
                test::TempDir dir;
                auto const path = dir.path() / "references.mp4";
                EXPECT_EQ(sixteenReferences.write(path), "");
                return readFile(path);
            },
            overBudget, true},
    };
    test::TempDir dir;
    for (auto const& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto const bytes = shape.make(dir);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LT(bytes.size(), std::size_t(1) << 20) << "each shape is a small file";

        auto const reading = readThrough(bytes);
        auto const playing = playThrough(bytes);
        if (shape.refusal) {
            EXPECT_FALSE(reading.ended);
            EXPECT_EQ(reading.error, shape.refusal);
            EXPECT_EQ(playing.error, shape.refusal);
            EXPECT_EQ(reading.opened, !shape.refusedAtOpen);
            EXPECT_EQ(playing.opened, !shape.refusedAtOpen);
            if (playing.opened) {
                // Paused at the start, the decoder stops at its queue's bounds or at the
                // refusal, whichever comes first; played on, it meets the refusal.
                EXPECT_NE(playing.paused, MovieDecoder::Status::Ended);
                if (playing.paused == MovieDecoder::Status::Failed) {
                    EXPECT_EQ(playing.pausedError, shape.refusal);
                }
                EXPECT_EQ(playing.played, MovieDecoder::Status::Failed);
            }
        } else {
            EXPECT_TRUE(reading.ended) << reading.error;
            EXPECT_GT(reading.pictures, 0);
            EXPECT_TRUE(playing.opened) << playing.error;
            EXPECT_EQ(playing.played, MovieDecoder::Status::Ended) << playing.error;
            EXPECT_EQ(playing.pictures, reading.pictures);
        }
        // The sound lasts no longer than the movie, and ends within it.
        EXPECT_LE(reading.soundSeconds, reading.duration + soundBeyondMovie);
        EXPECT_LE(reading.latestSound, reading.duration + soundBeyondMovie);
        EXPECT_LE(playing.endTime, reading.duration + soundBeyondMovie);

        if (test::sanitizedAllocator)
            continue;
        auto const growth = test::movies::peakMemoryGrowth([&] {
            auto const outcome = playThrough(bytes);
            return shape.refusal ? outcome.error == shape.refusal
                                 : outcome.played == MovieDecoder::Status::Ended;
        });
        EXPECT_TRUE(growth) << "neither refused as it should be nor played whole";
        if (!growth)
            continue;
        EXPECT_LT(*growth, budget::movieBytes);
        std::printf("[ %s ] %zu bytes, peak growth %.1f MB\n", shape.name.c_str(), bytes.size(),
            double(*growth) / double(budget::megabyte));
    }
}

// Packets shaped to make FFmpeg's decoder keep more than a movie of the game makes it keep,
// in ways a count of their units must read as the decoder may, and an honest movie whose
// pictures turn between landscape and portrait: with the allocator set as the game sets it,
// each is refused with a clear error or plays whole, the process with the movie's decoding
// process grows by less than a movie's budget at its worst, and once the movie's decoder is gone
// the process holds within a few megabytes of what it held before it.
TEST(MovieShapes, HiddenUnitsAndTurningPicturesAreRefusedOrPlayWithinTheBudget) {
    auto sliced = h264Movie(1920, 1080, 2, false);
    sliced.sliceBytes = 200;
    auto const fullHD = h264Movie(1920, 1080, 4, false);
    auto const portrait = h264Movie(1080, 1920, 4, false);
    constexpr std::size_t afterBound = 8 * budget::megabyte;
    struct HostileShape {
        std::string name;
        std::function<std::string(test::TempDir const&)> make;
        // The errors it may be refused with while decoding; none when it plays whole.
        std::vector<std::string> refusals;
    };
    HostileShape const shapes[] {
        {"310,000 one-byte units in the first packet, full HD",
            [&](auto const& dir) { return withManyUnitsInFirstPacket(sliced, dir, 310'000); },
            {media::h264::tooManyUnits}},
        {"255 picture parameter sets in a record in a packet, its sequence set's head 0x27",
            [&](auto const& dir) { return withRecordInPacket(fullHD, dir, 0x27, 255); },
            {media::h264::tooManyParameterSets}},
        {"255 picture parameter sets after a record in a packet that makes units' lengths two "
         "bytes",
            [&](auto const& dir) { return withRecordInPacket(fullHD, dir, 0x67, 1, 2, 255); },
            {media::h264::tooManyParameterSets}},
        {"255 picture parameter sets after start codes inside one unit",
            [&](auto const& dir) { return withStartCodesInsideAUnit(fullHD, dir, 255); },
            {media::h264::tooManyParameterSets}},
        {"full HD turning between landscape and portrait at each key picture",
            [&](auto const& dir) { return withTurningPictures(fullHD, portrait, dir); }, {}},
    };
    test::TempDir dir;
    for (auto const& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto const bytes = shape.make(dir);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LT(bytes.size(), std::size_t(1) << 20) << "each shape is a small file";
        bool const refused = !shape.refusals.empty();
        auto const refusedAs = [&](std::string const& error) {
            return std::find(shape.refusals.begin(), shape.refusals.end(), error)
                != shape.refusals.end();
        };

        auto const reading = readThrough(bytes);
        EXPECT_TRUE(reading.opened) << reading.error;
        if (refused) {
            EXPECT_FALSE(reading.ended);
            EXPECT_TRUE(refusedAs(reading.error)) << reading.error;
        } else {
            EXPECT_TRUE(reading.ended) << reading.error;
            EXPECT_EQ(reading.pictures, fullHD.pictureCount());
        }
        auto const playing = playThrough(bytes);
        EXPECT_TRUE(playing.opened) << playing.error;
        EXPECT_EQ(
            playing.played, refused ? MovieDecoder::Status::Failed : MovieDecoder::Status::Ended)
            << playing.error;
        if (refused) {
            EXPECT_TRUE(refusedAs(playing.error)) << playing.error;
        } else {
            EXPECT_EQ(playing.error, "");
            EXPECT_EQ(playing.pictures, reading.pictures);
        }

        if (test::sanitizedAllocator)
            continue;
        auto const growth = test::memoryGrowth([&]() -> std::optional<std::size_t> {
            // As the game sets it at its start.
            base::pinAllocatorThresholds();
            // What the movie's thread and process took is back once its decoder is gone, at
            // playThrough's return: the decoder's end waits for both and gives back their
            // memory.
            auto const outcome = playThrough(bytes);
            bool const done = refused ? refusedAs(outcome.error)
                                      : outcome.played == MovieDecoder::Status::Ended;
            if (!done)
                return std::nullopt;
            // A movie refused at its open has no reader to say what its process held: the
            // kernel's count of it then stands, an upper bound.
            return outcome.opened ? outcome.decodingPeak : test::startedProcessesPeak();
        });
        ASSERT_TRUE(growth) << "neither refused as it should be nor played whole";
        EXPECT_LT(growth->peak, budget::movieBytes);
        EXPECT_LT(growth->after, afterBound);
        std::printf("[ %s ] %zu bytes, %s; peak growth %.1f MB (the decoding process %.1f MB, "
                    "its heap %.1f MB), once it is gone %.1f MB\n",
            shape.name.c_str(), bytes.size(),
            refused ? ("refused: " + playing.error).c_str() : "played whole",
            double(growth->peak) / double(budget::megabyte),
            double(playing.decodingPeak) / double(budget::megabyte),
            double(playing.decodingHeapPeak) / double(budget::megabyte),
            double(growth->after) / double(budget::megabyte));
    }
}
