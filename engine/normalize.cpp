// Normalisation of a series column by column (see tesk.h).
#include <cmath>
#include <stdexcept>
#include <string>

#include "tesk.h"
#include "textformat.h"

namespace recurrence {

namespace {

using textformat::integer;

// Rescales each column of an interleaved series by its own offset and scale, and turns the three
// choices of normalisation into names and back. A column goes through a finiteness check, then its
// offset and spread, then the write into a fresh vector, before the next column starts. The first
// unusable column throws, so a half-scaled series is never returned, and the input stays as it
// was.
std::string where(size_t p, int q) {
    return "column " + integer(static_cast<long long>(q) + 1) + " at data point " + integer(static_cast<long long>(p) + 1);
}

}  // namespace

std::vector<float> normalized(const std::vector<float>& series, int ncols, Normalization how) {
    if (ncols < 1)
        throw std::invalid_argument("The number of columns per data point is " + integer(ncols) +
                                    " but must be at least 1.");
    // The check above comes first because ncols = 0 would divide by zero in the remainder below,
    // and a negative count would become a huge size_t.
    const size_t cols = static_cast<size_t>(ncols);
    if (series.size() % cols != 0)
        throw std::invalid_argument("The series holds " + integer(static_cast<long long>(series.size())) +
                                    " values, not a whole number of data points of " + integer(ncols) +
                                    " columns; give every data point all its columns.");
    // Without normalisation the values are not looked at, so NaN and infinities pass through; only
    // the shape checks above apply.
    if (how == Normalization::None) return series;
    const size_t N = series.size() / cols;
    std::vector<float> out(series.size());
    for (size_t q = 0; q < cols; ++q) {
        auto value = [&](size_t p) { return static_cast<double>(series[p * cols + q]); };
        // The whole column is checked before any statistic, as fmin and fmax skip a NaN and would
        // hide it.
        for (size_t p = 0; p < N; ++p)
            if (!std::isfinite(value(p)))
                throw std::invalid_argument("Normalisation needs finite values, but " + where(p, static_cast<int>(q)) +
                                            " holds " + textformat::general(value(p)) +
                                            "; remove or fill it, or leave out the normalisation.");
        double offset, scale;
        if (how == Normalization::ZScore) {
            double sum = 0;
            for (size_t p = 0; p < N; ++p) sum += value(p);
            offset = sum / static_cast<double>(N);
            double squares = 0;
            for (size_t p = 0; p < N; ++p) squares += (value(p) - offset) * (value(p) - offset);
            // Divides by N, not N - 1: the column 1, 3 has mean 2, squares 2 and scale 1, and
            // becomes -1, 1.
            scale = std::sqrt(squares / static_cast<double>(N));
        } else {
            double lo = value(0), hi = value(0);
            for (size_t p = 1; p < N; ++p) {
                lo = std::fmin(lo, value(p));
                hi = std::fmax(hi, value(p));
            }
            offset = lo;
            // The column 2, 4, 6 gets offset 2 and scale 4, and becomes 0, 0.5, 1.
            scale = hi - lo;
        }
        // Keeps the division below from dividing by zero. A series of a single data point ends
        // here too, since its spread is 0.
        if (!(scale > 0))
            throw std::invalid_argument("Column " + integer(static_cast<long long>(q) + 1) + " is constant (" +
                                        textformat::general(value(0)) +
                                        " throughout): it has no spread to normalise by; leave the column out, or "
                                        "leave out the normalisation.");
        // The arithmetic stays in double and is narrowed to float only here, once per value.
        for (size_t p = 0; p < N; ++p) out[p * cols + q] = static_cast<float>((value(p) - offset) / scale);
    }
    return out;
}

std::string normalizationName(Normalization how) {
    switch (how) {
    case Normalization::None: return "none";
    case Normalization::ZScore: return "zscore";
    case Normalization::Unit: return "unit";
    }
    return "none";
}

Normalization normalizationNamed(const std::string& name) {
    std::string lower = name;
    // Lowers ASCII letters only, whatever the locale; name keeps its spelling for the message at
    // the end.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "none") return Normalization::None;
    if (lower == "zscore" || lower == "z-score") return Normalization::ZScore;
    if (lower == "unit") return Normalization::Unit;
    throw std::invalid_argument("'" + name + "' is no normalisation; use zscore, unit or none.");
}

}  // namespace recurrence
