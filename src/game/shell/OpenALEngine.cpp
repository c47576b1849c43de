/*
 * Keeps short sounds ready to play, each as one OpenAL source with its own buffer, found by a
 * string key. Loading decodes the file, fills a buffer, attaches it to a source and records both;
 * play, stop and rewind then only look up the source. The output's device and context are acquired
 * on construction and released last on destruction. Suspending or an interruption detaches the
 * context without discarding the sounds, and resuming makes it current again.
 */
#include <game/shell/OpenALEngine.hpp>

#include <base/SharedInstance.hpp>
#include <game/shell/OpenALAudioData.hpp>

#include <media/AudioOutput.hpp>
#include <media/AudioSession.hpp>

#include <foundation/Format.hpp>
#include <foundation/Lock.hpp>

#include <algorithm>
#include <mutex>
#include <optional>

namespace game {

namespace {

// The engine's context, for the interruption listener, which gets no engine.
using EngineContext = base::Installed<ALCcontext>;

}

OpenALEngine* OpenALEngine::sharedEngine() {
    return &base::SharedInstance<OpenALEngine>::get();
}

void OpenALEngine::shutdownOpenAlEngine() {
    base::SharedInstance<OpenALEngine>::reset();
}

OpenALEngine::OpenALEngine() {
    ready_ = initOpenAL();
}

OpenALEngine::~OpenALEngine() {
    // The sources and buffers go even while the context is detached.
    std::optional<media::ScopedContext> current;
    if (mContext)
        current.emplace(mContext);
    // Sources go before buffers, because OpenAL refuses to delete a buffer that is still attached
    // to a source.
    for (auto const& [key, source] : soundDictionary_)
        alDeleteSources(1, &source);
    if (!bufferStorageArray_.empty())
        alDeleteBuffers(ALsizei(bufferStorageArray_.size()), bufferStorageArray_.data());
    // The scoped context has to end before the check below and before the output it refers to is
    // released.
    current.reset();
    // The context may live on for the music that shares it, but no longer as the
    // engine's.
    if (alcGetCurrentContext() == mContext)
        alcMakeContextCurrent(nullptr);
    // The listener must not restore a context the engine no longer holds.
    if (EngineContext::current() == mContext)
        EngineContext::install(nullptr);
    media::AudioOutput::releaseOutput({mDevice, mContext});
}

bool OpenALEngine::initOpenAL() {
    // A repeated call must not acquire the output again, since the destructor releases it once.
    if (mContext)
        return true;
    auto const output = media::AudioOutput::acquireOutput();
    // On failure ready_ stays false, and loadSoundWithKey then refuses every sound.
    if (!output)
        return false;
    mDevice = output.device;
    mContext = output.context;
    EngineContext::install(mContext);
    alcMakeContextCurrent(mContext);
    return true;
}

// Returns 0 for an unknown key, which the callers read as no sound, so playing or stopping one
// does nothing.
ALuint OpenALEngine::sourceForKey(std::string const& key) const {
    auto found = soundDictionary_.find(key);
    return found == soundDictionary_.end() ? 0 : found->second;
}

bool OpenALEngine::loadSoundWithKey(std::string const& key, std::string const& path, bool loop) {
    if (path.empty()) {
        foundation::log("OpenALEngine: file %@ not found.", nullptr);
        return false;
    }
    auto const pcm = MyGetOpenALAudioData(path);
    if (!pcm)
        return false;

    // Reading the error also clears it, so that a failure left by earlier calls is not blamed on
    // this load.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
        // OpenAL copies the samples into the buffer, so the decoded data may go when this function
        // returns.
        alBufferData(buffer, pcm->format, pcm->data.data(), pcm->size, pcm->sampleRate);
        error = alGetError();
    }
    // Zero marks a source that was never made. Each step runs only if the ones before it
    // succeeded, and the cleanup below deletes just the names that are not zero.
    ALuint source = 0;
    if (error == AL_NO_ERROR) {
        alGenSources(1, &source);
        error = alGetError();
    }
    if (error == AL_NO_ERROR) {
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcef(source, AL_PITCH, 1.0f);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        error = alGetError();
    }
    // An engine without an output refuses the sound here even when OpenAL reported no error.
    if (error != AL_NO_ERROR || !ready_) {
        foundation::log("OpenALEngine: error loading sound: %x", unsigned(error));
        if (source)
            alDeleteSources(1, &source);
        if (buffer)
            alDeleteBuffers(1, &buffer);
        return false;
    }

    // A sound loaded again under its key gives up its old source and buffer,
    // which would otherwise stay allocated for the life of the process.
    if (ALuint old = sourceForKey(key)) {
        ALint oldBuffer = 0;
        // The buffer's name is read while the old source still exists, as nothing else links a key
        // to its buffer. The new sound is complete by now, so a failed reload leaves the old one
        // playable.
        alGetSourcei(old, AL_BUFFER, &oldBuffer);
        alSourceStop(old);
        alDeleteSources(1, &old);
        if (oldBuffer) {
            auto const oldName = ALuint(oldBuffer);
            // Taken off the list as well, or the destructor would pass a deleted name to
            // alDeleteBuffers, which then deletes none of the list.
            std::erase(bufferStorageArray_, oldName);
            alDeleteBuffers(1, &oldName);
        }
    }
    bufferStorageArray_.push_back(buffer);
    soundDictionary_[key] = source;
    return true;
}

void OpenALEngine::playSoundWithKey(std::string const& key) {
    if (ALuint source = sourceForKey(key))
        alSourcePlay(source);
}

void OpenALEngine::stopSoundWithKey(std::string const& key) {
    if (ALuint source = sourceForKey(key))
        alSourceStop(source);
}

void OpenALEngine::rewindSoundWithKey(std::string const& key) {
    if (ALuint source = sourceForKey(key))
        alSourceRewind(source);
}

bool OpenALEngine::isPlayingSoundWithKey(std::string const& key) {
    ALuint const source = sourceForKey(key);
    if (!source)
        return false;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A paused, stopped or never started source counts as not playing, just like an unknown key.
    return state == AL_PLAYING;
}

void OpenALEngine::suspendOpenALSession() {
    media::AudioSession::sharedInstance().setActive(false);
    alcMakeContextCurrent(nullptr);
}

// Undoes suspendOpenALSession: the audio session is made active first, then the engine's context
// becomes current again.
void OpenALEngine::resumeOpenALSession() {
    media::AudioSession::sharedInstance().setActive(true);
    alcMakeContextCurrent(mContext);
}

void openALInterruptionListener(void*, std::uint32_t inInterruptionState) {
    if (inInterruptionState == media::AudioSession::beginInterruptionState) {
        media::AudioSession::sharedInstance().setActive(false);
        alcMakeContextCurrent(nullptr);
    } else if (inInterruptionState == media::AudioSession::endInterruptionState) {
        media::AudioSession::sharedInstance().setActive(true);
        // Once the engine is destroyed no context is installed, so the end of an interruption
        // leaves none current.
        alcMakeContextCurrent(EngineContext::current());
    }
}

}
