#pragma once

#include "processor/PluginProcessorBase.h"

// A product that leaves the over-sampled block as it is and records how the framework drives it,
// so the framework's own behaviour can be measured without the distortion chain.
class PassThroughProcessor : public TessaEffectProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareProcessors (juce::dsp::ProcessSpec& spec) override
    {
        ++prepareCalls;
        preparedSpec = spec;
        resetProcessors();
    }

    void updateProcessors() override
    {
        ++updateCalls;
        parameterXY = { valueTreeState.getRawParameterValue (Parameters::xParameterID)->load() * 0.01f,
                        valueTreeState.getRawParameterValue (Parameters::yParameterID)->load() * 0.01f };
    }

    void resetProcessors() override { ++resetCalls; }

    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
    {
        ++processCalls;
        lastChainBlockSize = block.getNumSamples();
    }

    int prepareCalls = 0;
    int updateCalls = 0;
    int resetCalls = 0;
    int processCalls = 0;
    juce::dsp::ProcessSpec preparedSpec {};
    size_t lastChainBlockSize = 0;
};
