// tesk-scan on two real series: columns of one table against two cut files,
// a threshold and a rate per series of a joint plot against the library on
// each series alone, normalisation against the library's values written out,
// and the refusals of what does not fit together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_binary.h"
#include "table_writer.h"
#include "tesk.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;

// Runs tesk-scan on two series and holds its rows against a second source for the same numbers:
// another run on files written for the purpose, or the recurrence library called in the test
// itself. record makes the data, columnText writes it as a table, scanRun runs the binary, and
// parseTsv turns standard output into rows keyed by column name, so cells are compared as text.
// Floats from the library go through shortestFloat first, to have the form the program prints. The
// last test works through a list of refusals, each with its exit status and message.
Outcome scanRun(const Workspace& ws, const std::vector<std::string>& args) {
    return ws.runProgram(TESK_SCAN_BINARY, args);
}

using Row = std::map<std::string, std::string>;

std::vector<Row> parseTsv(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    auto cells = [](const std::string& l) {
        // Starting with one empty cell makes n tabs give n + 1 cells, so empty cells survive: a,
        // tab, tab, b becomes three cells with the middle one empty.
        std::vector<std::string> out(1);
        for (char c : l) {
            if (c == '\t')
                out.emplace_back();
            else
                out.back().push_back(c);
        }
        return out;
    };
    std::getline(in, line);
    const std::vector<std::string> header = cells(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> values = cells(line);
        Row row;
        // A row with too few cells is filled up with empty ones, and cells beyond the header are
        // dropped.
        for (size_t k = 0; k < header.size(); ++k) row[header[k]] = k < values.size() ? values[k] : "";
        rows.push_back(row);
    }
    return rows;
}

// A record of three columns in very different units (an index near 100, a
// rate near 0.05, a count near 3000), every value exact in a float.
struct Record {
    std::vector<float> a, b, c;
};

Record record(size_t N) {
    Record r;
    for (size_t p = 0; p < N; ++p) {
        const double s = static_cast<double>(p);
        // Rounding in steps of 1/64 keeps the value exact: it is at most 107, and 107 * 64 = 6848
        // fits in 13 bits of a float's 24. b does the same in steps of 1/4096 and c in whole
        // numbers.
        r.a.push_back(static_cast<float>(std::round((100 + 5 * std::sin(s / 9) + 2 * std::sin(s / 2.3)) * 64) / 64));
        r.b.push_back(static_cast<float>(std::round((0.05 + 0.01 * std::cos(s / 13) * std::sin(s / 3.1)) * 4096) / 4096));
        r.c.push_back(static_cast<float>(std::round(3000 + 400 * std::sin(s / 5.7 + 1))));
    }
    return r;
}

// Takes the row count from the first column, so there must be at least one column and the others
// must be as long. An empty header writes no header line. shortestFloat gives text that reads back
// as the same float, so the program works on the very values the test holds.
std::string columnText(const std::vector<std::vector<float>>& columns, const std::string& header, char delimiter) {
    std::string text = header.empty() ? "" : header + "\n";
    for (size_t p = 0; p < columns[0].size(); ++p) {
        for (size_t q = 0; q < columns.size(); ++q)
            text += (q ? std::string(1, delimiter) : "") + scan::shortestFloat(columns[q][p]);
        text += "\n";
    }
    return text;
}

// Every cell but those that name the files and columns.
void expectSameRows(const std::vector<Row>& got, const std::vector<Row>& want, const std::string& where) {
    // A failed ASSERT leaves this function only, before the loop could index past the shorter
    // table; the caller goes on. The check for empty tables keeps two runs without rows from
    // passing as equal.
    ASSERT_EQ(got.size(), want.size()) << where;
    ASSERT_FALSE(got.empty()) << where;
    // Columns are taken from want: one missing in got throws from at(), one extra in got goes
    // unnoticed.
    for (size_t r = 0; r < got.size(); ++r)
        for (const auto& [column, value] : want[r]) {
            const bool names = column == "file" || column == "file2" || column == "columns" || column == "columns2";
            if (!names) {
                EXPECT_EQ(got[r].at(column), value) << where << ", row " << r << ", column " << column;
            }
        }
}

