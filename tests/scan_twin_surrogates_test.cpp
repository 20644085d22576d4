// tesk-scan --surrogates twin: each surrogate's row is a plain run on the twin
// surrogate of the data's own twins, no byte moves with the thread count, and
// --twin-distance goes with twin surrogates alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend_binary.h"
#include "scan_tables.h"
#include "surrogates.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;
using scantables::tsv;

const std::string logistic = std::string(TESK_SOURCE_DIR) + "/examples/logistic.txt";

Outcome scanRun(const Workspace& ws, const std::vector<std::string>& args) { return ws.runProgram(TESK_SCAN_BINARY, args); }

using scantables::column;

TEST(ScanTwinSurrogates, EachSurrogateIsTheWalkOverTheDatasTwins) {
    Workspace ws;
    std::vector<std::string> args = {logistic, "-m", "2", "-e", "0.2", "--surrogates", "twin", "--twin-distance", "3",
                                     "--surrogate-count", "6", "--seed", "5", "-q", "--surrogate-table"};
    std::vector<std::string> one = args, many = args;
    one.insert(one.end(), {"one.tsv", "-j", "1"});
    many.insert(many.end(), {"many.tsv", "-j", "7"});
    const Outcome a = scanRun(ws, one), b = scanRun(ws, many);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(ws.read("one.tsv"), ws.read("many.tsv"));
    const auto table = tsv(ws.read("one.tsv"));
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[1][column(table[0], "surrogates")], "twin");

    // Surrogate 4 made here from the twins of the data at its threshold.
    recurrence::Parameters p;
    p.m = 2;
    std::ifstream in(logistic);
    for (std::string line; std::getline(in, line);) p.x.push_back(std::strtof(line.c_str(), nullptr));
    const surrogates::Twins twins = surrogates::findTwins(p, 0.2f, 3);
    ASSERT_GT(twins.twinPairs(), 0);
    std::string text;
    char buffer[32];
    for (float v : surrogates::twinSurrogate(p.x, 1, twins, 5, 4)) {
        std::snprintf(buffer, sizeof buffer, "%.9g\n", v);
        text += buffer;
    }
    ws.write("four.txt", text);
    const Outcome plain = scanRun(ws, {"four.txt", "-m", "2", "-e", "0.2", "-q"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto run = tsv(plain.out);
    for (const char* name : {"nPoints", "RR", "DET", "L", "LAM", "TT", "T2"})
        EXPECT_EQ(table[5][column(table[0], name)], run[1][column(run[0], name)]) << name;
}

}  // namespace
