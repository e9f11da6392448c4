#pragma once

#include "LevelMeter.h"
#include "LoudnessDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TysAudioProcessor;

class CommonControls : public juce::Component
{
public:
    explicit CommonControls (TysAudioProcessor& processorToUse) : audioProcessor (processorToUse) {}
    ~CommonControls() override {}

    TysAudioProcessor& audioProcessor;
    LevelMeter inputMeter;
    LevelMeter outputMeter;
    LoudnessDisplay loudnessDisplay;
    float matchOffset = 0.0f;
};
