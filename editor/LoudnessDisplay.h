#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LoudnessDisplay : public juce::Component
{
public:
    ~LoudnessDisplay() override {}

    juce::NormalisableRange<float> range { -96.0f, 12.0f, 0.01f, 4.0f };
    float shownDelta = 0.0f;
    float shownPosition = 0.0f;
};
