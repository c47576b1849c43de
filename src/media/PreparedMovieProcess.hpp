#pragma once

#include <media/MovieReader.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace media {

// A decoding process made ahead of its movie (MovieProcess.hpp tells a decoding process's life),
// for the movie player that will play the movie: the intro's player as the game loads, a cached
// video ad's as the ad client prepares it, and a parked player for its play (its first picture
// on show, its decoder gone). The process opens its decoders once, confines itself and waits, so
// that the movie's open (MovieReader::openFile with this process) finds it ready (made by the
// maker of decoding processes, it has FFmpeg's libraries loaded already; started anew where there
// is no maker, it loads them meanwhile). Handed the movie ahead (handMovie), it opens it as soon
// as it is confined and rehearses its first picture (decodes and converts it once, then goes back
// to the start), so that the open of the same file, unchanged, finds the movie opened and its
// first picture's memory made; not handed it (a parked player's), it is handed the movie by the
// open, which may make the rows' memory meanwhile (setRowsAtOpen).
//
// Its process is made on the making thread (MovieMakingThread.hpp) and handed its movie there, so
// that the thread that asks (a player's, the game's main thread) never waits for the maker's
// greeting, its libraries' loading or the process's socket; the open that takes it waits for its
// making instead, on the open's own thread. It belongs to whoever made it (a movie player), and
// then to the open that takes it. Whoever holds it may let it go at any moment: a process made by
// then is ended (its whole process group) and reaped at once, and one still being made is ended
// and reaped on the making thread as soon as its making is over, so that none waits for a movie
// that does not play; none is signalled that was not made for it. One thread at a time.
class PreparedMovieProcess {
public:
    // A process of the current decoding program (MovieReader::decodingProgram), made on the
    // making thread: it returns at once. Null when there is no such program; the process is
    // null there when none can be started (the open then starts its own, and says why it
    // cannot).
    static std::unique_ptr<PreparedMovieProcess> startElsewhere();
    ~PreparedMovieProcess();
    PreparedMovieProcess(PreparedMovieProcess const&) = delete;
    PreparedMovieProcess& operator=(PreparedMovieProcess const&) = delete;

    // Hands the process the movie at path, to open and rehearse: on the making thread, once it is
    // made. A process handed a movie is not handed another (the open of
    // another ends it and starts its own); a path that cannot be opened is not handed (its open
    // says why).
    void handMovie(std::string const& path);
    // Whether it was asked to be handed a movie.
    bool isHandedMovie() const;
    // The bytes of the rows' memory the movie's first pictures are asked in (MovieReader::
    // conversionBytes of their size), for an open that hands the process its movie only then (a
    // parked player's play): their pages are made while the process opens the movie, rather than
    // after, as the first picture is asked. None are made before that open.
    void setRowsAtOpen(std::size_t bytes) { rowsAtOpen_ = bytes; }
    // The process's id, while it runs (0 while it is being made or handed its movie).
    int processId() const;

private:
    friend class MovieReader;
    struct Making;
    explicit PreparedMovieProcess(std::string program);
    // The process, once its making (and handing) is over; null when stop was set first, or when
    // none could be made. Once only. A thread that may wait: a movie's open.
    std::unique_ptr<MovieReader::Process> take(std::atomic<bool> const* stop);

    // The program it runs: one of another program (the setting changed) is not used.
    std::string program_;
    // The process's record, shared with the making thread, which works on it.
    std::shared_ptr<Making> making_;
    bool handAsked_ {false};
    std::size_t rowsAtOpen_ {0};
};

}
