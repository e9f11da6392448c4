#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LevelMeter : public juce::Component
{
public:
    ~LevelMeter() override {}

    float envelope[2] {};
    float level[2] {};
};
