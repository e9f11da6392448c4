/*
 * Draws a combo box as icon, text and arrow from three areas that resized() cuts out of the
 * bounds. The selection picks the icon, and hovering picks the colours.
 */
#include "PathComboBox.h"

PathComboBox::PathComboBox() : juce::ComboBox (juce::String()) {}

PathComboBox::~PathComboBox() = default;

void PathComboBox::resized()
{
    const auto s = scale;
    auto area = juce::Rectangle<float> (3.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - 6.0f), (float) getHeight());

    textArea = area.removeFromBottom (fontHeight);
    const auto arrowBox = textArea.removeFromRight (8.0f * s + 2.0f);
    // Centred in the strip cut from the text's right end, then lowered by one scaled pixel.
    arrowArea = juce::Rectangle<float> (8.0f * s, 6.0f * s).withCentre (arrowBox.getCentre()).translated (0.0f, s);

    area.removeFromTop (2.0f);
    auto iconBox = area.removeFromTop (40.0f * s);
    iconBox.setX (area.getCentreX() - 20.0f * s);
    iconBox.setWidth (40.0f * s);

    // The side margins may leave a negative width, which draws nothing.
    const auto top = juce::jmin (iconBox.getHeight(), margins.top);
    // Top and bottom margins together never exceed the box, so the icon's height cannot go
    // negative.
    const auto bottom = juce::jmin (iconBox.getHeight() - top, margins.bottom);
    iconArea = { iconBox.getX() + margins.left, iconBox.getY() + top,
                 iconBox.getWidth() - (margins.left + margins.right), iconBox.getHeight() - (top + bottom) };
}

void PathComboBox::paint (juce::Graphics& g)
{
    // Without a first icon the text and arrow are not drawn either.
    if (iconArea.isEmpty() || icons.empty() || icons.front().isEmpty())
        return;

    const auto over = isMouseOver (false) ? 1 : 0;

    const auto usable = juce::jmin (numIcons, (int) icons.size());
    const auto selected = getSelectedItemIndex();
    // No selection (-1) or an index past the usable icons falls back to the first: with numIcons
    // at 1, item 3 shows icon 0.
    auto icon = icons[(size_t) (selected >= 0 && selected < usable ? selected : 0)];
    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true, juce::Justification::centred));
    g.setColour (iconColours[over]);
    g.fillPath (icon);

    g.setColour (textColours[over]);
    g.setFont (fontHeight);
    g.drawFittedText (getText().toLowerCase(), textArea.toNearestInt(), juce::Justification::centred, 1);

    juce::Path arrow;
    arrow.addTriangle (arrowArea.getTopLeft(), { arrowArea.getCentreX(), arrowArea.getBottom() }, arrowArea.getTopRight());
    g.fillPath (arrow);
}
