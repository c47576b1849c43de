#pragma once

#include <media/DecodingThread.hpp>
#include <media/MoviePicturePool.hpp>
#include <media/MovieReader.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace media {

class AudioQueue;
struct AudioQueueBuffer;
class MovieDecoder;

// The sound output a movie decoder plays its movie's sound on, opened ahead of the decoder on any
// thread: opening one waits on the audio device (its source and its queue's thread are made under
// the device's lock, which its mixer holds as it mixes), which a player's main thread must never
// do. Its queue is null where no device can be had; the decoder then drops the sound, as one that
// opened its own would. Its buffers are enqueued with silence already, and the output is not
// started: nothing is called back until the decoder that takes it starts it. Disposed of with it.
class MovieSoundOutput {
public:
    // Opens a movie's sound output; never null (its queue may be). Any thread but a player's
    // main thread.
    static std::unique_ptr<MovieSoundOutput> open();
    // Called on the thread that opens a sound output, before it opens it, from now on (empty:
    // none): tests make the opening slow with it, or note the thread.
    static void setOpening(std::function<void()> hook);
    // Waits (a second at most) for the openings under way on other threads, and makes the later
    // ones open nothing: an opening must not be in OpenAL as its library cleans up at the
    // program's exit, which aborts the program. Run at exit (registered as the program starts),
    // and by the game as it stops its sound.
    static void stopOpeningsForExit();

    ~MovieSoundOutput();
    MovieSoundOutput(MovieSoundOutput const&) = delete;
    MovieSoundOutput& operator=(MovieSoundOutput const&) = delete;
    bool hasQueue() const { return queue_ != nullptr; }

private:
    friend class MovieDecoder;
    MovieSoundOutput();
    // The decoder that fills the output's buffers, set while a decoder holds it.
    std::shared_ptr<std::atomic<MovieDecoder*>> filler_;
    std::unique_ptr<AudioQueue> queue_;
};

// Plays a movie's streams for a player: a thread of its own steps the movie's reader a little
// ahead of the playback time the player gives it (the reader's decoding process decodes each
// picture and run of sound, and converts the picture in memory the two processes share, out
// of which the reader copies it), keeping the pictures it is handed in a short queue, and
// sends the sound to an audio queue on the media library's OpenAL output
// (without an output device the sound is decoded and dropped). The player takes the
// picture of the moment without waiting: a call that would have to wait for the
// decoding thread's lock answers nothing instead.
//
// Each stream is decoded ahead by its own measure, so that neither holds the other back
// whatever order the file gives them in: the pictures until the latest is aheadSeconds past
// the playback time, by the pictures' own times; the sound until it reaches as far by its
// own times and, while the output plays, until aheadSeconds of it waits for the output. The
// reader gives the packets in the file's order, so the thread reads on while either stream
// wants more: in a file whose muxer wrote each second's sound ahead of its pictures, the
// pictures of the next second come only after its sound, which is read first and waits.
//
// Memory is bounded whatever the times and whether playback moves or not. The queue holds
// at most aheadPictures pictures and aheadBytes, and the thread waits while the next
// picture might not fit (one picture ahead of the one on show always fits: two of the
// largest picture are within aheadBytes; a stream whose pictures grow midway may pass it by
// one picture's growth); a picture timed before one already decoded, which could never be
// shown, is dropped as it comes. The sound waiting for the output is at most soundBacklog
// seconds: the thread waits while the next run of it might not fit, unless what waits is
// already late for the playback time (the output paused, or slower than the clock, while
// playback moves on), when the oldest is dropped to make room. FFmpeg reads the streams in
// the file's order only while their times stay within a second of each other, so what any
// layout needs waits well within the bound, and nothing is dropped while the output keeps
// time.
//
// The pictures come at the size the player asks for (setPictureSize), the size it shows them at,
// so that the queue, the pool and the hand-over hold no more than the screen needs. They are
// copied into the buffers of a pool of poolPictures, which the player
// hands back (giveBack) once it has shown a picture, and the last one it shows before it lets
// go of the decoder: a movie reuses a few buffers rather than allocating one a picture, and
// every buffer's pages go back to the system with the pool. The decoding work ends when the
// decoder is destroyed, which waits for it; the reader goes with it, its decoding process
// ended and reaped (and all FFmpeg held with it), and so does what the pool holds, and the
// thread it ran on is parked for the next movie (DecodingThread), and the C library's free pages
// go back to the system: tens of milliseconds, which a player spares its thread by handing the
// decoder whole to the teardown thread (MovieTeardown.hpp). Made and driven on one thread (the
// player's), and destroyed on that one or, once it is handed over, on the one it is handed to;
// the audio queue's callback and the decoding work are the decoder's own, and call nothing of
// the player's.
class MovieDecoder {
public:
    static constexpr double aheadSeconds = 0.5;
    static constexpr std::size_t aheadPictures = 16;
    // The converted pictures queued ahead of the one the player shows, in bytes
    // (moviebudget::queueBytes: two of the largest picture fit).
    static constexpr std::size_t aheadBytes = moviebudget::queueBytes;
    // The most sound waiting for the output, in seconds (moviebudget::soundBytes).
    static constexpr double soundBacklog = moviebudget::soundSeconds;
    // The picture buffers a movie's pictures of that size are converted into: as many
    // as the queue holds, the one being converted and the one the player shows.
    static std::size_t poolPictures(int width, int height);

