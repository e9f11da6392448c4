// The AVX-512 kernels, chosen at run time where the processor has AVX-512 F, VL, BW and DQ. This
// file alone is compiled for them (and with -ffp-contract=off); see BlockMathKernels.h.
//
// The kernels wait mostly on their long chains of dependent operations, not on execution units:
// sixteen lanes per instruction keep twice as many values in flight as AVX2's eight. Masks stay
// vectors of all-ones or all-zero lanes, as the kernels expect; a comparison's mask register is
// widened into one, and a select is a single bitwise ternary operation.
// GCC 12 reports its own AVX-512 intrinsics' deliberately undefined operands as maybe uninitialised.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

#include "BlockMathDispatch.h"
#include "BlockMathTables.h"

namespace
{
    // Offers the same operations under the same names as the AVX2 struct, so the same kernel
    // templates run on sixteen float lanes or eight double lanes. The lane counts above are what
    // the code should use instead of fixed numbers, since masks and steps double in size here.
    struct Avx512
    {
        static constexpr int floats = 16;
        static constexpr int doubles = 8;
        using F = __m512;
        using I = __m512i;
        using D = __m512d;
        using R = __m256; // the eight floats rounded from one D

        // mask ? a : b, bit by bit.
        static constexpr int selectFirstWhereMask = 0xca;

        // Turns bit i of the mask register into lane i: a set bit becomes 0xFFFFFFFF, a clear one
        // 0.
        static F floatMaskOf (__mmask16 m) noexcept { return _mm512_castsi512_ps (_mm512_movm_epi32 (m)); }
        static I intMaskOf (__mmask16 m) noexcept { return _mm512_movm_epi32 (m); }
        static D doubleMaskOf (__mmask8 m) noexcept { return _mm512_castsi512_pd (_mm512_movm_epi64 (m)); }

        static F load (const float* p) noexcept { return _mm512_loadu_ps (p); }
        static void store (float* p, F v) noexcept { _mm512_storeu_ps (p, v); }
        static F set (float v) noexcept { return _mm512_set1_ps (v); }
        static I seti (int v) noexcept { return _mm512_set1_epi32 (v); }
        static F add (F a, F b) noexcept { return _mm512_add_ps (a, b); }
        static F sub (F a, F b) noexcept { return _mm512_sub_ps (a, b); }
        static F mul (F a, F b) noexcept { return _mm512_mul_ps (a, b); }
        static F div (F a, F b) noexcept { return _mm512_div_ps (a, b); }
        static F andBits (F a, F b) noexcept { return _mm512_and_ps (a, b); }
        static F andNotBits (F a, F b) noexcept { return _mm512_andnot_ps (a, b); }
        static F orBits (F a, F b) noexcept { return _mm512_or_ps (a, b); }
        static F xorBits (F a, F b) noexcept { return _mm512_xor_ps (a, b); }
        // Chooses bit by bit, unlike the AVX2 version, which looks at the sign bit alone. A mask
        // lane that is not uniform would therefore mix the bits of a and b into a third value.
        static F select (F mask, F a, F b) noexcept { return fromBits (selecti (bitsOf (mask), bitsOf (a), bitsOf (b))); }
        // False in lanes where either side is NaN, as in the AVX2 version.
        static F lessThan (F a, F b) noexcept { return floatMaskOf (_mm512_cmp_ps_mask (a, b, _CMP_LT_OQ)); }
        static F isNan (F a) noexcept { return floatMaskOf (_mm512_cmp_ps_mask (a, a, _CMP_UNORD_Q)); }
        // Collects the sign bit of each lane, so a mask set in every lane gives 0xFFFF here, not
        // AVX2's 0xFF.
        static int maskOf (F mask) noexcept { return (int) _mm512_movepi32_mask (bitsOf (mask)); }
        static I bitsOf (F v) noexcept { return _mm512_castps_si512 (v); }
        static F fromBits (I v) noexcept { return _mm512_castsi512_ps (v); }
        static F floatsOf (I mask) noexcept { return _mm512_castsi512_ps (mask); }
        static I greater (I a, I b) noexcept { return intMaskOf (_mm512_cmpgt_epi32_mask (a, b)); }
        static I equal (I a, I b) noexcept { return intMaskOf (_mm512_cmpeq_epi32_mask (a, b)); }
        static I andi (I a, I b) noexcept { return _mm512_and_si512 (a, b); }
        // The three input bits form an index into the constant, mask highest and b lowest. Mask 1,
        // a 1, b 0 reads bit 6 of 0xca, which is 1, the value of a; mask 0 with the same a and b
        // reads bit 2, which is 0, the value of b.
        static I selecti (I mask, I a, I b) noexcept { return _mm512_ternarylogic_epi32 (mask, a, b, selectFirstWhereMask); }
        static I addi (I a, I b) noexcept { return _mm512_add_epi32 (a, b); }
        static I subi (I a, I b) noexcept { return _mm512_sub_epi32 (a, b); }
        static I shiftLeft23 (I v) noexcept { return _mm512_slli_epi32 (v, 23); }
        static I truncate (F v) noexcept { return _mm512_cvttps_epi32 (v); }
        static F toFloat (I v) noexcept { return _mm512_cvtepi32_ps (v); }

