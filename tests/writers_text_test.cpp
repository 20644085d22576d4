// Recurrence point text file, console dumps and histogram listings, on
// objects whose fields are set directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "tesk.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The process id keeps two test runs at once (two build trees) off each other's files.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "tesk_writers_" + std::to_string(getpid()) + "_" + name;
}

// The series 0, 1, 0, 1, 0 at e = 0.5, w = 1: eight points, two diagonal
// lines of length 1 and two of length 3, eight vertical lines of length 1.
tesk alternating() {
    tesk rp({0}, {0}, 1, 1, 1, 1.0f, 0, tesk::RP, tesk::EUCLIDEAN, 1, 1);
    rp.Nemb = 5;
    rp.N = 5;
    rp.x = {0, 1, 0, 1, 0};
    rp.keepPoints = 1;
    rp.silent = 1;
    rp.distPlot = false;
    rp.points = {1, 3, 1, 1, 5, 1, 2, 4, 1, 3, 1, 1, 3, 5, 1, 4, 2, 1, 5, 1, 1, 5, 3, 1, -9999, -9999, -9999};
    rp.nPoints = 8;
    rp.histL = {0, 2, 0, 2, 0, 0, -1};
    rp.histV = {0, 8, 0, 0, 0, 0, -1};
    rp.cumhistL = {12, 8, 4, 2, 0, 0, -1};
    rp.histT1 = {0, 0, 1, 0, 0, 0, -1};
    rp.histT2 = {0, 0, 1, 0, 0, 0, -1};
    return rp;
}

const char* const alternatingPoints = "1 3 1\n1 5 1\n2 4 1\n3 1 1\n3 5 1\n4 2 1\n5 1 1\n5 3 1\n";

}  // namespace

TEST(PointTextFile, WorkedCaseByteForByte) {
    tesk rp = alternating();
    const std::string file = tempPath("points.txt");
    CaptureStdout();
    EXPECT_TRUE(rp.showRP(file));
    EXPECT_EQ("", GetCapturedStdout()) << "silent prints nothing";
    EXPECT_EQ(alternatingPoints, readFile(file));

    rp.silent = 0;
    CaptureStdout();
    EXPECT_TRUE(rp.showRP(file));
    EXPECT_EQ("\n", GetCapturedStdout()) << "the meter's line is ended";
    EXPECT_EQ(alternatingPoints, readFile(file));
}

TEST(PointTextFile, EmptyOrMissingListGivesAnEmptyFile) {
    const std::string file = tempPath("empty.txt");
    tesk none = alternating();
    none.points = {-9999, -9999, -9999};
    none.nPoints = 0;
    tesk unkept = alternating();
    unkept.keepPoints = 0;
    unkept.points.clear();
    for (tesk* rp : {&none, &unkept}) {
        EXPECT_TRUE(rp->showRP(file));
        EXPECT_TRUE(exists(file));
        EXPECT_EQ("", readFile(file));
        CaptureStdout();
        rp->showRP();
        EXPECT_EQ("", GetCapturedStdout());
    }
}

// Indices are written as integers at any size; values keep six digits.
TEST(PointTextFile, LargeIndicesAndDistanceValues) {
    tesk rp = alternating();
    rp.distPlot = true;
    rp.points = {999999, 1000000, 0.25f, 1234567, 16777216, 3.14159274f, 7, 8, 1234567.0f,
                 9, 10, 0.0001f, 11, 12, 0.0f, 13, 14, 1e-5f, 15, 16, 100000, 17, 18, 2.5e+06f};
    rp.nPoints = 8;
    const std::string file = tempPath("large.txt");
    EXPECT_TRUE(rp.showRP(file));
    EXPECT_EQ(
        "999999 1000000 0.25\n1234567 16777216 3.14159\n7 8 1.23457e+06\n9 10 0.0001\n11 12 0\n"
        "13 14 1e-05\n15 16 100000\n17 18 2.5e+06\n",
        readFile(file));
}

