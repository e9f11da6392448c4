#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in's files live on Linux. The Windows/macOS folders map as follows:
//   factory presets  C:\ProgramData\... or /Library/Application Support/...  ->  fixed at build time
//                    under the install prefix (<prefix>/share/Brenvoltic/Tessaly Vorblax/Presets),
//                    or the folder named by TESSALY_VORBLAX_FACTORY_PRESETS when that is set
//   user presets     <Documents>/Brenvoltic/Tessaly Vorblax/Presets (XDG documents folder)
//   settings         ~/.config/Brenvoltic/TessalyVorblax/Tessaly Vorblax.settings
//   documentation    Program Files\... or ~/Documents/...  ->  fixed at build time under the install
//                    prefix (<prefix>/share/doc/Brenvoltic/Tessaly Vorblax), or the folder named by
//                    TESSALY_VORBLAX_DOCUMENTATION when that is set
// Everything in the user's home follows HOME, so tests isolate themselves by pointing it elsewhere.
namespace PlatformFolders
{
    inline constexpr const char* factoryPresetVariable = "TESSALY_VORBLAX_FACTORY_PRESETS";
    inline constexpr const char* documentationVariable = "TESSALY_VORBLAX_DOCUMENTATION";

    juce::File factoryPresetFolder();
    juce::File userPresetFolder();
    juce::File settingsFile();
    juce::File documentationFolder();
}
