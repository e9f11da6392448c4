/*
 * Tests the segmented menu on its own and bound to the processor's "mode" parameter. The first
 * tests cover grid layout, selection limits and painting; the fixture's tests then follow a change
 * in both directions, from a click to the parameter and from the host to the selection. A gesture
 * recorder tells a user's edit from a mere update, since an update must not be written back.
 * Clicks and other queued work take effect only when the messages are pumped, so the place of each
 * pump matters.
 */
#include "editor/BentoMenu.h"
#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Every segment gets the same round icon, which the painting test relies on to find icon
    // colour at a segment's centre.
    void addSegments (BentoMenu& menu, int count)
    {
        juce::Path icon;
        icon.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        for (int i = 0; i < count; ++i)
            menu.addItem (BentoMenuItem::noCorners, icon, "segment " + juce::String (i));
    }

    std::vector<juce::Rectangle<int>> segmentBounds (const BentoMenu& menu)
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* item : menu.items)
            bounds.push_back (item->getBounds());
        return bounds;
    }

    // The buttons' own states, read separately from selectedIndex so that a test can notice the
    // two drifting apart.
    std::vector<bool> toggles (const BentoMenu& menu)
    {
        std::vector<bool> states;
        for (auto* item : menu.items)
            states.push_back (item->getToggleState());
        return states;
    }

    // A menu bound to "mode" of a product processor, with a record of what its host would see.
    struct ModeMenuFixture : testing::Test
    {
        // Leaves the menu unattached, so a test can first set the parameter and then see what
        // attaching makes of it.
        ModeMenuFixture()
        {
            addSegments (menu, 3);
            menu.setBounds (0, 0, 150, 40);
            menu.onChange = [this] { ++changeCalls; };
            recorder.watch (processor.valueTreeState, "mode");
        }

        void attach()
        {
            attachment = std::make_unique<BentoMenuAttachment> (*processor.valueTreeState.getParameter ("mode"), menu, nullptr);
            // Watching again after attaching gives the tests a fresh count, without the changes
            // made while setting up.
            recorder.watch (processor.valueTreeState, "mode");
        }

        // Members are destroyed in reverse order, so the attachment goes before the menu and the
        // processor whose parameter it is bound to. Keep it declared after both.
        TysAudioProcessor processor;
        BentoMenu menu;
        widgets::GestureRecorder recorder { processor };
        std::unique_ptr<BentoMenuAttachment> attachment;
        int changeCalls = 0;
    };
}

TEST (BentoMenu, LaysOutItsSegmentsInAGrid)
{
    // The numbers follow from a margin of 4 around the grid and a gap of 2 between segments. For
    // 150 x 40 with three segments the width is (150 - 8 - 4) / 3 = 46. For 200 it is 62.67, and
    // both the width and the starts 68.67 and 133.33 are cut down to 62, 68 and 133. With four
    // rows in a height of 46 each is (46 - 8 - 6) / 4 = 8 high, even if only two are used.
    struct Case { int w, h, items, rows; std::vector<juce::Rectangle<int>> bounds; };
    const Case cases[] {
        { 200, 40, 3, 1, { { 4, 4, 62, 32 }, { 68, 4, 62, 32 }, { 133, 4, 62, 32 } } },
        { 150, 40, 3, 1, { { 4, 4, 46, 32 }, { 52, 4, 46, 32 }, { 100, 4, 46, 32 } } },  // the drive-mode selector
        { 300, 80, 3, 1, { { 4, 4, 96, 72 }, { 102, 4, 96, 72 }, { 200, 4, 96, 72 } } },  // the same at scale 2
        { 106, 46, 4, 2, { { 4, 4, 48, 18 }, { 54, 4, 48, 18 }, { 4, 24, 48, 18 }, { 54, 24, 48, 18 } } },
        // More rows than segments: one column, one segment per row.
        { 40, 46, 2, 4, { { 4, 4, 32, 8 }, { 4, 14, 32, 8 } } },
    };

    for (const auto& c : cases)
    {
        BentoMenu menu;
        // Set before the segments and the bounds, so the layout being checked already uses it.
        menu.numRows = c.rows;
        addSegments (menu, c.items);
        menu.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (segmentBounds (menu), c.bounds) << c.w << " x " << c.h << ", " << c.rows << " rows";
    }
}

