/*
 * Draws rotary sliders in two forms, chosen by the slider's style, and leaves text buttons bare.
 * Positions come from JUCE as a proportion from 0 to 1, which becomes either an angle on a knob or
 * a place along a bar. Stroke and dot sizes and the button font follow the public scale member,
 * which this class does not update itself, so its owner has to set it before a repaint.
 */
#include "CommonControlLookAndFeel.h"

#include <cmath>

CommonControlLookAndFeel::CommonControlLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black.interpolatedWith (juce::Colours::grey, 0.5f));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFF97B53));
    setColour (juce::Label::textColourId, juce::Colour (0xFF3C404C));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF3C404C));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF3C404C));
}

CommonControlLookAndFeel::~CommonControlLookAndFeel()
{
}

// Left empty on purpose of the override: the base class would fill and outline the button.
void CommonControlLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font CommonControlLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (14.0f * scale);
}

void CommonControlLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto s = scale;
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    // Vertical drag means the round knob; the other rotary styles fall through to the bar marker
    // below.
    if (slider.getSliderStyle() == juce::Slider::RotaryVerticalDrag)
    {
        const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
        const auto d = juce::jmin (area.getWidth(), area.getHeight());
        const auto square = juce::Rectangle<float> (d, d).withCentre (area.getCentre());
        const auto k = 3.0f * s;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillEllipse (square.getX(), area.getY() + d - k, k, k);
        g.fillEllipse (square.getX() + d - k, area.getY() + d - k, k, k);

        g.setColour (juce::Colour (0xFF1B2021));
        g.fillEllipse (square);

        // One pixel less than the disc, so that the one pixel stroke, centred on its path, stays
        // within it.
        const auto rimDiameter = juce::jmax (0.0f, d - 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.drawEllipse (juce::Rectangle<float> (rimDiameter, rimDiameter).withCentre (square.getCentre()), 1.0f);

        const auto m = 4.0f * s;
        // For a 32 pixel knob at scale 1 this is (31 - 8) / 2 - 2 = 9.5, which puts the outer edge
        // of the dot 4.5 inside the knob's edge.
        const auto distance = ((d - 1.0f) - 2.0f * m) / 2.0f - m / 2.0f;
        // JUCE measures rotary angles clockwise from twelve o'clock, cos and sin from three
        // o'clock. The quarter turn makes angle 0 point straight up.
        const auto theta = toAngle - juce::MathConstants<float>::halfPi;
        const auto dotCentre = square.getCentre() + juce::Point<float> (std::cos (theta), std::sin (theta)) * distance;
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (m, m).withCentre (dotCentre));
        return;
    }

    const auto markerWidth = 3.0f * s;
    // The travel is shortened by the marker's own width, so it stays inside at both ends: 107 wide
    // at scale 1, it moves from 0 to 104.
    const juce::Rectangle<float> marker ((float) x + sliderPos * ((float) width - markerWidth), (float) y, markerWidth, (float) height);

    g.setColour (thumbColour.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (marker, s);

    g.setColour (thumbColour.withAlpha ((juce::uint8) 0x4C));
    // Inset by half the stroke width to keep the outline within the filled shape.
    g.drawRoundedRectangle (marker.reduced (0.5f * s), s, s);
}
