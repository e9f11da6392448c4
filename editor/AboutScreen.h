#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AboutScreen : public juce::Component
{
public:
    AboutScreen() {}
    ~AboutScreen() override {}
};
