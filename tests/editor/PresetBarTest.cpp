/*
 * Tests the preset strip from the files on disk to the menu and the rendered image. Each test
 * fills isolated factory and user folders, then builds a strip, which scans them on construction
 * into parallel lists of names and files plus categories with counts. An index into one side's
 * list drives loading, the arrows and the menu ticks, while the processor remembers the last
 * preset. Files must therefore exist before the strip is made, and user files added or removed
 * later show up only after a rescan, which building the menu also does.
 */
#include "editor/PluginEditor.h"
#include "editor/PresetControls.h"
#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"
#include "support/PresetFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using presetFiles::touch;

    // These overloads turn JUCE containers into vectors that can be compared directly with the
    // expected values in a test table.
    std::vector<juce::String> toVector (const juce::StringArray& strings)
    {
        return { strings.begin(), strings.end() };
    }

    std::vector<int> toVector (const juce::Array<int>& numbers)
    {
        return { numbers.begin(), numbers.end() };
    }

    // The menu as lines: "# header", "---", "[x] ticked item", "> sub-menu" followed by its
    // items indented.
    void describe (const juce::PopupMenu& menu, std::vector<juce::String>& lines, const juce::String& indent = {})
    {
        // The iterator stays on one level here. Sub-menus are entered by the recursion below
        // instead, which is what lets their items be indented.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // A sub-menu entry can be ticked as well as an item, so the mark is worked out before
            // the kinds are told apart.
            const juce::String tick = item.isTicked ? "[x] " : "";

            if (item.isSeparator)
                lines.push_back (indent + "---");
            else if (item.isSectionHeader)
                lines.push_back (indent + "# " + item.text);
            else if (item.subMenu != nullptr)
            {
                lines.push_back (indent + tick + "> " + item.text);
                // Two more spaces per level also mean that a ticked item inside a sub-menu does
                // not start with "[x]", which matters to tests that look at line starts.
                describe (*item.subMenu, lines, indent + "  ");
            }
            else
                lines.push_back (indent + tick + item.text);
        }
    }

    std::vector<juce::String> describe (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> lines;
        describe (menu, lines);
        return lines;
    }

    // The action of the item with this text, searched through the sub-menus too.
    std::function<void()> actionOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        // Passing true makes the iterator descend into sub-menus. The first item with the text
        // wins, so a test must use a text that is unique in its menu.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().action;
        // An empty function stands for no match. Calling it would throw std::bad_function_call, so
        // callers either check it first or rely on the item being there. A found action is
        // returned as a copy and can outlive the menu.
        return {};
    }

    // The folders member comes before the processor, so the isolated folders are in place when the
    // processor is built and are removed only after it is gone.
    class PresetBarTest : public ::testing::Test
    {
    protected:
        // The strip scans during construction, so a test calls this after creating its files and
        // after overriding a folder variable.
        std::unique_ptr<PresetControls> makeBar()
        {
            return std::make_unique<PresetControls> (processor, product::productName);
        }

        juce::File user (const juce::String& relativePath) const { return folders.userFolder().getChildFile (relativePath); }
        juce::File factory (const juce::String& relativePath) const { return folders.factory.getChildFile (relativePath); }

        IsolatedPresetFolders folders;
        TysAudioProcessor processor;
    };
}

