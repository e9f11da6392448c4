// glibc's powf as the library runs it on processors with AVX2 and FMA (its __powf_fma), four lanes
// at a time. Each fused multiply-add stands where glibc's build fused one, so every lane rounds as
// the library does. This file alone is compiled with -mavx2 -mfma (and -ffp-contract=off, so that
// nothing else fuses); BlockMath.cpp calls it only where the library takes that path too.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "BlockMathDispatch.h"
#include "BlockMathTables.h"

namespace
{
    __m256d doubles (std::uint64_t bits) noexcept { return _mm256_castsi256_pd (_mm256_set1_epi64x ((long long) bits)); }

    // Four table entries by index. Plain loads: gather instructions are slow on some processors
    // that have them.
    __m256d lookUp (const double* table, __m128i index, int stride) noexcept
    {
        alignas (16) int i[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), index);
        return _mm256_set_pd (table[stride * i[3]], table[stride * i[2]], table[stride * i[1]], table[stride * i[0]]);
    }

    // a >= b for unsigned 32-bit lanes, given b - 1 as limit.
    __m128i unsignedAtLeast (__m128i a, std::uint32_t bMinusOne) noexcept
    {
        const auto flip = _mm_set1_epi32 ((int) 0x80000000u);
        return _mm_cmpgt_epi32 (_mm_xor_si128 (a, flip), _mm_xor_si128 (_mm_set1_epi32 ((int) bMinusOne), flip));
    }

    // Four results, and a mask of the lanes that leave glibc's main path (zero, subnormal, negative
    // or non-finite bases; zero or non-finite exponents; results that overflow or underflow).
    __m128 powLanes (__m128 x, __m128 y, int& leavesMainPath) noexcept
    {
        const auto ix = _mm_castps_si128 (x);
        const auto iy = _mm_castps_si128 (y);
        const auto special = _mm_or_si128 (unsignedAtLeast (_mm_sub_epi32 (ix, _mm_set1_epi32 (0x00800000)), 0x7f000000u - 1u),
                                           unsignedAtLeast (_mm_sub_epi32 (_mm_add_epi32 (iy, iy), _mm_set1_epi32 (1)), 0xfeffffffu - 1u));

        // log2 (x): x = 2^k z with z near one of sixteen points c.
        const auto tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f330000));
        const auto index = _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15));
        const auto top = _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000u));
        const auto iz = _mm_sub_epi32 (ix, top);
        const auto k = _mm_srai_epi32 (top, 23);
        const auto* table = reinterpret_cast<const double*> (powLog2Table);
        const auto invc = lookUp (table, index, 2);
        const auto logc = lookUp (table + 1, index, 2);

        const auto z = _mm256_cvtps_pd (_mm_castsi128_ps (iz));
        const auto r = _mm256_fmadd_pd (z, invc, _mm256_set1_pd (-1.0));
        const auto y0 = _mm256_add_pd (_mm256_cvtepi32_pd (k), logc);
        const auto a = _mm256_fmadd_pd (r, doubles (powLog2Poly[0]), doubles (powLog2Poly[1]));
        const auto p = _mm256_fmadd_pd (r, doubles (powLog2Poly[2]), doubles (powLog2Poly[3]));
        const auto r2 = _mm256_mul_pd (r, r);
        auto q = _mm256_fmadd_pd (r, doubles (powLog2Poly[4]), y0);
        const auto r4 = _mm256_mul_pd (r2, r2);
        q = _mm256_fmadd_pd (r2, p, q);
        const auto logx = _mm256_fmadd_pd (a, r4, q);
        const auto ylogx = _mm256_mul_pd (_mm256_cvtps_pd (y), logx);

        const auto range = _mm256_and_si256 (_mm256_srli_epi64 (_mm256_castpd_si256 (ylogx), 47), _mm256_set1_epi64x (0xffff));
        const auto outOfRange = _mm256_cmpgt_epi64 (range, _mm256_set1_epi64x (0x80be));

        // exp2 (y log2 x) = 2^(i/32) 2^r.
        const auto shift = doubles (powExp2Shift);
        auto kd = _mm256_add_pd (ylogx, shift);
        const auto ki = _mm256_castpd_si256 (kd);
        kd = _mm256_sub_pd (kd, shift);
        const auto rr = _mm256_sub_pd (ylogx, kd);
        alignas (32) long long kis[4];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (kis), ki);
        const auto entry = _mm256_set_epi64x ((long long) exp2Table[kis[3] & 31], (long long) exp2Table[kis[2] & 31],
                                              (long long) exp2Table[kis[1] & 31], (long long) exp2Table[kis[0] & 31]);
        const auto s = _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_slli_epi64 (ki, 47), entry));
        const auto c = _mm256_fmadd_pd (rr, _mm256_set1_pd (exp2Poly[0]), _mm256_set1_pd (exp2Poly[1]));
        const auto rr2 = _mm256_mul_pd (rr, rr);
        auto result = _mm256_fmadd_pd (rr, _mm256_set1_pd (exp2Poly[2]), _mm256_set1_pd (1.0));
        result = _mm256_fmadd_pd (c, rr2, result);
        result = _mm256_mul_pd (result, s);

        leavesMainPath = _mm_movemask_ps (_mm_castsi128_ps (special)) | _mm256_movemask_pd (_mm256_castsi256_pd (outOfRange));
        return _mm256_cvtpd_ps (result);
    }
}

void blockmath::detail::powWithFma (const float* bases, const float* exponents, float* out, int n, float (*scalar) (float, float)) noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        const auto lanes = n - i < 4 ? n - i : 4;
        __m128 x, y;

        if (lanes == 4)
        {
            x = _mm_loadu_ps (bases + i);
            y = _mm_loadu_ps (exponents + i);
        }
        else
        {
            // A short tail is padded with a base and an exponent of 1.
            alignas (16) float tailBases[4] = { 1.0f, 1.0f, 1.0f, 1.0f }, tailExponents[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
            std::memcpy (tailBases, bases + i, sizeof (float) * (size_t) lanes);
            std::memcpy (tailExponents, exponents + i, sizeof (float) * (size_t) lanes);
            x = _mm_load_ps (tailBases);
            y = _mm_load_ps (tailExponents);
        }

        int leavesMainPath;
        alignas (16) float result[4];
        _mm_store_ps (result, powLanes (x, y, leavesMainPath));

        if (leavesMainPath != 0)
        {
            // Kept from the registers: out may be bases.
            alignas (16) float xs[4], ys[4];
            _mm_store_ps (xs, x);
            _mm_store_ps (ys, y);

            for (int lane = 0; lane < 4; ++lane)
                if ((leavesMainPath & (1 << lane)) != 0)
                    result[lane] = scalar (xs[lane], ys[lane]);
        }

        if (lanes == 4)
            _mm_storeu_ps (out + i, _mm_load_ps (result));
        else
            std::memcpy (out + i, result, sizeof (float) * (size_t) lanes);
    }
}
