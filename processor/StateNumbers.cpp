#include "StateNumbers.h"

#include <charconv>
#include <limits>

namespace
{
    bool isAsciiBlank (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
}

namespace StateNumbers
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
}
