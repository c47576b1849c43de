// The tests of this program read movies as the game's players do, the maker of decoding
// processes held all the while: each decoding process is a copy of it, as in the game.
#include <media/MovieMakerHold.hpp>

namespace {

media::MovieMakerHold const held;

}
