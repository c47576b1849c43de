#include <media/AudioQueue.hpp>
#include <media/MovieDecoder.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace media {

namespace {

// The size of the pictures the reader gives: the size it was asked for, or the movie's.
MovieSize pictureSizeOf(MovieReader const& reader) {
    auto const& info = reader.info();
    return reader.pictureSize().isEmpty() ? MovieSize {info.width, info.height}
                                          : reader.pictureSize();
}

std::size_t bytesOf(MovieSize size) {
    return std::size_t(std::max(size.width, 0)) * std::size_t(std::max(size.height, 0)) * 4;
}

// Two pictures this close are at the same time (rounding of the stream's time base).
constexpr double sameTime = 1e-4;
constexpr std::uint32_t outputFrames = 2048;
constexpr std::size_t outputBuffers = 3;
// The most sound one step of the reader may give, in seconds: a frame of 2048 samples at the
// lowest rate the reader plays (4 kHz) lasts about this.
constexpr double longestRun = 0.52;

constexpr std::size_t framesOf(double seconds) {
    return std::size_t(seconds * MovieReader::soundRate);
}

// One picture ahead of the one on show always fits in the queue's bytes.
static_assert(2 * std::size_t(MovieReader::maxPixels) * 4 <= MovieDecoder::aheadBytes);

std::mutex openingMutex;
std::function<void()> openingHook;

// The sound outputs being opened, and whether the program exits. Never destroyed: the exit waits
// on it.
struct Openings {
    std::mutex mutex;
    std::condition_variable done;
    int underWay {0};
    bool exiting {false};
};

Openings& openings() {
    static auto* const all = new Openings;
    return *all;
}

// Registered as the program starts, once OpenAL's library is loaded: it runs at exit before the
// library's clean-up, and whatever thread opens the first output, before the exit begins.
[[maybe_unused]] bool const exitRegistered = [] {
    openings();
    return std::atexit(MovieSoundOutput::stopOpeningsForExit) == 0;
}();

}

MovieSoundOutput::MovieSoundOutput()
    : filler_(std::make_shared<std::atomic<MovieDecoder*>>(nullptr)) {
}

MovieSoundOutput::~MovieSoundOutput() {
    if (queue_)
        queue_->dispose();
}

void MovieSoundOutput::stopOpeningsForExit() {
    auto& all = openings();
    std::unique_lock lock(all.mutex);
    all.exiting = true;
    all.done.wait_for(lock, std::chrono::seconds(1), [&all] { return all.underWay == 0; });
}

void MovieSoundOutput::setOpening(std::function<void()> hook) {
    std::lock_guard lock(openingMutex);
    openingHook = std::move(hook);
}

std::unique_ptr<MovieSoundOutput> MovieSoundOutput::open() {
    std::function<void()> hook;
    {
        std::lock_guard lock(openingMutex);
        hook = openingHook;
    }
    if (hook)
        hook();
    std::unique_ptr<MovieSoundOutput> output(new MovieSoundOutput);
    auto& all = openings();
    {
        std::lock_guard lock(all.mutex);
        if (all.exiting)
            return output;
        ++all.underWay;
    }
    struct UnderWay {
        Openings& all;
        ~UnderWay() {
            {
                std::lock_guard lock(all.mutex);
                --all.underWay;
            }
            all.done.notify_all();
        }
    } const underWay {all};
    media::Status status = status::ok;
    // The output's thread calls back only once the output is started, which its decoder does
    // after taking it; a decoder gone leaves the callback nothing to fill.
    output->queue_ = AudioQueue::newOutput(
        StreamFormat::pcm16(MovieReader::soundRate, 2),
        [filler = output->filler_](AudioQueue& queue, AudioQueueBuffer* buffer) {
            if (auto* decoder = filler->load())
                decoder->fillOutput(queue, buffer);
        },
        &status);
    if (!output->queue_)
        return output;
    for (std::size_t i = 0; i < outputBuffers; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        if (output->queue_->allocateBuffer(outputFrames * 4, &buffer) != status::ok)
            break;
        std::memset(buffer->audioData, 0, buffer->audioDataBytesCapacity);
        buffer->audioDataByteSize = buffer->audioDataBytesCapacity;
        output->queue_->enqueueBuffer(buffer);
    }
    return output;
}

