/*
 * Wraps the SSE2 intrinsics as static functions of one type, which the kernel templates take as
 * their parameter. Floats go four to a register; where double precision is needed, one float
 * register is widened into two of doubles and the results are rounded and joined again.
 * Comparisons give lanes of all ones or all zeros, which the select functions and maskOf consume.
 * The order matters: Sse2 stands before the include of BlockMathKernels.h, and exp2FromFloats is
 * defined after it.
 */
#pragma once

// The SSE2 registers as BlockMathKernels.h sees them, and the kernels built on them. Everything
// has internal linkage, like the kernels themselves.
#include <emmintrin.h>

#include "BlockMathTables.h"

namespace
{
    struct Sse2
    {
        static constexpr int floats = 4;
        static constexpr int doubles = 2;
        using F = __m128;
        using I = __m128i;
        using D = __m128d;
        using R = __m128; // the floats rounded from one D, in its low lanes

        static F load (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void store (float* p, F v) noexcept { _mm_storeu_ps (p, v); }
        static F set (float v) noexcept { return _mm_set1_ps (v); }
        static I seti (int v) noexcept { return _mm_set1_epi32 (v); }
        static F add (F a, F b) noexcept { return _mm_add_ps (a, b); }
        static F sub (F a, F b) noexcept { return _mm_sub_ps (a, b); }
        static F mul (F a, F b) noexcept { return _mm_mul_ps (a, b); }
        static F div (F a, F b) noexcept { return _mm_div_ps (a, b); }
        static F andBits (F a, F b) noexcept { return _mm_and_ps (a, b); }
        // Inverts the first operand, not the second: with a = -0.0f it clears the sign of b.
        static F andNotBits (F a, F b) noexcept { return _mm_andnot_ps (a, b); }
        static F orBits (F a, F b) noexcept { return _mm_or_ps (a, b); }
        static F xorBits (F a, F b) noexcept { return _mm_xor_ps (a, b); }
        // SSE2 has no blend instruction, so both sides are masked and merged; a mask lane that is
        // neither all ones nor all zeros would mix the bits of a and b.
        static F select (F mask, F a, F b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
        static F lessThan (F a, F b) noexcept { return _mm_cmplt_ps (a, b); }
        static F isNan (F a) noexcept { return _mm_cmpunord_ps (a, a); }
        static int maskOf (F mask) noexcept { return _mm_movemask_ps (mask); }
        static I bitsOf (F v) noexcept { return _mm_castps_si128 (v); }
        static F fromBits (I v) noexcept { return _mm_castsi128_ps (v); }
        static F floatsOf (I mask) noexcept { return _mm_castsi128_ps (mask); }
        static I greater (I a, I b) noexcept { return _mm_cmpgt_epi32 (a, b); }
        static I equal (I a, I b) noexcept { return _mm_cmpeq_epi32 (a, b); }
        static I andi (I a, I b) noexcept { return _mm_and_si128 (a, b); }
        static I selecti (I mask, I a, I b) noexcept { return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b)); }
        static I addi (I a, I b) noexcept { return _mm_add_epi32 (a, b); }
        static I subi (I a, I b) noexcept { return _mm_sub_epi32 (a, b); }
        static I shiftLeft23 (I v) noexcept { return _mm_slli_epi32 (v, 23); }
        // Rounds towards zero (2.7 to 2, -2.7 to -2); NaN and values beyond int give 0x80000000.
        static I truncate (F v) noexcept { return _mm_cvttps_epi32 (v); }
        static F toFloat (I v) noexcept { return _mm_cvtepi32_ps (v); }

        static D setd (double v) noexcept { return _mm_set1_pd (v); }
        static D addd (D a, D b) noexcept { return _mm_add_pd (a, b); }
        static D subd (D a, D b) noexcept { return _mm_sub_pd (a, b); }
        static D muld (D a, D b) noexcept { return _mm_mul_pd (a, b); }
        static D divd (D a, D b) noexcept { return _mm_div_pd (a, b); }
        static D andd (D a, D b) noexcept { return _mm_and_pd (a, b); }
        static D lessThand (D a, D b) noexcept { return _mm_cmplt_pd (a, b); }
        static D selectd (D mask, D a, D b) noexcept { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
        static int maskOfd (D mask) noexcept { return _mm_movemask_pd (mask); }
        static I bitsOfd (D v) noexcept { return _mm_castpd_si128 (v); }
        static D fromBitsd (I v) noexcept { return _mm_castsi128_pd (v); }
        static I add64 (I a, I b) noexcept { return _mm_add_epi64 (a, b); }
        // k counts 32nds, so 47 is 52 - 5: k = 33 adds one to the exponent at bit 52 and leaves 1
        // << 47, which entry 1 of the table has already taken off.
        static I shiftLeft64by47 (I v) noexcept { return _mm_slli_epi64 (v, 47); }

        // SSE2 has no gather, so both indices pass through memory. The unsigned remainder keeps
        // the low five bits, which also suits negative k (-1 picks entry 31). _mm_set_epi64x takes
        // the high lane first, hence k[1] before k[0].
        static I gatherExp2Table (I ki) noexcept
        {
            alignas (16) unsigned long long k[2];
            _mm_store_si128 (reinterpret_cast<__m128i*> (k), ki);
            return _mm_set_epi64x ((long long) exp2Table[k[1] % 32], (long long) exp2Table[k[0] % 32]);
        }

        static F exp2FromFloats (F x) noexcept;

        // Reads exactly eight bytes, so it can take the last two floats of an array.
        static D loadFloatsAsDoubles (const float* p) noexcept
        {
            return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
        }

        static R roundToFloats (D v) noexcept { return _mm_cvtpd_ps (v); }
        static D floatsToDoubles (R v) noexcept { return _mm_cvtps_pd (v); }
        // Steps through the float's bit pattern: 1.0f with step 1 gives the next float up, while a
        // negative float moves away from zero.
        static D floatNeighbourAsDouble (R v, int step) noexcept { return _mm_cvtps_pd (_mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (v), _mm_set1_epi32 (step)))); }
        static void storeFloats (float* p, R v) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }
    };
}

#include "BlockMathKernels.h"

namespace
{
    inline Sse2::F Sse2::exp2FromFloats (F x) noexcept
    {
        // exp2Lanes works on two doubles, so lanes 0 and 1 go first, then 2 and 3, moved down by
        // movehl; movelh restores the order.
        const auto low = exp2Lanes<Sse2> (_mm_cvtps_pd (x));
        const auto high = exp2Lanes<Sse2> (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    }
}
