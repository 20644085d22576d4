// Recurrence point text file and the console dumps of the point list and data.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "blockfile.h"
#include "pointlist.h"
#include "tesk.h"
#include "textformat.h"

namespace {

// %g with six digits writes whole numbers below 10^6 as plain integers (the
// 1 of every recurrence point), and an integer is far quicker to format.
// Vector indices are whole numbers and are written as integers at any size,
// so they stay exact past six digits (1234567, not 1.23457e+06).
constexpr float indexLimit = 9.0e18f;
constexpr float valueLimit = 1.0e6f;

// Room for any one number: a 19-digit integer with its sign, or a %g text.
constexpr size_t numberRoom = 32;
constexpr size_t pointRoom = 3 * numberRoom + 3;

char* writeNumber(char* out, float v, float integersBelow) {
    if (v == std::trunc(v) && std::fabs(v) < integersBelow && !(v == 0.0f && std::signbit(v)))
        return std::to_chars(out, out + numberRoom, static_cast<long long>(v)).ptr;
    return std::to_chars(out, out + numberRoom, static_cast<double>(v), std::chars_format::general, 6).ptr;
}

// The column index of a point followed by its space. The list is ordered by
// column, so one text serves a whole column's points.
class ColumnText {
public:
    char* write(char* out, float column) {
        uint32_t bits;
        std::memcpy(&bits, &column, sizeof bits);
        if (bits != bits_ || length_ == 0) {
            bits_ = bits;
            char* end = writeNumber(text_, column, indexLimit);
            *end++ = ' ';
            length_ = static_cast<size_t>(end - text_);
        }
        std::memcpy(out, text_, sizeof text_);  // the whole array: a fixed-size copy is a few moves
        return out + length_;
    }

private:
    char text_[numberRoom + 8];
    size_t length_ = 0;
    uint32_t bits_ = 0;
};

// One line "column row value". The row is a positive whole number and the
// value 1 for nearly every point: those take the short paths.
char* writePoint(char* out, const float* point, ColumnText& column) {
    out = column.write(out, point[0]);
    const float row = point[1];
    if (row >= 1.0f && row < 4294967296.0f && row == std::trunc(row))
        out = std::to_chars(out, out + numberRoom, static_cast<uint32_t>(row)).ptr;
    else
        out = writeNumber(out, row, indexLimit);
    *out++ = ' ';
    if (point[2] == 1.0f)
        *out++ = '1';
    else
        out = writeNumber(out, point[2], valueLimit);
    *out++ = '\n';
    return out;
}

}  // namespace

bool tesk::showRP(std::string file) {
    writers::BlockFile out(file);
    if (out.failed()) return false;

    const int64_t count = writers::listedPoints(*this);
    const int64_t total = 3 * count - 3;
    // The meter counts element positions of the flat list, three per point,
    // at a cadence set by the plot's size rather than by the number of points:
    // it is due at point k when 3k is a multiple of the interval, which
    // sinceMeter (3k modulo the interval) tracks without a division per point.
    const int64_t interval = Nemb / 10;
    const bool meter = !silent;
    int64_t sinceMeter = 0;
    // Lines are formatted straight into the block, which grows to the file's
    // block size and then goes out, as a line at a time through spill() would.
    std::string& text = out.block();
    const size_t capacity = writers::BlockFile::blockSize + pointRoom;
    ColumnText column;
    for (int64_t k = 0; k < count && !out.failed();) {
        const size_t used = text.size();
        text.resize(capacity);
        char* const begin = &text[0];
        char* end = begin + used;
        char* const full = begin + writers::BlockFile::blockSize;
        for (; k < count && end < full; ++k) {
            if (meter) {
                if (interval <= 0 || sinceMeter == 0) progressmeter(3 * k, total, writers::meterLabel);
                if (interval > 0)
                    for (sinceMeter += 3; sinceMeter >= interval;) sinceMeter -= interval;
            }
            end = writePoint(end, &points[3 * k], column);
        }
        text.resize(static_cast<size_t>(end - begin));
        out.spill();
    }
    if (!silent) progressmeter(total, total, writers::meterLabel);
    const bool written = out.finish();
    if (!silent) std::cout << "\n";
    return written;
}

void tesk::showRP() {
    std::string text;
    for (int64_t k = 0, count = writers::listedPoints(*this); k < count; ++k) {
        const float* point = &points[3 * k];
        textformat::appendFixed(text, point[0], 0, 6);
        text += '\t';
        textformat::appendFixed(text, point[1], 0, 6);
        text += '\t';
        textformat::appendFixed(text, point[2], 6);
        text += '\n';
        writers::spillToStdout(text);
    }
    writers::spillToStdout(text, true);
}

// With several columns per data point this lists the first N values of the
// flat storage, not one column.
void tesk::showData() {
    std::string text;
    const int64_t count = std::min<int64_t>(N, static_cast<int64_t>(x.size()));
    for (int64_t p = 0; p < count; ++p) {
        textformat::appendFixed(text, x[p], 2, 5);
        text += '\n';
        writers::spillToStdout(text);
    }
    writers::spillToStdout(text, true);
}
