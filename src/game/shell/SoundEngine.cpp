/*
 * Plays effects from a pool keyed by file name, and one music track whose file name is remembered
 * apart from the open track. Both resolve names through getSoundPath. The playing flag says that
 * music is wanted, not that it is heard: it stays set while the track is paused, suspended or
 * switched off, and enableMusicTrack and resumeMusicTrack act on that. The fade functions only set
 * a target and a step; the timer made in the constructor calls update, which moves the volume and
 * hands it to the track.
 */
#include <game/shell/SoundEngine.hpp>

#include <base/SharedInstance.hpp>
#include <game/shell/OpenALEngine.hpp>
#include <game/shell/SoundFiles.hpp>

#include <media/AudioSession.hpp>
#include <media/MusicPlayer.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Paths.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Timer.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace game {

SoundEngine* SoundEngine::sharedManager() {
    return &base::SharedInstance<SoundEngine>::get();
}

void SoundEngine::releaseManager() {
    base::SharedInstance<SoundEngine>::reset();
}

void SoundEngine::tearDownShared(SoundEngine& engine) {
    engine.releaseSoundEffectPool();
    // The timer would keep the engine alive for ever.
    if (engine.updateTimer_)
        engine.updateTimer_->invalidate();
    engine.updateTimer_ = nullptr;
}

// Asks for the current engine instead of sharedManager, so that emptying the pool does not create
// an engine just for that.
void SoundEngine::releasePool() {
    if (auto engine = base::SharedInstance<SoundEngine>::current())
        engine->releaseSoundEffectPool();
}

SoundEngine::SoundEngine() {
    media::AudioSession::sharedInstance().initialize(openALInterruptionListener, nullptr);
    // The callback holds a plain pointer to the engine, so the timer must be invalidated before
    // the engine is gone; the destructor and tearDownShared both do it.
    updateTimer_ = foundation::Timer::timer(
        updateInterval, [this](foundation::Timer&) { update(); }, true);
    foundation::RunLoop::main().addTimer(updateTimer_);
}

SoundEngine::~SoundEngine() {
    if (updateTimer_)
        updateTimer_->invalidate();
    if (pCurMusicTrack) {
        pCurMusicTrack->pause();
        pCurMusicTrack->close();
    }
}

// Without an open track the fade stands still and goes on once one is open. The last step lands
// exactly on the target, so the equality test then ends the fade: at 0.51 with target 0.5 and step
// -0.025, the distance 0.01 is less than the step and the volume becomes 0.5.
void SoundEngine::update() {
    if (!pCurMusicTrack || fCurMusicTrackVolume == fTarMusicTrackVolume)
        return;
    // A step that has shrunk to nothing would never arrive; it lands instead.
    if (std::fabs(fCurMusicTrackVolume - fTarMusicTrackVolume) <= std::fabs(fDeltaMusicTrackVolume)
        || fDeltaMusicTrackVolume == 0.0f)
        fCurMusicTrackVolume = fTarMusicTrackVolume;
    else
        fCurMusicTrackVolume += fDeltaMusicTrackVolume;
    applyVolume();
}

void SoundEngine::applyVolume() {
    if (pCurMusicTrack)
        pCurMusicTrack->setGain(fCurMusicTrackVolume);
}

void SoundEngine::changeToRecordMode() {
    media::AudioSession::sharedInstance().setCategory(media::AudioSession::Category::RecordAudio);
}

void SoundEngine::changeToPlaybackMode() {
    media::AudioSession::sharedInstance().setCategory(media::AudioSession::Category::MediaPlayback);
}

void SoundEngine::changeToAmbientMode() {
    media::AudioSession::sharedInstance().setCategory(media::AudioSession::Category::AmbientSound);
}

void SoundEngine::changeToPlayAndRecordMode() {
    auto& session = media::AudioSession::sharedInstance();
    session.setCategory(media::AudioSession::Category::PlayAndRecord);
    // Follows the category change because the speaker override belongs to play-and-record.
    session.overrideAudioRoute(media::AudioSession::RouteOverride::Speaker);
}

float SoundEngine::getSystemVolume() {
    return media::MusicPlayer::applicationMusicPlayer().volume();
}

void SoundEngine::setSystemVolume(float volume) {
    media::MusicPlayer::applicationMusicPlayer().setVolume(volume);
}

