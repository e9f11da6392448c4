#pragma once

#include "PadBackground.h"
#include "PathButton.h"
#include "PathComboBox.h"
#include "XYPad.h"
#include "XYPadMod.h"
#include "XYValueDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class TysAudioProcessor;

// The XY panel: the square in which drive (X) and frequency (Y) are set or a path is drawn for them,
// between two columns of modulation controls and axis values.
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

    explicit MainControls (TysAudioProcessor& processor);
    ~MainControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Reloads the path editor and the playback-direction and rate-mode combo boxes from the
    // processor, without raising playbackChanged.
    void resetControls();
    void setCustomColour (ColourID id, const juce::Colour& colour);
    void updateLabelTextColour();

    TysAudioProcessor& audioProcessor;
    float scale = 1.0f;
    const float designWidth = 500.0f;
    juce::Rectangle<float> padBounds;
    juce::Rectangle<float> leftColumn, rightColumn;
    bool modulationOn = true;
    XYValueDisplay valueDisplay;
    XYPadMod pathEditor;
    XYPad xyPad;
    PathComboBox playbackCombo, speedCombo, modeCombo;
    PathButton modButton;
    std::array<juce::Label, 3> leftLabels, rightLabels;
    juce::Label modValueLabel, xValueLabel, yValueLabel;
    juce::Path xGlyph, yGlyph;
    std::unique_ptr<juce::ComboBoxParameterAttachment> speedAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> modButtonAttachment;
    std::unique_ptr<ParameterAttachmentX> xAttachment;
    std::unique_ptr<ParameterAttachmentY> yAttachment;
    juce::Colour customColours[5];
    PadBackground padBackground;
    std::unique_ptr<juce::Drawable> makerLogo;
    std::atomic<bool> playbackChanged { false };

private:
    void drawEdgeButtons (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float segmentHeight,
                          bool isLeft);
    void modulationSwitched();
    void playbackDirectionChosen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainControls)
};
