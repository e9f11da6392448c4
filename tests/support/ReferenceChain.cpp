/*
 * Renders a stereo distortion effect one sample at a time. Preparing sizes and tunes the stages
 * for the chain's sample rate and ends in a reset; updateProcessors then turns parameter values
 * into targets and mode switches. In processAudioBlock, X and Y are ramped or read from a
 * modulation buffer, pushed into the stages, and the audio runs through first drive, envelope
 * filter, ring modulator, phaser, second drive, tone stack and output peak filter. A filtered tap
 * after the tone stack is kept in feedbackMemory and injected after the first drive on the next
 * sample, so the samples depend on one another and must run in order.
 */
#include "ReferenceChain.h"

#include <cmath>

namespace reference
{
DistFirstStage::DistFirstStage()
{
    // Bounded by tanh (1), about 0.76, however large the drive: v = 1 gives tanh (0.762) = 0.642.
    // The lambda captures nothing, so it converts to the plain function pointer that the member
    // is.
    shaper = [] (float v) { return std::tanh (std::tanh (v)); };

    // Type and cutoff are set once here; prepare keeps them and only recomputes the coefficients
    // for the new rate.
    highPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    highPass.setCutoffFrequency (30.0f);
}

void DistFirstStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    highPass.prepare (spec);
}

void DistFirstStage::reset()
{
    highPass.reset();
}

void DistFirstStage::snapToZero() noexcept
{
    highPass.snapToZero();
}

namespace
{
    // Shared by the constructor and prepare, which starts from this value again so that a limit
    // from an earlier low rate does not stick.
    constexpr float crushCutoff = 10000.0f;
}

DistSecondStage::DistSecondStage()
{
    crushFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    crushFilter.setCutoffFrequency (crushCutoff);
    crushFilter.setResonance (0.707f);

    lowBand.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowBand.setCutoffFrequency (100.0f);

    midBand.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    midBand.setCutoffFrequency (2800.0f);

    dcBlocker.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    dcBlocker.setCutoffFrequency (30.0f);

    outputLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
}

void DistSecondStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    crushFilter.prepare (spec);
    lowBand.prepare (spec);
    midBand.prepare (spec);
    dcBlocker.prepare (spec);
    outputLowPass.prepare (spec);

    // The filters must already know the new rate when their cutoffs are set. The limit takes over
    // from the 10 kHz crush cutoff below about 20.8 kHz: at 16000 Hz it is 7680 Hz. The output
    // low-pass tops out at about 19912 Hz, so at 44100 Hz (limit 21168 Hz) its own law still
    // decides. outputCutoffLimit has to be set before the setX call below, which clamps with it.
    const auto limit = highestCutoffFor (spec.sampleRate);
    crushFilter.setCutoffFrequency ((float) std::min (limit, (double) crushCutoff));
    outputCutoffLimit = (float) std::min (limit, (double) midiToHz (135.0f));

    // Valid coefficients at the new rate even before the next setX.
    setX (x);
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
    // This filter runs only in drive mode 1, so its state would otherwise date from the last time
    // that mode was active.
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

InternalFilter::InternalFilter()
{
    // Peak mode follows the rectified input. The times are in milliseconds: the level rises within
    // about 1 ms and falls slowly over 500 ms, so the cutoff sweeps back gently after a hit.
    envelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelope.setAttackTime (1.0f);
    envelope.setReleaseTime (500.0f);

    inputFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);

    // Four one-pole low-passes that drive mode 2 runs in series, each stage feeding the next. The
    // OwnedArray deletes them.
    for (int i = 0; i < 4; ++i)
        ladder.add (new juce::dsp::FirstOrderTPTFilter<float>())->setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
}

void InternalFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The follower sees the shared mono input only, whatever the channel count.
    envelope.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    inputFilter.prepare (spec);

    for (auto* stage : ladder)
        stage->prepare (spec);

    // processSample indexes this by channel without a check, so it must be sized here first; doing
    // it now also keeps allocation out of the audio loop.
    lastOutput.assign (spec.numChannels, 0.0f);

    lowPass.prepare (spec);
    highPass.prepare (spec);

    // 18 kHz applies from a chain rate of 37500 Hz upwards; below that 0.48 of the rate is lower,
    // for example 10584 Hz at 22050 Hz.
    cutoffLimit = (float) juce::jmin (highestCutoffFor (spec.sampleRate), 18000.0);
}

