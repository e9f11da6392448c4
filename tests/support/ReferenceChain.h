#pragma once

#include "processor/PluginProcessorBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The effect chain as it was before its block-wise rewrite, kept unchanged as the measure of the
// sound: the comparison tests render every case through both and expect the same samples, and the
// benchmark times both in one run. Do not optimise or fix this copy; it is the reference.
namespace reference
{
// Small shared pieces of the per-sample chain. Every stage includes this header and JUCE, nothing else.

// Frequency of note number n, with no negative exponents: everything at or below note 0 is 8.1758 Hz.
inline float midiToHz (float n) noexcept
{
    return n > 0.0f ? 8.1758f * std::exp2 (n / 12.0f) : 8.1758f;
}

// 1 - (1 - v)^2: the chain's shaping of X and of other control values in 0..1.
inline float easeOut (float v) noexcept
{
    const auto inverse = 1.0f - v;
    return 1.0f - inverse * inverse;
}

// The highest cutoff a filter of the chain gets: JUCE's first-order, state-variable and biquad
// filters turn unstable at half the sample rate, which low chain rates bring within reach.
inline double highestCutoffFor (double sampleRate) noexcept
{
    return 0.48 * sampleRate;
}

// Float comparison with a relative tolerance of one epsilon of the larger magnitude and an absolute
// tolerance of the smallest normal; non-finite values compare exactly. JUCE 7.0.5's own version
// scales by max(a, b) without magnitudes, so negative values one ulp apart would compare unequal.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// SmoothedValue::setTargetValue that ignores a target approximately equal to the present one, as the
// chain's smoothers expect (JUCE 7.0.5 compares exactly).
template <typename Smoother>
void setTargetApproximately (Smoother& smoother, float newTarget) noexcept
{
    if (approximatelyEqual (smoother.getTargetValue(), newTarget))
        return;

    smoother.setTargetValue (newTarget);
}

// DistFirstStage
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

        if (driveMode == 1)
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

// DistSecondStage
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

    void setX (float newX)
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

    float processSample (int channel, float input)
    {
        const auto driven = input * driveGain;
        const auto y = std::tanh (std::tanh (driven));

        auto v = y;

        if (driveMode == 1)
        {
            // roundf rounds halves away from zero, which the step pattern relies on.
            const auto q = std::round (levels * y);
            v = crushFilter.processSample (channel, q) * inverseLevels;
        }
        else if (driveMode == 2)
        {
            // The difference has the input's sign, so only positive peaks are folded down.
            const auto difference = driven - y;
            v = y + juce::jlimit (-1.0f, 0.0f, -0.5f * difference * difference * difference * x);
        }

        const auto low = lowBand.processSample (channel, v);
        const auto rest = v - low;
        const auto mid = midBand.processSample (channel, rest);
        const auto high = rest - mid;

        auto t = low + std::tanh (mid * bandGain) + high;
        t = t < lowerLimit ? lowerLimit : std::min (t, 1.0f);

        return outputLowPass.processSample (channel, dcBlocker.processSample (channel, t));
    }

    float x = 0.0f;
    int driveMode = 0;
    float driveGain = 1.0f;
    float bandGain = 1.122f;
    float levels = 100.0f;
    float inverseLevels = 0.01f;
    float lowerLimit = -1.0f;
    juce::dsp::StateVariableTPTFilter<float> crushFilter;
    juce::dsp::FirstOrderTPTFilter<float> lowBand;
    juce::dsp::FirstOrderTPTFilter<float> midBand;
    juce::dsp::FirstOrderTPTFilter<float> dcBlocker;
    juce::dsp::FirstOrderTPTFilter<float> outputLowPass;

    // Keeps the output low-pass below the Nyquist frequency at low chain rates, where the
    // X law alone would make it unstable.
    float outputCutoffLimit = midiToHz (135.0f);
};

