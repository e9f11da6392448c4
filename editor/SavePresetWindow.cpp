/*
 * Turns a typed preset name and category into one target file inside the user preset folder, and
 * reports through a warning label when that cannot be done. The constructor scans the folder for
 * categories and wires the controls; a click on save or the return key then runs savePreset, which
 * gets its path from targetFor. The result stays in presetFile while onSave, which takes no
 * arguments, is called. The warning label is also state: an overwrite goes ahead only while its
 * question is still showing for the same target. Edits to the name or category hide the label and
 * so withdraw the confirmation.
 */
#include "SavePresetWindow.h"

#include "processor/PlatformFolders.h"
#include "processor/PresetFile.h"

// savePreset compares the label with this text to recognise a pending confirmation, so the other
// warnings must differ from it.
const juce::String SavePresetWindow::overwriteWarning { "Warning! Preset already exists. Overwrite? \n [click save again to confirm]" };
const juce::String SavePresetWindow::unusableNameWarning { "Warning! This name cannot be used. \n [no / or \\, no leading dot, not too long]" };
const juce::String SavePresetWindow::folderInTheWayWarning { "Warning! A folder has this name. \n [choose another name]" };
const juce::String SavePresetWindow::saveFailedWarning { "Warning! The preset could not be saved. \n [the preset folder cannot be written]" };

namespace
{
    // Keeps the item ids of real categories, 1 to 250 at most, well below the id of "Add New...",
    // which starts at 1001.
    constexpr int maxCategories = 250;
    constexpr int nameLength = 96;

    // File systems hold names of up to 255 bytes. The writer puts a temporary file of the target's
    // name plus "_temp" and up to eight hex digits beside the target before it moves it into place.
    constexpr int maxFolderNameBytes = 255;
    // The 13 covers "_temp" and the eight digits. With 5 more set aside, 237 bytes remain for the
    // typed name, which is checked before targetFor appends the extension.
    constexpr int maxPresetNameBytes = maxFolderNameBytes - 5 - 13;

    // A typed name becomes one file or folder name inside the preset folder: nothing that a path
    // would read as a separator, no hidden name (which also rules out "." and ".."), no control
    // characters, and not longer than the file system takes.
    bool isUsableName (const juce::String& name, int maxBytes)
    {
        // The limit counts UTF-8 bytes, not characters: 96 characters of three bytes each pass the
        // editor's limit but make 288 bytes and are refused here.
        if (name.isEmpty() || name.startsWithChar ('.') || (int) name.getNumBytesAsUTF8() > maxBytes)
            return false;

        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
                return false;
        }

       #if JUCE_WINDOWS
        // Windows reserves these characters and drops trailing spaces and dots, so the file would
        // end up under another name than the one typed.
        if (name.containsAnyOf ("<>:\"|?*") || name.endsWithChar (' ') || name.endsWithChar ('.'))
            return false;
       #endif

        return true;
    }

    // Not getChildFile: that takes "~user" for a home folder and follows "../".
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        const juce::File child { folder.getFullPathName() + juce::File::getSeparatorString() + name };
        // Building a File can normalise the path, so the result counts only if its parent and name
        // are exactly those asked for. An empty File tells the caller that they are not.
        if (child.getParentDirectory() != folder || child.getFileName() != name)
            return {};
        return child;
    }

    // The path with every symbolic link resolved; the part that does not exist yet is kept as it is.
    juce::File resolved (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // With a null buffer realpath allocates the result, which has to be freed here. It fails
        // when a part of the path does not exist, and the code below then resolves the parent
        // instead.
        if (auto* real = realpath (file.getFullPathName().toRawUTF8(), nullptr))
        {
            const juce::File result { juce::String::fromUTF8 (real) };
            std::free (real);
            return result;
        }

        const auto parent = file.getParentDirectory();
        // The root is its own parent, which ends the recursion. For a new category "New" the
        // existing preset folder is resolved first and "New" is appended to the real path.
        if (parent == file)
            return file;

        return childNamed (resolved (parent), file.getFileName());
       #else
        return file;
       #endif
    }

    // Both sides are resolved before they are compared. A preset folder that is itself reached
    // through a link still matches, while a category that links to somewhere outside it does not.
    bool liesInside (const juce::File& folder, const juce::File& root)
    {
        const auto realFolder = resolved (folder);
        const auto realRoot = resolved (root);
        return realRoot != juce::File() && (realFolder == realRoot || realFolder.isAChildOf (realRoot));
    }

    // The size set first gives the proportions; the fit then centres the child and may shrink it,
    // but not enlarge it. A 115 by 36 button in a row 40 high keeps its size.
    void fitIntoRow (juce::Component& child, float width, float height, juce::Rectangle<int> row)
    {
        child.setSize (juce::roundToInt (width), juce::roundToInt (height));
        child.setBoundsToFit (row, juce::Justification::centred, true);
    }
}

