#include "editor/CommonControls.h"
#include "editor/ParameterControls.h"
#include "editor/PathComboBox.h"
#include "effect/PluginProcessor.h"
#include "support/PanelStage.h"
#include "support/ParameterSetting.h"
#include "support/RealWindow.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

// Hover reads JUCE's desktop mouse sources: these tests put the widgets in a real window and move
// the mouse through the window's peer. The fine drag and its change of speed are measured with
// synthesised events in WidgetsTest.cpp: the real pointer also delivers each position late, which
// a measurement of speed between two events cannot tell from the user moving back and forth.
namespace
{
    using WidgetHover = realwindow::RealWindowTest;
}

TEST_F (WidgetHover, GainSliderShowsItsValueInItsCaptionWhileHovered)
{
    TysAudioProcessor processor;
    CommonControls strip { processor };
    CommonControlLookAndFeel lookAndFeel;
    PanelStage stage (strip, 500.0f, 50.0f, 1.0f, &lookAndFeel);
    TestSupport::setParameter (processor, "mainOut", -3.54f);
    TestSupport::setParameter (processor, "mainIn", 2.0f);

    realwindow::DesktopWindow window (stage);
    ASSERT_TRUE (window.isOnScreen());

    window.moveMouseTo (strip.outputGainSlider);
    EXPECT_EQ (strip.matchButton.getButtonText(), "-3.5dB");
    window.moveMouseTo (strip.mixSlider);
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");

    window.moveMouseTo (strip.inputGainSlider);
    EXPECT_EQ (strip.inputLabel.getText(), "2.0dB");
    window.moveMouseTo (strip.inputLabel);
    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");

    window.moveMouseTo (strip.matchButton);
    EXPECT_EQ (strip.matchButton.getButtonText(), "MATCH");
    window.moveMouseTo (strip.mixSlider);
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");
}

TEST_F (WidgetHover, KnobCaptionShowsThePercentageWhileHoveredOrDragged)
{
    TysAudioProcessor processor;
    ParameterControls panel { processor };
    PanelStage stage (panel, 500.0f, 203.0f, 1.0f);
    TestSupport::setParameter (processor, "tone", 62.5f);

    realwindow::DesktopWindow window (stage);
    ASSERT_TRUE (window.isOnScreen());

    auto& tone = panel.knobs[1];
    window.moveMouseTo (tone);
    EXPECT_EQ (panel.knobLabels[1].getText(), "62.5%");
    EXPECT_EQ (panel.knobLabels[0].getText(), "MOVEMENT");

    // Dragged up by 25 pixels at 250 for the range: 10 % more.
    window.drag (tone, tone.getLocalBounds().getCentre(), tone.getLocalBounds().getCentre() - juce::Point<int> (0, 25), 5);
    EXPECT_NEAR (widgets::plainValue (processor.valueTreeState, "tone"), 72.5f, 0.01f);
    EXPECT_EQ (panel.knobLabels[1].getText(), "72.5%");

    // The wheel moves it under the hovering mouse, and the caption follows.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    const auto centre = tone.getLocalBounds().getCentre().toFloat();
    tone.mouseWheelMove (widgets::mouseEvent (tone, centre, centre, {}), wheel);
    const auto wheeled = widgets::plainValue (processor.valueTreeState, "tone");
    EXPECT_GT (wheeled, 72.5f);
    EXPECT_EQ (panel.knobLabels[1].getText(), juce::String (tone.getValue(), 1) + "%");

    window.moveMouseTo (panel.ringModButton);
    EXPECT_EQ (panel.knobLabels[1].getText(), "TONE");
}

TEST_F (WidgetHover, ComboBoxBrightensUnderTheMouse)
{
    PathComboBox box;
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    box.icons = { square };
    box.addItem ("Path", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (54, 62);

    realwindow::DesktopWindow window (box);
    ASSERT_TRUE (window.isOnScreen());

    // The window has no background: the icon's and arrow's alpha is their own.
    const auto iconAlpha = [&] { return (int) snapshots::render (box).getPixelAt (27, 22).getAlpha(); };
    const auto arrowAlpha = [&] { return (int) snapshots::render (box).getPixelAt (46, 54).getAlpha(); };

    window.moveMouseToScreen (box.getScreenPosition() + juce::Point<int> (200, 200));
    EXPECT_NEAR (iconAlpha(), 0x26, 1);
    EXPECT_NEAR (arrowAlpha(), 0x66, 1);

    window.moveMouseTo (box);
    EXPECT_NEAR (iconAlpha(), 0x40, 1);
    EXPECT_NEAR (arrowAlpha(), 0x99, 1);
}

TEST_F (WidgetHover, ClickOnASegmentSetsTheMode)
{
    TysAudioProcessor processor;
    ParameterControls panel { processor };
    PanelStage stage (panel, 500.0f, 203.0f, 1.0f);
    widgets::GestureRecorder recorder { processor };
    recorder.watch (processor.valueTreeState, "mode");

    realwindow::DesktopWindow window (stage);
    ASSERT_TRUE (window.isOnScreen());

    window.click (*panel.modeMenu.items[1]);
    widgets::pumpMessages (20);
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "mode"), 1.0f);
    EXPECT_EQ (panel.modeMenu.selectedIndex, 1);
    EXPECT_EQ (recorder.begins, 1);

    window.click (*panel.modeMenu.items[1]);
    widgets::pumpMessages (20);
    EXPECT_EQ (recorder.begins, 1);

    window.click (panel.ringModButton);
    EXPECT_FALSE (processor.valueTreeState.getRawParameterValue ("RM")->load() > 0.5f);
}
