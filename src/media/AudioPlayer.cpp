/*
 * Decodes a sound completely into 16-bit samples, puts them into one OpenAL buffer and plays that
 * through one source per player. Both public factories lead to createFrom, which decodes before
 * create takes the output, so a sound that fails to decode never takes a device. The players hold
 * a single output between them, counted by users, and make their OpenAL calls under a
 * ScopedContext on it. Playing starts a repeating timer, whose poll() notices that the source has
 * ended and tells the delegate.
 */
#include <media/AudioPlayer.hpp>

#include <media/AudioFile.hpp>
#include <media/AudioOutput.hpp>
#include <media/ExtAudioFile.hpp>

#include <foundation/Timer.hpp>

#include <algorithm>
#include <memory>

namespace media {

namespace {

constexpr double watchInterval = 0.05;

// The device and context every player plays on, held while a player exists.
struct SharedOutput {
    AudioOutput::Output output;
    // Players alive now, plus one being created; output is filled exactly while this is above
    // zero.
    int users {0};
};

SharedOutput& shared() {
    static SharedOutput instance;
    return instance;
}

AudioOutput::Output& output() {
    return shared().output;
}

// Only the first player asks AudioOutput for an output. In the loopback mode each of its acquires
// opens a separate device, so counting here is what keeps all players on one device. A failed
// acquire leaves users at zero, and the next player tries again.
bool acquireOutput() {
    SharedOutput& players = shared();
    if (players.users == 0) {
        players.output = AudioOutput::acquireOutput();
        if (!players.output)
            return false;
    }
    ++players.users;
    return true;
}

void releaseOutput() {
    SharedOutput& players = shared();
    if (--players.users > 0)
        return;
    AudioOutput::releaseOutput(players.output);
    // Back to null pointers, so outputDevice() answers null until another player is made.
    players = SharedOutput {};
}

// Appends the file's samples, interleaved, to samples and sets format to the file's own format.
// The client format asks for 16-bit PCM at the same rate and channel count, so format still gives
// the right rate and channels for what was decoded.
bool decodeWhole(
    ExtAudioFile& file, std::vector<std::int16_t>& samples, StreamFormat& format, Status* status) {
    file.fileDataFormat(format);
    if (format.channelsPerFrame == 0 || format.channelsPerFrame > 2) {
        *status = status::unsupportedDataFormat;
        return false;
    }
    *status = file.setClientFormat(StreamFormat::pcm16(format.sampleRate, format.channelsPerFrame));
    if (*status != status::ok)
        return false;
    // Read until the end rather than trusting the declared length, which
    // compressed files only estimate.
    std::vector<std::int16_t> block(std::size_t(4096) * format.channelsPerFrame);
    for (;;) {
        // Goes in as the room in block and comes back as the frames read. A stereo read that
        // answers 1000 frames appends 2000 samples; zero frames means the end.
        std::uint32_t frames = 4096;
        *status = file.read(frames, block.data());
        if (*status != status::ok)
            return false;
        if (frames == 0)
            break;
        samples.insert(samples.end(), block.begin(),
            block.begin() + std::ptrdiff_t(frames * format.channelsPerFrame));
    }
    if (samples.empty()) {
        *status = status::invalidFile;
        return false;
    }
    return true;
}

}

base::Ref<AudioPlayer> AudioPlayer::createWithContentsOfFile(
    std::string const& path, Status* status) {
    // Stands in for a null status, so the code further down can write through the pointer
    // unchecked.
    Status ignored;
    if (!status)
        status = &ignored;
    return createFrom(ExtAudioFile::open(path, status), status);
}

base::Ref<AudioPlayer> AudioPlayer::createWithData(std::vector<std::uint8_t> data, Status* status) {
    Status ignored;
    if (!status)
        status = &ignored;
    return createFrom(ExtAudioFile::openData(std::move(data), status), status);
}

base::Ref<AudioPlayer> AudioPlayer::createFrom(std::unique_ptr<ExtAudioFile> file, Status* status) {
    if (!file)
        return nullptr;
    std::vector<std::int16_t> samples;
    StreamFormat format;
    if (!decodeWhole(*file, samples, format, status))
        return nullptr;
    return create(samples, format, status);
}

base::Ref<AudioPlayer> AudioPlayer::create(
    std::vector<std::int16_t> const& samples, StreamFormat const& format, Status* status) {
    if (!acquireOutput()) {
        *status = status::noDevice;
        return nullptr;
    }
    ScopedContext current(output().context);
    // Clears an older error, so the check below speaks only for the calls made here.
    alGetError();
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format.channelsPerFrame == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
        samples.data(), ALsizei(samples.size() * sizeof(std::int16_t)), ALsizei(format.sampleRate));
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    // OpenAL keeps the first error until it is read, so one check covers all the calls above.
    if (alGetError() != AL_NO_ERROR) {
        // The source goes first, since a buffer still attached to a source cannot be deleted.
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        releaseOutput();
        *status = status::unsupportedDataFormat;
        return nullptr;
    }
    *status = status::ok;
    // Whole frames over the rate: 88200 stereo samples at 44100 Hz are 44100 frames, or 1.0
    // second.
    double const duration = double(samples.size() / format.channelsPerFrame) / format.sampleRate;
    return base::make<AudioPlayer>(source, buffer, duration);
}