// Seven of these entries are listed: five at the top and one in each of two sub-folders. Left out
// are the text file, the folder without presets, the preset two levels down and the directory that
// merely has a preset's extension. The extension matches in any letter case. The files b.brvx and
// B.brvx have to be separate, which takes a case-sensitive file system.
TEST_F (PresetBarTest, ScanListsTopLevelThenSubFoldersSortedByCharacterCode)
{
    touch (factory ("b.brvx"));
    touch (factory ("B.brvx"));
    touch (factory ("a.brvx"));
    touch (factory ("Caps.BRVX"));
    touch (factory ("Twice.brvx.brvx"));
    touch (factory ("notes.txt"));
    touch (factory ("top/inner.brvx"));
    touch (factory ("v1.5/Dotted.Brvx"));
    touch (factory ("Empty/readme.txt"));
    touch (factory ("Deep/Level2/hidden-by-depth.brvx"));
    factory ("folder.brvx").createDirectory();

    const auto bar = makeBar();

    EXPECT_EQ (bar->factoryNames.size(), 7);
    EXPECT_EQ (bar->factoryFiles.size(), 7);
    // Category 0 stands for the top level itself. A real sub-folder named "top" gets its own entry
    // with the same text, so categories are told apart by position and not by name.
    EXPECT_EQ (bar->factoryCategories[0], "top");
    EXPECT_EQ (bar->factoryCounts[0], 5);

    const std::vector<juce::String> topNames { bar->factoryNames.begin(), bar->factoryNames.begin() + 5 };
    // Capitals sort before small letters by character code: B is 66, C 67, T 84, a 97 and b 98.
    EXPECT_EQ (topNames, (std::vector<juce::String> { "B", "Caps", "Twice", "a", "b" }));
    EXPECT_EQ (bar->factoryFiles[0], factory ("B.brvx"));
    EXPECT_EQ (bar->factoryFiles[1], factory ("Caps.BRVX"));

    // Sub-folders come in the platform's order; each holds its own sorted presets.
    ASSERT_EQ (bar->factoryCategories.size(), 3);
    for (int k = 1; k < 3; ++k)
    {
        const auto category = bar->factoryCategories[k];
        ASSERT_TRUE (category == "top" || category == "v1.5") << category;
        EXPECT_EQ (bar->factoryCounts[k], 1);
        const auto expected = category == "top" ? factory ("top/inner.brvx") : factory ("v1.5/Dotted.Brvx");
        // The five top-level presets take indices 0 to 4 and each sub-folder holds one, so
        // category 1 starts at 4 + 1 = 5 and category 2 at 6.
        EXPECT_EQ (bar->factoryFiles[4 + k], expected);
        EXPECT_EQ (bar->factoryNames[4 + k], category == "top" ? juce::String ("inner") : juce::String ("Dotted"));
    }

    // The name is cut at the first extension in the list, and at the last once loaded.
    const auto twice = bar->factoryFiles.indexOf (factory ("Twice.brvx.brvx"));
    bar->loadPresetByIndex (twice, true);
    EXPECT_EQ (bar->presetNameLabel.getText(), "Twice.brvx");
    EXPECT_EQ (bar->loadedIndex, twice);
}

TEST_F (PresetBarTest, SidesWithoutPresetsAtTheTopOrAtAll)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> entries; // folders end with "/"
        std::vector<juce::String> categories;
        std::vector<int> counts;
    };

    // A folder that does not exist gives no categories at all, while an existing one has "top"
    // even with a count of 0. Sub-folders without visible presets are dropped. Names starting with
    // a dot are ignored for files and folders alike, so the last case keeps only Lead/z.brvx.
    const std::vector<Case> cases {
        { "missing folder", {}, {}, {} },
        { "only a non-preset file", { "readme.txt" }, { "top" }, { 0 } },
        { "only an empty sub-folder", { "Empty/" }, { "top" }, { 0 } },
        { "only sub-folders", { "Bass/one.brvx", "Bass/two.brvx" }, { "top", "Bass" }, { 0, 2 } },
        { "hidden files and folders", { ".hidden.brvx", "._Copy.brvx", ".cache/x.brvx", "Lead/.y.brvx", "Lead/z.brvx" },
          { "top", "Lead" }, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own folder. The first has no entries, so nothing creates its folder
        // and it stays absent.
        const auto folder = factory (juce::String ("case ") + c.what);
        for (const juce::String entry : c.entries)
            if (entry.endsWith ("/"))
                folder.getChildFile (entry.dropLastCharacters (1)).createDirectory();
            else
                touch (folder.getChildFile (entry));

        // The override lasts for one pass of the loop and must be in place before the strip is
        // built, because construction does the scan.
        const ScopedEnvironmentVariable factoryFolder ("TESSALY_VORBLAX_FACTORY_PRESETS", folder.getFullPathName());
        const auto bar = makeBar();

        EXPECT_EQ (toVector (bar->factoryCategories), c.categories) << c.what;
        EXPECT_EQ (toVector (bar->factoryCounts), c.counts) << c.what;
        EXPECT_EQ (bar->factoryNames.size(), bar->factoryFiles.size()) << c.what;

        const auto lines = describe (bar->createPresetMenu());
        const auto notFound = std::find (lines.begin(), lines.end(), "Presets Not Found") != lines.end();
        // The placeholder depends on the factory files and not on the categories: a lone "top"
        // with a count of 0 still shows it. The user side is empty in all cases.
        EXPECT_EQ (notFound, bar->factoryFiles.isEmpty()) << c.what;
    }
}

