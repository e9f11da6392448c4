/*
 * Drives the editor's save-preset window against isolated preset folders and checks the files it
 * writes, the warnings it shows and the state left in the processor and the preset bar. Tests on
 * the first fixture prepare folders and processor state, open the editor, open the window through
 * the bar's save handler, then fill in the fields and press save. Much of the JUCE traffic is
 * queued, so the message loop is pumped before results are read. The focus tests build the same
 * objects by hand inside a real desktop window, because keyboard focus and popup menus need one.
 */
#include "editor/PluginEditor.h"
#include "effect/PluginProcessor.h"
#include "processor/ModPathFormat.h"
#include "support/ParameterSetting.h"
#include "support/PresetFiles.h"
#include "support/ProductEditor.h"
#include "support/RealWindow.h"
#include "support/ScopedEnvironment.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{
    using widgets::pumpMessages;

    // Finds the label that a combo box keeps as a direct child for its text. Tests use it to reach
    // the inline editor, which the box doesn't expose itself. Returns null when there is no label
    // child.
    juce::Label* textLabelOf (juce::ComboBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // Every file below the folder, as paths relative to it.
    juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (folder));
        // Directory scans come in no fixed order, so the list is sorted, case-sensitively, to let
        // two scans be compared directly.
        paths.sort (false);
        return paths;
    }

    using TestSupport::distinctValues;

    // Builds a new tree from the nodes and hands it over as a whole through replaceModData, rather
    // than editing the processor's present path in place.
    void setPath (TessaEffectProcessor& processor, const std::vector<juce::Point<double>>& nodes)
    {
        juce::ValueTree path { ModPathFormat::treeType };
        ModPathFormat::writeNodes (path, nodes);
        processor.replaceModData (path);
    }

    // A folder that refuses new entries: read-only, and immutable where the tests run with the
    // privilege to ignore permissions. Unavailable where neither holds.
    class ReadOnlyFolder
    {
    public:
        // Tries plain permissions first and believes only the probe, since a privileged process
        // can write in spite of them. If the probe still gets through, it sets the immutable flag
        // and probes again. Callers must check `locked` before relying on the folder refusing
        // files.
        explicit ReadOnlyFolder (const juce::File& folderToLock) : folder (folderToLock)
        {
            // The second argument keeps this from recursing, so files already in the folder keep
            // their own permissions.
            folder.setReadOnly (true, false);
            if (! acceptsNewFiles())
            {
                locked = true;
                return;
            }

            immutable = setImmutable (true);
            locked = immutable && ! acceptsNewFiles();
        }

        ~ReadOnlyFolder()
        {
            // The flag has to go first: Linux refuses permission changes on an immutable folder,
            // so the call below would fail and the folder could not be cleaned up.
            if (immutable)
                setImmutable (false);
            folder.setReadOnly (false, false);
        }

        bool locked = false;

    private:
        // Asks the file system by creating a real file instead of reading permission bits. The
        // probe is deleted at once so that it doesn't show up in later folder listings.
        bool acceptsNewFiles() const
        {
            const auto probe = folder.getChildFile ("probe");
            if (! probe.create().wasOk())
                return false;
            probe.deleteFile();
            return true;
        }

        // Returns false when the folder can't be opened, the file system has no such flags, or the
        // process lacks the privilege to change this one. The constructor treats all of these as
        // "not locked this way".
        bool setImmutable (bool on) const
        {
            const auto fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            if (fd < 0)
                return false;

            int flags = 0;
            // The present flags are read first and only one bit is changed, so other attributes of
            // the folder survive both setting and clearing.
            auto ok = ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            if (ok)
            {
                flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
                ok = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            close (fd);
            return ok;
        }

        juce::File folder;
        bool immutable = false;
    };

    class SavePresetWindowTest : public ::testing::Test
    {
    protected:
        // Separate from construction so that a test can first create folders, files and processor
        // state for the editor to find when it opens.
        void openEditor()
        {
            editor = TestSupport::openEditor (processor);
            ASSERT_NE (editor, nullptr);
        }

        // Both accessors go through `editor`, so they may be used only after openEditor() has
        // succeeded.
        SavePresetWindow& window() { return editor->savePresetWindow; }
        PresetControls& bar() { return editor->presetControls; }

        // The menu's "Save" goes through the bar's handler, as a click on it does.
        void openWindow() { bar().onSaveRequested(); }

        void pressSave()
        {
            // triggerClick() only posts a message; the click handler runs while the messages are
            // pumped.
            window().saveButton.triggerClick();
            pumpMessages();
        }

        // The name is set with a change message, which is queued ahead of the click and therefore
        // handled before the save. The category is set silently, so the box's change handler
        // doesn't run.
        void saveAs (const juce::String& name, const juce::String& category)
        {
            window().nameEditor.setText (name, true);
            window().categoryBox.setText (category, juce::dontSendNotification);
            pressSave();
        }

        bool warningShows (const juce::String& text)
        {
            // Text alone proves nothing, because the label holds the overwrite text even before a
            // warning has been shown. Visibility has to be checked with it.
            return window().warningLabel.isVisible() && window().warningLabel.getText() == text;
        }

        juce::File user (const juce::String& relativePath) const { return folders.userFolder().getChildFile (relativePath); }

        // Order matters here: the isolated folders are in place before the processor is
        // constructed, and the editor, declared last, is destroyed before the processor it refers
        // to.
        IsolatedPresetFolders folders;
        TysAudioProcessor processor;
        std::unique_ptr<TysProcessorEditor> editor;
    };
}

