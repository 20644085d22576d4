// The companion command's TSV tables as cells, for the tests that run it.
#ifndef TESK_TEST_SCAN_TABLES_H
#define TESK_TEST_SCAN_TABLES_H

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace scantables {

// Rows of cells; a line ending in a tab keeps its empty last cell.
inline std::vector<std::vector<std::string>> tsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream fields(line);
        while (std::getline(fields, cell, '\t')) cells.push_back(cell);
        if (!line.empty() && line.back() == '\t') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// The index of the column of that name in a header row; throws
// std::out_of_range, naming it, for a header without it.
inline size_t column(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    throw std::out_of_range("no column " + name);
}

}  // namespace scantables

#endif
