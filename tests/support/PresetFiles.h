#pragma once

#include "processor/PluginProcessorBase.h"

#include <juce_core/juce_core.h>

#include <map>
#include <ostream>

namespace juce
{
    // Readable test failures.
    inline void PrintTo (const File& file, std::ostream* out)
    {
        *out << file.getFullPathName();
    }

    inline void PrintTo (const StringArray& strings, std::ostream* out)
    {
        *out << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
    }
}

// Preset files for editor tests: empty stand-ins for folder scans, real presets of the current
// state, and presets of another product.
namespace presetFiles
{
    inline juce::File touch (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.create();
        return file;
    }

    inline juce::File writeCurrentState (TessaEffectProcessor& processor, const juce::File& file)
    {
        TessaEffectProcessor::writePresetFile (*processor.getStateAsXml(), file);
        return file;
    }

    inline juce::File writeForeign (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters><PARAM id=\"drive\" value=\"3\"/>"
                              "<Extras PluginID=\"Another Product\" FactoryContent=\"0\"/></Parameters>\n");
        return file;
    }

    // Every parameter's value in its own range, by ID.
    inline std::map<juce::String, float> parameterValues (TessaEffectProcessor& processor)
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                values[withId->paramID] = processor.valueTreeState.getRawParameterValue (withId->paramID)->load();
        return values;
    }
}
