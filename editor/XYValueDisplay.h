#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The point the effect is actually using, with a fading trail of the last 16 paints. It lets every
// click through to the pad or path editor below.
class XYValueDisplay : public juce::Component
{
public:
    XYValueDisplay();
    ~XYValueDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Point<float> currentPoint; // 0..1 each, Y downwards
    float dotRadius = 4.5f;
    float scale = 1.0f;
    float designSize = 380.0f;
    juce::Colour dotColour { juce::Colours::lightgrey };
    juce::Rectangle<float> displayArea;
    juce::Array<juce::Rectangle<float>> trail; // newest first

    static constexpr int trailLength = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYValueDisplay)
};
