/*
 * Delays audio by whole samples, using one buffer per channel that holds maximumDelay old samples
 * followed by room for one block. WholeSampleDelay::process repeats a fixed cycle: append the new
 * samples, copy from delayInt samples earlier, then move the history on. prepare must come first,
 * since it sizes the buffer.
 */
#include "DelayHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DelayHistory::DelayHistory (int maximumDelayInSamples)
    : maximumDelay (juce::jmax (0, maximumDelayInSamples))
{
}

void DelayHistory::prepare (int numChannels, int maximumBlockSize)
{
    blockCapacity = juce::jmax (1, maximumBlockSize);
    lines.setSize (numChannels, maximumDelay + blockCapacity);
    // setSize does not promise zeroed memory, and the delay must start with silence.
    clear();
}

void DelayHistory::clear() noexcept
{
    lines.clear();
}

float* DelayHistory::append (int channel, const float* samples, int numSamples) noexcept
{
    jassert (numSamples <= blockCapacity);
    auto* block = lines.getWritePointer (channel) + maximumDelay;
    std::memcpy (block, samples, sizeof (float) * (size_t) juce::jmin (numSamples, blockCapacity));
    return block;
}

void DelayHistory::moveOn (int channel, int numSamples) noexcept
{
    auto* line = lines.getWritePointer (channel);
    // The ranges overlap when the block is shorter than the history, hence memmove. With a maximum
    // of 4 and a block of 2, samples 2 to 5 move to 0 to 3.
    std::memmove (line, line + juce::jmin (numSamples, blockCapacity), sizeof (float) * (size_t) maximumDelay);
}

//==============================================================================
WholeSampleDelay::WholeSampleDelay (int maximumDelayInSamples)
    : history (maximumDelayInSamples)
{
}

void WholeSampleDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    history.prepare ((int) spec.numChannels, (int) spec.maximumBlockSize);
}

void WholeSampleDelay::reset() noexcept
{
    history.clear();
}

void WholeSampleDelay::setDelay (float newDelayInSamples) noexcept
{
    const auto upperLimit = (float) history.getMaximumDelay();
    jassert (juce::isPositiveAndNotGreaterThan (newDelayInSamples, upperLimit));
    delay = juce::jlimit (0.0f, upperLimit, newDelayInSamples);
    // A delay of 3.7 reads 3 samples back, while getDelay still returns 3.7.
    delayInt = static_cast<int> (std::floor (delay));
}

void WholeSampleDelay::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    jassert (history.getBlockCapacity() > 0); // prepared

    if (history.getBlockCapacity() == 0)
        return;

    // In pieces of at most the prepared block size, so a longer block than announced is still whole.
    for (int offset = 0; offset < numSamples;)
    {
        const auto count = juce::jmin (numSamples - offset, history.getBlockCapacity());
        const auto* block = history.append (channel, input + offset, count);

        // The input is already copied into the line, so output may overwrite it.
        if (output != nullptr)
            std::memcpy (output + offset, block - delayInt, sizeof (float) * (size_t) count);

        history.moveOn (channel, count);
        offset += count;
    }
}
