// The files that the command line opens itself: the RQA results table, which
// many runs may append to at once, and the histogram file that it creates
// before the histogram writer fills it.
#ifndef TESK_OUTPUT_FILES_H
#define TESK_OUTPUT_FILES_H

#include <functional>
#include <string>
#include <vector>

// Opens for appending, creating the file (mode 0666 less the umask) when
// missing, never truncating. Returns the descriptor, or -1.
int openForAppending(const std::string& name);

// What the results table's name held before the run wrote any file: a file
// that could be read is a table that gets no header (even when empty); a
// missing one, or one that cannot be read, gets one.
enum class TableAtStart { Missing, Readable, Unreadable };
TableAtStart tableAtStart(const std::string& name);

enum class TableAppend { Written, NotOpened, NotWritten };

// Appends line to the results table name, after header when the table is
// new: when atStart says so, when the table is a file that this run wrote
// under another option (one of ownFiles), or when this call creates it. A
// table is created with its header and its line in it at once (a file linked
// into place), so that of many runs starting one table exactly one writes the
// header and every line follows it; where links are not offered, by an
// exclusive create and one write. A line goes out in one write; when it does
// not go out whole, its bytes are removed again if the file still ends with
// them (runs of this program take turns at a table for that), else the
// ERROR line says where the cut line is: another run's line is never touched.
// A table that this call created and left empty is removed, so that the next
// run starts it with its header. opened() runs once the table is open; a
// failed write prints one "ERROR: could not write" line.
TableAppend appendToTable(const std::string& name, TableAtStart atStart, const std::vector<std::string>& ownFiles,
                          const std::string& header, const std::string& line, const std::function<void()>& opened);

#endif
