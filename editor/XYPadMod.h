#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class XYPadMod : public juce::Component
{
public:
    ~XYPadMod() override {}

    juce::ValueTree pathTree { "ModData" };
    bool pathDirty = false;
    juce::Colour nodeColour, lassoColour, joinColour, closingLineColour;
    bool closedLoop = false;
};