TEST_F (SavePresetWindowTest, OffersCategoryFoldersWholeSortedAndWithoutHiddenOnes)
{
    // Covers names that must be left out (hidden ".x" and one with a backslash) and mixed case:
    // "beta" sorts between "Alpha" and "v1.5", which a case-sensitive sort would not do.
    for (const auto* folder : { "v1.5", "beta", "Alpha", ".x", "Zed", "back\\slash" })
        user (folder).createDirectory();
    presetFiles::touch (user ("Loose.brvx"));
    openEditor();

    EXPECT_EQ (window().categories, juce::StringArray ({ "Alpha", "beta", "v1.5", "Zed" }));
    auto& box = window().categoryBox;
    // Four categories plus the "Add New..." entry. The loose preset file created above must not
    // count as a category.
    ASSERT_EQ (box.getNumItems(), 5);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box.getItemText (i), window().categories[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getItemText (4), "Add New...");
    // The entry's id is 1001 plus the number of categories, here 1001 + 4, which keeps it apart
    // from the category ids that start at 1.
    EXPECT_EQ (box.getItemId (4), 1005);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_TRUE (box.isTextEditable());

    // Saving into the dotted category writes into that very folder, not a shortened one.
    openWindow();
    // Ids are the index plus one, so 3 selects index 2, "v1.5".
    box.setSelectedId (3, juce::sendNotificationSync);
    saveAs ("Dot Test", box.getText());
    EXPECT_TRUE (user ("v1.5/Dot Test.brvx").existsAsFile());
    // A folder "v1" would appear if ".5" were taken for a file extension and cut off.
    EXPECT_FALSE (user ("v1").exists());
}

TEST_F (SavePresetWindowTest, OffersAtMostTheFirst250Folders)
{
    for (int i = 0; i < 260; ++i)
        user ("Category " + juce::String (i)).createDirectory();
    openEditor();

    EXPECT_EQ (window().categories.size(), 250);
    // Indexes 0 to 249 are the categories, so index 250 is "Add New...", with id 1001 + 250 =
    // 1251. The limit must not push that entry out.
    EXPECT_EQ (window().categoryBox.getItemId (250), 1251);
}

TEST_F (SavePresetWindowTest, OpeningTakesNameAndCategoryFromTheLastPreset)
{
    user ("Mine").createDirectory();
    user ("Other").createDirectory();
    openEditor();

    // No last preset: the name stays empty and saving does nothing.
    openWindow();
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (window().nameEditor.getText(), "");
    pressSave();
    EXPECT_TRUE (filesBelow (folders.userFolder()).isEmpty());
    EXPECT_FALSE (window().warningLabel.isVisible());

    // This file is not created on disk: name and category are taken from the path alone.
    processor.setLastPreset (user ("Mine/Song.brvx"));
    processor.factoryContent = false;
    openWindow();
    EXPECT_EQ (window().nameEditor.getText(), "Song");
    EXPECT_EQ (window().categoryBox.getText(), "Mine");

    // A factory preset keeps the category chosen before, as does a user preset at the top.
    for (const auto& [last, isFactory] : { std::pair { folders.factory.getChildFile ("Other/Init.brvx"), true },
                                           std::pair { user ("Top.brvx"), false } })
    {
        processor.setLastPreset (last);
        processor.factoryContent = isFactory;
        openWindow();
        EXPECT_EQ (window().nameEditor.getText(), last.getFileNameWithoutExtension());
        EXPECT_EQ (window().categoryBox.getText(), "Mine");
    }

    // A warning left from before is gone on the next opening.
    presetFiles::touch (user ("Mine/Top.brvx"));
    pressSave();
    ASSERT_TRUE (warningShows (SavePresetWindow::overwriteWarning));
    openWindow();
    EXPECT_FALSE (window().warningLabel.isVisible());
}

