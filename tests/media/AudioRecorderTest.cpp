/*
 * Checks AudioRecorder by feeding it frames from a fake capture device and reading back the files
 * it writes. The fixture installs an opener whose devices all draw on one FakeMicrophone, so a
 * test can change the level and the supply of frames while a recording runs. The recorder picks
 * frames up while the main loop runs and once more when it is stopped. Results are then read from
 * the sound file, the meters, the delegate or the error.
 */
#include <media/AudioRecorder.hpp>
#include <media/CaptureDevice.hpp>

#include "SoundFiles.hpp"
#include "foundation/MainLoopFixture.hpp"
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using media::AudioRecorder;

namespace {

// A microphone that hears a constant level, as much as the test lets it.
struct FakeMicrophone {
    std::int16_t level {1000};
    // Frames not yet heard. Tests set it and FakeCapture::read lowers it, so a recording gets no
    // more than it was allowed.
    std::size_t available {0};
    int starts {0};
};

class FakeCapture final : public media::CaptureDevice {
public:
    // Shares the microphone with the fixture, so a test can go on changing it after the device has
    // been given away.
    explicit FakeCapture(std::shared_ptr<FakeMicrophone> microphone)
        : microphone_(std::move(microphone)) { }
    bool start() override {
        ++microphone_->starts;
        return true;
    }
    void stop() override { }
    // Writes one sample per frame, as for a mono recording. With 3000 frames available and room
    // for 1024 it returns 1024 and leaves 1976; with none available it returns 0.
    std::size_t read(std::int16_t* out, std::size_t maxFrames) override {
        std::size_t const frames = std::min(maxFrames, microphone_->available);
        std::fill(out, out + frames, microphone_->level);
        microphone_->available -= frames;
        return frames;
    }

private:
    std::shared_ptr<FakeMicrophone> microphone_;
};

struct FinishRecorder : media::AudioRecorderDelegate {
    void audioRecorderDidFinishRecording(AudioRecorder&, bool successfully) override {
        flags.push_back(successfully);
    }
    std::vector<bool> flags;
};

class AudioRecorderTest : public test::MainLoopTest {
protected:
    AudioRecorderTest() {
        settings.formatID = media::formatLinearPCM;
        // The microphone is declared further down but is set by its initialiser before this body
        // runs. The opener keeps its own shared pointer, so it stays usable even if it is called
        // after the fixture has gone.
        media::CaptureDevice::setOpener(
            [m = microphone](int, int) { return std::make_unique<FakeCapture>(m); });
    }

    test::TempDir dir;
    media::RecordSettings settings;
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    FinishRecorder delegate;
};

}

TEST_F(AudioRecorderTest, RecordsExactlyItsDurationThenTellsTheDelegate) {
    auto recorder = AudioRecorder::create(dir / "take.wav", settings, nullptr);
    ASSERT_TRUE(recorder);
    recorder->setDelegate(&delegate);
    microphone->available = 3000;
    // 0.1 seconds at 44100 Hz are 4410 frames, so the 3000 on offer cannot complete the take.
    ASSERT_TRUE(recorder->recordForDuration(0.1));
    EXPECT_TRUE(recorder->isRecording());
    loop().runFor(0.05);
    // The time follows the frames received and not the clock, so exact equality holds.
    EXPECT_EQ(recorder->currentTime(), 3000.0 / 44100.0);
    EXPECT_TRUE(delegate.flags.empty());
    // Offers far more than the 1410 frames still missing; the file must nevertheless end at 4410.
    microphone->available = 10000;
    loop().runFor(0.05);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(delegate.flags, std::vector<bool> {true});

    test::Pcm const recorded = test::readSoundFile(dir / "take.wav");
    EXPECT_EQ(recorded.sampleRate, 44100);
    EXPECT_EQ(recorded.channels, 1);
    EXPECT_EQ(recorded.samples, std::vector<std::int16_t>(4410, 1000));
}