bool SoundEngine::isMute() {
    return media::AudioSession::sharedInstance().audioRoute().empty();
}

// The bundle wants name and extension apart: "click.caf" is looked up as "click" and "caf".
std::string SoundEngine::getSoundPath(std::string const& fileName) {
    std::optional<std::string> bundled = foundation::Bundle::mainBundle().pathForResource(
        foundation::stringByDeletingPathExtension(fileName), foundation::pathExtension(fileName));
    if (bundled)
        return *bundled;
    // Names come from content data, downloads included: none may lead out of the
    // data folder.
    std::string const downloaded = SoundFiles::dataFolderFile(fileName);
    // With an error code, a file system failure counts as no file instead of throwing.
    std::error_code error;
    if (downloaded.empty() || !std::filesystem::is_regular_file(downloaded, error))
        return {};
    return downloaded;
}

// False means either already pooled or not loadable, so a caller that needs the effect must look
// in the pool afterwards. A failed effect is not pooled, and the next request tries the file
// again.
bool SoundEngine::addSoundEffect(std::string const& fileName) {
    if (soundEffectPool.contains(fileName))
        return false;
    base::Ref<SoundEffect> effect
        = SoundEffect::soundEffectWithContentsOfFile(getSoundPath(fileName));
    if (!effect)
        return false;
    soundEffectPool[fileName] = effect;
    return true;
}

// The pool owns the effect; the pointer must not be kept past releaseSoundEffectPool.
SoundEffect* SoundEngine::pooledSoundEffect(std::string const& fileName) const {
    auto found = soundEffectPool.find(fileName);
    return found == soundEffectPool.end() ? nullptr : found->second.get();
}

void SoundEngine::playSoundEffect(std::string const& fileName) {
    if (!bSoundEnable)
        return;
    SoundEffect* effect = pooledSoundEffect(fileName);
    if (!effect) {
        addSoundEffect(fileName);
        effect = pooledSoundEffect(fileName);
    }
    if (effect)
        effect->play();
}

void SoundEngine::stopSoundEffect(std::string const& fileName) {
    if (!bSoundEnable)
        return;
    if (SoundEffect* effect = pooledSoundEffect(fileName))
        effect->stop();
}

void SoundEngine::releaseSoundEffectPool() {
    soundEffectPool.clear();
}

// Reads the list from its file on each call. A missing list, an unreadable one and a name without
// a text entry all give an empty string, which the callers take as nothing to do.
std::string SoundEngine::soundFileForName(std::string const& name) {
    std::string const listPath = getSoundPath("sfxList.plist");
    if (listPath.empty())
        return {};
    base::Ref<base::Dictionary> const list
        = foundation::PropertyList::dictionaryWithContentsOfFile(listPath);
    if (!list)
        return {};
    base::Text const* file = list->objectForKey(name).string();
    return file ? *file : std::string();
}

void SoundEngine::playSoundName(std::string const& name) {
    if (!bSoundEnable)
        return;
    std::string const file = soundFileForName(name);
    if (!file.empty())
        playSoundEffect(file);
}

void SoundEngine::stopSoundName(std::string const& name) {
    if (!bSoundEnable)
        return;
    std::string const file = soundFileForName(name);
    if (!file.empty())
        stopSoundEffect(file);
}

// The switch is stored first because playMusicTrack, reached through playLastMusicTrack, reads it.
// An open track is only played or paused, and keeps its place.
void SoundEngine::enableMusicTrack(bool enable) {
    bMusicTrackEnable = enable;
    if (pCurMusicTrack) {
        if (bIsPlayingMusicTrack) {
            if (enable)
                pCurMusicTrack->play();
            else
                pCurMusicTrack->pause();
        }
    } else if (bIsPlayingMusicTrack && enable) {
        // The track was suspended while wanted, so it is opened again by its remembered name.
        playLastMusicTrack();
    }
}

// The old track is closed even when the new one then fails to open. The remembered name and the
// playing flag are left to the caller.
bool SoundEngine::preloadMusicTrack(std::string const& fileName) {
    if (pCurMusicTrack) {
        pCurMusicTrack->pause();
        pCurMusicTrack->close();
        pCurMusicTrack = nullptr;
    }
    pCurMusicTrack = GBMusicTrack::initWithPath(getSoundPath(fileName));
    return bool(pCurMusicTrack);
}

