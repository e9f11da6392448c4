/*
 * Opens the plugin's editor on a processor and checks its layout, its window size, what its timer
 * poll carries in both directions, the look and feel it shares with other editors, its tooltips
 * and its overlays. The tests make the processor first and the editor from it, so the editor is
 * destroyed before the processor it uses. Data crosses between the two through processor members
 * and flags: a test changes one side, runs the poll by calling timerCallback through tick, and
 * reads the other side. The closing tests put editors into real desktop windows, because hovering
 * and clicking need a pointer and a focused window.
 */
#include "effect/PluginProcessor.h"
#include "processor/ModPathFormat.h"
#include "editor/PluginEditor.h"
#include "support/ProductEditor.h"
#include "support/RealWindow.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    using TestSupport::openEditor;

    // Expected bounds for one window size, all in the editor's own coordinates. The overlays
    // rectangle serves both the about screen and the save window, which cover everything below the
    // header.
    struct Rows
    {
        int width, height;
        juce::Rectangle<int> xyPanel, knobPanel, strip, overlays;
        juce::Rectangle<int> masterToggle, mainMenu, presetBar, logo;
    };

    // The background has no column in the table: it must fill the editor, so it is compared with
    // the editor's own bounds.
    void expectRows (const TysProcessorEditor& editor, const Rows& expected)
    {
        EXPECT_EQ (editor.mainControls.getBounds(), expected.xyPanel);
        EXPECT_EQ (editor.parameterControls.getBounds(), expected.knobPanel);
        EXPECT_EQ (editor.commonControls.getBounds(), expected.strip);
        EXPECT_EQ (editor.aboutScreen.getBounds(), expected.overlays);
        EXPECT_EQ (editor.savePresetWindow.getBounds(), expected.overlays);
        EXPECT_EQ (editor.background.getBounds(), editor.getLocalBounds());
    }

    // Repeated poll ticks, as the 20 ms timer gives them.
    void tick (TysProcessorEditor& editor, int times = 1)
    {
        // The callback runs directly on this thread, so as long as no messages are pumped the
        // number of polls is exact and does not depend on elapsed time.
        for (int i = 0; i < times; ++i)
            editor.timerCallback();
    }
}

TEST (EditorShell, LaysTheRowsAndHeaderOutFromTheDesignSizeAtEveryScale)
{
    // At 500 x 685 the rows add up from the top: 70 for the header, 361 for the panel, a gap of 1,
    // then 203 and 50, which gives 685. At half size the gap is gone, and halves go to the even
    // number: 180.5 becomes 180 and 101.5 becomes 102. The logo is rounded differently, its 10.5
    // and 14.5 becoming 11 and 15. At double size the gap is 2, so the knob panel starts at 864.
    const Rows table[] {
        { 500, 685, { 0, 70, 500, 361 }, { 0, 432, 500, 203 }, { 0, 635, 500, 50 }, { 0, 70, 500, 615 },
          { 24, 24, 22, 22 }, { 460, 27, 16, 16 }, { 190, 15, 250, 40 }, { 66, 21, 110, 29 } },
        { 250, 342, { 0, 35, 250, 180 }, { 0, 215, 250, 102 }, { 0, 317, 250, 25 }, { 0, 35, 250, 307 },
          { 12, 12, 11, 11 }, { 230, 14, 8, 8 }, { 95, 8, 125, 20 }, { 33, 11, 55, 15 } },
        { 1000, 1370, { 0, 140, 1000, 722 }, { 0, 864, 1000, 406 }, { 0, 1270, 1000, 100 }, { 0, 140, 1000, 1230 },
          { 48, 48, 44, 44 }, { 920, 54, 32, 32 }, { 380, 30, 500, 80 }, { 132, 42, 220, 58 } },
    };

    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    for (const auto& expected : table)
    {
        SCOPED_TRACE (juce::String (expected.width) + " x " + juce::String (expected.height));
        // JUCE calls resized within setSize when the size changes, so the new bounds can be read
        // straight after it.
        editor->setSize (expected.width, expected.height);

        expectRows (*editor, expected);
        EXPECT_EQ (editor->masterToggle.getBounds(), expected.masterToggle);
        EXPECT_EQ (editor->mainMenu.getBounds(), expected.mainMenu);
        EXPECT_EQ (editor->presetControls.getBounds(), expected.presetBar);
        EXPECT_EQ (editor->logo.getBounds(), expected.logo);
        // The scale comes from the width alone: 250 / 500 is exactly 0.5, while 342 / 685 would be
        // slightly less because the height was rounded.
        EXPECT_FLOAT_EQ (editor->scale, (float) expected.width / 500.0f);
        // Both looks keep their own copy of the scale, and a resize has to update the two
        // together.
        EXPECT_FLOAT_EQ (editor->lnfHelper->lookAndFeel.scale, editor->scale);
        EXPECT_FLOAT_EQ (editor->commonControlLookAndFeel.scale, editor->scale);
    }

    // The logo keeps its drawing's proportions however often the window is resized.
    editor->setSize (250, 342);
    // The half-size logo is 55 x 15. A layout that scaled from that rounded result would come back
    // as 110 x 30, so 29 shows that it starts from the drawing's own proportions.
    editor->setSize (500, 685);
    EXPECT_EQ (editor->logo.getBounds(), juce::Rectangle<int> (66, 21, 110, 29));
}