// The value column is C's %g with six digits of the float, for any float.
TEST(PointTextFile, ValueColumnMatchesPercentG) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    std::vector<float> values = {1.0f, -0.0f, 0.5f, 999999.0f, 999999.5f, 1e6f, 123456.5f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max()};
    for (int k = 0; k < 2000; ++k) {
        const uint32_t b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isnan(v)) values.push_back(v);
    }
    for (int k = 0; k < 200; ++k) values.push_back(static_cast<float>(k * 4999 % 1000003));

    tesk rp = alternating();
    rp.points.clear();
    std::string expected;
    char line[64];
    for (size_t k = 0; k < values.size(); ++k) {
        rp.points.insert(rp.points.end(), {1, 2, values[k]});
        std::snprintf(line, sizeof line, "1 2 %g\n", static_cast<double>(values[k]));
        expected += line;
    }
    rp.nPoints = static_cast<int64_t>(values.size());
    const std::string file = tempPath("values.txt");
    EXPECT_TRUE(rp.showRP(file));
    EXPECT_EQ(expected, readFile(file));
}

// The rule the point text file has always followed, written with C's own
// conversions: indices that are whole numbers below 9e18 (and not -0) as
// integers, everything else as %g with six digits.
std::string percentGLine(const float* point) {
    std::string line;
    char buf[64];
    for (int c = 0; c < 3; ++c) {
        const float v = point[c];
        if (c < 2 && v == std::trunc(v) && std::fabs(v) < 9.0e18f && !(v == 0.0f && std::signbit(v)))
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        else
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        line += buf;
        line += c < 2 ? ' ' : '\n';
    }
    return line;
}

std::string percentGFile(const tesk& rp) {
    std::string text;
    for (int64_t k = 0; k < rp.nPoints; ++k) text += percentGLine(&rp.points[3 * k]);
    return text;
}

// Any float in any of the three places, over many output blocks: edge values
// each in every place, runs of one column value (the column's text is reused)
// broken by values of other bit patterns that compare equal (0 and -0), and
// random bit patterns, NaN included.
TEST(PointTextFile, EveryFloatInEveryPlaceAsPercentG) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edges = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-5f, 1e-4f, 123456.0f, 123456.5f, 999999.0f, 999999.5f, 1e6f,
        1234567.0f, 16777217.0f, 4294967040.0f, 4294967296.0f, 9.0e18f, 8.999999e18f, -8.999999e18f, 1e19f,
        3.4e38f, -3.4e38f, std::numeric_limits<float>::denorm_min(), -1e-40f, std::numeric_limits<float>::min(),
        nan, -nan, inf, -inf, 7.0f, -7.0f, 20000.0f};
    std::vector<float> points;
    for (float a : edges)
        for (float b : edges) points.insert(points.end(), {a, b, b, b, a, a, 3.0f, 4.0f, a});
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> bits;
    auto anyFloat = [&] {
        const uint32_t b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    };
    for (int k = 0; k < 150000; ++k) {
        const float column = k % 7 == 0 ? anyFloat() : static_cast<float>(1 + k / 50);
        points.insert(points.end(), {column, static_cast<float>(1 + bits(random) % 100000), k % 3 ? 1.0f : anyFloat()});
        if (k % 1000 == 0) points.insert(points.end(), {column == 0.0f ? -0.0f : column, anyFloat(), anyFloat()});
    }

    tesk rp = alternating();
    rp.points = points;
    rp.nPoints = static_cast<int64_t>(points.size() / 3);
    const std::string file = tempPath("every_float.txt");
    ASSERT_TRUE(rp.showRP(file));
    const std::string written = readFile(file), expected = percentGFile(rp);
    ASSERT_GT(written.size(), 2u << 20) << "spans several output blocks";
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
}

// The files of real runs: a recurrence plot and a distance plot whose series
// holds NaN and infinities (so do some of its distances).
TEST(PointTextFile, RealRunsAsPercentG) {
    std::vector<float> series(1200);
    for (size_t p = 0; p < series.size(); ++p) series[p] = std::sin(0.37f * static_cast<float>(p));
    std::vector<float> rough = series;
    rough.resize(300);
    rough[17] = std::numeric_limits<float>::quiet_NaN();
    rough[101] = std::numeric_limits<float>::infinity();
    rough[102] = -std::numeric_limits<float>::infinity();
    struct Run {
        const char* name;
        std::vector<float> series;
        float e;
    };
    for (const Run& run : {Run{"recurrence plot", series, 0.4f}, Run{"distance plot", rough, -1.0f}}) {
        SCOPED_TRACE(run.name);
        tesk rp(run.series, run.series, 1, 2, 3, run.e, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1);
        ASSERT_GT(rp.nPoints, 1000);
        const std::string file = tempPath("real_run.txt");
        ASSERT_TRUE(rp.showRP(file));
        EXPECT_TRUE(readFile(file) == percentGFile(rp));
    }
}

