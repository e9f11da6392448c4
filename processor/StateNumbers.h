#pragma once

#include <juce_core/juce_core.h>

// Numbers in the text of host states and preset files, which come from outside and are not
// trusted: read as JUCE reads them, without JUCE's integer overflows.
namespace StateNumbers
{
    // Like juce::String::getIntValue (no number reads 0), but saturating instead of wrapping around.
    int readInteger (const juce::String& text);

    // Like juce::String::getDoubleValue (no number reads 0); a value beyond double range reads NaN.
    double readDouble (const juce::String& text);

    // A tree value held as a number or, after XML, as text.
    double numericValue (const juce::var& value);
}
