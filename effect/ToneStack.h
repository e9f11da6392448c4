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

    // One frame of that run, for a chain that must go sample by sample.
    void processFrame (int index, float& left, float& right) noexcept;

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

    // Each sample's values while the tone moves; rampFrames of the run have their own, the rest
    // keep the values the ramp ended on.
    struct RunValues
    {
        alignas (32) std::array<float, maxRunLength> lowG, highG, lowGain, highGain, blendGain, presenceGain;
    };

    RunValues run;
    int rampFrames = 0;
};
