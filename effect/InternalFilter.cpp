#include "InternalFilter.h"

InternalFilter::InternalFilter()
{
    envelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelope.setAttackTime (1.0f);
    envelope.setReleaseTime (500.0f);

    inputFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);

    for (int i = 0; i < 4; ++i)
        ladder.add (new juce::dsp::FirstOrderTPTFilter<float>())->setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
}

void InternalFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The follower sees the shared mono input only, whatever the channel count.
    envelope.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    inputFilter.prepare (spec);

    for (auto* stage : ladder)
        stage->prepare (spec);

    lastOutput.assign (spec.numChannels, 0.0f);

    lowPass.prepare (spec);
    highPass.prepare (spec);

    cutoffLimit = (float) juce::jmin (highestCutoffFor (spec.sampleRate), 18000.0);
}

void InternalFilter::reset()
{
    envelope.reset();
    inputFilter.reset();

    for (auto* stage : ladder)
        stage->reset();

    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    lowPass.reset();
    highPass.reset();
}

void InternalFilter::snapToZero() noexcept
{
    envelope.snapToZero();
    inputFilter.snapToZero();
    lowPass.snapToZero();
    highPass.snapToZero();

    for (auto* stage : ladder)
        stage->snapToZero();
}
