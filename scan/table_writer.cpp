// tesk-scan's table formats (see table_writer.h).
#include "table_writer.h"

#include "textformat.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace scan {

namespace {

// An empty plot's entropies are -0 (a sum of no terms); the table writes 0.
template <class T>
T unsignedZero(T v) {
    return v == 0 ? T(0) : v;
}

std::string cellText(const Cell& c) {
    switch (c.kind) {
        case Cell::Text: return c.text;
        case Cell::Integer: return std::to_string(c.integer);
        case Cell::Float: return shortestFloat(unsignedZero(c.f));
        case Cell::Double: return shortestDouble(unsignedZero(c.d));
        case Cell::Empty: return "";
    }
    return "";
}

// RFC 4180: a field with a comma, a quote or a line break is quoted.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A TSV field cannot hold a tab or a line break: each becomes a space.
std::string tsvField(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

double nearestDouble(const std::string& text) {
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

nlohmann::ordered_json jsonValue(const Cell& c) {
    switch (c.kind) {
        case Cell::Text: return c.text;
        case Cell::Integer: return c.integer;
        // The double nearest the float's shortest text, so that the JSON shows
        // that text (not the digits of the widened float) and stays a float
        // even when it is whole or -0.
        case Cell::Float:
            return std::isfinite(c.f) ? nlohmann::ordered_json(nearestDouble(shortestFloat(unsignedZero(c.f))))
                                      : nlohmann::ordered_json(nullptr);
        case Cell::Double:
            return std::isfinite(c.d) ? nlohmann::ordered_json(unsignedZero(c.d)) : nlohmann::ordered_json(nullptr);
        case Cell::Empty: return nullptr;
    }
    return nullptr;
}

}  // namespace

std::string shortestFloat(float v) { return std::isnan(v) ? "NaN" : textformat::shortest(v); }

std::string shortestDouble(double v) { return std::isnan(v) ? "NaN" : textformat::shortest(v); }

std::string formatTable(const ResultsTable& table, Format format) {
    if (format == Format::JSON) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const std::vector<Cell>& row : table.rows) {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (size_t k = 0; k < table.columns.size(); ++k) object[table.columns[k]] = jsonValue(row[k]);
            rows.push_back(std::move(object));
        }
        return rows.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    const bool csv = format == Format::CSV;
    const char separator = csv ? ',' : '\t';
    auto field = [&](const std::string& s) { return csv ? csvField(s) : tsvField(s); };
    std::string text;
    for (size_t k = 0; k < table.columns.size(); ++k) text += (k ? std::string(1, separator) : "") + field(table.columns[k]);
    text += "\n";
    for (const std::vector<Cell>& row : table.rows) {
        for (size_t k = 0; k < row.size(); ++k) text += (k ? std::string(1, separator) : "") + field(cellText(row[k]));
        text += "\n";
    }
    return text;
}

}  // namespace scan
