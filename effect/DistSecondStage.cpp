#include "DistSecondStage.h"

namespace
{
    constexpr float crushCutoff = 10000.0f;
}

DistSecondStage::DistSecondStage()
{
    crushFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    crushFilter.setCutoffFrequency (crushCutoff);
    crushFilter.setResonance (0.707f);

    lowBand.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowBand.setCutoffFrequency (100.0f);

    midBand.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    midBand.setCutoffFrequency (2800.0f);

    dcBlocker.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    dcBlocker.setCutoffFrequency (30.0f);

    outputLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
}

void DistSecondStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    crushFilter.prepare (spec);
    lowBand.prepare (spec);
    midBand.prepare (spec);
    dcBlocker.prepare (spec);
    outputLowPass.prepare (spec);

    const auto limit = highestCutoffFor (spec.sampleRate);
    crushFilter.setCutoffFrequency ((float) std::min (limit, (double) crushCutoff));
    outputCutoffLimit = (float) std::min (limit, (double) midiToHz (135.0f));

    // Valid coefficients at the new rate even before the next setX.
    setX (x);
}

void DistSecondStage::reset()
{
    crushFilter.reset();
    lowBand.reset();
    midBand.reset();
    dcBlocker.reset();
    outputLowPass.reset();
}

void DistSecondStage::clearCrushFilter()
{
    crushFilter.reset();
}

void DistSecondStage::snapToZero() noexcept
{
    crushFilter.snapToZero();
    lowBand.snapToZero();
    midBand.snapToZero();
    dcBlocker.snapToZero();
    outputLowPass.snapToZero();
}
