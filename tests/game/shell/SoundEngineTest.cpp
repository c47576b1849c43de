/*
 * Checks the sound engine by what comes out of it, using real sound files written to the bundle
 * and the data folder. Effects are followed through the engine's pool and the keyed sounds of
 * OpenALEngine; music is followed through samples pulled from the current track's queue. Two
 * things move separately here: ticks runs the loop and so the fades, while playMusic renders audio
 * and so advances the place in the track. Several tests depend on that split, comparing rendered
 * samples with the ones first written to the file.
 */
#include <game/shell/SoundEngine.hpp>

#include "SoundFixture.hpp"
#include <support/LogCapture.hpp>

#include <media/MusicPlayer.hpp>

#include <sndfile.h>

#include <gtest/gtest.h>

using game::OpenALEngine;
using game::SoundEngine;

namespace {

// Member initialisers run before the constructor body, so the shared manager already exists when
// the two music files are written. The files only have to be there by the time a test plays them.
class SoundEngineTest : public test::SoundTest {
protected:
    SoundEngineTest() {
        // The samples are kept as well as written, so that musicFrom can say what the output
        // should be.
        music = test::rampPcm(30000, 2);
        test::writeSoundFile(bundle / "theme.wav", music, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        test::writeSoundFile(
            bundle / "other.wav", test::rampPcm(20000, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    static void writeEffect(std::filesystem::path const& path, std::size_t frames = 3000) {
        test::writeSoundFile(path, test::sinePcm(frames, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // The key is the full path of the file, not the bare name under which the engine pools the
    // effect.
    bool effectPlaying(std::string const& path) {
        return OpenALEngine::sharedEngine()->isPlayingSoundWithKey(path);
    }

    // Ticks of the 0.05 s update timer.
    void ticks(int count) { loop().runFor(count * SoundEngine::updateInterval); }

    // The music's output in steps no longer than a buffer, refilled after each.
    std::vector<std::int32_t> playMusic(std::size_t frames) {
        // A current track is required, as the pointer is used unchecked. The sync after each step
        // lets the queue catch up before more is rendered: 5000 frames go as 4096 and then 904.
        media::AudioQueue* queue = engine->currentMusicTrack()->audioQueue();
        std::vector<std::int32_t> out;
        while (frames > 0) {
            std::size_t const step = std::min<std::size_t>(frames, 4096);
            auto part = test::renderSamples(queue->device(), step);
            EXPECT_TRUE(queue->sync(5.0));
            out.insert(out.end(), part.begin(), part.end());
            frames -= step;
        }
        return out;
    }

    // The music is stereo, so a frame is two samples: musicFrom(1000, 1000) copies samples 2000 up
    // to 4000. The range must stay within the 30000 frames written, since it neither wraps round
    // nor checks. The samples are at full volume, so a comparison with playMusic needs the
    // engine's volume at 1.
    std::vector<std::int32_t> musicFrom(std::size_t frame, std::size_t frames) const {
        return std::vector<std::int32_t>(music.samples.begin() + std::ptrdiff_t(frame * 2),
            music.samples.begin() + std::ptrdiff_t((frame + frames) * 2));
    }

    test::Pcm music;
    SoundEngine* engine = SoundEngine::sharedManager();
};

}

TEST_F(SoundEngineTest, StartsWithEverythingOnAndFullVolume) {
    EXPECT_TRUE(engine->isSoundEnable());
    EXPECT_TRUE(engine->isMusicTrackEnable());
    EXPECT_FALSE(engine->isPlayingMusicTrack());
    EXPECT_EQ(engine->getVolumeMusicTrack(), 1.0f);
    EXPECT_EQ(engine->targetMusicTrackVolume(), 1.0f);
    EXPECT_EQ(engine->deltaMusicTrackVolume(), 0.0f);
    EXPECT_EQ(engine->currentMusicTrack(), nullptr);
    EXPECT_TRUE(media::AudioSession::sharedInstance().isInitialized());
    EXPECT_EQ(SoundEngine::sharedManager(), engine);
}

TEST_F(SoundEngineTest, PlaysANamedEffectFromTheListInTheBundle) {
    // coins.wav is listed but never written, which must not disturb the playing of the other
    // entry.
    writeSoundList(bundle / "sfxList.plist", {{"Click", "click.wav"}, {"Money", "coins.wav"}});
    writeEffect(bundle / "click.wav");
    engine->playSoundName("Click");
    ASSERT_NE(engine->pooledSoundEffect("click.wav"), nullptr);
    // Three names are in play: "Click" is looked up in the list, "click.wav" finds the pooled
    // effect, and the full path is the key of the sound.
    EXPECT_EQ(engine->pooledSoundEffect("click.wav")->key(), (bundle / "click.wav").string());
    EXPECT_TRUE(effectPlaying((bundle / "click.wav").string()));
    engine->stopSoundName("Click");
    EXPECT_FALSE(effectPlaying((bundle / "click.wav").string()));
}

TEST_F(SoundEngineTest, FindsTheListAndTheSoundsInTheDataFolder) {
    writeSoundList(dataFolder / "sfxList.plist", {{"EventRichLady", "lady.wav"}});
    writeEffect(dataFolder / "lady.wav");
    EXPECT_EQ(engine->getSoundPath("lady.wav"), (dataFolder / "lady.wav").string());
    engine->playSoundName("EventRichLady");
    EXPECT_TRUE(effectPlaying((dataFolder / "lady.wav").string()));
}

// The same name exists in both folders, so the path and the key show which one was picked.
TEST_F(SoundEngineTest, ABundleFileWinsOverTheDataFolder) {
    writeEffect(bundle / "click.wav");
    writeEffect(dataFolder / "click.wav");
    EXPECT_EQ(engine->getSoundPath("click.wav"), (bundle / "click.wav").string());
    engine->playSoundEffect("click.wav");
    EXPECT_EQ(engine->pooledSoundEffect("click.wav")->key(), (bundle / "click.wav").string());
}

TEST_F(SoundEngineTest, NamesCannotLeadOutOfTheDataFolder) {
    // The file is written first, so that the empty path below comes from the name being refused
    // and not from a missing file.
    writeEffect(dir / "home" / "Library" / "secret.wav");
    EXPECT_EQ(engine->getSoundPath("../secret.wav"), "");
    EXPECT_EQ(engine->getSoundPath("/etc/passwd"), "");
    engine->playSoundEffect("../secret.wav");
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
}

// Three cases leave the pool empty: no list at all, a list without the name, and a list that
// breaks off in the middle.
TEST_F(SoundEngineTest, UnknownNamesAndMissingListsPlayNothing) {
    engine->playSoundName("Click");
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
    writeSoundList(bundle / "sfxList.plist", {{"Click", "click.wav"}});
    writeEffect(bundle / "click.wav");
    engine->playSoundName("Nonsense");
    engine->stopSoundName("Nonsense");
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
    // click.wav is on disk and the earlier list named it. An empty pool therefore also shows that
    // names from the earlier list are not kept in use once the file is cut short.
    std::ofstream(bundle / "sfxList.plist", std::ios::trunc) << "<plist><dict><key>Click</key>";
    engine->playSoundName("Click");
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
}

TEST_F(SoundEngineTest, AMissingFileIsLoggedAndPlaysNothing) {
    writeSoundList(bundle / "sfxList.plist", {{"Click", "click.wav"}});
    test::LogCapture log;
    engine->playSoundName("Click");
    // The lines are compared before addSoundEffect is called, so anything that call logs does not
    // count here.
    EXPECT_EQ(log.lines(), std::vector<std::string> {"NSURL is nil for path: (null)"});
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
    EXPECT_FALSE(engine->addSoundEffect("click.wav"));
}

TEST_F(SoundEngineTest, WithEffectsOffNothingPlaysStopsOrLoads) {
    writeSoundList(bundle / "sfxList.plist", {{"Click", "click.wav"}});
    writeEffect(bundle / "click.wav");
    // The effect is pooled and playing before the switch goes off; otherwise the stops below would
    // have nothing to leave running.
    ASSERT_TRUE(engine->addSoundEffect("click.wav"));
    engine->playSoundEffect("click.wav");
    engine->enableSound(false);
    EXPECT_FALSE(engine->isSoundEnable());
    engine->stopSoundEffect("click.wav");
    engine->stopSoundName("Click");
    EXPECT_TRUE(effectPlaying((bundle / "click.wav").string()))
        << "a stop while off does nothing either";
    writeEffect(bundle / "other-click.wav");
    engine->playSoundEffect("other-click.wav");
    engine->playSoundName("Click");
    // The one entry is click.wav from the start of the test; other-click.wav exists on disk but
    // must not be loaded.
    EXPECT_EQ(engine->soundEffectPoolSize(), 1u);
}

TEST_F(SoundEngineTest, EffectsLoadOnceIntoThePool) {
    writeEffect(bundle / "click.wav");
    EXPECT_TRUE(engine->preloadSoundEffect("click.wav"));
    // False here means that the effect is already pooled. A file that cannot be found gives the
    // same answer, so the result alone does not tell the two apart.
    EXPECT_FALSE(engine->addSoundEffect("click.wav"));
    EXPECT_TRUE(OpenALEngine::sharedEngine()->bufferStorageArray().empty())
        << "a preloaded effect is decoded when it first plays";
    game::SoundEffect* effect = engine->pooledSoundEffect("click.wav");
    engine->playSoundEffect("click.wav");
    EXPECT_EQ(engine->pooledSoundEffect("click.wav"), effect);
    EXPECT_EQ(OpenALEngine::sharedEngine()->bufferStorageArray().size(), 1u);
    // Emptying the pool drops the effect object, so the next play has to load the file again. The
    // count stays at 1 because the path, and so the key, is the same.
    SoundEngine::releasePool();
    EXPECT_EQ(engine->soundEffectPoolSize(), 0u);
    engine->playSoundEffect("click.wav");
    EXPECT_EQ(OpenALEngine::sharedEngine()->bufferStorageArray().size(), 1u)
        << "the reload replaced the old sound";
}

TEST_F(SoundEngineTest, PlaysMusicAtTheCurrentVolumeAndNeverRestartsTheSameFile) {
    // Set while no track is open: the engine keeps the value and gives it to the queue when the
    // track starts.
    engine->setVolumeMusicTrack(0.5f);
    engine->playMusicTrack("theme.wav");
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    EXPECT_TRUE(engine->isPlayingMusicTrack());
    EXPECT_EQ(engine->currentMusicTrackFileName(), "theme.wav");
    game::GBMusicTrack* track = engine->currentMusicTrack();
    EXPECT_TRUE(track->audioQueue()->isRunning());
    EXPECT_EQ(track->audioQueue()->volume(), 0.5f);
    playMusic(5000);
    // The track has moved on by 5000 frames; getting the same object back shows that the file was
    // not opened a second time.
    engine->playMusicTrack("theme.wav");
    EXPECT_EQ(engine->currentMusicTrack(), track);
    EXPECT_EQ(track->audioQueue()->volume(), 0.5f);
}

TEST_F(SoundEngineTest, MusicStartedWhileSwitchedOffWaitsPausedAndResumesInPlace) {
    engine->enableMusicTrack(false);
    engine->playMusicTrack("theme.wav");
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    // This tells that a track has been chosen, not that it can be heard: it is true while the
    // queue stands still.
    EXPECT_TRUE(engine->isPlayingMusicTrack());
    EXPECT_FALSE(engine->currentMusicTrack()->audioQueue()->isRunning());
    // 1000 stereo frames are 2000 samples, all zero. Silence uses up none of the music, so the
    // first audible block starts at frame 0 and, after the second silence, the next one at frame
    // 1000.
    EXPECT_EQ(playMusic(1000), std::vector<std::int32_t>(2000, 0));
    engine->enableMusicTrack(true);
    EXPECT_EQ(playMusic(1000), musicFrom(0, 1000));
    engine->enableMusicTrack(false);
    EXPECT_EQ(playMusic(500), std::vector<std::int32_t>(1000, 0));
    engine->enableMusicTrack(true);
    EXPECT_EQ(playMusic(1000), musicFrom(1000, 1000));
}

TEST_F(SoundEngineTest, FadesStepEveryTickAndLandExactlyOnTheTarget) {
    struct Case {
        float from;
        float to;
        float duration;
        float step;
        int ticks;
    } const cases[] = {
        {1.0f, 0.0f, 1.0f, -0.05f, 20},
        {0.2f, 1.0f, 0.5f, 0.08f, 10},
        {0.5f, 0.5f, 1.0f, 0.0f, 0},
    };
    // A track has to be open, because a fade does not move without one.
    engine->playMusicTrack("theme.wav");
    for (auto const& c : cases) {
        engine->setVolumeMusicTrack(c.from);
        engine->fadeToVolumeMusicTrack(c.to, c.duration);
        EXPECT_FLOAT_EQ(engine->deltaMusicTrackVolume(), c.step);
        float previous = c.from;
        // Float steps may fall a hair short of the target on the last whole
        // step; the next tick then lands on it.
        for (int tick = 1; tick < c.ticks; ++tick) {
            ticks(1);
            float const now = engine->getVolumeMusicTrack();
            EXPECT_NEAR(now - previous, c.step, 1e-5) << "tick " << tick;
            previous = now;
        }
        // Two ticks are allowed for landing, and neither may carry the volume past either end of
        // the fade.
        for (int tick = 0; tick < 2; ++tick) {
            ticks(1);
            EXPECT_LE(engine->getVolumeMusicTrack(), std::max(c.from, c.to));
            EXPECT_GE(engine->getVolumeMusicTrack(), std::min(c.from, c.to));
        }
        // Compared exactly, unlike the steps: the fade must finish on the target itself and not on
        // a rounded sum, and five more ticks must not move it.
        EXPECT_EQ(engine->getVolumeMusicTrack(), c.to);
        ticks(5);
        EXPECT_EQ(engine->getVolumeMusicTrack(), c.to);
        EXPECT_EQ(engine->currentMusicTrack()->audioQueue()->volume(), c.to);
    }
}

TEST_F(SoundEngineTest, AFadeWithNoTimeToRunLandsAtTheNextTick) {
    engine->playMusicTrack("theme.wav");
    // Neither duration gives a usable step, as one would divide by zero and the other would lead
    // away from the target. Both must reach 0.25 in a single tick and stay there.
    for (float duration : {0.0f, -1.0f}) {
        engine->setVolumeMusicTrack(1.0f);
        engine->fadeToVolumeMusicTrack(0.25f, duration);
        ticks(1);
        EXPECT_EQ(engine->getVolumeMusicTrack(), 0.25f) << duration;
        ticks(10);
        EXPECT_EQ(engine->getVolumeMusicTrack(), 0.25f) << duration;
    }
}

TEST_F(SoundEngineTest, FadesWaitForATrack) {
    engine->fadeToVolumeMusicTrack(0.0f, 0.5f);
    // 20 ticks are a full second, twice the length of the fade, and still the volume stands at 1.
    ticks(20);
    EXPECT_EQ(engine->getVolumeMusicTrack(), 1.0f);
    engine->playMusicTrack("theme.wav");
    // The fade starts from its beginning once a track is open: 10 ticks of 0.05 s are exactly its
    // 0.5 s.
    ticks(10);
    EXPECT_EQ(engine->getVolumeMusicTrack(), 0.0f);
}

TEST_F(SoundEngineTest, SettingTheVolumeClampsAndEndsAFade) {
    struct Case {
        float given;
        float stored;
    } const cases[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {0.4f, 0.4f}};
    engine->playMusicTrack("theme.wav");
    for (auto const& c : cases) {
        // A fade is under way each time, so the ticks below would show any of it that survived the
        // call.
        engine->fadeToVolumeMusicTrack(0.9f, 2.0f);
        engine->setVolumeMusicTrack(c.given);
        EXPECT_EQ(engine->getVolumeMusicTrack(), c.stored);
        // The target follows the clamped value, which leaves the timer nothing to move towards.
        EXPECT_EQ(engine->targetMusicTrackVolume(), c.stored);
        ticks(3);
        EXPECT_EQ(engine->getVolumeMusicTrack(), c.stored);
    }
    engine->setVolumeMusicTrack(0.9f);
    // 0.9 + 0.3 is held at 1.0, and the next change counts from there: 1.0 - 0.25 = 0.75, not 1.2
    // - 0.25 = 0.95.
    engine->setDeltaVolumeMusicTrack(0.3f);
    EXPECT_EQ(engine->getVolumeMusicTrack(), 1.0f);
    engine->setDeltaVolumeMusicTrack(-0.25f);
    EXPECT_EQ(engine->getVolumeMusicTrack(), 0.75f);
    EXPECT_EQ(engine->targetMusicTrackVolume(), 0.75f);
    EXPECT_EQ(engine->currentMusicTrack()->audioQueue()->volume(), 0.75f);
}

TEST_F(SoundEngineTest, SuspendAndResumeRestartTheSameFileAtTheCurrentVolume) {
    engine->playMusicTrack("theme.wav");
    playMusic(8000);
    // Suspending closes the track but keeps its name, so the engine still counts as playing while
    // there is no track object.
    engine->suspendMusicTrack();
    EXPECT_EQ(engine->currentMusicTrack(), nullptr);
    EXPECT_TRUE(engine->isPlayingMusicTrack());
    EXPECT_EQ(engine->currentMusicTrackFileName(), "theme.wav");
    engine->playMusicTrack("theme.wav");
    EXPECT_EQ(engine->currentMusicTrack(), nullptr) << "the remembered name is not played again";
    engine->setVolumeMusicTrack(0.25f);
    engine->resumeMusicTrack();
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    EXPECT_EQ(engine->currentMusicTrack()->audioQueue()->volume(), 0.25f);
    EXPECT_TRUE(engine->currentMusicTrack()->audioQueue()->isRunning());
    EXPECT_EQ(engine->currentMusicTrackFileName(), "theme.wav");
    // Back to full volume, because the expected samples are unscaled. They start at frame 0
    // although 8000 frames had been played: a resumed track is opened anew and its place is lost.
    engine->setVolumeMusicTrack(1.0f);
    EXPECT_EQ(playMusic(1000), musicFrom(0, 1000));
}

TEST_F(SoundEngineTest, AfterSuspendADifferentFilePlaysAtOnce) {
    engine->playMusicTrack("theme.wav");
    engine->suspendMusicTrack();
    // Only the remembered name is held back after a suspend; another one replaces it without a
    // resume.
    engine->playMusicTrack("other.wav");
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    EXPECT_EQ(engine->currentMusicTrackFileName(), "other.wav");
}

TEST_F(SoundEngineTest, PauseAndResumeKeepThePlace) {
    engine->playMusicTrack("theme.wav");
    EXPECT_EQ(playMusic(2000), musicFrom(0, 2000));
    // Unlike a suspend, a pause keeps the track open, so the 500 silent frames take nothing from
    // it and the music goes on at frame 2000.
    engine->pauseMusicTrack();
    EXPECT_EQ(playMusic(500), std::vector<std::int32_t>(1000, 0));
    engine->resumeMusicTrack();
    EXPECT_EQ(playMusic(2000), musicFrom(2000, 2000));
}

TEST_F(SoundEngineTest, ResumingKeepsMusicThatIsSwitchedOffPaused) {
    engine->playMusicTrack("theme.wav");
    engine->enableMusicTrack(false);
    // Resuming is tried in both states, first with the track still open and then after a suspend,
    // where it has to be opened again. The switch wins both times.
    engine->resumeMusicTrack();
    EXPECT_FALSE(engine->currentMusicTrack()->audioQueue()->isRunning());
    engine->suspendMusicTrack();
    engine->resumeMusicTrack();
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    EXPECT_FALSE(engine->currentMusicTrack()->audioQueue()->isRunning());
}

TEST_F(SoundEngineTest, SwitchingMusicOnAfterSuspendPlaysTheLastTrack) {
    engine->playMusicTrack("theme.wav");
    engine->enableMusicTrack(false);
    engine->suspendMusicTrack();
    // No resume is called: switching on is enough to reopen the remembered file and start it.
    engine->enableMusicTrack(true);
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    EXPECT_TRUE(engine->currentMusicTrack()->audioQueue()->isRunning());
}

TEST_F(SoundEngineTest, StopForgetsTheTrack) {
    engine->playMusicTrack("theme.wav");
    engine->stopMusicTrack();
    EXPECT_EQ(engine->currentMusicTrack(), nullptr);
    EXPECT_FALSE(engine->isPlayingMusicTrack());
    EXPECT_EQ(engine->currentMusicTrackFileName(), "");
    // With the name gone, neither a resume nor the switch has anything to reopen. It also means
    // the same file can be played again below, which a suspend would have prevented.
    engine->resumeMusicTrack();
    engine->enableMusicTrack(true);
    EXPECT_EQ(engine->currentMusicTrack(), nullptr);
    engine->playMusicTrack("theme.wav");
    EXPECT_NE(engine->currentMusicTrack(), nullptr);
}

TEST_F(SoundEngineTest, AMissingMusicFileIsLoggedAndLeavesTheOldTrackStopped) {
    test::LogCapture log;
    EXPECT_FALSE(engine->preloadMusicTrack("absent.mp3"));
    EXPECT_EQ(log.lines(),
        std::vector<std::string> {"GBMusicTrack Error - initWithPath: could not open audio file. "
                                  "Path given was: (null)"});
    engine->playMusicTrack("theme.wav");
    ASSERT_NE(engine->currentMusicTrack(), nullptr);
    // The switch to a file that cannot be opened does not fall back to the theme: the old track is
    // gone and no name counts as playing.
    engine->playMusicTrack("absent.mp3");
    EXPECT_EQ(engine->currentMusicTrack(), nullptr);
    EXPECT_FALSE(engine->isPlayingMusicTrack());
}

TEST_F(SoundEngineTest, MusicFromTheDataFolderPlays) {
    test::writeSoundFile(
        dataFolder / "pack.wav", test::rampPcm(5000, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    engine->playMusicTrack("pack.wav");
    EXPECT_NE(engine->currentMusicTrack(), nullptr);
}

TEST_F(SoundEngineTest, TheLoopSwitchReachesTheOpenTrack) {
    // With no track open the setting is not remembered, so the track started next still repeats.
    // To stop the looping, call this after playMusicTrack.
    engine->setMusicTrackLoop(false);
    engine->playMusicTrack("theme.wav");
    EXPECT_TRUE(engine->currentMusicTrack()->repeats());
    engine->setMusicTrackLoop(false);
    EXPECT_FALSE(engine->currentMusicTrack()->repeats());
}

TEST_F(SoundEngineTest, ModesSetTheSessionCategory) {
    using Category = media::AudioSession::Category;
    auto& session = media::AudioSession::sharedInstance();
    engine->changeToRecordMode();
    EXPECT_EQ(session.category(), Category::RecordAudio);
    engine->changeToPlaybackMode();
    EXPECT_EQ(session.category(), Category::MediaPlayback);
    engine->changeToAmbientMode();
    EXPECT_EQ(session.category(), Category::AmbientSound);
    engine->changeToPlayAndRecordMode();
    EXPECT_EQ(session.category(), Category::PlayAndRecord);
    // This mode sets two things, the category and a route override to the speaker.
    EXPECT_EQ(session.audioRouteOverride(), media::AudioSession::RouteOverride::Speaker);
}

TEST_F(SoundEngineTest, WithoutASpeakerTheEngineIsMute) {
    EXPECT_TRUE(engine->isMute());
}

TEST_F(SoundEngineTest, TheSystemVolumeIsTheMusicPlayersClamped) {
    engine->setSystemVolume(0.3f);
    EXPECT_EQ(engine->getSystemVolume(), 0.3f);
    engine->setSystemVolume(4.0f);
    EXPECT_EQ(engine->getSystemVolume(), 1.0f);
    // The player is shared and not part of the fixture, so it is left at full volume. The checks
    // above are EXPECTs, which do not end the test on failure, so this line is still reached.
    media::MusicPlayer::applicationMusicPlayer().setVolume(1.0f);
}

TEST_F(SoundEngineTest, ReleasingTheManagerStopsItsTimerAndMakesAFreshOne) {
    // Counted relative to the start, since the loop may hold other timers: releasing takes away
    // one and the new manager adds one.
    std::size_t const timers = loop().timerCount();
    SoundEngine::releaseManager();
    EXPECT_EQ(loop().timerCount(), timers - 1);
    SoundEngine* fresh = SoundEngine::sharedManager();
    EXPECT_EQ(loop().timerCount(), timers);
    EXPECT_EQ(fresh->soundEffectPoolSize(), 0u);
    // The member would otherwise go on pointing at the released manager.
    engine = fresh;
}
