#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A thin bar from the place of 0 dB to the loudness difference, output minus input, on the scale of
// the gain sliders above it.
class LoudnessDisplay : public juce::Component
{
public:
    LoudnessDisplay();
    ~LoudnessDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    float scale = 1.0f;
    // The gain parameters' range, so the bar lines up with the output slider.
    juce::NormalisableRange<float> range { -96.0f, 12.0f, 0.01f, 4.0f };
    float zeroPosition = range.convertTo0to1 (0.0f);
    float shownDelta = 0.0f;
    float shownPosition = zeroPosition;

    static constexpr float designWidth = 107.0f;
};