TEST (BentoMenu, SelectionIsLimitedToTheExistingSegments)
{
    BentoMenu menu;
    // An empty menu has nothing to select, so the index stays at -1 instead of being limited to 0.
    menu.selectItem (1);
    EXPECT_EQ (menu.selectedIndex, -1);

    addSegments (menu, 3);
    // Requests beyond either end go to the nearest segment: 7 becomes 2 and -1 becomes 0. The
    // index, the value object and the buttons must all agree afterwards.
    for (const auto& [asked, selected] : { std::pair { 3, 2 }, std::pair { 7, 2 }, std::pair { -1, 0 }, std::pair { 1, 1 } })
    {
        menu.selectItem (asked);
        EXPECT_EQ (menu.selectedIndex, selected) << asked;
        EXPECT_EQ ((int) menu.indexValue.getValue(), selected) << asked;
        EXPECT_EQ (toggles (menu), (std::vector<bool> { selected == 0, selected == 1, selected == 2 })) << asked;
    }
}

TEST (BentoMenuItem, DrawsItsCornersItsStateAndItsIcon)
{
    const juce::Colour accent { 0xFFEC6A58 };
    // The accent comes from the look and feel, whatever colours the segment holds.
    juce::LookAndFeel_V4 lookAndFeel;
    lookAndFeel.setColour (juce::ToggleButton::tickColourId, accent);
    BentoMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    addSegments (menu, 3);
    menu.items[0]->setColour (juce::ToggleButton::tickColourId, juce::Colours::green);
    menu.items[0]->cornerFlags = BentoMenuItem::leftCorners;
    menu.items[2]->cornerFlags = BentoMenuItem::rightCorners;
    menu.setBounds (0, 0, 150, 40);
    menu.selectItem (0);

    const auto paint = [] (BentoMenuItem& item, bool highlighted)
    {
        return widgets::paintOnly (item, [&] (juce::Graphics& g) { item.paintButton (g, highlighted, false); });
    };

    const auto selected = paint (*menu.items[0], false);
    const auto plain = paint (*menu.items[1], false);
    const auto hovered = paint (*menu.items[1], true);
    const auto right = paint (*menu.items[2], false);

    // Rounded corners leave the corner pixel empty, square ones fill it.
    const auto alpha = [] (const juce::Image& image, int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };
    // The limits differ because the edge pixels are blended. A selected segment is opaque, so its
    // rounded corner may keep some alpha below 60, while the faint fill has only 0x1A = 26 to
    // begin with and must fall below 10.
    EXPECT_LT (alpha (selected, 0, 0), 60);
    EXPECT_LT (alpha (selected, 0, 31), 60);
    EXPECT_GT (alpha (selected, 45, 0), 240);
    EXPECT_GT (alpha (selected, 45, 31), 240);
    EXPECT_EQ (alpha (plain, 0, 0), alpha (plain, 2, 16));
    EXPECT_EQ (alpha (right, 0, 0), alpha (right, 2, 16));
    EXPECT_LT (alpha (right, 45, 31), 10);

    // Selected: the accent behind an icon in the panel colour; otherwise the faint accent behind an
    // accent icon, a little stronger under the mouse.
    EXPECT_TRUE (widgets::near (selected.getPixelAt (2, 16), accent));
    // Segments are 46 x 32 here, so (23, 16) is the middle, covered by the icon, and (2, 16) shows
    // the background beside it.
    EXPECT_TRUE (widgets::near (selected.getPixelAt (23, 16), juce::Colour (0xFF0F1013)));
    EXPECT_TRUE (widgets::near (plain.getPixelAt (2, 16), accent.withAlpha ((juce::uint8) 0x1A)));
    EXPECT_TRUE (widgets::near (hovered.getPixelAt (2, 16), accent.withAlpha ((juce::uint8) 0x26)));
    EXPECT_TRUE (widgets::near (plain.getPixelAt (23, 16), accent));
    menu.setLookAndFeel (nullptr);
}

