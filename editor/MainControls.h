#pragma once

#include "PadBackground.h"
#include "PathComboBox.h"
#include "XYPad.h"
#include "XYPadMod.h"
#include "XYValueDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class TysAudioProcessor;

class MainControls : public juce::Component
{
public:
    enum ColourID
    {
        padColour,
        glowInnerColour,
        glowOuterColour,
        labelColour,
        crosshairColour
    };

    explicit MainControls (TysAudioProcessor& processorToUse) : audioProcessor (processorToUse) {}
    ~MainControls() override {}

    void resetControls() {}
    void setCustomColour (ColourID, const juce::Colour&) {}

    TysAudioProcessor& audioProcessor;
    XYValueDisplay valueDisplay;
    XYPadMod pathEditor;
    XYPad xyPad;
    PathComboBox playbackCombo, speedCombo, modeCombo;
    juce::Label xValueLabel, yValueLabel;
    PadBackground padBackground;
    std::atomic<bool> playbackChanged { false };
};
