// tesk-scan --surrogates: the rank-test columns after the measures, the long
// table whose every row is a plain run on that surrogate, output that does not
// depend on the thread count, and the refusals of what does not go together.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_binary.h"
#include "scan_tables.h"
#include "surrogates.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;

// Runs the tesk-scan binary with surrogate and band options and reads back its standard output and
// the files it writes. Expected numbers are worked out beforehand (rank tests against 19 or 9
// surrogates, a strictly periodic series) or taken from a second run that must agree. Cells are
// looked up by header name through column, while positions in the long table follow its order:
// settings first, surrogates within them. Refusals are checked by exit status, message and, for
// the surrogate options, an empty standard output.
const std::string logistic = std::string(TESK_SOURCE_DIR) + "/examples/logistic.txt";

Outcome scanRun(const Workspace& ws, const std::vector<std::string>& args) { return ws.runProgram(TESK_SCAN_BINARY, args); }

using scantables::tsv;

using scantables::column;

TEST(ScanSignificance, AddsTheRankTestsAndWritesEverySurrogatesRun) {
    Workspace ws;
    const Outcome o = scanRun(ws, {logistic, "-m", "2", "-r", "0.05", "--lmin", "2,3", "--surrogates", "shuffle",
                                   "--seed", "4", "--surrogate-table", "long.tsv", "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsv(o.out);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string>& header = rows[0];
    // The group follows the measures, six columns per measure.
    const size_t first = column(header, "T2") + 1;
    // Six columns for each of 14 measures. RR leads the group, so DET's six start at first + 6.
    ASSERT_EQ(header.size(), first + 6 * 14);
    const std::vector<std::string> det = {"p_DET", "p_low_DET", "p_two_DET", "q025_DET", "q50_DET", "q975_DET"};
    for (size_t i = 0; i < det.size(); ++i) EXPECT_EQ(header[first + 6 + i], det[i]);
    // The p-values are ranks with the data counted in: none of 19 shuffles reaches the DET of the
    // data, so p is (0 + 1) / 20 = 0.05, p_low is (19 + 1) / 20 = 1, and the two-sided value
    // doubles the smaller one to 0.1.
    for (size_t r = 1; r < rows.size(); ++r) {
        // A chaotic map against 19 shuffles: no shuffle reaches its DET.
        EXPECT_EQ(rows[r][column(header, "p_DET")], "0.05");
        EXPECT_EQ(rows[r][column(header, "p_low_DET")], "1");
        EXPECT_EQ(rows[r][column(header, "p_two_DET")], "0.1");
        EXPECT_GT(std::stod(rows[r][column(header, "DET")]), std::stod(rows[r][column(header, "q975_DET")]));
    }

    const auto table = tsv(ws.read("long.tsv"));
    // One header and 19 surrogates for each of the two lmin settings; 19 is the count used when
    // --surrogate-count is not given.
    ASSERT_EQ(table.size(), 1 + 2 * 19u);
    const std::vector<std::string>& longHeader = table[0];
    EXPECT_EQ(longHeader[column(longHeader, "nPoints") + 1], "surrogates");
    EXPECT_EQ(table[1][column(longHeader, "surrogates")], "shuffle");
    EXPECT_EQ(table[1][column(longHeader, "seed")], "4");

    // Surrogate 7 as a file of its own, through a plain run: the same row.
    std::vector<float> x;
    std::ifstream in(logistic);
    for (std::string line; std::getline(in, line);) x.push_back(std::strtof(line.c_str(), nullptr));
    surrogates::SurrogateSettings settings;
    settings.seed = 4;
    const std::vector<float> s = surrogates::surrogate(x, 1, settings, 7);
    std::string text;
    char buffer[32];
    for (float v : s) {
        // Nine significant digits are enough to bring any float back exactly, so the plain run
        // sees the very values of surrogate 7.
        std::snprintf(buffer, sizeof buffer, "%.9g\n", v);
        text += buffer;
    }
    ws.write("seven.txt", text);
    const Outcome plain = scanRun(ws, {"seven.txt", "-m", "2", "-r", "0.05", "--lmin", "2,3", "-q"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto runs = tsv(plain.out);
    for (size_t r = 0; r < 2; ++r) {
        // Surrogates are numbered from 0 within each setting: for the second lmin, r = 1,
        // surrogate 7 is at 1 + 19 + 7 = 27.
        const std::vector<std::string>& row = table[1 + r * 19 + 7];
        EXPECT_EQ(row[column(longHeader, "surrogate")], "7");
        // threshold is among the names because -r derives it from the series: each surrogate must
        // get its own threshold, as a plain run on it would.
        for (const char* name : {"threshold", "nPoints", "RR", "DET", "L", "LAM", "TT", "T2"})
            EXPECT_EQ(row[column(longHeader, name)], runs[1 + r][column(runs[0], name)]) << name;
    }
}

TEST(ScanSignificance, TestsTheMoreMeasuresAndTheNetworkColumnsToo) {
    Workspace ws;
    std::ifstream in(logistic);
    std::string text;
    std::string line;
    for (int k = 0; k < 300 && std::getline(in, line); ++k) text += line + "\n";
    ws.write("short.txt", text);  // the first 300 points: the paths of every surrogate's network stay quick
    const Outcome o = scanRun(ws, {"short.txt", "-e", "0.1", "--more-measures", "--network", "--paths", "--surrogates",
                                   "shuffle", "--surrogate-count", "9", "--surrogate-table", "long.tsv", "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsv(o.out);
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string>& header = rows[0];
    // The groups in the order of their columns: measures, more measures, network.
    EXPECT_EQ(header[column(header, "diameter") + 1], "p_RR");
    EXPECT_EQ(header[column(header, "q975_T2") + 1], "p_W");
    EXPECT_EQ(header[column(header, "q975_TREND") + 1], "p_DET_dibo");
    EXPECT_EQ(header[column(header, "q975_L_entr_kelo") + 1], "p_edges");
    EXPECT_EQ(header.back(), "q975_diameter");
    // m = 1: every shuffle's network is the data's with its nodes relabelled.
    const std::vector<std::string>& row = rows[1];
    // A relabelling leaves these numbers as they are, so all 9 surrogates tie with the data. Ties
    // count on both sides: p and p_low are (9 + 1) / 10 = 1, and p_two, twice that, is capped at
    // 1.
    for (const char* name : {"edges", "transitivity", "diameter"}) {
        EXPECT_EQ(row[column(header, std::string("p_") + name)], "1") << name;
        EXPECT_EQ(row[column(header, std::string("p_two_") + name)], "1") << name;
        EXPECT_EQ(std::stod(row[column(header, std::string("q50_") + name)]), std::stod(row[column(header, name)]));
    }
    // No exact value is expected for W, only that its rank p-value is above 0, since the data
    // counts as one of the cases, and at most 1.
    const double p = std::stod(row[column(header, "p_W")]);
    EXPECT_TRUE(p > 0 && p <= 1);
    const auto table = tsv(ws.read("long.tsv"));
    ASSERT_EQ(table.size(), 1 + 9u);
    for (size_t r = 1; r < table.size(); ++r)
        for (const char* name : {"nPoints", "edges", "diameter"})
            EXPECT_EQ(table[r][column(table[0], name)], row[column(header, name)]) << name;
    EXPECT_EQ(table[0].back(), "diameter");
    EXPECT_EQ(table[0][column(table[0], "T2") + 1], "W");
}

TEST(ScanSignificance, TheThreadCountChangesNoByte) {
    Workspace ws;
    std::vector<std::string> common = {logistic, "-m", "2", "-e", "0.1", "--surrogates", "iaaft", "--surrogate-count",
                                       "5", "-q", "--surrogate-table"};
    // common ends with --surrogate-table, so the file name has to be the first word appended.
    // Seven threads for five surrogates also covers having more threads than surrogates.
    std::vector<std::string> one = common, many = common;
    one.insert(one.end(), {"one.tsv", "-j", "1"});
    many.insert(many.end(), {"many.tsv", "-j", "7"});
    const Outcome a = scanRun(ws, one), b = scanRun(ws, many);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(ws.read("one.tsv"), ws.read("many.tsv"));
}

// The long table's format follows its name, as -o's does, else the table's.
TEST(ScanSignificance, TheSurrogateTableIsWrittenInTheFormatItsNameSays) {
    Workspace ws;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"long.csv"}, "file,file2,"},
        {{"long.json"}, "["},
        {{"long.tsv", "-f", "csv"}, "file\tfile2\t"},
        {{"long", "-f", "csv"}, "file,file2,"},
    };
    for (const auto& [args, start] : cases) {
        std::vector<std::string> all = {logistic, "-e", "0.1", "-q", "--surrogates", "shuffle", "--surrogate-count",
                                        "3", "--surrogate-table"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = scanRun(ws, all);
        ASSERT_EQ(o.status, 0) << o.err;
        // rfind(start, 0) looks at position 0 alone, which makes it a test for the beginning of
        // the file. long.tsv keeps its tabs despite -f csv, while long, with no ending, follows
        // -f.
        EXPECT_EQ(ws.read(args[0]).rfind(start, 0), 0u) << args[0] << ": " << ws.read(args[0]).substr(0, 40);
    }
}

TEST(ScanSignificance, RefusesWhatDoesNotGoTogether) {
    Workspace ws;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--seed", "3"}, "--seed needs --surrogates KIND"},
        {{"--surrogates", "twins"}, "no surrogate kind"},
        {{"--surrogates", "block"}, "--block-length"},
        {{"--surrogates", "ft", "--block-length", "4"}, "--block-length belongs to --surrogates block"},
        {{"--surrogates", "ft", "--window", "100"}, "leave out --window"},
        {{"--surrogates", "ft", "--surrogate-count", "0"}, "--surrogate-count 0"},
        {{"--twin-distance", "3"}, "--twin-distance needs --surrogates KIND"},
        {{"--surrogates", "shuffle", "--twin-distance", "3"}, "--twin-distance belongs to --surrogates twin"},
        {{"--surrogates", "twin", "--twin-distance", "-1"}, "--twin-distance -1"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> all = {logistic, "-e", "0.1", "-q"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = scanRun(ws, all);
        // Status 2 marks a command line that is refused, and nothing may reach standard output
        // then.
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(ScanBands, EveryWindowRowCarriesTheBand) {
    Workspace ws;
    std::string sawtooth;
    // Values repeat every 10 points and otherwise differ by at least 1, so with -e 0.5 the plot is
    // unbroken diagonals 10 apart. In a window of 57 the shortest, at offset 50, is 7 long, above
    // both lmin values; DET is 1 whichever lines a resample draws.
    for (int i = 0; i < 600; ++i) sawtooth += std::to_string(i % 10) + "\n";
    ws.write("saw.txt", sawtooth);
    const Outcome o = scanRun(ws, {"saw.txt", "-e", "0.5", "--window", "57", "--step", "20", "--bands", "--seed", "3",
                                   "--bootstrap", "50", "--lmin", "2,3", "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsv(o.out);
    const std::vector<std::string>& header = rows[0];
    ASSERT_EQ(header.back(), "TT_outside");
    EXPECT_EQ(header[header.size() - 12], "DET_band_low");
    // Windows start every 20 points: (600 - 57) / 20 + 1 = 28 in whole numbers, with one row for
    // each lmin.
    ASSERT_EQ(rows.size(), 1 + 2 * 28u);
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][column(header, "DET_band_low")], "1");
        EXPECT_EQ(rows[r][column(header, "DET_band_high")], "1");
        // DET equals both ends of its band here, and a value on the edge counts as inside.
        EXPECT_EQ(rows[r][column(header, "DET_outside")], "0");
    }
    // The same seed, the same bands; refusals name what is missing.
    EXPECT_EQ(scanRun(ws, {"saw.txt", "-e", "0.5", "--window", "57", "--step", "20", "--bands", "--seed", "3",
                           "--bootstrap", "50", "--lmin", "2,3", "-q"}).out, o.out);
    const Outcome noWindow = scanRun(ws, {"saw.txt", "-e", "0.5", "--bands"});
    EXPECT_EQ(noWindow.status, 2);
    EXPECT_NE(noWindow.err.find("--window"), std::string::npos);
    const Outcome noBands = scanRun(ws, {"saw.txt", "-e", "0.5", "--window", "50", "--alpha", "0.1"});
    EXPECT_EQ(noBands.status, 2);
    EXPECT_NE(noBands.err.find("--alpha needs --bands"), std::string::npos);
}

}  // namespace