TEST (EditorShell, AHostIgnoringTheAspectRatioLeavesTheLowerRowsWhatIsLeft)
{
    // The width stays at 500 and only the height varies. The gap is the space between the two
    // panels, which disappears once nothing is left below the first one.
    struct Case
    {
        int height, xyPanel, gap, knobPanel, strip;
    };

    // Rows are served from top to bottom and each takes what it wants from the rest. At 600, 530
    // remain below the header; the panel takes 361 and the gap 1, so the knobs get 168 instead of
    // 203 and the strip nothing. At 300 the panel itself is cut to 230. At 900 the upper rows keep
    // their design heights and the strip receives the remaining 265.
    const Case table[] { { 600, 361, 1, 168, 0 }, { 500, 361, 1, 68, 0 }, { 432, 361, 1, 0, 0 },
                         { 300, 230, 0, 0, 0 },   { 70, 0, 0, 0, 0 },     { 40, 0, 0, 0, 0 },
                         { 900, 361, 1, 203, 265 } };

    TysAudioProcessor processor;
    const auto editor = openEditor (processor);

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.height);
        editor->setSize (500, c.height);

        // The header is cut as well when the window is lower than 70: at 40 it takes all 40 and
        // the rows below start there with no height.
        const auto header = juce::jmin (c.height, 70);
        EXPECT_EQ (editor->mainControls.getBounds(), juce::Rectangle<int> (0, header, 500, c.xyPanel));
        // Positions are checked even for rows without height. At 500 the strip is empty and sits
        // at 70 + 361 + 1 + 68 = 500, the bottom edge.
        EXPECT_EQ (editor->parameterControls.getBounds(), juce::Rectangle<int> (0, header + c.xyPanel + c.gap, 500, c.knobPanel));
        EXPECT_EQ (editor->commonControls.getBounds(),
                   juce::Rectangle<int> (0, header + c.xyPanel + c.gap + c.knobPanel, 500, c.strip));
        EXPECT_EQ (editor->aboutScreen.getHeight(), c.height - header);
    }
}

