#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace PresetFile
{
    // The ending of a preset file's name.
    inline constexpr const char* extension = ".brvx";

    // The root element of a preset file, read with a bounded read and checked as any state text is
    // (StateText), or nothing.
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file);
}
