/*
 * Plays a stream of caller-filled buffers through one OpenAL source, handing each played buffer
 * back through a callback. enqueueBuffer decodes a buffer into waiting_; from there it moves to
 * playing_ while its samples are on the source, then to played_, until the queue's thread passes
 * it to the callback. Both the caller's thread and the queue's own thread tend the source, with
 * mutex_ guarding the lists and flags they share. Methods ending in Locked need that mutex held
 * and the queue's context current, except serviceLocked, which sets the context itself. Callbacks
 * run without the mutex, so they may enqueue again.
 */
#include <media/AudioQueue.hpp>

#include <media/AudioOutput.hpp>
#include <media/PacketDecoder.hpp>

#include <base/Verify.hpp>

#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

namespace media {

namespace {

// How often the thread looks at the source when nobody wakes it: far shorter
// than the second or so that three buffers of music last.
constexpr auto pollInterval = std::chrono::milliseconds(5);

// Two channels at most, because the queue uploads only mono or stereo 16-bit samples. The rate
// limits keep its later cast to an integer in range and above zero.
bool canPlay(StreamFormat const& format) {
    return PacketDecoder::canDecode(format) && format.channelsPerFrame <= 2
        && format.sampleRate >= 1 && format.sampleRate <= 384000;
}

}

std::unique_ptr<AudioQueue> AudioQueue::newOutput(
    StreamFormat const& format, OutputCallback callback, Status* status) {
    Status ignored;
    if (!status)
        status = &ignored;
    if (!callback) {
        *status = status::parameter;
        return nullptr;
    }
    if (!canPlay(format)) {
        *status = status::unsupportedDataFormat;
        return nullptr;
    }
    // Taken after the checks, so the refusals above have nothing to release. Once the queue is
    // constructed, its dispose() does the release.
    AudioOutput::Output const output = AudioOutput::acquireOutput();
    if (!output) {
        *status = status::noDevice;
        return nullptr;
    }
    auto queue
        = std::make_unique<AudioQueue>(format, std::move(callback), output.device, output.context);
    // The constructor marks a failure with a zero source. Returning destroys the queue, and its
    // destructor gives the output back.
    if (queue->source_ == 0) {
        *status = status::noDevice;
        return nullptr;
    }
    *status = status::ok;
    return queue;
}

AudioQueue::AudioQueue(
    StreamFormat const& format, OutputCallback callback, ALCdevice* device, ALCcontext* context)
    : format_(format)
    , callback_(std::move(callback))
    , device_(device)
    , context_(context) {
    alFormat_ = format.channelsPerFrame == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    ScopedContext current(context_);
    // Drops any older error, so that the next check tells of alGenSources alone.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return;
    }
    alGenBuffers(ALsizei(alBufferCount), alBuffers_.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source_);
        source_ = 0;
        return;
    }
    freeAlBuffers_.assign(alBuffers_.begin(), alBuffers_.end());
    // Music is not placed in space: it plays at the listener, channels as they are.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    if (format.channelsPerFrame == 2)
        alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    // Registered after OpenAL was loaded, so it runs before the library's clean-up.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(stopThreadsForExit); });
    // Started last, since run() uses the source and the free buffers at once.
    thread_ = std::thread([this] { run(); });
}

AudioQueue::~AudioQueue() {
    dispose();
}

bool AudioQueue::ownsBuffer(AudioQueueBuffer* buffer) const {
    return std::any_of(buffers_.begin(), buffers_.end(),
        [buffer](auto const& owned) { return owned.get() == buffer; });
}

Status AudioQueue::allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out) {
    if (!out || capacity == 0)
        return status::parameter;
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    // Each buffer is allocated on its own, so the pointer given out stays valid when the vector
    // grows. It lives until dispose().
    buffers_.push_back(std::make_unique<AudioQueueBuffer>(capacity));
    *out = buffers_.back().get();
    return status::ok;
}

