#include "DistSecondStage.h"

#include <cstring>

namespace
{
    constexpr float crushCutoff = 10000.0f;

    bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }
}

DistSecondStage::DistSecondStage()
{
    crushFilter.setType (StateVariableFilter::Type::lowpass);
    crushFilter.setCutoffFrequency (crushCutoff);
    crushFilter.setResonance (0.707f);

    lowBand.setType (FirstOrderFilter::Type::lowpass);
    lowBand.setCutoffFrequency (100.0f);

    midBand.setType (FirstOrderFilter::Type::lowpass);
    midBand.setCutoffFrequency (2800.0f);

    dcBlocker.setType (FirstOrderFilter::Type::highpass);
    dcBlocker.setCutoffFrequency (30.0f);

    outputLowPass.setType (FirstOrderFilter::Type::lowpass);
}

void DistSecondStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    crushFilter.prepare (spec);
    lowBand.prepare (spec);
    midBand.prepare (spec);
    dcBlocker.prepare (spec);
    outputLowPass.prepare (spec);

    const auto limit = highestCutoffFor (spec.sampleRate);
    crushFilter.setCutoffFrequency ((float) std::min (limit, (double) crushCutoff));
    outputCutoffLimit = (float) std::min (limit, (double) midiToHz (135.0f));

    // Valid coefficients at the new rate even before the next setX.
    setX (x);
    controlsValid = false;
}

void DistSecondStage::reset()
{
    crushFilter.reset();
    lowBand.reset();
    midBand.reset();
    dcBlocker.reset();
    outputLowPass.reset();
}

void DistSecondStage::clearCrushFilter()
{
    crushFilter.reset();
}

void DistSecondStage::snapToZero() noexcept
{
    crushFilter.snapToZero();
    lowBand.snapToZero();
    midBand.snapToZero();
    dcBlocker.snapToZero();
    outputLowPass.snapToZero();
}

void DistSecondStage::setControls (const float* xs, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        // The laws depend on X alone: while it holds, the last results hold too.
        if (! controlsValid || ! sameBits (xs[i], x))
        {
            setX (xs[i]);
            controlsValid = true;
        }

        const auto j = (size_t) (2 * i);
        run.x[j] = run.x[j + 1] = x;
        run.driveGain[j] = run.driveGain[j + 1] = driveGain;
        run.bandGain[j] = run.bandGain[j + 1] = bandGain;
        run.levels[j] = run.levels[j + 1] = levels;
        run.inverseLevels[j] = run.inverseLevels[j + 1] = inverseLevels;
        run.lowerLimit[j] = run.lowerLimit[j + 1] = lowerLimit;
        run.outputGain[(size_t) i] = outputLowPass.G;
    }
}

void DistSecondStage::processFrames (float* frames, int numFrames) noexcept
{
    const auto numValues = 2 * numFrames;

    for (int j = 0; j < numValues; ++j)
        drivenFrames[(size_t) j] = frames[j] * run.driveGain[(size_t) j];

    blockmath::doubleTanh (drivenFrames.data(), frames, numValues);

    if (driveMode == DriveMode::crusher)
    {
        for (int j = 0; j < numValues; ++j)
            frames[j] = run.levels[(size_t) j] * frames[j];

        int rounded = 0;

        for (; rounded + 4 <= numValues; rounded += 4)
            _mm_storeu_ps (frames + rounded, roundHalvesAwayFromZero (_mm_loadu_ps (frames + rounded)));

        if (rounded < numValues)
            storePair (frames + rounded, Pair { roundHalvesAwayFromZero (loadPair (frames + rounded).v) });

        auto s1 = loadPair (crushFilter.s1.data()), s2 = loadPair (crushFilter.s2.data());
        const auto g = splat (crushFilter.g), r2 = splat (crushFilter.R2), h = splat (crushFilter.h);

        for (int i = 0; i < numFrames; ++i)
            storePair (frames + 2 * i, StateVariableFilter::step (loadPair (frames + 2 * i), s1, s2, g, r2, h).lowPass);

        storePair (crushFilter.s1.data(), s1);
        storePair (crushFilter.s2.data(), s2);

        for (int j = 0; j < numValues; ++j)
            frames[j] = frames[j] * run.inverseLevels[(size_t) j];
    }
    else if (driveMode == DriveMode::nuke)
    {
        for (int j = 0; j < numValues; ++j)
            frames[j] = frames[j] + nukeFold (drivenFrames[(size_t) j], frames[j], run.x[(size_t) j]);
    }

    // The three bands: frames keeps low + high, mid the band that is driven again.
    {
        auto lowState = lowBand.loadState(), midState = midBand.loadState();
        const auto lowGain = splat (lowBand.G), midGain = splat (midBand.G);

        for (int i = 0; i < numFrames; ++i)
        {
            const auto v = loadPair (frames + 2 * i);
            const auto low = lowBand.step (v, lowState, lowGain);
            const auto rest = v - low;
            const auto m = midBand.step (rest, midState, midGain);
            storePair (midFrames.data() + 2 * i, m);
            storePair (frames + 2 * i, low);
            storePair (drivenFrames.data() + 2 * i, rest - m);
        }

        lowBand.storeState (lowState);
        midBand.storeState (midState);
    }

    for (int j = 0; j < numValues; ++j)
        midFrames[(size_t) j] = midFrames[(size_t) j] * run.bandGain[(size_t) j];

    blockmath::tanh (midFrames.data(), midFrames.data(), numValues);

    for (int j = 0; j < numValues; ++j)
        frames[j] = clamp (frames[j] + midFrames[(size_t) j] + drivenFrames[(size_t) j], run.lowerLimit[(size_t) j]);

    auto dcState = dcBlocker.loadState(), outputState = outputLowPass.loadState();
    const auto dcGain = splat (dcBlocker.G);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto t = dcBlocker.step (loadPair (frames + 2 * i), dcState, dcGain);
        storePair (frames + 2 * i, outputLowPass.step (t, outputState, splat (run.outputGain[(size_t) i])));
    }

    dcBlocker.storeState (dcState);
    outputLowPass.storeState (outputState);
}
