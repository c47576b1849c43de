// The movie reader on a machine too busy for its decoding process: its bounds count the time the
// process could have run, so an honest process kept from its processor for longer than the open's
// bound still opens and plays its movie whole, while one that sleeps is ended at the bound. Each
// case holds a processor for some fifteen seconds.
#include <media/MovieReader.hpp>
#include <media/PreparedMovieProcess.hpp>
#include <support/BuildPaths.hpp>
#include <support/LyingDecoder.hpp>
#include <support/MadeAhead.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>
#include <support/VirtualDisplay.hpp>

#include "ProcessorCrowd.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using media::MovieReader;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The state letter of a process ('R', 'S', ...); 0 when it is gone.
char stateOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos
        || line.rfind(')') + 2 >= line.size())
        return 0;
    return line[line.rfind(')') + 2];
}

// The seconds a task has waited in a run queue for a processor so far (the second field of its
// schedstat, /proc/self/task/<task>/schedstat); 0 where it cannot be read.
double runQueueSeconds(pid_t task) {
    std::ifstream in("/proc/self/task/" + std::to_string(task) + "/schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(in >> ran >> waited))
        return 0;
    return double(waited) / 1e9;
}

// Waits, at most seconds, until the process has slept through a few looks in a row: it waits for
// its movie.
bool asleepWithin(int pid, double seconds) {
    auto const start = Clock::now();
    int asleep = 0;
    while (asleep < 5 && secondsSince(start) < seconds) {
        asleep = stateOf(pid) == 'S' ? asleep + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return asleep >= 5;
}

}

// The decoding process started ahead of the movie (PreparedMovieProcess) is put among thirty-two
// busy threads on one processor at the lowest priority of the ordinary policy (nice 19: a few
// hundredths of each thread's share), and the movie is opened; the threads leave four seconds after
// the open's bound, and the process may run on every processor again (at nice 19, which a user who
// is not root cannot undo, it still runs beside any other work: at SCHED_IDLE, beside busy work, it
// never would). An honest process, kept there from its start, opens the movie once they leave, and
// it plays whole. A process that says nothing at the open, kept there once it has its movie and
// sleeps, is ended at the bound: it sleeps rather than waiting for a processor (and is reaped once
// it can run to its end, when the threads leave).
//
// The honest case judges only a process that the crowd did keep from its processor for longer
// than the bound: on a busy machine the scheduler may still give it the few milliseconds it needs
// to open before then, and a process that opened before the bound tells nothing of what is
// tested. Then the arrangement did not hold, and the case is tried again with a crowd twice as
// large, twice at most.
TEST(MovieReaderBusy, AProcessKeptFromItsProcessorOpensAndPlaysAndOneThatSleepsEndsAtTheBound) {
    double const held = MovieReader::openSeconds + 4;
    struct Case {
        char const* name;
        bool honest;
    };
    Case const cases[] = {
        {"honest, kept from its start", true},
        {"silent at the open, kept once it sleeps", false},
    };
    for (auto const& c : cases) {
        for (int crowdCount = 8; crowdCount <= 32; crowdCount *= 2) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(4 * crowdCount) + " threads");
            test::TempDir dir;
            auto const path = dir.path() / "movie.mp4";
            test::TestMovie spec;
            std::optional<test::ScopedEnvironment> lying;
            if (c.honest) {
                ASSERT_EQ(spec.write(path), "");
            } else {
                lying.emplace("QUILLABY_MOVIE_DECODER", build_paths::lyingDecoder());
                test::lying::writeMovie(path, "silent at the open", dir.path());
            }
            int const processor = test::crowdedProcessor();
            // Thirty-two threads at first: a copy of the maker opens its movie on a few
            // milliseconds of processor, which eight threads (and a busy machine's own two loops a
            // processor) left it within four seconds.
            std::vector<std::unique_ptr<test::ProcessorCrowd>> crowds;
            for (int i = 0; i < crowdCount; ++i)
                crowds.push_back(std::make_unique<test::ProcessorCrowd>(processor));
            auto const crowded = Clock::now();
            auto prepared = test::madeAhead();
            ASSERT_TRUE(prepared);
            int const pid = prepared->processId();
            ASSERT_GT(pid, 0);
            if (c.honest) {
                ASSERT_TRUE(test::placeLowOn(pid, processor));
            }
            // When the crowd had left and the process was let run, however late this thread
            // woke for it on a busy machine.
            Clock::time_point leftAt;
            std::thread leaving([&] {
                std::this_thread::sleep_until(crowded
                    + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(held)));
                for (auto& crowd : crowds)
                    crowd->leave();
                test::letRun(pid);
                leftAt = Clock::now();
            });
            std::string error;
            std::unique_ptr<MovieReader> reader;
            double waited = -1;
            // The opening thread, and what it had waited in a run queue as it began: the open's
            // bound does not count the time the thread that waits for the answer waits for a
            // processor, which on a busy machine adds up to seconds over the bound.
            std::atomic<pid_t> openingTask {0};
            std::atomic<double> openingQueued {0};
            // All it waited in a run queue through the open.
            double openingQueuedThrough = 0;
            auto const start = Clock::now();
            std::thread opening([&] {
                openingQueued = runQueueSeconds(::gettid());
                openingTask = ::gettid();
                reader = MovieReader::openFile(path.string(), &error, nullptr, std::move(prepared));
                waited = secondsSince(start);
                openingQueuedThrough = runQueueSeconds(::gettid()) - openingQueued;
            });
            // The one that says nothing has its movie once it writes its process's id, and is
            // kept once it sleeps. Its end is seen as it wakes, killed: it is reaped (and the open
            // returns) only once it runs, when the crowd has left.
            bool kept = c.honest;
            double ended = -1;
            // Of ended, the time the opening thread waited in a run queue.
            double endedQueued = 0;
            if (!c.honest) {
                auto const written = dir.path() / "decoder.pid";
                for (int i = 0; i < 1000 && test::lying::writtenPid(written) != pid; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                kept = asleepWithin(pid, 5) && test::placeLowOn(pid, processor);
                while (kept && stateOf(pid) == 'S' && secondsSince(start) < held + 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ended = secondsSince(start);
                if (pid_t const task = openingTask)
                    endedQueued = runQueueSeconds(task) - openingQueued;
            }
            opening.join();
            leaving.join();
            ASSERT_TRUE(kept);
            if (c.honest) {
                ASSERT_TRUE(reader) << error << " after " << waited << " s";
                // Kept for longer than the bound (a wall clock's bound would have failed it), or
                // the arrangement did not hold.
                if (waited <= MovieReader::openSeconds && crowdCount < 32) {
                    std::printf("%d threads did not keep the process past the bound (it opened "
                                "after %.2f s): again with twice as many\n",
                        4 * crowdCount, waited);
                    continue;
                }
                EXPECT_GT(waited, MovieReader::openSeconds) << "the crowd did not keep the process";
                media::MoviePicture picture;
                media::MovieSound sound;
                int pictures = 0;
                auto step = MovieReader::Step::More;
                for (int i = 0; i < 10000; ++i) {
                    step = reader->next(&picture, &sound);
                    if (step == MovieReader::Step::Picture)
                        ++pictures;
                    else if (step == MovieReader::Step::End || step == MovieReader::Step::Error)
                        break;
                }
                EXPECT_EQ(step, MovieReader::Step::End) << reader->error();
                EXPECT_EQ(pictures, spec.pictureCount());
            } else {
                EXPECT_FALSE(reader);
                EXPECT_EQ(error, MovieReader::lateError);
                EXPECT_GE(ended, MovieReader::openSeconds - 0.05);
                EXPECT_LE(ended - endedQueued, MovieReader::openSeconds + 1)
                    << "of which " << endedQueued << " s the opening thread waited for a processor";
                // The open returns as the process, let run once the crowd has left, is seen
                // ended: the time the opening thread waited for a processor is not the open's.
                double const left = std::chrono::duration<double>(leftAt - start).count();
                EXPECT_LE(waited - openingQueuedThrough, left + 2)
                    << "of which " << openingQueuedThrough
                    << " s the opening thread waited for a processor";
            }
            break;
        }
    }
}
