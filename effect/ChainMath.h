#pragma once

#include "processor/ApproximateEquality.h"

// The drive mode's codes (DriveMode::blaster, crusher, nuke) come from the framework's header of
// codes, which depends on nothing, so the stages and the editor read the parameter alike.
#include "processor/SettingCodes.h"

#include <algorithm>
#include <cmath>

// Small shared pieces of the per-sample chain. Every stage includes this header and JUCE, nothing else.

// Frequency of note number n, with no negative exponents: everything at or below note 0 is 8.1758 Hz.
inline float midiToHz (float n) noexcept
{
    return n > 0.0f ? 8.1758f * std::exp2 (n / 12.0f) : 8.1758f;
}

// 1 - (1 - v)^2: the chain's shaping of X and of other control values in 0..1.
inline float easeOut (float v) noexcept
{
    const auto inverse = 1.0f - v;
    return 1.0f - inverse * inverse;
}

// The highest cutoff a filter of the chain gets: JUCE's first-order, state-variable and biquad
// filters turn unstable at half the sample rate, which low chain rates bring within reach.
inline double highestCutoffFor (double sampleRate) noexcept
{
    return 0.48 * sampleRate;
}

// SmoothedValue::setTargetValue that ignores a target approximately equal to the present one, as the
// chain's smoothers expect (JUCE 7.0.5 compares exactly).
template <typename Smoother>
void setTargetApproximately (Smoother& smoother, float newTarget) noexcept
{
    if (approximatelyEqual (smoother.getTargetValue(), newTarget))
        return;

    smoother.setTargetValue (newTarget);
}
