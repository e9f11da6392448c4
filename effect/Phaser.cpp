/*
 * Derives the phaser's timing from the sample rate and computes the swept cutoff, feedback and mix
 * of a run ahead of the signal. advanceRun moves the LFO on by one step per frame, so it must run
 * once per run, before step reads its arrays.
 */
#include "Phaser.h"

namespace
{
// Hold periods are whole samples; ties go to the even neighbour, as 44100 / 1.6 = 27562.5 does.
int holdPeriodFor (float quotient) noexcept
{
    return std::max (1, (int) std::nearbyint (quotient));
}
} // namespace

Phaser::Phaser()
{
    for (auto& stage : stages)
        stage.setType (FirstOrderFilter::Type::allpass);
}

void Phaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& stage : stages)
        stage.prepare (spec);

    sampleRate = (float) spec.sampleRate;
    // Comes last because the LFO increment and the hold periods derive from sampleRate.
    reset();
}

void Phaser::reset()
{
    lastOutput = {};

    for (auto& stage : stages)
        stage.reset();

    lfoIncrement = lfoRate / sampleRate;

    holdPeriod1 = holdPeriodFor (sampleRate / (4.0f * lfoRate));
    holdPeriod2 = holdPeriodFor (sampleRate / (8.0f * lfoRate));

    // Each ramp is as long as its hold period, 60000 and 30000 samples at 48 kHz and 0.2 Hz, so it
    // arrives as the next target is drawn.
    hold1.reset (holdPeriod1);
    hold2.reset (holdPeriod2);

    holdCounter1 = 0;
    holdCounter2 = 0;
}

void Phaser::advanceRun (const float* xs, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    for (int i = 0; i < numFrames; ++i)
    {
        // nextLfo blends in the random holds by x, so this must be set first.
        x = xs[i];
        run.cutoff[(size_t) i] = centreNote + noteRange * nextLfo();
        run.feedback[(size_t) i] = feedbackFor (amount, x);
        run.wetMix[(size_t) i] = wetMixFor (amount, x);
    }

    blockmath::midiToHz (run.cutoff.data(), run.cutoff.data(), numFrames);
    blockmath::onePoleGains (run.cutoff.data(), run.gain.data(), numFrames, stages[0].sampleRate);

    const auto last = (size_t) numFrames - 1;

    for (auto& stage : stages)
        stage.setCutoffAndGain (run.cutoff[last], run.gain[last]);

    feedback = run.feedback[last];
    wetMix = run.wetMix[last];
}
