#pragma once

#include "processor/PluginProcessorBase.h"

#include <map>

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

    // Values away from every default, by parameter ID: a processor set to them holds a state that
    // visibly differs from a new one's.
    inline const std::map<juce::String, float> distinctValues { { "mainOn", 0.0f }, { "mainIn", -6.5f }, { "mix", 72.25f },
                                                                { "mainOut", 3.0f }, { "modOn", 0.0f }, { "modRate", 8.0f },
                                                                { "mode", 2.0f }, { "RM", 0.0f }, { "drive", 81.5f },
                                                                { "freq", 12.75f }, { "mod", 33.0f }, { "tone", 64.0f },
                                                                { "fbk", -42.5f } };

    inline void setNormalisedParameter (TessaEffectProcessor& processor, const juce::String& id, float normalised)
    {
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
    }
}
