/*
 * Checks how a music track streams a file through an audio queue: priming, refilling, looping,
 * ending, closing and failing to open. Tests write a sound file, build a track from it, render the
 * queue's device by hand and compare the samples with the file repeated end to end. Files of
 * variable-size packets are faked in memory, since the decoded files do not have them. The
 * expected counts follow from buffers of 65536 bytes, three of which are filled before playing
 * starts. Rendering has to alternate with waiting for the queue, or the refills would lag behind
 * the output.
 */
#include <game/shell/GBMusicTrack.hpp>

#include "SoundFixture.hpp"
#include <support/LogCapture.hpp>

#include <foundation/NotificationCenter.hpp>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstring>

using game::GBMusicTrack;

namespace {

class GBMusicTrackTest : public test::SoundTest {
protected:
    // Keeps the samples in pcm as well as writing them, so repeated() describes the file written
    // last. A stereo frame of 16-bit samples takes 4 bytes.
    std::string writeStereo(std::string const& name, std::size_t frames) {
        pcm = test::rampPcm(frames, 2);
        test::writeSoundFile(dir / name, pcm, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return (dir / name).string();
    }

    // Renders frames of the track's output in steps no longer than a buffer,
    // letting the queue refill after each.
    std::vector<std::int32_t> play(GBMusicTrack& track, std::size_t frames) {
        std::vector<std::int32_t> out;
        while (frames > 0) {
            std::size_t const step = std::min<std::size_t>(frames, 4096);
            auto part = test::renderSamples(track.audioQueue()->device(), step);
            // Waits for the refill before the next step is rendered; otherwise the output could
            // run dry and the comparison would depend on thread timing.
            EXPECT_TRUE(track.audioQueue()->sync(5.0));
            out.insert(out.end(), part.begin(), part.end());
            frames -= step;
        }
        return out;
    }

    // Builds the expected output of a seamless loop. The samples are interleaved, so 12000 frames
    // are 24000 values, which is four times round the 6000 values of a 3000-frame file. It needs
    // pcm to be filled, since the index is taken modulo its size.
    std::vector<std::int32_t> repeated(std::size_t frames) const {
        std::vector<std::int32_t> out;
        while (out.size() < frames * 2)
            out.push_back(pcm.samples[out.size() % pcm.samples.size()]);
        return out;
    }

    test::Pcm pcm;
};

// A file of variable-size packets, for what the decoded files never are.
class VariableBitRateFile final : public media::AudioFile {
public:
    VariableBitRateFile(std::uint32_t upperBound, std::vector<std::uint32_t> packetSizes)
        : upperBound_(upperBound)
        , sizes_(std::move(packetSizes)) { }

    media::StreamFormat dataFormat() const override {
        media::StreamFormat format = media::StreamFormat::pcm16(44100, 2);
        // Zero bytes and frames per packet mark the packet size as variable, which makes the track
        // ask for packet descriptions.
        format.bytesPerPacket = 0;
        format.framesPerPacket = 0;
        return format;
    }
    std::uint64_t packetCount() const override { return sizes_.size(); }
    std::uint32_t packetSizeUpperBound() const override { return upperBound_; }
    std::vector<std::uint8_t> magicCookie() const override { return {0xC0, 0x0C}; }

    // Hands out whole packets from start until the wanted number, the end of the file or the
    // capacity is reached. The request comes in through ioNumPackets and the number delivered goes
    // back the same way. At the end of the file the status is ok with zero packets.
    media::Status readPackets(std::int64_t start, std::uint32_t& ioNumPackets, std::uint8_t* out,
        std::uint32_t capacity, std::uint32_t& outNumBytes,
        media::PacketDescription* descriptions) override {
        // Noted before ioNumPackets is overwritten, so the list holds what the track asked for and
        // not what it received.
        reads.push_back(ioNumPackets);
        std::uint32_t const wanted = ioNumPackets;
        ioNumPackets = 0;
        outNumBytes = 0;
        for (auto packet = std::size_t(start); packet < sizes_.size() && ioNumPackets < wanted;
             ++packet) {
            // A packet that does not fit ends the read. It is an error only when nothing was
            // delivered before it: with a capacity of 65536, a read starting at a 70000-byte
            // packet gives bufferTooSmall, while 400 bytes followed by 70000 gives one packet and
            // ok.
            if (outNumBytes + sizes_[packet] > capacity)
                return ioNumPackets == 0 ? media::status::bufferTooSmall : media::status::ok;
            std::memset(out + outNumBytes, 0, sizes_[packet]);
            // The offset is the byte count before this packet is added, so the description has to
            // be written before outNumBytes grows.
            descriptions[ioNumPackets] = {outNumBytes, 0, sizes_[packet]};
            outNumBytes += sizes_[packet];
            ++ioNumPackets;
        }
        return media::status::ok;
    }

