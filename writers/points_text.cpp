// Recurrence point text file and the console dumps of the point list and data.
#include <cmath>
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

void appendNumber(std::string& out, float v, float integersBelow) {
    if (v == std::trunc(v) && std::fabs(v) < integersBelow && !(v == 0.0f && std::signbit(v)))
        textformat::appendInteger(out, static_cast<long long>(v));
    else
        textformat::appendGeneral(out, v);
}

}  // namespace

bool tesk::showRP(std::string file) {
    writers::BlockFile out(file);
    if (out.failed()) return false;

    const int64_t count = writers::listedPoints(*this);
    const int64_t total = 3 * count - 3;
    // The meter counts element positions of the flat list, three per point,
    // at a cadence set by the plot's size rather than by the number of points.
    const int64_t interval = Nemb / 10;
    std::string& text = out.block();
    for (int64_t k = 0; k < count && !out.failed(); ++k) {
        if (!silent && writers::meterDue(3 * k, interval)) progressmeter(3 * k, total, writers::meterLabel);
        const float* point = &points[3 * k];
        appendNumber(text, point[0], indexLimit);
        text += ' ';
        appendNumber(text, point[1], indexLimit);
        text += ' ';
        appendNumber(text, point[2], valueLimit);
        text += '\n';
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
