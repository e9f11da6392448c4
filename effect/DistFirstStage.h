#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include "ChainFilters.h"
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

    float processSample (int channel, float input) noexcept
    {
        // The high-pass removes the DC that the asymmetry creates.
        return shaper (highPass.processSample (channel, preShape (input, x, shapedX, driveMode)));
    }

    // A run of samples as frames (left and right side by side), with X of each sample given twice
    // per frame in xFrames: the pre-shaper and the shaper over the whole run, the high-pass between.
    void processFrames (const float* xFrames, const float* in, float* out, int numFrames) noexcept;

    // Positive samples grow by 1 + s, negative ones shrink by 1 - s: at X = 1 only the positive half
    // is left. Then the gain, with a soft knee outside Crusher mode: about 2|a| for small signals,
    // so the s-weighted part adds a square-law component.
    static float preShape (float input, float x, float s, int mode) noexcept
    {
        const auto a = input + s * std::abs (input);

        if (mode == DriveMode::crusher)
            return (11.0f * x + 1.0f) * a;

        const auto m = easeOut (std::min (1.0f, std::abs (a)));
        return (11.0f * x + 1.0f) * (9.0f * x + 1.0f) * ((1.0f - s) * a + s * m * a);
    }

    // tanh (tanh (v)); processFrames runs it as blockmath::doubleTanh.
    float (*shaper) (float) = nullptr;
    FirstOrderFilter highPass;
    int driveMode = 0;
    float x = 0.0f;
    float shapedX = 0.0f;
};
