// tesk-scan --network and --nodes: every network cell equals the library's
// network of the row's vectors at the row's threshold, for thresholds, rates
// and windows; the node table is the one network's nodes; what has no single
// network is refused in one line.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "frontend_binary.h"
#include "network.h"
#include "random.h"
#include "table_writer.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;

// Keys each data row by the names in the first line. It reads the main table and the .tsv node
// file alike. A trailing empty cell produces no entry, because getline stops at the end of the
// line, so .at() on that column throws.
std::vector<std::map<std::string, std::string>> tsvRows(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    auto cells = [](const std::string& l) {
        std::vector<std::string> out;
        std::string cell;
        std::istringstream s(l);
        while (std::getline(s, cell, '\t')) out.push_back(cell);
        return out;
    };
    std::getline(in, line);
    const std::vector<std::string> header = cells(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> c = cells(line);
        std::map<std::string, std::string> row;
        // Stops at the shorter of header and row, so surplus cells are dropped and missing ones
        // stay absent.
        for (size_t k = 0; k < header.size() && k < c.size(); ++k) row[header[k]] = c[k];
        rows.push_back(row);
    }
    return rows;
}

std::string text(double v) { return std::isnan(v) ? "NaN" : scan::shortestDouble(v); }

TEST(ScanNetwork, RowsAreTheLibrarysNetworksOfTheirVectors) {
    Workspace ws;
    testrandom::Random random(5);
    std::vector<float> x(300);
    std::string file;
    // The same values go to the library as floats and to the program as text, so shortestFloat has
    // to keep them exact for the string comparisons below to hold.
    for (float& v : x) {
        v = random.unit();
        file += scan::shortestFloat(v) + "\n";
    }
    ws.write("x.txt", file);
    // Covers a list of thresholds with embedding, a rate with windows, and windows under the
    // maximum norm. Windows of 120 points at step 90 fit the 300 points exactly, starting at 0, 90
    // and 180.
    const std::vector<std::vector<std::string>> runs = {
        {"-e", "0.05,0.2", "-m", "2"}, {"-r", "0.1", "--window", "120", "--step", "90", "-w", "3"},
        {"-e", "0.1", "--window", "100", "--norm", "max"}};
    for (const auto& args : runs) {
        std::vector<std::string> all = {"x.txt", "--network", "-q", "-j", "3"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = ws.runProgram(TESK_SCAN_BINARY, all);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto rows = tsvRows(o.out);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows) {
            recurrence::Parameters p;
            const int64_t first = std::stoll(row.at("first_point")), last = std::stoll(row.at("last_point"));
            // Both ends are inclusive in the table, so a row from 90 to 209 yields 120 values. The
            // library sees just this slice, as if the window were a series of its own.
            p.x.assign(x.begin() + first, x.begin() + last + 1);
            p.m = std::stoi(row.at("m"));
            p.w = std::stoi(row.at("w"));
            p.norm = row.at("norm") == "max" ? tesk::MAX : tesk::EUCLIDEAN;
            // For the rate run this is the threshold the program derived from the rate. The test
            // checks the network at that threshold, not the derivation.
            const recurrence::Network net = recurrence::network(p, std::stof(row.at("threshold")), {});
            SCOPED_TRACE(o.out);
            EXPECT_EQ(row.at("edges"), std::to_string(net.edges));
            EXPECT_EQ(row.at("density"), text(net.density));
            EXPECT_EQ(row.at("transitivity"), text(net.transitivity));
            EXPECT_EQ(row.at("global_clustering"), text(net.global_clustering));
            EXPECT_EQ(row.at("assortativity"), text(net.assortativity));
            EXPECT_EQ(row.at("degree_mean"), text(net.degree_mean));
            EXPECT_EQ(row.at("degree_max"), std::to_string(net.degree_max));
            EXPECT_EQ(std::stoll(row.at("nPoints")), 2 * net.edges);  // w >= 1: every edge twice, no diagonal
        }
    }
}

