/*
 * Checks the editor panel that holds the three knobs, the drive mode menu and the ring modulator
 * button against a real processor. The tests reach straight into the panel's public members: some
 * resize it and compare bounds, others set parameters on the processor and read the controls back,
 * and the last ones render it to an image and inspect pixels or compare with stored references.
 * The knob, label and shadow arrays share one index order, MOVEMENT, TONE, FEEDBACK, which the
 * expected values follow throughout.
 */
#include "editor/ParameterControls.h"
#include "effect/PluginProcessor.h"
#include "support/PanelStage.h"
#include "support/ParameterSetting.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

namespace
{
    // GoogleTest builds a new fixture for each test, so parameter changes made in one test do not
    // reach the next.
    struct ParameterControlsFixture : testing::Test
    {
        // Declared before the panel, which is built on it: members are destroyed in reverse order,
        // so the panel goes first.
        TysAudioProcessor processor;
        ParameterControls panel { processor };
    };
}

// One panel goes through both sizes in turn, so the second case also shows that a new layout fully
// replaces the earlier one.
TEST_F (ParameterControlsFixture, LaysOutAtTheDesignSizeAndTwice)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> labels[3], knobs[3], shadows[3], modeMenu, ringMod;
        juce::Rectangle<float> ring;
    };

    // At 1x the row is 452 wide and 452 / 3 gives columns of 150, starting at 24, 174 and 324. The
    // outer knobs are inset by 9 on both sides: 24 + 9 = 33 and 150 - 18 = 132. Each knob ends
    // where its label starts, as in 35 + 67 = 102. The ring is centred on the middle knob: 26 + 85
    // / 2 = 68.5, and 68.5 - 75 = -6.5, so it reaches above the panel.
    const Case cases[] {
        { 1.0f,
          { { 33, 102, 132, 17 }, { 174, 111, 150, 17 }, { 333, 102, 132, 17 } },
          { { 33, 35, 132, 67 }, { 174, 26, 150, 85 }, { 333, 35, 132, 67 } },
          { { 49, 40, 100, 100 }, { 186, 33, 125, 125 }, { 349, 40, 100, 100 } },
          { 23, 143, 150, 40 }, { 326, 143, 150, 40 }, { 174.0f, -6.5f, 150.0f, 150.0f } },
        // Twice the size; the knob row's 904 pixels give columns of 301.
        { 2.0f,
          { { 66, 204, 265, 34 }, { 349, 222, 301, 34 }, { 668, 204, 265, 34 } },
          { { 66, 70, 265, 134 }, { 349, 52, 301, 170 }, { 668, 70, 265, 134 } },
          { { 98, 79, 200, 200 }, { 374, 66, 250, 250 }, { 700, 79, 200, 200 } },
          { 46, 286, 300, 80 }, { 652, 286, 300, 80 }, { 349.5f, -13.0f, 300.0f, 300.0f } },
    };

    for (const auto& c : cases)
    {
        panel.setBounds (0, 0, juce::roundToInt (500.0f * c.scale), juce::roundToInt (203.0f * c.scale));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (panel.knobLabels[i].getBounds(), c.labels[i]) << c.scale << ", knob " << i;
            EXPECT_EQ (panel.knobs[i].getBounds(), c.knobs[i]) << c.scale << ", knob " << i;
            EXPECT_EQ (panel.knobShadows[i].getBounds(), c.shadows[i]) << c.scale << ", knob " << i;
            EXPECT_FLOAT_EQ (panel.knobLabels[i].getFont().getHeight(), 17.0f * c.scale);
        }
        EXPECT_EQ (panel.modeMenu.getBounds(), c.modeMenu) << c.scale;
        EXPECT_EQ (panel.ringModButton.getBounds(), c.ringMod) << c.scale;
        EXPECT_EQ (panel.toneRing, c.ring) << c.scale;
    }
}

