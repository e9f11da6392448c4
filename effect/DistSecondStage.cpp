/*
 * Turns the X of each frame into gains, levels and limits, then uses them to drive a block into a
 * double tanh, alter it by drive mode and split it into three bands that are summed and clamped.
 * setControls has to run before shapeFrames for the same frames: it fills the arrays in run that
 * shapeFrames reads, and leaves the output low-pass's gain for each frame there too. Filter states
 * are held in registers inside the loop, so they are loaded before it and stored after it.
 */
#include "DistSecondStage.h"

#include <cstring>

namespace
{
    constexpr float crushCutoff = 10000.0f;

    // Compares representations, not values: a NaN matches itself, so a held NaN does not count as
    // a change on each frame, while 0 and -0 do differ.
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
    // Starts from the constant, not from the filter's present cutoff, so that a low rate's limit
    // does not stick: at 16000 Hz the limit of 7680 Hz wins, and back at 48000 Hz the full 10000
    // Hz returns.
    crushFilter.setCutoffFrequency ((float) std::min (limit, (double) crushCutoff));
    outputCutoffLimit = (float) std::min (limit, (double) midiToHz (135.0f));

    // Valid coefficients at the new rate even before the next setX.
    setX (x);
    // The low-pass gains depend on the sample rate too, so an X with unchanged bits must not keep
    // the old ones: this makes the next block's first frame count as a change.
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

// shapeFrames advances this filter in crusher mode alone, so after a spell in another mode it
// still holds old samples until it is cleared.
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
    // The laws depend on X alone: while it holds, the last results hold too. Where it moved, the
    // output low-pass's cutoffs and gains are computed together, the rest one X at a time.
    auto changes = 0;
    auto previous = x;

    for (int i = 0; i < numFrames; ++i)
    {
        // With x = 0.2 and valid controls, xs of 0.2, 0.2, 0.5, 0.5 records a single change, at
        // frame 2; frames 0 and 1 repeat the laws already held.
        if (! controlsValid || ! sameBits (xs[i], previous))
        {
            changedAt[(size_t) changes] = i;
            changedNotes[(size_t) changes] = outputNoteFor (xs[i]);
            changedBases[(size_t) changes] = bandGainBase;
            changedExponents[(size_t) changes] = bandGainExponentFor (xs[i]);
            ++changes;
            previous = xs[i];
            controlsValid = true;
        }
    }

    if (changes > 0)
    {
        blockmath::midiToHz (changedNotes.data(), changedCutoffs.data(), changes);

        // Has to come before onePoleGains: the gains must belong to the final cutoffs, as
        // setCutoffAndGain stores the two together without checking them.
        for (int c = 0; c < changes; ++c)
            changedCutoffs[(size_t) c] = outputCutoffFor (changedCutoffs[(size_t) c]);

        blockmath::onePoleGains (changedCutoffs.data(), changedGains.data(), changes, outputLowPass.sampleRate);
        blockmath::pow (changedBases.data(), changedExponents.data(), changedBandGains.data(), changes);
    }

    auto next = 0;

    for (int i = 0; i < numFrames; ++i)
    {
        // changedAt rises with the frames, so one cursor finds each change at its own frame.
        if (next < changes && changedAt[(size_t) next] == i)
        {
            setLevelLaws (xs[i], changedBandGains[(size_t) next]);
            outputLowPass.setCutoffAndGain (changedCutoffs[(size_t) next], changedGains[(size_t) next]);
            ++next;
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

void DistSecondStage::shapeFrames (float* frames, int numFrames) noexcept
{
    const auto numValues = 2 * numFrames;

    // The driven signal gets its own buffer because nuke needs it beside its tanh.
    for (int j = 0; j < numValues; ++j)
        drivenFrames[(size_t) j] = frames[j] * run.driveGain[(size_t) j];

    blockmath::doubleTanh (drivenFrames.data(), frames, numValues);

    // The mode's variant and the three bands, frame by frame: frames keeps the low band,
    // drivenFrames (once read) the high band, midFrames the middle band times its drive.
    auto crush1 = loadPair (crushFilter.s1.data()), crush2 = loadPair (crushFilter.s2.data());
    const auto crushG = splat (crushFilter.g), crushR2 = splat (crushFilter.R2), crushH = splat (crushFilter.h);
    auto lowState = lowBand.loadState(), midState = midBand.loadState();
    const auto lowGain = splat (lowBand.G), midGain = splat (midBand.G);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto j = (size_t) (2 * i);
        const auto y = loadPair (frames + j);
        auto v = y;

        if (driveMode == DriveMode::crusher)
        {
            // Rounds in units of one level and scales back only after the filter, so the filter's
            // state is in levels too: 4 levels and y = 0.6 give 2.4, rounded to 2.
            const Pair q { roundHalvesAwayFromZero ((loadPair (run.levels.data() + j) * y).v) };
            v = StateVariableFilter::step (q, crush1, crush2, crushG, crushR2, crushH).lowPass * loadPair (run.inverseLevels.data() + j);
        }
        else if (driveMode == DriveMode::nuke)
        {
            // The fold grows with the cube of what the tanh took off: a driven 2 becomes about
            // 0.746, and the difference of 1.254 gives a fold near -0.99 at X = 1, before
            // limitedFold.
            const auto difference = loadPair (drivenFrames.data() + j) - y;
            const auto fold = splat (-0.5f) * difference * difference * difference * loadPair (run.x.data() + j);
            v = y + limitedFold (fold);
        }

        // Each band is what the previous filter left over, so low, mid and high add up to v again,
        // apart from rounding, until the middle band gets its gain and tanh.
        const auto low = lowBand.step (v, lowState, lowGain);
        const auto rest = v - low;
        const auto mid = midBand.step (rest, midState, midGain);
        storePair (frames + j, low);
        storePair (midFrames.data() + j, mid * loadPair (run.bandGain.data() + j));
        storePair (drivenFrames.data() + j, rest - mid);
    }

    storePair (crushFilter.s1.data(), crush1);
    storePair (crushFilter.s2.data(), crush2);
    lowBand.storeState (lowState);
    midBand.storeState (midState);

    blockmath::tanh (midFrames.data(), midFrames.data(), numValues);

    // Only the upper two bands come from other buffers; frames already holds the low band, and the
    // lower limit follows each frame's X.
    for (int j = 0; j < numValues; ++j)
        frames[j] = clamp (frames[j] + midFrames[(size_t) j] + drivenFrames[(size_t) j], run.lowerLimit[(size_t) j]);
}
