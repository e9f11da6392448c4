/*
 * Tests the strip with the input, mix and output controls, together with its level meters and
 * loudness display. Layout, texts and painting are checked on the parts themselves. The match
 * button is followed from an offset to the output gain, and the editor's poll from the processor's
 * measured values to the meters and that offset. An offset is used up by the click that applies
 * it, so several tests set a new one before each click. The last test compares the whole strip
 * with stored images.
 */
#include "editor/CommonControls.h"
#include "editor/PluginEditor.h"
#include "effect/PluginProcessor.h"
#include "support/PanelStage.h"
#include "support/ParameterSetting.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

namespace
{
    struct CommonControlsFixture : testing::Test
    {
        // Only the output gain is watched, as it is the parameter that the match button moves.
        CommonControlsFixture() { recorder.watch (processor.valueTreeState, "mainOut"); }

        float outputGain() { return widgets::plainValue (processor.valueTreeState, "mainOut"); }

        TysAudioProcessor processor;
        CommonControls strip { processor };
        widgets::GestureRecorder recorder { processor };
    };

    // First and one-past-last column of the pixels that differ from the background's.
    std::pair<int, int> barColumns (const juce::Image& image, int row)
    {
        // A row without a visible pixel returns -1 for both. Visible means an alpha above 0, so
        // whatever is drawn behind the bar has to be transparent; gaps inside the bar are not
        // noticed.
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, row).getAlpha() > 0)
            {
                if (first < 0)
                    first = x;
                last = x + 1;
            }
        return { first, last };
    }
}

TEST_F (CommonControlsFixture, LaysOutAtTheDesignSizeAndTwice)
{
    // The scale is the width divided by 500, and every number of the second row is twice that of
    // the first. The parts adjoin: the input label ends at 9 + 45 = 54, where the input slider
    // starts, and the output slider ends at 331 + 107 = 438, where the match button starts.
    struct Case { float scale; int width, height; juce::Rectangle<int> mix, input, output, label, match; };
    const Case cases[] {
        { 1.0f, 500, 50, { 234, 0, 32, 32 }, { 54, 17, 107, 15 }, { 331, 17, 107, 15 }, { 9, 0, 45, 50 }, { 438, 17, 42, 15 } },
        { 2.0f, 1000, 100, { 468, 0, 64, 64 }, { 108, 34, 214, 30 }, { 662, 34, 214, 30 }, { 18, 0, 90, 100 }, { 876, 34, 84, 30 } },
    };

    for (const auto& c : cases)
    {
        strip.setBounds (0, 0, c.width, c.height);
        EXPECT_FLOAT_EQ (strip.scale, c.scale);
        EXPECT_EQ (strip.mixSlider.getBounds(), c.mix) << c.scale;
        EXPECT_EQ (strip.inputGainSlider.getBounds(), c.input) << c.scale;
        // Slider and meter share one rectangle, as do the three output parts, so moving one means
        // moving the others.
        EXPECT_EQ (strip.inputMeter.getBounds(), c.input) << c.scale;
        EXPECT_EQ (strip.outputGainSlider.getBounds(), c.output) << c.scale;
        EXPECT_EQ (strip.outputMeter.getBounds(), c.output) << c.scale;
        EXPECT_EQ (strip.loudnessDisplay.getBounds(), c.output) << c.scale;
        EXPECT_EQ (strip.inputLabel.getBounds(), c.label) << c.scale;
        EXPECT_FLOAT_EQ (strip.inputLabel.getFont().getHeight(), 14.0f * c.scale);
        EXPECT_EQ (strip.matchButton.getBounds(), c.match) << c.scale;
        // The bars are in the meter's own coordinates, which is why they start at 0 and not at the
        // meter's place in the strip.
        EXPECT_EQ (strip.outputMeter.leftBar, (juce::Rectangle<float> (0.0f, 4.5f * c.scale, 107.0f * c.scale, 2.0f * c.scale)));
        EXPECT_EQ (strip.outputMeter.rightBar, (juce::Rectangle<float> (0.0f, 7.5f * c.scale, 107.0f * c.scale, 2.0f * c.scale)));
    }
}

