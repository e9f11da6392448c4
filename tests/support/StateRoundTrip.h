#pragma once

#include "processor/ModPathFormat.h"
#include "processor/PluginProcessorBase.h"
#include "processor/StateText.h"

#include <string>

// What a host relies on when it saves a project and opens it again: the state a processor writes
// is accepted, restores the same parameters, path and settings, and is written again unchanged.
namespace TestSupport
{
    namespace RoundTripDetail
    {
        inline bool samePath (const juce::ValueTree& a, const juce::ValueTree& b)
        {
            if (a.getNumProperties() != b.getNumProperties())
                return false;

            for (int i = 0; i < a.getNumProperties(); ++i)
            {
                const auto name = a.getPropertyName (i);
                const auto& va = a[name];
                const auto& vb = b[name];

                // Exactly: var's own comparison of doubles has a tolerance.
                if (name != b.getPropertyName (i) || va.isString() != vb.isString()
                    || ModPathFormat::coordinateValue (va) != ModPathFormat::coordinateValue (vb))
                    return false;
            }

            return true;
        }
    }

    // Empty when `reloaded`, given the host state that `loaded` writes, accepts it, holds the
    // same parameters, path and settings as `loaded` and writes that state again byte for byte;
    // otherwise what went wrong.
    inline std::string stateRoundTripFault (TessaEffectProcessor& loaded, TessaEffectProcessor& reloaded)
    {
        juce::MemoryBlock written;
        loaded.getStateInformation (written);

        if (written.getSize() - 9 > StateText::maxTextBytes)
            return "the state written is larger than the read limit: " + std::to_string (written.getSize()) + " bytes";

        reloaded.loadedPresetChanged = false;
        reloaded.setStateInformation (written.getData(), (int) written.getSize());

        if (! reloaded.loadedPresetChanged.load())
            return "the state written is refused";

        for (auto* parameter : loaded.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto id = ranged->paramID;

                if (loaded.valueTreeState.getRawParameterValue (id)->load() != reloaded.valueTreeState.getRawParameterValue (id)->load())
                    return "parameter " + id.toStdString() + " differs";
            }
        }

        if (! RoundTripDetail::samePath (loaded.modData, reloaded.modData))
            return "the path tree differs";

        if (loaded.modPointCount.load() != reloaded.modPointCount.load() || loaded.modPoints != reloaded.modPoints)
            return "the played path differs";

        if (loaded.modRateMode.load() != reloaded.modRateMode.load() || loaded.modDirection.load() != reloaded.modDirection.load())
            return "the playback settings differ";

        if (loaded.getLastPreset() != reloaded.getLastPreset() || loaded.factoryContent.load() != reloaded.factoryContent.load())
            return "the last preset differs";

        if (loaded.getOversamplingCode() != reloaded.getOversamplingCode() || loaded.modPositionSync.load() != reloaded.modPositionSync.load()
            || loaded.interfaceSize != reloaded.interfaceSize)
            return "the host-only settings differ";

        juce::MemoryBlock rewritten;
        reloaded.getStateInformation (rewritten);

        if (rewritten != written)
            return "the state written again differs";

        return {};
    }
}
