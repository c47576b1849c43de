/*
 * Checks AudioPlayer by drawing its sound from the output device as samples and comparing them
 * with the ramp that was written to disk. The fixture writes a 1000-frame stereo WAV into a
 * temporary folder before a test runs. A test then creates a player from a file or from bytes,
 * starts it and pulls frames through renderSamples. Where the end of the sound matters, the main
 * loop has to run after rendering before the player's state and its delegate are checked.
 */
#include <media/AudioPlayer.hpp>

#include "LoopbackOutput.hpp"
#include "SoundFiles.hpp"
#include "foundation/MainLoopFixture.hpp"
#include <support/TempDir.hpp>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace status = media::status;
using media::AudioPlayer;

namespace {

// The two lists grow together, so entry i of each belongs to the same call.
struct FinishRecorder : media::AudioPlayerDelegate {
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override {
        finished.push_back(&player);
        flags.push_back(successfully);
    }
    std::vector<AudioPlayer*> finished;
    std::vector<bool> flags;
};

class AudioPlayerTest : public test::MainLoopTest {
protected:
    AudioPlayerTest() {
        pcm = test::rampPcm(1000, 2);
        test::writeSoundFile(dir / "sound.wav", pcm, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // Samples are interleaved stereo, so frame n starts at index 2n: expected(400, 600) returns
    // samples 800 to 1999. They are widened to 32 bits so that they compare directly with what
    // renderSamples returns.
    std::vector<std::int32_t> expected(std::size_t fromFrame, std::size_t frames) const {
        return std::vector<std::int32_t>(pcm.samples.begin() + std::ptrdiff_t(fromFrame * 2),
            pcm.samples.begin() + std::ptrdiff_t((fromFrame + frames) * 2));
    }

    test::LoopbackOutput loopback;
    test::TempDir dir;
    test::Pcm pcm;
    // Outlives the players, which are locals of the test bodies and go before the fixture does.
    FinishRecorder delegate;
};

}

TEST_F(AudioPlayerTest, PlaysTheWholeSoundAndTellsTheDelegateOnce) {
    // Starts at -1 so that the check for ok depends on the call storing a result.
    media::Status result = -1;
    auto player = AudioPlayer::createWithContentsOfFile(dir / "sound.wav", &result);
    ASSERT_TRUE(player);
    EXPECT_EQ(result, status::ok);
    EXPECT_NEAR(player->duration(), 1000.0 / 44100.0, 1e-9);
    player->setDelegate(&delegate);
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(test::renderSamples(AudioPlayer::outputDevice(), 1000), expected(0, 1000));
    loop().runFor(0.05);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(delegate.finished, std::vector<AudioPlayer*> {player.get()});
    EXPECT_EQ(delegate.flags, std::vector<bool> {true});
    // Another second of main loop time would bring out a second notification.
    loop().runFor(1.0);
    EXPECT_EQ(delegate.finished.size(), 1u);
}

TEST_F(AudioPlayerTest, StopKeepsThePlaceAndTellsNobody) {
    auto player = AudioPlayer::createWithContentsOfFile(dir / "sound.wav", nullptr);
    ASSERT_TRUE(player);
    player->setDelegate(&delegate);
    player->play();
    EXPECT_EQ(test::renderSamples(AudioPlayer::outputDevice(), 400), expected(0, 400));
    player->stop();
    // 400 frames are about 9.07 ms, and the tolerance of 0.1 ms is a little over four frames.
    EXPECT_NEAR(player->currentTime(), 400.0 / 44100.0, 1e-4);
    loop().runFor(0.5);
    EXPECT_TRUE(delegate.finished.empty());
    player->play();
    // Frames 400 to 999 are all that is left, so a restart from the beginning or a skipped frame
    // would show as a mismatch.
    EXPECT_EQ(test::renderSamples(AudioPlayer::outputDevice(), 600), expected(400, 600));
}

TEST_F(AudioPlayerTest, PlaysFromAChosenTime) {
    auto player = AudioPlayer::createWithContentsOfFile(dir / "sound.wav", nullptr);
    ASSERT_TRUE(player);
    player->setCurrentTime(500.0 / 44100.0);
    player->play();
    // OpenAL fades in a sound that starts mid-way over the first frames it mixes.
    test::renderSamples(AudioPlayer::outputDevice(), 100);
    // Playback began at frame 500 and 100 frames were thrown away, so the comparison covers frames
    // 600 to 999, the end of the sound.
    EXPECT_EQ(test::renderSamples(AudioPlayer::outputDevice(), 400), expected(600, 400));
}

TEST_F(AudioPlayerTest, PlaysSoundHeldInMemory) {
    std::ifstream in(dir / "sound.wav", std::ios::binary);
    std::vector<std::uint8_t> bytes(
        (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto player = AudioPlayer::createWithData(bytes, nullptr);
    ASSERT_TRUE(player);
    player->play();
    EXPECT_EQ(test::renderSamples(AudioPlayer::outputDevice(), 1000), expected(0, 1000));
}

TEST_F(AudioPlayerTest, RefusesWhatItCannotPlay) {
    test::writeSoundFile(
        dir / "surround.wav", test::rampPcm(100, 6), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a player opens it.
    std::ofstream(dir / "text.wav") << "no sound here";
    struct Case {
        char const* name;
        media::Status expected;
    } const cases[] = {
        {"absent.wav", status::fileNotFound},
        {"text.wav", status::unsupportedFileType},
        {"surround.wav", status::unsupportedDataFormat},
    };
    for (auto const& c : cases) {
        media::Status result = 0;
        EXPECT_FALSE(AudioPlayer::createWithContentsOfFile(dir / c.name, &result)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST_F(AudioPlayerTest, TheSharedOutputClosesWithTheLastPlayer) {
    auto first = AudioPlayer::createWithContentsOfFile(dir / "sound.wav", nullptr);
    auto second = AudioPlayer::createWithContentsOfFile(dir / "sound.wav", nullptr);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ALCdevice* device = AudioPlayer::outputDevice();
    ASSERT_NE(device, nullptr);
    // The second player still holds the output here, so the device must stay the same one until
    // that player goes too.
    first = nullptr;
    EXPECT_EQ(AudioPlayer::outputDevice(), device);
    second = nullptr;
    EXPECT_EQ(AudioPlayer::outputDevice(), nullptr);
}