TEST_F (CommonControlsFixture, HoldsTheTextsOfItsControls)
{
    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");
    EXPECT_EQ (strip.matchButton.getName(), "Match");
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");
    EXPECT_EQ (strip.inputGainSlider.labelText, "INPUT");
    EXPECT_EQ (strip.outputGainSlider.labelText, "OUTPUT");
    // Ties the output slider to the button that serves as its label, so the pair has to stay
    // linked if either is replaced.
    EXPECT_EQ (strip.outputGainSlider.attachedButton, &strip.matchButton);
    EXPECT_EQ (strip.inputGainSlider.getTextValueSuffix(), "dB");
    EXPECT_EQ (strip.mixSlider.getTextValueSuffix(), "");
    EXPECT_EQ (strip.inputGainSlider.getSliderStyle(), juce::Slider::RotaryHorizontalDrag);
    EXPECT_EQ (strip.mixSlider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (strip.mixSlider.getTooltip(), "MIX :  Controls the blend between the input signal and the output signal.");
    EXPECT_EQ (strip.matchButton.getTooltip(), "MATCH LOUDNESS :  Click to set the OUTPUT GAIN to a setting that tries to "
                                               "match the output level to the input level.");
}

TEST_F (CommonControlsFixture, MatchMovesTheOutputGainByTheOffsetInOneGesture)
{
    struct Case { float gain, offset, expected; };
    // The new gain is the old one plus the offset, held between -96 and 12: 9 + 7 = 16 becomes 12,
    // and -93 - 6 = -99 becomes -96. The offset 99.5 lies just below the silent mark of 100, so it
    // still counts as a reading.
    for (const auto& c : { Case { 0.0f, -6.0f, -6.0f }, Case { -10.0f, 6.0f, -4.0f },
                           Case { 9.0f, 7.0f, 12.0f }, Case { -93.0f, -6.0f, -96.0f },  // stops at the range's ends
                           Case { 0.0f, 99.5f, 12.0f } })
    {
        TestSupport::setParameter (processor, "mainOut", c.gain);
        // Comes after the gain is set, so that each case counts only the gesture of its own click.
        recorder.watch (processor.valueTreeState, "mainOut");
        // Cleared for each case, so that the flag found set at the end must come from this click.
        processor.meterResetRequest = false;

        strip.matchOffset = c.offset;
        strip.matchButton.triggerClick();
        widgets::pumpMessages (20);

        EXPECT_NEAR (outputGain(), c.expected, 0.006f) << c.gain << " + " << c.offset;
        EXPECT_EQ (recorder.begins, 1) << c.gain << " + " << c.offset;
        EXPECT_EQ (recorder.ends, 1) << c.gain << " + " << c.offset;
        EXPECT_TRUE (processor.meterResetRequest.load());
    }
}

TEST_F (CommonControlsFixture, MatchAppliesAReadingOnceAndNeverTheSilentFloor)
{
    // The output was silent: the processor's floor, an offset of +100.
    strip.matchOffset = -CommonControls::silentDelta;
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    EXPECT_FLOAT_EQ (outputGain(), 0.0f);
    EXPECT_EQ (recorder.begins, 0);
    // An ignored click must not ask for a meter reset either, or it would throw away a measurement
    // for nothing.
    EXPECT_FALSE (processor.meterResetRequest.load());

    // No reading yet (0 after a reset): nothing to do either.
    strip.matchOffset = 0.0f;
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    EXPECT_EQ (recorder.begins, 0);

    // A second click before the meters have measured anew changes nothing more.
    strip.matchOffset = -4.0f;
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    // Without the rule that a reading is used once, this click would take the gain from -4 to -8.
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    EXPECT_NEAR (outputGain(), -4.0f, 0.006f);
    EXPECT_EQ (recorder.begins, 1);

    // A new reading is applied again.
    strip.matchOffset = -1.5f;
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    // The new offset adds to the gain already reached: -4 - 1.5 = -5.5.
    EXPECT_NEAR (outputGain(), -5.5f, 0.006f);
}

TEST (LevelMeter, BarsGrowFromTheLeftByTheLevel)
{
    LevelMeter meter;
    meter.setBounds (0, 0, 107, 15);
    // barColumns counts every pixel that is not transparent, so a visible track would look like a
    // full bar.
    meter.trackColour = juce::Colours::transparentBlack;
    meter.level[0] = 0.5f;
    meter.level[1] = 1.0f;

    const auto image = snapshots::render (meter);
    // Rows 5 and 8 lie wholly inside the two bars, which cover 4.5 to 6.5 and 7.5 to 9.5.
    const auto [leftFrom, leftTo] = barColumns (image, 5);
    const auto [rightFrom, rightTo] = barColumns (image, 8);
    EXPECT_EQ (leftFrom, 0);
    // Half of 107 is 53.5, so the last column may be partly filled; one pixel either way is
    // allowed.
    EXPECT_NEAR (leftTo, 54, 1);
    EXPECT_EQ (rightFrom, 0);
    EXPECT_EQ (rightTo, 107);
}

TEST (LoudnessDisplay, DrawsABarFromZeroDecibelsToTheDifference)
{
    LoudnessDisplay display;
    display.setBounds (0, 0, 107, 15);
    // Zero decibels fall at 0.6243 * 107 = 66.8, which is why the bars below start or end at
    // column 67.
    EXPECT_NEAR (display.zeroPosition, 0.62429512f, 1e-6f);
    // Before it has been given a difference the display draws nothing, the same as for a
    // difference of 0 below.
    EXPECT_TRUE (snapshots::isBlank (snapshots::render (display)));

    struct Case { float delta; int from, to; };
    // The range is not linear: 6 dB upwards covers 85 - 67 = 18 columns, 6 dB downwards only 67 -
    // 52 = 15. The lowest value, -96, reaches column 0.
    for (const auto& c : { Case { 6.0f, 67, 85 }, Case { -6.0f, 52, 67 }, Case { -96.0f, 0, 67 }, Case { 0.0f, -1, -1 } })
    {
        display.shownDelta = c.delta;
        // The bar's position is kept beside its value, so a test that sets one by hand has to set
        // the other.
        display.shownPosition = display.range.convertTo0to1 (c.delta);
        const auto image = snapshots::render (display);
        EXPECT_EQ (barColumns (image, 7), std::pair (c.from, c.to)) << c.delta;
        EXPECT_EQ (barColumns (image, 6), std::pair (c.from, c.to)) << c.delta;  // 2 pixels high, centred
        EXPECT_EQ (barColumns (image, 5), std::pair (-1, -1)) << c.delta;
    }
}

TEST (CommonControlsInTheEditor, PollFeedsTheMetersAndTheMatchOffset)
{
    TysAudioProcessor processor;
    // Declared after the processor so that it is destroyed first, as JUCE expects of an editor.
    const std::unique_ptr<juce::AudioProcessorEditor> base { processor.createEditor() };
    auto& editor = dynamic_cast<TysProcessorEditor&> (*base);
    auto& strip = editor.commonControls;

    processor.inputPeak[0] = 0.25f;
    processor.inputPeak[1] = 1.5f;
    processor.loudnessDelta = 6.0f;
    // Calling the poll directly saves waiting for the timer and makes the result independent of
    // timing.
    editor.timerCallback();
    // The level is not the raw peak: 0.25 shows as 0.5, and a peak above full scale, here 1.5,
    // stops at 1.
    EXPECT_FLOAT_EQ (strip.inputMeter.level[0], 0.5f);
    EXPECT_FLOAT_EQ (strip.inputMeter.level[1], 1.0f);
    // The sign turns round: an output 6 dB louder than the input needs 6 dB less gain.
    EXPECT_FLOAT_EQ (strip.matchOffset, -6.0f);
    EXPECT_FLOAT_EQ (strip.loudnessDisplay.shownDelta, 6.0f);

    // The silent floor shows at the range's bottom, and a click does nothing with it.
    processor.loudnessDelta = CommonControls::silentDelta;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (strip.loudnessDisplay.shownDelta, -96.0f);
    strip.matchButton.triggerClick();
    widgets::pumpMessages (20);
    // The gain is still at 0 because the click found the silent mark and left the parameter alone.
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "mainOut"), 0.0f);
}

