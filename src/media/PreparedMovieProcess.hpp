#pragma once

#include <media/MovieReader.hpp>

#include <memory>
#include <string>

namespace media {

// A decoding process made ahead of its movie, for the one that will play the movie: it opens its
// decoders once, confines itself and waits, so that the movie's open (MovieReader::openFile with
// this process) finds it ready (made by the maker of decoding processes, it has FFmpeg's libraries
// loaded already; started anew where there is no maker, it loads them meanwhile). Handed the movie
// ahead (handMovie), it opens it as soon as it is confined and rehearses its first picture
// (decodes and converts it once, then goes back to the start), so that the open of the same file,
// unchanged, finds the movie opened and its first picture's memory made.
//
// It belongs to whoever made it (a movie player), and the open that takes it; ended (its whole
// process group) and reaped when it goes untaken, so that none waits for a movie that does not
// play. It is made only for a movie about to play (the intro, as the game loads). One thread at a
// time.
class PreparedMovieProcess {
public:
    // A process of the current decoding program (MovieReader::decodingProgram); null when none
    // can be started (the open then starts its own, and says why it cannot).
    static std::unique_ptr<PreparedMovieProcess> start();
    ~PreparedMovieProcess();
    PreparedMovieProcess(PreparedMovieProcess const&) = delete;
    PreparedMovieProcess& operator=(PreparedMovieProcess const&) = delete;

    // Hands the process the movie at path now, to open and rehearse. A process handed a movie is
    // not handed another (the open of another ends it and starts its own); a path that cannot be
    // opened is not handed (its open says why).
    void handMovie(std::string const& path);
    bool isHandedMovie() const;
    // The process's id, while it runs.
    int processId() const;

private:
    friend class MovieReader;
    PreparedMovieProcess(std::unique_ptr<MovieReader::Process> process, std::string program);

    std::unique_ptr<MovieReader::Process> process_;
    // The program it runs: one of another program (the setting changed) is not used.
    std::string program_;
};

}
