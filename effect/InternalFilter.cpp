/*
 * Sets up the mode-dependent envelope filter and turns a run of dry input and pad values into
 * cutoffs, gains and feedback for each sample. updateCutoffs fills the run arrays by frame index,
 * so it must finish before the signal of that run is filtered. It also leaves the last frame's
 * values in the filter objects and carries the envelope level over to the next run.
 */
#include "InternalFilter.h"

InternalFilter::InternalFilter()
{
    envelope.setLevelCalculationType (BallisticsFollower::LevelCalculationType::peak);
    envelope.setAttackTime (1.0f);
    envelope.setReleaseTime (500.0f);

    inputFilter.setType (FirstOrderFilter::Type::lowpass);
    lowPass.setType (StateVariableFilter::Type::lowpass);
    highPass.setType (StateVariableFilter::Type::highpass);

    for (auto& stage : ladder)
        stage.setType (FirstOrderFilter::Type::lowpass);
}

void InternalFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The follower sees the shared mono input only, whatever the channel count.
    envelope.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    inputFilter.prepare (spec);

    for (auto& stage : ladder)
        stage.prepare (spec);

    // The ladder feeds this back one sample late, so a stale value would leak into the first
    // sample after preparation.
    lastOutput = {};

    lowPass.prepare (spec);
    highPass.prepare (spec);

    cutoffLimit = (float) juce::jmin (highestCutoffFor (spec.sampleRate), 18000.0);
}

void InternalFilter::reset()
{
    envelope.reset();
    inputFilter.reset();

    for (auto& stage : ladder)
        stage.reset();

    lastOutput = {};

    lowPass.reset();
    highPass.reset();
}

void InternalFilter::snapToZero() noexcept
{
    envelope.snapToZero();
    inputFilter.snapToZero();
    lowPass.snapToZero();
    highPass.snapToZero();

    for (auto& stage : ladder)
        stage.snapToZero();
}

void InternalFilter::updateCutoffs (const float* mono, const float* shapedXs, const float* ys, int numFrames) noexcept
{
    // With no frames, the index of the last one would wrap round to a huge number.
    if (numFrames <= 0)
        return;

    // The follower and the notes, sample by sample; the wobble term needs the clamped input again.
    auto& notes = run.g;
    // g and h serve as scratch here: stateVariableGains overwrites both at the end, by when the
    // notes and the clamped input have been used.
    auto& clampedMono = run.h;
    auto level = envelope.yold[0];

    for (int i = 0; i < numFrames; ++i)
    {
        const auto c = juce::jlimit (-1.0f, 1.0f, mono[i]);
        clampedMono[(size_t) i] = c;
        // noteFor and depthFor are not passed these two values, so the members must be set first.
        shapedX = shapedXs[i];
        y = ys[i];
        notes[(size_t) i] = noteFor (envelope.next (level, c));
        // Holds the raw depth for now; the loops below turn it into the ladder feedback.
        run.feedback[(size_t) i] = depthFor();
    }

    envelope.yold[0] = level;
    blockmath::midiToHz (notes.data(), run.cutoff.data(), numFrames);

    for (int i = 0; i < numFrames; ++i)
        run.cutoff[(size_t) i] = juce::jmin (cutoffLimit, 1.5f * clampedMono[(size_t) i] + run.cutoff[(size_t) i]);

    // prepare gives the filters one common spec, so the first stage's rate serves them all.
    const auto rate = ladder[0].sampleRate;
    const auto last = (size_t) numFrames - 1;

    // Nuke needs the ladder alone; the other filters keep their old coefficients, as the ladder
    // does in the other modes.
    if (driveMode == DriveMode::nuke)
    {
        blockmath::onePoleGains (run.cutoff.data(), run.gain.data(), numFrames, rate);

        for (int i = 0; i < numFrames; ++i)
            run.feedback[(size_t) i] = ladderFeedbackFor (run.feedback[(size_t) i]);

        for (auto& stage : ladder)
            stage.setCutoffAndGain (run.cutoff[last], run.gain[last]);

        ladderFeedback = run.feedback[last];
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        const auto cutoff = run.cutoff[(size_t) i];
        // A cutoff of 1000 Hz gives 2000 Hz here and 500 Hz for the resonant pair; with the limit
        // at 18000 Hz, a cutoff of 12000 Hz gives 18000, not 24000.
        run.inputCutoff[(size_t) i] = juce::jlimit (20.0f, cutoffLimit, 2.0f * cutoff);
        run.halfCutoff[(size_t) i] = cutoff / 2.0f;
        // Reads the depth, so it must come before feedback is overwritten below.
        run.resonance[(size_t) i] = resonanceFor (run.feedback[(size_t) i]);
        run.inverseResonance[(size_t) i] = static_cast<float> (1.0 / run.resonance[(size_t) i]);
        run.feedback[(size_t) i] = ladderFeedbackFor (run.feedback[(size_t) i]);
    }

    blockmath::onePoleGains (run.inputCutoff.data(), run.inputGain.data(), numFrames, rate);
    blockmath::stateVariableGains (run.halfCutoff.data(), run.inverseResonance.data(), run.g.data(), run.h.data(), numFrames, rate);

    inputFilter.setCutoffAndGain (run.inputCutoff[last], run.inputGain[last]);

    for (auto* filter : { &lowPass, &highPass })
        filter->setCoefficients (run.halfCutoff[last], run.resonance[last], run.g[last], run.inverseResonance[last], run.h[last]);

    ladderFeedback = run.feedback[last];
}
