#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A combo box drawn as an icon (one per item, or one for all) above its lower-case text and a small
// arrow. JUCE's own text label is never laid out, so it stays without size.
class PathComboBox : public juce::ComboBox
{
public:
    struct Margins
    {
        float left = 4.0f, right = 4.0f, top = 4.0f, bottom = 4.0f;
    };

    PathComboBox();
    ~PathComboBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int numIcons = 1;
    // Icon inset in pixels; not scaled.
    Margins margins;
    std::vector<juce::Path> icons { juce::Path() };
    // Icon fill: normal, mouse over the box.
    juce::Colour iconColours[2] { juce::Colour (0x26FFFFFF), juce::Colour (0x40FFFFFF) };
    // Text and arrow: normal, mouse over the box.
    juce::Colour textColours[2] { juce::Colour (0x66EC6A58), juce::Colour (0x99EC6A58) };
    juce::Rectangle<float> iconArea, textArea, arrowArea;
    float fontHeight = 15.0f;
    float scale = 1.0f;
};
