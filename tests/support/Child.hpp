#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Runs body in a forked child and answers its exit status (-1 when it did not exit by
// itself). A body that hangs is killed by the alarm after 30 seconds. For what a test
// cannot undo in its own process: giving up root, taking every descriptor, a mount
// namespace of its own.
int inChild(std::function<int()> const& body);

// How a program ended: its wait status, and the processes it left running behind it (those
// it had started, orphaned by its end), each waited for to its end.
struct ProgramEnding {
    int status {-1};
    int leftBehind {0};
};

// Runs program with arguments (the first its name) in a forked child that takes in the
// orphans of its descendants (a subreaper): waits for the program, then for every process it
// left behind. Nothing when the program could not be started, or when a process it left
// behind did not end while the child waited (its alarm ends it after 30 seconds). Fork from a
// test with no other threads running.
std::optional<ProgramEnding> runProgram(
    std::string const& program, std::vector<std::string> const& arguments);

// The processes this one started that are still there (a zombie too: one not reaped yet), by
// their parent in /proc, but the maker of decoding processes, which lasts while players hold it
// (its command line names it and it leads its own process group): for a test that counts the
// decoding processes a movie started. Or the maker alone, for a test of its life.
enum class Children { Decoding, Makers };
std::vector<int> childProcesses(Children which = Children::Decoding);

// The test that is running, run again alone in a fresh process of this test program (started
// anew, so that nothing an earlier test of this process did, a library it opened or an instance
// it made, is there): for a test of what a process does from its start, whatever order the
// tests run in. In the fresh process inAFreshProcess() is true and the test does its work
// there; the test that started it judges the run by its status (0 when the test passed) and its
// output, which is checked to have run that test.
struct FreshRun {
    int status {-1};
    std::string output;
};
FreshRun runThisTestInAFreshProcess();
bool inAFreshProcess();

// A wait status in words: "exited with status 0", "killed by Aborted".
std::string describeStatus(int status);

}
