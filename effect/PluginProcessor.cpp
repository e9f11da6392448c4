#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>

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

    outputFilters.add (new juce::SingleThreadedIIRFilter());
    outputFilters.add (new juce::SingleThreadedIIRFilter());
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

    // The last gain survives a re-preparation rather than returning to 0 dB.
    for (auto* filter : outputFilters)
        filter->setCoefficients (juce::IIRCoefficients::makePeakFilter (chainSampleRate, 400.0, 1.0, outputEqGain));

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

    for (auto* filter : outputFilters)
        filter->reset();
}

void TysAudioProcessor::setControlValues (float x, float y)
{
    distortion.x = x;
    distortion.injectionAmount = std::max (0.0f, 2.0f * x - 1.0f) * distortion.feedbackGain;

    distortion.firstStage.setX (x);

    distortion.ringMod.x = x;
    distortion.ringMod.update();

    distortion.phaser.setX (x);
    distortion.secondStage.setX (x);

    distortion.internalFilter.setControls (easeOut (x), y);
    distortion.ringMod.y = y;

    // The constant is 2.33, not 7/3.
    makeupGain = 3.0f - 2.33f * (1.0f - std::pow (1.0f - x, 16.0f)) + 0.25f * std::pow (x, 4.0f);
}

void TysAudioProcessor::updateOutputFilters (float x)
{
    if (eqUpdateCounter == 0)
    {
        const auto gain = juce::Decibels::decibelsToGain (-5.0f * std::sqrt (x));

        if (! approximatelyEqual (gain, outputEqGain))
        {
            outputEqGain = gain;

            for (auto* filter : outputFilters)
                filter->setCoefficients (juce::IIRCoefficients::makePeakFilter (chainSampleRate, 400.0, 1.0, gain));
        }
    }

    eqUpdateCounter = (eqUpdateCounter + 1) % eqUpdatePeriod;
}

void TysAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>& block)
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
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
            x = modX[hostSample];
            y = modY[hostSample];
        }
        else
        {
            x = xSmoother.getNextValue();
            y = ySmoother.getNextValue();
        }

        chainX = x = juce::jlimit (0.0f, 1.0f, x);
        chainY = y = juce::jlimit (0.0f, 1.0f, y);

        setControlValues (x, y);
        updateOutputFilters (x);

        const auto inLeft = left[i];
        const auto inRight = right[i];

        injection[0] = feedbackMemory[0];
        injection[1] = feedbackMemory[1];

        const auto mono = (inLeft + inRight) * 0.5f;
        const auto inputLevel = distortion.inputEnvelope.processSample (0, mono);

        // Negative feedback settings behave like 0: nothing is injected and the noise stays still.
        const auto amount = distortion.injectionAmount;

        if (amount > 0.0f)
        {
            const auto noise = (distortion.noiseSource.nextFloat() - 0.5f) * 3.0f;
            const auto bandNoise = distortion.noiseLowPass.processSample (0, distortion.noiseHighPass.processSample (0, noise));
            const auto e = std::min (inputLevel, 1.0f);
            const auto h = (3.0f * e + std::sqrt (e)) / 2.0f;

            for (auto& channelInjection : injection)
                channelInjection = bandNoise * amount * h + 5.0f * amount * h * channelInjection;
        }
        else
        {
            injection[0] = injection[1] = 0.0f;
        }

        auto vLeft = distortion.firstStage.processSample (0, inLeft) + injection[0];
        auto vRight = distortion.firstStage.processSample (1, inRight) + injection[1];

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
        vLeft = toneStack.processSample (0, vLeft) * makeupGain;
        vRight = toneStack.processSample (1, vRight) * makeupGain;

        // The feedback loop is exactly one sample long: this tap enters the next sample's injection.
        feedbackMemory[0] = feedbackLowPass2.processSample (0, feedbackLowPass1.processSample (0, vLeft));
        feedbackMemory[1] = feedbackLowPass2.processSample (1, feedbackLowPass1.processSample (1, vRight));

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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TysAudioProcessor();
}
