/*
 * Checks the main menu from its entries down to what choosing them does to the processor. Most
 * tests never open a popup: they build the juce::PopupMenu, look up an item's action by its text
 * and run it directly. A processor that counts its over-sampler rebuilds and a listener that
 * records latency changes show whether a choice had its effect exactly once. Further tests paint
 * the button, and the last group clicks through a real popup on the desktop, where actions arrive
 * later through the message loop. A recurring theme is lifetime: actions and closing callbacks may
 * outlive the menu component and must then do nothing.
 */
#include "editor/MainMenu.h"
#include "effect/PluginProcessor.h"
#include "support/RealWindow.h"
#include "support/ScopedEnvironment.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    // The real product, counting the framework's rebuilds of its over-sampler.
    struct CountingProcessor : public TysAudioProcessor
    {
        // Counts, then forwards, so the processor behaves just like its base class.
        void prepareProcessors (juce::dsp::ProcessSpec& spec) override
        {
            ++rebuilds;
            TysAudioProcessor::prepareProcessors (spec);
        }

        int rebuilds = 0;
    };

    // What a host learns: the latency changes that JUCE's plug-in client passes on.
    struct LatencyListener : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        // Changes other than latency are ignored, which lets the tests expect exactly one
        // notification per choice.
        void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
            {
                ++notifications;
                reported = processor->getLatencySamples();
            }
        }

        int notifications = 0;
        // -1 stands for nothing heard yet, since 0 is a real latency, the one without
        // over-sampling.
        int reported = -1;
    };

    // One line per entry, sub-menu entries indented: "None *" is ticked, "[Low Latency]" a section
    // header, "---" a separator, "Over-Sampling >" a sub-menu.
    void describe (const juce::PopupMenu& menu, const juce::String& indent, juce::StringArray& lines)
    {
        // The iterator stays on one level and the function calls itself for sub-menus, because a
        // recursive iterator would lose the depth needed for the indent.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add (indent + "---");
            else if (item.isSectionHeader)
                lines.add (indent + "[" + item.text + "]");
            else if (item.subMenu != nullptr)
            {
                lines.add (indent + item.text + " >");
                describe (*item.subMenu, indent + "  ", lines);
            }
            else
                lines.add (indent + item.text + (item.isTicked ? " *" : ""));
        }
    }

    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        describe (menu, {}, lines);
        return lines;
    }

    // The action of the item with this text; within the over-sampling sub-menu the section header
    // above the item tells the two "x2" apart.
    std::function<void()> actionOf (const juce::PopupMenu& menu, const juce::String& text, const juce::String& section = {})
    {
        juce::String currentSection;
        // Walks into sub-menus as well. currentSection keeps the last header passed, so "x2" with
        // "Linear Phase" skips the "x2" under "Low Latency". Without a section, the first item
        // with a matching text and an action wins. The action is returned as a copy and can be
        // kept after the menu is gone.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                currentSection = item.text;
            else if (item.text == text && (section.isEmpty() || section == currentSection) && item.action != nullptr)
                return item.action;
        }

        // The lookup fails the test but still returns something callable: callers invoke the
        // result at once, and calling an empty std::function would throw.
        ADD_FAILURE() << "no item " << text << " " << section;
        return [] {};
    }

    // The codes expected below are 0 for none, the index 1 to 3 for low latency, and the index
    // plus 4 for linear phase. So 4x, which is index 2, is code 2 or 6.
    int codeOf (const TessaEffectProcessor& processor)
    {
        return processor.getOversamplingCode();
    }

    // Also the one state no code gives: index 0 with the linear-phase flag set.
    void setOversampling (TessaEffectProcessor& processor, int index, bool linearPhase)
    {
        // Writes the fields directly instead of going through a menu action, so the tests can
        // start from any state. Rebuild counts are read after this call, as it may rebuild too.
        processor.oversamplingIndex = index;
        processor.oversamplingLinearPhase = linearPhase;
        processor.updateOversampler();
    }

    // The members depend on their order: the variable needs the temporary folder's path, and the
    // menu refers to the processor. Destruction runs the other way round, so the menu goes before
    // the processor.
    class MainMenuTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Preparing comes before the listener is added, so latency changes from the
            // preparation are not counted.
            processor.prepareToPlay (hostRate, blockSize);
            processor.addListener (&listener);
        }

        void TearDown() override
        {
            // Removed while both objects still exist; the listener is declared after the processor
            // and would otherwise be destroyed while still registered.
            processor.removeListener (&listener);
        }

        // The documentation folder of every test is one that does not exist, unless it says otherwise.
        ScopedTemporaryFolder temp;
        ScopedEnvironmentVariable documentation { PlatformFolders::documentationVariable,
                                                  temp.get().getChildFile ("no-documentation").getFullPathName() };
        CountingProcessor processor;
        LatencyListener listener;
        MainMenu mainMenu { processor };
    };
}

