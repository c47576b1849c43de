/*
 * Checks sound loading and playback at three levels: the decoder that turns a file into 16-bit
 * PCM, the shared engine that keeps a buffer and a source under a key, and the sound effects that
 * use their file's path as that key. Tests write small sound files into a temporary folder, load
 * them, then pull frames from the engine's device, so playback is measured in rendered frames. The
 * engine and the current OpenAL context are shared state, so a test that suspends or shuts down
 * the engine must resume it or fetch it anew before loading again.
 */
#include <game/shell/OpenALAudioData.hpp>
#include <game/shell/OpenALEngine.hpp>
#include <game/shell/SoundEffect.hpp>

#include "SoundFixture.hpp"
#include <support/LogCapture.hpp>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using game::OpenALEngine;

namespace {

// The helpers ask for the shared engine on each call and keep no pointer to it, so they still work
// after a test has shut one engine down and started the next.
class OpenALEngineTest : public test::SoundTest {
protected:
    std::string writeWav(std::string const& name, std::size_t frames = 2000, int channels = 1) {
        test::Pcm const pcm = test::sinePcm(frames, channels);
        test::writeSoundFile(dir / name, pcm, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return (dir / name).string();
    }

    // Gives 0 for a key the engine does not hold. The lookup uses find, so asking never adds an
    // entry to the dictionary.
    ALuint sourceFor(std::string const& key) {
        auto const& sounds = OpenALEngine::sharedEngine()->soundDictionary();
        auto found = sounds.find(key);
        return found == sounds.end() ? 0 : found->second;
    }

    // The samples come back interleaved, left then right, so one frame is two neighbouring values.
    std::vector<std::int32_t> render(std::size_t frames) {
        return test::renderSamples(OpenALEngine::sharedEngine()->device(), frames);
    }
};

// Silence means exact zeros, with no tolerance. An empty vector also counts as silent.
bool silent(std::vector<std::int32_t> const& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int32_t s) { return s == 0; });
}

}

TEST(OpenALAudioData, DecodesToSixteenBitPcmOfTheFilesLayout) {
    test::TempDir dir;
    test::Pcm const mono = test::rampPcm(1234, 1, 22050);
    test::writeSoundFile(dir / "mono.wav", mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // IMA4 packs 64 frames to a packet, so 64 * 12 frames fill twelve packets with no padding at
    // the end. The coding is lossy, so the decoder is compared with the samples the writer returns
    // and not with the sine that went in.
    test::Pcm const stereo = test::sinePcm(64 * 12, 2, 11025);
    std::vector<std::int16_t> const stereoExpected = test::writeIma4Caf(dir / "stereo.caf", stereo);

    auto const a = game::MyGetOpenALAudioData(dir / "mono.wav");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->format, AL_FORMAT_MONO16);
    EXPECT_EQ(a->sampleRate, 22050);
    // The size is in bytes: 1234 frames of one channel at 2 bytes each make 2468.
    EXPECT_EQ(a->size, 1234 * 2);
    EXPECT_EQ(a->data, mono.samples);

    auto const b = game::MyGetOpenALAudioData(dir / "stereo.caf");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(b->sampleRate, 11025);
    // The expected vector already counts the samples of both channels, so only the 2 bytes per
    // sample are multiplied in.
    EXPECT_EQ(b->size, ALsizei(stereoExpected.size() * 2));
    EXPECT_EQ(b->data, stereoExpected);
}