    // Decodes reader's movie from its start; the sound plays once setSoundRunning(true). Held,
    // it stops at the first picture until setHeldAtFirstPicture(false). The sound plays on
    // output, opened ahead (MovieSoundOutput::open); without one, a movie with sound opens its own
    // here.
    explicit MovieDecoder(std::unique_ptr<MovieReader> reader, bool heldAtFirstPicture = false,
        std::unique_ptr<MovieSoundOutput> output = nullptr);
    ~MovieDecoder();
    MovieDecoder(MovieDecoder const&) = delete;
    MovieDecoder& operator=(MovieDecoder const&) = delete;

    MovieInfo const& info() const { return info_; }

    // The size the pictures decoded from now on come at (MovieReader::setPictureSize): the
    // size in pixels the player shows them at. The pictures queued already keep theirs. The
    // pool's buffers were made for the size the reader was given before the decoder.
    void setPictureSize(MovieSize size);

    // Where playback stands: the decoding thread works up to aheadSeconds past it.
    void setPlaybackTime(double seconds);
    // Whether the decoding thread stops at the first picture (after a seek, the first one
    // after it), with the sound before it, until let go: for a player prepared ahead of its
    // play, which may wait long (a video ad until its show), so that it holds that one picture
    // rather than aheadSeconds of them, and its decoding process what decoding it left. A movie
    // without pictures stops at its first run of sound.
    void setHeldAtFirstPicture(bool held);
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
    // Whether playback may start at seconds, where it stands until then: the picture of that
    // moment is decoded (for a movie without pictures, its sound has begun), the stream has
    // ended or failed, or the decoding waits for playback to move on (its sound's backlog full
    // with no picture come). Never waits for the decoding thread: false when it would have to.
    bool readyToStart(double seconds);
    // The time of the earliest picture decoded and not taken yet, if any: the next one a player
    // will show. Waits the moment the decoding thread may hold the lock as it queues a picture.
    std::optional<double> nextPictureTime() const;

    // Waits, at most timeout seconds of real time, until the decoding thread has all it
    // decodes ahead of the playback time (or the stream has ended or failed); false when
    // it still decodes. For tests of the queue, as it fills while playback is paused.
    bool waitWhileDecoding(double timeout);
    // The bytes of the pictures queued: 0 once every picture is taken.
    std::size_t queuedPictureBytes() const;

    // Hands back the buffer of a picture taken, once it is shown (drawn or copied), or once
    // the player lets go of it: a later picture is converted into it, and its pages go back
    // to the system with the pool's. Any thread.
    void giveBack(base::PictureBytes bgra);
    // The buffers the pool keeps now, for tests.
    std::size_t keptPictureBuffers() const { return pool_.kept(); }
    // The most the movie's decoding process has held so far, resident and in its heap
    // (MovieReader::decodingPeakBytes).
    std::size_t decodingPeakBytes() const { return reader_->decodingPeakBytes(); }
    std::size_t decodingHeapPeakBytes() const { return reader_->decodingHeapPeakBytes(); }