// InternalFilter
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

    juce::dsp::BallisticsFilter<float> envelope;
    juce::dsp::FirstOrderTPTFilter<float> inputFilter;
    juce::dsp::StateVariableTPTFilter<float> lowPass;
    juce::dsp::StateVariableTPTFilter<float> highPass;
    juce::OwnedArray<juce::dsp::FirstOrderTPTFilter<float>> ladder;
    float ladderFeedback = 0.0f;
    std::vector<float> lastOutput;
    int driveMode = 0;
    float shapedX = 0.0f;
    float y = 0.0f;
    float cutoffLimit = 18000.0f;
};

inline void InternalFilter::updateCutoff (float mono) noexcept
{
    const auto clampedMono = juce::jlimit (-1.0f, 1.0f, mono);
    const auto level = envelope.processSample (0, clampedMono);

    const auto inverseY = 1.0f - y;
    const auto note = juce::jlimit (1.0f, 132.0f,
                                    132.0f + shapedX * (50.0f * y + 50.0f - 12.0f * inverseY
                                                        + 48.0f * inverseY * level - 132.0f));

    // The signed level term wobbles the cutoff by at most 1.5 Hz at audio rate.
    const auto cutoff = juce::jmin (cutoffLimit, 1.5f * clampedMono + midiToHz (note));

    inputFilter.setCutoffFrequency (juce::jlimit (20.0f, cutoffLimit, 2.0f * cutoff));
    lowPass.setCutoffFrequency (cutoff / 2.0f);
    highPass.setCutoffFrequency (cutoff / 2.0f);

    for (auto* stage : ladder)
        stage->setCutoffFrequency (cutoff);

    const auto depth = shapedX * easeOut (inverseY);
    const auto resonance = 0.707f + 2.5f * depth * depth;

    // Setting an unchanged resonance would only repeat the coefficient update the cutoff just did.
    if (resonance != lowPass.getResonance())
    {
        lowPass.setResonance (resonance);
        highPass.setResonance (resonance);
    }

    ladderFeedback = -4.0f * juce::jlimit (-0.245f, 0.9f, depth / 2.0f);
}

inline float InternalFilter::processSample (int channel, float input) noexcept
{
    if (driveMode == 2)
    {
        auto& previous = lastOutput[(size_t) channel];
        auto value = input + ladderFeedback * previous;

        for (auto* stage : ladder)
            value = stage->processSample (channel, value);

        previous = value;
        return value;
    }

    const auto filtered = inputFilter.processSample (channel, input);
    return lowPass.processSample (channel, filtered) - highPass.processSample (channel, filtered);
}

// RingModulator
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
        const auto note = 50.0f * (y + 1.0f) + 12.0f * (1.0f - y) + 24.0f * (1.0f - y) * env;

        frequency = juce::jlimit (20.0f, 16000.0f, (midiToHz (note) + mono) * 0.25f);

        // Fewer harmonics as the frequency rises, so the near-square wave stays clear of aliasing.
        const auto k = std::min (30.0f, sampleRate * 0.25f * 1.5708f / (std::log10 (frequency) * frequency));
        modulator = 0.5f + 0.5f * std::tanh (k * std::sin (phase));

        constexpr auto twoPi = 6.28318548f;
        phaseIncrement = frequency * twoPi * inverseSampleRate;
        phase += phaseIncrement;

        if (phase >= twoPi)
            phase -= twoPi;

        const auto dep = depth.getNextValue();

        if (approximatelyEqual (dep, 0.0f))
            return 1.0f;

        return modulator * dep + (1.0f - dep);
    }

    juce::dsp::BallisticsFilter<float> envelope;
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
};

