// tesk-scan's table text in memory: every float written reads back as the
// same float32 through the reader, a CSV reader and a JSON reader, over random
// bit patterns (denormals, whole numbers, -0 and the extremes included).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "table_reader.h"
#include "table_writer.h"

namespace {

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(ScanTable, FloatsReadBackExactly) {
    std::mt19937 random(99);
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 20.0f, 0.1f, 1e-45f, 3.4028235e38f, -1.17549435e-38f};
    while (values.size() < 4000) {
        const float f = fromBits(static_cast<uint32_t>(random()));
        if (std::isfinite(f)) values.push_back(f);
    }
    scan::ResultsTable table;
    table.columns = {"value"};
    for (float f : values) table.rows.push_back({scan::Cell::of(f)});

    const nlohmann::json json = nlohmann::json::parse(scan::formatTable(table, scan::Format::JSON));
    ASSERT_EQ(json.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        const float f = values[k];
        const std::string text = scan::shortestFloat(f);
        EXPECT_EQ(std::signbit(std::strtof(text.c_str(), nullptr)), std::signbit(f)) << text;
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
        ASSERT_TRUE(json[k]["value"].is_number_float()) << text;
        EXPECT_EQ(static_cast<float>(json[k]["value"].get<double>()), f) << text;
    }

    // The reader takes back every float the writer wrote, subnormals included.
    const std::string csv = scan::formatTable(table, scan::Format::CSV);
    const scan::Table read = scan::readTable("t.csv", csv, {});
    ASSERT_EQ(read.values.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(read.values[k], values[k]) << scan::shortestFloat(values[k]);
        // -0 (an empty plot's entropy) is written 0.
        EXPECT_EQ(std::signbit(read.values[k]), std::signbit(values[k]) && values[k] != 0) << scan::shortestFloat(values[k]);
    }
    EXPECT_EQ(read.names, std::vector<std::string>{"value"});
    EXPECT_EQ(csv.substr(0, 6), "value\n");
}

// A number below the smallest float is read as the subnormal or the (signed)
// zero it rounds to, as tesk reads it; only what rounds past the largest float
// is refused.
TEST(ScanTable, UnderflowRoundsAndOnlyOverflowIsRefused) {
    const std::vector<std::string> tiny = {"1e-40", "-1e-40", "1e-45", "7.1e-46", "7e-46", "1e-46", "-1e-50",
                                           "1e-400", "-1e-4000000000", "3.4028235e38", "3.40282356e38"};
    std::string text;
    for (const std::string& cell : tiny) text += cell + "\n";
    const scan::Table read = scan::readTable("tiny.txt", text, {});
    ASSERT_EQ(read.values.size(), tiny.size());
    for (size_t k = 0; k < tiny.size(); ++k) {
        const float expected = std::strtof(tiny[k].c_str(), nullptr);
        EXPECT_EQ(read.values[k], expected) << tiny[k];
        EXPECT_EQ(std::signbit(read.values[k]), std::signbit(expected)) << tiny[k];
    }
    EXPECT_EQ(read.values[5], 0.0f);
    EXPECT_TRUE(std::signbit(read.values[6]));

    for (const std::string huge : {"3.40282357e38", "-1e39", "1e400", "1e4000000000"}) {
        try {
            scan::readTable("huge.txt", "1\n" + huge + "\n", {});
            ADD_FAILURE() << huge << " was read";
        } catch (const scan::InputError& error) {
            EXPECT_EQ(std::string(error.what()), "huge.txt, line 2, column 1: '" + huge +
                                                     "' is outside the range of a float (at most 3.4028235e38 in magnitude)");
        }
    }
}

// One leading '+' is read as strtof reads it; a second sign is no number.
TEST(ScanTable, ASignIsReadOnce) {
    const std::pair<const char*, float> numbers[] = {{"+5", 5.0f}, {"-5", -5.0f}, {"+.5", 0.5f}, {"+5e-1", 0.5f}};
    for (const auto& [cell, value] : numbers)
        EXPECT_EQ(scan::readTable("s.txt", std::string("1\n") + cell + "\n", {}).values.at(1), value) << cell;
    for (const char* cell : {"+-5", "++5", "-+5", "--5", "+", "-", "+-", "5+"}) {
        try {
            scan::readTable("s.txt", std::string("1\n") + cell + "\n", {});
            ADD_FAILURE() << cell << " was read";
        } catch (const scan::InputError& error) {
            EXPECT_EQ(std::string(error.what()), "s.txt, line 2, column 1: '" + std::string(cell) + "' is not a number");
        }
    }
}

TEST(ScanTable, AByteOrderMarkIsNoHeader) {
    const scan::Table read = scan::readTable("bom.txt", "\xEF\xBB\xBF" "1.5\t2\n3\t4\n", {});
    EXPECT_EQ(read.values, (std::vector<float>{1.5f, 2, 3, 4}));
    EXPECT_EQ(read.ncols, 2);
    EXPECT_TRUE(read.names.empty());
}

TEST(ScanTable, NaNIsWrittenAsNaNOrNull) {
    scan::ResultsTable table;
    table.columns = {"ratio", "rate", "file"};
    table.rows.push_back({scan::Cell::of(std::nanf("")), scan::Cell::empty(), scan::Cell::of(std::string("a,\"b\""))});
    EXPECT_EQ(scan::formatTable(table, scan::Format::TSV), "ratio\trate\tfile\nNaN\t\ta,\"b\"\n");
    EXPECT_EQ(scan::formatTable(table, scan::Format::CSV), "ratio,rate,file\nNaN,,\"a,\"\"b\"\"\"\n");
    const nlohmann::json json = nlohmann::json::parse(scan::formatTable(table, scan::Format::JSON));
    EXPECT_TRUE(json[0]["ratio"].is_null());
    EXPECT_TRUE(json[0]["rate"].is_null());
    EXPECT_EQ(json[0]["file"], "a,\"b\"");
}

}  // namespace
