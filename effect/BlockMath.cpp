/*
 * Routes block math to a table of kernels that fits the processor. The feature flags are read once
 * during static initialisation and choose both the active set and its table, which the public
 * functions then call through. pow stands apart: it has no entry in the table and chooses between
 * an FMA version and the library by the active set and the FMA flag. The scalar helpers at the top
 * are passed to the kernels as plain function pointers.
 */
#include "BlockMath.h"

#include "BlockMathDispatch.h"
#include "ChainMath.h"

#include <cmath>

#if defined(_MSC_VER) && ! defined(__clang__)
 #include <intrin.h>
#endif

namespace
{
    float midiToHzOfOne (float note) { return midiToHz (note); }

    float libraryPow (float base, float exponent) { return std::pow (base, exponent); }

    float tanOfOneCutoff (float cutoff, double sampleRate)
    {
        // The whole calculation runs in double and is rounded to float once, at the end.
        return (float) std::tan (3.141592653589793 * (double) cutoff / sampleRate);
    }

    bool processorHasAvx2() noexcept
    {
#if defined(_MSC_VER) && ! defined(__clang__)
        int registers[4];
        __cpuid (registers, 1);
        // Bit 27 of ECX says that the system has enabled XGETBV, bit 28 that the processor has
        // AVX. _xgetbv may run only after the first test has passed, so the order matters; its
        // mask 6 checks that both XMM and YMM state are saved.
        const auto osSavesAvx = (registers[2] & (1 << 27)) != 0 && (registers[2] & (1 << 28)) != 0
                             && (_xgetbv (0) & 6) == 6;
        __cpuidex (registers, 7, 0);
        // Leaf 7 reports AVX2 in bit 5 of EBX.
        return osSavesAvx && (registers[1] & (1 << 5)) != 0;
#else
        // Also checks that the operating system saves the AVX registers.
        return __builtin_cpu_supports ("avx2");
#endif
    }

    // glibc's powf takes its FMA path where the processor has both AVX2 and FMA.
    bool processorHasFma() noexcept
    {
#if defined(_MSC_VER) && ! defined(__clang__)
        int registers[4];
        __cpuid (registers, 1);
        return (registers[2] & (1 << 12)) != 0;
#else
        return __builtin_cpu_supports ("fma");
#endif
    }

    bool processorHasAvx512() noexcept
    {
#if defined(_MSC_VER) && ! defined(__clang__)
        // Builds that take this branch run AVX2 at most.
        return false;
#else
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw")
            && __builtin_cpu_supports ("avx512dq");
#endif
    }

    const blockmath::Kernels* kernelsFor (blockmath::InstructionSet set) noexcept
    {
        switch (set)
        {
            case blockmath::InstructionSet::sse2:   return &blockmath::sse2Kernels;
            case blockmath::InstructionSet::avx2:   return &blockmath::avx2Kernels;
            case blockmath::InstructionSet::avx512: return &blockmath::avx512Kernels;
        }

        return &blockmath::sse2Kernels;
    }

    const bool hasAvx2 = processorHasAvx2();
    // AVX-512 counts only together with AVX2, because its kernels hand their last few values to
    // the AVX2 table.
    const bool hasAvx512 = hasAvx2 && processorHasAvx512();
    const bool hasFma = processorHasFma();
    blockmath::InstructionSet active = hasAvx512 ? blockmath::InstructionSet::avx512
                                     : hasAvx2   ? blockmath::InstructionSet::avx2
                                                 : blockmath::InstructionSet::sse2;
    // Must stay below active, which must stay below the flags: variables here are initialised in
    // the order they are written.
    const blockmath::Kernels* kernels = kernelsFor (active);
}

bool blockmath::isAvailable (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::sse2:   return true;
        case InstructionSet::avx2:   return hasAvx2;
        case InstructionSet::avx512: return hasAvx512;
    }

    return false;
}

blockmath::InstructionSet blockmath::activeInstructionSet() noexcept
{
    return active;
}

void blockmath::useInstructionSet (InstructionSet set) noexcept
{
    // A set the processor lacks is ignored and the current one stays. active and kernels change
    // together, since pow looks at one and the other functions at the other.
    if (isAvailable (set))
    {
        active = set;
        kernels = kernelsFor (set);
    }
}

void blockmath::tanh (const float* in, float* out, int n) noexcept
{
    kernels->tanh (in, out, n);
}

void blockmath::doubleTanh (const float* in, float* out, int n) noexcept
{
    kernels->doubleTanh (in, out, n);
}

void blockmath::midiToHz (const float* notes, float* hz, int n) noexcept
{
    kernels->midiToHz (notes, hz, n, midiToHzOfOne);
}

void blockmath::pow (const float* bases, const float* exponents, float* out, int n) noexcept
{
    // With sse2 selected, pow goes to the library even on a processor that has FMA.
    if (active != InstructionSet::sse2 && hasFma)
    {
        detail::powWithFma (bases, exponents, out, n, libraryPow);
        return;
    }

    for (int i = 0; i < n; ++i)
        out[i] = libraryPow (bases[i], exponents[i]);
}

void blockmath::tanOfCutoff (const float* cutoffs, float* g, int n, double sampleRate) noexcept
{
    kernels->tanOfCutoff (cutoffs, g, n, sampleRate, tanOfOneCutoff);
}

void blockmath::onePoleGains (const float* cutoffs, float* gains, int n, double sampleRate) noexcept
{
    kernels->tanOfCutoff (cutoffs, gains, n, sampleRate, tanOfOneCutoff);
    // Works in place on the g values that the line above has just written.
    kernels->onePoleGain (gains, n);
}

void blockmath::stateVariableGains (const float* cutoffs, const float* inverseResonances, float* g, float* h, int n,
                                    double sampleRate) noexcept
{
    // g is filled completely before inverseResonances is read, so those two must not share an
    // array.
    kernels->tanOfCutoff (cutoffs, g, n, sampleRate, tanOfOneCutoff);

    // As juce::dsp::StateVariableTPTFilter: R2 g and g g in single precision, the sum in double.
    for (int i = 0; i < n; ++i)
        h[i] = static_cast<float> (1.0 / (1.0 + inverseResonances[i] * g[i] + g[i] * g[i]));
}
