#pragma once

#include <optional>

// The maker of decoding processes (quillaby-movie-decoder started with
// moviechannel::makerArgument): one process, started with the game, that loads FFmpeg's libraries
// once, with what FFmpeg makes once a process (its decoders' tables), and makes each decoding
// process the game asks for as a copy of itself, so that no movie waits for the libraries to load
// and no process waits ahead of a movie that may never play. It never reads a movie: it takes a
// request and its two descriptors (the new process's socket and rows' memory) from its socket,
// makes the copy and answers its id. The copy is the game's child, not the maker's (made with
// CLONE_PARENT), so the game reaps it, reads how it ended and ends its process group as it does a
// process it started itself; the copy puts itself in a group of its own, says its hello on its own
// socket (moviechannel::sayCopyHello: the game takes the copy's id from the system's credentials on
// it, and holds the maker's answer to it), takes the two descriptors as a decoding process started
// by the game holds them, and goes on as one: it ties itself to the game, confines itself and waits
// for its movie. Before its first request the maker keeps the larger blocks its heap has free,
// unwritten, and ends its heap on a large page's boundary, so that a copy's larger blocks come
// from its heap's growth, in large pages of its own. Only the decoding program links this.
namespace media::moviemaker {

// Says to the game that this process is a maker, as soon as it starts (before its libraries
// load), so that a program that is none is told from one at once. False when the game is gone.
bool greet();

// Serves the game on moviechannel::channelDescriptor until it hangs up (nothing then, and the
// maker ends) or asks for something it does not understand (the same). In each process made,
// returns whether it is made ahead of its movie, its descriptors in place, and its argument (the
// maker's, argument) overwritten with "copy" before anything else: a process whose command line
// says it is the maker and which leads its own process group is the maker.
std::optional<bool> serve(char* argument);

}
