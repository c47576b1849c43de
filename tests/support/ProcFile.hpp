#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace test {

// The text of a file whole, or what was read of it before an error; empty when it cannot be
// opened. For the files of /proc, whose process may end as they are read: reading one then
// fails with "No such process", which a stream's buffer would throw past its iterator.
inline std::string procFileText(std::string const& path) {
    std::string text;
    int const file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return text;
    char buffer[4096];
    for (;;) {
        ssize_t const got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    ::close(file);
    return text;
}

}
