#pragma once

#include <media/MovieStream.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

namespace moviechannel {
struct Header;
class Deadline;
}

class PreparedMovieProcess;

// Reads a movie (an MP4 or QuickTime file of H.264 or MPEG-4 Part 2 pictures and AAC
// sound: what the intro movies and the video ads are) from a file or from bytes in
// memory into pictures (MoviePicture's layout) at the movie's own size or scaled down to the
// size asked for, and 16-bit stereo sound.
//
// The reading and decoding run in a decoding process of the movie's own
// (quillaby-movie-decoder, which runs FFmpegMovieReader): FFmpeg's libraries are never
// loaded into the game's process, and whatever a stream makes them keep stays in that
// process, which cannot grow past moviebudget::decodingHeapBytes of heap (every
// allocation in it is counted as it is made, and refused past the bound) nor map more than
// moviebudget::decodingAddressSpaceBytes past what it has mapped once bounded, whatever maps it
// (neither bound holds in a build with a sanitizer), nor run longer than
// moviebudget::decodingCPUSeconds of processor time, and which may write no file. A movie
// that needs more, or whose process writes to a file, ends in an error that says which; one
// whose process fails in any other way ends in an error too, and the game
// keeps its memory. The process ends with the reader, and all it held goes with it.
//
// The process is handed an open file (the movie's, or a memory file holding its bytes),
// never a path, and answers one request at a time: the reader's open, each step and each
// seek are a message each way, except that a run of sound may be followed by the next step's
// answer unasked (a few in a row at most), so that the sound between two pictures costs no
// request of its own. A picture's rows are converted in memory the two processes
// share (a band at a time) and copied from there into the buffer the caller gives, never
// through the socket. What the process answers is checked as outside input is: a picture's size
// within maxPixels, a run of sound within a bound, an error's text within a bound.
//
// A decoding process's life, from its making to its reaping, is told in MovieProcess.hpp.
//
// Each decoding process is a copy of the maker of decoding processes (MovieMaker.hpp): one process
// of the decoding program, which lasts while players hold it and thirty seconds after
// (MovieMakerHold), has loaded FFmpeg's libraries once and reads no movie. A copy costs a movie
// no library's loading; it is the game's own child, which the game ends and reaps as one it
// started. Where there is no maker (it cannot be started, the program is no maker, or the build
// runs ThreadSanitizer), the process is started anew, as described below for both.
//
// The process is taken to be hostile (a movie may take FFmpeg over), and the game hands it
// nothing it could use: it is the decoding program installed beside the game or the one
// $QUILLABY_MOVIE_DECODER names (decodingProgram), started with an environment holding only the
// C library's setting that its heap take large pages (which the process wipes), standard
// input, output and error /dev/null, and only its socket and the rows' memory besides, in a
// process group of its own. The process confines itself before it has a movie
// (MovieDecodingProcess.cpp): its memory, processor time and files are bounded, and the system
// calls it may make are only those decoding needs and, until its movie comes, taking it from its
// socket. It then says it is ready, and only then does the reader hand it the movie on its
// socket, after which it holds the decoding calls alone. It may read its movie, answer on its
// socket and write in the rows' memory; it may not open a file, make a socket, start a process,
// or signal or trace another: any such call ends it (MovieSandbox.hpp), and the movie's error
// names the call. So a process may be started ahead of its movie by whoever will play it
// (PreparedMovieProcess), loaded and confined by the time the movie is to play, and even handed
// the movie ahead, which it opens and whose first picture it decodes before the movie's open asks
// for them. The game keeps none of the
// process's descriptors once it is started, so that its end, at any moment, ends the movie in an
// error; and it ends the whole group (the process and anything it started) with the reader, at a
// stop or at the game's exit, and reaps the process, stopped or not. It is killed when the game
// ends, however the game ends (its parent-death signal); since that signal follows the thread that
// started the process, not the program, every decoding process is started from a thread that lasts
// as long as the program.
//
// Every answer is awaited within a bound: the open within openSeconds, each step and seek
// within stepSeconds, and each step paid for by the movie's progress at its own rate, at most
// maxEmptySteps of them unpaid (maxEmptySteps); past one the movie ends in an error and the process
// is ended. The bounds count the time the process could have run, not the wall clock's
// (moviechannel::Deadline): the time it waited in the run queue for a processor is not counted,
// nor, while it was idle (asleep or stopped), the time the game's waiting thread waited there or
// did not run at all (stopped, say), so that a machine busy with other work, or a game stopped for
// a while, is not taken for a process that answers nothing. The time it ran always counts: a
// process that sleeps, stops itself, spins or says nothing is ended at its bound of its own time,
// and one that spins once it has run that long, however busy the machine or long the game's thread
// is kept from running. A stop wakes a wait at once, whoever holds the socket's other end.
//
// One thread at a time (the thread may change between calls: a player opens on a worker
// and decodes on another), except stop and the decoding process's peaks, which any thread
// may call.
class MovieReader {
public:
    // The reader's bounds, as the movie's budget sets them (MovieBudget.hpp): the sound's
    // rate, the largest picture, the bytes of the pictures the video decoder may hold at
    // once and the longest movie.
    static constexpr int soundRate = moviebudget::soundRate;
    static constexpr std::int64_t maxPixels = moviebudget::maxPixels;
    static constexpr std::size_t decoderBytes = moviebudget::decoderPictureBytes;
    static constexpr double maxSeconds = moviebudget::maxSeconds;

