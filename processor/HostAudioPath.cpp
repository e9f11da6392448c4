#include "PluginProcessorBase.h"

#include <cmath>
#include <limits>

namespace
{
    // Hosts do send garbage: an uninitialised buffer, a broken plug-in before this one. A sample
    // beyond this bound is no signal; it is read as 0 like a non-finite one, so that no filter,
    // smoother, meter or delay line of the path takes it into its state.
    constexpr float inputMagnitudeLimit = 1.0e4f;

    // Counts without branching, so the check of a normal block costs a pass of compares and leaves
    // the samples untouched; NaN fails the comparison and is counted too.
    int countBeyond (const float* samples, int numSamples, float limit) noexcept
    {
        int count = 0;

        for (int i = 0; i < numSamples; ++i)
            count += std::abs (samples[i]) <= limit ? 0 : 1;

        return count;
    }

    void replaceSamplesBeyondLimit (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            if (countBeyond (samples, numSamples, inputMagnitudeLimit) == 0)
                continue;

            for (int i = 0; i < numSamples; ++i)
                if (! (std::abs (samples[i]) <= inputMagnitudeLimit))
                    samples[i] = 0.0f;
        }
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (countBeyond (buffer.getReadPointer (channel), numSamples, std::numeric_limits<float>::max()) != 0)
                return false;

        return true;
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
    {
        return numSamples > 0 ? buffer.getMagnitude (channel, 0, numSamples) : 0.0f;
    }

    // Channel 1 of the working copy is the host's second channel, or the first again for a mono input.
    void copyInputToWorkBuffer (const juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& workBuffer,
                                int numInputs, int numSamples)
    {
        workBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);
        workBuffer.copyFrom (1, 0, buffer, numInputs >= 2 ? 1 : 0, 0, numSamples);
    }
}

void TessaEffectProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;
    hostBlockSize = maximumExpectedSamplesPerBlock;
    oversampledSpec = { sampleRate, static_cast<juce::uint32> (juce::jmax (0, maximumExpectedSamplesPerBlock)), 2 };

    workBuffer.setSize (2, maximumExpectedSamplesPerBlock, false, false, false);
    modBuffer.setSize (2, maximumExpectedSamplesPerBlock, false, false, false);

    bypassDelay.prepare (oversampledSpec);
    bypassDelay.reset();

    // The gains and the mix start at the parameters' values, so the first block already plays the
    // loaded settings instead of ramping from the ones of construction.
    frameworkParameterListener.changePending.store (false);
    readFrameworkParameters();
    smoothersStartAtTarget = true;

    dryWetMixer.prepare (oversampledSpec);

    inputGain.reset (sampleRate, rampLengthSeconds);
    outputGain.reset (sampleRate, rampLengthSeconds);

    inputLoudness.prepare (oversampledSpec);
    outputLoudness.prepare (oversampledSpec);

    playbackPosition = 0.0f;

    const auto t = std::tan (juce::MathConstants<double>::pi * 500.0 / sampleRate);
    pointSmoothing = static_cast<float> (t / (1.0 + t));

    updateOversampler();
}

void TessaEffectProcessor::readFrameworkParameters()
{
    effectOn = frameworkValues.mainOn->load() > 0.5f;

    wetProportion = frameworkValues.mix->load() * 0.01f;
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, effectOn ? wetProportion : 0.0f));

    inputGain.setTargetValue (effectOn ? juce::Decibels::decibelsToGain (frameworkValues.mainIn->load()) : 1.0f);
    outputGain.setTargetValue (effectOn ? juce::Decibels::decibelsToGain (frameworkValues.mainOut->load()) : 1.0f);

    modEnabled = frameworkValues.modOn->load() > 0.5f;

    const auto rateIndex = juce::jlimit (0, static_cast<int> (FrameworkParameters::modRateLookup.size()) - 1,
                                         static_cast<int> (frameworkValues.modRate->load()));
    beatsPerCycle = FrameworkParameters::modRateLookup[static_cast<size_t> (rateIndex)];
}

void TessaEffectProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A single try, never a wait: a running over-sampler rebuild costs this block, not the deadline.
    if (audioBusyFlag.exchange (true))
    {
        buffer.clear();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    if (frameworkParameterListener.changePending.exchange (false))
        readFrameworkParameters();

    // A state loaded after prepareToPlay is still in place from the first sample; from then on
    // every change ramps.
    if (smoothersStartAtTarget && numSamples > 0)
    {
        inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
        outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());
        dryWetMixer.reset();
        smoothersStartAtTarget = false;
    }

    if (effectParameterListener.changePending.exchange (false))
        updateProcessors();

    takeModulationHandOver();

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numSamples > 0)
    {
        copyInputToWorkBuffer (buffer, workBuffer, numInputs, numSamples);
        replaceSamplesBeyondLimit (workBuffer, numSamples);
    }

    playModulationPath (numSamples);

    if (meterResetRequest.exchange (false))
    {
        inputLoudness.reset();
        outputLoudness.reset();
        loudnessDelta.store (0.0f);
    }

    // Keeps the bypass path filled with the latest input, so switching to bypass has no gap.
    for (int channel = 0; channel < 2; ++channel)
        bypassDelay.process (channel, workBuffer.getReadPointer (channel), nullptr, numSamples);

    juce::dsp::AudioBlock<float> block (workBuffer.getArrayOfWritePointers(), 2, static_cast<size_t> (numSamples));

    inputGain.applyGain (workBuffer, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        inputPeak[static_cast<size_t> (channel)].store (peakOf (workBuffer, channel, numSamples));

    inputLoudness.takeBlock (block); // measured with the output, below
    dryWetMixer.pushDrySamples (block);

    auto oversampledBlock = oversampler.processSamplesUp (block);
    processAudioBlock (oversampledBlock);
    oversampler.processSamplesDown (block);

    // The last line, should a state of the over-sampler or the chain have turned non-finite anyway:
    // both start over and the block's wet part is silent, so the meters and the mix stay finite.
    if (! allFinite (workBuffer, numSamples))
    {
        oversampler.reset();
        resetProcessors();
        block.clear();
    }

    outputGain.applyGain (workBuffer, numSamples);
    outputLoudness.takeBlock (block);
    LoudnessMeter::measureTogether (inputLoudness, outputLoudness);

    for (int channel = 0; channel < 2; ++channel)
        outputPeak[static_cast<size_t> (channel)].store (peakOf (workBuffer, channel, numSamples));

    dryWetMixer.mixWetSamples (block);

    const auto inputLevel = inputLoudness.smoothedLevel;
    const auto outputLevel = outputLoudness.smoothedLevel;

    if (inputLevel > 0.0f)
    {
        const auto ratio = outputLevel / inputLevel;
        loudnessDelta.store (ratio > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (ratio)) : -100.0f);
    }

    if (numSamples > 0)
    {
        buffer.copyFrom (0, 0, workBuffer, 0, 0, numSamples);

        if (numOutputs == 1)
        {
            buffer.addFrom (0, 0, workBuffer, 1, 0, numSamples);
            buffer.applyGain (0.5f);
        }
        else
        {
            buffer.copyFrom (1, 0, workBuffer, 1, 0, numSamples);
        }
    }

    // Given back before the floating-point mode is restored on return.
    audioBusyFlag.store (false);
}

void TessaEffectProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (audioBusyFlag.exchange (true))
    {
        buffer.clear();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples > 0)
        copyInputToWorkBuffer (buffer, workBuffer, getTotalNumInputChannels(), numSamples);

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = workBuffer.getWritePointer (channel);
        bypassDelay.process (channel, samples, samples, numSamples);
    }

    if (numSamples > 0)
    {
        buffer.copyFrom (0, 0, workBuffer, 0, 0, numSamples);

        if (getTotalNumOutputChannels() == 2)
            buffer.copyFrom (1, 0, workBuffer, 1, 0, numSamples);
    }

    audioBusyFlag.store (false);
}
