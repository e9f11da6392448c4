#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ChainMath.h"

// The second drive stage: a double tanh drive, the drive mode's variant (Blaster, Crusher, Nuke),
// a three-band split whose middle band is driven again, an asymmetric clamp, a 30 Hz high-pass
// and an X-dependent low-pass.
class DistSecondStage
{
public:
    DistSecondStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // The per-block flush of all five filter states.
    void snapToZero() noexcept;

    // For a change of drive mode: the other filters keep running.
    void clearCrushFilter();

    void setX (float newX)
    {
        x = newX;
        driveGain = 9.0f * newX + 1.0f;
        bandGain = std::pow (1.122f, 11.0f * newX + 1.0f);

        const auto inverse = 1.0f - newX;
        levels = 100.0f - 99.25f * (1.0f - inverse * inverse * inverse);
        inverseLevels = 1.0f / levels;

        lowerLimit = 0.67f * newX - 1.0f;

        outputLowPass.setCutoffFrequency (std::min (midiToHz (135.0f - 12.0f * newX), outputCutoffLimit));
    }

    float processSample (int channel, float input)
    {
        const auto driven = input * driveGain;
        const auto y = std::tanh (std::tanh (driven));

        auto v = y;

        if (driveMode == DriveMode::crusher)
        {
            // roundf rounds halves away from zero, which the step pattern relies on.
            const auto q = std::round (levels * y);
            v = crushFilter.processSample (channel, q) * inverseLevels;
        }
        else if (driveMode == DriveMode::nuke)
        {
            // The difference has the input's sign, so only positive peaks are folded down.
            const auto difference = driven - y;
            v = y + juce::jlimit (-1.0f, 0.0f, -0.5f * difference * difference * difference * x);
        }

        const auto low = lowBand.processSample (channel, v);
        const auto rest = v - low;
        const auto mid = midBand.processSample (channel, rest);
        const auto high = rest - mid;

        auto t = low + std::tanh (mid * bandGain) + high;
        t = t < lowerLimit ? lowerLimit : std::min (t, 1.0f);

        return outputLowPass.processSample (channel, dcBlocker.processSample (channel, t));
    }

    float x = 0.0f;
    int driveMode = 0;
    float driveGain = 1.0f;
    float bandGain = 1.122f;
    float levels = 100.0f;
    float inverseLevels = 0.01f;
    float lowerLimit = -1.0f;
    juce::dsp::StateVariableTPTFilter<float> crushFilter;
    juce::dsp::FirstOrderTPTFilter<float> lowBand;
    juce::dsp::FirstOrderTPTFilter<float> midBand;
    juce::dsp::FirstOrderTPTFilter<float> dcBlocker;
    juce::dsp::FirstOrderTPTFilter<float> outputLowPass;

    // Keeps the output low-pass below the Nyquist frequency at low chain rates, where the
    // X law alone would make it unstable.
    float outputCutoffLimit = midiToHz (135.0f);
};
