#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include "ChainFilters.h"
#include "ChainMath.h"

#include <array>

// Two first-order all-pass stages with feedback, swept by a slow triangle LFO that X blends with two
// random-hold wanderers.
class Phaser
{
public:
    Phaser();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Leaves lfoPhase alone: the sweep runs on across resets.
    void reset();

    void setX (float newX) noexcept
    {
        x = newX;
        feedback = feedbackFor (amount, x);
        wetMix = wetMixFor (amount, x);
    }

    void setAmount (float newAmount) noexcept
    {
        amount = newAmount;
        setX (x);
    }

    // Once per sample, before the processSample calls of that sample.
    void advance() noexcept
    {
        const auto cutoff = midiToHz (centreNote + noteRange * nextLfo());

        for (auto& stage : stages)
            stage.setCutoffFrequency (cutoff);
    }

    float processSample (int channel, float input) noexcept
    {
        auto& memory = lastOutput[(size_t) channel];
        auto v = input + feedback * memory;

        for (auto& stage : stages)
            v = stage.processSample (channel, v);

        memory = v;
        return input + wetMix * (v - input);
    }

    // The LFO, cutoff and mix of every sample of a run, from X of each sample.
    void advanceRun (const float* xs, int numFrames) noexcept;

    // The phaser's states while a run is processed, held by the caller from beginRun to endRun;
    // step runs one frame (already multiplied by the ring modulator's gain) of the run that
    // advanceRun prepared, both channels at once.
    struct RunState
    {
        Pair first, second, memory;
    };

    RunState beginRun() const noexcept { return { stages[0].loadState(), stages[1].loadState(), loadPair (lastOutput.data()) }; }

    Pair step (int index, Pair input, RunState& state) const noexcept
    {
        const auto i = (size_t) index;
        const auto gain = splat (run.gain[i]);
        auto v = input + splat (run.feedback[i]) * state.memory;
        v = stages[0].step (v, state.first, gain);
        v = stages[1].step (v, state.second, gain);
        state.memory = v;
        return input + splat (run.wetMix[i]) * (v - input);
    }

    void endRun (const RunState& state) noexcept
    {
        stages[0].storeState (state.first);
        stages[1].storeState (state.second);
        storePair (lastOutput.data(), state.memory);
    }

    // Per-block flush of the stage states; the feedback memory is left as it is.
    void snapToZero() noexcept
    {
        for (auto& stage : stages)
            stage.snapToZero();
    }

    std::array<FirstOrderFilter, 2> stages;
    std::array<float, 2> lastOutput {};
    float sampleRate = 48000.0f;
    float x = 0.0f;
    float feedback = 0.0f;
    float wetMix = 0.5f;
    float amount = 0.0f;
    float lfoRate = 0.2f;
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    int holdPeriod1 = 1;
    int holdPeriod2 = 1;
    int holdCounter1 = 0;
    int holdCounter2 = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hold1, hold2;
    juce::Random random; // the default constructor seeds it once with setSeedRandomly
    float centreNote = 63.0f;
    float noteRange = 27.0f;

private:
    static float feedbackFor (float amount, float x) noexcept { return amount * x * 0.5f; }
    static float wetMixFor (float amount, float x) noexcept { return amount * (0.33f * x + 0.67f) * 0.8f; }

    // The LFO of this sample, then on to the next: phase, random holds and their counters.
    float nextLfo() noexcept
    {
        const auto twiceLfoPhase = 2.0f * lfoPhase;
        const auto triangle = twiceLfoPhase <= 1.0f ? twiceLfoPhase : 2.0f - twiceLfoPhase;
        const auto bipolar = 2.0f * triangle - 1.0f;

        const auto h = 0.5f * x * x;
        const auto r1 = hold1.getNextValue();
        const auto r2 = hold2.getNextValue();
        const auto lfo = juce::jlimit (-1.0f, 1.0f, bipolar + h * (h * r2 + (1.0f - h) * r1 - bipolar));

        lfoPhase += lfoIncrement;

        while (lfoPhase > 1.0f)
            lfoPhase -= 1.0f;

        ++holdCounter1;
        ++holdCounter2;

        if (holdCounter1 >= holdPeriod1)
        {
            holdCounter1 = 0;
            setTargetApproximately (hold1, random.nextFloat() * 2.0f - 1.0f);
        }

        if (holdCounter2 >= holdPeriod2)
        {
            holdCounter2 = 0;
            setTargetApproximately (hold2, random.nextFloat() * 2.0f - 1.0f);
        }

        return lfo;
    }

    struct RunValues
    {
        alignas (32) std::array<float, maxRunLength> cutoff, gain, feedback, wetMix;
    };

    RunValues run;
};
