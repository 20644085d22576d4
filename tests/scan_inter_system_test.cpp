// tesk-scan --inter-system: every inter-system cell equals the library's
// network of the row's vectors at the row's three thresholds, for thresholds,
// rates and windows, in the network column group; thresholds that are
// missing or contradict one another are refused in one line naming the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "frontend_binary.h"
#include "network.h"
#include "random.h"
#include "scan_tables.h"
#include "table_writer.h"

namespace {

using frontend_test::Outcome;
using frontend_test::Workspace;

// Formats a library value the way the table is expected to print it, so cells can be compared as
// strings. NaN gets its own branch because comparing NaN as a number would fail even when both
// sides agree.
std::string text(double v) { return std::isnan(v) ? "NaN" : scan::shortestDouble(v); }

// The header vector keeps the column order, which the position checks need. The maps give access
// by name but lose that order.
struct Table {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

// Empty output throws at cells.at(0). A row shorter than the header simply lacks the missing keys,
// so a later row.at(name) throws rather than comparing against an empty string.
Table read(const std::string& out) {
    const auto cells = scantables::tsv(out);
    Table t;
    t.header = cells.at(0);
    for (size_t r = 1; r < cells.size(); ++r) {
        std::map<std::string, std::string> row;
        for (size_t k = 0; k < t.header.size() && k < cells[r].size(); ++k) row[t.header[k]] = cells[r][k];
        t.rows.push_back(row);
    }
    return t;
}

TEST(ScanInterSystem, RowsAreTheLibrarysNetworksOfTheirVectors) {
    Workspace ws;
    // The fixed seed gives the same series on each run, so a failure can be repeated.
    testrandom::Random random(17);
    std::vector<float> x(260), y(260);
    std::string xs, ys;
    for (size_t k = 0; k < x.size(); ++k) {
        x[k] = random.unit();
        // The library works on x itself while the program reads this text. The exact comparisons
        // below hold only if the text reads back as the same float.
        xs += scan::shortestFloat(x[k]) + "\n";
    }
    for (size_t k = 0; k < y.size(); ++k) {
        // y follows x three points ahead plus noise, so the two systems are related without being
        // equal. The index wraps, for example k = 257 uses x[0], and x must be filled completely
        // before this loop.
        y[k] = 0.6f * x[(k + 3) % x.size()] + 0.4f * random.unit();
        ys += scan::shortestFloat(y[k]) + "\n";
    }
    ws.write("x.txt", xs);
    ws.write("y.txt", ys);
    // The runs cover paired lists of thresholds, a separate second threshold, windows, rates, and
    // rates together with --network. In the second run, windows of 120 points at step 70 fit the
    // 260 points exactly, starting at 0, 70 and 140.
    const std::vector<std::vector<std::string>> runs = {
        {"-e", "0.05,0.1", "--threshold-cross", "0.08,0.06", "-m", "2"},
        {"-e", "0.1", "--threshold2", "0.07", "--threshold-cross", "0.09", "--window", "120", "--step", "70", "-w", "3"},
        {"-r", "0.05", "--rate2", "0.08", "--rate-cross", "0.06", "--window", "100", "--norm", "max"},
        {"-r", "0.05,0.1", "--rate2", "0.08,0.1", "--rate-cross", "0.06,0.03", "--network"}};
    for (const auto& args : runs) {
        std::vector<std::string> all = {"x.txt", "--joint", "y.txt", "--inter-system", "-q", "-j", "3"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = ws.runProgram(TESK_SCAN_BINARY, all);
        ASSERT_EQ(o.status, 0) << o.err;
        const Table t = read(o.out);
        SCOPED_TRACE(o.out);
        // After the measures (and --network's columns), in the network group.
        const auto at = std::find(t.header.begin(), t.header.end(), "threshold_cross");
        ASSERT_NE(at, t.header.end());
        // The group's left neighbour depends on the run: --network puts its own columns in
        // between, ending in degree_max, and without it the measures end in T2.
        EXPECT_EQ(*(at - 1), std::find(args.begin(), args.end(), "--network") != args.end() ? "degree_max" : "T2");
        EXPECT_EQ(*(at + 1), "rate_cross");
        EXPECT_EQ(t.header.back(), "degree_max_y");
        ASSERT_FALSE(t.rows.empty());
        for (const auto& row : t.rows) {
            recurrence::Parameters p;
            // last_point is inclusive, hence the + 1 in the slices. A row from 70 to 189 gives 120
            // values, and x and y are cut at the same places.
            const int64_t first = std::stoll(row.at("first_point")), last = std::stoll(row.at("last_point"));
            p.x.assign(x.begin() + first, x.begin() + last + 1);
            p.y.assign(y.begin() + first, y.begin() + last + 1);
            // The settings come from the row and not from args, so the values the program filled
            // in by default are used too. A norm other than "max" is taken as Euclidean.
            p.m = std::stoi(row.at("m"));
            p.w = std::stoi(row.at("w"));
            p.norm = row.at("norm") == "max" ? tesk::MAX : tesk::EUCLIDEAN;
            // Parsed as float because the library takes float thresholds. In rate runs these are
            // the thresholds the program derived, so the network is rebuilt from what the row
            // states.
            const recurrence::InterSystemThresholds e{std::stof(row.at("threshold")), std::stof(row.at("threshold2")),
                                                      std::stof(row.at("threshold_cross"))};
            // The cell is empty when thresholds were given directly. With a rate, the cross
            // threshold is computed again from the slices and must match to the last bit.
            if (!row.at("rate_cross").empty()) {
                EXPECT_EQ(e.eCross, recurrence::interSystemCrossThreshold(p, std::stod(row.at("rate_cross"))));
            }
            const recurrence::InterSystemNetwork net = recurrence::interSystemNetwork(p, e, {});
            EXPECT_EQ(row.at("cross_edges"), std::to_string(net.cross_edges));
            EXPECT_EQ(row.at("cross_density"), text(net.cross_density));
            // The xy and yx measures differ in general, so checking both would reveal swapped
            // directions. Below, cells are sampled from the x side and the y side for the same
            // reason.
            EXPECT_EQ(row.at("cross_transitivity_xy"), text(net.cross_transitivity_xy));
            EXPECT_EQ(row.at("cross_transitivity_yx"), text(net.cross_transitivity_yx));
            EXPECT_EQ(row.at("cross_global_clustering_xy"), text(net.cross_global_clustering_xy));
            EXPECT_EQ(row.at("cross_global_clustering_yx"), text(net.cross_global_clustering_yx));
            EXPECT_EQ(row.at("edges_x"), std::to_string(net.x.edges));
            EXPECT_EQ(row.at("transitivity_x"), text(net.x.transitivity));
            EXPECT_EQ(row.at("assortativity_y"), text(net.y.assortativity));
            EXPECT_EQ(row.at("global_clustering_y"), text(net.y.global_clustering));
            EXPECT_EQ(row.at("degree_max_y"), std::to_string(net.y.degree_max));
        }
    }
}

TEST(ScanInterSystem, RefusesMissingAndContradictoryThresholds) {
    Workspace ws;
    ws.write("x.txt", "0.1 1\n0.5 2\n0.3 3\n0.9 4\n0.2 5\n0.7 6\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;  // options the message must name
    };
    // Valid base arguments apart from the thresholds: one file serves as both systems, and -c 1
    // selects a column of the two-column input. Each case built on it then adds one fault.
    const std::vector<std::string> two = {"x.txt", "--joint", "x.txt", "-c", "1", "--inter-system"};
    // Copies the base before appending, so cases cannot affect one another.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = two;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Some pairs are incomplete, such as a cross threshold without --inter-system, and others
    // conflict, such as --rate2 with --threshold-cross. Lists must also match in length: two
    // values for -e against one for --threshold-cross is refused.
    const std::vector<Case> cases = {
        {{"x.txt", "-e", "0.2", "--inter-system", "--threshold-cross", "0.2"}, {"--inter-system", "--joint"}},
        {{"x.txt", "--joint", "x.txt", "-e", "0.2", "--threshold-cross", "0.2"}, {"--threshold-cross", "--inter-system"}},
        {with({"-e", "0.2"}), {"--threshold-cross"}},
        {with({"-e", "0.2,0.3", "--threshold-cross", "0.2"}), {"--threshold", "--threshold-cross"}},
        {with({"-r", "0.2", "--rate2", "0.2"}), {"--rate-cross"}},
        {with({"-r", "0.2", "--rate-cross", "0.2"}), {"--rate2"}},
        {with({"-r", "0.2", "--rate2", "0.2", "--threshold-cross", "0.1"}), {"--threshold-cross", "--rate-cross"}},
        {with({"-e", "0.2", "--rate-cross", "0.1"}), {"--rate-cross", "--threshold-cross"}},
        {with({"--threshold-sd", "0.2"}), {"--threshold-sd"}},
        {with({"-n", "op"}), {"--norm"}},
        {with({"-e", "0.2", "--threshold-cross", "0.2", "--nodes", "n.tsv"}), {"--nodes"}},
        {with({"-e", "0.2", "--threshold-cross", "0.2", "-C", "1,2"}), {"-C", "-c"}},
        {with({"--neighbours", "2", "--threshold-cross", "0.2"}), {"--inter-system", "--neighbours"}}};
    for (const Case& c : cases) {
        const Outcome o = ws.runProgram(TESK_SCAN_BINARY, c.args);
        EXPECT_NE(o.status, 0) << o.err;
        // Exactly one newline on stderr, which rules out both a silent failure and a message
        // followed by usage text.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        for (const std::string& name : c.named) EXPECT_NE(o.err.find(name), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty());
    }
}

}  // namespace
