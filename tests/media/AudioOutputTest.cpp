#include <media/AudioOutput.hpp>
#include <support/PeakMemory.hpp>

#include "LoopbackOutput.hpp"

#include <AL/al.h>
#include <AL/alext.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using media::AudioOutput;

TEST(AudioOutput, LoopbackDevicesRenderOnlyWhenTold) {
    test::LoopbackOutput loopback;
    ALCdevice* device = AudioOutput::openDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(AudioOutput::isLoopback(device));
    ALCcontext* context = AudioOutput::createContext(device);
    ASSERT_NE(context, nullptr);
    ALCint frequency = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    EXPECT_EQ(frequency, AudioOutput::loopbackSampleRate);
    EXPECT_EQ(AudioOutput::render(device, 64), std::vector<float>(128, 0.0f));
    EXPECT_FALSE(AudioOutput::isAudible());
    alcDestroyContext(context);
    AudioOutput::closeDevice(device);
    EXPECT_FALSE(AudioOutput::isLoopback(device));
}

TEST(AudioOutput, SystemDevicesOpenOnTheNullOutputWithoutASoundCard) {
    // The test runner sets ALSOFT_DRIVERS=null, as a machine without sound
    // hardware gets it set before OpenAL starts.
    ASSERT_EQ(AudioOutput::mode(), AudioOutput::Mode::System);
    ALCdevice* device = AudioOutput::openDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(AudioOutput::isLoopback(device));
    EXPECT_TRUE(AudioOutput::render(device, 64).empty());
    EXPECT_FALSE(AudioOutput::isAudible());
    ALCcontext* context = AudioOutput::createContext(device);
    ASSERT_NE(context, nullptr);
    alcDestroyContext(context);
    AudioOutput::closeDevice(device);
}

TEST(AudioOutput, TheSystemOutputIsSharedAndOutlivesItsUsersUntilClosed) {
    ASSERT_EQ(AudioOutput::mode(), AudioOutput::Mode::System);
    AudioOutput::Output const first = AudioOutput::acquireOutput();
    ASSERT_TRUE(first);
    AudioOutput::Output const second = AudioOutput::acquireOutput();
    EXPECT_EQ(second.device, first.device);
    EXPECT_EQ(second.context, first.context);
    EXPECT_EQ(alcGetContextsDevice(first.context), first.device);

    // The first user gone, the output still plays for the second.
    alcMakeContextCurrent(first.context);
    AudioOutput::releaseOutput(first);
    EXPECT_EQ(alcGetContextsDevice(second.context), second.device);
    {
        media::ScopedContext current(second.context);
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        alDeleteSources(1, &source);
    }
    // A closing while a user holds it leaves it open for them.
    EXPECT_FALSE(AudioOutput::closeSharedOutput());
    EXPECT_EQ(alcGetContextsDevice(second.context), second.device);

    // The last user gone, the output stays open, and the next user (a new music
    // track after the last one closed) gets the same one.
    AudioOutput::releaseOutput(second);
    EXPECT_EQ(alcGetContextsDevice(second.context), second.device) << "still open";
    AudioOutput::releaseOutput({});
    AudioOutput::Output const third = AudioOutput::acquireOutput();
    EXPECT_EQ(third.device, first.device);
    EXPECT_EQ(third.context, first.context);
    AudioOutput::releaseOutput(third);

    // Closed at the end: the context is gone and no longer current, and closing
    // again does nothing.
    EXPECT_TRUE(AudioOutput::closeSharedOutput());
    EXPECT_EQ(alcGetContextsDevice(third.context), nullptr) << "the context is gone";
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_TRUE(AudioOutput::closeSharedOutput());

    // After that a user opens a fresh one.
    AudioOutput::Output const fourth = AudioOutput::acquireOutput();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(alcGetContextsDevice(fourth.context), fourth.device);
    AudioOutput::releaseOutput(fourth);
    EXPECT_TRUE(AudioOutput::closeSharedOutput());
}

