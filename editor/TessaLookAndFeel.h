#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~TessaLookAndFeel() override {}

    float scale = 1.0f;
};

// Owner of the one main look-and-feel that every open editor shares.
class LnFHelper
{
public:
    LnFHelper() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~LnFHelper() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    TessaLookAndFeel lookAndFeel;
};
