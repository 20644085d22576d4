// Recurrence plot as an uncompressed 16-bit greyscale TIFF image.
//
// The file is written front to back in one pass, every position known in
// advance: header, the pixel rows (the only strip), the directory, then the
// texts and resolutions the directory points to. Row r holds the pairs whose
// second index is j = r + 1, column c those whose first index is i = c + 1.
// Instead of a full raster the points are sorted by row (a counting sort), so
// memory stays proportional to the plot's width plus the number of points.
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>

#include "blockfile.h"
#include "keywordtext.h"
#include "pointlist.h"
#include "tesk.h"
#include "textformat.h"

namespace {

// Positions in a classic TIFF file are 32-bit.
constexpr uint64_t tiffFileLimit = uint64_t(1) << 32;

std::string description(tesk::rptype type) {
    switch (type) {
        case tesk::RP: return "Recurrence Plot";
        case tesk::CRP: return "Cross Recurrence Plot";
        case tesk::JRP: return "Joint Recurrence Plot";
    }
    return "";
}

// The software text: the keywords reduced to "1.14 (2006/03/08 15:21:44)".
const char* const softwareKeywords =
    "Tesk $Revision: 1.14 $($Date: 2006/03/08 15:21:44 $), Copyright (c) the tesk developers";

// Brightness proportional to the value, the largest value white. A plot whose
// values are all 0, or a value that scales to no finite number (an overflowed
// distance), gives black.
uint16_t sample(float value, float vmax) {
    if (vmax == 0.0f) return 0;
    const double scaled = 65535.0 * value / vmax;
    if (!std::isfinite(scaled) || scaled <= 0.0) return 0;
    return scaled >= 65535.0 ? 65535 : static_cast<uint16_t>(scaled);
}

// One listed pixel of a row.
struct Pixel {
    uint16_t column;
    uint16_t sample;
};

void appendLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

std::string decimal(uint64_t count) { return textformat::integer(static_cast<long long>(count)); }

// The one ERROR line for an image that cannot be made, with the way out.
void refuseImage(uint64_t width, const std::string& reason) {
    std::cerr << "ERROR: the TIFF image of " << decimal(width) << " x " << decimal(width) << " pixels " << reason
              << "; write the recurrence points as text instead (-f ASCII)" << std::endl;
}

// A 32-bit position or count as the int that tiffField and put4bytes take;
// the bit pattern is what reaches the file.
int as32(uint64_t value) { return static_cast<int>(static_cast<uint32_t>(value)); }

}  // namespace

int tesk::put2bytes(std::ofstream& out, short value) {
    const auto v = static_cast<uint16_t>(value);
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
    return 0;
}

int tesk::put4bytes(std::ofstream& out, int value) {
    const auto v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.write(bytes, 4);
    return 0;
}

// A SHORT or BYTE value stands left-justified in the 4-byte value field, as
// TIFF requires; ASCII and RATIONAL data lie elsewhere, at offset.
int tesk::tiffField(std::ofstream& out, int tag, fieldtype type, int count, int value, int offset) {
    put2bytes(out, static_cast<short>(tag));
    put2bytes(out, static_cast<short>(type + 1));
    put4bytes(out, count);
    switch (type) {
        case SHORT:
            put2bytes(out, static_cast<short>(value));
            put2bytes(out, static_cast<short>(offset));
            break;
        case LONG: put4bytes(out, value); break;
        case BYTE: put4bytes(out, value & 0xFF); break;
        case ASCII:
        case RATIONAL: put4bytes(out, offset); break;
    }
    return 0;
}

