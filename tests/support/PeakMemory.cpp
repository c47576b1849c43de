#include <support/PeakMemory.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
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

// The largest peak resident size of the child processes this process has ended and waited
// for (a movie's decoding process), in bytes.
std::size_t childrenPeak() {
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return std::size_t(usage.ru_maxrss) * 1024;
}

}

std::optional<std::size_t> peakMemoryGrowthInProcess(std::function<bool()> const& body) {
    std::size_t const childrenBefore = childrenPeak();
    std::size_t start = resetPeak();
    if (start == 0 || !body())
        return std::nullopt;
    std::size_t peak = statusBytes("VmHWM:");
    std::size_t const children = childrenPeak();
    return (peak > start ? peak - start : 0) + (children > childrenBefore ? children : 0);
}

std::optional<std::size_t> inChild(std::function<std::optional<std::size_t>()> const& body) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(60);
        auto const answer = body();
        if (!answer)
            ::_exit(2);
        std::size_t const value = *answer;
        bool sent = ::write(channel[1], &value, sizeof value) == sizeof value;
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::size_t value = 0;
    bool received = ::read(channel[0], &value, sizeof value) == sizeof value;
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0
        || !received)
        return std::nullopt;
    return value;
}

std::optional<std::size_t> peakMemoryGrowth(std::function<bool()> const& body) {
    return inChild([&]() -> std::optional<std::size_t> {
        // The peak starts again from what the child holds now.
        std::size_t start = resetPeak();
        if (!body())
            return std::nullopt;
        std::size_t peak = statusBytes("VmHWM:");
        // A child made by fork starts with no children's usage of its own.
        return (peak > start ? peak - start : 0) + childrenPeak();
    });
}
}
