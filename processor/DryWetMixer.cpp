/*
 * Blends a processed block with a delayed copy of its unprocessed input. pushDrySamples runs the
 * input through dryHistory and delayDry into bufferDry and notes its length in numDrySamples;
 * mixWetSamples then scales the wet block in place and adds that stored part. The push must
 * therefore come before the mix for each block. The setters for rule and proportion only move the
 * targets of the two volumes, which ramp towards them, while reset jumps to the targets and
 * empties the delay.
 */
#include "DryWetMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // +0, or normal and at most 1e38 in magnitude: such a sample x keeps its bits in x + 0 x (y - z)
    // for any y and z that are so too (no -0 turning +0, no denormal read as zero, no overflow).
    bool allPlain (const float* samples, int numSamples) noexcept
    {
        constexpr std::uint32_t largest = 0x7e967699; // 1e38f
        // Bit patterns of non-negative floats sort like their values, so the range test can be
        // done on integers.
        constexpr std::uint32_t smallestNormal = 0x00800000;
        std::uint32_t misfits = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            const auto magnitude = bits & 0x7fffffffu;
            // Negative zero has non-zero bits but magnitude 0, so it counts as a misfit, as do
            // denormals; infinities and NaN lie above the upper bound.
            misfits |= (bits != 0 && (magnitude < smallestNormal || magnitude > largest)) ? 1u : 0u;
        }

        return misfits == 0;
    }

    bool isPlain (float value) noexcept
    {
        return allPlain (&value, 1);
    }
}

DryWetMixer::DryWetMixer (int maximumWetLatencyInSamplesIn)
    : dryHistory (maximumWetLatencyInSamplesIn),
      maximumWetLatencyInSamples (maximumWetLatencyInSamplesIn)
{
    // The targets must be set by update before reset, which makes the volumes start at them.
    setWetLatency (0.0f);
    update();
    reset();
}

void DryWetMixer::setMixingRule (MixingRule newRule)
{
    currentMixingRule = newRule;
    update();
}

void DryWetMixer::setWetMixProportion (float newWetMixProportion)
{
    jassert (juce::isPositiveAndNotGreaterThan (newWetMixProportion, 1.0));

    mix = juce::jlimit (0.0f, 1.0f, newWetMixProportion);
    update();
}

// DelayLine<float, Thiran>::setDelay.
void DryWetMixer::setWetLatency (float wetLatencySamples)
{
    const auto upperLimit = (float) dryHistory.getMaximumDelay();
    jassert (juce::isPositiveAndNotGreaterThan (wetLatencySamples, upperLimit));

    delay = juce::jlimit (0.0f, upperLimit, wetLatencySamples);
    delayInt = static_cast<int> (std::floor (delay));
    delayFrac = delay - (float) delayInt;

    // Moves one sample from the whole part to the fraction, which keeps the fraction between 0.618
    // and 1.618 and alpha small. A latency of 5 becomes 4 + 1 with alpha 0; 5.5 becomes 4 + 1.5
    // with alpha -0.2; 5.7 stays 5 + 0.7 with alpha about 0.18. The older tap, delayInt + 1 back,
    // still lies within the history.
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }

    alpha = (1 - delayFrac) / (1 + delayFrac);
}

void DryWetMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0);
    jassert (spec.numChannels > 0);

    sampleRate = spec.sampleRate;

    dryHistory.prepare ((int) spec.numChannels, (int) spec.maximumBlockSize);
    lastOutputs.assign (spec.numChannels, 0.0f);
    bufferDry.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);

    update();
    // Comes after update, so playback starts at the current mix rather than ramping to it.
    reset();
}

void DryWetMixer::reset()
{
    // Sets a ramp of 50 ms, 2400 steps at 48 kHz, and ends any ramp in progress by jumping to the
    // target.
    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);

    dryHistory.clear();
    std::fill (lastOutputs.begin(), lastOutputs.end(), 0.0f);
    numDrySamples = 0;
}

void DryWetMixer::pushDrySamples (const juce::dsp::AudioBlock<const float> drySamples)
{
    const auto numChannels = juce::jmin ((int) drySamples.getNumChannels(), bufferDry.getNumChannels());
    jassert ((int) drySamples.getNumChannels() <= bufferDry.getNumChannels());
    jassert ((int) drySamples.getNumSamples() <= bufferDry.getNumSamples());

    // Remembered for mixWetSamples, which mixes no more dry samples than were stored here.
    numDrySamples = juce::jmin ((int) drySamples.getNumSamples(), bufferDry.getNumSamples());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* line = dryHistory.append (channel, drySamples.getChannelPointer ((size_t) channel), numDrySamples);
        delayDry (channel, line, bufferDry.getWritePointer (channel), numDrySamples);
        // Must follow delayDry, because it shifts the samples that line points into.
        dryHistory.moveOn (channel, numDrySamples);
    }
}

