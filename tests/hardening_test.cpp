// Bad input never crashes the program, loses data or passes for success:
// absurd option values, data files that are no data, output files that
// cannot be written, a full file system and a memory limit, each run through
// the real program.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "frontend_binary.h"

namespace {

using frontend_test::Limits;
using frontend_test::Outcome;
using frontend_test::Workspace;

const std::string fixtures = std::string(TESK_TEST_DATA) + "/hardening/";
const std::string resultsHeader = "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\n";
// steps.txt (0 0 1 1 0 0) with e = 0.5: its results line and histogram file.
const std::string stepsResults = resultsHeader + "0.388889\t0.285714\t0.734694\t0.571429\t2\t2\t2\t-0\t0.5\t2\t2\t-0\t2.4\t3\n";
const std::string stepsHistogram = "1 10\n2 2\n3 0\n4 0\n5 0\n6 0\n";

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// ---- option values that no range test stops ----

// An absurd value runs exactly as the plain value that means the same:
// identical messages, status, point, histogram and results files.
struct SameMeaning {
    const char* name;
    std::vector<std::string> absurd;
    std::vector<std::string> plain;
};
std::ostream& operator<<(std::ostream& out, const SameMeaning& c) { return out << c.name; }


class AbsurdOption : public testing::TestWithParam<SameMeaning> {};

TEST_P(AbsurdOption, RunsLikeThePlainValue) {
    Workspace ws;
    auto run = [&](std::vector<std::string> args, const std::string& tag) {
        std::vector<std::string> all = {"-i", "steps.txt", "-s", "-r", "p" + tag, "-p", "h" + tag, "-o", "r" + tag};
        all.insert(all.end(), args.begin(), args.end());
        Outcome o = ws.run(all);
        return std::vector<std::string>{o.out, o.err, std::to_string(o.status), ws.read("p" + tag), ws.read("h" + tag),
                                        ws.read("r" + tag)};
    };
    std::vector<std::string> absurd = run(GetParam().absurd, "1"), plain = run(GetParam().plain, "2");
    EXPECT_EQ(absurd, plain);
    EXPECT_EQ(absurd[2], "0");
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, AbsurdOption,
    testing::Values(
        // steps.txt holds distances 0 and 1 only.
        SameMeaning{"ThresholdBeyondFloatIsInfinite", {"-e", "1e50"}, {"-e", "inf"}},
        SameMeaning{"InfiniteThresholdMakesEveryPairRecur", {"-e", "inf"}, {"-e", "2"}},
        SameMeaning{"NaNThresholdMakesNoPairRecur", {"-e", "nan"}, {"-e", "0"}},
        SameMeaning{"NegativeNaNThresholdToo", {"-e", "-nan"}, {"-e", "0"}},
        SameMeaning{"ThresholdBelowFloatIsZero", {"-e", "1e-50"}, {"-e", "0"}},
        SameMeaning{"NegativeInfinityIsADistancePlot", {"-e", "-inf"}, {"-e", "-1"}},
        SameMeaning{"NegativeHugeThresholdToo", {"-e", "-1e50"}, {"-e", "-1"}},
        SameMeaning{"TheilerWindowOfIntMaxLeavesOutEveryPair", {"-w", "2147483647", "-e", "0.5"}, {"-w", "6", "-e", "0.5"}},
        SameMeaning{"NegativeTheilerWindowIsNoWindow", {"-w", "-2147483648", "-e", "0.5"}, {"-w", "0", "-e", "0.5"}},
        SameMeaning{"SmallNegativeTheilerWindowToo", {"-w", "-3", "-e", "0.5"}, {"-w", "0", "-e", "0.5"}},
        SameMeaning{"NegativeMinimalLengthsCountEveryLine",
                    {"-l", "-2147483648", "-v", "-5", "-e", "0.5"}, {"-l", "1", "-v", "1", "-e", "0.5"}},
        SameMeaning{"MinimalLengthsOfIntMaxCountNoLine",
                    {"-l", "2147483647", "-v", "2147483647", "-e", "0.5"}, {"-l", "7", "-v", "7", "-e", "0.5"}},
        SameMeaning{"DelayOfIntMaxInOneDimension", {"-m", "1", "-t", "2147483647", "-e", "0.5"}, {"-e", "0.5"}},
        SameMeaning{"DigitsBeyondIntSaturate", {"-w", "99999999999999999999", "-e", "0.5"}, {"-w", "2147483647", "-e", "0.5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusals of embeddings the object cannot take, with sizes computed
// without overflow; nothing reaches standard output.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};
std::ostream& operator<<(std::ostream& out, const Refusal& c) { return out << c.name; }


class RefusedEmbedding : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedEmbedding, OneErrorLineAndStatus1) {
    Workspace ws;
    std::vector<std::string> args = {"-i", "steps.txt", "-o", "r.txt"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Outcome o = ws.run(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("ERROR: ") + GetParam().error + "\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(ws.exists("r.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, RefusedEmbedding,
    testing::Values(
        Refusal{"DimensionOfIntMax", {"-m", "2147483647"},
                "The series has 6 data points (6 values in 1 column), fewer than the 2147483647 that one embedded vector "
                "of m = 2147483647 and t = 1 spans; use a longer series or a smaller m or t."},
        Refusal{"DelayOfIntMax", {"-m", "2", "-t", "2147483647"},
                "The series has 6 data points (6 values in 1 column), fewer than the 2147483648 that one embedded vector "
                "of m = 2 and t = 2147483647 spans; use a longer series or a smaller m or t."},
        Refusal{"BothOfIntMax", {"-m", "2147483647", "-t", "2147483647", "-n", "op"},
                "The series has 6 data points (6 values in 1 column), fewer than the 4611686011984936963 that one "
                "embedded vector of m = 2147483647 and t = 2147483647 spans; use a longer series or a smaller m or t."},
        Refusal{"DimensionOfIntMin", {"-m", "-2147483648"}, "The embedding dimension m = -2147483648 must be at least 1."},
        Refusal{"NegativeDelay", {"-t", "-7"}, "The embedding delay t = -7 must be at least 1."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- data files that hold no usable data ----

struct BadData {
    const char* name;
    std::function<std::string(const Workspace&)> prepare;  // makes the file, returns its name
    int status;
    std::function<std::string(const std::string& file)> error;
};
std::ostream& operator<<(std::ostream& out, const BadData& c) { return out << c.name; }


std::string warning(const std::string& file, int line, int values) {
    return "WARNING: stopped reading " + std::string(frontend_test::bold) + file + frontend_test::normal +
           " at line " + std::to_string(line) + ", where the text is not a number (or out of range); " +
           std::to_string(values) + " values read\n";
}

class BadDataFile : public testing::TestWithParam<BadData> {};

TEST_P(BadDataFile, ClearMessageAndStatus) {
    Workspace ws;
    const std::string file = GetParam().prepare(ws);
    Outcome o = ws.run({"-i", file, "-s", "-e", "0.5", "-o", "r.txt"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, GetParam().error(file));
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_EQ(ws.exists("r.txt"), GetParam().status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, BadDataFile,
    testing::Values(
        BadData{"Binary", [](const Workspace&) { return fixtures + "binary.bin"; }, 1,
                [](const std::string& f) { return warning(f, 1, 0) + "ERROR: length of data is zero\n"; }},
        BadData{"OnlyASign", [](const Workspace&) { return fixtures + "only_a_sign.txt"; }, 1,
                [](const std::string& f) { return warning(f, 1, 0) + "ERROR: length of data is zero\n"; }},
        BadData{"EndsInASign", [](const Workspace&) { return fixtures + "ends_in_a_sign.txt"; }, 0,
                [](const std::string& f) { return warning(f, 3, 2); }},
        // open() succeeds, read() fails: the one input file that root cannot read.
        BadData{"ReadFails", [](const Workspace&) { return std::string("/proc/self/mem"); }, 1,
                [](const std::string& f) { return "ERROR: could not read file " + f + ": Input/output error\n"; }},
        BadData{"NumberBeyondFloat",
                [](const Workspace& ws) {
                    ws.write("huge_number.txt", "1" + std::string(100000, '0') + "\n");
                    return std::string("huge_number.txt");
                },
                1, [](const std::string& f) { return warning(f, 1, 0) + "ERROR: length of data is zero\n"; }},
        BadData{"OneHugeLine",
                [](const Workspace& ws) {
                    std::string line;
                    for (int k = 0; k < 200000; ++k) line += std::to_string(k % 10) + "\t";
                    ws.write("huge_line.txt", line);  // one data point of 200000 columns
                    return std::string("huge_line.txt");
                },
                0, [](const std::string&) { return std::string(); }},
        // Root reads a file of mode 000 regardless; anyone else cannot open it.
        BadData{"NoReadPermission",
                [](const Workspace& ws) {
                    ws.write("locked.txt", "1\n2\n3\n");
                    chmod(ws.path("locked.txt").c_str(), 0);
                    return std::string("locked.txt");
                },
                geteuid() == 0 ? 0 : 1,
                [](const std::string& f) {
                    return geteuid() == 0 ? std::string() : "ERROR: could not open file " + f + "\n";
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- output files that cannot be written ----

// The failing file costs only itself: one ERROR line, status 1, and the other
// output of the run (the results table, or the histogram when the table is
// the file that fails) is still written in full.
struct BadOutput {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};
std::ostream& operator<<(std::ostream& out, const BadOutput& c) { return out << c.name; }

class UnwritableOutput : public testing::TestWithParam<BadOutput> {};

TEST_P(UnwritableOutput, CostsOnlyThatFile) {
    Workspace ws;
    std::filesystem::create_directory(ws.path("a_directory"));
    ws.write("a_file", "");
    const std::vector<std::string>& failing = GetParam().args;
    const bool resultsFail = std::find(failing.begin(), failing.end(), "-o") != failing.end();
    std::vector<std::string> args = {"-i", "steps.txt", "-s", "-e", "0.5"};
    args.insert(args.end(), failing.begin(), failing.end());
    args.insert(args.end(), {resultsFail ? "-p" : "-o", resultsFail ? "h.txt" : "r.txt"});
    Outcome o = ws.run(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("ERROR: ") + GetParam().error + "\n");
    EXPECT_EQ(o.status, 1);
    if (resultsFail)
        EXPECT_EQ(ws.read("h.txt"), stepsHistogram);
    else
        EXPECT_EQ(ws.read("r.txt"), stepsResults);
    EXPECT_FALSE(ws.exists("missing"));
}

const char* const fullDevice = "could not write /dev/full: No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Hardening, UnwritableOutput,
    testing::Values(BadOutput{"PointsInMissingDirectory", {"-r", "missing/p.txt"}, "could not open missing/p.txt"},
                    BadOutput{"ImageInMissingDirectory", {"-r", "missing/p.tif", "-f", "TIF"}, "could not open missing/p.tif"},
                    BadOutput{"HistogramInMissingDirectory", {"-p", "missing/h.txt"}, "could not open missing/h.txt"},
                    BadOutput{"ResultsInMissingDirectory", {"-o", "missing/r.txt"}, "could not open missing/r.txt"},
                    BadOutput{"PointsIsADirectory", {"-r", "a_directory"}, "could not open a_directory"},
                    BadOutput{"HistogramIsADirectory", {"-p", "a_directory"}, "could not open a_directory"},
                    BadOutput{"ResultsIsADirectory", {"-o", "a_directory"}, "could not open a_directory"},
                    BadOutput{"ImageUnderARegularFile", {"-r", "a_file/p.tif", "-f", "TIF"}, "could not open a_file/p.tif"},
                    BadOutput{"ResultsUnderARegularFile", {"-o", "a_file/r.txt"}, "could not open a_file/r.txt"},
                    BadOutput{"PointsOnFullDevice", {"-r", "/dev/full"}, fullDevice},
                    BadOutput{"ImageOnFullDevice", {"-r", "/dev/full", "-f", "TIF"}, fullDevice},
                    BadOutput{"HistogramOnFullDevice", {"-p", "/dev/full"}, fullDevice},
                    BadOutput{"ResultsOnFullDevice", {"-o", "/dev/full"}, fullDevice}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a full file system ----

// A small tmpfs, mounted for one test and detached afterwards; needs the
// right to mount (root in most containers).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& where) : where_(where) {
        std::filesystem::create_directory(where);
        mounted_ = ::mount("tesk-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills every free block with a filler file.
    void fill() const {
        std::ofstream filler(where_ + "/filler", std::ios::binary);
        std::string block(512, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
        filler.clear();
        filler.close();
        std::ofstream bytes(where_ + "/filler", std::ios::binary | std::ios::app);
        while (bytes.put('f') && bytes.flush()) {
        }
    }

private:
    std::string where_;
    bool mounted_ = false;
};

TEST(Hardening, FullFileSystemKeepsTheTableWhole) {
    Workspace ws;
    SmallFileSystem small(ws.path("small"));
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // An earlier table whose last block has a few bytes left: the new line
    // starts to fit, then the file system is full.
    std::string earlier = resultsHeader;
    while (earlier.size() < 4096 - 10) earlier += "x";
    earlier.resize(4096 - 10);
    earlier.back() = '\n';
    ws.write("small/r.txt", earlier);
    small.fill();

    Outcome o = ws.run({"-i", "steps.txt", "-s", "-e", "0.5", "-r", "small/p.txt", "-p", "small/h.txt", "-o", "small/r.txt"});
    EXPECT_EQ(o.err,
              "ERROR: could not write small/p.txt: No space left on device\n"
              "ERROR: could not write small/h.txt: No space left on device\n"
              "ERROR: could not write small/r.txt: No space left on device\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(ws.read("small/r.txt"), earlier);

    // A new table that cannot be written at all leaves no file behind, so
    // the next run writes the header.
    o = ws.run({"-i", "steps.txt", "-s", "-o", "small/new.txt"});
    EXPECT_EQ(o.err, "ERROR: could not write small/new.txt: No space left on device\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(ws.exists("small/new.txt"));
}

// A file size limit cuts the first write short: a table the run created goes
// away, one that was there before is cut back to its old length, and the next
// run without the limit starts a table with its header.
TEST(Hardening, FileSizeLimitLeavesNoHeaderlessTable) {
    Workspace ws;
    Limits limit;
    limit.fileSizeBytes = 100;  // within the data line after the header; the ERROR line fits
    Outcome o = ws.run({"-i", "steps.txt", "-s", "-e", "0.5", "-o", "new.txt"}, limit);
    EXPECT_EQ(o.err, "ERROR: could not write new.txt: File too large\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(ws.exists("new.txt"));
    o = ws.run({"-i", "steps.txt", "-s", "-e", "0.5", "-o", "new.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ws.read("new.txt"), stepsResults);

    ws.write("old.txt", resultsHeader);
    o = ws.run({"-i", "steps.txt", "-s", "-e", "0.5", "-o", "old.txt"}, limit);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(ws.read("old.txt"), resultsHeader);
}

// ---- a results table that many runs append to ----

const std::string stepsLine = stepsResults.substr(resultsHeader.size());
const std::vector<std::string> stepsRun = {"-i", "steps.txt", "-s", "-e", "0.5", "-o"};

std::vector<std::vector<std::string>> sameRuns(size_t count, const std::string& table) {
    std::vector<std::string> run = stepsRun;
    run.push_back(table);
    return std::vector<std::vector<std::string>>(count, run);
}

std::string repeated(const std::string& text, size_t times) {
    std::string all;
    for (size_t k = 0; k < times; ++k) all += text;
    return all;
}

// Of runs that start one table at the same moment, one writes the header,
// before any line.
TEST(SharedTable, RunsStartingOneTableAtOnceWriteOneHeaderFirst) {
    Workspace ws;
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove(ws.path("shared.txt"));
        for (const Outcome& o : ws.runTogether(sameRuns(12, "shared.txt"))) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.err, "");
        }
        ASSERT_EQ(ws.read("shared.txt"), resultsHeader + repeated(stepsLine, 12)) << "round " << round;
    }
}

// A table under the name of this run's own point or histogram file is new to
// the run: it gets its header after what the run wrote there.
TEST(SharedTable, OwnOutputUnderTheTablesNameCountsAsNew) {
    Workspace ws;
    struct Own {
        std::vector<std::string> args;
        std::string table;
        std::string written;
    };
    const Own cases[] = {{{"-r", "r.txt"}, "r.txt", ""}, {{"-p", "h.txt"}, "./h.txt", stepsHistogram}};
    for (const Own& c : cases) {
        std::vector<std::string> args = stepsRun;
        args.push_back(c.table);
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = ws.run(args);
        EXPECT_EQ(o.status, 0);
        const std::string table = ws.read(c.table);
        ASSERT_GE(table.size(), stepsResults.size());
        EXPECT_EQ(table.substr(table.size() - stepsResults.size()), stepsResults) << c.table;
        if (!c.written.empty()) {
            EXPECT_EQ(table, c.written + stepsResults);
        }
    }
}

// Runs that append at once to a table on a file system that fills up: a run
// that fails removes only its own bytes, and the line of every run that
// succeeded is in the table, whole.
TEST(SharedTable, FullFileSystemLosesNoLineOfARunThatSucceeded) {
    Workspace ws;
    SmallFileSystem small(ws.path("small"));
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // A table whose last block has room for about three lines.
    std::string earlier = resultsHeader;
    while (earlier.size() < 4096 - 3 * stepsLine.size() - 40) earlier += stepsLine;
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove(ws.path("small/filler"));
        ws.write("small/r.txt", earlier);
        small.fill();
        size_t written = 0;
        for (const Outcome& o : ws.runTogether(sameRuns(16, "small/r.txt"))) {
            if (o.status == 0) {
                ++written;
            } else {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, "ERROR: could not write small/r.txt: No space left on device\n");
            }
        }
        EXPECT_GE(written, 1u);
        EXPECT_LT(written, 16u);
        ASSERT_EQ(ws.read("small/r.txt"), earlier + repeated(stepsLine, written)) << "round " << round;
    }
}

// Under a shell's ulimit -f a write past the limit fails (SIGXFSZ would kill
// the run with half a line written): one ERROR line, exit 1, the table as it
// was or not there at all.
TEST(SharedTable, ShellFileSizeLimitFailsTheWriteWithStatus1) {
    Workspace ws;
    Limits limit;
    limit.fileSizeBytes = 100;
    limit.fileSizeSignal = true;
    Outcome o = ws.run({"-i", "steps.txt", "-s", "-e", "0.5", "-o", "new.txt"}, limit);
    EXPECT_EQ(o.err, "ERROR: could not write new.txt: File too large\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(ws.exists("new.txt"));
    const std::string earlier = resultsHeader + std::string(30, 'x') + "\n";
    ws.write("old.txt", earlier);
    o = ws.run({"-i", "steps.txt", "-s", "-e", "2", "-o", "old.txt", "-r", "p.txt"}, limit);
    EXPECT_EQ(o.err, "ERROR: could not write p.txt: File too large\nERROR: could not write old.txt: File too large\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(ws.read("old.txt"), earlier);
}

// ---- memory ----

// 3000 points: a distance plot's point list takes 108 MB, beyond a limit of 150 MB.
void writeLongSeries(const Workspace& ws) {
    std::string series;
    for (int k = 0; k < 3000; ++k) series += std::to_string(k % 17) + "\n";
    ws.write("long.txt", series);
}

// A point list beyond the memory limit ends the run with one line that names
// the size and the way out; the way out (no -r) then works under the same
// limit. The address-space limit does not work under the address sanitizer,
// which reserves its shadow memory up front.
struct MemoryCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* error;
};
std::ostream& operator<<(std::ostream& out, const MemoryCase& c) { return out << c.name; }

class MemoryLimit : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimit, EndsWithTheSizeAndTheWayOut) {
    if (underAddressSanitizer()) GTEST_SKIP() << "address-space limit not usable under the address sanitizer";
    Workspace ws;
    writeLongSeries(ws);
    ws.write("r.txt", stepsResults);
    Limits limits;
    limits.addressSpaceBytes = 150L << 20;
    limits.environment = {"TESK_THREADS=1"};  // no thread stacks in the limit
    std::vector<std::string> args = {"-i", "long.txt", "-e", "-1", "-s", "-o", "r.txt"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Outcome o = ws.run(args, limits);
    EXPECT_EQ(o.err, GetParam().error);
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_FALSE(ws.exists("p.txt") || ws.exists("p.tif"));
    if (o.status != 0) {
        EXPECT_EQ(ws.read("r.txt"), stepsResults);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, MemoryLimit,
    testing::Values(MemoryCase{"PointFile", {"-r", "p.txt"}, 1,
                               "ERROR: out of memory for the recurrence point list of 3000 vectors (up to 108 MB); "
                               "omit -r, or use a shorter series\n"},
                    MemoryCase{"Image", {"-r", "p.tif", "-f", "TIF"}, 1,
                               "ERROR: out of memory for the recurrence point list of 3000 vectors (up to 108 MB); "
                               "omit -r, or use a shorter series\n"},
                    MemoryCase{"WithoutPointFile", {}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Many worker threads under a memory limit: their stacks may not fit. The run
// then either computes (with fewer threads) or ends with one line that says
// how to do without them; it never aborts.
TEST(Hardening, WorkerThreadsUnderAMemoryLimit) {
    if (underAddressSanitizer()) GTEST_SKIP() << "address-space limit not usable under the address sanitizer";
    Workspace ws;
    writeLongSeries(ws);
    Limits limits;
    limits.addressSpaceBytes = 150L << 20;
    limits.environment = {"TESK_THREADS=64"};
    Outcome o = ws.run({"-i", "long.txt", "-s", "-o", "r.txt"}, limits);
    if (o.status == 0) {
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(ws.exists("r.txt"));
    } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err,
                  "ERROR: could not start the worker threads of the computation (Resource temporarily unavailable); set "
                  "TESK_THREADS=1 to compute without them\n");
        EXPECT_FALSE(ws.exists("r.txt"));
    }
}

}  // namespace
