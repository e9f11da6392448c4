#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// A slow, steady loudness reading for comparing the plug-in's output with its input: RMS of a
// K-weighting-like pre-filtered signal over twenty two-second windows whose starts are staggered by
// 1.9 s, so that once all have started a window completes every 0.1 s. No gating, no integration.
class LoudnessMeter
{
public:
    static constexpr int numWindows = 20;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void processBlock (const juce::dsp::AudioBlock<float>& block) noexcept;
    void reset() noexcept;

    // processBlock in two steps, so that two meters can measure their blocks together: takeBlock
    // copies the block (which may then change), measureTaken measures it. measureTogether measures
    // the blocks both meters took as each would alone, but runs their pre-filters in one pass.
    void takeBlock (const juce::dsp::AudioBlock<float>& block) noexcept;
    void measureTaken() noexcept;
    static void measureTogether (LoudnessMeter& first, LoudnessMeter& second) noexcept;

    // JUCE's IIR filter with its state reachable, so that the meter runs both filters of a channel
    // pair in one loop with JUCE's own arithmetic (processSamples: the state is snapped to zero once
    // per block, the samples never).
    class PreFilter : public juce::SingleThreadedIIRFilter
    {
    public:
        float& firstState() noexcept { return v1; }
        float& secondState() noexcept { return v2; }
    };

    double sampleRate = 0.0;
    juce::AudioBuffer<float> buffer;
    juce::OwnedArray<PreFilter> highPassFilters;
    juce::OwnedArray<PreFilter> highShelfFilters;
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

private:
    void filterInPlace (int numChannels, int numSamples) noexcept;
    void addToWindows (int numChannels, int numSamples) noexcept;
    void completeWindow (int window, int numChannels) noexcept;

    // The block taken and not yet measured: 0 samples when there is none, or it was silent.
    int takenChannels = 0;
    int takenSamples = 0;
};
