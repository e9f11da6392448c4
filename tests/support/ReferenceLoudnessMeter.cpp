/*
 * Turns audio blocks into one smoothed loudness level: the RMS of the filtered signal over
 * overlapping windows. prepare must run first, since it builds the filters, sizes the buffers and
 * sets the window lengths in samples. processBlock then filters a copy of the input and adds its
 * squares to running sums per channel and window. Filters, counters and sums carry over from block
 * to block until reset.
 */
#include "ReferenceLoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
    // Nearest integer with halves going to the even neighbour, whatever the FPU's rounding mode is.
    int roundHalfToEven (double value) noexcept
    {
        const auto lower = std::floor (value);
        const auto fraction = value - lower;

        // Values of 2.5 and 3.5 give 2 and 4: an exact half moves up only from an odd floor.
        if (fraction > 0.5 || (fraction == 0.5 && std::fmod (lower, 2.0) != 0.0))
            return (int) lower + 1;

        return (int) lower;
    }
}

void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    const auto numChannels = (int) spec.numChannels;
    const auto highPass = juce::IIRCoefficients::makeHighPass (sampleRate, highPassFrequency, highPassQ);
    const auto highShelf = juce::IIRCoefficients::makeHighShelf (sampleRate, highShelfFrequency, highShelfQ,
                                                                 juce::Decibels::decibelsToGain (highShelfGainDecibels));

    // add appends while processBlock looks filters up by channel index, so filters from an earlier
    // prepare must go first.
    highPassFilters.clear();
    highShelfFilters.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        highPassFilters.add (new juce::SingleThreadedIIRFilter())->setCoefficients (highPass);
        highShelfFilters.add (new juce::SingleThreadedIIRFilter())->setCoefficients (highShelf);
    }

    staggerLength = roundHalfToEven (1.9 * sampleRate);
    windowLength = roundHalfToEven (2.0 * sampleRate);

    // One row of numWindows sums per channel: window k of a channel sits at channel * numWindows +
    // k.
    accumulators.assign ((size_t) numChannels * (size_t) numWindows, 0.0f);
    buffer.setSize (numChannels, (int) spec.maximumBlockSize);

    reset();
}

void LoudnessMeter::reset() noexcept
{
    std::fill (accumulators.begin(), accumulators.end(), 0.0f);

    // A negative counter is the wait before a window starts. At 48000 Hz the stagger is 91200 and
    // the window 96000 samples, so once all windows run, one completes every 4800 samples.
    for (int k = 0; k < numWindows; ++k)
        windowCounters[k] = -k * staggerLength;

    for (auto* filter : highPassFilters)
        filter->reset();

    for (auto* filter : highShelfFilters)
        filter->reset();

    smoothedLevel = 0.0f;
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    jassert (numChannels <= buffer.getNumChannels());
    jassert (numSamples <= buffer.getNumSamples());

    // Taken over all channels before filtering. A block that stays at or below the threshold
    // leaves filters, counters and sums untouched, and an empty block ends there too, before any
    // division by the channel count.
    auto peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = block.getChannelPointer ((size_t) channel);
        buffer.copyFrom (channel, 0, source, numSamples);

        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax (peak, std::abs (source[i]));
    }

    // Silence freezes the meter instead of dragging the reading down.
    if (peak <= silenceThreshold)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        highPassFilters.getUnchecked (channel)->processSamples (samples, numSamples);
        highShelfFilters.getUnchecked (channel)->processSamples (samples, numSamples);
    }

    const auto length = (float) windowLength;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1 for a running window, 0 for one not yet started: adding 0 leaves a sum exactly as it
        // was, and the loops stay free of branches.
        float running[numWindows];
        auto anyCompleted = false;

        for (int k = 0; k < numWindows; ++k)
            running[k] = windowCounters[k] >= 0 ? 1.0f : 0.0f;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto sample = buffer.getSample (channel, i);
            const auto squared = sample * sample;
            auto* sums = accumulators.data() + (size_t) channel * (size_t) numWindows;

            for (int k = 0; k < numWindows; ++k)
                sums[k] += running[k] * squared;
        }

        // Counting after the sums were fed gives each window exactly windowLength samples. Every
        // counter has to advance here, so the loop must not stop at the first completed window.
        for (int k = 0; k < numWindows; ++k)
            anyCompleted |= ++windowCounters[k] >= windowLength;

        if (! anyCompleted)
            continue;

        for (int k = 0; k < numWindows; ++k)
        {
            if (windowCounters[k] < windowLength)
                continue;

            windowCounters[k] = 0;

            auto power = 0.0f;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto& sum = accumulators[(size_t) channel * (size_t) numWindows + (size_t) k];
                power += sum / length;
                sum = 0.0f;
            }

            // Mean squares of 0.02 and 0.16 in two channels average to 0.09, a level of 0.3; from
            // zero the smoothed level becomes 0.225.
            const auto level = std::sqrt (power / (float) numChannels);
            smoothedLevel = 0.25f * smoothedLevel + 0.75f * level;
        }
    }
}
}
