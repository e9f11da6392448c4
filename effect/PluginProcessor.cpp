#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

VorblaxProcessor::VorblaxProcessor()
{
    inputEnvelope.setAttackTime (1.0f);
    inputEnvelope.setReleaseTime (20.0f);
    inputEnvelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);

    noiseSource.setSeedRandomly();

    noiseHighPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    noiseHighPass.setCutoffFrequency (466.0f);
    noiseLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    noiseLowPass.setCutoffFrequency (932.0f);
}

void VorblaxProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const juce::dsp::ProcessSpec oneChannel { spec.sampleRate, spec.maximumBlockSize, 1 };
    inputEnvelope.prepare (oneChannel);
    noiseHighPass.prepare (oneChannel);
    noiseLowPass.prepare (oneChannel);

    firstStage.prepare (spec);
    internalFilter.prepare (spec);
    ringMod.prepare (spec);
    phaser.prepare (spec);
    secondStage.prepare (spec);

    feedbackInjection.assign (2, 0.0f);
}

void VorblaxProcessor::reset()
{
    inputEnvelope.reset();
    noiseHighPass.reset();
    noiseLowPass.reset();

    firstStage.reset();
    internalFilter.reset();
    ringMod.reset();
    phaser.reset();
    secondStage.reset();

    std::fill (feedbackInjection.begin(), feedbackInjection.end(), 0.0f);
}

void VorblaxProcessor::snapToZero() noexcept
{
    noiseHighPass.snapToZero();
    noiseLowPass.snapToZero();
    firstStage.snapToZero();
    internalFilter.snapToZero();
    phaser.snapToZero();
    secondStage.snapToZero();
}

TysAudioProcessor::TysAudioProcessor()
{
    auto cacheValue = [this] (const char* id) { return valueTreeState.getRawParameterValue (id); };
    effectValues = { cacheValue ("mode"), cacheValue ("RM"),  cacheValue ("drive"), cacheValue ("freq"),
                     cacheValue ("mod"),  cacheValue ("tone"), cacheValue ("fbk") };

    // A preset carries no over-sampling choice, so a new processor always lands here.
    if (oversamplingIndex != 1 || oversamplingLinearPhase)
    {
        oversamplingIndex = 1;
        oversamplingLinearPhase = false;
        updateOversampler();
    }

    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);

}

TysAudioProcessor::~TysAudioProcessor() = default;

juce::AudioProcessorEditor* TysAudioProcessor::createEditor()
{
    return new TysProcessorEditor (*this);
}

void TysAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec& spec)
{
    chainSampleRate = spec.sampleRate;

    distortion.prepare (spec);
    toneStack.prepare (spec);
    feedbackLowPass1.prepare (spec);
    feedbackLowPass2.prepare (spec);

    outputPeakShape = PeakShape (chainSampleRate);

    // The last gain survives a re-preparation rather than returning to 0 dB.
    for (auto& filter : outputFilters)
        filter.setCoefficients (outputPeakShape.coefficientsFor (outputEqGain));

    resetProcessors();
}

void TysAudioProcessor::updateProcessors()
{
    driveMode = juce::roundToInt (effectValues.mode->load());

    xTarget = effectValues.drive->load() * 0.01f;
    yTarget = effectValues.freq->load() * 0.01f;
    modAmount = effectValues.mod->load() * 0.01f;
    toneAmount = effectValues.tone->load() * 0.01f;
    feedbackGain = effectValues.feedback->load() * 0.01f * 1.125f;
    ringModOn = effectValues.ringMod->load() > 0.5f;

    setTargetApproximately (xSmoother, xTarget);
    setTargetApproximately (ySmoother, yTarget);

    // Only the envelope filter and the crush filter start over on a new mode.
    if (driveMode != distortion.driveMode)
    {
        distortion.driveMode = driveMode;
        distortion.firstStage.driveMode = driveMode;
        distortion.internalFilter.driveMode = driveMode;
        distortion.secondStage.driveMode = driveMode;
        distortion.internalFilter.reset();
        distortion.secondStage.clearCrushFilter();
    }

    distortion.phaser.setAmount (modAmount);

    distortion.ringMod.enabled = ringModOn;
    distortion.ringMod.update();

    distortion.feedbackGain = feedbackGain;
    distortion.injectionAmount = std::max (0.0f, 2.0f * distortion.x - 1.0f) * feedbackGain;

    toneStack.setTone (juce::jlimit (0.0f, 1.0f, toneAmount));
    toneStack.setSimpleMode (driveMode != DriveMode::blaster);

    parameterXY = { xTarget, yTarget };
}

