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
    // JUCE's handling of names costs time in the square of their number (an element's attribute
    // list, the pool that every element and attribute name goes into), so a state of 1 MiB of
    // attributes or elements stalls the message thread for seconds. A state of ours has 16
    // elements and about 70 attributes, the path element 33 of them ("size" and 16 nodes); a text
    // with more than these bounds is refused.
    constexpr size_t maxAttributesPerElement = 256;
    constexpr size_t maxAttributes = 4096;
    constexpr size_t maxElements = 1024;

    bool accepts (const char* text, size_t numBytes);
}
