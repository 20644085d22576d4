// The command line: early endings, exit status, the option scan and its
// conversions, the usage and version texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend_binary.h"
#include "options.h"
#include "report.h"
#include "run.h"
#include "texts.h"

using frontend_test::Outcome;
using frontend_test::Workspace;

namespace {

// Checks the command line at two levels. Whole runs go through Workspace::run, which returns an
// Outcome whose out, err and status are compared exactly. The finer tests call runTesk,
// scanOptions and the conversion and text functions directly, on an argument vector built the way
// main receives one. This text is the expected result wherever help is asked for, the command line
// is empty or an option is rejected. It is compared on standard error, so changing one option line
// in the program means changing it here too.
const std::string usageText =
    "Tesk, version 1.13z (2006/03/09 12:00:00)\n"
    "\n"
    "usage:\n"
    "  tesk [options]\n"
    "\n"
    "options:\n"
    "    -i <string>   data filename (input)\n"
    "    -j <string>   filename of additional data for CRP/JRP (input)\n"
    "    -J            compute JRP instead of default CRP (only if 2nd data is given)\n"
    "    -r <string>   filename recurrence plot (output)\n"
    "    -o <string>   filename RQA measures (output)\n"
    "    -p <string>   filename histogramme diagonal line lengths (output)\n"
    "    -c            cummulative histogramme\n"
    "    -f <string>   format for recurrence plot file (ASCII, TIF), default=ASCII\n"
    "    -n <string>   distance norm (EUCLIDEAN, MAX, MIN, OP), default=EUCLIDEAN\n"
    "    -m <number>   embedding dimension, default=1\n"
    "    -t <number>   embedding delay, default=1\n"
    "    -e <number>   threshold, default=1 (if negative, a distance plot will be created)\n"
    "    -l <number>   minimal diagonal line, default=2\n"
    "    -v <number>   minimal vertical line, default=2\n"
    "    -w <number>   Theiler corrector, default=1\n"
    "    -D <string>   delimiter in data file, default=TAB\n"
    "    -d <string>   delimiter for RQA file, default=TAB\n"
    "    -s            silent (no messages displayed)\n"
    "    -V            print version information\n"
    "    -h            print this help text\n"
    "\n";

// Expected on standard output, unlike the usage text. Its first line repeats the first line of the
// usage text, so a new version string has to be changed in both constants and in the versionText
// test below.
const std::string versionOutput =
    "Tesk, version 1.13z (2006/03/09 12:00:00)\n"
    "Copyright (c) the tesk developers\n";

// One complete run: args leaves out the program name, and out and err are whole streams, not
// fragments. The status separates the kinds of ending: 0 for help, version or a finished run, 2
// for a command line that is refused, 1 for a run that has no input.
struct EndingCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

class EarlyEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EarlyEnding, PrintsItsTextAndExits) {
    Workspace ws;
    const EndingCase& c = GetParam();
    // The cases name one_column.txt without writing it, so the workspace has to supply that file.
    Outcome o = ws.run(c.args);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
}

// In "-J?" the scan goes on inside the word, because J takes no argument, and so reaches the help
// option. The name "none" equals the default of the data file, which is why "-i none" ends like a
// run without -i. The last case shows that "--" with nothing after it is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cli, EarlyEnding,
    ::testing::Values(
        EndingCase{{}, "", usageText, 0},
        EndingCase{{"-h"}, "", usageText, 0},
        EndingCase{{"-?"}, "", usageText, 0},
        EndingCase{{"-s", "-J?"}, "", usageText, 0},
        EndingCase{{"-V"}, versionOutput, "", 0},
        // The scan ends at the first of them; later options and files are not looked at.
        EndingCase{{"-V", "-i", "missing.txt"}, versionOutput, "", 0},
        EndingCase{{"-h", "-V"}, "", usageText, 0},
        EndingCase{{"-x"}, "", "tesk: invalid option -- 'x'\n" + usageText, 2},
        EndingCase{{"-i"}, "", "tesk: option requires an argument -- 'i'\n" + usageText, 2},
        EndingCase{{"-i", "one_column.txt", "-x", "-V"}, "", "tesk: invalid option -- 'x'\n" + usageText, 2},
        // POSIX mode: a bare word ends the scan and is refused; "-V" after it is never seen.
        EndingCase{{"-i", "one_column.txt", "extra.txt", "-V"}, "", "ERROR: unexpected argument extra.txt\n" + usageText, 2},
        EndingCase{{"-s", "-", "-i", "one_column.txt"}, "", "ERROR: unexpected argument -\n" + usageText, 2},
        EndingCase{{"-s", "--", "-i"}, "", "ERROR: unexpected argument -i\n" + usageText, 2},
        EndingCase{{"-s"}, "", "ERROR: no input file given\n", 1},
        EndingCase{{"-i", "none", "-s"}, "", "ERROR: no input file given\n", 1},
        EndingCase{{"-s", "-i", "one_column.txt", "--"}, "", "", 0}));