TEST_F (SavePresetWindowTest, SaveChosenOverTheAboutScreenShowsTheWindow)
{
    openEditor();
    // The about screen is put up first, so the save handler has to hide it as well as show the
    // window.
    editor->aboutScreen.setVisible (true);
    openWindow();
    EXPECT_TRUE (window().isVisible());
    EXPECT_FALSE (editor->aboutScreen.isVisible());
}

TEST_F (SavePresetWindowTest, EmptyNameDoesNothing)
{
    openEditor();
    openWindow();

    // Spaces alone count as an empty name. Unlike the unusable names tested further below, an
    // empty one brings up no warning.
    for (const auto* name : { "", "   " })
    {
        saveAs (name, "");
        EXPECT_TRUE (window().isVisible());
        EXPECT_FALSE (window().warningLabel.isVisible());
        EXPECT_TRUE (filesBelow (folders.userFolder()).isEmpty());
    }
}

TEST_F (SavePresetWindowTest, OverwriteNeedsASecondPressAndAnyChangeAsksAgain)
{
    // The touched file is empty, so its size tells whether a save went through: 0 means it was
    // only warned about, more than 0 means it was overwritten.
    const auto existing = presetFiles::touch (user ("Mine/Song.brvx"));
    user ("Other").createDirectory();
    openEditor();
    openWindow();

    saveAs ("Song", "Mine");
    EXPECT_TRUE (warningShows (SavePresetWindow::overwriteWarning));
    EXPECT_EQ (existing.getSize(), 0);
    EXPECT_TRUE (window().isVisible());

    // Typing hides the warning; the next press asks again.
    window().nameEditor.insertTextAtCaret ("x");
    // The text editor reports its change through the message queue, so the warning disappears only
    // after pumping.
    pumpMessages();
    EXPECT_FALSE (window().warningLabel.isVisible());
    // The name is back to the one already warned about, yet the confirmation must not carry over:
    // the edit in between has cancelled it.
    window().nameEditor.setText ("Song", true);
    pressSave();
    EXPECT_TRUE (warningShows (SavePresetWindow::overwriteWarning));
    EXPECT_EQ (existing.getSize(), 0);

    // So does another category.
    window().categoryBox.setText ("Other", juce::sendNotificationSync);
    EXPECT_FALSE (window().warningLabel.isVisible());
    // Set back silently, so no second change is reported. The earlier switch to "Other" is what
    // makes this press ask again.
    window().categoryBox.setText ("Mine", juce::dontSendNotification);
    pressSave();
    EXPECT_TRUE (warningShows (SavePresetWindow::overwriteWarning));
    EXPECT_EQ (existing.getSize(), 0);

    // Nothing changed since the last warning, so this press is the confirmation and writes the
    // file.
    pressSave();
    EXPECT_GT (existing.getSize(), 0);
    EXPECT_FALSE (window().isVisible());
    EXPECT_EQ (processor.getLastPreset(), existing);
}

TEST_F (SavePresetWindowTest, AddNewOpensTheBoxForANewCategory)
{
    user ("Old").createDirectory();
    openEditor();
    openWindow();
    auto& box = window().categoryBox;
    box.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (box.getText(), "Old");

    // With one category the id is 1002. Picking it should clear the text and open the box's label
    // for typing.
    box.setSelectedId (1001 + window().categories.size(), juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), "");
    auto* label = textLabelOf (box);
    ASSERT_NE (label, nullptr);
    ASSERT_TRUE (label->isBeingEdited());

    label->getCurrentTextEditor()->setText ("Fresh Cat", true);
    // Passing false keeps what was typed; true would discard it and leave the category empty.
    label->hideEditor (false);
    window().nameEditor.setText ("First", true);
    pressSave();

    const auto saved = user ("Fresh Cat/First.brvx");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (window().isVisible());
    EXPECT_EQ (processor.getLastPreset(), saved);
    EXPECT_FALSE (processor.factoryContent.load());

    // The bar lists the new file and shows it as the loaded user preset.
    EXPECT_EQ (bar().presetNameLabel.getText(), "First");
    EXPECT_FALSE (bar().loadedIsFactory);
    EXPECT_EQ (bar().loadedIndex, bar().userFiles.indexOf (saved));
    // indexOf() gives -1 for a file that isn't listed, so the comparison above could also pass
    // with -1 on both sides. This line rules that out.
    EXPECT_GE (bar().loadedIndex, 0);

    // Left empty, the box saves straight into the user folder.
    openWindow();
    // Computed from the present list, because the entry's id moves with the number of categories.
    box.setSelectedId (1001 + window().categories.size(), juce::sendNotificationSync);
    textLabelOf (box)->hideEditor (false);
    window().nameEditor.setText ("At The Top", true);
    pressSave();
    EXPECT_TRUE (user ("At The Top.brvx").existsAsFile());
}

