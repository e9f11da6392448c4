#include "PresetFile.h"

#include "StateText.h"

namespace PresetFile
{
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, (ssize_t) StateText::maxTextBytes + 1);

        if (data.getSize() > StateText::maxTextBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data.getData());

        // A UTF-16 file is read as JUCE reads one, then checked like any other text.
        if (data.getSize() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            const auto text = juce::String::createStringFromData (bytes, (int) data.getSize());
            return StateText::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        return StateText::parse (bytes, data.getSize());
    }
}
