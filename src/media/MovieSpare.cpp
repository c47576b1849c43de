#include <media/MovieChannel.hpp>
#include <media/MovieFile.hpp>
#include <media/MovieProcess.hpp>
#include <media/MovieReader.hpp>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace media {

namespace {

// The decoding process started ahead of the next movie, with the program it runs and the
// process that started it (a forked copy of the program inherits it, and must neither use nor
// end its parent's). At most one.
struct Spare {
    std::mutex mutex;
    std::unique_ptr<MovieReader::Process> process;
    std::string program;
    pid_t owner {0};
};

Spare& spare() {
    // Never destroyed: the process in it is ended with the others at the program's exit.
    static auto* held = new Spare;
    return *held;
}

// The spare in held, when it is this program's, runs program and still runs; otherwise it is
// given up (ended and reaped, when it is this program's). Under held's lock.
std::unique_ptr<MovieReader::Process> takeLocked(Spare& held, std::string const& program) {
    auto process = std::move(held.process);
    if (!process)
        return nullptr;
    if (held.owner != ::getpid()) {
        // The parent's: neither signalled nor reaped here.
        (void)process.release();
        return nullptr;
    }
    if (held.program != program || !process->running())
        return nullptr;
    return process;
}

// A process of program started ahead of its movie, as held's spare: under held's lock.
std::unique_ptr<MovieReader::Process> startSpareLocked(Spare& held, std::string const& program) {
    std::string why;
    held.program = program;
    held.owner = ::getpid();
    return startMovieProcess(program, true, &why);
}

}

void MovieReader::prepareAhead() {
    auto const program = decodingProgram();
    if (program.empty())
        return;
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    auto process = takeLocked(held, program);
    held.process = process ? std::move(process) : startSpareLocked(held, program);
}

void MovieReader::prepareAhead(std::string const& path) {
    auto const program = decodingProgram();
    if (program.empty())
        return;
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    auto const file = movieFileOf(movie.fd);
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    auto process = takeLocked(held, program);
    // One handed another movie is of no use to this one: it is ended.
    if (process && process->handed && process->handed != file)
        process.reset();
    if (!process)
        process = startSpareLocked(held, program);
    // A movie that cannot be opened is not handed: its open says why.
    if (process && file && !process->handed) {
        if (moviechannel::sendMovie(
                process->channel, movie.fd, movieDeadlineAfter(openSeconds, process->pid), true))
            process->handed = file;
        else
            process.reset();
    }
    held.process = std::move(process);
}

void MovieReader::endSpare() {
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    // Ended and reaped as it goes, when it is this program's.
    (void)takeLocked(held, held.program);
}

int MovieReader::spareProcessId() {
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    return held.process && held.owner == ::getpid() ? held.process->pid : 0;
}

std::unique_ptr<MovieReader::Process> takeSpareProcess(std::string const& program) {
    auto& held = spare();
    std::lock_guard lock(held.mutex);
    return takeLocked(held, program);
}

}
