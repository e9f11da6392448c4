#pragma once

#include "processor/PluginProcessorBase.h"

// The product: the distortion chain plugged into the family's processor framework.
class TysAudioProcessor : public TessaEffectProcessor
{
public:
    TysAudioProcessor();
    ~TysAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TysAudioProcessor)
};
