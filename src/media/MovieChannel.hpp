#pragma once

#include <media/MovieBudget.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The messages between a MovieReader and its decoding process, over a stream socket: a
// fixed header, then as many bytes as the header says. Both ends are the same build of the
// program, so the header is written as it lies in memory; the reader still checks what it
// reads, as outside input.
namespace media::moviechannel {

// The descriptors of the decoding process: the socket to its reader and the memory the rows of
// pictures are handed over in, which it is started with, and the movie, open for reading at its
// start, which its reader hands it on the socket (sendMovie) once the process is confined and
// says it is Ready, and which lands here (takeMovie).
constexpr int channelDescriptor = 3;
// The argument a decoding process is started with when it is started ahead of its movie, with
// time to warm what the movie's open will use while it waits; without it, its movie is awaited.
constexpr char const* aheadArgument = "ahead";
// The argument the maker of decoding processes is started with (MovieMaker.hpp): it loads
// FFmpeg's libraries and then makes each decoding process the game asks for, a copy of itself,
// its channel at channelDescriptor (the socket it answers the game on).
constexpr char const* makerArgument = "maker";
constexpr int movieDescriptor = 4;
constexpr int rowsDescriptor = 5;

// The memory a picture's rows are handed over in: a memory file the reader makes, maps for
// reading and seals at this size (it can be neither shrunk nor grown), which the decoding
// process maps for writing and converts the rows in, band after band. The pictures' bytes
// never pass through the socket; only the messages that say where they are do. A picture of
// up to moviebudget::handOverBytes comes whole, a larger one in parts. It holds no page until
// the process is handed its movie: the reader makes them then, as far as the pictures it asks
// for are converted in (all of them for a movie handed ahead, whose first picture may fill it).
constexpr std::size_t rowsBytes = moviebudget::handOverBytes;

enum class Kind : std::uint32_t {
    // From the reader.
    // width, height: the size to convert the picture to (0 x 0: the movie's own); time: the
    // pictures at or before it are passed over, unconverted (negative: none)
    Next = 1,
    Seek, // time: where to
    Copied, // the rows handed over are copied out, and more of the picture's are awaited
    Movie, // the movie's descriptor rides with it (sendMovie), to play now
    // The same, handed ahead of its play (PreparedMovieProcess::handMovie): the process
    // has time to rehearse the movie's first picture before the first request.
    MovieAhead,
    // From the decoding process.
    Opened = 100, // payload: the movie's Info
    Refused, // payload: why
    Picture, // width, height, time; payload: the bytes of its rows, which Rows hand over
    Sound, // time; payload: interleaved 16-bit stereo samples
    More,
    End,
    Error, // payload: why
    Sought,
    NotSought,
    // Confined, and waiting for its movie: the reader sends Movie, and the process answers
    // Opened or Refused. A process that cannot be confined answers Refused in its place and is
    // never handed the movie.
    Ready,
    // The next of a picture's rows, packed, at the start of the rows' memory; payload: their
    // bytes, which stay in that memory (none follow on the socket). Nothing more is written
    // there until the reader answers Copied, or, after a picture's last rows, until its next
    // request.
    Rows,
    // A run of sound, as Sound, after which the answer to the next step follows without a
    // request: the process steps on past a run of sound at once, so that the runs between two
    // pictures cost one request, not one each. At most maxSoundsUnasked in a row; the steps
    // that follow are taken at the size of the request they answer.
    SoundThenNext,
};

struct Header {
    Kind kind {Kind::Next};
    std::int32_t width {0};
    std::int32_t height {0};
    // The most the decoding process's heap has held, in kilobytes.
    std::uint32_t heapPeakKilobytes {0};
    double time {0};
    std::uint64_t payload {0};
    // The most the decoding process has held resident, in bytes.
    std::uint64_t peakBytes {0};
};

// What the game asks the maker of decoding processes for: a decoding process, which takes the
// two descriptors riding on the request (its socket, then the rows' memory) for its own, and is
// told whether it is made ahead of its movie.
struct MakeRequest {
    std::uint32_t mark {0};
    std::uint8_t ahead {0};
    std::uint8_t reserved[3] {};
};
constexpr std::uint32_t makeRequestMark = 0x514d414b;
// The maker's answer: the process made, or the error number of why none could be. The mark tells
// a maker's answer from whatever another program would say.
struct MadeAnswer {
    std::uint32_t mark {0};
    std::int32_t pid {0};
    std::int32_t error {0};
    std::uint32_t reserved {0};
};
constexpr std::uint32_t madeAnswerMark = 0x514d4144;

// A copy's first words, on its own socket, as soon as it leads a group of its own: the game takes
// the copy's id from the credentials the system gives them (the id of the process that wrote
// them), never from the maker's word.
struct CopyHello {
    std::uint32_t mark {0};
    std::uint32_t reserved {0};
};
constexpr std::uint32_t copyHelloMark = 0x51434f50;
// The movie's info as the decoding process sends it.
struct Info {
    double duration {0};
    double frameRate {0};
    std::int32_t width {0};
    std::int32_t height {0};
    std::uint8_t hasVideo {0};
    std::uint8_t hasAudio {0};
    std::uint8_t reserved[6] {};
};

// What a decoding process ended by its allow-list says of the call it made (MovieSandbox.hpp):
// written as it ends, over the last bytes of the rows' memory, which only a picture that fills
// that memory whole reaches, and which the reader reads only once the process has ended by
// SIGSYS. The mark tells a report from the pixels that may lie there; the report is the process's
// word, outside input like any answer: the reader trusts it for no more than the name it gives
// the call in its error and its log.
struct ForbiddenCall {
    std::uint32_t mark {0};
    // The call's architecture (its audit token) and its number in that architecture's table.
    std::uint32_t architecture {0};
    std::int32_t number {-1};
    std::uint32_t reserved {0};
};
constexpr std::uint32_t forbiddenCallMark = 0x51534353;
constexpr std::size_t forbiddenCallOffset = rowsBytes - sizeof(ForbiddenCall);
// The name of the call a report says, as the system's table of calls gives it ("openat"), or its
// number where the table has none ("system call 999"); empty when the report does not hold (no
// mark, another architecture than the game's, a number past any table's).
std::string forbiddenCallName(ForbiddenCall const& report);

// The longest text and run of sound a message may carry.
constexpr std::size_t maxTextBytes = 4096;
constexpr std::size_t maxSoundBytes = 1 << 20;
// The most runs of sound answered in a row without a request (SoundThenNext): a movie of sound
// alone is answered a few runs a request, so that a seek waits for no more than these.
constexpr int maxSoundsUnasked = 16;

// How long a wait for a decoding process may last: no bound, or a number of seconds counted in
// the time the process could have run (MovieReader.hpp says why): the wall time since the
// deadline was made, less, between each two looks at the counts, the time the process waited in
// the run queue for a processor, and the time the waiting thread was away (waited in the run
// queue itself, or did not run at all: stopped, say; what of the time between two looks its
// sleep, its running and its run-queue wait do not explain) as far as the process was idle
// meanwhile, neither running nor waiting to run (asleep, or stopped). The time the process ran is
// never taken off. So a process kept from its processor by a busy machine is waited for longer,
// by the time it was kept; one that sleeps (on the game, perhaps) while the game's thread is kept
// from its processor or the game is stopped is waited for longer, by that time; and one that
// spins is ended once it has run for its bound (with the time it was idle), however long its
// waiting thread is kept away. Taking off both run-queue waits whole would fail that last: on a
// machine so busy that the process and the waiting thread wait for a processor nearly all the
// time, the two add up to about the whole time, nothing is counted, and a process that spins
// without answering is waited on for ever.
//
// The times on a processor and in the run queue are the first two fields of /proc/<pid>/schedstat
// and /proc/thread-self/schedstat, which take a run-queue wait in once it ends; the process's
// wait under way is the time between looks that find it runnable (R in /proc/<pid>/stat) and not
// put on a processor since, less what it ran, counted until its count takes it in (the two
// together grow as it waits, and their growth between two looks is its wait then). The waiting
// thread reads its own counts as it runs, when its waits have ended. The process's counts are its
// first task's, which are the whole process's: a decoding process runs one thread
// (FFmpegMovieReader) and may start none (MovieSandbox.cpp), so no thread of its own can keep the
// first from its processor. Where they cannot be read, at a look or the one before, the time
// between the two counts whole (wall time).
//
// The counts are read at looks a quarter of a second apart at most, the first a quarter of a
// second into the wait (or at its bound, if sooner), so that a wait answered sooner reads
// nothing. Until the first look nothing of the process's is taken off, and the waiting thread's
// absence is, whole: what kept it from its sleep until then. The process's run-queue waits that
// end before the first look are not taken off. A thread stopped between two looks is caught to
// within the time between them. Made, and passed by reference, on the one thread that waits on
// it.
class Deadline {
public:
    // No bound: a wait lasts until its bytes come or the other end goes.
    Deadline() = default;
    // seconds from now, in the time process pid could have run; pid 0 counts wall time.
    Deadline(double seconds, int pid);

