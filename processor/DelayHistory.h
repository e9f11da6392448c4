#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The latest samples of each channel in one straight line, for delays of whole samples up to a
// maximum, taken a block at a time: a block is appended after the history, read back at any delay
// up to the maximum, and then the history moves on to the block's last samples. Only copies: a
// sample comes out with the bits it went in with.
class DelayHistory
{
public:
    explicit DelayHistory (int maximumDelayInSamples);

    void prepare (int numChannels, int maximumBlockSize);
    void clear() noexcept;

    int getMaximumDelay() const noexcept { return maximumDelay; }
    int getBlockCapacity() const noexcept { return blockCapacity; }

    // Writes up to getBlockCapacity() samples after the channel's history and returns the first of
    // them in the line: the samples before it, down to -getMaximumDelay(), are the history.
    float* append (int channel, const float* samples, int numSamples) noexcept;

    // After an append of numSamples: the last getMaximumDelay() samples become the history.
    void moveOn (int channel, int numSamples) noexcept;

private:
    int maximumDelay = 0;
    int blockCapacity = 0;
    juce::AudioBuffer<float> lines;
};

// juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> as the host path uses it
// (every sample pushed, then one popped, a channel at a time), a block at a time: each output
// sample is the one pushed `delay` samples before it, 0 before the first.
class WholeSampleDelay
{
public:
    explicit WholeSampleDelay (int maximumDelayInSamples);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // As DelayLine::setDelay: limited to 0 ... the maximum; the whole part counts.
    void setDelay (float newDelayInSamples) noexcept;
    float getDelay() const noexcept { return delay; }

    // Pushes the samples; output (nullptr to discard it, or the input itself) gets the delayed ones.
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

private:
    DelayHistory history;
    float delay = 0.0f;
    int delayInt = 0;
};
