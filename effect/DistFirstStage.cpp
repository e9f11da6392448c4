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
    const auto numValues = 2 * numFrames;
    const auto mode = driveMode;

    for (int j = 0; j < numValues; ++j)
    {
        const auto xj = xFrames[j];
        out[j] = preShape (in[j], xj, easeOut (xj), mode);
    }

    auto state = highPass.loadState();
    const auto gain = splat (highPass.G);

    for (int i = 0; i < numFrames; ++i)
        storePair (out + 2 * i, highPass.step (loadPair (out + 2 * i), state, gain));

    highPass.storeState (state);
    blockmath::doubleTanh (out, out, numValues);

    if (numFrames > 0)
        setX (xFrames[numValues - 1]);
}