TEST_F (SavePresetWindowTest, SavedFileHoldsTheStateNamingItself)
{
    setPath (processor, { { 0.25, 0.5 }, { 0.75, 0.125 } });
    processor.modDirection = 0;
    processor.modRateMode = 0;
    // Starts out as a factory preset so that the FactoryContent="0" expected below shows that
    // saving turns it into user content.
    processor.factoryContent = true;
    openEditor();
    openWindow();
    saveAs ("[Blaster] Exact", "Category");

    const auto file = user ("Category/[Blaster] Exact.brvx");
    ASSERT_TRUE (file.existsAsFile());

    juce::String expected;
    // The comparison is exact to the character, including the CRLF line ends, the blank line, the
    // indentation and the order of the attributes. Any change in how the file is formatted will
    // fail here.
    expected << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
             << "\r\n"
             << "<Parameters>\r\n"
             << "  <ModData size=\"2\" X0=\"0.25\" Y0=\"0.5\" X1=\"0.75\" Y1=\"0.125\"/>\r\n";
    // Parameter ids, values and order come from the processor's own state, so adding a parameter
    // needs no change to this test.
    const auto state = processor.getStateAsXml();
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        expected << "  <PARAM id=\"" << param->getStringAttribute ("id") << "\" value=\"" << param->getStringAttribute ("value") << "\"/>\r\n";
    // LastPreset must be the path of the very file being written, not the preset that was loaded
    // before the save.
    expected << "  <Extras ModRateMode=\"0\" ModDirection=\"0\" LastPreset=\"" << file.getFullPathName() << "\"\r\n"
             << "          PluginVersion=\"1.0.0\" PluginID=\"Tessaly Vorblax\" FactoryContent=\"0\"/>\r\n"
             << "</Parameters>\r\n";

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);
    // Also shows that writing leaves no temporary file behind.
    EXPECT_EQ (filesBelow (folders.userFolder()), juce::StringArray ({ "Category/[Blaster] Exact.brvx" }));
}

// Runs a table of names and categories through the window. Each must either be refused without
// leaving a trace or be saved at exactly the expected place, and the folder tree is compared with
// its first state after each one.
TEST_F (SavePresetWindowTest, NamesAndCategoriesNeverLeaveTheUserFolder)
{
    struct Case
    {
        juce::String name, category;
        juce::String savedAs; // relative to the user folder; empty: refused with the warning
    };

    // A random name, so that something already lying in /tmp can't be mistaken for a file that
    // escaped.
    const juce::String outside = "tv-escape-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    // With ".brvx" this makes 205 bytes, under the 255 that common Linux file systems allow for a
    // name. Setting the text from code gets past the 96 characters that apply to inserted text.
    const juce::String longAscii = juce::String::repeatedString ("a", 200);
    const juce::String longLetters = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 200); // 400 bytes
    // 96 letters of two bytes each are 192 bytes, or 197 with the extension, so a name of the full
    // typed length still fits when it isn't ASCII.
    const juce::String umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 96);
    const auto international = juce::String::fromUTF8 ("\xc3\x9c" "berdrive \xc3\xb1" "and\xc3\xba \xe6\x97\xa5\xe6\x9c\xac");

    // The refused cases cover path separators, "." and "..", leading dots, a control character and
    // a category too long for the file system. The accepted ones cover "~" taken literally,
    // padding that is trimmed, non-ASCII text and punctuation.
    const std::vector<Case> cases {
        { "../" + outside, "", "" },
        { "../../../" + outside, "", "" },
        { "/tmp/" + outside, "", "" },
        { "a/b", "", "" },
        { "a\\b", "", "" },
        { "..", "", "" },
        { ".", "", "" },
        { ".hidden", "", "" },
        { "tab\there", "", "" },
        { "x", "../" + outside, "" },
        { "x", "/tmp/" + outside, "" },
        { "x", "..", "" },
        { "x", ".hidden", "" },
        { "x", "a\\b", "" },
        { "x", "a/b", "" },
        { "x", longLetters, "" },
        { "~root", "", "~root.brvx" },
        { "home", "~", "~/home.brvx" },
        { "  padded  ", "  Spaced  ", "Spaced/padded.brvx" },
        { longAscii, "", longAscii + ".brvx" },
        { "long", longAscii, longAscii + "/long.brvx" },
        { umlauts, "", umlauts + ".brvx" },
        { international, international, international + "/" + international + ".brvx" },
        { "Lead #2 (v1.5) [Nuke]", "", "Lead #2 (v1.5) [Nuke].brvx" },
    };

    // Joined as text: getChildFile would itself read "~" as a home folder.
    const auto inUserFolder = [this] (const juce::String& relativePath)
    { return juce::File (folders.userFolder().getFullPathName() + "/" + relativePath); };

    // Every file and folder below the test's root, except what the desktop keeps in the hidden
    // folders of HOME (dconf's cache, the settings file).
    const auto root = folders.home.getParentDirectory();
    const auto entriesBelow = [&root]
    {
        juce::StringArray paths;
        // Folders are listed as well as files, so an empty category folder left by a refused save
        // is noticed too.
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (const auto path = entry.getRelativePathFrom (root); ! path.startsWith ("home/."))
                paths.add (path);
        paths.sort (false);
        return paths;
    };
    openEditor();
    // Taken after the editor has opened, so whatever opening creates is part of the baseline.
    const auto before = entriesBelow();

    for (const auto& c : cases)
    {
        const auto what = "name \"" + c.name + "\", category \"" + c.category + "\"";
        // Opened afresh for each case: a successful save hides the window, and a warning from the
        // previous case must not satisfy this one.
        openWindow();
        saveAs (c.name, c.category);

        if (c.savedAs.isEmpty())
        {
            EXPECT_TRUE (warningShows (SavePresetWindow::unusableNameWarning)) << what;
            EXPECT_TRUE (window().isVisible()) << what;
            EXPECT_EQ (entriesBelow(), before) << what;
        }
        else
        {
            const auto saved = inUserFolder (c.savedAs);
            EXPECT_TRUE (saved.existsAsFile()) << what;
            EXPECT_FALSE (window().isVisible()) << what;
            EXPECT_EQ (bar().presetNameLabel.getText(), saved.getFileNameWithoutExtension()) << what;
            // Puts the tree back for the next case. The file has to go first, because a folder can
            // be removed this way only when it is empty.
            saved.deleteFile();
            if (c.category.isNotEmpty())
                saved.getParentDirectory().deleteFile();
            EXPECT_EQ (entriesBelow(), before) << what;
        }

        // The tree scan stops at the test's root, so /tmp is checked separately, both with and
        // without the extension.
        EXPECT_FALSE (juce::File ("/tmp").getChildFile (outside).exists()) << what;
        EXPECT_FALSE (juce::File ("/tmp").getChildFile (outside + ".brvx").exists()) << what;
    }
}

