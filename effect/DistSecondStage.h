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
        setLevelLaws (newX, std::pow (bandGainBase, bandGainExponentFor (newX)));
        outputLowPass.setCutoffFrequency (outputCutoffFor (midiToHz (outputNoteFor (newX))));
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
    // kept per sample for the run's frames.
    void setControls (const float* xs, int numFrames) noexcept;

    // The stage over the run set by setControls, as frames in place, up to its output filters:
    // drive, double tanh, the mode's variant, the bands with the middle one driven again, the
    // clamp. outputStep then runs the high-pass and the low-pass, frame by frame, with the states
    // held by the caller from beginOutput to endOutput.
    void shapeFrames (float* frames, int numFrames) noexcept;

    struct OutputState
    {
        Pair dcBlocker, outputLowPass;
    };

    OutputState beginOutput() const noexcept { return { dcBlocker.loadState(), outputLowPass.loadState() }; }

    Pair outputStep (int index, Pair clamped, OutputState& state) const noexcept
    {
        const auto t = dcBlocker.step (clamped, state.dcBlocker, splat (dcBlocker.G));
        return outputLowPass.step (t, state.outputLowPass, splat (run.outputGain[(size_t) index]));
    }

    void endOutput (const OutputState& state) noexcept
    {
        dcBlocker.storeState (state.dcBlocker);
        outputLowPass.storeState (state.outputLowPass);
    }

    // The whole stage for one frame of the run, both channels at once, for a chain that must go
    // sample by sample; the states are held by the caller from beginRun to endRun.
    struct RunState
    {
        Pair crush1, crush2, lowBand, midBand;
        OutputState output;
    };

    RunState beginRun() const noexcept
    {
        return { loadPair (crushFilter.s1.data()), loadPair (crushFilter.s2.data()), lowBand.loadState(), midBand.loadState(), beginOutput() };
    }

    Pair step (int index, Pair input, RunState& state) const noexcept;

    void endRun (const RunState& state) noexcept
    {
        storePair (crushFilter.s1.data(), state.crush1);
        storePair (crushFilter.s2.data(), state.crush2);
        lowBand.storeState (state.lowBand);
        midBand.storeState (state.midBand);
        endOutput (state.output);
    }

    // roundf rounds halves away from zero, which the step pattern relies on. The difference has the
    // input's sign, so only positive peaks are folded down.
    static float nukeFold (float driven, float y, float x) noexcept
    {
        const auto difference = driven - y;
        return juce::jlimit (-1.0f, 0.0f, -0.5f * difference * difference * difference * x);
    }

    static float clamp (float t, float lower) noexcept { return t < lower ? lower : std::min (t, 1.0f); }

    // clamp of a pair: min (t, 1) is 1 < t ? 1 : t, and where t < lower that minimum is t itself.
    static Pair clamp (Pair t, Pair lower) noexcept { return firstIfGreater (lower, firstIfLess (splat (1.0f), t)); }

    // jlimit (-1, 0, fold) of a pair, as clamp.
    static Pair limitedFold (Pair fold) noexcept { return firstIfGreater (splat (-1.0f), firstIfLess (splat (0.0f), fold)); }

    // roundf of four values, with the sign of the input kept even at zero. The magnitude plus the
    // largest float below a half, truncated, is the magnitude rounded with halves away from zero:
    // the sum reaches the next whole number only from a half on. Floats from 2^23 on are whole
    // already and pass as they are, as do infinities and NaN.
    static __m128 roundHalvesAwayFromZero (__m128 v) noexcept
    {
        const auto signMask = _mm_set1_ps (-0.0f);
        const auto magnitude = _mm_andnot_ps (signMask, v);
        const auto whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (magnitude, _mm_set1_ps (0x1.fffffep-2f))));
        const auto rounded = _mm_or_ps (whole, _mm_and_ps (signMask, v));
        const auto large = _mm_cmpnlt_ps (magnitude, _mm_set1_ps (8388608.0f));
        return _mm_or_ps (_mm_and_ps (large, v), _mm_andnot_ps (large, rounded));
    }

    // setX without the output low-pass's cutoff, given the middle band's gain for newX.
    void setLevelLaws (float newX, float newBandGain) noexcept
    {
        x = newX;
        driveGain = 9.0f * newX + 1.0f;
        bandGain = newBandGain;

        const auto inverse = 1.0f - newX;
        levels = 100.0f - 99.25f * (1.0f - inverse * inverse * inverse);
        inverseLevels = 1.0f / levels;

        lowerLimit = 0.67f * newX - 1.0f;
    }

    static constexpr float bandGainBase = 1.122f;
    static float bandGainExponentFor (float newX) noexcept { return 11.0f * newX + 1.0f; }
    static float outputNoteFor (float newX) noexcept { return 135.0f - 12.0f * newX; }
    float outputCutoffFor (float hz) const noexcept { return std::min (hz, outputCutoffLimit); }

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
    alignas (32) std::array<float, maxRunLength> changedNotes, changedCutoffs, changedGains;
    alignas (32) std::array<float, maxRunLength> changedBases, changedExponents, changedBandGains;
    std::array<int, maxRunLength> changedAt;
    bool controlsValid = false;
};

// Always inline: a call would put every filter state of the sample loop through memory.
forcedinline Pair DistSecondStage::step (int index, Pair input, RunState& state) const noexcept
{
    const auto j = (size_t) (2 * index);
    const auto driven = input * loadPair (run.driveGain.data() + j);
    const auto y = tanhOfTanhOf (driven);
    auto v = y;

    if (driveMode == DriveMode::crusher)
    {
        const Pair q { roundHalvesAwayFromZero ((loadPair (run.levels.data() + j) * y).v) };
        const auto low = StateVariableFilter::step (q, state.crush1, state.crush2, splat (crushFilter.g), splat (crushFilter.R2),
                                                    splat (crushFilter.h)).lowPass;
        v = low * loadPair (run.inverseLevels.data() + j);
    }
    else if (driveMode == DriveMode::nuke)
    {
        const auto difference = driven - y;
        const auto fold = splat (-0.5f) * difference * difference * difference * loadPair (run.x.data() + j);
        v = y + limitedFold (fold);
    }

    const auto low = lowBand.step (v, state.lowBand, splat (lowBand.G));
    const auto rest = v - low;
    const auto mid = midBand.step (rest, state.midBand, splat (midBand.G));

    auto t = low + tanhOf (mid * loadPair (run.bandGain.data() + j)) + (rest - mid);
    const auto lower = loadPair (run.lowerLimit.data() + j);
    t = clamp (t, lower);
    return outputStep (index, t, state.output);
}
