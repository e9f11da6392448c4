#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ChainMath.h"

// Envelope-following filter between the first drive stage and the ring modulator. Its cutoff follows
// the pad and the level of the dry input. Blaster and Crusher run a one-pole low-pass into the
// difference of a resonant low-pass and high-pass; Nuke runs a four-pole ladder whose feedback is one
// sample late. Control values are shared by both channels and recomputed every sample.
class InternalFilter
{
public:
    InternalFilter();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Flushes near-denormal filter states once per block; the ladder memory is left alone.
    void snapToZero() noexcept;

    void setControls (float newShapedX, float newY) noexcept
    {
        shapedX = newShapedX;
        y = newY;
    }

    // Once per sample, before both channels are processed; mono is the dry input, not the filtered signal.
    void updateCutoff (float mono) noexcept;

    float processSample (int channel, float input) noexcept;

    juce::dsp::BallisticsFilter<float> envelope;
    juce::dsp::FirstOrderTPTFilter<float> inputFilter;
    juce::dsp::StateVariableTPTFilter<float> lowPass;
    juce::dsp::StateVariableTPTFilter<float> highPass;
    juce::OwnedArray<juce::dsp::FirstOrderTPTFilter<float>> ladder;
    float ladderFeedback = 0.0f;
    std::vector<float> lastOutput;
    int driveMode = 0;
    float shapedX = 0.0f;
    float y = 0.0f;
    float cutoffLimit = 18000.0f;
};

inline void InternalFilter::updateCutoff (float mono) noexcept
{
    const auto clampedMono = juce::jlimit (-1.0f, 1.0f, mono);
    const auto level = envelope.processSample (0, clampedMono);

    const auto inverseY = 1.0f - y;
    const auto note = juce::jlimit (1.0f, 132.0f,
                                    132.0f + shapedX * (50.0f * y + 50.0f - 12.0f * inverseY
                                                        + 48.0f * inverseY * level - 132.0f));

    // The signed level term wobbles the cutoff by at most 1.5 Hz at audio rate.
    const auto cutoff = juce::jmin (cutoffLimit, 1.5f * clampedMono + midiToHz (note));

    inputFilter.setCutoffFrequency (juce::jlimit (20.0f, cutoffLimit, 2.0f * cutoff));
    lowPass.setCutoffFrequency (cutoff / 2.0f);
    highPass.setCutoffFrequency (cutoff / 2.0f);

    for (auto* stage : ladder)
        stage->setCutoffFrequency (cutoff);

    const auto depth = shapedX * easeOut (inverseY);
    const auto resonance = 0.707f + 2.5f * depth * depth;

    // Setting an unchanged resonance would only repeat the coefficient update the cutoff just did.
    if (resonance != lowPass.getResonance())
    {
        lowPass.setResonance (resonance);
        highPass.setResonance (resonance);
    }

    ladderFeedback = -4.0f * juce::jlimit (-0.245f, 0.9f, depth / 2.0f);
}

inline float InternalFilter::processSample (int channel, float input) noexcept
{
    if (driveMode == DriveMode::nuke)
    {
        auto& previous = lastOutput[(size_t) channel];
        auto value = input + ladderFeedback * previous;

        for (auto* stage : ladder)
            value = stage->processSample (channel, value);

        previous = value;
        return value;
    }

    const auto filtered = inputFilter.processSample (channel, input);
    return lowPass.processSample (channel, filtered) - highPass.processSample (channel, filtered);
}
