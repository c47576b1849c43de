#pragma once

#include <media/MovieChannel.hpp>
#include <media/MovieFile.hpp>
#include <media/MovieReader.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

// The life of a decoding process (what it does with its movie: MovieReader.hpp).
// - Made: a copy of the maker of decoding processes (MovieMaker.hpp), asked for by the game's
//   client of the maker (MovieMakerClient.hpp) while a movie player holds the maker
//   (MovieMakerHold.hpp), or, where there is no maker, the decoding program started anew from a
//   thread that lasts as long as the program (startMovieProcess). Either way it is the game's
//   child, leads a process group of its own, which is put on the list of groups ended at the
//   program's exit (addGroup), and holds its socket and the rows' memory and nothing else of the
//   game's. A player has its process made ahead of its movie on the making thread
//   (PreparedMovieProcess.hpp, MovieMakingThread.hpp); an open given none makes one itself.
// - Confined: before it has a movie it ties its life to the game's (a parent-death signal),
//   bounds its memory, time and files, enters namespaces of its own where the system allows and
//   holds itself to its list of system calls (MovieSandbox.hpp), then says it is ready on its
//   socket.
// - Handed: its movie, an open file on its socket, only once it said it is ready: by the open
//   (MovieReader::openFile), or ahead of the play (PreparedMovieProcess::handMovie), when it
//   opens the movie and rehearses its first picture before the open asks.
// - Ended: its whole group killed (Process::end, Process::stop) at the movie's end, at a stop or
//   an error, when the player or the process made ahead that holds it goes, and at the program's
//   exit (with every group still listed); one that ends of itself ends its movie in an error
//   (Process::ending says why).
// - Reaped: by the game, its parent, as its group is killed (under its record's lock, so that no
//   group is signalled once its id may name another process). A copy the game does not take as
//   made for its request is ended and reaped by the maker's client, never signalled otherwise.

namespace media {

// A deadline seconds from now, counted in the time process pid could have run
// (moviechannel::Deadline).
inline moviechannel::Deadline movieDeadlineAfter(double seconds, pid_t pid) {
    return moviechannel::Deadline(seconds, int(pid));
}

// Closes a descriptor when it goes, or when asked to.
struct Descriptor {
    int fd {-1};
    ~Descriptor() { close(); }
    void close();
};

// The decoding process, leader of a process group of its own, and the reader's end of its
// socket. The group is ended (killed whole) and its leader reaped under the lock, so that no
// thread signals a group once its leader is reaped and its id may name another. Every group
// started and not ended yet is ended at the program's exit, so that no decoding process, nor
// any process it started, outlives the game.
struct MovieReader::Process {
    pid_t pid {-1};
    // The program that started it: a forked copy of the program, which inherits the record,
    // neither signals nor reaps its parent's process.
    pid_t owner {0};
    int channel {-1};
    // The rows' memory, mapped for reading, and its file, which the game keeps to make its pages.
    std::uint8_t const* rows {nullptr};
    int rowsFile {-1};
    // The bytes from the rows' memory's start whose pages are made.
    std::size_t rowsMade {0};
    // It has its movie: from then on it may write in the rows' memory's last page (its report of
    // a forbidden call, moviechannel::forbiddenCallOffset) at any moment.
    bool hasMovie {false};
    // That page was made before it had its movie (makeReportPage).
    bool reportPageMade {false};
    std::atomic<bool> stopped {false};
    std::mutex mutex;
    bool killed {false};
    bool reaped {false};
    int status {0};
    // Killed by its own id alone, not its group's: the maker.
    bool leaderAlone {false};
    // The movie it was handed ahead of its play (PreparedMovieProcess::handMovie), which the
    // open of the same file does not hand again.
    std::optional<MovieFile> handed;

    ~Process();

