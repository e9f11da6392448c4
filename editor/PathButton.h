#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button drawn as a filled vector icon, inset by margins that scale with the owner's layout.
class PathButton : public juce::Button
{
public:
    struct Margins
    {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    };

    PathButton();
    ~PathButton() override;

    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Sets the icon; the pressed icon follows it until one of its own is given.
    void setPath (const juce::Path& path);

    float scale = 1.0f;
    Margins margins;
    juce::Path normalPath;
    juce::Path pressedPath;
    // Fill: toggled on; off; off while hovered or pressed.
    juce::Colour stateColours[3] { juce::Colour (0x8094A1AD), juce::Colour (0x4C94A1AD), juce::Colour (0x8094A1AD) };
    juce::Rectangle<float> iconArea;
};