TEST_F (SavePresetWindowTest, NameTakesAtMost96Characters)
{
    openEditor();
    openWindow();
    // Inserted as if typed or pasted, the route on which the length limit applies: 200 characters
    // go in and 96 remain.
    window().nameEditor.insertTextAtCaret (juce::String::repeatedString ("n", 200));
    EXPECT_EQ (window().nameEditor.getText().length(), 96);
}

TEST_F (SavePresetWindowTest, FailedWriteLeavesNoFileAndKeepsTheWindowOpen)
{
    presetFiles::touch (user ("Blocked")); // a file where the category folder would go
    const auto previous = folders.factory.getChildFile ("Before.brvx");
    processor.setLastPreset (previous);
    processor.factoryContent = true;
    openEditor();
    // The bar is told as well, so that its label reads "Before" and a failed save that changed it
    // would be seen.
    bar().setLoadedPreset (previous, true);
    const auto before = filesBelow (folders.userFolder());

    // A failed save must change nothing outside the window: the files, the last preset, the
    // factory flag and the bar's label all have to stay as they were.
    const auto expectFailure = [&] (const juce::String& what)
    {
        EXPECT_TRUE (warningShows (SavePresetWindow::saveFailedWarning)) << what;
        EXPECT_TRUE (window().isVisible()) << what;
        EXPECT_EQ (filesBelow (folders.userFolder()), before) << what;
        EXPECT_EQ (processor.getLastPreset(), previous) << what;
        EXPECT_TRUE (processor.factoryContent.load()) << what;
        EXPECT_EQ (bar().presetNameLabel.getText(), "Before") << what;
    };

    openWindow();
    saveAs ("Song", "Blocked");
    expectFailure ("category folder blocked by a file");

    {
        // The inner scope ends the lock before the final save. The destructor also runs when the
        // test is skipped here, so the folder can still be cleaned up.
        ReadOnlyFolder readOnly (folders.userFolder());
        if (! readOnly.locked)
            GTEST_SKIP() << "this file system lets the tests write into read-only folders";

        for (const auto* category : { "", "New Category" })
        {
            openWindow();
            saveAs ("Song", category);
            expectFailure (juce::String ("read-only user folder, category \"") + category + "\"");
            // The category folder would have to be created before the file, so it is checked
            // separately: filesBelow() lists no folders.
            EXPECT_FALSE (user ("New Category").exists());
        }
    }

    // Writable again, the same press saves.
    pressSave();
    EXPECT_TRUE (user ("New Category/Song.brvx").existsAsFile());
    EXPECT_FALSE (window().isVisible());
}

