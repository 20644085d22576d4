// Where tesk-scan's results go: a file replaced whole, or standard output.
#ifndef TESK_SCAN_OUTPUT_H
#define TESK_SCAN_OUTPUT_H

#include <string>

namespace scan {

// Writes bytes to a new file beside path and renames it to path, so that an
// interrupted run never leaves a part under that name. Returns "" or the
// reason it failed (the temporary file is removed then). A link to a file
// keeps being a link, to the new file; what is no file (a device, a pipe) is
// written into directly.
std::string replaceFile(const std::string& path, const std::string& bytes);

// Writes bytes to standard output; returns "" or the reason it failed.
std::string writeStandardOutput(const std::string& bytes);

}  // namespace scan

#endif
