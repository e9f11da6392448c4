#include "DistFirstStage.h"

DistFirstStage::DistFirstStage()
{
    shaper = [] (float v) { return std::tanh (std::tanh (v)); };

    highPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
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
