// The columns a test of significance adds to tesk-scan's tables: the rank
// test per measure on each row of the results table, and the long table of
// every surrogate's measures.
#ifndef TESK_SCAN_SIGNIFICANCE_TABLE_H
#define TESK_SCAN_SIGNIFICANCE_TABLE_H

#include <string>
#include <vector>

#include "surrogates.h"
#include "table_writer.h"

namespace scan {

// p_X, p_low_X, p_two_X, q025_X, q50_X, q975_X for each tested measure X:
// RR .. T2, then those of the groups tested (surrogates::testedMeasures).
std::vector<std::string> significanceColumns(const std::vector<surrogates::TestedMeasure>& tested);

// Those cells of one case; the quantiles written as the measure is (a float
// for the float measures, else a double).
std::vector<Cell> significanceCells(const std::vector<surrogates::TestedMeasure>& tested,
                                    const surrogates::SignificanceCase& c);

// The long table's columns: those of the results table up to nPoints, then
// surrogates (the kind), seed, surrogate (its number, 0 .. M-1) and the
// tested measures.
std::vector<std::string> surrogateTableColumns(const std::vector<std::string>& resultColumns,
                                               const std::vector<surrogates::TestedMeasure>& tested);

// One row per surrogate of a case: dataRow's cells up to nPoints, with the
// surrogate's own threshold and nPoints in place of the data's.
void addSurrogateRows(const std::vector<std::string>& resultColumns, const std::vector<Cell>& dataRow,
                      const std::vector<surrogates::TestedMeasure>& tested, const surrogates::SignificanceCase& c,
                      const surrogates::SurrogateSettings& settings, ResultsTable& table);

// X_band_low, X_band_high, X_outside for X = DET, L, LAM, TT.
std::vector<std::string> bandColumns();

// Those cells of a row, appended: the band, and whether the row's own value of
// X (its column in columns) lies outside it (1) or not (0).
void appendBandCells(const std::vector<std::string>& columns, const surrogates::Bands& bands, std::vector<Cell>& row);

}  // namespace scan

#endif
