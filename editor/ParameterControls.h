#pragma once

#include "BentoMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TysAudioProcessor;

class ParameterControls : public juce::Component
{
public:
    explicit ParameterControls (TysAudioProcessor&) {}
    ~ParameterControls() override {}

    BentoMenu modeMenu;
};
