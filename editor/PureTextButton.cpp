/*
 * Paints the button as centred text with no background; the look-and-feel supplies the font, and
 * the toggle and hover states alone set the opacity.
 */
#include "PureTextButton.h"

PureTextButton::~PureTextButton() = default;

void PureTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
    g.setColour (findColour (juce::TextButton::textColourOffId)
                     .withAlpha (textButtonAlpha (getToggleState(), shouldDrawButtonAsHighlighted)));
    g.drawText (getButtonText(), getLocalBounds().toFloat(), juce::Justification::centred, false);
}