    // The movie at path; null with *error set when it cannot be opened or holds
    // neither pictures nor sound.
    //
    // An open under way on one thread is stopped by setting *stop on another: the decoding
    // process is ended at once, and the open answers null with openStoppedError. The flag
    // is read only during the open, and must outlive it.
    //
    // With prepared, the movie is opened in that process, started ahead of it (and handed it
    // ahead, when it was handed this file unchanged), unless it has ended or runs another
    // decoding program than the current one; else, and without, in a process started now. The
    // open takes it either way: one not used is ended.
    static std::unique_ptr<MovieReader> openFile(
        std::string const& path, std::string* error, std::atomic<bool> const* stop = nullptr);
    static std::unique_ptr<MovieReader> openFile(std::string const& path, std::string* error,
        std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared);
    // The movie in data.
    static std::unique_ptr<MovieReader> openData(
        std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
        std::atomic<bool> const* stop = nullptr);
    static std::unique_ptr<MovieReader> openData(
        std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
        std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared);
    static constexpr char const* openStoppedError = "The movie's open was stopped";

    // The decoding program: $QUILLABY_MOVIE_DECODER when set, else quillaby-movie-decoder
    // beside the running program (empty when the running program cannot be found). Never
    // another: where that one cannot be started, no movie plays, and each open says why
    // (cannotStartError, the path and the reason; the program's log says it once a run).
    static std::string decodingProgram();
    static constexpr char const* cannotStartError
        = "The movie's decoding program cannot be started";

    // The decoding processes this program has started so far, and how many of them run now
    // (started and not ended yet), whatever started them: for tests and benchmarks that count
    // what an action starts or leaves behind. Any thread.
    static std::uint64_t processesStarted();
    // The processes this program started that run the decoding program from its start, loading
    // FFmpeg's libraries: the maker of decoding processes, and each decoding process started
    // where the maker cannot make it.
    static std::uint64_t programsStarted();
    // Whether decoding processes are copies of a maker that loaded FFmpeg's libraries once (not
    // under ThreadSanitizer, where each is started anew).
    static bool processesAreCopies();
    static int processesRunning();

    // How long the reader waits for the decoding process; a wait past it ends the open or the
    // movie in lateError, the process ended. The open starts the process, loads FFmpeg's
    // libraries and reads the movie's header; a step decodes a packet and hands its picture
    // over, of at most maxPixels. Measured on an 8-core machine at a load of 40: a full-HD
    // H.264 movie (4 reference frames, 3 B-frames) opened in 0.3 s and its longest step took
    // 0.11 s; six of it decoding at once, opens took up to 2.8 s and steps up to 1.3 s. The
    // bounds are three times those, and short enough that a process that answers nothing
    // shows the player an error soon after the movie's start or its last picture. They are
    // counted in the process's own time (above): on a machine busier still, an honest process
    // kept from a processor for longer than a bound still opens and plays, where a count of
    // wall time failed it.
    static constexpr double openSeconds = 10;
    static constexpr double stepSeconds = 4;
    static constexpr char const* lateError = "The movie's decoding did not answer in time";
    // Each step is paid for by the movie's progress at the movie's own rate: a picture pays a
    // step for each frame interval (1 / frameRate, as the open read it) by which it comes after
    // the latest picture (the first picture pays one), and a run of sound a step for each
    // soundStepSeconds by which it brings the sound decoded past where it ended; a step that
    // gives nothing (More), a picture not after the latest, or a run of sound that ends where the
    // sound decoded ends, or before, pays nothing. At most maxEmptySteps steps may go unpaid,
    // and the movie's progress pays back no more than those. An honest stream pays its way: its
    // pictures come a frame interval apart or further, and its runs of sound (AAC frames of 1024
    // samples, 10.7 ms at the highest rate a movie's sound has) last longer than
    // soundStepSeconds; it runs behind only while its decoder holds pictures back (16 at the
    // most), for its sound's first packets, or for pictures coded as "unchanged", which the next
    // picture pays back. Past the bound (over half a minute of unchanged pictures at 30 a second)
    // the movie ends in emptyError, rather than the decoding thread asking on as long as the
    // process answers, whatever it answers: pictures a microsecond apart, or a run of sound of a
    // frame an answer, would each cost the game's decoding thread a step as a whole picture or
    // run does, and move the movie almost nowhere. So however a process answers, it is given
    // at most maxEmptySteps steps more than an honest movie of its rate, as far as it has come
    // (and the decoding thread asks only a little past the playback time). A seek goes back, and
    // measures what follows from where it went, its unpaid steps forgiven.
    static constexpr int maxEmptySteps = 1000;
    static constexpr double soundStepSeconds = 0.01;
    static constexpr char const* emptyError = "The movie's decoding gives nothing";
    // The process was ended by its system-call allow-list: the movie made the decoder try
    // something decoding never does. The call it made follows in brackets when the process said
    // which, by name ("... (openat, by the process's own report)") or its number ("... (system
    // call 999, by the process's own report)"): the process's word, which the game cannot check;
    // the program's log says it with its number.
    static constexpr char const* confinedError
        = "The movie's decoder tried something a decoder may not do";

