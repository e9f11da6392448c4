/*
 * Shapes the tone with two alternative filter networks whose cutoffs and gains come from one
 * smoothed knob value. A new target starts a ramp, and each ramp step turns the smoothed value
 * into filter cutoffs and mix gains. The audio then reads those either sample by sample or from
 * arrays filled ahead for a run. Prepare must be followed by reset before the ramp length counts.
 */
#include "ToneStack.h"

ToneStack::ToneStack()
{
    lowFilter.setType (FirstOrderFilter::Type::lowpass);
    highFilter.setType (FirstOrderFilter::Type::highpass);

    bassFilter.setType (FirstOrderFilter::Type::lowpass);
    bassFilter.setCutoffFrequency (75.0f);
    lowMidFilter.setType (FirstOrderFilter::Type::lowpass);
    lowMidFilter.setCutoffFrequency (750.0f);
    presenceFilter.setType (FirstOrderFilter::Type::highpass);
    presenceFilter.setCutoffFrequency (3000.0f);

    applyToneLaws();
}

double ToneStack::shelfFrequencyFor (double sampleRate) noexcept
{
    return juce::jmin (shelfFrequency, highestCutoffFor (sampleRate));
}

void ToneStack::prepare (const juce::dsp::ProcessSpec& spec)
{
    lowFilter.prepare (spec);
    highFilter.prepare (spec);
    bassFilter.prepare (spec);
    lowMidFilter.prepare (spec);
    presenceFilter.prepare (spec);

    const auto shelf = juce::IIRCoefficients::makeHighShelf (spec.sampleRate, shelfFrequencyFor (spec.sampleRate),
                                                             shelfQ, shelfGain);
    shelfLeft.setCoefficients (shelf);
    shelfRight.setCoefficients (shelf);

    // Takes effect at the next reset, which the chain runs right after preparing.
    rampSteps = juce::roundToInt (0.1f * (float) spec.sampleRate);
}

void ToneStack::reset()
{
    // Resetting the smoother also jumps it to its target, so the laws are reapplied here:
    // updateTone does nothing while no ramp is active.
    toneSmoother.reset (rampSteps);
    toneValue = juce::jlimit (0.0f, 1.0f, toneSmoother.getTargetValue());
    applyToneLaws();

    lowFilter.reset();
    highFilter.reset();
    bassFilter.reset();
    lowMidFilter.reset();
    presenceFilter.reset();

    shelfLeft.reset();
    shelfRight.reset();
}

void ToneStack::applyToneLaws() noexcept
{
    const auto t = toneValue;

    // The low-pass cutoff stops rising at t = 0.5 and the high-pass cutoff starts there: t = 0.5
    // gives 400 Hz, 800 Hz and both gains 0.5, while t = 1 gives 400 Hz, 2000 Hz and gains 0 and
    // 0.75.
    lowCutoff = 200.0f + 200.0f * juce::jmin (1.0f, 2.0f * t);
    highCutoff = 2000.0f - 1200.0f * juce::jmin (1.0f, 2.0f * (1.0f - t));
    lowGain = juce::jmin (0.75f, 1.0f - t);
    highGain = juce::jmin (0.75f, t);

    lowFilter.setCutoffFrequency (lowCutoff);
    highFilter.setCutoffFrequency (highCutoff);

    // Needs t >= 0, which the clamps before it ensure. At t = 0.25 the root is 0.5, so blendGain
    // is capped at 0.5 and presenceGain is 1.625 * 0.475, about 0.77.
    const auto rootT = std::sqrt (t);
    blendGain = juce::jmin (0.5f, 1.0f - 0.95f * rootT);
    presenceGain = (0.5f * t + 1.5f) * juce::jmin (0.75f, 0.95f * rootT);
}

void ToneStack::updateTone() noexcept
{
    if (! toneSmoother.isSmoothing())
        return;

    toneValue = juce::jlimit (0.0f, 1.0f, toneSmoother.getNextValue());
    applyToneLaws();
}

// numFrames must not exceed maxRunLength. With 10 ramp steps left in a 64-frame run, frames 0 to 9
// get stored values and the rest use the members.
void ToneStack::updateRun (int numFrames) noexcept
{
    rampFrames = 0;

    while (rampFrames < numFrames && toneSmoother.isSmoothing())
    {
        updateTone();
        const auto i = (size_t) rampFrames++;
        run.lowG[i] = lowFilter.G;
        run.highG[i] = highFilter.G;
        run.lowGain[i] = lowGain;
        run.highGain[i] = highGain;
        run.blendGain[i] = blendGain;
        run.presenceGain[i] = presenceGain;
    }
}

float ToneStack::processSample (int channel, float input) noexcept
{
    if (simpleMode)
        return lowFilter.processSample (channel, input) * lowGain
             + highFilter.processSample (channel, input) * highGain;

    auto& shelf = channel == 0 ? shelfLeft : shelfRight;
    const auto u = shelf.processSingleSampleRaw (input);
    const auto a = lowMidFilter.processSample (channel, u);
    const auto b = bassFilter.processSample (channel, u);
    const auto p = presenceFilter.processSample (channel, u);

    return 0.75f * (blendGain * (0.33f * (u - a) + 1.5f * (b + a)) + presenceGain * p);
}

void ToneStack::setTone (float newTone) noexcept
{
    setTargetApproximately (toneSmoother, juce::jlimit (0.0f, 1.0f, newTone));
}

void ToneStack::setSimpleMode (bool shouldBeSimple) noexcept
{
    // An unchanged mode must return early, since reset clears the filter states and cuts a ramp
    // short.
    if (simpleMode == shouldBeSimple)
        return;

    simpleMode = shouldBeSimple;
    reset();
}

void ToneStack::snapToZero() noexcept
{
    lowFilter.snapToZero();
    highFilter.snapToZero();
    bassFilter.snapToZero();
    lowMidFilter.snapToZero();
    presenceFilter.snapToZero();
}
