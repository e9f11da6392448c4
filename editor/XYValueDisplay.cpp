/*
 * Draws a dot at currentPoint with a fading trail behind it. resized() derives the scale, dot
 * radius and drawing area from the component's size, and paint() maps the point into that area,
 * puts it at the front of the trail and drops the oldest entry.
 */
#include "XYValueDisplay.h"

XYValueDisplay::XYValueDisplay()
{
    // Starts with empty rectangles, which paint() skips until real dots have replaced them.
    trail.resize (trailLength);
    setInterceptsMouseClicks (false, false);
}

XYValueDisplay::~XYValueDisplay() = default;

void XYValueDisplay::paint (juce::Graphics& g)
{
    // The trail advances once per paint: with the editor's 20 ms repaints it shows the last polls.
    const auto diameter = 2.0f * dotRadius;
    const juce::Point<float> centre { displayArea.getX() + currentPoint.x * displayArea.getWidth(),
                                      displayArea.getY() + currentPoint.y * displayArea.getHeight() };
    trail.insert (0, juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    trail.removeLast();

    auto alpha = 1.0f;

    for (const auto& dot : trail)
    {
        if (dot.getWidth() <= 0.0f || dot.getHeight() <= 0.0f)
            continue;

        const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 0xFF : juce::roundToInt (alpha * 255.0f);
        g.setColour (dotColour.withAlpha ((juce::uint8) alphaByte));
        g.fillEllipse (dot);
        // Older dots fade geometrically: the alpha bytes run 255, 171, 114 and so on.
        alpha *= 0.67f;
    }
}

void XYValueDisplay::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    scale = width / designSize;
    dotRadius = 4.5f * scale;
    displayArea = { 7.0f * scale, 7.0f * scale, juce::jmax (0.0f, width - 14.0f * scale),
                    juce::jmax (0.0f, height - 14.0f * scale) };
}