// Counts the lines the program really prints, not those of usageText. Adding an option to both
// texts therefore still fails here until 27 is raised.
TEST(Cli, UsageTextHas27LinesThreeOfThemEmpty) {
    Workspace ws;
    Outcome o = ws.run({"-h"});
    int lines = 0, empty = 0;
    size_t start = 0;
    // Each step handles one line: start is its first character and end its line feed, so the two
    // are equal exactly when the line is empty.
    for (size_t end; (end = o.err.find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines;
        if (end == start) ++empty;
    }
    EXPECT_EQ(lines, 27);
    EXPECT_EQ(empty, 3);
    EXPECT_EQ(start, o.err.size());  // nothing after the last line feed
}

TEST(Cli, VersionIsCutFromItsKeywordText) {
    EXPECT_EQ(versionText(), "1.13z (2006/03/09 12:00:00)");
    // The blank before the first closing dollar sign survives and separates number and date, while
    // the one before the last dollar sign is dropped, so no blank stands before the closing
    // parenthesis.
    EXPECT_EQ(reduceKeywordText("$Revision: 2.0 $($Date: 2024/01/02 03:04:05 $)"), "2.0 (2024/01/02 03:04:05)");
}

// runTesk keeps no state: a fuzzer or a test calls it many times in one process.
TEST(Cli, RunsManyTimesInOneProcess) {
    Workspace ws;
    std::string data = ws.path("one_column.txt");
    // Takes the words by value, so that it can add the program name and hand out writable
    // characters without touching the caller's list.
    auto run = [](std::vector<std::string> words) {
        // Has to come before the pointers are taken: inserting at the front moves the strings and
        // would leave earlier data() pointers invalid.
        words.insert(words.begin(), "tesk");
        std::vector<char*> argv;
        // The reference matters, since pointers into a loop copy would dangle after each step.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // Both captures start before runTesk and are collected before the lambda returns, because
        // Google Test refuses to start a capture while one of the same stream is open.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = runTesk(static_cast<int>(argv.size()) - 1, argv.data());
        // The text is thrown away, but the call is needed to end the capture and restore standard
        // output.
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return std::make_pair(status, err);
    };
    // A rejected option, help, a good run, a stray word and a missing file follow each other three
    // times, so anything left over from one ending would show in the next.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(run({"-x"}).first, 2);
        // After a rejected option, "-?" is still the help option and not a rejection.
        auto help = run({"-?"});
        EXPECT_EQ(help.first, 0);
        EXPECT_EQ(help.second, usageText);
        EXPECT_EQ(run({"-s", "-i", data}).first, 0);
        EXPECT_EQ(run({"-s", "-i", data, "stray"}).first, 2);
        EXPECT_EQ(run({"-s", "-i" + ws.path("missing.txt")}).first, 1);
    }
}

// ---- the option scan, in the process ----

Settings scanned(std::vector<std::string> words) {
    words.insert(words.begin(), "tesk");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer, as argc does for main.
    Scan scan = scanOptions(static_cast<int>(argv.size()) - 1, argv.data());
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After a
    // failure the settings are still returned and the caller's checks run too.
    EXPECT_EQ(scan.end, ScanEnd::Run);
    return scan.settings;
}