// Phaser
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
        feedback = amount * x * 0.5f;
        wetMix = amount * (0.33f * x + 0.67f) * 0.8f;
    }

    void setAmount (float newAmount) noexcept
    {
        amount = newAmount;
        setX (x);
    }

    // Once per sample, before the processSample calls of that sample.
    void advance() noexcept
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

        const auto cutoff = midiToHz (centreNote + noteRange * lfo);

        for (auto* stage : stages)
            stage->setCutoffFrequency (cutoff);
    }

    float processSample (int channel, float input) noexcept
    {
        auto& memory = lastOutput[(size_t) channel];
        auto v = input + feedback * memory;

        for (auto* stage : stages)
            v = stage->processSample (channel, v);

        memory = v;
        return input + wetMix * (v - input);
    }

    // Per-block flush of the stage states; the feedback memory is left as it is.
    void snapToZero() noexcept
    {
        for (auto* stage : stages)
            stage->snapToZero();
    }

    juce::OwnedArray<juce::dsp::FirstOrderTPTFilter<float>> stages;
    std::vector<float> lastOutput;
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
};

// ToneStack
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

    void setTone (float newTone) noexcept;
    void setSimpleMode (bool shouldBeSimple) noexcept;

    // Flushes tiny states of the five first-order filters; the chain calls it after every block.
    void snapToZero() noexcept;

    juce::IIRFilter shelfLeft, shelfRight;
    juce::dsp::FirstOrderTPTFilter<float> lowFilter;
    juce::dsp::FirstOrderTPTFilter<float> highFilter;
    juce::dsp::FirstOrderTPTFilter<float> bassFilter;
    juce::dsp::FirstOrderTPTFilter<float> lowMidFilter;
    juce::dsp::FirstOrderTPTFilter<float> presenceFilter;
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
};

// PluginProcessor
// The distortion core: feedback-and-noise injection around the first stage, the envelope filter,
// the ring modulator, the phaser and the second stage.
class VorblaxProcessor
{
public:
    VorblaxProcessor();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Flushes the filter states that would otherwise decay through denormal-sized values.
    void snapToZero() noexcept;

    std::vector<float> feedbackInjection;
    float injectionAmount = 0.0f;
    float x = 0.5f;
    float feedbackGain = 0.0f;
    int driveMode = 0;
    juce::dsp::BallisticsFilter<float> inputEnvelope;
    juce::dsp::FirstOrderTPTFilter<float> noiseHighPass;
    juce::dsp::FirstOrderTPTFilter<float> noiseLowPass;
    juce::Random noiseSource;
    DistFirstStage firstStage;
    InternalFilter internalFilter;
    DirtyRingMod ringMod;
    Phaser phaser;
    DistSecondStage secondStage;
};

// The product: the distortion chain plugged into the family's processor framework.
class TysAudioProcessor : public TessaEffectProcessor
{
public:
    TysAudioProcessor();
    ~TysAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

    int driveMode = 0;
    float makeupGain = 1.0f;
    float outputEqGain = 1.0f;
    float xTarget = 0.5f;
    float yTarget = 0.5f;
    float toneAmount = 0.5f;
    float feedbackGain = 0.0f;
    float modAmount = 0.0f;
    float chainX = 0.0f;
    float chainY = 0.0f;
    bool ringModOn = false;
    int eqUpdatePeriod = 2;
    int eqUpdateCounter = 0;
    float feedbackMemory[2] {};
    VorblaxProcessor distortion;
    ToneStack toneStack;
    juce::dsp::FirstOrderTPTFilter<float> feedbackLowPass1;
    juce::dsp::FirstOrderTPTFilter<float> feedbackLowPass2;
    juce::OwnedArray<juce::SingleThreadedIIRFilter> outputFilters;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> xSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ySmoother { 0.0f };
    double chainSampleRate = 48000.0;

    // The per-sample control work ahead of the audio: the values derived from X and Y, then the
    // output peak filter, which follows X every eqUpdatePeriod samples. Public so that their cost
    // can be measured alone.
    void setControlValues (float x, float y);
    void updateOutputFilters (float x);

private:
    // The effect parameters' values, looked up once: a lookup by ID on the audio thread would
    // build strings.
    struct EffectParameterValues
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* ringMod = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* mod = nullptr;
        std::atomic<float>* tone = nullptr;
        std::atomic<float>* feedback = nullptr;
    };

    EffectParameterValues effectValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TysAudioProcessor)
};
} // namespace reference
