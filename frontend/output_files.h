// The files that the command line opens itself: the RQA results file, and the
// histogram file that it creates before the histogram writer fills it.
#ifndef TESK_OUTPUT_FILES_H
#define TESK_OUTPUT_FILES_H

#include <string>

bool canOpenForReading(const std::string& name);

// Opens for appending, creating the file (mode 0666 less the umask) when
// missing, never truncating. Returns the descriptor, or -1; created, when
// given, tells whether this call made the file.
int openForAppending(const std::string& name, bool* created = nullptr);

// Appends text with one write and closes fd. When the text does not go out
// whole, the file is cut back to the length it had before, so that a table
// never keeps a partial line; then one "ERROR: could not write" line is
// printed and false returned. A file this run created (removeIfEmpty) that
// is still empty then is removed, so that the next run starts a new table
// with its header instead of appending to a file without one.
bool appendWhole(int fd, const std::string& name, const std::string& text, bool removeIfEmpty = false);

#endif
