// Data series reader.
#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <istream>
#include <locale>
#include <streambuf>

#include "textformat.h"

namespace {

// Terminal escape sequences: bold stays on until normal is written, so the two are used in pairs.
const char* const bold = "\x1b[1m";
const char* const normal = "\x1b[0m";

// An input buffer over text already in memory that can tell how far it got.
class TextBuffer : public std::streambuf {
public:
    // The get area is the caller's string itself, not a copy: the string must outlive the buffer
    // and keep its size. With no underflow() override, the end of the string is the end of input.
    explicit TextBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
    size_t offset() const { return static_cast<size_t>(gptr() - eback()); }
};

enum class Load { Done, CannotOpen, CannotRead };

// The whole file in memory; a directory counts as a file that cannot be opened.
Load loadFile(const std::string& name, std::string& text, int& error) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Load::CannotOpen;
    struct stat info;
    // Opening a directory read-only succeeds, so only the file's mode can turn it away here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Load::CannotOpen;
    }
    // The size is just a hint to save reallocations; the loop reads until read() returns 0, which
    // also serves pipes and files that grow.
    if (S_ISREG(info.st_mode) && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close(), which may overwrite errno.
            error = errno;
            ::close(fd);
            return Load::CannotRead;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return Load::Done;
}

// Line number (from 1) of an offset; CR LF, LF and a lone CR each end a line.
long long lineAt(const std::string& text, size_t offset) {
    long long line = 1;
    for (size_t k = 0; k < offset && k < text.size(); ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
    return line;
}

void error(const std::string& message) { std::cerr << "ERROR: " << message << std::endl; }

// Reads the values of one file that was loaded; warns when a text that is not
// a number ended the reading early.
void readFileValues(const std::string& name, const std::string& text, char delimiter, std::vector<float>& values) {
    // The offset found in the reader's altered copy fits this text too, since delimiters are
    // replaced one for one.
    size_t stop = readValues(text, delimiter, values);
    if (stop < text.size())
        std::cerr << "WARNING: stopped reading " << bold << name << normal << " at line "
                  << textformat::integer(lineAt(text, stop))
                  << ", where the text is not a number (or out of range); "
                  << textformat::integer(static_cast<long long>(values.size())) << " values read" << std::endl;
}

bool load(const std::string& name, std::string& text) {
    int readError = 0;
    switch (loadFile(name, text, readError)) {
        case Load::Done: return true;
        case Load::CannotOpen: error("could not open file " + name); return false;
        case Load::CannotRead: error("could not read file " + name + ": " + std::strerror(readError)); return false;
    }
    return false;
}

}  // namespace

long long countColumns(const std::string& text, char delimiter) {
    long long columns = 0;
    // Starting as if after a delimiter keeps leading delimiters from closing a field. Runs of them
    // count once: with tabs, "1\t\t2\t\n" has 2 columns. Only the first line is looked at, and a
    // blank one gives 0.
    char previous = delimiter;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (previous != delimiter) ++columns;
            return columns;
        }
        if (c == delimiter && previous != delimiter) ++columns;
        previous = c;
    }
    if (previous != delimiter) ++columns;  // a field that the end of the file ends
    return columns;
}

// Takes the text by value because it overwrites the delimiters. Line ends are whitespace as well,
// so the rows run together into one sequence. Returns the offset of the first text that isn't a
// number, or the size when all was read.
size_t readValues(std::string text, char delimiter, std::vector<float>& values) {
    std::replace(text.begin(), text.end(), delimiter, ' ');
    TextBuffer buffer(text);
    std::istream in(&buffer);
    // Keeps the decimal point a point under any global locale.
    in.imbue(std::locale::classic());
    for (;;) {
        in >> std::ws;
        if (in.eof()) return text.size();
        // Noted before the extraction, which may consume characters, such as a sign, before it
        // fails.
        size_t start = buffer.offset();
        float value;
        if (!(in >> value)) return start;
        values.push_back(value);
    }
}

bool readDataSeries(const std::string& firstFile, const std::string& secondFile, char delimiter,
                    DataSeries& series) {
    std::string text;
    if (!load(firstFile, text)) return false;
    long long columns = countColumns(text, delimiter);
    // Clamped only for the int field; the comparison of two files below uses the full count.
    series.ncols = static_cast<int>(std::min<long long>(columns, INT_MAX));
    readFileValues(firstFile, text, delimiter, series.x);
    series.count = static_cast<long long>(series.x.size());

    if (secondFile != "none") {
        std::string secondText;
        if (!load(secondFile, secondText)) return false;
        if (countColumns(secondText, delimiter) != columns) {
            error("number of columns in input data series does not match");
            return false;
        }
        readFileValues(secondFile, secondText, delimiter, series.y);
        // A second file whose reading stopped early also ends up here, after its warning.
        if (series.y.size() != series.x.size()) {
            error("length of input data series does not match");
            return false;
        }
    } else {
        // A single series is paired with a copy of itself, so y is filled in either case.
        series.y = series.x;
    }
    // Comes last, so an empty first file beside a filled second one is reported as a column
    // mismatch instead.
    if (series.x.empty()) {
        error("length of data is zero");
        return false;
    }
    return true;
}

std::string usedFilesLine(const std::string& firstFile, const std::string& secondFile, bool twoSeries,
                          const DataSeries& series) {
    std::string line = twoSeries ? "Used files: " : "Used file: ";
    line += bold + firstFile + normal;
    if (twoSeries) line += std::string(" and ") + bold + secondFile + normal;
    // The count covers the values of all columns in the first file, not its rows: 100 rows of 3
    // columns are 300 data points.
    line += " (" + textformat::integer(series.count) + " data points in " + textformat::integer(series.ncols) +
            " column" + (series.ncols > 1 ? "s" : "") + " read).\n";
    return line;
}
