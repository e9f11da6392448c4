// The SSE2 kernels, for every x86-64 processor. See BlockMathKernels.h.
#include "BlockMathDispatch.h"
#include "BlockMathSse2Lanes.h"

namespace
{
    // Plain functions, so that their addresses can go into the table below; each one fixes the
    // kernel template's lanes to Sse2.
    void tanhSse2 (const float* in, float* out, int n) noexcept { tanhBlock<Sse2> (in, out, n); }
    void doubleTanhSse2 (const float* in, float* out, int n) noexcept { doubleTanhBlock<Sse2> (in, out, n); }

    void midiToHzSse2 (const float* notes, float* hz, int n, float (*scalar) (float)) noexcept
    {
        midiToHzBlock<Sse2> (notes, hz, n, scalar);
    }

    void tanOfCutoffSse2 (const float* cutoffs, float* g, int n, double sampleRate, float (*scalar) (float, double)) noexcept
    {
        tanOfCutoffBlock<Sse2> (cutoffs, g, n, sampleRate, scalar);
    }

    void onePoleGainSse2 (float* g, int n) noexcept { onePoleGainBlock<Sse2> (g, n); }
}

// Filled by position, so the order must follow the members of Kernels: tanhSse2 and doubleTanhSse2
// share a signature, and swapping them would still compile.
const blockmath::Kernels blockmath::sse2Kernels { tanhSse2, doubleTanhSse2, midiToHzSse2, tanOfCutoffSse2, onePoleGainSse2 };
