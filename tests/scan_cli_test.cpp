// tesk-scan run as a user runs it: every value it prints equals, at tesk's
// six digits, what tesk -o writes for the same parameters; its refusals are
// one line with status 2 (options) or 1 (input, output); its tables read back
// through CSV and JSON; its reader takes standard input, headers and columns;
// its pictures open in a real image reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "frontend_binary.h"
#include "scan_options.h"
#include "textformat.h"

namespace {

using frontend_test::Limits;
using frontend_test::Outcome;
using frontend_test::Workspace;

// The trailing slash lets a file name be appended directly. Names without this prefix, such as
// x.txt, are files that a test writes into its own workspace.
const std::string examples = std::string(TESK_SOURCE_DIR) + "/examples/";

// Arguments go in as a list, one string each, so a file name or an empty value needs no quoting.
// Tests that redirect a standard stream or cap the file size pass their own limits.
Outcome scanRun(const Workspace& ws, const std::vector<std::string>& args, Limits limits = {}) {
    return ws.runProgram(TESK_SCAN_BINARY, args, limits);
}

// Cuts at each separator and knows nothing of quotes, so it suits tables whose cells hold no
// separator. An empty line gives no cells.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, separator)) cells.push_back(cell);
    // getline reports no empty cell after a final separator: "a\t" would give one cell where the
    // table has two. This adds the second.
    if (!line.empty() && line.back() == separator) cells.push_back("");
    return cells;
}

using Row = std::map<std::string, std::string>;

// Each row becomes a map from column name to text, so the tests do not depend on column positions.
// Text without data lines gives no rows, and for that reason callers check the number of rows
// before they index.
std::vector<Row> parseTsv(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split(line, '\t');
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> cells = split(line, '\t');
        Row row;
        // A line with too few cells reads as if the rest were empty, and cells beyond the header
        // are dropped.
        for (size_t k = 0; k < header.size(); ++k) row[header[k]] = k < cells.size() ? cells[k] : "";
        rows.push_back(row);
    }
    return rows;
}

// A row's measures as tesk writes them: floats read back as float32 and
// printed with %g at 6 digits.
std::string asTeskLine(const Row& row) {
    // The order here is the order of the cells in the line that teskLine returns; the two are
    // compared as whole strings, so a swap would fail each agreement test.
    const char* const columns[] = {"RR", "DET", "DET_RR", "LAM", "LAM_DET", "L_max", "L", "L_entr",
                                   "DIV", "V_max", "TT", "V_entr", "T1", "T2"};
    std::string line;
    for (const char* column : columns) {
        // at() throws if the column is gone, which fails the test rather than comparing an empty
        // cell. NaN and the two longest lengths are kept as text; the other cells are narrowed to
        // float first, since rounding the longer text straight to 6 digits could differ in the
        // last one.
        const std::string& cell = row.at(column);
        std::string text = cell;
        if (cell != "NaN" && std::string(column) != "L_max" && std::string(column) != "V_max")
            text = textformat::general(std::strtof(cell.c_str(), nullptr), 6);
        line += (line.empty() ? "" : "\t") + text;
    }
    return line + "\n";
}

// Runs tesk once for one parameter set and returns the data line of its table without the header,
// ready to compare with asTeskLine. The checks here are EXPECT, as ASSERT cannot be used in a
// function that returns a value.
std::string teskLine(const Workspace& ws, std::vector<std::string> args) {
    // The same name is used for each call. Without the removal, a run that wrote nothing would
    // leave the previous row to be compared.
    std::remove(ws.path("r.txt").c_str());
    args.insert(args.end(), {"-s", "-o", "r.txt"});
    Outcome o = ws.run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string table = ws.read("r.txt");
    // tesk writes an empty plot's entropies -0; tesk-scan writes 0, the same number.
    std::string line = "\t" + table.substr(table.find('\n') + 1);
    // The tab put in front lets a first cell of -0 match as well. The search starts again from the
    // front after each replacement because neighbours share a tab: in "\t-0\t-0\t" the second
    // match needs the tab that ends the first.
    for (size_t at; (at = line.find("\t-0\t")) != std::string::npos;) line.replace(at, 4, "\t0\t");
    // Takes off the tab that was added for the search.
    return line.substr(1);
}

// {"1", "2"} becomes "1,2", the list form that tesk-scan's options take; an empty vector gives an
// empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

// One scan with lists against tesk once per parameter set.
struct Agreement {
    // The parameter values stay text, so that both programs are given the same spelling. An empty
    // second means a plot of one series, and joint chooses between --joint and --cross when there
    // is a second. An empty e means that the scan gets no threshold option.
    const char* name;
    std::string file, second;
    bool joint;
    // The two programs name the norms differently: tesk's MIN is asked for as manhattan, l1 or min
    // in the cases below.
    const char *teskNorm, *scanNorm;
    std::vector<std::string> m, t, w, e, lmin, vmin;
};
// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Agreement& c) { return out << c.name; }

// Series made here: ties (one decimal) and a second column.
void writeGenerated(const Workspace& ws) {
    // The seed is fixed so that a failure can be repeated. The standard leaves the distribution's
    // algorithm open, so the values may differ between libraries, and no expectation is built on
    // particular ones.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tenths(0, 20);
    std::string one, two;
    for (int k = 0; k < 250; ++k) {
        const int a = tenths(random), b = tenths(random);
        // With a = 13 this writes "1.3". The 21 possible values over 250 rows make many pairs lie
        // at equal distances.
        one += std::to_string(a / 10) + "." + std::to_string(a % 10) + "\n";
        // The first column repeats that of ties.txt. The second is written with an exponent, 13 as
        // "13e-1", so that both readers have to understand this form.
        two += std::to_string(a / 10) + "." + std::to_string(a % 10) + "\t" + std::to_string(b) + "e-1\n";
    }
    ws.write("ties.txt", one);
    ws.write("two.txt", two);
}

class ScanAgrees : public testing::TestWithParam<Agreement> {};