    std::vector<std::uint32_t> reads;

private:
    std::uint32_t upperBound_;
    std::vector<std::uint32_t> sizes_;
};

}

TEST_F(GBMusicTrackTest, ConstantBitRateFilesReadAWholeBufferOfPackets) {
    auto track = GBMusicTrack::initWithPath(writeStereo("music.wav", 60000));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->format().bytesPerPacket, 4u);
    // One packet is one 4-byte frame, so a buffer of 65536 bytes takes 16384 of them. Three
    // buffers need 49152 packets, fewer than the 60000 in the file, so each is filled completely.
    EXPECT_EQ(track->packetsPerRead(), 16384u);
    EXPECT_FALSE(track->hasPacketDescriptions());
    EXPECT_EQ(track->primedBufferCount(), 3u);
    EXPECT_EQ(track->currentPacketIndex(), 3u * 16384u);
    EXPECT_TRUE(track->repeats());
    EXPECT_FALSE(track->isClosed());
}

TEST_F(GBMusicTrackTest, AShortFilePrimesOneBufferAndLoopsWithoutAGap) {
    auto track = GBMusicTrack::initWithPath(writeStereo("short.wav", 3000));
    ASSERT_TRUE(track);
    // The 3000 packets fit in the first buffer, and priming stops there instead of going round the
    // file again for the other two.
    EXPECT_EQ(track->primedBufferCount(), 1u);
    EXPECT_EQ(track->audioQueue()->enqueuedBufferCount(), 1u);
    track->play();
    // The source runs dry at each end of the file until the refill arrives, so
    // play one file length at a time.
    std::vector<std::int32_t> out;
    for (int i = 0; i < 4; ++i) {
        auto part = play(*track, 3000);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(out, repeated(12000));
}

TEST_F(GBMusicTrackTest, ALongFileStreamsAndLoopsWithoutAGap) {
    auto track = GBMusicTrack::initWithPath(writeStereo("long.wav", 40000));
    ASSERT_TRUE(track);
    track->play();
    // 100000 frames are two and a half times the file's 40000, so the output crosses its end
    // twice, both times in the middle of a rendering call's worth of data or a buffer.
    EXPECT_EQ(play(*track, 100000), repeated(100000));
}

TEST_F(GBMusicTrackTest, WithoutRepeatTheEndPausesAndPostsOnce) {
    auto track = GBMusicTrack::initWithPath(writeStereo("short.wav", 3000));
    ASSERT_TRUE(track);
    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        game::GBMusicTrackFinishedPlayingNotification, [&](foundation::Notification const& n) {
            EXPECT_EQ(n.object(), track.get());
            ++posted;
        });
    track->setRepeat(false);
    track->play();
    play(*track, 3000);
    EXPECT_FALSE(track->audioQueue()->isRunning());
    // The end was reached while rendering, but the post waits for the main loop, which has not run
    // yet.
    EXPECT_EQ(posted, 0) << "posted on the main thread, not the queue's";
    loop().runFor(0);
    EXPECT_EQ(posted, 1);
    // The track has paused itself, so rendering as much again must not reach the end a second time
    // or post again.
    play(*track, 3000);
    loop().runFor(1.0);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(track->currentPacketIndex(), 3000u) << "the file is read again from its start";
}

TEST_F(GBMusicTrackTest, ANotificationForATrackReleasedMeanwhileIsDropped) {
    auto track = GBMusicTrack::initWithPath(writeStereo("short.wav", 3000));
    ASSERT_TRUE(track);
    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        game::GBMusicTrackFinishedPlayingNotification,
        [&](foundation::Notification const&) { ++posted; });
    track->setRepeat(false);
    track->play();
    play(*track, 3000);
    // Released between the end of the music and the main loop's turn, so the post that is already
    // waiting must neither keep the track alive nor use it.
    track = nullptr;
    loop().runFor(0);
    EXPECT_EQ(posted, 0);
}

TEST_F(GBMusicTrackTest, CloseHappensOnceAndEndsTheQueue) {
    auto track = GBMusicTrack::initWithPath(writeStereo("music.wav", 10000));
    ASSERT_TRUE(track);
    track->play();
    track->close();
    EXPECT_TRUE(track->isClosed());
    // Asking the queue itself shows that close disposed of it and did not just set a flag on the
    // track.
    EXPECT_EQ(track->audioQueue()->start(), media::status::queueDisposed);
    // A closed track still accepts every one of these calls; they must leave it closed and not
    // trip over the disposed queue.
    track->close();
    track->play();
    track->pause();
    track->setGain(0.5f);
    EXPECT_TRUE(track->isClosed());
}

TEST_F(GBMusicTrackTest, GainIsTheQueuesVolume) {
    auto track = GBMusicTrack::initWithPath(writeStereo("music.wav", 10000));
    ASSERT_TRUE(track);
    track->setGain(0.3f);
    EXPECT_EQ(track->audioQueue()->volume(), 0.3f);
    // Gain above the full volume is cut to 1.0 and not passed on as given.
    track->setGain(1.5f);
    EXPECT_EQ(track->audioQueue()->volume(), 1.0f);
}

