#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PathButton : public juce::Button
{
public:
    PathButton() : juce::Button ({}) {}
    ~PathButton() override {}

    void paintButton (juce::Graphics&, bool, bool) override {}
};
