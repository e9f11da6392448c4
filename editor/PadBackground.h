#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The backdrop of the XY square: a glow rising from the middle of the bottom edge and the outline
// of the current drive mode's shape. Buffered, so the 20 ms repaints above it cost nothing here.
class PadBackground : public juce::Component
{
public:
    PadBackground();
    ~PadBackground() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Rebuilds the outline of the shape for mode.
    void createPaths();

    // Rebuilds the glow from innerColour and outerColour; nothing while the area is empty.
    void updateGradient();

    juce::Rectangle<float> area;
    juce::Colour innerColour { juce::Colours::transparentWhite };
    juce::Colour outerColour { juce::Colours::transparentWhite };
    const juce::Colour shapeColour { 0x0DFFFFFF };
    juce::ColourGradient gradient;
    juce::OwnedArray<juce::Path> paths;
    int mode = 0; // 0 "Blaster", 1 "Crusher", 2 "Nuke"
    const std::array<const char*, 3> shapeData;
    const std::array<int, 3> shapeSizes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadBackground)
};
