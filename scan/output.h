// Where tesk-scan's results go: a file replaced whole, or standard output;
// and which names lead to the same file, so that no output replaces an input.
#ifndef TESK_SCAN_OUTPUT_H
#define TESK_SCAN_OUTPUT_H

#include <sys/types.h>

#include <string>

namespace scan {

// Writes bytes to a new file beside the file that path leads to and renames
// it over that file, so that an interrupted run never leaves a part under
// that name; the data reach the disk (fsync) before the rename. Returns "" or
// the reason it failed (the temporary file is removed then).
// - A symbolic link is followed to its target, which is replaced (or created,
//   for a dangling link); the link stays a link.
// - A file replaced keeps its mode, and its owner and group where the run may
//   set them; a file the run may not write is refused ("Permission denied"),
//   as a shell's > would refuse it. The replaced file's other hard links keep
//   the earlier content: the name gets a new file.
// - In a folder the run may not create files in, a writable file is
//   overwritten in place (not atomically), as a shell's > would.
// - What writtenInto names is written into.
std::string replaceFile(const std::string& path, const std::string& bytes);

// True for what is written into rather than replaced: a device or a pipe,
// and any name under /dev (/dev/stdout, also when it leads to a file that
// standard output was sent to).
bool writtenInto(const std::string& path);

// Writes bytes to standard output; returns "" or the reason it failed.
std::string writeStandardOutput(const std::string& bytes);

// What a name leads to after every symbolic link: an existing file's device
// and inode (for "-", standard input's), or, for a name not there yet, the
// absolute path it would be created at.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;      // when it does not exist
};
FileIdentity identify(const std::string& name);
bool sameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace scan

#endif