TEST(OpenALAudioData, SaysWhichStepFailed) {
    test::TempDir dir;
    // Six channels in a well-formed file: it opens, and is turned down only at the channel count.
    test::writeSoundFile(
        dir / "surround.wav", test::rampPcm(100, 6), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // decoder opens it.
    std::ofstream(dir / "text.wav") << "words";
    struct Case {
        char const* name;
        char const* logged;
    } const cases[] = {
        {"absent.wav", "MyGetOpenALAudioData: ExtAudioFileOpenURL FAILED, Error = -43"},
        {"text.wav", "MyGetOpenALAudioData: ExtAudioFileOpenURL FAILED, Error = 1954115647"},
        {"surround.wav",
            "MyGetOpenALAudioData - Unsupported Format, channel count is greater than stereo"},
    };
    for (auto const& c : cases) {
        // A fresh capture for each case, compared as a whole list, so an extra line fails the test
        // just as a missing one does.
        test::LogCapture log;
        EXPECT_FALSE(game::MyGetOpenALAudioData(dir / c.name)) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string> {c.logged}) << c.name;
        // The header check fails at the same step, with the same line.
        test::LogCapture checked;
        EXPECT_FALSE(game::MyCanGetOpenALAudioData(dir / c.name)) << c.name;
        EXPECT_EQ(checked.lines(), std::vector<std::string> {c.logged}) << c.name;
    }
    test::writeSoundFile(dir / "good.wav", test::rampPcm(100, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::LogCapture log;
    EXPECT_TRUE(game::MyCanGetOpenALAudioData(dir / "good.wav"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(OpenALEngineTest, LoadsOneBufferAndSourcePerKeyAndPlaysIt) {
    std::string const path = writeWav("click.wav");
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    ASSERT_TRUE(engine->loadSoundWithKey("click", path, false));
    EXPECT_EQ(engine->bufferStorageArray().size(), 1u);
    ALuint const source = sourceFor("click");
    ASSERT_NE(source, 0u);
    // Starts at -1, which is neither AL_TRUE nor AL_FALSE, so a query that writes nothing cannot
    // pass for a sound that does not loop.
    ALint looping = -1;
    alGetSourcei(source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);

    EXPECT_FALSE(engine->isPlayingSoundWithKey("click"));
    engine->playSoundWithKey("click");
    EXPECT_TRUE(engine->isPlayingSoundWithKey("click"));
    auto const played = render(2000);
    EXPECT_FALSE(silent(played));
    // A centred mono sound reaches both ears alike.
    for (std::size_t i = 0; i < played.size(); i += 2)
        ASSERT_EQ(played[i], played[i + 1]);
    // The 2000 frames above were the whole file. One more frame is rendered past its end before
    // the source is expected to have stopped.
    render(1);
    EXPECT_FALSE(engine->isPlayingSoundWithKey("click"));
    EXPECT_TRUE(silent(render(100)));
}

TEST_F(OpenALEngineTest, PlayingASoundingEffectStartsItAgain) {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    // With 4000 frames, the 3000 rendered below leave the sound still playing when it is started
    // again.
    ASSERT_TRUE(engine->loadSoundWithKey("click", writeWav("click.wav", 4000), false));
    engine->playSoundWithKey("click");
    render(3000);
    ALint offset = 0;
    alGetSourcei(sourceFor("click"), AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 3000);
    engine->playSoundWithKey("click");
    // Nothing is rendered between the second play and this query, so a restart reads as exactly 0,
    // while a play that was ignored would still read 3000.
    alGetSourcei(sourceFor("click"), AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    engine->stopSoundWithKey("click");
    EXPECT_FALSE(engine->isPlayingSoundWithKey("click"));
    // Stopping leaves a source in AL_STOPPED; only the rewind takes it back to AL_INITIAL, so the
    // state below tells the two calls apart.
    engine->rewindSoundWithKey("click");
    ALint state = 0;
    alGetSourcei(sourceFor("click"), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_INITIAL);
}

TEST_F(OpenALEngineTest, UnknownKeysDoNothing) {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    engine->playSoundWithKey("nothing");
    engine->stopSoundWithKey("nothing");
    engine->rewindSoundWithKey("nothing");
    EXPECT_FALSE(engine->isPlayingSoundWithKey("nothing"));
}

TEST_F(OpenALEngineTest, LoadingAgainUnderAKeyReplacesTheOldSoundWholly) {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    ASSERT_TRUE(engine->loadSoundWithKey("click", writeWav("a.wav"), false));
    ALuint const first = sourceFor("click");
    // The second load loops and the first did not, so the looping flag read below must come from
    // the new sound.
    ASSERT_TRUE(engine->loadSoundWithKey("click", writeWav("b.wav"), true));
    EXPECT_NE(sourceFor("click"), first);
    // A different source name does not show that the old one was freed; this asks OpenAL itself,
    // and the counts below show that no buffer or key was left over.
    EXPECT_FALSE(alIsSource(first));
    EXPECT_EQ(engine->bufferStorageArray().size(), 1u);
    EXPECT_EQ(engine->soundDictionary().size(), 1u);
    ALint looping = 0;
    alGetSourcei(sourceFor("click"), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
}

TEST_F(OpenALEngineTest, AFileThatFailsLeavesNothingBehind) {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    test::LogCapture log;
    EXPECT_FALSE(engine->loadSoundWithKey("gone", (dir / "absent.wav").string(), false));
    EXPECT_FALSE(engine->loadSoundWithKey("empty", "", false));
    EXPECT_TRUE(log.contains("OpenALEngine: file (null) not found."));
    EXPECT_EQ(engine->bufferStorageArray().size(), 0u);
    EXPECT_EQ(engine->soundDictionary().size(), 0u);
}

TEST_F(OpenALEngineTest, WithoutAContextLoadingFailsWithTheOpenALError) {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    // Suspending detaches the current context, so the load fails though its file is good. The
    // logged a004 is AL_INVALID_OPERATION in hexadecimal.
    engine->suspendOpenALSession();
    test::LogCapture log;
    EXPECT_FALSE(engine->loadSoundWithKey("click", writeWav("click.wav"), false));
    EXPECT_TRUE(log.contains("OpenALEngine: error loading sound: a004"));
    EXPECT_EQ(engine->bufferStorageArray().size(), 0u);
    engine->resumeOpenALSession();
    // The same key loads once the context is back, so the failed attempt does not block a later
    // one.
    EXPECT_TRUE(engine->loadSoundWithKey("click", writeWav("click.wav"), false));
}

TEST_F(OpenALEngineTest, AnInterruptionParksAndRestoresTheSameContext) {
    media::AudioSession& session = media::AudioSession::sharedInstance();
    ASSERT_EQ(session.initialize(game::openALInterruptionListener, nullptr), media::status::ok);
    session.setActive(true);
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_EQ(context, engine->context());
    session.beginInterruption();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(session.isActive());
    // A state other than begin or end arrives in mid-interruption; the listener must leave the
    // context parked until the real end.
    session.deliverInterruption(5);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    session.endInterruption();
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(session.isActive());
}

TEST_F(OpenALEngineTest, SuspendingTheSessionDetachesTheContextUntilResumed) {
    media::AudioSession& session = media::AudioSession::sharedInstance();
    session.initialize(nullptr, nullptr);
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    // Resuming first makes the session active, so the inactive state after the suspend is a change
    // the engine made.
    engine->resumeOpenALSession();
    EXPECT_TRUE(session.isActive());
    engine->suspendOpenALSession();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(session.isActive());
    engine->resumeOpenALSession();
    EXPECT_EQ(alcGetCurrentContext(), engine->context());
}

TEST_F(OpenALEngineTest, ShutDownMakesAFreshEngineNextTime) {
    OpenALEngine* first = OpenALEngine::sharedEngine();
    EXPECT_EQ(OpenALEngine::sharedEngine(), first);
    ASSERT_TRUE(first->loadSoundWithKey("click", writeWav("click.wav"), false));
    OpenALEngine::shutdownOpenAlEngine();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    OpenALEngine* second = OpenALEngine::sharedEngine();
    // The new engine is known by its empty dictionary. Comparing pointers would prove nothing,
    // since the allocator may reuse the old address, and the first pointer must not be followed
    // after the shutdown.
    EXPECT_EQ(second->soundDictionary().size(), 0u);
    EXPECT_EQ(alcGetCurrentContext(), second->context());
}

TEST_F(OpenALEngineTest, SoundEffectsPlayTheirFileThroughTheEngine) {
    std::string const path = writeWav("click.wav");
    test::LogCapture log;
    EXPECT_FALSE(game::SoundEffect::initWithContentsOfFile(""));
    // Compared before the absent file is tried, so the list holds only what the empty path logged.
    EXPECT_EQ(log.lines(), std::vector<std::string> {"NSURL is nil for path: (null)"});
    EXPECT_FALSE(game::SoundEffect::soundEffectWithContentsOfFile((dir / "absent.wav").string()));

    auto effect = game::SoundEffect::soundEffectWithContentsOfFile(path);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->key(), path);
    effect->play();
    EXPECT_TRUE(OpenALEngine::sharedEngine()->isPlayingSoundWithKey(path));
    effect->stop();
    EXPECT_FALSE(OpenALEngine::sharedEngine()->isPlayingSoundWithKey(path));
}

TEST_F(OpenALEngineTest, SoundEffectsDecodeOnTheirFirstPlayOnly) {
    std::string const path = writeWav("click.wav");
    auto effect = game::SoundEffect::soundEffectWithContentsOfFile(path);
    ASSERT_TRUE(effect);
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    // Making an effect checks its file but leaves the engine without a buffer; the first play or
    // load does the decoding.
    EXPECT_TRUE(engine->bufferStorageArray().empty()) << "made, not yet decoded";
    effect->stop();
    EXPECT_TRUE(engine->bufferStorageArray().empty()) << "a stop decodes nothing";
    effect->play();
    EXPECT_TRUE(engine->isPlayingSoundWithKey(path));
    EXPECT_FALSE(silent(render(500)));
    effect->play();
    EXPECT_TRUE(effect->load());
    EXPECT_EQ(engine->bufferStorageArray().size(), 1u) << "decoded once";

    // A new engine has none of the old one's sounds: the effect decodes again.
    OpenALEngine::shutdownOpenAlEngine();
    engine = OpenALEngine::sharedEngine();
    EXPECT_TRUE(engine->bufferStorageArray().empty());
    effect->play();
    EXPECT_TRUE(engine->isPlayingSoundWithKey(path));
    EXPECT_EQ(engine->bufferStorageArray().size(), 1u);
}

TEST_F(OpenALEngineTest, AnEffectWhoseFileIsGoneByItsFirstPlayFailsOnceQuietly) {
    std::string const path = writeWav("click.wav");
    auto effect = game::SoundEffect::soundEffectWithContentsOfFile(path);
    ASSERT_TRUE(effect);
    // The file is removed after the effect was made, so the loss can only show at the first play.
    std::filesystem::remove(path);
    test::LogCapture log;
    effect->play();
    EXPECT_FALSE(OpenALEngine::sharedEngine()->isPlayingSoundWithKey(path));
    EXPECT_TRUE(log.contains("MyGetOpenALAudioData: ExtAudioFileOpenURL FAILED, Error = -43"));
    // The count is taken after the first failure. The effect remembers that failure, so a later
    // play or load must fail without adding a line.
    std::size_t const logged = log.lines().size();
    effect->play();
    EXPECT_FALSE(effect->load());
    EXPECT_EQ(log.lines().size(), logged) << "no second attempt";
    EXPECT_TRUE(OpenALEngine::sharedEngine()->bufferStorageArray().empty());
}
