// tesk-scan's output files (see output.h).
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// Writes into what path names, as a shell's > does: a device, a pipe, or a
// file that cannot be replaced by renaming.
std::string writeInto(const std::string& path, const std::string& bytes, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags);
    if (fd < 0) return std::strerror(errno);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? "" : std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links ends in (the name itself when it is no
// link); a dangling link ends in the name of the file it would create.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<size_t>(n));
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;  // a loop of links: opening it reports ELOOP
}

// The folder's entry for a renamed file reaches the disk too; a folder that
// cannot be opened or synced (some file systems) leaves the file's own fsync.
void syncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writtenInto(const std::string& name) {
    struct stat info;
    if (name.compare(0, 5, "/dev/") == 0) return true;
    return ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string replaceFile(const std::string& name, const std::string& bytes) {
    if (writtenInto(name)) return writeInto(name, bytes, 0);
    struct stat info;
    const std::string path = linkTarget(name);
    const bool replacing = ::stat(path.c_str(), &info) == 0;
    if (replacing) {
        if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
        // Refused exactly when a shell's > would be refused.
        int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) return std::strerror(errno);
        ::close(probe);
    }
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        if (replacing && (error == EACCES || error == EPERM || error == EROFS)) return writeInto(path, bytes, O_TRUNC);
        return std::strerror(error);
    }
    int error = 0;
    if (replacing) {
        // The owner first: a change of owner may clear the set-id bits of the mode.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        error = ::fchmod(fd, info.st_mode & 07777) != 0 ? errno : 0;
    } else {
        // mkstemp makes the file private; a new table gets the mode a new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        error = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
    }
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) {
        syncFolder(path);
        return "";
    }
    ::unlink(temporary.c_str());
    return std::strerror(error);
}

std::string writeStandardOutput(const std::string& bytes) {
    std::fflush(stdout);
    int error = writeAll(1, bytes);
    return error == 0 ? "" : std::strerror(error);
}

FileIdentity identify(const std::string& name) {
    FileIdentity id;
    struct stat info;
    if (name == "-" ? ::fstat(0, &info) == 0 : ::stat(name.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    const std::string path = linkTarget(name);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* folder = ::realpath(folderOf(path).c_str(), nullptr)) {
        id.path = std::string(folder) + "/" + base;
        std::free(folder);
    } else {
        id.path = path;
    }
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

}  // namespace scan