TEST_F (MainMenuTest, ItemsTicksAndTextsFollowTheProcessorWhenTheMenuIsBuilt)
{
    struct Case
    {
        const char* name;
        int index;
        bool linearPhase;
        bool sync;
        const char* tipsHidden; // nullptr: the key is missing
        std::vector<const char*> expected;
    };

    // The cases cover both ways to have tooltips shown, a missing key and "0", which must give the
    // same "Hide Tooltips" entry. They also pin the odd state: index 0 ticks "None" even with the
    // linear-phase flag set.
    const Case cases[] {
        { "index 0 with the linear-phase flag set", 0, true, true, nullptr,
          { "Over-Sampling >", "  None *", "  ---", "  [Low Latency]", "  x2", "  x4", "  x8", "  ---", "  [Linear Phase]",
            "  x2", "  x4", "  x8", "Sync Mod to Song Position *", "Hide Tooltips", "Reset Size", "Show Documentation", "About" } },
        { "2x linear phase", 1, true, true, "0",
          { "Over-Sampling >", "  None", "  ---", "  [Low Latency]", "  x2", "  x4", "  x8", "  ---", "  [Linear Phase]",
            "  x2 *", "  x4", "  x8", "Sync Mod to Song Position *", "Hide Tooltips", "Reset Size", "Show Documentation", "About" } },
        { "8x low latency, no sync, tips hidden", 3, false, false, "1",
          { "Over-Sampling >", "  None", "  ---", "  [Low Latency]", "  x2", "  x4", "  x8 *", "  ---", "  [Linear Phase]",
            "  x2", "  x4", "  x8", "Sync Mod to Song Position", "Show Tooltips", "Reset Size", "Show Documentation", "About" } },
        { "4x linear phase", 2, true, true, nullptr,
          { "Over-Sampling >", "  None", "  ---", "  [Low Latency]", "  x2", "  x4", "  x8", "  ---", "  [Linear Phase]",
            "  x2", "  x4 *", "  x8", "Sync Mod to Song Position *", "Hide Tooltips", "Reset Size", "Show Documentation", "About" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Ticks and texts are fixed when the menu is built, so the processor and the settings are
        // set up before createMenu.
        setOversampling (processor, c.index, c.linearPhase);
        processor.modPositionSync = c.sync;
        if (c.tipsHidden == nullptr)
            processor.settingsFile.removeValue ("tipsHidden");
        else
            processor.settingsFile.setValue ("tipsHidden", juce::String (c.tipsHidden));

        const auto menu = mainMenu.createMenu();
        juce::StringArray expected;
        for (const auto* line : c.expected)
            expected.add (line);
        // Joined into one string each, so that a failure shows the whole menu and not just the
        // first differing line.
        EXPECT_EQ (describe (menu).joinIntoString ("\n"), expected.joinIntoString ("\n"));

        // Every item is enabled, has no result number of its own and carries its action.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr)
                continue;
            EXPECT_TRUE (item.isEnabled) << item.text;
            // Compares with a freshly made item, so the test needs no knowledge of the number JUCE
            // uses when no ID is given.
            EXPECT_EQ (item.itemID, juce::PopupMenu::Item ("x").itemID) << item.text;
            EXPECT_NE (item.action, nullptr) << item.text;
        }
    }
}

TEST_F (MainMenuTest, AnotherOversamplingChoiceRebuildsOnceAndTheHostHearsTheNewLatency)
{
    struct Choice
    {
        const char* text;
        const char* section;
        int code;
        int factor;
    };

    // The order matters: each choice must differ from the one before it both in code and in
    // latency, or the checks for one rebuild and a changed latency would fail. Keep that in mind
    // when adding or moving entries.
    const Choice choices[] { { "x4", "Low Latency", 2, 4 }, { "x2", "Linear Phase", 5, 2 }, { "x8", "Linear Phase", 7, 8 },
                             { "None", "", 0, 1 },          { "x2", "Low Latency", 1, 2 } };

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (juce::String (choice.text) + " " + choice.section);
        // The counters run on through the loop, so each round measures against its own starting
        // values.
        const auto rebuilds = processor.rebuilds;
        const auto notifications = listener.notifications;
        const auto latencyBefore = processor.getLatencySamples();

        actionOf (mainMenu.createMenu(), choice.text, choice.section)();

        EXPECT_EQ (codeOf (processor), choice.code);
        EXPECT_EQ (processor.rebuilds, rebuilds + 1);
        EXPECT_EQ (processor.oversamplingFactor, choice.factor);
        // The processor's reported latency, its own over-sampling latency and the number the
        // listener received must agree, or a host would compensate by the wrong amount.
        EXPECT_EQ (processor.getLatencySamples(), processor.oversamplingLatency);
        EXPECT_NE (processor.getLatencySamples(), latencyBefore);
        EXPECT_EQ (listener.notifications, notifications + 1);
        EXPECT_EQ (listener.reported, processor.oversamplingLatency);
    }

    EXPECT_EQ (processor.getLatencySamples(), processor.oversamplingLatency);
}