TEST(ScanNetwork, NodesOfThePeersSixNodeGraph) {
    Workspace ws;
    ws.write("six.txt", "4 11\n14 13\n19 17\n13 5\n13 17\n3 13\n");
    // Two points are linked when both coordinates differ by at most 9.5. That gives seven edges:
    // 0-3, 0-4, 0-5, 1-2, 1-3, 1-4 and 2-4. Points 0 and 1 differ by 10 in the first coordinate
    // and stay apart.
    const Outcome o = ws.runProgram(TESK_SCAN_BINARY, {"six.txt", "--norm", "max", "-e", "9.5", "--nodes", "nodes.csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("transitivity"), std::string::npos);  // the columns come with --network only
    // The whole file is compared, so the comma separator, the row order and the number format are
    // fixed too. The one triangle is 1-2-4. Node 1 has three neighbours, hence three pairs, of
    // which one is linked: 1/3. Node 5 has a single neighbour and gets clustering 0.
    EXPECT_EQ(ws.read("nodes.csv"),
              "node,degree,triangles,clustering\n0,3,0,0\n1,3,1,0.3333333333333333\n2,2,1,1\n3,2,0,0\n"
              "4,3,1,0.3333333333333333\n5,1,0,0\n");
}

TEST(ScanNetwork, PathsJoinTheColumnsAndTheNodes) {
    Workspace ws;
    ws.write("six.txt", "4 11\n14 13\n19 17\n13 5\n13 17\n3 13\n");
    const Outcome o = ws.runProgram(TESK_SCAN_BINARY, {"six.txt", "--norm", "max", "-e", "9.5", "--network", "--paths",
                                                       "--nodes", "nodes.tsv"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = tsvRows(o.out);
    ASSERT_EQ(rows.size(), 1u);
    // The distances from nodes 0 to 5 sum to 7, 8, 9, 8, 7 and 11, which is 50 over 30 ordered
    // pairs, or 5/3. The graph is connected, so the average over connected pairs and the one over
    // all pairs agree.
    EXPECT_EQ(rows[0].at("path_length_connected"), text(5.0 / 3));
    EXPECT_EQ(rows[0].at("path_length_all"), text(5.0 / 3));
    // The longest shortest path has three steps, for example 5-0-4-2.
    EXPECT_EQ(rows[0].at("diameter"), "3");
    const auto nodes = tsvRows(ws.read("nodes.tsv"));
    // Each unordered pair counts once, and equal shortest paths share it. Node 0 lies on the way
    // from 5 to each of 1, 2, 3 and 4, which makes 4, and on one of the two paths between 3 and 4,
    // which adds 0.5.
    const char* betweenness[] = {"4.5", "1.5", "0", "1", "3", "0"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(nodes[i].at("betweenness"), betweenness[i]);
    // Five other nodes divided by the distance sum of node 5: 1 + 2 + 2 + 3 + 3 = 11.
    EXPECT_EQ(nodes[5].at("closeness"), text(5.0 / 11));
    // --paths extends the output of --network or --nodes, and with neither of them it is refused.
    const Outcome alone = ws.runProgram(TESK_SCAN_BINARY, {"six.txt", "-e", "9.5", "--paths"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--paths"), std::string::npos);
}

TEST(ScanNetwork, RefusesWhatHasNoSingleNetwork) {
    Workspace ws;
    ws.write("x.txt", "0.1\n0.5\n0.3\n0.9\n0.2\n0.7\n");
    // A node table needs exactly one network, so two thresholds or several windows are refused.
    // The last case names the input file as the node output.
    const std::vector<std::vector<std::string>> refused = {
        {"x.txt", "--cross", "x.txt", "-e", "0.2", "--network"},
        {"x.txt", "-e", "0.1,0.2", "--nodes", "n.tsv"},
        {"x.txt", "-e", "0.2", "--window", "3", "--nodes", "n.tsv"},
        {"x.txt", "--correlation-sum", "--network"},
        {"x.txt", "-e", "0.2", "--nodes", "x.txt"}};
    for (const auto& args : refused) {
        const Outcome o = ws.runProgram(TESK_SCAN_BINARY, args);
        EXPECT_NE(o.status, 0) << args.back();
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        // The message has to start with the name of a long option right after the ERROR prefix.
        EXPECT_NE(o.err.find("ERROR: --"), std::string::npos) << o.err;
    }
    // Holds the program to refusing before it opens the node file for writing: the input named as
    // output must keep its contents.
    EXPECT_EQ(ws.read("x.txt"), "0.1\n0.5\n0.3\n0.9\n0.2\n0.7\n");
}

}  // namespace
