#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PathComboBox : public juce::ComboBox
{
public:
    ~PathComboBox() override {}

    // Text and arrow: normal, mouse over the box.
    juce::Colour textColours[2] { juce::Colour (0x66EC6A58), juce::Colour (0x99EC6A58) };
};