AudioPlayer::AudioPlayer(ALuint source, ALuint buffer, double duration)
    : source_(source)
    , buffer_(buffer)
    , duration_(duration) {
}

AudioPlayer::~AudioPlayer() {
    // The timer's callback holds a bare this, so it must not fire once the player is gone.
    if (watchTimer_)
        watchTimer_->invalidate();
    {
        // This scope ends before releaseOutput(), which may destroy the context: the thread must
        // have its previous one back by then.
        ScopedContext current(output().context);
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        alDeleteBuffers(1, &buffer_);
    }
    releaseOutput();
}

ALCdevice* AudioPlayer::outputDevice() {
    return output().device;
}

bool AudioPlayer::play() {
    ScopedContext current(output().context);
    alSourcePlay(source_);
    playing_ = true;
    watch();
    return true;
}

// Clearing playing_ and ending the timer keeps a pause from being reported as a finished sound.
// The source keeps its offset, and play() goes on from there.
void AudioPlayer::pause() {
    ScopedContext current(output().context);
    alSourcePause(source_);
    playing_ = false;
    if (watchTimer_)
        watchTimer_->invalidate();
    watchTimer_ = nullptr;
}

void AudioPlayer::stop() {
    pause();
}

double AudioPlayer::currentTime() const {
    ScopedContext current(output().context);
    ALfloat seconds = 0;
    alGetSourcef(source_, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void AudioPlayer::setCurrentTime(double seconds) {
    ScopedContext current(output().context);
    // A source that is not playing takes the offset when it next plays.
    alSourcef(source_, AL_SEC_OFFSET, ALfloat(std::clamp(seconds, 0.0, duration_)));
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ScopedContext current(output().context);
    alSourcef(source_, AL_GAIN, volume_);
}

void AudioPlayer::watch() {
    // One timer is enough: a second play() keeps the one already running.
    if (watchTimer_)
        return;
    watchTimer_ = foundation::Timer::scheduledTimer(
        watchInterval, [this](foundation::Timer&) { poll(); }, true);
}

void AudioPlayer::poll() {
    ALint state = 0;
    {
        ScopedContext current(output().context);
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
    }
    // While playing_ is set, a source that no longer plays has reached its end, because pause()
    // clears the flag.
    if (state == AL_PLAYING || !playing_)
        return;
    playing_ = false;
    watchTimer_->invalidate();
    watchTimer_ = nullptr;
    // The delegate may drop the last reference to the player inside the call; this one keeps it
    // alive until the call returns.
    base::Ref<AudioPlayer> keepAlive(this);
    if (delegate_)
        delegate_->audioPlayerDidFinishPlaying(*this, true);
}

}