void TysAudioProcessor::resetProcessors()
{
    eqUpdateCounter = 0;
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;

    const auto rampSteps = static_cast<int> (std::floor (chainSampleRate * rampLengthSeconds));
    xSmoother.reset (rampSteps);
    ySmoother.reset (rampSteps);

    distortion.reset();
    toneStack.reset();

    feedbackLowPass1.reset();
    feedbackLowPass2.reset();

    for (auto& filter : outputFilters)
        filter.reset();

    makeupX = eqX = -1.0f;
}

namespace
{
    bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }
}

TysAudioProcessor::PeakShape::PeakShape (double sampleRate) noexcept
{
    // As IIRCoefficients::makePeakFilter (sampleRate, 400 Hz, Q 1, gain) computes them.
    const auto omega = (juce::MathConstants<double>::twoPi * juce::jmax (400.0, 2.0)) / sampleRate;
    alpha = 0.5 * std::sin (omega) / 1.0;
    c2 = -2.0 * std::cos (omega);
}

juce::IIRCoefficients TysAudioProcessor::PeakShape::coefficientsFor (float gain) const noexcept
{
    const auto a = juce::jmax (0.0f, std::sqrt (gain));
    const auto alphaTimesA = alpha * a;
    const auto alphaOverA = alpha / a;
    return { 1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA };
}

void TysAudioProcessor::computeMakeupGains (int numFrames)
{
    // The gain depends on X alone: both powers of every X that moved, in one pass.
    auto changes = 0;
    auto previous = makeupX;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = run.x[(size_t) i];

        if (! sameBits (x, previous))
        {
            const auto c = (size_t) changes++;
            run.changedAt[c] = i;
            run.powBases[2 * c] = 1.0f - x;
            run.powExponents[2 * c] = 16.0f;
            run.powBases[2 * c + 1] = x;
            run.powExponents[2 * c + 1] = 4.0f;
            previous = x;
        }
    }

    blockmath::pow (run.powBases.data(), run.powExponents.data(), run.powers.data(), 2 * changes);
    auto next = 0;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto index = (size_t) i;

        if (next < changes && run.changedAt[(size_t) next] == i)
        {
            makeupX = run.x[index];

            // The constant is 2.33, not 7/3.
            makeupGain = 3.0f - 2.33f * (1.0f - run.powers[2 * (size_t) next]) + 0.25f * run.powers[2 * (size_t) next + 1];
            ++next;
        }

        run.makeupFrames[2 * index] = run.makeupFrames[2 * index + 1] = makeupGain;
    }
}

int TysAudioProcessor::takeOutputEqChanges (int numFrames)
{
    // juce::Decibels::decibelsToGain's floor.
    constexpr auto silentDecibels = -100.0f;

    // Where the peak filter looks at X (every eqUpdatePeriod samples, and only where X moved), the
    // gain decibelsToGain (-5 sqrt (x)) gives, with all the powers in one pass.
    auto looks = 0;
    auto counter = eqUpdateCounter;
    auto previous = eqX;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = run.x[(size_t) i];

        if (counter == 0 && ! sameBits (x, previous))
        {
            const auto u = (size_t) looks++;
            run.changedAt[u] = i;
            run.eqDecibels[u] = -5.0f * std::sqrt (x);
            run.powBases[u] = 10.0f;
            run.powExponents[u] = run.eqDecibels[u] * 0.05f;
            previous = x;
        }

        counter = counter + 1 == eqUpdatePeriod ? 0 : counter + 1;
    }

    eqUpdateCounter = counter;
    blockmath::pow (run.powBases.data(), run.powExponents.data(), run.powers.data(), looks);

    // New coefficients only where the gain moved; the same X gives the same gain, which the filters
    // already have or were found close to. Computed ahead, so the filter loop only loads them.
    auto changes = 0;

    for (int u = 0; u < looks; ++u)
    {
        const auto index = (size_t) u;
        eqX = run.x[(size_t) run.changedAt[index]];
        const auto gain = run.eqDecibels[index] > silentDecibels ? run.powers[index] : 0.0f;

        if (! approximatelyEqual (gain, outputEqGain))
        {
            outputEqGain = gain;
            const auto c = (size_t) changes++;
            run.eqChangeAt[c] = run.changedAt[index];
            run.eqCoefficients[c] = outputPeakShape.coefficientsFor (gain);
        }
    }

    if (changes > 0)
        for (auto& filter : outputFilters)
            filter.setCoefficients (run.eqCoefficients[(size_t) changes - 1]);

    return changes;
}

void TysAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>& block)
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (int start = 0; start < numSamples; start += maxRunLength)
        processRun (left + start, right + start, start, std::min (maxRunLength, numSamples - start));

    distortion.snapToZero();
    toneStack.snapToZero();
    feedbackLowPass1.snapToZero();
    feedbackLowPass2.snapToZero();

    // The last line inside the chain: the output filters read a non-finite sample as 0, so a state
    // gone non-finite would silence the chain for good without ever reaching the base's check. The
    // feedback tap carries the signal ahead of them.
    if (! (std::isfinite (feedbackMemory[0]) && std::isfinite (feedbackMemory[1])))
        resetProcessors();
}

void TysAudioProcessor::takePadValues (int firstSample, int numFrames)
{
    const auto* modX = modBuffer.getReadPointer (0);
    const auto* modY = modBuffer.getReadPointer (1);

    for (int i = 0; i < numFrames; ++i)
    {
        float x, y;

        if (modEnabled)
        {
            // Each host-rate value of the path is held for oversamplingFactor chain samples.
            const auto hostSample = (firstSample + i) / oversamplingFactor;
            x = modX[hostSample];
            y = modY[hostSample];
        }
        else
        {
            x = xSmoother.getNextValue();
            y = ySmoother.getNextValue();
        }

        run.x[(size_t) i] = juce::jlimit (0.0f, 1.0f, x);
        run.y[(size_t) i] = juce::jlimit (0.0f, 1.0f, y);
    }

    chainX = run.x[(size_t) numFrames - 1];
    chainY = run.y[(size_t) numFrames - 1];
}

void TysAudioProcessor::processRun (float* left, float* right, int firstSample, int numFrames)
{
    takePadValues (firstSample, numFrames);

    // The control laws of every sample.
    const auto feedbackGainNow = distortion.feedbackGain;
    run.injects = false;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto index = (size_t) i;
        const auto x = run.x[index];
        run.shapedX[index] = easeOut (x);

        // Negative feedback settings behave like 0: nothing is injected and the noise stays still.
        run.injectionAmount[index] = std::max (0.0f, 2.0f * x - 1.0f) * feedbackGainNow;
        run.injects = run.injects || run.injectionAmount[index] > 0.0f;

        run.xFrames[2 * index] = run.xFrames[2 * index + 1] = x;
    }

    computeMakeupGains (numFrames);

    const auto last = (size_t) numFrames - 1;
    distortion.x = run.x[last];
    distortion.injectionAmount = run.injectionAmount[last];
    distortion.secondStage.setControls (run.x.data(), numFrames);

    // The dry input: frames, its mono sum and the input level that scales the injection.
    auto level = distortion.inputEnvelope.yold[0];

    for (int i = 0; i < numFrames; ++i)
    {
        const auto index = (size_t) i;
        run.frames[2 * index] = left[i];
        run.frames[2 * index + 1] = right[i];
        run.mono[index] = (left[i] + right[i]) * 0.5f;
        run.inputLevel[index] = distortion.inputEnvelope.next (level, run.mono[index]);
    }

    distortion.inputEnvelope.yold[0] = level;

    // Everything that hears only the dry input and the pad runs ahead of the signal.
    distortion.internalFilter.updateCutoffs (run.mono.data(), run.shapedX.data(), run.y.data(), numFrames);
    distortion.ringMod.computeGains (run.mono.data(), run.x.data(), run.y.data(), run.ringGain.data(), numFrames);
    distortion.ringMod.y = run.y[last];
    distortion.phaser.advanceRun (run.x.data(), numFrames);
    toneStack.updateRun (numFrames);

    // The first stage sees the clean input: the injection is added after it.
    auto* frames = run.frames.data();
    distortion.firstStage.processFrames (run.xFrames.data(), frames, frames, numFrames);

    if (run.injects)
    {
        injectAndProcessSerially (numFrames);
    }
    else
    {
        distortion.feedbackInjection[0] = distortion.feedbackInjection[1] = 0.0f;

        // The envelope filter, the ring modulator and the phaser in one loop: each recursion waits
        // only for its own last sample, so the processor runs them side by side.
        auto filterState = distortion.internalFilter.beginRun();
        auto phaserState = distortion.phaser.beginRun();

        for (int i = 0; i < numFrames; ++i)
        {
            // No injection: adding its zeros keeps the signs of zeros as they were.
            auto v = loadPair (frames + 2 * i) + splat (0.0f);
            v = distortion.internalFilter.step (i, v, filterState);
            v = distortion.phaser.step (i, v * splat (run.ringGain[(size_t) i]), phaserState);
            storePair (frames + 2 * i, v);
        }

        distortion.internalFilter.endRun (filterState);
        distortion.phaser.endRun (phaserState);

        distortion.secondStage.shapeFrames (frames, numFrames);
        applyOutputFilters (numFrames);
    }

    blockmath::tanh (frames, frames, 2 * numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
}