SavePresetWindow::SavePresetWindow (juce::StringRef)
{
    presetFolder = PlatformFolders::userPresetFolder();

    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    closeButton.setButtonText ("X");
    closeButton.setClickingTogglesState (true);
    closeButton.setSize (20, 20);
    addAndMakeVisible (closeButton);

    nameLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (nameLabel);

    // Limits characters only; the byte limit is checked when saving.
    nameEditor.setInputRestrictions (nameLength);
    nameEditor.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (nameEditor);

    addAndMakeVisible (saveButton);

    categoryBox.setEditableText (true);
    categoryBox.clear (juce::dontSendNotification);
    categories.clear();

    // Folder names are kept whole ("v1.5" is a category of its own); hidden folders and names
    // that could not be saved into are no categories.
    for (const auto& folder : presetFolder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
    {
        if (categories.size() >= maxCategories)
            break;
        if (isUsableName (folder.getFileName(), maxFolderNameBytes))
            categories.add (folder.getFileName());
    }
    // Sorted without regard to case, and before the ids are given out, since each id is the
    // position in this list plus one. ComboBox keeps id 0 for "nothing selected".
    categories.sort (true);

    for (int i = 0; i < categories.size(); ++i)
        categoryBox.addItem (categories[i], i + 1);
    // With three categories the ids are 1 to 3 and 1004. categoryChanged works out the same sum,
    // so the two must change together.
    categoryBox.addItem ("Add New...", 1001 + categories.size());

    categoryLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (categoryLabel);
    addAndMakeVisible (categoryBox);

    warningLabel.setText (overwriteWarning, juce::dontSendNotification);
    warningLabel.setJustificationType (juce::Justification::centred);
    warningLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFCD5C5C));
    // Added hidden, because savePreset reads the label's visibility as part of the confirmation.
    addChildComponent (warningLabel);

    closeButton.onClick = [this] { close(); };
    nameEditor.onEscapeKey = [this] { close(); };
    saveButton.onClick = [this] { savePreset(); };
    nameEditor.onReturnKey = [this] { savePreset(); };
    nameEditor.onTextChange = [this] { hideWarning(); };
    categoryBox.onChange = [this] { categoryChanged(); };

    nameEditor.setTooltip ("PRESET NAME :  enter a name for the preset.");
    saveButton.setTooltip ("SAVE :  click here to save the preset.");
    closeButton.setTooltip ("CLOSE :  click to close the window.");
    categoryBox.setTooltip ("CATEGORY :  select a category to save the preset into, or create a new one by selecting ADD NEW...");
}

SavePresetWindow::~SavePresetWindow() = default;

// Returns an empty File when the name, the category or the resulting folder is unusable. An empty
// category is valid and means the top level of the preset folder.
juce::File SavePresetWindow::targetFor (const juce::String& name, const juce::String& category) const
{
    if (! isUsableName (name, maxPresetNameBytes) || (category.isNotEmpty() && ! isUsableName (category, maxFolderNameBytes)))
        return {};

    const auto folder = category.isEmpty() ? presetFolder : childNamed (presetFolder, category);
    if (folder == juce::File() || ! liesInside (folder, presetFolder))
        return {};

    return childNamed (folder, name + PresetFile::extension);
}

void SavePresetWindow::savePreset()
{
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        return;

    const auto target = targetFor (name, categoryBox.getText().trim());
    // Has to be worked out before presetFile is replaced, because it compares the new target with
    // the one the question was asked about.
    const auto confirmed = warningLabel.isVisible() && warningLabel.getText() == overwriteWarning && target == presetFile;
    presetFile = target;

    if (target == juce::File())
    {
        showWarning (unusableNameWarning);
        return;
    }

    // existsAsFile is false for a folder, so without this check the save would go ahead onto a
    // folder's path.
    if (target.isDirectory())
    {
        showWarning (folderInTheWayWarning);
        return;
    }

    // The first save of an existing preset stops here with the question; a second one with the
    // same name and category finds it confirmed and goes on.
    if (target.existsAsFile() && ! confirmed)
    {
        showWarning (overwriteWarning);
        return;
    }

    if (onSave)
        onSave();
}

