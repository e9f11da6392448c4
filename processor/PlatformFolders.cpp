#include "PlatformFolders.h"

#include <cstdlib>

// Literals only: these run during static initialisation of other source units.
namespace PlatformFolders
{
    juce::File factoryPresetFolder()
    {
        if (const auto* overridden = std::getenv (factoryPresetVariable); overridden != nullptr && *overridden != 0)
            return juce::File (juce::String::fromUTF8 (overridden));

        return juce::File (TV_FACTORY_PRESET_DIR);
    }

    juce::File userPresetFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("Brenvoltic")
            .getChildFile ("Tessaly Vorblax")
            .getChildFile ("Presets");
    }

    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Brenvoltic")
            .getChildFile ("TessalyVorblax")
            .getChildFile ("Tessaly Vorblax.settings");
    }
}