MovieDecoder::MovieDecoder(std::unique_ptr<MovieReader> reader, bool heldAtFirstPicture,
    std::unique_ptr<MovieSoundOutput> output)
    : reader_(std::move(reader))
    , info_(reader_->info())
    , pool_(info_.hasVideo
              ? poolPictures(pictureSizeOf(*reader_).width, pictureSizeOf(*reader_).height)
              : 0)
    , nextPictureBytes_(bytesOf(pictureSizeOf(*reader_)))
    , heldAtFirstPicture_(heldAtFirstPicture) {
    if (info_.hasAudio) {
        soundOutput_ = output ? std::move(output) : MovieSoundOutput::open();
        // Without an output the sound is decoded and dropped.
        soundOutput_->filler_->store(this);
        output_ = soundOutput_->queue_.get();
    }
    std::size_t const pictureBytes = nextPictureBytes_;
    thread_ = std::make_unique<DecodingThread>([this] { run(); });
    // The pictures' buffers are allocated here, on the thread that makes the decoder, while the
    // first request is on its way: their allocation (a millisecond of the tablet's seven large
    // buffers) is not on the way to the movie's first picture.
    pool_.fill(pictureBytes);
}

MovieDecoder::~MovieDecoder() {
    // The output first: its thread calls back into the sound this decoder keeps.
    if (output_)
        output_->dispose();
    if (soundOutput_)
        soundOutput_->filler_->store(nullptr);
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    progress_.notify_all();
    // A step under way in the reader's decoding process ends at once.
    reader_->stop();
    // Waits for the decoding work's end.
    thread_.reset();
    soundOutput_.reset();
    output_ = nullptr;
    // The queued pictures' buffers go with the pool's, their pages back to the system.
    for (auto& picture : pictures_)
        MoviePicturePool::release(picture.bgra);
    pictures_.clear();
    std::deque<std::int16_t>().swap(sound_);
    // The reader's process is ended and reaped, its memory unmapped.
    reader_.reset();
    // What the movie's work allocated and freed stays with the heaps it came from (the
    // decoding thread's, which is parked for the next movie, and the player's), which the
    // game's allocator settings keep: its free pages go back to the system now, so that what
    // the movie took is back once its decoder is gone.
    ::malloc_trim(0);
}

std::size_t MovieDecoder::poolPictures(int width, int height) {
    auto const bytes = std::max<std::size_t>(1, std::size_t(width) * std::size_t(height) * 4);
    auto const queued = std::clamp<std::size_t>(aheadBytes / bytes, 2, aheadPictures);
    return queued + 2;
}

// Whether the pictures want the next step: the latest is less than aheadSeconds past the
// playback time, by their own times (which puts one past the picture of the moment).
bool MovieDecoder::picturesWantLocked() const {
    return info_.hasVideo && pictureTime_ < playbackTime_ + aheadSeconds;
}

bool MovieDecoder::wantsMoreLocked() const {
    if (status_ != Status::Decoding)
        return false;
    if (heldAtFirstPicture_ && (info_.hasVideo ? pictureTime_ >= 0 : soundTime_ >= 0))
        return false;
    // The next step may give a picture, whichever stream wants it: it must fit the queue. It
    // is taken to be the size of the last (or of the container's picture, if larger).
    if (!pictures_.empty()) {
        auto const next = std::max(pictures_.back().bgra.size(), nextPictureBytes_);
        if (queuedBytes_ + next > aheadBytes || pictures_.size() >= aheadPictures)
            return false;
    }
    std::size_t waiting = 0;
    double waitingFrom = 0;
    {
        std::lock_guard lock(soundMutex_);
        waiting = sound_.size() / 2;
        waitingFrom = soundEnd_ - double(waiting) / MovieReader::soundRate;
    }
    bool const soundWants = info_.hasAudio
        && (soundTime_ < playbackTime_ + aheadSeconds
            || (output_ && waiting < framesOf(aheadSeconds)));
    if (!picturesWantLocked() && !soundWants)
        return false;
    // Or a run of sound, whichever stream wants it: it must fit the backlog, unless what
    // waits is late for the playback time already and gives way to it.
    if (output_ && waiting + framesOf(longestRun) > framesOf(soundBacklog))
        return waitingFrom + aheadSeconds < playbackTime_;
    return true;
}

