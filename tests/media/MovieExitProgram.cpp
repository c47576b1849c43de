// A program that exits while a movie opens or starts to play, as the game may be quit while a
// video ad loads: it starts the movie on a thread of its own, which it leaves running, and
// exits from its main thread with status 0 after a given number of microseconds; or, with
// "killed", is killed then (SIGKILL), as a game that crashes or is killed ends, with nothing of
// its own run at its end. With "after FILE", the microseconds count from the moment FILE holds
// something (thirty seconds at most), as a test's decoding process writes its id once it runs.
//
//   movie_exit_program open|play MOVIE MICROSECONDS [killed | after FILE]
//
// "open" opens the movie and reads on through it; "play" opens it and hands it to the
// player's decoder, whose thread decodes ahead and whose sound output starts, as a cached
// video ad starting to play. Status 2 for a bad command line.
#include <media/MovieDecoder.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieReader.hpp>
#include <media/PreparedMovieProcess.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// The program exits with its movie's work under way on purpose: what that work holds when it
// does is no leak for LeakSanitizer to report (in a build with a sanitizer).
extern "C" char const* __lsan_default_options();
extern "C" char const* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

void open(std::string const& path, std::unique_ptr<media::PreparedMovieProcess> prepared) {
    std::string error;
    auto reader = media::MovieReader::openFile(path, &error, nullptr, std::move(prepared));
    if (!reader)
        return;
    media::MoviePicture picture;
    media::MovieSound sound;
    for (;;) {
        auto const step = reader->next(&picture, &sound);
        if (step == media::MovieStep::End || step == media::MovieStep::Error)
            return;
    }
}

void play(std::string const& path, std::unique_ptr<media::PreparedMovieProcess> prepared) {
    std::string error;
    auto reader = media::MovieReader::openFile(path, &error, nullptr, std::move(prepared));
    if (!reader)
        return;
    // Kept for the rest of the program, as a player showing the movie keeps it.
    auto* decoder = new media::MovieDecoder(std::move(reader));
    decoder->setSoundRunning(true);
    decoder->setPlaybackTime(0);
}

// Waits until the file at path holds something, thirty seconds at most.
void awaitWritten(char const* path) {
    for (int tries = 0; tries < 3000; ++tries) {
        std::error_code ignored;
        if (std::filesystem::file_size(path, ignored) > 0 && !ignored)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}

int main(int argc, char** argv) {
    bool const killed = argc == 5 && std::string(argv[4]) == "killed";
    bool const after = argc == 6 && std::string(argv[4]) == "after";
    if (argc != 4 && !killed && !after)
        return 2;
    std::string const mode = argv[1];
    std::string const path = argv[2];
    if (mode != "open" && mode != "play")
        return 2;
    // The maker held, as a player holds it; a decoding process started ahead of the movie, as a
    // player prepares one for its movie: the open takes it, and the exit ends it as it ends any.
    static media::MovieMakerHold const hold;
    std::thread([mode, path, prepared = media::PreparedMovieProcess::startElsewhere()]() mutable {
        mode == "open" ? open(path, std::move(prepared)) : play(path, std::move(prepared));
    }).detach();
    if (after)
        awaitWritten(argv[5]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::atol(argv[3])));
    if (killed)
        std::raise(SIGKILL);
    std::exit(0);
}
