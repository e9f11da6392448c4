#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include "ChainFilters.h"
#include "ChainMath.h"

#include <array>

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

    void setX (float newX) noexcept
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

    float processSample (int channel, float input) noexcept
    {
        const auto driven = input * driveGain;
        const auto y = blockmath::tanh (blockmath::tanh (driven));

        auto v = y;

        if (driveMode == DriveMode::crusher)
            v = crushFilter.processSample (channel, std::round (levels * y)) * inverseLevels;
        else if (driveMode == DriveMode::nuke)
            v = y + nukeFold (driven, y, x);

        const auto low = lowBand.processSample (channel, v);
        const auto rest = v - low;
        const auto mid = midBand.processSample (channel, rest);
        const auto high = rest - mid;

        const auto t = clamp (low + blockmath::tanh (mid * bandGain) + high, lowerLimit);
        return outputLowPass.processSample (channel, dcBlocker.processSample (channel, t));
    }

    // The X laws of a run of samples, one X per sample: setX wherever X moved, and its results
    // kept per sample for processFrames and processFrame.
    void setControls (const float* xs, int numFrames) noexcept;

    // The stage over the run set by setControls, as frames in place.
    void processFrames (float* frames, int numFrames) noexcept;

    // One frame of that run, for a chain that must go sample by sample.
    void processFrame (int index, float& left, float& right) noexcept;

    // roundf rounds halves away from zero, which the step pattern relies on. The difference has the
    // input's sign, so only positive peaks are folded down.
    static float nukeFold (float driven, float y, float x) noexcept
    {
        const auto difference = driven - y;
        return juce::jlimit (-1.0f, 0.0f, -0.5f * difference * difference * difference * x);
    }

    static float clamp (float t, float lower) noexcept { return t < lower ? lower : std::min (t, 1.0f); }

    float x = 0.0f;
    int driveMode = 0;
    float driveGain = 1.0f;
    float bandGain = 1.122f;
    float levels = 100.0f;
    float inverseLevels = 0.01f;
    float lowerLimit = -1.0f;
    StateVariableFilter crushFilter;
    FirstOrderFilter lowBand;
    FirstOrderFilter midBand;
    FirstOrderFilter dcBlocker;
    FirstOrderFilter outputLowPass;

    // Keeps the output low-pass below the Nyquist frequency at low chain rates, where the
    // X law alone would make it unstable.
    float outputCutoffLimit = midiToHz (135.0f);

private:
    // The X laws per sample of the current run: as frames where a frame pass reads them, per
    // sample for the output low-pass's gain.
    struct RunControls
    {
        alignas (32) std::array<float, 2 * maxRunLength> x, driveGain, bandGain, levels, inverseLevels, lowerLimit;
        alignas (32) std::array<float, maxRunLength> outputGain;
    };

    RunControls run;
    alignas (32) std::array<float, 2 * maxRunLength> drivenFrames, midFrames;
    bool controlsValid = false;
};