    // Ends the decoding process, if it still runs.
    ~MovieReader();
    MovieReader(MovieReader const&) = delete;
    MovieReader& operator=(MovieReader const&) = delete;

    MovieInfo const& info() const { return info_; }

    using Step = MovieStep;
    // Decodes on to the next picture or run of sound. A picture's bytes are written into
    // picture->bgra, whose buffer is reused when it is large enough (a player hands the
    // same few buffers round).
    Step next(MoviePicture* picture, MovieSound* sound);
    // The size the pictures from the next asked for on are converted to (by the decoding
    // process, which scales them): each side as asked but never larger than the movie's own; the
    // movie's own size when size is empty (0 x 0), as before any call. A step that follows a run
    // of sound unasked was asked for with that run, at the size of then. A step with no size
    // asked asks for the movie's own. A picture that comes larger than its request asked, or
    // than the movie, ends the movie in an error.
    void setPictureSize(MovieSize size);
    MovieSize pictureSize() const { return pictureSize_; }
    // Pictures timed at or before seconds are passed over from the next step asked for on: the
    // decoding process decodes them and neither converts nor hands them over, and the step goes
    // on past them as past a packet that gave nothing (More). For a movie whose first picture is
    // on show already as it plays on from it. Negative: none, as before any call and after a
    // seek.
    void passOverPicturesThrough(double seconds) { passOverThrough_ = seconds; }
    // The bytes a picture of that size is converted in. A buffer of that capacity is never
    // made anew.
    static std::size_t conversionBytes(int width, int height) {
        return movieConversionBytes(width, height);
    }
    std::string const& error() const { return error_; }

    // Goes back to the key frame at or before seconds; the pictures from there on come
    // again (the caller drops those before the time it wants). False when the stream
    // cannot seek.
    bool seek(double seconds);

    // Ends the decoding process (its whole group) from any thread: a step under way wakes at
    // once, whoever holds the socket's other end, and it, or the next one, ends in an error.
    // For an owner that must not wait for a step (a player going away).
    void stop();

    // The most memory the decoding process has held resident so far, in bytes, as it
    // last reported it (its code, FFmpeg's libraries and its heap). Any thread.
    std::size_t decodingPeakBytes() const { return peakBytes_.load(); }
    // The most its heap has held so far, in bytes, as it last reported it (0 in a build whose
    // sanitizer brings its own allocator, where it is not counted). Any thread.
    std::size_t decodingHeapPeakBytes() const { return heapPeakBytes_.load(); }

    struct Process;

private:
    MovieReader(std::unique_ptr<Process> process, MovieInfo info);
    static std::unique_ptr<MovieReader> open(int movie, std::string* error,
        std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared);
    Step fail(std::string message);
    // Appends a picture's bytes to into, room made for them, copied out of the rows' memory as
    // the decoding process hands them over; why not, when they did not all come.
    std::string receiveRows(
        base::PictureBytes& into, std::size_t bytes, moviechannel::Deadline const& deadline);
    // Keeps the peaks a message of the decoding process gives.
    void notePeaks(moviechannel::Header const& header);

    std::unique_ptr<Process> process_;
    MovieInfo info_;
    MovieSize pictureSize_;
    std::string error_;
    // Pays for a step with what it earned by moving the movie forward (in steps, as
    // maxEmptySteps says); false once the steps unpaid pass maxEmptySteps.
    bool paid(double earned);

    // The steps the movie's progress has paid for ahead (maxEmptySteps at most, below 0 past
    // the bound), and how far it has come: the time of the latest picture and where the sound
    // decoded ends (-1 before any, and after a seek).
    double credit_ {maxEmptySteps};
    double pictureMark_ {-1};
    double soundMark_ {-1};
    // The size the last request asked for, and the answers that came unasked since: while the
    // last was a run of sound followed by the next step's answer, the next step asks nothing.
    MovieSize askedSize_;
    double passOverThrough_ {-1};
    int unasked_ {0};
    bool answerFollows_ {false};
    // The buffer given for the first picture asked was readied while the process decoded it.
    bool firstRoomReady_ {false};
    std::atomic<std::size_t> peakBytes_ {0};
    std::atomic<std::size_t> heapPeakBytes_ {0};
};

}
