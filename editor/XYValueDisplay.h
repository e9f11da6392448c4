#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class XYValueDisplay : public juce::Component
{
public:
    XYValueDisplay() { setInterceptsMouseClicks (false, false); }
    ~XYValueDisplay() override {}

    juce::Point<float> currentPoint;
    juce::Colour dotColour { juce::Colours::lightgrey };
};
