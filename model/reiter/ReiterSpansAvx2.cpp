#include "ReiterRows.h"

#include "LatticeGeometry.h"
#include "ReiterRule.h"

#include <cstddef>
#include <cstring>

#include <immintrin.h>

namespace {

// A row of a tick with kept flags in AVX2 intrinsics, four cells to a register. Most of a row
// sees no receptive cell: there u is the value itself, no flag is read, no supply added, and no
// cell can turn to ice (the caller knows every such value lies below the ice), so a cell costs
// the diffusion and the test for change alone. Only the hot span near the ice reads the rows of
// u and the flags, adds the supply and counts the ice.
#define FROSTBLOOM_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

// Lanes below count set, count from 1 to 4.
FROSTBLOOM_AVX2 __m256i ValidLanes(std::int32_t count) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
}

// The mean of the six neighbours' u, summed in their fixed order (DiffusedValue).
template <std::size_t Parity>
FROSTBLOOM_AVX2 __m256d MeanOfSix(const double* const (&rows)[3], std::int32_t x) {
    constexpr auto& n = HexNeighbourhood.ByParity[Parity];
    __m256d sum = _mm256_loadu_pd(rows[n[0].Dy + 1] + (x + n[0].Dx));
    for (std::size_t k = 1; k < 6; ++k)
        sum = _mm256_add_pd(sum, _mm256_loadu_pd(rows[n[k].Dy + 1] + (x + n[k].Dx)));
    return _mm256_div_pd(sum, _mm256_set1_pd(6.0));
}

FROSTBLOOM_AVX2 __m256d Diffused(__m256d own, __m256d mean, __m256d half) {
    return _mm256_add_pd(own, _mm256_mul_pd(half, _mm256_sub_pd(mean, own)));
}

FROSTBLOOM_AVX2 __m256i BitsOf(__m256d v) {
    return _mm256_castpd_si256(v);
}

// Four flags of 0 or 1 as lanes with their sign bit set where the flag is.
FROSTBLOOM_AVX2 __m256d FlagLanes(const std::uint8_t* flags) {
    std::int32_t bytes = 0;
    std::memcpy(&bytes, flags, sizeof bytes);
    return _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes)), 63));
}

// Cells [x, end) whose neighbourhood holds no receptive cell: u is s throughout.
template <std::size_t Parity>
FROSTBLOOM_AVX2 void ColdCells(const double* const (&s)[3], double* __restrict next, __m256d half,
                               std::int32_t x, std::int32_t end, __m256i& differences) {
    // Sixteen cells a step, pipelined: the means of the next step are started before the rest
    // of this one.
    if (x + 16 <= end) {
        __m256d mean[4];
        for (int k = 0; k < 4; ++k)
            mean[k] = MeanOfSix<Parity>(s, x + 4 * k);
        for (; x + 32 <= end; x += 16) {
            __m256d following[4];
            for (int k = 0; k < 4; ++k)
                following[k] = MeanOfSix<Parity>(s, x + 16 + 4 * k);
            for (int k = 0; k < 4; ++k) {
                const __m256d own = _mm256_loadu_pd(s[1] + (x + 4 * k));
                const __m256d value = Diffused(own, mean[k], half);
                differences =
                    _mm256_or_si256(differences, _mm256_xor_si256(BitsOf(value), BitsOf(own)));
                _mm256_storeu_pd(next + (x + 4 * k), value);
                mean[k] = following[k];
            }
        }
        for (int k = 0; k < 4; ++k) {
            const __m256d own = _mm256_loadu_pd(s[1] + (x + 4 * k));
            const __m256d value = Diffused(own, mean[k], half);
            differences =
                _mm256_or_si256(differences, _mm256_xor_si256(BitsOf(value), BitsOf(own)));
            _mm256_storeu_pd(next + (x + 4 * k), value);
        }
        x += 16;
    }
    for (; x < end; x += 4) {
        const __m256d own = _mm256_loadu_pd(s[1] + x);
        __m256d value = Diffused(own, MeanOfSix<Parity>(s, x), half);
        // Lanes beyond the span keep their values.
        if (x + 4 > end)
            value = _mm256_blendv_pd(own, value, _mm256_castsi256_pd(ValidLanes(end - x)));
        differences = _mm256_or_si256(differences, _mm256_xor_si256(BitsOf(value), BitsOf(own)));
        _mm256_storeu_pd(next + x, value);
    }
}

