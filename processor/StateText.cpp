#include "StateText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr size_t maxNestingDepth = 256;

    // A state or preset of ours is a few kilobytes; anything far beyond that is not one, and parsing
    // it would only cost the host memory.
    constexpr size_t maxTextBytes = 1 << 20;

    bool isAsciiBlank (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool isXmlChar (juce::uint32 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    // Decides what JUCE's XmlDocument gets to see. It recurses once per nesting level, so a deeply
    // nested text overflows the stack; an entity declared in a DTD can expand into itself without
    // end; a processing instruction inside an element sends it into an endless loop. States and
    // presets are plain documents, so only well-formed UTF-8 XML without a DTD or processing
    // instructions in its elements, nested no deeper than maxNestingDepth, reaches it. Like JUCE,
    // it looks no further than the root's end.
    class PlainXmlCheck
    {
    public:
        static bool accepts (const char* text, size_t numBytes)
        {
            return isValidText (reinterpret_cast<const juce::uint8*> (text), numBytes)
                && PlainXmlCheck (text, numBytes).document();
        }

    private:
        struct Name
        {
            const char* start;
            size_t length;
        };

        PlainXmlCheck (const char* text, size_t numBytes) : pos (text), end (text + numBytes) {}

        static bool isValidText (const juce::uint8* p, size_t numBytes)
        {
            static constexpr juce::uint32 smallestOfLength[] { 0, 0x80, 0x800, 0x10000 };
            const auto* end = p + numBytes;

            while (p < end)
            {
                const juce::uint32 lead = *p;
                int extraBytes = 0;

                if (lead >= 0xc2 && lead <= 0xdf)
                    extraBytes = 1;
                else if (lead >= 0xe0 && lead <= 0xef)
                    extraBytes = 2;
                else if (lead >= 0xf0 && lead <= 0xf4)
                    extraBytes = 3;
                else if (lead >= 0x80)
                    return false;

                auto c = lead & (0x7fu >> extraBytes);

                if (end - p <= extraBytes)
                    return false;

                for (int i = 1; i <= extraBytes; ++i)
                {
                    if ((p[i] & 0xc0) != 0x80)
                        return false;

                    c = (c << 6) | (p[i] & 0x3fu);
                }

                if (c < smallestOfLength[extraBytes] || ! isXmlChar (c))
                    return false;

                p += extraBytes + 1;
            }

            return true;
        }

        static bool isNameStart (char c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }

        static bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        bool startsWith (const char* literal) const noexcept
        {
            const auto length = std::strlen (literal);
            return (size_t) (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
        }

        bool atNameStart (size_t offset) const noexcept
        {
            return (size_t) (end - pos) > offset && isNameStart (pos[offset]);
        }

        bool skipBlanks() noexcept
        {
            const auto* start = pos;

            while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\n'))
                ++pos;

            return pos != start;
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto length = std::strlen (terminator);
            const auto* found = std::search (pos, end, terminator, terminator + length);

            if (found == end)
                return false;

            pos = found + length;
            return true;
        }

        bool readName (Name& name) noexcept
        {
            if (! atNameStart (0))
                return false;

            name.start = pos;

            while (pos < end && isNameChar (*pos))
                ++pos;

            name.length = (size_t) (pos - name.start);
            return true;
        }

        // The five predefined entities and character references, as JUCE reads them; no others
        // exist without a DTD.
        bool readReference() noexcept
        {
            for (auto* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (startsWith (entity))
                {
                    pos += std::strlen (entity);
                    return true;
                }
            }

            if (! startsWith ("&#"))
                return false;

            pos += 2;
            const auto hex = pos < end && *pos == 'x';

            if (hex)
                ++pos;

            juce::uint64 code = 0;
            int digits = 0;

            for (; pos < end && *pos != ';'; ++pos)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *pos)
                                       : (*pos >= '0' && *pos <= '9' ? *pos - '0' : -1);

                if (digit < 0 || ++digits > (hex ? 8 : 12))
                    return false;

                code = juce::jmin ((juce::uint64) 0x110000, code * (hex ? 16u : 10u) + (juce::uint64) digit);
            }

            // JUCE's writer escapes control characters this way too, so any scalar value but 0 goes.
            const auto isScalarValue = code >= 1 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);

            if (pos == end || digits == 0 || ! isScalarValue)
                return false;

            ++pos;
            return true;
        }

        bool readAttributeValue() noexcept
        {
            if (pos == end || (*pos != '"' && *pos != '\''))
                return false;

            const auto quote = *pos++;

            while (pos < end)
            {
                if (*pos == quote)
                {
                    ++pos;
                    return true;
                }

                if (*pos == '<')
                    return false;

                if (*pos == '&')
                {
                    if (! readReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        bool readStartTag (Name& name, bool& isEmpty) noexcept
        {
            ++pos;

            if (! readName (name))
                return false;

            for (;;)
            {
                const auto blanks = skipBlanks();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    isEmpty = true;
                    return true;
                }

                if (pos < end && *pos == '>')
                {
                    ++pos;
                    isEmpty = false;
                    return true;
                }

                Name attribute;

                if (! blanks || ! readName (attribute))
                    return false;

                skipBlanks();

                if (pos == end || *pos != '=')
                    return false;

                ++pos;
                skipBlanks();

                if (! readAttributeValue())
                    return false;
            }
        }

        bool readEndTag (const Name& open) noexcept
        {
            pos += 2;
            Name name;

            if (! readName (name) || name.length != open.length || std::memcmp (name.start, open.start, name.length) != 0)
                return false;

            skipBlanks();

            if (pos == end || *pos != '>')
                return false;

            ++pos;
            return true;
        }

        // Comments and processing instructions (the XML declaration among them) before the root.
        bool skipMarkupIfAny (bool& skipped) noexcept
        {
            skipped = true;

            if (startsWith ("<!--"))
            {
                pos += 4;
                return skipPast ("-->");
            }

            if (startsWith ("<?"))
            {
                pos += 2;
                return skipPast ("?>");
            }

            skipped = false;
            return true;
        }

        bool document()
        {
            for (;;)
            {
                skipBlanks();
                bool skipped = false;

                if (! skipMarkupIfAny (skipped))
                    return false;

                if (! skipped)
                    break;
            }

            if (! (startsWith ("<") && atNameStart (1)))
                return false;

            return elements();
        }

        bool elements()
        {
            std::vector<Name> open;
            Name name;
            bool isEmpty = false;

            if (! readStartTag (name, isEmpty))
                return false;

            if (isEmpty)
                return true;

            open.push_back (name);

            while (! open.empty())
            {
                if (pos == end)
                    return false;

                if (*pos == '&')
                {
                    if (! readReference())
                        return false;

                    continue;
                }

                if (*pos != '<')
                {
                    ++pos;
                    continue;
                }

                if (startsWith ("</"))
                {
                    if (! readEndTag (open.back()))
                        return false;

                    open.pop_back();
                    continue;
                }

                if (startsWith ("<![CDATA["))
                {
                    pos += 9;

                    if (! skipPast ("]]>"))
                        return false;

                    continue;
                }

                // No processing instructions in here: JUCE's reader loops forever on one that is
                // followed by text.
                if (startsWith ("<!--"))
                {
                    pos += 4;

                    if (! skipPast ("-->"))
                        return false;

                    continue;
                }

                if (! atNameStart (1) || open.size() >= maxNestingDepth || ! readStartTag (name, isEmpty))
                    return false;

                if (! isEmpty)
                    open.push_back (name);
            }

            return true;
        }

        const char* pos;
        const char* end;
    };
}

namespace StateText
{
    // Reads like juce::String::getIntValue (blanks, an optional minus, digits; no number reads 0),
    // but saturates where that one wraps around on long digit runs.
    int readInteger (const juce::String& text)
    {
        auto* p = text.toRawUTF8();

        while (isAsciiBlank (*p))
            ++p;

        const auto negative = *p == '-';

        if (negative)
            ++p;

        constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
        juce::int64 value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (limit, value * 10 + (*p - '0'));

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -value : value);
    }

    // Reads like juce::String::getDoubleValue (no number reads 0), without its integer overflow on
    // long exponents. A value out of double range reads as NaN: unusable either way.
    double readDouble (const juce::String& text)
    {
        auto* p = text.toRawUTF8();
        auto* end = p + text.getNumBytesAsUTF8();

        while (p < end && isAsciiBlank (*p))
            ++p;

        if (p < end && *p == '+')
        {
            if (++p < end && *p == '-')
                return 0.0;
        }

        double value = 0.0;
        const auto result = std::from_chars (p, end, value);

        if (result.ec == std::errc::invalid_argument)
            return 0.0;

        if (result.ec == std::errc::result_out_of_range)
            return std::numeric_limits<double>::quiet_NaN();

        return value;
    }

    // Tree values come from XML as text; JUCE's own readers would take text through getDoubleValue.
    double numericValue (const juce::var& value)
    {
        return value.isString() ? readDouble (value.toString()) : (double) value;
    }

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

        if (numBytes > maxTextBytes || ! PlainXmlCheck::accepts (text, numBytes))
            return {};

        juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
        return document.getDocumentElement();
    }

    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, (ssize_t) maxTextBytes + 1);

        if (data.getSize() > maxTextBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data.getData());

        // A UTF-16 file is read as JUCE reads one, then checked like any other text.
        if (data.getSize() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            const auto text = juce::String::createStringFromData (bytes, (int) data.getSize());
            return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        return parse (bytes, data.getSize());
    }
}
