#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The text of host states and preset files, which comes from outside and is not trusted: JUCE's
// XML parser sees it only once it is known to be a plain document that the parser handles safely.
namespace StateText
{
    // A state or preset of ours is a few kilobytes; anything far beyond that is not one, and parsing
    // it would only cost the host memory.
    constexpr size_t maxTextBytes = 1 << 20;

    // The root element of a state text, or nothing when the text is not a plain, well-formed UTF-8
    // document of bounded size and depth. The text ends at its first zero byte.
    std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes);
}
