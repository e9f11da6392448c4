#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "ChainFilters.h"
#include "ChainMath.h"

#include <array>

// The last tone shaping of the chain, driven by the "tone" knob (t in 0..1). Blaster mode runs a fixed
// high shelf into a three-band blend; Crusher and Nuke (simple mode) crossfade a one-pole low-pass
// into a one-pole high-pass. Two channels; the tone is ramped and the derived values are recomputed
// only while it moves.
class ToneStack
{
public:
    ToneStack();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Called once per sample, before the two processSample calls.
    void updateTone() noexcept;
    float processSample (int channel, float input) noexcept;

    // updateTone for every sample of a run, keeping each sample's values.
    void updateRun (int numFrames) noexcept;

    // The filters' states while a run is processed, held by the caller from beginRun to endRun;
    // step runs one frame of the run that updateRun prepared, both channels at once.
    struct RunState
    {
        Pair low, high, shelf1, shelf2, lowMid, bass, presence;
    };

    RunState beginRun() const noexcept;
    Pair step (int index, Pair input, RunState& state) const noexcept;
    void endRun (const RunState& state) noexcept;

    void setTone (float newTone) noexcept;
    void setSimpleMode (bool shouldBeSimple) noexcept;

    // Flushes tiny states of the five first-order filters; the chain calls it after every block.
    void snapToZero() noexcept;

    BiquadFilter shelfLeft, shelfRight;
    FirstOrderFilter lowFilter;
    FirstOrderFilter highFilter;
    FirstOrderFilter bassFilter;
    FirstOrderFilter lowMidFilter;
    FirstOrderFilter presenceFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> toneSmoother { 0.5f };
    float toneValue = 0.5f;
    float lowCutoff = 0.0f, highCutoff = 0.0f;
    float lowGain = 0.0f, highGain = 0.0f;
    float blendGain = 0.0f, presenceGain = 0.0f;
    int rampSteps = 0;
    bool simpleMode = true;

    static constexpr double shelfFrequency = 10000.0;
    static constexpr double shelfQ = 0.707;
    static constexpr float shelfGain = 2.8f;

    static double shelfFrequencyFor (double sampleRate) noexcept;

private:
    void applyToneLaws() noexcept;

    // The blend of one frame, from the filters' outputs.
    static Pair blaster (Pair u, Pair a, Pair b, Pair p, Pair blend, Pair presence) noexcept
    {
        return splat (0.75f) * (blend * (splat (0.33f) * (u - a) + splat (1.5f) * (b + a)) + presence * p);
    }

    // A frame's own value during the tone's ramp, the one the ramp ended on after it.
    Pair valueAt (const std::array<float, maxRunLength>& values, float held, int index) const noexcept
    {
        return splat (index < rampFrames ? values[(size_t) index] : held);
    }

    // Each sample's values while the tone moves; rampFrames of the run have their own, the rest
    // keep the values the ramp ended on.
    struct RunValues
    {
        alignas (32) std::array<float, maxRunLength> lowG, highG, lowGain, highGain, blendGain, presenceGain;
    };

    RunValues run;
    int rampFrames = 0;
};

inline ToneStack::RunState ToneStack::beginRun() const noexcept
{
    return { lowFilter.loadState(),           highFilter.loadState(),           pairOf (shelfLeft.v1, shelfRight.v1),
             pairOf (shelfLeft.v2, shelfRight.v2), lowMidFilter.loadState(), bassFilter.loadState(),
             presenceFilter.loadState() };
}

inline Pair ToneStack::step (int index, Pair input, RunState& state) const noexcept
{
    if (simpleMode)
    {
        const auto low = lowFilter.step (input, state.low, valueAt (run.lowG, lowFilter.G, index));
        const auto high = highFilter.step (input, state.high, valueAt (run.highG, highFilter.G, index));
        return low * valueAt (run.lowGain, lowGain, index) + high * valueAt (run.highGain, highGain, index);
    }

    // Both shelves have the same coefficients.
    const auto u = BiquadFilter::step (input, state.shelf1, state.shelf2, shelfLeft.pairCoefficients());
    const auto a = lowMidFilter.step (u, state.lowMid, splat (lowMidFilter.G));
    const auto b = bassFilter.step (u, state.bass, splat (bassFilter.G));
    const auto p = presenceFilter.step (u, state.presence, splat (presenceFilter.G));
    return blaster (u, a, b, p, valueAt (run.blendGain, blendGain, index), valueAt (run.presenceGain, presenceGain, index));
}

inline void ToneStack::endRun (const RunState& state) noexcept
{
    lowFilter.storeState (state.low);
    highFilter.storeState (state.high);
    shelfLeft.v1 = leftOf (state.shelf1);
    shelfRight.v1 = rightOf (state.shelf1);
    shelfLeft.v2 = leftOf (state.shelf2);
    shelfRight.v2 = rightOf (state.shelf2);
    lowMidFilter.storeState (state.lowMid);
    bassFilter.storeState (state.bass);
    presenceFilter.storeState (state.presence);
}
