// tesk-scan's output files (see output.h).
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace scan {

namespace {

// Writes all of bytes; returns 0 or the errno of the failure.
int writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::string replaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::strerror(errno);
    // mkstemp makes the file private; the table gets the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return "";
    ::unlink(temporary.c_str());
    return std::strerror(error);
}

std::string writeStandardOutput(const std::string& bytes) {
    std::fflush(stdout);
    int error = writeAll(1, bytes);
    return error == 0 ? "" : std::strerror(error);
}

}  // namespace scan
