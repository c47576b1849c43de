// What the process entry stops as the program exits, and in which order: each case runs in a
// child process of its own, which exits through std::exit as the program does, so that the
// libraries' exit handlers and OpenAL Soft's own clean-up run and print what they print.

#include <game/shell/OpenALEngine.hpp>
#include <game/shell/ProcessEntry.hpp>
#include <game/shell/SoundEngine.hpp>

#include <ads/adnoria/ADNStatistics.hpp>
#include <media/AudioOutput.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using game::ProcessEntry;

namespace {

// Exit statuses of the child.
constexpr int childOk = 0;
constexpr int outputStillOpen = 10;
constexpr int statisticsLost = 11;
constexpr int secondStopFailed = 12;

// In the child: the sound engines and the ad statistics in use as in a played game, then
// the exit, with or without the entry's stops first.
[[noreturn]] void playThenExit(test::TempDir const& home, bool stopFirst) {
    std::fflush(stderr);
    if (!std::freopen((home / "err.txt").c_str(), "w", stderr))
        std::_Exit(2);
    ::setenv("QUILLABY_HOME", home.path().c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    media::AudioOutput::setMode(media::AudioOutput::Mode::System);
    game::SoundEngine::sharedManager();
    game::OpenALEngine::sharedEngine();
    auto const shared = media::AudioOutput::acquireOutput();
    media::AudioOutput::releaseOutput(shared);
    ads::adnoria::ADNStatistics::sharedStatistics().incrementAdRequestCount();
    if (stopFirst) {
        ProcessEntry::stopForExit();
        if (shared && alcGetContextsDevice(shared.context) != nullptr)
            std::_Exit(outputStillOpen);
        // What was counted was saved: a new instance reads it back.
        if (ads::adnoria::ADNStatistics::sharedStatistics().adRequestCount() != 1)
            std::_Exit(statisticsLost);
        ads::adnoria::ADNStatistics::releaseSharedStatistics();
        // A second run of the stops (the exit handlers' fallback) finds nothing to do.
        ProcessEntry::stopForExit();
        if (ads::adnoria::ADNStatistics::sharedStatistics().adRequestCount() != 1)
            std::_Exit(secondStopFailed);
    }
    std::exit(childOk);
}

struct ChildRun {
    int status {-1};
    std::string err;
};

ChildRun runChild(bool stopFirst) {
    test::TempDir home;
    ChildRun result;
    // Nothing the test printed so far is printed again by the child's exit.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t const child = ::fork();
    if (child == 0)
        playThenExit(home, stopFirst);
    if (child < 0)
        return result;
    int raw = 0;
    if (::waitpid(child, &raw, 0) != child)
        return result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream file(home / "err.txt");
    result.err = std::string(std::istreambuf_iterator<char>(file), {});
    return result;
}

// A line of OpenAL Soft's error log ("AL lib: (EE) alc_cleanup: 1 device not closed").
bool hasErrorLine(std::string const& text) {
    return text.find("(EE)") != std::string::npos;
}

}

TEST(ProcessEntry, StopsTheSoundBeforeItsOutputAndTheTransfersLast) {
    std::vector<std::string> names;
    for (auto const& step : ProcessEntry::exitSteps())
        names.push_back(step.name);
    EXPECT_EQ(names,
        (std::vector<std::string> {"movie teardowns", "sound engines", "movie sound outputs",
            "music threads", "audio output", "ad statistics", "transfers"}));
}

TEST(ProcessEntry, AnExitAfterTheStopsLeavesNoAudioDeviceOpenAndLosesNoStatistics) {
    struct Case {
        bool stopFirst;
        bool errorLineExpected;
    };
    // Without the stops the output is still open when OpenAL Soft unloads, which it
    // reports: the second case shows that the check sees it.
    for (Case const c : {Case {true, false}, Case {false, true}}) {
        SCOPED_TRACE(c.stopFirst ? "stopped first" : "not stopped");
        auto const run = runChild(c.stopFirst);
        EXPECT_EQ(run.status, childOk) << "10: output open, 11: statistics lost, 12: second stop";
        EXPECT_EQ(hasErrorLine(run.err), c.errorLineExpected) << run.err;
    }
}
