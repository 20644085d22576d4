// tesk-scan's results table as text: TSV, CSV or JSON. Only formats; the
// values come computed.
#ifndef TESK_SCAN_TABLE_WRITER_H
#define TESK_SCAN_TABLE_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "scan_options.h"

namespace scan {

// One cell: text, an integer, a float (written in the shortest form that
// reads back to the same float, NaN as "NaN" or null, -0 as 0), a double
// likewise, or nothing (an empty cell, null in JSON).
struct Cell {
    enum Kind { Text, Integer, Float, Double, Empty } kind = Empty;
    std::string text;
    int64_t integer = 0;
    float f = 0;
    double d = 0;
    static Cell of(std::string s) { Cell c; c.kind = Text; c.text = std::move(s); return c; }
    static Cell of(int64_t v) { Cell c; c.kind = Integer; c.integer = v; return c; }
    static Cell of(float v) { Cell c; c.kind = Float; c.f = v; return c; }
    static Cell of(double v) { Cell c; c.kind = Double; c.d = v; return c; }
    static Cell empty() { return Cell(); }
};

struct ResultsTable {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

// The shortest text that reads back to v as a float32.
std::string shortestFloat(float v);
std::string shortestDouble(double v);

std::string formatTable(const ResultsTable& table, Format format);

}  // namespace scan

#endif