void InternalFilter::reset()
{
    envelope.reset();
    inputFilter.reset();

    for (auto* stage : ladder)
        stage->reset();

    // The ladder's feedback reads this value on the next sample, so leaving it would push an old
    // output into the freshly cleared stages.
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    lowPass.reset();
    highPass.reset();
}

void InternalFilter::snapToZero() noexcept
{
    envelope.snapToZero();
    inputFilter.snapToZero();
    lowPass.snapToZero();
    highPass.snapToZero();

    for (auto* stage : ladder)
        stage->snapToZero();
}

DirtyRingMod::DirtyRingMod()
{
    envelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelope.setAttackTime (1.0f);
    envelope.setReleaseTime (500.0f);
}

void DirtyRingMod::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    inverseSampleRate = 1.0f / sampleRate;

    // One follower for the mono input, whatever the channel count of the chain.
    envelope.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    // The argument is a number of steps, 4800 at 48 kHz for the 0.1 s ramp. Resetting a
    // SmoothedValue also makes it jump to its present target, so no ramp is in progress
    // afterwards.
    depth.reset ((int) std::floor (0.1 * sampleRate));
    phase = 0.0f;
}

void DirtyRingMod::reset()
{
    // Repeated from prepare so that a reset on its own also ends a running depth ramp at its
    // target.
    depth.reset ((int) std::floor (0.1 * sampleRate));
    envelope.reset();
    phase = 0.0f;
}

namespace
{
// Hold periods are whole samples; ties go to the even neighbour, as 44100 / 1.6 = 27562.5 does.
int holdPeriodFor (float quotient) noexcept
{
    // 27562.5 becomes 27562 in the default rounding mode. The lower bound keeps a hold, and the
    // ramp of the same length, at one sample or more.
    return std::max (1, (int) std::nearbyint (quotient));
}
} // namespace

Phaser::Phaser()
{
    // Two stages in series, both moved to the same cutoff by advance.
    for (int i = 0; i < 2; ++i)
    {
        auto* stage = stages.add (new juce::dsp::FirstOrderTPTFilter<float>());
        stage->setType (juce::dsp::FirstOrderTPTFilterType::allpass);
    }
}

void Phaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    lastOutput.resize ((size_t) spec.numChannels);

    for (auto* stage : stages)
        stage->prepare (spec);

    // Must precede reset, which derives the LFO step and the hold periods from it. reset also
    // zeroes lastOutput, whose old values the resize above keeps.
    sampleRate = (float) spec.sampleRate;
    reset();
}

void Phaser::reset()
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    for (auto* stage : stages)
        stage->reset();

    // The phase counts cycles from 0 to 1: at 0.2 Hz and 48 kHz it moves by about 0.0000042 per
    // sample, one sweep in 5 s.
    lfoIncrement = lfoRate / sampleRate;

    // A quarter and an eighth of an LFO cycle: 60000 and 30000 samples at 48 kHz.
    holdPeriod1 = holdPeriodFor (sampleRate / (4.0f * lfoRate));
    holdPeriod2 = holdPeriodFor (sampleRate / (8.0f * lfoRate));

    // The ramp is as long as the hold, so a wanderer reaches its random target just as advance
    // draws the next one and moves without steps or pauses.
    hold1.reset (holdPeriod1);
    hold2.reset (holdPeriod2);

    holdCounter1 = 0;
    holdCounter2 = 0;
}

ToneStack::ToneStack()
{
    lowFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    highFilter.setType (juce::dsp::FirstOrderTPTFilterType::highpass);

    bassFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    bassFilter.setCutoffFrequency (75.0f);
    lowMidFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowMidFilter.setCutoffFrequency (750.0f);
    presenceFilter.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    presenceFilter.setCutoffFrequency (3000.0f);

    // lowFilter and highFilter get their first cutoffs here, from the default tone of 0.5.
    applyToneLaws();
}