// Replaces the overwrite question, so another attempt on an existing file has to be confirmed
// again.
void SavePresetWindow::showSaveFailure()
{
    showWarning (saveFailedWarning);
}

void SavePresetWindow::showWarning (const juce::String& text)
{
    warningLabel.setText (text, juce::dontSendNotification);
    warningLabel.setVisible (true);
}

void SavePresetWindow::hideWarning()
{
    if (warningLabel.isVisible())
        warningLabel.setVisible (false);
}

void SavePresetWindow::close()
{
    giveAwayKeyboardFocus();
    setVisible (false);
}

void SavePresetWindow::categoryChanged()
{
    hideWarning();

    if (categoryBox.getSelectedId() == 1001 + categories.size())
    {
        categoryBox.grabKeyboardFocus();
        // Left in place, the item's own text would be read by savePreset as a category name. The
        // change is made without notification so that this handler does not run again.
        categoryBox.setText ({}, juce::dontSendNotification);
        categoryBox.showEditor();
    }
}

void SavePresetWindow::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void SavePresetWindow::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // All sizes below are given for a window 500 wide: at width 750, s is 1.5.
    const auto s = w / designWidth;

    const auto closeArea = juce::jmax (0.0f, w - 10.0f);
    const auto closeWidth = juce::jmin (closeArea, 22.0f * s);
    const auto closeHeight = juce::jmin (juce::jmax (0.0f, h - 10.0f), 22.0f * s);
    closeButton.setBounds (juce::roundToInt (5.0f + closeArea - closeWidth), 5, juce::roundToInt (closeWidth),
                           juce::roundToInt (closeHeight));

    const auto panelWidth = 326.0f * s;
    // The panel, 326 by 483 at scale 1, is centred, so at width 500 it starts at x = 87.
    const auto x0 = (w - panelWidth) / 2.0f;
    auto top = (h - 483.0f * s) / 2.0f;
    auto left = 483.0f * s;

    // Cuts the next row off the top of the panel and moves on, so the order of the calls is the
    // layout from top to bottom. Calls whose result is ignored make gaps. A row is cut to the
    // height that is left; at scale 1 the rows use 328.5 of the 483.
    const auto nextRow = [&] (float height)
    {
        const auto rowHeight = juce::jmin (height, left);
        const juce::Rectangle<int> row { juce::roundToInt (x0), juce::roundToInt (top), juce::roundToInt (panelWidth),
                                         juce::roundToInt (rowHeight) };
        top += rowHeight;
        left -= rowHeight;
        return row;
    };

    titleLabel.setBounds (nextRow (30.0f * s));
    titleLabel.setFont (juce::Font (26.0f * s, juce::Font::bold));
    nextRow (25.0f * s);

    fitIntoRow (categoryLabel, 250.0f * s, 25.0f * s, nextRow (25.0f * s));
    categoryLabel.setFont (juce::Font (17.0f * s, juce::Font::plain));
    fitIntoRow (categoryBox, 250.0f * s, 36.0f * s, nextRow (40.0f * s));
    nextRow (12.5f * s);

    fitIntoRow (nameLabel, 250.0f * s, 25.0f * s, nextRow (25.0f * s));
    nameLabel.setFont (juce::Font (17.0f * s, juce::Font::plain));
    fitIntoRow (nameEditor, 250.0f * s, 36.0f * s, nextRow (40.0f * s));
    nameEditor.setFont (juce::Font (17.0f * s, juce::Font::plain));
    // setFont affects only text entered later; this rescales what is already in the editor.
    nameEditor.applyFontToAllText (nameEditor.getFont());
    nextRow (12.5f * s);

    fitIntoRow (saveButton, 115.0f * s, 36.0f * s, nextRow (40.0f * s));
    nextRow (12.5f * s);

    fitIntoRow (warningLabel, 275.0f * s, 66.0f * s, nextRow ((float) juce::roundToInt (66.0f * s)));
    warningLabel.setFont (juce::Font (15.0f * s, juce::Font::plain));
}