TEST_F (SavePresetWindowTest, FolderInTheTargetsPlaceIsNotOverwritten)
{
    // A folder with the preset's exact file name. It gets a warning of its own instead of the
    // overwrite question.
    user ("Song.brvx").createDirectory();
    openEditor();
    openWindow();
    saveAs ("Song", "");

    EXPECT_TRUE (warningShows (SavePresetWindow::folderInTheWayWarning));
    EXPECT_TRUE (window().isVisible());
    EXPECT_TRUE (user ("Song.brvx").isDirectory());
    // An empty File stands for "no last preset", so the refused save must not have recorded its
    // target.
    EXPECT_EQ (processor.getLastPreset(), juce::File());
}

TEST_F (SavePresetWindowTest, ReturnSavesAndEscapeCloses)
{
    openEditor();
    openWindow();
    window().nameEditor.setText ("By Key", true);

    // The key goes straight to the editor, so no real focus is needed. The editor passes Escape
    // and Return on through the message queue, hence the pumping.
    window().nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_FALSE (window().isVisible());
    EXPECT_TRUE (filesBelow (folders.userFolder()).isEmpty());

    openWindow();
    // Entered again because opening the window refills the name from the last preset, and there is
    // none yet.
    window().nameEditor.setText ("By Key", true);
    window().nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_TRUE (user ("By Key.brvx").existsAsFile());
    EXPECT_FALSE (window().isVisible());
}

TEST_F (SavePresetWindowTest, CloseButtonTogglesAndHides)
{
    openEditor();
    openWindow();
    auto& close = window().closeButton;
    EXPECT_EQ (close.getButtonText(), "X");

    close.triggerClick();
    pumpMessages();
    EXPECT_FALSE (window().isVisible());
    EXPECT_TRUE (close.getToggleState());

    // Reopening leaves the button's toggle state alone, so the second click switches it back off.
    openWindow();
    close.triggerClick();
    pumpMessages();
    EXPECT_FALSE (close.getToggleState());
}

TEST_F (SavePresetWindowTest, LayoutAndTexts)
{
    openEditor();
    auto& w = window();
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 70, 500, 615));
    EXPECT_EQ (w.titleLabel.getBounds(), juce::Rectangle<int> (87, 66, 326, 30));
    EXPECT_EQ (w.categoryLabel.getBounds(), juce::Rectangle<int> (125, 121, 250, 25));
    EXPECT_EQ (w.categoryBox.getBounds(), juce::Rectangle<int> (125, 148, 250, 36));
    EXPECT_EQ (w.closeButton.getBounds(), juce::Rectangle<int> (473, 5, 22, 22));
    EXPECT_EQ (w.nameEditor.getWidth(), 250);
    EXPECT_EQ (w.saveButton.getWidth(), 115);
    EXPECT_EQ (w.warningLabel.getWidth(), 275);
    EXPECT_FLOAT_EQ (w.titleLabel.getFont().getHeight(), 26.0f);
    EXPECT_TRUE (w.titleLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (w.nameEditor.getFont().getHeight(), 17.0f);

    // Twice the design size of 500 by 685, so the title's bounds double: 87 becomes 174 and 66
    // becomes 132.
    editor->setSize (1000, 1370);
    EXPECT_EQ (w.titleLabel.getBounds(), juce::Rectangle<int> (174, 132, 652, 60));
    // The button doubles but its margin of 5 does not: 1000 - 5 - 44 = 951, just as 500 - 5 - 22 =
    // 473 at the design size.
    EXPECT_EQ (w.closeButton.getBounds(), juce::Rectangle<int> (951, 5, 44, 44));

    EXPECT_EQ (w.titleLabel.getText(), "SAVE PRESET");
    EXPECT_EQ (w.categoryLabel.getText(), "CATEGORY");
    EXPECT_EQ (w.nameLabel.getText(), "PRESET NAME");
    EXPECT_EQ (w.saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (w.warningLabel.getText(), "Warning! Preset already exists. Overwrite? \n [click save again to confirm]");
    EXPECT_EQ (w.warningLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFCD5C5C));
    EXPECT_EQ (w.nameEditor.getTooltip(), "PRESET NAME :  enter a name for the preset.");
    EXPECT_EQ (w.saveButton.getTooltip(), "SAVE :  click here to save the preset.");
    EXPECT_EQ (w.closeButton.getTooltip(), "CLOSE :  click to close the window.");
    EXPECT_EQ (w.categoryBox.getTooltip(),
               "CATEGORY :  select a category to save the preset into, or create a new one by selecting ADD NEW...");
}

