#pragma once

#include "processor/PluginProcessorBase.h"

// Parameter changes as a host or an editor makes them: through the parameter, so listeners hear
// of them and the audio thread re-reads them on its next block.
namespace TestSupport
{
    // Sets a plain value in the parameter's range and returns the value it now holds, which the
    // parameter's interval may have snapped.
    inline float setParameter (TessaEffectProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    inline void setNormalisedParameter (TessaEffectProcessor& processor, const juce::String& id, float normalised)
    {
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
    }
}