TEST(ConsoleDumps, PointListAndData) {
    tesk rp = alternating();
    rp.points = {3, 7, 1, 12, 100000, 0.125f};
    rp.nPoints = 2;
    CaptureStdout();
    rp.showRP();
    EXPECT_EQ("     3\t     7\t1.000000\n    12\t100000\t0.125000\n", GetCapturedStdout());

    rp.x = {0.5f, -1.25f, 100.125f, 3, 4, 5};
    rp.N = 3;  // two columns: the first N values of the flat storage
    CaptureStdout();
    rp.showData();
    EXPECT_EQ(" 0.50\n-1.25\n100.12\n", GetCapturedStdout());
}

TEST(Histograms, FilesAndListingsOfTheWorkedCase) {
    tesk rp = alternating();
    struct Member {
        const char* name;
        bool (tesk::*file)(std::string);
        void (tesk::*console)();
        const char* text;
    };
    const Member members[] = {
        {"histL", &tesk::showHistL, &tesk::showHistL, "1 2\n2 0\n3 2\n4 0\n5 0\n"},
        {"cumhistL", &tesk::showCumhistL, &tesk::showCumhistL, "1 8\n2 4\n3 2\n4 0\n5 0\n"},
        {"histV", &tesk::showHistV, &tesk::showHistV, "1 8\n2 0\n3 0\n4 0\n5 0\n"},
        {"histT1", &tesk::showHistT1, &tesk::showHistT1, "1 0\n2 1\n3 0\n4 0\n5 0\n"},
        {"histT2", &tesk::showHistT2, &tesk::showHistT2, "1 0\n2 1\n3 0\n4 0\n5 0\n"},
    };
    const std::string file = tempPath("hist.txt");
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE((rp.*m.file)(file));
        EXPECT_EQ(m.text, readFile(file));
        std::string listing = m.text;
        for (size_t at; (at = listing.find(' ')) != std::string::npos;) listing.replace(at, 1, ":\t");
        CaptureStdout();
        (rp.*m.console)();
        EXPECT_EQ(listing, GetCapturedStdout());
    }
}

TEST(Histograms, DistancePlotAndNoVectorsGiveEmptyFiles) {
    tesk distance = alternating();
    distance.distPlot = true;
    tesk noVectors = alternating();
    noVectors.Nemb = 0;
    noVectors.histL = {0, -1};
    const std::string file = tempPath("hist_empty.txt");
    for (tesk* rp : {&distance, &noVectors}) {
        std::ofstream(file) << "old content";
        EXPECT_TRUE(rp->showHistL(file));
        EXPECT_TRUE(exists(file));
        EXPECT_EQ("", readFile(file));
        CaptureStdout();
        rp->showHistL();
        EXPECT_EQ("", GetCapturedStdout());
    }
}

// Every file writer: one ERROR line and false when its file cannot be
// created, or when the device is full.
TEST(WriterErrors, OpenAndWriteFailures) {
    tesk rp = alternating();
    rp.silent = 0;
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    const Writer writers[] = {
        {"points text", [&](const std::string& f) { return rp.showRP(f); }},
        {"TIFF", [&](const std::string& f) { return rp.showRP(f, "tif"); }},
        {"histL", [&](const std::string& f) { return rp.showHistL(f); }},
        {"cumhistL", [&](const std::string& f) { return rp.showCumhistL(f); }},
        {"histV", [&](const std::string& f) { return rp.showHistV(f); }},
        {"histT1", [&](const std::string& f) { return rp.showHistT1(f); }},
        {"histT2", [&](const std::string& f) { return rp.showHistT2(f); }},
    };
    const std::string missing = tempPath("no_such_dir/out.txt");
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        CaptureStdout();
        CaptureStderr();
        EXPECT_FALSE(w.write(missing));
        EXPECT_EQ("ERROR: could not open " + missing + "\n", GetCapturedStderr());
        EXPECT_EQ("", GetCapturedStdout()) << "no meter, no newline";
        EXPECT_FALSE(exists(missing));

        if (!exists("/dev/full")) continue;
        rp.silent = 1;  // the meter draws on standard error too
        CaptureStdout();
        CaptureStderr();
        EXPECT_FALSE(w.write("/dev/full"));
        EXPECT_EQ("ERROR: could not write /dev/full: No space left on device\n", GetCapturedStderr());
        GetCapturedStdout();
        rp.silent = 0;
    }
}

