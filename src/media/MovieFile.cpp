/*
 * Identifies an open regular file by its metadata, and copies a movie's bytes into a memory file
 * whose descriptor the caller must close.
 */
#include <media/MovieFile.hpp>

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

std::optional<MovieFile> movieFileOf(int movie) {
    struct stat file { };
    if (movie < 0 || ::fstat(movie, &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    return MovieFile {
        file.st_dev, file.st_ino, file.st_size, file.st_mtim.tv_sec, file.st_mtim.tv_nsec};
}

int movieMemoryFile(std::vector<std::uint8_t> const& data) {
    int const file = ::memfd_create("movie", MFD_CLOEXEC);
    if (file < 0)
        return -1;
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t const n = ::write(file, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure too, since retrying it could loop forever.
        if (n <= 0) {
            ::close(file);
            return -1;
        }
        written += std::size_t(n);
    }
    // Writing left the offset at the end, where a read would find no bytes.
    if (::lseek(file, 0, SEEK_SET) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

}
