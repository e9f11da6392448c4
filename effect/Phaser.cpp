#include "Phaser.h"

namespace
{
// Hold periods are whole samples; ties go to the even neighbour, as 44100 / 1.6 = 27562.5 does.
int holdPeriodFor (float quotient) noexcept
{
    return std::max (1, (int) std::nearbyint (quotient));
}
} // namespace

Phaser::Phaser()
{
    for (int i = 0; i < 2; ++i)
    {
        auto* stage = stages.add (new juce::dsp::FirstOrderTPTFilter<float>());
        stage->setType (juce::dsp::FirstOrderTPTFilterType::allpass);
    }
}

void Phaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    lastOutput.resize ((size_t) spec.numChannels);

    for (auto* stage : stages)
        stage->prepare (spec);

    sampleRate = (float) spec.sampleRate;
    reset();
}

void Phaser::reset()
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    for (auto* stage : stages)
        stage->reset();

    lfoIncrement = lfoRate / sampleRate;

    holdPeriod1 = holdPeriodFor (sampleRate / (4.0f * lfoRate));
    holdPeriod2 = holdPeriodFor (sampleRate / (8.0f * lfoRate));

    hold1.reset (holdPeriod1);
    hold2.reset (holdPeriod2);

    holdCounter1 = 0;
    holdCounter2 = 0;
}