TEST (EditorShell, OpensAtTheRestoredInterfaceSizeWithinLimitsAndResetsToTheDesignSize)
{
    struct Case
    {
        float interfaceSize;
        int width, height;
    };

    // 685 x 1.5 is 1027.5 and gives 1028, while 685 x 0.5 is 342.5 and gives 342, so halves go to
    // the even number here too. The values 0.5 and 2.0 are also the two ends of the range that the
    // constrainer allows.
    for (const auto& c : { Case { 1.0f, 500, 685 }, Case { 1.5f, 750, 1028 }, Case { 0.5f, 250, 342 }, Case { 2.0f, 1000, 1370 } })
    {
        SCOPED_TRACE (c.interfaceSize);
        TysAudioProcessor processor;
        // The size has to be in the processor before the editor is opened, since the test expects
        // the window to have it from the start.
        processor.interfaceSize = c.interfaceSize;
        const auto editor = openEditor (processor);

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_FLOAT_EQ (editor->scale, (float) c.width / 500.0f);
        EXPECT_FLOAT_EQ (processor.interfaceSize, c.interfaceSize) << "the editor never writes the size back";

        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // The ratio must come from the design size. The rounded minimum of 250 / 342 is about
        // 0.731 against 0.72993 here, a difference the tolerance of 1e-9 would not let pass.
        EXPECT_NEAR (constrainer->getFixedAspectRatio(), 500.0 / 685.0, 1.0e-9);
        EXPECT_EQ (constrainer->getMinimumWidth(), 250);
        EXPECT_EQ (constrainer->getMinimumHeight(), 342);
        EXPECT_EQ (constrainer->getMaximumWidth(), 1000);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1370);

        // Moved away from the origin first, so the reset can be seen to change the size and leave
        // the position at 30, 40.
        editor->setTopLeftPosition (30, 40);
        // Calling an empty std::function throws, so the test stops here if the editor has not
        // connected the menu entry.
        ASSERT_TRUE (editor->mainMenu.onResetSize != nullptr);
        editor->mainMenu.onResetSize();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 500, 685));
    }
}

// Takes the route a host takes: a saved state is unpacked to XML, given another interface size,
// packed again and loaded into a second processor before its window exists.
TEST (EditorShell, RestoredStateWithInterfaceSizeOpensTheWindowLarger)
{
    TysAudioProcessor source;
    juce::MemoryBlock state;
    source.getStateInformation (state);

    // Gives null when the block does not carry JUCE's header for XML state, hence the assertion
    // before the pointer is used.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // Relies on the processor writing an Extras element into its state even when nothing has been
    // changed.
    xml->getChildByName ("Extras")->setAttribute ("InterfaceSize", 1.5);
    // Replaces the contents of the block, so the size passed on below is that of the edited state.
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    TysAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_EQ (editor->getHeight(), 1028);
}

// The processor only stores values here; nothing reaches the display until a tick reads them. Each
// part therefore sets the members first, ticks, and then compares what is shown.
TEST (EditorShell, PollShowsTheModulatedPointMetersAndLoudness)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    auto& display = editor->mainControls.valueDisplay;

    processor.modPosition[0] = 0.25f;
    processor.modPosition[1] = 0.8f;
    tick (*editor);
    EXPECT_FLOAT_EQ (display.currentPoint.x, 0.25f);
    // The display's y axis points down, so a modulation value of 0.8 lies at 1 - 0.8 = 0.2 from
    // the top, while the label below still reads 80.0.
    EXPECT_FLOAT_EQ (display.currentPoint.y, 0.2f);
    EXPECT_EQ (editor->mainControls.xValueLabel.getText(), "25.0");
    EXPECT_EQ (editor->mainControls.yValueLabel.getText(), "80.0");

    // A steady peak of 0.25 shows 0.5; after it drops to zero the envelope falls by 0.95 per tick.
    processor.inputPeak[0] = 0.25f;
    processor.inputPeak[1] = 0.25f;
    // A peak above full scale, to reach the upper limit of the meter.
    processor.outputPeak[0] = 1.5f;
    tick (*editor, 5);
    auto& meter = editor->commonControls.inputMeter;
    // The shown level matches the square root of the envelope: 0.25 gives 0.5. Five ticks at a
    // steady peak must leave it there.
    EXPECT_FLOAT_EQ (meter.level[0], 0.5f);
    EXPECT_FLOAT_EQ (meter.level[1], 0.5f);
    EXPECT_FLOAT_EQ (editor->commonControls.outputMeter.level[0], 1.0f) << "levels are limited to 1";
    // No peak was ever set for this channel, so it must stay at zero while its neighbour is at the
    // limit.
    EXPECT_FLOAT_EQ (editor->commonControls.outputMeter.level[1], 0.0f);

    processor.inputPeak[0] = 0.0f;
    tick (*editor, 50);
    // 0.95 to the power of 50 is about 0.077, so the envelope is down to roughly 0.019.
    EXPECT_NEAR (meter.envelope[0], 0.25f * std::pow (0.95f, 50.0f), 1.0e-6f);
    // The level falls more slowly than the envelope because of the square root: the root of 0.077
    // is 0.277 of the level it started from.
    EXPECT_NEAR (meter.level[0] / 0.5f, 0.277f, 0.001f);
    // The second channel still receives its 0.25 and must not follow the first one down.
    EXPECT_FLOAT_EQ (meter.level[1], 0.5f);

    // The processor's floor of -100 dB is shown clamped; the match offset is its negation.
    auto& loudness = editor->commonControls.loudnessDisplay;
    processor.loudnessDelta = -100.0f;
    tick (*editor);
    EXPECT_FLOAT_EQ (loudness.shownDelta, -96.0f);
    EXPECT_FLOAT_EQ (loudness.shownPosition, 0.0f);
    // The offset is taken from the raw value, not from the clamped one on display: it is 100, not
    // 96.
    EXPECT_FLOAT_EQ (editor->commonControls.matchOffset, 100.0f);

    processor.loudnessDelta = 6.0f;
    tick (*editor);
    EXPECT_FLOAT_EQ (loudness.shownDelta, 6.0f);
    // The position is compared through the display's own range, so this holds whatever curve that
    // range uses.
    EXPECT_FLOAT_EQ (loudness.shownPosition, loudness.range.convertTo0to1 (6.0f));
    EXPECT_FLOAT_EQ (editor->commonControls.matchOffset, -6.0f);
}