TEST_F (MainMenuTest, TheTickedChoiceDoesNothingAndNoneClearsASetLinearPhaseFlag)
{
    // Index 2 with linear phase is code 6, so "x4" under "Linear Phase" is the ticked item, and
    // choosing it must not cost a rebuild.
    setOversampling (processor, 2, true);
    auto rebuilds = processor.rebuilds;
    actionOf (mainMenu.createMenu(), "x4", "Linear Phase")();
    EXPECT_EQ (processor.rebuilds, rebuilds);
    EXPECT_EQ (codeOf (processor), 6);

    // "None" is ticked with index 0 whatever the flag says; choosing it still clears the flag.
    setOversampling (processor, 0, true);
    rebuilds = processor.rebuilds;
    actionOf (mainMenu.createMenu(), "None")();
    EXPECT_EQ (processor.rebuilds, rebuilds + 1);
    EXPECT_EQ (processor.oversamplingIndex, 0);
    EXPECT_FALSE (processor.oversamplingLinearPhase);

    // The same choice again. The count is still compared with the value from before the first one,
    // so this second call must not add a rebuild.
    actionOf (mainMenu.createMenu(), "None")();
    EXPECT_EQ (processor.rebuilds, rebuilds + 1);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (MainMenuTest, ActionsReadTheProcessorWhenTheyRunNotWhenTheMenuWasBuilt)
{
    setOversampling (processor, 1, false);
    // This menu is kept with "x2" ticked while a newer one changes the processor. An action that
    // relied on the tick would wrongly do nothing.
    const auto oldMenu = mainMenu.createMenu();

    actionOf (mainMenu.createMenu(), "x8", "Low Latency")();
    ASSERT_EQ (codeOf (processor), 3);

    // The old menu ticked "x2"; its item still rebuilds, since the processor has moved on.
    const auto rebuilds = processor.rebuilds;
    actionOf (oldMenu, "x2", "Low Latency")();
    EXPECT_EQ (codeOf (processor), 1);
    EXPECT_EQ (processor.rebuilds, rebuilds + 1);

    // Built with sync off, run with sync on: toggling the current value gives off. An action that
    // had remembered the value from building would set it to on instead.
    processor.modPositionSync = false;
    const auto syncMenu = mainMenu.createMenu();
    processor.modPositionSync = true;
    actionOf (syncMenu, "Sync Mod to Song Position")();
    EXPECT_FALSE (processor.modPositionSync.load());
}

TEST_F (MainMenuTest, SyncItemTogglesTheFlagInOneAtomicStep)
{
    // One action is kept and called many times, which also shows that it toggles and does not set
    // a fixed value.
    const auto toggle = actionOf (mainMenu.createMenu(), "Sync Mod to Song Position");
    ASSERT_TRUE (processor.modPositionSync.load());
    toggle();
    EXPECT_FALSE (processor.modPositionSync.load());
    toggle();
    EXPECT_TRUE (processor.modPositionSync.load());

    // A state load on another thread flips it too: an even number of flips in all must leave it as
    // it was, which a load followed by a store would not.
    constexpr int flipsPerThread = 200000;
    // Both threads make 200000 flips, 400000 together, so the flag must end as it began. A single
    // lost flip would make the number odd and leave it false.
    std::thread other ([this]
                       {
                           for (int i = 0; i < flipsPerThread; ++i)
                           {
                               auto value = processor.modPositionSync.load();
                               // When the exchange fails, it loads the current value into value,
                               // so the empty loop retries with fresh data. The weak form may also
                               // fail without a real change, which the loop absorbs.
                               while (! processor.modPositionSync.compare_exchange_weak (value, ! value))
                               {
                               }
                           }
                       });
    for (int i = 0; i < flipsPerThread; ++i)
        toggle();
    // Joining first ensures that the other thread's flips are complete before the flag is read.
    other.join();
    EXPECT_TRUE (processor.modPositionSync.load());
}

// The callbacks here just record their name and change no setting, so the tooltip entry keeps the
// text "Hide Tooltips" through both rounds and can be found by it.
TEST_F (MainMenuTest, WindowActionsCallTheirCallbackOnlyWhenInstalled)
{
    const juce::StringArray items { "Hide Tooltips", "Reset Size", "About" };

    // Before the editor installs its callbacks nothing happens.
    for (const auto& text : items)
        actionOf (mainMenu.createMenu(), text)();

    juce::StringArray calls;
    mainMenu.onToggleTooltips = [&calls] { calls.add ("tooltips"); };
    mainMenu.onResetSize = [&calls] { calls.add ("size"); };
    mainMenu.onShowAbout = [&calls] { calls.add ("about"); };

    for (const auto& text : items)
        actionOf (mainMenu.createMenu(), text)();

    EXPECT_EQ (calls.joinIntoString (" "), "tooltips size about");
}

TEST_F (MainMenuTest, ActionsAndTheClosingCallbackArrivingAfterTheMenuIsGoneDoNothing)
{
    // A menu on the heap, separate from the fixture's, so that it can be deleted while the
    // processor lives on to be checked.
    auto menuComponent = std::make_unique<MainMenu> (processor);
    int windowCalls = 0;
    menuComponent->onToggleTooltips = [&windowCalls] { ++windowCalls; };
    menuComponent->onResetSize = [&windowCalls] { ++windowCalls; };
    menuComponent->onShowAbout = [&windowCalls] { ++windowCalls; };

    setOversampling (processor, 1, false);
    const auto menu = menuComponent->createMenu();
    // forComponent hands out a raw pointer that the caller owns, hence the unique_ptr. It keeps a
    // weak reference to the button, so mainMenuClosed gets a null pointer once the button is gone.
    std::unique_ptr<juce::ModalComponentManager::Callback> closing {
        juce::ModalCallbackFunction::forComponent (MainMenu::mainMenuClosed, &menuComponent->menuButton)
    };

    // Counted after setOversampling, whose own rebuild must not be mistaken for one from a late
    // action.
    const auto rebuilds = processor.rebuilds;
    menuComponent.reset();

    // As JUCE delivers them: on the message loop, after the menu has closed.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (auto action = it.getItem().action)
            action();
    closing->modalStateFinished (0);

    // The loop ran the actions for other factors and for sync too, so an action that still reached
    // the processor would show up in the rebuild count, the code or the flag.
    EXPECT_EQ (processor.rebuilds, rebuilds);
    EXPECT_EQ (codeOf (processor), 1);
    EXPECT_TRUE (processor.modPositionSync.load());
    EXPECT_EQ (windowCalls, 0);
}

// A small script named xdg-open stands first in the PATH and writes down what it is given: the
// number of arguments, then one argument per line.
TEST_F (MainMenuTest, ShowDocumentationHandsTheFolderToTheOpenerAsOneArgument)
{
    const auto bin = temp.get().getChildFile ("bin");
    const auto record = temp.get().getChildFile ("arguments.txt");
    const auto marker = temp.get().getChildFile ("shell-ran");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes to a ".part" file and renames it at the end, so the record is complete as
    // soon as it exists and waitForRecord can't read half of it.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".part'\nmv '"
                                + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    opener.setExecutePermission (true);
    // The script's folder comes first so that it wins over an installed xdg-open. The system
    // folders stay in the PATH because the script needs mv.
    const ScopedEnvironmentVariable path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    // The folder name used below contains commands that append to this file, so the file appears
    // if a shell expands the name.
    const ScopedEnvironmentVariable markerVariable ("TV_MARKER", marker.getFullPathName());

    const auto waitForRecord = [&record]
    {
        // Waits at most 500 times 10 ms, or 5 s, and stops as soon as the record is there.
        for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        return record.existsAsFile();
    };

    // Missing folder: nothing is started.
    actionOf (mainMenu.createMenu(), "Show Documentation")();
    // Nothing signals that no process was started, so the test allows 200 ms for a record to turn
    // up.
    juce::Thread::sleep (200);
    EXPECT_FALSE (record.exists());

    // A shell would run each of these.
    const auto folder = temp.get().getChildFile ("Guide $(echo ran >> \"$TV_MARKER\") `echo ran >> \"$TV_MARKER\"` \"quoted\" 'single'");
    ASSERT_TRUE (folder.createDirectory());
    // Covers the fixture's value, which names a folder that does not exist, for the rest of this
    // test.
    const ScopedEnvironmentVariable documentationHere (PlatformFolders::documentationVariable, folder.getFullPathName());

    actionOf (mainMenu.createMenu(), "Show Documentation")();
    ASSERT_TRUE (waitForRecord());
    // The leading 1 is the argument count: spaces and quotes in the name must not split it, and
    // the path must arrive unchanged.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + folder.getFullPathName() + "\n");
    EXPECT_FALSE (marker.exists());
}

TEST (MenuButton, IconKeepsItsProportionsAndIsCentredInAnySize)
{
    CountingProcessor processor;
    MainMenu mainMenu { processor };
    auto& button = mainMenu.menuButton;

    EXPECT_EQ (button.getName(), "Menu");
    EXPECT_EQ (button.getTooltip(), "MAIN MENU :  Click to open the main menu.");
    EXPECT_EQ (mainMenu.getNumChildComponents(), 1);
    ASSERT_EQ (button.iconPath.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 13.0f, 14.0f));

    // The icon rectangles are whole pixels near the exact result. For 16 x 16 the scale is
    // min(1.23, 1.14), giving an icon 14.9 wide and 16 high; for 60 x 14 it is 1, and the icon
    // starts at (60 - 13) / 2 = 23.5.
    struct Size
    {
        int width, height;
        juce::Rectangle<int> icon; // the painted pixels
    };

    // 13 x 14 scaled by min(w / 13, h / 14), centred.
    const Size sizes[] { { 16, 16, { 1, 0, 15, 16 } }, { 32, 32, { 2, 0, 30, 32 } }, { 60, 14, { 24, 0, 13, 14 } },
                         { 13, 40, { 0, 13, 13, 14 } } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        mainMenu.setBounds (0, 0, size.width, size.height);
        EXPECT_EQ (button.getBounds(), mainMenu.getLocalBounds());

        const auto image = snapshots::render (mainMenu);
        juce::Rectangle<int> painted;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // Collects the bounding box of the visible pixels. The first pixel replaces the empty
        // rectangle, because a union with it would stretch the box to the origin. Alpha up to 8 is
        // ignored as a faint smoothed edge.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() > 8)
                    painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({ x, y, 1, 1 });

        // One pixel of tolerance allows for edges that fall between pixels, such as the 23.5
        // above.
        EXPECT_LE (std::abs (painted.getX() - size.icon.getX()), 1) << painted.toString();
        EXPECT_LE (std::abs (painted.getY() - size.icon.getY()), 1) << painted.toString();
        EXPECT_LE (std::abs (painted.getWidth() - size.icon.getWidth()), 1) << painted.toString();
        EXPECT_LE (std::abs (painted.getHeight() - size.icon.getHeight()), 1) << painted.toString();
    }
}

