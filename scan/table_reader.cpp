// tesk-scan's table reader (see table_reader.h).
#include "table_reader.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace scan {

namespace {

using Cells = std::vector<std::string>;

// The text, already checked to be a whole decimal number, as strtof reads it
// in the C locale (correctly rounded, to a subnormal, zero or infinity).
float strtofInCLocale(const std::string& number) {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic ? strtof_l(number.c_str(), nullptr, classic) : std::strtof(number.c_str(), nullptr);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trimmed(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// A cell as a message shows it: at most 30 characters, control bytes as '?'.
std::string shown(const std::string& cell) {
    std::string s = cell.size() > 30 ? cell.substr(0, 27) + "..." : cell;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "'" + s + "'";
}

// The float a cell spells, read whole as the C library's strtof reads it (so
// correctly rounded); false for anything else, NaN, infinities and values
// beyond the largest float included.
// Where from_chars, which takes no '+', is to start reading a cell: after one
// leading '+'; null when a second sign follows it ("++5", "+-5").
const char* afterPlus(const std::string& cell) {
    const char* begin = cell.data();
    if (begin == cell.data() + cell.size() || *begin != '+') return begin;
    ++begin;
    return begin != cell.data() + cell.size() && (*begin == '+' || *begin == '-') ? nullptr : begin;
}

bool parseCell(const std::string& cell, float& value) {
    const char* begin = afterPlus(cell);
    const char* end = cell.data() + cell.size();
    if (begin == nullptr || begin == end) return false;
    auto r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ptr != end) return false;
    // from_chars calls both overflow and underflow out of range (some library
    // versions even a subnormal result); tesk reads what underflows as the
    // subnormal or the zero it rounds to, so only overflow may be refused.
    if (r.ec == std::errc::result_out_of_range) value = strtofInCLocale(std::string(begin, end));
    else if (r.ec != std::errc()) return false;
    return std::isfinite(value);
}

// Two runs of digits around one comma, with an optional sign: 0,296 as a
// German or French spreadsheet writes 0.296.
bool decimalComma(const std::string& text) {
    size_t k = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    auto digits = [&] {
        const size_t from = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
        return k > from;
    };
    if (!digits() || k == text.size() || text[k] != ',') return false;
    ++k;
    return digits() && k == text.size();
}

std::string pointed(std::string cell) {
    for (char& c : cell)
        if (c == ',') c = '.';
    return cell;
}

// Digits grouped by thousands with commas and an optional decimal point,
// as 1,234.5 or 12,000.
bool thousandsSeparators(const std::string& text) {
    size_t k = text[0] == '-' || text[0] == '+' ? 1 : 0, group = 0;
    bool comma = false;
    for (; k < text.size() && text[k] != '.'; ++k) {
        if (text[k] == ',') {
            if (group == 0 || (comma && group != 3) || group > 3) return false;
            comma = true;
            group = 0;
        } else if (text[k] >= '0' && text[k] <= '9') {
            ++group;
        } else {
            return false;
        }
    }
    if (!comma || group != 3) return false;
    for (++k; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    return true;
}

std::string withoutCommas(std::string cell) {
    cell.erase(std::remove(cell.begin(), cell.end(), ','), cell.end());
    return cell;
}

std::string whyNotANumber(const std::string& cell) {
    if (cell.empty())
        return "the cell is empty, and missing values are not read; fill it in, or leave out its line (or its "
               "column, with -c)";
    const std::string lower = lowercase(cell);
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
        return shown(cell) + " is not a finite number";
    double ignored;
    const char* begin = afterPlus(cell);
    if (begin == nullptr) return shown(cell) + " is not a number";
    auto r = std::from_chars(begin, cell.data() + cell.size(), ignored, std::chars_format::general);
    if (r.ptr == cell.data() + cell.size() && r.ptr != begin)
        return shown(cell) + " is outside the range of a float (at most 3.4028235e38 in magnitude)";
    if (decimalComma(cell) && thousandsSeparators(cell))
        return shown(cell) + " is not a number: its comma is a decimal comma or a thousands separator, and numbers "
               "are read with a decimal point and no separators; write " + pointed(cell) + " or " +
               withoutCommas(cell);
    if (decimalComma(cell))
        return shown(cell) + " is not a number: it looks like a decimal comma, and numbers are read with a "
               "decimal point; write " + pointed(cell);
    if (thousandsSeparators(cell))
        return shown(cell) + " is not a number: its commas look like thousands separators; write " +
               withoutCommas(cell);
    return shown(cell) + " is not a number";
}

// The line without what quotes enclose, so that a delimiter inside a quoted
// name ("a;b",c) does not count.
std::string unquotedPart(const std::string& line) {
    std::string outside;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (!quoted) outside += c;
    }
    return outside;
}

Delimiter detect(const std::string& line) {
    const std::string outside = unquotedPart(line);
    if (outside.find('\t') != std::string::npos) return Delimiter::Tab;
    if (outside.find(';') != std::string::npos) return Delimiter::Semicolon;
    if (outside.find(',') != std::string::npos) return Delimiter::Comma;
    return Delimiter::Whitespace;
}

bool endsCell(char c, Delimiter delimiter, char separator) {
    return delimiter == Delimiter::Whitespace ? blank(c) : c == separator;
}

// The cells of a line, quoted as CSV quotes them (RFC 4180): a cell that
// begins with a double quote runs to the quote that closes it, holding
// delimiters and blanks, and "" inside stands for one quote. Blanks around a
// cell are dropped. unclosed is set for a quote that the line does not close.
Cells split(const std::string& line, Delimiter delimiter, bool& unclosed) {
    Cells cells;
    unclosed = false;
    const char separator = delimiter == Delimiter::Tab ? '\t' : delimiter == Delimiter::Comma ? ',' : ';';
    const bool spaces = delimiter == Delimiter::Whitespace;
    size_t k = 0;
    for (;;) {
        while (k < line.size() && blank(line[k]) && line[k] != separator) ++k;
        if (spaces && k == line.size()) return cells;
        std::string cell;
        if (k < line.size() && line[k] == '"') {
            for (++k;; ++k) {
                if (k == line.size()) {
                    unclosed = true;
                    cells.push_back(cell);
                    return cells;
                }
                if (line[k] == '"') {
                    if (k + 1 < line.size() && line[k + 1] == '"') ++k;
                    else break;
                }
                cell += line[k];
            }
            ++k;
            // What stands between the closing quote and the delimiter is kept.
            std::string rest;
            while (k < line.size() && !endsCell(line[k], delimiter, separator)) rest += line[k++];
            cell += trimmed(rest);
        } else {
            while (k < line.size() && !endsCell(line[k], delimiter, separator)) cell += line[k++];
            cell = trimmed(cell);
        }
        cells.push_back(cell);
        if (k == line.size()) return cells;
        ++k;  // the delimiter (a blank under whitespace)
    }
}

// A line of numbers some written with a decimal comma (1,5;2,3) is data, so
// that its error names the cell rather than the line after it.
bool numbersOrDecimalCommas(const Cells& cells) {
    float ignored;
    for (const std::string& cell : cells)
        if (!parseCell(cell, ignored) && !decimalComma(cell)) return false;
    return true;
}

std::string where(const std::string& name, long long line) { return name + ", line " + std::to_string(line); }

// The 0-based cells to take, from the request's numbers and names.
std::vector<size_t> pickedColumns(const std::string& name, const ReadRequest& request, const Cells& header,
                                  size_t columns) {
    std::vector<size_t> picked;
    if (request.columns.empty()) {
        for (size_t k = 0; k < columns; ++k) picked.push_back(k);
        return picked;
    }
    for (const std::string& wanted : request.columns) {
        const bool number = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
        if (number) {
            unsigned long long k = 0;
            auto r = std::from_chars(wanted.data(), wanted.data() + wanted.size(), k);
            if (r.ec != std::errc() || k < 1 || k > columns)
                throw InputError(name + " has " + std::to_string(columns) + " column" + (columns == 1 ? "" : "s") +
                                 "; --columns " + wanted + " asks for another; give 1 to " + std::to_string(columns) +
                                 " or a header name");
            picked.push_back(static_cast<size_t>(k - 1));
            continue;
        }
        size_t k = 0;
        while (k < header.size() && header[k] != wanted) ++k;
        if (k == header.size()) {
            if (header.empty())
                throw InputError(name + " has no header line, so --columns " + shown(wanted) +
                                 " names nothing; give column numbers from 1");
            std::string names, meant;
            for (const std::string& h : header) {
                names += (names.empty() ? "" : ", ") + shown(h);
                if (meant.empty() && lowercase(h) == lowercase(wanted)) meant = h;
            }
            throw InputError(name + " has no column named " + shown(wanted) + "; its header names " + names +
                             (meant.empty() ? "" : "; names are matched with their case: give --columns " + meant));
        }
        picked.push_back(k);
    }
    return picked;
}

}  // namespace

std::string loadInput(const std::string& name) {
    const bool standardInput = name == "-";
    const std::string shownName = standardInput ? std::string("standard input") : name;
    int fd = standardInput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InputError("could not open " + name + ": " + std::strerror(errno));
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw InputError("could not read " + name + ": it is a directory");
    }
    auto fail = [&](const std::string& message) {
        if (!standardInput) ::close(fd);
        throw InputError(message);
    };
    // What is no text (/dev/zero, a binary file of one endless line) is
    // refused as it streams in, before it fills the memory: at its first zero
    // byte, or at a line longer than any table's.
    std::string text;
    char chunk[1 << 16];
    long long line = 1;
    size_t lineLength = 0;
    bool afterCarriageReturn = false;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("could not read " + shownName + ": " + std::strerror(errno));
        if (n == 0) break;
        for (ssize_t k = 0; k < n; ++k) {
            const char c = chunk[k];
            if (c == '\0') fail(where(shownName, line) + ": holds a zero byte; the input must be text");
            if (c == '\r' || (c == '\n' && !afterCarriageReturn)) ++line;
            if (c == '\r' || c == '\n') lineLength = 0;
            else if (++lineLength > longestLine)
                fail(where(shownName, line) + " is longer than " + std::to_string(longestLine) +
                     " bytes; the input must be text, one data point a line");
            afterCarriageReturn = c == '\r';
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    return text;
}

Table readTable(const std::string& name, const std::string& text, const ReadRequest& request) {
    Table table;
    Delimiter delimiter = request.delimiter;
    Cells header;
    std::vector<size_t> picked;
    size_t columns = 0;
    bool first = true;
    long long lineNumber = 0;
    // Whether every data line so far reads as one decimal comma, and the first.
    bool commaDecimals = request.delimiter == Delimiter::Detect;
    std::string firstDataLine;
    long long firstDataNumber = 0;
    // A cell that cannot be what was meant under a detected tab: blanks inside.
    auto mixedHint = [&](const std::string& line) {
        const bool detectedTab = request.delimiter == Delimiter::Detect && delimiter == Delimiter::Tab;
        return detectedTab && line.find_first_of(" ") != std::string::npos
                   ? "; the delimiter detected from the first line is a tab, and this line holds spaces: for tabs "
                     "and spaces mixed give -d whitespace"
                   : "";
    };
    // A byte order mark would make the first line of numbers look like a header.
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t start = bom; start < text.size();) {
        // LF, CR LF and a lone CR (old Mac files) all end a line.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;  // blank lines and comments, wherever they stand
        if (line.find('\0') != std::string::npos)
            throw InputError(where(name, lineNumber) + ": holds a zero byte; the input must be text");
        if (delimiter == Delimiter::Detect) delimiter = detect(line);
        bool unclosed = false;
        Cells cells = split(line, delimiter, unclosed);
        if (unclosed)
            throw InputError(where(name, lineNumber) + ": a quote that the line does not close; a quoted cell "
                             "ends in \" (and \"\" stands for a quote inside it)");
        if (first) {
            first = false;
            columns = cells.size();
            const bool isHeader = request.header == HeaderMode::Present ||
                                  (request.header == HeaderMode::Detect && !numbersOrDecimalCommas(cells));
            if (isHeader) header = cells;
            picked = pickedColumns(name, request, header, columns);
            for (size_t k : picked) {
                if (!header.empty()) table.names.push_back(header[k]);
                table.numbers.push_back(k + 1);
            }
            if (isHeader) {
                commaDecimals = false;
                continue;
            }
        }
        if (commaDecimals) {
            commaDecimals = delimiter == Delimiter::Comma && decimalComma(content);
            if (firstDataLine.empty()) {
                firstDataLine = content;
                firstDataNumber = lineNumber;
            }
        }
        if (cells.size() != columns)
            throw InputError(where(name, lineNumber) + ": " + std::to_string(cells.size()) + " cell" +
                             (cells.size() == 1 ? "" : "s") + " where the first line has " + std::to_string(columns) +
                             mixedHint(line));
        for (size_t k : picked) {
            float value;
            if (!parseCell(cells[k], value))
                throw InputError(where(name, lineNumber) + ", column " + std::to_string(k + 1) + ": " +
                                 whyNotANumber(cells[k]) + mixedHint(cells[k]));
            table.values.push_back(value);
        }
    }
    if (table.values.empty())
        throw InputError(name + " holds no data line" + (header.empty() ? "" : " after its header"));
    if (commaDecimals)
        throw InputError(name + ": every line is two runs of digits around one comma (line " +
                         std::to_string(firstDataNumber) + ": " + shown(firstDataLine) +
                         "), as decimal commas are written; numbers are read with a decimal point, so write " +
                         pointed(firstDataLine) + ", or give -d comma to read two integer columns");
    table.ncols = static_cast<int>(picked.size());
    return table;
}

std::string columnsText(const Table& table) {
    std::string text;
    if (!table.names.empty())
        for (const std::string& n : table.names) text += (text.empty() ? "" : ",") + n;
    else
        for (size_t k : table.numbers) text += (text.empty() ? "" : ",") + std::to_string(k);
    return text;
}

}  // namespace scan
