#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FineTuneSlider : public juce::Slider
{
public:
    ~FineTuneSlider() override {}
};