    enum class Status { Decoding, Ended, Failed };
    Status status() const;
    // Whether the decoding thread waits for the reader's step or seek now: it ends, in a
    // picture, sound, the stream's end or a failure, within the reader's bounds
    // (MovieReader::stepSeconds). Never waits.
    bool stepping() const { return stepping_.load(); }
    // The steps and seeks the decoding thread has finished: read after stepping(), a count past
    // the one read while a step was under way says that step is over, and the status is final
    // for it. Never waits.
    std::uint64_t stepsTaken() const { return stepsTaken_.load(); }
    // Where the stream ended or failed: the time of its last picture or sound.
    double endTime() const;
    std::string error() const;

    // Starts or pauses the sound output.
    void setSoundRunning(bool running);
    // The sound plays from seconds on: what waits for the output from before it, and what is
    // decoded before it from now on, is dropped (for a movie whose decoder ran before its clock
    // started, so that its sound joins the clock rather than trailing it). A seek ends it.
    void dropSoundBefore(double seconds);
    void setVolume(float volume);
    // Whether the sound reaches an output (false without a device or without sound).
    bool hasSoundOutput() const { return output_ != nullptr; }
    // The sound decoded and not yet handed to the output, in samples per channel.
    std::size_t soundBacklogFrames() const;
    // What became of the sound decoded, in samples per channel: decoded is played (handed to
    // the output), waiting (soundBacklogFrames) and dropped (without an output, at a seek, or
    // the oldest of a backlog fallen late) together. starved counts the silence the output
    // was given while the stream still decoded, for want of sound. For tests.
    struct SoundCounts {
        std::size_t decoded {0};
        std::size_t played {0};
        std::size_t dropped {0};
        std::size_t starved {0};
    };
    SoundCounts soundCounts() const;
    // The output the sound goes to, null without one: tests render a loopback device's.
    AudioQueue* soundOutput() const { return output_; }

private:
    friend class MovieSoundOutput;
    void run();
    bool wantsMoreLocked() const;
    bool picturesWantLocked() const;
    bool pictureDueLocked(double seconds) const;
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

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    // The size asked for and not yet handed to the reader, and the bytes of the next
    // picture: at the size asked for (the container's when none is).
    std::optional<MovieSize> pictureSize_;
    std::size_t nextPictureBytes_ {0};
    std::deque<MoviePicture> pictures_;
    std::size_t queuedBytes_ {0};
    double playbackTime_ {0};
    bool heldAtFirstPicture_ {false};
    // The latest time decoded, of a picture or of sound; of a picture; and where the sound
    // decoded ends.
    double decodedTime_ {-1};
    double pictureTime_ {-1};
    double soundTime_ {-1};
    std::optional<double> seekTo_;
    // Counts seeks, so that a picture or sound decoded before one is not queued after it.
    std::uint64_t generation_ {0};
    // Read without the lock, so that the player's frame never waits on them.
    std::atomic<Status> status_ {Status::Decoding};
    std::atomic<double> endTime_ {0};
    std::atomic<bool> stepping_ {false};
    std::atomic<std::uint64_t> stepsTaken_ {0};
    std::string error_;
    bool quit_ {false};

    // Sound waiting for the output, interleaved stereo, and where it ends on the movie's
    // time. Taken after mutex_ when both are held, never before it.
    mutable std::mutex soundMutex_;
    std::deque<std::int16_t> sound_;
    double soundEnd_ {0};
    double soundFrom_ {0};
    SoundCounts soundCounts_;
    // The output opened ahead and taken (whose queue output_ is), or opened here.
    std::unique_ptr<MovieSoundOutput> soundOutput_;
    AudioQueue* output_ {nullptr};
    bool soundRunning_ {false};

    std::unique_ptr<DecodingThread> thread_;
};

}
