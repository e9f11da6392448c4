#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Float comparison with a relative tolerance of one epsilon of the larger magnitude and an absolute
// tolerance of the smallest normal; non-finite values compare exactly. JUCE 7.0.5's own version
// scales by max(a, b) without magnitudes, so negative values one ulp apart would compare unequal.
template <typename Number>
inline bool approximatelyEqual (Number a, Number b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<Number>::min()
        || difference <= std::numeric_limits<Number>::epsilon() * std::max (std::abs (a), std::abs (b));
}
