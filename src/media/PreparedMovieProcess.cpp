#include <media/MovieChannel.hpp>
#include <media/MovieFile.hpp>
#include <media/MovieMakingThread.hpp>
#include <media/MovieProcess.hpp>
#include <media/PreparedMovieProcess.hpp>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <utility>

namespace media {

namespace {

// Hands the process the movie at path: it opens the movie and rehearses its first picture. A
// process whose socket will not take it is ended.
void handTo(MovieReader::Process& process, std::string const& path) {
    if (process.handed)
        return;
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    auto const file = movieFileOf(movie.fd);
    if (!file)
        return;
    // Its rehearsal may convert the first picture in the whole of the rows' memory: its pages are
    // made before it has the movie, and mapped here while it opens it.
    std::size_t const from = process.makeRows(moviechannel::rowsBytes);
    if (moviechannel::sendMovie(process.channel, movie.fd,
            movieDeadlineAfter(MovieReader::openSeconds, process.pid), true)) {
        process.handed = file;
        process.hasMovie = true;
        process.mapRows(from);
    } else {
        process.end();
    }
}

}

// A process made elsewhere, between its holder and the making thread. The making thread takes the
// process out of the record while it works on it and puts it back after, so that its holder's
// thread never waits for that work: a holder that lets it go meanwhile leaves its end to the
// making thread.
struct PreparedMovieProcess::Making {
    std::mutex mutex;
    std::condition_variable changed;
    // The pieces of work given to the making thread for it and not over yet.
    int underWay {1};
    // Its holder let it go, or its open took it: the making thread makes, hands and keeps
    // nothing more, and ends what it holds.
    bool abandoned {false};
    std::unique_ptr<MovieReader::Process> process;

    // The process, for the making thread to work on; null when there is none or it was let go.
    std::unique_ptr<MovieReader::Process> checkOut() {
        std::lock_guard lock(mutex);
        return abandoned ? nullptr : std::move(process);
    }

    // The process back from the making thread, the piece of work over; one let go meanwhile is
    // ended and reaped here, on the making thread.
    void checkIn(std::unique_ptr<MovieReader::Process> worked) {
        {
            std::lock_guard lock(mutex);
            --underWay;
            if (!abandoned && worked)
                process = std::move(worked);
            changed.notify_all();
        }
        worked.reset();
    }
};

std::unique_ptr<PreparedMovieProcess> PreparedMovieProcess::startElsewhere() {
    auto program = MovieReader::decodingProgram();
    if (program.empty())
        return nullptr;
    std::unique_ptr<PreparedMovieProcess> prepared(new PreparedMovieProcess(program));
    onMakingThread([making = prepared->making_, program = std::move(program)] {
        {
            std::lock_guard lock(making->mutex);
            if (making->abandoned) {
                --making->underWay;
                making->changed.notify_all();
                return;
            }
        }
        std::string why;
        making->checkIn(startMovieProcess(program, true, &why));
    });
    return prepared;
}

PreparedMovieProcess::PreparedMovieProcess(std::string program)
    : program_(std::move(program))
    , making_(std::make_shared<Making>()) {
}

// The process goes with its record, ended and reaped: one the making thread works on goes once
// its work is over.
PreparedMovieProcess::~PreparedMovieProcess() {
    std::unique_lock lock(making_->mutex);
    making_->abandoned = true;
    auto made = std::move(making_->process);
    lock.unlock();
}

void PreparedMovieProcess::handMovie(std::string const& path) {
    if (handAsked_)
        return;
    handAsked_ = true;
    {
        std::lock_guard lock(making_->mutex);
        ++making_->underWay;
    }
    onMakingThread([making = making_, path] {
        auto process = making->checkOut();
        if (process)
            handTo(*process, path);
        making->checkIn(std::move(process));
    });
}

bool PreparedMovieProcess::isHandedMovie() const {
    return handAsked_;
}

int PreparedMovieProcess::processId() const {
    std::lock_guard lock(making_->mutex);
    return making_->process && !making_->process->reaped ? making_->process->pid : 0;
}

std::unique_ptr<MovieReader::Process> PreparedMovieProcess::take(std::atomic<bool> const* stop) {
    std::unique_lock lock(making_->mutex);
    // The stop is set without a word to this wait: it is looked at every few milliseconds.
    while (making_->underWay > 0 && !(stop && stop->load()))
        making_->changed.wait_for(lock, std::chrono::milliseconds(10));
    making_->abandoned = true;
    if (making_->underWay > 0)
        return nullptr;
    return std::move(making_->process);
}

}
