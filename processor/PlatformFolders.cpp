/*
 * Builds the paths for presets, settings and documentation without creating or checking anything
 * on disk. The two installed folders go through installedFolder, which reads the environment at
 * each call; the other two start from JUCE's special locations.
 */
#include "PlatformFolders.h"

#include <cstdlib>

// Literals only: these run during static initialisation of other source units.
namespace PlatformFolders
{
    namespace
    {
        // The installed folder, unless the environment names another one.
        juce::File installedFolder (const char* variable, const char* builtIn)
        {
            // A variable set to an empty string counts as unset, so the built-in path applies.
            if (const auto* overridden = std::getenv (variable); overridden != nullptr && *overridden != 0)
                return juce::File (juce::String::fromUTF8 (overridden));

            return juce::File (builtIn);
        }
    }

    juce::File factoryPresetFolder()
    {
        return installedFolder (factoryPresetVariable, TV_FACTORY_PRESET_DIR);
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
        // This folder's name has no space, unlike the preset folder and the file itself.
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Brenvoltic")
            .getChildFile ("TessalyVorblax")
            .getChildFile ("Tessaly Vorblax.settings");
    }

    juce::File documentationFolder()
    {
        return installedFolder (documentationVariable, TV_DOCUMENTATION_DIR);
    }
}