TEST (MenuButton, PaintsTheIconBrighterUnderTheMouse)
{
    CountingProcessor processor;
    MainMenu mainMenu { processor };
    mainMenu.setBounds (0, 0, 16, 16);

    // The mouse being over the button changes the alpha alone, from 0x4C to 0x80; the colour
    // checks below are the same for both.
    for (const auto& [highlighted, alpha] : { std::pair { false, 0x4C }, std::pair { true, 0x80 } })
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        {
            // The inner block ends the Graphics object before the image is read, so drawing is
            // complete by then.
            juce::Graphics g (image);
            mainMenu.menuButton.paintButton (g, highlighted, false);
        }
        // The middle of a bar is fully covered.
        const auto colour = image.getPixelAt (8, 7);
        EXPECT_EQ (colour.getAlpha(), alpha);
        // Premultiplied pixels round the colour a little.
        EXPECT_NEAR (colour.getRed(), 0x94, 2);
        EXPECT_NEAR (colour.getGreen(), 0xA1, 2);
        EXPECT_NEAR (colour.getBlue(), 0xAD, 2);

        juce::Image pressed (juce::Image::ARGB, 16, 16, true);
        {
            juce::Graphics g (pressed);
            mainMenu.menuButton.paintButton (g, highlighted, true);
        }
        EXPECT_EQ (pressed.getPixelAt (8, 7), colour) << "the pressed state makes no difference";
    }

    // At the design size and at double size, as the editor places it.
    for (const auto& [size, name] : { std::pair { 16, "menu-button-1x" }, std::pair { 32, "menu-button-2x" } })
    {
        mainMenu.setBounds (0, 0, size, size);
        EXPECT_TRUE (snapshots::matchesReference (snapshots::render (mainMenu), name));
    }
}

