#pragma once

#include "BentoMenu.h"
#include "FineTuneSlider.h"
#include "TextToggleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TysAudioProcessor;

// The panel below the XY area: the drive-mode selector, the ring-modulator switch and the MOVEMENT,
// TONE and FEEDBACK knobs, each bound to its parameter.
class ParameterControls : public juce::Component
{
public:
    explicit ParameterControls (TysAudioProcessor& processor);
    ~ParameterControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    BentoMenu modeMenu;
    TextToggleButton ringModButton;
    FineTuneSlider knobs[3];
    juce::Label knobLabels[3];
    juce::ImageComponent knobShadows[3];
    std::unique_ptr<BentoMenuAttachment> modeAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> ringModAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> knobAttachments[3];
    juce::Rectangle<float> toneRing;
    juce::ColourGradient toneRingGradient;

    static constexpr float designWidth = 500.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterControls)
};
