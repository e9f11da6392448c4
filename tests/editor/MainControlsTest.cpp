/*
 * Checks the main controls panel on three levels: its layout numbers, its reaction to parameters
 * and combo boxes, and the way edits travel to the audio and back. An edit first sets a flag in
 * the panel. The editor's timerCallback, called by hand here, then passes it to the processor, and
 * the processor publishes a position that the next tick shows. The tests therefore depend on
 * order: edit, poll, render audio, poll again. Pad positions count Y downwards while the published
 * position counts it upwards, so the expected values flip Y between the two.
 */
#include "editor/PluginEditor.h"
#include "effect/PluginProcessor.h"
#include "processor/ModPathFormat.h"
#include "processor/SettingCodes.h"
#include "support/BlockRendering.h"
#include "support/DirectMouse.h"
#include "support/ParameterSetting.h"
#include "support/ProductEditor.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using IntRect = juce::Rectangle<int>;
    using FloatRect = juce::Rectangle<float>;

    using TestSupport::openEditor;

    juce::uint8 textAlpha (const juce::Label& label)
    {
        return label.findColour (juce::Label::textColourId).getAlpha();
    }

    // A path of nodes at pad positions (0..1, Y downwards) in the processor, as a state load leaves it.
    void storePath (TysAudioProcessor& processor, const std::vector<juce::Point<float>>& nodes)
    {
        ModPathFormat::writeNodes (processor.modData, nodes);
    }

    // The two coordinates are loaded one after the other, so the pair belongs together only while
    // no audio is being rendered. The tests read it after runAudio has returned. Y grows upwards
    // here: a node at pad height 0.25 is published as 0.75.
    juce::Point<float> publishedPoint (const TysAudioProcessor& processor)
    {
        return { processor.modPosition[0].load(), processor.modPosition[1].load() };
    }

    // Runs the processor as a host would for about a fifth of a second, a 220 Hz tone in; gives the
    // last block out.
    juce::AudioBuffer<float> runAudio (TysAudioProcessor& processor, bool bypassed = false)
    {
        constexpr int blockSize = 512;
        // 20 blocks of 512 make 10240 samples, or 0.213 s at 48 kHz.
        juce::AudioBuffer<float> tone (2, 20 * blockSize);

        // The phase starts at zero in each call, so two runs get identical input and their last
        // blocks can be subtracted sample by sample.
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / 48000.0f));

        // The callback ignores the block index, so bypass holds for the whole run or not at all.
        const auto output = TestSupport::renderInBlocks (processor, tone, blockSize, [bypassed] (int) { return bypassed; });
        juce::AudioBuffer<float> lastBlock (2, blockSize);

        // Copying starts at sample 10240 - 512 = 9728, which drops the 19 blocks before it.
        for (int channel = 0; channel < 2; ++channel)
            lastBlock.copyFrom (channel, 0, output, channel, output.getNumSamples() - blockSize, blockSize);

        return lastBlock;
    }

    // padBounds keeps fractions, while square is the whole-pixel area of the children. With 500 x
    // 300 the pad starts at x = 102.5 and the children at 102.
    struct LayoutCase
    {
        int width, height;
        FloatRect padBounds;
        IntRect square, firstCell, modButton;
    };

    TEST (MainControls, LaysOutTheSquareAndTheColumnsFromTheWidth)
    {
        TysAudioProcessor processor;
        MainControls panel (processor);

        // At 500 wide the pad side is the smaller of 500 - 144 and the height less 5: height 361
        // gives 356 both ways, 300 gives 295, and 400 leaves the width as the limit. Spare room is
        // split evenly, so height 400 puts the top at 3 + (395 - 356) / 2 = 22.5. The last case
        // doubles the design width, and the margins double with it.
        for (const auto& c : { LayoutCase { 500, 361, { 72, 3, 356, 356 }, { 72, 3, 356, 356 }, { 12, 21, 54, 83 }, { 12, 38, 54, 49 } },
                               LayoutCase { 500, 300, { 102.5f, 3, 295, 295 }, { 102, 3, 295, 295 }, { 12, 21, 54, 62 }, { 12, 38, 54, 28 } },
                               LayoutCase { 500, 400, { 72, 22.5f, 356, 356 }, { 72, 22, 356, 356 }, { 12, 21, 54, 96 }, { 12, 38, 54, 62 } },
                               LayoutCase { 1000, 722, { 144, 6, 712, 712 }, { 144, 6, 712, 712 }, { 24, 42, 108, 165 }, { 24, 76, 108, 97 } } })
        {
            panel.setSize (c.width, c.height);
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));

            EXPECT_EQ (panel.padBounds, c.padBounds);
            for (auto* child : std::initializer_list<juce::Component*> { &panel.padBackground, &panel.pathEditor, &panel.xyPad, &panel.valueDisplay })
                EXPECT_EQ (child->getBounds(), c.square);

            // The title and the value label share one cell, and the button lies inside it, 17 px
            // in from top and bottom at the design width: 21 + 17 = 38 and 83 - 34 = 49.
            EXPECT_EQ (panel.leftLabels[0].getBounds(), c.firstCell);
            EXPECT_EQ (panel.modValueLabel.getBounds(), c.firstCell);
            EXPECT_EQ (panel.modButton.getBounds(), c.modButton);
        }

        // Going back from the double size also shows that nothing of the earlier layout sticks.
        // The rows are 356 / 3 = 118.67 px apart, so rounding puts their tops at 21, 140 and 258,
        // with steps of 119 and 118.
        panel.setSize (500, 361);
        EXPECT_EQ (panel.leftColumn, FloatRect (7, 3, 64, 356));
        EXPECT_EQ (panel.rightColumn, FloatRect (429, 3, 64, 356));
        EXPECT_EQ (panel.leftLabels[1].getBounds(), IntRect (12, 140, 54, 83));
        EXPECT_EQ (panel.leftLabels[2].getBounds(), IntRect (12, 258, 54, 83));
        EXPECT_EQ (panel.xValueLabel.getBounds(), IntRect (12, 258, 54, 83));
        EXPECT_EQ (panel.rightLabels[0].getBounds(), IntRect (434, 21, 54, 83));
        EXPECT_EQ (panel.yValueLabel.getBounds(), IntRect (434, 258, 54, 83));
        // A combo box takes its cell less the top 21 px, so the cell at y = 140 with height 83
        // gives y = 161 and height 62.
        EXPECT_EQ (panel.playbackCombo.getBounds(), IntRect (12, 161, 54, 62));
        EXPECT_EQ (panel.speedCombo.getBounds(), IntRect (434, 42, 54, 62));
        EXPECT_EQ (panel.modeCombo.getBounds(), IntRect (434, 161, 54, 62));
        // Icon areas are relative to their own control. The combo icons are 32 wide and centred in
        // 54, which gives x = 11. The button's icon is inset by 10 on all sides: 54 - 20 = 34 and
        // 49 - 20 = 29.
        EXPECT_EQ (panel.playbackCombo.iconArea, FloatRect (11, 4, 32, 36));
        EXPECT_EQ (panel.modeCombo.iconArea, FloatRect (11, 6, 32, 32));
        EXPECT_EQ (panel.modButton.iconArea, FloatRect (10, 10, 34, 29));
        EXPECT_FLOAT_EQ (panel.leftLabels[0].getFont().getHeight(), 17.0f);
        EXPECT_FLOAT_EQ (panel.modeCombo.fontHeight, 15.0f);
    }

    // No timerCallback is called here: the panel has to follow the parameter by the time
    // setParameter returns. The label colour is set first, so that the last check can show that
    // dimming changes the alpha and leaves the colour alone.
    TEST (MainControls, AHostSwitchingModulationSwapsTheEditorsAndDimsTheTopRows)
    {
        TysAudioProcessor processor;
        MainControls panel (processor);
        panel.setCustomColour (MainControls::labelColour, juce::Colour (0xFFEC6A58));
        TestSupport::setParameter (processor, "modOn", 1.0f);
        ASSERT_TRUE (panel.modulationOn);
        EXPECT_TRUE (panel.pathEditor.isVisible());
        EXPECT_FALSE (panel.xyPad.isVisible());
        EXPECT_EQ (panel.modValueLabel.getText(), "on");
        EXPECT_EQ (textAlpha (panel.modValueLabel), 0x66);

        TestSupport::setParameter (processor, "modOn", 0.0f);
        EXPECT_FALSE (panel.modulationOn);
        EXPECT_FALSE (panel.pathEditor.isVisible());
        EXPECT_TRUE (panel.xyPad.isVisible());
        EXPECT_EQ (panel.modValueLabel.getText(), "off");

        // With modulation off, the titles of the two upper rows drop to 0x4C, about 30 %. The
        // titles of the bottom row, where the x and y values stand, stay opaque.
        for (auto* label : { &panel.leftLabels[0], &panel.rightLabels[0], &panel.leftLabels[1], &panel.rightLabels[1], &panel.modValueLabel })
            EXPECT_EQ (textAlpha (*label), 0x4C) << label->getText();

        for (auto* label : { &panel.leftLabels[2], &panel.rightLabels[2] })
            EXPECT_EQ (textAlpha (*label), 0xFF);

        for (auto* label : { &panel.xValueLabel, &panel.yValueLabel })
            EXPECT_EQ (textAlpha (*label), 0x66);

        EXPECT_EQ (panel.leftLabels[2].findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0xFF), juce::Colour (0xFFEC6A58));
    }

    TEST (MainControls, EachComboBoxHandsOverOnlyWhatItChanges)
    {
        TysAudioProcessor processor;
        MainControls panel (processor);
        // The flags stay set until something clears them, so they are reset before each choice.
        // Otherwise an earlier choice could satisfy a later check.
        const auto clearFlags = [&panel]
        {
            panel.playbackChanged = false;
            panel.pathEditor.pathDirty = false;
        };

        clearFlags();
        // The synchronous notification runs the change handler before the call returns, so the
        // flags can be checked at once. Entry 3 is the loop: it closes the path, which changes the
        // path itself and not just how it is played.
        panel.playbackCombo.setSelectedItemIndex (3, juce::sendNotificationSync);
        EXPECT_TRUE (panel.pathEditor.closedLoop);
        EXPECT_TRUE (panel.pathEditor.pathDirty);
        EXPECT_TRUE (panel.playbackChanged);

        clearFlags();
        panel.modeCombo.setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_TRUE (panel.playbackChanged);
        EXPECT_FALSE (panel.pathEditor.pathDirty);

        clearFlags();
        // Speed is a parameter and goes straight to the value tree, so neither hand-over flag may
        // be set. Index 8 becomes modRate 8, shown as "16 beats".
        panel.speedCombo.setSelectedItemIndex (8, juce::sendNotificationSync);
        EXPECT_FALSE (panel.playbackChanged);
        EXPECT_FALSE (panel.pathEditor.pathDirty);
        EXPECT_EQ (widgets::plainValue (processor.valueTreeState, "modRate"), 8.0f);
        EXPECT_EQ (panel.speedCombo.getText(), "16 beats");

        panel.playbackCombo.setSelectedItemIndex (0, juce::sendNotificationSync);
        EXPECT_FALSE (panel.pathEditor.closedLoop);
    }

    TEST (MainControls, APresetLoadShowsItsPlaybackWithoutHandingItBack)
    {
        TysAudioProcessor processor;
        const auto editor = openEditor (processor);
        auto& panel = editor->mainControls;
        // One poll before the load, so that anything left over from opening the editor is not
        // mistaken for a result of the load.
        editor->timerCallback();

        auto state = processor.getStateAsXml();
        auto* extras = state->getChildByName ("Extras");
        extras->setAttribute ("ModDirection", 3);
        extras->setAttribute ("ModRateMode", 1);
        auto* path = state->getChildByName (ModPathFormat::treeType);
        ASSERT_NE (path, nullptr);
        // The default path is replaced by three nodes. replaceChildElement deletes the old element
        // and takes ownership of the new one, hence the release(); the path pointer must not be
        // used afterwards.
        juce::ValueTree nodes { ModPathFormat::treeType };
        ModPathFormat::writeNodes (nodes, std::vector<juce::Point<double>> { { 0.2, 0.7 }, { 0.5, 0.5 }, { 0.8, 0.3 } });
        state->replaceChildElement (path, nodes.createXml().release());

        processor.replaceStateWithXml (*state, true);
        // Cleared by hand, so that finding it set after the next poll could only mean that the
        // editor had handed the loaded settings back as if the user had made them.
        processor.modSettingsPending = false;
        panel.resetControls();
        EXPECT_FALSE (panel.playbackChanged);

        editor->timerCallback();
        EXPECT_FALSE (processor.modSettingsPending); // the poll found nothing to hand back
        EXPECT_EQ (panel.playbackCombo.getText(), "loop");
        EXPECT_EQ (panel.modeCombo.getText(), "Link");
        EXPECT_TRUE (panel.pathEditor.closedLoop);
        ASSERT_EQ (panel.pathEditor.nodes.size(), 3);
        EXPECT_FLOAT_EQ (panel.pathEditor.nodes[2]->position.x, 0.8f);

        // A direction outside the codes selects nothing and leaves the path open.
        processor.modDirection = 7;
        // The panel does not watch modDirection itself, so resetControls has to read it again. ID
        // 0 is how a JUCE combo box reports that nothing is selected.
        panel.resetControls();
        EXPECT_EQ (panel.playbackCombo.getSelectedId(), 0);
        EXPECT_FALSE (panel.pathEditor.closedLoop);
    }

    TEST (MainControls, TheVerticalCrosshairStopsAboveTheMakerLogo)
    {
        TysAudioProcessor processor;
        MainControls panel (processor);
        panel.setCustomColour (MainControls::crosshairColour, juce::Colours::red);
        panel.setSize (500, 361);

        // Calling paint directly leaves the children out, so they can't cover the lines under
        // test.
        const auto image = widgets::paintOnly (panel, [&panel] (juce::Graphics& g) { panel.paint (g); });
        const auto redAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getRed() > 0; };
        // The line is dashed, so one pixel may fall into a gap. Searching a stretch of the column
        // finds a dash wherever the pattern starts.
        const auto anyRedIn = [&] (int x, int fromY, int toY)
        {
            for (int y = fromY; y < toY; ++y)
                if (redAt (x, y))
                    return true;
            return false;
        };

        // The square is (72, 3, 356, 356): its centre lines lie at x = 250 and y = 181.
        EXPECT_TRUE (anyRedIn (250, 3, 321));
        EXPECT_FALSE (anyRedIn (250, 323, 359));
        // Either of two neighbouring pixels will do. The dashes repeat every 4 px from x = 72, so
        // the 88th repeat starts at 72 + 352 = 424 and covers 424 and 425.
        EXPECT_TRUE (redAt (72, 181) || redAt (73, 181));
        EXPECT_TRUE (redAt (424, 181) || redAt (425, 181)); // the last dash of 2 px on, 2 px off
        EXPECT_FALSE (redAt (430, 181));
    }

    // The panel as the editor shows it, in both modes, at both ends of the window's size range.
    class MainControlsSnapshot : public ::testing::TestWithParam<float>
    {
    };

    // The state that a running poll would fill in is set by hand, which keeps the picture the same
    // from run to run. The labels match the point: x = 0.5 reads 50.0, and y = 0.45 from the top
    // reads (1 - 0.45) * 100 = 55.0.
    TEST_P (MainControlsSnapshot, MatchesItsReferenceInBothModes)
    {
        const auto scale = GetParam();
        TysAudioProcessor processor;
        storePath (processor, { { 0.2f, 0.75f }, { 0.45f, 0.25f }, { 0.8f, 0.4f }, { 0.65f, 0.85f } });
        processor.modDirection = ModDirection::loop;
        TestSupport::setParameter (processor, "drive", 30.0f);
        TestSupport::setParameter (processor, "freq", 65.0f);

        const auto editor = openEditor (processor);
        editor->setSize (juce::roundToInt (500 * scale), juce::roundToInt (685 * scale));
        auto& panel = editor->mainControls;
        panel.resetControls();
        panel.pathEditor.nodes[1]->selected = true;
        panel.valueDisplay.currentPoint = { 0.5f, 0.45f };
        panel.xValueLabel.setText ("50.0", juce::dontSendNotification);
        panel.yValueLabel.setText ("55.0", juce::dontSendNotification);

        // Over the window's background, as a user sees it.
        const auto render = [&editor, &panel]
        {
            return editor->createComponentSnapshot (panel.getBoundsInParent(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
        };

        // Exact comparison of floats is fine here, as the scale comes unchanged from the literals
        // 1.0f and 2.0f.
        const auto suffix = scale == 1.0f ? "-1x" : "-2x";
        EXPECT_TRUE (snapshots::matchesReference (render(), juce::String ("xy-panel-modulation") + suffix));

        // Switching modulation off replaces the path editor by the pad in the same editor, so the
        // second picture differs in mode alone.
        TestSupport::setParameter (processor, "modOn", 0.0f);
        EXPECT_TRUE (snapshots::matchesReference (render(), juce::String ("xy-panel-pad") + suffix));
    }

    INSTANTIATE_TEST_SUITE_P (Scales, MainControlsSnapshot, ::testing::Values (1.0f, 2.0f),
                              [] (const ::testing::TestParamInfo<float>& test) { return test.param == 1.0f ? "Design" : "Double"; });

    // A prepared processor with an open editor and modulation on. No timer is waited for: tests
    // call timerCallback where a poll should happen.
    class MainControlsWithProcessor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.prepareToPlay (48000.0, 512);
            TestSupport::setParameter (processor, "modOn", 1.0f);
            TestSupport::setParameter (processor, "modRate", 10.0f); // 32 beats: the point barely moves

            // The default preset leaves its path pending from construction; so does this.
            processor.generateModPath (false);
        }

        XYPadMod& pathEditor() { return editor->mainControls.pathEditor; }

        // The design size's path editor is 356 square: double clicks at (89, 89) and (267, 267) add
        // nodes at (0.25, 0.25) and (0.75, 0.75).
        void drawTwoNodes()
        {
            testsupport::DirectMouse mouse (pathEditor());
            mouse.doubleClick ({ 89, 89 });
            mouse.doubleClick ({ 267, 267 });
            ASSERT_EQ (pathEditor().nodes.size(), 2);
        }

        // Declared before the editor, so it is built first and destroyed last. The editor is
        // already open when SetUp prepares the processor.
        TysAudioProcessor processor;
        std::unique_ptr<TysProcessorEditor> editor = openEditor (processor);
    };

    TEST_F (MainControlsWithProcessor, AnEditedPathReachesTheAudioThroughThePoll)
    {
        drawTwoNodes();
        // Already set by SetUp, so the drawn path has to get through although an older one is
        // still pending.
        ASSERT_TRUE (processor.modPathPending);
        editor->timerCallback();
        EXPECT_FALSE (pathEditor().pathDirty);
        EXPECT_EQ (ModPathFormat::readNodeCount (processor.modData), 2);

        // The point is still near the first node after a fifth of a second. That node lies at
        // (0.25, 0.25) from the top, so y is expected at 1 - 0.25 = 0.75.
        const auto firstLevel = runAudio (processor);
        const auto first = publishedPoint (processor);
        EXPECT_NEAR (first.x, 0.25f, 0.02f);
        EXPECT_NEAR (first.y, 0.75f, 0.02f);

        // The first node dragged to the other corner: the point follows it there.
        testsupport::DirectMouse mouse (pathEditor());
        mouse.press (pathEditor().nodes[0]->bounds.getCentre());
        mouse.drag ({ 349, 7 });
        mouse.release ({ 349, 7 });
        editor->timerCallback();
        const auto movedLevel = runAudio (processor);
        const auto moved = publishedPoint (processor);
        EXPECT_NEAR (moved.x, 1.0f, 0.02f);
        EXPECT_NEAR (moved.y, 1.0f, 0.02f);

        // And it is heard: the same input block comes out shaped otherwise.
        auto difference = movedLevel;
        difference.addFrom (0, 0, firstLevel, 0, 0, difference.getNumSamples(), -1.0f);
        // The floor ensures that the first block really carries sound; without it, the 10 %
        // threshold below would mean little against near silence.
        EXPECT_GT (firstLevel.getRMSLevel (0, 0, 512), 0.01f);
        EXPECT_GT (difference.getRMSLevel (0, 0, 512), 0.1f * firstLevel.getRMSLevel (0, 0, 512));

        // The value display shows it on the next tick, in screen orientation.
        editor->timerCallback();
        // Exact equality holds because no audio has run since moved was read, so the tick sees the
        // same two floats.
        EXPECT_EQ (editor->mainControls.valueDisplay.currentPoint, juce::Point<float> (moved.x, 1.0f - moved.y));
        EXPECT_EQ (editor->mainControls.xValueLabel.getText(), juce::String ((double) moved.x * 100.0, 1));
    }

    // Saving has to include an edit even when the audio runs bypassed and, in the second half,
    // when no poll follows the edit.
    TEST_F (MainControlsWithProcessor, AnEditWhileBypassedIsInTheNextSavedState)
    {
        drawTwoNodes();
        editor->timerCallback();
        runAudio (processor, true);

        auto state = processor.getStateAsXml();
        auto* path = state->getChildByName (ModPathFormat::treeType);
        ASSERT_NE (path, nullptr);
        const auto saved = juce::ValueTree::fromXml (*path);
        EXPECT_EQ (ModPathFormat::readNodeCount (saved), 2);
        EXPECT_EQ (ModPathFormat::coordinateValue (saved.getProperty (ModPathFormat::xProperty (0))), 0.25);
        EXPECT_EQ (ModPathFormat::coordinateValue (saved.getProperty (ModPathFormat::yProperty (1))), 0.75);

        // An edit in the last moment before the window closes is kept too.
        testsupport::DirectMouse mouse (pathEditor());
        mouse.press (pathEditor().nodes[1]->bounds.getCentre());
        mouse.drag ({ 7, 349 });
        mouse.release ({ 7, 349 });
        // No timerCallback comes between the release and this, so closing the editor has to hand
        // the edit over itself.
        editor.reset();

        // Assigning the new state deletes the old XML that path pointed into, so path is looked up
        // again.
        state = processor.getStateAsXml();
        path = state->getChildByName (ModPathFormat::treeType);
        const auto savedLast = juce::ValueTree::fromXml (*path);
        // Released 7 px from the left and bottom edges, the node is expected exactly on them, at
        // 0.0 and 1.0, and not at 7 / 356 = 0.02.
        EXPECT_EQ (ModPathFormat::coordinateValue (savedLast.getProperty (ModPathFormat::xProperty (1))), 0.0);
        EXPECT_EQ (ModPathFormat::coordinateValue (savedLast.getProperty (ModPathFormat::yProperty (1))), 1.0);
    }

    TEST_F (MainControlsWithProcessor, ThePadShapeFollowsTheDriveModeThroughThePoll)
    {
        auto& background = editor->mainControls.padBackground;
        editor->timerCallback();
        EXPECT_EQ (background.mode, 0);

        TestSupport::setParameter (processor, "mode", 2.0f);
        editor->timerCallback();
        EXPECT_EQ (background.mode, 2);
        ASSERT_EQ (background.paths.size(), 1);
        const auto bounds = background.paths[0]->getBounds();
        // Comparing proportions, 21 : 20 = 1.05, keeps the check independent of the size the shape
        // is drawn at.
        EXPECT_NEAR (bounds.getWidth() / bounds.getHeight(), 21.0f / 20.0f, 0.01f);
    }
}
