#pragma once

#include <foundation/AwaitedWork.hpp>
#include <media/PreparedMovieProcess.hpp>

#include <memory>
#include <string>

namespace test {

// A decoding process made ahead of its movie as a player makes one (PreparedMovieProcess::
// startElsewhere, on the making thread), handed the movie at handed when it is not empty, and
// waited for until that work is over (a minute at most): its processId is then its id. Null when
// there is no decoding program.
inline std::unique_ptr<media::PreparedMovieProcess> madeAhead(std::string const& handed = {}) {
    auto prepared = media::PreparedMovieProcess::startElsewhere();
    if (prepared && !handed.empty())
        prepared->handMovie(handed);
    foundation::AwaitedWork::waitForPending(60);
    return prepared;
}

}
