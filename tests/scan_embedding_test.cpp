// tesk-scan's embedding modes: the tables carry the library's values, -m auto
// and -t auto run at the suggestion of the whole series and say so, and what
// does not go together is refused in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "embedding.h"
#include "frontend_binary.h"
#include "scan_tables.h"
#include "table_reader.h"
#include "tesk.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;

const std::string lorenz = std::string(TESK_SOURCE_DIR) + "/examples/lorenz_x.txt";

// Every run of the scanner in this file goes through here. The returned Outcome carries exit
// status, stdout and stderr, so a test can check the table and the messages separately.
Outcome scanRun(const Workspace& ws, const std::vector<std::string>& args) { return ws.runProgram(TESK_SCAN_BINARY, args); }

using scantables::tsv;

// Reads whitespace-separated numbers until one fails to parse, giving the library calls the same
// series the program gets by path. A file that cannot be opened yields an empty vector.
std::vector<float> lorenzSeries() {
    std::vector<float> x;
    std::ifstream in(lorenz);
    float v;
    while (in >> v) x.push_back(v);
    return x;
}

TEST(ScanEmbedding, SuggestionTableMarksThePairThatAutoRunsAt) {
    Workspace ws;
    const Outcome o = scanRun(ws, {"--suggest-embedding", lorenz, "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsv(o.out);
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "ncols", "N", "quantity", "rule", "column", "value", "chosen"}));
    const embedding::EmbeddingSuggestion want = embedding::suggestEmbedding(lorenzSeries(), 1, {});
    std::string m, t;
    // Any chosen row whose quantity is not m is taken as the delay, and a later "yes" row
    // overwrites an earlier one. Rows without exactly eight cells are skipped, so a malformed
    // table leaves m or t empty and the comparisons below fail.
    for (const auto& row : rows)
        if (row.size() == 8 && row[7] == "yes") (row[3] == "m" ? m : t) = row[6];
    EXPECT_EQ(m, std::to_string(want.m));
    EXPECT_EQ(t, std::to_string(want.t));

    // The window makes this a real check. The suggestion came from the full series, so a program
    // that suggested anew from each 500-point window could print other values than m and t.
    const Outcome run = scanRun(ws, {lorenz, "-m", "auto", "-t", "auto", "-e", "1", "--window", "500", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("-t auto: t = " + t), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-m auto: m = " + m), std::string::npos) << run.err;
    const auto table = tsv(run.out);
    ASSERT_GE(table.size(), 2u);
    // An absent name gives header.size(), which makes the .at() on the data row throw instead of
    // reading a wrong cell.
    auto column = [](const std::vector<std::string>& header, const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    EXPECT_EQ(table[1].at(column(table[0], "m")), m);  // the columns m and t hold the values used
    EXPECT_EQ(table[1].at(column(table[0], "t")), t);
    // -m auto -t 5: the given delay.
    const Outcome given = scanRun(ws, {lorenz, "-m", "auto", "-t", "5", "-e", "1", "-q"});
    ASSERT_EQ(given.status, 0) << given.err;
    const auto givenTable = tsv(given.out);
    EXPECT_EQ(givenTable[1].at(column(givenTable[0], "t")), "5");
}

TEST(ScanEmbedding, CurveTablesHoldTheLibrarysValues) {
    Workspace ws;
    const std::vector<float> x = lorenzSeries();
    embedding::EmbeddingSettings s;
    // Must agree with --max-dimension 4 below, just as the delay 4 passed to falseNearest must
    // agree with -t 4. Otherwise the two sides compute different curves.
    s.maxDimension = 4;
    const embedding::FalseNearest f = embedding::falseNearest(x, 1, 4, s);
    const Outcome o = scanRun(ws, {"--fnn", lorenz, "-t", "4", "--max-dimension", "4", "-q", "-j", "3"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsv(o.out);
    ASSERT_EQ(rows.size(), 5u);
    for (size_t k = 0; k < 4; ++k) {
        // Row 0 is the header, so library row k sits at table row k + 1. Cells are picked by
        // position, and a column inserted before index 6 or 9 breaks these checks.
        EXPECT_EQ(rows[k + 1][6], std::to_string(f.rows[k].counted));
        EXPECT_EQ(rows[k + 1][9], std::to_string(f.rows[k].falseNeighbours));
    }
    const Outcome ami = scanRun(ws, {"--ami", lorenz, "--max-delay", "10", "-q"});
    ASSERT_EQ(ami.status, 0) << ami.err;
    // One header line and eleven data rows for a largest delay of 10.
    EXPECT_EQ(tsv(ami.out).size(), 12u);
    const Outcome d2 = scanRun(ws, {"--correlation-dimension", lorenz, "-m", "2:5", "-t", "3", "-q"});
    ASSERT_EQ(d2.status, 0) << d2.err;
    recurrence::DimensionSettings ds;
    ds.minDimension = 2, ds.maxDimension = 5, ds.t = 3;
    const recurrence::DimensionEstimate e = recurrence::dimensionEstimate(x, 1, ds);
    const auto d2rows = tsv(d2.out);
    ASSERT_EQ(d2rows.size(), 5u);
    // Dimensions 2 to 5 give four data rows, and d2rows[3] is the third of them, matching
    // e.rows[2]. The equality is exact, so the printed text must read back as the very same
    // double.
    EXPECT_EQ(std::stod(d2rows[3][11]), e.rows[2].D2);
    EXPECT_EQ(std::stod(d2rows[3][12]), e.rows[2].K2);
}

TEST(ScanEmbedding, RefusesWhatDoesNotGoTogether) {
    Workspace ws;
    // Each case pairs the extra arguments with a phrase the message on stderr must contain.
    // Rewording a message in the program means changing it here too.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--ami", "--fnn"}, "exclude one another"},
        {{"--cao", "--correlation-sum"}, "exclude one another"},
        {{"--fnn", "-e", "0.1"}, "needs no threshold"},
        {{"--fnn", "-n", "manhattan"}, "euclidean or the max norm"},
        {{"--cao", "-n", "euclidean"}, "maximum norm"},
        {{"--suggest-embedding", "--window", "100"}, "leave out --window"},
        {{"--correlation-dimension", "-m", "2,4"}, "range first:last"},
        {{"--correlation-dimension", "-r", "0.05"}, "not --rate"},
        {{"-m", "2,auto", "-e", "1"}, "auto stands alone"},
        {{"--fnn", "-m", "auto"}, "takes no -m auto"},
        {{"--correlation-dimension", "--convention", "gp"}, "no convention"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> all = {lorenz, "-q"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = scanRun(ws, all);
        // Refusal means status 2 and an empty stdout: nothing of a table may be printed before the
        // options are checked.
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
