#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// The chain's library math over whole blocks, with exactly the results of the calls it replaces:
// glibc's tanhf, exp2f and powf ported operation for operation, and the float (tan (pi f / rate)) of
// JUCE's filters computed in double with a fall-back to the library wherever the rounding to float
// could go either way. Vector code for AVX2 where the processor has it and SSE2 otherwise, chosen
// once when the plug-in loads. Input and output may be the same array.
namespace blockmath
{
    // glibc 2.36's tanhf (fdlibm's, with its expm1f), for the per-sample paths.
    float tanh (float x) noexcept;

    void tanh (const float* in, float* out, int n) noexcept;

    // tanh (tanh (x)), the drive stages' shaper.
    void doubleTanh (const float* in, float* out, int n) noexcept;

    // The chain's midiToHz of every note.
    void midiToHz (const float* notes, float* hz, int n) noexcept;

    // std::pow (bases[i], exponents[i]) of floats, as the library computes it.
    void pow (const float* bases, const float* exponents, float* out, int n) noexcept;

    // float (tan (pi * cutoff / sampleRate)), as JUCE's first-order and state-variable filters
    // compute their g.
    void tanOfCutoff (const float* cutoffs, float* g, int n, double sampleRate) noexcept;

    // A first-order filter's G = g / (1 + g) from its cutoffs (juce::dsp::FirstOrderTPTFilter).
    void onePoleGains (const float* cutoffs, float* gains, int n, double sampleRate) noexcept;

    // A state-variable filter's g and h from cutoffs and 1 / resonance (juce::dsp::StateVariableTPTFilter).
    void stateVariableGains (const float* cutoffs, const float* inverseResonances, float* g, float* h, int n,
                             double sampleRate) noexcept;

    // avx512: the kernels on sixteen lanes, and the chain's sample-by-sample loop compiled for
    // AVX-512's registers.
    enum class InstructionSet { sse2, avx2, avx512 };

    bool isAvailable (InstructionSet set) noexcept;
    InstructionSet activeInstructionSet() noexcept;

    // Runs the block functions on the given set from now on (for tests and benchmarks; the set must
    // be available, and no audio may be running).
    void useInstructionSet (InstructionSet set) noexcept;
}

//==============================================================================
namespace blockmath::detail
{
    inline std::uint32_t bitsOf (float f) noexcept
    {
        std::uint32_t u;
        std::memcpy (&u, &f, sizeof u);
        return u;
    }

    inline float floatFromBits (std::uint32_t u) noexcept
    {
        float f;
        std::memcpy (&f, &u, sizeof f);
        return f;
    }

    // f with exponentBits added to its bits, without a trip through an integer register.
    inline float withExponentAdded (float f, std::uint32_t exponentBits) noexcept
    {
        const auto sum = _mm_add_epi32 (_mm_castps_si128 (_mm_set_ss (f)), _mm_cvtsi32_si128 ((int) exponentBits));
        return _mm_cvtss_f32 (_mm_castsi128_ps (sum));
    }

    // The guess where it equals the exact value, else the exact value: always the exact value. It is
    // a branch, which the processor predicts to find them equal, not a select, so a sample loop runs
    // on with the guess instead of waiting for the exact value's longer chain; only where the two
    // differ does the processor discard what it ran ahead with.
    [[gnu::always_inline]] inline float checkedGuess (float guess, float exact) noexcept
    {
#if defined(__GNUC__)
        if (__builtin_expect (bitsOf (guess) != bitsOf (exact), 0))
        {
            guess = exact;
            asm volatile ("" : "+x" (guess)); // keeps the compiler from making the branch a select
        }
#else
        if (bitsOf (guess) != bitsOf (exact))
            guess = exact;
#endif

        return guess;
    }

    // expm1f's last steps from its correction term e, for the reduced x = hi - lo, c and k.
    [[gnu::always_inline]] inline float expm1FromCorrection (float e, float x, float c, float hxs, int k) noexcept
    {
        constexpr float one = 1.0f;

        if (k == 0)
            return x - (x * e - hxs);

        e = (x * (e - c) - c);
        e -= hxs;

        if (k == -1)
            return 0.5f * (x - e) - 0.5f;

        if (k == 1)
            return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : one + 2.0f * (x - e);

        const auto exponent = (std::uint32_t) k << 23;

        if (k <= -2 || k > 56)
        {
            auto y = one - (e - x);
            y = k == 128 ? y * 2.0f * 0x1p127f : withExponentAdded (y, exponent);
            return y - one;
        }

        if (k < 23)
        {
            const auto t = floatFromBits (0x3f800000u - (0x1000000u >> k));
            return withExponentAdded (t - (e - x), exponent);
        }

        const auto t = floatFromBits ((std::uint32_t) (0x7f - k) << 23);
        auto y = x - (e + t);
        y += one;
        return withExponentAdded (y, exponent);
    }