// Objects computed by the sweep, written as the command line writes them.
TEST(WritersOnComputedPlots, TwoBlockSeries) {
    // Series 0, 0, 1, 1, 0, 0 at e = 0.5, w = 1.
    tesk rp({0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1);
    const std::string points = tempPath("blocks_points.txt"), hist = tempPath("blocks_hist.txt");
    ASSERT_TRUE(rp.showRP(points));
    EXPECT_EQ("1 2 1\n1 5 1\n1 6 1\n2 1 1\n2 5 1\n2 6 1\n3 4 1\n4 3 1\n5 1 1\n5 2 1\n5 6 1\n"
              "6 1 1\n6 2 1\n6 5 1\n",
              readFile(points));
    ASSERT_TRUE(rp.showHistL(hist));
    EXPECT_EQ("1 10\n2 2\n3 0\n4 0\n5 0\n6 0\n", readFile(hist));
    ASSERT_TRUE(rp.showCumhistL(hist));
    EXPECT_EQ("1 14\n2 2\n3 0\n4 0\n5 0\n6 0\n", readFile(hist));
    ASSERT_TRUE(rp.showHistT1(hist));
    EXPECT_EQ("1 2\n2 0\n3 2\n4 1\n5 0\n6 0\n", readFile(hist));
}

TEST(WritersOnComputedPlots, DistancePlot) {
    // Series 0, 1, 3 with w = 1: every pair off the main diagonal, with its distance.
    tesk rp({0, 1, 3}, {0, 1, 3}, 1, 1, 1, -1.0f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1);
    const std::string points = tempPath("distance_points.txt"), hist = tempPath("distance_hist.txt");
    ASSERT_TRUE(rp.showRP(points));
    EXPECT_EQ("1 2 1\n1 3 3\n2 1 1\n2 3 2\n3 1 3\n3 2 2\n", readFile(points));
    ASSERT_TRUE(rp.showHistL(hist));
    EXPECT_EQ("", readFile(hist));
}

// The text file's meter follows Nemb / 10 in element positions (three per
// point), the image's a hundredth of the positions; an interval of 0 draws
// every point. One more call shows the end, also for an empty list.
TEST(WritersOnComputedPlots, MeterCadence) {
    auto meterCalls = [](const std::string& err) {
        size_t calls = 0;
        for (size_t at = 0; (at = err.find("\rWrite RP file |", at)) != std::string::npos; ++at) ++calls;
        return calls;
    };
    struct Case {
        int64_t Nemb, nPoints;
        size_t textCalls, imageCalls;
    };
    const Case cases[] = {
        {5, 8, 9, 9},      // intervals 0 and 0
        {20, 10, 6, 11},   // text interval 2: positions 0, 6, 12, 18, 24
        {5, 0, 1, 1},
        {10, 40, 41, 41},  // intervals 1 and 117 / 100 = 1
        {30, 40, 41, 41},  // text interval 3: every position 3k
        {40, 40, 11, 41},  // text interval 4: every fourth point
    };
    const std::string file = tempPath("meter.out");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Nemb " << c.Nemb << ", " << c.nPoints << " points");
        tesk rp = alternating();
        rp.silent = 0;
        rp.Nemb = c.Nemb;
        rp.points.clear();
        for (int64_t k = 0; k < c.nPoints; ++k) rp.points.insert(rp.points.end(), {1, 1, 1});
        rp.nPoints = c.nPoints;
        CaptureStdout();
        CaptureStderr();
        ASSERT_TRUE(rp.showRP(file));
        EXPECT_EQ(c.textCalls, meterCalls(GetCapturedStderr()));
        EXPECT_EQ("\n", GetCapturedStdout());
        CaptureStdout();
        CaptureStderr();
        ASSERT_TRUE(rp.showRP(file, "tif"));
        EXPECT_EQ(c.imageCalls, meterCalls(GetCapturedStderr()));
        EXPECT_EQ("\n", GetCapturedStdout());
    }
}
