// The AVX2 kernels, chosen at run time where the processor has AVX2. This file alone is compiled
// with -mavx2 (and -ffp-contract=off); see BlockMathKernels.h.
#include <immintrin.h>

#include "BlockMathDispatch.h"
#include "BlockMathTables.h"

namespace
{
    // The vocabulary in which the kernel templates are written, here on eight float lanes or four
    // double lanes. A mask is a vector whose lanes are all ones or all zeros, and the selects and
    // mask readers below rely on that.
    struct Avx2
    {
        static constexpr int floats = 8;
        static constexpr int doubles = 4;
        using F = __m256;
        using I = __m256i;
        using D = __m256d;
        using R = __m128; // the four floats rounded from one D

        static F load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        static void store (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
        static F set (float v) noexcept { return _mm256_set1_ps (v); }
        static I seti (int v) noexcept { return _mm256_set1_epi32 (v); }
        static F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
        static F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
        static F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
        static F div (F a, F b) noexcept { return _mm256_div_ps (a, b); }
        static F andBits (F a, F b) noexcept { return _mm256_and_ps (a, b); }
        // Inverts the first operand, not the second: the result is b with the bits set in a
        // cleared. With a sign-bit mask as a, it gives the magnitude of b.
        static F andNotBits (F a, F b) noexcept { return _mm256_andnot_ps (a, b); }
        static F orBits (F a, F b) noexcept { return _mm256_or_ps (a, b); }
        static F xorBits (F a, F b) noexcept { return _mm256_xor_ps (a, b); }
        // The intrinsic takes the value for a clear mask first, hence b before a. It looks only at
        // the sign bit of each mask lane.
        static F select (F mask, F a, F b) noexcept { return _mm256_blendv_ps (b, a, mask); }
        // An ordered comparison: a lane with a NaN on either side yields false.
        static F lessThan (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
        // A value is unordered with itself only if it is NaN.
        static F isNan (F a) noexcept { return _mm256_cmp_ps (a, a, _CMP_UNORD_Q); }
        // One bit per lane, lane 0 lowest, so a mask set in every lane gives 0xFF.
        static int maskOf (F mask) noexcept { return _mm256_movemask_ps (mask); }
        static I bitsOf (F v) noexcept { return _mm256_castps_si256 (v); }
        static F fromBits (I v) noexcept { return _mm256_castsi256_ps (v); }
        static F floatsOf (I mask) noexcept { return _mm256_castsi256_ps (mask); }
        // Compares as signed integers. Bits of floats whose sign has been cleared keep their
        // numerical order this way.
        static I greater (I a, I b) noexcept { return _mm256_cmpgt_epi32 (a, b); }
        static I equal (I a, I b) noexcept { return _mm256_cmpeq_epi32 (a, b); }
        static I andi (I a, I b) noexcept { return _mm256_and_si256 (a, b); }
        // Selects byte by byte, which equals a choice by lane only because the four bytes of a
        // mask lane agree.
        static I selecti (I mask, I a, I b) noexcept { return _mm256_blendv_epi8 (b, a, mask); }
        static I addi (I a, I b) noexcept { return _mm256_add_epi32 (a, b); }
        static I subi (I a, I b) noexcept { return _mm256_sub_epi32 (a, b); }
        // Moves an integer into a float's exponent field: 1 becomes 0x00800000, and adding that to
        // the bits of 1.0f gives 2.0f.
        static I shiftLeft23 (I v) noexcept { return _mm256_slli_epi32 (v, 23); }
        // Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. Values beyond the int range, and
        // NaN, give 0x80000000.
        static I truncate (F v) noexcept { return _mm256_cvttps_epi32 (v); }
        static F toFloat (I v) noexcept { return _mm256_cvtepi32_ps (v); }

        static D setd (double v) noexcept { return _mm256_set1_pd (v); }
        static D addd (D a, D b) noexcept { return _mm256_add_pd (a, b); }
        static D subd (D a, D b) noexcept { return _mm256_sub_pd (a, b); }
        static D muld (D a, D b) noexcept { return _mm256_mul_pd (a, b); }
        static D divd (D a, D b) noexcept { return _mm256_div_pd (a, b); }
        static D andd (D a, D b) noexcept { return _mm256_and_pd (a, b); }
        static D lessThand (D a, D b) noexcept { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
        static D selectd (D mask, D a, D b) noexcept { return _mm256_blendv_pd (b, a, mask); }
        static int maskOfd (D mask) noexcept { return _mm256_movemask_pd (mask); }
        static I bitsOfd (D v) noexcept { return _mm256_castpd_si256 (v); }
        static D fromBitsd (I v) noexcept { return _mm256_castsi256_pd (v); }
        static I add64 (I a, I b) noexcept { return _mm256_add_epi64 (a, b); }
        // Bits 5 and up of the integer land in the double's exponent, which starts at bit 52: 32
        // shifted by 47 is 2^52, one exponent step. The five bits below are the ones
        // gatherExp2Table uses as its index.
        static I shiftLeft64by47 (I v) noexcept { return _mm256_slli_epi64 (v, 47); }

        // Plain loads: gather instructions are slow on some processors that have them.
        static I gatherExp2Table (I ki) noexcept
        {
            // The aligned store below faults on an address that is not a multiple of 32.
            alignas (32) long long k[4];
            _mm256_store_si256 (reinterpret_cast<__m256i*> (k), ki);
            // Arguments run from the highest lane to the lowest. The & 31 keeps the index within 0
            // to 31 for negative values too: -1 picks entry 31.
            return _mm256_set_epi64x ((long long) exp2Table[k[3] & 31], (long long) exp2Table[k[2] & 31],
                                      (long long) exp2Table[k[1] & 31], (long long) exp2Table[k[0] & 31]);
        }

        // Only declared here, since its body needs exp2Lanes from the header included below this
        // struct.
        static F exp2FromFloats (F x) noexcept;

        static D loadFloatsAsDoubles (const float* p) noexcept { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
        static R roundToFloats (D v) noexcept { return _mm256_cvtpd_ps (v); }
        static D floatsToDoubles (R v) noexcept { return _mm256_cvtps_pd (v); }
        // Steps through neighbouring floats by adding to their bits: from 1.0f, a step of 1 gives
        // the next float above and -1 the next below. For negative values a positive step moves
        // away from zero. The result is widened exactly.
        static D floatNeighbourAsDouble (R v, int step) noexcept { return _mm256_cvtps_pd (_mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (v), _mm_set1_epi32 (step)))); }
        static void storeFloats (float* p, R v) noexcept { _mm_storeu_ps (p, v); }
    };
}

#include "BlockMathKernels.h"

namespace
{
    Avx2::F Avx2::exp2FromFloats (F x) noexcept
    {
        // Eight floats do not fit one vector of doubles, so the lower and upper four are widened
        // and computed separately, then rounded to float and joined in their old order.
        const auto low = exp2Lanes<Avx2> (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)));
        const auto high = exp2Lanes<Avx2> (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)));
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
    }

    void tanhAvx2 (const float* in, float* out, int n) noexcept { tanhBlock<Avx2> (in, out, n); }
    void doubleTanhAvx2 (const float* in, float* out, int n) noexcept { doubleTanhBlock<Avx2> (in, out, n); }

    void midiToHzAvx2 (const float* notes, float* hz, int n, float (*scalar) (float)) noexcept
    {
        midiToHzBlock<Avx2> (notes, hz, n, scalar);
    }

    void tanOfCutoffAvx2 (const float* cutoffs, float* g, int n, double sampleRate, float (*scalar) (float, double)) noexcept
    {
        tanOfCutoffBlock<Avx2> (cutoffs, g, n, sampleRate, scalar);
    }

    void onePoleGainAvx2 (float* g, int n) noexcept { onePoleGainBlock<Avx2> (g, n); }
}

// The entries are matched by position. tanh and doubleTanh have the same signature, so swapping
// them would still compile.
const blockmath::Kernels blockmath::avx2Kernels { tanhAvx2, doubleTanhAvx2, midiToHzAvx2, tanOfCutoffAvx2, onePoleGainAvx2 };
