/*
 * Takes one message off a channel and judges it against what the caller expects at that point of
 * the exchange. The header is read first and its kind is matched to the point before anything else
 * in it is used; lengths are then checked against their bounds before a buffer is sized by them. A
 * failed receive gives Unanswered, while content out of bounds gives Unfit, and an Unfit found
 * from the header leaves its payload unread in the channel.
 */
#include <media/MovieAnswer.hpp>

#include <algorithm>
#include <cstdint>

namespace media {

namespace {

using Kind = moviechannel::Kind;
using Outcome = MovieAnswer::Outcome;

// A NaN fails both comparisons, so it is refused along with times below 0 or past 1200 seconds.
bool timeFits(double time) {
    return time >= 0 && time <= moviebudget::maxSeconds;
}

bool pictureFits(moviechannel::Header const& header, MovieSize asked, MovieSize movie) {
    // The sides are known to be positive before they are multiplied as 64-bit numbers, so the
    // product neither overflows nor hides a sign. The payload must be exactly four bytes a pixel:
    // 480 x 320 needs 614400.
    return header.width > 0 && header.height > 0
        && std::int64_t(header.width) * header.height <= moviebudget::maxPixels
        && header.payload == std::uint64_t(header.width) * std::uint64_t(header.height) * 4
        && timeFits(header.time) && header.width <= movie.width && header.height <= movie.height
        && (asked.isEmpty() || (header.width <= asked.width && header.height <= asked.height));
}

bool infoFits(MovieInfo const& info) {
    // Negative sides are refused one by one, since two of them would multiply to a positive area.
    // A movie of sound alone may be 0 x 0.
    bool const sizeFits = info.width >= 0 && info.height >= 0
        && std::int64_t(info.width) * info.height <= moviebudget::maxPixels
        && (!info.hasVideo || (info.width > 0 && info.height > 0));
    return sizeFits && info.duration >= 0 && info.duration <= moviebudget::maxSeconds
        && info.frameRate >= 1 && info.frameRate <= moviebudget::maxFrameRate
        && (info.hasVideo || info.hasAudio);
}

// Whether kind is an answer the process may give at point.
bool mayAnswer(MovieAnswerPoint point, Kind kind) {
    switch (point) {
    case MovieAnswerPoint::Open:
        return kind == Kind::Ready || kind == Kind::Opened || kind == Kind::Refused
            || kind == Kind::Error;
    case MovieAnswerPoint::Step:
        return kind == Kind::Picture || kind == Kind::Sound || kind == Kind::SoundThenNext
            || kind == Kind::More || kind == Kind::End || kind == Kind::Error;
    case MovieAnswerPoint::Seek:
        return kind == Kind::Sought || kind == Kind::NotSought;
    case MovieAnswerPoint::Rows:
        return kind == Kind::Rows || kind == Kind::Error;
    }
    return false;
}

}

MovieAnswer::Outcome receiveMovieAnswer(int channel, MovieAnswerExpected const& expected,
    MovieAnswer* answer, moviechannel::Deadline const& deadline, std::atomic<bool> const* stop) {
    auto& header = answer->header;
    // Clears what an earlier use of the same answer left; info keeps its old value unless an
    // Opened comes.
    answer->headerCame = false;
    answer->why.clear();
    if (!moviechannel::receive(channel, &header, sizeof header, stop, deadline))
        return Outcome::Unanswered;
    answer->headerCame = true;
    if (!mayAnswer(expected.point, header.kind))
        return Outcome::Unfit;
    // The payload shares the header's deadline and stop flag, so one time limit covers the whole
    // answer.
    auto receivePayload = [&](void* into, std::size_t bytes) {
        return moviechannel::receive(channel, into, bytes, stop, deadline);
    };
    switch (header.kind) {
    case Kind::Refused:
    case Kind::Error: {
        // The length is the sender's word, so it is bounded before the string grows to it.
        if (header.payload > moviechannel::maxTextBytes)
            return Outcome::Unfit;
        answer->why.assign(std::size_t(header.payload), '\0');
        if (!receivePayload(answer->why.data(), answer->why.size()))
            return Outcome::Unanswered;
        if (answer->why.empty())
            answer->why = expected.point == MovieAnswerPoint::Open ? "The movie cannot be read"
                                                                   : MovieAnswer::unfitError;
        return Outcome::Fit;
    }
    case Kind::Opened: {
        moviechannel::Info wire;
        // The struct is received byte for byte, so only its exact size will do.
        if (header.payload != sizeof wire)
            return Outcome::Unfit;
        if (!receivePayload(&wire, sizeof wire))
            return Outcome::Unanswered;
        auto& info = answer->info;
        info = {};
        info.duration = wire.duration;
        info.frameRate = wire.frameRate;
        info.width = wire.width;
        info.height = wire.height;
        info.hasVideo = wire.hasVideo != 0;
        info.hasAudio = wire.hasAudio != 0;
        // The info is already stored when it is judged, so after Unfit it holds the refused
        // values.
        return infoFits(info) ? Outcome::Fit : Outcome::Unfit;
    }
    case Kind::Picture:
        // Only the header is judged here; the pixels follow as separate Rows answers.
        return pictureFits(header, expected.asked, expected.movie) ? Outcome::Fit : Outcome::Unfit;
    case Kind::Sound:
    case Kind::SoundThenNext: {
        // A frame is two 16-bit samples, 4 bytes: a payload of 8 is two frames, one of 6 is
        // refused.
        if (header.payload == 0 || header.payload > moviechannel::maxSoundBytes
            || header.payload % (2 * sizeof(std::int16_t)) != 0 || !timeFits(header.time))
            return Outcome::Unfit;
        // Sound nobody wants must still be read, or its bytes would be taken for the next header.
        MovieSound spare;
        auto* sound = expected.sound ? expected.sound : &spare;
        sound->samples.resize(std::size_t(header.payload) / sizeof(std::int16_t));
        if (!receivePayload(sound->samples.data(), std::size_t(header.payload)))
            return Outcome::Unanswered;
        sound->time = header.time;
        return Outcome::Fit;
    }
    case Kind::Rows:
        // With rowsLeft at 0 the smaller bound is 0, so no Rows answer fits once the picture is
        // complete.
        return header.payload > 0
                && header.payload
                    <= std::min<std::uint64_t>(expected.rowsLeft, moviechannel::rowsBytes)
            ? Outcome::Fit
            : Outcome::Unfit;
    default:
        // Ready, More, End, Sought and NotSought carry nothing.
        return Outcome::Fit;
    }
}

}
