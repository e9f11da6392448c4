#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PadBackground : public juce::Component
{
public:
    ~PadBackground() override {}

    void createPaths() {}

    int mode = 0;
};