TEST_F (PresetBarTest, ConstructionCreatesTheUserFolderAndShowsTheLastPreset)
{
    // Confirms the starting state, otherwise the check after construction could pass on a folder
    // that was already there.
    ASSERT_FALSE (folders.userFolder().exists());

    {
        const auto bar = makeBar();
        EXPECT_TRUE (folders.userFolder().isDirectory());
        EXPECT_EQ (bar->presetNameLabel.getText(), ""); // no last preset
        EXPECT_EQ (bar->loadedIndex, -1);
    }

    // The second strip has to pick up the preset from the processor alone, since nothing is loaded
    // through the strip. The file is the only user preset, so it has index 0 although it lies in a
    // sub-folder.
    const auto saved = touch (user ("Mine/Song A.brvx"));
    processor.setLastPreset (saved);
    processor.factoryContent = false;
    const auto bar = makeBar();
    EXPECT_EQ (bar->presetNameLabel.getText(), "Song A");
    EXPECT_FALSE (bar->loadedIsFactory);
    EXPECT_EQ (bar->loadedIndex, 0);
}

TEST_F (PresetBarTest, StepsWrapWithinTheLoadedSideOnly)
{
    const std::vector<juce::File> list { user ("a.brvx"), user ("Cat/b.brvx"), user ("Cat/c.brvx") };
    for (const auto& file : list)
        presetFiles::writeCurrentState (processor, file);
    // A preset on the other side, which the arrows would reach if they ran on past the user list.
    touch (factory ("f1.brvx"));

    const auto bar = makeBar();
    ASSERT_EQ (bar->userFiles, juce::Array<juce::File> (list.data(), (int) list.size()));

    // From an unlisted user preset: next gives the first entry, previous the last.
    bar->setLoadedPreset (juce::File ("/not/listed.brvx"), false);
    // Plain wrapping from -1 would send the previous arrow to (-1 - 1 + 3) % 3 = 1, the middle
    // entry. Having no listed preset is therefore a case of its own, checked in both directions.
    ASSERT_EQ (bar->loadedIndex, -1);
    bar->nextButton.onClick();
    EXPECT_EQ (bar->loadedPreset, list[0]);
    EXPECT_EQ (processor.getLastPreset(), list[0]);

    bar->setLoadedPreset (juce::File ("/not/listed.brvx"), false);
    bar->previousButton.onClick();
    EXPECT_EQ (bar->loadedPreset, list[2]);

    // Across the wrap in both directions, through the categories in list order.
    std::vector<juce::File> forward;
    // The walk starts at the last entry, so the first step wraps to list[0] and the fourth wraps
    // there again.
    for (int i = 0; i < 4; ++i)
    {
        bar->nextButton.onClick();
        forward.push_back (bar->loadedPreset);
    }
    EXPECT_EQ (forward, (std::vector<juce::File> { list[0], list[1], list[2], list[0] }));

    bar->previousButton.onClick();
    EXPECT_EQ (bar->loadedPreset, list[2]);
    EXPECT_FALSE (bar->loadedIsFactory);
    EXPECT_EQ (bar->presetNameLabel.getText(), "c");

    // A factory preset loaded while the factory side is empty: the arrows do nothing.
    const ScopedEnvironmentVariable noFactory ("TESSALY_VORBLAX_FACTORY_PRESETS", factory ("none").getFullPathName());
    const auto emptyFactoryBar = makeBar();
    emptyFactoryBar->setLoadedPreset (juce::File ("/factory/gone.brvx"), true);
    // Cleared after the strip is set up. A step that loads a preset also records it in the
    // processor, so an empty value at the end shows that neither arrow loaded anything, not even
    // from the filled user side.
    processor.setLastPreset ({});
    emptyFactoryBar->nextButton.onClick();
    emptyFactoryBar->previousButton.onClick();
    EXPECT_EQ (emptyFactoryBar->loadedPreset, juce::File ("/factory/gone.brvx"));
    EXPECT_EQ (processor.getLastPreset(), juce::File());
}

