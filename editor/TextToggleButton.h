#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TextToggleButton : public juce::TextButton
{
public:
    ~TextToggleButton() override {}
};
