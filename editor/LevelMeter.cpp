/*
 * Draws two stacked channel bars, each a full-width track with a fill as long as its level;
 * resized() stores the scale and rectangles that paint() reuses.
 */
#include "LevelMeter.h"

LevelMeter::~LevelMeter() = default;

void LevelMeter::resized()
{
    const auto s = (float) getWidth() / designWidth;
    scale = s;
    const auto height = juce::jmax (0.0f, 2.0f * s);
    leftBar = { 0.0f, 4.5f * s, (float) getWidth(), height };
    rightBar = { 0.0f, 7.5f * s, (float) getWidth(), height };
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto corner = 2.0f * scale;

    g.setColour (trackColour);
    g.fillRoundedRectangle (leftBar, corner);
    g.fillRoundedRectangle (rightBar, corner);

    g.setColour (barColour);
    // Level 0.5 fills half the track; a negative level gives zero width.
    g.fillRoundedRectangle (leftBar.withWidth (juce::jmax (0.0f, leftBar.getWidth() * level[0])), corner);
    g.fillRoundedRectangle (rightBar.withWidth (juce::jmax (0.0f, rightBar.getWidth() * level[1])), corner);
}
