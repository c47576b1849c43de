// The tests of this program count the program's children right after a player's end: the maker
// of decoding processes ends there as the last player goes, rather than a moment later on a
// thread of its own, when its end (the process a zombie until it is reaped) could meet a test's
// count. The tests of the linger itself set it as they need.
#include <media/MovieMakerHold.hpp>

namespace {

[[maybe_unused]] bool const noLinger = [] {
    media::MovieMakerHold::setLinger(0);
    return true;
}();

}
