#include <media/MovieChannel.hpp>
#include <media/MovieFile.hpp>
#include <media/MovieProcess.hpp>
#include <media/PreparedMovieProcess.hpp>

#include <fcntl.h>
#include <utility>

namespace media {

std::unique_ptr<PreparedMovieProcess> PreparedMovieProcess::start() {
    auto program = MovieReader::decodingProgram();
    if (program.empty())
        return nullptr;
    std::string why;
    auto process = startMovieProcess(program, true, &why);
    if (!process)
        return nullptr;
    return std::unique_ptr<PreparedMovieProcess>(
        new PreparedMovieProcess(std::move(process), std::move(program)));
}

PreparedMovieProcess::PreparedMovieProcess(
    std::unique_ptr<MovieReader::Process> process, std::string program)
    : process_(std::move(process))
    , program_(std::move(program)) {
}

// The process goes with its record, ended and reaped.
PreparedMovieProcess::~PreparedMovieProcess() = default;

void PreparedMovieProcess::handMovie(std::string const& path) {
    if (!process_ || process_->handed)
        return;
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    auto const file = movieFileOf(movie.fd);
    if (!file)
        return;
    if (moviechannel::sendMovie(process_->channel, movie.fd,
            movieDeadlineAfter(MovieReader::openSeconds, process_->pid), true))
        process_->handed = file;
    else
        process_->end();
}

bool PreparedMovieProcess::isHandedMovie() const {
    return process_ && process_->handed.has_value();
}

int PreparedMovieProcess::processId() const {
    return process_ && !process_->reaped ? process_->pid : 0;
}

}
