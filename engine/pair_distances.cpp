// Column distances and the counted pairs (see pair_distances.h).
#include "pair_distances.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sweep_setup.h"
#include "thread_team.h"

namespace pairdistances {

// Computes the distances of one column's pairs with the sweep's kernels, marks in 64-row bit words
// which of them lie below one or several thresholds, works out which rows of a column count, and
// shares the columns out among threads. A caller sets the threshold, computes a column and then
// reads values() and below(), which hold that column until the next compute. The buffers belong to
// the object and compute writes them, so threads working at the same time need a ColumnDistances
// each.
ColumnDistances::ColumnDistances(const sweepcolumns::SweepPlan& plan, tesk::rptype kind, tesk::norm norm)
    : sides_(kind == tesk::JRP ? 2 : 1), kernel_(sweepkernels::selectKernel(norm, false)) {
    // The joint kernel stores the root of dx^2 + dy^2, not a distance the
    // decision compares; so each side on its own, the larger taken after.
    jobs_[0] = plan.job;
    // Cleared before the copy below, so that both jobs are free of it.
    jobs_[0].joint = 0;
    jobs_[1] = jobs_[0];
    // The second job is a one-sided job as well: the plan's second side moves to slot 0, with its
    // own number of components.
    jobs_[1].sides[0] = plan.job.sides[1];
    jobs_[1].components = plan.job.secondComponents;
    const size_t words = static_cast<size_t>(wordsFor(plan.Nemb));
    // One float per row, rounded up to whole words: Nemb = 100 takes 2 words and 128 floats. This
    // covers a full column, so compute must not be asked for more than wordsFor(Nemb) words.
    values_.assign(words * 64, 0.0f);
    below_.assign(words, 0);
    if (sides_ == 2) {
        second_.assign(words * 64, 0.0f);
        secondBelow_.assign(words, 0);
    }
    scratch_.assign(static_cast<size_t>(2 * plan.job.components), 0.0f);
}

// Both jobs get the same e, which is what lets compute combine their bits with a plain AND. The
// squared limit has to change together with e, or Euclidean decisions would still follow the old
// threshold.
void ColumnDistances::setThreshold(float e) {
    for (auto& job : jobs_) {
        job.e = e;
        job.squaredLimit = sweepsetup::squaredLimit(e);
    }
}

void ColumnDistances::compute(int64_t a, int64_t words) {
    kernel_(jobs_[0], a, words, below_.data(), values_.data(), scratch_.data());
    if (sides_ == 1) return;
    kernel_(jobs_[1], a, words, secondBelow_.data(), second_.data(), scratch_.data());
    // The AND agrees with the larger distance: 0.2 and 0.5 at e = 0.3 give the bits 1 and 0, so 0,
    // and 0.5 is not below 0.3 either.
    for (int64_t k = 0; k < words; ++k) below_[k] &= secondBelow_[k];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float* v = values_.data();
    const float* s = second_.data();
    // NaN is tested explicitly because std::max(0.2f, NaN) returns 0.2f, which would make a pair
    // recur that has no valid second distance.
    for (int64_t j = 0; j < 64 * words; ++j)
        v[j] = std::isnan(v[j]) || std::isnan(s[j]) ? nan : std::max(v[j], s[j]);
}

namespace {

#if !defined(__x86_64__)
void markBelowPortable(const float* values, int64_t words, const float* e, int count, uint64_t* out, size_t stride,
                       const uint64_t*) {
    for (int64_t k = 0; k < words; ++k)
        for (int t = 0; t < count; ++t) {
            // Row r of the word becomes bit r. A comparison with NaN is false, so such a row
            // leaves its bit 0.
            uint64_t bits = 0;
            for (int r = 0; r < 64; ++r) bits |= static_cast<uint64_t>(values[64 * k + r] < e[t]) << r;
            out[t * stride + k] = bits;
        }
}
#else
// The eight comparisons of a word's values with one threshold packed to bytes
// (saturating packs keep 0 and -1), so that one byte mask takes 32 rows;
// packs work within 128-bit halves, and the dword permutation puts the rows
// back in order.
__attribute__((target("avx2"))) void markBelowAvx2(const float* values, int64_t words, const float* e, int count,
                                                   uint64_t* out, size_t stride, const uint64_t* within) {
    // After the packs the eight dwords hold rows 0-3, 8-11, 16-19, 24-27, 4-7, 12-15, 20-23 and
    // 28-31; picking them as 0, 4, 1, 5, 2, 6, 3, 7 gives rows 0 to 31 in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int64_t k = 0; k < words; ++k) {
        const float* word = values + 64 * k;
        // Starts at the largest threshold, which is why the thresholds must come in increasing
        // order: in another order the early stop would clear words that have bits.
        int t = count - 1;
        // Nothing below a threshold: nothing below the smaller ones either.
        for (bool any = !within || within[k] != 0; any && t >= 0; --t) {
            const __m256 limit = _mm256_set1_ps(e[t]);
            uint64_t bits = 0;
            for (int half = 0; half < 2; ++half) {
                const float* v = word + 32 * half;
                const __m256i b0 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(v), limit, _CMP_LT_OQ));
                const __m256i b1 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(v + 8), limit, _CMP_LT_OQ));
                const __m256i b2 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(v + 16), limit, _CMP_LT_OQ));
                const __m256i b3 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(v + 24), limit, _CMP_LT_OQ));
                const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(b0, b1), _mm256_packs_epi32(b2, b3));
                const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(bytes, order)));
                bits |= static_cast<uint64_t>(mask) << (32 * half);
            }
            out[t * stride + k] = bits;
            any = bits != 0;
        }
        // The skipped thresholds still get their zero words, as out may hold the bits of an
        // earlier call.
        for (; t >= 0; --t) out[t * stride + k] = 0;
    }
}