TEST_F(AudioRecorderTest, StopKeepsWhatWasHeardAndRecordingAgainReplacesIt) {
    auto recorder = AudioRecorder::create(dir / "take.caf", settings, nullptr);
    ASSERT_TRUE(recorder);
    recorder->setDelegate(&delegate);
    ASSERT_TRUE(recorder->record());
    // The frames arrive after the recording has begun and the main loop does not run before the
    // stop, so stop itself has to fetch these 500 before it closes the file.
    microphone->available = 500;
    recorder->stop();
    EXPECT_EQ(delegate.flags, std::vector<bool> {true});
    EXPECT_EQ(test::readSoundFile(dir / "take.caf").samples.size(), 500u);

    microphone->level = -7;
    ASSERT_TRUE(recorder->record());
    microphone->available = 20;
    loop().runFor(0.05);
    recorder->stop();
    // The new take has 20 samples at the new level; had it been appended to the old one there
    // would be 520.
    EXPECT_EQ(test::readSoundFile(dir / "take.caf").samples, std::vector<std::int16_t>(20, -7));
}

TEST_F(AudioRecorderTest, MetersTheMeanAndPeakPower) {
    auto recorder = AudioRecorder::create(dir / "take.wav", settings, nullptr);
    ASSERT_TRUE(recorder);
    recorder->setMeteringEnabled(true);
    // -160 dB is the answer while nothing has been measured, and also for a channel the recording
    // does not have, as checked further down.
    EXPECT_EQ(recorder->averagePowerForChannel(0), -160.0f);
    // 16384 is half of full scale, 32768, and 20 * log10(0.5) is -6.0206 dB. The level is
    // constant, so mean and peak agree.
    microphone->level = 16384;
    microphone->available = 1000;
    ASSERT_TRUE(recorder->record());
    loop().runFor(0.05);
    // The powers are read after this call, which brings the meters up to date with the recorded
    // frames.
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePowerForChannel(0), -6.0206, 1e-3);
    EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.0206, 1e-3);
    EXPECT_EQ(recorder->averagePowerForChannel(1), -160.0f);
    recorder->stop();
}

TEST_F(AudioRecorderTest, WithoutAMicrophoneNothingRecords) {
    media::CaptureDevice::setOpener(
        [](int, int) { return std::unique_ptr<media::CaptureDevice>(); });
    auto recorder = AudioRecorder::create(dir / "take.wav", settings, nullptr);
    // Creating a recorder works without a microphone; the lack of one shows when it prepares or
    // records.
    ASSERT_TRUE(recorder);
    EXPECT_FALSE(recorder->prepareToRecord());
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(AudioRecorderTest, RefusesSettingsItCannotWriteAndPlacesItCannotCreate) {
    media::RecordSettings notPcm = settings;
    notPcm.formatID = media::fourCharCode("aac ");
    media::RecordSettings threeChannels = settings;
    threeChannels.numberOfChannels = 3;
    media::RecordSettings twelveBits = settings;
    twelveBits.linearPCMBitDepth = 12;
    struct Case {
        char const* name;
        std::filesystem::path path;
        media::RecordSettings settings;
    } const cases[] = {
        {"not linear PCM", dir / "a.wav", notPcm},
        {"three channels", dir / "b.wav", threeChannels},
        {"twelve bits", dir / "c.wav", twelveBits},
        {"missing folder", dir / "no" / "such" / "d.wav", settings},
    };
    for (auto const& c : cases) {
        // A fresh error for each case, so nothing filled in by the case before can satisfy the
        // checks.
        media::RecorderError error;
        EXPECT_FALSE(AudioRecorder::create(c.path, c.settings, &error)) << c.name;
        EXPECT_EQ(error.domain, "NSOSStatusErrorDomain") << c.name;
        EXPECT_NE(error.code, 0) << c.name;
        EXPECT_FALSE(error.localizedDescription.empty()) << c.name;
    }
}
