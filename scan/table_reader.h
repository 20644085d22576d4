// Reader of tesk-scan's input: a table of numbers with an optional header
// line, its delimiter detected or given, its columns picked by number or by
// name. Cells may be quoted as in CSV (RFC 4180); lines that begin with #
// are comments. Every cell it takes must be a finite float; nothing is read
// short, and a file of decimal commas is refused rather than read as two
// columns of integers.
#ifndef TESK_SCAN_TABLE_READER_H
#define TESK_SCAN_TABLE_READER_H

#include <stdexcept>
#include <string>
#include <vector>

namespace scan {

enum class Delimiter { Detect, Tab, Comma, Semicolon, Whitespace };
enum class HeaderMode { Detect, Present, Absent };

struct ReadRequest {
    Delimiter delimiter = Delimiter::Detect;
    HeaderMode header = HeaderMode::Detect;
    std::vector<std::string> columns;  // 1-based numbers or header names; empty: every column
};

struct Table {
    std::vector<float> values;  // flat: row p, picked column q at p*ncols + q
    int ncols = 0;              // columns picked
    std::vector<std::string> names;  // of the picked columns; empty without a header
    std::vector<size_t> numbers;     // of the picked columns, from 1
};

// The picked columns as the results table names them: their header names, or
// without a header their numbers, comma-separated (as 2,3).
std::string columnsText(const Table& table);

// A problem with the input, as one line naming the file, line and column.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The longest line read, in bytes (16 MiB).
constexpr size_t longestLine = size_t{1} << 24;

// The whole of a file, or of standard input for "-". Refuses, as it reads, a
// zero byte and a line longer than longestLine (lines end in LF, CR LF or a
// lone CR), so that an input that is no text takes bounded memory.
std::string loadInput(const std::string& name);

// Reads text (from the file called name, used in messages).
Table readTable(const std::string& name, const std::string& text, const ReadRequest& request);

}  // namespace scan

#endif