namespace
{
    // The main menu on the desktop, clicked open as a user does; the popup's items are reached
    // through the popup window's own peer.
    class MainMenuWindowTest : public realwindow::RealWindowTest
    {
    protected:
        void SetUp() override
        {
            // The base class may skip the test, but that does not leave this function. Without the
            // check, the rest would go on to open a window.
            realwindow::RealWindowTest::SetUp();
            if (IsSkipped())
                return;

            processor.prepareToPlay (hostRate, blockSize);
            mainMenu = std::make_unique<MainMenu> (processor);
            mainMenu->onResetSize = [this] { ++resetSizeCalls; };
            // The holder gives the button a place away from the window's corner, so a menu opening
            // at the window's origin instead of at the button would be noticed.
            holder.setSize (100, 40);
            holder.addAndMakeVisible (*mainMenu);
            mainMenu->setBounds (70, 12, 16, 16);
            window = std::make_unique<realwindow::DesktopWindow> (holder, juce::Point<int> { 200, 100 });
        }

        void TearDown() override
        {
            // Open menus are closed and their messages handled while the button they belong to
            // still exists. The resets do nothing if a test has already deleted the menu or SetUp
            // stopped early.
            juce::PopupMenu::dismissAllActiveMenus();
            realwindow::pumpMessages (50);
            mainMenu.reset();
            window.reset();
        }