// alBufferData copies the samples, so the caller may drop them afterwards. The entry in playing_
// must follow the order of the source's queue, because takeOffLocked pairs the two from the front.
void AudioQueue::upload(
    ALuint alBuffer, std::vector<std::int16_t> const& samples, AudioQueueBuffer* owner) {
    alBufferData(alBuffer, alFormat_, samples.data(),
        ALsizei(samples.size() * sizeof(std::int16_t)), ALsizei(format_.sampleRate));
    alSourceQueueBuffers(source_, 1, &alBuffer);
    playing_.emplace_back(alBuffer, owner);
}

Status AudioQueue::enqueueBuffer(
    AudioQueueBuffer* buffer, std::span<PacketDescription const> descriptions) {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    // Ownership is tested before any field is read, so a pointer that is not from this queue is
    // refused without being followed.
    if (!buffer || !ownsBuffer(buffer) || buffer->audioDataByteSize == 0
        || buffer->audioDataByteSize > buffer->audioDataBytesCapacity)
        return status::invalidBuffer;
    // A buffer is in the queue from here until the thread takes it out of played_ to hand it back.
    // Inside its own callback it is already out, and can be enqueued again.
    bool const alreadyIn = std::any_of(playing_.begin(), playing_.end(), [buffer](auto const& p) {
        return p.second == buffer;
    }) || std::any_of(waiting_.begin(), waiting_.end(), [buffer](auto const& w) {
        return w.first == buffer;
    }) || std::find(played_.begin(), played_.end(), buffer) != played_.end();
    if (alreadyIn)
        return status::invalidBuffer;

    std::vector<std::int16_t> samples;
    PacketDecoder::decode(
        format_, {buffer->audioData, buffer->audioDataByteSize}, descriptions, samples);
    if (samples.empty())
        return status::invalidBuffer;

    // The decoded samples are kept, not the bytes, so the buffer's data is not read again while it
    // waits.
    waiting_.emplace_back(buffer, std::move(samples));
    serviceLocked();
    return status::ok;
}

// Tends the source on the caller's thread, so a new buffer or a start takes effect without waiting
// for the queue's thread to wake.
void AudioQueue::serviceLocked() {
    ScopedContext current(context_);
    tendSourceLocked();
    // Handing back is the thread's work, with no lock held; and a thread that
    // sleeps while nothing plays starts watching the source again.
    wakeRequested_ = true;
    wake_.notify_all();
}

void AudioQueue::tendSourceLocked() {
    // Played buffers come off first: a stopped source would play them again.
    reclaimPlayedLocked();
    std::size_t const fed = feedWaitingLocked();
    restartIfStarvedLocked(fed);
}

void AudioQueue::reclaimPlayedLocked() {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        // A source standing still at its end has played every buffer on it. It is rewound:
        // a stopped source counts every buffer queued on it as played, the ones fed next too.
        takeOffLocked(playing_.size());
        alSourceRewind(source_);
        return;
    }
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // With three buffers on the source and two processed, two come off. The limits keep the count
    // between zero and what playing_ holds.
    takeOffLocked(std::min(playing_.size(), std::size_t(std::max(processed, 0))));
}

// Takes the oldest count buffers off the source; count must not exceed playing_.size(). The OpenAL
// buffer becomes free for feeding, and its owner goes to played_ to be handed back.
void AudioQueue::takeOffLocked(std::size_t count) {
    for (; count > 0; --count) {
        ALuint alBuffer = playing_.front().first;
        alSourceUnqueueBuffers(source_, 1, &alBuffer);
        freeAlBuffers_.push_back(playing_.front().first);
        played_.push_back(playing_.front().second);
        playing_.pop_front();
    }
}

// Feeds in order of enqueueing until either list runs out: with five waiting and three free, three
// go on and two wait for a later pass. The count tells restartIfStarvedLocked which buffers at the
// end of playing_ are new.
std::size_t AudioQueue::feedWaitingLocked() {
    std::size_t fed = 0;
    for (; !waiting_.empty() && !freeAlBuffers_.empty(); ++fed) {
        ALuint const alBuffer = freeAlBuffers_.front();
        freeAlBuffers_.erase(freeAlBuffers_.begin());
        upload(alBuffer, waiting_.front().second, waiting_.front().first);
        waiting_.pop_front();
    }
    return fed;
}

