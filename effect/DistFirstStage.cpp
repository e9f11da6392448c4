/*
 * Runs the first drive stage on interleaved stereo frames, both channels in one register, with the
 * same arithmetic as processSample. The pre-shaper and high-pass share a loop, since the filter
 * needs its previous state; the stateless double tanh follows over the whole block.
 */
#include "DistFirstStage.h"

DistFirstStage::DistFirstStage()
{
    shaper = [] (float v) { return blockmath::tanh (blockmath::tanh (v)); };

    highPass.setType (FirstOrderFilter::Type::highpass);
    highPass.setCutoffFrequency (30.0f);
}

void DistFirstStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    highPass.prepare (spec);
}

void DistFirstStage::reset()
{
    highPass.reset();
}

void DistFirstStage::snapToZero() noexcept
{
    highPass.snapToZero();
}

void DistFirstStage::processFrames (const float* xFrames, const float* in, float* out, int numFrames) noexcept
{
    // The pre-shaper of both channels inside the high-pass's loop, which waits on its own state.
    const auto crusher = driveMode == DriveMode::crusher;
    const auto one = splat (1.0f), signBit = splat (-0.0f);
    auto state = highPass.loadState();
    const auto gain = splat (highPass.G);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto xs = loadPair (xFrames + 2 * i);
        const auto inverse = one - xs;
        const auto s = one - inverse * inverse;
        const auto input = loadPair (in + 2 * i);
        const Pair magnitude { _mm_andnot_ps (signBit.v, input.v) };
        const auto a = input + s * magnitude;
        const auto gain11 = splat (11.0f) * xs + one;
        Pair v;

        // At X = 0.5 an input of 0.4 has s = 0.75 and a = 0.7; crusher gives 6.5 * 0.7 = 4.55, the
        // other modes 6.5 * 5.5 * 0.65275, about 23.3.
        if (crusher)
        {
            v = gain11 * a;
        }
        else
        {
            const Pair aMagnitude { _mm_andnot_ps (signBit.v, a.v) };
            // The cap at 1 keeps the parabola from turning down again: uncapped, a magnitude of 2
            // would give m = 0.
            const auto knee = one - firstIfLess (aMagnitude, one);
            const auto m = one - knee * knee;
            v = gain11 * (splat (9.0f) * xs + one) * ((one - s) * a + s * m * a);
        }

        storePair (out + 2 * i, highPass.step (v, state, gain));
    }

    highPass.storeState (state);
    blockmath::doubleTanh (out, out, 2 * numFrames);

    // Leaves the last frame's X for processSample; an empty block has none to read.
    if (numFrames > 0)
        setX (xFrames[2 * numFrames - 1]);
}
