/*
 * Ties each hold's lifetime to a count in the one shared client, which owns the maker; the holds
 * themselves keep no state.
 */
#include <media/MovieMakerClient.hpp>
#include <media/MovieMakerHold.hpp>

namespace media {

MovieMakerHold::MovieMakerHold() {
    MovieMakerClient::shared().hold();
}

MovieMakerHold::~MovieMakerHold() {
    MovieMakerClient::shared().release();
}

void MovieMakerHold::startAhead() {
    MovieMakerClient::shared().startAhead(MovieReader::decodingProgram());
}

int MovieMakerHold::holds() {
    return MovieMakerClient::shared().holds();
}

// Changes the linger for the whole program, not one hold.
void MovieMakerHold::setLinger(double seconds) {
    MovieMakerClient::shared().setLinger(seconds);
}

}
