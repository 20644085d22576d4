// The command line of tesk-scan: what it asks for, parsed whole and checked
// before anything is read or computed.
#ifndef TESK_SCAN_OPTIONS_H
#define TESK_SCAN_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "surrogates.h"
#include "tesk.h"
#include "table_reader.h"

namespace scan {

enum class Format { TSV, CSV, JSON };
enum class ProgressMode { Terminal, Always, Never };
// The table modes of the embedding (none: runs, or the correlation sum).
enum class EmbeddingTable { None, Suggest, MutualInformation, FalseNearest, Cao, CorrelationDimension };

struct ScanSettings {
    std::vector<std::string> files;     // "-" is standard input
    std::string secondFile;             // --cross or --joint; empty for RP
    tesk::rptype kind = tesk::RP;
    ReadRequest read;
    // -C: the second file's columns; empty: those of -c. As many as -c's
    // under --cross; any number under --joint.
    std::vector<std::string> secondColumns;
    // Each series and column on its own, over the whole series, before anything else.
    recurrence::Normalization normalization = recurrence::Normalization::None;

    tesk::norm norm = tesk::EUCLIDEAN;
    std::vector<int> m{1}, t{1}, w{1}, lmin{2}, vmin{2};
    // One of the four ways to a threshold (none under order patterns).
    std::vector<float> thresholds;
    std::vector<double> rates;
    std::vector<double> spreads;        // --threshold-sd: multiples of the standard deviation (of each series under --joint)
    int64_t neighbours = 0;             // --neighbours K: each column its own threshold, from its K nearest neighbours
    // --joint: the second series' own thresholds or rates, paired element by
    // element with --threshold or --rate (then each series' own rate).
    std::vector<float> thresholds2;
    std::vector<double> rates2;
    int64_t window = 0;                 // 0: no windows
    int64_t step = 0;
    bool correlationSum = false;
    int64_t lagProfile = -1;            // --lag-profile L: the largest lag; -1 for none
    // --more-measures: the recurrence-time family after the measures (--wmin, --inner-white-lines).
    bool moreMeasures = false;
    recurrence::MoreSettings more;
    EmbeddingTable embeddingTable = EmbeddingTable::None;
    // -m auto and -t auto: the suggestion of each input file (m and t then hold one placeholder 0).
    bool autoM = false, autoT = false;
    bool delayGiven = false;            // -t given (a number, not auto)
    int maxDelay = 100;                 // --max-delay: delays of the mutual information and autocorrelation
    int boxes = 16;                     // --boxes of the mutual information
    int maxDimension = 10;              // --max-dimension: m of false nearest neighbours and Cao's method
    recurrence::DimensionSettings::Convention convention = recurrence::DimensionSettings::COUNTED_PAIRS;
    // Recurrence networks: the network columns on every row, and the node
    // table of the one parameter set into nodes (empty: none).
    bool network = false;
    std::string nodes;
    Format nodesFormat = Format::TSV;   // from the name of nodes, else the table's
    bool paths = false;                 // shortest paths in the network columns and the node table
    // Tests of significance: surrogateCount surrogates of each run (0: none).
    surrogates::SurrogateSettings surrogate;
    int64_t surrogateCount = 0;
    std::string surrogateTable;         // the long table, one row per surrogate; empty: none
    Format surrogateTableFormat = Format::TSV;  // from the name of surrogateTable, else the table's
    // Confidence bands of windowed runs (--bands); the seed is surrogate.seed.
    bool bands = false;
    surrogates::BandSettings band;

    std::string output;                 // empty: standard output
    Format format = Format::TSV;
    std::string png;
    int64_t size = 1000;
    bool distances = false;
    bool absoluteGrey = false;          // a block's grey is its share, not scaled to the largest

    ProgressMode progress = ProgressMode::Terminal;
    int threads = 0;                    // 0: every core
};

// How the parse ended: a run to do, or an exit with status and text.
struct ParseOutcome {
    bool run = false;
    int status = 0;
    std::string out;    // for standard output (--help, --version)
    std::string error;  // one line, without its newline, for standard error
    ScanSettings settings;
};

// args without the program name. Never prints and never exits.
ParseOutcome parseOptions(const std::vector<std::string>& args);

// Whole-text number parsers; each throws std::invalid_argument saying what
// is accepted. Exposed for the tests.
std::vector<int> integerList(const std::string& text, int lowest);
std::vector<float> thresholdList(const std::string& text);
// --columns: numbers, ranges of numbers (2:3) and header names, in order.
std::vector<std::string> columnList(const std::string& text);

std::string versionText();

// A message as one line: control characters (a line break in a file name or
// an option value) shown as '?'.
std::string oneLine(std::string message);

}  // namespace scan

#endif