// DelayLine<float, Thiran>::process, a push and a pop per sample, over the line: the sample pushed
// d samples ago is line[i - d].
void DryWetMixer::delayDry (int channel, const float* line, float* delayed, int numSamples) noexcept
{
    // A reference, so the filter's last output carries over to the channel's next block.
    auto& v = lastOutputs[(size_t) channel];

    if (numSamples == 0)
        return;

    // Reached only at latency 0, since a whole latency of 1 or more has had its fraction raised to
    // 1.
    if (delayFrac == 0)
    {
        std::memcpy (delayed, line - delayInt, sizeof (float) * (size_t) numSamples);
        // The copying branches also keep the last output up to date, so the filter continues from
        // the right value if the latency changes.
        v = delayed[numSamples - 1];
        return;
    }

    // The whole-sample latency (alpha 0): when every sample involved is plain, the filter's output is
    // its older tap, bit for bit, and the block is a copy.
    if (alpha == 0 && isPlain (v) && allPlain (line - delayInt - 1, numSamples + 1))
    {
        std::memcpy (delayed, line - delayInt - 1, sizeof (float) * (size_t) numSamples);
        v = delayed[numSamples - 1];
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value1 = line[i - delayInt];
        const auto value2 = line[i - delayInt - 1];
        // Each output feeds the next, so the samples must be worked through in order. At latency
        // 5.5 this is line[i - 5] - 0.2 x (line[i - 4] - previous output).
        v = value2 + alpha * (value1 - v);
        delayed[i] = v;
    }
}

// The wet block times the wet volume, plus the delayed dry block times the dry volume, each volume
// stepping once per sample while it ramps (AudioBlock::multiplyBy with a SmoothedValue, then add).
void DryWetMixer::mixWetSamples (juce::dsp::AudioBlock<float> wetSamples)
{
    const auto numChannels = (int) wetSamples.getNumChannels();
    const auto numSamples = (int) wetSamples.getNumSamples();
    jassert (numSamples <= numDrySamples);
    jassert (numChannels <= bufferDry.getNumChannels());

    if (wetVolume.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Taken once per sample position and shared by the channels; fetching it per channel
            // would make the ramp run too fast.
            const auto scaler = wetVolume.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                wetSamples.getChannelPointer ((size_t) channel)[i] *= scaler;
        }
    }
    else
    {
        wetSamples.multiplyBy (wetVolume.getTargetValue());
    }

    const auto numMixed = juce::jmin (numSamples, numDrySamples);
    // Cleared so that one pushed block is not mixed in twice.
    numDrySamples = 0;

    if (numMixed == 0)
        return;

    // bufferDry is as long as the largest prepared block, so only the part filled by the last push
    // is used.
    auto dry = juce::dsp::AudioBlock<float> (bufferDry).getSubsetChannelBlock (0, (size_t) numChannels)
                                                       .getSubBlock (0, (size_t) numMixed);
    // Advances the dry ramp by numMixed steps while it is smoothing.
    dry.multiplyBy (dryVolume);
    wetSamples.add (dry);
}

// Derives both volumes from the rule and mix. It sets targets only, so a change during playback
// ramps.
void DryWetMixer::update()
{
    float dryValue, wetValue;

    switch (currentMixingRule)
    {
        // Both sides are at full volume in the middle, and only one falls on either side of it:
        // mix 0.25 gives dry 1 and wet 0.5.
        case MixingRule::balanced:
            dryValue = 2.0f * juce::jmin (0.5f, 1.0f - mix);
            wetValue = 2.0f * juce::jmin (0.5f, mix);
            break;

        case MixingRule::linear:
            dryValue = 1.0f - mix;
            wetValue = mix;
            break;

        // At mix 0.5 both volumes are about 0.707, so their squares add up to 1.
        case MixingRule::sin3dB:
            dryValue = static_cast<float> (std::sin (0.5 * juce::MathConstants<double>::pi * (1.0 - mix)));
            wetValue = static_cast<float> (std::sin (0.5 * juce::MathConstants<double>::pi * mix));
            break;

        // The power of 1.5 lowers the midpoint to about 0.595.
        case MixingRule::sin4p5dB:
            dryValue = static_cast<float> (std::pow (std::sin (0.5 * juce::MathConstants<double>::pi * (1.0 - mix)), 1.5));
            wetValue = static_cast<float> (std::pow (std::sin (0.5 * juce::MathConstants<double>::pi * mix), 1.5));
            break;

        // Squared sines add up to 1, so the midpoint is 0.5 on both sides.
        case MixingRule::sin6dB:
            dryValue = static_cast<float> (std::pow (std::sin (0.5 * juce::MathConstants<double>::pi * (1.0 - mix)), 2.0));
            wetValue = static_cast<float> (std::pow (std::sin (0.5 * juce::MathConstants<double>::pi * mix), 2.0));
            break;

        case MixingRule::squareRoot3dB:
            dryValue = std::sqrt (1.0f - mix);
            wetValue = std::sqrt (mix);
            break;

        case MixingRule::squareRoot4p5dB:
            dryValue = static_cast<float> (std::pow (std::sqrt (1.0 - mix), 1.5));
            wetValue = static_cast<float> (std::pow (std::sqrt (mix), 1.5));
            break;

        // Gives both values for a rule outside the cases above: half of what balanced yields, with
        // neither side above 0.5.
        default:
            dryValue = juce::jmin (0.5f, 1.0f - mix);
            wetValue = juce::jmin (0.5f, mix);
            break;
    }

    dryVolume.setTargetValue (dryValue);
    wetVolume.setTargetValue (wetValue);
}
