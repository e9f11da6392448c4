/*
 * Paints the whole switch in one pass from its current state. The toggle state sets both the
 * caption's opacity and the dot's colour, while hovering affects only the caption. The dot is
 * placed from the measured width of the drawn caption, so text and font must be settled first.
 */
#include "TextToggleButton.h"

#include "PureTextButton.h"

TextToggleButton::~TextToggleButton() = default;

void TextToggleButton::resized() {}

void TextToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0x0DFFFFFF));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);

    const auto font = getLookAndFeel().getTextButtonFont (*this, getHeight());
    const auto caption = getButtonText().toUpperCase();
    const auto textColour = findColour (juce::TextButton::textColourOffId);

    g.setFont (font);
    g.setColour (textColour.withAlpha (textButtonAlpha (getToggleState(), shouldDrawButtonAsHighlighted)));
    g.drawText (caption, getLocalBounds().toFloat(), juce::Justification::centred, false);

    // The dot scales with the font: height 17 gives diameter 4. At width 100, a caption 40 wide
    // puts its centre at 50 - 20 - 6 = 24.
    const auto diameter = font.getHeight() * 4.0f / 17.0f;
    const auto centre = juce::Point<float> (w / 2.0f - font.getStringWidthFloat (caption) / 2.0f - 6.0f, h / 2.0f);
    g.setColour (getToggleState() ? findColour (juce::ToggleButton::tickColourId) : textColour.withAlpha ((juce::uint8) 0x4C));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}
