// Output files opened by the command line itself.
#include "output_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string directoryOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Writes all of text to a file that no other process writes; 0 or the error.
int writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void reportWriteError(const std::string& name, int error, const std::string& note = "") {
    std::cerr << "ERROR: could not write " << name << ": " << std::strerror(error) << note << std::endl;
}

// Appends text to fd (opened with O_APPEND) in one write, and closes fd.
// Other runs may append to the same file at the same moment; each of their
// writes lands whole before or after this one.
enum class Appended { Yes, No, Removed };

Appended appendOnce(int fd, const std::string& name, const std::string& text, bool removeIfEmpty) {
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        // A device or a pipe: nothing to undo, and no other table's lines.
        int error = writeAll(fd, text);
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error != 0) reportWriteError(name, error);
        return error == 0 ? Appended::Yes : Appended::No;
    }
    // Runs of this program take turns, so that the checks below and the
    // undo see no other run's write in between.
    ::flock(fd, LOCK_EX);
    // A new table that its creator could not write and removed while this
    // run waited: a line appended to it now would be lost with it.
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ::close(fd);
        return Appended::Removed;
    }
    int error = 0;
    off_t start = -1;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        // With O_APPEND the offset is where this write ended.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (start < 0) start = end - n;
        done += static_cast<size_t>(n);
        // A short write: the rest follows only while the file ends with this
        // line's bytes (it fails then, with the reason, or completes it).
        if (done < text.size() && (::fstat(fd, &st) != 0 || st.st_size != end)) {
            error = ENOSPC;
            break;
        }
    }
    std::string note;
    if (error != 0 && done > 0) {
        const off_t end = start + static_cast<off_t>(done);
        if (::fstat(fd, &st) == 0 && st.st_size == end && ::ftruncate(fd, start) == 0) {
            if (removeIfEmpty && start == 0) ::unlink(name.c_str());
        } else {
            note = "; its line is cut: " + std::to_string(done) + " of its " + std::to_string(text.size()) +
                   " bytes are left at byte " + std::to_string(start) + ", before lines of other runs";
        }
    } else if (error != 0 && removeIfEmpty && ::fstat(fd, &st) == 0 && st.st_size == 0) {
        ::unlink(name.c_str());
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) reportWriteError(name, error, note);
    return error == 0 ? Appended::Yes : Appended::No;
}

enum class Created { Yes, Exists, Failed, NotOffered };

// The new table with its contents at once: an unnamed file in the table's
// directory, written, then linked to the name unless something is there.
// Failed: the contents could not be written (reported); NotOffered: this
// file system (or /proc) offers no such file, nothing was reported.
Created createWhole(const std::string& name, const std::string& contents, const std::function<void()>& opened) {
#ifdef O_TMPFILE
    int fd = ::open(directoryOf(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return Created::NotOffered;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    struct stat st;
    if (::stat(self.c_str(), &st) != 0) {
        ::close(fd);
        return Created::NotOffered;
    }
    opened();
    int error = writeAll(fd, contents);
    if (error == 0 && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int linkError = errno;
        ::close(fd);
        if (linkError == EEXIST) return Created::Exists;
        if (linkError == ENOSPC || linkError == EDQUOT) {
            reportWriteError(name, linkError);
            return Created::Failed;
        }
        return Created::NotOffered;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        reportWriteError(name, error);
        return Created::Failed;
    }
    return Created::Yes;
#else
    (void)name, (void)contents, (void)opened;
    return Created::NotOffered;
#endif
}

}  // namespace

int openForAppending(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

TableAtStart tableAtStart(const std::string& name) {
    // One call decides: another run may create the table at any moment.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? TableAtStart::Missing : TableAtStart::Unreadable;
    ::close(fd);
    return TableAtStart::Readable;
}

namespace {

// One attempt of appendToTable: Removed when it has to begin again.
enum class Attempt { Written, NotOpened, NotWritten, Removed };

Attempt appendOnceTo(const std::string& name, TableAtStart atStart, const std::vector<std::string>& ownFiles,
                         const std::string& header, const std::string& line, const std::function<void()>& announce) {
    bool withHeader = atStart != TableAtStart::Readable;
    int fd = -1;
    bool created = false;
    if (atStart == TableAtStart::Missing) {
        bool own = false;
        for (const std::string& file : ownFiles) own = own || sameFile(name, file);
        if (!own) {
            switch (createWhole(name, header + line, announce)) {
                case Created::Yes: return Attempt::Written;
                case Created::Failed: return Attempt::NotWritten;
                case Created::Exists: withHeader = false; break;  // another run made it meanwhile
                case Created::NotOffered:
                    // Exclusive creation: only then is it certain that no
                    // other run made the file.
                    fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    created = fd >= 0;
                    withHeader = created;
                    break;
            }
        }
    }
    if (fd < 0) fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // Gone again, or a link to no file: a new table after all.
        fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        withHeader = true;
    }
    if (fd < 0) return Attempt::NotOpened;
    announce();
    switch (appendOnce(fd, name, withHeader ? header + line : line, created)) {
        case Appended::Yes: return Attempt::Written;
        case Appended::No: return Attempt::NotWritten;
        case Appended::Removed: break;
    }
    return Attempt::Removed;
}

}  // namespace

TableAppend appendToTable(const std::string& name, TableAtStart atStart, const std::vector<std::string>& ownFiles,
                          const std::string& header, const std::string& line, const std::function<void()>& opened) {
    bool announced = false;
    auto announce = [&] {
        if (!announced) opened();
        announced = true;
    };
    // A table removed under this run (see appendOnce) is missing again.
    for (int attempt = 0; attempt < 4; ++attempt, atStart = TableAtStart::Missing) {
        switch (appendOnceTo(name, atStart, ownFiles, header, line, announce)) {
            case Attempt::Written: return TableAppend::Written;
            case Attempt::NotWritten: return TableAppend::NotWritten;
            case Attempt::NotOpened: return TableAppend::NotOpened;
            case Attempt::Removed: break;
        }
    }
    return TableAppend::NotOpened;
}
