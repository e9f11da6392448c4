/*
 * Walks a text once from front to back and tells whether it is plain enough to parse, without
 * copying it or building a tree. document passes what may stand before the root, then elements
 * follows the markup with its own stack of open names. The read helpers share one cursor, pos,
 * which moves forward only: true leaves it just past the piece read, and false ends the scan, so
 * no helper puts it back.
 */
#include "PlainXmlCheck.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // The root counts as the first level: with 256 elements open, a further child is refused, even
    // an empty one.
    constexpr size_t maxNestingDepth = 256;

    // One pass over the text, as JUCE's reader would take it, without building anything.
    class DocumentScanner
    {
    public:
        DocumentScanner (const char* text, size_t numBytes) : pos (text), end (text + numBytes) {}

        bool document()
        {
            // Each round takes blanks and at most one comment or processing instruction, so
            // several may precede the root.
            for (;;)
            {
                skipBlanks();
                bool skipped = false;

                if (! skipMarkupIfAny (skipped))
                    return false;

                if (! skipped)
                    break;
            }

            // A DOCTYPE ends here, because the '!' after '<' starts no name; so does an empty
            // text.
            if (! (startsWith ("<") && atNameStart (1)))
                return false;

            return elements();
        }

    private:
        // Points into the scanned text, so it holds only as long as the caller's buffer does.
        struct Name
        {
            const char* start;
            size_t length;
        };

        // ASCII only: a name with an accented letter is refused.
        static bool isNameStart (char c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }

        static bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        // The length is compared first, so memcmp stays within the text, which needs no
        // terminating null.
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

            // A lone '&' and an entity outside the five, such as nbsp, both fail here.
            if (! startsWith ("&#"))
                return false;

            pos += 2;
            // Only a lower-case x selects hex; an upper-case X then fails as a decimal digit.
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

                // Sticks at 0x110000, one past the last code point, so a larger number cannot look
                // valid: decimal 1114112 ends there and is refused, while hex 41 gives 4, then 4 *
                // 16 + 1 = 65.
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

                // A raw '<' is not allowed inside a value, while the other kind of quote passes as
                // ordinary text.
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

        // Expects pos on '<'. Reads the name and attributes up to the tag's end and tells through
        // isEmpty whether an end tag is still to come; name and isEmpty count only when it returns
        // true.
        bool readStartTag (Name& name, bool& isEmpty) noexcept
        {
            ++pos;

            if (++elementCount > PlainXmlCheck::maxElements || ! readName (name))
                return false;

            for (size_t attributes = 0;; ++attributes)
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

                // The tag's end was ruled out above, so an attribute must follow, and it needs a
                // blank before it: a="1"b="2" is refused. The 257th attribute of one element fails
                // here as well.
                if (! blanks || attributes == PlainXmlCheck::maxAttributesPerElement
                    || ++attributeCount > PlainXmlCheck::maxAttributes || ! readName (attribute))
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

            // Equal lengths are checked first, so memcmp compares whole names and 'ab' does not
            // close 'abc'.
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
                // Steps over the opening first, so its two dashes cannot serve as the closing ones
                // as well.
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

        // Uses a vector as the stack instead of recursion, so nesting costs heap rather than call
        // stack. For a root a holding an empty b, it pushes a, reads b without pushing it, and
        // pops a at its end tag, which ends the loop.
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

                // What is left must be a start tag: a '<' followed by '?', a blank, a digit or
                // DOCTYPE's '!' starts no name and is refused. The depth is tested before the tag
                // is read.
                if (! atNameStart (1) || open.size() >= maxNestingDepth || ! readStartTag (name, isEmpty))
                    return false;

                if (! isEmpty)
                    open.push_back (name);
            }

            return true;
        }

        const char* pos;
        const char* end;
        // Both totals run over the whole document, root included, so a scanner serves one text.
        size_t elementCount = 0;
        size_t attributeCount = 0;
    };
}

namespace PlainXmlCheck
{
    bool accepts (const char* text, size_t numBytes)
    {
        return DocumentScanner (text, numBytes).document();
    }
}
