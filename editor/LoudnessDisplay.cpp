/*
 * Draws a centred bar between two proportions of the width, using the scale resized() stores;
 * equal positions draw nothing.
 */
#include "LoudnessDisplay.h"

#include "processor/ApproximateEquality.h"

LoudnessDisplay::LoudnessDisplay() = default;

LoudnessDisplay::~LoudnessDisplay() = default;

void LoudnessDisplay::resized()
{
    scale = (float) getWidth() / designWidth;
}

void LoudnessDisplay::paint (juce::Graphics& g)
{
    if (approximatelyEqual (shownPosition, zeroPosition))
        return;

    const auto h = (int) (2.0f * scale);
    const auto y = (getHeight() - h) / 2;
    // Ordering the ends lets the bar grow either way: zeroPosition near 0.62 and shownPosition 0.5
    // give span 0.12.
    const auto low = juce::jmin (zeroPosition, shownPosition);
    const auto span = juce::jmax (zeroPosition, shownPosition) - low;
    const auto width = (float) getWidth();

    g.setColour (juce::Colour (0x5494A1AD));
    g.fillRect (juce::roundToInt (width * low), y, juce::roundToInt (width * span), h);
}
