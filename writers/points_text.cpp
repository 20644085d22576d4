// Recurrence point text file and the console dumps of the point list and data.
#include <cmath>
#include <iostream>

#include "blockfile.h"
#include "pointlist.h"
#include "tesk.h"
#include "textformat.h"

namespace {

// Vector indices are whole numbers; written as integers they stay exact past
// the six significant digits of the value column (1234567, not 1.23457e+06).
void appendIndex(std::string& out, float index) {
    if (index == std::trunc(index) && std::fabs(index) < 9.0e18f)
        textformat::appendInteger(out, static_cast<long long>(index));
    else
        textformat::appendGeneral(out, index);
}

// The value in %g style with six digits. Whole values below 10^6 (the 1 of
// every recurrence point) have the same text as integers, which is far
// quicker to produce; -0 keeps its sign.
void appendValue(std::string& out, float value) {
    if (value == std::trunc(value) && std::fabs(value) < 1.0e6f && !(value == 0.0f && std::signbit(value)))
        textformat::appendInteger(out, static_cast<long long>(value));
    else
        textformat::appendGeneral(out, value);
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
        appendIndex(text, point[0]);
        text += ' ';
        appendIndex(text, point[1]);
        text += ' ';
        appendValue(text, point[2]);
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
