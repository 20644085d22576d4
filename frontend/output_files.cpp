// Output files opened by the command line itself.
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

bool canOpenForReading(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int openForAppending(const std::string& name, bool* created) {
    // Exclusive creation first: only then is it certain that no other run
    // made the file, whatever happens between the two calls.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created) *created = fd >= 0;
    if (fd >= 0) return fd;
    return ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

bool appendWhole(int fd, const std::string& name, const std::string& text, bool removeIfEmpty) {
    struct stat before;
    bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    int error = 0;
    // One write keeps the line whole next to lines that other runs append at
    // the same time; a short write is completed, or undone below.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error != 0 && regular && ::ftruncate(fd, before.st_size) != 0) {
        // The file keeps the partial line; the ERROR line below still says so.
    }
    // A line that another run appended meanwhile makes the file its own: kept.
    struct stat after;
    if (error != 0 && removeIfEmpty && regular && ::fstat(fd, &after) == 0 && after.st_size == 0) ::unlink(name.c_str());
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    std::cerr << "ERROR: could not write " << name << ": " << std::strerror(error) << std::endl;
    return false;
}