MoviePicture MovieDecoder::popPictureLocked() {
    queuedBytes_ -= pictures_.front().bgra.size();
    auto picture = std::move(pictures_.front());
    pictures_.pop_front();
    return picture;
}

// Keeps the latest picture at or before the playback time and the ones after it.
void MovieDecoder::trimLocked() {
    while (pictures_.size() >= 2 && pictures_[1].time <= playbackTime_ + sameTime)
        pool_.giveBack(std::move(popPictureLocked().bgra));
}

// A picture timed before one already decoded comes after that one in the queue but would
// have to be shown before it: it never would be.
void MovieDecoder::queuePictureLocked(MoviePicture& picture) {
    decodedTime_ = std::max(decodedTime_, picture.time);
    if (picture.time + sameTime < pictureTime_) {
        // Its buffer is converted into again.
        return;
    }
    pictureTime_ = std::max(pictureTime_, picture.time);
    queuedBytes_ += picture.bgra.size();
    pictures_.push_back(std::move(picture));
    picture = {};
    trimLocked();
}

void MovieDecoder::run() {
    MoviePicture picture;
    MovieSound sound;
    for (;;) {
        if (picture.bgra.capacity() == 0)
            picture.bgra = pool_.take();
        std::optional<double> seekTo;
        std::optional<MovieSize> size;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || seekTo_ || wantsMoreLocked(); });
            if (quit_)
                break;
            seekTo = std::exchange(seekTo_, std::nullopt);
            size = std::exchange(pictureSize_, std::nullopt);
            generation = generation_;
        }
        // The reader is this thread's: the size asked for reaches it here.
        if (size)
            reader_->setPictureSize(*size);
        // Cleared once what the step gave is in, the status with it; the step counted first.
        struct Stepping {
            std::atomic<bool>& flag;
            std::atomic<std::uint64_t>& taken;
            ~Stepping() {
                ++taken;
                flag = false;
            }
        } const stepping {stepping_, stepsTaken_};
        stepping_ = true;
        if (seekTo) {
            // A stream that cannot seek plays on from where it is.
            reader_->seek(*seekTo);
            continue;
        }
        auto step = reader_->next(&picture, &sound);
        std::unique_lock lock(mutex_);
        if (generation != generation_)
            continue; // decoded before a seek
        switch (step) {
        case MovieReader::Step::Picture:
            queuePictureLocked(picture);
            break;
        case MovieReader::Step::Sound:
            decodedTime_ = std::max(decodedTime_, sound.time);
            soundTime_ = std::max(
                soundTime_, sound.time + double(sound.samples.size() / 2) / MovieReader::soundRate);
            // Queued under the lock, as a seek clears the queue under it: a run decoded before
            // a seek never lands after the seek's clear, to be heard at the new position.
            pushSound(std::move(sound));
            sound = {};
            break;
        case MovieReader::Step::More:
            continue;
        case MovieReader::Step::End:
            endTime_.store(std::max(0.0, decodedTime_));
            status_ = Status::Ended;
            break;
        case MovieReader::Step::Error:
            error_ = reader_->error();
            endTime_.store(std::max(0.0, decodedTime_));
            status_ = Status::Failed;
            break;
        }
        lock.unlock();
        progress_.notify_all();
    }
    // The buffer taken for the next picture goes back to the pool, whose pages go back to the
    // system as the decoder goes: freed here, they would stay with the C library.
    pool_.giveBack(std::move(picture.bgra));
}