TEST_F (PresetBarTest, DeletedOrReplacedEntryLoadsNothingAndKeepsTheLoadedPreset)
{
    const auto kept = presetFiles::writeCurrentState (processor, factory ("a.brvx"));
    const auto deleted = touch (factory ("b.brvx"));
    const auto replaced = touch (factory ("c.brvx"));

    const auto bar = makeBar();
    bar->loadPresetByIndex (0, true);
    ASSERT_EQ (bar->loadedPreset, kept);
    processor.setLastPreset (kept);

    // The files change after the scan, so the strip still lists them at indices 1 and 2 and has to
    // notice when it comes to load them.
    deleted.deleteFile();
    replaced.deleteFile();
    // The path now exists again but as a directory, so a check for mere existence would not be
    // enough to refuse it.
    replaced.createDirectory();

    for (const auto& file : { deleted, replaced })
    {
        bar->loadPresetByIndex (bar->factoryFiles.indexOf (file), true);
        EXPECT_EQ (bar->loadedPreset, kept);
        EXPECT_EQ (bar->presetNameLabel.getText(), "a");
        EXPECT_EQ (bar->loadedIndex, 0);
        EXPECT_EQ (processor.getLastPreset(), kept);
    }

    // Chosen on the other side, the kept preset is not listed there.
    presetFiles::writeCurrentState (processor, user ("u.brvx"));
    // The new file is listed at index 0 by this rescan and then deleted, so the load that follows
    // fails on a stale entry.
    bar->populateUserPresets();
    user ("u.brvx").deleteFile();
    bar->loadPresetByIndex (0, false);
    // Even a failed load switches the side to the one chosen. The index is looked up again by path
    // on that side, and the kept factory file is not in the user list, hence -1.
    EXPECT_FALSE (bar->loadedIsFactory);
    EXPECT_EQ (bar->loadedPreset, kept);
    EXPECT_EQ (bar->loadedIndex, -1);
}

TEST_F (PresetBarTest, ForeignPresetIsShownButNotApplied)
{
    // A foreign preset separates two results of a load: the name, index and last preset move on to
    // the file, while the parameter values and the changed flag stay as they were.
    const auto foreign = presetFiles::writeForeign (user ("Other/Theirs.brvx"));
    TestSupport::setParameter (processor, "drive", 42.0f);
    const auto before = presetFiles::parameterValues (processor);
    // Reset after the setup above, so a raised flag at the end could only come from the strip or
    // its load.
    processor.loadedPresetChanged = false;

    const auto bar = makeBar();
    bar->loadPresetByIndex (0, false);

    EXPECT_EQ (bar->presetNameLabel.getText(), "Theirs");
    EXPECT_EQ (bar->loadedIndex, 0);
    EXPECT_EQ (presetFiles::parameterValues (processor), before);
    EXPECT_FALSE (processor.loadedPresetChanged.load());
    EXPECT_EQ (processor.getLastPreset(), foreign);
}

