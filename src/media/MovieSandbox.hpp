#pragma once

#include <cstdint>
#include <string>

// The confinement of the movie decoding process (quillaby-movie-decoder), which runs code a
// hostile movie may take over: once FFmpeg's libraries are loaded and the process holds all it
// needs open and mapped, it is held to a list of the system calls decoding makes (reading its
// movie, its channel, private anonymous memory for its heap, the clock, its end). Any other call
// is not made, and ends it (SIGSYS) once it has said which (moviechannel::ForbiddenCall): it
// opens no file, makes no socket, starts no process or program, signals or traces no other process,
// maps no file and makes no memory executable, shared or growing down, grows no mapping of the
// rows' memory, and sends or receives on its channel only as decoding does. Only the decoding
// program links this.
namespace media::moviesandbox {

// Asks the system to kill the process once the thread that started it ends; false when its
// starter is gone already (the process should end at once). Called first of all.
bool tieToStarter();

// Wipes the environment the process was started with, its strings and the list of them, so that
// nothing of the game's settings stays for code the movie may take over to read.
void forgetEnvironment();

// Loads FFmpeg's libraries; false when they cannot be.
bool loadLibraries();

// Readies the process for its movie before it has one: loads FFmpeg's libraries, then enters
// namespaces of its own where the system allows (a user namespace with no network and no IPC
// shared with the game; not fatal where it does not: the allow-list is the wall). Empty when
// ready; otherwise why not, and the movie is not to be read.
std::string prepare();

// Confines the process, prepared and holding all it needs open and mapped (rowsMemory, the rows'
// memory mapped for writing, or null), before it is handed its movie: the allow-list, with
// no_new_privs, and beside it only what taking the movie from its channel needs
// (moviechannel::takeMovie). A call the allow-list refuses is not made: the process ends by
// SIGSYS, its call's number written in the rows' memory first. Code that took the process over
// cannot replace the handler that writes it (rt_sigaction on SIGSYS is refused too); blocking
// SIGSYS or writing a report of its own, it can end the process unnamed or misnamed, but never
// have a refused call made. Empty once confined; otherwise why not, and the process is not to
// take a movie.
std::string confine(std::uint8_t* rowsMemory);

// Once the movie is taken: takes back what taking it needed, so that the process holds the
// allow-list alone, as if it had been started with its movie. False when it cannot (the movie is
// not to be read then).
bool narrow();

// The refusal a process that cannot be confined answers.
constexpr char const* unconfinedError = "The movie's decoder cannot be confined on this system";

}
