#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "BlockMath.h"
#include <emmintrin.h>

#include <array>
#include <cmath>

// The filters of the chain: JUCE's first-order and state-variable TPT filters, its ballistics
// filter (peak) and its IIR filter's direct form, with their arithmetic kept operation for
// operation, but inline and with gains and states open, so that the chain's block loops can run
// both channels of a filter together in one register (a Pair) and keep the states there.
//
// The chain's blocks run on frames: left and right of a sample side by side (L0 R0 L1 R1 ...),
// and every per-sample control value stored twice in the same layout, so a pair loads in one go.

// Left in lane 0, right in lane 1; lanes 2 and 3 stay zero.
struct Pair
{
    __m128 v;
};

// Eight bytes from and to any float's address (the intrinsics take unaligned pointers).
inline Pair loadPair (const float* p) noexcept { return { _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))) }; }
inline void storePair (float* p, Pair a) noexcept { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (a.v)); }
inline Pair pairOf (float left, float right) noexcept { return { _mm_setr_ps (left, right, 0.0f, 0.0f) }; }
inline Pair splat (float value) noexcept { return { _mm_setr_ps (value, value, 0.0f, 0.0f) }; }
inline float leftOf (Pair a) noexcept { return _mm_cvtss_f32 (a.v); }
inline float rightOf (Pair a) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (a.v, a.v, 1)); }
inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

inline Pair select (Pair mask, Pair a, Pair b) noexcept { return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) }; }
inline Pair lessThan (Pair a, Pair b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }

// a < b ? a : b and a > b ? a : b, lane by lane (what minps and maxps do, NaN and signed zeros
// included): std::min (b, a) and std::max (b, a) of the scalar code, in one instruction.
inline Pair firstIfLess (Pair a, Pair b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
inline Pair firstIfGreater (Pair a, Pair b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

// blockmath::tanh and tanh (tanh (x)) of both lanes, for the sample-by-sample path, where each
// sample waits for the last: the scalar tanh, whose branches the processor runs ahead on, has the
// shorter chain from input to result (the vector lanes compute every branch and pick one).
forcedinline Pair tanhOf (Pair a) noexcept { return pairOf (blockmath::tanh (leftOf (a)), blockmath::tanh (rightOf (a))); }
forcedinline Pair tanhOfTanhOf (Pair a) noexcept { return tanhOf (tanhOf (a)); }

// JUCE_SNAP_TO_ZERO of both lanes: values within +-1e-8 (and NaN) become 0.
inline Pair snappedToZero (Pair a) noexcept
{
    const auto keep = _mm_or_ps (_mm_cmplt_ps (a.v, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (a.v, _mm_set1_ps (1.0e-8f)));
    return { _mm_and_ps (a.v, keep) };
}

// The frames of a block: for control values, every value written twice.
inline void duplicateIntoFrames (const float* values, float* frames, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        frames[2 * i] = frames[2 * i + 1] = values[i];
}

//==============================================================================
// juce::dsp::FirstOrderTPTFilter<float>.
class FirstOrderFilter
{
public:
    using Type = juce::dsp::FirstOrderTPTFilterType;

    FirstOrderFilter() noexcept { update(); }

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    void setCutoffFrequency (float newCutoff) noexcept
    {
        jassert (juce::isPositiveAndBelow (newCutoff, static_cast<float> (sampleRate * 0.5)));
        cutoffFrequency = newCutoff;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }

    // A cutoff whose gain G was computed elsewhere (blockmath::onePoleGains).
    void setCutoffAndGain (float newCutoff, float newGain) noexcept
    {
        cutoffFrequency = newCutoff;
        G = newGain;
    }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        jassert (spec.numChannels <= 2);
        sampleRate = spec.sampleRate;
        update();
        reset();
    }

    void reset (float value = 0.0f) noexcept { state = { value, value }; }

    float processSample (int channel, float input) noexcept
    {
        auto& s = state[(size_t) channel];
        const auto v = G * (input - s);
        const auto y = v + s;
        s = y + v;
        return outputOf (input, y);
    }

    void snapToZero() noexcept
    {
        for (auto& s : state)
            JUCE_SNAP_TO_ZERO (s);
    }

    // One step of both channels with gain g; returns the filter's output for its type.
    Pair step (Pair input, Pair& s, Pair g) const noexcept
    {
        const auto v = g * (input - s);
        const auto y = v + s;
        s = y + v;

        switch (type)
        {
            case Type::highpass: return input - y;
            case Type::allpass:  return (y + y) - input; // 2 y, by the quicker operation
            case Type::lowpass:
            default:             return y;
        }
    }

    Pair loadState() const noexcept { return loadPair (state.data()); }
    void storeState (Pair s) noexcept { storePair (state.data(), s); }

    float G = 0.0f;
    std::array<float, 2> state {};
    double sampleRate = 44100.0;

private:
    float outputOf (float input, float y) const noexcept
    {
        switch (type)
        {
            case Type::highpass: return input - y;
            case Type::allpass:  return 2 * y - input;
            case Type::lowpass:
            default:             return y;
        }
    }

    void update() noexcept
    {
        const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        G = g / (1 + g);
    }

    Type type = Type::lowpass;
    float cutoffFrequency = 1000.0f;
};

//==============================================================================
// juce::dsp::StateVariableTPTFilter<float>.
class StateVariableFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    StateVariableFilter() noexcept { update(); }

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    void setCutoffFrequency (float newCutoff) noexcept
    {
        jassert (juce::isPositiveAndBelow (newCutoff, static_cast<float> (sampleRate * 0.5)));
        cutoffFrequency = newCutoff;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        jassert (newResonance > 0.0f);
        resonance = newResonance;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }

    // Settings whose g and h were computed elsewhere (blockmath::stateVariableGains).
    void setCoefficients (float newCutoff, float newResonance, float newG, float newR2, float newH) noexcept
    {
        cutoffFrequency = newCutoff;
        resonance = newResonance;
        g = newG;
        R2 = newR2;
        h = newH;
    }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        jassert (spec.numChannels <= 2);
        sampleRate = spec.sampleRate;
        reset();
        update();
    }

    void reset (float value = 0.0f) noexcept
    {
        s1 = { value, value };
        s2 = { value, value };
    }

    float processSample (int channel, float input) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];

        const auto yHP = h * (input - ls1 * (g + R2) - ls2);
        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;

        switch (type)
        {
            case Type::bandpass: return yBP;
            case Type::highpass: return yHP;
            case Type::lowpass:
            default:             return yLP;
        }
    }

    void snapToZero() noexcept
    {
        for (auto* states : { &s1, &s2 })
            for (auto& s : *states)
                JUCE_SNAP_TO_ZERO (s);
    }

    struct Outputs
    {
        Pair lowPass, bandPass, highPass;
    };

    // One step of both channels with coefficients gain, r2 and norm (g, R2, h).
    static Outputs step (Pair input, Pair& ls1, Pair& ls2, Pair gain, Pair r2, Pair norm) noexcept
    {
        const auto yHP = norm * (input - ls1 * (gain + r2) - ls2);
        const auto yBP = yHP * gain + ls1;
        ls1 = yHP * gain + yBP;
        const auto yLP = yBP * gain + ls2;
        ls2 = yBP * gain + yLP;
        return { yLP, yBP, yHP };
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, 2> s1 {}, s2 {};
    double sampleRate = 44100.0;

private:
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    Type type = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};