// One scan gets all lists at once; then tesk runs for each combination, and the rows are matched
// by position. This checks the numbers and the order of the rows together.
TEST_P(ScanAgrees, WithTeskAtSixDigits) {
    const Agreement& c = GetParam();
    Workspace ws;
    writeGenerated(ws);
    // In tesk-scan -j sets the number of threads, here 3, so the order of rows must hold with
    // several at work. In the arguments built for tesk further down, -j names the second series
    // instead.
    std::vector<std::string> args = {c.file, "-n", c.scanNorm, "-m", joined(c.m), "-t", joined(c.t), "-w",
                                     joined(c.w), "--lmin", joined(c.lmin), "--vmin", joined(c.vmin), "-j", "3"};
    if (!c.e.empty()) args.insert(args.end(), {"-e", joined(c.e)});
    if (!c.second.empty()) args.insert(args.end(), {c.joint ? "--joint" : "--cross", c.second});
    Outcome o = scanRun(ws, args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::vector<Row> rows = parseTsv(o.out);
    // Order patterns have a threshold of their own and the scan refuses one beside them, while
    // tesk is still given -e 1. The list of one also keeps the product and the loops below at one
    // pass instead of none.
    const std::vector<std::string> thresholds = c.e.empty() ? std::vector<std::string>{"1"} : c.e;
    // This has to stop the test, as the loops below index rows without a check. The Logistic case
    // expects 2 * 1 * 1 * 2 * 2 * 1 = 8 rows.
    ASSERT_EQ(rows.size(), c.m.size() * c.t.size() * c.w.size() * thresholds.size() * c.lmin.size() * c.vmin.size());
    size_t k = 0;
    // The nesting is the expected row order: vmin changes fastest, then lmin, threshold, w and t,
    // and m changes slowest. Swapping two loops would compare rows with the wrong runs.
    for (const std::string& m : c.m)
        for (const std::string& t : c.t)
            for (const std::string& w : c.w)
                for (const std::string& e : thresholds)
                    for (const std::string& l : c.lmin)
                        for (const std::string& v : c.vmin) {
                            std::vector<std::string> tesk = {"-i", c.file, "-n", c.teskNorm, "-m", m, "-t", t, "-w", w,
                                                             "-e", e, "-l", l, "-v", v};
                            if (!c.second.empty()) tesk.insert(tesk.end(), {"-j", c.second});
                            if (c.joint) tesk.push_back("-J");
                            const Row& row = rows[k++];
                            EXPECT_EQ(asTeskLine(row), teskLine(ws, tesk)) << "m " << m << " t " << t << " w " << w
                                                                           << " e " << e << " lmin " << l << " vmin " << v;
                            // The labels are checked as well as the measures, so that a right
                            // result under the wrong parameters does not pass.
                            EXPECT_EQ(row.at("m") + " " + row.at("t") + " " + row.at("w") + " " + row.at("lmin") + " " +
                                          row.at("vmin"),
                                      m + " " + t + " " + w + " " + l + " " + v);
                        }
}

// The cases cover one and two columns, a second series as cross and as joint plot, several norms,
// and w from 0 to 4. The last two read files that writeGenerated puts in the workspace, hence
// their bare names. GoogleTest builds each test's name from the last argument, so the names must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanAgrees,
    testing::Values(
        Agreement{"Logistic", examples + "logistic.txt", "", false, "EUCLIDEAN", "euclidean", {"1", "2"}, {"1"}, {"1"},
                  {"0.05", "0.1"}, {"2", "3"}, {"2"}},
        Agreement{"LorenzEmbedded", examples + "lorenz_x.txt", "", false, "EUCLIDEAN", "euclidean", {"3"}, {"5"},
                  {"0", "4"}, {"1.5"}, {"2"}, {"2", "4"}},
        Agreement{"TwoColumnsMaximum", examples + "lorenz_xy.txt", "", false, "MAX", "max", {"2"}, {"3"}, {"1"},
                  {"2", "4.5"}, {"2"}, {"2"}},
        Agreement{"CrossManhattan", examples + "sine_a.txt", examples + "sine_b.txt", false, "MIN", "manhattan", {"2"},
                  {"10"}, {"1"}, {"0.2"}, {"2"}, {"2"}},
        Agreement{"Joint", examples + "sine_a.txt", examples + "sine_b.txt", true, "EUCLIDEAN", "euclidean", {"1", "2"},
                  {"5"}, {"2"}, {"0.3"}, {"2"}, {"3"}},
        Agreement{"OrderPatterns", examples + "noisy_sine.txt", "", false, "OP", "op", {"3"}, {"2"}, {"1"}, {}, {"2"},
                  {"2"}},
        Agreement{"GeneratedTies", "ties.txt", "", false, "MIN", "l1", {"1", "3"}, {"2"}, {"1"}, {"0.1", "0.25"},
                  {"2"}, {"2"}},
        Agreement{"GeneratedTwoColumns", "two.txt", "", false, "MIN", "min", {"2"}, {"1"}, {"3"}, {"0.3"}, {"2"}, {"5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each window equals tesk on the data points it covers; S < W, S = W, S > W.
TEST(Scan, WindowsAgreeWithTeskOnTheCutSeries) {
    Workspace ws;
    std::vector<std::string> lines;
    {
        std::istringstream in(frontend_test::readFile(examples + "lorenz_xy.txt"));
        // The line is read before the count is tested, so one line past the 260 is read and
        // dropped.
        for (std::string line; std::getline(in, line) && lines.size() < 260;) lines.push_back(line);
    }
    std::string series;
    for (const std::string& line : lines) series += line + "\n";
    ws.write("cut_me.txt", series);
    // With a width of 70, a step of 40 makes windows overlap, 70 makes them touch, and 110 leaves
    // 40 vectors out between them.
    for (const char* step : {"40", "70", "110"}) {
        Outcome o = scanRun(ws, {"cut_me.txt", "-m", "2", "-t", "3", "-e", "2.5,5", "--window", "70", "--step", step,
                                 "-n", "max"});
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<Row> rows = parseTsv(o.out);
        // At m 2 and t 3 a vector reaches 3 points ahead, so 260 points give 257 vectors. The
        // count leaves out a window that would not fit: for step 40 it is 187 / 40 + 1 = 5, for 70
        // it is 3 and for 110 it is 2.
        const int64_t Nemb = 260 - 3, S = std::stoll(step), count = (Nemb - 70) / S + 1;
        // Two thresholds, hence two rows for each window.
        ASSERT_EQ(rows.size(), static_cast<size_t>(2 * count)) << "step " << step;
        for (const Row& row : rows) {
            const int64_t first = std::stoll(row.at("first_point")), last = std::stoll(row.at("last_point"));
            // The last of the 70 vectors begins 69 after the first and its second coordinate lies
            // 3 further on, so a window covers 73 points, from first to first + 72.
            EXPECT_EQ(last - first, 69 + 3);
            EXPECT_EQ(std::stoll(row.at("first_vector")), first);
            std::string cut;
            for (int64_t k = first; k <= last; ++k) cut += lines[static_cast<size_t>(k)] + "\n";
            // tesk sees the 73 points of the window alone and makes the same 70 vectors from them.
            // The file is overwritten for each row.
            ws.write("cut.txt", cut);
            // The threshold is passed on as the table prints it, so the text must read back as the
            // float the scan used.
            EXPECT_EQ(asTeskLine(row), teskLine(ws, {"-i", "cut.txt", "-m", "2", "-t", "3", "-n", "MAX", "-e",
                                                     row.at("threshold")}))
                << "window at " << first << ", step " << step;
        }
    }
}

// ---- thresholds chosen for the user ----

int64_t wantedPairs(double rate, int64_t Nemb) {
    // The rate is a share of all Nemb * Nemb pairs, those in the band left out by w included.
    // Rounding up is what makes the rate reached: 0.02 of 495 * 495 pairs is 4900.5, so 4901 are
    // wanted.
    return static_cast<int64_t>(std::ceil(rate * static_cast<double>(Nemb) * static_cast<double>(Nemb)));
}

// A rate's threshold is the smallest float that reaches it: the row equals
// tesk at that threshold, and the float below it falls short.
TEST(Scan, RateGivesTheSmallestThresholdThatReachesIt) {
    Workspace ws;
    // The empty string stands for a plot of one series; *kind is then the terminating zero, so the
    // tests on it below are false.
    for (const char* kind : {"", "--cross", "--joint"}) {
        std::vector<std::string> args = {examples + "sine_a.txt", "-m", "2", "-t", "5", "-r", "0.02,0.1,0.5"};
        if (*kind) args.insert(args.end(), {kind, examples + "sine_b.txt"});
        Outcome o = scanRun(ws, args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<Row> rows = parseTsv(o.out);
        ASSERT_EQ(rows.size(), 3u);
        for (const Row& row : rows) {
            const double rate = std::stod(row.at("rate"));
            const int64_t Nemb = std::stoll(row.at("Nemb")), wanted = wantedPairs(rate, Nemb);
            // At least the wanted number, not exactly: pairs at one distance enter the count
            // together.
            EXPECT_GE(std::stoll(row.at("nPoints")), wanted) << kind << " rate " << rate;
            const float e = std::strtof(row.at("threshold").c_str(), nullptr);
            std::vector<std::string> at = {examples + "sine_a.txt", "-m", "2", "-t", "5", "-e", row.at("threshold")};
            std::vector<std::string> below = at;
            // The replaced element is the value of -e, which is last at this point; the second
            // series must be appended after it, not before. Nine digits are enough to tell
            // neighbouring floats apart, where six would often print the same text for both.
            below.back() = textformat::general(std::nextafter(e, 0.0f), 9);
            if (*kind) {
                at.insert(at.end(), {kind, examples + "sine_b.txt"});
                below.insert(below.end(), {kind, examples + "sine_b.txt"});
            }
            // The threshold goes through its printed form and back, so this also shows that a user
            // can reuse the number from the table and get the same row.
            const Row atRow = parseTsv(scanRun(ws, at).out).at(0);
            EXPECT_EQ(atRow.at("nPoints"), row.at("nPoints"));
            EXPECT_EQ(asTeskLine(atRow), asTeskLine(row));
            // Below the smallest float above 0 is 0, at which nothing recurs.
            if (std::nextafter(e, 0.0f) > 0) {
                EXPECT_LT(std::stoll(parseTsv(scanRun(ws, below).out).at(0).at("nPoints")), wanted)
                    << kind << " rate " << rate;
            }
            // The comparison with tesk itself is made for a single series; the cross and joint
            // rows are held against tesk-scan's own run at the threshold.
            if (!*kind) {
                EXPECT_EQ(asTeskLine(row),
                          teskLine(ws, {"-i", examples + "sine_a.txt", "-m", "2", "-t", "5", "-e", row.at("threshold")}));
            }
        }
    }
}

// A rate that ties carry far past (four equal values among ten: a threshold
// that counts any pair off the diagonal counts the 12 of their own) is said
// on standard error; one met as closely as distinct distances allow is not.
TEST(Scan, SaysWhenTiesCarryARateFarPastItself) {
    Workspace ws;
    // Ten vectors make 100 pairs, so a rate of 0.05 asks for 5. The four equal values have 4 * 3 =
    // 12 ordered pairs at distance 0, which the first threshold above 0 takes in at once, so no
    // threshold gives a count from 1 to 11.
    ws.write("ties.txt", "1\n1\n1\n1\n2\n3\n4\n5\n6\n7\n");
    const Outcome tied = scanRun(ws, {"ties.txt", "-r", "0.05"});
    ASSERT_EQ(tied.status, 0) << tied.err;
    EXPECT_EQ(parseTsv(tied.out).at(0).at("nPoints"), "12");
    // The whole text is compared. The threshold in it, 1e-45, is the smallest float above 0 as
    // printed with few digits.
    EXPECT_EQ(tied.err, "NOTE: ties.txt: --rate 0.05 at m 1, t 1 asks for 5 pairs, but many pairs lie at one distance: "
                        "the smallest threshold that reaches them, 1e-45, counts 12 (RR about 0.12), and every "
                        "threshold below it counts fewer than asked\n");
    // Here the counts lie close to what was asked, so standard error must stay empty.
    const Outcome met = scanRun(ws, {examples + "logistic.txt", "-m", "3", "-r", "0.01,0.05,0.5"});
    ASSERT_EQ(met.status, 0) << met.err;
    EXPECT_EQ(met.err, "");
}

TEST(Scan, WindowsByRateEachReachTheRate) {
    Workspace ws;
    Outcome o = scanRun(ws, {examples + "lorenz_x.txt", "-m", "3", "-t", "5", "-r", "0.05", "--window", "300", "--step", "400"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Row> rows = parseTsv(o.out);
    // The 1990 vectors come from m 3 and t 5, which take (3 - 1) * 5 = 10 points off the length of
    // the series. 1690 / 400 + 1 gives 5 windows.
    ASSERT_EQ(rows.size(), static_cast<size_t>((1990 - 300) / 400 + 1));
    std::set<std::string> thresholds;
    for (const Row& row : rows) {
        EXPECT_EQ(row.at("rate"), "0.05");
        // The rate is taken over the window's own 300 * 300 pairs, not over the pairs of the whole
        // series: 4500 are wanted in each.
        EXPECT_GE(std::stoll(row.at("nPoints")), wantedPairs(0.05, 300));
        thresholds.insert(row.at("threshold"));
    }
    // One threshold chosen for the whole series and used in each window would leave a single entry
    // in the set.
    EXPECT_GT(thresholds.size(), 1u) << "each window has its own threshold";
}

// The expected value is computed here from the definition and compared exactly, so the steps of
// the calculation matter as much as the formula.
TEST(Scan, ThresholdFromTheSpreadOfTheSeries) {
    Workspace ws;
    std::vector<float> x;
    {
        std::istringstream in(frontend_test::readFile(examples + "lorenz_x.txt"));
        // The values are read as float, so that they carry the same rounding as a float32 series;
        // the sums below run in double.
        for (float v; in >> v;) x.push_back(v);
    }
    double sum = 0, squares = 0;
    for (float v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    for (float v : x) squares += (v - mean) * (v - mean);
    // The divisor is the number of values, not one less.
    const double sd = std::sqrt(squares / static_cast<double>(x.size()));
    Outcome o = scanRun(ws, {examples + "lorenz_x.txt", "-m", "3", "--threshold-sd", "0.1,0.25"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Row> rows = parseTsv(o.out);
    ASSERT_EQ(rows.size(), 2u);
    // The product is formed in double and narrowed once at the end. Narrowing sd first could give
    // a neighbouring float, and the comparison allows no tolerance.
    EXPECT_EQ(std::strtof(rows[0].at("threshold").c_str(), nullptr), static_cast<float>(0.1 * sd));
    EXPECT_EQ(std::strtof(rows[1].at("threshold").c_str(), nullptr), static_cast<float>(0.25 * sd));
    // The rate column belongs to --rate and stays empty for other ways of choosing a threshold.
    EXPECT_EQ(rows[0].at("rate"), "");
}

// Each row of a correlation sum counts what a run at its threshold counts.
TEST(Scan, CorrelationSumCountsAsRunsDo) {
    Workspace ws;
    // The first list is out of order on purpose; the second pass gives no list and lets the
    // program choose its thresholds.
    for (std::vector<std::string> thresholds : {std::vector<std::string>{"-e", "0.3,0.05,0.1"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {examples + "logistic.txt", "-m", "2", "-w", "3", "--correlation-sum"};
        args.insert(args.end(), thresholds.begin(), thresholds.end());
        Outcome o = scanRun(ws, args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<Row> rows = parseTsv(o.out);
        // Without -e the table has 64 thresholds, with it one row for each value given.
        ASSERT_EQ(rows.size(), thresholds.empty() ? 64u : 3u);
        // The thresholds are taken back from the table in the order of its rows, so row k of the
        // ordinary scan below has the threshold of row k here.
        std::string list;
        for (const Row& row : rows) list += (list.empty() ? "" : ",") + row.at("threshold");
        const std::vector<Row> runs =
            parseTsv(scanRun(ws, {examples + "logistic.txt", "-m", "2", "-w", "3", "-e", list}).out);
        ASSERT_EQ(runs.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].at("nPoints"), runs[k].at("nPoints")) << rows[k].at("threshold");
            EXPECT_EQ(rows[k].at("RR"), runs[k].at("RR"));
            // C divides by the pairs that were counted, while RR is checked against the run's.
            // Both sides are read as double and must be equal without tolerance, so C has to be
            // printed with enough digits.
            EXPECT_EQ(std::stod(rows[k].at("C")),
                      std::stod(rows[k].at("nPoints")) / std::stod(rows[k].at("counted_pairs")));
        }
        // No row comes before the first, and its slope is expected to have no value.
        EXPECT_EQ(rows[0].at("slope"), "NaN");
    }
}

// A lag profile's rows: lags -L .. L of a cross plot, and every lag of a plot
// together holding the points of the run; windows repeat the lags per window.
TEST(Scan, LagProfileRowsHoldTheRunsPoints) {
    Workspace ws;
    const std::string sineA = examples + "sine_a.txt", sineB = examples + "sine_b.txt";
    Outcome cross = scanRun(ws, {sineA, "--cross", sineB, "-m", "2", "-e", "0.2", "--lag-profile", "5", "--lmin", "2,3"});
    ASSERT_EQ(cross.status, 0) << cross.err;
    std::vector<Row> rows = parseTsv(cross.out);
    // Eleven lags, -5 to 5, for each of the two lmin: rows 0 to 10 belong to lmin 2, and row 11
    // begins lmin 3.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[0].at("lag"), "-5");
    EXPECT_EQ(rows[10].at("lag"), "5");
    EXPECT_EQ(rows[11].at("lmin"), "3");
    // At m 2 the 500 points give 499 vectors, and the diagonal at lag -5 holds 499 - 5 = 494
    // pairs. Row 3 is lag -2 with 497 pairs, the divisor in the next check.
    EXPECT_EQ(rows[0].at("counted_pairs"), "494");
    EXPECT_EQ(std::stod(rows[3].at("RR")), std::stod(rows[3].at("nPoints")) / 497);

    for (const char* w : {"0", "2"}) {
        // The lag asked for lies far past the end of the series: the rows stop at the last
        // diagonal, lags 0 to 998 of the 999 vectors, without an error.
        Outcome all = scanRun(ws, {examples + "logistic.txt", "-m", "2", "-w", w, "-e", "0.1", "--lag-profile", "5000"});
        ASSERT_EQ(all.status, 0) << all.err;
        rows = parseTsv(all.out);
        ASSERT_EQ(rows.size(), 999u);
        int64_t total = 0;
        // The plot of one series against itself is symmetric, so the table lists lags from 0 up,
        // and each lag but 0 stands for two diagonals.
        for (const Row& row : rows) total += std::stoll(row.at("nPoints")) * (row.at("lag") == "0" ? 1 : 2);
        const std::vector<Row> run = parseTsv(scanRun(ws, {examples + "logistic.txt", "-m", "2", "-w", w, "-e", "0.1"}).out);
        EXPECT_EQ(std::to_string(total), run[0].at("nPoints")) << "w " << w;
        // With w 2 the diagonal at lag 1 is inside the band that is left out, so it has no counted
        // pairs to divide by.
        EXPECT_EQ(rows[1].at("RR"), w == std::string("2") ? "NaN" : rows[1].at("RR"));
    }

    Outcome windows = scanRun(ws, {sineA, "-r", "0.1", "--lag-profile", "3", "--window", "200", "--step", "100"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    rows = parseTsv(windows.out);
    // 500 vectors in windows of 200 with step 100 make 4 windows, each with lags 0 to 3. Row 4 is
    // therefore lag 0 of the second window, which begins at vector 100.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[4].at("first_vector"), "100");
    EXPECT_EQ(rows[4].at("rate"), "0.1");
}

// --more-measures: its columns follow T2, each the library's value for the
// run's series and threshold (the border-corrected lines included), and
// windows measure their own vectors.
TEST(Scan, MoreMeasuresAreTheLibrarys) {
    // The expected values come from calls into the library in this process, with the parameters
    // that the command line below passes to the program. A change to one side has to be made on
    // the other too.
    Workspace ws;
    const std::string file = examples + "logistic.txt";
    recurrence::Parameters p;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) p.x.push_back(std::strtof(line.c_str(), nullptr));
    }
    p.m = 2;
    p.w = 2;
    // The first pass gives no window options and so one row for the whole series; the second gives
    // (999 - 300) / 350 + 1 = 2 windows.
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{}, std::vector<std::string>{"--window", "300", "--step", "350"}}) {
        std::vector<std::string> args = {file, "-m", "2", "-w", "2", "-e", "0.1", "--lmin", "3", "--more-measures",
                                         "--wmin", "2", "--inner-white-lines"};
        args.insert(args.end(), window.begin(), window.end());
        Outcome o = scanRun(ws, args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<Row> rows = parseTsv(o.out);
        ASSERT_EQ(rows.size(), window.empty() ? 1u : 2u);
        // The search text begins with T2, so it is found only if the new columns follow it
        // directly and stand in this order with nothing between them.
        EXPECT_NE(o.out.find("\tT2\tW\tW_max\tW_div\tW_entr\tT1_entr\tT2_entr\tRPDE\tMRT\tNMPRT\tNRLINE\tTREND"
                             "\tDET_dibo\tL_dibo\tL_max_dibo\tL_entr_dibo\tDET_censi\tL_censi\tL_max_censi\tL_entr_censi"
                             "\tDET_kelo\tL_kelo\tL_max_kelo\tL_entr_kelo"),
                  std::string::npos);
        // These settings match --wmin 2 and --inner-white-lines in the arguments above.
        recurrence::MoreSettings s;
        s.w_min = 2;
        s.borderWhiteLines = false;
        for (const Row& row : rows) {
            recurrence::Parameters cut = p;
            const auto first = static_cast<std::ptrdiff_t>(std::stoll(row.at("first_point")));
            const auto last = static_cast<std::ptrdiff_t>(std::stoll(row.at("last_point")));
            // last_point is the index of the last point itself, so the end of the range is one
            // past it. For the run without windows the cut is the whole series, so the same lines
            // serve both passes.
            cut.x.assign(p.x.begin() + first, p.x.begin() + last + 1);
            const recurrence::Result r = recurrence::run(cut, 0.1f);
            // The 3 is the value given to --lmin above.
            const recurrence::MoreMeasures q = recurrence::moreMeasures(r, recurrence::moreCounts(cut, 0.1f, s), 3, 2, s);
            const std::pair<const char*, double> values[] = {
                {"W", q.W}, {"W_div", q.W_div}, {"W_entr", q.W_entr}, {"T1_entr", q.T1_entr}, {"T2_entr", q.T2_entr},
                {"RPDE", q.RPDE}, {"MRT", q.MRT}, {"TREND", q.TREND}};
            // These measures are compared as double, exactly. NaN equals nothing, itself included,
            // so the series and threshold must give each measure in the list a value.
            for (const auto& [name, value] : values) EXPECT_EQ(std::stod(row.at(name)), value) << name;
            EXPECT_EQ(std::stoll(row.at("W_max")), q.W_max);
            EXPECT_EQ(std::stoll(row.at("NMPRT")), q.NMPRT);
            EXPECT_EQ(std::stoll(row.at("NRLINE")), q.NRLINE);
            const recurrence::BorderLineMeasures& b = q.border;
            for (auto [name, rule] : {std::pair{"dibo", &b.dibo}, std::pair{"censi", &b.censi}, std::pair{"kelo", &b.kelo}}) {
                const std::string suffix = std::string("_") + name;
                // The border-corrected values are read back as float, not double: text that names
                // a float exactly may read as a slightly different double.
                EXPECT_EQ(std::stof(row.at("DET" + suffix)), rule->DET) << suffix;
                EXPECT_EQ(std::stof(row.at("L" + suffix)), rule->L) << suffix;
                EXPECT_EQ(std::stof(row.at("L_entr" + suffix)), rule->L_entr) << suffix;
                EXPECT_EQ(std::stoll(row.at("L_max" + suffix)), rule->L_max) << suffix;
            }
        }
    }
}

// ---- refusals: one line, the option, the value and what would work ----

struct Refusal {
    // The arguments are run in a workspace that holds the files written by the test below, so bare
    // names refer to those files, and missing.txt is one that is not written.
    const char* name;
    std::vector<std::string> args;
    std::string error;  // standard error begins with this
    int status;
};
std::ostream& operator<<(std::ostream& out, const Refusal& c) { return out << c.name; }

class ScanRefuses : public testing::TestWithParam<Refusal> {};

// All files are written for each case, though a case reads one or two of them; this keeps a case
// down to its arguments and the message.
TEST_P(ScanRefuses, WithOneLine) {
    Workspace ws;
    ws.write("x.txt", "1\n2\n3\n4\n5\n");
    ws.write("nan.csv", "a,b\n1,2\n3,nan\n");
    ws.write("text.txt", "1\n2\nabc\n");
    ws.write("short.txt", "1 2\n3\n");
    // 1e39 is a valid number but lies above the largest float, about 3.4e38.
    ws.write("huge.txt", "1\n1e39\n");
    ws.write("header.txt", "x\n");
    ws.write("three.txt", "1\n2\n3\n");
    // The values themselves fit a float, but the span of 2e20 squared is 4e40, which does not, and
    // a Euclidean distance squares it.
    ws.write("wide.txt", "1e20\n-1e20\n3\n1e20\n");
    ws.write("constant.txt", "2.5\n2.5\n2.5\n");
    // Five rows, as many as x.txt, so that the joint case gets past the check for equal length and
    // reaches the one on the spread.
    ws.write("constant5.txt", "2.5\n2.5\n2.5\n2.5\n2.5\n");
    // The byte 0xff occurs in no valid UTF-8 text, so JSON cannot hold this name. The escape ends
    // at the dot, which is no hexadecimal digit.
    ws.write("bad\xff.txt", "1\n2\n3\n");
    ws.write("decimals.txt", "0,296\n0,301\n\n-1,5\n");
    ws.write("semicolons.txt", "1,5;2,3\n1,6;2,4\n");
    ws.write("thousands.csv", "v\n\"1,234.5\"\n\"2,000\"\n");
    ws.write("gap.csv", "a,b\n1,2\n3,\n5,6\n");
    ws.write("ambiguous.csv", "v\n\"2,000\"\n\"3,000\"\n");
    ws.write("quoted.csv", "\"YEAR\",\"SUNACTIVITY\"\n1700,5\n1701,11\n");
    ws.write("mixed.txt", "1\t2\n3 4\n");
    ws.write("unclosed.csv", "\"a,b\n1\n");
    Outcome o = scanRun(ws, GetParam().args);
    EXPECT_EQ(o.status, GetParam().status);
    // rfind with position 0 can match at the front alone, so this tests how the text begins; the
    // cases may then leave out the rest of a long message.
    EXPECT_EQ(o.err.rfind(GetParam().error, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    // A refusal must not leave part of a table for the next program in a pipe.
    EXPECT_EQ(o.out, "");
}

// Some values explain their messages. "0,1" is a list of 0 and 1, so it is refused for its 0 and
// not as a malformed number. The five distinct values of x.txt make 25 pairs, 5 of which are
// vectors with themselves and left out, so a rate of 1 cannot be met. For the same reason a column
// has 4 counted pairs and 5 neighbours are too many.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanRefuses,
    testing::Values(
        Refusal{"ThresholdZero", {"x.txt", "-e", "0"}, "ERROR: --threshold 0: threshold 0 gives no recurrence; for one tenth write 0.1", 2},
        Refusal{"ThresholdDecimalComma", {"x.txt", "-e", "0,1"}, "ERROR: --threshold 0,1: threshold 0 gives no recurrence", 2},
        Refusal{"ThresholdText", {"x.txt", "-e", "abc"}, "ERROR: --threshold abc: 'abc' is not a number", 2},
        Refusal{"ThresholdHalfExponent", {"x.txt", "-e", "1e"}, "ERROR: --threshold 1e: '1e' is not a number", 2},
        Refusal{"ThresholdTwoPoints", {"x.txt", "-e", "0.1.2"}, "ERROR: --threshold 0.1.2: '0.1.2' is not a number", 2},
        Refusal{"ThresholdNegative", {"x.txt", "-e", "-1"}, "ERROR: --threshold -1: '-1' is negative", 2},
        Refusal{"ThresholdRoundingToZero", {"x.txt", "-e", "1e-46"}, "ERROR: --threshold 1e-46: '1e-46' rounds to 0 as a float; threshold 0 gives no recurrence; the smallest is 1.4e-45", 2},
        Refusal{"ThresholdBeyondFloat", {"x.txt", "-e", "1e39"}, "ERROR: --threshold 1e39: '1e39' is beyond the range of a float", 2},
        Refusal{"DimensionTrailingText", {"x.txt", "-e", "1", "-m", "5x"}, "ERROR: --dimension 5x: '5x' is not an integer from 1", 2},
        Refusal{"DimensionZero", {"x.txt", "-e", "1", "-m", "0"}, "ERROR: --dimension 0: '0' is not an integer from 1", 2},
        Refusal{"RangeBackwards", {"x.txt", "-e", "1", "-m", "3:1"}, "ERROR: --dimension 3:1: the range '3:1' runs backwards", 2},
        Refusal{"RateAboveOne", {"x.txt", "-r", "1.5"}, "ERROR: --rate 1.5: '1.5' is not a number in (0, 1]", 2},
        Refusal{"UnknownNorm", {"x.txt", "-e", "1", "-n", "euclid"}, "ERROR: --norm euclid: 'euclid' is no norm; use euclidean, max, manhattan", 2},
        Refusal{"UnknownFormat", {"x.txt", "-e", "1", "-f", "png"}, "ERROR: --format png: 'png' is no format; use tsv, csv or json", 2},
        Refusal{"UnknownOption", {"x.txt", "-e", "1", "--bogus"}, "ERROR: unknown option --bogus; see tesk-scan --help for the options", 2},
        Refusal{"UnknownOptions", {"x.txt", "--bogus", "-e", "1", "-x"}, "ERROR: unknown options --bogus -x; see tesk-scan --help", 2},
        Refusal{"FlagWithAValue", {"x.txt", "-e", "1", "--header=no"}, "ERROR: --header takes no value; give --header alone (see tesk-scan --help)", 2},
        Refusal{"MissingValue", {"x.txt", "-e"}, "ERROR: --threshold needs a value (LIST); see tesk-scan --help", 2},
        Refusal{"PictureNameLeftOut", {"x.txt", "-e", "1", "--png", "--size", "9"}, "ERROR: --png --size: '--size' is an option, not a file name; give the file after --png (./--size for a file of that name)", 2},
        Refusal{"OutputNameLeftOut", {"x.txt", "-e", "1", "-o", "-q"}, "ERROR: --output -q: '-q' is an option, not a file name", 2},
        Refusal{"OutputNameMissing", {"x.txt", "-e", "1", "-o"}, "ERROR: --output needs a value (FILE); see tesk-scan --help", 2},
        Refusal{"NoThreshold", {"x.txt"}, "ERROR: no threshold given; use --threshold E", 2},
        Refusal{"TwoThresholdWays", {"x.txt", "-e", "1", "-r", "0.1"}, "ERROR: --threshold, --rate, --threshold-sd and --neighbours exclude one another; give one", 2},
        Refusal{"NeighboursAndARate", {"x.txt", "--neighbors", "2", "-r", "0.1"}, "ERROR: --threshold, --rate, --threshold-sd and --neighbours exclude one another; give one", 2},
        Refusal{"NeighboursZero", {"x.txt", "--neighbours", "0"}, "ERROR: --neighbours 0: '0' is not an integer from 1", 2},
        Refusal{"NeighboursOfANetwork", {"x.txt", "--neighbours", "2", "--network"}, "ERROR: --network: --neighbours makes the plot asymmetric and a network needs a symmetric one; give --rate R", 2},
        Refusal{"NeighboursBeyondTheColumns", {"x.txt", "--neighbours", "5"}, "ERROR: x.txt: The neighbours k = 5 are more than column 0 has: 4 counted pairs", 1},
        Refusal{"ThresholdWithOrderPatterns", {"x.txt", "-e", "1", "-n", "op"}, "ERROR: --norm op has its own threshold (0.001)", 2},
        Refusal{"NoFile", {"-e", "1"}, "ERROR: no input file given", 2},
        Refusal{"PictureOfManySets", {"x.txt", "-e", "1,2", "--png", "p.png"}, "ERROR: --png draws exactly one parameter set", 2},
        Refusal{"MissingFile", {"missing.txt", "-e", "1"}, "ERROR: could not open missing.txt: No such file or directory", 1},
        Refusal{"NaNCell", {"nan.csv", "-e", "1"}, "ERROR: nan.csv, line 3, column 2: 'nan' is not a finite number", 1},
        Refusal{"TextCell", {"text.txt", "-e", "1", "--no-header"}, "ERROR: text.txt, line 3, column 1: 'abc' is not a number", 1},
        Refusal{"CellBeyondFloat", {"huge.txt", "-e", "1"}, "ERROR: huge.txt, line 2, column 1: '1e39' is outside the range of a float (at most 3.4028235e38 in magnitude)", 1},
        Refusal{"CrossOfAnotherLength", {"x.txt", "--cross", "three.txt", "-e", "1"}, "ERROR: three.txt holds 3 rows of 1 column but x.txt holds 5 rows of 1 column; a cross plot needs the same shape (pick as many columns with -C as with -c)", 1},
        Refusal{"ShortLine", {"short.txt", "-e", "1"}, "ERROR: short.txt, line 2: 1 cell where the first line has 2", 1},
        Refusal{"HeaderOnly", {"header.txt", "-e", "1"}, "ERROR: header.txt holds no data line after its header", 1},
        Refusal{"UnknownColumnName", {"nan.csv", "-e", "1", "-c", "c"}, "ERROR: nan.csv has no column named 'c'; its header names 'a', 'b'", 1},
        Refusal{"ColumnNumberTooLarge", {"x.txt", "-e", "1", "-c", "2"}, "ERROR: x.txt has 1 column; --columns 2 asks for another", 1},
        Refusal{"SeriesTooShort", {"x.txt", "-e", "1", "-m", "9"}, "ERROR: x.txt: The series has 5 data points", 1},
        Refusal{"OrderPatternsOfOneValue", {"x.txt", "-n", "op"}, "ERROR: x.txt: order patterns need at least 2 values", 1},
        Refusal{"WindowWiderThanTheSeries", {"x.txt", "-e", "1", "--window", "6"}, "ERROR: x.txt: The window width 6 exceeds", 1},
        Refusal{"LagProfileNegative", {"x.txt", "-e", "1", "--lag-profile", "-1"}, "ERROR: --lag-profile -1: '-1' is not an integer from 0", 2},
        Refusal{"LagProfileWithCorrelationSum", {"x.txt", "--lag-profile", "2", "--correlation-sum"}, "ERROR: --correlation-sum, --lag-profile, --suggest-embedding, --ami, --fnn, --cao and --correlation-dimension exclude one another", 2},
        Refusal{"LagProfileWithoutThreshold", {"x.txt", "--lag-profile", "2"}, "ERROR: no threshold given", 2},
        Refusal{"WhiteLinesWithoutMoreMeasures", {"x.txt", "-e", "1", "--wmin", "2"}, "ERROR: --wmin belongs to --more-measures", 2},
        Refusal{"MoreMeasuresInATableMode", {"x.txt", "-e", "1", "--lag-profile", "2", "--more-measures"}, "ERROR: --more-measures adds columns to the measures of runs", 2},
        Refusal{"StepWithoutWindow", {"x.txt", "-e", "1", "--step", "2"}, "ERROR: --step needs --window W", 2},
        Refusal{"WindowZero", {"x.txt", "-e", "1", "--window", "0"}, "ERROR: --window 0: '0' is not an integer from 1", 2},
        Refusal{"RateBeyondTheCountedPairs", {"x.txt", "-r", "1"}, "ERROR: x.txt: --rate 1: a recurrence rate of 1 needs 25 of the 25 pairs", 1},
        Refusal{"SpreadOfAConstantSeries", {"constant.txt", "--threshold-sd", "0.5"}, "ERROR: constant.txt: --threshold-sd 0.5: the series' standard deviation is 0 (all its values are equal), so the threshold would be 0, at which nothing recurs; give --threshold E instead", 1},
        Refusal{"SpreadOfAConstantSecondSeries", {"x.txt", "--joint", "constant5.txt", "--threshold-sd", "0.5"}, "ERROR: x.txt: --threshold-sd 0.5: the second series' standard deviation is 0 (all its values are equal), so the threshold would be 0, at which nothing recurs; give --threshold E and --threshold2 E2 instead", 1},
        Refusal{"JsonOfANameThatIsNoText", {"bad\xff.txt", "-e", "1", "-f", "json"}, "ERROR: --format json: the file name bad\xff.txt is not UTF-8 text, which JSON cannot hold; rename the file, or write -f tsv or -f csv", 2},
        Refusal{"AbsoluteGreyWithoutAPicture", {"x.txt", "-e", "1", "--absolute-grey"}, "ERROR: --absolute-grey sets the greys of a recurrence picture; give --png FILE without --distances", 2},
        Refusal{"DistancesBeyondAFloat", {"wide.txt", "-e", "1e25"}, "ERROR: wide.txt: column 1 spans 2e+20, so Euclidean distances at m = 1 could exceed the largest float (3.4e38) and such pairs would never recur; rescale the series (divide it by 1e2 or more)", 1},
        Refusal{"DecimalCommas", {"decimals.txt", "-m", "2", "-e", "0.1"}, "ERROR: decimals.txt: every line is two runs of digits around one comma (line 1: '0,296'), as decimal commas are written; numbers are read with a decimal point, so write 0.296, or give -d comma to read two integer columns", 1},
        Refusal{"ThousandsSeparators", {"thousands.csv", "-e", "0.1"}, "ERROR: thousands.csv, line 2, column 1: '1,234.5' is not a number: its commas look like thousands separators; write 1234.5", 1},
        Refusal{"ThousandsOrDecimalComma", {"ambiguous.csv", "-e", "0.1"}, "ERROR: ambiguous.csv, line 2, column 1: '2,000' is not a number: its comma is a decimal comma or a thousands separator, and numbers are read with a decimal point and no separators; write 2.000 or 2000", 1},
        Refusal{"EmptyCell", {"gap.csv", "-e", "0.1"}, "ERROR: gap.csv, line 3, column 2: the cell is empty, and missing values are not read; fill it in, or leave out its line (or its column, with -c)", 1},
        Refusal{"DecimalCommasInCells", {"semicolons.txt", "-e", "0.1"}, "ERROR: semicolons.txt, line 1, column 1: '1,5' is not a number: it looks like a decimal comma, and numbers are read with a decimal point; write 1.5", 1},
        Refusal{"NameInAnotherCase", {"quoted.csv", "-c", "sunactivity", "-e", "1"}, "ERROR: quoted.csv has no column named 'sunactivity'; its header names 'YEAR', 'SUNACTIVITY'; names are matched with their case: give --columns SUNACTIVITY", 1},
        Refusal{"TabsAndSpacesMixed", {"mixed.txt", "-e", "1"}, "ERROR: mixed.txt, line 2: 1 cell where the first line has 2; the delimiter detected from the first line is a tab, and this line holds spaces: for tabs and spaces mixed give -d whitespace", 1},
        Refusal{"UnclosedQuote", {"unclosed.csv", "-e", "1"}, "ERROR: unclosed.csv, line 1: a quote that the line does not close", 1},
        Refusal{"ColumnRangeBeyondTheFile", {"x.txt", "-e", "1", "-c", "1:2"}, "ERROR: x.txt has 1 column; --columns 2 asks for another", 1},
        Refusal{"ColumnRangeBackwards", {"x.txt", "-e", "1", "-c", "3:1"}, "ERROR: --columns 3:1: the range '3:1' runs backwards", 2},
        Refusal{"OutputInMissingDirectory", {"x.txt", "-e", "1", "-o", "missing/r.tsv"}, "ERROR: could not write missing/r.tsv: No such file or directory", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A leading '+' is read as tesk's atoi and atof read it; a second sign is not.
TEST(Scan, APlusSignIsReadOnce) {
    // This calls the parsers directly, without running the program. The expected values are float
    // literals, as the text has to be turned into the nearest float.
    EXPECT_EQ(scan::thresholdList("+0.1,+.2,3"), (std::vector<float>{0.1f, 0.2f, 3.0f}));
    // A range is first:last:step with the last value included, so 4:8:2 gives 4, 6 and 8 after the
    // single 2. Each of the three parts may have its own plus sign.
    EXPECT_EQ(scan::integerList("+2,+4:+8:+2", 1), (std::vector<int>{2, 4, 6, 8}));
    // Two signs in either order and a sign without digits are errors rather than 0 or 1.
    for (const char* bad : {"+-1", "++1", "+", "-+1"}) {
        EXPECT_THROW(scan::thresholdList(bad), std::invalid_argument) << bad;
        EXPECT_THROW(scan::integerList(bad, 0), std::invalid_argument) << bad;
    }
}

TEST(Scan, HelpAndVersionGoToStandardOutput) {
    Workspace ws;
    Outcome help = scanRun(ws, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // A sample of the options, not the full list; one added later is not missed by this test.
    for (const char* option : {"--threshold", "--rate", "--threshold-sd", "--window", "--columns", "--png", "--threads"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    Outcome version = scanRun(ws, {"--version"});
    EXPECT_EQ(version.status, 0);
    // regex_match has to cover the whole output, so a further line would fail. The backslashes are
    // doubled because the string literal takes one of each pair.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tesk-scan \\(tesk [0-9]+\\.[0-9]+[a-z]?\\)\n")))
        << version.out;
}

// ---- the table: columns, formats, round trips ----

TEST(Scan, TableRoundTripsThroughCsvAndJson) {
    // The same scan is written three times, and the TSV serves as the reference for the other two
    // formats, cell by cell.
    Workspace ws;
    // The threshold of 0.001 is chosen to leave a ratio without a value, so that NaN appears in
    // the table, and the single t of 10 sets the vector counts checked at the end.
    const std::vector<std::string> args = {examples + "sine_a.txt", "--cross", examples + "sine_b.txt", "-m", "1,2",
                                           "-e", "0.001,0.3", "-t", "10"};
    // Runs the scan in one format and returns the text of its file. Standard output must be empty,
    // as the table goes to the file.
    auto with = [&](const std::string& format) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-f", format, "-o", "table." + format});
        Outcome o = scanRun(ws, a);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        return ws.read("table." + format);
    };
    const std::vector<Row> tsv = parseTsv(with("tsv"));
    ASSERT_EQ(tsv.size(), 4u);
    const std::string csvText = with("csv");
    // parse throws on text that is not valid JSON, which fails the test.
    const nlohmann::json json = nlohmann::json::parse(with("json"));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), tsv.size());

    std::istringstream csv(csvText);
    std::string line;
    std::getline(csv, line);
    const std::vector<std::string> header = split(line, ',');
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(header.front(), "file");
    EXPECT_EQ(header.back(), "T2");
    bool sawNaN = false;
    for (size_t r = 0; r < tsv.size(); ++r) {
        ASSERT_TRUE(std::getline(csv, line));
        // The plain split is enough as long as no cell of this scan contains a comma: each plot
        // uses one column, and the lists on the command line are spread over the rows.
        const std::vector<std::string> cells = split(line, ',');
        ASSERT_EQ(cells.size(), header.size());
        for (size_t k = 0; k < header.size(); ++k) {
            const std::string& column = header[k];
            const std::string& text = tsv[r].at(column);
            EXPECT_EQ(cells[k], text) << column;
            // JSON is looked up by column name, so a key missing from an object throws here.
            const nlohmann::json& value = json[r].at(column);
            // JSON has no NaN; null stands for it, and for an empty cell as well.
            if (text == "NaN") {
                sawNaN = true;
                EXPECT_TRUE(value.is_null()) << column;
            } else if (text.empty()) {  // rate, and the second series' own columns, threshold and rate
                EXPECT_TRUE(value.is_null()) << column;
            } else if (value.is_string()) {
                EXPECT_EQ(value.get<std::string>(), text) << column;
            } else if (value.is_number_integer()) {
                // Whole numbers must be JSON integers: written as 500.0 they would go to the float
                // branch below.
                EXPECT_EQ(std::to_string(value.get<int64_t>()), text) << column;
            } else {
                // A reader that narrows to float32 gets the library's value.
                EXPECT_EQ(static_cast<float>(value.get<double>()), std::strtof(text.c_str(), nullptr)) << column;
            }
        }
    }
    // Without this the null branch could go untested if the series or the threshold changed.
    EXPECT_TRUE(sawNaN) << "e = 0.001 should leave a ratio without a value";
    EXPECT_EQ(tsv[0].at("kind"), "CRP");
    EXPECT_EQ(tsv[0].at("file2"), examples + "sine_b.txt");
    EXPECT_EQ(tsv[0].at("N"), "500");
    // Rows 0 and 1 are m 1, rows 2 and 3 are m 2. At m 2 and t 10 the 500 points give 490 vectors,
    // numbered from 0 to 489.
    EXPECT_EQ(tsv[2].at("Nemb"), "490");
    EXPECT_EQ(tsv[2].at("last_vector"), "489");
}

TEST(Scan, SeveralFilesGiveOneTable) {
    Workspace ws;
    Outcome o = scanRun(ws, {examples + "logistic.txt", examples + "sine_a.txt", "-e", "0.1"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Row> rows = parseTsv(o.out);
    // One row for each file, in the order of the command line.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("file"), examples + "logistic.txt");
    EXPECT_EQ(rows[1].at("file"), examples + "sine_a.txt");
}

// Rows go by file, then m, then t, each in the order the lists give them.
TEST(Scan, RowsGoByMThenTInTheOrderGiven) {
    Workspace ws;
    Outcome o = scanRun(ws, {examples + "logistic.txt", "-m", "3,1", "-t", "2,1", "-e", "0.1"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Row> rows = parseTsv(o.out);
    ASSERT_EQ(rows.size(), 4u);
    // The lists run downwards, so a program that sorted them would fail here.
    const std::vector<std::pair<std::string, std::string>> expected = {{"3", "2"}, {"3", "1"}, {"1", "2"}, {"1", "1"}};
    for (size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(std::make_pair(rows[k].at("m"), rows[k].at("t")), expected[k]) << "row " << k;
}

// ---- the reader: standard input, headers, delimiters, columns ----

// Everything but the file and columns columns.
std::string measuresOf(const std::string& table) {
    // The two erased columns name the source and not the result; they differ when one series is
    // read from different files. The rest comes out in alphabetical order of the columns, as the
    // map keeps it, which is no matter while both sides are made the same way. A table without
    // rows gives an empty string.
    std::vector<Row> rows = parseTsv(table);
    std::string text;
    for (Row& row : rows) {
        row.erase("file");
        row.erase("columns");
        for (const auto& [column, value] : row) text += column + "=" + value + " ";
        text += "\n";
    }
    return text;
}

TEST(Scan, ReadsStandardInputAsAFile) {
    Workspace ws;
    Limits in;
    // Standard input is connected to the file itself, and the argument - asks the program to read
    // it.
    in.standardInput = examples + "lorenz_xy.txt";
    Outcome piped = scanRun(ws, {"-", "-m", "2", "-e", "3"}, in);
    Outcome named = scanRun(ws, {examples + "lorenz_xy.txt", "-m", "2", "-e", "3"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The file column keeps the name that was given, so measuresOf has to leave it out for the
    // comparison that follows.
    EXPECT_EQ(parseTsv(piped.out).at(0).at("file"), "-");
    EXPECT_EQ(measuresOf(piped.out), measuresOf(named.out));
}

TEST(Scan, HeadersDelimitersAndColumnsPickTheSameSeries) {
    Workspace ws;
    // The same 120 rows go into six files that differ in layout. The strings without a first value
    // get no header line.
    std::string csv = "time,x,y\n", semicolon = "x;y\n", spaces, tabs, xOnly, oldMac;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
    for (int k = 0; k < 120; ++k) {
        // The numbers are turned into text once and that text is used in each file, so the floats
        // read back are the same and the tables can be compared as strings.
        const std::string x = textformat::general(uniform(random), 5), y = textformat::general(uniform(random), 5);
        csv += std::to_string(k) + "," + x + "," + y + "\n";
        // Blanks around the separator and a carriage return before the newline must not become
        // part of a cell.
        semicolon += x + " ; " + y + "\r\n";
        spaces += "  " + x + "   " + y + "\n";
        tabs += x + "\t" + y + "\n";
        // A lone carriage return ends each line here; a reader that knew just the newline would
        // see one long line.
        oldMac += x + "\t" + y + "\r";
        xOnly += x + "\n";
    }
    ws.write("a.csv", csv);
    ws.write("b.txt", semicolon);
    // Empty lines before and after the data, and blanks at the start of each line, must not count
    // as rows or cells.
    ws.write("c.txt", "\n" + spaces + "\n");
    ws.write("d.txt", tabs);
    ws.write("x.txt", xOnly);
    ws.write("e.txt", oldMac);
    // Adds the same embedding and threshold to each run, so that a difference between two results
    // can come from the reading alone.
    auto measures = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-m", "2", "-e", "0.4"});
        Outcome o = scanRun(ws, args);
        EXPECT_EQ(o.status, 0) << o.err;
        return measuresOf(o.out);
    };
    // The plain file with tabs is the reference that the other layouts are held against.
    const std::string both = measures({"d.txt"});
    EXPECT_EQ(measures({"a.csv", "-c", "x,y"}), both);
    EXPECT_EQ(measures({"a.csv", "-c", "2,3"}), both);
    // A name and a number may stand in one list, with the delimiter and the header stated instead
    // of detected.
    EXPECT_EQ(measures({"a.csv", "-c", "x,3", "-d", "comma", "--header"}), both);
    EXPECT_EQ(measures({"b.txt"}), both);
    EXPECT_EQ(measures({"c.txt"}), both);
    EXPECT_EQ(measures({"d.txt", "-d", "tab", "--no-header"}), both);
    EXPECT_EQ(measures({"e.txt"}), both);
    EXPECT_EQ(measures({"a.csv", "-c", "x"}), measures({"x.txt"}));
    EXPECT_EQ(measures({"b.txt", "-c", "1"}), measures({"x.txt"}));
    // Guards the checks above: if the reader took the first column alone, those on two columns
    // could agree for the wrong reason.
    EXPECT_NE(measures({"x.txt"}), both);
}

// Files as R, statsmodels and spreadsheets write them: quoted names and cells,
// comments, column ranges; the columns column says what was taken, and a
// header file taken whole says so on standard error.
TEST(Scan, ReadsFilesAsTheyComeAndSaysWhichColumnsItTook) {
    Workspace ws;
    // The quoted file starts with a comment line before its header. The same years and values go
    // into each file, with the values alone in the one without a header or years.
    std::string plain = "year\tvalue\n", quoted = "# sunspots, yearly\n\"YEAR\",\"SUNACTIVITY\"\n", values, three;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> hundred(0, 100);
    for (int k = 0; k < 80; ++k) {
        // The order in which the two draws are made is left open by the language, so v may differ
        // between compilers. It is stored once and then used in each file, so the files agree in
        // any case.
        const std::string v = std::to_string(hundred(random)) + "." + std::to_string(hundred(random) % 10);
        plain += std::to_string(1700 + k) + "\t" + v + "\n";
        // The value is quoted and the year is not. After the row for k = 40 comes an indented
        // comment, which has to be skipped without ending the data or counting as a short line.
        quoted += std::to_string(1700 + k) + ",\"" + v + "\"\n" + (k == 40 ? "  # a note half way\n" : "");
        values += v + "\n";
        // The column of zeros in front makes the years and values columns 2 and 3, so a range that
        // does not start at 1 can be tested.
        three += "0 " + std::to_string(1700 + k) + " " + v + "\n";
    }
    ws.write("plain.tsv", plain);
    ws.write("quoted.csv", quoted);
    ws.write("values.txt", values);
    ws.write("three.txt", three);
    ws.write("decimals.txt", "0,296\n0,301\n1,5\n");
    // The embedding and threshold are the same for all runs, so results from different files can
    // be compared.
    auto scan = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-m", "2", "-e", "4"});
        return scanRun(ws, args);
    };
    const Outcome one = scan({"values.txt"});
    ASSERT_EQ(one.status, 0) << one.err;
    // With one column there is no choice to point out, so no note is printed.
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(parseTsv(one.out).at(0).at("columns"), "1");
    const Outcome named = scan({"quoted.csv", "-c", "SUNACTIVITY"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "");
    EXPECT_EQ(parseTsv(named.out).at(0).at("columns"), "SUNACTIVITY");
    EXPECT_EQ(measuresOf(named.out), measuresOf(one.out));
    const Outcome both = scan({"quoted.csv"}), tabs = scan({"plain.tsv"});
    // The years would be part of each vector, which is seldom meant; the note names the columns
    // taken and the option that picks one.
    EXPECT_EQ(both.err, "NOTE: quoted.csv: each vector is made of the columns YEAR, SUNACTIVITY (every column, as "
                        "--columns is not given); to analyse one of them, give -c SUNACTIVITY\n");
    EXPECT_EQ(parseTsv(both.out).at(0).at("columns"), "YEAR,SUNACTIVITY");
    // Quotes and comment lines in one file, tabs in the other: the same two columns must give the
    // same measures.
    EXPECT_EQ(measuresOf(both.out), measuresOf(tabs.out));
    EXPECT_EQ(parseTsv(tabs.out).at(0).at("columns"), "year,value");
    const Outcome range = scan({"three.txt", "-c", "2:3"});
    EXPECT_EQ(range.err, "") << "no header, no note";
    // Without a header, a first column of times is said; other columns not.
    ws.write("timed.txt", "0.1 3\n0.2 1\n0.3 2\n0.4 5\n0.5 4\n");
    // The first column still rises on each line, but by 0.2 once, so it is not taken for a time
    // column.
    ws.write("untimed.txt", "0.1 3\n0.2 1\n0.4 2\n0.5 5\n0.6 4\n");
    EXPECT_EQ(scan({"timed.txt"}).err,
              "NOTE: timed.txt: column 1 rises by 0.1 on every line, as a time or index column does, and each vector "
              "is made of columns 1,2 (every column, as --columns is not given); to analyse the values alone, give "
              "-c 2\n");
    EXPECT_EQ(scan({"untimed.txt"}).err, "");
    // Once the columns are named on the command line there is nothing left to say, even with a
    // time column among them.
    EXPECT_EQ(scan({"timed.txt", "-c", "1,2"}).err, "");
    EXPECT_EQ(parseTsv(range.out).at(0).at("columns"), "2,3");
    EXPECT_EQ(measuresOf(range.out), measuresOf(tabs.out));
    // A range is expanded in place, and the order of the list is kept, not sorted.
    EXPECT_EQ(parseTsv(scan({"three.txt", "-c", "3,1:2"}).out).at(0).at("columns"), "3,1,2");
    // Asked for with -d comma, the decimal commas are two integer columns.
    const Outcome integers = scan({"decimals.txt", "-d", "comma"});
    // Without -d a file like this is refused as decimal commas, as one of the refusals above
    // shows. The option settles that the comma separates: three rows of two integers.
    ASSERT_EQ(integers.status, 0) << integers.err;
    EXPECT_EQ(parseTsv(integers.out).at(0).at("columns"), "1,2");
    EXPECT_EQ(parseTsv(integers.out).at(0).at("N"), "3");
}

// ---- output: whole files only, write errors ----

TEST(Scan, WritesTheTableWholeOrNotAtAll) {
    Workspace ws;
    ws.write("old.tsv", "an earlier table\n");
    Outcome o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "-o", "old.tsv"});
    EXPECT_EQ(o.status, 0);
    // One row means that the earlier text has been replaced and not added to.
    EXPECT_EQ(parseTsv(ws.read("old.tsv")).size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(ws.path(".")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    Limits full;
    // On Linux each write to this device fails as if the disk were full.
    full.standardOutput = "/dev/full";
    o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1"}, full);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "ERROR: could not write standard output: No space left on device\n");

    // A size limit stops the table half way: the old table stays as it was.
    Limits small;
    // The limit is smaller than the table, so that the writing begins and then fails.
    small.fileSizeBytes = 300;
    o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1,0.2,0.3", "-o", "old.tsv"}, small);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "ERROR: could not write old.tsv: File too large\n");
    // The table from the first run has one threshold and so one row; the failed run would have had
    // three.
    EXPECT_EQ(parseTsv(ws.read("old.tsv")).size(), 1u);

    // The same under a shell's ulimit -f, whose signal would end the run mid-write.
    small.fileSizeSignal = true;
    o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1,0.2,0.3", "-o", "old.tsv"}, small);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "ERROR: could not write old.tsv: File too large\n");
    // New files are built under a name with .tmp- in it; a failed run has to remove its own.
    for (const auto& entry : std::filesystem::directory_iterator(ws.path(".")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Renaming a new file over a device or a pipe would replace it (run as root,
// -o /dev/null would leave a regular file there); a link is kept as a link.
TEST(Scan, WritesIntoAPipeAndThroughALink) {
    Workspace ws;
    const std::string pipe = ws.path("pipe.tsv");
    // A pipe with a name in the folder, so that -o can be given it like a file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened first and without waiting. A plain open would block until a writer
    // came, and the writer is not started until later; with a reader in place the program can open
    // the pipe at once.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Outcome o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "-o", "pipe.tsv"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string received(4096, '\0');
    // Reading comes after the program has ended, so its table has to fit in the pipe's buffer,
    // which one row easily does.
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    // A failed or empty read leaves an empty string, and the check on the number of rows then
    // fails.
    received.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(parseTsv(received).size(), 1u) << received;
    struct stat info;
    // lstat describes the name itself. The pipe must still be there and not have been replaced by
    // a regular file.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    ws.write("target.tsv", "an earlier table\n");
    // The link's target is a relative name, resolved from the folder that holds the link.
    ASSERT_EQ(::symlink("target.tsv", ws.path("link.tsv").c_str()), 0);
    o = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "-o", "link.tsv"});
    EXPECT_EQ(o.status, 0) << o.err;
    // stat would follow the link and describe the target, so lstat is needed to see that the link
    // is still one. The new table must be in the file it points to.
    ASSERT_EQ(::lstat(ws.path("link.tsv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(parseTsv(ws.read("target.tsv")).size(), 1u);
}

TEST(Scan, ProgressBarOnlyWhenAskedOffATerminal) {
    Workspace ws;
    Outcome quiet = scanRun(ws, {examples + "logistic.txt", "-e", "0.1"});
    EXPECT_EQ(quiet.err, "");
    Outcome forced = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "--progress"});
    // Standard error is captured here, not a terminal, so the bar has to be asked for and must
    // come without escape sequences.
    EXPECT_NE(forced.err.find("100%"), std::string::npos);
    EXPECT_EQ(forced.err.find('\x1b'), std::string::npos);
    // The bar goes to standard error alone; the table must be the same byte for byte.
    EXPECT_EQ(forced.out, quiet.out);
}

TEST(Scan, ThreadsNeverChangeTheTable) {
    Workspace ws;
    // Three thresholds and w 0, 2 and 4 give nine rows, enough for several threads to finish out
    // of turn.
    std::vector<std::string> args = {examples + "lorenz_x.txt", "-m", "3", "-t", "5", "-e", "0.5,1.5,3", "-w", "0:4:2"};
    args.insert(args.end(), {"-j", "1"});
    const std::string one = scanRun(ws, args).out;
    // The last element is the value of -j, so nothing may be appended after it.
    args.back() = "7";
    EXPECT_EQ(scanRun(ws, args).out, one);
}

// ---- pictures ----

bool haveImageMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// "width height" and the grey (or RGB) value of pixels, read by ImageMagick.
std::string imageFacts(const Workspace& ws, const std::string& png, const std::vector<std::pair<int, int>>& pixels) {
    // Builds a format for convert that gives the size and then one colour for each pixel asked
    // for, as srgb(r,g,b). The single quotes in the command keep the shell from reading the braces
    // and percent signs.
    std::string format = "%w %h";
    for (auto [x, y] : pixels) format += " %[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
    const std::string command = "convert '" + ws.path(png) + "' -format '" + format + "' info: > '" + ws.path("facts") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ws.read("facts");
}

TEST(Scan, PicturesOpenInARealReader) {
    if (!haveImageMagick()) GTEST_SKIP() << "ImageMagick's convert not found (Debian package imagemagick)";
    Workspace ws;
    // Vectors 0 1 4 recur with each other, as do 2 and 3; w = 1 leaves out each with itself.
    ws.write("steps.txt", "0\n0\n1\n1\n0\n");
    // Without --size the picture has one pixel for each pair, 5 by 5. The first vector is at the
    // bottom, hence 4 - j for the row.
    Outcome o = scanRun(ws, {"steps.txt", "-e", "0.5", "--png", "full.png"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Pixel (i, 4 - j) is pair (i, j): (0,1) recurs, (0,2) does not, (0,0) is in the band, (2,3) recurs.
    EXPECT_EQ(imageFacts(ws, "full.png", {{0, 3}, {0, 2}, {0, 4}, {2, 1}, {4, 4}}),
              "5 5 srgb(0,0,0) srgb(255,255,255) srgb(255,255,255) srgb(0,0,0) srgb(0,0,0)");

    // Two blocks of 3 vectors a side: the block of vectors 0..2 holds 6 counted
    // pairs, 2 recurrent: grey round(255 * 4/6) = 170; vectors 3..4 with 0..2:
    // (3,2) and (4,0), (4,1) of 6.
    o = scanRun(ws, {"steps.txt", "-e", "0.5", "--png", "blocks.png", "--size", "2"});
    // Pixel (0, 1) is the lower left block, vectors 0 to 2 with themselves; (1, 1) is the block to
    // its right, vectors 3 and 4 with 0 to 2.
    ASSERT_EQ(o.status, 0) << o.err;
    // Scaled to the largest block share (3 of 6): 255 * (1 - (2/6)/(3/6)) = 85 and black.
    EXPECT_EQ(imageFacts(ws, "blocks.png", {{0, 1}, {1, 1}}), "2 2 srgb(85,85,85) srgb(0,0,0)");
    o = scanRun(ws, {"steps.txt", "-e", "0.5", "--png", "absolute.png", "--size", "2", "--absolute-grey"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Without the scaling, a share of 2 of 6 is 255 * 4 / 6 = 170, and 3 of 6 is 127.5, rounded up
    // to 128.
    EXPECT_EQ(imageFacts(ws, "absolute.png", {{0, 1}, {1, 1}}), "2 2 srgb(170,170,170) srgb(128,128,128)");

    o = scanRun(ws, {"steps.txt", "--png", "distances.png", "--distances"});
    ASSERT_EQ(o.status, 0) << o.err;
    // A distance picture needs no threshold, and then no table is printed.
    EXPECT_EQ(o.out, "");
    // Distance 0 is viridis' first colour, the largest (1) its last; the band is white.
    EXPECT_EQ(imageFacts(ws, "distances.png", {{0, 3}, {0, 2}, {0, 4}}),
              "5 5 srgb(68,1,84) srgb(253,231,37) srgb(255,255,255)");
}

}  // namespace

// ---- outputs that would destroy inputs, and inputs that are no text ----

namespace {

// Unlike a Refusal, each of these is also checked for leaving the whole folder as it was.
struct Untouched {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // standard error begins with this
    int status;
    // When set, in.txt is also what the program gets as standard input, so that - and a file name
    // can mean the same file.
    bool inputOnStandardInput = false;
};
std::ostream& operator<<(std::ostream& out, const Untouched& c) { return out << c.name; }

// Takes a picture of the folder that can be compared before and after a run. A link is recorded by
// where it points and is tested for first, since is_regular_file would follow it. This also covers
// a link whose target does not exist. Folders are recorded by name with an empty text.
std::map<std::string, std::string> folderContents(const Workspace& ws) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ws.path(".")))
        files[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                               : entry.is_regular_file() ? frontend_test::readFile(entry.path().string()) : "";
    return files;
}

class ScanLeavesFilesAlone : public testing::TestWithParam<Untouched> {};

// One line naming both files, and not a byte written anywhere.
TEST_P(ScanLeavesFilesAlone, WhenAnOutputIsAnInput) {
    Workspace ws;
    const std::string data = frontend_test::readFile(examples + "logistic.txt");
    ws.write("in.txt", data);
    // Numbers under a picture's name, so that the check on the name lets --png through and the one
    // for the same file is reached.
    ws.write("series.png", data);
    ws.write("out.tsv", "an earlier table\n");
    ASSERT_EQ(::symlink("in.txt", ws.path("link.tsv").c_str()), 0);
    // A hard link has no target to follow and shares no path with in.txt; that the two are one
    // file can be told from the file system alone.
    ASSERT_EQ(::link(ws.path("in.txt").c_str(), ws.path("hard.tsv").c_str()), 0);
    // This link points to a file that is not there yet, so writing through it would create
    // new.png.
    ASSERT_EQ(::symlink("new.png", ws.path("dangling.png").c_str()), 0);
    // Makes paths such as sub/../in.txt resolve.
    std::filesystem::create_directory(ws.path("sub"));
    // Cut short: the zero byte comes after a few lines of numbers.
    ws.write("zero.txt", "1\n2\n" + std::string(1, '\0') + "3\n");
    // Ten bytes over the longest line the reader takes, without a newline.
    ws.write("endless.txt", std::string(scan::longestLine + 10, '1'));
    // Taken once all files and links are in place, so that any difference afterwards comes from
    // the run.
    const std::map<std::string, std::string> before = folderContents(ws);
    Limits limits;
    if (GetParam().inputOnStandardInput) limits.standardInput = ws.path("in.txt");
    Outcome o = scanRun(ws, GetParam().args, limits);
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_EQ(o.err.rfind(GetParam().error, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.out, "");
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both maps on
    // failure, and one of the files in them is over 16 MB long.
    EXPECT_TRUE(folderContents(ws) == before) << "a file was written or changed";
}

// The cases fall into three groups: an output that is an input or the other output, a name that
// contradicts the format, and input that is no text. For two outputs that do not exist yet there
// is no file to compare, so their paths have to be resolved, through sub/.. or the dangling link.
// /dev/zero never ends, so the zero byte must be refused while reading, not after.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanLeavesFilesAlone,
    testing::Values(
        Untouched{"TableOverItsInput", {"in.txt", "-e", "0.1", "-o", "in.txt"}, "ERROR: --output in.txt is the same file as the input in.txt; write to another file (nothing was written)", 1},
        Untouched{"PictureOverItsInput", {"series.png", "-e", "0.1", "--png", "series.png"}, "ERROR: --png series.png is the same file as the input series.png", 1},
        Untouched{"ThroughALinkToTheInput", {"in.txt", "-e", "0.1", "-o", "link.tsv"}, "ERROR: --output link.tsv is the same file as the input in.txt", 1},
        Untouched{"AHardLinkOfTheInput", {"in.txt", "-e", "0.1", "-o", "hard.tsv"}, "ERROR: --output hard.tsv is the same file as the input in.txt", 1},
        Untouched{"AnotherPathToTheInput", {"in.txt", "-e", "0.1", "-o", "sub/../in.txt"}, "ERROR: --output sub/../in.txt is the same file as the input in.txt", 1},
        Untouched{"OverTheSecondFile", {"series.png", "--cross", "in.txt", "-e", "0.1", "-o", "./in.txt"}, "ERROR: --output ./in.txt is the same file as the input in.txt", 1},
        Untouched{"OverStandardInput", {"-", "-e", "0.1", "-o", "in.txt"}, "ERROR: --output in.txt is the same file as the input standard input", 1, true},
        Untouched{"TableAndPictureInOneNewFile", {"in.txt", "-e", "0.1", "-o", "same.png", "--png", "sub/../same.png"}, "ERROR: --png sub/../same.png is the same file as --output same.png; give each output a file of its own (nothing was written)", 1},
        Untouched{"TableAndPictureThroughADanglingLink", {"in.txt", "-e", "0.1", "-o", "new.png", "--png", "dangling.png"}, "ERROR: --png dangling.png is the same file as --output new.png", 1},
        Untouched{"FormatAgainstTheName", {"in.txt", "-e", "0.1", "-o", "table.CSV", "-f", "tsv"}, "ERROR: --format tsv: the table file table.CSV is named .csv; give -f csv or name the file .tsv", 2},
        Untouched{"JsonAgainstText", {"in.txt", "-e", "0.1", "-o", "table.txt", "-f", "json"}, "ERROR: --format json: the table file table.txt is named .tsv", 2},
        Untouched{"PictureNotNamedPng", {"in.txt", "-e", "0.1", "--png", "plot.jpg"}, "ERROR: --png plot.jpg: the picture is a PNG file; name it .png (as plot.jpg.png), or give a device or pipe such as /dev/stdout", 2},
        Untouched{"PictureOverTheTableFile", {"in.txt", "-e", "0.1", "--png", "out.tsv"}, "ERROR: --png out.tsv: the picture is a PNG file", 2},
        Untouched{"ZeroBytes", {"zero.txt", "-e", "0.1", "-o", "t.tsv"}, "ERROR: zero.txt, line 3: holds a zero byte; the input must be text", 1},
        Untouched{"DeviceOfZeros", {"/dev/zero", "-e", "0.1"}, "ERROR: /dev/zero, line 1: holds a zero byte; the input must be text", 1},
        Untouched{"OneEndlessLine", {"endless.txt", "-e", "0.1"}, "ERROR: endless.txt, line 1 is longer than 16777216 bytes; the input must be text, one data point a line", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The table's format follows the name of its file; devices and pipes get TSV
// or what -f says, and pictures go to them as before.
TEST(Scan, TheTableFileNameGivesItsFormat) {
    Workspace ws;
    const std::vector<std::string> run = {examples + "logistic.txt", "-e", "0.1"};
    // Returns what the run wrote: the named file, or standard output if the name is empty.
    auto written = [&](const std::vector<std::string>& extra, const std::string& file) {
        std::vector<std::string> args = run;
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome o = scanRun(ws, args);
        EXPECT_EQ(o.status, 0) << o.err;
        return file.empty() ? o.out : ws.read(file);
    };
    // These three go to standard output, with the format from -f or the default, and are what the
    // files are compared with.
    const std::string tsv = scanRun(ws, run).out;
    const std::string csv = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "-f", "csv"}).out;
    const std::string json = scanRun(ws, {examples + "logistic.txt", "-e", "0.1", "-f", "json"}).out;
    EXPECT_EQ(written({"-o", "t.csv"}, "t.csv"), csv);
    // The case of the ending does not matter, nor does that of the value of -f further down.
    EXPECT_EQ(written({"-o", "t.Json"}, "t.Json"), json);
    EXPECT_EQ(written({"-o", "t.TXT"}, "t.TXT"), tsv);
    EXPECT_EQ(written({"-o", "t.tsv", "-f", "tsv"}, "t.tsv"), tsv);
    EXPECT_EQ(written({"-o", "t.csv", "-f", "CSV"}, "t.csv"), csv);
    // An ending that stands for no format gives TSV, and -f is then free to choose, where it would
    // be refused against an ending such as .csv.
    EXPECT_EQ(written({"-o", "t.out"}, "t.out"), tsv);
    EXPECT_EQ(written({"-o", "t.out", "-f", "json"}, "t.out"), json);
    EXPECT_EQ(written({"-o", "/dev/stdout", "-f", "csv"}, ""), csv);
    // The table has its own file here, so that the picture has standard output to itself. A PNG
    // file begins with the byte 0x89 and the letters PNG; P is no hexadecimal digit, so the escape
    // ends where it should.
    EXPECT_EQ(written({"--png", "/dev/stdout", "-o", "t.tsv"}, "").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(written({"--png", "P.PNG"}, "P.PNG").rfind("\x89PNG", 0), 0u);
}

// The largest reachable rate is printed rounded down, so that it can be asked
// for; and an empty plot's entropies are 0 in every format, not -0.
TEST(Scan, PrintedNumbersCanBeTakenAtTheirWord) {
    Workspace ws;
    std::string series;
    // The values are 1 apart, so the pairs that can never recur are the 997 of a vector with
    // itself, and a rate of 1 is out of reach by exactly these.
    for (int k = 0; k < 997; ++k) series += std::to_string(k) + ".5\n";  // no ties: every pair has a distance of 1 or more
    ws.write("s.txt", series);
    Outcome o = scanRun(ws, {"s.txt", "-r", "1"});
    EXPECT_EQ(o.status, 1);
    const size_t at = o.err.find("use a rate of at most ");
    ASSERT_NE(at, std::string::npos) << o.err;
    // The search text is 22 characters long, and the rate begins right after it. The end is sought
    // as a point followed by a newline, since the number itself contains a point.
    const std::string rate = o.err.substr(at + 22, o.err.find(".\n", at) - at - 22);
    // Rounded to the nearest, the rate would be 0.999, which asks for 993015 pairs where 997 * 996
    // = 993012 can be had.
    EXPECT_EQ(rate, "0.9989");  // 996/997 = 0.998996..., rounded down
    // The rate from the message must be accepted when it is given back.
    o = scanRun(ws, {"s.txt", "-r", rate});
    EXPECT_EQ(o.status, 0) << o.err;

    for (const char* format : {"tsv", "csv", "json"}) {
        // The threshold lies below all the distances, so the plot is empty. Its exponent is chosen
        // with care too: 1e-05 would put "-0" into the table and make the search below fail.
        o = scanRun(ws, {"s.txt", "-e", "1e-30", "-f", format});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.find("-0"), std::string::npos) << format << ": " << o.out;
    }
    // The cell must be a plain 0: an empty plot has an entropy of 0, not NaN.
    EXPECT_EQ(parseTsv(scanRun(ws, {"s.txt", "-e", "1e-30"}).out).at(0).at("L_entr"), "0");
}

}  // namespace
