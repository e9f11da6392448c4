#pragma once

// The table of vector kernels that BlockMath.cpp chooses from: one per instruction set, each defined
// in a file compiled for that set. Plain function pointers, so that this header pulls in nothing.
namespace blockmath
{
    struct Kernels
    {
        void (*tanh) (const float* in, float* out, int n) noexcept;
        void (*doubleTanh) (const float* in, float* out, int n) noexcept;
        void (*midiToHz) (const float* notes, float* hz, int n, float (*scalar) (float)) noexcept;
        void (*tanOfCutoff) (const float* cutoffs, float* g, int n, double sampleRate, float (*scalar) (float, double)) noexcept;
        void (*onePoleGain) (float* g, int n) noexcept;
    };

    extern const Kernels sse2Kernels;
    extern const Kernels avx2Kernels;
    extern const Kernels avx512Kernels;
}

namespace blockmath::detail
{
    // glibc's powf on its FMA path (BlockMathFma.cpp), with scalar for the lanes that leave it.
    void powWithFma (const float* bases, const float* exponents, float* out, int n, float (*scalar) (float, float)) noexcept;
}