TEST_F (ModeMenuFixture, ShowsTheParametersChoiceFromTheStart)
{
    TestSupport::setParameter (processor, "mode", 2.0f);
    attach();

    EXPECT_EQ (menu.selectedIndex, 2);
    EXPECT_EQ (toggles (menu), (std::vector<bool> { false, false, true }));
    // Pumped before the counts are read, so that a late write back to the parameter would show up
    // too.
    widgets::pumpMessages();
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.changes, 0);
}

TEST_F (ModeMenuFixture, AClickSetsTheModeInOneGestureAndAClickOnTheSelectedSegmentNone)
{
    attach();
    ASSERT_EQ (menu.selectedIndex, 0);

    // triggerClick only posts a message; nothing is selected until the pump below.
    menu.items[2]->triggerClick();
    widgets::pumpMessages();
    EXPECT_EQ (menu.selectedIndex, 2);
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "mode"), 2.0f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (changeCalls, 1);

    menu.items[2]->triggerClick();
    widgets::pumpMessages();
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.changes, 1);
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "mode"), 2.0f);
}

TEST_F (ModeMenuFixture, HostAutomationMovesTheSelectionWithoutCallbackOrEcho)
{
    attach();
    TestSupport::setParameter (processor, "mode", 1.0f);
    // Checked before any pumping: a change made on the message thread has to reach the menu at
    // once.
    EXPECT_EQ (menu.selectedIndex, 1);
    EXPECT_EQ (toggles (menu), (std::vector<bool> { false, true, false }));

    widgets::pumpMessages();
    EXPECT_EQ (changeCalls, 0);
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.changes, 1);  // the host's own change, nothing written back
}

TEST_F (ModeMenuFixture, AStaleEchoNeverWritesAnOlderModeBack)
{
    attach();

    // The host moves "mode" on the message thread and, before the echo of that change is
    // delivered, again from its audio thread.
    TestSupport::setParameter (processor, "mode", 1.0f);
    std::thread automation ([this] { TestSupport::setParameter (processor, "mode", 2.0f); });
    // Joining without pumping makes the order certain: the parameter already holds 2 when the
    // messages left by the first change are delivered.
    automation.join();

    widgets::pumpMessages();
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "mode"), 2.0f);
    EXPECT_EQ (menu.selectedIndex, 2);
    EXPECT_EQ (recorder.begins, 0);
    // Both changes are the host's; a third would mean that the menu had written a mode itself.
    EXPECT_EQ (recorder.changes, 2);
}

TEST (BentoMenuAttachment, MapsNormalisedPositionsToSegmentsWithHalvesToEven)
{
    // A parameter whose plain values are not snapped: the mapping itself rounds.
    juce::AudioParameterFloat parameter ("position", "Position", { 0.0f, 1.0f }, 0.0f);
    BentoMenu menu;
    addSegments (menu, 3);
    BentoMenuAttachment attachment (parameter, menu, nullptr);

    // Three segments give a position times 2, rounded: 0.74 is 1.48 and gives 1, 0.75 is 1.5 and
    // gives 2, 0.25 is 0.5 and gives 0. The two halves show that ties go to the even segment, not
    // always up.
    for (const auto& [position, segment] : { std::pair { 0.74f, 1 }, std::pair { 0.75f, 2 }, std::pair { 0.25f, 0 }, std::pair { 1.0f, 2 } })
    {
        parameter.setValueNotifyingHost (position);
        EXPECT_EQ (menu.selectedIndex, segment) << position;
    }
}
