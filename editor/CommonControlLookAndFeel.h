#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The gain and mix strip's own look: darker text, text buttons without a background, the mix knob
// and the two gain sliders' markers. Each editor holds its own, so its scale follows that editor.
class CommonControlLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CommonControlLookAndFeel();
    ~CommonControlLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    float scale = 1.0f;
};
