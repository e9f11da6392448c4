#pragma once

#include "PlatformFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Constants that the processor, the effect chain and the editor share. Internal linkage on purpose:
// every source unit holds its own copy, built during static initialisation.

namespace product
{
    static const juce::String productName { "Tessaly Vorblax" };
    static const juce::String fileName { productName.removeCharacters (" ") };
}

namespace Parameters
{
    static const juce::StringArray parameterIds { "mode", "RM", "drive", "freq", "mod", "tone", "fbk" };

    static const juce::String xParameterID { "drive" };
    static const juce::String yParameterID { "freq" };
    static const juce::String xParameterName { "drive" };
    static const juce::String yParameterName { "freq" };

    static const juce::StringArray driveModeNames { "Blaster", "Crusher", "Nuke" };

    static const juce::File defaultPreset { PlatformFolders::factoryPresetFolder()
                                                .getChildFile ("Animated")
                                                .getChildFile ("[Nuke] Triangle Of Destruction.brvx") };
}

namespace FrameworkParameters
{
    static const juce::StringArray modRateNames { "1/16", "1/8", "1/4", "2 beats", "3 beats", "4 beats",
                                                  "8 beats", "12 beats", "16 beats", "24 beats", "32 beats" };

    // Cycle length of each "modRate" choice in quarter-note beats.
    static constexpr std::array<float, 11> modRateLookup { 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f,
                                                           8.0f, 12.0f, 16.0f, 24.0f, 32.0f };
}

// A dirty marker: any number of changes between two looks collapse into one re-read, and the consumer
// exchanges the flag before it reads the values, so a change during the re-read is never lost.
class ParameterListener : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ~ParameterListener() override {}

    void parameterChanged (const juce::String&, float) override
    {
        changePending.exchange (true);
    }

    std::atomic<bool> changePending { false };
};
