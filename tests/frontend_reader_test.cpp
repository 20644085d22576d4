// The data series reader: column count, values, the line of files read, the
// checks in their order, and the inputs that no recurrence plot can be made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_binary.h"
#include "reader.h"
#include "tesk.h"

using frontend_test::bold;
using frontend_test::normal;
using frontend_test::Outcome;
using frontend_test::Workspace;
using frontend_test::withoutProgressBars;

namespace {

std::string named(const std::string& file) { return bold + file + normal; }

std::string stopped(const std::string& file, int line, int values) {
    return "WARNING: stopped reading " + named(file) + " at line " + std::to_string(line) +
           ", where the text is not a number (or out of range); " + std::to_string(values) + " values read\n";
}

std::string refused(long long values, int ncols, int m, int t, tesk::norm norm = tesk::EUCLIDEAN) {
    return "ERROR: " + tesk::embeddingProblem(values, ncols, m, t, norm) + "\n";
}

struct ReadCase {
    std::vector<std::string> args;
    std::string firstLine;  // of standard output; a failed run prints nothing there at all
    std::string err;        // standard error without the progress bars
    int status;
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, ReportsWhatItRead) {
    Workspace ws;
    const ReadCase& c = GetParam();
    Outcome o = ws.run(c.args);
    EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), c.firstLine);
    if (c.status != 0) {
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(withoutProgressBars(o.err), c.err);
    EXPECT_EQ(o.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    FileForms, Reading,
    ::testing::Values(
        // No line end after the last value.
        ReadCase{{"-i", "one_column.txt"}, "Used file: " + named("one_column.txt") + " (3 data points in 1 column read).\n", "", 0},
        ReadCase{{"-i", "one_line.txt"}, "Used file: " + named("one_line.txt") + " (2 data points in 2 columns read).\n", "", 0},
        ReadCase{{"-i", "crlf.txt"}, "Used file: " + named("crlf.txt") + " (6 data points in 2 columns read).\n", "", 0},
        // Blank-separated values with the tab delimiter: one column, every value read.
        ReadCase{{"-i", "blanks.txt"}, "Used file: " + named("blanks.txt") + " (4 data points in 1 column read).\n", "", 0},
        ReadCase{{"-i", "trailing_blanks.txt"}, "Used file: " + named("trailing_blanks.txt") + " (3 data points in 1 column read).\n", "", 0},
        ReadCase{{"-i", "two_columns.txt", "-j", "two_columns.txt"},
                 "Used files: " + named("two_columns.txt") + " and " + named("two_columns.txt") + " (6 data points in 2 columns read).\n", "", 0},
        ReadCase{{"-i", "two_columns.txt", "-j", "crlf.txt", "-J"},
                 "Used files: " + named("two_columns.txt") + " and " + named("crlf.txt") + " (6 data points in 2 columns read).\n", "", 0},
        // -j none reads no second file but has made the plot a CRP.
        ReadCase{{"-i", "one_column.txt", "-j", "none"},
                 "Used files: " + named("one_column.txt") + " and " + named("none") + " (3 data points in 1 column read).\n", "", 0},
        ReadCase{{"-J", "-i", "one_column.txt"}, "Used file: " + named("one_column.txt") + " (3 data points in 1 column read).\n",
                 "WARNING: ignore -J option (2nd data missed)\n", 0}));

INSTANTIATE_TEST_SUITE_P(
    Delimiters, Reading,
    ::testing::Values(
        // The delimiter separates values as a blank does.
        ReadCase{{"-i", "comma.csv", "-D", ","}, "Used file: " + named("comma.csv") + " (6 data points in 2 columns read).\n", "", 0},
        ReadCase{{"-i", "comma.csv", "-D", ",;"}, "Used file: " + named("comma.csv") + " (6 data points in 2 columns read).\n", "", 0},
        ReadCase{{"-i", "comma.csv"}, "Used file: " + named("comma.csv") + " (1 data points in 1 column read).\n",
                 stopped("comma.csv", 1, 1), 0}));

INSTANTIATE_TEST_SUITE_P(
    EarlyStop, Reading,
    ::testing::Values(
        ReadCase{{"-i", "stops_at_text.txt"}, "Used file: " + named("stops_at_text.txt") + " (2 data points in 1 column read).\n",
                 stopped("stops_at_text.txt", 3, 2), 0},
        ReadCase{{"-i", "ends_in_exponent.txt"}, "Used file: " + named("ends_in_exponent.txt") + " (2 data points in 1 column read).\n",
                 stopped("ends_in_exponent.txt", 3, 2), 0},
        // The warning of the first file stands before the second is opened, and stays.
        ReadCase{{"-i", "stops_at_text.txt", "-j", "missing.txt"}, "",
                 stopped("stops_at_text.txt", 3, 2) + "ERROR: could not open file missing.txt\n", 1},
        ReadCase{{"-i", "header.txt"}, "", stopped("header.txt", 1, 0) + "ERROR: length of data is zero\n", 1}));

// The checks come in this order, each ending the run.
INSTANTIATE_TEST_SUITE_P(
    Checks, Reading,
    ::testing::Values(
        ReadCase{{"-i", "missing.txt", "-j", "also_missing.txt"}, "", "ERROR: could not open file missing.txt\n", 1},
        ReadCase{{"-i", "one_column.txt", "-j", "missing.txt", "-s"}, "", "ERROR: could not open file missing.txt\n", 1},
        ReadCase{{"-i", "two_columns.txt", "-j", "one_column.txt"}, "", "ERROR: number of columns in input data series does not match\n", 1},
        ReadCase{{"-i", "two_columns.txt", "-j", "two_columns_short.txt"}, "", "ERROR: length of input data series does not match\n", 1},
        ReadCase{{"-i", "empty.txt", "-s"}, "", "ERROR: length of data is zero\n", 1},
        ReadCase{{"-i", "empty.txt", "-j", "one_column.txt"}, "", "ERROR: number of columns in input data series does not match\n", 1},
        ReadCase{{"-i", "empty.txt", "-j", "empty.txt"}, "", "ERROR: length of data is zero\n", 1}));

// What the recurrence plot object cannot take is refused after the checks,
// before anything is printed on standard output.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Reading,
    ::testing::Values(
        ReadCase{{"-i", "no_field.txt"}, "",
                 "ERROR: The first line of no_field.txt holds no value (0 columns); it must hold the first data point, "
                 "its values separated by the delimiter of -D.\n", 1},
        ReadCase{{"-i", "one_column.txt", "-m", "0"}, "", refused(3, 1, 0, 1), 1},
        ReadCase{{"-i", "one_column.txt", "-t", "-1", "-m", "2"}, "", refused(3, 1, 2, -1), 1},
        ReadCase{{"-i", "one_column.txt", "-m", "4"}, "", refused(3, 1, 4, 1), 1},
        ReadCase{{"-i", "two_columns_short.txt", "-m", "2", "-t", "2"}, "", refused(5, 2, 2, 2), 1},
        ReadCase{{"-i", "one_column.txt", "-m", "2", "-t", "2147483647"}, "", refused(3, 1, 2, 2147483647), 1},
        // Two of the three data points: one embedded vector is enough.
        ReadCase{{"-i", "one_column.txt", "-m", "2", "-t", "2", "-s"}, "", "", 0}));