void MovieDecoder::setPictureSize(MovieSize size) {
    {
        std::lock_guard lock(mutex_);
        pictureSize_ = size;
        // As the reader will take it (MovieReader::setPictureSize).
        auto const own = MovieSize {info_.width, info_.height};
        nextPictureBytes_ = bytesOf(size.isEmpty()
                ? own
                : MovieSize {std::min(size.width, own.width), std::min(size.height, own.height)});
    }
    wake_.notify_all();
}

void MovieDecoder::setPlaybackTime(double seconds) {
    {
        std::lock_guard lock(mutex_);
        playbackTime_ = seconds;
        trimLocked();
    }
    wake_.notify_all();
}

void MovieDecoder::setHeldAtFirstPicture(bool held) {
    {
        std::lock_guard lock(mutex_);
        heldAtFirstPicture_ = held;
    }
    wake_.notify_all();
}

void MovieDecoder::seek(double seconds) {
    {
        std::lock_guard lock(mutex_);
        seekTo_ = seconds;
        ++generation_;
        while (!pictures_.empty())
            pool_.giveBack(std::move(popPictureLocked().bgra));
        playbackTime_ = seconds;
        decodedTime_ = -1;
        pictureTime_ = -1;
        soundTime_ = -1;
        endTime_.store(0);
        error_.clear();
        status_ = Status::Decoding;
        // Cleared under the decoding thread's lock, which it queues sound under: what it
        // decoded before the seek is either cleared here or dropped there as decoded before it.
        std::lock_guard soundLock(soundMutex_);
        soundCounts_.dropped += sound_.size() / 2;
        sound_.clear();
        soundFrom_ = 0;
    }
    wake_.notify_all();
}

std::optional<MoviePicture> MovieDecoder::takePicture(double seconds) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return takeLocked(lock, seconds);
}

std::optional<MoviePicture> MovieDecoder::takePictureWaiting(double seconds) {
    std::unique_lock lock(mutex_);
    return takeLocked(lock, seconds);
}

std::optional<MoviePicture> MovieDecoder::takeLocked(
    std::unique_lock<std::mutex>& lock, double seconds) {
    playbackTime_ = seconds;
    trimLocked();
    std::optional<MoviePicture> result;
    if (!pictures_.empty() && pictures_.front().time <= seconds + sameTime)
        result = popPictureLocked();
    lock.unlock();
    wake_.notify_all();
    return result;
}

// Whether the picture for seconds is decoded, or nothing more will come for it until playback
// moves on: the stream's end or failure, or a decoding that waits for the playback time (its
// sound's backlog full while no picture has come).
bool MovieDecoder::pictureDueLocked(double seconds) const {
    auto const target = info_.hasVideo ? seconds : seconds - aheadSeconds;
    double const decoded = info_.hasVideo ? pictureTime_ : decodedTime_;
    return quit_ || status_ != Status::Decoding || decoded + sameTime >= target
        || (!seekTo_ && !wantsMoreLocked());
}

bool MovieDecoder::waitForPicture(double seconds, double timeout) {
    std::unique_lock lock(mutex_);
    playbackTime_ = seconds;
    trimLocked();
    wake_.notify_all();
    return progress_.wait_for(
        lock, std::chrono::duration<double>(timeout), [&] { return pictureDueLocked(seconds); });
}

bool MovieDecoder::readyToStart(double seconds) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // Playback stands there: the decoding works up to it, and no further.
    playbackTime_ = seconds;
    trimLocked();
    bool const ready = pictureDueLocked(seconds);
    lock.unlock();
    wake_.notify_all();
    return ready;
}

std::optional<double> MovieDecoder::nextPictureTime() const {
    std::lock_guard lock(mutex_);
    if (pictures_.empty())
        return std::nullopt;
    return pictures_.front().time;
}

bool MovieDecoder::waitWhileDecoding(double timeout) {
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, std::chrono::duration<double>(timeout),
        [this] { return quit_ || (!wantsMoreLocked() && !seekTo_); });
}

