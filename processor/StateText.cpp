/*
 * Turns raw bytes into an XML root element: the text is cut at a zero byte, loses a leading UTF-8
 * mark, and reaches JUCE's parser after the size and content checks have passed.
 */
#include "StateText.h"

#include "PlainXmlCheck.h"
#include "Utf8Check.h"

#include <cstring>

namespace StateText
{
    std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes)
    {
        if (text == nullptr || numBytes == 0)
            return {};

        // JUCE's strings end at the first zero byte, and so does the text.
        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
            numBytes = (size_t) (zero - text);

        if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            numBytes -= 3;
        }

        // The size limit also keeps the later cast of numBytes to int in range.
        if (numBytes > maxTextBytes || ! Utf8Check::isXmlText (text, numBytes) || ! PlainXmlCheck::accepts (text, numBytes))
            return {};

        juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
        return document.getDocumentElement();
    }
}
