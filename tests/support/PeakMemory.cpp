#include <support/PeakMemory.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace {

// A "Vm...:" line of /proc/self/status, in bytes; 0 when it cannot be read.
std::size_t statusBytes(char const* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::size_t(std::stoull(line.substr(std::strlen(field)))) * 1024;
    }
    return 0;
}

}

std::size_t residentBytes() {
    return statusBytes("VmRSS:");
}

namespace {

// Starts the peak again from what the process holds now; answers that level (the
// old peak when it cannot be reset).
std::size_t resetPeak() {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    bool reset = clear && std::fputs("5", clear) >= 0;
    if (clear)
        reset = std::fclose(clear) == 0 && reset;
    return reset ? statusBytes("VmRSS:") : statusBytes("VmHWM:");
}

}

std::size_t startedProcessesPeak() {
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return std::size_t(usage.ru_maxrss) * 1024;
}

std::optional<std::size_t> peakMemoryGrowthInProcess(std::function<bool()> const& body) {
    std::size_t const childrenBefore = startedProcessesPeak();
    std::size_t start = resetPeak();
    if (start == 0 || !body())
        return std::nullopt;
    std::size_t peak = statusBytes("VmHWM:");
    std::size_t const children = startedProcessesPeak();
    return (peak > start ? peak - start : 0) + (children > childrenBefore ? children : 0);
}

namespace {

// How long a child may run before it is killed: a bound for one that hangs, far above what a
// body takes on a machine busy with other work. A test playing movies in a child took 8 s on a
// quiet machine and 46 s with six times as many programs running as the machine had cores.
constexpr unsigned childSeconds = 300;

// Runs body in a forked child (killed after childSeconds) and answers the bytes of a value it
// sent back through *out; false when it sent nothing or did not end normally.
bool inChildSending(std::function<bool(void* out)> const& body, void* out, std::size_t size) {
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(childSeconds);
        if (!body(out))
            ::_exit(2);
        bool sent = ::write(channel[1], out, size) == ssize_t(size);
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    bool received = ::read(channel[0], out, size) == ssize_t(size);
    ::close(channel[0]);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && received;
}

}

std::optional<std::size_t> inChild(std::function<std::optional<std::size_t>()> const& body) {
    std::size_t value = 0;
    bool const answered = inChildSending(
        [&](void* out) {
            auto const answer = body();
            if (answer)
                *static_cast<std::size_t*>(out) = *answer;
            return answer.has_value();
        },
        &value, sizeof value);
    return answered ? std::optional<std::size_t>(value) : std::nullopt;
}

std::optional<MemoryGrowth> memoryGrowth(std::function<std::optional<std::size_t>()> const& body) {
    MemoryGrowth growth;
    bool const answered = inChildSending(
        [&](void* out) {
            // What the test process freed goes back to the system first: a process the body
            // starts is counted at no less than this one's peak when it starts it, which is
            // then what this process holds, not what it once held.
            ::malloc_trim(0);
            std::size_t const before = residentBytes();
            // The peak starts again from what the child holds now.
            std::size_t const start = resetPeak();
            auto const started = body();
            if (!started)
                return false;
            std::size_t const after = residentBytes();
            std::size_t const peak = statusBytes("VmHWM:");
            auto& answer = *static_cast<MemoryGrowth*>(out);
            answer.peak = (peak > start ? peak - start : 0) + *started;
            answer.after = after > before ? after - before : 0;
            return true;
        },
        &growth, sizeof growth);
    return answered ? std::optional<MemoryGrowth>(growth) : std::nullopt;
}

std::optional<std::size_t> peakMemoryGrowth(std::function<bool()> const& body) {
    auto const growth = memoryGrowth([&]() -> std::optional<std::size_t> {
        if (!body())
            return std::nullopt;
        // A child made by fork starts with no children's usage of its own.
        return startedProcessesPeak();
    });
    return growth ? std::optional<std::size_t>(growth->peak) : std::nullopt;
}

}