// The editor marks a changed path with pathDirty; the poll copies it into the processor, clears
// that mark and raises modPathPending. No audio thread runs in this test, so the test lowers the
// pending flag itself where the processor would have taken the path.
TEST (EditorShell, PollHandsAnEditedPathOverOnceEvenWhileOneIsPending)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    // Lets the first poll hand over whatever opening the editor has left to do, so that the flag
    // cleared below can only be raised again by the edits of this test.
    tick (*editor);
    processor.modPathPending = false;

    auto& pathEditor = editor->mainControls.pathEditor;
    // Plays a user's edit: the nodes go into the tree first and the mark is set last. Only the x
    // of the second node varies, so that one number tells which edit arrived.
    const auto drawPath = [&pathEditor] (double x1)
    {
        ModPathFormat::writeNodes (pathEditor.pathTree, std::vector<juce::Point<double>> { { 0.1, 0.2 }, { x1, 0.4 } });
        pathEditor.pathDirty = true;
    };

    // Two edits within one tick: one hand-over, with the latest properties.
    drawPath (0.3);
    drawPath (0.7);
    tick (*editor);
    EXPECT_FALSE (pathEditor.pathDirty);
    EXPECT_TRUE (processor.modPathPending.load());
    // The property index counts from zero, so 1 is the second node, and 0.7 shows that the later
    // of the two edits won.
    EXPECT_DOUBLE_EQ ((double) processor.modData[ModPathFormat::xProperty (1)], 0.7);
    EXPECT_EQ (processor.modPointCount.load(), 2);

    // Takes the path in the processor's place; without this the flag would still be up from the
    // hand-over above.
    processor.modPathPending = false;
    tick (*editor);
    EXPECT_FALSE (processor.modPathPending.load()) << "an untouched path is not handed over again";

    // A pending hand-over does not hold the edit back: the new path replaces the one not yet taken.
    processor.modPathPending = true;
    drawPath (0.9);
    tick (*editor);
    // The edit counts as delivered although the flag was already up, so the poll must not wait for
    // the processor to lower it.
    EXPECT_FALSE (pathEditor.pathDirty);
    EXPECT_DOUBLE_EQ ((double) processor.modData[ModPathFormat::xProperty (1)], 0.9);

    // The nodes stay as they are and only the loop switch changes. The path must still be marked
    // dirty, because the point count is worked out at the hand-over: two nodes plus the return to
    // the first make 3.
    pathEditor.closedLoop = true;
    pathEditor.pathDirty = true;
    tick (*editor);
    EXPECT_FALSE (pathEditor.pathDirty);
    EXPECT_EQ (processor.modPointCount.load(), 3) << "a closed loop returns to its first node";
}

