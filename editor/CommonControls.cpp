/*
 * Wires three sliders to processor parameters, stacks the gain sliders over their meters, and
 * applies a measured loudness offset on request. Slider moves reach the parameters through the
 * attachments, while the captions double as value readouts driven by FineTuneSlider. A click on
 * the match button runs matchLoudness(), which moves the output slider, and so the parameter, then
 * asks the processor to reset its meters. The layout scales with the width alone, from a design
 * 500 wide.
 */
#include "CommonControls.h"

#include "effect/PluginProcessor.h"

#include <cmath>

CommonControls::CommonControls (TysAudioProcessor& processorToUse) : audioProcessor (processorToUse)
{
    inputLabel.setText ("INPUT", juce::dontSendNotification);
    inputLabel.setJustificationType (juce::Justification::centred);

    // The style also selects the drawing in CommonControlLookAndFeel: the gain sliders get the bar
    // marker, the mix slider the knob.
    inputGainSlider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    outputGainSlider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    mixSlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    for (auto* slider : { &inputGainSlider, &outputGainSlider, &mixSlider })
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    auto& parameters = audioProcessor.valueTreeState;
    // The results of getParameter() are dereferenced unchecked, so these IDs have to exist in the
    // processor's tree.
    inputAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameters.getParameter ("mainIn"), inputGainSlider);
    outputAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameters.getParameter ("mainOut"), outputGainSlider);
    mixAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameters.getParameter ("mix"), mixSlider);

    matchButton.setButtonText ("OUTPUT");
    matchButton.onStateChange = [this] { updateMatchText(); };
    matchButton.onClick = [this] { matchLoudness(); };

    // attachLabel() copies the caption's present text as the one to restore after hovering, so
    // both captions need their text before this point.
    inputGainSlider.attachLabel (&inputLabel);
    outputGainSlider.attachLabel (&matchButton);
    inputGainSlider.setTextValueSuffix ("dB");
    outputGainSlider.setTextValueSuffix ("dB");

    inputGainSlider.setTooltip ("INPUT GAIN :  Controls the gain of the signal before any processing.");
    outputGainSlider.setTooltip ("OUTPUT GAIN :  Controls the gain of the signal after it is processed.");
    mixSlider.setTooltip ("MIX :  Controls the blend between the input signal and the output signal.");
    matchButton.setTooltip ("MATCH LOUDNESS :  Click to set the OUTPUT GAIN to a setting that tries to match "
                            "the output level to the input level.");

    // Later children lie in front: the sliders come last so that they draw over the meters and
    // receive the mouse.
    for (auto* child : std::initializer_list<juce::Component*> { &inputLabel, &loudnessDisplay, &inputMeter, &outputMeter,
                                                                 &matchButton, &inputGainSlider, &outputGainSlider, &mixSlider })
        addAndMakeVisible (child);
}

CommonControls::~CommonControls() = default;

void CommonControls::paint (juce::Graphics&) {}

void CommonControls::resized()
{
    const auto s = (float) getWidth() / designWidth;
    scale = s;
    const auto scaled = [s] (float k) { return juce::roundToInt (k * s); };

    const auto d = scaled (32.0f);
    // At a width of 1000 the factor is 2, so the knob is 64 wide and starts at 468.
    mixSlider.setBounds (getWidth() / 2 - d / 2, 0, d, d);

    const juce::Rectangle<int> inputArea { scaled (54.0f), scaled (17.0f), scaled (107.0f), scaled (15.0f) };
    inputGainSlider.setBounds (inputArea);
    inputMeter.setBounds (inputArea);

    const juce::Rectangle<int> outputArea { scaled (331.0f), scaled (17.0f), scaled (107.0f), scaled (15.0f) };
    outputGainSlider.setBounds (outputArea);
    outputMeter.setBounds (outputArea);
    loudnessDisplay.setBounds (outputArea);

    inputLabel.setFont (juce::Font (14.0f * s));
    inputLabel.setBounds (scaled (9.0f), 0, scaled (45.0f), getHeight());

    // Adding two rounded numbers, instead of scaling 438 at once, makes the button start exactly
    // at the right edge of outputArea at any scale.
    matchButton.setBounds (scaled (107.0f) + scaled (331.0f), scaled (17.0f), scaled (42.0f), scaled (15.0f));
}

void CommonControls::updateMatchText()
{
    // Names the action while the mouse is over or pressing the button, and the slider it captions
    // otherwise.
    const juce::String text { matchButton.isDown() || matchButton.isOver() ? "MATCH" : "OUTPUT" };
    if (matchButton.getButtonText() != text)
        matchButton.setButtonText (text);
}

void CommonControls::matchLoudness()
{
    // A silent output reads as the floor: matching it would send the output gain to its top, a
    // burst once sound returns. No reading (0 after a reset) has nothing to apply either.
    const auto offset = matchOffset;
    // The offset is the negated difference, hence the sign: an offset of 100 or more counts as
    // silence, while 4.5 passes. NaN and infinity are refused before they can reach the slider.
    if (! std::isfinite (offset) || -offset <= silentDelta || offset == 0.0f || offset == appliedOffset)
        return;

    appliedOffset = offset;
    {
        // One host gesture for the whole step; the attachment must see the value inside it.
        const juce::Slider::ScopedDragNotification gesture (outputGainSlider);
        // Relative to the present gain: -6 with an offset of 4.5 becomes -1.5, and the slider
        // limits the result to its range.
        outputGainSlider.setValue (outputGainSlider.getValue() + (double) offset, juce::sendNotificationSync);
    }
    // Raised after the gain has moved, so a reset that answers it cannot come before the change.
    audioProcessor.meterResetRequest.store (true);
}