// Starts a source that should be playing but is not: at the first start, after a pause, or when it
// ran dry. If it stopped with three buffers on it, one of them just fed, the older two come off
// and play begins with the new one.
void AudioQueue::restartIfStarvedLocked(std::size_t fed) {
    if (!running_ || playing_.empty())
        return;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    // The mixer played the source to its end after its played buffers came off, before the
    // buffers just fed reached it: those before them were played and come off, or the play
    // would start them over. (Playing through the buffers just fed would take their length,
    // not the moment since they were fed.)
    if (state == AL_STOPPED)
        takeOffLocked(playing_.size() - std::min(fed, playing_.size()));
    if (!playing_.empty())
        alSourcePlay(source_);
}

// With nothing enqueued yet, running_ stays set and the first enqueued buffer starts the source.
Status AudioQueue::start() {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    running_ = true;
    serviceLocked();
    return status::ok;
}

// The buffers stay on the source, which keeps its place; start() goes on from there.
Status AudioQueue::pause() {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    running_ = false;
    ScopedContext current(context_);
    alSourcePause(source_);
    return status::ok;
}

// Drops everything in the three lists without handing it to the callback. The buffers still belong
// to the queue and can be enqueued again.
Status AudioQueue::stop() {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    running_ = false;
    ScopedContext current(context_);
    alSourceStop(source_);
    // Detaches the whole queue from the source, which OpenAL allows only when it is not playing or
    // paused, hence the stop first. All the OpenAL buffers are free after it.
    alSourcei(source_, AL_BUFFER, 0);
    freeAlBuffers_.assign(alBuffers_.begin(), alBuffers_.end());
    playing_.clear();
    waiting_.clear();
    played_.clear();
    return status::ok;
}

// Ends the thread first, then deletes what it used, then gives the output back. A repeated call
// finds disposed_ set and does nothing, so the destructor may follow an explicit dispose().
Status AudioQueue::dispose() {
    {
        std::lock_guard lock(mutex_);
        if (disposed_)
            return status::ok;
        // The callback runs on the queue's thread, which would have to join itself.
        VERIFY_MSG(!thread_.joinable() || thread_.get_id() != std::this_thread::get_id(),
            "An audio queue cannot be disposed of from its own callback");
        disposed_ = true;
        quit_ = true;
        running_ = false;
    }
    // The mutex is free by now: the thread needs it to see quit_, and joining with it held would
    // never end.
    wake_.notify_all();
    // Lets a waiting sync() return false at once instead of using up its timeout.
    passDone_.notify_all();
    if (thread_.joinable())
        thread_.join();
    {
        ScopedContext current(context_);
        // Zero when the constructor failed; there is then nothing to delete, but the output is
        // still released below.
        if (source_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
            alDeleteBuffers(ALsizei(alBufferCount), alBuffers_.data());
        }
    }
    AudioOutput::releaseOutput({device_, context_});
    std::lock_guard lock(mutex_);
    playing_.clear();
    waiting_.clear();
    played_.clear();
    // Freed only after the join, since a callback could have been using one until then.
    buffers_.clear();
    return status::ok;
}

Status AudioQueue::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ScopedContext current(context_);
    alSourcef(source_, AL_GAIN, volume_);
    return status::ok;
}

float AudioQueue::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

Status AudioQueue::setMagicCookie(std::vector<std::uint8_t> cookie) {
    std::lock_guard lock(mutex_);
    if (disposed_)
        return status::queueDisposed;
    cookie_ = std::move(cookie);
    return status::ok;
}

std::vector<std::uint8_t> AudioQueue::magicCookie() const {
    std::lock_guard lock(mutex_);
    return cookie_;
}