// Guards the order inside the poll. A second thread reads the two values as soon as it sees the
// flag, so a flag raised too early could let it read the settings of the case before.
TEST (EditorShell, PollWritesThePlaybackSettingsBeforeRaisingTheirFlag)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    auto& controls = editor->mainControls;
    // JUCE reserves item id 0 for no selection, so the ids start at 1, while the settings below
    // are indices and start at 0.
    controls.playbackCombo.addItemList ({ "fwd", "back", "bounce", "loop" }, 1);
    controls.modeCombo.addItemList ({ "Path", "Link" }, 1);
    tick (*editor);

    struct Setting
    {
        int direction, rateMode;
    };

    // Both values differ from one case to the next, so a value left over from the previous case
    // cannot pass for the new one.
    for (const auto& setting : { Setting { 2, 1 }, Setting { 3, 0 }, Setting { 1, 1 }, Setting { 0, 0 } })
    {
        // Lowered before the thread starts; otherwise the thread could take an old flag and read
        // the values before the poll has written them.
        processor.modSettingsPending = false;
        // The combo boxes change silently and the test raises playbackChanged itself, so the poll
        // is what carries the change over.
        controls.playbackCombo.setSelectedItemIndex (setting.direction, juce::dontSendNotification);
        controls.modeCombo.setSelectedItemIndex (setting.rateMode, juce::dontSendNotification);
        controls.playbackChanged = true;

        // The audio thread's side: once it sees the flag, both values must already be there.
        std::atomic<int> seenDirection { -1 }, seenRateMode { -1 };
        std::thread audio ([&]
        {
            // The exchange takes the flag and lowers it in one step, as a consumer would. The loop
            // ends only when the poll raises the flag, and the join below waits for that.
            while (! processor.modSettingsPending.exchange (false))
                std::this_thread::yield();

            seenDirection = processor.modDirection.load();
            seenRateMode = processor.modRateMode.load();
        });

        tick (*editor);
        // The thread must have finished before the values it saw are compared; until it has read
        // them they are -1.
        audio.join();
        EXPECT_FALSE (controls.playbackChanged.load());
        EXPECT_EQ (seenDirection.load(), setting.direction);
        EXPECT_EQ (seenRateMode.load(), setting.rateMode);
    }

    tick (*editor);
    EXPECT_FALSE (processor.modSettingsPending.load()) << "no change, no new hand-over";
}

TEST (EditorShell, PollFollowsTheModeSelectorAndServesStateLoadFlagsOnTheFirstTick)
{
    TysAudioProcessor processor;

    // A state load before the window exists raises both flags, as the default preset does.
    auto state = processor.getStateAsXml();
    // Happens while no editor exists, so both flags have to stay up until a window is there to
    // serve them.
    processor.replaceStateWithXml (*state, false);
    ASSERT_TRUE (processor.controlsNeedReset.load());
    ASSERT_TRUE (processor.loadedPresetChanged.load());

    const auto editor = openEditor (processor);
    EXPECT_TRUE (processor.controlsNeedReset.load()) << "nothing is polled before the timer runs";

    // Uses the real message loop instead of tick, which also proves that the editor starts its
    // timer. 100 ms leave room for several periods of 20 ms.
    realwindow::pumpMessages (100);
    EXPECT_FALSE (processor.controlsNeedReset.load());
    EXPECT_FALSE (processor.loadedPresetChanged.load());

    auto& background = editor->mainControls.padBackground;
    // The order makes every step a change of mode, including one back to 0.
    for (const auto index : { 2, 0, 1 })
    {
        editor->parameterControls.modeMenu.selectedIndex = index;
        tick (*editor);
        EXPECT_EQ (background.mode, index);
    }
}