TEST(ScanTwoSeries, ColumnsOfOneTableEqualTwoFilesCutFromIt) {
    Workspace ws;
    const Record rec = record(240);
    ws.write("macro.csv", columnText({rec.a, rec.b, rec.c}, "index,rate,count", ','));
    ws.write("index.txt", columnText({rec.a}, "", '\t'));
    ws.write("rate.txt", columnText({rec.b}, "", '\t'));
    ws.write("index_count.txt", columnText({rec.a, rec.c}, "", '\t'));
    const std::vector<std::string> common = {"-m", "2,3", "-t", "2", "-e", "0.5,2"};
    // args is a copy, so the shared options can be appended to it. The status check is an EXPECT
    // because an ASSERT, which returns without a value, does not compile in a lambda that returns
    // rows.
    auto rows = [&](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        const Outcome o = scanRun(ws, args);
        EXPECT_EQ(o.status, 0) << o.err;
        return parseTsv(o.out);
    };
    // One column is picked by name and one by position; position 2 is rate, counted from 1.
    // columns2 repeats the choice as it was typed.
    const std::vector<Row> cross = rows({"macro.csv", "--cross", "macro.csv", "-c", "index", "-C", "2"});
    expectSameRows(cross, rows({"index.txt", "--cross", "rate.txt"}), "cross");
    EXPECT_EQ(cross[0].at("columns2"), "2");
    EXPECT_EQ(cross[0].at("threshold2"), "");
    // A joint plot may pair two columns with one, as each series has distances of its own. The
    // threshold lists go pairwise: 0.5 with 0.01, then 2 with 0.02.
    const std::vector<Row> joint =
        rows({"macro.csv", "--joint", "macro.csv", "-c", "index,count", "-C", "rate", "--threshold2", "0.01,0.02"});
    expectSameRows(joint, rows({"index_count.txt", "--joint", "rate.txt", "--threshold2", "0.01,0.02"}), "joint");
    EXPECT_EQ(joint[0].at("columns2"), "rate");
    EXPECT_EQ(joint[0].at("threshold2"), "0.01");
}

