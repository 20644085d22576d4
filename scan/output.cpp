// tesk-scan's output files (see output.h).
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Writes into what path names when that is no regular file (a device, a
// pipe, /dev/stdout): renaming over it would replace the device itself.
std::string writeInto(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? "" : std::strerror(error);
}

}  // namespace

std::string replaceFile(const std::string& name, const std::string& bytes) {
    struct stat info;
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return writeInto(name, bytes);
    // A link to a file: the file is replaced, the link kept.
    std::string path = name;
    if (::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* target = ::realpath(name.c_str(), nullptr)) {
            path = target;
            std::free(target);
        }
    }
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
