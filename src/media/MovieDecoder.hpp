#pragma once

#include <media/DecodingThread.hpp>
#include <media/MoviePicturePool.hpp>
#include <media/MovieReader.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace media {

class AudioQueue;
struct AudioQueueBuffer;

// Plays a movie's streams for a player: a thread of its own decodes a little ahead of
// the playback time the player gives it, keeping the pictures it has made in a short
// queue, and sends the sound to an audio queue on the media library's OpenAL output
// (without an output device the sound is decoded and dropped). The player takes the
// picture of the moment without waiting: a call that would have to wait for the
// decoding thread's lock answers nothing instead.
//
// Memory is bounded: the queue holds at most the picture on show and the pictures of
// the next half second, aheadPictures and aheadBytes at most, whatever the pictures'
// times and whether playback moves or not (one picture ahead of the one on show always
// fits: two of the largest picture are within aheadBytes; a stream whose pictures grow
// midway may pass it by one picture's growth); a picture timed before one
// already decoded, which could never be shown, is dropped as it comes. The sound waiting
// for the output is at most soundBacklog seconds, the oldest dropped first. The pictures
// are converted into the buffers of a pool of poolPictures, which the player hands back
// (giveBack) once it has shown a picture, so that a movie reuses a few buffers rather
// than allocating one a picture. The decoding work ends when the decoder is destroyed,
// which waits for it; everything the reader and the pool hold goes with it, the pool's
// pages back to the system, and the thread it ran on is parked for the next movie
// (DecodingThread), whose FFmpeg memory then comes from the same heap. Made and driven on
// one thread (the player's); the audio queue's callback and the decoding work are the
// decoder's own.
class MovieDecoder {
public:
    static constexpr double aheadSeconds = 0.5;
    static constexpr std::size_t aheadPictures = 16;
    // The converted pictures queued ahead of the one the player shows, in bytes
    // (moviebudget::queueBytes: two of the largest picture fit).
    static constexpr std::size_t aheadBytes = moviebudget::queueBytes;
    static constexpr double soundBacklog = 1.0;
    // The picture buffers a movie's pictures of that size are converted into: as many
    // as the queue holds, the one being converted and the one the player shows.
    static std::size_t poolPictures(int width, int height);

    // Decodes reader's movie from its start; the sound plays once setSoundRunning(true).
    explicit MovieDecoder(std::unique_ptr<MovieReader> reader);
    ~MovieDecoder();
    MovieDecoder(MovieDecoder const&) = delete;
    MovieDecoder& operator=(MovieDecoder const&) = delete;

    MovieInfo const& info() const { return info_; }

    // Where playback stands: the decoding thread works up to aheadSeconds past it.
    void setPlaybackTime(double seconds);
    // Starts over from seconds: the pictures and sound waiting are dropped.
    void seek(double seconds);

    // The latest picture at or before seconds, when there is one the player has not
    // taken yet; the pictures before it are dropped. Never waits for the decoding thread.
    std::optional<MoviePicture> takePicture(double seconds);
    // The same, waiting for the lock while the decoding thread queues what it decoded (a
    // moment): for playback on simulated time, where a frame that waited for its picture
    // must not then miss it because the thread was queueing the next one.
    std::optional<MoviePicture> takePictureWaiting(double seconds);
    // Waits, at most timeout seconds of real time, until the picture for seconds is
    // decoded or the stream has ended or failed; true when it is there or nothing more
    // will come. For playback on simulated time, where a frame may wait for its picture.
    bool waitForPicture(double seconds, double timeout);

    // Waits, at most timeout seconds of real time, until the decoding thread has all it
    // decodes ahead of the playback time (or the stream has ended or failed); false when
    // it still decodes. For tests of the queue, as it fills while playback is paused.
    bool waitWhileDecoding(double timeout);
    // The bytes of the pictures queued: 0 once every picture is taken.
    std::size_t queuedPictureBytes() const;

    // Hands back the buffer of a picture taken, once it is shown (drawn or copied): a
    // later picture is converted into it. Any thread.
    void giveBack(std::vector<std::uint8_t> rgba);
    // The buffers the pool keeps now, for tests.
    std::size_t keptPictureBuffers() const { return pool_.kept(); }
    // The most the movie's decoding process has held so far, resident and in its heap
    // (MovieReader::decodingPeakBytes).
    std::size_t decodingPeakBytes() const { return reader_->decodingPeakBytes(); }
    std::size_t decodingHeapPeakBytes() const { return reader_->decodingHeapPeakBytes(); }

    enum class Status { Decoding, Ended, Failed };
    Status status() const;
    // Where the stream ended or failed: the time of its last picture or sound.
    double endTime() const;
    std::string error() const;

    // Starts or pauses the sound output.
    void setSoundRunning(bool running);
    void setVolume(float volume);
    // Whether the sound reaches an output (false without a device or without sound).
    bool hasSoundOutput() const { return output_ != nullptr; }
    // The sound decoded and not yet handed to the output, in samples per channel.
    std::size_t soundBacklogFrames() const;

private:
    void run();
    bool wantsMoreLocked() const;
    MoviePicture popPictureLocked();
    void queuePictureLocked(MoviePicture& picture);
    void trimLocked();
    std::optional<MoviePicture> takeLocked(std::unique_lock<std::mutex>& lock, double seconds);
    void pushSound(MovieSound sound);
    void fillOutput(AudioQueue& queue, AudioQueueBuffer* buffer);

    std::unique_ptr<MovieReader> reader_;
    MovieInfo const info_;
    // The buffers the pictures are converted into.
    MoviePicturePool pool_;
    // The bytes of a picture at the size the container gives.
    std::size_t const containerPictureBytes_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<MoviePicture> pictures_;
    std::size_t queuedBytes_ {0};
    double playbackTime_ {0};
    // The latest time decoded, of a picture or of sound, and of a picture.
    double decodedTime_ {-1};
    double pictureTime_ {-1};
    std::optional<double> seekTo_;
    // Counts seeks, so that a picture decoded before one is not queued after it.
    std::uint64_t generation_ {0};
    // Read without the lock, so that the player's frame never waits on them.
    std::atomic<Status> status_ {Status::Decoding};
    std::atomic<double> endTime_ {0};
    std::string error_;
    bool quit_ {false};

    // Sound waiting for the output, interleaved stereo.
    mutable std::mutex soundMutex_;
    std::deque<std::int16_t> sound_;
    std::unique_ptr<AudioQueue> output_;
    bool soundRunning_ {false};

    std::unique_ptr<DecodingThread> thread_;
};

}