TEST_F (ParameterControlsFixture, HoldsTheTextsAndIconsOfItsControls)
{
    EXPECT_EQ (panel.modeMenu.numItems, 3);
    const char* modeTips[] { "BLASTER MODE :  Sets the distortion to a high gain guitar pedal style.",
                             "CRUSHER MODE :  Sets the distortion to heavy overdrive with bit crushing.",
                             "NUKE MODE :  Sets the distortion to an almost broken fuzz style." };
    const int corners[] { 5, 0, 10 };
    // An ASSERT, because the loop below pairs each menu segment with the mode name of the same
    // index.
    ASSERT_EQ (Parameters::driveModeNames.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Segment i is drive mode i.
        auto* item = panel.modeMenu.items[i];
        // The prefix is built from the parameter's own mode names, so renaming or reordering the
        // modes without the tooltips fails here.
        EXPECT_TRUE (item->getTooltip().startsWith (Parameters::driveModeNames[i].toUpperCase() + " MODE"));
        EXPECT_EQ (item->getTooltip(), modeTips[i]);
        EXPECT_EQ ((int) item->cornerFlags, corners[i]);
        // Each icon fills its 25 x 25 drawing from edge to edge, one way at least.
        const auto bounds = item->icon.getBounds();
        EXPECT_NEAR (juce::jmax (bounds.getWidth(), bounds.getHeight()), 25.0f, 0.01f) << i;
    }

    EXPECT_EQ (panel.ringModButton.getButtonText(), "RINGMOD");
    EXPECT_EQ (panel.ringModButton.getTooltip(), "RINGMOD :  Toggles the internal ring modulator on or off.");
    EXPECT_TRUE (panel.ringModButton.getClickingTogglesState());

    const char* captions[] { "MOVEMENT", "TONE", "FEEDBACK" };
    const char* tips[] { "MOVEMENT :  Sets the blend of the internal phaser effect.",
                         "TONE :  Controls the overall brightness of the effect output.",
                         "FEEDBACK :  Sets the feedback level inside the effect." };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel.knobLabels[i].getText(), captions[i]);
        EXPECT_EQ (panel.knobs[i].labelText, captions[i]);
        EXPECT_EQ (panel.knobs[i].getTooltip(), tips[i]);
        EXPECT_EQ (panel.knobs[i].getTextValueSuffix(), "%");
        EXPECT_EQ (panel.knobs[i].getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (panel.knobs[i].getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

// The mode value is a zero-based choice, so 1 selects the second segment. The feedback value is
// negative to show that the knob keeps the sign. The small tolerance leaves room for float
// rounding between parameter and slider.
TEST_F (ParameterControlsFixture, FollowsTheHostsChangesOfItsParameters)
{
    TestSupport::setParameter (processor, "mode", 1.0f);
    TestSupport::setParameter (processor, "RM", 0.0f);
    TestSupport::setParameter (processor, "mod", 25.0f);
    TestSupport::setParameter (processor, "tone", 75.0f);
    TestSupport::setParameter (processor, "fbk", -40.0f);

    EXPECT_EQ (panel.modeMenu.selectedIndex, 1);
    EXPECT_FALSE (panel.ringModButton.getToggleState());
    EXPECT_NEAR (panel.knobs[0].getValue(), 25.0, 1e-4);
    EXPECT_NEAR (panel.knobs[1].getValue(), 75.0, 1e-4);
    EXPECT_NEAR (panel.knobs[2].getValue(), -40.0, 1e-4);
}

// The panel never gets bounds here. Its paint method is called directly, because rendering a
// component of zero size would clip everything away and pass whatever paint did.
TEST_F (ParameterControlsFixture, PaintsNothingBeforeItsFirstLayout)
{
    juce::Image image (juce::Image::ARGB, 500, 203, true);
    juce::Graphics g (image);
    panel.paint (g);
    EXPECT_TRUE (snapshots::isBlank (image));
}

TEST_F (ParameterControlsFixture, DisabledKnobShowsNoValueArc)
{
    PanelStage stage (panel, 500.0f, 203.0f, 1.0f);
    // At full value the arc runs past 3 o'clock, so the sampled point lies on it.
    TestSupport::setParameter (processor, "mod", 100.0f);

    // The MOVEMENT knob's arc at 3 o'clock, inside its 67-pixel square.
    auto& knob = panel.knobs[0];
    // The knob's bounds are 33, 35, 132, 67, so the centre is (99, 68) and the sample is (131,
    // 68). An offset of 32 stays just inside the half width of 33.5. The point is in panel
    // coordinates but is read from the stage's image, so the two must coincide, which also needs
    // scale 1.
    const auto arcPoint = knob.getBounds().getCentre() + juce::Point<int> (32, 0);
    const juce::Colour accent { 0xFFEC6A58 };
    // Renders anew on each call, so the second check sees the disabled knob. The tolerance of 40
    // allows for blended edge pixels.
    const auto arcShown = [&] { return widgets::near (snapshots::render (stage).getPixelAt (arcPoint.x, arcPoint.y), accent, 40); };

    EXPECT_TRUE (arcShown());
    knob.setEnabled (false);
    EXPECT_FALSE (arcShown());
}

// Regenerate the references with TV_UPDATE_REFERENCES=1 (see tests/editor/references/README.md).
TEST_F (ParameterControlsFixture, LooksAsItsReferenceAtOneAndTwoTimes)
{
    TestSupport::setParameter (processor, "mode", 2.0f);
    TestSupport::setParameter (processor, "mod", 35.0f);
    TestSupport::setParameter (processor, "tone", 60.0f);
    TestSupport::setParameter (processor, "fbk", -30.0f);

    for (const auto scale : { 1.0f, 2.0f })
    {
        // A new stage is made for each scale around the same panel, which keeps the parameter
        // values set above.
        PanelStage stage (panel, 500.0f, 203.0f, scale);
        const auto image = snapshots::render (stage);
        // The cast drops the decimals from the name, giving "parameter-controls-1x" and
        // "parameter-controls-2x".
        EXPECT_TRUE (snapshots::matchesReference (image, "parameter-controls-" + juce::String ((int) scale) + "x"));
    }
}