TEST(ScanTwoSeries, EachSeriesTakesItsOwnThresholdAndRate) {
    Workspace ws;
    const Record rec = record(300);
    ws.write("macro.tsv", columnText({rec.a, rec.b}, "", '\t'));
    recurrence::Parameters p;
    p.kind = tesk::JRP;
    p.x = rec.a;
    p.y = rec.b;
    p.m = 2;
    // Each rate is met by one series on its own, not by the joint plot, where a point needs both
    // series to recur. e2 has to be set before run, which gets only the first threshold as an
    // argument.
    const float ex = recurrence::thresholdForRate(recurrence::seriesAlone(p, 0), 0.05).e;
    const float ey = recurrence::thresholdForRate(recurrence::seriesAlone(p, 1), 0.2).e;
    p.e2 = ey;
    const recurrence::Result expected = recurrence::run(p, ex);

    const Outcome rates = scanRun(ws, {"macro.tsv", "-c", "1", "--joint", "macro.tsv", "-C", "2", "-m", "2", "-r",
                                       "0.05", "--rate2", "0.2"});
    ASSERT_EQ(rates.status, 0) << rates.err;
    const std::vector<Row> rows = parseTsv(rates.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("threshold"), scan::shortestFloat(ex));
    EXPECT_EQ(rows[0].at("threshold2"), scan::shortestFloat(ey));
    EXPECT_EQ(rows[0].at("rate"), "0.05");
    EXPECT_EQ(rows[0].at("rate2"), "0.2");
    EXPECT_EQ(rows[0].at("nPoints"), std::to_string(expected.nPoints));
    EXPECT_EQ(rows[0].at("RR"), scan::shortestFloat(expected.RR));
    // The same as the two thresholds given.
    const Outcome fixed = scanRun(ws, {"macro.tsv", "-c", "1", "--joint", "macro.tsv", "-C", "2", "-m", "2", "-e",
                                       scan::shortestFloat(ex), "--threshold2", scan::shortestFloat(ey)});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    const std::vector<Row> fixedRows = parseTsv(fixed.out);
    for (const char* column : {"threshold", "threshold2", "nPoints", "DET", "LAM", "T2"})
        EXPECT_EQ(fixedRows.at(0).at(column), rows[0].at(column)) << column;

    // Spreads: each series its own.
    const Outcome spread = scanRun(ws, {"macro.tsv", "-c", "1", "--joint", "macro.tsv", "-C", "2", "--threshold-sd",
                                        "0.3"});
    ASSERT_EQ(spread.status, 0) << spread.err;
    const Row s = parseTsv(spread.out).at(0);
    // One option gives two thresholds: the same 0.3 is applied to the spread of each series, so a,
    // near 100, and b, near 0.05, get very different distances.
    EXPECT_EQ(s.at("threshold"), scan::shortestFloat(recurrence::thresholdFromSpread(rec.a, 0.3)));
    EXPECT_EQ(s.at("threshold2"), scan::shortestFloat(recurrence::thresholdFromSpread(rec.b, 0.3)));

    // Windows: each window its own pair of thresholds.
    const Outcome windows = scanRun(ws, {"macro.tsv", "-c", "1", "--joint", "macro.tsv", "-C", "2", "-m", "2", "-r",
                                         "0.05", "--rate2", "0.2", "--window", "100", "--step", "50"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    // The window is 100 points with a step of 50, so 300 points give (300 - 100) / 50 + 1 = 5
    // windows, each with thresholds found anew for the two rates.
    const std::vector<recurrence::WindowResult> library = recurrence::windows(p, {100, 50, 0, 0.05, 0.2});
    const std::vector<Row> windowRows = parseTsv(windows.out);
    ASSERT_EQ(windowRows.size(), library.size());
    for (size_t k = 0; k < library.size(); ++k) {
        EXPECT_EQ(windowRows[k].at("threshold"), scan::shortestFloat(library[k].result.e));
        EXPECT_EQ(windowRows[k].at("threshold2"), scan::shortestFloat(library[k].result.e2.value()));
        EXPECT_EQ(windowRows[k].at("nPoints"), std::to_string(library[k].result.nPoints));
    }
}

TEST(ScanTwoSeries, NormalisedSeriesAreTheLibrarysValues) {
    Workspace ws;
    const Record rec = record(200);
    ws.write("raw.csv", columnText({rec.a, rec.c}, "", ','));
    for (recurrence::Normalization how : {recurrence::Normalization::ZScore, recurrence::Normalization::Unit}) {
        const std::string name = recurrence::normalizationName(how);
        // normalized takes the rows one after another, a0, c0, a1, c1 and so on, with the column
        // count 2, so that each column is normalised by itself. The loop below takes the columns
        // apart again.
        const std::vector<float> flat = recurrence::normalized(
            [&] {
                std::vector<float> v;
                for (size_t p = 0; p < rec.a.size(); ++p) v.insert(v.end(), {rec.a[p], rec.c[p]});
                return v;
            }(),
            2, how);
        std::vector<float> first, second;
        for (size_t p = 0; p < flat.size(); p += 2) {
            first.push_back(flat[p]);
            second.push_back(flat[p + 1]);
        }
        ws.write("normalised.csv", columnText({first, second}, "", ','));
        const std::vector<std::string> common = {"-m", "2", "-r", "0.1"};
        std::vector<std::string> raw = {"raw.csv", "--normalise", name};
        raw.insert(raw.end(), common.begin(), common.end());
        std::vector<std::string> done = {"normalised.csv"};
        done.insert(done.end(), common.begin(), common.end());
        const Outcome a = scanRun(ws, raw), b = scanRun(ws, done);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        const std::vector<Row> rows = parseTsv(a.out), want = parseTsv(b.out);
        EXPECT_EQ(rows.at(0).at("normalize"), name);
        for (const char* column : {"threshold", "nPoints", "DET", "L", "TT"})
            EXPECT_EQ(rows.at(0).at(column), want.at(0).at(column)) << name << ", " << column;
    }
}

TEST(ScanTwoSeries, RefusesWhatDoesNotFitTogether) {
    Workspace ws;
    const Record rec = record(60);
    ws.write("two.csv", columnText({rec.a, rec.b}, "x,y", ','));
    ws.write("short.csv", columnText({std::vector<float>(rec.a.begin(), rec.a.begin() + 50)}, "", ','));
    ws.write("flat.csv", columnText({rec.a, std::vector<float>(60, 2.5f)}, "", ','));
    // Status 2 is for options that do not fit together or values that are not known, 1 for trouble
    // found only in the data: a constant column, or 60 rows against 50. says is a fragment of the
    // message, name a label for failures.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"-C of an RP", {"two.csv", "-C", "2", "-e", "1"}, 2, "give --cross FILE or --joint FILE"},
        {"-C of another count under --cross", {"two.csv", "--cross", "two.csv", "-c", "1", "-C", "1,2", "-e", "1"}, 2,
         "vectors of one shape"},
        {"--threshold2 of a CRP", {"two.csv", "--cross", "two.csv", "-e", "1", "--threshold2", "1"}, 2, "--joint FILE"},
        {"--threshold2 alone", {"two.csv", "--joint", "two.csv", "-r", "0.1", "--threshold2", "1"}, 2,
         "give --threshold as well"},
        {"lists of other lengths", {"two.csv", "--joint", "two.csv", "-e", "1,2", "--threshold2", "1"}, 2,
         "pair up one by one"},
        {"--rate2 alone", {"two.csv", "--joint", "two.csv", "-e", "1", "--rate2", "0.1"}, 2, "give --rate as well"},
        {"--rate2 with surrogates",
         {"two.csv", "--joint", "two.csv", "-r", "0.1", "--rate2", "0.1", "--surrogates", "shuffle"}, 2,
         "leave out --rate2"},
        {"correlation sum per series",
         {"two.csv", "--joint", "two.csv", "--correlation-sum", "-e", "1", "--threshold2", "1"}, 2,
         "leave out --threshold2"},
        {"unknown normalisation", {"two.csv", "--normalize", "minmax", "-e", "1"}, 2, "use zscore, unit or none"},
        {"constant column", {"flat.csv", "--normalize", "unit", "-e", "1"}, 1, "flat.csv: --normalize unit: Column 2 is constant"},
        {"joint rows differ", {"two.csv", "--joint", "short.csv", "-e", "1"}, 1, "as many rows in both"},
        {"surrogates of another shape",
         {"two.csv", "--joint", "two.csv", "-C", "1", "-e", "1", "--surrogates", "shuffle"}, 2,
         "pick as many columns with -C as with -c"},
    };
    for (const auto& c : cases) {
        const Outcome o = scanRun(ws, c.args);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.name << ": " << o.err;
        // One ERROR line; a note on the columns of a header file taken whole may come before it.
        const size_t error = o.err.rfind("ERROR: ");
        EXPECT_TRUE(error == 0 || (error != std::string::npos && o.err.rfind("NOTE: ", 0) == 0)) << c.name << ": " << o.err;
        // Counts line ends from the last ERROR on; exactly one means the message is a single line
        // with nothing after it. Without any ERROR the count starts at 0, which keeps the iterator
        // valid, as npos would not.
        EXPECT_EQ(std::count(o.err.begin() + static_cast<std::ptrdiff_t>(error == std::string::npos ? 0 : error),
                             o.err.end(), '\n'),
                  1)
            << c.name << ": " << o.err;
    }
}

}  // namespace
