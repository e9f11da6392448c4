#pragma once

#include "PassThroughProcessor.h"
#include "processor/PlainXmlCheck.h"
#include "processor/StateText.h"

#include <optional>

// Host state blocks as JUCE lays them out, and the oversized states that once stalled the host.
// The large ones are built as text: XmlElement::setAttribute is itself quadratic in the count.
namespace TestSupport
{
    // The bytes of a host block, with the length field open to abuse.
    inline juce::MemoryBlock hostBlock (const juce::String& text, std::optional<juce::int32> lengthField = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (lengthField.value_or ((juce::int32) text.getNumBytesAsUTF8()));
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    // The host state of a new processor with no path and no last preset ("<ModData/>",
    // LastPreset="").
    inline juce::String newProcessorState()
    {
        PassThroughProcessor processor;
        processor.modData.removeAllProperties (nullptr);
        processor.setLastPreset ({});
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return textOf (block);
    }

    inline juce::String stateWithPathAttributes (const juce::String& attributes)
    {
        return newProcessorState().replace ("<ModData/>", "<ModData " + attributes + "/>");
    }

    // A path of `count` nodes.
    inline juce::String stateWithPathNodes (int count)
    {
        juce::MemoryOutputStream attributes;
        attributes << "size=\"" << count << "\"";

        for (int i = 0; i < count; ++i)
            attributes << " X" << i << "=\"0." << (1 + i % 9) << "\" Y" << i << "=\"0." << (9 - i % 9) << "\"";

        return stateWithPathAttributes (attributes.toString());
    }

    // A path of three nodes (seven attributes) and `count` attributes of no meaning to the format.
    inline juce::String stateWithUnknownPathAttributes (int count)
    {
        juce::MemoryOutputStream attributes;
        attributes << "size=\"3\" X0=\"0.1\" Y0=\"0.2\" X1=\"0.3\" Y1=\"0.4\" X2=\"0.5\" Y2=\"0.6\"";

        for (int i = 0; i < count; ++i)
            attributes << " unknown" << i << "=\"1\"";

        return stateWithPathAttributes (attributes.toString());
    }

    // Elements unknown to the format after the path, carrying `attributes` attributes between
    // them, as many on each as the reader lets through; every element and attribute has a name of
    // its own.
    inline juce::String stateWithUnknownNames (int elements, int attributes)
    {
        juce::MemoryOutputStream text;

        for (int element = 0, name = 0; element < elements; ++element)
        {
            text << "<Unknown" << element;

            for (size_t i = 0; i < PlainXmlCheck::maxAttributesPerElement && name < attributes; ++i)
                text << " a" << name++ << "=\"\"";

            text << "/>";
        }

        return newProcessorState().replace ("<ModData/>", "<ModData/>" + text.toString());
    }

    struct NameCount
    {
        int elements = 0;
        int attributes = 0;
    };

    inline NameCount namesIn (const juce::XmlElement& xml)
    {
        NameCount count { 1, xml.getNumAttributes() };

        for (auto* child : xml.getChildIterator())
        {
            const auto inChild = namesIn (*child);
            count.elements += inChild.elements;
            count.attributes += inChild.attributes;
        }

        return count;
    }

    // The most elements and attributes with names of their own that the reader takes in, plus the
    // extra ones asked for: the state a host can least quickly load, or one just beyond a bound.
    inline juce::String stateAtTheReaderBounds (int extraElements = 0, int extraAttributes = 0)
    {
        const auto used = namesIn (*juce::parseXML (newProcessorState()));
        return stateWithUnknownNames ((int) PlainXmlCheck::maxElements - used.elements + extraElements,
                                      (int) PlainXmlCheck::maxAttributes - used.attributes + extraAttributes);
    }

    // A preset path that fills the state up to the size limit.
    inline juce::String stateWithALongPresetPath()
    {
        const auto base = newProcessorState();
        const auto room = (int) StateText::maxTextBytes - (int) base.getNumBytesAsUTF8() - 1;
        return base.replace ("LastPreset=\"\"", "LastPreset=\"/" + juce::String::repeatedString ("p", room) + "\"");
    }
}