TEST(Reading, OrderPatternsOfMoreThanTenValuesAreRefused) {
    Workspace ws;
    std::string series;
    for (int k = 0; k < 40; ++k) series += std::to_string(k % 7) + "\t" + std::to_string(k % 5) + "\n";
    ws.write("pairs.txt", series);
    Outcome o = ws.run({"-i", "pairs.txt", "-n", "op", "-m", "6"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, refused(80, 2, 6, 1, tesk::OP));
    EXPECT_EQ(o.status, 1);
    // Ten values per vector are still taken (one vector, as the pattern search is factorial).
    ws.write("five_pairs.txt", series.substr(0, 20));
    EXPECT_EQ(ws.run({"-i", "five_pairs.txt", "-n", "op", "-m", "5", "-s"}).status, 0);
}

TEST(Reading, DirectoryIsAFileThatCannotBeOpened) {
    Workspace ws;
    std::filesystem::create_directory(ws.path("a_directory"));
    Outcome o = ws.run({"-i", "a_directory"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "ERROR: could not open file a_directory\n");
    EXPECT_EQ(o.status, 1);
    o = ws.run({"-i", "one_column.txt", "-j", "a_directory"});
    EXPECT_EQ(o.err, "ERROR: could not open file a_directory\n");
    EXPECT_EQ(o.status, 1);
}

TEST(Reading, ColumnCountOfTheFirstLine) {
    const std::pair<const char*, long long> tab[] = {
        {"1.5\t2.5\t3.5", 3}, {"1.5\t\t2.5\t3.5\n", 3}, {"\t1.5\t2.5\t3.5\n", 3}, {"1.5\t2.5\t3.5\t\n", 3},
        {"1.5 2.5 3.5\n", 1}, {"\n1\t2\n", 0},        {"", 0},                    {"\t\t\r\n1\n", 0},
        {"1\t2\r3\t4\t5", 2}, {"x", 1},
    };
    for (const auto& [text, columns] : tab) EXPECT_EQ(countColumns(text, '\t'), columns) << '"' << text << '"';
    EXPECT_EQ(countColumns("1,2,,3\n4", ','), 3);
}

TEST(Reading, ValuesInFileOrder) {
    std::vector<float> values;
    EXPECT_EQ(readValues("1\t2\n-3.5e1 +.25\n\n", '\t', values), 17u);  // the whole text
    EXPECT_EQ(values, (std::vector<float>{1, 2, -35, 0.25f}));
    values.clear();
    EXPECT_EQ(readValues("1;2;3;x;4", ';', values), 6u);  // offset of "x"
    EXPECT_EQ(values, (std::vector<float>{1, 2, 3}));
    values.clear();
    EXPECT_EQ(readValues("1 2 1e39 3", '\t', values), 4u);  // too large for a float
    EXPECT_EQ(values, (std::vector<float>{1, 2}));
}

}  // namespace