TEST_F (SavePresetWindowTest, SavedPresetComesBackAfterSteppingAway)
{
    processor.factoryContent = false;
    TestSupport::setParameter (processor, "drive", 10.0f);
    setPath (processor, { { 0.1, 0.1 }, { 0.9, 0.9 } });
    // Written before the editor opens, so that the bar has a second user preset to step to, with a
    // different drive value and path.
    presetFiles::writeCurrentState (processor, user ("Other/First.brvx"));

    for (const auto& [id, value] : distinctValues)
        TestSupport::setParameter (processor, id, value);
    const std::vector<juce::Point<double>> path { { 0.9, 0.1 }, { 0.2, 0.8 }, { 0.6, 0.6 } };
    setPath (processor, path);
    // Read back from the processor, so the later comparison uses what the parameters really hold
    // rather than what was requested.
    const auto savedValues = presetFiles::parameterValues (processor);
    // A ValueTree is a handle to shared data, so only a deep copy is sure to keep the saved path
    // through later changes.
    const auto savedPath = processor.modData.createCopy();

    openEditor();
    openWindow();
    saveAs ("Round Trip", "Tests");
    const auto saved = user ("Tests/Round Trip.brvx");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (bar().presetNameLabel.getText(), "Round Trip");

    // Away to the other user preset and back; the editor's poll shows what the processor loaded.
    bar().nextButton.onClick();
    // Called by hand so that the test needn't wait for the timer.
    editor->timerCallback();
    EXPECT_EQ (bar().presetNameLabel.getText(), "First");
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("drive")->load(), 10.0f);
    EXPECT_FALSE (processor.modData.isEquivalentTo (savedPath));

    bar().previousButton.onClick();
    editor->timerCallback();
    EXPECT_EQ (bar().presetNameLabel.getText(), "Round Trip");
    EXPECT_EQ (bar().loadedPreset, saved);
    EXPECT_EQ (processor.getLastPreset(), saved);
    EXPECT_FALSE (processor.factoryContent.load());

    const auto expectSavedState = [&] (const char* when)
    {
        // The small tolerance allows for values passing through text in the file. Looking up an id
        // that wasn't saved throws and fails the test.
        for (const auto& [id, value] : presetFiles::parameterValues (processor))
            EXPECT_NEAR (value, savedValues.at (id), 1.0e-4f) << id << " " << when;
        EXPECT_TRUE (processor.modData.isEquivalentTo (savedPath)) << when;
    };
    expectSavedState ("after stepping back");

    // "Reload" brings it back after an edit.
    TestSupport::setParameter (processor, "tone", 5.0f);
    setPath (processor, { { 0.5, 0.5 }, { 0.1, 0.1 } });
    const auto menu = bar().createPresetMenu();
    // The entry is found by its text and its action is called directly. If it were missing, the
    // edits above would remain and the check below would fail.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Reload")
            it.getItem().action();
    editor->timerCallback();
    expectSavedState ("after reload");
    EXPECT_EQ (bar().presetNameLabel.getText(), "Round Trip");
}

namespace
{
    using SavePresetWindowFocusTest = realwindow::RealWindowTest;
}

// Uses the real-window fixture, so folders, processor and editor are set up locally, in the same
// order as in the other fixture. The desktop window comes last and is therefore taken down before
// the editor it shows.
TEST_F (SavePresetWindowFocusTest, FocusGoesToTheFieldsAndAwayOnClose)
{
    IsolatedPresetFolders folders;
    TysAudioProcessor processor;
    const auto editor = TestSupport::openEditor (processor);
    realwindow::DesktopWindow desktop (*editor);
    ASSERT_TRUE (desktop.isOnScreen());
    auto& window = editor->savePresetWindow;

    editor->presetControls.onSaveRequested();
    pumpMessages (50);
    EXPECT_TRUE (window.nameEditor.hasKeyboardFocus (true));

    window.categoryBox.setSelectedId (1001 + window.categories.size(), juce::sendNotificationSync);
    pumpMessages (50);
    // Passing true counts children as well: while a new category is typed, the focus is in the
    // editor inside the box's label, not in the box itself.
    EXPECT_TRUE (window.categoryBox.hasKeyboardFocus (true));
    EXPECT_TRUE (textLabelOf (window.categoryBox)->isBeingEdited());

    window.nameEditor.grabKeyboardFocus();
    window.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);
    EXPECT_FALSE (window.isVisible());
    // A hidden window that kept the focus would go on receiving the keys typed afterwards.
    EXPECT_FALSE (window.hasKeyboardFocus (true));
}