        static D setd (double v) noexcept { return _mm512_set1_pd (v); }
        static D addd (D a, D b) noexcept { return _mm512_add_pd (a, b); }
        static D subd (D a, D b) noexcept { return _mm512_sub_pd (a, b); }
        static D muld (D a, D b) noexcept { return _mm512_mul_pd (a, b); }
        static D divd (D a, D b) noexcept { return _mm512_div_pd (a, b); }
        static D andd (D a, D b) noexcept { return _mm512_and_pd (a, b); }
        static D lessThand (D a, D b) noexcept { return doubleMaskOf (_mm512_cmp_pd_mask (a, b, _CMP_LT_OQ)); }
        static D selectd (D mask, D a, D b) noexcept
        {
            // The same truth table serves doubles, because the operation treats each bit on its
            // own; the lane width makes no difference without a write mask.
            return fromBitsd (_mm512_ternarylogic_epi64 (bitsOfd (mask), bitsOfd (a), bitsOfd (b), selectFirstWhereMask));
        }
        // Eight lanes, so the result lies between 0 and 0xFF.
        static int maskOfd (D mask) noexcept { return (int) _mm512_movepi64_mask (bitsOfd (mask)); }
        static I bitsOfd (D v) noexcept { return _mm512_castpd_si512 (v); }
        static D fromBitsd (I v) noexcept { return _mm512_castsi512_pd (v); }
        static I add64 (I a, I b) noexcept { return _mm512_add_epi64 (a, b); }
        // Lines up bit 5 with the lowest exponent bit of a double, so an input of 64 raises the
        // exponent by 2.
        static I shiftLeft64by47 (I v) noexcept { return _mm512_slli_epi64 (v, 47); }

        // Plain loads, as for AVX2: gathers are slow on some processors that have them.
        static I gatherExp2Table (I ki) noexcept
        {
            // The store below needs an address that is a multiple of 64.
            alignas (64) long long k[8];
            _mm512_store_si512 (k, ki);
            // Highest lane first, so that k[0] ends up in lane 0 and each table entry stays with
            // the lane its index came from.
            return _mm512_set_epi64 ((long long) exp2Table[k[7] & 31], (long long) exp2Table[k[6] & 31],
                                     (long long) exp2Table[k[5] & 31], (long long) exp2Table[k[4] & 31],
                                     (long long) exp2Table[k[3] & 31], (long long) exp2Table[k[2] & 31],
                                     (long long) exp2Table[k[1] & 31], (long long) exp2Table[k[0] & 31]);
        }

        // Defined after the kernel header is included, because it calls that header's exp2Lanes.
        static F exp2FromFloats (F x) noexcept;