void markBelowSse2(const float* values, int64_t words, const float* e, int count, uint64_t* out, size_t stride,
                   const uint64_t*) {
    for (int t = 0; t < count; ++t) {
        const __m128 limit = _mm_set1_ps(e[t]);
        for (int64_t k = 0; k < words; ++k) {
            uint64_t bits = 0;
            // Each group of four rows yields four mask bits, placed at 4 * g; group 15 fills bits
            // 60 to 63 with rows 60 to 63.
            for (int g = 0; g < 16; ++g) {
                const __m128 v = _mm_loadu_ps(values + 64 * k + 4 * g);
                bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(v, limit)))) << (4 * g);
            }
            out[t * stride + k] = bits;
        }
    }
}
#endif

}  // namespace

bool wideVectors() {
#if defined(__x86_64__)
    // Compares the kernel selected now with the entry of the AVX2 table, so the answer follows the
    // selection and not the processor alone.
    return sweepkernels::selectKernel(0, false) == sweepkernels::avx2Kernels()[0][0];
#else
    return false;
#endif
}

void markBelow(const float* values, int64_t words, const float* thresholds, int count, uint64_t* out, size_t stride,
               const uint64_t* within) {
#if defined(__x86_64__)
    if (wideVectors())
        markBelowAvx2(values, words, thresholds, count, out, stride, within);
    else
        markBelowSse2(values, words, thresholds, count, out, stride, within);
#else
    markBelowPortable(values, words, thresholds, count, out, stride, within);
#endif
}

CountedRows countedRows(int64_t a, int64_t Nemb, int64_t w, bool symmetric) {
    CountedRows rows;
    rows.aboveBegin = Nemb;
    if (symmetric) {
        if (w <= 0) {
            rows.belowEnd = a;
            rows.diagonal = true;
        } else {
            // Keeps the rows at least w away from the diagonal: a = 10 and w = 3 give belowEnd =
            // 8, so rows 0 to 7. With w = 1 only the diagonal itself drops out.
            rows.belowEnd = a - w + 1 > 0 ? a - w + 1 : 0;
        }
        // The diagonal row needs its own place in the words: at a = 64 the 64 rows below it fit
        // one word, but row 64 takes a second.
        rows.words = wordsFor(rows.diagonal ? a + 1 : rows.belowEnd);
        return rows;
    }
    if (w <= 0) {
        // The lower part takes the whole column while aboveBegin stays at Nemb, so the upper part
        // is empty and no row counts twice.
        rows.belowEnd = Nemb;
    } else {
        const int64_t band = std::min(w, Nemb);  // no sum below overflows
        rows.belowEnd = a - band + 1 > 0 ? a - band + 1 : 0;
        // With Nemb = 20, a = 10 and w = 3 the rows 0 to 7 and 13 to 19 count, and the band 8 to
        // 12 is cut out.
        rows.aboveBegin = std::min(Nemb, a + band);
    }
    rows.words = wordsFor(rows.aboveBegin < Nemb ? Nemb : rows.belowEnd);
    return rows;
}

void forColumnBlocks(int64_t Nemb, int threads, const recurrence::Progress& progress,
                     const std::function<void(int thread, int64_t first, int64_t end)>& work) {
    if (Nemb <= 0) return;
    // Blocks small enough that the last ones even out the threads (columns of
    // a triangle grow), large enough that taking one costs nothing.
    const int64_t block = threads == 1 ? Nemb : std::max<int64_t>(1, std::min<int64_t>(256, Nemb / (32 * threads)));
    std::atomic<int64_t> next{0}, done{0};
    int64_t reported = 0;  // by thread 0 only
    threadteam::ThreadTeam team;
    team.run(threads, [&](int thread) {
        // fetch_add hands each block to one thread only. failed() is asked first, so that no new
        // block starts after an exception elsewhere.
        for (int64_t first; !team.failed() && (first = next.fetch_add(block)) < Nemb;) {
            const int64_t end = std::min(Nemb, first + block);
            work(thread, first, end);
            // The atomic += returns the new sum, so total covers the finished columns of all
            // threads, not just this one's.
            const int64_t total = done += end - first;
            if (thread == 0 && progress) progress(reported = total, Nemb);
        }
    });
    // Another thread may finish the last block after thread 0 made its last report; this makes the
    // progress end at Nemb.
    if (progress && reported < Nemb) progress(Nemb, Nemb);
}

}  // namespace pairdistances
