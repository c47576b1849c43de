/*
 * Starts processes for tests and reports how they ended, what they printed or which of them are
 * still there. A forked body answers through its exit status, a supervised program through a
 * record sent over a pipe, a fresh run of a test through its captured output, and the list of
 * children is read from /proc. The two functions for fresh processes work as a pair: one starts
 * this program again with the test's name in an environment variable, the other compares that name
 * with the running test.
 */
#include <support/Child.hpp>
#include <support/ProcFile.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

// Only the low eight bits of the body's result come back, so 256 would read as 0. The child leaves
// by _exit, which skips the exit handlers and the buffered output it copied from the parent.
int inChild(std::function<int()> const& body) {
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<ProgramEnding> runProgram(
    std::string const& program, std::vector<std::string> const& arguments) {
    // The pointers borrow the caller's strings, and the list is built before the fork so that the
    // child only has to use it.
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    pid_t const supervisor = ::fork();
    if (supervisor < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (supervisor == 0) {
        ::close(channel[0]);
        ::alarm(30);
        ProgramEnding ending;
        pid_t started = -1;
        // The supervisor becomes the subreaper before the program starts, so that orphans pass to
        // it and the test process itself stays unchanged. The program is waited for by its own
        // number first, which keeps it out of the count below.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0
            || ::posix_spawn(&started, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0
            || ::waitpid(started, &ending.status, 0) != started)
            ::_exit(1);
        // The orphans, until none is left.
        for (;;) {
            int status = 0;
            pid_t const left = ::waitpid(-1, &status, 0);
            if (left < 0 && errno == EINTR)
                continue;
            // With no signal in between, waitpid fails only once no child is left. A program that
            // leaves two helpers running therefore ends with a count of 2.
            if (left < 0)
                break;
            ++ending.leftBehind;
        }
        bool const sent = ::write(channel[1], &ending, sizeof ending) == sizeof ending;
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    ProgramEnding ending;
    bool const received = ::read(channel[0], &ending, sizeof ending) == sizeof ending;
    ::close(channel[0]);
    int status = 0;
    bool const waited = ::waitpid(supervisor, &status, 0) == supervisor;
    // The record counts only if it came whole and the supervisor exited with 0.
    if (!received || !waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ending;
}

std::vector<int> childProcesses(Children which) {
    std::vector<int> children;
    // Taking the error here gives an empty list when /proc cannot be read, instead of an
    // exception.
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        auto const name = entry.path().filename().string();
        // Keeps only names made of digits, which the calls of std::stoi below rely on.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // After the name in parentheses (which may hold anything): the state, the parent.
        auto const nameEnd = line.rfind(')');
        // A process can end between the listing and the read; its line is then empty and it is
        // passed over.
        if (nameEnd == std::string::npos)
            continue;
        // For "41 (my prog) S 40 41" this reads state S, parent 40 and group 41.
        std::istringstream rest(line.substr(nameEnd + 1));
        std::string state;
        int parent = 0;
        int group = 0;
        if (!(rest >> state >> parent >> group) || parent != ::getpid())
            continue;
        // The maker of decoding processes waits while players hold it, whatever a movie does:
        // its command line names it, and it leads its own group (a copy just made still shows
        // the maker's command line, but not yet as a group's leader).
        std::string const arguments = procFileText(entry.path() / "cmdline");
        // Arguments in cmdline are separated by null characters, so the one on each side makes
        // "maker" match as a whole argument and not as part of a longer word.
        bool const maker = group == std::stoi(name)
            && arguments.find(std::string(1, '\0') + "maker" + std::string(1, '\0'))
                != std::string::npos;
        // True for makers when makers are asked for, and for every other child otherwise.
        if (maker == (which == Children::Makers))
            children.push_back(std::stoi(name));
    }
    return children;
}

namespace {

// The environment variable that names the test a fresh process was started for.
constexpr char freshTestVariable[] = "QUILLABY_FRESH_TEST";

// Empty when no test is running.
std::string currentTestName() {
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

}

bool inAFreshProcess() {
    char const* name = std::getenv(freshTestVariable);
    return name && name == currentTestName();
}

FreshRun runThisTestInAFreshProcess() {
    FreshRun run;
    std::string const name = currentTestName();
    std::string const filter = "--gtest_filter=" + name;
    std::string const marker = std::string(freshTestVariable) + "=" + name;
    std::vector<char*> environment;
    // Drops an older value of the variable, which could otherwise be found before the new one. The
    // check for '=' keeps a variable whose longer name merely begins the same way.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, freshTestVariable, sizeof freshTestVariable - 1) != 0
            || (*variable)[sizeof freshTestVariable - 1] != '=')
            environment.push_back(*variable);
    environment.push_back(const_cast<char*>(marker.c_str()));
    environment.push_back(nullptr);
    // Colour is turned off so that the result line searched for below is plain text.
    char const* const arguments[] = {"/proc/self/exe", filter.c_str(), "--gtest_color=no", nullptr};
    int channel[2];
    // Close-on-exec leaves the child only the two duplicates made below, so the read ends once its
    // output is closed.
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        run.output = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    pid_t child = -1;
    int const spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr,
        const_cast<char* const*>(arguments), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (spawned != 0) {
        ::close(channel[0]);
        run.output
            = std::string("the program could not be started again: ") + std::strerror(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        // The output is read to its end before the wait: a child that filled the pipe would
        // otherwise block and never exit.
        ssize_t const got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, std::size_t(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A filter that matched nothing passes too: the run counts only when it ran the test.
    if (run.status == 0 && run.output.find("[       OK ] " + name) == std::string::npos) {
        // A skipped test also exits with 0 without an OK line, and so it counts as not run.
        run.status = -1;
        run.output += "\n(the fresh process did not run " + name + ")";
    }
    return run;
}

// Expects the raw status from waitpid, not an exit code: on Linux a raw 256 gives "exited with
// status 1".
std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    return "ended as " + std::to_string(status);
}

}
