/*
 * Fits a vector outline into the button's inset box and fills it in a colour chosen by the
 * button's state.
 */
#include "PathButton.h"

PathButton::PathButton() : juce::Button ({}) {}

PathButton::~PathButton() = default;

void PathButton::setPath (const juce::Path& path)
{
    normalPath = path;
    if (pressedPath.isEmpty())
        pressedPath = path;
    repaint();
}

void PathButton::resized()
{
    auto area = getLocalBounds().toFloat();
    // The box is computed only here, so a changed margin or scale shows after the next resize.
    area.removeFromLeft (margins.left * scale);
    area.removeFromTop (margins.top * scale);
    area.removeFromRight (margins.right * scale);
    area.removeFromBottom (margins.bottom * scale);
    iconArea = area;
}

void PathButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (iconArea.isEmpty() || normalPath.isEmpty())
        return;

    // A copy: transforming the stored path would alter it with every repaint.
    auto icon = shouldDrawButtonAsDown ? pressedPath : normalPath;
    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true, juce::Justification::centred));

    // Toggled on wins over hover and press.
    if (getToggleState())
        g.setColour (stateColours[0]);
    else
        g.setColour (stateColours[shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? 2 : 1]);

    g.fillPath (icon);
}
