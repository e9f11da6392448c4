#pragma once

#include "AboutScreen.h"
#include "CommonControlLookAndFeel.h"
#include "CommonControls.h"
#include "MainControls.h"
#include "MainMenu.h"
#include "ParameterControls.h"
#include "PresetControls.h"
#include "SavePresetWindow.h"
#include "TessaLookAndFeel.h"
#include "ToggleableTooltipWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TysAudioProcessor;

// The plug-in window. It owns every panel, lays them out from the 500 x 685 design size, and is the
// only part of the interface that talks to the processor: a 20 ms poll hands edits over and
// published values back.
class TysProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit TysProcessorEditor (TysAudioProcessor& processorToEdit);
    ~TysProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    TysAudioProcessor& audioProcessor;
    juce::ImageComponent background;
    MainControls mainControls;
    ParameterControls parameterControls;
    CommonControls commonControls;
    juce::DrawableButton logo { "logo", juce::DrawableButton::ImageFitted };
    juce::ToggleButton masterToggle;
    std::unique_ptr<juce::ButtonParameterAttachment> masterAttachment;
    MainMenu mainMenu;
    PresetControls presetControls;
    SavePresetWindow savePresetWindow;
    AboutScreen aboutScreen;
    ToggleableTooltipWindow tooltipWindow;
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    CommonControlLookAndFeel commonControlLookAndFeel;
    const int designHeight = 685;
    const int designWidth = 500;
    const float designHeightF = 685.0f;
    const float designWidthF = 500.0f;
    float scale = 1.0f;

private:
    void toggleAboutScreen();
    void toggleTooltips();

    // The two handlers between the preset bar, the save window and the processor.
    void openSavePresetWindow();
    void writeSavedPreset();
    void reclaimNameFieldFocus();

    // Poll steps
    void updatePadShape();
    void handOverPlaybackSettings();
    void handOverModulationPath();
    void showModulatedPoint();
    void updateMeters();
    void updateLoudness();

    // When the poll gives the name field of an opened save window the focus back (0: not due).
    juce::uint32 nameFocusDueAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TysProcessorEditor)
};
