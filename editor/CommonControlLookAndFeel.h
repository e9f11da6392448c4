#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CommonControlLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~CommonControlLookAndFeel() override {}

    float scale = 1.0f;
};