void MovieDecoder::giveBack(base::PictureBytes bgra) {
    pool_.giveBack(std::move(bgra));
}

std::size_t MovieDecoder::queuedPictureBytes() const {
    std::lock_guard lock(mutex_);
    return queuedBytes_;
}

MovieDecoder::Status MovieDecoder::status() const {
    return status_.load();
}

double MovieDecoder::endTime() const {
    return endTime_.load();
}

std::string MovieDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void MovieDecoder::setSoundRunning(bool running) {
    if (!output_ || running == soundRunning_)
        return;
    soundRunning_ = running;
    if (running)
        output_->start();
    else
        output_->pause();
}

void MovieDecoder::dropSoundBefore(double seconds) {
    std::lock_guard lock(soundMutex_);
    soundFrom_ = seconds;
    // What waits for the output ends at soundEnd_: the part of it before seconds goes now.
    double const waitingFrom
        = soundEnd_ - double(sound_.size() / 2) / double(MovieReader::soundRate);
    if (seconds <= waitingFrom)
        return;
    auto const early = std::min(
        sound_.size() / 2, std::size_t((seconds - waitingFrom) * MovieReader::soundRate));
    soundCounts_.dropped += early;
    sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t(early * 2));
}

void MovieDecoder::setVolume(float volume) {
    if (output_)
        output_->setVolume(volume);
}

std::size_t MovieDecoder::soundBacklogFrames() const {
    std::lock_guard lock(soundMutex_);
    return sound_.size() / 2;
}

MovieDecoder::SoundCounts MovieDecoder::soundCounts() const {
    std::lock_guard lock(soundMutex_);
    return soundCounts_;
}

void MovieDecoder::pushSound(MovieSound sound) {
    auto const frames = sound.samples.size() / 2;
    std::lock_guard lock(soundMutex_);
    soundCounts_.decoded += frames;
    if (!output_) {
        soundCounts_.dropped += frames;
        return;
    }
    // What comes before the sound's start is dropped, the rest of its run kept.
    std::size_t early = 0;
    if (sound.time < soundFrom_)
        early = std::min(frames, std::size_t((soundFrom_ - sound.time) * MovieReader::soundRate));
    soundCounts_.dropped += early;
    sound_.insert(
        sound_.end(), sound.samples.begin() + std::ptrdiff_t(early * 2), sound.samples.end());
    soundEnd_ = sound.time + double(frames) / MovieReader::soundRate;
    // Past the bound only when what waits fell late (or a run was longer than longestRun).
    auto const limit = framesOf(soundBacklog) * 2;
    if (sound_.size() > limit) {
        auto const excess = sound_.size() - limit;
        soundCounts_.dropped += excess / 2;
        sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t(excess));
    }
}

// On the output's thread: the next piece of sound, silence where there is none yet.
void MovieDecoder::fillOutput(AudioQueue& queue, AudioQueueBuffer* buffer) {
    auto* out = reinterpret_cast<std::int16_t*>(buffer->audioData);
    std::size_t const capacity = buffer->audioDataBytesCapacity / sizeof(std::int16_t);
    std::size_t taken = 0;
    bool low = false;
    {
        std::lock_guard lock(soundMutex_);
        taken = std::min(capacity, sound_.size());
        std::copy_n(sound_.begin(), taken, out);
        sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t(taken));
        soundCounts_.played += taken / 2;
        if (taken < capacity && status_ == Status::Decoding)
            soundCounts_.starved += (capacity - taken) / 2;
        low = sound_.size() < framesOf(aheadSeconds) * 2;
    }
    std::fill(out + taken, out + capacity, std::int16_t(0));
    buffer->audioDataByteSize = buffer->audioDataBytesCapacity;
    queue.enqueueBuffer(buffer);
    if (low) {
        // The sound wants more: the decoding thread, waiting for the lock's condition, is
        // woken once it waits (the lock taken in between, so that the wake is not missed).
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }
}

}
