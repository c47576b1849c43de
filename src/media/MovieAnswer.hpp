#pragma once

#include <media/MovieChannel.hpp>
#include <media/MovieStream.hpp>

#include <atomic>
#include <cstddef>
#include <string>

namespace media {

// Where in the exchange with a decoding process an answer comes, which decides what it may be.
enum class MovieAnswerPoint {
    // The open's: Ready (confined, before it is handed its movie), then Opened, Refused or Error.
    Open,
    // A step's: Picture (no larger than asked), Sound, SoundThenNext, More, End or Error.
    Step,
    // A seek's: Sought or NotSought.
    Seek,
    // Within a picture: Rows of at most the picture's bytes still to come (and of the rows'
    // memory), or Error when its conversion failed partway.
    Rows,
};

// What an answer is expected to be, and where its payload goes.
struct MovieAnswerExpected {
    MovieAnswerPoint point {MovieAnswerPoint::Step};
    // A step's: the largest picture asked for; empty for any within the reader's bound. And the
    // movie's own size, which no picture passes, whatever was asked.
    MovieSize asked {};
    MovieSize movie {};
    // Within a picture: its bytes still to come.
    std::size_t rowsLeft {0};
    // A step's: where a run of sound's samples go (its time too); a spare of its own when null.
    MovieSound* sound {nullptr};
};

// One answer of a decoding process, received whole (its header, and its payload: a text, an
// opened movie's info or a run of sound; a picture's rows come apart, through the rows' memory)
// and checked as outside input, for the process may be a hostile movie's: every field within
// the reader's bounds, and the kind one the process may answer where it comes.
struct MovieAnswer {
    enum class Outcome {
        // Received whole and within bounds; header.kind says what it is.
        Fit,
        // The wait ended before it came whole: stopped, past the deadline, or at the
        // process's end.
        Unanswered,
        // Received, but not an answer the process may give there, or past a bound.
        Unfit,
    };
    static constexpr char const* unfitError = "The movie's decoding failed";

    // Set once the header came, whatever the outcome.
    moviechannel::Header header;
    bool headerCame {false};
    // Refused and Error: why, as the process says it (at most moviechannel::maxTextBytes), or
    // when it says nothing, "The movie cannot be read" at the open and unfitError elsewhere.
    std::string why;
    // Opened: the movie's info.
    MovieInfo info;
};

// Receives the next answer from the decoding process at the other end of channel, as expected
// says, within deadline (and, with stop, until *stop is set), and checks it.
MovieAnswer::Outcome receiveMovieAnswer(int channel, MovieAnswerExpected const& expected,
    MovieAnswer* answer, moviechannel::Deadline const& deadline,
    std::atomic<bool> const* stop = nullptr);

}