TEST_F(GBMusicTrackTest, Ima4MusicPlaysDecoded) {
    test::Pcm const source = test::sinePcm(64 * 40, 2);
    // IMA4 loses detail, so playback is compared with the decoded samples returned here and not
    // with the source.
    std::vector<std::int16_t> const decoded = test::writeIma4Caf(dir / "music.caf", source);
    auto track = GBMusicTrack::initWithPath((dir / "music.caf").string());
    ASSERT_TRUE(track);
    // An IMA4 packet holds 64 frames in 34 bytes per channel, so 68 bytes in stereo, and 65536 /
    // 68 gives 963 whole packets per buffer.
    EXPECT_EQ(track->packetsPerRead(), 65536u / 68u);
    track->play();
    EXPECT_EQ(play(*track, decoded.size() / 2),
        std::vector<std::int32_t>(decoded.begin(), decoded.end()));
}

TEST_F(GBMusicTrackTest, LargeVariablePacketsAreLimitedToTheBufferWithAWarning) {
    auto file = std::make_unique<VariableBitRateFile>(
        100000, std::vector<std::uint32_t> {400, 800, 1200});
    // Taken before ownership moves into the track, so the recorded reads can still be examined
    // afterwards.
    VariableBitRateFile* reader = file.get();
    test::LogCapture log;
    auto track = GBMusicTrack::initWithAudioFile("/music/big.vbr", std::move(file));
    ASSERT_TRUE(track);
    EXPECT_EQ(log.lines(),
        std::vector<std::string> {"GBMusicTrack Warning - initWithPath: had to limit packet size "
                                  "requested for file path: /music/big.vbr"});
    // The upper bound of 100000 bytes exceeds the 65536 of a buffer, so no whole number of packets
    // is sure to fit. The track falls back to one at a time and logs the warning above.
    EXPECT_EQ(track->packetsPerRead(), 1u);
    EXPECT_TRUE(track->hasPacketDescriptions());
    EXPECT_EQ(reader->reads, (std::vector<std::uint32_t> {1, 1, 1}));
    EXPECT_EQ(track->primedBufferCount(), 3u);
    EXPECT_EQ(track->audioQueue()->magicCookie(), (std::vector<std::uint8_t> {0xC0, 0x0C}));
}

TEST_F(GBMusicTrackTest, SmallVariablePacketsFillABufferByTheirUpperBound) {
    auto file = std::make_unique<VariableBitRateFile>(1000, std::vector<std::uint32_t>(200, 400));
    auto track = GBMusicTrack::initWithAudioFile("/music/small.vbr", std::move(file));
    ASSERT_TRUE(track);
    // The number goes by the upper bound, 65536 / 1000 = 65, although the real packets of 400
    // bytes would allow more. Three buffers take 195 of the 200 packets.
    EXPECT_EQ(track->packetsPerRead(), 65u);
    EXPECT_EQ(track->currentPacketIndex(), 3u * 65u);
}

TEST_F(GBMusicTrackTest, APacketLargerThanABufferEndsTheFileInsteadOfOverrunning) {
    auto file = std::make_unique<VariableBitRateFile>(
        100000, std::vector<std::uint32_t> {400, 70000, 400});
    auto track = GBMusicTrack::initWithAudioFile("/music/broken.vbr", std::move(file));
    ASSERT_TRUE(track);
    // The first read delivers the 400-byte packet. The second starts at the 70000-byte one and
    // gets bufferTooSmall, so priming ends with one buffer and the index stays at 1.
    EXPECT_EQ(track->primedBufferCount(), 1u);
    EXPECT_EQ(track->currentPacketIndex(), 1u);
}

TEST_F(GBMusicTrackTest, FilesThatDoNotOpenAreLoggedAndGiveNoTrack) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // track tries to open it.
    std::ofstream(dir / "text.mp3") << "not music";
    struct Case {
        std::string path;
        std::string logged;
    } const cases[] = {
        {(dir / "absent.mp3").string(), "Path given was: " + (dir / "absent.mp3").string()},
        {(dir / "text.mp3").string(), "Path given was: " + (dir / "text.mp3").string()},
        {"", "Path given was: (null)"},
    };
    for (auto const& c : cases) {
        // A new capture for each case makes the count of one line apply to that path alone.
        test::LogCapture log;
        EXPECT_FALSE(GBMusicTrack::initWithPath(c.path)) << c.path;
        ASSERT_EQ(log.lines().size(), 1u) << c.path;
        EXPECT_EQ(log.lines()[0],
            "GBMusicTrack Error - initWithPath: could not open audio file. " + c.logged);
    }
}

TEST_F(GBMusicTrackTest, FilesWithMoreThanTwoChannelsGiveNoTrack) {
    test::writeSoundFile(
        dir / "surround.wav", test::rampPcm(1000, 6), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::LogCapture log;
    EXPECT_FALSE(GBMusicTrack::initWithPath((dir / "surround.wav").string()));
    // The file itself opens; the six channels are turned down only when the queue is created,
    // hence a different message from that of an unreadable file.
    EXPECT_TRUE(log.contains("could not create an audio queue"));
}
