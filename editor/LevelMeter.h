#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two thin bars, left and right channel, filled from the left by the levels the editor's poll keeps.
class LevelMeter : public juce::Component
{
public:
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    float envelope[2] {};
    float level[2] {};
    float scale = 1.0f;
    juce::Rectangle<float> leftBar, rightBar;
    juce::Colour trackColour { 0x1AF97B53 };
    juce::Colour barColour { 0xFF94A1AD };

    static constexpr float designWidth = 107.0f;
};
