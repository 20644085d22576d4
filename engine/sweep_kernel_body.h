// The body of the column kernels, written once over a small set of vector
// operations V (lanes of V::W floats). Each instruction-set file defines
// SWEEP_TARGET (the function attribute that names its target) and includes
// this once: the kernels are internal to that file, compiled for its target.
//
// Exactness: every lane does what tesk::distance does for one pair, in the same
// order: d = column value - row value, accumulated over k = c*ncols + q from
// +0; MAX keeps the running maximum as max(|d|, max), which is the scalar
// "if (|d| > max) max = |d|" for every input, NaN included; no fused
// multiply-add (the library is built with -ffp-contract=off).
#ifndef TESK_SWEEP_KERNEL_BODY_H
#define TESK_SWEEP_KERNEL_BODY_H

#include <cstdint>

#include "sweep_kernels.h"

#ifndef SWEEP_TARGET
#error "define SWEEP_TARGET before including sweep_kernel_body.h"
#endif

namespace sweepkernels {
namespace {

enum : int { normEuclidean = 0, normMax = 1, normMin = 2, normOrderPattern = 3 };

// Rows per group: up to eight vectors held in registers while the components
// are accumulated, never more rows than one 64-row word (four vectors of
// sixteen lanes); a word is 64 / rows groups.
template <class V>
struct Group {
    static constexpr int vectors = 64 / V::W < 8 ? 64 / V::W : 8;
    static constexpr int rows = vectors * V::W;
    static constexpr int perWord = 64 / rows;
};

template <class V, int Norm>
SWEEP_TARGET inline void groupMeasure(const float* const* rowStart, const float* columnValue, int components,
                                      int64_t j, typename V::F (&acc)[Group<V>::vectors]) {
    _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r) acc[r] = V::zero();
    for (int k = 0; k < components; ++k) {
        const typename V::F a = V::set1(columnValue[k]);
        const float* row = rowStart[k] + j;
        _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r) {
            typename V::F d = V::sub(a, V::load(row + r * V::W));
            if (Norm == normEuclidean)
                acc[r] = V::add(acc[r], V::mul(d, d));
            else if (Norm == normMax)
                acc[r] = V::max(V::abs(d), acc[r]);
            else if (Norm == normMin)
                acc[r] = V::add(acc[r], V::abs(d));
            else
                acc[r] = V::abs(d);
        }
    }
}

// Decisions (bits r*W .. r*W+W-1 of the group) and, when values is not null,
// the distances of one group of rows for one side.
template <class V, int Norm>
SWEEP_TARGET inline uint64_t groupSide(const PairSide& side, int components, float e, float squaredLimit,
                                       const float* columnValue, int64_t j, float* values) {
    typename V::F acc[Group<V>::vectors];
    groupMeasure<V, Norm>(side.rowStart, columnValue, components, j, acc);
    uint64_t bits = 0;
    if (Norm == normEuclidean) {
        const typename V::F limit = V::set1(squaredLimit);
        _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r)
            bits |= static_cast<uint64_t>(V::lessEqualBits(acc[r], limit)) << (r * V::W);
        if (values)
            _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r) V::store(values + r * V::W, V::sqrt(acc[r]));
    } else {
        const typename V::F limit = V::set1(e);
        _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r)
            bits |= static_cast<uint64_t>(V::lessBits(acc[r], limit)) << (r * V::W);
        if (values)
            _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r) V::store(values + r * V::W, acc[r]);
    }
    return bits;
}

template <class V, int Norm, bool Joint>
SWEEP_TARGET void columnKernel(const ColumnJob& job, int64_t a, int64_t words, uint64_t* recurs, float* values,
                               float* scratch) {
    const int components = job.components;
    float e = job.e, squaredLimit = job.squaredLimit, secondE = job.secondE, secondSquaredLimit = job.secondSquaredLimit;
    if (job.columnE) {
        e = secondE = job.columnE[a];
        squaredLimit = secondSquaredLimit = job.columnSquaredLimit[a];
    }
    for (int k = 0; k < components; ++k) scratch[k] = job.sides[0].columnStart[k][a];
    if (Joint)
        for (int k = 0; k < job.secondComponents; ++k) scratch[components + k] = job.sides[1].columnStart[k][a];
    for (int64_t word = 0; word < words; ++word) {
        uint64_t bits = 0;
        _Pragma("GCC unroll 8") for (int g = 0; g < Group<V>::perWord; ++g) {
            const int64_t j = word * 64 + g * Group<V>::rows;
            float* groupValues = values ? values + j : nullptr;
            uint64_t groupBits =
                groupSide<V, Norm>(job.sides[0], components, e, squaredLimit, scratch, j, groupValues);
            if (Joint) {
                alignas(64) float second[Group<V>::rows];
                groupBits &= groupSide<V, Norm>(job.sides[1], job.secondComponents, secondE, secondSquaredLimit,
                                                scratch + components, j,
                                                groupValues ? second : nullptr);
                if (groupValues)
                    _Pragma("GCC unroll 8") for (int r = 0; r < Group<V>::vectors; ++r) {
                        typename V::F dx = V::load(groupValues + r * V::W);
                        typename V::F dy = V::load(second + r * V::W);
                        V::store(groupValues + r * V::W, V::sqrt(V::add(V::mul(dx, dx), V::mul(dy, dy))));
                    }
            }
            bits |= groupBits << (g * Group<V>::rows);
        }
        recurs[word] = bits;
    }
}

template <class V>
struct Kernels {
    static constexpr ColumnKernel table[4][2] = {
        {columnKernel<V, normEuclidean, false>, columnKernel<V, normEuclidean, true>},
        {columnKernel<V, normMax, false>, columnKernel<V, normMax, true>},
        {columnKernel<V, normMin, false>, columnKernel<V, normMin, true>},
        {columnKernel<V, normOrderPattern, false>, columnKernel<V, normOrderPattern, true>},
    };
};

}  // namespace
}  // namespace sweepkernels

#endif