double ToneStack::shelfFrequencyFor (double sampleRate) noexcept
{
    // 10 kHz unless the rate is too low for it: at 16000 Hz the shelf moves down to 7680 Hz.
    return juce::jmin (shelfFrequency, highestCutoffFor (sampleRate));
}

void ToneStack::prepare (const juce::dsp::ProcessSpec& spec)
{
    lowFilter.prepare (spec);
    highFilter.prepare (spec);
    bassFilter.prepare (spec);
    lowMidFilter.prepare (spec);
    presenceFilter.prepare (spec);

    // Both channels share the coefficients, but each needs its own filter object because the state
    // differs.
    const auto shelf = juce::IIRCoefficients::makeHighShelf (spec.sampleRate, shelfFrequencyFor (spec.sampleRate),
                                                             shelfQ, shelfGain);
    shelfLeft.setCoefficients (shelf);
    shelfRight.setCoefficients (shelf);

    // Takes effect at the next reset, which the chain runs right after preparing.
    rampSteps = juce::roundToInt (0.1f * (float) spec.sampleRate);
}

void ToneStack::reset()
{
    // Jumps to the target and ends any ramp. The laws must be applied again right after, since
    // updateTone does nothing while the smoother rests and the gains would stay at the old tone.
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

// Derives the values of both modes from toneValue, which must lie in 0..1 because of the square
// root. Simple mode: t = 0 gives cutoffs of 200 and 800 Hz with gains 0.75 and 0, t = 0.5 gives
// 400 and 800 Hz with 0.5 and 0.5, t = 1 gives 400 and 2000 Hz with 0 and 0.75. For the three-band
// blend, t = 0.5 gives blendGain = 1 - 0.95 * 0.707 = 0.328 and presenceGain = 1.75 * 0.672 =
// 1.176.
void ToneStack::applyToneLaws() noexcept
{
    const auto t = toneValue;

    lowCutoff = 200.0f + 200.0f * juce::jmin (1.0f, 2.0f * t);
    highCutoff = 2000.0f - 1200.0f * juce::jmin (1.0f, 2.0f * (1.0f - t));
    lowGain = juce::jmin (0.75f, 1.0f - t);
    highGain = juce::jmin (0.75f, t);

    lowFilter.setCutoffFrequency (lowCutoff);
    highFilter.setCutoffFrequency (highCutoff);

    const auto rootT = std::sqrt (t);
    blendGain = juce::jmin (0.5f, 1.0f - 0.95f * rootT);
    presenceGain = (0.5f * t + 1.5f) * juce::jmin (0.75f, 0.95f * rootT);
}

void ToneStack::updateTone() noexcept
{
    // The check comes before the step, so the ramp's last step, which lands on the target, still
    // updates the laws.
    if (! toneSmoother.isSmoothing())
        return;

    toneValue = juce::jlimit (0.0f, 1.0f, toneSmoother.getNextValue());
    applyToneLaws();
}

float ToneStack::processSample (int channel, float input) noexcept
{
    if (simpleMode)
        return lowFilter.processSample (channel, input) * lowGain
             + highFilter.processSample (channel, input) * highGain;

    // The shelves' locks only guard coefficient changes and resets off the audio thread.
    auto& shelf = channel == 0 ? shelfLeft : shelfRight;
    const auto u = shelf.processSingleSampleRaw (input);
    // a holds what lies below 750 Hz, b what lies below 75 Hz and p what lies above 3 kHz, all
    // taken from the shelved signal; u - a is the part above 750 Hz. The deepest bass is in both a
    // and b and so counts twice: a steady input of 1 settles at a = b = 1 and p = 0, which gives
    // 0.75 * 0.328 * 3 = 0.74 at t = 0.5.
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
    // updateProcessors calls this on every run; without the early return each call would clear the
    // filters and cut the tone ramp short.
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

VorblaxProcessor::VorblaxProcessor()
{
    // Scales the injected noise and feedback. Its 20 ms release lets the injection fade soon after
    // the input stops, unlike the 500 ms followers of the filter and the ring modulator.
    inputEnvelope.setAttackTime (1.0f);
    inputEnvelope.setReleaseTime (20.0f);
    inputEnvelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);

    // Noise differs between instances, so renders with injection can match sample for sample only
    // if this generator is given a fixed seed.
    noiseSource.setSeedRandomly();

    // Together the two filters keep a band one octave wide, 466 to 932 Hz.
    noiseHighPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    noiseHighPass.setCutoffFrequency (466.0f);
    noiseLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    noiseLowPass.setCutoffFrequency (932.0f);
}

void VorblaxProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The input follower and the noise are mono and only ever run as channel 0; the stages below
    // take the full spec.
    const juce::dsp::ProcessSpec oneChannel { spec.sampleRate, spec.maximumBlockSize, 1 };
    inputEnvelope.prepare (oneChannel);
    noiseHighPass.prepare (oneChannel);
    noiseLowPass.prepare (oneChannel);

    firstStage.prepare (spec);
    internalFilter.prepare (spec);
    ringMod.prepare (spec);
    phaser.prepare (spec);
    secondStage.prepare (spec);

    // Always two entries, because processAudioBlock writes a left and a right injection.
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
    // Positional: the order must match the members of EffectParameterValues. All are the same
    // pointer type, so a swapped pair would still compile.
    effectValues = { cacheValue ("mode"), cacheValue ("RM"),  cacheValue ("drive"), cacheValue ("freq"),
                     cacheValue ("mod"),  cacheValue ("tone"), cacheValue ("fbk") };

    // A preset carries no over-sampling choice, so a new processor always lands here.
    if (oversamplingIndex != 1 || oversamplingLinearPhase)
    {
        oversamplingIndex = 1;
        oversamplingLinearPhase = false;
        updateOversampler();
    }

    // At an even mix dry and wet are both about 3 dB down, which keeps the power of unrelated
    // signals roughly constant.
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);

    // One filter per channel, left first, as processAudioBlock indexes them.
    outputFilters.add (new juce::SingleThreadedIIRFilter());
    outputFilters.add (new juce::SingleThreadedIIRFilter());
}

