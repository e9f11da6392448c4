#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class XYPad : public juce::Component
{
public:
    ~XYPad() override {}

    juce::Colour thumbColour { juce::Colours::lightgoldenrodyellow };
};