        // The popup windows on the desktop: every desktop component but the window of the test.
        juce::Array<juce::Component*> popups() const
        {
            juce::Array<juce::Component*> found;
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* component = desktop.getComponent (i); component->isShowing() && component != &holder)
                    found.add (component);
            return found;
        }

        juce::Component* openMenu()
        {
            window->click (mainMenu->menuButton);
            // A menu ignores a release that comes too soon after it opened.
            realwindow::pumpMessages (400);
            const auto open = popups();
            // Gives null unless exactly one popup is open, so callers check the result before they
            // use it.
            return open.size() == 1 ? open.getFirst() : nullptr;
        }

        // Moves to the centre of item `index` of the six equal rows and clicks it.
        static void clickItem (juce::Component& popup, int index, int numItems)
        {
            const auto border = popup.getLookAndFeel().getPopupMenuBorderSize();
            // The popup's height less both borders is shared evenly. With height 148, border 2 and
            // 6 items, a row is 24 high and the centre of item 3 lies at 2 + 72 + 12 = 86. This
            // holds only for menus without separators or headers at the top level.
            const auto rowHeight = (popup.getHeight() - 2 * border) / numItems;
            const auto screenPoint = popup.getScreenPosition() + juce::Point<int> { popup.getWidth() / 2, border + rowHeight * index + rowHeight / 2 };

            ASSERT_NE (popup.getPeer(), nullptr);
            realwindow::clickOnScreen (popup, screenPoint);
        }