TysAudioProcessor::~TysAudioProcessor() = default;

juce::AudioProcessorEditor* TysAudioProcessor::createEditor()
{
    // JUCE's generic parameter view; the caller takes ownership of it.
    return new juce::GenericAudioProcessorEditor (*this);
}

void TysAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec& spec)
{
    // Stored first: the peak filter below and the ramp lengths in resetProcessors are computed
    // from it.
    chainSampleRate = spec.sampleRate;

    distortion.prepare (spec);
    toneStack.prepare (spec);
    // The constructor gives these two neither type nor cutoff, so they run with JUCE's defaults, a
    // low-pass at 1 kHz.
    feedbackLowPass1.prepare (spec);
    feedbackLowPass2.prepare (spec);

    // The last gain survives a re-preparation rather than returning to 0 dB.
    for (auto* filter : outputFilters)
        filter->setCoefficients (juce::IIRCoefficients::makePeakFilter (chainSampleRate, 400.0, 1.0, outputEqGain));

    resetProcessors();
}

void TysAudioProcessor::updateProcessors()
{
    driveMode = juce::roundToInt (effectValues.mode->load());

    // Percentages become fractions: a drive of 80 gives 0.8, and a feedback of 100 gives 1.125.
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
        // The stages hold their own copies of the mode and must change together. The clearing that
        // follows is needed because a filter branch stands still while another mode runs and would
        // resume from old state.
        distortion.driveMode = driveMode;
        distortion.firstStage.driveMode = driveMode;
        distortion.internalFilter.driveMode = driveMode;
        distortion.secondStage.driveMode = driveMode;
        distortion.internalFilter.reset();
        distortion.secondStage.clearCrushFilter();
    }

    distortion.phaser.setAmount (modAmount);

    distortion.ringMod.enabled = ringModOn;
    // Reads enabled, so it has to follow the assignment. Switching the modulator therefore fades
    // its depth instead of jumping.
    distortion.ringMod.update();

    distortion.feedbackGain = feedbackGain;
    distortion.injectionAmount = std::max (0.0f, 2.0f * distortion.x - 1.0f) * feedbackGain;

    // The tone target goes in before the mode: if setSimpleMode switches, its reset jumps straight
    // to this new tone. A change between modes 1 and 2 stays in simple mode and resets nothing.
    toneStack.setTone (juce::jlimit (0.0f, 1.0f, toneAmount));
    toneStack.setSimpleMode (driveMode != 0);

    parameterXY = { xTarget, yTarget };
}

