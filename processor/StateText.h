#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the text of host states and preset files, which come from outside and are not trusted:
// numbers without JUCE's integer overflows, and XML only once it is known to be a plain document
// that JUCE's parser handles safely.
namespace StateText
{
    // Like juce::String::getIntValue (no number reads 0), but saturating instead of wrapping around.
    int readInteger (const juce::String& text);

    // Like juce::String::getDoubleValue (no number reads 0); a value beyond double range reads NaN.
    double readDouble (const juce::String& text);

    // A tree value held as a number or, after XML, as text.
    double numericValue (const juce::var& value);

    // The root element of a state text, or nothing when the text is not a plain, well-formed UTF-8
    // document of bounded size and depth. The text ends at its first zero byte.
    std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes);

    // The same for a preset file, read with a bounded read.
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);
}
