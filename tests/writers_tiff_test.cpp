// The TIFF recurrence image: exact bytes, pixel placement and scaling, and a
// real TIFF reader's view of a written image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>

#include "tesk.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using Bytes = std::vector<uint8_t>;

// Binary mode keeps every byte as written. A file that cannot be opened gives an empty vector, so
// callers check the size before they index.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tokens are separated by any run of blanks, so the doubled spaces in the expected texts are only
// for the eye. Reading stops at the first token that is not hexadecimal.
Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    for (unsigned v; in >> std::hex >> v;) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Little-endian, as the "49 49" header declares. The top byte is widened to unsigned before its
// shift, since a promoted int would reach the sign bit. There is no bounds check.
uint32_t read32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The pixels start right after the 8-byte header, row by row, two bytes each. With width 4, row 3,
// column 0 lies at 8 + 2 * 12 = 32.
uint16_t sampleAt(const Bytes& image, int64_t width, int64_t row, int64_t column) {
    const size_t at = 8 + 2 * (row * width + column);
    return static_cast<uint16_t>(image[at] | (image[at + 1] << 8));
}

// An object holding only what the image writer reads.
tesk plot(int64_t Nemb, std::vector<float> points, tesk::rptype type = tesk::RP) {
    // The one-value series only gets an object built; the fields the image depends on are
    // overwritten below.
    tesk rp({0}, {0}, 1, 1, 1, 1.0f, 0, tesk::RP, tesk::EUCLIDEAN, 1, 1);
    rp.Nemb = Nemb;
    rp.type = type;
    rp.keepPoints = 1;
    rp.silent = 1;
    // Counted before the vector is moved from, and before the closing -9999 triple is added, so
    // that triple is not part of nPoints.
    rp.nPoints = static_cast<int64_t>(points.size() / 3);
    rp.points = std::move(points);
    rp.points.insert(rp.points.end(), {-9999, -9999, -9999});
    return rp;
}

// Runs in a fresh directory so that short relative names can be used.
class TiffImage : public testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        previous_ = cwd;
        std::string pattern = testing::TempDir() + "tesk_tiff_XXXXXX";
        // mkdtemp replaces the X's in place, so the string holds the real directory name only
        // after this call.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
        ASSERT_EQ(0, chdir(dir_.c_str()));
    }
    void TearDown() override {
        // Leave the directory before deleting it, so that the process does not stay in one that no
        // longer exists.
        ASSERT_EQ(0, chdir(previous_.c_str()));
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_, previous_;
};

const std::string software = "Tesk 1.14 (2006/03/08 15:21:44), ";

}  // namespace

// With Nemb = 3 the strip takes 18 bytes and the directory starts at 8 + 18 = 26 (1A). Its 16
// entries end at 26 + 2 + 192 + 4 = 224 (E0), where the name begins; the description follows at
// 230, the resolutions at 246 and the software text at 262.
TEST_F(TiffImage, WorkedExampleByteForByte) {
    tesk rp = plot(3, {1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 2, 1, 3, 3, 1});
    ASSERT_TRUE(rp.showRP("a.tif", "tif"));
    const Bytes image = readBytes("a.tif");

    ASSERT_GT(image.size(), 262u);
    // The count field of entry 14, the software text: 26 + 2 + 12 * 14 + 4 = 200. The length is
    // taken from the file because only the start of that text is fixed here.
    const uint32_t Ls = read32(image, 200);
    Bytes expected = hex(
        "49 49 2A 00 1A 00 00 00"
        " FF FF FF FF 00 00  FF FF FF FF 00 00  00 00 00 00 FF FF"
        " 10 00"
        " 00 01 04 00 01 00 00 00 03 00 00 00  01 01 04 00 01 00 00 00 03 00 00 00"
        " 02 01 03 00 01 00 00 00 10 00 00 00  03 01 03 00 01 00 00 00 01 00 00 00"
        " 06 01 03 00 01 00 00 00 01 00 00 00  0D 01 02 00 06 00 00 00 E0 00 00 00"
        " 0E 01 02 00 10 00 00 00 E6 00 00 00  11 01 04 00 01 00 00 00 08 00 00 00"
        " 15 01 03 00 01 00 00 00 01 00 00 00  16 01 04 00 01 00 00 00 03 00 00 00"
        " 17 01 04 00 01 00 00 00 12 00 00 00  1A 01 05 00 01 00 00 00 F6 00 00 00"
        " 1B 01 05 00 01 00 00 00 FE 00 00 00  28 01 03 00 01 00 00 00 02 00 00 00"
        " 31 01 02 00");
    for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(Ls >> (8 * b)));
    for (uint8_t v : hex("06 01 00 00  32 01 02 00 14 00 00 00")) expected.push_back(v);
    // The date comes straight after the software text, so its offset moves with Ls.
    for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>((262 + Ls) >> (8 * b)));
    for (uint8_t v : hex("00 00 00 00  61 2E 74 69 66 00")) expected.push_back(v);
    for (char c : std::string("Recurrence Plot")) expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0);
    for (uint8_t v : hex("48 00 00 00 01 00 00 00 48 00 00 00 01 00 00 00")) expected.push_back(v);
    ASSERT_EQ(262u, expected.size());

    // The date takes 19 characters and a NUL, and nothing follows it.
    ASSERT_EQ(262 + Ls + 20, image.size());
    EXPECT_EQ(expected, Bytes(image.begin(), image.begin() + 262));
    const std::string text(image.begin() + 262, image.begin() + 262 + Ls);
    EXPECT_EQ(software, text.substr(0, software.size()));
    EXPECT_EQ(Ls - 1, text.find('\0')) << "one NUL, at the end";
    const std::string date(image.end() - 20, image.end() - 1);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
    EXPECT_EQ(0, image.back());
}