void SoundEngine::playMusicTrack(std::string const& fileName) {
    // Compares names only: a paused or suspended track of the same name is not started here;
    // resumeMusicTrack does that.
    if (sCurMusicTrackFileName == fileName)
        return;
    // Also clears the name and the flag, so if the new file does not open, the stopped track is
    // not remembered as current.
    if (pCurMusicTrack)
        stopMusicTrack();
    if (!preloadMusicTrack(fileName))
        return;
    sCurMusicTrackFileName = fileName;
    pCurMusicTrack->setGain(fCurMusicTrackVolume);
    pCurMusicTrack->play();
    // With music off the track is still opened and remembered, then paused at once, so that
    // enableMusicTrack(true) only has to play it.
    if (!bMusicTrackEnable)
        pCurMusicTrack->pause();
    bIsPlayingMusicTrack = true;
}

void SoundEngine::pauseMusicTrack() {
    if (pCurMusicTrack)
        pCurMusicTrack->pause();
}

void SoundEngine::suspendMusicTrack() {
    if (!pCurMusicTrack)
        return;
    pCurMusicTrack->pause();
    pCurMusicTrack->close();
    pCurMusicTrack = nullptr;
}

void SoundEngine::playLastMusicTrack() {
    // The name must be taken out of the member first, or playMusicTrack would find it equal and
    // return. The clear is needed because a moved-from string has no guaranteed value. With
    // nothing remembered, both names are empty and playMusicTrack returns at once.
    std::string const last = std::move(sCurMusicTrackFileName);
    sCurMusicTrackFileName.clear();
    playMusicTrack(last);
}

// An open track goes on from where it was paused; a suspended one is opened anew by name.
void SoundEngine::resumeMusicTrack() {
    if (!pCurMusicTrack) {
        playLastMusicTrack();
        return;
    }
    // The music switch holds over a resume: a track that music-off paused stays paused.
    if (bMusicTrackEnable)
        pCurMusicTrack->play();
    bIsPlayingMusicTrack = true;
}

// Clears the name even when no track is open, so a suspended track cannot be resumed after a stop.
void SoundEngine::stopMusicTrack() {
    if (pCurMusicTrack) {
        pCurMusicTrack->pause();
        pCurMusicTrack->close();
        pCurMusicTrack = nullptr;
    }
    sCurMusicTrackFileName.clear();
    bIsPlayingMusicTrack = false;
}

// Applies to the open track only; the setting is not kept here for a track opened later.
void SoundEngine::setMusicTrackLoop(bool loop) {
    if (pCurMusicTrack)
        pCurMusicTrack->setRepeat(loop);
}

// Sets the size of one timer step. From 1.0 to 0.0 over 2 s it is -1.0 * 0.05 / 2 = -0.025, which
// takes about 40 steps. With duration 0 the step is the whole difference, so the next update lands
// on the target.
void SoundEngine::fadeToVolumeMusicTrack(float volume, float duration) {
    fTarMusicTrackVolume = volume;
    // A fade with no time to run (or a negative or undefined one) lands at the
    // next step; a negative step count would move away from the target for ever.
    if (!(duration > 0.0f))
        fDeltaMusicTrackVolume = fTarMusicTrackVolume - fCurMusicTrackVolume;
    else
        fDeltaMusicTrackVolume = float((double(fTarMusicTrackVolume) - double(fCurMusicTrackVolume))
            * updateInterval / double(duration));
}

// Target and current volume are set alike, which ends a running fade; otherwise the next update
// would pull the volume away again. A volume of 1.4 becomes 1.0.
void SoundEngine::setVolumeMusicTrack(float volume) {
    fCurMusicTrackVolume = std::clamp(volume, 0.0f, 1.0f);
    fTarMusicTrackVolume = fCurMusicTrackVolume;
    applyVolume();
}

// Counts from the volume reached so far, also in the middle of a fade, which it ends: 0.9 with
// delta 0.3 gives 1.0.
void SoundEngine::setDeltaVolumeMusicTrack(float delta) {
    fCurMusicTrackVolume = std::clamp(fCurMusicTrackVolume + delta, 0.0f, 1.0f);
    fTarMusicTrackVolume = fCurMusicTrackVolume;
    applyVolume();
}

}
