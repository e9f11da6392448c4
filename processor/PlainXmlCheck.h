#pragma once

#include <cstddef>

// Decides what JUCE's XmlDocument gets to see. It recurses once per nesting level, so a deeply
// nested text overflows the stack; an entity declared in a DTD can expand into itself without
// end; a processing instruction inside an element sends it into an endless loop. States and
// presets are plain documents, so only well-formed XML without a DTD or processing instructions
// in its elements, nested no deeper than 256 levels, reaches it. Like JUCE, it looks no further
// than the root's end. The text's encoding is checked apart (Utf8Check).
namespace PlainXmlCheck
{
    bool accepts (const char* text, size_t numBytes);
}