void TysAudioProcessor::resetProcessors()
{
    // At 0 the very next sample re-evaluates the output peak filter.
    eqUpdateCounter = 0;
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;

    const auto rampSteps = static_cast<int> (std::floor (chainSampleRate * rampLengthSeconds));
    // Both smoothers land on their targets, so processing resumes at the current X and Y without a
    // ramp.
    xSmoother.reset (rampSteps);
    ySmoother.reset (rampSteps);

    distortion.reset();
    toneStack.reset();

    feedbackLowPass1.reset();
    feedbackLowPass2.reset();

    for (auto* filter : outputFilters)
        filter->reset();
}

// Expects x and y already clamped to 0..1. makeupGain falls from 3.0 at x = 0 to about 0.69 at x =
// 0.5 and rises again to 0.92 at x = 1.
void TysAudioProcessor::setControlValues (float x, float y)
{
    distortion.x = x;
    // Injection starts only above the middle of X: x = 0.5 gives 0, and x = 0.75 with a feedback
    // gain of 0.5 gives 0.5 * 0.5 = 0.25.
    distortion.injectionAmount = std::max (0.0f, 2.0f * x - 1.0f) * distortion.feedbackGain;

    distortion.firstStage.setX (x);

    // update computes the depth target from x, so x is set first; y only affects the frequency,
    // which nextGain reads directly.
    distortion.ringMod.x = x;
    distortion.ringMod.update();

    distortion.phaser.setX (x);
    distortion.secondStage.setX (x);

    // The filter takes the curved X: x = 0.5 arrives as 0.75.
    distortion.internalFilter.setControls (easeOut (x), y);
    distortion.ringMod.y = y;

    // The constant is 2.33, not 7/3.
    makeupGain = 3.0f - 2.33f * (1.0f - std::pow (1.0f - x, 16.0f)) + 0.25f * std::pow (x, 4.0f);
}

void TysAudioProcessor::updateOutputFilters (float x)
{
    if (eqUpdateCounter == 0)
    {
        // A cut at 400 Hz that deepens with X: -2.5 dB (gain 0.75) at x = 0.25 and -5 dB (gain
        // 0.56) at x = 1. x must not be negative.
        const auto gain = juce::Decibels::decibelsToGain (-5.0f * std::sqrt (x));

        // Coefficients are recomputed only when the gain has moved, which spares the work while X
        // rests.
        if (! approximatelyEqual (gain, outputEqGain))
        {
            outputEqGain = gain;

            for (auto* filter : outputFilters)
                filter->setCoefficients (juce::IIRCoefficients::makePeakFilter (chainSampleRate, 400.0, 1.0, gain));
        }
    }

    // Counts 0, 1, 0, 1 with a period of 2. The period must stay above 0 for the remainder to be
    // defined.
    eqUpdateCounter = (eqUpdateCounter + 1) % eqUpdatePeriod;
}

void TysAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>& block)
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    // Works in place on exactly two channels, so the block must have both.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto* modX = modBuffer.getReadPointer (0);
    const auto* modY = modBuffer.getReadPointer (1);
    auto& injection = distortion.feedbackInjection;

    for (int i = 0; i < numSamples; ++i)
    {
        float x, y;

        if (modEnabled)
        {
            // Each host-rate value of the path is held for oversamplingFactor chain samples.
            const auto hostSample = i / oversamplingFactor;
            // With a factor of 2, chain samples 0 and 1 read entry 0, and samples 2 and 3 read
            // entry 1.
            x = modX[hostSample];
            y = modY[hostSample];
        }
        else
        {
            // The smoothers advance only on this branch; during modulation they stand still and
            // later carry on from where they stopped.
            x = xSmoother.getNextValue();
            y = ySmoother.getNextValue();
        }

        // The square root and the power laws behind X rely on this range, whichever source the
        // value came from.
        chainX = x = juce::jlimit (0.0f, 1.0f, x);
        chainY = y = juce::jlimit (0.0f, 1.0f, y);

        setControlValues (x, y);
        updateOutputFilters (x);

        // Both inputs are read before the outputs overwrite them at the end of the loop body.
        const auto inLeft = left[i];
        const auto inRight = right[i];

        injection[0] = feedbackMemory[0];
        injection[1] = feedbackMemory[1];

        // The dry mono level drives three followers: the injection, the filter cutoff and the ring
        // modulator's frequency.
        const auto mono = (inLeft + inRight) * 0.5f;
        const auto inputLevel = distortion.inputEnvelope.processSample (0, mono);

        // Negative feedback settings behave like 0: nothing is injected and the noise stays still.
        const auto amount = distortion.injectionAmount;

        if (amount > 0.0f)
        {
            // Uniform noise between -1.5 and 1.5.
            const auto noise = (distortion.noiseSource.nextFloat() - 0.5f) * 3.0f;
            const auto bandNoise = distortion.noiseLowPass.processSample (0, distortion.noiseHighPass.processSample (0, noise));
            // h goes from 0 in silence to 2 at full level, so neither noise nor feedback is
            // injected without input. For e = 0.25, h = (0.75 + 0.5) / 2 = 0.625; with an amount
            // of 0.25 the noise is then weighted by 0.16 and the feedback tap by 0.78.
            const auto e = std::min (inputLevel, 1.0f);
            const auto h = (3.0f * e + std::sqrt (e)) / 2.0f;

            for (auto& channelInjection : injection)
                channelInjection = bandNoise * amount * h + 5.0f * amount * h * channelInjection;
        }
        else
        {
            // Needed because the entries already hold the feedback tap copied in above.
            injection[0] = injection[1] = 0.0f;
        }

        // The injection joins after the first shaper, so it is not limited by that stage's tanh.
        auto vLeft = distortion.firstStage.processSample (0, inLeft) + injection[0];
        auto vRight = distortion.firstStage.processSample (1, inRight) + injection[1];

        // The calls that take mono, and the phaser's advance, step followers, phases and counters,
        // so they run once per sample and never per channel.
        distortion.internalFilter.updateCutoff (mono);
        vLeft = distortion.internalFilter.processSample (0, vLeft);
        vRight = distortion.internalFilter.processSample (1, vRight);

        const auto ring = distortion.ringMod.nextGain (mono);
        vLeft *= ring;
        vRight *= ring;

        distortion.phaser.advance();
        vLeft = distortion.phaser.processSample (0, vLeft);
        vRight = distortion.phaser.processSample (1, vRight);

        vLeft = distortion.secondStage.processSample (0, vLeft);
        vRight = distortion.secondStage.processSample (1, vRight);

        toneStack.updateTone();
        // The makeup gain sits ahead of the feedback tap, so it is part of the loop's gain; the
        // peak filter and the final tanh are outside the loop.
        vLeft = toneStack.processSample (0, vLeft) * makeupGain;
        vRight = toneStack.processSample (1, vRight) * makeupGain;

        // The feedback loop is exactly one sample long: this tap enters the next sample's injection.
        feedbackMemory[0] = feedbackLowPass2.processSample (0, feedbackLowPass1.processSample (0, vLeft));
        feedbackMemory[1] = feedbackLowPass2.processSample (1, feedbackLowPass1.processSample (1, vRight));

        // The tanh keeps the output within -1 and 1 whatever the gains before it.
        left[i] = std::tanh (outputFilters.getUnchecked (0)->processSingleSampleRaw (vLeft));
        right[i] = std::tanh (outputFilters.getUnchecked (1)->processSingleSampleRaw (vRight));
    }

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

} // namespace reference