//==============================================================================
// juce::dsp::BallisticsFilter<float>: attack and release constants from times in milliseconds.
class BallisticsFollower
{
public:
    using LevelCalculationType = juce::dsp::BallisticsFilterLevelCalculationType;

    BallisticsFollower() noexcept
    {
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
    }

    void setAttackTime (float attackTimeMs) noexcept
    {
        attackTime = attackTimeMs;
        cteAT = constantFor (attackTime);
    }

    void setReleaseTime (float releaseTimeMs) noexcept
    {
        releaseTime = releaseTimeMs;
        cteRL = constantFor (releaseTime);
    }

    void setLevelCalculationType (LevelCalculationType newType) noexcept
    {
        levelType = newType;
        reset();
    }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        jassert (spec.numChannels <= 2);
        sampleRate = spec.sampleRate;
        expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
        reset();
    }

    void reset (float value = 0.0f) noexcept { yold = { value, value }; }

    float processSample (int channel, float input) noexcept
    {
        return next (yold[(size_t) channel], input);
    }

    // One step of a follower whose state is y.
    float next (float& y, float input) const noexcept
    {
        if (levelType == LevelCalculationType::RMS)
            input *= input;
        else
            input = std::abs (input);

        const auto cte = input > y ? cteAT : cteRL;
        const auto result = input + cte * (y - input);
        y = result;

        if (levelType == LevelCalculationType::RMS)
            return std::sqrt (result);

        return result;
    }

    void snapToZero() noexcept
    {
        for (auto& y : yold)
            JUCE_SNAP_TO_ZERO (y);
    }

    std::array<float, 2> yold {};

private:
    float constantFor (float timeMs) const noexcept
    {
        return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / timeMs));
    }

    double sampleRate = 44100.0, expFactor = -0.142;
    float attackTime = 1.0f, releaseTime = 100.0f, cteAT = 0.0f, cteRL = 0.0f;
    LevelCalculationType levelType = LevelCalculationType::peak;
};

//==============================================================================
// juce::IIRFilter's processSingleSampleRaw with juce::IIRCoefficients, without its lock: the
// chain sets coefficients and resets only where no other thread processes.
class BiquadFilter
{
public:
    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
    {
        coefficients = newCoefficients;
        active = true;
    }

    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }
    bool isActive() const noexcept { return active; }

    void reset() noexcept { v1 = v2 = 0.0f; }

    float processSingleSampleRaw (float in) noexcept
    {
        const auto* c = coefficients.coefficients;
        auto out = c[0] * in + v1;
        JUCE_SNAP_TO_ZERO (out);
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }

    // Coefficients c0 to c4 as pairs, for both channels' filters at once.
    struct PairCoefficients
    {
        Pair c0, c1, c2, c3, c4;
    };

    PairCoefficients pairCoefficients() const noexcept { return pairCoefficientsOf (coefficients); }

    static PairCoefficients pairCoefficientsOf (const juce::IIRCoefficients& source) noexcept
    {
        const auto* c = source.coefficients;
        return { splat (c[0]), splat (c[1]), splat (c[2]), splat (c[3]), splat (c[4]) };
    }

    static Pair step (Pair in, Pair& s1, Pair& s2, const PairCoefficients& c) noexcept
    {
        const auto out = snappedToZero (c.c0 * in + s1);
        s1 = c.c1 * in - c.c3 * out + s2;
        s2 = c.c2 * in - c.c4 * out;
        return out;
    }

    juce::IIRCoefficients coefficients;
    float v1 = 0.0f, v2 = 0.0f;
    bool active = false;
};
