// The console report, the RQA results file and the output files of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "frontend_binary.h"
#include "options.h"
#include "report.h"

using frontend_test::bold;
using frontend_test::Limits;
using frontend_test::normal;
using frontend_test::Outcome;
using frontend_test::withoutElapsedTime;
using frontend_test::withoutProgressBars;
using frontend_test::Workspace;

namespace {

// Compares what a run reports with complete expected texts, from the parameter block up to the
// files it writes. The block is tested by calling parameterBlock on a Settings object; everything
// else runs the program in a Workspace and reads its streams, status and files. Elapsed time and
// progress bars are taken out before comparing, since they vary from run to run. The expected
// texts are joined from shared pieces, such as this file name in bold, the table header and the
// indent, so a change to one piece reaches many cases. Most small cases use alternating.txt, whose
// figures return in the console, table, point and histogram forms.
std::string named(const std::string& file) { return bold + file + normal; }

// Fourteen columns in the order of the values in each result line, joined by the default tab.
// Cases with another delimiter spell the header out, because the delimiter changes it as well.
const std::string header = "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\n";

// ---- parameter block ----

struct ParameterCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its suite.
    const char* name;
    // A plain function pointer, so the lambdas in the cases cannot capture anything.
    void (*change)(Settings&);
    // The complete block, including the blank that ends the norm line of a plain recurrence plot.
    std::string block;
};

// Seventeen blanks, the width of "Used parameters: ", which puts the later lines under the first.
// Parentheses are needed: with braces the string would hold just two characters, the one with code
// 17 and a blank.
const std::string indent(17, ' ');
// Matches the m = 3 and t = 2 that the test sets. It is built from indent, so it has to stay below
// it: constants in one source file are initialized in the order they are written.
const std::string firstLines = "Used parameters: embedding dimension       m = 3\n" + indent + "embedding delay           t = 2\n";
// Shows the default w, l_min and v_min. It is kept apart from firstLines because the line for the
// threshold or the distance plot, if there is one, stands between them.
const std::string lastLines = indent + "Theiler window            w = 1\n" + indent + "minimal diagonal line l_min = 2\n" +
                              indent + "minimal vertical line v_min = 2\n";