TEST(OptionScan, Defaults) {
    // With no words at all the scan still ends in Run. The usage text for an empty command line,
    // expected in the first EndingCase, is thus not signalled by scan.end.
    Settings s = scanned({});
    EXPECT_EQ(s.dataFile, "none");
    EXPECT_EQ(s.secondDataFile, "none");
    EXPECT_EQ(s.pointFile, "none");
    EXPECT_EQ(s.resultsFile, "none");
    EXPECT_EQ(s.histogramFile, "none");
    EXPECT_FALSE(s.cumulative);
    EXPECT_FALSE(s.tifFormat);
    EXPECT_EQ(s.normType, tesk::EUCLIDEAN);
    EXPECT_EQ(s.type, tesk::RP);
    EXPECT_EQ(s.m, 1);
    EXPECT_EQ(s.t, 1);
    EXPECT_EQ(s.e, 1.0f);
    EXPECT_EQ(s.resultsDelimiter, "\t");
    EXPECT_EQ(s.dataDelimiter, "\t");
    EXPECT_EQ(s.l_min, 2);
    EXPECT_EQ(s.v_min, 2);
    EXPECT_EQ(s.w, 1);
    EXPECT_FALSE(s.silent);
    EXPECT_FALSE(s.keepPoints);
}

struct NormCase {
    std::vector<std::string> args;
    tesk::norm norm;
};

class NormWords : public ::testing::TestWithParam<NormCase> {};

TEST_P(NormWords, MatchOnTheirFirstThreeCharacters) {
    EXPECT_EQ(scanned(GetParam().args).normType, GetParam().norm);
}

// "max" followed by "euclid" shows that "euclid" really matches, as the default alone could not
// tell. For "op" the end of the text counts as the third character, so "OPX" differs there and the
// earlier MIN stays. Words in mixed case match nothing.
INSTANTIATE_TEST_SUITE_P(OptionScan, NormWords,
                         ::testing::Values(NormCase{{"-n", "EUCLIDEAN"}, tesk::EUCLIDEAN},
                                           NormCase{{"-n", "max", "-n", "euclid"}, tesk::EUCLIDEAN},
                                           NormCase{{"-n", "maximum"}, tesk::MAX},
                                           NormCase{{"-nMAX"}, tesk::MAX},
                                           NormCase{{"-n", "min"}, tesk::MIN},
                                           NormCase{{"-n", "MINIMUM"}, tesk::MIN},
                                           NormCase{{"-n", "op"}, tesk::OP},
                                           NormCase{{"-n", "OP"}, tesk::OP},
                                           // No match leaves the setting as it was.
                                           NormCase{{"-n", "Max"}, tesk::EUCLIDEAN},
                                           NormCase{{"-n", "min", "-n", "OPX"}, tesk::MIN},
                                           NormCase{{"-n", "o"}, tesk::EUCLIDEAN},
                                           NormCase{{"-n", ""}, tesk::EUCLIDEAN}));

struct FormatCase {
    std::vector<std::string> args;
    bool tif;
};

class FormatWords : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatWords, MatchOnTheirFirstThreeCharacters) {
    EXPECT_EQ(scanned(GetParam().args).tifFormat, GetParam().tif);
}

// "ascii" switches an earlier "tif" off again, whereas the unknown "png" leaves it on. An unknown
// format raises no error.
INSTANTIATE_TEST_SUITE_P(OptionScan, FormatWords,
                         ::testing::Values(FormatCase{{"-f", "TIFF"}, true}, FormatCase{{"-f", "tif"}, true},
                                           FormatCase{{"-f", "tif", "-f", "ascii"}, false},
                                           FormatCase{{"-f", "tif", "-f", "png"}, true},
                                           FormatCase{{"-f", "Tif"}, false}));

TEST(OptionScan, PlotKind) {
    EXPECT_EQ(scanned({"-j", "y.txt"}).type, tesk::CRP);
    EXPECT_EQ(scanned({"-j", "y.txt", "-J"}).type, tesk::JRP);
    // A later -j must not turn the JRP back into a CRP, so the order of the two options makes no
    // difference.
    EXPECT_EQ(scanned({"-J", "-j", "y.txt"}).type, tesk::JRP);
    EXPECT_EQ(scanned({"-j", "none"}).type, tesk::CRP);
    EXPECT_EQ(scanned({"-J"}).type, tesk::JRP);  // dropped later, when no second file is read
}