TEST_F(TiffImage, OrientationScalingAndBlackPixels) {
    struct Case {
        const char* name;
        int64_t Nemb;
        std::vector<float> points;
        std::vector<std::array<int64_t, 3>> pixels;  // row, column, sample
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Point (i, j) lands in row j - 1, column i - 1. Values are scaled by the largest in the list
    // and cut, not rounded: 0.5 / 2 * 65535 = 16383.75 gives 16383. A largest value of 0 or
    // infinity must still give black pixels.
    const Case cases[] = {
        {"i = 1, j = Nemb bottom left; i = Nemb, j = 1 top right", 4, {1, 4, 1, 4, 1, 1},
         {{3, 0, 65535}, {0, 3, 65535}, {0, 0, 0}, {3, 3, 0}}},
        {"distance plot: a quarter of the largest is 16383", 3, {1, 2, 0.5f, 2, 1, 2.0f, 3, 1, 1.0f},
         {{1, 0, 16383}, {0, 1, 65535}, {0, 2, 32767}, {0, 0, 0}}},
        {"all distances 0", 2, {1, 2, 0, 2, 1, 0}, {{1, 0, 0}, {0, 1, 0}}},
        {"an infinite distance scales to no number", 2, {1, 2, inf, 2, 1, 3.0f}, {{1, 0, 0}, {0, 1, 0}}},
        {"empty list", 3, {}, {{0, 0, 0}, {2, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tesk rp = plot(c.Nemb, c.points);
        ASSERT_TRUE(rp.showRP("p.tif", "tif"));
        const Bytes image = readBytes("p.tif");
        // Header, strip, 16 entries, the name p.tif, the description, resolutions, software, date.
        const size_t D = 8 + 2 * c.Nemb * c.Nemb;
        // D is where the directory starts; for Nemb = 3 this is again position 200.
        const uint32_t Ls = read32(image, D + 2 + 12 * 14 + 4);
        ASSERT_EQ(D + 2 + 12 * 16 + 4 + 6 + 16 + 16 + Ls + 20, image.size());
        for (const auto& [row, column, value] : c.pixels)
            EXPECT_EQ(value, sampleAt(image, c.Nemb, row, column)) << "row " << row << ", column " << column;
    }
}

TEST_F(TiffImage, TextsAndOddPositions) {
    // Ln + Ld = 7 + 22: the resolutions start at an odd position.
    tesk rp = plot(2, {1, 1, 1}, tesk::CRP);
    ASSERT_TRUE(rp.showRP("bb.tif", "tif"));
    Bytes image = readBytes("bb.tif");
    const size_t D = read32(image, 4);
    ASSERT_EQ(16, image[D]);
    // An entry has 12 bytes: tag, type, count, and in the last four the value or the offset of the
    // data.
    auto entryValue = [&](int entry) { return read32(image, D + 2 + 12 * entry + 8); };
    const uint32_t T0 = entryValue(5), R = entryValue(11);
    EXPECT_EQ(D + 6 + 12 * 16, T0);
    // Here T0 = 16 + 6 + 192 = 214 and R = 243, so no padding byte goes before the resolutions.
    EXPECT_EQ(T0 + 7 + 22, R);
    EXPECT_EQ(1u, R % 2);
    EXPECT_EQ("bb.tif", std::string(reinterpret_cast<char*>(&image[T0])));
    EXPECT_EQ("Cross Recurrence Plot", std::string(reinterpret_cast<char*>(&image[T0 + 7])));
    EXPECT_EQ(hex("48 00 00 00 01 00 00 00 48 00 00 00 01 00 00 00"), Bytes(&image[R], &image[R + 16]));
    EXPECT_EQ(R + 8, entryValue(12));

    // A plot kind outside the three: 15 entries, no description.
    rp.type = static_cast<tesk::rptype>(3);
    // The directory must exist for "sub/.." to resolve. The path is stored in the image as it was
    // passed, not shortened to c.tif.
    ASSERT_EQ(0, mkdir("sub", 0777));
    ASSERT_TRUE(rp.showRP("sub/../c.tif", "tif"));
    image = readBytes("c.tif");
    ASSERT_EQ(15, image[D]);
    EXPECT_EQ("sub/../c.tif", std::string(reinterpret_cast<char*>(&image[D + 6 + 12 * 15])));
    // Tag 269, the name, is followed directly by 273, the strip offset: 270, the description, is
    // left out and later entries move up by one.
    EXPECT_EQ(269, image[D + 2 + 12 * 5] | (image[D + 3 + 12 * 5] << 8));
    EXPECT_EQ(273, image[D + 2 + 12 * 6] | (image[D + 3 + 12 * 6] << 8));
}

TEST_F(TiffImage, ImagesPastFourGigabytesAreRefused) {
    // 46341 is the smallest side whose pixels alone pass 2^32 bytes: 2 * 46341^2 = 4294976562. For
    // 2^40 the product does not even fit in 64 bits, so the size must be judged without relying on
    // it.
    for (int64_t Nemb : {int64_t(46341), int64_t(1) << 40}) {
        SCOPED_TRACE(Nemb);
        // An empty list is enough, as the refusal depends on Nemb alone.
        tesk rp = plot(Nemb, {});
        CaptureStderr();
        EXPECT_FALSE(rp.showRP("big.tif", "tif"));
        const std::string error = GetCapturedStderr();
        EXPECT_EQ(0u, error.rfind("ERROR: ", 0)) << error;
        EXPECT_EQ(1, std::count(error.begin(), error.end(), '\n'));
        EXPECT_NE(std::string::npos, error.find("as text")) << error;
        EXPECT_FALSE(std::ifstream("big.tif").good()) << "no file is written";
    }
}

TEST_F(TiffImage, SilentPrintsNothingAndWithoutListTheImageIsBlack) {
    tesk rp = plot(2, {1, 2, 1});
    CaptureStdout();
    ASSERT_TRUE(rp.showRP("s.tif", "tif"));
    EXPECT_EQ("", GetCapturedStdout());
    rp.silent = 0;
    CaptureStdout();
    ASSERT_TRUE(rp.showRP("s.tif", "tif"));
    EXPECT_EQ("\n", GetCapturedStdout());
    EXPECT_EQ(65535, sampleAt(readBytes("s.tif"), 2, 1, 0));

    rp.silent = 1;
    // nPoints stays 1 while the list is emptied, so the writer has to go by keepPoints; trusting
    // the count would read past the end of the vector.
    rp.keepPoints = 0;
    rp.points.clear();
    ASSERT_TRUE(rp.showRP("s.tif", "tif"));
    EXPECT_EQ(0, sampleAt(readBytes("s.tif"), 2, 1, 0));
}

// libtiff's own reader decodes the image we wrote.
TEST_F(TiffImage, ReadByLibtiff) {
    if (std::system("command -v tiffinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tiffinfo not found: install libtiff-tools to check images with libtiff";
    tesk rp = plot(4, {1, 4, 1, 2, 2, 1, 4, 1, 1}, tesk::JRP);
    ASSERT_TRUE(rp.showRP("r.tif", "tif"));
    // Standard error is merged in so that the reader's warnings reach the last two checks. The
    // deleter closes the pipe on every way out, failed assertions included.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("tiffinfo -d r.tif 2>&1", "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string info;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) info.append(buf, n);
    for (const char* line : {"Image Width: 4 Image Length: 4", "Bits/Sample: 16", "Samples/Pixel: 1",
                             "Photometric Interpretation: min-is-black", "Compression Scheme: None",
                             "ImageDescription: Joint Recurrence Plot", "DocumentName: r.tif",
                             "Software: Tesk 1.14 (2006/03/08 15:21:44), "})
        EXPECT_NE(std::string::npos, info.find(line)) << line << "\n" << info;
    // The strip, one line of hex bytes per row.
    EXPECT_NE(std::string::npos, info.find("Strip 0:\n"
                                           " 00 00 00 00 00 00 ff ff\n"
                                           " 00 00 ff ff 00 00 00 00\n"
                                           " 00 00 00 00 00 00 00 00\n"
                                           " ff ff 00 00 00 00 00 00\n"))
        << info;
    EXPECT_EQ(std::string::npos, info.find("Warning")) << info;
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
}
