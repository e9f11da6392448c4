#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include "ChainFilters.h"
#include "ChainMath.h"

#include <array>

// Multiplies the signal by a unipolar modulator: a sine pushed through tanh, square-like at low
// frequencies and a soft sine at high ones. Y and the input level set the frequency, X the depth.
class DirtyRingMod
{
public:
    DirtyRingMod();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Called after enabled or x changed; the depth ramps to the new target over 0.1 s.
    void update() noexcept
    {
        setTargetApproximately (depth, enabled ? 0.85f * easeOut (x) : 0.0f);
    }

    // Once per sample with the dry mono input; returns the factor for both channels.
    float nextGain (float mono) noexcept
    {
        const auto env = envelope.processSample (0, mono);
        frequency = frequencyFor (env, mono);
        modulator = 0.5f + 0.5f * blockmath::tanh (sharpnessFor (frequency) * std::sin (phase));
        advancePhase();
        return gainFor (depth.getNextValue());
    }

    // sharpnessFor (f): the limit of 30 wherever it certainly holds, which spares the logarithm
    // at most frequencies once the chain is over-sampled.
    float sharpnessAt (float f) const noexcept
    {
        return f <= limitedBelow ? 30.0f : sharpnessFor (f);
    }

    // The gains of a run of samples, from the dry mono input and X and Y of each sample; only the
    // dry input reaches the modulator, so it runs ahead of the signal.
    void computeGains (const float* mono, const float* xs, const float* ys, float* gains, int numFrames) noexcept;

    BallisticsFollower envelope;
    bool enabled = true;
    float x = 0.0f;
    float y = 0.5f;
    float frequency = 500.0f;
    float sampleRate = 48000.0f;
    float inverseSampleRate = 1.0f / 48000.0f;
    float phase = 0.0f;
    float modulator = 0.0f;
    float phaseIncrement = 0.01f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth;

private:
    float noteFor (float env) const noexcept { return noteFor (y, env); }

    static float noteFor (float yNow, float env) noexcept
    {
        return 50.0f * (yNow + 1.0f) + 12.0f * (1.0f - yNow) + 24.0f * (1.0f - yNow) * env;
    }

    static float frequencyOf (float hz, float mono) noexcept { return juce::jlimit (20.0f, 16000.0f, (hz + mono) * 0.25f); }

    float frequencyFor (float env, float mono) const noexcept { return frequencyOf (midiToHz (noteFor (env)), mono); }

    // Fewer harmonics as the frequency rises, so the near-square wave stays clear of aliasing.
    float sharpnessFor (float f) const noexcept
    {
        return std::min (30.0f, sampleRate * 0.25f * 1.5708f / (std::log10 (f) * f));
    }

    void advancePhase() noexcept { advance (phase, phaseIncrement, frequency); }

    // One step of the phase at frequency f; the increment is kept too.
    void advance (float& phaseNow, float& increment, float f) const noexcept
    {
        constexpr auto twoPi = 6.28318548f;
        increment = f * twoPi * inverseSampleRate;
        phaseNow += increment;

        if (phaseNow >= twoPi)
            phaseNow -= twoPi;
    }

    float gainFor (float dep) const noexcept { return gainFor (dep, modulator); }

    static float gainFor (float dep, float modulatorNow) noexcept
    {
        if (approximatelyEqual (dep, 0.0f))
            return 1.0f;

        return modulatorNow * dep + (1.0f - dep);
    }

    // Below this frequency the sharpness is 30 at the current rate (0 where it never is).
    float limitedBelow = 0.0f;

    alignas (32) std::array<float, maxRunLength> notes, sharpness, phases;
};
