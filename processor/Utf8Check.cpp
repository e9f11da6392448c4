/*
 * Decodes the bytes one character at a time and stops at the first malformed sequence or character
 * outside isXmlChar's ranges; an empty text passes.
 */
#include "Utf8Check.h"

namespace
{
    bool isXmlChar (juce::uint32 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }
}

namespace Utf8Check
{
    bool isXmlText (const char* text, size_t numBytes)
    {
        static constexpr juce::uint32 smallestOfLength[] { 0, 0x80, 0x800, 0x10000 };
        const auto* p = reinterpret_cast<const juce::uint8*> (text);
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

            // The bit kept above the payload is the lead's zero marker bit, so E2 82 AC starts at
            // 0x02 and grows to 0x82, then 0x20ac.
            auto c = lead & (0x7fu >> extraBytes);

            // Keeps the loop below from reading past end when the last sequence is cut short.
            if (end - p <= extraBytes)
                return false;

            for (int i = 1; i <= extraBytes; ++i)
            {
                if ((p[i] & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (p[i] & 0x3fu);
            }

            // E0 80 80 decodes to 0, below 0x800, so it fails as overlong; ED A0 80 gives the
            // surrogate 0xd800, which isXmlChar refuses.
            if (c < smallestOfLength[extraBytes] || ! isXmlChar (c))
                return false;

            p += extraBytes + 1;
        }

        return true;
    }
}
