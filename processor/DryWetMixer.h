#pragma once

#include "DelayHistory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// juce::dsp::DryWetMixer<float> of JUCE 7.0.5, value for value, for a host path that pushes each
// block's dry samples and then mixes the same block's wet ones: the same mixing rules and smoothed
// volumes, and the dry side delayed as its Thiran delay line does it (for a whole number of samples
// d >= 1 the delayed sample is x[n - d] + 0 x (x[n - d + 1] - previous output)), but a block at a
// time instead of a push and a pop per sample.
class DryWetMixer
{
public:
    using MixingRule = juce::dsp::DryWetMixingRule;

    explicit DryWetMixer (int maximumWetLatencyInSamples);

    void setMixingRule (MixingRule newRule);
    void setWetMixProportion (float newWetMixProportion);
    void setWetLatency (float wetLatencySamples);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    void pushDrySamples (const juce::dsp::AudioBlock<const float> drySamples);
    void mixWetSamples (juce::dsp::AudioBlock<float> wetSamples);

private:
    void update();
    void delayDry (int channel, const float* line, float* delayed, int numSamples) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;
    DelayHistory dryHistory;
    juce::AudioBuffer<float> bufferDry;
    int numDrySamples = 0;

    // The Thiran delay line's reading of the latency, and its last output per channel.
    float delay = 0.0f;
    float delayFrac = 0.0f;
    float alpha = 0.0f;
    int delayInt = 0;
    std::vector<float> lastOutputs;

    float mix = 1.0f;
    MixingRule currentMixingRule = MixingRule::linear;
    double sampleRate = 44100.0;
    int maximumWetLatencyInSamples = 0;
};