// Tells whether the queue is started, not whether sound is coming out: it stays true when the
// buffers run out.
bool AudioQueue::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Counts played buffers still due to be handed back, but not those the thread has already taken
// for its callbacks.
std::size_t AudioQueue::enqueuedBufferCount() const {
    std::lock_guard lock(mutex_);
    return playing_.size() + waiting_.size() + played_.size();
}

bool AudioQueue::sync(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    VERIFY_MSG(thread_.get_id() != std::this_thread::get_id(),
        "An audio queue cannot wait for its own thread");
    if (disposed_)
        return false;
    // Waits for a pass that begins after this call. If pass 7 is under way, the target is 8,
    // because pass 7 may have looked at the source before the caller's last change.
    std::uint64_t const target = passesStarted_ + 1;
    wakeRequested_ = true;
    wake_.notify_all();
    return passDone_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        return passesDone_ >= target || disposed_;
    }) && !disposed_;
}

namespace {

// The queues whose threads run, for the exit handler; never destroyed, as threads may
// still leave it while the program's statics go.
struct RunningQueues {
    std::mutex mutex;
    std::condition_variable left;
    std::set<AudioQueue*> queues;
};

RunningQueues& runningQueues() {
    static RunningQueues& running = *new RunningQueues;
    return running;
}

// Atomic because it is set under the registry's mutex but read in run() under the queue's own.
std::atomic<bool> threadsStopped {false};

}

// Takes the registry's mutex before a queue's, so run() must never take them the other way round.
// The wait releases the registry's mutex, letting threads delist themselves, and gives up after
// one second if a callback does not return.
void AudioQueue::stopThreadsForExit() {
    auto& running = runningQueues();
    std::unique_lock lock(running.mutex);
    threadsStopped = true;
    for (AudioQueue* queue : running.queues) {
        std::lock_guard queueLock(queue->mutex_);
        queue->wakeRequested_ = true;
        queue->wake_.notify_all();
    }
    running.left.wait_for(lock, std::chrono::seconds(1), [&] { return running.queues.empty(); });
}

void AudioQueue::run() {
    auto& running = runningQueues();
    {
        std::lock_guard enlist(running.mutex);
        // Checked under the same mutex the exit handler holds: a thread is either listed in time
        // to be woken or sees the flag and leaves.
        if (threadsStopped)
            return;
        running.queues.insert(this);
    }
    // Set for the thread's whole life, so the passes below need no ScopedContext.
    ScopedContext::setThreadContext(context_);
    std::unique_lock lock(mutex_);
    while (!quit_ && !threadsStopped) {
        ++passesStarted_;
        tendSourceLocked();
        if (!played_.empty()) {
            std::vector<AudioQueueBuffer*> handBack;
            // Empties played_ while the mutex is held, then lets it go: a callback that enqueues
            // takes the same mutex, which cannot be locked twice by one thread.
            handBack.swap(played_);
            lock.unlock();
            for (AudioQueueBuffer* buffer : handBack) {
                if (buffer)
                    callback_(*this, buffer);
            }
            lock.lock();
        }
        ++passesDone_;
        passDone_.notify_all();
        if (quit_ || threadsStopped)
            break;
        // Only a playing source needs watching; otherwise sleep until called.
        auto const called = [this] { return quit_ || wakeRequested_ || threadsStopped; };
        if (running_ && !playing_.empty())
            wake_.wait_for(lock, pollInterval, called);
        else
            wake_.wait(lock, called);
        // Cleared only after the wait. A request made while callbacks ran is still set when the
        // wait begins, so it ends at once and another pass follows.
        wakeRequested_ = false;
    }
    // Let go before the registry's mutex is taken, to keep the exit handler's lock order.
    lock.unlock();
    // The thread lets go of the context before dispose() can release the output it belongs to.
    ScopedContext::setThreadContext(nullptr);
    std::lock_guard delist(running.mutex);
    running.queues.erase(this);
    running.left.notify_all();
}

}