    // Ends the process and every process it started, however far they got (stopped ones
    // too), and reaps it.
    void end();
    // Makes the pages of the rows' memory's first bytes (to a whole page, within the memory) that
    // are not made yet, writing zeros over them: only while the process writes no rows there,
    // before it is handed its movie or before a request that it answers in that memory. Once it
    // has its movie, the memory's last page, where it may report a forbidden call as it ends, is
    // never written here: made before (makeReportPage), or by the fault that first touches it.
    // The memory holds no page until then, so that a process waiting for its movie holds none.
    // Answers where the pages made now start, which mapRows takes.
    std::size_t makeRows(std::size_t bytes);
    // Before it is handed its movie, makes the memory's last page when the first bytes reach it,
    // so that the rest can be made (makeRows) while it opens the movie, zeros never written over
    // its report.
    void makeReportPage(std::size_t bytes);
    // Maps the pages made from from on for reading here, a run of pages a fault (rowsFile).
    void mapRows(std::size_t from) const;
    // Ends the process without waiting for it, and wakes a wait for its answer, whoever
    // holds the socket's other end (a process it started may): any thread.
    void stop();
    // Whether the process has not ended; one that has is reaped, its group ended first (what
    // it started may still run there) while its unreaped leader still holds the group's id.
    bool running();
    // Ends the process with every process left in its group and reaps those that are this
    // program's children: the maker's end once it may have made a copy it did not answer for (a
    // copy is in the maker's group until it leads its own).
    void endWithGroup();
    // Whether the process ended (or ends within a moment of its own time) by a SIGKILL the game
    // did not send: one killed by another while it waited for its movie, which it never read. The
    // process is ended and reaped either way.
    bool killedByAnother();
    // Why the process answered nothing more: it was stopped, took longer than late allowed, or
    // ended (or was ended). Ended by its allow-list, with the call it made when its report of it
    // holds (moviechannel::ForbiddenCall), which the program's log says too.
    std::string ending(bool late = false);

private:
    void killLocked();
};

// Starts a decoding process of program, handed nothing of the game's: an environment holding
// only the C library's large-page setting, standard input, output and error /dev/null, and only
// its socket and the rows' memory in their places (every other descriptor closed; the movie
// comes later, on the socket, once the process says it is confined). It starts with no signal
// blocked and every signal as by default, in a process group of its own, which the game ends
// whole, from a thread that lasts as long as the program (its parent-death signal follows the
// thread that started it). With ahead, the process is told it is started ahead of its movie,
// and so has time to warm what its movie's open will use. Null with *why set when it cannot be
// started.
// A record for a process about to be started, holding its end of a new socket pair; the other
// end, moved out of the way of the descriptors the process is started with, in *theirs. Null
// when either cannot be made.
std::unique_ptr<MovieReader::Process> newProcessRecord(Descriptor* theirs);

std::unique_ptr<MovieReader::Process> startMovieProcess(
    std::string const& program, bool ahead, std::string* why);

// Descriptors at or above this are out of the way of the ones the decoding process is
// started with, so that the moves that place them there never meet themselves.
constexpr int highDescriptor = 16;

// Spawns program with argument (or none) from a thread that lasts as long as the program, its
// socket at channel and, when rows is not -1, the rows' memory (both moved into their places in
// the process), and lists its group (addGroup; decoding, as there) before anything that holds
// childrenSettled can see it: the error number of why it cannot be, or 0 with *pid set.
int spawnProgram(std::string const& program, char const* argument, int channel, int rows,
    pid_t* pid, bool decoding);

// Holds off, while it lasts, the start of processes (spawnProgram) and of the listing of their
// groups, so that a look at this program's children meanwhile finds each one it started listed,
// whatever thread started it: a process of the program's own that leads an unlisted group is a
// copy the maker made.
std::unique_lock<std::mutex> childrenSettled();

// Blocks every signal on the calling thread, one of the threads that last as long as the program
// to start and end decoding processes: signals are for the program's other threads.
void keepSignalsFromThisThread();

// Puts the process group on the list of those ended at the program's exit; decoding, when it
// is a decoding process's rather than the maker's.
void addGroup(pid_t group, bool decoding = true);

// Whether the group is on the list of those ended at the program's exit: a process this program
// started or took as made by its maker, not reaped yet.
bool groupListed(pid_t group);

// A decoding process of program made by the game's maker (MovieMakerClient.hpp), handed channel and
// rows (ours: the game's end of channel's socket), the process ahead of its movie with ahead. 0
// when no maker is held (nothing was handed); negative when the maker was asked and made none the
// game takes as its own: channel and rows are then not to be used again (a process the maker made
// may hold them). Once handed, they are closed: the maker and its copy hold them.
pid_t makeMovieProcess(
    std::string const& program, int ours, Descriptor* channel, Descriptor* rows, bool ahead);

}