bool tesk::showRP(std::string file, std::string /*format*/) {
    const uint64_t width = static_cast<uint64_t>(std::max<int64_t>(Nemb, 0));
    const std::string documentName = file;
    const std::string imageDescription = description(type);
    static const std::string software = reduceKeywordText(softwareKeywords);
    const uint64_t Ln = documentName.size() + 1;
    const uint64_t Ld = imageDescription.empty() ? 0 : imageDescription.size() + 1;
    const uint64_t Ls = software.size() + 1;
    const uint64_t entries = imageDescription.empty() ? 15 : 16;

    // A plot that wide could not be addressed anyway: keep the arithmetic exact.
    const bool sizeExact = width < (uint64_t(1) << 31);
    const uint64_t stripBytes = sizeExact ? 2 * width * width : 0;
    const uint64_t D = 8 + stripBytes;
    const uint64_t T0 = D + 6 + 12 * entries;
    const uint64_t R = T0 + Ln + Ld;
    const uint64_t fileLength = R + 36 + Ls;
    if (!sizeExact || fileLength >= tiffFileLimit) {
        const std::string size = sizeExact ? decimal(fileLength) : "more than 9223372036854775807";
        refuseImage(width, "would need a file of " + size + " bytes, more than the 4294967295 bytes a TIFF file can address");
        return false;
    }

    // The work arrays: a fill position per row, and the pixels of the listed
    // points in row order. Rows themselves are built one at a time.
    const int64_t count = writers::listedPoints(*this);
    std::vector<int64_t> rowStart;
    std::vector<Pixel> pixels;
    std::string row;  // one row of samples, little-endian
    try {
        rowStart.assign(width + 1, 0);
        pixels.resize(static_cast<size_t>(count));
        row.assign(2 * width, '\0');
    } catch (const std::bad_alloc&) {
        const uint64_t needed = 8 * (width + 1) + sizeof(Pixel) * static_cast<uint64_t>(count) + 2 * width;
        refuseImage(width, "needs " + decimal(needed) + " bytes of memory, which could not be allocated");
        return false;
    }

    writers::BlockFile out(file);
    if (out.failed()) return false;

    // Listed points that fall inside the image, counted per row, and the
    // largest value, which becomes white.
    auto inImage = [&](float index) { return index >= 1.0f && index < static_cast<float>(width) + 1.0f; };
    float vmax = 0.0f;
    for (int64_t k = 0; k < count; ++k) {
        const float* point = &points[3 * k];
        if (point[2] > vmax) vmax = point[2];
        if (inImage(point[0]) && inImage(point[1])) ++rowStart[static_cast<uint64_t>(point[1])];
    }
    for (uint64_t r = 1; r <= width; ++r) rowStart[r] += rowStart[r - 1];

    // Scatter the pixels into row order, keeping list order within a row so
    // that a pair listed twice ends with its later value. rowStart[j] is the
    // fill position of row j - 1.
    const int64_t total = 3 * count - 3;
    const int64_t interval = total / 100;
    for (int64_t k = 0; k < count; ++k) {
        if (!silent && writers::meterDue(3 * k, interval)) progressmeter(3 * k, total, writers::meterLabel);
        const float* point = &points[3 * k];
        if (!inImage(point[0]) || !inImage(point[1])) continue;
        const auto i = static_cast<uint64_t>(point[0]);
        const auto j = static_cast<uint64_t>(point[1]);
        pixels[static_cast<size_t>(rowStart[j - 1]++)] = {static_cast<uint16_t>(i - 1), sample(point[2], vmax)};
    }
    if (!silent) progressmeter(total, total, writers::meterLabel);

    std::string& strip = out.block();
    strip += "II";
    appendLittleEndian(strip, 42, 2);
    appendLittleEndian(strip, D, 4);
    size_t next = 0;
    for (uint64_t r = 0; r < width && !out.failed(); ++r) {
        std::fill(row.begin(), row.end(), '\0');
        // After the scatter rowStart[r] is where row r + 1 begins, so row r ends there.
        for (const size_t end = static_cast<size_t>(rowStart[r]); next < end; ++next) {
            row[2 * pixels[next].column] = static_cast<char>(pixels[next].sample & 0xFF);
            row[2 * pixels[next].column + 1] = static_cast<char>(pixels[next].sample >> 8);
        }
        strip += row;
        out.spill();
    }
    out.drain();

    std::ofstream& tif = out.stream();
    put2bytes(tif, static_cast<short>(entries));
    tiffField(tif, 256, LONG, 1, as32(width), 0);
    tiffField(tif, 257, LONG, 1, as32(width), 0);
    tiffField(tif, 258, SHORT, 1, 16, 0);
    tiffField(tif, 259, SHORT, 1, 1, 0);
    tiffField(tif, 262, SHORT, 1, 1, 0);
    tiffField(tif, 269, ASCII, as32(Ln), 0, as32(T0));
    if (Ld > 0) tiffField(tif, 270, ASCII, as32(Ld), 0, as32(T0 + Ln));
    tiffField(tif, 273, LONG, 1, 8, 0);
    tiffField(tif, 277, SHORT, 1, 1, 0);
    tiffField(tif, 278, LONG, 1, as32(width), 0);
    tiffField(tif, 279, LONG, 1, as32(stripBytes), 0);
    tiffField(tif, 282, RATIONAL, 1, 0, as32(R));
    tiffField(tif, 283, RATIONAL, 1, 0, as32(R + 8));
    tiffField(tif, 296, SHORT, 1, 2, 0);
    tiffField(tif, 305, ASCII, as32(Ls), 0, as32(R + 16));
    tiffField(tif, 306, ASCII, 20, 0, as32(R + 16 + Ls));
    put4bytes(tif, 0);

    tif.write(documentName.c_str(), static_cast<std::streamsize>(Ln));
    if (Ld > 0) tif.write(imageDescription.c_str(), static_cast<std::streamsize>(Ld));
    for (int v : {72, 1, 72, 1}) put4bytes(tif, v);
    tif.write(software.c_str(), static_cast<std::streamsize>(Ls));

    char dateTime[20] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(dateTime, sizeof dateTime, "%Y-%m-%d %H:%M:%S", &local);
    tif.write(dateTime, sizeof dateTime);
    out.check();

    const bool written = out.finish();
    if (!silent) std::cout << "\n";
    return written;
}