        CountingProcessor processor;
        juce::Component holder; // stands in for the editor window
        // Declared after the processor and the holder, so both still exist when the menu is
        // destroyed.
        std::unique_ptr<MainMenu> mainMenu;
        std::unique_ptr<realwindow::DesktopWindow> window;
        int resetSizeCalls = 0;
    };
}

TEST_F (MainMenuWindowTest, ClickOpensTheMenuAtTheButtonAndAChosenItemActsOnTheMessageLoop)
{
    // The menu is a popup of its own on the desktop, so its position is compared with the button's
    // in screen coordinates.
    auto* popup = openMenu();
    ASSERT_NE (popup, nullptr);

    // The menu opens at the button.
    const auto button = mainMenu->menuButton.getScreenBounds();
    const auto menuArea = popup->getScreenBounds();
    EXPECT_LE (std::abs (menuArea.getY() - button.getBottom()), 4) << menuArea.toString() << " " << button.toString();
    EXPECT_LE (std::abs (menuArea.getX() - button.getX()), 4) << menuArea.toString() << " " << button.toString();

    // Item 3, counted from 0, is "Reset Size", after "Over-Sampling", the sync item and the
    // tooltip item.
    clickItem (*popup, 3, 6);
    EXPECT_EQ (resetSizeCalls, 0) << "JUCE delivers the action later, on the message loop";

    // Running the message loop delivers the action, and the popup must be gone by then as well.
    realwindow::pumpMessages (100);
    EXPECT_EQ (resetSizeCalls, 1);
    EXPECT_TRUE (popups().isEmpty());
}

TEST_F (MainMenuWindowTest, ItemChosenJustBeforeTheEditorClosesDoesNothing)
{
    auto* popup = openMenu();
    ASSERT_NE (popup, nullptr);

    // "Sync Mod to Song Position" is chosen, then the host closes the editor before the message
    // loop delivers the action.
    clickItem (*popup, 1, 6);
    // Deletes the menu between the click and the delivery. The pending action is then handled in
    // the next pump, with its component already gone.
    mainMenu.reset();

    realwindow::pumpMessages (200);
    // The flag starts out true, so a toggle that still got through would leave it false.
    EXPECT_TRUE (processor.modPositionSync.load());
    EXPECT_TRUE (popups().isEmpty());
}

TEST_F (MainMenuWindowTest, ClosingCallbackOfAGoneMenuLeavesOtherMenusOpen)
{
    // Made while the button exists, then called after it is gone, when the callback can no longer
    // tell which menu it belonged to.
    std::unique_ptr<juce::ModalComponentManager::Callback> closing {
        juce::ModalCallbackFunction::forComponent (MainMenu::mainMenuClosed, &mainMenu->menuButton)
    };
    mainMenu.reset();

    // Another menu of the host or of another plug-in window is open when the late callback arrives.
    // The window has the focus first: JUCE closes the menus of an application that is not active.
    window->peer().grabFocus();
    juce::PopupMenu other;
    other.addItem ("Other", [] {});
    other.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&holder), [] (int) {});
    realwindow::pumpMessages (100);
    // Must hold before the callback runs: if the other menu had never opened, the final check
    // could not tell whether the callback closed it.
    ASSERT_EQ (popups().size(), 1);

    // A callback that closed every active menu without looking at its missing button would take
    // this one down too.
    closing->modalStateFinished (0);
    realwindow::pumpMessages (100);
    EXPECT_EQ (popups().size(), 1);
}