void TysAudioProcessor::injectAndProcessSerially (int numFrames)
{
    const auto set = blockmath::activeInstructionSet();

    if (set == blockmath::InstructionSet::avx512)
        injectAndProcessSeriallyWithWideRegisters (numFrames);
    else if (set == blockmath::InstructionSet::avx2)
        injectAndProcessSeriallyWithAvx2 (numFrames);
    else
        injectAndProcessSeriallyOnAnySet (numFrames);
}

// The loop holds some thirty filter states besides the tanh's temporaries: with AVX-512's
// thirty-two vector registers far fewer of them wait in memory. The arithmetic is the same.
#if defined(__GNUC__)
[[gnu::target ("avx512f,avx512vl,avx512bw,avx512dq")]]
#endif
void TysAudioProcessor::injectAndProcessSeriallyWithWideRegisters (int numFrames)
{
    injectAndProcessSeriallyInline (numFrames);
}

// AVX2's three-operand forms spare the loop the register copies that SSE2's two-operand forms
// need; the arithmetic is the same (no FMA).
#if defined(__GNUC__)
[[gnu::target ("avx2")]]
#endif
void TysAudioProcessor::injectAndProcessSeriallyWithAvx2 (int numFrames)
{
    injectAndProcessSeriallyInline (numFrames);
}

void TysAudioProcessor::injectAndProcessSeriallyOnAnySet (int numFrames)
{
    injectAndProcessSeriallyInline (numFrames);
}

