// A series and the settings of one run, read from the front of a fuzz input,
// for the targets that drive the library's analyses. Small on purpose: a
// brute-force check of each property must stay cheap.
//
// Settings, three bytes:
//   0  kind (2 bits; 3 is an RP too), norm (2 bits), ncols - 1 (1 bit),
//      three worker threads instead of one (1 bit), values as raw float bits
//      (1 bit), one more bit for the target
//   1  m - 1 (2 bits), t - 1 (2 bits), Theiler window (4 bits, from a table)
//   2  threshold (4 bits, from a table), 4 bits for the target
// then the values: raw float32 (4 bytes each), or one byte each: a few
// special values, else a small number in steps of 1/8, so that ties and
// repeated patterns are common. A second series (CRP, JRP) takes the second
// half of the values.
#ifndef TESK_FUZZ_FUZZED_SERIES_H
#define TESK_FUZZ_FUZZED_SERIES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tesk.h"

namespace fuzzing {

struct FuzzedRun {
    recurrence::Parameters p;
    float e = 0;
    uint8_t targetBit = 0;   // the spare bit of byte 0
    uint8_t targetBits = 0;  // the spare 4 bits of byte 2
};

inline float byteValue(uint8_t b) {
    switch (b) {
        case 0xff: return std::numeric_limits<float>::quiet_NaN();
        case 0xfe: return std::numeric_limits<float>::infinity();
        case 0xfd: return -std::numeric_limits<float>::infinity();
        case 0xfc: return 1e30f;
        case 0xfb: return -1e-30f;
        default: return static_cast<float>(static_cast<int8_t>(b)) / 8.0f;
    }
}

// Reads the settings and at most maxPoints data points; false when the input
// is too short for one value.
inline bool fuzzedRun(const uint8_t* data, size_t size, int64_t maxPoints, FuzzedRun& run) {
    if (size < 4) return false;
    static const int64_t windows[16] = {0, 1, 2, 3, -1, 5, 8, 1, 0, 2, 100, -7, 1, 4, 2147483647, 1};
    static const float thresholds[16] = {0.5f, 0.1f, 1.0f, 0.0f, 2.0f, 0.25f, 0.125f, 1e-30f,
                                         1e30f, 3.0f, 0.75f, 1e-3f, std::numeric_limits<float>::infinity(),
                                         0.3f, 0.01f, 5.0f};
    recurrence::Parameters& p = run.p;
    const uint8_t a = data[0], b = data[1], c = data[2];
    const int kind = a & 3;
    p.kind = kind == 1 ? tesk::CRP : kind == 2 ? tesk::JRP : tesk::RP;
    p.norm = static_cast<tesk::norm>((a >> 2) & 3);
    p.ncols = 1 + ((a >> 4) & 1);
    p.threads = (a & 0x20) ? 3 : 1;
    const bool raw = a & 0x40;
    run.targetBit = a >> 7;
    p.m = 1 + (b & 3);
    p.t = 1 + ((b >> 2) & 3);
    p.w = windows[b >> 4];
    run.e = thresholds[c & 15];
    run.targetBits = c >> 4;
    std::vector<float> values;
    for (size_t k = 3; k < size;) {
        if (raw) {
            if (k + 4 > size) break;
            float v;
            std::memcpy(&v, data + k, sizeof v);
            values.push_back(v);
            k += 4;
        } else {
            values.push_back(byteValue(data[k++]));
        }
    }
    const bool two = p.kind != tesk::RP;
    size_t points = values.size() / static_cast<size_t>(p.ncols) / (two ? 2 : 1);
    points = std::min<size_t>(points, static_cast<size_t>(maxPoints));
    if (points == 0) return false;
    const size_t n = points * static_cast<size_t>(p.ncols);
    p.x.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    if (two) p.y.assign(values.end() - static_cast<std::ptrdiff_t>(n), values.end());
    return true;
}

// Results equal bit for bit, as the library promises between its routes.
inline bool sameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline bool sameResult(const recurrence::Result& a, const recurrence::Result& b) {
    return sameBits(a.e, b.e) && a.Nemb == b.Nemb && a.nPoints == b.nPoints && sameBits(a.RR, b.RR) &&
           a.L_max == b.L_max && a.V_max == b.V_max && sameBits(a.DIV, b.DIV) && sameBits(a.T1, b.T1) &&
           sameBits(a.T2, b.T2) && a.histL == b.histL && a.histV == b.histV && a.histT1 == b.histT1 &&
           a.histT2 == b.histT2 && a.cumhistL == b.cumhistL;
}

}  // namespace fuzzing

#endif
