#include <media/MovieAnswer.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieFile.hpp>
#include <media/MoviePicturePool.hpp>
#include <media/MovieProcess.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieStream.hpp>
#include <media/PreparedMovieProcess.hpp>

#include <algorithm>
#include <fcntl.h>
#include <utility>

namespace media {

namespace {

using Outcome = MovieAnswer::Outcome;

}

std::unique_ptr<MovieReader> MovieReader::openFile(
    std::string const& path, std::string* error, std::atomic<bool> const* stop) {
    return openFile(path, error, stop, nullptr);
}

std::unique_ptr<MovieReader> MovieReader::openData(
    std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
    std::atomic<bool> const* stop) {
    return openData(std::move(data), error, stop, nullptr);
}

std::unique_ptr<MovieReader> MovieReader::openFile(std::string const& path, std::string* error,
    std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared) {
    Descriptor movie {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (movie.fd < 0) {
        if (error)
            *error = "The movie file could not be opened";
        return nullptr;
    }
    return open(movie.fd, error, stop, std::move(prepared));
}

std::unique_ptr<MovieReader> MovieReader::openData(
    std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
    std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared) {
    if (!data || data->empty()) {
        if (error)
            *error = "The movie is empty";
        return nullptr;
    }
    Descriptor movie {movieMemoryFile(*data)};
    if (movie.fd < 0) {
        if (error)
            *error = "The movie could not be handed to its decoder";
        return nullptr;
    }
    return open(movie.fd, error, stop, std::move(prepared));
}

std::unique_ptr<MovieReader> MovieReader::open(int movie, std::string* error,
    std::atomic<bool> const* stop, std::unique_ptr<PreparedMovieProcess> prepared) {
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    auto const program = decodingProgram();
    // A process started ahead is used only while it runs the current program and still runs;
    // one made elsewhere is waited for here, until it is made or the open is stopped.
    std::unique_ptr<Process> process;
    std::size_t const rowsAtOpen = prepared ? prepared->rowsAtOpen_ : 0;
    if (prepared && prepared->program_ == program)
        process = prepared->take(stop);
    if (process && !process->running())
        process.reset();
    prepared.reset();
    if (stop && stop->load())
        return fail(openStoppedError);
    // A process handed this movie ahead has it already; one handed another is ended.
    bool handed = false;
    if (process && process->handed) {
        handed = process->handed == movieFileOf(movie);
        if (!handed)
            process.reset();
    }
    // The open's bound, counted in the time of the process that answers it from its start or its
    // take: a spare found ended is replaced at once, and the time of the one that replaces it
    // counts.
    moviechannel::Deadline deadline;
    // A wait that ended: stopped, whichever part of an answer it waited for, past the open's
    // bound, or the process's end.
    auto unanswered = [&] {
        return fail(stop && stop->load() ? std::string(openStoppedError)
                                         : process->ending(deadline.passed()));
    };
    // The process says it is confined (Ready) before it is handed the movie; one that cannot
    // be says why instead, and never has it. A process started ahead that ended before (it
    // may have waited long) is replaced by one started now; the end of one started now is the
    // movie's failure.
    bool mayRetry = process != nullptr;
    MovieAnswer answer;
    MovieAnswerExpected const expected {.point = MovieAnswerPoint::Open};
    Outcome got;
    // A process started ahead that ended (or was ended) while it waited is replaced once by one
    // started now, whether its end shows before it says it is ready or as the movie cannot be
    // handed to it; the end of one started now is the movie's failure.
    auto replaceable = [&] {
        return std::exchange(mayRetry, false) && !(stop && stop->load()) && !deadline.passed();
    };
    for (;;) {
        if (!process) {
            std::string why;
            process = startMovieProcess(program, false, &why);
            if (!process)
                return fail(std::move(why));
            handed = false;
        }
        deadline = movieDeadlineAfter(openSeconds, process->pid);
        got = receiveMovieAnswer(process->channel, expected, &answer, deadline, stop);
        if (got == Outcome::Unanswered) {
            if (!replaceable())
                return unanswered();
            process.reset();
            continue;
        }
        if (got != Outcome::Fit || answer.header.kind != moviechannel::Kind::Ready)
            break;
        if (!handed) {
            // The rows' pages the first pictures are asked in are made while the process opens
            // the movie, on this thread, which only waits meanwhile: the process writes no rows
            // before it is asked for a picture, and may write its report of a forbidden call in
            // the last page at any moment once it has the movie, which is made before.
            process->makeReportPage(rowsAtOpen);
            if (!moviechannel::sendMovie(process->channel, movie, deadline)) {
                if (!replaceable())
                    return unanswered();
                process.reset();
                continue;
            }
            process->hasMovie = true;
            process->mapRows(process->makeRows(rowsAtOpen));
        }
        // Once it has the movie, its end is the movie's: a movie may end the process that reads
        // it, and is not read again by another. Only a process started ahead that ended by a
        // SIGKILL the game did not send (killed by another as the open took it, its end still
        // on its way) is replaced, once: a movie ends its process so only past its bound of
        // processor time, and then ends the one that replaces it too.
        got = receiveMovieAnswer(process->channel, expected, &answer, deadline, stop);
        if (got == Outcome::Unanswered) {
            if (mayRetry && !(stop && stop->load()) && !deadline.passed()
                && process->killedByAnother() && replaceable()) {
                process.reset();
                continue;
            }
            return unanswered();
        }
        break;
    }
    if (got == Outcome::Unfit || answer.header.kind == moviechannel::Kind::Ready)
        return fail(MovieAnswer::unfitError);
    // A refusal, or a failure on the way to one.
    if (answer.header.kind != moviechannel::Kind::Opened)
        return fail(std::move(answer.why));
    std::unique_ptr<MovieReader> reader(new MovieReader(std::move(process), answer.info));
    reader->notePeaks(answer.header);
    return reader;
}

MovieReader::MovieReader(std::unique_ptr<Process> process, MovieInfo info)
    : process_(std::move(process))
    , info_(info) {
}

MovieReader::~MovieReader() = default;

void MovieReader::stop() {
    process_->stop();
}

void MovieReader::notePeaks(moviechannel::Header const& header) {
    // Only the thread that reads stores them.
    peakBytes_.store(std::max(peakBytes_.load(), std::size_t(header.peakBytes)));
    heapPeakBytes_.store(
        std::max(heapPeakBytes_.load(), std::size_t(header.heapPeakKilobytes) * 1024));
}

void MovieReader::setPictureSize(MovieSize size) {
    if (size.isEmpty() || !info_.hasVideo) {
        pictureSize_ = {};
        return;
    }
    pictureSize_ = {std::min(size.width, info_.width), std::min(size.height, info_.height)};
}

MovieReader::Step MovieReader::fail(std::string message) {
    error_ = std::move(message);
    // Nothing more is asked of a process that failed or answered what it may not.
    process_->end();
    return Step::Error;
}

MovieReader::Step MovieReader::next(MoviePicture* picture, MovieSound* sound) {
    if (!error_.empty())
        return Step::Error;
    int const channel = process_->channel;
    // The whole step, from the request to the last of its answer, within its bound (counted in
    // the process's own time).
    auto const deadline = movieDeadlineAfter(stepSeconds, process_->pid);
    auto unanswered = [&] { return fail(process_->ending(deadline.passed())); };
    // After a run of sound that the next step's answer follows, that answer is on its way.
    if (!std::exchange(answerFollows_, false)) {
        moviechannel::Header request;
        request.kind = moviechannel::Kind::Next;
        // None asked for is the movie's own, asked for as such: a stream whose pictures grow
        // midway comes at the movie's size still.
        askedSize_ = pictureSize_.isEmpty() && info_.hasVideo
            ? MovieSize {info_.width, info_.height}
            : pictureSize_;
        request.width = askedSize_.width;
        request.height = askedSize_.height;
        request.time = passOverThrough_;
        unasked_ = 0;
        // The rows' memory made as far as a picture of the size asked is converted in (the
        // process writes nothing there until it has the request), and mapped here while the
        // process decodes.
        std::size_t const made
            = process_->makeRows(movieConversionBytes(askedSize_.width, askedSize_.height));
        if (!moviechannel::send(channel, request, nullptr, deadline))
            return unanswered();
        process_->mapRows(made);
        // The buffer given for the first picture is made and written over (its pages new, whose
        // first touch costs most) while the process decodes that picture, rather than as its rows
        // are copied in: the pictures that follow come into buffers the player hands round.
        if (picture && askedSize_.width > 0 && !std::exchange(firstRoomReady_, true)) {
            auto const bytes = std::size_t(askedSize_.width) * std::size_t(askedSize_.height) * 4;
            MoviePicturePool::makeRoom(picture->bgra, bytes);
            picture->bgra.resize(bytes);
            picture->bgra.clear();
        }
    }
    MovieAnswer answer;
    // No picture larger than asked, nor than the movie.
    auto const got = receiveMovieAnswer(channel,
        {.point = MovieAnswerPoint::Step,
            .asked = askedSize_,
            .movie = {info_.width, info_.height},
            .sound = sound},
        &answer, deadline);
    if (answer.headerCame)
        notePeaks(answer.header);
    if (got == Outcome::Unanswered)
        return unanswered();
    if (got == Outcome::Unfit)
        return fail(MovieAnswer::unfitError);
    auto const& header = answer.header;
    switch (header.kind) {
    case moviechannel::Kind::Picture: {
        MoviePicture spare;
        if (!picture)
            picture = &spare;
        // Into the buffer the caller gave, written over: only one too small is made anew.
        auto const bytes = std::size_t(header.payload);
        MoviePicturePool::makeRoom(picture->bgra, bytes);
        if (auto const failed = receiveRows(picture->bgra, bytes, deadline); !failed.empty())
            return fail(failed);
        picture->width = header.width;
        picture->height = header.height;
        picture->time = header.time;
        // It pays a step for each frame interval it comes after the latest picture: one a
        // microsecond after it pays next to nothing, one not after it nothing.
        double const earned
            = pictureMark_ < 0 ? 1 : std::max(0.0, header.time - pictureMark_) * info_.frameRate;
        if (!paid(earned))
            return fail(emptyError);
        pictureMark_ = std::max(pictureMark_, header.time);
        return Step::Picture;
    }
    case moviechannel::Kind::SoundThenNext:
    case moviechannel::Kind::Sound: {
        // No more in a row than the process may send: one that sends on for ever would keep a
        // seek from ever being answered.
        if (header.kind == moviechannel::Kind::SoundThenNext) {
            if (++unasked_ > moviechannel::maxSoundsUnasked)
                return fail(MovieAnswer::unfitError);
            answerFollows_ = true;
        }
        // It pays by how far it brings the sound decoded, in soundStepSeconds: a frame of
        // sound next to nothing, a run that ends where the sound decoded ends, or before,
        // nothing. The first pays by its own length.
        double const end
            = header.time + double(header.payload / (2 * sizeof(std::int16_t))) / double(soundRate);
        double const from = soundMark_ < 0 ? header.time : soundMark_;
        if (!paid(std::max(0.0, end - from) / soundStepSeconds))
            return fail(emptyError);
        soundMark_ = std::max(soundMark_, end);
        return Step::Sound;
    }
    case moviechannel::Kind::More:
        // A process that answers nothing for ever would hold the decoding thread in a loop.
        if (!paid(0))
            return fail(emptyError);
        return Step::More;
    case moviechannel::Kind::End:
        return Step::End;
    default:
        return fail(std::move(answer.why));
    }
}

bool MovieReader::paid(double earned) {
    // Paid ahead no further than the bound: progress made at once (a picture far ahead) buys
    // no run of steps after it.
    credit_ = std::min(credit_ + earned, double(maxEmptySteps)) - 1;
    return credit_ >= 0;
}

std::string MovieReader::receiveRows(
    base::PictureBytes& into, std::size_t bytes, moviechannel::Deadline const& deadline) {
    int const channel = process_->channel;
    // Each part as the decoding process hands it over, copied out of the rows' memory before
    // it may write there again: once the reader answers Copied, or after the last part, once
    // it asks for something else. What it wrote there is only pixels; how much is checked.
    while (bytes > 0) {
        MovieAnswer answer;
        auto const got = receiveMovieAnswer(
            channel, {.point = MovieAnswerPoint::Rows, .rowsLeft = bytes}, &answer, deadline);
        if (got == Outcome::Unanswered)
            return process_->ending(deadline.passed());
        if (got == Outcome::Unfit)
            return MovieAnswer::unfitError;
        // The picture's conversion failed partway (its memory refused): why, in place of rows.
        if (answer.header.kind == moviechannel::Kind::Error)
            return answer.why;
        auto const part = std::size_t(answer.header.payload);
        // Within the room made for the picture: appended, never moved.
        into.insert(into.end(), process_->rows, process_->rows + part);
        bytes -= part;
        if (bytes > 0) {
            moviechannel::Header copied;
            copied.kind = moviechannel::Kind::Copied;
            if (!moviechannel::send(channel, copied, nullptr, deadline))
                return process_->ending(deadline.passed());
        }
    }
    return {};
}

bool MovieReader::seek(double seconds) {
    // The answers still to come of the last request are taken first (and let go): the process
    // reads the seek only once it has sent them.
    while (answerFollows_ && error_.empty())
        next(nullptr, nullptr);
    if (!error_.empty())
        return false;
    // The pictures come again from wherever it goes, none passed over.
    passOverThrough_ = -1;
    // The movie goes back: what comes after is measured from there.
    credit_ = maxEmptySteps;
    pictureMark_ = -1;
    soundMark_ = -1;
    auto const deadline = movieDeadlineAfter(stepSeconds, process_->pid);
    moviechannel::Header request;
    request.kind = moviechannel::Kind::Seek;
    request.time = seconds;
    MovieAnswer answer;
    if (!moviechannel::send(process_->channel, request, nullptr, deadline)) {
        fail(process_->ending(deadline.passed()));
        return false;
    }
    auto const got = receiveMovieAnswer(
        process_->channel, {.point = MovieAnswerPoint::Seek}, &answer, deadline);
    if (got == Outcome::Unanswered) {
        fail(process_->ending(deadline.passed()));
        return false;
    }
    if (got == Outcome::Unfit) {
        fail(MovieAnswer::unfitError);
        return false;
    }
    return answer.header.kind == moviechannel::Kind::Sought;
}

}