forcedinline void TysAudioProcessor::injectAndProcessSeriallyInline (int numFrames)
{
    auto* frames = run.frames.data();
    auto feedback = beginFeedbackTap();
    auto injection = splat (0.0f);
    auto filterState = distortion.internalFilter.beginRun();
    auto phaserState = distortion.phaser.beginRun();
    auto secondState = distortion.secondStage.beginRun();
    auto toneState = toneStack.beginRun();
    auto eq = beginOutputEq (numFrames);

    // juce::Random::nextFloat, with the seed in a register: a call would put the loop's filter
    // states through memory.
    auto seed = (std::uint64_t) distortion.noiseSource.getSeed();
    const auto nextNoise = [&seed]
    {
        seed = (seed * 0x5deece66dull + 11) & 0xffffffffffffull;
        const auto result = (float) (std::uint32_t) (seed >> 16) / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    for (int i = 0; i < numFrames; ++i)
    {
        const auto index = (size_t) i;
        const auto amount = run.injectionAmount[index];

        // An injecting sample adds (noise A) h + (5 A h) times the previous tap. The noise and the
        // scale hear only the dry input, so they are ready long before the tap, in time the loop
        // would otherwise spend waiting. Negative feedback settings behave like 0: nothing is
        // injected and the noise stays still.
        if (amount > 0.0f)
        {
            const auto noise = (nextNoise() - 0.5f) * 3.0f;
            const auto bandNoise = distortion.noiseLowPass.processSample (0, distortion.noiseHighPass.processSample (0, noise));
            const auto e = std::min (run.inputLevel[index], 1.0f);
            const auto h = (3.0f * e + std::sqrt (e)) / 2.0f;
            injection = splat (bandNoise * amount * h) + splat (5.0f * amount * h) * feedback.tap;
        }
        else
        {
            injection = splat (0.0f);
        }

        auto v = loadPair (frames + 2 * i) + injection;
        v = distortion.internalFilter.step (i, v, filterState);
        v = distortion.phaser.step (i, v * splat (run.ringGain[index]), phaserState);
        v = distortion.secondStage.step (i, v, secondState);
        v = toneStack.step (i, v, toneState) * loadPair (run.makeupFrames.data() + 2 * i);

        // The feedback loop is exactly one sample long: this tap enters the next sample's injection.
        feedbackTapStep (feedback, v);

        // The output peak filter waits only for its own states, so it too runs in the loop's spare time.
        storePair (frames + 2 * i, outputEqStep (eq, i, v));
    }

    distortion.noiseSource.setSeed ((juce::int64) seed);
    distortion.internalFilter.endRun (filterState);
    distortion.phaser.endRun (phaserState);
    distortion.secondStage.endRun (secondState);
    toneStack.endRun (toneState);
    endOutputEq (eq);
    endFeedbackTap (feedback);
    distortion.feedbackInjection[0] = leftOf (injection);
    distortion.feedbackInjection[1] = rightOf (injection);
}

void TysAudioProcessor::applyOutputFilters (int numFrames)
{
    auto* frames = run.frames.data();

    // The rest of the chain ahead of the output filter, as the sample-by-sample path runs it: the
    // second stage's output filters and the tone stack, then the make-up gain and the feedback tap.
    auto secondState = distortion.secondStage.beginOutput();
    auto toneState = toneStack.beginRun();

    for (int i = 0; i < numFrames; ++i)
        storePair (frames + 2 * i, toneStack.step (i, distortion.secondStage.outputStep (i, loadPair (frames + 2 * i), secondState), toneState));

    distortion.secondStage.endOutput (secondState);
    toneStack.endRun (toneState);

    auto eq = beginOutputEq (numFrames);
    auto feedback = beginFeedbackTap();

    for (int i = 0; i < numFrames; ++i)
    {
        const auto t = loadPair (frames + 2 * i) * loadPair (run.makeupFrames.data() + 2 * i);
        feedbackTapStep (feedback, t);
        storePair (frames + 2 * i, outputEqStep (eq, i, t));
    }

    endOutputEq (eq);
    endFeedbackTap (feedback);
}

TysAudioProcessor::FeedbackTapRun TysAudioProcessor::beginFeedbackTap() const noexcept
{
    return { feedbackLowPass1.loadState(), feedbackLowPass2.loadState(), splat (feedbackLowPass1.G), splat (feedbackLowPass2.G),
             loadPair (feedbackMemory) };
}

forcedinline void TysAudioProcessor::feedbackTapStep (FeedbackTapRun& feedback, Pair output) const noexcept
{
    feedback.tap = feedbackLowPass2.step (feedbackLowPass1.step (output, feedback.first, feedback.firstGain), feedback.second,
                                          feedback.secondGain);
}

void TysAudioProcessor::endFeedbackTap (const FeedbackTapRun& feedback) noexcept
{
    feedbackLowPass1.storeState (feedback.first);
    feedbackLowPass2.storeState (feedback.second);
    storePair (feedbackMemory, feedback.tap);
}

TysAudioProcessor::OutputEqRun TysAudioProcessor::beginOutputEq (int numFrames)
{
    const auto& left = outputFilters[0];
    const auto& right = outputFilters[1];
    OutputEqRun eq { pairOf (left.v1, right.v1), pairOf (left.v2, right.v2), left.pairCoefficients() };
    eq.changes = takeOutputEqChanges (numFrames);
    return eq;
}

forcedinline Pair TysAudioProcessor::outputEqStep (OutputEqRun& eq, int index, Pair input) const noexcept
{
    if (eq.nextChange < eq.changes && run.eqChangeAt[(size_t) eq.nextChange] == index)
        eq.coefficients = BiquadFilter::pairCoefficientsOf (run.eqCoefficients[(size_t) eq.nextChange++]);

    return BiquadFilter::step (input, eq.s1, eq.s2, eq.coefficients);
}

void TysAudioProcessor::endOutputEq (const OutputEqRun& eq) noexcept
{
    outputFilters[0].v1 = leftOf (eq.s1);
    outputFilters[1].v1 = rightOf (eq.s1);
    outputFilters[0].v2 = leftOf (eq.s2);
    outputFilters[1].v2 = rightOf (eq.s2);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TysAudioProcessor();
}
