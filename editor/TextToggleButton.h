#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A framed switch with an upper-case caption and an indicator dot left of it.
class TextToggleButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~TextToggleButton() override;

    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