// Cells [x, end) near receptive cells: u from the rows of u, the supply where the flag is.
template <std::size_t Parity>
FROSTBLOOM_AVX2 void HotCells(const double* const (&u)[3], const double* __restrict s,
                              const std::uint8_t* __restrict receptive, double* __restrict next,
                              __m256d half, __m256d supply, std::int32_t x, std::int32_t end,
                              __m256i& differences, __m256i& iceCells) {
    const __m256d iceFrom = _mm256_set1_pd(ReiterIceFrom<double>);
    // The lanes of a last step beyond end keep their values and count no ice.
    const auto cells = [&](std::int32_t at, __m256d mean, bool last)
        __attribute__((always_inline, target("avx2"))) {
        const __m256d old = _mm256_loadu_pd(s + at);
        const __m256d diffused = Diffused(_mm256_loadu_pd(u[1] + at), mean, half);
        const __m256d grown = _mm256_add_pd(_mm256_add_pd(old, supply), diffused);
        __m256d value = _mm256_blendv_pd(diffused, grown, FlagLanes(receptive + at));
        __m256i isIce = BitsOf(_mm256_cmp_pd(value, iceFrom, _CMP_GE_OQ));
        if (last) {
            const __m256i valid = ValidLanes(end - at);
            value = _mm256_blendv_pd(old, value, _mm256_castsi256_pd(valid));
            isIce = _mm256_and_si256(isIce, valid);
        }
        differences = _mm256_or_si256(differences, _mm256_xor_si256(BitsOf(value), BitsOf(old)));
        _mm256_storeu_pd(next + at, value);
        iceCells = _mm256_sub_epi64(iceCells, isIce);
    };
    if (x + 16 <= end) {
        __m256d mean[4];
        for (int k = 0; k < 4; ++k)
            mean[k] = MeanOfSix<Parity>(u, x + 4 * k);
        for (; x + 32 <= end; x += 16) {
            __m256d following[4];
            for (int k = 0; k < 4; ++k)
                following[k] = MeanOfSix<Parity>(u, x + 16 + 4 * k);
            for (int k = 0; k < 4; ++k) {
                cells(x + 4 * k, mean[k], false);
                mean[k] = following[k];
            }
        }
        for (int k = 0; k < 4; ++k)
            cells(x + 4 * k, mean[k], false);
        x += 16;
    }
    for (; x < end; x += 4)
        cells(x, MeanOfSix<Parity>(u, x), x + 4 > end);
}

template <std::size_t Parity>
__attribute__((target("avx2,popcnt"))) void
GrowRow(const double* const (&s)[3], const double* const (&u)[3], const std::uint8_t* receptive,
        double* next, double halfAlpha, double gamma, const TReiterRowCut& cut, std::int32_t& ice,
        bool& changed) {
    const __m256d half = _mm256_set1_pd(halfAlpha);
    __m256i differences = _mm256_setzero_si256();
    __m256i iceCells = _mm256_setzero_si256();
    ColdCells<Parity>(s, next, half, cut.First, cut.HotFirst, differences);
    if (cut.HotFirst < cut.HotEnd)
        HotCells<Parity>(u, s[1], receptive, next, half, _mm256_set1_pd(gamma), cut.HotFirst,
                         cut.HotEnd, differences, iceCells);
    ColdCells<Parity>(s, next, half, cut.HotEnd, cut.End, differences);
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), iceCells);
    ice = static_cast<std::int32_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    changed = _mm256_testz_si256(differences, differences) == 0;
}

// u = 0 where receptive, s elsewhere; whole steps of four, so the lanes up to three beyond end
// are written too.
__attribute__((target("avx2,popcnt"))) void FreeCells(const double* __restrict s,
                                                      const std::uint8_t* __restrict receptive,
                                                      double* __restrict u, std::int32_t x,
                                                      std::int32_t end) {
    for (; x < end; x += 4) {
        std::int32_t bytes = 0;
        std::memcpy(&bytes, receptive + x, sizeof bytes);
        const __m256i flags = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes));
        const __m256i drop = _mm256_sub_epi64(_mm256_setzero_si256(), flags);
        _mm256_storeu_pd(u + x,
                         _mm256_andnot_pd(_mm256_castsi256_pd(drop), _mm256_loadu_pd(s + x)));
    }
}

} // namespace

void ReiterGrowCutDouble(std::int32_t parity, const double* const (&s)[3],
                         const double* const (&u)[3], const std::uint8_t* receptive, double* next,
                         double halfAlpha, double gamma, const TReiterRowCut& cut,
                         std::int32_t& ice, bool& changed) {
    if (parity == 0)
        GrowRow<0>(s, u, receptive, next, halfAlpha, gamma, cut, ice, changed);
    else
        GrowRow<1>(s, u, receptive, next, halfAlpha, gamma, cut, ice, changed);
}

void ReiterFreeSpanDouble(const double* s, const std::uint8_t* receptive, double* u,
                          std::int32_t first, std::int32_t end) {
    FreeCells(s, receptive, u, first, end);
}