    bool bounded() const { return seconds_ >= 0; }
    // How long a wait may sleep before it looks at the deadline again, in milliseconds: 0 once
    // the bound has passed (for good), -1 without a bound. Reads the counts when a look is due.
    int sleepMilliseconds() const;
    // Whether the bound has passed.
    bool passed() const { return bounded() && sleepMilliseconds() == 0; }

private:
    using Clock = std::chrono::steady_clock;
    // What a look reads: the process's time on a processor, its run-queue wait, the times it
    // was put on a processor and whether it is runnable now; the waiting thread's time on a
    // processor and in the run queue. Times in nanoseconds; -1: unread at that look.
    struct Counts {
        std::int64_t processRan {-1};
        std::int64_t processWaited {-1};
        std::int64_t processRuns {-1};
        bool processRunnable {false};
        std::int64_t threadRan {-1};
        std::int64_t threadWaited {-1};
    };
    Counts read() const;

    double seconds_ {-1};
    int pid_ {0};
    Clock::time_point start_;
    // The last look's counts and its time, when the next is due, and the seconds taken off so
    // far.
    mutable Counts last_;
    mutable Clock::time_point lastLook_;
    mutable Clock::time_point nextLook_;
    mutable double taken_ {0};
    // The run-queue wait under way, which the process's count takes in only once it runs: the
    // time between looks it stayed runnable without being put on a processor.
    mutable double waitingNow_ {0};
    // What of the process's running and waiting went past the time between its looks, held
    // against the idle of the looks that follow.
    mutable double overfull_ {0};
    mutable bool looked_ {false};
    mutable bool passed_ {false};
};

inline Deadline const noDeadline {};

// Writes all of header and payload; false once the other end is gone. With a deadline, false
// too once it passes while the other end takes nothing (its socket's buffer full).
bool send(int socket, Header const& header, void const* payload = nullptr,
    Deadline const& deadline = noDeadline);
// Writes all of bytes: a part of a payload whose header went before.
bool sendBytes(int socket, void const* bytes, std::size_t size);
// Hands a decoding process its movie: a Movie header (MovieAhead when ahead) with the descriptor
// movie riding on it. The process takes it once it has said it is Ready; handed before, it waits
// on the socket. False once the other end is gone, or the deadline passed.
bool sendMovie(int socket, int movie, Deadline const& deadline, bool ahead = false);
// Writes all of bytes with the descriptors riding on the first of them (the maker's request
// carries the new process's two). False once the other end is gone, or the deadline passed.
bool sendWithDescriptors(int socket, void const* bytes, std::size_t size, int const* descriptors,
    int count, Deadline const& deadline);
// Receives a message's first bytes (at most size, with flags for recvmsg) and the descriptors
// riding on them, close-on-exec: the first max in descriptors, the rest closed at once; *count says
// how many came in all, *truncated whether more came than a message is given room for. The bytes
// got: 0 when the other end has gone, -1 on an error. It calls only recvmsg and close.
ssize_t receiveDescriptors(int socket, void* buffer, std::size_t size, int flags, int* descriptors,
    int max, int* count, bool* truncated);
// The decoding process's side, once confined: says it is Ready, waits (without bound) for its
// reader's Movie and takes the one descriptor that rides on it, which the system places at the
// lowest free descriptor: movieDescriptor, which it frees first (the process holds it until
// then, so that nothing else lands there). True once the movie is at movieDescriptor; false
// when the reader hung up, sent anything else or another number of descriptors, or the movie
// landed elsewhere (nothing received is left open then). *ahead, when given, says whether the
// movie was handed ahead of its play (MovieAhead). It calls only close, sendmsg and recvmsg.
bool takeMovie(int socket, bool* ahead = nullptr);

// Says a copy's hello on socket; false when the game is gone.
bool sayCopyHello(int socket);
// Waits for a copy's hello on socket, whose credentials must be passed (SO_PASSCRED set before its
// other end was handed out): true with *writer the id of the process that wrote it, as the system
// says; false when the deadline passed, the other end went, or anything else came (a wrong mark,
// descriptors, a part of a hello).
bool receiveCopyHello(int socket, pid_t* writer, Deadline const& deadline);

// Reads exactly size bytes; false at the other end's end or on an error. With stop, the
// wait ends (false) once *stop is set, looked at every few milliseconds; with a deadline, once
// it passes. Without either the wait lasts until the bytes come or the socket ends (or is
// shut down, from any thread).
bool receive(int socket, void* buffer, std::size_t size, std::atomic<bool> const* stop = nullptr,
    Deadline const& deadline = noDeadline);

}