TEST(OptionScan, LastOccurrenceWinsAndArgumentsAttachOrFollow) {
    Settings s = scanned({"-idata.txt", "-m", "2", "-m5", "-i", "other.txt", "-o", "a", "-oresults.txt", "-d,", "-D", ";x"});
    EXPECT_EQ(s.dataFile, "other.txt");
    EXPECT_EQ(s.m, 5);
    EXPECT_EQ(s.resultsFile, "results.txt");
    EXPECT_EQ(s.resultsDelimiter, ",");
    EXPECT_EQ(s.dataDelimiter, ";x");
    EXPECT_EQ(scanned({"-e", "-1"}).e, -1.0f);  // an argument may begin with '-'
    EXPECT_TRUE(scanned({"-sc"}).cumulative);
    EXPECT_TRUE(scanned({"-sc"}).silent);
}

TEST(OptionScan, PointFileNoneStillKeepsPoints) {
    // pointFile holds the same text as without -r, so only keepPoints tells that the option was
    // given.
    Settings s = scanned({"-r", "none"});
    EXPECT_EQ(s.pointFile, "none");
    EXPECT_TRUE(s.keepPoints);
}

TEST(OptionScan, IntegersConvertLikeAtoi) {
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is not a digit, so "3.9" gives 3. Values out of range are clamped. The lowest int is written
    // as a subtraction because 2147483648 itself does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"3", 3},   {"  7", 7},     {"+4", 4},           {"-2", -2},          {"12abc", 12},
        {"abc", 0}, {"", 0},        {"\t\n 5", 5},       {"- 5", 0},          {"3.9", 3},
        {"2147483647", 2147483647}, {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(integerArgument(text), value) << '"' << text << '"';
    // The scan checks no ranges: 0 and negative numbers reach the settings unchanged.
    Settings s = scanned({"-m", "abc", "-t", "x", "-l", "-3", "-v", "0", "-w", "9"});
    EXPECT_EQ(s.m, 0);
    EXPECT_EQ(s.t, 0);
    EXPECT_EQ(s.l_min, -3);
    EXPECT_EQ(s.v_min, 0);
    EXPECT_EQ(s.w, 9);
}

TEST(OptionScan, ThresholdConvertsLikeAtofThenNarrows) {
    EXPECT_EQ(thresholdArgument("0.1"), 0.1f);
    EXPECT_EQ(thresholdArgument(" 1e-3xyz"), 0.001f);
    EXPECT_EQ(thresholdArgument("abc"), 0.0f);
    EXPECT_EQ(thresholdArgument("-0.5"), -0.5f);
    // 1e50 fits a double but not a float, so the infinity arises only in the narrowing.
    EXPECT_TRUE(std::isinf(thresholdArgument("1e50")));
    EXPECT_TRUE(std::isnan(thresholdArgument("nan")));
}

// ---- computation time ----

TEST(ComputationTime, SplitsIntoDaysHoursMinutesSeconds) {
    // Days and hours are left out when they are 0, even hours after a day, while minutes and
    // seconds are printed at 0 too. For example 90061 = 86400 + 3600 + 60 + 1. The word "day"
    // stays the same for 2.
    const std::pair<long long, const char*> cases[] = {
        {0, "\nComputation time: 0 min 0 sec\n\n"},
        {75, "\nComputation time: 1 min 15 sec\n\n"},
        {3725, "\nComputation time: 1 h 2 min 5 sec\n\n"},
        {90061, "\nComputation time: 1 day 1 h 1 min 1 sec\n\n"},
        {86400, "\nComputation time: 1 day 0 min 0 sec\n\n"},
        {2 * 86400 + 59, "\nComputation time: 2 day 0 min 59 sec\n\n"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(computationTime(seconds), text) << seconds;
}

}  // namespace