TEST(AudioOutput, AnOutputOpenedAheadIsTheOneUsersGet) {
    ASSERT_EQ(AudioOutput::mode(), AudioOutput::Mode::System);
    // Opened ahead, then taken by two users at once: both get the one opened.
    AudioOutput::openSharedOutputAhead();
    AudioOutput::openSharedOutputAhead(); // a second call while it opens does nothing
    AudioOutput::Output first;
    AudioOutput::Output second;
    std::thread other([&] { second = AudioOutput::acquireOutput(); });
    first = AudioOutput::acquireOutput();
    other.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(second.context, first.context);
    EXPECT_EQ(alcGetContextsDevice(first.context), first.device);
    // Open already: nothing new is opened.
    AudioOutput::openSharedOutputAhead();
    AudioOutput::Output const third = AudioOutput::acquireOutput();
    EXPECT_EQ(third.context, first.context);
    for (auto const& output : {first, second, third})
        AudioOutput::releaseOutput(output);
    EXPECT_TRUE(AudioOutput::closeSharedOutput());

    // Opened ahead and never used: closing waits for the opening and closes it, and
    // the next user opens a fresh one.
    AudioOutput::openSharedOutputAhead();
    EXPECT_TRUE(AudioOutput::closeSharedOutput());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    AudioOutput::Output const fresh = AudioOutput::acquireOutput();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(alcGetContextsDevice(fresh.context), fresh.device);
    AudioOutput::releaseOutput(fresh);
    EXPECT_TRUE(AudioOutput::closeSharedOutput());
}

TEST(AudioOutput, NothingIsOpenedAheadInTheLoopbackMode) {
    test::LoopbackOutput loopback;
    AudioOutput::openSharedOutputAhead();
    AudioOutput::Output const first = AudioOutput::acquireOutput();
    AudioOutput::Output const second = AudioOutput::acquireOutput();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.context, second.context);
    EXPECT_TRUE(AudioOutput::isLoopback(first.device));
    AudioOutput::releaseOutput(first);
    AudioOutput::releaseOutput(second);
    EXPECT_TRUE(AudioOutput::closeSharedOutput());
}

TEST(AudioOutput, LoopbackUsersEachGetAnOutputOfTheirOwn) {
    test::LoopbackOutput loopback;
    AudioOutput::Output const first = AudioOutput::acquireOutput();
    AudioOutput::Output const second = AudioOutput::acquireOutput();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.device, second.device);
    EXPECT_NE(first.context, second.context);
    EXPECT_TRUE(AudioOutput::isLoopback(first.device));
    EXPECT_TRUE(AudioOutput::isLoopback(second.device));
    AudioOutput::releaseOutput(first);
    EXPECT_FALSE(AudioOutput::isLoopback(first.device)) << "closed at once";
    EXPECT_TRUE(AudioOutput::isLoopback(second.device));
    AudioOutput::releaseOutput(second);
    EXPECT_FALSE(AudioOutput::isLoopback(second.device));
}

TEST(AudioOutput, ScopedContextsAreThreadLocalAndRestoreThePreviousOne) {
    test::LoopbackOutput loopback;
    ALCdevice* device = AudioOutput::openDevice();
    ALCcontext* process = AudioOutput::createContext(device);
    ALCcontext* local = AudioOutput::createContext(device);
    ASSERT_TRUE(process && local);
    alcMakeContextCurrent(process);
    auto getThreadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcGetThreadContext"));
    {
        media::ScopedContext scoped(local);
        EXPECT_EQ(alcGetCurrentContext(), local);
        {
            media::ScopedContext inner(process);
            EXPECT_EQ(alcGetCurrentContext(), process);
            EXPECT_EQ(getThreadContext(), process);
        }
        EXPECT_EQ(getThreadContext(), local);
    }
    EXPECT_EQ(getThreadContext(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), process);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(local);
    alcDestroyContext(process);
    AudioOutput::closeDevice(device);
}

namespace {

ALCint const loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
    ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, AudioOutput::loopbackSampleRate,
    ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};

// Plays the same 40 sources (each its own pitch, place and gain, on a 440 Hz
// tone) on context, then renders frames from its loopback device.
std::vector<float> playMany(ALCdevice* device, ALCcontext* context, std::size_t frames) {
    media::ScopedContext current(context);
    std::vector<std::int16_t> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(12000.0 * std::sin(double(i) * 2.0 * 3.14159265 * 440.0 / 44100.0));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 44100);
    std::vector<ALuint> sources(40);
    alGenSources(ALsizei(sources.size()), sources.data());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        alSourcei(sources[i], AL_BUFFER, ALint(buffer));
        alSourcef(sources[i], AL_PITCH, 0.5f + 0.05f * float(i));
        alSourcef(sources[i], AL_GAIN, 0.02f * float(i % 7 + 1));
        alSource3f(sources[i], AL_POSITION, float(i % 5) - 2.0f, 0.0f, -1.0f);
        alSourcei(sources[i], AL_LOOPING, i % 3 == 0 ? AL_TRUE : AL_FALSE);
        alSourcePlay(sources[i]);
    }
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    std::vector<float> out(frames * 2);
    render(device, out.data(), ALCsizei(frames));
    alDeleteSources(ALsizei(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    return out;
}

}

