#pragma once

#include <juce_core/juce_core.h>

namespace Utf8Check
{
    // Well-formed UTF-8 (shortest forms only, no surrogates) of characters that XML allows.
    bool isXmlText (const char* text, size_t numBytes);
}
