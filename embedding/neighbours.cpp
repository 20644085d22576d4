// The all-pairs nearest-neighbour search of the dimension estimates.
#include "neighbours.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "checks.h"

namespace embedding {
namespace detail {

namespace {

std::atomic<int> widestLanes{16};

// The best candidate so far: smallest distance, then smallest index.
struct Best {
    float distance = std::numeric_limits<float>::infinity();
    int32_t index = -1;
    void offer(float d, int32_t j) {
        if (d > 0.0f && (d < distance || (d == distance && j < index))) {
            distance = d;
            index = j;
        }
    }
};

// Adds coordinate c of every candidate j in [from, to) to its running value
// and offers it, one column: col[j] is that coordinate of vector j.
void scanPortable(const float* col, float xi, bool euclidean, float* running, int64_t from, int64_t to, Best& best) {
    for (int64_t j = from; j < to; ++j) {
        const float d = xi - col[j];
        float s;
        if (euclidean) {
            s = running[j] + d * d;
        } else {
            const float a = std::fabs(d);
            s = a > running[j] ? a : running[j];
        }
        running[j] = s;
        best.offer(euclidean ? std::sqrt(s) : s, static_cast<int32_t>(j));
    }
}

#if defined(__x86_64__)
// The same, eight candidates at a time. Each lane keeps its own best and the
// running value (sum or maximum) that gave it: a candidate can only beat the
// best with a smaller value, as the root is monotonic; candidates rarely
// pass that bound, and those are settled one by one with the root itself
// (two sums may share a root, and then the earlier index stays). An index only
// grows within a lane, so the lanes merge into best at the end.
__attribute__((target("avx2"))) void scanWide(const float* col, float xi, bool euclidean, float* running,
                                               int64_t from, int64_t to, Best& best) {
    const __m256 query = _mm256_set1_ps(xi);
    const __m256 signless = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    alignas(32) float laneBest[8], laneBound[8], values[8];
    int32_t laneIndex[8];
    for (int k = 0; k < 8; ++k) {
        laneBest[k] = laneBound[k] = std::numeric_limits<float>::infinity();
        laneIndex[k] = -1;
    }
    __m256 bound = _mm256_load_ps(laneBound);
    int64_t j = from;
    for (; j + 8 <= to; j += 8) {
        const __m256 d = _mm256_sub_ps(query, _mm256_loadu_ps(col + j));
        const __m256 before = _mm256_loadu_ps(running + j);
        // max_ps(a, b) is a > b ? a : b, as the norm's comparison.
        const __m256 s = euclidean ? _mm256_add_ps(before, _mm256_mul_ps(d, d))
                                   : _mm256_max_ps(_mm256_and_ps(d, signless), before);
        _mm256_storeu_ps(running + j, s);
        int lanes = _mm256_movemask_ps(_mm256_cmp_ps(s, bound, _CMP_LT_OQ));
        if (lanes == 0) continue;
        _mm256_store_ps(values, s);
        for (; lanes; lanes &= lanes - 1) {
            const int k = __builtin_ctz(static_cast<unsigned>(lanes));
            if (!(values[k] > 0.0f)) continue;  // a duplicate of the query
            const float distance = euclidean ? std::sqrt(values[k]) : values[k];
            if (!(distance < laneBest[k])) continue;
            laneBest[k] = distance;
            laneIndex[k] = static_cast<int32_t>(j + k);
            laneBound[k] = values[k];
        }
        bound = _mm256_load_ps(laneBound);
    }
    for (int k = 0; k < 8; ++k)
        if (laneIndex[k] >= 0) best.offer(laneBest[k], laneIndex[k]);
    scanPortable(col, xi, euclidean, running, j, to, best);
}

// GCC's AVX-512 intrinsics pass a deliberately undefined vector as the unused
// merge source of unmasked operations, which -Wmaybe-uninitialized reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen candidates at a time, as scanWide.
__attribute__((target("avx512f"))) void scanWide16(const float* col, float xi, bool euclidean, float* running,
                                                    int64_t from, int64_t to, Best& best) {
    const __m512 query = _mm512_set1_ps(xi);
    const __m512i signless = _mm512_set1_epi32(0x7fffffff);
    alignas(64) float laneBest[16], laneBound[16], values[16];
    int32_t laneIndex[16];
    for (int k = 0; k < 16; ++k) {
        laneBest[k] = laneBound[k] = std::numeric_limits<float>::infinity();
        laneIndex[k] = -1;
    }
    __m512 bound = _mm512_load_ps(laneBound);
    int64_t j = from;
    for (; j + 16 <= to; j += 16) {
        const __m512 d = _mm512_sub_ps(query, _mm512_loadu_ps(col + j));
        const __m512 before = _mm512_loadu_ps(running + j);
        // max_ps(a, b) is a > b ? a : b, as the norm's comparison.
        const __m512 s = euclidean ? _mm512_add_ps(before, _mm512_mul_ps(d, d)) : _mm512_max_ps(
                                              _mm512_castsi512_ps(_mm512_and_epi32(_mm512_castps_si512(d), signless)), before);
        _mm512_storeu_ps(running + j, s);
        unsigned lanes = _mm512_cmp_ps_mask(s, bound, _CMP_LT_OQ);
        if (lanes == 0) continue;
        _mm512_store_ps(values, s);
        for (; lanes; lanes &= lanes - 1) {
            const int k = __builtin_ctz(lanes);
            if (!(values[k] > 0.0f)) continue;
            const float distance = euclidean ? std::sqrt(values[k]) : values[k];
            if (!(distance < laneBest[k])) continue;
            laneBest[k] = distance;
            laneIndex[k] = static_cast<int32_t>(j + k);
            laneBound[k] = values[k];
        }
        bound = _mm512_load_ps(laneBound);
    }
    for (int k = 0; k < 16; ++k)
        if (laneIndex[k] >= 0) best.offer(laneBest[k], laneIndex[k]);
    scanPortable(col, xi, euclidean, running, j, to, best);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using Scan = void (*)(const float*, float, bool, float*, int64_t, int64_t, Best&);

Scan chooseScan() {
#if defined(__x86_64__)
    if (widestLanes >= 16 && __builtin_cpu_supports("avx512f")) return scanWide16;
    if (widestLanes >= 8 && __builtin_cpu_supports("avx2")) return scanWide;
#endif
    return scanPortable;
}

}  // namespace

void limitSearchLanes(int lanes) { widestLanes = lanes; }

float componentDistance(const std::vector<float>& x, int ncols, int t, tesk::norm norm, int64_t a, int64_t b,
                        int first, int end) {
    const size_t cols = static_cast<size_t>(ncols);
    float s = 0.0f;
    for (int c = first; c < end; ++c)
        for (int q = 0; q < ncols; ++q) {
            const float d = x[(static_cast<size_t>(a) + static_cast<size_t>(c) * t) * cols + q] -
                            x[(static_cast<size_t>(b) + static_cast<size_t>(c) * t) * cols + q];
            if (norm == tesk::EUCLIDEAN) {
                s += d * d;
            } else {
                const float ad = std::fabs(d);
                if (ad > s) s = ad;
            }
        }
    return norm == tesk::EUCLIDEAN ? std::sqrt(s) : s;
}

Neighbours nearestNeighbours(const std::vector<float>& x, int ncols, int t, int M, tesk::norm norm, int64_t w,
                             int threads, const recurrence::Progress& progress) {
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    if (N > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument("the neighbour search takes at most 2^31 - 1 data points");
    const bool euclidean = norm == tesk::EUCLIDEAN;
    Neighbours result;
    for (int m = 1; m <= M && N - static_cast<int64_t>(m) * t > 0; ++m) {
        const size_t vectors = static_cast<size_t>(N - static_cast<int64_t>(m) * t);
        result.index.emplace_back(vectors, -1);
        result.distance.emplace_back(vectors, std::numeric_limits<float>::infinity());
    }
    const int dims = static_cast<int>(result.index.size());
    if (dims == 0) return result;
    const int64_t queries = static_cast<int64_t>(result.index[0].size());
    const Scan scan = chooseScan();
    constexpr int64_t queriesPerTask = 32;
    const int64_t tasks = (queries + queriesPerTask - 1) / queriesPerTask;
    forTasks(
        tasks, threadsFor(threads, tasks),
        [&](int64_t task) {
            thread_local std::vector<float> running;
            thread_local std::vector<float> column;
            const int64_t end = std::min(queries, (task + 1) * queriesPerTask);
            for (int64_t i = task * queriesPerTask; i < end; ++i) {
                running.assign(static_cast<size_t>(queries), 0.0f);
                for (int m = 1; m <= dims; ++m) {
                    const int64_t vectors = static_cast<int64_t>(result.index[m - 1].size());
                    if (i >= vectors) break;
                    // The Theiler band of i, left out at every m.
                    const int64_t bandLo = w > 0 ? std::max<int64_t>(0, i - w + 1) : i;
                    const int64_t bandHi = w > 0 ? std::min<int64_t>(vectors, i + w) : i;
                    Best best;
                    const int c = m - 1;
                    if (ncols == 1) {
                        // One column: coordinate c of the vectors is the series itself, shifted.
                        const float* col = x.data() + static_cast<size_t>(c) * t;
                        scan(col, col[i], euclidean, running.data(), 0, bandLo, best);
                        scan(col, col[i], euclidean, running.data(), bandHi, vectors, best);
                    } else {
                        // Columns inner: each column adds to the running value in turn.
                        column.resize(static_cast<size_t>(vectors));
                        for (int q = 0; q < ncols; ++q) {
                            for (int64_t j = 0; j < vectors; ++j)
                                column[j] = x[(static_cast<size_t>(j) + static_cast<size_t>(c) * t) * ncols + q];
                            Best ignored;
                            // Only the last column's distances are whole; earlier ones update the sums.
                            Best& target = q + 1 == ncols ? best : ignored;
                            if (q + 1 == ncols || !euclidean) {
                                scanPortable(column.data(), column[i], euclidean, running.data(), 0, bandLo, target);
                                scanPortable(column.data(), column[i], euclidean, running.data(), bandHi, vectors, target);
                            } else {
                                // Partial sums are not yet distances: add without offering.
                                for (int64_t j = 0; j < vectors; ++j) {
                                    if (j >= bandLo && j < bandHi) continue;
                                    const float d = column[i] - column[j];
                                    running[j] = running[j] + d * d;
                                }
                            }
                        }
                    }
                    result.index[m - 1][i] = best.index;
                    result.distance[m - 1][i] = best.distance;
                }
            }
        },
        progress ? recurrence::Progress([&](int64_t done, int64_t) {
            progress(std::min(queries, done * queriesPerTask), queries);
        })
                 : recurrence::Progress());
    return result;
}

}  // namespace detail
}  // namespace embedding