TEST_F (PresetBarTest, RescanFindsTheLoadedPresetByItsPath)
{
    for (const auto* name : { "b.brvx", "d.brvx" })
        presetFiles::writeCurrentState (processor, user (name));

    const auto bar = makeBar();
    bar->setLoadedPreset (user ("d.brvx"), false);
    // The list is b, d at this point, so d has index 1.
    ASSERT_EQ (bar->loadedIndex, 1);

    // Files added before it and the folder changed behind the strip's back.
    presetFiles::writeCurrentState (processor, user ("a.brvx"));
    presetFiles::writeCurrentState (processor, user ("c.brvx"));

    // Building the menu rescans the user folder. The list becomes a, b, c, d, and the loaded
    // preset moves from index 1 to 3 because it is found by its path. Keeping the old index would
    // tick b.
    const auto lines = describe (bar->createPresetMenu());
    EXPECT_EQ (bar->loadedIndex, 3);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "[x] d"), lines.end());
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const juce::String& l) { return l.startsWith ("[x]"); }), 1);

    bar->nextButton.onClick();
    EXPECT_EQ (bar->loadedPreset, user ("a.brvx")); // d was last: wraps to the first

    // The loaded preset removed: unlisted, so next starts again at the first entry.
    bar->setLoadedPreset (user ("c.brvx"), false);
    user ("c.brvx").deleteFile();
    bar->populateUserPresets();
    EXPECT_EQ (bar->loadedIndex, -1);
    // The list is now a, b, d with no current entry, so stepping back lands on the last one, d.
    bar->previousButton.onClick();
    EXPECT_EQ (bar->loadedPreset, user ("d.brvx"));
}

TEST_F (PresetBarTest, MenuHoldsSectionsSubMenusAndTicks)
{
    touch (factory ("Init.brvx"));
    touch (factory ("Animated/Orbit.brvx"));
    touch (factory ("Animated/Sweep.brvx"));
    touch (user ("Top One.brvx"));
    touch (user ("Mine/Song.brvx"));

    const auto bar = makeBar();
    // Sweep is the third factory preset, so its index of 2 runs on across the sub-folder boundary:
    // Init is 0 and Orbit is 1.
    bar->setLoadedPreset (factory ("Animated/Sweep.brvx"), true);

    // The sub-menu that holds the loaded preset is ticked along with the preset, so it can be
    // found without opening every category.
    const std::vector<juce::String> factoryTicked { "# Presets", "Save", "Reload", "---", "# Factory", "Init",
                                                    "[x] > Animated", "  Orbit", "  [x] Sweep", "---", "# User",
                                                    "Top One", "> Mine", "  Song", "Show in folder" };
    EXPECT_EQ (describe (bar->createPresetMenu()), factoryTicked);

    // The same index on the user side ticks only the user entry.
    bar->setLoadedPreset (user ("Top One.brvx"), false);
    // Top One has index 0 among the user presets, just as Init has among the factory ones, yet
    // Init stays unticked. A tick needs the side to match as well as the index.
    const std::vector<juce::String> userTicked { "# Presets", "Save", "Reload", "---", "# Factory", "Init",
                                                 "> Animated", "  Orbit", "  Sweep", "---", "# User",
                                                 "[x] Top One", "> Mine", "  Song", "Show in folder" };
    EXPECT_EQ (describe (bar->createPresetMenu()), userTicked);

    // No user presets: no item at all under "User".
    user ("Top One.brvx").deleteFile();
    user ("Mine/Song.brvx").deleteFile();
    const auto lines = describe (bar->createPresetMenu());
    // The header is followed directly by the folder item. Unlike an empty factory side, an empty
    // user side has no placeholder line.
    EXPECT_EQ (std::vector<juce::String> (lines.end() - 2, lines.end()), (std::vector<juce::String> { "# User", "Show in folder" }));

    // A chosen item loads through the strip.
    actionOf (bar->createPresetMenu(), "Orbit")();
    EXPECT_EQ (bar->loadedPreset, factory ("Animated/Orbit.brvx"));
    EXPECT_TRUE (bar->loadedIsFactory);
}