// The shared object must have the same address in both editors, stay the default when one of them
// closes, and stop being the default when the second closes too.
TEST (EditorShell, EditorsShareOneLookAndFeelThatLivesAsLongAsTheLastOfThem)
{
    TysAudioProcessor first, second;
    auto a = openEditor (first);
    auto b = openEditor (second);

    auto* shared = &a->lnfHelper->lookAndFeel;
    EXPECT_EQ (&b->lnfHelper->lookAndFeel, shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&a->masterToggle.getLookAndFeel(), shared);
    // The strip at the bottom is the exception: its look is a member of the editor, one for each
    // window, and is not shared.
    EXPECT_EQ (&a->commonControls.getLookAndFeel(), &a->commonControlLookAndFeel);

    a.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&b->masterToggle.getLookAndFeel(), shared);

    b.reset();
    // Asks for the type instead of comparing addresses, because the object that shared pointed to
    // has gone with its last owner.
    EXPECT_EQ (dynamic_cast<TessaLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// The shared look has one scale member, so two windows of different size cannot both rely on it.
// scaleFor has to find the scale of the editor that holds the component: 250 / 500 = 0.5 and 1000
// / 500 = 2.
TEST (EditorShell, SharedLookAndFeelDrawsEachEditorAtItsOwnScale)
{
    TysAudioProcessor small, large;
    const auto a = openEditor (small);
    const auto b = openEditor (large);
    a->setSize (250, 342);
    b->setSize (1000, 1370);

    // Laid out in either order, each editor's components get that editor's scale.
    for (auto* last : { a.get(), b.get() })
    {
        // Laying an editor out makes it the last one to write the shared scale, and the answers
        // for both editors must not depend on which one that was.
        last->resized();
        auto& lookAndFeel = last->lnfHelper->lookAndFeel;
        EXPECT_FLOAT_EQ (lookAndFeel.scaleFor (&a->masterToggle), 0.5f);
        EXPECT_FLOAT_EQ (lookAndFeel.scaleFor (&b->masterToggle), 2.0f);
        // The label lies inside the overlay, deeper than the toggle, so the scale has to be found
        // through more than one parent.
        EXPECT_FLOAT_EQ (lookAndFeel.scaleFor (&b->aboutScreen.versionLabel), 2.0f);
        EXPECT_FLOAT_EQ (lookAndFeel.scaleFor (nullptr), last->scale) << "outside an editor: the last scale written";

        juce::TextButton button ("SAVE");
        button.setSize (100, 40);
        // Adding the button to another parent takes it out of the previous one. The same button
        // therefore gets 17 x 2 = 34 in the large editor and 17 x 0.5 = 8.5 in the small one.
        b->aboutScreen.addChildComponent (button);
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 34.0f);
        a->aboutScreen.addChildComponent (button);
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 8.5f);
        // The button lives for one pass only, so the overlay is left with its own children.
        a->aboutScreen.removeChildComponent (&button);
    }
}

TEST (EditorShell, TooltipSwitchFollowsTheSettingAndWritesItAtOnce)
{
    TysAudioProcessor processor;
    // Stored before the editor is opened, which has to start from it.
    processor.settingsFile.setValue ("tipsHidden", true);

    {
        const auto editor = openEditor (processor);
        EXPECT_TRUE (editor->tooltipWindow.tooltipsHidden);

        ASSERT_TRUE (editor->mainMenu.onToggleTooltips != nullptr);
        editor->mainMenu.onToggleTooltips();
        EXPECT_FALSE (editor->tooltipWindow.tooltipsHidden);
        EXPECT_TRUE (processor.settingsFile.containsKey ("tipsHidden"));
        // The fallback is the opposite of the expected value, so a key that was never written
        // would fail here. The check after the second toggle does the same with false.
        EXPECT_FALSE (processor.settingsFile.getBoolValue ("tipsHidden", true));

        editor->mainMenu.onToggleTooltips();
        EXPECT_TRUE (editor->tooltipWindow.tooltipsHidden);
        EXPECT_TRUE (processor.settingsFile.getBoolValue ("tipsHidden", false));
    }

    processor.settingsFile.removeValue ("tipsHidden");
    const auto editor = openEditor (processor);
    EXPECT_FALSE (editor->tooltipWindow.tooltipsHidden) << "an absent key shows tips";
}

