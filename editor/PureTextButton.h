#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button that draws only its text: brighter when toggled on or hovered.
class PureTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~PureTextButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Text alpha shared by the text-only buttons: on 0.6 whatever the mouse does; off 0.3, 0.5 hovered.
inline float textButtonAlpha (bool toggledOn, bool highlighted) noexcept
{
    if (toggledOn)
        return 0.6f;

    return highlighted ? 0.5f : 0.3f;
}