TEST_F (PresetBarTest, MenuActionsDoNothingOnceTheEditorIsGone)
{
    const auto preset = presetFiles::writeCurrentState (processor, user ("Keep.brvx"));
    processor.loadPreset (preset);

    // A whole editor is used because the strip is one of its members and is destroyed with it. The
    // menu below is a separate object that outlives both, along with its actions.
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    auto& bar = dynamic_cast<TysProcessorEditor&> (*editor).presetControls;
    bar.setLoadedPreset (preset, false);

    int saves = 0;
    bar.onSaveRequested = [&saves] { ++saves; };
    const auto menu = bar.createPresetMenu();

    // The editor closes while the chosen item's action waits on the message loop.
    editor.reset();
    // Moves the state away from the saved preset. If "Reload" or "Keep" still loaded the file,
    // drive would jump back and the comparison below would fail.
    TestSupport::setParameter (processor, "drive", 13.0f);
    const auto changed = presetFiles::parameterValues (processor);

    // The strip reference is dangling by now, so only the menu may be used here. Each action has
    // to find out for itself that its strip is gone.
    for (const auto* item : { "Reload", "Keep", "Save", "Show in folder" })
        if (auto action = actionOf (menu, item))
            action();

    EXPECT_EQ (saves, 0);
    EXPECT_EQ (presetFiles::parameterValues (processor), changed);

    // While the editor is open the same actions act.
    editor.reset (processor.createEditor());
    auto& liveBar = dynamic_cast<TysProcessorEditor&> (*editor).presetControls;
    // This is a new strip, so the loaded preset and the save handler have to be set again.
    liveBar.setLoadedPreset (preset, false);
    liveBar.onSaveRequested = [&saves] { ++saves; };
    const auto liveMenu = liveBar.createPresetMenu();
    actionOf (liveMenu, "Save")();
    actionOf (liveMenu, "Reload")();
    EXPECT_EQ (saves, 1);
    // Reloading restores the saved drive in place of 13, which proves that the same action does
    // have an effect when its strip exists.
    EXPECT_NE (presetFiles::parameterValues (processor), changed);
}

// The handler is an empty std::function here, and calling one throws. The strip is still alive, so
// its check for a deleted editor cannot be what stops the call.
TEST_F (PresetBarTest, SaveWithoutAHandlerDoesNothing)
{
    const auto bar = makeBar();
    const auto save = actionOf (bar->createPresetMenu(), "Save");
    ASSERT_TRUE (save != nullptr);
    save();
}

TEST_F (PresetBarTest, LayoutFollowsTheHeight)
{
    const auto bar = makeBar();

    // Each arrow sits in a square as wide as the strip is high, inset by 9: 250 - 40 + 9 = 219 for
    // the next arrow. The preset button lies between the squares with a gap of 2 on each side, 250
    // - 2 * 42 = 166. The font is 0.45 of the height, 0.45 * 40 = 18.
    bar->setSize (250, 40);
    EXPECT_EQ (bar->previousButton.getBounds(), juce::Rectangle<int> (9, 9, 22, 22));
    EXPECT_EQ (bar->nextButton.getBounds(), juce::Rectangle<int> (219, 9, 22, 22));
    EXPECT_EQ (bar->presetButton.getBounds(), juce::Rectangle<int> (42, 0, 166, 40));
    EXPECT_EQ (bar->presetNameLabel.getBounds(), bar->presetButton.getBounds());
    EXPECT_EQ (bar->presetNameLabel.getFont().getHeight(), 18.0f);

    bar->setSize (500, 80);
    EXPECT_EQ (bar->previousButton.getBounds(), juce::Rectangle<int> (18, 18, 44, 44));
    EXPECT_EQ (bar->nextButton.getBounds(), juce::Rectangle<int> (438, 18, 44, 44));
    EXPECT_EQ (bar->presetButton.getBounds(), juce::Rectangle<int> (84, 0, 332, 80));
    EXPECT_EQ (bar->presetNameLabel.getFont().getHeight(), 36.0f);

    // Narrower than the two arrow boxes: nothing goes negative.
    bar->setSize (50, 40);
    // The left square takes its full 40 pixels and leaves 10 for the right one, starting at x =
    // 40. An inset of 9 on both sides would give 10 - 18 = -8, which is held at 0, and moves x to
    // 49.
    EXPECT_EQ (bar->nextButton.getBounds(), juce::Rectangle<int> (49, 9, 0, 22));
    EXPECT_EQ (bar->presetButton.getBounds().getWidth(), 0);
}

