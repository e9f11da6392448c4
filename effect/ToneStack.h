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

    // The tone stack over that run, as frames in place.
    void processFrames (float* frames, int numFrames) noexcept;

    // One frame of that run, both channels at once, for a chain that must go sample by sample.
    Pair processPair (int index, Pair input) noexcept;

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

inline Pair ToneStack::processPair (int index, Pair input) noexcept
{
    if (simpleMode)
    {
        auto lowState = lowFilter.loadState(), highState = highFilter.loadState();
        const auto low = lowFilter.step (input, lowState, valueAt (run.lowG, lowFilter.G, index));
        const auto high = highFilter.step (input, highState, valueAt (run.highG, highFilter.G, index));
        lowFilter.storeState (lowState);
        highFilter.storeState (highState);
        return low * valueAt (run.lowGain, lowGain, index) + high * valueAt (run.highGain, highGain, index);
    }

    auto shelf1 = pairOf (shelfLeft.v1, shelfRight.v1), shelf2 = pairOf (shelfLeft.v2, shelfRight.v2);
    const auto u = BiquadFilter::step (input, shelf1, shelf2, shelfLeft.pairCoefficients());
    shelfLeft.v1 = leftOf (shelf1);
    shelfRight.v1 = rightOf (shelf1);
    shelfLeft.v2 = leftOf (shelf2);
    shelfRight.v2 = rightOf (shelf2);

    auto lowMidState = lowMidFilter.loadState(), bassState = bassFilter.loadState(), presenceState = presenceFilter.loadState();
    const auto a = lowMidFilter.step (u, lowMidState, splat (lowMidFilter.G));
    const auto b = bassFilter.step (u, bassState, splat (bassFilter.G));
    const auto p = presenceFilter.step (u, presenceState, splat (presenceFilter.G));
    lowMidFilter.storeState (lowMidState);
    bassFilter.storeState (bassState);
    presenceFilter.storeState (presenceState);
    return blaster (u, a, b, p, valueAt (run.blendGain, blendGain, index), valueAt (run.presenceGain, presenceGain, index));
}