    // glibc's expm1f, for the arguments tanh gives it.
    [[gnu::always_inline]] inline float expm1 (float x) noexcept
    {
        constexpr float one = 1.0f, huge = 1.0e+30f, tiny = 1.0e-30f, overflowThreshold = 8.8721679688e+01f;
        constexpr float ln2hi = 6.9313812256e-01f, ln2lo = 9.0580006145e-06f, invln2 = 1.4426950216e+00f;
        constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f;
        constexpr float q4 = 4.0082177293e-06f, q5 = -2.0109921195e-07f;

        auto hx = bitsOf (x);
        const auto negative = (hx & 0x80000000u) != 0;
        hx &= 0x7fffffffu;

        if (hx >= 0x4195b844u)
        {
            if (hx >= 0x42b17218u)
            {
                if (hx > 0x7f800000u)
                    return x + x;

                if (hx == 0x7f800000u)
                    return negative ? -1.0f : x;

                if (x > overflowThreshold)
                    return huge * huge;
            }

            if (negative)
                return tiny - one;
        }

        float c = 0.0f;
        int k;

        if (hx > 0x3eb17218u)
        {
            float hi, lo;

            if (hx < 0x3F851592u)
            {
                hi = negative ? x + ln2hi : x - ln2hi;
                lo = negative ? -ln2lo : ln2lo;
                k = negative ? -1 : 1;
            }
            else
            {
                // Truncated and converted back in a vector register: the trip through an integer
                // register takes twice as long, and this is on the sample loops' critical path.
                const auto truncated = _mm_cvttps_epi32 (_mm_set_ss (invln2 * x + (negative ? -0.5f : 0.5f)));
                k = _mm_cvtsi128_si32 (truncated);
                const auto t = _mm_cvtss_f32 (_mm_cvtepi32_ps (truncated));
                hi = x - t * ln2hi;
                lo = t * ln2lo;
            }

            x = hi - lo;
            c = (hi - x) - lo;
        }
        else if (hx < 0x33000000u)
        {
            return x;
        }
        else
        {
            k = 0;
        }

        const auto hfx = 0.5f * x;
        const auto hxs = x * hfx;
        const auto r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
        const auto t = 3.0f - r1 * hfx;
        const auto e = hxs * ((r1 - t) / (6.0f - x * t));

        // e stands for (x + hxs - expm1 (x)) / x. Its series, -hxs (1/3 + x/12 + x^2/60 + x^3/360
        // + x^4/2520 + x^5/20160), takes a third of the steps and leads to the same result for all
        // but a few arguments in a thousand; checkedGuess takes e's where they differ.
        const auto x2 = x * x;
        const auto guessedE = hxs * (((-1.0f / 3.0f + x * (-1.0f / 12.0f)) + x2 * (-1.0f / 60.0f + x * (-1.0f / 360.0f)))
                                     + (x2 * x2) * (-1.0f / 2520.0f + x * (-1.0f / 20160.0f)));

        return checkedGuess (expm1FromCorrection (guessedE, x, c, hxs, k), expm1FromCorrection (e, x, c, hxs, k));
    }
}

[[gnu::always_inline]] inline float blockmath::tanh (float x) noexcept
{
    const auto jx = detail::bitsOf (x);
    const auto ix = jx & 0x7fffffffu;
    const auto negative = (jx & 0x80000000u) != 0;

    if (ix >= 0x7f800000u)
        return negative ? 1.0f / x - 1.0f : 1.0f / x + 1.0f;

    float z;

    if (ix < 0x41b00000u)
    {
        if (ix == 0)
            return x;

        if (ix < 0x24000000u)
            return x * (1.0f + x);

        // fabs rather than the masked bits: the value stays in its vector register.
        const auto magnitude = std::fabs (x);

        // 2 |x| by an addition, which gives the product's value and takes less time.
        if (ix >= 0x3f800000u)
        {
            const auto t = detail::expm1 (magnitude + magnitude);
            z = 1.0f - 2.0f / (t + 2.0f);
        }
        else
        {
            const auto t = detail::expm1 ((-magnitude) + (-magnitude));
            z = -t / (t + 2.0f);
        }
    }
    else
    {
        z = 1.0f - 1.0e-30f;
    }

    return negative ? -z : z;
}