TEST_F (PresetBarTest, TextsAndClicksThroughTheName)
{
    const auto bar = makeBar();
    EXPECT_EQ (bar->nextButton.getTooltip(), "NEXT PRESET :  click to cycle to the next preset.");
    EXPECT_EQ (bar->previousButton.getTooltip(), "PREVIOUS PRESET :  click to cycle to the previous preset.");
    EXPECT_EQ (bar->presetButton.getTooltip(), "PRESET MENU :  click to open the present menu to save and load presets.");
    EXPECT_EQ (bar->presetNameLabel.getTooltip(), bar->presetButton.getTooltip());
    EXPECT_EQ (bar->presetNameLabel.getName(), "Preset Name");

    // Both start as true, so the false values checked below must have been written by the call.
    bool self = true, children = true;
    bar->presetNameLabel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    bar->setSize (250, 40);
    // JUCE components start out invisible, and getComponentAt finds nothing in an invisible one.
    bar->setVisible (true);
    // The label covers exactly the same area as the button, so this point in the middle reaches
    // the button only because the label lets clicks through.
    EXPECT_EQ (bar->getComponentAt (125, 20), &bar->presetButton);
}

namespace
{
    // The strip draws no background of its own: it is shown over the header's colour.
    struct OnHeader : public juce::Component
    {
        // Adding a child does not transfer ownership. The strip still belongs to the test, which
        // must keep it alive while this component is in use.
        explicit OnHeader (juce::Component& content) { addAndMakeVisible (content); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF0F1013)); }
        // The content fills the whole header, so setting the header's size is enough to lay out
        // the strip.
        void resized() override { getChildComponent (0)->setBounds (getLocalBounds()); }
    };
}

TEST_F (PresetBarTest, LooksRightAtOneAndTwiceTheDesignSize)
{
    const juce::SharedResourcePointer<LnFHelper> lookAndFeel;
    const auto preset = touch (factory ("Animated/[Nuke] Triangle Of Destruction.brvx"));
    const auto bar = makeBar();
    bar->setLoadedPreset (preset, true);
    // Declared after the strip, so it is destroyed first and never holds a deleted child.
    OnHeader header (*bar);

    for (const auto scale : { 1, 2 })
    {
        // The look and feel is one shared object, so this scale applies to everything that uses
        // it. It is set before the resize and the render so that both see the new value.
        lookAndFeel->lookAndFeel.scale = (float) scale;
        header.setSize (250 * scale, 40 * scale);
        const auto image = snapshots::render (header);
        EXPECT_TRUE (snapshots::matchesReference (image, "preset-bar-" + juce::String (scale) + "x"));
    }

    // Hovering the next arrow brightens it.
    header.setSize (250, 40);
    bar->nextButton.setState (juce::Button::buttonOver);
    EXPECT_TRUE (snapshots::matchesReference (snapshots::render (header), "preset-bar-next-hovered"));
}
