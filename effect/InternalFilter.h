#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include "ChainFilters.h"
#include "ChainMath.h"

#include <array>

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

    // The cutoffs, resonance and ladder feedback of every sample of a run, from the dry mono input
    // and the shaped X and Y of each sample; only the running mode's filters get coefficients.
    void updateCutoffs (const float* mono, const float* shapedXs, const float* ys, int numFrames) noexcept;

    // The filter's states while a run is processed, held by the caller from beginRun to endRun
    // (in registers, so that the chain can run several stages' recursions side by side in one
    // loop); step runs one frame of the run that updateCutoffs prepared, both channels at once.
    struct RunState
    {
        Pair ladder[4], lastOutput;
        Pair input, lowS1, lowS2, highS1, highS2;
    };

    RunState beginRun() const noexcept;
    Pair step (int index, Pair input, RunState& state) const noexcept;
    void endRun (const RunState& state) noexcept;

    BallisticsFollower envelope;
    FirstOrderFilter inputFilter;
    StateVariableFilter lowPass;
    StateVariableFilter highPass;
    std::array<FirstOrderFilter, 4> ladder;
    float ladderFeedback = 0.0f;
    std::array<float, 2> lastOutput {};
    int driveMode = 0;
    float shapedX = 0.0f;
    float y = 0.0f;
    float cutoffLimit = 18000.0f;

private:
    float noteFor (float level) const noexcept;
    float depthFor() const noexcept;
    static float resonanceFor (float depth) noexcept { return 0.707f + 2.5f * depth * depth; }
    static float ladderFeedbackFor (float depth) noexcept { return -4.0f * juce::jlimit (-0.245f, 0.9f, depth / 2.0f); }

    // Per sample of the current run; the ladder uses gain and feedback, the other form inputGain
    // and the state-variable pair's g, R2 and h.
    struct RunCoefficients
    {
        alignas (32) std::array<float, maxRunLength> cutoff, gain, feedback, inputCutoff, inputGain, halfCutoff, g, inverseResonance, h, resonance;
    };

    RunCoefficients run;
};

inline float InternalFilter::noteFor (float level) const noexcept
{
    const auto inverseY = 1.0f - y;
    return juce::jlimit (1.0f, 132.0f,
                         132.0f + shapedX * (50.0f * y + 50.0f - 12.0f * inverseY + 48.0f * inverseY * level - 132.0f));
}

inline float InternalFilter::depthFor() const noexcept
{
    return shapedX * easeOut (1.0f - y);
}

inline void InternalFilter::updateCutoff (float mono) noexcept
{
    const auto clampedMono = juce::jlimit (-1.0f, 1.0f, mono);
    const auto level = envelope.processSample (0, clampedMono);

    // The signed level term wobbles the cutoff by at most 1.5 Hz at audio rate.
    const auto cutoff = juce::jmin (cutoffLimit, 1.5f * clampedMono + midiToHz (noteFor (level)));

    inputFilter.setCutoffFrequency (juce::jlimit (20.0f, cutoffLimit, 2.0f * cutoff));
    lowPass.setCutoffFrequency (cutoff / 2.0f);
    highPass.setCutoffFrequency (cutoff / 2.0f);

    for (auto& stage : ladder)
        stage.setCutoffFrequency (cutoff);

    const auto depth = depthFor();
    const auto resonance = resonanceFor (depth);

    // Setting an unchanged resonance would only repeat the coefficient update the cutoff just did.
    if (resonance != lowPass.getResonance())
    {
        lowPass.setResonance (resonance);
        highPass.setResonance (resonance);
    }

    ladderFeedback = ladderFeedbackFor (depth);
}

inline float InternalFilter::processSample (int channel, float input) noexcept
{
    if (driveMode == DriveMode::nuke)
    {
        auto& previous = lastOutput[(size_t) channel];
        auto value = input + ladderFeedback * previous;

        for (auto& stage : ladder)
            value = stage.processSample (channel, value);

        previous = value;
        return value;
    }

    const auto filtered = inputFilter.processSample (channel, input);
    return lowPass.processSample (channel, filtered) - highPass.processSample (channel, filtered);
}

inline InternalFilter::RunState InternalFilter::beginRun() const noexcept
{
    RunState state;

    for (size_t k = 0; k < 4; ++k)
        state.ladder[k] = ladder[k].loadState();

    state.lastOutput = loadPair (lastOutput.data());
    state.input = inputFilter.loadState();
    state.lowS1 = loadPair (lowPass.s1.data());
    state.lowS2 = loadPair (lowPass.s2.data());
    state.highS1 = loadPair (highPass.s1.data());
    state.highS2 = loadPair (highPass.s2.data());
    return state;
}

inline Pair InternalFilter::step (int index, Pair input, RunState& state) const noexcept
{
    const auto i = (size_t) index;

    if (driveMode == DriveMode::nuke)
    {
        const auto gain = splat (run.gain[i]);
        auto value = input + splat (run.feedback[i]) * state.lastOutput;

        for (size_t k = 0; k < 4; ++k)
            value = ladder[k].step (value, state.ladder[k], gain);

        state.lastOutput = value;
        return value;
    }

    const auto filtered = inputFilter.step (input, state.input, splat (run.inputGain[i]));
    const auto g = splat (run.g[i]), r2 = splat (run.inverseResonance[i]), h = splat (run.h[i]);
    const auto low = StateVariableFilter::step (filtered, state.lowS1, state.lowS2, g, r2, h).lowPass;
    const auto high = StateVariableFilter::step (filtered, state.highS1, state.highS2, g, r2, h).highPass;
    return low - high;
}

inline void InternalFilter::endRun (const RunState& state) noexcept
{
    for (size_t k = 0; k < 4; ++k)
        ladder[k].storeState (state.ladder[k]);

    storePair (lastOutput.data(), state.lastOutput);
    inputFilter.storeState (state.input);
    storePair (lowPass.s1.data(), state.lowS1);
    storePair (lowPass.s2.data(), state.lowS2);
    storePair (highPass.s1.data(), state.highS1);
    storePair (highPass.s2.data(), state.highS2);
}
