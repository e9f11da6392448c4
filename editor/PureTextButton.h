#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PureTextButton : public juce::TextButton
{
public:
    ~PureTextButton() override {}
};