        static D loadFloatsAsDoubles (const float* p) noexcept { return _mm512_cvtps_pd (_mm256_loadu_ps (p)); }
        static R roundToFloats (D v) noexcept { return _mm512_cvtpd_ps (v); }
        static D floatsToDoubles (R v) noexcept { return _mm512_cvtps_pd (v); }
        static D floatNeighbourAsDouble (R v, int step) noexcept
        {
            // The step is added to the bits as an integer, before widening. Adding it after the
            // conversion would move by a neighbouring double, a far smaller distance.
            return _mm512_cvtps_pd (_mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (v), _mm256_set1_epi32 (step))));
        }
        static void storeFloats (float* p, R v) noexcept { _mm256_storeu_ps (p, v); }
    };
}

#include "BlockMathKernels.h"

namespace
{
    Avx512::F Avx512::exp2FromFloats (F x) noexcept
    {
        // The lower eight floats, widened to fill one vector of doubles; the next line takes the
        // upper eight.
        const auto low = exp2Lanes<Avx512> (_mm512_cvtps_pd (_mm512_castps512_ps256 (x)));
        const auto high = exp2Lanes<Avx512> (_mm512_cvtps_pd (_mm512_extractf32x8_ps (x, 1)));
        // The cast leaves the upper half undefined, and the insert at index 1 then overwrites all
        // of it, so no undefined lane reaches the caller.
        return _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (low)), _mm512_cvtpd_ps (high), 1);
    }

    // Whole vectors of sixteen here; the rest, fewer than sixteen, as AVX2 runs it.
    int wholeVectorsOf (int n) noexcept { return n - n % Avx512::floats; }

    void tanhAvx512 (const float* in, float* out, int n) noexcept
    {
        // For n = 37 this is 32, leaving 5 for the AVX2 kernel; for n = 10 it is 0 and AVX2 does
        // everything.
        const auto whole = wholeVectorsOf (n);
        tanhBlock<Avx512> (in, out, whole);
        // Calling this table requires AVX2 as well, which the selection in BlockMath.cpp ensures.
        // Both pointers advance by the same amount, so results stay at the index of their input.
        // When n is a multiple of sixteen the count is simply 0.
        blockmath::avx2Kernels.tanh (in + whole, out + whole, n - whole);
    }

    void doubleTanhAvx512 (const float* in, float* out, int n) noexcept
    {
        const auto whole = wholeVectorsOf (n);
        doubleTanhBlock<Avx512> (in, out, whole);
        // The two calls cover separate ranges, so the first cannot overwrite input that the second
        // has yet to read, even when in and out are the same array.
        blockmath::avx2Kernels.doubleTanh (in + whole, out + whole, n - whole);
    }

    void midiToHzAvx512 (const float* notes, float* hz, int n, float (*scalar) (float)) noexcept
    {
        const auto whole = wholeVectorsOf (n);
        midiToHzBlock<Avx512> (notes, hz, whole, scalar);
        // Both parts get the same scalar function, so a note's result does not come from a
        // different fall-back depending on its place in the block.
        blockmath::avx2Kernels.midiToHz (notes + whole, hz + whole, n - whole, scalar);
    }

    void tanOfCutoffAvx512 (const float* cutoffs, float* g, int n, double sampleRate, float (*scalar) (float, double)) noexcept
    {
        const auto whole = wholeVectorsOf (n);
        tanOfCutoffBlock<Avx512> (cutoffs, g, whole, sampleRate, scalar);
        // The sample rate is passed on unchanged with the scalar function, as the remaining
        // cutoffs belong to the same block.
        blockmath::avx2Kernels.tanOfCutoff (cutoffs + whole, g + whole, n - whole, sampleRate, scalar);
    }

    // Replaces each g by g / (1 + g) in the array itself, so every element must be processed
    // exactly once. Covering the remainder with a last vector that overlaps the others would
    // convert some twice: g = 1 would become 0.5 and then 0.333.
    void onePoleGainAvx512 (float* g, int n) noexcept
    {
        const auto whole = wholeVectorsOf (n);
        onePoleGainBlock<Avx512> (g, whole);
        blockmath::avx2Kernels.onePoleGain (g + whole, n - whole);
    }
}

// Matched by position, in the same order as the AVX2 table. A new kernel needs an entry in each
// table at the same place.
const blockmath::Kernels blockmath::avx512Kernels { tanhAvx512, doubleTanhAvx512, midiToHzAvx512, tanOfCutoffAvx512, onePoleGainAvx512 };
