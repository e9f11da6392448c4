#pragma once

#include "FineTuneSlider.h"
#include "LevelMeter.h"
#include "LoudnessDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TysAudioProcessor;

// The strip along the bottom: input and output gain over their meters, the mix knob, the loudness
// difference and the match button that moves the output gain by it.
class CommonControls : public juce::Component
{
public:
    explicit CommonControls (TysAudioProcessor& processorToUse);
    ~CommonControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    TysAudioProcessor& audioProcessor;
    juce::Label inputLabel;
    FineTuneSlider inputGainSlider;
    FineTuneSlider outputGainSlider;
    FineTuneSlider mixSlider;
    LevelMeter inputMeter;
    LevelMeter outputMeter;
    LoudnessDisplay loudnessDisplay;
    juce::TextButton matchButton { "Match" };
    // The output gain change that would cancel the measured difference; written by the editor's poll.
    float matchOffset = 0.0f;
    std::unique_ptr<juce::SliderParameterAttachment> inputAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> outputAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment;
    float scale = 1.0f;
    const float designWidth = 500.0f;

    // The processor's floor of the loudness difference: the output was silent, nothing to match.
    static constexpr float silentDelta = -100.0f;

private:
    void updateMatchText();
    void matchLoudness();

    // The offset the last click applied: the same reading is applied once, however often it is
    // clicked before the meters have measured anew.
    float appliedOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonControls)
};
