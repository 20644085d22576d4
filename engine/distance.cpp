// Distance norms and the order-pattern transform.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "fpstate.h"
#include "order_patterns.h"
#include "tesk.h"

// All arithmetic in single precision, components c outer and columns q inner,
// sums starting from +0 so that a zero distance never prints as "-0".
float tesk::distance(const float* a, const float* b) const {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(t) * ncols;
    switch (normType) {
    case EUCLIDEAN: {
        float sum = 0.0f;
        for (int c = 0; c < m; ++c)
            for (int q = 0; q < ncols; ++q) {
                float d = a[c * stride + q] - b[c * stride + q];
                sum += d * d;
            }
        return sqrtf(sum);
    }
    case MAX: {
        float max = 0.0f;
        for (int c = 0; c < m; ++c)
            for (int q = 0; q < ncols; ++q) {
                float d = fabsf(a[c * stride + q] - b[c * stride + q]);
                if (d > max) max = d;  // a difference that is not a number is passed over
            }
        return max;
    }
    case MIN: {
        float sum = 0.0f;
        for (int c = 0; c < m; ++c)
            for (int q = 0; q < ncols; ++q) sum += fabsf(a[c * stride + q] - b[c * stride + q]);
        return sum;
    }
    case OP:
        // After the transform the first value of a vector holds its code.
        return fabsf(a[0] - b[0]);
    }
    return 0.0f;
}

namespace {

// The count that permute(0, v, count) ends with, without walking n!
// arrangements: at position k the search tries each of v[k..n-1] there in
// turn, and only the first value that is not greater than any remaining one
// leads to an ordered arrangement; every value tried before it costs a whole
// subtree of (n-k-1)! arrangements. A value that does not compare leaves no
// arrangement in order, and all n! are counted. Leaves v as the search does.
double orderPatternCode(float* v, int n, const std::vector<double>& factorial) {
    for (int p = 0; p < n; ++p)
        if (std::isnan(v[p])) return factorial[n];
    double code = 1;
    for (int k = 0; k + 1 < n; ++k) {
        int first = k;
        for (int i = k; i < n; ++i) {
            bool smallest = true;
            for (int j = k; smallest && j < n; ++j) smallest = v[i] <= v[j];
            if (smallest) {
                first = i;
                break;
            }
        }
        code += (first - k) * factorial[n - k - 1];
        float held = v[first];
        v[first] = v[k];
        v[k] = held;
    }
    return code;
}

}  // namespace

namespace orderpatterns {

std::vector<float> codes(std::vector<float> s, int ncols, int m, int t, int64_t vectors, std::vector<float>& window) {
    DefaultFloatingPointState fpstate;  // comparisons of denormals must not see them as zero
    const int n = m * ncols;
    // Never past the end of this series (a plain RP may come with a second
    // series of another length).
    const int64_t fitting = static_cast<int64_t>(s.size() / static_cast<size_t>(ncols)) - static_cast<int64_t>(m - 1) * t;
    if (vectors > fitting) vectors = fitting;
    const size_t cols = static_cast<size_t>(ncols);
    window.assign(static_cast<size_t>(n), 0.0f);
    std::vector<double> factorial(static_cast<size_t>(n) + 1, 1.0);  // exact in a double up to 18!
    for (int k = 1; k <= n; ++k) factorial[k] = factorial[k - 1] * k;
    for (int64_t p = 0; p < vectors; ++p) {
        for (int c = 0; c < m; ++c)
            for (int q = 0; q < ncols; ++q)
                window[c * cols + q] = s[(static_cast<size_t>(p) + static_cast<size_t>(c) * t) * cols + q];
        // In place is safe: the window of point p reads only points at or after p.
        s[static_cast<size_t>(p) * cols] = static_cast<float>(orderPatternCode(window.data(), n, factorial));
    }
    return s;
}

}  // namespace orderpatterns

std::vector<float> tesk::makeOP(std::vector<float> s) {
    const int n = m * ncols;
    opWindow.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0f);
    if (n <= 1) {
        if (!opWarned) {
            std::fputs("WARNING: Order patterns not created (dimension must be larger than one).\n", stderr);
            std::fflush(stderr);
        }
        opWarned = true;
        return s;
    }
    return orderpatterns::codes(std::move(s), ncols, m, t, Nemb, opWindow);
}

// Walks the arrangements of v[k..n-1] depth first; count numbers them, and the
// code is the number of the first arrangement in non-decreasing order. Once it
// is found the search returns at once and leaves v as it is.
int tesk::permute(int k, float* v, int& count) {
    const int n = m * ncols;
    if (k >= n) return 0;
    int code = 0;
    for (int i = k; i < n; ++i) {
        swap(v[i], v[k]);
        if (k == n - 1) {
            ++count;
            bool ordered = true;
            for (int p = 0; ordered && p + 1 < n; ++p) ordered = v[p] <= v[p + 1];
            if (ordered) code = count;
        } else {
            int found = permute(k + 1, v, count);
            if (found != 0) return found;
        }
        swap(v[i], v[k]);
    }
    return code;
}

int tesk::swap(float& a, float& b) {
    float c = a;
    a = b;
    b = c;
    return 0;
}
