#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ChainMath.h"

// The first drive stage: an asymmetric pre-shaper with a large gain, a 30 Hz high-pass and a
// double tanh shaper.
class DistFirstStage
{
public:
    DistFirstStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // The per-block flush of the high-pass state.
    void snapToZero() noexcept;

    void setX (float newX) noexcept
    {
        x = newX;
        shapedX = easeOut (newX);
    }

    float processSample (int channel, float input)
    {
        const auto s = shapedX;

        // Positive samples grow by 1 + s, negative ones shrink by 1 - s: at X = 1 only the positive half is left.
        const auto a = input + s * std::abs (input);

        float v;

        if (driveMode == DriveMode::crusher)
        {
            v = (11.0f * x + 1.0f) * a;
        }
        else
        {
            // Soft knee: about 2|a| for small signals, so the s-weighted part adds a square-law component.
            const auto m = easeOut (std::min (1.0f, std::abs (a)));
            v = (11.0f * x + 1.0f) * (9.0f * x + 1.0f) * ((1.0f - s) * a + s * m * a);
        }

        // The high-pass removes the DC that the asymmetry creates.
        return shaper (highPass.processSample (channel, v));
    }

    float (*shaper) (float) = nullptr;
    juce::dsp::FirstOrderTPTFilter<float> highPass;
    int driveMode = 0;
    float x = 0.0f;
    float shapedX = 0.0f;
};