TEST (EditorShell, AboutOverlayIsToggledByTheLogoAndTheMenu)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    auto& about = editor->aboutScreen;

    EXPECT_FALSE (about.isVisible());
    EXPECT_FALSE (editor->savePresetWindow.isVisible());

    // Only JUCE's resizable corner, kept always on top, lies above the overlay.
    for (auto i = editor->getIndexOfChildComponent (&about) + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (i)), nullptr);

    // triggerClick only posts a message, so the click takes effect while messages are pumped. The
    // menu's callback is called directly and needs no pumping.
    editor->logo.triggerClick();
    realwindow::pumpMessages (20);
    EXPECT_TRUE (about.isVisible());
    editor->mainMenu.onShowAbout();
    EXPECT_FALSE (about.isVisible());
    editor->mainMenu.onShowAbout();
    EXPECT_TRUE (about.isVisible());
    editor->logo.triggerClick();
    realwindow::pumpMessages (20);
    EXPECT_FALSE (about.isVisible());

    // Clicks on its texts and logos reach the overlay itself.
    about.setVisible (true);
    for (auto* part : std::initializer_list<juce::Component*> { &about.versionLabel, &about.creditsLabel, about.productLogo.get(),
                                                                 about.makerLogo.get() })
    {
        ASSERT_NE (part, nullptr);
        // These bounds are relative to the parent and are used as coordinates of the overlay, so
        // the parts have to be its direct children. getComponentAt then returns the overlay only
        // if the part lets the mouse through.
        const auto centre = part->getBoundsInParent().getCentre();
        EXPECT_EQ (about.getComponentAt (centre), &about);
    }
}

// The whole window's snapshots are kept for looking at; the panels in it change with their own
// work, so only the overlay, which is drawn here alone, is held to a reference.
TEST (EditorShell, SnapshotsAtHalfSingleAndDoubleSize)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);

    struct Size
    {
        const char* name;
        int width, height;
    };

    for (const auto& size : { Size { "editor-0.5x", 250, 342 }, Size { "editor-1x", 500, 685 }, Size { "editor-2x", 1000, 1370 } })
    {
        SCOPED_TRACE (size.name);
        editor->setSize (size.width, size.height);
        // The previous pass leaves the overlay visible, so it is hidden before the plain picture
        // is taken.
        editor->aboutScreen.setVisible (false);

        const auto image = snapshots::render (*editor);
        snapshots::save (image, size.name);
        EXPECT_EQ (image.getWidth(), size.width);
        EXPECT_EQ (image.getHeight(), size.height);
        EXPECT_FALSE (snapshots::isBlank (image));

        editor->aboutScreen.setVisible (true);
        const auto withAbout = snapshots::render (*editor);
        snapshots::save (withAbout, juce::String (size.name) + "-about");
        EXPECT_FALSE (snapshots::isBlank (withAbout));

        const auto overlay = snapshots::render (editor->aboutScreen);
        // The reference name keeps what follows the first hyphen: editor-0.5x becomes about-0.5x.
        EXPECT_TRUE (snapshots::matchesReference (overlay, juce::String ("about-") + juce::String (size.name).fromFirstOccurrenceOf ("-", false, false)));
    }
}

namespace
{
    using EditorInAWindow = realwindow::RealWindowTest;

    // The delay and one timer period add up to 823 ms, which leaves a margin of 277 ms for the tip
    // to appear.
    constexpr int tooltipWaitMs = 1100; // JUCE's 700 ms delay and its 123 ms timer
}

