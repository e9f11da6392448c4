#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BentoMenu : public juce::Component
{
public:
    ~BentoMenu() override {}

    int selectedIndex = -1;
};
