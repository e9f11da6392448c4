#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The loudness meter as it was before its pre-filters and window sums were made block-wise, kept
// unchanged as the measure of its readings: the meter's tests run both over the same signals and
// expect the same sums and levels bit for bit, and the benchmark times both in one run. Do not
// optimise or fix this copy; it is the reference.
namespace reference
{
class LoudnessMeter
{
public:
    static constexpr int numWindows = 20;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void processBlock (const juce::dsp::AudioBlock<float>& block) noexcept;
    void reset() noexcept;

    double sampleRate = 0.0;
    juce::AudioBuffer<float> buffer;
    juce::OwnedArray<juce::SingleThreadedIIRFilter> highPassFilters;
    juce::OwnedArray<juce::SingleThreadedIIRFilter> highShelfFilters;
    std::vector<float> accumulators;
    int windowCounters[numWindows] = {};
    int staggerLength = 0;
    int windowLength = 0;
    float smoothedLevel = 0.0f;

    static constexpr double highPassFrequency = 37.5;
    static constexpr double highPassQ = 0.5;
    static constexpr double highShelfFrequency = 1500.0;
    static constexpr double highShelfQ = 0.707;
    static constexpr float highShelfGainDecibels = 4.0f;
    static constexpr float silenceThreshold = 1.0e-12f;
};
}