// Regenerate the references with TV_UPDATE_REFERENCES=1 (see tests/editor/references/README.md).
TEST_F (CommonControlsFixture, LooksAsItsReferenceAtOneAndTwoTimes)
{
    TestSupport::setParameter (processor, "mainIn", -6.0f);
    TestSupport::setParameter (processor, "mainOut", 3.0f);
    TestSupport::setParameter (processor, "mix", 70.0f);
    // Meters and display are filled by hand, without an editor's poll, so the picture depends on
    // fixed numbers only.
    strip.inputMeter.level[0] = 0.62f;
    strip.inputMeter.level[1] = 0.55f;
    strip.outputMeter.level[0] = 0.8f;
    strip.outputMeter.level[1] = 0.74f;
    strip.loudnessDisplay.shownDelta = 4.0f;
    strip.loudnessDisplay.shownPosition = strip.loudnessDisplay.range.convertTo0to1 (4.0f);

    CommonControlLookAndFeel lookAndFeel;
    for (const auto scale : { 1.0f, 2.0f })
    {
        PanelStage stage (strip, 500.0f, 50.0f, scale, &lookAndFeel);
        const auto image = snapshots::render (stage);
        // Each scale has its own stored image, so a change in the strip's look means renewing
        // both.
        EXPECT_TRUE (snapshots::matchesReference (image, "common-controls-" + juce::String ((int) scale) + "x"));
    }
}
