/*
 * Turns the results of surrogate tests into column names and table cells. Names and cells are
 * built by separate functions and matched by position alone, so each pair must walk the measures
 * and their parts in the same order. The long surrogate table reuses the leading cells of a data
 * row, cut after nPoints, while the band cells are appended to a row that already holds the
 * measures they judge.
 */
#include "significance_table.h"

#include <algorithm>
#include <stdexcept>

namespace scan {

namespace {

// Matches the exact name and throws when it is absent, so callers can use the index without
// checking it.
size_t columnIndex(const std::vector<std::string>& columns, const std::string& name) {
    const auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) throw std::logic_error("the results table has no column " + name);
    return static_cast<size_t>(at - columns.begin());
}

// A tested value as the results table writes the measure.
Cell valueCell(const surrogates::TestedMeasure& measure, double value) {
    // Count is tested before single, so it wins if both are set; the cast drops any fraction.
    if (measure.count) return Cell::of(static_cast<int64_t>(value));
    if (measure.single) return Cell::of(static_cast<float>(value));
    return Cell::of(value);
}

}  // namespace

std::vector<std::string> significanceColumns(const std::vector<surrogates::TestedMeasure>& tested) {
    std::vector<std::string> columns;
    // The measure is the outer loop: for A and B all six columns of A come before p_B, the order
    // in which significanceCells pushes its cells.
    for (const surrogates::TestedMeasure& x : tested)
        for (const char* prefix : {"p_", "p_low_", "p_two_", "q025_", "q50_", "q975_"}) columns.push_back(prefix + x.name);
    return columns;
}

std::vector<Cell> significanceCells(const std::vector<surrogates::TestedMeasure>& tested,
                                    const surrogates::SignificanceCase& c) {
    std::vector<Cell> cells;
    // tests[i] belongs to tested[i], so tested needs at least as many entries as c.tests.
    for (size_t i = 0; i < c.tests.size(); ++i) {
        const surrogates::RankTest& t = c.tests[i];
        for (double p : {t.p, t.p_low, t.p_two}) cells.push_back(Cell::of(p));
        // Quantiles of float measures are written as floats, as the measures
        // are; the others (counts among them: a half when interpolated
        // between two counts) in double.
        for (double q : {t.q025, t.q50, t.q975})
            cells.push_back(tested[i].single ? Cell::of(static_cast<float>(q)) : Cell::of(q));
    }
    return cells;
}

std::vector<std::string> surrogateTableColumns(const std::vector<std::string>& resultColumns,
                                               const std::vector<surrogates::TestedMeasure>& tested) {
    // The + 1 keeps nPoints itself: at index 4, five names are copied.
    std::vector<std::string> columns(resultColumns.begin(),
                                     resultColumns.begin() + static_cast<std::ptrdiff_t>(columnIndex(resultColumns, "nPoints") + 1));
    for (const char* name : {"surrogates", "seed", "surrogate"}) columns.push_back(name);
    for (const surrogates::TestedMeasure& x : tested) columns.push_back(x.name);
    return columns;
}

void addSurrogateRows(const std::vector<std::string>& resultColumns, const std::vector<Cell>& dataRow,
                      const std::vector<surrogates::TestedMeasure>& tested, const surrogates::SignificanceCase& c,
                      const surrogates::SurrogateSettings& settings, ResultsTable& table) {
    const size_t threshold = columnIndex(resultColumns, "threshold"), nPoints = columnIndex(resultColumns, "nPoints");
    for (size_t k = 0; k < c.surrogates.size(); ++k) {
        // A fresh copy per surrogate, so the data row stays unchanged. The threshold column must
        // stand before nPoints, or the write to row[threshold] would fall outside the cut row.
        std::vector<Cell> row(dataRow.begin(), dataRow.begin() + static_cast<std::ptrdiff_t>(nPoints + 1));
        row[threshold] = Cell::of(c.surrogateE[k]);
        row[nPoints] = Cell::of(c.surrogateNPoints[k]);
        row.push_back(Cell::of(surrogates::kindName(settings.kind)));
        row.push_back(Cell::of(static_cast<int64_t>(settings.seed)));  // at most INT64_MAX
        row.push_back(Cell::of(static_cast<int64_t>(k)));
        for (size_t i = 0; i < tested.size(); ++i) row.push_back(valueCell(tested[i], c.surrogateValues[k][i]));
        table.rows.push_back(std::move(row));
    }
}

std::vector<std::string> bandColumns() {
    std::vector<std::string> columns;
    for (const std::string& x : surrogates::bandMeasureNames())
        for (const char* suffix : {"_band_low", "_band_high", "_outside"}) columns.push_back(x + suffix);
    return columns;
}

void appendBandCells(const std::vector<std::string>& columns, const surrogates::Bands& bands, std::vector<Cell>& row) {
    // Appending leaves earlier cells in place, so indexes from columns stay valid as the row
    // grows. The measure's cell must hold a float, since f is read directly.
    for (size_t i = 0; i < surrogates::bandMeasureNames().size(); ++i) {
        // The value is compared with the same band that supplies the two written ends.
        const surrogates::Band written = surrogates::asWritten(surrogates::bandOf(bands, i));
        const float value = row[columnIndex(columns, surrogates::bandMeasureNames()[i])].f;
        row.push_back(Cell::of(static_cast<float>(written.low)));
        row.push_back(Cell::of(static_cast<float>(written.high)));
        row.push_back(Cell::of(int64_t{surrogates::outside(value, written) ? 1 : 0}));
    }
}

}  // namespace scan