TEST(AudioOutput, AContextKeepsLittleOfItsVoicesStateResident) {
    if (test::sanitizedAllocator)
        GTEST_SKIP() << "the sanitizer's allocator is left as it is";
    // OpenAL Soft fills the state of a context's 256 voices with zeros, about
    // 7.5 MB, when the context is made; its pages that stay zero are given back.
    struct Case {
        char const* name;
        AudioOutput::Mode mode;
    };
    for (Case const c : {Case {"loopback", AudioOutput::Mode::Loopback},
             Case {"system (null output)", AudioOutput::Mode::System}}) {
        SCOPED_TRACE(c.name);
        AudioOutput::setMode(c.mode);
        ALCdevice* device = AudioOutput::openDevice();
        ASSERT_NE(device, nullptr);
        std::size_t const before = test::residentBytes();
        ALCcontext* context = AudioOutput::createContext(device);
        std::size_t const after = test::residentBytes();
        ASSERT_NE(context, nullptr);
        EXPECT_LT(after, before + 3 * 1024 * 1024) << (after - before) / 1024 << " KB";
        alcDestroyContext(context);
        AudioOutput::closeDevice(device);
        AudioOutput::setMode(AudioOutput::Mode::System);
    }
}

TEST(AudioOutput, VoicesWhosePagesWereGivenBackSoundAsAlways) {
    test::LoopbackOutput loopback;
    // The same sounds on a context made here and on one made by OpenAL Soft alone,
    // with the same attributes: sample for sample the same output.
    ALCdevice* device = AudioOutput::openDevice();
    ALCcontext* context = AudioOutput::createContext(device);
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* plainDevice = open(nullptr);
    ALCcontext* plainContext = alcCreateContext(plainDevice, loopbackAttributes);
    ASSERT_TRUE(device && context && plainDevice && plainContext);

    std::vector<float> const ours = playMany(device, context, 8192);
    std::vector<float> const plain = playMany(plainDevice, plainContext, 8192);
    EXPECT_NE(ours, std::vector<float>(ours.size(), 0.0f)) << "something was played";
    EXPECT_TRUE(ours == plain);
    // And again on the voices the first sounds left behind.
    EXPECT_TRUE(playMany(device, context, 4096) == playMany(plainDevice, plainContext, 4096));

    alcDestroyContext(plainContext);
    alcCloseDevice(plainDevice);
    alcDestroyContext(context);
    AudioOutput::closeDevice(device);
}

namespace {

// Runs this test program again, for one test, with the environment changed:
// OpenAL Soft reads its drivers once per process, so choosing them needs a
// process of its own. Answers the child's exit status.
int runChild(char const* filter, char const* drivers) {
    pid_t const child = ::fork();
    if (child == 0) {
        if (drivers)
            ::setenv("ALSOFT_DRIVERS", drivers, 1);
        else
            ::unsetenv("ALSOFT_DRIVERS");
        ::setenv("QUILLABY_AUDIO_CHILD", "1", 1);
        std::string const option = std::string("--gtest_filter=") + filter;
        ::execl("/proc/self/exe", "/proc/self/exe", option.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool isChild() {
    return std::getenv("QUILLABY_AUDIO_CHILD") != nullptr;
}

// A short sound on a fresh device and context: answers whether it finished
// playing within a few seconds of real time.
bool playsToTheEnd() {
    ALCdevice* device = AudioOutput::openDevice();
    ALCcontext* context = AudioOutput::createContext(device);
    if (!device || !context)
        return false;
    alcMakeContextCurrent(context);
    std::vector<std::int16_t> const silence(441, 0);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * 2), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);
    ALint state = AL_PLAYING;
    // The output consumes sound in real time; there is no clock to advance.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (state == AL_PLAYING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    AudioOutput::closeDevice(device);
    return state == AL_STOPPED;
}

}

TEST(AudioOutputChild, OpensAndPlaysInRealTime) {
    if (!isChild())
        GTEST_SKIP() << "run by the tests below in a process of its own";
    EXPECT_TRUE(playsToTheEnd());
}

TEST(AudioOutput, WithoutChosenDriversAMachineWithoutSoundStillPlays) {
    if (isChild())
        GTEST_SKIP();
    EXPECT_EQ(runChild("AudioOutputChild.OpensAndPlaysInRealTime", nullptr), 0);
}

TEST(AudioOutput, WhenTheDefaultDeviceFailsASilentOutputTakesItsPlace) {
    if (isChild())
        GTEST_SKIP();
    // ALSA starts without a sound card but opens no device; with no fallback in
    // OpenAL Soft's list, the loopback stand-in must play instead.
    EXPECT_EQ(runChild("AudioOutputChild.OpensAndPlaysInRealTime", "alsa"), 0);
}