// Two editors are open in one process, each with its own tooltip window. A tip must come from the
// editor that holds the component, or the same text would pop up twice.
TEST_F (EditorInAWindow, HoverShowsTheTipOfTheEditorUnderTheMouseOnly)
{
    // Every instance reads the shared settings file when it is made; start with tips shown.
    TysAudioProcessor first, second;
    first.settingsFile.setValue ("tipsHidden", false);
    second.settingsFile.setValue ("tipsHidden", false);
    const auto a = openEditor (first);
    const auto b = openEditor (second);
    // At the design width of 500 the first editor ends at x = 520, so the second one at 560 does
    // not cover it.
    realwindow::DesktopWindow windowA (*a, { 20, 20 });
    realwindow::DesktopWindow windowB (*b, { 560, 20 });
    ASSERT_TRUE (windowA.isOnScreen());
    ASSERT_TRUE (windowB.isOnScreen());
    // JUCE's tip lookup gives nothing unless the process is in the foreground, so the texts below
    // could not be read without focus.
    ASSERT_TRUE (windowA.focus());

    // Each window answers for its own editor's components only.
    EXPECT_EQ (a->tooltipWindow.getTipFor (a->masterToggle), "MASTER ON/OFF :  Toggles the whole effect on or off.");
    EXPECT_EQ (a->tooltipWindow.getTipFor (b->masterToggle), "");
    EXPECT_EQ (b->tooltipWindow.getTipFor (a->logo), "");
    EXPECT_EQ (b->tooltipWindow.getTipFor (b->logo), "Click to open the ABOUT screen.");

    windowA.moveMouseTo (a->masterToggle);
    // Makes sure the pointer has arrived before the long wait, so that a missing tip is not blamed
    // on the tooltip window.
    EXPECT_TRUE (a->masterToggle.isMouseOver());
    realwindow::pumpMessages (tooltipWaitMs);
    EXPECT_TRUE (a->tooltipWindow.isVisible());
    EXPECT_FALSE (b->tooltipWindow.isVisible()) << "the other editor's window shows the same tip again";

    // The tip lies below and right of the pointer in the upper-left quarter, inside the screen.
    const auto tip = a->tooltipWindow.getScreenBounds();
    // The centre of the toggle stands for the pointer. It is close to the top left of the screen,
    // where tips open to the right and downwards.
    const auto pointer = a->masterToggle.getScreenBounds().getCentre();
    EXPECT_GE (tip.getX(), pointer.x);
    EXPECT_GE (tip.getY(), pointer.y);

    windowB.moveMouseTo (b->logo);
    realwindow::pumpMessages (tooltipWaitMs);
    EXPECT_TRUE (b->tooltipWindow.isVisible());
    EXPECT_FALSE (a->tooltipWindow.isVisible());

    // Switched off in one editor: no tip there, while the other still shows its own.
    b->mainMenu.onToggleTooltips();
    EXPECT_EQ (b->tooltipWindow.getTipFor (b->logo), "");
    // Moves to another component with a tip of its own, so a new tip would be due if the switch
    // had no effect.
    windowB.moveMouseTo (b->masterToggle);
    realwindow::pumpMessages (tooltipWaitMs);
    EXPECT_FALSE (b->tooltipWindow.isVisible());
    EXPECT_FALSE (a->tooltipWindow.isVisible());

    // The first editor was already open when the second one switched its tips off, and it keeps
    // its own state.
    windowA.moveMouseTo (a->logo);
    realwindow::pumpMessages (tooltipWaitMs);
    EXPECT_TRUE (a->tooltipWindow.isVisible());
    EXPECT_FALSE (b->tooltipWindow.isVisible());
}

// The overlay's texts let clicks through to the overlay, which hides itself, while the logo in the
// header shows it again.
TEST_F (EditorInAWindow, AClickOnTheAboutTextsHidesTheOverlayAndTheLogoTogglesIt)
{
    TysAudioProcessor processor;
    const auto editor = openEditor (processor);
    realwindow::DesktopWindow window (*editor);
    ASSERT_TRUE (window.isOnScreen());

    window.click (editor->logo);
    EXPECT_TRUE (editor->aboutScreen.isVisible());
    window.click (editor->aboutScreen.versionLabel);
    EXPECT_FALSE (editor->aboutScreen.isVisible());

    window.click (editor->logo);
    window.click (editor->aboutScreen.creditsLabel);
    EXPECT_FALSE (editor->aboutScreen.isVisible());

    // The first click shows the overlay and the second one hides it.
    window.click (editor->logo);
    window.click (editor->logo);
    EXPECT_FALSE (editor->aboutScreen.isVisible());

    // The header stays usable while the overlay is shown.
    window.click (editor->logo);
    // The overlay begins below the header at y = 70, while the toggle ends at 46, so the click
    // must reach the toggle and leave the overlay open.
    const auto wasOn = editor->masterToggle.getToggleState();
    window.click (editor->masterToggle);
    EXPECT_NE (editor->masterToggle.getToggleState(), wasOn);
    EXPECT_TRUE (editor->aboutScreen.isVisible());
}
