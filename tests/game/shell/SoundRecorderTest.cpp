/*
 * Records from a scripted microphone into the sandbox's data folder and checks the alerts, timing,
 * volume and file that result. The fixture replaces the process-wide alert presenter and capture
 * opener, so a test first chooses whether a microphone exists and then starts the recorder.
 * Samples become available when a test raises a counter that the microphone drains. Running the
 * loop or stopping the recorder then carries them into the file.
 */
#include <game/shell/SoundRecorder.hpp>

#include "SoundFixture.hpp"

#include <media/CaptureDevice.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using game::SoundRecorder;

namespace {

struct Alert {
    std::string title;
    std::string message;
    std::string button;
};

// A microphone that hears a steady level, as much as the test lets it.
class SteadyMicrophone final : public media::CaptureDevice {
public:
    explicit SteadyMicrophone(std::size_t* available)
        : available_(available) { }
    bool start() override { return true; }
    void stop() override { }
    std::size_t read(std::int16_t* out, std::size_t maxFrames) override {
        // Hands out what the test has released and no more. With the counter at 0 it returns 0
        // frames, which stands for silence in delivery, not for a failed device.
        std::size_t const frames = std::min(maxFrames, *available_);
        // 3277 / 32768 is about 0.1 of full scale, the level the volume check relies on.
        std::fill(out, out + frames, std::int16_t(3277));
        *available_ -= frames;
        return frames;
    }

private:
    // Not owned: it points at the fixture's counter, which the test changes while the microphone
    // is in use.
    std::size_t* available_;
};

class SoundRecorderTest : public test::SoundTest {
protected:
    SoundRecorderTest() {
        SoundRecorder::setAlertPresenter(
            [this](
                std::string const& title, std::string const& message, std::string const& button) {
                alerts.push_back({title, message, button});
            });
    }
    // Both hooks are static and may hold lambdas that captured this fixture, so they are cleared
    // before it goes away.
    ~SoundRecorderTest() override {
        SoundRecorder::setAlertPresenter(nullptr);
        media::CaptureDevice::setOpener(nullptr);
    }

    void withMicrophone() {
        media::CaptureDevice::setOpener(
            [this](int, int) { return std::make_unique<SteadyMicrophone>(&available); });
    }
    // A null device from the opener is how the absence of audio hardware is played out.
    void withoutMicrophone() {
        media::CaptureDevice::setOpener(
            [](int, int) { return std::unique_ptr<media::CaptureDevice>(); });
    }

    base::Ref<SoundRecorder> recorder = SoundRecorder::init();
    std::vector<Alert> alerts;
    std::size_t available {0};
};

}

TEST_F(SoundRecorderTest, WithoutAMicrophoneItWarnsAndFails) {
    withoutMicrophone();
    EXPECT_FALSE(recorder->startRecording("voice.wav", 1.0));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Warning");
    EXPECT_EQ(alerts[0].message, "Audio input hardware not available");
    EXPECT_EQ(alerts[0].button, "OK");
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->getRecordTime(), 0.0);
    EXPECT_EQ(recorder->getVolume(), 0.0f);
}

TEST_F(SoundRecorderTest, RecordsIntoTheDataFolderForItsDuration) {
    withMicrophone();
    int finished = 0;
    recorder->setCallBackTarget([&] { ++finished; });
    ASSERT_TRUE(recorder->startRecording("voice.wav", 0.5));
    EXPECT_TRUE(recorder->isRecording());
    // Released after the start, so these samples arrive while the loop runs: 10000 / 44100 is
    // about 0.227 s, still short of the 0.5 s asked for.
    available = 10000;
    loop().runFor(0.05);
    EXPECT_NEAR(recorder->getRecordTime(), 10000.0 / 44100.0, 1e-9);
    // A steady tenth of full scale is -20 dB: (160 - 20) / 160.
    EXPECT_NEAR(recorder->getVolume(), 0.875f, 1e-3);
    // Far more than the recording still needs. Half a second is 22050 samples and 10000 are taken,
    // so 12050 complete it and the rest must not reach the file.
    available = 100000;
    loop().runFor(0.05);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(recorder->isRecordExisted("voice.wav"));
    test::Pcm const recorded = test::readSoundFile(dataFolder / "voice.wav");
    EXPECT_EQ(recorded.sampleRate, 44100);
    EXPECT_EQ(recorded.channels, 1);
    EXPECT_EQ(recorded.samples.size(), 22050u);
}

TEST_F(SoundRecorderTest, StoppingEndsTheRecordingAndCallsBack) {
    withMicrophone();
    int finished = 0;
    recorder->setCallBackTarget([&] { ++finished; });
    // A duration of 0 must not end the recording at once, since the samples released next are
    // still expected in the file.
    ASSERT_TRUE(recorder->startRecording("voice.caf", 0));
    available = 300;
    // The loop does not run between the release and this call, so stopping has to collect the 300
    // waiting samples and call back by itself.
    recorder->stopRecording();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(test::readSoundFile(dataFolder / "voice.caf").samples.size(), 300u);
}

TEST_F(SoundRecorderTest, FileNamesStayInTheDataFolder) {
    struct Case {
        std::string name;
        std::string path;
    } const cases[] = {
        {"voice.wav", (dataFolder / "voice.wav").string()},
        {"../../escape.wav", ""},
        {(dir / "escape.wav").string(), ""},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(recorder->getRecordFilePath(c.name), c.path) << c.name;

    // With a microphone present, the failure below comes from the file name and not from the
    // hardware.
    withMicrophone();
    EXPECT_FALSE(recorder->startRecording("../escape.wav", 1.0));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Warning");
    // One step up from the data folder is Library, where the refused name would have landed.
    EXPECT_FALSE(std::filesystem::exists(dir / "home" / "Library" / "escape.wav"));
}

TEST_F(SoundRecorderTest, OnlyReadableFilesCountAsRecorded) {
    EXPECT_FALSE(recorder->isRecordExisted("voice.wav"));
    std::filesystem::create_directories(dataFolder / "folder.wav");
    EXPECT_FALSE(recorder->isRecordExisted("folder.wav"));
    // The temporary stream closes at the end of the statement, so the byte is on disk before the
    // check. It is no valid sound, which shows that the content is not examined.
    std::ofstream(dataFolder / "voice.wav") << "x";
    EXPECT_TRUE(recorder->isRecordExisted("voice.wav"));
}

TEST_F(SoundRecorderTest, RecordsAsMonoSixteenBitPcmAt44100) {
    media::RecordSettings const& settings = recorder->recordSetting();
    EXPECT_EQ(settings.formatID, media::formatLinearPCM);
    EXPECT_EQ(settings.sampleRate, 44100.0);
    EXPECT_EQ(settings.numberOfChannels, 1);
    EXPECT_EQ(settings.linearPCMBitDepth, 16);
    EXPECT_FALSE(settings.linearPCMIsBigEndian);
    EXPECT_FALSE(settings.linearPCMIsFloat);
}