// Google Test finds this overload through the namespace of the argument type, so it has to stay in
// the same namespace. Without it a failing case would be shown as raw bytes.
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class ParameterBlock : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterBlock, ShowsTheSettings) {
    Settings s;
    // Both differ from the default 1 and from each other, so a block that swapped them or ignored
    // them would fail.
    s.m = 3;
    s.t = 2;
    // Applied last, so that a case can override any setting, including the two above.
    GetParam().change(s);
    EXPECT_EQ(parameterBlock(s), GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(
    Report, ParameterBlock,
    ::testing::Values(
        ParameterCase{"defaults", [](Settings&) {},
                      firstLines + indent + "recurrence threshold      e = 1\n" + lastLines + indent + "Euclidean norm used \n"},
        ParameterCase{"six_digits", [](Settings& s) { s.e = 0.1234567f; s.normType = tesk::MAX; },
                      firstLines + indent + "recurrence threshold      e = 0.123457\n" + lastLines + indent + "maximum norm used \n"},
        ParameterCase{"tiny", [](Settings& s) { s.e = 0.0000123f; s.normType = tesk::MIN; s.type = tesk::CRP; },
                      firstLines + indent + "recurrence threshold      e = 1.23e-05\n" + lastLines + indent +
                          "minimum norm used (compute cross recurrence plot)\n"},
        ParameterCase{"distance_plot", [](Settings& s) { s.e = -1; s.type = tesk::JRP; },
                      firstLines + indent + "make distance plot\n" + lastLines + indent +
                          "Euclidean norm used (compute joint recurrence plot)\n"},
        ParameterCase{"order_patterns", [](Settings& s) { s.normType = tesk::OP; },
                      firstLines + lastLines + indent + "order patterns used \n"},
        ParameterCase{"order_pattern_distances", [](Settings& s) { s.normType = tesk::OP; s.e = -2; },
                      firstLines + indent + "make distance plot\n" + lastLines + indent + "order patterns used \n"},
        // Not a number is neither a threshold nor negative.
        ParameterCase{"nan", [](Settings& s) { s.e = std::numeric_limits<float>::quiet_NaN(); },
                      firstLines + lastLines + indent + "Euclidean norm used \n"},
        ParameterCase{"negative_zero", [](Settings& s) { s.e = -0.0f; s.w = -4; s.l_min = 0; s.v_min = 7; },
                      firstLines + indent + "recurrence threshold      e = -0\n" + indent + "Theiler window            w = -4\n" +
                          indent + "minimal diagonal line l_min = 0\n" + indent + "minimal vertical line v_min = 7\n" +
                          indent + "Euclidean norm used \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole console reports ----

struct ReportCase {
    const char* name;
    // Paths are relative to the workspace and appear in the report just as they are given here.
    std::vector<std::string> args;
    std::string out;  // the computation time taken as 0 seconds
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class WholeReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(WholeReport, ByteForByte) {
    Workspace ws;
    // Puts the example series where the relative names in the arguments lead. With its default
    // options the copy takes the files directly in the directory, but not the contents of
    // subdirectories.
    std::filesystem::copy(std::string(TESK_SOURCE_DIR) + "/examples", ws.path("examples"));
    Outcome o = ws.run(GetParam().args);
    EXPECT_EQ(withoutElapsedTime(o.out), GetParam().out);
    // Once the progress bars are removed nothing may be left, so a warning fails the case even
    // when the report itself is right.
    EXPECT_EQ(withoutProgressBars(o.err), "");
    EXPECT_EQ(o.status, 0);
}

// counts is passed as a finished phrase because the wording changes with the number, as in "1
// column" and "2 columns". Reports on two files begin differently and are written out in their
// case.
std::string usedFile(const std::string& file, const std::string& counts) {
    return "Used file: " + named(file) + " (" + counts + " read).\n";
}

// The line of files read and the parameter block are tested above; here
// they stand in full once per case.
std::string parameters(int m, int t, const std::string& e, int w, int l_min, const std::string& normLine) {
    // e is text, so a case states the printed form and not a number to be formatted again; an
    // empty e leaves the threshold line out. The parentheses around the conditional are needed
    // because + binds more tightly. v_min is fixed at 2, so a case that passes -v needs a block of
    // its own.
    return "Used parameters: embedding dimension       m = " + std::to_string(m) + "\n" + indent +
           "embedding delay           t = " + std::to_string(t) + "\n" +
           (e.empty() ? "" : indent + "recurrence threshold      e = " + e + "\n") + indent +
           "Theiler window            w = " + std::to_string(w) + "\n" + indent +
           "minimal diagonal line l_min = " + std::to_string(l_min) + "\n" + indent +
           "minimal vertical line v_min = 2\n" + indent + normLine + "\n";
}

// The newline that ends the progress bar, and the computation time.
const std::string afterComputation = "\n\nComputation time: 0 min 0 sec\n\n";

INSTANTIATE_TEST_SUITE_P(
    Report, WholeReport,
    ::testing::Values(
        // 0 1 0 1 0 at e = 0.5: 8 points of 25 (RR 0.32); diagonal lines of
        // length 1 (twice) and 3 (twice), so DET = 6/8 and L_mean = 3 with a
        // single length (entropy -0); vertical lines only of length 1.
        ReportCase{"alternating", {"-i", "alternating.txt", "-e", "0.5"},
                   usedFile("alternating.txt", "5 data points in 1 column") + parameters(1, 1, "0.5", 1, 2, "Euclidean norm used ") +
                       afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.32\n"
                       "      DET:    0.75       \tLAM:     0\n"
                       "      DET/RR: 2.344      \tLAM/DET: 0\n"
                       "      L_max:  3           \tV_max:   1\n"
                       "      L_mean: 3        \tTT:      0\n"
                       "      L_entr: -0        \tV_entr:  -0\n"
                       "      DIV:    0.3333        \tT1:      2\n"
                       "                         \tT2:      2\n"
                       "\n"},
        // 0 0 1 1 0 0: 14 points of 36; lines of length 1 (10) and 2 (2), so
        // DET = 4/14; vertical lines 1 (6) and 2 (4), so LAM = 8/14, TT = 2.
        ReportCase{"steps", {"-i", "steps.txt", "-e", "0.5"},
                   usedFile("steps.txt", "6 data points in 1 column") + parameters(1, 1, "0.5", 1, 2, "Euclidean norm used ") +
                       afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.3889\n"
                       "      DET:    0.2857       \tLAM:     0.5714\n"
                       "      DET/RR: 0.7347      \tLAM/DET: 2\n"
                       "      L_max:  2           \tV_max:   2\n"
                       "      L_mean: 2        \tTT:      2\n"
                       "      L_entr: -0        \tV_entr:  -0\n"
                       "      DIV:    0.5        \tT1:      2.4\n"
                       "                         \tT2:      3\n"
                       "\n"},
        // With w = 0 the main diagonal is one line, counted once.
        ReportCase{"only_the_main_diagonal", {"-i", "one_column.txt", "-e", "0.5", "-w", "0"},
                   usedFile("one_column.txt", "3 data points in 1 column") + parameters(1, 1, "0.5", 0, 2, "Euclidean norm used ") +
                       afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.3333\n"
                       "      DET:    1       \tLAM:     0\n"
                       "      DET/RR: 3      \tLAM/DET: 0\n"
                       "      L_max:  3           \tV_max:   1\n"
                       "      L_mean: 3        \tTT:      0\n"
                       "      L_entr: -0        \tV_entr:  -0\n"
                       "      DIV:    0.3333        \tT1:      0\n"
                       "                         \tT2:      0\n"
                       "\n"},
        ReportCase{"nothing_recurs", {"-i", "one_column.txt", "-e", "0.5"},
                   usedFile("one_column.txt", "3 data points in 1 column") + parameters(1, 1, "0.5", 1, 2, "Euclidean norm used ") +
                       afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0\n"
                       "      DET:    0       \tLAM:     0\n"
                       "      DET/RR: NaN      \tLAM/DET: NaN\n"
                       "      L_max:  0           \tV_max:   0\n"
                       "      L_mean: 0        \tTT:      0\n"
                       "      L_entr: -0        \tV_entr:  -0\n"
                       "      DIV:    NaN        \tT1:      0\n"
                       "                         \tT2:      0\n"
                       "\n"},
        // A distance plot has no console measures, and no empty line after them.
        ReportCase{"distance_plot", {"-i", "alternating.txt", "-e", "-1"},
                   usedFile("alternating.txt", "5 data points in 1 column") +
                       "Used parameters: embedding dimension       m = 1\n" + indent + "embedding delay           t = 1\n" +
                       indent + "make distance plot\n" + indent + "Theiler window            w = 1\n" + indent +
                       "minimal diagonal line l_min = 2\n" + indent + "minimal vertical line v_min = 2\n" + indent +
                       "Euclidean norm used \n" + afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      not available for distance plot!\n"},
        // The main job of the README.
        ReportCase{"logistic", {"-i", "examples/logistic.txt", "-m", "3", "-e", "0.1"},
                   usedFile("examples/logistic.txt", "1000 data points in 1 column") +
                       parameters(3, 1, "0.1", 1, 2, "Euclidean norm used ") + afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.04492\n"
                       "      DET:    0.7961       \tLAM:     0.04535\n"
                       "      DET/RR: 17.72      \tLAM/DET: 0.05697\n"
                       "      L_max:  18           \tV_max:   8\n"
                       "      L_mean: 3.106        \tTT:      3.024\n"
                       "      L_entr: 1.456        \tV_entr:  1.275\n"
                       "      DIV:    0.05556        \tT1:      21.59\n"
                       "                         \tT2:      22.29\n"
                       "\n"},
        ReportCase{"lorenz", {"-i", "examples/lorenz_x.txt", "-m", "3", "-t", "4", "-e", "2", "-l", "3"},
                   usedFile("examples/lorenz_x.txt", "2000 data points in 1 column") +
                       parameters(3, 4, "2", 1, 3, "Euclidean norm used ") + afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.01381\n"
                       "      DET:    0.7005       \tLAM:     0.3103\n"
                       "      DET/RR: 50.71      \tLAM/DET: 0.443\n"
                       "      L_max:  101           \tV_max:   7\n"
                       "      L_mean: 9.721        \tTT:      2.03\n"
                       "      L_entr: 2.816        \tV_entr:  0.1235\n"
                       "      DIV:    0.009901        \tT1:      65.88\n"
                       "                         \tT2:      78.95\n"
                       "\n"},
        ReportCase{"cross_sines", {"-i", "examples/sine_a.txt", "-j", "examples/sine_b.txt", "-m", "2", "-t", "5", "-e", "0.3", "-n", "max"},
                   "Used files: " + named("examples/sine_a.txt") + " and " + named("examples/sine_b.txt") +
                       " (500 data points in 1 column read).\n" +
                       parameters(2, 5, "0.3", 1, 2, "maximum norm used (compute cross recurrence plot)") + afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.1187\n"
                       "      DET:    0.9161       \tLAM:     0.9563\n"
                       "      DET/RR: 7.719      \tLAM/DET: 1.044\n"
                       "      L_max:  308           \tV_max:   9\n"
                       "      L_mean: 8.983        \tTT:      4.352\n"
                       "      L_entr: 2.333        \tV_entr:  1.797\n"
                       "      DIV:    0.003247        \tT1:      8.035\n"
                       "                         \tT2:      31.77\n"
                       "\n"},
        ReportCase{"lorenz_two_columns", {"-i", "examples/lorenz_xy.txt", "-m", "2", "-t", "3", "-e", "1.5", "-w", "5", "-n", "min"},
                   usedFile("examples/lorenz_xy.txt", "2000 data points in 2 columns") +
                       parameters(2, 3, "1.5", 5, 2, "minimum norm used ") + afterComputation +
                       "Recurrence quantification analysis:\n"
                       "      RR:     0.002119\n"
                       "      DET:    0.9098       \tLAM:     0.1073\n"
                       "      DET/RR: 429.4      \tLAM/DET: 0.118\n"
                       "      L_max:  34           \tV_max:   6\n"
                       "      L_mean: 4.743        \tTT:      2.194\n"
                       "      L_entr: 2.078        \tV_entr:  0.4857\n"
                       "      DIV:    0.02941        \tT1:      205.2\n"
                       "                         \tT2:      226.3\n"
                       "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- results file ----

struct ResultsCase {
    const char* name;
    // Without -o and -s, which the test adds itself.
    std::vector<std::string> args;
    std::string before;  // content of r.txt before the run; "-" when it does not exist
    // The whole file after the run, so earlier content has to be repeated here.
    std::string after;
};

void PrintTo(const ResultsCase& c, std::ostream* os) { *os << c.name; }

class ResultsFile : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ResultsFile, AppendsOneLine) {
    Workspace ws;
    const ResultsCase& c = GetParam();
    // An empty text still creates the file. That difference matters, because a file that exists
    // gets no header, even when it is empty.
    if (c.before != "-") ws.write("r.txt", c.before);
    // The parameter is const and shared, so the extra options go into a copy.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "r.txt", "-s"});
    Outcome o = ws.run(args);
    EXPECT_EQ(o.out, "");  // silent: the file in full, nothing on standard output
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ws.read("r.txt"), c.after);
}

// The distance plot and the series without recurrences give the same line. The last case
// recomputes steps.txt with other limits: at l_min = 1 all 14 points lie on counted lines, so DET
// is 1 and DET/RR is 36/14 = 2.57143, and the mean length is 14 points over 12 lines = 1.16667.
// Shares of 10/12 and 2/12 give the entropy 0.450561. At v_min = 3 no vertical line is long
// enough, so LAM and TT are 0, but V_max remains 2.
INSTANTIATE_TEST_SUITE_P(
    Report, ResultsFile,
    ::testing::Values(
        ResultsCase{"new_file", {"-i", "alternating.txt", "-e", "0.5"}, "-",
                    header + "0.32\t0.75\t2.34375\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t2\t2\n"},
        ResultsCase{"existing_empty_file", {"-i", "alternating.txt", "-e", "0.5"}, "",
                    "0.32\t0.75\t2.34375\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t2\t2\n"},
        ResultsCase{"appended", {"-i", "steps.txt", "-e", "0.5"}, header + "earlier line\n",
                    header + "earlier line\n0.388889\t0.285714\t0.734694\t0.571429\t2\t2\t2\t-0\t0.5\t2\t2\t-0\t2.4\t3\n"},
        ResultsCase{"distance_plot", {"-i", "alternating.txt", "-e", "-1"}, "-",
                    header + "0\t0\tNaN\t0\tNaN\t0\t0\t-0\tNaN\t0\t0\t-0\t0\t0\n"},
        ResultsCase{"nothing_recurs", {"-i", "one_column.txt", "-e", "0.5"}, "-",
                    header + "0\t0\tNaN\t0\tNaN\t0\t0\t-0\tNaN\t0\t0\t-0\t0\t0\n"},
        ResultsCase{"comma", {"-i", "alternating.txt", "-e", "0.5", "-d", ","}, "-",
                    "#RR,DET,DET/RR,LAM,LAM/DET,L_max,L,L_entr,DIV,V_max,TT,V_entr,T1,T2\n"
                    "0.32,0.75,2.34375,0,0,3,3,-0,0.333333,1,0,-0,2,2\n"},
        ResultsCase{"whole_delimiter_text", {"-i", "alternating.txt", "-e", "0.5", "-d", " | "}, "-",
                    "#RR | DET | DET/RR | LAM | LAM/DET | L_max | L | L_entr | DIV | V_max | TT | V_entr | T1 | T2\n"
                    "0.32 | 0.75 | 2.34375 | 0 | 0 | 3 | 3 | -0 | 0.333333 | 1 | 0 | -0 | 2 | 2\n"},
        ResultsCase{"other_minimal_lines", {"-i", "steps.txt", "-e", "0.5", "-l", "1", "-v", "3"}, "-",
                    header + "0.388889\t1\t2.57143\t0\t0\t2\t1.16667\t0.450561\t0.5\t2\t0\t-0\t2.4\t3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first run creates the file and its header; the second finds it there and adds only its
// values. Here the program's own output is the earlier content, not a text prepared by the test.
TEST(ResultsFile, TwoRunsGiveOneHeaderAndTwoLines) {
    Workspace ws;
    EXPECT_EQ(ws.run({"-i", "alternating.txt", "-e", "0.5", "-o", "r.txt", "-s"}).status, 0);
    EXPECT_EQ(ws.run({"-i", "steps.txt", "-e", "0.5", "-o", "r.txt", "-s"}).status, 0);
    EXPECT_EQ(ws.read("r.txt"), header + "0.32\t0.75\t2.34375\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t2\t2\n" +
                                    "0.388889\t0.285714\t0.734694\t0.571429\t2\t2\t2\t-0\t0.5\t2\t2\t-0\t2.4\t3\n");
}

TEST(ResultsFile, ReplacesTheConsoleBlockWithItsMessage) {
    Workspace ws;
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-o", "r.txt"});
    // The report is the same up to the computation time. After that one line naming the file takes
    // the place of the whole block of measures.
    EXPECT_EQ(withoutElapsedTime(o.out), usedFile("alternating.txt", "5 data points in 1 column") +
                                             parameters(1, 1, "0.5", 1, 2, "Euclidean norm used ") + afterComputation +
                                             "Write RQA results to file: " + named("r.txt") + "\n");
    EXPECT_EQ(o.status, 0);
}

// ---- output files that cannot be written ----

TEST(ResultsFile, FullDeviceIsAnError) {
    Workspace ws;
    // This Linux device can be opened, but writing to it fails as if the disk were full. The
    // failure therefore appears in the write, and the message carries the system's reason, unlike
    // the one for a file that cannot be opened.
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-o", "/dev/full", "-s"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "ERROR: could not write /dev/full: No space left on device\n");
    EXPECT_EQ(o.status, 1);
}

// A write cut short (here by a file size limit) leaves the table as it was.
TEST(ResultsFile, FailedWriteLeavesNoPartialLine) {
    Workspace ws;
    // Over a thousand bytes of earlier content, so that losing or shortening the old table would
    // show as clearly as an added fragment.
    const std::string earlier = header + std::string(1000, 'x') + "\n";
    ws.write("r.txt", earlier);
    Limits limits;
    // Leaves room for 20 more bytes, while the new line needs 49. Simple appending would leave its
    // first 20 bytes in the table.
    limits.fileSizeBytes = static_cast<long>(earlier.size()) + 20;
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-o", "r.txt", "-s"}, limits);
    // Passing a file size limit also raises a signal that ends a process by default. This message
    // and status 1 can only appear when the signal does not do so and the write returns its error.
    EXPECT_EQ(o.err, "ERROR: could not write r.txt: File too large\n");
    EXPECT_EQ(o.status, 1);
    // Compares the complete content, so the bytes that did fit must be gone again and the old ones
    // still in place.
    EXPECT_EQ(ws.read("r.txt"), earlier);
}

TEST(OutputFiles, MissingDirectoryCostsOnlyThatFile) {
    Workspace ws;
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-s", "-o", "missing/r.txt", "-p", "h.txt"});
    EXPECT_EQ(o.err, "ERROR: could not open missing/r.txt\n");
    // The status reports the failure although the histogram is written in full, so a caller cannot
    // take 1 to mean that no file was produced.
    EXPECT_EQ(o.status, 1);
    // One row for each length from 1 to the 5 vectors, zeros included: two diagonal lines of
    // length 1 and two of length 3.
    EXPECT_EQ(ws.read("h.txt"), "1 2\n2 0\n3 2\n4 0\n5 0\n");

    o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-s", "-r", "missing/p.txt", "-p", "missing/h.txt", "-o", "r.txt"});
    // Both failures are reported, the point file before the histogram, and the results file is
    // still written after them.
    EXPECT_EQ(o.err, "ERROR: could not open missing/p.txt\nERROR: could not open missing/h.txt\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(ws.read("r.txt"), header + "0.32\t0.75\t2.34375\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t2\t2\n");
    // The program must not create directories on the way to an output file.
    EXPECT_FALSE(std::filesystem::exists(ws.path("missing")));
}

// ---- point and histogram files ----

TEST(OutputFiles, PointAndHistogramFilesWithTheirMessages) {
    Workspace ws;
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-r", "p.txt", "-p", "h.txt", "-o", "r.txt"});
    // The point file is announced before the results file. The histogram is written without a
    // message, even though the run is not silent.
    EXPECT_EQ(withoutElapsedTime(o.out),
              usedFile("alternating.txt", "5 data points in 1 column") + parameters(1, 1, "0.5", 1, 2, "Euclidean norm used ") +
                  afterComputation + "Write recurrence points to file (ASCII): " + named("p.txt") + "\n" +
                  "\n"  // the writer ends its progress bar
                  + "Write RQA results to file: " + named("r.txt") + "\n");
    EXPECT_EQ(withoutProgressBars(o.err), "");
    EXPECT_EQ(o.status, 0);
    // Row and column count from 1 and the third number is the value of the point. The 8 rows are
    // the points behind RR = 8 / 25; with w = 1 the main diagonal is missing from them.
    EXPECT_EQ(ws.read("p.txt"), "1 3 1\n1 5 1\n2 4 1\n3 1 1\n3 5 1\n4 2 1\n5 1 1\n5 3 1\n");
    EXPECT_EQ(ws.read("h.txt"), "1 2\n2 0\n3 2\n4 0\n5 0\n");
}

TEST(OutputFiles, CumulativeHistogramAndImage) {
    Workspace ws;
    // Longer than the new content, so writing over it without truncating would leave the tail of
    // the old text behind.
    ws.write("h.txt", "an older histogram, longer than the new one\n");
    Outcome o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-s", "-c", "-p", "h.txt", "-r", "p.tif", "-f", "TIFF"});
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(o.status, 0);
    // With -c a line also counts for the shorter lines inside it. One of length 3 holds three of
    // length 1, two of length 2 and one of length 3, so two such lines and two single points give
    // 2 + 6 = 8, then 4, then 2.
    EXPECT_EQ(ws.read("h.txt"), "1 8\n2 4\n3 2\n4 0\n5 0\n");
    // The opening bytes of a little-endian TIFF file. The length is passed explicitly because a
    // string made from the literal alone would end before the zero byte.
    EXPECT_EQ(ws.read("p.tif").substr(0, 4), std::string("II*\0", 4));

    // Repeated without -s to see the message, which has its own wording for images.
    o = ws.run({"-i", "alternating.txt", "-e", "0.5", "-r", "q.tif", "-f", "tif", "-o", "r.txt"});
    EXPECT_NE(o.out.find("Write recurrence points to image file (TIF): " + named("q.tif") + "\n"), std::string::npos);
    EXPECT_TRUE(ws.exists("q.tif"));
}

TEST(OutputFiles, FormatWithoutPointFileWritesNothing) {
    Workspace ws;
    // Counts the directory's entries before and after the runs. This catches any new file whatever
    // its name, but not a change inside an existing one.
    auto before = std::distance(std::filesystem::directory_iterator(ws.path("")), {});
    EXPECT_EQ(ws.run({"-i", "alternating.txt", "-s", "-f", "TIF"}).status, 0);
    // "none" given as an output name means no output, so no file called none may appear. For -r
    // this holds even though the option sets keepPoints.
    EXPECT_EQ(ws.run({"-i", "alternating.txt", "-s", "-r", "none", "-p", "none", "-o", "none"}).status, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ws.path("")), {}), before);
}

// ---- memory ----

// A point list that does not fit ends with one clear line instead of an
// uncaught exception. The address-space limit does not work under the
// address sanitizer, which reserves its shadow memory up front.
TEST(OutputFiles, OutOfMemoryForThePointList) {
#if defined(__SANITIZE_ADDRESS__)
    // GCC defines this macro when the address sanitizer is on. The skip returns from the test, so
    // nothing below it runs.
    GTEST_SKIP() << "address-space limit not usable under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Clang answers through __has_feature instead. The two conditions are nested because a
    // preprocessor that lacks it could not parse the call in the same line as the defined check.
    GTEST_SKIP() << "address-space limit not usable under the address sanitizer";
#endif
#endif
    Workspace ws;
    std::string series;
    // One value per line with the default m = 1 makes 3000 vectors, the number in the expected
    // message.
    for (int k = 0; k < 3000; ++k) series += std::to_string(k % 17) + "\n";
    ws.write("long.txt", series);
    Limits limits;
    // 150 MiB for the whole address space, so the program and its libraries use up part of it
    // before the point list asks for memory.
    limits.addressSpaceBytes = 150L << 20;
    limits.environment = {"TESK_THREADS=1"};  // no thread stacks in the limit
    // The negative threshold asks for a distance plot, so no threshold thins out the points. The
    // 108 MB in the message work out at 12 bytes for each of the 3000 x 3000 = 9,000,000 pairs.
    Outcome o = ws.run({"-i", "long.txt", "-e", "-1", "-r", "p.txt", "-s"}, limits);
    EXPECT_EQ(o.err,
              "ERROR: out of memory for the recurrence point list of 3000 vectors (up to 108 MB); omit -r, or use a "
              "shorter series\n");
    EXPECT_EQ(o.status, 1);
    // The run ends without leaving even an empty point file, which could be mistaken for a plot
    // without points.
    EXPECT_FALSE(ws.exists("p.txt"));
}

}  // namespace
