#include "PluginProcessor.h"

TysAudioProcessor::TysAudioProcessor()
{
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
    return new juce::GenericAudioProcessorEditor (*this);
}

void TysAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec&)
{
    resetProcessors();
}

void TysAudioProcessor::updateProcessors()
{
    parameterXY = { valueTreeState.getRawParameterValue (Parameters::xParameterID)->load() * 0.01f,
                    valueTreeState.getRawParameterValue (Parameters::yParameterID)->load() * 0.01f };
}

void TysAudioProcessor::resetProcessors()
{
}

void TysAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>&)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TysAudioProcessor();
}