TEST_F (SavePresetWindowTest, LooksRightAtOneAndTwiceTheDesignSize)
{
    user ("Animated").createDirectory();
    presetFiles::touch (user ("Animated/Orbit.brvx"));
    openEditor();
    openWindow();
    window().categoryBox.setSelectedId (1, juce::dontSendNotification);
    // Names the file created above, so the first picture includes the overwrite warning.
    window().nameEditor.setText ("Orbit", true);
    pressSave();
    ASSERT_TRUE (warningShows (SavePresetWindow::overwriteWarning));
    EXPECT_TRUE (snapshots::matchesReference (snapshots::render (window()), "save-window-1x"));

    editor->setSize (1000, 1370);
    // Opening again clears the warning, and with the name emptied the second picture shows the
    // window in its plain state.
    openWindow();
    window().nameEditor.setText ("", true);
    pumpMessages();
    EXPECT_TRUE (snapshots::matchesReference (snapshots::render (window()), "save-window-2x"));
}

namespace
{
    // Searches the desktop's top-level components from the last to the first for one that JUCE has
    // named "menu" and that is showing. Returns null when no menu is open, which the tests also
    // use to check that it has closed.
    juce::Component* openPopupMenuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* component = desktop.getComponent (i); component->getName() == "menu" && component->isShowing())
                return component;
        return nullptr;
    }

    // Clicks the centre of a component at its screen position, so the event takes the same way
    // through the native window as a user's click. The target must already be on the desktop.
    void clickThroughPeer (juce::Component& target)
    {
        ASSERT_NE (target.getPeer(), nullptr);
        realwindow::clickOnScreen (target, target.localPointToGlobal (target.getLocalBounds().getCentre()), 60);
    }
}

TEST_F (SavePresetWindowFocusTest, SaveChosenInTheMenuLeavesTheFocusInTheNameField)
{
    IsolatedPresetFolders folders;
    TysAudioProcessor processor;
    processor.setLastPreset (folders.factory.getChildFile ("Lead.brvx"));
    const auto editor = TestSupport::openEditor (processor);
    realwindow::DesktopWindow desktop (*editor);
    ASSERT_TRUE (desktop.isOnScreen());
    auto& window = editor->savePresetWindow;

    // Clicked twice: once into the strip's arrow, once onto the name that opens the menu.
    desktop.click (editor->presetControls.nextButton);
    desktop.click (editor->presetControls.presetButton);
    pumpMessages (300);
    auto* menu = openPopupMenuWindow();
    ASSERT_NE (menu, nullptr);
    // There must be at least a header and one entry, or the child at index 1 below would not
    // exist.
    ASSERT_GT (menu->getNumChildComponents(), 1);
    clickThroughPeer (*menu->getChildComponent (1)); // "Save", below the header "Presets"
    pumpMessages (300);

    ASSERT_TRUE (window.isVisible());
    EXPECT_EQ (window.nameEditor.getText(), "Lead");
    // Passing false asks for the field itself to hold the focus. The menu had it until just
    // before, so this shows that closing the menu doesn't take it away from the field again.
    EXPECT_TRUE (window.nameEditor.hasKeyboardFocus (false));
    EXPECT_EQ (openPopupMenuWindow(), nullptr);
}

TEST_F (SavePresetWindowFocusTest, AddNewChosenInTheBoxMenuKeepsItsEditorOpen)
{
    IsolatedPresetFolders folders;
    folders.userFolder().getChildFile ("Mine").createDirectory();
    TysAudioProcessor processor;
    const auto editor = TestSupport::openEditor (processor);
    realwindow::DesktopWindow desktop (*editor);
    ASSERT_TRUE (desktop.isOnScreen());
    auto& box = editor->savePresetWindow.categoryBox;

    editor->presetControls.onSaveRequested();
    pumpMessages (200);

    // The arrow, right of the box's editable text, opens the list.
    desktop.moveMouseTo (box, { box.getWidth() - 10, box.getHeight() / 2 });
    desktop.pressMouse();
    desktop.releaseMouse();
    pumpMessages (300);
    auto* menu = openPopupMenuWindow();
    ASSERT_NE (menu, nullptr);
    ASSERT_GT (menu->getNumChildComponents(), 1);
    // "Add New..." is added after the categories, so it is the last child however many categories
    // there are.
    clickThroughPeer (*menu->getChildComponent (menu->getNumChildComponents() - 1)); // "Add New..."
    pumpMessages (300);

    EXPECT_EQ (openPopupMenuWindow(), nullptr);
    auto* label = textLabelOf (box);
    ASSERT_NE (label, nullptr);
    // The inline editor closes when it loses the focus, so it must still be open after the menu
    // has gone.
    EXPECT_TRUE (label->isBeingEdited());
    EXPECT_TRUE (box.hasKeyboardFocus (true));
}
